// HOTSEND's resident event kernel: the resident header, the interrupt hooks,
// the hot-key test, the event dispatcher with its own stack, the wait for a
// free DOS, the one timer slot and the vector swap.
//
// The kernel never runs two events at once. Its state that other copies of
// the program read (the header, the hook list, the hot-key table) is bytes
// in the session's memory image at the places below; the rest is bytes in
// the resident data segment too, so what a second process sees is what the
// kernel does.
//
// Memory of the resident program (segments from its PSP P):
//   P:0000   PSP; the hot-key table at P:0080 (= P+8:0000), the kernel's
//            error and break handlers at P:007D and P:007F
//   P+10h    code segment: the ResidentHeader at offset 0, the interrupt
//            handlers' entry points above it
//   P+30h    resident data segment (layout in kernel.cpp)
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/fields/record_layout.h"
#include "platform/resident/fiber.h"
#include "platform/resident/machine.h"

namespace popsend {

// The ResidentHeader at offset 0 of the resident code segment.
namespace header {
inline constexpr records::Field kSignature{"signature", 0x00, 2, records::kFixedText};  // "RT"
inline constexpr records::Field kName{"name", 0x02, 4, records::kFixedText};            // "KXII"
inline constexpr records::Field kVersion{"version", 0x06, 2, records::kUInt16};         // 100
inline constexpr records::Field kReserved1{"reserved", 0x08, 2, records::kUInt16};
inline constexpr records::Field kDataSegment{"data_segment", 0x0A, 2, records::kUInt16};
inline constexpr records::Field kHotKeySegment{"hotkey_segment", 0x0C, 2, records::kUInt16};
inline constexpr records::Field kHookListHead{"hook_list_head", 0x0E, 2, records::kUInt16};
inline constexpr records::Field kTimerCountdown{"timer_countdown", 0x10, 2, records::kUInt16};
inline constexpr records::Field kBusy{"busy", 0x12, 1, records::kUInt8};
inline constexpr records::Field kWaitFlag{"wait_flag", 0x13, 1, records::kUInt8};
inline constexpr records::Field kReserved2{"reserved2", 0x14, 2, records::kUInt16};
inline constexpr int kSize = 22;
}  // namespace header

// A HookRecord in the resident data: next record (offset, 0 at the end),
// the previous vector, the interrupt number.
namespace hook_record {
inline constexpr records::Field kNext{"next", 0, 2, records::kUInt16};
inline constexpr records::Field kPreviousOffset{"previous_offset", 2, 2, records::kUInt16};
inline constexpr records::Field kPreviousSegment{"previous_segment", 4, 2, records::kUInt16};
inline constexpr records::Field kInterrupt{"interrupt", 6, 2, records::kUInt16};
inline constexpr int kSize = 8;
}  // namespace hook_record

// The BIOS video save pointer (0040:00A8h), and the cell of the resident
// data that keeps its value from the program's start, from which the unload
// restores it when it points into the copy.
inline constexpr uint16_t kVideoSavePointer = 0xA8;
inline constexpr uint16_t kSavedVideoSave = 0x28;

inline constexpr uint8_t kHotKeyFlags = 0x02;
inline constexpr uint8_t kTimerFlags = 0x01;
inline constexpr uint8_t kCaptureFlags = 0x04;
inline constexpr uint8_t kNoSuspend = 0x80;  // wait class bit: WaitForDos answers 0 at once

using EventHandler = std::function<void(uint16_t argument)>;

// One event: its handler, the kernel stack it needs, the flags it ORs into
// the busy byte, its wait class and the busy mask under which it is not
// raised. The bytes live in the resident data; the handler is code.
struct KernelEvent {
  int index = -1;
};

class Kernel {
 public:
  // The kernel of the program whose PSP is psp in machine. Writes the
  // ResidentHeader with the busy byte 7Fh (start-up) and the kernel's break
  // and error handlers into the PSP.
  Kernel(resident::Machine& machine, uint16_t psp);
  ~Kernel();
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  // entries: (make code | shift mask << 8) words, ended by a word whose low
  // byte is 0 or 80h and above.
  KernelEvent InstallHotKey(const std::vector<uint16_t>& entries, EventHandler handler, uint16_t stack,
                            uint8_t busy_mask);
  KernelEvent InstallTimerEvent(EventHandler handler, uint16_t stack, uint8_t busy_mask);
  // The capture's DOS (21h) and printer (17h) handlers come with the print
  // capture; the kernel installs the event and hooks both vectors to them.
  KernelEvent InstallCapture(EventHandler handler, uint16_t stack, uint8_t busy_mask,
                             resident::Handler dos_handler, resident::Handler printer_handler);

