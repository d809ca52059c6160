// The connection to the desk.
//
// One socket per process. A reader thread takes every packet the desk sends:
// answers to requests are handed to the thread that waits for them, posted
// messages go into the process's queue (PostMessage may be called from any
// thread), and messages sent by other processes are queued for the process's
// own thread, which serves them inside GetMessage, PeekMessage and while it
// waits in a SendMessage of its own: that is what lets calls nest across
// processes (A sends to B, B's window procedure sends back to A, A answers
// while it still waits for B).
//
// Shareable blocks are memfds that the desk makes and keeps; a process maps
// a block when it allocates it or first locks it, and holds it until it
// frees it (the allocating process) or unlocks it for the last time (any
// other). The desk frees a block when no process and no clipboard format
// holds it.
#include "platform/win16/desk_client.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "platform/win16/desk.h"
#include "platform/win16/desk_protocol.h"
#include "platform/win16/user_internal.h"

namespace win16 {
namespace {

using desk::Op;
using desk::Packet;
using desk::PacketReader;
using desk::PacketWriter;

std::string DeskPath() {
  const char* path = std::getenv("WIN16_DESK");
  if (path != nullptr && *path != '\0') return std::strcmp(path, "none") == 0 ? "" : path;
  const char* windir = std::getenv("WIN16_WINDIR");
  if (windir != nullptr && windir[0] == '/') return std::string(windir) + "/desk.sock";
  return "";
}

bool Executable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string DeskProgram() {
  const char* named = std::getenv("WIN16_DESK_PROGRAM");
  if (named != nullptr && *named != '\0') return named;
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&DeskPath), &info) != 0 && info.dli_fname != nullptr) {
    const std::string lib = Folder(info.dli_fname);
    for (const std::string& p : {lib + "/../bin/win16desk", lib + "/win16desk"}) {
      if (Executable(p)) return p;
    }
  }
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    const std::string p = Folder(self) + "/win16desk";
    if (Executable(p)) return p;
  }
  return "win16desk";  // from PATH
}

