#include "platform/cas/casd/casd_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/cas/cas_error.h"

namespace casd {
namespace {

volatile std::sig_atomic_t g_signalled = 0;

void OnSignal(int) { g_signalled = 1; }

void MakeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') mkdir(path.substr(0, i).c_str(), 0700);
}

cas::wire::Reply Text(const std::string& text) {
  cas::wire::Reply r;
  r.served = true;
  r.payload.assign(text.begin(), text.end());
  return r;
}

}  // namespace

void Host::InstallSignalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: poll returns at once
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

Host::~Host() { Close(); }

bool Host::Start(const std::vector<LineConfig>& lines, const std::string& socket_path, bool step_mode,
                 std::string* error) {
  step_mode_ = step_mode;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socket_path.empty() || socket_path.size() >= sizeof addr.sun_path) {
    if (error) *error = "socket path too long: " + socket_path;
    return false;
  }
  const int probe = cas::wire::Connect(socket_path, 500);
  if (probe >= 0) {
    close(probe);
    if (error) *error = "another driver serves " + socket_path;
    return false;
  }
  for (const LineConfig& l : lines) {
    auto d = std::make_unique<Driver>(l);
    if (!d->Start(error)) {
      drivers_.clear();
      return false;
    }
    drivers_.push_back(std::move(d));
  }
  MakeParents(socket_path);
  unlink(socket_path.c_str());
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 32) != 0) {
    if (error) *error = "cannot listen on " + socket_path + ": " + std::strerror(errno);
    Close();
    return false;
  }
  socket_path_ = socket_path;
  return true;
}

void Host::Close() {
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    unlink(socket_path_.c_str());
  }
  for (auto& d : drivers_) d->Shutdown();
  drivers_.clear();
}

Driver* Host::DriverFor(uint8_t multiplex) {
  for (auto& d : drivers_)
    if (d->Config().multiplex == multiplex) return d.get();
  return nullptr;
}

cas::wire::Reply Host::Control(const std::string& command) {
  if (command == "STEP") {
    bool any = true;
    for (int rounds = 0; any && rounds < 10000; ++rounds) {
      any = false;
      for (auto& d : drivers_) any = d->Work(true) || any;
    }
    return Text("OK");
  }
  if (command == "TICK") {
    for (auto& d : drivers_) d->Tick();
    return Text("OK");
  }
  if (command == "STOP") {
    stop_ = true;
    return Text("OK");
  }
  if (command == "PING") return Text("OK " + std::to_string(getpid()));
  return Text("ERROR unknown command");
}

cas::wire::Reply Host::Handle(const cas::wire::Request& request) {
  if (request.kind == cas::wire::kControl)
    return Control(std::string(request.payload.begin(), request.payload.end()));
  Driver* d = DriverFor(request.ah);
  if (d == nullptr) return cas::wire::Reply();  // nobody answers this multiplex number
  if (request.al == 0xE3) {
    // Line state by channel, over all the lines of this process.
    cas::wire::Reply r;
    r.served = true;
    r.ax = static_cast<uint16_t>(cas::error::kInvalidParameter);
    for (auto& line : drivers_)
      if (line->Config().channel == request.cx) r.ax = static_cast<uint16_t>(line->LineState());
    return r;
  }
  return d->Call(request);
}

void Host::Serve(int fd) {
  std::vector<uint8_t> body;
  cas::wire::Request req;
  if (cas::wire::ReceiveFrame(fd, body, 1000) && cas::wire::Decode(body, req)) {
    const cas::wire::Reply rep = Handle(req);
    cas::wire::SendFrame(fd, cas::wire::Encode(rep), 1000);
  }
  close(fd);
}

void Host::Run() {
  while (!stop_ && !g_signalled) {
    int wait = 250;
    if (!step_mode_)
      for (auto& d : drivers_) wait = d->WaitMs(wait);
    pollfd p{listen_fd_, POLLIN, 0};
    const int r = poll(&p, 1, wait);
    if (r > 0 && (p.revents & POLLIN)) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) Serve(fd);
    }
    if (!step_mode_ && !stop_)
      for (auto& d : drivers_) d->Work(false);
  }
  Close();
}

}  // namespace casd
