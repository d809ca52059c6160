#include "platform/resident/machine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/dos/dos_file.h"
#include "platform/dos/printer.h"
#include "platform/screen/dump.h"

namespace resident {
namespace {

// Where the machine's own services sit in the ROM segment. Any free
// addresses would do; these are the ones a PC BIOS uses for the same
// services, which makes vector dumps look familiar.
constexpr FarPtr kRomTimer{0xFEA5, kRomSegment};
constexpr FarPtr kRomKeyboard{0xE987, kRomSegment};
constexpr FarPtr kRomVideo{0xF065, kRomSegment};
constexpr FarPtr kRomKeys{0xE82E, kRomSegment};
constexpr FarPtr kRomPrinter{0xEFD2, kRomSegment};
constexpr FarPtr kRomIret{0xFF53, kRomSegment};
// DOS's own entry lives in its code segment, above its data.
constexpr FarPtr kDosEntry{0x0100, 0x0080};

constexpr uint16_t kTickCountLow = 0x6C;  // 0040:006Ch, 32-bit
constexpr uint8_t kCrtCursorHigh = 0x0E;
constexpr uint8_t kCrtCursorLow = 0x0F;

uint64_t NowNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

std::unique_ptr<Machine> Machine::Open(const std::string& path, bool create) {
  const int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  const int fd = ::open(path.c_str(), flags, 0600);
  if (fd < 0) return nullptr;
  if (create && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (!create && static_cast<uint64_t>(st.st_size) < kImageSize) ||
      ::ftruncate(fd, kImageSize) != 0) {
    ::close(fd);
    return nullptr;
  }
  void* map = ::mmap(nullptr, kImageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (map == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<Machine> machine(new Machine());
  machine->fd_ = fd;
  machine->memory_ = static_cast<uint8_t*>(map);
  machine->clock_origin_ns_ = NowNs();
  if (create) machine->SetUpNewMachine();
  machine->RegisterServices();
  return machine;
}

Machine::~Machine() {
  StopServing();
  CloseConnections();
  for (int port = 0; port < 3; ++port) dos::PrinterEndJob(port);
  if (memory_) ::munmap(memory_, kImageSize);
  if (fd_ >= 0) ::close(fd_);
}

uint8_t Machine::Peek8(uint16_t segment, uint16_t offset) const {
  return memory_[Linear(segment, offset) & (kImageSize - 1)];
}
uint16_t Machine::Peek16(uint16_t segment, uint16_t offset) const {
  return static_cast<uint16_t>(Peek8(segment, offset) | Peek8(segment, offset + 1) << 8);
}
void Machine::Poke8(uint16_t segment, uint16_t offset, uint8_t value) {
  memory_[Linear(segment, offset) & (kImageSize - 1)] = value;
}
void Machine::Poke16(uint16_t segment, uint16_t offset, uint16_t value) {
  Poke8(segment, offset, value & 0xFF);
  Poke8(segment, offset + 1, value >> 8);
}
FarPtr Machine::PeekFar(uint16_t segment, uint16_t offset) const {
  return FarPtr{Peek16(segment, offset), Peek16(segment, offset + 2)};
}
void Machine::PokeFar(uint16_t segment, uint16_t offset, FarPtr value) {
  Poke16(segment, offset, value.offset);
  Poke16(segment, offset + 2, value.segment);
}

FarPtr Machine::GetVector(int number) const { return PeekFar(0, static_cast<uint16_t>((number & 0xFF) * 4)); }
void Machine::SetVector(int number, FarPtr to) { PokeFar(0, static_cast<uint16_t>((number & 0xFF) * 4), to); }

void Machine::RegisterHandler(FarPtr at, Handler handler) { handlers_[at.linear()] = std::move(handler); }
void Machine::UnregisterHandler(FarPtr at) { handlers_.erase(at.linear()); }

bool Machine::Call(FarPtr at, Regs& regs) {
  // While a call that came over a connection runs, everything outside this
  // resident program's own code (the BIOS, DOS, other programs) runs in the
  // process at the other end: its files, its DOS handles.
  // A resident program that made its own PSP current does its DOS work
  // here, in its own file table.
  if (link_fd_ >= 0 && !owned_.empty() && !Owns(at.segment) && !Owns(CurrentPsp())) {
    if (at == kRomPrinter && Defer(at, regs)) return true;
    return Forward(link_fd_, at, regs);
  }
  auto it = handlers_.find(at.linear());
  if (it == handlers_.end()) return link_fd_ >= 0 ? Forward(link_fd_, at, regs) : RemoteCall(at, regs);
  // A copy: the handler may register or remove handlers while it runs.
  Handler handler = it->second;
  handler(regs);
  return true;
}

bool Machine::Interrupt(int number, Regs& regs) { return Call(GetVector(number), regs); }

void Machine::SetUpNewMachine() {
  std::memset(memory_, 0, kImageSize);
  for (int n = 0; n < 256; ++n) SetVector(n, kRomIret);
  SetVector(0x08, kRomTimer);
  SetVector(0x09, kRomKeyboard);
  SetVector(0x10, kRomVideo);
  SetVector(0x16, kRomKeys);
  SetVector(0x17, kRomPrinter);
  SetVector(0x21, kDosEntry);

  Poke8(kBiosDataSegment, kVideoModeByte, 3);
  Poke16(kBiosDataSegment, kColumnsWord, 80);
  Poke8(kBiosDataSegment, kRowsByte, 24);
  Poke16(kBiosDataSegment, kCrtBaseWord, 0x3D4);
  Poke16(kBiosDataSegment, kCursorShapeWord, 0x0607);
  Poke16(kBiosDataSegment, kKeyBufferHead, kKeyBufferStart);
  Poke16(kBiosDataSegment, kKeyBufferTail, kKeyBufferStart);
  // An AT's model byte, and no Compaq signature.
  Poke8(kRomSegment, 0xFFFE, 0xFC);
  Poke16(kRomSegment, 0xFFEA, 0);
  for (uint16_t seg : {uint16_t{0xB800}, uint16_t{0xB000}}) {
    for (int i = 0; i < 80 * 25; ++i) {
      Poke8(seg, static_cast<uint16_t>(i * 2), ' ');
      Poke8(seg, static_cast<uint16_t>(i * 2 + 1), 0x07);
    }
  }
  // One free block from the first MCB to the end of conventional memory.
  Poke8(kFirstMcbSegment, 0, 'Z');
  Poke16(kFirstMcbSegment, 1, 0);
  Poke16(kFirstMcbSegment, 3, static_cast<uint16_t>(kArenaEndSegment - kFirstMcbSegment - 1));
}

void Machine::RegisterServices() {
  RegisterHandler(kRomTimer, [this](Regs& r) { ServeTimer(r); });
  RegisterHandler(kRomKeyboard, [this](Regs& r) { ServeKeyboard(r); });
  RegisterHandler(kRomVideo, [this](Regs& r) { ServeVideo(r); });
  RegisterHandler(kRomKeys, [this](Regs& r) { ServeBiosKeys(r); });
  RegisterHandler(kRomPrinter, [this](Regs& r) { ServePrinter(r); });
  RegisterHandler(kRomIret, [this](Regs& r) { ServeIret(r); });
  RegisterHandler(kDosEntry, [this](Regs& r) { ServeDos(r); });
}

// --- ports and the interrupt controller ---------------------------------------

uint8_t Machine::In(uint16_t port) {
  switch (port) {
    case 0x20:
      // After OCW3 0Bh the in-service register, else the request register
      // (nothing waits: ticks and keys are delivered at once).
      return read_isr_ ? in_service_ : 0;
    case 0x60:
      return port60_;
    case 0x61:
      return port61_;
    case 0x64:
      return keyboard_enabled_ ? 0x1C : 0x0C;
    case 0x3DA:
    case 0x3BA:
      // The CRT status: bit 0 (display enable off, a retrace) comes and goes.
      retrace_phase_ ^= 1;
      return retrace_phase_;
    default:
      return 0xFF;
  }
}

void Machine::Out(uint16_t port, uint8_t value) {
  static uint8_t crt_index = 0;
  switch (port) {
    case 0x20:
      if (value == 0x20) EndOfInterrupt();
      if (value == 0x0B) read_isr_ = true;
      if (value == 0x0A) read_isr_ = false;
      break;
    case 0x61:
      port61_ = value;
      break;
    case 0x64:
      if (value == 0xAE) keyboard_enabled_ = true;
      if (value == 0xAD) keyboard_enabled_ = false;
      break;
    case 0x3D4:
    case 0x3B4:
      crt_index = value;
      break;
    case 0x3D5:
    case 0x3B5: {
      // The cursor address registers: the hardware cursor shown in dumps.
      const uint16_t page = Peek8(kBiosDataSegment, kActivePageByte);
      uint16_t cursor = Peek16(kBiosDataSegment, static_cast<uint16_t>(kCursorWords + page * 2));
      uint16_t address = static_cast<uint16_t>((cursor >> 8) * 80 + (cursor & 0xFF));
      if (crt_index == kCrtCursorHigh) address = static_cast<uint16_t>((address & 0xFF) | value << 8);
      if (crt_index == kCrtCursorLow) address = static_cast<uint16_t>((address & 0xFF00) | value);
      if (crt_index == kCrtCursorHigh || crt_index == kCrtCursorLow) {
        cursor = static_cast<uint16_t>((address / 80) << 8 | (address % 80));
        Poke16(kBiosDataSegment, static_cast<uint16_t>(kCursorWords + page * 2), cursor);
      }
      break;
    }
    default:
      break;
  }
}

void Machine::EndOfInterrupt() {
  // The highest priority in-service bit goes.
  for (int bit = 0; bit < 8; ++bit) {
    if (in_service_ & (1 << bit)) {
      in_service_ = static_cast<uint8_t>(in_service_ & ~(1 << bit));
      return;
    }
  }
}

// --- hardware events --------------------------------------------------------------

void Machine::Tick() {
  // The 8259 holds a tick while interrupts are off or the previous tick is
  // still in service (no end of interrupt yet); it comes as soon as both
  // allow, which may be inside a handler that enabled interrupts again.
  ++pending_ticks_;
  while (pending_ticks_ > 0 && interrupts_enabled_ && !(in_service_ & 1)) {
    --pending_ticks_;
    in_service_ |= 1;
    interrupts_enabled_ = false;
    Interrupt(0x08);
    interrupts_enabled_ = true;
    // A handler that never sent its end of interrupt would stop the timer
    // for ever on a PC; here the next tick still comes.
    in_service_ &= static_cast<uint8_t>(~1);
  }
}

void Machine::DeliverHeldTicks() {
  if (pending_ticks_ == 0) return;
  --pending_ticks_;
  Tick();
}

int Machine::TicksDueByClock() {
  const uint64_t elapsed = NowNs() - clock_origin_ns_;
  const uint64_t total = elapsed * 182 / 10'000'000'000ULL;
  const int due = static_cast<int>(total - clock_ticks_taken_);
  clock_ticks_taken_ = total;
  return due;
}

void Machine::KeyStroke(uint8_t make_code, uint8_t shift, bool grey, uint8_t ascii) {
  Poke8(kBiosDataSegment, kShiftFlags, shift);
  pending_ascii_ = ascii;
  auto irq1 = [this](uint8_t code) {
    port60_ = code;
    in_service_ |= 2;
    const bool was_enabled = interrupts_enabled_;
    interrupts_enabled_ = false;
    Interrupt(0x09);
    interrupts_enabled_ = was_enabled;
    in_service_ &= static_cast<uint8_t>(~2);
  };
  if (grey) irq1(0xE0);
  irq1(make_code);
  // The break code follows the make code.
  if (grey) irq1(0xE0);
  irq1(static_cast<uint8_t>(make_code | 0x80));
}

// --- BIOS services --------------------------------------------------------------------

void Machine::ServeIret(Regs&) {}

void Machine::ServeTimer(Regs& regs) {
  ++ticks_;
  const uint32_t count = static_cast<uint32_t>(Peek16(kBiosDataSegment, kTickCountLow)) |
                         static_cast<uint32_t>(Peek16(kBiosDataSegment, kTickCountLow + 2)) << 16;
  Poke16(kBiosDataSegment, kTickCountLow, static_cast<uint16_t>((count + 1) & 0xFFFF));
  Poke16(kBiosDataSegment, kTickCountLow + 2, static_cast<uint16_t>((count + 1) >> 16));
  Regs user = regs;
  Interrupt(0x1C, user);
  Out(0x20, 0x20);
}

void Machine::ServeKeyboard(Regs&) {
  const uint8_t code = In(0x60);
  if (code < 0x80) {
    // Into the BIOS key buffer: ASCII code and scan code.
    uint16_t tail = Peek16(kBiosDataSegment, kKeyBufferTail);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= kKeyBufferStart + 32) next = kKeyBufferStart;
    if (next != Peek16(kBiosDataSegment, kKeyBufferHead)) {
      Poke8(kBiosDataSegment, tail, pending_ascii_);
      Poke8(kBiosDataSegment, static_cast<uint16_t>(tail + 1), code);
      Poke16(kBiosDataSegment, kKeyBufferTail, next);
    }
  }
  Out(0x20, 0x20);
}

void Machine::ServeBiosKeys(Regs& regs) {
  const uint16_t head = Peek16(kBiosDataSegment, kKeyBufferHead);
  switch (regs.ah()) {
    case 0x00:
    case 0x10: {
      // Waits for a key as the BIOS does: the host (or a test) delivers
      // input and ticks meanwhile. When no key can come, Esc is answered, so
      // nothing waits for ever.
      uint16_t h = head;
      while (h == Peek16(kBiosDataSegment, kKeyBufferTail)) {
        if (!key_wait_ || !key_wait_()) {
          regs.ax = 0x011B;
          return;
        }
        h = Peek16(kBiosDataSegment, kKeyBufferHead);
      }
      regs.ax = Peek16(kBiosDataSegment, h);
      Poke16(kBiosDataSegment, kKeyBufferHead,
             static_cast<uint16_t>(h + 2 >= kKeyBufferStart + 32 ? kKeyBufferStart : h + 2));
      return;
    }
    case 0x01:
    case 0x11:
      regs.zero = head == Peek16(kBiosDataSegment, kKeyBufferTail);
      if (!regs.zero) regs.ax = Peek16(kBiosDataSegment, head);
      return;
    case 0x02:
      regs.set_al(Peek8(kBiosDataSegment, kShiftFlags));
      return;
    default:
      return;
  }
}

uint16_t Machine::VideoSegment() const { return Peek8(kBiosDataSegment, kVideoModeByte) == 7 ? 0xB000 : 0xB800; }
uint8_t* Machine::VideoMemory() { return At(VideoSegment(), 0); }

std::string Machine::ScreenDump() {
  const uint16_t page = Peek8(kBiosDataSegment, kActivePageByte);
  const uint16_t cursor = Peek16(kBiosDataSegment, static_cast<uint16_t>(kCursorWords + page * 2));
  const uint16_t address = static_cast<uint16_t>((cursor >> 8) * 80 + (cursor & 0xFF));
  return screen::FormatDump(VideoMemory(), address, Peek16(kBiosDataSegment, kCursorShapeWord),
                            Peek8(kBiosDataSegment, kVideoModeByte));
}

void Machine::Teletype(uint8_t ch) {
  const uint16_t page = Peek8(kBiosDataSegment, kActivePageByte);
  const uint16_t cursor_at = static_cast<uint16_t>(kCursorWords + page * 2);
  const uint16_t cursor = Peek16(kBiosDataSegment, cursor_at);
  int column = cursor & 0xFF, row = cursor >> 8;
  uint8_t* video = VideoMemory();
  switch (ch) {
    case 7:
      ++beeps_;
      return;
    case 8:
      if (column > 0) --column;
      break;
    case 10:
      ++row;
      break;
    case 13:
      column = 0;
      break;
    default:
      video[(row * 80 + column) * 2] = ch;
      if (++column >= 80) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= 25) {
    std::memmove(video, video + 160, 160 * 24);
    for (int c = 0; c < 80; ++c) {
      video[(24 * 80 + c) * 2] = ' ';
    }
    row = 24;
  }
  Poke16(kBiosDataSegment, cursor_at, static_cast<uint16_t>(row << 8 | column));
}

void Machine::ServeVideo(Regs& regs) {
  const uint8_t page = regs.bh() & 7;
  const uint16_t cursor_at = static_cast<uint16_t>(kCursorWords + page * 2);
  switch (regs.ah()) {
    case 0x00:
      Poke8(kBiosDataSegment, kVideoModeByte, regs.al() == 7 ? 7 : 3);
      Poke16(kBiosDataSegment, kCrtBaseWord, regs.al() == 7 ? 0x3B4 : 0x3D4);
      Poke16(kBiosDataSegment, kCursorShapeWord, regs.al() == 7 ? 0x0B0C : 0x0607);
      return;
    case 0x01:
      Poke16(kBiosDataSegment, kCursorShapeWord, regs.cx);
      return;
    case 0x02:
      Poke16(kBiosDataSegment, cursor_at, regs.dx);
      return;
    case 0x03:
      regs.cx = Peek16(kBiosDataSegment, kCursorShapeWord);
      regs.dx = Peek16(kBiosDataSegment, cursor_at);
      return;
    case 0x06:
    case 0x07: {
      const int top = regs.cx >> 8, left = regs.cx & 0xFF, bottom = std::min(regs.dx >> 8, 24),
                right = std::min(regs.dx & 0xFF, 79);
      if (top > bottom || left > right) return;
      const int height = bottom - top + 1;
      int lines = regs.al();
      if (lines == 0 || lines >= height) lines = height;
      uint8_t* video = VideoMemory();
      const bool up = regs.ah() == 0x06;
      for (int i = 0; i < height; ++i) {
        const int row = up ? top + i : bottom - i;
        const int from = up ? row + lines : row - lines;
        for (int c = left; c <= right; ++c) {
          uint8_t* cell = video + (row * 80 + c) * 2;
          if (i < height - lines) {
            const uint8_t* src = video + (from * 80 + c) * 2;
            cell[0] = src[0];
            cell[1] = src[1];
          } else {
            cell[0] = ' ';
            cell[1] = regs.bh();
          }
        }
      }
      return;
    }
    case 0x0E:
      Teletype(regs.al());
      return;
    case 0x0F:
      regs.set_al(Peek8(kBiosDataSegment, kVideoModeByte));
      regs.set_ah(static_cast<uint8_t>(Peek16(kBiosDataSegment, kColumnsWord)));
      regs.set_bh(Peek8(kBiosDataSegment, kActivePageByte));
      return;
    case 0x12:
      // EGA information: a colour adapter with 256 KB answers.
      if (regs.bl() == 0x10) regs.bx = 0x0003;
      return;
    default:
      return;
  }
}

void Machine::ServePrinter(Regs& regs) {
  const int printer = regs.dx;
  switch (regs.ah()) {
    case 0x00:
      if (printer < 0 || printer > 2) {
        regs.set_ah(0x01);  // time-out: no such port
        return;
      }
      if (printer_sink_) {
        printer_sink_(printer, regs.al());
        regs.set_ah(0x90);
      } else {
        regs.set_ah(dos::PrinterWriteChar(printer, regs.al()));
      }
      return;
    case 0x01:
    case 0x02:
      regs.set_ah(printer >= 0 && printer <= 2 ? (printer_sink_ ? 0x90 : dos::PrinterStatus(printer)) : 0x01);
      return;
    default:
      return;
  }
}

}  // namespace resident