// Starts the desk as a process of its own (not our child: it outlives us).
void StartDesk(const std::string& program, const std::string& socket_path) {
  const char* argv[] = {program.c_str(), socket_path.c_str(), nullptr};
  const pid_t child = ::fork();
  if (child < 0) return;
  if (child == 0) {
    ::setsid();
    if (::fork() == 0) {
      const int null = ::open("/dev/null", O_RDWR);
      if (null >= 0) {
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
      }
      ::close_range(3, ~0u, 0);
      ::execvp(argv[0], const_cast<char* const*>(argv));
      ::_exit(127);
    }
    ::_exit(0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

int ConnectOnce(const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool TooLarge(const Packet& p) { return p.body.size() + 5 > desk::kMaxPacket; }

// The message from another process that this process is serving, innermost
// first (ReplyMessage answers it early; its answer is then not sent again).
struct Incoming {
  uint16_t caller = 0;
  uint32_t seq = 0;
  bool replied = false;
  Incoming* outer = nullptr;
};
thread_local Incoming* t_incoming = nullptr;

struct Mapped {
  void* address = nullptr;
  DWORD size = 0;
  uint16_t locks = 0;
  bool allocated = false;  // made here: held until freed, not until unlocked
};

class Link;
// The link once made; read without connecting by the calls that the queue
// makes while it holds its own lock.
std::atomic<Link*> g_link{nullptr};

void Answer(Link* link, const Incoming& in, bool served, LRESULT result, const std::string& back);

class Link {
 public:
  static Link* Get() {
    static Link* link = Connect();
    return link;
  }

  uint16_t task() const { return task_; }

  // Sends a request and waits for its answer (kReply or kResult). With
  // `serve`, messages other processes send meanwhile are served. False when
  // the desk is gone.
  bool Request(Packet* p, Packet* answer, bool serve = false);
  // A request the desk does not answer.
  void Tell(Packet* p) {
    if (TooLarge(*p)) return;
    p->seq = next_seq_++;
    std::lock_guard<std::mutex> lock(send_mutex_);
    if (!desk::SendPacket(fd_, *p)) MarkBroken();
  }
  void ServeWaiting();
  bool CallsWaiting() const { return calls_waiting_.load(std::memory_order_acquire); }
  bool broken() {
    std::lock_guard<std::mutex> lock(mutex_);
    return broken_;
  }

  std::mutex memory_mutex;
  std::map<HGLOBAL, Mapped> mapped;
  std::atomic<bool> last_send_failed{false};
  std::atomic<bool> others_hook{false};  // another process has a message hook
  std::mutex screen_mutex;
  std::vector<Packet> screen_events;  // the screen's input for this process's windows

 private:
  static Link* Connect();
  void Read();
  void Serve(const Packet& call);
  void MarkBroken() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      broken_ = true;
    }
    changed_.notify_all();
  }

  int fd_ = -1;
  uint16_t task_ = 0;
  std::atomic<uint32_t> next_seq_{1};
  std::mutex send_mutex_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<uint32_t, Packet> answers_;
  std::deque<Packet> calls_;
  std::atomic<bool> calls_waiting_{false};
  bool broken_ = false;
};

Link* Link::Connect() {
  const std::string path = DeskPath();
  if (path.empty()) return nullptr;
  if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
    std::fprintf(stderr, "win16: desk socket path too long: %s; this process works alone\n",
                 path.c_str());
    return nullptr;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto last_start = std::chrono::steady_clock::time_point{};
  std::string program;
  while (std::chrono::steady_clock::now() < deadline) {
    const int fd = ConnectOnce(path);
    if (fd < 0) {
      const auto now = std::chrono::steady_clock::now();
      if (now - last_start > std::chrono::milliseconds(250)) {
        if (program.empty()) program = DeskProgram();
        StartDesk(program, path);
        last_start = now;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // A desk that is just ending closes the connection before it answers;
    // then the next desk is tried.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    Packet hello;
    hello.op = Op::kHello;
    PacketWriter(&hello).I64(::getpid());
    Packet answer;
    if (desk::SendPacket(fd, hello) && desk::ReceivePacket(fd, &answer) &&
        answer.op == Op::kReply) {
      if (answer.fd >= 0) ::close(answer.fd);
      tv = timeval{0, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      auto* link = new Link;  // lives as long as the process
      link->fd_ = fd;
      PacketReader r(answer);
      link->task_ = r.U16();
      std::thread([link] { link->Read(); }).detach();
      g_link.store(link, std::memory_order_release);
      return link;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::fprintf(stderr, "win16: no desk at %s; this process works alone\n", path.c_str());
  return nullptr;
}

void Link::Read() {
  for (;;) {
    Packet p;
    if (!desk::ReceivePacket(fd_, &p)) {
      MarkBroken();
      WakeQueue();
      return;
    }
    switch (p.op) {
      case Op::kReply:
      case Op::kResult: {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          answers_[p.seq] = std::move(p);
        }
        changed_.notify_all();
        break;
      }
      case Op::kPosted: {
        PacketReader r(p);
        const HWND hwnd = r.U16();
        const UINT message = r.U16();
        const WPARAM wparam = r.U16();
        const LPARAM lparam = static_cast<LPARAM>(r.I64());
        if (r.ok()) PostLocalMessage(hwnd, message, wparam, lparam);
        break;
      }
      case Op::kHookers:
        others_hook.store(PacketReader(p).U8() != 0);
        break;
      case Op::kScreenEvent: {
        {
          std::lock_guard<std::mutex> lock(screen_mutex);
          screen_events.push_back(std::move(p));
        }
        WakeMessageWait();
        break;
      }
      case Op::kHookCopy:
      case Op::kCall: {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          calls_.push_back(std::move(p));
          calls_waiting_.store(true, std::memory_order_release);
        }
        changed_.notify_all();
        WakeQueue();
        break;
      }
      default:
        if (p.fd >= 0) ::close(p.fd);
        break;
    }
  }
}

bool Link::Request(Packet* p, Packet* answer, bool serve) {
  if (TooLarge(*p)) return false;  // refused here; the link stays sound
  const uint32_t seq = next_seq_++;
  p->seq = seq;
  {
    std::lock_guard<std::mutex> lock(send_mutex_);
    if (!desk::SendPacket(fd_, *p)) {
      MarkBroken();
      return false;
    }
  }
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    auto it = answers_.find(seq);
    if (it != answers_.end()) {
      *answer = std::move(it->second);
      answers_.erase(it);
      return true;
    }
    if (broken_) return false;
    if (serve && !calls_.empty()) {
      Packet call = std::move(calls_.front());
      calls_.pop_front();
      calls_waiting_.store(!calls_.empty(), std::memory_order_release);
      lock.unlock();
      Serve(call);
      lock.lock();
      continue;
    }
    changed_.wait(lock);
  }
}

void Link::ServeWaiting() {
  for (;;) {
    Packet call;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (calls_.empty()) {
        calls_waiting_.store(false, std::memory_order_release);
        return;
      }
      call = std::move(calls_.front());
      calls_.pop_front();
      calls_waiting_.store(!calls_.empty(), std::memory_order_release);
    }
    Serve(call);
  }
}

// Runs one message another process sent, and answers it. The data that came
// with it is made into what the window procedure expects in lParam.
void Link::Serve(const Packet& call) {
  PacketReader r(call);
  if (call.op == Op::kHookCopy) {
    MSG msg;
    msg.hwnd = r.U16();
    msg.message = r.U16();
    msg.wParam = r.U16();
    msg.lParam = static_cast<LPARAM>(r.I64());
    msg.time = r.U32();
    msg.pt.x = static_cast<int16_t>(r.U16());
    msg.pt.y = static_cast<int16_t>(r.U16());
    if (r.ok()) RunMessageHooksOnCopy(msg);
    return;
  }
  const uint16_t caller = r.U16();
  const uint32_t caller_seq = r.U32();
  const HWND hwnd = r.U16();
  const UINT message = r.U16();
  const WPARAM wparam = r.U16();
  LPARAM lparam = static_cast<LPARAM>(r.I64());
  const std::string data = r.Str();
  if (!r.ok()) return;
  LRESULT result = 0;
  std::string back;
  Incoming incoming{caller, caller_seq, false, t_incoming};
  t_incoming = &incoming;
  // A window destroyed while the message was on its way answers as failed.
  const bool served = IsLocalWindow(hwnd);
  if (served) {
    if (message == WM_SETTEXT) {
      result = SendMessage(hwnd, message, wparam, reinterpret_cast<LPARAM>(data.c_str()));
    } else if (message == WM_GETTEXT) {
      std::string buffer(wparam + 1u, '\0');
      result = SendMessage(hwnd, message, wparam, reinterpret_cast<LPARAM>(buffer.data()));
      back.assign(buffer.c_str(), ::strnlen(buffer.c_str(), wparam));
    } else if (message == WM_COPYDATA && data.size() >= 4) {
      COPYDATASTRUCT cds;
      cds.dwData = static_cast<DWORD>(static_cast<uint8_t>(data[0]) |
                                      (static_cast<uint8_t>(data[1]) << 8) |
                                      (static_cast<uint8_t>(data[2]) << 16) |
                                      (static_cast<DWORD>(static_cast<uint8_t>(data[3])) << 24));
      const std::string bytes = data.substr(4);
      cds.cbData = static_cast<DWORD>(bytes.size());
      cds.lpData = bytes.data();
      result = SendMessage(hwnd, message, wparam, reinterpret_cast<LPARAM>(&cds));
    } else {
      result = SendMessage(hwnd, message, wparam, lparam);
    }
  }
  t_incoming = incoming.outer;
  if (!incoming.replied) Answer(this, incoming, served, result, back);
}

void Answer(Link* link, const Incoming& in, bool served, LRESULT result, const std::string& back) {
  Packet answer;
  answer.op = Op::kAnswer;
  PacketWriter(&answer).U16(in.caller).U32(in.seq).U8(served ? 1 : 0).I64(result).Str(back);
  link->Tell(&answer);
}

Link* L() { return Link::Get(); }

LRESULT SendToOne(Link* link, HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (IsLocalWindow(hwnd)) return SendMessage(hwnd, message, wparam, lparam);
  std::string data;
  if (message == WM_SETTEXT && lparam != 0) {
    data = reinterpret_cast<const char*>(lparam);
  } else if (message == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (cds == nullptr || cds->cbData > desk::kMaxMessageData ||
        (cds->cbData > 0 && cds->lpData == nullptr)) {
      link->last_send_failed = true;
      return 0;
    }
    for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>(cds->dwData >> (8 * i)));
    data.append(static_cast<const char*>(cds->lpData), cds->cbData);
  }
  if (data.size() > desk::kMaxMessageData + 4) {
    link->last_send_failed = true;
    return 0;
  }
  Packet p;
  p.op = Op::kSend;
  PacketWriter(&p).U16(hwnd).U16(message).U16(wparam).I64(lparam).Str(data);
  Packet answer;
  if (!link->Request(&p, &answer, true)) {
    link->last_send_failed = true;
    return 0;
  }
  PacketReader r(answer);
  const bool ok = r.U8() != 0;
  const LRESULT result = static_cast<LRESULT>(r.I64());
  const std::string back = r.Str();
  link->last_send_failed = !ok || !r.ok();
  if (!ok) return 0;
  if (message == WM_GETTEXT && lparam != 0 && wparam > 0) {
    auto* buffer = reinterpret_cast<char*>(lparam);
    const size_t n = std::min<size_t>(back.size(), wparam - 1u);
    std::memcpy(buffer, back.data(), n);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
  }
  return result;
}

bool Ask(Packet* p, Packet* answer) {
  Link* link = L();
  return link != nullptr && link->Request(p, answer);
}

}  // namespace

bool DeskOn() { return L() != nullptr; }

bool DeskScreenRequest(desk::Packet* p, desk::Packet* answer) { return Ask(p, answer); }

void DeskScreenTell(desk::Packet* p) {
  if (Link* link = L()) link->Tell(p);
}

void DeskTakeScreenEvents(std::vector<desk::Packet>* events) {
  Link* link = g_link.load(std::memory_order_acquire);
  if (link == nullptr) return;
  std::lock_guard<std::mutex> lock(link->screen_mutex);
  for (Packet& p : link->screen_events) events->push_back(std::move(p));
  link->screen_events.clear();
}
bool DeskConnected() { return DeskOn(); }

bool DeskBroken() {
  Link* link = L();
  return link != nullptr && link->broken();
}

HWND DeskNewWindow(bool top_level, const char* class_name, const char* title) {
  Packet p;
  p.op = Op::kNewWindow;
  const std::string cls = class_name != nullptr ? class_name : "";
  const std::string text = title != nullptr ? title : "";
  PacketWriter(&p).U8(top_level ? 1 : 0).Str(cls.substr(0, 255)).Str(text.substr(0, 1024));
  Packet answer;
  if (!Ask(&p, &answer)) return 0;
  return PacketReader(answer).U16();
}

void DeskWindowText(HWND hwnd, const std::string& title) {
  Link* link = L();
  if (link == nullptr) return;
  Packet p;
  p.op = Op::kWindowText;
  PacketWriter(&p).U16(hwnd).Str(title.substr(0, 1024));
  link->Tell(&p);
}

void DeskWindowGone(HWND hwnd) {
  Link* link = L();
  if (link == nullptr) return;
  Packet p;
  p.op = Op::kWindowGone;
  PacketWriter(&p).U16(hwnd);
  link->Tell(&p);
}

void DeskTopPlaced(HWND hwnd, bool shown, bool raise) {
  // Only a process already working with the desk has windows it knows.
  Link* link = g_link.load(std::memory_order_acquire);
  if (link == nullptr || !IsLocalWindow(hwnd)) return;
  RECT where;
  GetWindowRect(hwnd, &where);
  Packet p;
  p.op = Op::kTopPlace;
  PacketWriter(&p)
      .U16(hwnd)
      .U8(shown ? 1 : 0)
      .U8(raise ? 1 : 0)
      .U16(static_cast<uint16_t>(where.left))
      .U16(static_cast<uint16_t>(where.top))
      .U16(static_cast<uint16_t>(where.right))
      .U16(static_cast<uint16_t>(where.bottom));
  link->Tell(&p);
}

HWND DeskTopWindowAt(POINT screen) {
  auto inside = [&screen](HWND h) {
    if (!IsWindowVisible(h)) return false;
    RECT r;
    GetWindowRect(h, &r);
    return screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom;
  };
  if (L() == nullptr) {
    // The active window is in front; the others in the order they were made.
    const HWND active = GetActiveWindow();
    if (active != 0 && inside(active)) return active;
    std::vector<HWND> tops = LocalTopWindows();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it)
      if (inside(*it)) return *it;
    return 0;
  }
  Packet p;
  p.op = Op::kTopWindowAt;
  PacketWriter(&p).U16(static_cast<uint16_t>(screen.x)).U16(static_cast<uint16_t>(screen.y));
  Packet answer;
  if (!Ask(&p, &answer)) return 0;
  PacketReader r(answer);
  const HWND found = r.U16();
  return r.ok() ? found : 0;
}

