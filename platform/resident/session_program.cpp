#include "platform/resident/session_program.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/dos/dos_file.h"
#include "platform/dos/printer.h"

namespace resident {
namespace {

constexpr uint16_t kTransferParagraphs = 256;  // 4 KB of the arena for the program's writes

struct Session {
  std::unique_ptr<Machine> machine;
  uint16_t transfer = 0;
  FarPtr dos_entry, printer_entry;
};

Session& Current() {
  static Session session;
  return session;
}

}  // namespace

Machine* JoinSession() {
  Session& s = Current();
  if (s.machine) return s.machine.get();
  const char* image = std::getenv("RESIDENT_SESSION");
  if (!image || !*image) return nullptr;
  s.machine = Machine::Open(image, false);
  if (!s.machine) return nullptr;
  // LPT1 of the session's DOS layer is the host's FIFO into the PC's printer
  // BIOS, for programs that do not join. A program that joins prints through
  // the printer BIOS itself: what the resident passes on reaches this
  // process's printer service, which must print where the host's printer
  // goes, never back into the FIFO (the resident would see the bytes twice).
  const char* fifo = std::getenv("RESIDENT_LPT1");
  const char* lpt1 = std::getenv("DOS_LPT1");
  if (fifo && lpt1 && std::strcmp(fifo, lpt1) == 0) {
    const char* printer = std::getenv("RESIDENT_PRINTER");
    if (printer && *printer) {
      ::setenv("DOS_LPT1", printer, 1);
    } else {
      ::unsetenv("DOS_LPT1");
    }
  }
  s.machine->FreeBlocksOfEndedProcesses();
  if (s.machine->AllocateForProcess(kTransferParagraphs, s.transfer) != 0) {
    s.machine.reset();
    return nullptr;
  }
  // The vectors as DOS and the BIOS set them: anything else means a
  // resident program sits in the chain.
  s.dos_entry = FarPtr{0x0100, 0x0080};
  s.printer_entry = FarPtr{0xEFD2, kRomSegment};
  dos::SetWriteGate([](dos::Handle handle, const void* buffer, uint16_t count, uint16_t& written, uint16_t& error) {
    Session& s = Current();
    Machine& m = *s.machine;
    const bool printer = dos::PrinterPortOf(handle) >= 0;
    if (m.GetVector(0x21) == s.dos_entry && (!printer || m.GetVector(0x17) == s.printer_entry)) return false;
    written = 0;
    error = 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (written < count) {
      const uint16_t chunk = std::min<uint16_t>(static_cast<uint16_t>(count - written), kTransferParagraphs * 16);
      std::memcpy(m.At(s.transfer, 0), bytes + written, chunk);
      Regs r;
      r.set_ah(0x40);
      r.bx = handle;
      r.cx = chunk;
      r.ds = s.transfer;
      r.dx = 0;
      if (!m.Interrupt(0x21, r)) {
        error = dos::kWriteFault;
        return true;
      }
      if (r.carry) {
        error = r.ax;
        return true;
      }
      written = static_cast<uint16_t>(written + r.ax);
      if (r.ax < chunk) break;
    }
    return true;
  });
  // Left before the DOS layer's own state goes at exit: that state is made
  // now, so the exit handler runs before it is destroyed.
  static bool registered = false;
  if (!registered) {
    dos::PrinterPortOf(0);
    dos::PrinterEndJob(0);
    std::atexit(LeaveSession);
    registered = true;
  }
  return s.machine.get();
}

void LeaveSession() {
  Session& s = Current();
  if (!s.machine) return;
  dos::SetWriteGate(nullptr);
  s.machine->Free(s.transfer);
  s.machine.reset();
}

}  // namespace resident
