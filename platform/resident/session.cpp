// Calls between the processes of one session.
//
// A vector into a resident program's code reaches its handler in the
// resident process. The resident process listens on a Unix socket and
// enters itself in a table of code owners in the image (DOS's data, 0070:0200h:
// four entries of first segment, segment count, process id and socket
// path). A program connects once and keeps the connection; for each call it
// sends the address and its registers and waits; the resident runs the handler
// and answers the registers. Whatever the handler calls outside its own
// code (chaining to DOS or the BIOS) is sent back over the same connection
// and runs in the caller, which serves such nested calls while it waits, so
// DOS calls use the caller's files as they would on one PC. Memory needs no
// transport: both map the same image.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/resident/machine.h"

namespace resident {
namespace {

constexpr uint16_t kOwnerTable = 0x0200;  // in DOS's data segment
constexpr int kOwners = 4;
constexpr int kOwnerSize = 116;
constexpr int kPathBytes = 108;

// A run message asks for the code at an address to be called once for each
// byte of a buffer in the image (DS:SI, CX bytes), with AH and DX as given
// and the byte in AL: a DOS write to the printer reaches a printer handler
// in another process byte by byte, as on a PC, in one exchange.
// A bytes message is the same carrying its CX bytes right behind it: what
// the printer handler of such a run passes on to the printer of the calling
// process goes back in one exchange, before any other call to that process
// and before the run's answer, so the order of everything stays.
enum : uint8_t { kCallMessage = 1, kReplyMessage = 2, kRunMessage = 3, kBytesMessage = 4 };
constexpr size_t kDeferredLimit = 4096;
constexpr size_t kMessageSize = 1 + 4 + 9 * 2 + 2;

void Pack(uint8_t type, FarPtr at, const Regs& r, uint8_t* m) {
  m[0] = type;
  auto put = [&](size_t i, uint16_t v) {
    m[i] = v & 0xFF;
    m[i + 1] = v >> 8;
  };
  put(1, at.offset);
  put(3, at.segment);
  const uint16_t words[9] = {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.ds, r.es};
  for (int i = 0; i < 9; ++i) put(5 + static_cast<size_t>(i) * 2, words[i]);
  m[23] = r.carry;
  m[24] = r.zero;
}

void Unpack(const uint8_t* m, FarPtr& at, Regs& r) {
  auto get = [&](size_t i) { return static_cast<uint16_t>(m[i] | m[i + 1] << 8); };
  at = FarPtr{get(1), get(3)};
  uint16_t* words[9] = {&r.ax, &r.bx, &r.cx, &r.dx, &r.si, &r.di, &r.bp, &r.ds, &r.es};
  for (int i = 0; i < 9; ++i) *words[i] = get(5 + static_cast<size_t>(i) * 2);
  r.carry = m[23] != 0;
  r.zero = m[24] != 0;
}

bool SendAll(int fd, const uint8_t* p, size_t n) {
  while (n) {
    const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

bool ReceiveAll(int fd, uint8_t* p, size_t n) {
  while (n) {
    const ssize_t k = ::recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

}  // namespace

bool Machine::Owns(uint16_t segment) const {
  for (const auto& [first, count] : owned_)
    if (segment >= first && segment - first < count) return true;
  return false;
}

bool Machine::ServeSession(const std::string& socket_path, uint16_t first_segment, uint16_t segments) {
  if (socket_path.size() >= kPathBytes) return false;
  StopServing();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
  ::unlink(socket_path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return false;
  }
  listen_fd_ = fd;
  socket_path_ = socket_path;
  if (!ServeSegments(first_segment, segments)) {
    StopServing();
    return false;
  }
  return true;
}

bool Machine::ServeSegments(uint16_t first_segment, uint16_t segments) {
  if (listen_fd_ < 0 || segments == 0) return false;
  for (int i = 0; i < kOwners; ++i) {
    const auto at = static_cast<uint16_t>(kOwnerTable + i * kOwnerSize);
    const uint16_t count = Peek16(kDosDataSegment, static_cast<uint16_t>(at + 2));
    // An entry of a process that is gone (its session was killed while a
    // program kept the image) is free again.
    const uint32_t pid = Peek16(kDosDataSegment, static_cast<uint16_t>(at + 4)) |
                         static_cast<uint32_t>(Peek16(kDosDataSegment, static_cast<uint16_t>(at + 6))) << 16;
    if (count != 0 && pid != 0 && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
    Poke16(kDosDataSegment, at, first_segment);
    Poke16(kDosDataSegment, static_cast<uint16_t>(at + 2), segments);
    const auto own = static_cast<uint32_t>(::getpid());
    Poke16(kDosDataSegment, static_cast<uint16_t>(at + 4), static_cast<uint16_t>(own & 0xFFFF));
    Poke16(kDosDataSegment, static_cast<uint16_t>(at + 6), static_cast<uint16_t>(own >> 16));
    for (int k = 0; k < kPathBytes; ++k)
      Poke8(kDosDataSegment, static_cast<uint16_t>(at + 8 + k),
            k < static_cast<int>(socket_path_.size()) ? static_cast<uint8_t>(socket_path_[static_cast<size_t>(k)]) : 0);
    owned_.emplace_back(first_segment, segments);
    return true;
  }
  return false;
}

void Machine::StopServingSegments(uint16_t first_segment) {
  for (int i = 0; i < kOwners; ++i) {
    const auto at = static_cast<uint16_t>(kOwnerTable + i * kOwnerSize);
    const uint32_t pid = Peek16(kDosDataSegment, static_cast<uint16_t>(at + 4)) |
                         static_cast<uint32_t>(Peek16(kDosDataSegment, static_cast<uint16_t>(at + 6))) << 16;
    if (Peek16(kDosDataSegment, at) == first_segment && pid == static_cast<uint32_t>(::getpid()))
      for (int k = 0; k < kOwnerSize; ++k) Poke8(kDosDataSegment, static_cast<uint16_t>(at + k), 0);
  }
  owned_.erase(std::remove_if(owned_.begin(), owned_.end(), [&](const auto& r) { return r.first == first_segment; }),
               owned_.end());
}

void Machine::StopServing() {
  if (listen_fd_ < 0) return;
  while (!owned_.empty()) StopServingSegments(owned_.front().first);
  ::close(listen_fd_);
  for (int fd : clients_) ::close(fd);
  clients_.clear();
  ::unlink(socket_path_.c_str());
  listen_fd_ = -1;
}

int Machine::PollSession(int timeout_ms) {
  if (listen_fd_ < 0) return 0;
  int served = 0;
  for (;;) {
    // The listening socket and every connected program: each connection
    // stays open for the program's further calls.
    std::vector<pollfd> fds;
    fds.push_back({listen_fd_, POLLIN, 0});
    for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), served ? 0 : timeout_ms) <= 0) return served;
    if (fds[0].revents & POLLIN) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) clients_.push_back(fd);
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      if (ServeConnection(fds[i].fd)) {
        ++served;
      } else {
        ::close(fds[i].fd);
        clients_.erase(std::find(clients_.begin(), clients_.end(), fds[i].fd));
      }
    }
    if (!served) return 0;
  }
}

void Machine::RunReceived(int fd, uint8_t type, FarPtr at, Regs& regs, const std::string& bytes) {
  const int outer = link_fd_;
  link_fd_ = fd;
  if (type == kRunMessage) {
    ++run_depth_;
    CallForEachByte(at, regs);
    --run_depth_;
    FlushDeferred();
  } else if (type == kBytesMessage) {
    uint16_t done = 0;
    for (; done < bytes.size(); ++done) {
      Regs byte;
      byte.set_ah(regs.ah());
      byte.set_al(static_cast<uint8_t>(bytes[done]));
      byte.dx = regs.dx;
      if (!Call(at, byte)) break;
    }
    regs.ax = done;
  } else if (auto it = handlers_.find(at.linear()); it != handlers_.end()) {
    Handler handler = it->second;
    handler(regs);
  }
  link_fd_ = outer;
}

bool Machine::Defer(FarPtr at, Regs& regs) {
  // Only what a run from the link passes on to the link's printer: a DOS
  // write's printer requests, whose statuses nobody reads.
  if (run_depth_ == 0 || link_fd_ < 0 || regs.ah() != 0) return false;
  if (!deferred_.empty() && (deferred_fd_ != link_fd_ || !(deferred_at_ == at) || deferred_dx_ != regs.dx ||
                             deferred_.size() >= kDeferredLimit))
    FlushDeferred();
  deferred_fd_ = link_fd_;
  deferred_at_ = at;
  deferred_dx_ = regs.dx;
  deferred_.push_back(static_cast<char>(regs.al()));
  regs.set_ah(0x90);
  return true;
}

bool Machine::FlushDeferred() {
  if (deferred_.empty()) return true;
  std::string bytes;
  bytes.swap(deferred_);
  Regs run;
  run.set_ah(0x00);
  run.dx = deferred_dx_;
  run.cx = static_cast<uint16_t>(bytes.size());
  return Forward(deferred_fd_, deferred_at_, run, kBytesMessage, bytes);
}

bool Machine::CallForEachByte(FarPtr at, Regs& run) {
  const bool to_link = link_fd_ >= 0 && !owned_.empty() && !Owns(at.segment) && !Owns(CurrentPsp());
  if (to_link || handlers_.find(at.linear()) == handlers_.end())
    return link_fd_ >= 0 ? Forward(link_fd_, at, run, kRunMessage) : RemoteCall(at, run, kRunMessage);
  uint16_t done = 0;
  for (; done < run.cx; ++done) {
    Regs byte;
    byte.set_ah(run.ah());
    byte.set_al(Peek8(run.ds, static_cast<uint16_t>(run.si + done)));
    byte.dx = run.dx;
    if (!Call(at, byte)) break;
  }
  run.ax = done;
  return true;
}

bool Machine::ServeConnection(int fd) {
  uint8_t m[kMessageSize];
  if (!ReceiveAll(fd, m, sizeof m) || (m[0] != kCallMessage && m[0] != kRunMessage && m[0] != kBytesMessage))
    return false;
  FarPtr at;
  Regs regs;
  Unpack(m, at, regs);
  std::string bytes;
  if (m[0] == kBytesMessage) {
    bytes.resize(regs.cx);
    if (!ReceiveAll(fd, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size())) return false;
  }
  RunReceived(fd, m[0], at, regs, bytes);
  Pack(kReplyMessage, at, regs, m);
  return SendAll(fd, m, sizeof m);
}

bool Machine::Forward(int fd, FarPtr at, Regs& regs, uint8_t type, const std::string& bytes) {
  if (fd == deferred_fd_ && !deferred_.empty() && !FlushDeferred()) return false;
  uint8_t m[kMessageSize];
  Pack(type, at, regs, m);
  if (!SendAll(fd, m, sizeof m)) return false;
  if (type == kBytesMessage && !SendAll(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) return false;
  // Wait for the answer, serving the calls the other side makes back
  // meanwhile (they may call back again, to any depth).
  for (;;) {
    if (!ReceiveAll(fd, m, sizeof m)) return false;
    if (m[0] == kReplyMessage) {
      FarPtr ignored;
      Unpack(m, ignored, regs);
      return true;
    }
    const uint8_t nested_type = m[0];
    if (nested_type != kCallMessage && nested_type != kRunMessage && nested_type != kBytesMessage) return false;
    FarPtr nested_at;
    Regs nested;
    Unpack(m, nested_at, nested);
    std::string nested_bytes;
    if (nested_type == kBytesMessage) {
      nested_bytes.resize(nested.cx);
      if (!ReceiveAll(fd, reinterpret_cast<uint8_t*>(nested_bytes.data()), nested_bytes.size())) return false;
    }
    RunReceived(fd, nested_type, nested_at, nested, nested_bytes);
    Pack(kReplyMessage, nested_at, nested, m);
    if (!SendAll(fd, m, sizeof m)) return false;
  }
}

bool Machine::RemoteCall(FarPtr at, Regs& regs, uint8_t type) {
  for (int i = 0; i < kOwners; ++i) {
    const auto entry = static_cast<uint16_t>(kOwnerTable + i * kOwnerSize);
    const uint16_t first = Peek16(kDosDataSegment, entry), count = Peek16(kDosDataSegment, static_cast<uint16_t>(entry + 2));
    if (count == 0 || at.segment < first || at.segment - first >= count) continue;
    std::string path;
    for (int k = 0; k < kPathBytes - 1; ++k) {
      const uint8_t c = Peek8(kDosDataSegment, static_cast<uint16_t>(entry + 8 + k));
      if (!c) break;
      path.push_back(static_cast<char>(c));
    }
    // One connection per owner, kept for the program's further calls; a
    // broken one (the resident went and came back) is made again once.
    for (int attempt = 0; attempt < 2; ++attempt) {
      auto it = connections_.find(path);
      if (it == connections_.end()) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
          ::close(fd);
          return false;
        }
        it = connections_.emplace(path, fd).first;
      }
      if (Forward(it->second, at, regs, type)) return true;
      ::close(it->second);
      connections_.erase(it);
    }
    return false;
  }
  return false;
}

void Machine::CloseConnections() {
  for (auto& [path, fd] : connections_) ::close(fd);
  connections_.clear();
  for (int fd : clients_) ::close(fd);
  clients_.clear();
}

}  // namespace resident