namespace {

bool WindowInfo(HWND hwnd, HTASK* task) {
  if (hwnd == 0 || hwnd == HWND_BROADCAST) return false;
  Packet p;
  p.op = Op::kWindowInfo;
  PacketWriter(&p).U16(hwnd);
  Packet answer;
  if (!Ask(&p, &answer)) return false;
  PacketReader r(answer);
  const bool exists = r.U8() != 0;
  *task = r.U16();
  return exists && r.ok();
}

}  // namespace

bool DeskIsWindow(HWND hwnd) {
  HTASK task = 0;
  return WindowInfo(hwnd, &task);
}

std::vector<HWND> DeskTopWindows() {
  std::vector<HWND> list;
  Packet p;
  p.op = Op::kTopWindows;
  Packet answer;
  if (!Ask(&p, &answer)) return list;
  PacketReader r(answer);
  const uint32_t n = r.U32();
  for (uint32_t i = 0; i < n && r.ok(); ++i) list.push_back(r.U16());
  return list;
}

LRESULT DeskSendMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Link* link = L();
  if (link == nullptr) return 0;
  if (hwnd != HWND_BROADCAST) return SendToOne(link, hwnd, message, wparam, lparam);
  for (HWND top : DeskTopWindows()) SendToOne(link, top, message, wparam, lparam);
  return 1;
}

