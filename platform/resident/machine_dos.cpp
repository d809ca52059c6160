// DOS in the session's machine: the memory arena of memory control blocks,
// programs' PSPs and environments, the InDOS flag, and interrupt 21h's
// functions over the DOS layer's files.
//
// Names and buffers of file calls are read from and written into the memory
// image at DS:DX, as DOS takes them; file handles are the DOS layer's own
// 16-bit handles. A call counts in InDOS while it runs, as in DOS, so a
// resident program that looks at InDOS from inside a call sees DOS busy.
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/resident/machine.h"

namespace resident {
namespace {

// The kind byte at offset 0 of each arena header: M when another block follows, Z on the last. The
// word at offset 1 holds the owner's PSP (0 for a free block) and the word at offset 3 the size in
// paragraphs, the header's own paragraph not counted.
constexpr uint8_t kMcbMiddle = 'M';
constexpr uint8_t kMcbLast = 'Z';

// Reads up to a zero byte or 128 characters, so an unterminated buffer still ends. The offset
// wraps within the segment.
std::string ReadName(Machine& m, uint16_t segment, uint16_t offset) {
  std::string name;
  for (int i = 0; i < 128; ++i) {
    const uint8_t c = m.Peek8(segment, static_cast<uint16_t>(offset + i));
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  return name;
}

// ServeDos clears carry before it dispatches, so a case that never comes here reports success.
void Fail(Regs& r, uint16_t error) {
  r.ax = error;
  r.carry = true;
}

}  // namespace

// The arena is shared by the processes of the session: a change of the MCB
// chain holds a lock on the image file, so two programs that allocate at
// once never split the same block.
class Machine::ArenaLock {
 public:
  explicit ArenaLock(Machine& m) : m_(m) {
    if (m_.arena_depth_++ == 0) ::flock(m_.fd_, LOCK_EX);
  }
  ~ArenaLock() {
    if (--m_.arena_depth_ == 0) ::flock(m_.fd_, LOCK_UN);
  }
  ArenaLock(const ArenaLock&) = delete;
  ArenaLock& operator=(const ArenaLock&) = delete;

