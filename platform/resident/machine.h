// The PC of one terminal session, as a resident DOS program sees it.
//
// The first megabyte of the session is one memory image: a file mapped
// shared by every process of the session, so a second copy of a program
// finds the first one's resident header, hook records and hot-key table as
// bytes at their addresses, as on a PC. The image holds the interrupt vector
// table (0000:0000), the BIOS data area (0040:0000), DOS's data with the
// InDOS and critical-error flags, the memory control block chain with the
// programs' PSPs and environments, text video memory (B800:0000, or
// B000:0000 in mode 7) and the ROM bytes display detection reads.
//
// Code runs natively. A vector is a segment:offset like any other; an
// address at which this process registered a handler (RegisterHandler)
// reaches that handler when the interrupt is raised, and a handler chains by
// calling Call() on the previous vector it kept. The BIOS and DOS services
// are handlers at addresses in the ROM segment F000h, registered in every
// process that opens the machine, so a vector that was never hooked ends in
// the service. A vector into a resident program whose handlers live in
// another process is not reached from here (Call answers false).
//
// Around the memory: the interrupt flag, the 8259's in-service register and
// end of interrupt, the keyboard controller's ports 60h, 61h and 64h, the
// 8253's tick (18.2 a second from the host clock, or stepped by a test with
// Tick), and the CRT status port. Everything is single-threaded: hardware
// interrupts are raised by Tick and KeyStroke on the caller's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace resident {

inline constexpr uint32_t kImageSize = 0x100000;  // one megabyte

constexpr uint32_t Linear(uint16_t segment, uint16_t offset) {
  return (static_cast<uint32_t>(segment) << 4) + offset;
}

struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;
  uint32_t linear() const { return Linear(segment, offset); }
  bool null() const { return offset == 0 && segment == 0; }
  bool operator==(const FarPtr&) const = default;
};

// The registers a handler sees and changes. Byte halves through the helpers.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  bool carry = false;
  bool zero = false;

  uint8_t al() const { return ax & 0xFF; }
  uint8_t ah() const { return ax >> 8; }
  uint8_t bl() const { return bx & 0xFF; }
  uint8_t bh() const { return bx >> 8; }
  uint8_t dl() const { return dx & 0xFF; }
  void set_al(uint8_t v) { ax = (ax & 0xFF00) | v; }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_bl(uint8_t v) { bx = (bx & 0xFF00) | v; }
  void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
};

using Handler = std::function<void(Regs&)>;

// Fixed places of the machine's own data.
inline constexpr uint16_t kBiosDataSegment = 0x0040;
inline constexpr uint16_t kShiftFlags = 0x17;       // 0040:0017h
inline constexpr uint16_t kVideoModeByte = 0x49;    // 0040:0049h
inline constexpr uint16_t kColumnsWord = 0x4A;      // 0040:004Ah
inline constexpr uint16_t kPageOffsetWord = 0x4E;   // 0040:004Eh
inline constexpr uint16_t kCursorWords = 0x50;      // 0040:0050h, eight pages
inline constexpr uint16_t kCursorShapeWord = 0x60;  // 0040:0060h
inline constexpr uint16_t kActivePageByte = 0x62;   // 0040:0062h
inline constexpr uint16_t kCrtBaseWord = 0x63;      // 0040:0063h
inline constexpr uint16_t kRowsByte = 0x84;         // 0040:0084h (rows - 1)
inline constexpr uint16_t kKeyBufferHead = 0x1A;    // 0040:001Ah
inline constexpr uint16_t kKeyBufferTail = 0x1C;    // 0040:001Ch
inline constexpr uint16_t kKeyBufferStart = 0x1E;   // 0040:001Eh .. 003Dh

inline constexpr uint16_t kDosDataSegment = 0x0070;
inline constexpr uint16_t kInDosOffset = 0x0011;      // InDOS; the byte before is the critical-error flag
inline constexpr uint16_t kCurrentPspOffset = 0x0020;
inline constexpr uint16_t kRomSegment = 0xF000;
inline constexpr uint16_t kFirstMcbSegment = 0x0800;  // the arena starts above DOS, as on a PC
inline constexpr uint16_t kArenaEndSegment = 0xA000;  // conventional memory ends here

class Machine {
 public:
  // Opens the memory image at path. create: a new machine (the file is made
  // or emptied and the BIOS, DOS and ROM areas are set up); else the image
  // of a running session is mapped as it is. nullptr when the file cannot
  // be made or mapped.
  static std::unique_ptr<Machine> Open(const std::string& path, bool create);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- memory -------------------------------------------------------------
  uint8_t* Memory() { return memory_; }
  uint8_t* At(uint16_t segment, uint16_t offset) { return memory_ + (Linear(segment, offset) & (kImageSize - 1)); }
  uint8_t Peek8(uint16_t segment, uint16_t offset) const;
  uint16_t Peek16(uint16_t segment, uint16_t offset) const;
  void Poke8(uint16_t segment, uint16_t offset, uint8_t value);
  void Poke16(uint16_t segment, uint16_t offset, uint16_t value);
  FarPtr PeekFar(uint16_t segment, uint16_t offset) const;
  void PokeFar(uint16_t segment, uint16_t offset, FarPtr value);

