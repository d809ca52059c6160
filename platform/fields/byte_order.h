// Little- and big-endian integers in byte buffers, and the fields of a
// byte layout: a field is an offset and a width, as a layout's table gives it.
#pragma once

#include <cstdint>

namespace imdl {

struct LayoutField {
  uint16_t offset;
  uint8_t width;  // 1, 2 or 4 bytes
};

inline uint32_t GetLE(const uint8_t* p, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

inline uint32_t GetBE(const uint8_t* p, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  return v;
}

inline void PutLE(uint8_t* p, int width, uint32_t v) {
  for (int i = 0; i < width; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t Get(const uint8_t* record, LayoutField f) { return GetLE(record + f.offset, f.width); }
inline int32_t GetSigned(const uint8_t* record, LayoutField f) {
  const uint32_t v = Get(record, f);
  if (f.width == 1) return static_cast<int8_t>(v);
  if (f.width == 2) return static_cast<int16_t>(v);
  return static_cast<int32_t>(v);
}
inline void Put(uint8_t* record, LayoutField f, uint32_t v) { PutLE(record + f.offset, f.width, v); }

}  // namespace imdl