 private:
  Machine& m_;
};

std::vector<Machine::Block> Machine::Blocks() const {
  std::vector<Block> blocks;
  uint16_t mcb = kFirstMcbSegment;
  // A damaged chain could loop: a size of FFFFh leads back to the same header. The count bounds
  // the walk, and a header of neither kind ends it with the blocks found so far.
  for (int guard = 0; guard < 4096; ++guard) {
    const uint8_t kind = Peek8(mcb, 0);
    if (kind != kMcbMiddle && kind != kMcbLast) break;
    blocks.push_back({mcb, Peek16(mcb, 1), Peek16(mcb, 3)});
    if (kind == kMcbLast) break;
    // One more than the size, for the header itself: a block at 0800h of size 10h is followed by
    // 0811h.
    mcb = static_cast<uint16_t>(mcb + Peek16(mcb, 3) + 1);
  }
  return blocks;
}

uint16_t Machine::Allocate(uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  return AllocateFor(CurrentPsp(), paragraphs, segment, largest);
}

uint16_t Machine::AllocateFor(uint16_t owner, uint16_t paragraphs, uint16_t& segment, uint16_t& largest) {
  ArenaLock lock(*this);
  largest = 0;
  for (const Block& b : Blocks()) {
    if (b.owner != 0) continue;
    largest = std::max(largest, b.size);
    if (b.size < paragraphs) continue;
    const uint8_t kind = Peek8(b.mcb, 0);
    if (b.size > paragraphs) {
      // Split: the rest becomes a free block right behind.
      const uint16_t rest = static_cast<uint16_t>(b.mcb + paragraphs + 1);
      Poke8(rest, 0, kind);
      Poke16(rest, 1, 0);
      Poke16(rest, 3, static_cast<uint16_t>(b.size - paragraphs - 1));
      Poke8(b.mcb, 0, kMcbMiddle);
      Poke16(b.mcb, 3, paragraphs);
    }
    Poke16(b.mcb, 1, owner ? owner : static_cast<uint16_t>(b.mcb + 1));
    segment = static_cast<uint16_t>(b.mcb + 1);
    return 0;
  }
  return 8;  // insufficient memory
}

// A block of a Linux process rather than of a DOS program: it owns itself
// and carries the process id in the MCB's name bytes (8-15: FFh, "P", the
// 32-bit id), so that a block of a process that was killed can be found.
constexpr uint8_t kProcessTag[2] = {0xFF, 'P'};

uint16_t Machine::AllocateForProcess(uint16_t paragraphs, uint16_t& segment) {
  ArenaLock lock(*this);
  uint16_t largest = 0;
  if (const uint16_t e = AllocateFor(0, paragraphs, segment, largest)) return e;
  const auto mcb = static_cast<uint16_t>(segment - 1);
  const auto pid = static_cast<uint32_t>(::getpid());
  Poke8(mcb, 8, kProcessTag[0]);
  Poke8(mcb, 9, kProcessTag[1]);
  Poke16(mcb, 10, static_cast<uint16_t>(pid & 0xFFFF));
  Poke16(mcb, 12, static_cast<uint16_t>(pid >> 16));
  return 0;
}

void Machine::FreeBlocksOfEndedProcesses() {
  ArenaLock lock(*this);
  for (bool again = true; again;) {
    again = false;
    for (const Block& b : Blocks()) {
      if (b.owner == 0 || Peek8(b.mcb, 8) != kProcessTag[0] || Peek8(b.mcb, 9) != kProcessTag[1]) continue;
      const uint32_t pid = Peek16(b.mcb, 10) | static_cast<uint32_t>(Peek16(b.mcb, 12)) << 16;
      if (pid == 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
      Free(static_cast<uint16_t>(b.mcb + 1));
      again = true;
      break;
    }
  }
}

uint16_t Machine::Free(uint16_t segment) {
  ArenaLock lock(*this);
  const uint16_t mcb = static_cast<uint16_t>(segment - 1);
  const uint8_t kind = Peek8(mcb, 0);
  if (kind != kMcbMiddle && kind != kMcbLast) return 9;  // invalid memory block address
  Poke16(mcb, 1, 0);
  for (uint16_t i = 8; i < 16; ++i) Poke8(mcb, i, 0);
  // Merge neighbouring free blocks, as DOS does on its next walk.
  std::vector<Block> blocks = Blocks();
  for (size_t i = 0; i + 1 < blocks.size();) {
    if (blocks[i].owner == 0 && blocks[i + 1].owner == 0) {
      const uint16_t size = static_cast<uint16_t>(blocks[i].size + blocks[i + 1].size + 1);
      Poke8(blocks[i].mcb, 0, Peek8(blocks[i + 1].mcb, 0));
      Poke16(blocks[i].mcb, 3, size);
      blocks[i].size = size;
      blocks.erase(blocks.begin() + static_cast<long>(i) + 1);
    } else {
      ++i;
    }
  }
  return 0;
}

uint16_t Machine::Resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  ArenaLock lock(*this);
  const uint16_t mcb = static_cast<uint16_t>(segment - 1);
  const uint8_t kind = Peek8(mcb, 0);
  if (kind != kMcbMiddle && kind != kMcbLast) return 9;
  const uint16_t size = Peek16(mcb, 3);
  uint16_t available = size;
  const uint16_t next = static_cast<uint16_t>(mcb + size + 1);
  const bool next_free = kind == kMcbMiddle && Peek16(next, 1) == 0;
  if (next_free) available = static_cast<uint16_t>(size + Peek16(next, 3) + 1);
  largest = available;
  if (paragraphs > available) return 8;
  uint8_t last_kind = kind;
  if (next_free) last_kind = Peek8(next, 0);
  if (paragraphs < available) {
    const uint16_t rest = static_cast<uint16_t>(mcb + paragraphs + 1);
    Poke8(rest, 0, last_kind);
    Poke16(rest, 1, 0);
    Poke16(rest, 3, static_cast<uint16_t>(available - paragraphs - 1));
    Poke8(mcb, 0, kMcbMiddle);
  } else {
    Poke8(mcb, 0, last_kind);
  }
  Poke16(mcb, 3, paragraphs);
  return 0;
}

uint16_t Machine::LoadProgram(const std::string& path, const std::string& tail,
                              const std::vector<std::string>& env, uint16_t paragraphs) {
  ArenaLock lock(*this);
  size_t env_bytes = 1;
  for (const std::string& s : env) env_bytes += s.size() + 1;
  env_bytes += 2 + path.size() + 1;
  const uint16_t env_paragraphs = static_cast<uint16_t>((env_bytes + 15) / 16);
  uint16_t env_segment = 0, psp = 0, largest = 0;
  const uint16_t parent = CurrentPsp();
  if (AllocateFor(0, env_paragraphs, env_segment, largest) != 0 || AllocateFor(0, paragraphs, psp, largest) != 0) {
    if (env_segment) Free(env_segment);
    return 0;
  }
  Poke16(static_cast<uint16_t>(env_segment - 1), 1, psp);
  Poke16(static_cast<uint16_t>(psp - 1), 1, psp);
  uint16_t at = 0;
  for (const std::string& s : env) {
    for (char c : s) Poke8(env_segment, at++, static_cast<uint8_t>(c));
    Poke8(env_segment, at++, 0);
  }
  Poke8(env_segment, at++, 0);
  Poke16(env_segment, at, 1);
  at = static_cast<uint16_t>(at + 2);
  for (char c : path) Poke8(env_segment, at++, static_cast<uint8_t>(c));
  Poke8(env_segment, at, 0);

  std::memset(At(psp, 0), 0, 256);
  Poke8(psp, 0, 0xCD);  // INT 20h
  Poke8(psp, 1, 0x20);
  Poke16(psp, 2, static_cast<uint16_t>(psp + paragraphs));
  Poke16(psp, 0x16, parent);
  Poke16(psp, 0x2C, env_segment);
  for (uint16_t i = 0; i < 20; ++i) Poke8(psp, static_cast<uint16_t>(0x18 + i), i < 5 ? static_cast<uint8_t>(i) : 0xFF);
  const size_t n = std::min<size_t>(tail.size(), 126);
  Poke8(psp, 0x80, static_cast<uint8_t>(n));
  for (size_t i = 0; i < n; ++i) Poke8(psp, static_cast<uint16_t>(0x81 + i), static_cast<uint8_t>(tail[i]));
  Poke8(psp, static_cast<uint16_t>(0x81 + n), 0x0D);
  SetCurrentPsp(psp);
  ended_ = false;
  resident_ = false;
  return psp;
}

void Machine::ServeDos(Regs& r) {
  r.carry = false;
  SetInDos(static_cast<uint8_t>(InDos() + 1));
  const uint8_t function = r.ah();
  switch (function) {
    case 0x02:
      Teletype(r.dl());
      break;
    case 0x09: {
      for (int i = 0; i < 4096; ++i) {
        const uint8_t c = Peek8(r.ds, static_cast<uint16_t>(r.dx + i));
        if (c == '$') break;
        Teletype(c);
      }
      break;
    }
    case 0x25:
      SetVector(r.al(), FarPtr{r.dx, r.ds});
      break;
    case 0x30:
      r.ax = 0x1E03;  // DOS 3.30
      break;
    case 0x33:
      if (r.al() == 0) r.dx = static_cast<uint16_t>((r.dx & 0xFF00) | (Peek8(kDosDataSegment, 0x30) & 1));
      if (r.al() == 1) Poke8(kDosDataSegment, 0x30, r.dl() & 1);
      break;
    case 0x34:
      r.es = kDosDataSegment;
      r.bx = kInDosOffset;
      break;
    case 0x35: {
      const FarPtr v = GetVector(r.al());
      r.es = v.segment;
      r.bx = v.offset;
      break;
    }
    case 0x31: {
      uint16_t largest = 0;
      Resize(CurrentPsp(), std::max<uint16_t>(r.dx, 6), largest);
      resident_ = true;
      exit_code_ = r.al();
      SetCurrentPsp(Peek16(CurrentPsp(), 0x16));  // back to the parent
      break;
    }
    case 0x48: {
      uint16_t segment = 0, largest = 0;
      const uint16_t e = Allocate(r.bx, segment, largest);
      if (e) {
        Fail(r, e);
        r.bx = largest;
      } else {
        r.ax = segment;
      }
      break;
    }
    case 0x49:
      if (const uint16_t e = Free(r.es)) Fail(r, e);
      break;
    case 0x4A: {
      uint16_t largest = 0;
      if (const uint16_t e = Resize(r.es, r.bx, largest)) {
        Fail(r, e);
        r.bx = largest;
      }
      break;
    }
    case 0x4C: {
      const uint16_t psp = CurrentPsp();
      for (const Block& b : Blocks()) {
        if (b.owner == psp) Free(static_cast<uint16_t>(b.mcb + 1));
      }
      ended_ = true;
      exit_code_ = r.al();
      SetCurrentPsp(Peek16(psp, 0x16));
      break;
    }
    case 0x50:
      SetCurrentPsp(r.bx);
      break;
    case 0x51:
    case 0x62:
      r.bx = CurrentPsp();
      break;
    case 0x3C:
    case 0x3D:
    case 0x5A: {
      const std::string name = ReadName(*this, r.ds, r.dx);
      dos::Handle h = 0;
      uint16_t e = 0;
      if (function == 0x3C) {
        e = dos::Create(name, static_cast<uint8_t>(r.cx), h);
      } else if (function == 0x3D) {
        e = dos::Open(name, r.al(), h);
      } else {
        std::string full;
        e = dos::CreateUnique(name, static_cast<uint8_t>(r.cx), h, full);
        if (e == 0) {
          // The name DOS made is appended to the directory in the caller's buffer.
          std::string dir = name;
          if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir.push_back('\\');
          const std::string made = full.substr(full.find_last_of("\\/") + 1);
          const std::string whole = dir + made;
          for (size_t i = 0; i < whole.size(); ++i)
            Poke8(r.ds, static_cast<uint16_t>(r.dx + i), static_cast<uint8_t>(whole[i]));
          Poke8(r.ds, static_cast<uint16_t>(r.dx + whole.size()), 0);
        }
      }
      if (e) {
        Fail(r, e);
      } else {
        r.ax = h;
        // The current program's handle table: its files, as the unload of a
        // resident program closes them.
        if (CurrentPsp() && h < 20) Poke8(CurrentPsp(), static_cast<uint16_t>(0x18 + h), static_cast<uint8_t>(h));
      }
      break;
    }
    case 0x3E:
      if (const uint16_t e = dos::Close(r.bx)) Fail(r, e);
      if (CurrentPsp() && r.bx < 20) Poke8(CurrentPsp(), static_cast<uint16_t>(0x18 + r.bx), 0xFF);
      break;
    case 0x3F:
    case 0x40: {
      // The buffer may not wrap past the end of the segment.
      const uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(r.cx, 0x10000u - r.dx));
      uint16_t done = 0, e = 0;
      const int port = function == 0x40 ? dos::PrinterPortOf(r.bx) : -1;
      if (port >= 0) {
        // The printer device writes each byte through the printer BIOS,
        // whoever has hooked it.
        Regs run;
        run.set_ah(0x00);
        run.dx = static_cast<uint16_t>(port);
        run.ds = r.ds;
        run.si = r.dx;
        run.cx = count;
        CallForEachByte(GetVector(0x17), run);
        r.ax = count;
        break;
      }
      if (function == 0x3F) {
        e = dos::Read(r.bx, At(r.ds, r.dx), count, done);
      } else {
        e = dos::Write(r.bx, At(r.ds, r.dx), count, done);
      }
      if (e) Fail(r, e); else r.ax = done;
      break;
    }
    case 0x41:
      if (const uint16_t e = dos::Delete(ReadName(*this, r.ds, r.dx))) Fail(r, e);
      break;
    case 0x56:
      if (const uint16_t e = dos::Rename(ReadName(*this, r.ds, r.dx), ReadName(*this, r.es, r.di))) Fail(r, e);
      break;
    case 0x42: {
      uint32_t position = 0;
      const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(r.cx) << 16 | r.dx);
      if (r.al() > 2) {
        Fail(r, 1);
        break;
      }
      if (const uint16_t e = dos::Seek(r.bx, offset, static_cast<dos::SeekOrigin>(r.al()), position)) {
        Fail(r, e);
      } else {
        r.dx = static_cast<uint16_t>(position >> 16);
        r.ax = static_cast<uint16_t>(position & 0xFFFF);
      }
      break;
    }
    default:
      Fail(r, 1);  // invalid function
      break;
  }
  SetInDos(static_cast<uint8_t>(InDos() - 1));
}

}  // namespace resident
