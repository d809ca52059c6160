// What the desk and its clients say to each other over the desk's socket.
//
// The socket is a Unix SOCK_SEQPACKET socket, so one send is one packet and
// no framing is needed. A packet is one byte of operation, a 32-bit sequence
// number (little-endian) and a body of fields written one after the other by
// PacketWriter and read back by PacketReader, which never reads past the end
// (a short or garbled packet leaves the reader failed, not the program
// crashed). A packet may carry one file descriptor (a memory block's memfd).
//
// Requests go from a client to the desk with a fresh sequence number; the
// desk's answer repeats it. A cross-process SendMessage is a kSend request:
// the desk hands it to the window's owner as a kCall (with the caller's task
// and sequence number as the call's key), the owner answers with kAnswer, and
// the desk gives the caller kResult. When the owner ends first, the desk gives
// the caller a failed kResult itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace win16::desk {

enum class Op : uint8_t {
  kHello = 1,        // client: pid                  -> task
  kNewWindow,        // top, class, title            -> hwnd (0: none free)
  kWindowText,       // hwnd, title                  (no answer)
  kWindowGone,       // hwnd                         (no answer)
  kFindWindow,       // class or "", title or ""     -> hwnd
  kWindowInfo,       // hwnd                         -> exists, task
  kTopWindows,       //                              -> count, hwnds
  kPost,             // hwnd, message, wparam, lparam -> ok
  kSend,             // hwnd, message, wparam, lparam, data -> (kResult)
  kRegister,         // name                         -> number
  kAtomAdd,          // name                         -> atom
  kAtomFind,         // name                         -> atom
  kAtomDelete,       // atom                         -> 0 or the atom
  kAtomName,         // atom                         -> found, name
  kMemAlloc,         // size, flags                  -> handle, size (+fd)
  kMemOpen,          // handle                       -> ok, size (+fd)
  kMemRelease,       // handle                       -> ok
  kMemResize,        // handle, size                 -> ok
  kMemSize,          // handle                       -> size
  kClipOpen,         // hwnd                         -> ok
  kClipClose,        //                              -> ok
  kClipEmpty,        //                              -> ok
  kClipSet,          // format, handle               -> ok
  kClipGet,          // format                       -> handle
  kClipHas,          // format                       -> ok
  kClipEnum,         // format (0: before the first) -> the next format, 0 after the last
  kClipOwner,        //                              -> the owner window, 0 for none
  kStats,            //                              -> clients, windows, blocks, calls
  kMessageHook,      // on                           (no answer)
  kHookCopy,         // hwnd, message, wparam, lparam, time, x, y (no answer; the desk
                     // passes it on to every other process with a message hook)
  // The screen: the desk holds the one X connection and an X window per shown
  // top-level window; a client hands it composed frames through a memfd.
  kScreenOpen,       // display name or ""           -> ok, error
  kScreenShow,       // hwnd, left, top, right, bottom, title (no answer)
  kScreenHide,       // hwnd                         (no answer)
  kScreenPlace,      // hwnd, left, top, right, bottom (no answer)
  kScreenTitle,      // hwnd, title                  (no answer)
  kScreenActivate,   // hwnd                         (no answer)
  kScreenForget,     // hwnd                         (no answer)
  kScreenSurface,    // hwnd, size (+fd: the window's frame memory from now on; no answer)
  kScreenPresent,    // hwnd, width, height, stride  (no answer: the frame is in the surface)
  kScreenSync,       //                              -> (once the screen has it all)
  kScreenWindow,     // hwnd                         -> X window id
  // Where top-level windows lie, screen or not (for drag and drop between
  // processes): each process tells where its shown ones are, and asks
  // which one lies under a point.
  kTopPlace,         // hwnd, shown, raise, left, top, right, bottom (no answer)
  kTopWindowAt,      // x, y                         -> hwnd (0: none), task
  // From the desk to a client.
  kReply = 64,       // the answer to a request (same sequence number)
  kPosted,           // hwnd, message, wparam, lparam
  kCall,             // caller task, caller seq, hwnd, message, wparam, lparam, data
  kResult,           // ok, result, data (same sequence number as the kSend)
  kHookers,          // whether a process other than the receiver has a message hook
  // From a client to the desk.
  kAnswer,           // caller task, caller seq, served, result, data
  // From the desk to a client.
  kScreenEvent,      // kind, top, x, y, vk, scan, down, message, buttons, time
};

constexpr size_t kMaxPacket = 128 * 1024;
// Bytes a sent message may carry across (text, WM_COPYDATA data).
constexpr size_t kMaxMessageData = 64 * 1024;

struct Packet {
  Op op = Op::kReply;
  uint32_t seq = 0;
  std::string body;
  int fd = -1;  // owned by whoever holds the packet
};

class PacketWriter {
 public:
  explicit PacketWriter(Packet* p) : p_(p) {}
  PacketWriter& U8(uint8_t v);
  PacketWriter& U16(uint16_t v);
  PacketWriter& U32(uint32_t v);
  PacketWriter& I64(int64_t v);
  PacketWriter& Str(const std::string& s);  // 32-bit length, then the bytes

 private:
  Packet* p_;
};

class PacketReader {
 public:
  explicit PacketReader(const Packet& p) : body_(p.body) {}
  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  int64_t I64();
  std::string Str();
  bool ok() const { return ok_; }

 private:
  bool Take(size_t n, const char** at);
  const std::string& body_;
  size_t at_ = 0;
  bool ok_ = true;
};

// Sends one packet (and its fd, which stays the caller's); false when the
// socket failed.
bool SendPacket(int socket, const Packet& p);
// Receives one packet; false at the end of the connection, on an error, or
// for a packet too short to have a header. An fd that came with it is in
// p->fd.
bool ReceivePacket(int socket, Packet* p);

}  // namespace win16::desk
