// The run-length code words of ITU-T T.4 (Modified Huffman), as the
// recommendation's tables list them, and the lookup tables built from them.
#pragma once

#include <cstdint>

namespace ccitt {

struct RunCode {
  int16_t run;       // dots; kEolRun for the end-of-line code
  const char* bits;  // the code word, first bit first
};

constexpr int16_t kEolRun = -1;

// Terminating codes (runs 0 to 63), make-up codes (64 to 1728), the extended
// make-up codes (1792 to 2560, shared by both colours) and the end-of-line
// code, per colour.
extern const RunCode kWhiteCodes[];
extern const int kWhiteCodeCount;
extern const RunCode kBlackCodes[];
extern const int kBlackCodeCount;

// A lookup entry: 0 for bits that begin no code; otherwise the code's length
// in the low 4 bits and its run above them (kTableEol for the end-of-line
// code).
using RunEntry = uint16_t;
constexpr uint16_t kTableEol = 0xFFF;
inline int EntryLength(RunEntry e) { return e & 15; }
inline int EntryRun(RunEntry e) { return e >> 4; }

constexpr int kWhiteLookupBits = 12;
constexpr int kBlackLookupBits = 13;

// Indexed by the next 12 (white) or 13 (black) bits of the data. Built once;
// null when the code lists are inconsistent.
const RunEntry* WhiteLookup();
const RunEntry* BlackLookup();

}  // namespace ccitt
