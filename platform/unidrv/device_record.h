// The universal driver's device record, the block GDI allocates for a
// printer context and hands to every entry point, and the minidriver record
// a minidriver enables it with.
//
// The record begins with two 16-bit words: a nonzero mark (a device, not a
// memory bitmap) and the offset of its bitmap header. Between page ends the
// header describes the whole page, which GDI draws into; while a page is
// handed to the minidriver's band callback it describes each band in turn,
// laid out in segments of 64 KiB: bmScanSegment scan lines a segment,
// bmWidthBytes apart, each further segment HugeStep(previous segment's
// start, bmSegmentIndex) on. The segment index counts 64 KiB steps here, so
// HugeStep adds index x 64 KiB to the pointer. After the header come the
// two fields the universal driver leaves to the minidriver (a memory handle
// and that block's locked address) and the universal driver's own state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win16/printing.h"
#include "platform/win16/types.h"

namespace unidrv {

constexpr uint16_t kDeviceMark = 0x4455;  // "UD"
constexpr size_t kMarkAt = 0, kHeaderOffsetAt = 2;
constexpr size_t kHeaderAt = 16;
constexpr size_t kMiniHandleAt = kHeaderAt + win16::devbitmap::kSize;  // 16 bits
constexpr size_t kMiniPointerAt = kMiniHandleAt + 8;                     // a pointer
constexpr size_t kStateAt = kMiniPointerAt + 8;                          // a pointer
constexpr size_t kRecordSize = kStateAt + 8;
constexpr uint32_t kSegmentBytes = 0x10000;

// The band callback: the device record, the cursor position (not used by
// every minidriver), the mode (1: landscape bands).
using DumpProc = int16_t (*)(void* device, win16::POINT* cursor, win16::WORD mode);

// What a minidriver passes with ENABLE: its size (8, as the field counts in
// the driver interface), its module and its band callback.
struct MiniDriverRecord {
  win16::WORD size = 8;
  win16::HINSTANCE module = 0;
  DumpProc dump = nullptr;
};

// Reading and writing the record's fields by offset.
template <typename T>
T Get(const void* record, size_t at) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof v);
  return v;
}
template <typename T>
void Put(void* record, size_t at, T v) {
  std::memcpy(static_cast<uint8_t*>(record) + at, &v, sizeof v);
}

// The bitmap header of the record (its offset from the record's second word).
inline uint8_t* HeaderOf(void* record) {
  return static_cast<uint8_t*>(record) + Get<uint16_t>(record, kHeaderOffsetAt);
}

}  // namespace unidrv