BOOL DeskPostMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Link* link = L();
  if (link == nullptr) return 0;
  std::vector<HWND> targets;
  if (hwnd == HWND_BROADCAST) {
    targets = DeskTopWindows();
  } else {
    targets.push_back(hwnd);
  }
  BOOL ok = hwnd == HWND_BROADCAST ? 1 : 0;
  for (HWND target : targets) {
    if (IsLocalWindow(target)) {
      ok = PostLocalMessage(target, message, wparam, lparam);
      continue;
    }
    Packet p;
    p.op = Op::kPost;
    PacketWriter(&p).U16(target).U16(message).U16(wparam).I64(lparam);
    Packet answer;
    if (!link->Request(&p, &answer)) return 0;
    if (hwnd != HWND_BROADCAST) ok = PacketReader(answer).U8() != 0;
  }
  return ok;
}

void DeskServeSentMessages() {
  Link* link = g_link.load(std::memory_order_acquire);
  if (link != nullptr && link->CallsWaiting()) link->ServeWaiting();
}

bool DeskSentMessagesWaiting() {
  Link* link = g_link.load(std::memory_order_acquire);
  return link != nullptr && link->CallsWaiting();
}

void DeskSetMessageHook(bool on) {
  Link* link = L();
  if (link == nullptr) return;
  Packet p;
  p.op = Op::kMessageHook;
  PacketWriter(&p).U8(on ? 1 : 0);
  link->Tell(&p);
}

