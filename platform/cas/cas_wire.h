// The messages between the CAS calls of a program and the driver process.
//
// One Unix stream socket (CAS_SOCKET, default "velmira/cas.sock" in the
// user's runtime directory) reaches the driver process, which serves every
// multiplex number of its configuration. Each call is one connection: a
// request frame, a reply frame, close. A frame is a 32-bit little-endian
// length and that many bytes; the bytes keep the layouts below.
//
// Request: kind (1 interrupt call, 2 control command), AH, AL, BX, CX, DX,
// the size of the caller's DS:DX buffer, then the bytes passed in DS:DX
// (a zero-terminated path) or a control command's text.
// Reply: served (1 when a driver answers that multiplex number), AX, BX,
// CX, DX, then the bytes for the caller's DS:DX buffer, the path a file
// handle is to be opened on (function 07h), or a control command's text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cas::wire {

enum Kind : uint8_t { kInterrupt = 1, kControl = 2 };

constexpr size_t kMaxFrame = 1 << 20;

struct Request {
  uint8_t kind = kInterrupt;
  uint8_t ah = 0, al = 0;
  uint16_t bx = 0, cx = 0, dx = 0;
  uint16_t buffer_size = 0;
  std::vector<uint8_t> payload;
};

struct Reply {
  bool served = false;
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::vector<uint8_t> payload;
};

std::vector<uint8_t> Encode(const Request& r);
std::vector<uint8_t> Encode(const Reply& r);
bool Decode(const std::vector<uint8_t>& bytes, Request& r);
bool Decode(const std::vector<uint8_t>& bytes, Reply& r);

// CAS_SOCKET, else "velmira/cas.sock" under XDG_RUNTIME_DIR, else
// /tmp/velmira-<uid>/cas.sock.
std::string SocketPath();
// CAS_TIMEOUT: milliseconds a call may take before the driver counts as
// gone; default 2000.
int CallTimeoutMs();

// Connects to the socket; -1 when nothing listens there.
int Connect(const std::string& path, int timeout_ms);
// Frame I/O with a deadline; false on timeout, error or a closed peer.
bool SendFrame(int fd, const std::vector<uint8_t>& body, int timeout_ms);
bool ReceiveFrame(int fd, std::vector<uint8_t>& body, int timeout_ms);

// One exchange: connect, send, receive, close.
bool Exchange(const Request& request, Reply& reply, int timeout_ms);

}  // namespace cas::wire
