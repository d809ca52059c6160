#include "platform/ccitt/encoder.h"

#include <cstring>

#include "platform/ccitt/ccitt_codes.h"

namespace ccitt {

namespace {

struct Code {
  uint16_t bits = 0;
  uint8_t length = 0;
};

// The code words of one colour by run: terminating codes by run (0 to 63),
// make-up codes by run / 64 (1 to 40, the shared extended ones included).
struct CodeBook {
  Code terminating[64];
  Code makeup[41];
};

CodeBook Make(const RunCode* codes, int count) {
  CodeBook book{};
  for (int i = 0; i < count; ++i) {
    if (codes[i].run == kEolRun) continue;
    Code c;
    c.length = static_cast<uint8_t>(std::strlen(codes[i].bits));
    for (int k = 0; k < c.length; ++k) c.bits = static_cast<uint16_t>((c.bits << 1) | (codes[i].bits[k] == '1'));
    if (codes[i].run < 64) book.terminating[codes[i].run] = c;
    else book.makeup[codes[i].run / 64] = c;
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

// The dot at x as 1 for black.
inline int Dot(const uint8_t* row, int x, uint8_t flip) {
  return ((row[x >> 3] ^ flip) >> (7 - (x & 7))) & 1;
}

// The first dot at or after x whose colour is not `black`, or width.
int RunEnd(const uint8_t* row, int x, int width, int black, uint8_t flip) {
  const uint8_t same = black ? 0xFF : 0x00;  // a byte of black (1) or white dots, after the flip
  while (x < width) {
    if ((x & 7) == 0 && x + 8 <= width && static_cast<uint8_t>(row[x >> 3] ^ flip) == same) {
      x += 8;
      continue;
    }
    if (Dot(row, x, flip) != black) return x;
    ++x;
  }
  return width;
}

}  // namespace

G3Encoder::G3Encoder(std::vector<uint8_t>& out, bool fill_bits) : coder_(out), fill_bits_(fill_bits) {}

void RunCoder::Put(uint32_t code, int length) {
  acc_ = (acc_ << length) | code;
  bits_ += length;
  while (bits_ >= 8) {
    bits_ -= 8;
    out_.push_back(static_cast<uint8_t>(acc_ >> bits_));
  }
  acc_ &= (uint64_t{1} << bits_) - 1;
}

void RunCoder::PutRun(int run, bool black) {
  const CodeBook& book = black ? Black() : White();
  while (run >= 2560 + 64) {
    Put(book.makeup[40].bits, book.makeup[40].length);
    run -= 2560;
  }
  if (run >= 64) {
    const Code& m = book.makeup[run / 64];
    Put(m.bits, m.length);
    run %= 64;
  }
  Put(book.terminating[run].bits, book.terminating[run].length);
}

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
  int x = 0;
  int black = 0;
  while (x < width) {
    const int end = RunEnd(row, x, width, black, flip);
    coder_.PutRun(end - x, black != 0);
    x = end;
    black ^= 1;
  }
  if (width == 0) coder_.PutRun(0, false);
}

void G3Encoder::ReturnToControl() {
  for (int i = 0; i < 6; ++i) coder_.Put(1, 12);
}

void G3Encoder::Finish() {
  coder_.Pad();
}

namespace {

// The changing elements of a row: the positions where the colour changes,
// the first to black, then to white and so on, ended by the width (twice).
void ChangingElements(const uint8_t* row, int width, uint8_t flip, std::vector<int>& out) {
  out.clear();
  int x = 0;
  int black = 0;
  while (x < width) {
    x = RunEnd(row, x, width, black, flip);
    if (x < width) out.push_back(x);
    black ^= 1;
  }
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
}

void G4Encoder::Finish() {
  coder_.Put(1, 12);
  coder_.Put(1, 12);
  coder_.Pad();
}

}  // namespace ccitt