void DeskCopyToMessageHooks(const MSG& msg) {
  Link* link = g_link.load(std::memory_order_acquire);
  if (link == nullptr || !link->others_hook.load()) return;
  Packet p;
  p.op = Op::kHookCopy;
  PacketWriter(&p)
      .U16(msg.hwnd)
      .U16(msg.message)
      .U16(msg.wParam)
      .I64(msg.lParam)
      .U32(msg.time)
      .U16(static_cast<uint16_t>(msg.pt.x))
      .U16(static_cast<uint16_t>(msg.pt.y));
  link->Tell(&p);
}

UINT DeskRegisterName(const char* name) {
  Packet p;
  p.op = Op::kRegister;
  PacketWriter(&p).Str(name);
  Packet answer;
  if (!Ask(&p, &answer)) return 0;
  return PacketReader(answer).U16();
}

namespace {

ATOM AtomCall(Op op, const char* name) {
  Packet p;
  p.op = op;
  PacketWriter(&p).Str(name);
  Packet answer;
  if (!Ask(&p, &answer)) return 0;
  return PacketReader(answer).U16();
}

}  // namespace

ATOM DeskAtomAdd(const char* name) { return AtomCall(Op::kAtomAdd, name); }
ATOM DeskAtomFind(const char* name) { return AtomCall(Op::kAtomFind, name); }

