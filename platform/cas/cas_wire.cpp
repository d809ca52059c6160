#include "platform/cas/cas_wire.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/fields/record_layout.h"

namespace cas::wire {
namespace {

using records::Field;

constexpr Field kReqKind{"kind", 0, 1, records::kUInt8};
constexpr Field kReqAh{"ah", 1, 1, records::kUInt8};
constexpr Field kReqAl{"al", 2, 1, records::kUInt8};
constexpr Field kReqBx{"bx", 4, 2, records::kUInt16};
constexpr Field kReqCx{"cx", 6, 2, records::kUInt16};
constexpr Field kReqDx{"dx", 8, 2, records::kUInt16};
constexpr Field kReqBufferSize{"buffer_size", 10, 2, records::kUInt16};
constexpr size_t kReqFixed = 12;

constexpr Field kRepServed{"served", 0, 1, records::kUInt8};
constexpr Field kRepAx{"ax", 2, 2, records::kUInt16};
constexpr Field kRepBx{"bx", 4, 2, records::kUInt16};
constexpr Field kRepCx{"cx", 6, 2, records::kUInt16};
constexpr Field kRepDx{"dx", 8, 2, records::kUInt16};
constexpr size_t kRepFixed = 10;

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, MsLeft(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const uint8_t* p, size_t n, Clock::time_point deadline) {
  while (n > 0) {
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      p += w;
      n -= static_cast<size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool ReadAll(int fd, uint8_t* p, size_t n, Clock::time_point deadline) {
  while (n > 0) {
    const ssize_t r = recv(fd, p, n, MSG_DONTWAIT);
    if (r > 0) {
      p += r;
      n -= static_cast<size_t>(r);
      continue;
    }
    if (r == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(fd, POLLIN, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

std::string RuntimeDir() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run != nullptr && *run != '\0')
    return std::string(run) + "/velmira";
  return "/tmp/velmira-" + std::to_string(getuid());
}

}  // namespace

std::vector<uint8_t> Encode(const Request& r) {
  std::vector<uint8_t> out(kReqFixed, 0);
  records::Bytes b(out.data(), out.size());
  records::PutInt(b, kReqKind, r.kind);
  records::PutInt(b, kReqAh, r.ah);
  records::PutInt(b, kReqAl, r.al);
  records::PutInt(b, kReqBx, r.bx);
  records::PutInt(b, kReqCx, r.cx);
  records::PutInt(b, kReqDx, r.dx);
  records::PutInt(b, kReqBufferSize, r.buffer_size);
  out.insert(out.end(), r.payload.begin(), r.payload.end());
  return out;
}

std::vector<uint8_t> Encode(const Reply& r) {
  std::vector<uint8_t> out(kRepFixed, 0);
  records::Bytes b(out.data(), out.size());
  records::PutInt(b, kRepServed, r.served ? 1 : 0);
  records::PutInt(b, kRepAx, r.ax);
  records::PutInt(b, kRepBx, r.bx);
  records::PutInt(b, kRepCx, r.cx);
  records::PutInt(b, kRepDx, r.dx);
  out.insert(out.end(), r.payload.begin(), r.payload.end());
  return out;
}

bool Decode(const std::vector<uint8_t>& bytes, Request& r) {
  if (bytes.size() < kReqFixed) return false;
  records::ConstBytes b(bytes.data(), bytes.size());
  r.kind = static_cast<uint8_t>(records::GetInt(b, kReqKind));
  if (r.kind != kInterrupt && r.kind != kControl) return false;
  r.ah = static_cast<uint8_t>(records::GetInt(b, kReqAh));
  r.al = static_cast<uint8_t>(records::GetInt(b, kReqAl));
  r.bx = static_cast<uint16_t>(records::GetInt(b, kReqBx));
  r.cx = static_cast<uint16_t>(records::GetInt(b, kReqCx));
  r.dx = static_cast<uint16_t>(records::GetInt(b, kReqDx));
  r.buffer_size = static_cast<uint16_t>(records::GetInt(b, kReqBufferSize));
  r.payload.assign(bytes.begin() + kReqFixed, bytes.end());
  return true;
}

bool Decode(const std::vector<uint8_t>& bytes, Reply& r) {
  if (bytes.size() < kRepFixed) return false;
  records::ConstBytes b(bytes.data(), bytes.size());
  r.served = records::GetInt(b, kRepServed) == 1;
  r.ax = static_cast<uint16_t>(records::GetInt(b, kRepAx));
  r.bx = static_cast<uint16_t>(records::GetInt(b, kRepBx));
  r.cx = static_cast<uint16_t>(records::GetInt(b, kRepCx));
  r.dx = static_cast<uint16_t>(records::GetInt(b, kRepDx));
  r.payload.assign(bytes.begin() + kRepFixed, bytes.end());
  return true;
}

std::string SocketPath() {
  if (const char* env = std::getenv("CAS_SOCKET"); env != nullptr && *env != '\0') return env;
  return RuntimeDir() + "/cas.sock";
}

int CallTimeoutMs() {
  const char* env = std::getenv("CAS_TIMEOUT");
  if (env == nullptr || *env == '\0') return 2000;
  const long v = std::strtol(env, nullptr, 10);
  return v > 0 && v < 600000 ? static_cast<int>(v) : 2000;
}

int Connect(const std::string& path, int timeout_ms) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return -1;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS && errno != EAGAIN) {
      close(fd);
      return -1;
    }
    if (!WaitFor(fd, POLLOUT, Clock::now() + std::chrono::milliseconds(timeout_ms))) {
      close(fd);
      return -1;
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      close(fd);
      return -1;
    }
  }
  return fd;
}

bool SendFrame(int fd, const std::vector<uint8_t>& body, int timeout_ms) {
  if (body.size() > kMaxFrame) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t len[4];
  records::PutLe32(records::Bytes(len, 4), 0, static_cast<uint32_t>(body.size()));
  return WriteAll(fd, len, 4, deadline) && WriteAll(fd, body.data(), body.size(), deadline);
}

bool ReceiveFrame(int fd, std::vector<uint8_t>& body, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  uint8_t len[4];
  if (!ReadAll(fd, len, 4, deadline)) return false;
  const uint32_t n = records::Le32(records::ConstBytes(len, 4), 0);
  if (n > kMaxFrame) return false;
  body.resize(n);
  return n == 0 || ReadAll(fd, body.data(), n, deadline);
}

bool Exchange(const Request& request, Reply& reply, int timeout_ms) {
  const int fd = Connect(SocketPath(), timeout_ms);
  if (fd < 0) return false;
  std::vector<uint8_t> body;
  const bool ok = SendFrame(fd, Encode(request), timeout_ms) && ReceiveFrame(fd, body, timeout_ms) &&
                  Decode(body, reply);
  close(fd);
  return ok;
}

}  // namespace cas::wire