  // --- interrupts -----------------------------------------------------------
  FarPtr GetVector(int number) const;  // DOS 35h
  void SetVector(int number, FarPtr to);  // DOS 25h
  // Code of this process at an address; what a vector or a chain reaches.
  void RegisterHandler(FarPtr at, Handler handler);
  void UnregisterHandler(FarPtr at);
  // Runs the code at an address (a far call into an interrupt handler, as
  // chaining does); false when no code of this process is there.
  bool Call(FarPtr at, Regs& regs);
  // Raises interrupt number through its vector (a software interrupt, or a
  // hardware one from Tick and KeyStroke). False when the vector leads
  // nowhere this process can reach.
  bool Interrupt(int number, Regs& regs);
  // Calls the code at an address once for each of run.cx bytes at
  // run.ds:run.si, each with run's AH and DX and the byte in AL, as a DOS
  // write to a printer drives the printer BIOS; run.ax gets the calls made.
  // Code of another process gets the whole run in one exchange.
  bool CallForEachByte(FarPtr at, Regs& run);
  bool Interrupt(int number) {
    Regs r;
    return Interrupt(number, r);
  }

  // CLI and STI, and whether a hardware interrupt may come now.
  void DisableInterrupts() { interrupts_enabled_ = false; }
  void EnableInterrupts() { interrupts_enabled_ = true; }
  bool InterruptsEnabled() const { return interrupts_enabled_; }

  // --- other processes of the session --------------------------------------
  // In the resident program's process: serves calls into the segments
  // [first_segment, first_segment + segments) that other processes of the
  // session raise, over a Unix socket at socket_path, and enters itself in
  // the image's table of code owners. False when the socket cannot be made.
  bool ServeSession(const std::string& socket_path, uint16_t first_segment, uint16_t segments);
  // Serves a further range of segments over the same socket (another
  // program whose code lives in this process); false when the table is full
  // or nothing is served yet. StopServingSegments leaves the range again.
  bool ServeSegments(uint16_t first_segment, uint16_t segments);
  void StopServingSegments(uint16_t first_segment);
  // Serves the calls that arrive within timeout_ms (-1: wait for one);
  // answers how many were served.
  int PollSession(int timeout_ms);
  // Leaves the owner table and closes the socket.
  void StopServing();

