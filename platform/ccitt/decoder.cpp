#include "platform/ccitt/decoder.h"

#include <bit>
#include <cstring>


namespace ccitt {

namespace {

// Clears (paints black) dots [from, to) of a row, first dot in the high bit.
inline void ClearRun(uint8_t* row, int from, int to) {
  if (from >= to) return;
  const int first = from >> 3;
  const int last = to >> 3;
  const uint8_t head = static_cast<uint8_t>(0xFF >> (from & 7));
  if (first == last) {
    row[first] &= static_cast<uint8_t>(~(head & ~(0xFF >> (to & 7))));
    return;
  }
  row[first] &= static_cast<uint8_t>(~head);
  for (int i = first + 1; i < last; ++i) row[i] = 0;
  if (to & 7) row[last] &= static_cast<uint8_t>(0xFF >> (to & 7));
}

// The accumulator of a decoding call: local copies, so they live in registers.
struct Bits {
  uint64_t acc;
  int bits;
  int pad;

  // At least 57 bits held; zero bits stand in past the end of the data.
  inline void Fill(ByteSource& in) {
    uint64_t next;
    if (bits <= 56 && in.Take8(next)) {
      const int room = (64 - bits) / 8;  // whole bytes that fit below the held bits
      acc |= next >> bits;
      bits += 8 * room;
      in.Unget(8 - room);
      acc &= ~uint64_t{0} << (64 - bits);
      return;
    }
    while (bits <= 56) {
      int b = in.Next();
      if (b < 0) {
        b = 0;
        pad += 8;
      }
      acc |= static_cast<uint64_t>(b) << (56 - bits);
      bits += 8;
    }
  }
  // 16 more bits when fewer than 13 are held.
  inline void Fill16(ByteSource& in) {
    if (bits >= 13) return;
    for (int i = 0; i < 2; ++i) {
      int b = in.Next();
      if (b < 0) {
        b = 0;
        pad += 8;
      }
      acc |= static_cast<uint64_t>(b) << (56 - bits);
      bits += 8;
    }
  }
  inline int Real() const { return bits - pad; }
  inline void Drop(int n) {
    acc <<= n;
    bits -= n;
  }
};

enum RunStatus { kRunOk, kRunBadCode, kRunTooLong, kRunEnd };

// One run of a colour: make-up codes and the terminating code that ends it;
// end-of-line codes are passed over, or with `strict` end the row as a bad one. `room` is the most the run may hold.
template <int kLookupBits, bool kWide, bool kStrict>
__attribute__((always_inline)) inline RunStatus ReadRun(Bits& b, ByteSource& in, const RunEntry* table, int room, int& run) {
  run = 0;
  for (;;) {
    if constexpr (kWide) {
      if (b.bits < 25) b.Fill(in);
    } else {
      b.Fill16(in);
    }
    const RunEntry e = table[b.acc >> (64 - kLookupBits)];
    const int length = EntryLength(e);
    if (length == 0) return b.Real() < kLookupBits ? kRunEnd : kRunBadCode;
    if (length > b.Real()) return kRunEnd;
    if constexpr (kStrict) {
      if (EntryRun(e) == kTableEol) return kRunBadCode;  // left in place for SkipToEol
    }
    b.Drop(length);
    const int r = EntryRun(e);
    if (r == kTableEol) continue;
    run += r;
    if (run > room) return kRunTooLong;
    if (r < 64) return kRunOk;
  }
}

// Group 4 modes, by the next 7 bits. The seven vertical modes share one
// path (a1 = b1 + delta), so that the branch on the mode is mostly taken the
// same way.
enum ModeKind : uint8_t { kVertical, kHorizontal, kPass, kNoMode /* extension, or zeros */ };

struct ModeEntry {
  ModeKind kind;
  int8_t delta;
  uint8_t length;
};

const ModeEntry* ModeTable() {
  static const auto table = [] {
    struct Table {
      ModeEntry e[128];
    } t{};
    for (int i = 0; i < 128; ++i) {
      ModeEntry m{kNoMode, 0, 7};
      if (i & 0x40) m = {kVertical, 0, 1};
      else if ((i >> 4) == 3) m = {kVertical, 1, 3};
      else if ((i >> 4) == 2) m = {kVertical, -1, 3};
      else if ((i >> 4) == 1) m = {kHorizontal, 0, 3};
      else if ((i >> 3) == 1) m = {kPass, 0, 4};
      else if ((i >> 1) == 3) m = {kVertical, 2, 6};
      else if ((i >> 1) == 2) m = {kVertical, -2, 6};
      else if (i == 3) m = {kVertical, 3, 7};
      else if (i == 2) m = {kVertical, -3, 7};
      t.e[i] = m;
    }
    return t;
  }();
  return table.e;
}

}  // namespace

bool Decoder::Load() {
  white_ = WhiteLookup();
  black_ = BlackLookup();
  ModeTable();
  return white_ != nullptr && black_ != nullptr;
}

void Decoder::Reset(int width) {
  acc_ = 0;
  bits_ = 0;
  pad_ = 0;
  const size_t size = 2 * static_cast<size_t>(width) + 8;
  for (auto& list : lists_) {
    if (list.size() < size) list.resize(size);
  }
  reference_ = 0;
  for (int i = 0; i < 3; ++i) lists_[reference_][i] = width;
}

void Decoder::SkipEols(ByteSource& in) {
  Bits b{acc_, bits_, pad_};
  for (;;) {
    b.Fill(in);
    if (b.Real() < 12 || (b.acc >> 53) != 0) break;  // not 11 zero bits: no end-of-line code here
    // Fill bits and the code's zeros, up to and with its final 1 bit.
    while (b.acc == 0) {
      b.bits = b.pad;
      b.Fill(in);
      if (b.Real() == 0) goto done;
    }
    const int through_the_one = std::countl_zero(b.acc) + 1;
    if (through_the_one >= 64) {  // the 1 bit was the accumulator's last
      b.acc = 0;
      b.bits -= through_the_one;
    } else {
      b.Drop(through_the_one);
    }
  }
done:
  acc_ = b.acc;
  bits_ = b.bits;
  pad_ = b.pad;
}

template <bool kWide, bool kRecord, bool kStrict>
Result Decoder::MhRowT(ByteSource& in, uint8_t* row, int row_bytes, int width) {
  std::memset(row, 0xFF, static_cast<size_t>(row_bytes));
  Bits b{acc_, bits_, pad_};
  const RunEntry* white = white_;
  const RunEntry* black = black_;
  // Two-dimensional Group 3 keeps the row's changing elements as the next
  // row's reference.
  int32_t* cur = nullptr;
  int count = 0;
  int capacity = 0;
  if constexpr (kRecord) {
    const size_t needed = 2 * static_cast<size_t>(width) + 8;
    if (lists_[0].size() < needed || lists_[1].size() < needed) Reset(width);
    cur = lists_[reference_ ^ 1].data();
    capacity = static_cast<int>(needed) - 5;
  }
  int pos = 0;
  RunStatus status = kRunOk;
  while (pos < width) {
    int run;
    status = ReadRun<kWhiteLookupBits, kWide, kStrict>(b, in, white, width - pos, run);
    if (status != kRunOk) break;
    pos += run;
    if constexpr (kRecord) {
      if (count > capacity) {
        status = kRunTooLong;
        break;
      }
      cur[count++] = pos;
    }
    if (pos >= width) break;
    status = ReadRun<kBlackLookupBits, kWide, kStrict>(b, in, black, width - pos, run);
    if (status != kRunOk) break;
    ClearRun(row, pos, pos + run);
    pos += run;
    if constexpr (kRecord) cur[count++] = pos;
  }
  acc_ = b.acc;
  bits_ = b.bits;
  pad_ = b.pad;
  if (status == kRunEnd) return kEndOfData;
  if (status != kRunOk) return kBadRow;
  if constexpr (kRecord) {
    for (int i = 0; i < 3; ++i) cur[count + i] = width;
    reference_ ^= 1;
  }
  return kOk;
}

Result Decoder::MhRow(ByteSource& in, uint8_t* row, int row_bytes, int width, bool align,
                            bool first_row) {
  if (align) {
    const int drop = bits_ & 7;  // bits are taken a byte at a time, so this is the byte's rest
    acc_ <<= drop;
    bits_ -= drop;
    if (pad_ > bits_) pad_ = bits_;
  }
  if (first_row) {
    SkipEols(in);
    if (align) {
      const int drop = bits_ & 7;
      acc_ <<= drop;
      bits_ -= drop;
      if (pad_ > bits_) pad_ = bits_;
    }
  }
  return MhRowAny<false>(in, row, row_bytes, width);
}

Result Decoder::G3Row(ByteSource& in, uint8_t* row, int row_bytes, int width) {
  SkipEols(in);
  return MhRowAny<false>(in, row, row_bytes, width);
}

Result Decoder::G3Row2D(ByteSource& in, uint8_t* row, int row_bytes, int width) {
  SkipEols(in);
  // The bit after the end-of-line code: 1 for a one-dimensional row, 0 for
  // one coded against the row before.
  Bits b{acc_, bits_, pad_};
  b.Fill(in);
  if (b.Real() < 1) {
    acc_ = b.acc;
    bits_ = b.bits;
    pad_ = b.pad;
    return kEndOfData;
  }
  const bool one_dimensional = (b.acc >> 63) != 0;
  last_one_dimensional_ = one_dimensional;
  b.Drop(1);
  acc_ = b.acc;
  bits_ = b.bits;
  pad_ = b.pad;
  if (one_dimensional) return MhRowAny<true>(in, row, row_bytes, width);
  return G4Row(in, row, row_bytes, width);
}

template <bool kRecord>
Result Decoder::MhRowAny(ByteSource& in, uint8_t* row, int row_bytes, int width) {
  if (strict_eol_) {
    return sixteen_bit_ && !kRecord ? MhRowT<false, kRecord, true>(in, row, row_bytes, width)
                                    : MhRowT<true, kRecord, true>(in, row, row_bytes, width);
  }
  return sixteen_bit_ && !kRecord ? MhRowT<false, kRecord, false>(in, row, row_bytes, width)
                                  : MhRowT<true, kRecord, false>(in, row, row_bytes, width);
}

Result Decoder::G4Row(ByteSource& in, uint8_t* row, int row_bytes, int width) {
  return strict_eol_ ? G4RowT<true>(in, row, row_bytes, width) : G4RowT<false>(in, row, row_bytes, width);
}

template <bool kStrict>
Result Decoder::G4RowT(ByteSource& in, uint8_t* row, int row_bytes, int width) {
  std::memset(row, 0xFF, static_cast<size_t>(row_bytes));
  const size_t needed = 2 * static_cast<size_t>(width) + 8;
  if (lists_[0].size() < needed || lists_[1].size() < needed) Reset(width);
  const int32_t* ref = lists_[reference_].data();
  int32_t* cur = lists_[reference_ ^ 1].data();
  const int capacity = static_cast<int>(needed) - 5;
  int count = 0;
  const ModeEntry* modes = ModeTable();
  const RunEntry* white = white_;
  const RunEntry* black = black_;
  Bits b{acc_, bits_, pad_};
  int a0 = -1;
  int colour = 0;  // 0 white, 1 black
  int ri = 0;      // ref[ri] is b1; its parity is the colour's
  Result result = kOk;
  while (a0 < width) {
    if (b.bits < 25) b.Fill(in);
    while (ref[ri] <= a0 && ref[ri] < width) ri += 2;
    const int start = a0 < 0 ? 0 : a0;
    if (count > capacity) {
      result = kBadRow;
      break;
    }
    const ModeEntry m = modes[b.acc >> 57];
    if (m.length > b.Real()) {
      result = kEndOfData;
      break;
    }
    b.Drop(m.length);
    if (m.kind == kVertical) {
      const int a1 = ref[ri] + m.delta;
      if (a1 < start || a1 > width) {
        result = kBadRow;
        break;
      }
      if (colour) ClearRun(row, start, a1);
      cur[count++] = a1;
      a0 = a1;
      colour ^= 1;
      ri += ri > 0 ? -1 : 1;
    } else if (m.kind == kHorizontal) {
      int run1, run2;
      RunStatus s;
      if (colour) {
        s = ReadRun<kBlackLookupBits, true, kStrict>(b, in, black, width - start, run1);
        if (s == kRunOk) s = ReadRun<kWhiteLookupBits, true, kStrict>(b, in, white, width - start - run1, run2);
      } else {
        s = ReadRun<kWhiteLookupBits, true, kStrict>(b, in, white, width - start, run1);
        if (s == kRunOk) s = ReadRun<kBlackLookupBits, true, kStrict>(b, in, black, width - start - run1, run2);
      }
      if (s != kRunOk) {
        result = s == kRunEnd ? kEndOfData : kBadRow;
        break;
      }
      const int a1 = start + run1;
      const int a2 = a1 + run2;
      if (colour) ClearRun(row, start, a1);
      else ClearRun(row, a1, a2);
      cur[count++] = a1;
      cur[count++] = a2;
      a0 = a2;
    } else if (m.kind == kPass) {
      const int b2 = ref[ri + 1];
      if (colour) ClearRun(row, start, b2);
      a0 = b2;
      ri += 2;
    } else {  // the extension code, or an end-of-line code inside the row
      result = kBadRow;
      break;
    }
  }
  acc_ = b.acc;
  bits_ = b.bits;
  pad_ = b.pad;
  if (result != kOk) return result;
  if (a0 != width) return kBadRow;
  for (int i = 0; i < 3; ++i) cur[count + i] = width;
  reference_ ^= 1;
  return kOk;
}

bool Decoder::SkipToEol(ByteSource& in) {
  Bits b{acc_, bits_, pad_};
  int zeros = 0;
  bool found = false;
  for (;;) {
    if (b.bits < 25) b.Fill(in);
    if (b.Real() <= 0) break;
    const bool one = (b.acc >> 63) != 0;
    b.Drop(1);
    if (!one) {
      ++zeros;
    } else if (zeros >= 11) {
      found = true;
      break;
    } else {
      zeros = 0;
    }
  }
  acc_ = b.acc;
  bits_ = b.bits;
  pad_ = b.bits < b.pad ? b.bits : b.pad;
  return found;
}

void Decoder::SetReference(const uint8_t* row, int width) {
  const size_t needed = 2 * static_cast<size_t>(width) + 8;
  if (lists_[0].size() < needed || lists_[1].size() < needed) Reset(width);
  int32_t* list = lists_[reference_].data();
  int count = 0;
  int colour = 0;  // the colour being run: 0 white, 1 black
  for (int x = 0; x < width; ++x) {
    const int black = ((row[x >> 3] >> (7 - (x & 7))) & 1) ? 0 : 1;
    if (black != colour) {
      list[count++] = x;
      colour = black;
    }
  }
  for (int i = 0; i < 3; ++i) list[count + i] = width;
}

const uint8_t* ReversalTable() {
  static const auto table = [] {
    struct Table {
      uint8_t v[256];
    } t{};
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b) {
        if (i & (1 << b)) r |= 0x80 >> b;
      }
      t.v[i] = static_cast<uint8_t>(r);
    }
    return t;
  }();
  return table.v;
}

}  // namespace ccitt
