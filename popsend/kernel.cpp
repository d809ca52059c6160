#include "popsend/kernel.h"

#include <algorithm>

namespace popsend {
namespace {

using resident::FarPtr;
using resident::Regs;

// The resident data segment.
constexpr uint16_t kHookListHead = 0x02;   // the header's hook_list_head points here
constexpr uint16_t kCurrentFrame = 0x04;   // 0 while no handler exists
constexpr uint16_t kStackFloor = 0x06;
constexpr uint16_t kStackTop = 0x08;
constexpr uint16_t kGreyPrefix = 0x0A;     // byte: an E0h prefix came
constexpr uint16_t kTimerClock = 0x10;     // 32-bit
constexpr uint16_t kTimerDue = 0x14;       // 32-bit
constexpr uint16_t kTimerArmed = 0x18;     // byte
constexpr uint16_t kTimerReload = 0x1A;
constexpr uint16_t kKeptCountdown = 0x1C;  // while a handler waits
constexpr uint16_t kWaitCount = 0x1E;
constexpr uint16_t kDosBusyPointer = 0x20;  // far
constexpr uint16_t kSwapEnabled = 0x24;     // byte
constexpr uint16_t kTicksWaited = 0x26;
static_assert(kSavedVideoSave == 0x28);     // far, the BIOS video save pointer at start-up
constexpr uint16_t kEvents = 0x30;          // KernelEvent records, 8 bytes each
constexpr int kEventSize = 8;
constexpr int kMaxEvents = 3;
// KernelEvent: handler (entry number), stack, flags, wait class, busy mask.
constexpr int kEventHandler = 0, kEventStack = 2, kEventFlags = 4, kEventWaitClass = 5, kEventMask = 6;
// Chain cells (the previous vector of each hook) and HookRecords.
constexpr uint16_t kChain09 = 0x50, kChain08 = 0x54, kChain28 = 0x58, kChain21 = 0x5C, kChain17 = 0x60;
constexpr uint16_t kRecord09 = 0x70, kRecord08 = 0x78, kRecord28 = 0x80, kRecord21 = 0x88, kRecord17 = 0x90;
constexpr uint16_t kSavedVectorTable = 0xA0;  // 8 vectors
constexpr uint16_t kKernelVectors = 0xC0;     // 1Bh, 23h, 24h
constexpr int kSwappedVectors[] = {0x08, 0x09, 0x15, 0x16, 0x1C, 0x28, 0x29, 0x2A};
constexpr int kKernelVectorNumbers[] = {0x1B, 0x23, 0x24};

// Entry points in the resident code segment.
constexpr uint16_t kKeyboardEntry = 0x0100, kTimerEntry = 0x0110, kIdleEntry = 0x0120, kDosEntry = 0x0130,
                   kPrinterEntry = 0x0140;
// The kernel's own tiny handlers in the PSP.
constexpr uint16_t kCriticalErrorEntry = 0x7D, kIretEntry = 0x7F;
// Holds 128 bytes, one for each scan code below 80h. It takes the place of the command tail, which
// must have been read before InstallHotKey runs.
constexpr uint16_t kHotKeyTable = 0x80;  // in the PSP

// A handler's frame on its slice of the kernel stack: the busy byte before
// it with its wait class, the interrupted CX, SI, DI, BP, ES, the frame it
// interrupted, and the interrupted stack.
constexpr uint16_t kFrameSize = 18;
constexpr uint16_t kFrameBusy = 0, kFrameCx = 2, kFrameSi = 4, kFrameDi = 6, kFrameBp = 8, kFrameEs = 10,
                   kFramePrevious = 12, kFrameSs = 14, kFrameSp = 16;

}  // namespace

Kernel::Kernel(resident::Machine& machine, uint16_t psp)
    : m_(machine), psp_(psp), code_(static_cast<uint16_t>(psp + 0x10)), data_(static_cast<uint16_t>(psp + 0x30)) {
  records::Bytes hdr(m_.At(code_, 0), header::kSize);
  records::PutText(hdr, header::kSignature, "RT");
  records::PutText(hdr, header::kName, "KXII");
  records::PutInt(hdr, header::kVersion, 100);
  records::PutInt(hdr, header::kReserved1, 0);
  records::PutInt(hdr, header::kDataSegment, data_);
  records::PutInt(hdr, header::kHotKeySegment, psp + 8);
  records::PutInt(hdr, header::kHookListHead, kHookListHead);
  records::PutInt(hdr, header::kTimerCountdown, 0xFFFF);
  records::PutInt(hdr, header::kBusy, 0x7F);
  records::PutInt(hdr, header::kWaitFlag, 0);
  records::PutInt(hdr, header::kReserved2, 0);
  for (uint16_t off = 0x02; off < 0x100; ++off) m_.Poke8(data_, off, 0);
  m_.PokeFar(data_, kSavedVideoSave, m_.PeekFar(resident::kBiosDataSegment, kVideoSavePointer));

  // Where DOS keeps its busy state: the critical-error flag and InDOS as one
  // word (DOS 3 and later), or InDOS alone.
  Regs r;
  r.set_ah(0x30);
  m_.Interrupt(0x21, r);
  Regs in_dos;
  in_dos.set_ah(0x34);
  m_.Interrupt(0x21, in_dos);
  const uint16_t at = r.al() >= 3 ? static_cast<uint16_t>(in_dos.bx - 1) : in_dos.bx;
  m_.PokeFar(data_, kDosBusyPointer, FarPtr{at, in_dos.es});

  // The kernel's error handler fails every critical error; the bare
  // interrupt return serves Ctrl-Break and Ctrl-C.
  m_.Poke8(psp_, kCriticalErrorEntry, 0xB0);  // MOV AL,3 / IRET, as bytes
  m_.Poke8(psp_, kCriticalErrorEntry + 1, 0x03);
  m_.Poke8(psp_, kIretEntry, 0xCF);
  m_.RegisterHandler(FarPtr{kCriticalErrorEntry, psp_}, [](Regs& regs) { regs.set_al(3); });
  m_.RegisterHandler(FarPtr{kIretEntry, psp_}, [](Regs&) {});
  m_.PokeFar(data_, kKernelVectors + 0, FarPtr{kIretEntry, psp_});
  m_.PokeFar(data_, kKernelVectors + 4, FarPtr{kIretEntry, psp_});
  m_.PokeFar(data_, kKernelVectors + 8, FarPtr{kCriticalErrorEntry, psp_});

  m_.RegisterHandler(FarPtr{kKeyboardEntry, code_}, [this](Regs& regs) { KeyboardInterrupt(regs); });
  m_.RegisterHandler(FarPtr{kTimerEntry, code_}, [this](Regs& regs) { TimerInterrupt(regs); });
  m_.RegisterHandler(FarPtr{kIdleEntry, code_}, [this](Regs& regs) { IdleInterrupt(regs); });
}

// The entries for DOS and the printer are registered by InstallCapture but removed here with the
// rest. Interrupt vectors are not touched; putting them back is the job of RestoreVectors.
Kernel::~Kernel() {
  for (uint16_t entry : {kKeyboardEntry, kTimerEntry, kIdleEntry, kDosEntry, kPrinterEntry})
    m_.UnregisterHandler(FarPtr{entry, code_});
  m_.UnregisterHandler(FarPtr{kCriticalErrorEntry, psp_});
  m_.UnregisterHandler(FarPtr{kIretEntry, psp_});
}

// --- the header and the data ------------------------------------------------------

uint8_t Kernel::busy() const { return m_.Peek8(code_, header::kBusy.offset); }
uint8_t Kernel::wait_flag() const { return m_.Peek8(code_, header::kWaitFlag.offset); }
void Kernel::set_busy(uint8_t value) { m_.Poke8(code_, header::kBusy.offset, value); }
void Kernel::set_wait_flag(uint8_t value) { m_.Poke8(code_, header::kWaitFlag.offset, value); }
uint16_t Kernel::countdown() const { return m_.Peek16(code_, header::kTimerCountdown.offset); }
void Kernel::set_countdown(uint16_t value) { m_.Poke16(code_, header::kTimerCountdown.offset, value); }
uint32_t Kernel::D32(uint16_t offset) const {
  return static_cast<uint32_t>(D16(offset)) | static_cast<uint32_t>(D16(static_cast<uint16_t>(offset + 2))) << 16;
}
void Kernel::D32(uint16_t offset, uint32_t value) {
  D16(offset, static_cast<uint16_t>(value & 0xFFFF));
  D16(static_cast<uint16_t>(offset + 2), static_cast<uint16_t>(value >> 16));
}

// A result other than zero means that DOS must not be entered now. The value is read afresh
// through the stored pointer because DOS changes it at any time.
uint16_t Kernel::DosBusyWord() const {
  const FarPtr at = m_.PeekFar(data_, kDosBusyPointer);
  return m_.Peek16(at.segment, at.offset);
}

int Kernel::NewEvent(EventHandler handler, uint16_t stack, uint8_t flags, uint8_t wait_class, uint8_t busy_mask) {
  const int index = static_cast<int>(events_.size());
  // A fourth event gets -1, and DispatchEvent ignores that index.
  if (index >= kMaxEvents) return -1;
  events_.push_back({std::move(handler)});
  const auto at = static_cast<uint16_t>(kEvents + index * kEventSize);
  D16(static_cast<uint16_t>(at + kEventHandler), static_cast<uint16_t>(index));
  D16(static_cast<uint16_t>(at + kEventStack), stack);
  m_.Poke8(data_, static_cast<uint16_t>(at + kEventFlags), flags);
  m_.Poke8(data_, static_cast<uint16_t>(at + kEventWaitClass), wait_class);
  // Bit 80h is added to each mask, so no event can start while a handler is suspended in
  // WaitForDos, which sets that bit in the busy byte.
  m_.Poke8(data_, static_cast<uint16_t>(at + kEventMask), static_cast<uint8_t>(busy_mask | 0x80));
  return index;
}

uint16_t Kernel::EventField(int index, int offset) const {
  return D16(static_cast<uint16_t>(kEvents + index * kEventSize + offset));
}
uint8_t Kernel::EventByte(int index, int offset) const {
  return m_.Peek8(data_, static_cast<uint16_t>(kEvents + index * kEventSize + offset));
}
bool Kernel::BusyFor(int index) const { return (busy() & EventByte(index, kEventMask)) != 0; }

// --- installation --------------------------------------------------------------------

void Kernel::HookVector(int number, FarPtr handler, uint16_t chain_cell, uint16_t record) {
  // The timer and the capture both ask for interrupt 28h. A second hook would store the kernel's
  // own entry as the previous vector, and chaining would then call itself without end.
  if (!m_.PeekFar(data_, chain_cell).null()) return;  // hooked once only
  const bool was_enabled = m_.InterruptsEnabled();
  // The vector goes live before its chain cell is filled. An interrupt between the two steps would
  // chain to a null pointer, so interrupts stay off until both are done.
  m_.DisableInterrupts();
  const FarPtr previous = m_.GetVector(number);
  m_.SetVector(number, handler);
  m_.PokeFar(data_, chain_cell, previous);
  records::Bytes rec(m_.At(data_, record), hook_record::kSize);
  records::PutInt(rec, hook_record::kNext, D16(kHookListHead));
  records::PutInt(rec, hook_record::kPreviousOffset, previous.offset);
  records::PutInt(rec, hook_record::kPreviousSegment, previous.segment);
  records::PutInt(rec, hook_record::kInterrupt, number);
  // New records go to the front of the list, so walking it undoes the hooks newest first.
  D16(kHookListHead, record);
  if (was_enabled) m_.EnableInterrupts();
}

// Puts back the stored vectors without checking who owns them now. It empties the list but leaves
// the chain cells filled, so it does not prepare the kernel for hooking again.
void Kernel::RestoreVectors() {
  const bool was_enabled = m_.InterruptsEnabled();
  m_.DisableInterrupts();
  uint16_t record = D16(kHookListHead);
  for (int guard = 0; record != 0 && guard < 16; ++guard) {
    records::ConstBytes rec(m_.At(data_, record), hook_record::kSize);
    const int number = static_cast<int>(records::GetInt(rec, hook_record::kInterrupt));
    m_.SetVector(number, FarPtr{static_cast<uint16_t>(records::GetInt(rec, hook_record::kPreviousOffset)),
                                static_cast<uint16_t>(records::GetInt(rec, hook_record::kPreviousSegment))});
    record = static_cast<uint16_t>(records::GetInt(rec, hook_record::kNext));
  }
  D16(kHookListHead, 0);
  if (was_enabled) m_.EnableInterrupts();
}

// Each entry holds a scan code in its low byte and the required shift state in bits 8 to 11. The
// table is filled before the keyboard vector is hooked, so the handler never reads unprepared
// bytes.
KernelEvent Kernel::InstallHotKey(const std::vector<uint16_t>& entries, EventHandler handler, uint16_t stack,
                                  uint8_t busy_mask) {
  for (uint16_t i = 0; i < 128; ++i) m_.Poke8(psp_, static_cast<uint16_t>(kHotKeyTable + i), 0xFF);
  for (uint16_t entry : entries) {
    const uint8_t code = entry & 0xFF;
    // Such a code ends the list rather than being skipped; it also keeps the write within the
    // 128-byte table.
    if (code == 0 || code >= 0x80) break;
    const uint8_t mask = (entry >> 8) & 0x0F;
    const auto cell = static_cast<uint16_t>(kHotKeyTable + code);
    const uint8_t old = m_.Peek8(psp_, cell);
    // One cell holds two shift states, one in each half. Entry 0623h sets cell 23h to F6h, and a
    // further entry 0523h makes it 56h. A third for the same key replaces the upper half.
    m_.Poke8(psp_, cell, old == 0xFF ? static_cast<uint8_t>(0xF0 | mask) : static_cast<uint8_t>((old & 0x0F) | mask << 4));
  }
  const int index = NewEvent(std::move(handler), stack, kHotKeyFlags, 0x01, busy_mask);
  HookVector(0x09, FarPtr{kKeyboardEntry, code_}, kChain09, kRecord09);
  return KernelEvent{index};
}

KernelEvent Kernel::InstallTimerEvent(EventHandler handler, uint16_t stack, uint8_t busy_mask) {
  const int index = NewEvent(std::move(handler), stack, kTimerFlags, 0x01, busy_mask);
  HookVector(0x08, FarPtr{kTimerEntry, code_}, kChain08, kRecord08);
  // The idle interrupt resumes a waiting handler.
  HookVector(0x28, FarPtr{kIdleEntry, code_}, kChain28, kRecord28);
  return KernelEvent{index};
}

KernelEvent Kernel::InstallCapture(EventHandler handler, uint16_t stack, uint8_t busy_mask,
                                   resident::Handler dos_handler, resident::Handler printer_handler) {
  const int index = NewEvent(std::move(handler), stack, kCaptureFlags, 0x02, busy_mask);
  // Both handlers are registered before their vectors are hooked, so an interrupt cannot arrive at
  // an entry with nothing behind it.
  m_.RegisterHandler(FarPtr{kDosEntry, code_}, std::move(dos_handler));
  m_.RegisterHandler(FarPtr{kPrinterEntry, code_}, std::move(printer_handler));
  HookVector(0x21, FarPtr{kDosEntry, code_}, kChain21, kRecord21);
  HookVector(0x17, FarPtr{kPrinterEntry, code_}, kChain17, kRecord17);
  HookVector(0x28, FarPtr{kIdleEntry, code_}, kChain28, kRecord28);
  return KernelEvent{index};
}

// Returns a null pointer for a number the kernel does not hook, and also for one it has not hooked
// yet.
FarPtr Kernel::Previous(int number) const {
  switch (number) {
    case 0x09: return m_.PeekFar(data_, kChain09);
    case 0x08: return m_.PeekFar(data_, kChain08);
    case 0x28: return m_.PeekFar(data_, kChain28);
    case 0x21: return m_.PeekFar(data_, kChain21);
    case 0x17: return m_.PeekFar(data_, kChain17);
    default: return FarPtr{};
  }
}

// The stack is handed out from the top: a floor of 100h and a size of 1024 give a top of 500h.
void Kernel::SetKernelStack(uint16_t floor, uint16_t size) {
  D16(kStackFloor, floor);
  D16(kStackTop, static_cast<uint16_t>(floor + size));
}

// The hooks must be in place before this call, because the table records the vectors as they stand
// now, the kernel's own among them. Clearing the busy byte comes last, since events may start from
// then on.
void Kernel::GoResident() {
  for (int i = 0; i < 8; ++i)
    m_.PokeFar(data_, static_cast<uint16_t>(kSavedVectorTable + i * 4), m_.GetVector(kSwappedVectors[i]));
  m_.Poke8(data_, kSwapEnabled, 1);
  set_busy(0);
}

// Exchanges the live vectors with the stored ones, so a second call undoes the first and the calls
// must come in pairs. While a handler runs, the machine uses the vectors saved in GoResident, and
// those of the interrupted program wait in the table.
void Kernel::SwapVectors() {
  if (!m_.Peek8(data_, kSwapEnabled)) return;
  for (int i = 0; i < 8; ++i) {
    const auto cell = static_cast<uint16_t>(kSavedVectorTable + i * 4);
    const FarPtr saved = m_.PeekFar(data_, cell);
    m_.PokeFar(data_, cell, m_.GetVector(kSwappedVectors[i]));
    m_.SetVector(kSwappedVectors[i], saved);
  }
  for (int i = 0; i < 3; ++i) {
    const auto cell = static_cast<uint16_t>(kKernelVectors + i * 4);
    const FarPtr saved = m_.PeekFar(data_, cell);
    m_.PokeFar(data_, cell, m_.GetVector(kKernelVectorNumbers[i]));
    m_.SetVector(kKernelVectorNumbers[i], saved);
  }
}

// --- the PSP switch ------------------------------------------------------------------

uint16_t Kernel::UseProgramPsp() {
  Regs r;
  r.set_ah(0x51);
  m_.Interrupt(0x21, r);
  const uint16_t previous = r.bx;
  // The caller gets the earlier PSP back and has to pass it to SetCurrentPsp afterwards, or the
  // interrupted program would go on with this program's file handles.
  SetCurrentPsp(psp_);
  return previous;
}

void Kernel::SetCurrentPsp(uint16_t psp) {
  Regs r;
  r.set_ah(0x50);
  r.bx = psp;
  m_.Interrupt(0x21, r);
}

// --- the timer slot and dispatch -----------------------------------------------------

void Kernel::ArmTimerEvent(uint32_t ticks) {
  const bool was_enabled = m_.InterruptsEnabled();
  m_.DisableInterrupts();
  D32(kTimerClock, 0);
  D32(kTimerDue, ticks);
  // The countdown has 16 bits, so a long delay runs in stretches. For 70000 ticks the first is
  // 65535, and TimerInterrupt then loads the remaining 4465.
  uint16_t count = (ticks >> 16) ? 0xFFFF : static_cast<uint16_t>(ticks);
  // TimerInterrupt decrements before it tests, so a count of 0 would wrap to FFFFh instead of
  // being due at the next tick.
  if (count == 0) count = 1;
  set_countdown(count);
  D16(kTimerReload, count);
  m_.Poke8(data_, kTimerArmed, 1);
  if (was_enabled) m_.EnableInterrupts();
}

// The countdown goes on running. When it reaches zero, TimerInterrupt finds the flag clear and
// starts nothing.
void Kernel::DisarmTimerEvent() { m_.Poke8(data_, kTimerArmed, 0); }

// Runs a handler until it ends or first suspends. An event that cannot start is dropped without
// notice, so a caller that wants a retry must check beforehand, as TimerInterrupt does.
void Kernel::DispatchEvent(KernelEvent event, uint16_t argument) {
  const int index = event.index;
  if (index < 0 || index >= static_cast<int>(events_.size())) return;
  const bool was_enabled = m_.InterruptsEnabled();
  m_.DisableInterrupts();
  const uint16_t stack = EventField(index, kEventStack);
  const uint16_t top = D16(kStackTop), floor = D16(kStackFloor);
  // The slice must fit above the floor: with a top of 500h and a floor of 100h, 1024 bytes fit and
  // 1025 do not. A suspended handler still counts as running, so it blocks others too.
  if (top < stack || static_cast<uint16_t>(top - stack) < floor || top - floor < kFrameSize ||
      running_event_ >= 0) {
    if (was_enabled) m_.EnableInterrupts();
    return;
  }
  D16(kStackTop, static_cast<uint16_t>(top - stack));
  // The frame takes the top 18 bytes of the slice, for example 4EEh to 4FFh below a top of 500h.
  const auto frame = static_cast<uint16_t>(top - kFrameSize);
  const uint8_t before = busy();
  D16(static_cast<uint16_t>(frame + kFrameBusy),
      static_cast<uint16_t>(before | EventByte(index, kEventWaitClass) << 8));
  for (uint16_t f : {kFrameCx, kFrameSi, kFrameDi, kFrameBp, kFrameEs, kFrameSs, kFrameSp})
    D16(static_cast<uint16_t>(frame + f), 0);
  D16(static_cast<uint16_t>(frame + kFramePrevious), D16(kCurrentFrame));
  D16(kCurrentFrame, frame);
  // The event's own flag bits join the busy byte and hold back events whose mask contains them.
  set_busy(static_cast<uint8_t>(before | EventByte(index, kEventFlags)));
  const bool outermost = D16(static_cast<uint16_t>(frame + kFramePrevious)) == 0;
  if (outermost) SwapVectors();

  running_event_ = index;
  m_.EnableInterrupts();
  // The lambda holds its own copies of the handler and the argument, because a suspended handler
  // outlives this call.
  const EventHandler handler = events_[static_cast<size_t>(EventField(index, kEventHandler))].handler;
  const bool ended = fiber_.Start([handler, argument] { handler(argument); });
  // If the handler suspended instead, its frame and stack slice stay in place and ResumeWaiter
  // calls Epilogue once it ends.
  if (ended) Epilogue();
  if (was_enabled) m_.EnableInterrupts(); else m_.DisableInterrupts();
}

// Undoes DispatchEvent with interrupts off, so no interrupt sees it half done. The stack size is
// looked up through running_event_, which therefore has to be cleared last.
void Kernel::Epilogue() {
  m_.DisableInterrupts();
  const uint16_t frame = D16(kCurrentFrame);
  const uint16_t previous = D16(static_cast<uint16_t>(frame + kFramePrevious));
  D16(kCurrentFrame, previous);
  if (previous == 0) SwapVectors();
  set_busy(static_cast<uint8_t>(D16(static_cast<uint16_t>(frame + kFrameBusy)) & 0xFF));
  const uint16_t stack = EventField(running_event_, kEventStack);
  D16(kStackTop, static_cast<uint16_t>(D16(kStackTop) + stack));
  running_event_ = -1;
  m_.EnableInterrupts();
}

// Returns 0 when the handler may go on and 1 when DOS stayed busy for the given number of ticks.
// With ticks of 0 it reports the state without waiting. Outside a running handler there is nothing
// to suspend, so it returns 0 at once.
int Kernel::WaitForDos(int ticks) {
  if (DosBusyWord() == 0) return 0;
  if (running_event_ < 0 || !fiber_.running()) return 0;
  if (EventByte(running_event_, kEventWaitClass) & kNoSuspend) return 0;
  if (ticks == 0) return 1;

  m_.DisableInterrupts();
  const uint16_t reload = D16(kTimerReload);
  const uint16_t left = countdown();
  // Adds the ticks already used up from the present countdown: loaded with 100 and now at 60, the
  // clock gains 40 and 60 is kept for later.
  D32(kTimerClock, D32(kTimerClock) + static_cast<uint16_t>(reload - left));
  D16(kKeptCountdown, left);
  // A countdown of 1 makes TimerInterrupt reach zero on each tick, so that it can call TickCheck.
  set_countdown(1);
  D16(kTimerReload, 1);
  D16(kWaitCount, static_cast<uint16_t>(ticks));
  D16(kTicksWaited, 0);
  const uint16_t frame = D16(kCurrentFrame);
  const uint8_t before = D16(static_cast<uint16_t>(frame + kFrameBusy)) & 0xFF;
  const uint8_t running_busy = busy();
  set_wait_flag(static_cast<uint8_t>(wait_flag() | 0x80));
  // The foreground gets its earlier busy value back, plus the waiting bit that holds off new
  // events and makes ForegroundDosCall raise the idle interrupt.
  set_busy(static_cast<uint8_t>(before | 0x80));
  const bool outermost = D16(static_cast<uint16_t>(frame + kFramePrevious)) == 0;
  // The interrupted program runs on during the wait, so it needs its own vectors. The same test
  // after the resume swaps them back.
  if (outermost) SwapVectors();

  fiber_.Suspend();

  // Resumed from a tick or the idle interrupt.
  set_wait_flag(static_cast<uint8_t>(wait_flag() & 0x7F));
  set_busy(running_busy);
  if (outermost) SwapVectors();
  // The waited ticks are already on the clock, because TimerInterrupt added 1 for each. Of 60 kept
  // ticks, 7 waited leave 53; the minimum of 1 keeps the countdown from wrapping.
  const int kept = D16(kKeptCountdown) - D16(kTicksWaited);
  const auto count = static_cast<uint16_t>(std::max(kept, 1));
  set_countdown(count);
  D16(kTimerReload, count);
  m_.EnableInterrupts();
  return wait_result_;
}

void Kernel::ResumeWaiter(int result) {
  if (!fiber_.suspended()) return;
  // The result must be stored before the fiber resumes, since WaitForDos returns it straight after
  // waking.
  wait_result_ = result;
  const bool was_enabled = m_.InterruptsEnabled();
  // The handler may wait again, in which case Resume reports that it has not ended and Epilogue is
  // left for a later call.
  if (fiber_.Resume()) Epilogue();
  if (was_enabled) m_.EnableInterrupts(); else m_.DisableInterrupts();
}

void Kernel::TickCheck() {
  D16(kTicksWaited, static_cast<uint16_t>(D16(kTicksWaited) + 1));
  if (DosBusyWord() == 0) {
    ResumeWaiter(0);
    return;
  }
  // With 18 ticks allowed, the eighteenth tick that still finds DOS busy wakes the handler with 1.
  const uint16_t left = static_cast<uint16_t>(D16(kWaitCount) - 1);
  D16(kWaitCount, left);
  if (left == 0) ResumeWaiter(1);
}

void Kernel::ForegroundDosCall() {
  if (busy() & 0x80) m_.Interrupt(0x28);
}

// --- the interrupt handlers ----------------------------------------------------------

void Kernel::KeyboardInterrupt(Regs& regs) {
  const uint8_t code = m_.In(0x60);
  if (code >= 0x80) {
    // Releases and prefixes go on to the previous handler. An E0h is remembered for the next code,
    // and another code in this range clears it.
    m_.Poke8(data_, kGreyPrefix, code == 0xE0 ? 1 : 0);
    m_.Call(m_.PeekFar(data_, kChain09), regs);
    return;
  }
  uint8_t shift = m_.Peek8(resident::kBiosDataSegment, resident::kShiftFlags);
  // A prefixed key is compared as if both Shift keys were down. Ctrl alone, 04h, becomes 07h and
  // no longer matches an entry for Ctrl.
  if (m_.Peek8(data_, kGreyPrefix)) shift |= 0x03;
  m_.Poke8(data_, kGreyPrefix, 0);
  const uint8_t entry = m_.Peek8(psp_, static_cast<uint16_t>(kHotKeyTable + code));
  const bool first = ((shift ^ entry) & 0x0F) == 0;
  const bool second = ((shift ^ (entry >> 4)) & 0x0F) == 0;
  // The test for FFh is needed because an empty cell would otherwise match when all four shift
  // bits are set.
  if (entry == 0xFF || !(first || second)) {
    m_.Call(m_.PeekFar(data_, kChain09), regs);
    return;
  }
  // Consumed: acknowledge the key to the keyboard, end the interrupt.
  m_.Out(0x61, static_cast<uint8_t>(m_.In(0x61) | 0x80));
  m_.Out(0x61, static_cast<uint8_t>(m_.In(0x61) & 0x7F));
  m_.Out(0x64, 0xAE);
  // The previous handler is not called for a consumed key, so the end-of-interrupt has to be sent
  // here or further interrupts would stay blocked.
  m_.Out(0x20, 0x20);
  const uint8_t matched = first ? (entry & 0x0F) : (entry >> 4);
  for (int i = 0; i < static_cast<int>(events_.size()); ++i) {
    if (EventByte(i, kEventFlags) != kHotKeyFlags) continue;
    // The argument has the layout of a table entry: code 23h with state 6 gives 0623h. The key is
    // swallowed even when the event is too busy to start.
    if (!BusyFor(i)) DispatchEvent(KernelEvent{i}, static_cast<uint16_t>(code | matched << 8));
    return;
  }
}

void Kernel::TimerInterrupt(Regs& regs) {
  // The previous handler goes first on every tick, so the system clock keeps time whatever the
  // kernel does afterwards.
  m_.Call(m_.PeekFar(data_, kChain08), regs);
  const auto left = static_cast<uint16_t>(countdown() - 1);
  set_countdown(left);
  if (left != 0) return;
  D32(kTimerClock, D32(kTimerClock) + D16(kTimerReload));
  D16(kTimerReload, 0);

  int timer = -1;
  for (int i = 0; i < static_cast<int>(events_.size()); ++i)
    if (EventByte(i, kEventFlags) == kTimerFlags) timer = i;
  if (timer < 0) return;
  auto both = [this](uint16_t value) {
    set_countdown(value);
    D16(kTimerReload, value);
  };
  if (BusyFor(timer)) {
    // The reload must come before TickCheck, because a handler resumed there sets its own
    // countdown, which this would overwrite.
    both(1);
    if (busy() & 0x80) TickCheck();
    return;
  }
  if (!m_.Peek8(data_, kTimerArmed)) {
    both(0xFFFF);
    return;
  }
  const uint16_t top = D16(kStackTop), floor = D16(kStackFloor), stack = EventField(timer, kEventStack);
  // The stack is checked before the timer is disarmed. DispatchEvent would drop the event, whereas
  // this way it stays armed and is tried again at the next tick.
  if (top < stack || static_cast<uint16_t>(top - stack) < floor) {
    both(1);
    return;
  }
  const uint32_t clock = D32(kTimerClock), due = D32(kTimerDue);
  if (clock >= due) {
    // Disarming and reloading come before the dispatch, so the handler can arm the timer again
    // without losing its setting. Its argument is the number of ticks by which it is late.
    m_.Poke8(data_, kTimerArmed, 0);
    both(0xFFFF);
    DispatchEvent(KernelEvent{timer}, static_cast<uint16_t>((clock - due) & 0xFFFF));
    return;
  }
  const uint32_t rest = due - clock;
  both(rest > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(rest));
}

void Kernel::IdleInterrupt(Regs& regs) {
  if (wait_flag() & 0x80) {
    // DOS raises interrupt 28h at points where file functions may be called although its busy flag
    // is set, so the waiter gets 0 without a look at DosBusyWord.
    ResumeWaiter(0);
    set_wait_flag(static_cast<uint8_t>(wait_flag() & 0x7F));
  }
  m_.Call(m_.PeekFar(data_, kChain28), regs);
}

}  // namespace popsend
