#include "readers/irdtiff/lzw.h"

#include <cstring>
#include <new>

#include "platform/win16/global_memory.h"
#include "readers/imdl_common.h"

namespace irdtiff {

using namespace win16;
using imdl::Fail;

namespace {

constexpr int kClear = 256;
constexpr int kEndOfInformation = 257;
constexpr int kFirstFree = 258;
constexpr int kTableSize = 4096;
constexpr int kNoCode = -1;

struct LzwState {
  int code_width = 9;
  int next_free = kFirstFree;
  int width_limit = 512 - 1;  // next free code at which the width grows (early change 1)
  bool full = false;
  uint32_t bit_buffer = 0;
  int bits_held = 0;
  int previous = kNoCode;
  int pending = 0;                     // bytes of a string still to be delivered
  uint8_t stack[kTableSize];           // a string, last byte first; pending bytes at the top
  uint8_t suffix[kTableSize];
  uint16_t prefix[kTableSize];
  uint8_t first_byte[kTableSize];      // first byte of each code's string
};

void ResetTable(LzwState& s) {
  s.code_width = 9;
  s.next_free = kFirstFree;
  s.width_limit = 511;
  s.full = false;
}

void ResetStream(LzwState& s) {
  s.code_width = 9;
  s.width_limit = 511;
  s.bit_buffer = 0;
  s.bits_held = 0;
  s.previous = kNoCode;
  s.pending = 0;
}

// The next code, or -1 when the data ends.
int ReadCode(LzwState& s, TiffBuffer& in) {
  while (s.bits_held < s.code_width) {
    const int b = in.Next();
    if (b < 0) return -1;
    s.bit_buffer = (s.bit_buffer << 8) | static_cast<uint32_t>(b);
    s.bits_held += 8;
  }
  s.bits_held -= s.code_width;
  const int code = static_cast<int>((s.bit_buffer >> s.bits_held) & ((1u << s.code_width) - 1));
  s.bit_buffer &= (1u << s.bits_held) - 1;
  return code;
}

// Pushes the string of `code` onto the stack (last byte lowest); false for a
// prefix chain that does not descend.
bool PushString(LzwState& s, int code) {
  int n = 0;
  int guard = kTableSize;
  while (code >= kFirstFree) {
    if (n >= kTableSize - 1 || --guard == 0) return false;
    s.stack[n++] = s.suffix[code];
    const int p = s.prefix[code];
    if (p >= code) return false;
    code = p;
  }
  s.stack[n++] = static_cast<uint8_t>(code);
  s.pending = n;
  return true;
}

void AddEntry(LzwState& s, int previous, uint8_t byte) {
  if (s.full || previous == kNoCode) return;
  s.prefix[s.next_free] = static_cast<uint16_t>(previous);
  s.suffix[s.next_free] = byte;
  s.first_byte[s.next_free] = s.first_byte[previous];
  ++s.next_free;
  if (s.next_free >= 4095) {
    s.full = true;
  } else if (s.next_free >= s.width_limit && s.code_width < 12) {
    ++s.code_width;
    s.width_limit = (1 << s.code_width) - 1;
  }
}

LzwState* Lock(HGLOBAL state) {
  void* p = state != 0 ? GlobalLock(state) : nullptr;
  return p == nullptr ? nullptr : std::launder(static_cast<LzwState*>(p));
}

}  // namespace

HGLOBAL NewLzwState() {
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, sizeof(LzwState));
  void* p = h != 0 ? GlobalLock(h) : nullptr;
  if (p == nullptr) {
    if (h != 0) GlobalFree(h);
    return 0;
  }
  LzwState* s = new (p) LzwState;
  for (int i = 0; i < 256; ++i) s->first_byte[i] = static_cast<uint8_t>(i);
  GlobalUnlock(h);
  return h;
}

void FreeLzwState(HGLOBAL state) {
  if (state != 0) GlobalFree(state);
}

void ResetLzwState(HGLOBAL state) {
  if (LzwState* s = Lock(state)) {
    ResetStream(*s);
    GlobalUnlock(state);
  }
}

int16_t LzwRow(HGLOBAL state, TiffBuffer& in, uint8_t* row, uint32_t length) {
  LzwState* s = Lock(state);
  if (s == nullptr) return Fail(imdl::kErrNoMemory, kImdlNoMemory);
  int16_t result = kImdlOk;
  uint32_t filled = 0;
  for (;;) {
    // Deliver what is pending, as much as the row holds.
    while (s->pending > 0 && filled < length) row[filled++] = s->stack[--s->pending];
    if (filled >= length) break;
    int code = ReadCode(*s, in);
    if (code < 0) {
      result = Fail(imdl::kErrEndOfFile, kImdlReadError);
      break;
    }
    if (code == kEndOfInformation) {
      ResetStream(*s);
      result = Fail(imdl::kErrRows, kImdlBadRow);
      break;
    }
    if (code == kClear) {
      ResetTable(*s);
      code = ReadCode(*s, in);
      if (code < 0) {
        result = Fail(imdl::kErrEndOfFile, kImdlReadError);
        break;
      }
      if (code == kEndOfInformation || code >= 256) {
        ResetStream(*s);
        result = Fail(imdl::kErrRows, kImdlBadRow);
        break;
      }
      s->stack[0] = static_cast<uint8_t>(code);
      s->pending = 1;
      s->previous = code;
      continue;
    }
    if (code < s->next_free && (code < 256 || code >= kFirstFree)) {
      if (!PushString(*s, code)) {
        result = Fail(imdl::kErrRows, kImdlBadRow);
        break;
      }
      AddEntry(*s, s->previous, s->first_byte[code]);
    } else if (s->previous != kNoCode && code <= s->next_free + 1 && code >= s->next_free) {
      // The code being defined: the previous string and its own first byte.
      const uint8_t first = s->first_byte[s->previous];
      if (!PushString(*s, s->previous)) {
        result = Fail(imdl::kErrRows, kImdlBadRow);
        break;
      }
      // The stack holds the previous string last byte first; the new last
      // byte goes below it.
      std::memmove(s->stack + 1, s->stack, static_cast<size_t>(s->pending));
      s->stack[0] = first;
      ++s->pending;
      const int entry = s->next_free;
      AddEntry(*s, s->previous, first);
      code = s->next_free > entry ? entry : s->previous;  // a full table names no new string
    } else {
      result = Fail(imdl::kErrRows, kImdlBadRow);
      break;
    }
    s->previous = code;
  }
  GlobalUnlock(state);
  return result;
}

}  // namespace irdtiff
