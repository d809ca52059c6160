/*
 * Turns packets into bytes and back, and moves them over the desk's socket. PacketWriter appends
 * fields to a packet's body and PacketReader takes them off in the same order; no types or names
 * travel, so both ends must agree on the sequence. SendPacket puts a five-byte header before the
 * body and attaches the descriptor if there is one, and ReceivePacket undoes this. All numbers go
 * low byte first, whatever the machine's own order.
 */
#include "platform/win16/desk_protocol.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace win16::desk {

PacketWriter& PacketWriter::U8(uint8_t v) {
  p_->body.push_back(static_cast<char>(v));
  return *this;
}

PacketWriter& PacketWriter::U16(uint16_t v) {
  // Low byte first: 0x1234 is appended as 0x34, 0x12.
  for (int i = 0; i < 2; ++i) p_->body.push_back(static_cast<char>(v >> (8 * i)));
  return *this;
}

PacketWriter& PacketWriter::U32(uint32_t v) {
  for (int i = 0; i < 4; ++i) p_->body.push_back(static_cast<char>(v >> (8 * i)));
  return *this;
}

PacketWriter& PacketWriter::I64(int64_t v) {
  // Shifting the unsigned form gives the two's complement bytes: -2 goes out as 0xFE and then
  // seven bytes of 0xFF.
  const auto u = static_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) p_->body.push_back(static_cast<char>(u >> (8 * i)));
  return *this;
}

PacketWriter& PacketWriter::Str(const std::string& s) {
  U32(static_cast<uint32_t>(s.size()));
  p_->body.append(s);
  return *this;
}

bool PacketReader::Take(size_t n, const char** at) {
  // at_ never passes the body's size, so the subtraction cannot wrap, whereas at_ + n might. One
  // failure is final: later reads yield zero or an empty string, so a caller can read all fields
  // and check ok() once.
  if (!ok_ || body_.size() - at_ < n) {
    ok_ = false;
    return false;
  }
  *at = body_.data() + at_;
  at_ += n;
  return true;
}

namespace {

uint64_t Little(const char* at, int n) {
  uint64_t v = 0;
  // Starts from the highest byte: 0x34, 0x12 gives 0x12, then 0x1234. Without the uint8_t cast, a
  // byte of 0x80 or more could be sign-extended and spoil the higher bits.
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(at[i]);
  return v;
}

}  // namespace

uint8_t PacketReader::U8() {
  const char* at = nullptr;
  return Take(1, &at) ? static_cast<uint8_t>(at[0]) : 0;
}

uint16_t PacketReader::U16() {
  const char* at = nullptr;
  return Take(2, &at) ? static_cast<uint16_t>(Little(at, 2)) : 0;
}

uint32_t PacketReader::U32() {
  const char* at = nullptr;
  return Take(4, &at) ? static_cast<uint32_t>(Little(at, 4)) : 0;
}

int64_t PacketReader::I64() {
  const char* at = nullptr;
  return Take(8, &at) ? static_cast<int64_t>(Little(at, 8)) : 0;
}

std::string PacketReader::Str() {
  const uint32_t n = U32();
  const char* at = nullptr;
  // The length is checked against the bytes left before any string is built, so a garbled huge
  // length costs no allocation. If the length itself could not be read, Take fails too.
  if (!Take(n, &at)) return {};
  return std::string(at, n);
}

bool SendPacket(int socket, const Packet& p) {
  std::string bytes;
  bytes.reserve(5 + p.body.size());
  bytes.push_back(static_cast<char>(p.op));
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(p.seq >> (8 * i)));
  bytes.append(p.body);
  // The limit counts the header, so the largest body is kMaxPacket - 5 bytes. ReceivePacket's
  // buffer has the same size.
  if (bytes.size() > kMaxPacket) return false;

  iovec iov{bytes.data(), bytes.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  if (p.fd >= 0) {
    std::memset(control, 0, sizeof control);
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &p.fd, sizeof(int));
  }
  for (;;) {
    // MSG_NOSIGNAL makes a vanished peer an error return rather than a SIGPIPE, which by default
    // would end the process.
    const ssize_t n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<size_t>(n) == bytes.size();
    if (errno != EINTR) return false;
  }
}

bool ReceivePacket(int socket, Packet* p) {
  // One buffer per thread, reused between calls; the body is copied out below, so packets do not
  // depend on it.
  thread_local std::vector<char> buffer(kMaxPacket);
  iovec iov{buffer.data(), buffer.size()};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  ssize_t n;
  do {
    n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
  } while (n < 0 && errno == EINTR);
  p->fd = -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
        c->cmsg_len >= CMSG_LEN(sizeof(int))) {
      // Padding can leave room for more than one descriptor: with a 16-byte header and cmsg_len
      // 24, count is 2.
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        if (p->fd < 0) {
          p->fd = fd;
        } else {
          ::close(fd);  // one descriptor a packet; more are not ours to keep
        }
      }
    }
  }
  // Five bytes is a valid packet with an empty body. A truncated one is refused whole, and its
  // descriptor is closed here because the caller gets no packet to own it.
  if (n < 5 || (msg.msg_flags & MSG_TRUNC)) {
    if (p->fd >= 0) ::close(p->fd);
    p->fd = -1;
    return false;
  }
  p->op = static_cast<Op>(static_cast<uint8_t>(buffer[0]));
  p->seq = static_cast<uint32_t>(Little(buffer.data() + 1, 4));
  p->body.assign(buffer.data() + 5, static_cast<size_t>(n) - 5);
  return true;
}

}  // namespace win16::desk
