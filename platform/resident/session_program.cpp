#include "platform/resident/session_program.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/dos/dos_file.h"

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
