#include "platform/ccitt/encoder.h"

#include <algorithm>
#include <cstring>

#include "platform/ccitt/ccitt_codes.h"

namespace ccitt {

// A code word, or a make-up code and its terminating code as one word (at
// most 13 + 12 bits).
struct CodeWord {
  uint32_t bits = 0;
  uint8_t length = 0;
};

// Runs below this are coded with one word from the table; longer ones
// begin with the longest make-up code (2560) as often as needed.
constexpr int kTabledRuns = 2560 + 64;

// The code words of one colour by run: terminating codes by run (0 to 63),
// make-up codes by run / 64 (1 to 40, the shared extended ones included),
// and every run below kTabledRuns as make-up plus terminating code.
struct CodeBook {
  CodeWord terminating[64];
  CodeWord makeup[41];
  uint32_t run[kTabledRuns];  // the code's bits above 5 bits of its length, to keep the table small
};

namespace {

CodeBook Make(const RunCode* codes, int count) {
  CodeBook book{};
  for (int i = 0; i < count; ++i) {
    if (codes[i].run == kEolRun) continue;
    CodeWord c;
    c.length = static_cast<uint8_t>(std::strlen(codes[i].bits));
    for (int k = 0; k < c.length; ++k) c.bits = (c.bits << 1) | (codes[i].bits[k] == '1');
    if (codes[i].run < 64) book.terminating[codes[i].run] = c;
    else book.makeup[codes[i].run / 64] = c;
  }
  for (int r = 0; r < kTabledRuns; ++r) {
    const CodeWord& t = book.terminating[r % 64];
    if (r < 64) {
      book.run[r] = t.bits << 5 | t.length;
      continue;
    }
    const CodeWord& m = book.makeup[r / 64];
    book.run[r] = ((m.bits << t.length) | t.bits) << 5 | (m.length + t.length);
  }
  return book;
}

const CodeBook& White() {
  static const CodeBook book = Make(kWhiteCodes, kWhiteCodeCount);
  return book;
}

const CodeBook& Black() {
  static const CodeBook book = Make(kBlackCodes, kBlackCodeCount);
  return book;
}

// 64 dots from byte `at` on, the first in the top bit; the bytes past the
// row's `bytes` read as zero.
inline uint64_t Load64(const uint8_t* row, int at, int bytes) {
  uint64_t v = 0;
  if (at + 8 <= bytes) {
    std::memcpy(&v, row + at, 8);
    return __builtin_bswap64(v);
  }
  for (int i = 0; i < 8; ++i) v = (v << 8) | (at + i < bytes ? row[at + i] : 0);
  return v;
}

// Calls change(x) for every dot x (0 < x < width, and x = 0 for a black
// first dot) whose colour differs from the dot before it, the dot before
// the first being white, in order. After the flip black dots are 1. The
// row is read 64 dots at a time; the changes in a word are its bits that
// differ from the bit before, found by counting leading zeros.
template <typename Change>
inline void ForEachChange(const uint8_t* row, int width, uint8_t flip, Change change) {
  const int bytes = (width + 7) / 8;
  const uint64_t invert = flip != 0 ? ~uint64_t{0} : 0;
  uint64_t before = 0;  // the last dot of the word before, at the top
  for (int at = 0; at < bytes; at += 8) {
    const uint64_t dots = Load64(row, at, bytes) ^ invert;
    uint64_t changes = dots ^ ((dots >> 1) | before);
    before = dots << 63;
    while (changes != 0) {
      const int bit = __builtin_clzll(changes);
      const int x = 8 * at + bit;
      if (x >= width) return;
      change(x);
      changes ^= uint64_t{1} << (63 - bit);
    }
  }
}

}  // namespace

G3Encoder::G3Encoder(std::vector<uint8_t>& out, bool fill_bits) : coder_(out), fill_bits_(fill_bits) {}

RunCoder::RunCoder(std::vector<uint8_t>& out) : out_(out), white_(&White()), black_(&Black()) {}

void RunCoder::Pad() {
  if (bits_ % 8) Put(0, 8 - bits_ % 8);
  Commit();
  while (bits_ >= 8) {
    bits_ -= 8;
    out_.push_back(static_cast<uint8_t>(acc_ >> bits_));
  }
  acc_ = 0;
}

namespace {

inline void PutRunFrom(RunCoder& coder, const CodeBook& book, int run) {
  while (run >= kTabledRuns) {
    coder.Put(book.makeup[40].bits, book.makeup[40].length);
    run -= 2560;
  }
  coder.Put(book.run[run] >> 5, static_cast<int>(book.run[run] & 31));
}

}  // namespace

void RunCoder::PutRun(int run, bool black) { PutRunFrom(*this, black ? *black_ : *white_, run); }

void G3Encoder::Eol() {
  if (fill_bits_) {
    const int pad = (8 - (coder_.bits() + 12) % 8) % 8;
    if (pad) coder_.Put(0, pad);
  }
  coder_.Put(1, 12);
}

void G3Encoder::Row(const uint8_t* row, int width, bool black_is_one) {
  const uint8_t flip = black_is_one ? 0x00 : 0xFF;  // after it, black dots are 1
  Eol();
  const CodeBook* books[2] = {&White(), &Black()};
  // At most width + 1 runs of at most 25 bits, and the longest make-up code
  // (12 bits) for every 2560 dots.
  RunCoder::Session s = coder_.Begin(4 * static_cast<size_t>(width) + 16);
  auto put_run = [&](const CodeBook& book, int run) {
    while (run >= kTabledRuns) {
      RunCoder::Put(s, book.makeup[40].bits, book.makeup[40].length);
      run -= 2560;
    }
    RunCoder::Put(s, book.run[run] >> 5, static_cast<int>(book.run[run] & 31));
  };
  int start = 0;
  int black = 0;
  ForEachChange(row, width, flip, [&](int x) {
    put_run(*books[black], x - start);
    start = x;
    black ^= 1;
  });
  put_run(*books[black], width - start);
  coder_.End(s);
  coder_.Commit();
}

void G3Encoder::ReturnToControl() {
  for (int i = 0; i < 6; ++i) coder_.Put(1, 12);
  coder_.Commit();
}

void G3Encoder::Finish() {
  coder_.Pad();
}

namespace {

// The changing elements of a row: the positions where the colour changes,
// the first to black, then to white and so on, ended by the width (twice).
void ChangingElements(const uint8_t* row, int width, uint8_t flip, std::vector<int>& out) {
  out.clear();
  ForEachChange(row, width, flip, [&](int x) { out.push_back(x); });
  out.push_back(width);
  out.push_back(width);
}

}  // namespace

G4Encoder::G4Encoder(std::vector<uint8_t>& out, int width) : coder_(out), width_(width) {
  reference_ = {width, width};
}

void G4Encoder::Row(const uint8_t* row, bool black_is_one) {
  const uint8_t flip = black_is_one ? 0x00 : 0xFF;
  ChangingElements(row, width_, flip, current_);
  const std::vector<int>& ref = reference_;
  const std::vector<int>& cur = current_;
  int a0 = -1;
  int colour = 0;  // 0 white, 1 black: the colour of the run at a0
  size_t ci = 0;   // cur[ci] is the first change after a0
  size_t ri = 0;
  while (a0 < width_) {
    while (ci < cur.size() - 1 && cur[ci] <= a0) ++ci;
    const int a1 = cur[ci];
    // b1: the first change of the reference row after a0 to the colour
    // opposite a0's; changes to black have even indices.
    while (ri < ref.size() - 1 && (ref[ri] <= a0 || static_cast<int>(ri % 2) != colour)) ++ri;
    const int b1 = ref[ri];
    const int b2 = ri + 1 < ref.size() ? ref[ri + 1] : width_;
    if (b2 < a1) {
      coder_.Put(0x1, 4);  // pass
      a0 = b2;
      continue;
    }
    const int delta = a1 - b1;
    if (delta >= -3 && delta <= 3) {
      static const uint8_t codes[7] = {0x02, 0x02, 0x2, 0x1, 0x3, 0x03, 0x03};
      static const uint8_t lengths[7] = {7, 6, 3, 1, 3, 6, 7};
      coder_.Put(codes[delta + 3], lengths[delta + 3]);
      a0 = a1;
      colour ^= 1;
      if (ri > 0) --ri;  // b1 may lie before the next a0's b1
      continue;
    }
    const int a2 = ci + 1 < cur.size() ? cur[ci + 1] : width_;
    const int start = a0 < 0 ? 0 : a0;
    coder_.Put(0x1, 3);  // horizontal
    coder_.PutRun(a1 - start, colour != 0);
    coder_.PutRun(a2 - a1, colour == 0);
    a0 = a2;
    if (ri > 0) --ri;
  }
  reference_.swap(current_);
  coder_.Commit();
}

void G4Encoder::Finish() {
  coder_.Put(1, 12);
  coder_.Put(1, 12);
  coder_.Pad();
}

}  // namespace ccitt
