// CAS calls on the multiplex interrupt 2Fh, as a program makes them.
//
// AH is the driver's multiplex number (CBh by default), AL the function;
// BX, CX and DX as the function takes them, and DS:DX a buffer of the
// caller's (a zero-terminated path for 01h and 14h, the 256-byte external
// data block for 0Eh, the status area for 10h). The answer comes back in
// AX (and BX, CX, DX) as a CAS driver gives it: AX < 0 is the two's
// complement of a CAS error code (cas_error.h).
//
// The driver is the casd process (CAS_SOCKET). When no driver answers the
// multiplex number - casd is not running, serves other numbers, has died,
// or does not answer within CAS_TIMEOUT - the registers come back
// unchanged, as from an interrupt nobody hooked: function 00h then answers
// AL = 00h (not installed), and every other function leaves AX as it was,
// which the caller reads as a failure.
//
// Function 07h answers in BX a DOS file handle of this process
// (platform/dos), open read-only on the queue entry's file; close it with
// dos::Close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cas {

constexpr uint8_t kDefaultMultiplex = 0xCB;

struct Registers {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint8_t* ds_dx = nullptr;  // DS:DX
  size_t ds_dx_size = 0;

  uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
  uint8_t al() const { return static_cast<uint8_t>(ax); }
  uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
  uint8_t dl() const { return static_cast<uint8_t>(dx); }
  void SetAx(uint8_t ah, uint8_t al) { ax = static_cast<uint16_t>(ah << 8 | al); }
  void SetDx(uint8_t dh, uint8_t dl) { dx = static_cast<uint16_t>(dh << 8 | dl); }
};

void Int2F(Registers& r);

// The DOS path the driver named in this process's last function 07h call
// (the file it opened, or failed to open), for a tool that says which file
// it could not read.
std::string LastOpenedPath();

// The socket path of the driver process (CAS_SOCKET or its default).
std::string DriverSocketPath();

// A command to the driver process, for tests and casctl: "STEP" (do all
// pending work now, answer when done), "TICK" (move every line on by one
// step of its work), "STOP" (end the driver), "PING". False when no driver
// answered; *answer receives its text.
bool DriverControl(std::string_view command, std::string* answer = nullptr, int timeout_ms = 120000);

}  // namespace cas