ATOM DeskAtomDelete(ATOM atom) {
  Packet p;
  p.op = Op::kAtomDelete;
  PacketWriter(&p).U16(atom);
  Packet answer;
  if (!Ask(&p, &answer)) return atom;
  return PacketReader(answer).U16();
}

bool DeskAtomName(ATOM atom, std::string* name) {
  Packet p;
  p.op = Op::kAtomName;
  PacketWriter(&p).U16(atom);
  Packet answer;
  if (!Ask(&p, &answer)) return false;
  PacketReader r(answer);
  const bool found = r.U8() != 0;
  *name = r.Str();
  return found && r.ok();
}

// ----------------------------------------------------------------- memory

namespace {

void* Map(int fd, DWORD size) {
  void* at = ::mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return at == MAP_FAILED ? nullptr : at;
}

void Unmap(const Mapped& m) { ::munmap(m.address, m.size == 0 ? 1 : m.size); }

bool Release(Link* link, HGLOBAL handle) {
  Packet p;
  p.op = Op::kMemRelease;
  PacketWriter(&p).U16(handle);
  Packet answer;
  return link->Request(&p, &answer) && PacketReader(answer).U8() != 0;
}

}  // namespace

HGLOBAL DeskGlobalAlloc(UINT flags, DWORD size) {
  Link* link = L();
  if (link == nullptr || size > kGlobalBlockLimit) return 0;
  Packet p;
  p.op = Op::kMemAlloc;
  PacketWriter(&p).U32(size).U16(flags);
  Packet answer;
  if (!link->Request(&p, &answer)) return 0;
  PacketReader r(answer);
  const HGLOBAL handle = r.U16();
  if (handle == 0 || answer.fd < 0) {
    if (answer.fd >= 0) ::close(answer.fd);
    return 0;
  }
  void* at = Map(answer.fd, size);
  ::close(answer.fd);
  if (at == nullptr) {
    Release(link, handle);
    return 0;
  }
  std::lock_guard<std::mutex> lock(link->memory_mutex);
  link->mapped[handle] = Mapped{at, size, 0, true};
  return handle;
}