  // --- ports ------------------------------------------------------------------
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value);
  // The 8259's in-service bits (bit 0 timer, bit 1 keyboard); end of
  // interrupt (20h to port 20h) clears the highest.
  uint8_t InService() const { return in_service_; }

  // --- hardware events (the test's or the host's) -------------------------
  // One timer tick: IRQ 0, interrupt 08h. Held while interrupts are off or
  // a tick is being served (it comes when that ends, as the 8259 holds it).
  void Tick();
  // A tick held while interrupts were off, delivered once they allow.
  void DeliverHeldTicks();
  // Ticks due by the host clock since the last call (18.2 per second).
  int TicksDueByClock();
  // A key's make code (with 0E0h first for a grey key) through port 60h and
  // IRQ 1; shift is the BIOS shift-flag byte to hold while it arrives.
  void KeyStroke(uint8_t make_code, uint8_t shift, bool grey = false, uint8_t ascii = 0);
  uint64_t ticks() const { return ticks_; }
  // What a BIOS key read (16h, function 0) does while the key buffer is
  // empty: the host's or test's input step, which may deliver keys and
  // ticks; false when no key can ever come.
  void SetKeyWait(std::function<bool()> wait) { key_wait_ = std::move(wait); }

  // --- DOS -------------------------------------------------------------------
  uint8_t InDos() const { return Peek8(kDosDataSegment, kInDosOffset); }
  void SetInDos(uint8_t value) { Poke8(kDosDataSegment, kInDosOffset, value); }
  uint8_t CriticalError() const { return Peek8(kDosDataSegment, kInDosOffset - 1); }
  void SetCriticalError(uint8_t value) { Poke8(kDosDataSegment, kInDosOffset - 1, value); }
  uint16_t CurrentPsp() const { return Peek16(kDosDataSegment, kCurrentPspOffset); }
  void SetCurrentPsp(uint16_t psp) { Poke16(kDosDataSegment, kCurrentPspOffset, psp); }

  // Starts a program image: an environment block with env ("NAME=value"
  // strings) and the program's path, a PSP with the command tail, and a
  // block of paragraphs paragraphs for it (PSP included). Answers the PSP
  // segment, 0 when the arena has no room. The PSP becomes current.
  uint16_t LoadProgram(const std::string& path, const std::string& tail,
                       const std::vector<std::string>& env, uint16_t paragraphs);
  // DOS 48h, 49h, 4Ah on the arena. Answer 0 or the DOS error (7, 8, 9);
  // 48h and 4Ah give the largest free block through largest on error 8.
  uint16_t Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
  uint16_t Free(uint16_t segment);
  uint16_t Resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest);
  // A block for this Linux process itself (a transfer buffer), marked with
  // its process id; FreeBlocksOfEndedProcesses frees the blocks of processes
  // that are gone (killed before they freed theirs).
  uint16_t AllocateForProcess(uint16_t paragraphs, uint16_t& segment);
  void FreeBlocksOfEndedProcesses();
  // The memory control blocks: (MCB segment, owner PSP, size) in order.
  struct Block {
    uint16_t mcb, owner, size;
  };
  std::vector<Block> Blocks() const;
  // Whether the program behind psp went resident (DOS 31h) or ended (4Ch),
  // and its exit code.
  bool Ended() const { return ended_; }
  bool WentResident() const { return resident_; }
  uint8_t ExitCode() const { return exit_code_; }

  // --- screen ---------------------------------------------------------------
  // Text video memory of the current mode (B800h, or B000h in mode 7).
  uint8_t* VideoMemory();
  uint16_t VideoSegment() const;
  // The screen as platform/screen's dump format shows it.
  std::string ScreenDump();
  // Beeps sounded (teletype output of 7).
  int beeps() const { return beeps_; }

  // --- printers -------------------------------------------------------------
  // Where printer BIOS output of printer n (0-2) goes when no program has
  // hooked 17h: the DOS layer's LPTn device. Tests may take the bytes
  // instead.
  void SetPrinterSink(std::function<void(int printer, uint8_t byte)> sink) { printer_sink_ = std::move(sink); }

 private:
  Machine() = default;
  class ArenaLock;
  // DOS 48h for the given owner PSP (0: the block owns itself).
  uint16_t AllocateFor(uint16_t owner, uint16_t paragraphs, uint16_t& segment, uint16_t& largest);
  void SetUpNewMachine();
  void RegisterServices();
  void ServeTimer(Regs& regs);
  void ServeKeyboard(Regs& regs);
  void ServeVideo(Regs& regs);
  void ServeBiosKeys(Regs& regs);
  void ServePrinter(Regs& regs);
  void ServeDos(Regs& regs);
  void ServeIret(Regs& regs);
  void EndOfInterrupt();
  void Teletype(uint8_t ch);
  bool Owns(uint16_t segment) const;
  // type: a call (1) or a run of calls, one for each byte of a buffer (3).
  bool RemoteCall(FarPtr at, Regs& regs, uint8_t type = 1);
  bool Forward(int fd, FarPtr at, Regs& regs, uint8_t type = 1, const std::string& bytes = {});
  void RunReceived(int fd, uint8_t type, FarPtr at, Regs& regs, const std::string& bytes = {});
  // A printer request a received run passes on to the link's printer, kept
  // to go back with the others in one exchange; false when it must go now.
  bool Defer(FarPtr at, Regs& regs);
  bool FlushDeferred();
  bool ServeConnection(int fd);
  void CloseConnections();

  uint8_t* memory_ = nullptr;
  int fd_ = -1;
  int arena_depth_ = 0;
  std::unordered_map<uint32_t, Handler> handlers_;
  bool interrupts_enabled_ = true;
  uint8_t in_service_ = 0;
  int pending_ticks_ = 0;
  std::function<bool()> key_wait_;
  int listen_fd_ = -1;
  int link_fd_ = -1;  // the connection a call that is running came over
  int run_depth_ = 0;  // received runs being served
  std::string deferred_;  // printer bytes going back over deferred_fd_
  int deferred_fd_ = -1;
  FarPtr deferred_at_;
  uint16_t deferred_dx_ = 0;
  std::vector<int> clients_;                    // programs connected to this resident
  std::map<std::string, int> connections_;      // this program's connections, by socket path
  std::string socket_path_;
  std::vector<std::pair<uint16_t, uint16_t>> owned_;  // (first segment, count) served here
  uint64_t ticks_ = 0;
  uint64_t clock_origin_ns_ = 0;
  uint64_t clock_ticks_taken_ = 0;
  uint8_t port60_ = 0;
  uint8_t port61_ = 0;
  bool keyboard_enabled_ = true;
  bool ended_ = false;
  bool resident_ = false;
  uint8_t exit_code_ = 0;
  int beeps_ = 0;
  uint8_t pending_ascii_ = 0;
  uint8_t retrace_phase_ = 0;
  bool read_isr_ = false;
  std::function<void(int, uint8_t)> printer_sink_;
};

}  // namespace resident