  void SetKernelStack(uint16_t floor, uint16_t size);
  // Installs handler (an entry point of the resident code) on interrupt
  // number once: the previous vector goes into the chain cell (an offset in
  // the resident data) and a HookRecord at record (an offset there) is
  // pushed onto the hook list. Returns at once when the chain cell is
  // already filled.
  void HookVector(int number, resident::FarPtr handler, uint16_t chain_cell, uint16_t record);
  // Puts back every vector of the hook list (ending without going resident).
  void RestoreVectors();
  // Captures the SavedVectorTable and enables the vector swap (going
  // resident); the busy byte becomes 0.
  void GoResident();

  void ArmTimerEvent(uint32_t ticks);
  void DisarmTimerEvent();
  // 0: DOS is free, go on; non-zero: give up.
  int WaitForDos(int ticks);
  void DispatchEvent(KernelEvent event, uint16_t argument);

  // The PSP switch around a handler's DOS work: makes the program's PSP
  // current and answers the previous one; makes psp current.
  uint16_t UseProgramPsp();
  void SetCurrentPsp(uint16_t psp);

  // The previous vector of a hooked interrupt, for the capture's handlers.
  resident::FarPtr Previous(int number) const;
  // For the capture's DOS handler: a DOS call from the foreground while a
  // handler waits raises interrupt 28h first, which resumes it.
  void ForegroundDosCall();

  uint16_t psp() const { return psp_; }
  uint16_t code_segment() const { return code_; }
  uint16_t data_segment() const { return data_; }
  uint8_t busy() const;
  uint8_t wait_flag() const;
  resident::Machine& machine() { return m_; }

 private:
  struct EventCode {
    EventHandler handler;
  };
  int NewEvent(EventHandler handler, uint16_t stack, uint8_t flags, uint8_t wait_class, uint8_t busy_mask);
  uint16_t EventField(int index, int offset) const;
  uint8_t EventByte(int index, int offset) const;
  bool BusyFor(int index) const;

  void KeyboardInterrupt(resident::Regs& regs);
  void TimerInterrupt(resident::Regs& regs);
  void IdleInterrupt(resident::Regs& regs);
  void TickCheck();
  void ResumeWaiter(int result);
  void Epilogue();
  void SwapVectors();
  uint16_t DosBusyWord() const;

  void set_busy(uint8_t value);
  void set_wait_flag(uint8_t value);
  uint16_t countdown() const;
  void set_countdown(uint16_t value);
  uint16_t D16(uint16_t offset) const { return m_.Peek16(data_, offset); }
  void D16(uint16_t offset, uint16_t value) { m_.Poke16(data_, offset, value); }
  uint32_t D32(uint16_t offset) const;
  void D32(uint16_t offset, uint32_t value);

  resident::Machine& m_;
  uint16_t psp_;
  uint16_t code_;
  uint16_t data_;
  std::vector<EventCode> events_;
  resident::Fiber fiber_;
  int running_event_ = -1;     // the event whose handler exists (runs or waits)
  int wait_result_ = 0;
  bool in_fiber_ = false;
};

}  // namespace popsend