void* DeskGlobalLock(HGLOBAL handle) {
  Link* link = L();
  if (link == nullptr) return nullptr;
  {
    std::lock_guard<std::mutex> lock(link->memory_mutex);
    auto it = link->mapped.find(handle);
    if (it != link->mapped.end()) {
      if (it->second.locks < 0xFFFF) ++it->second.locks;
      return it->second.address;
    }
  }
  Packet p;
  p.op = Op::kMemOpen;
  PacketWriter(&p).U16(handle);
  Packet answer;
  if (!link->Request(&p, &answer)) return nullptr;
  PacketReader r(answer);
  const bool ok = r.U8() != 0;
  const DWORD size = r.U32();
  if (!ok || answer.fd < 0) {
    if (answer.fd >= 0) ::close(answer.fd);
    return nullptr;
  }
  void* at = Map(answer.fd, size);
  ::close(answer.fd);
  if (at == nullptr) {
    Release(link, handle);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(link->memory_mutex);
  auto [it, fresh] = link->mapped.try_emplace(handle, Mapped{at, size, 0, false});
  if (!fresh) Unmap(Mapped{at, size, 0, false});  // another thread mapped it meanwhile
  ++it->second.locks;
  return it->second.address;
}

BOOL DeskGlobalUnlock(HGLOBAL handle) {
  Link* link = L();
  if (link == nullptr) return 0;
  {
    std::lock_guard<std::mutex> lock(link->memory_mutex);
    auto it = link->mapped.find(handle);
    if (it == link->mapped.end()) return 0;
    if (it->second.locks > 0) --it->second.locks;
    if (it->second.locks > 0) return 1;
    if (it->second.allocated) return 0;
    Unmap(it->second);
    link->mapped.erase(it);
  }
  Release(link, handle);
  return 0;
}

HGLOBAL DeskGlobalFree(HGLOBAL handle) {
  Link* link = L();
  if (link == nullptr) return handle;
  {
    std::lock_guard<std::mutex> lock(link->memory_mutex);
    auto it = link->mapped.find(handle);
    if (it != link->mapped.end()) {
      Unmap(it->second);
      link->mapped.erase(it);
    }
  }
  return Release(link, handle) ? 0 : handle;
}

HGLOBAL DeskGlobalReAlloc(HGLOBAL handle, DWORD size, UINT) {
  Link* link = L();
  if (link == nullptr || size > kGlobalBlockLimit) return 0;
  std::lock_guard<std::mutex> lock(link->memory_mutex);
  auto it = link->mapped.find(handle);
  if (it == link->mapped.end()) return 0;
  Packet p;
  p.op = Op::kMemResize;
  PacketWriter(&p).U16(handle).U32(size);
  Packet answer;
  if (!link->Request(&p, &answer) || PacketReader(answer).U8() == 0) return 0;
  Mapped& m = it->second;
  void* at = ::mremap(m.address, m.size == 0 ? 1 : m.size, size == 0 ? 1 : size, MREMAP_MAYMOVE);
  if (at == MAP_FAILED) return 0;
  m.address = at;
  m.size = size;
  return handle;
}

DWORD DeskGlobalSize(HGLOBAL handle) {
  Link* link = L();
  if (link == nullptr) return 0;
  {
    // A mapped block reports the size this process can reach.
    std::lock_guard<std::mutex> lock(link->memory_mutex);
    auto it = link->mapped.find(handle);
    if (it != link->mapped.end()) return it->second.size;
  }
  Packet p;
  p.op = Op::kMemSize;
  PacketWriter(&p).U16(handle);
  Packet answer;
  if (!link->Request(&p, &answer)) return 0;
  return PacketReader(answer).U32();
}

HGLOBAL DeskGlobalHandle(const void* address) {
  Link* link = L();
  if (link == nullptr) return 0;
  std::lock_guard<std::mutex> lock(link->memory_mutex);
  for (const auto& [handle, m] : link->mapped) {
    if (m.address == address) return handle;
  }
  return 0;
}

// ----------------------------------------------------------------- windows

HWND FindWindow(const char* class_name, const char* title) {
  if (L() != nullptr) {
    Packet p;
    p.op = Op::kFindWindow;
    PacketWriter(&p)
        .U8(class_name != nullptr ? 1 : 0)
        .Str(class_name != nullptr ? class_name : "")
        .U8(title != nullptr ? 1 : 0)
        .Str(title != nullptr ? title : "");
    Packet answer;
    if (!Ask(&p, &answer)) return 0;
    return PacketReader(answer).U16();
  }
  for (HWND hwnd : LocalTopWindows()) {
    char cls[256];
    GetClassName(hwnd, cls, sizeof cls);
    if (class_name != nullptr && strcasecmp(cls, class_name) != 0) continue;
    if (title != nullptr && strcasecmp(LocalWindowTitle(hwnd).c_str(), title) != 0) continue;
    return hwnd;
  }
  return 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
  if (proc == nullptr) return 0;
  std::vector<HWND> windows;
  if (L() != nullptr) {
    windows = DeskTopWindows();
  } else {
    windows = LocalTopWindows();
  }
  for (HWND hwnd : windows) {
    if (!proc(hwnd, lparam)) return 0;
  }
  return 1;
}

BOOL InSendMessage() { return t_incoming != nullptr && !t_incoming->replied ? 1 : 0; }

BOOL ReplyMessage(LRESULT result) {
  Link* link = L();
  if (link == nullptr || t_incoming == nullptr || t_incoming->replied) return 0;
  t_incoming->replied = true;
  Answer(link, *t_incoming, true, result, "");
  return 1;
}

// ----------------------------------------------------------------- tasks

HTASK GetCurrentTask() {
  Link* link = L();
  return link != nullptr ? link->task() : 0x0100;  // a process alone is the one task
}

HTASK GetWindowTask(HWND hwnd) {
  if (IsLocalWindow(hwnd)) return GetCurrentTask();
  HTASK task = 0;
  return WindowInfo(hwnd, &task) ? task : 0;
}

bool GetDeskStats(DeskStats* stats) {
  Packet p;
  p.op = Op::kStats;
  Packet answer;
  if (stats == nullptr || !Ask(&p, &answer)) return false;
  PacketReader r(answer);
  stats->clients = r.U32();
  stats->windows = r.U32();
  stats->blocks = r.U32();
  stats->calls = r.U32();
  return r.ok();
}

bool LastSendFailed() {
  Link* link = L();
  return link != nullptr && link->last_send_failed.load();
}

bool DeskClipboardCall(desk::Op op, uint16_t a, uint16_t b, uint16_t* handle) {
  Packet p;
  p.op = op;
  PacketWriter w(&p);
  if (op == Op::kClipOpen || op == Op::kClipGet || op == Op::kClipHas || op == Op::kClipEnum) w.U16(a);
  if (op == Op::kClipSet) w.U16(a).U16(b);
  Packet answer;
  if (!Ask(&p, &answer)) return false;
  PacketReader r(answer);
  if (op == Op::kClipGet || op == Op::kClipEnum || op == Op::kClipOwner) {
    *handle = r.U16();
    return r.ok();
  }
  return r.U8() != 0;
}

void DeskForgetMapping(HGLOBAL handle) {
  Link* link = L();
  if (link == nullptr) return;
  std::lock_guard<std::mutex> lock(link->memory_mutex);
  auto it = link->mapped.find(handle);
  if (it == link->mapped.end()) return;
  Unmap(it->second);
  link->mapped.erase(it);
}

}  // namespace win16
