#include "platform/fields/record_layout.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace records {
namespace {

bool Inside(size_t size, const Field& f) { return f.offset <= size && f.width <= size - f.offset; }

uint32_t IntWidth(FieldType t) {
  switch (t) {
    case kUInt8: case kInt8: return 1;
    case kInt16: case kUInt16: return 2;
    case kInt32: case kUInt32: return 4;
    case kDate: return 4;
    default: return 0;
  }
}

}  // namespace

uint16_t Le16(ConstBytes b, size_t o) {
  if (o + 2 > b.size()) return 0;
  return static_cast<uint16_t>(b[o] | (b[o + 1] << 8));
}

uint32_t Le32(ConstBytes b, size_t o) {
  if (o + 4 > b.size()) return 0;
  return static_cast<uint32_t>(b[o]) | (static_cast<uint32_t>(b[o + 1]) << 8) |
         (static_cast<uint32_t>(b[o + 2]) << 16) | (static_cast<uint32_t>(b[o + 3]) << 24);
}

void PutLe16(Bytes b, size_t o, uint16_t v) {
  if (o + 2 > b.size()) return;
  b[o] = static_cast<uint8_t>(v);
  b[o + 1] = static_cast<uint8_t>(v >> 8);
}

void PutLe32(Bytes b, size_t o, uint32_t v) {
  if (o + 4 > b.size()) return;
  for (int i = 0; i < 4; ++i) b[o + i] = static_cast<uint8_t>(v >> (8 * i));
}

int64_t GetInt(ConstBytes r, const Field& f) {
  if (!Inside(r.size(), f)) return 0;
  switch (f.type) {
    case kUInt8: return r[f.offset];
    case kInt8: return static_cast<int8_t>(r[f.offset]);
    case kInt16: return static_cast<int16_t>(Le16(r, f.offset));
    case kUInt16: return Le16(r, f.offset);
    case kInt32: return static_cast<int32_t>(Le32(r, f.offset));
    case kUInt32: return Le32(r, f.offset);
    default: return 0;
  }
}

void PutInt(Bytes r, const Field& f, int64_t v) {
  if (!Inside(r.size(), f)) return;
  switch (f.type) {
    case kUInt8: case kInt8: r[f.offset] = static_cast<uint8_t>(v); break;
    case kInt16: case kUInt16: PutLe16(r, f.offset, static_cast<uint16_t>(v)); break;
    case kInt32: case kUInt32: PutLe32(r, f.offset, static_cast<uint32_t>(v)); break;
    default: break;
  }
}

std::string GetText(ConstBytes r, const Field& f) {
  if (!Inside(r.size(), f)) return "";
  const uint8_t* p = r.data() + f.offset;
  size_t n = 0;
  while (n < f.width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

void PutText(Bytes r, const Field& f, std::string_view text) {
  if (!Inside(r.size(), f) || f.width == 0) return;
  uint8_t* p = r.data() + f.offset;
  std::memset(p, 0, f.width);
  size_t room = f.type == kText ? f.width - 1 : f.width;
  size_t n = std::min(room, text.size());
  std::memcpy(p, text.data(), n);
}

Date GetDate(ConstBytes r, const Field& f) {
  Date d;
  if (!Inside(r.size(), f) || f.width < 4) return d;
  d.day = r[f.offset];
  d.month = r[f.offset + 1];
  d.year = Le16(r, f.offset + 2);
  return d;
}

void PutDate(Bytes r, const Field& f, const Date& d) {
  if (!Inside(r.size(), f) || f.width < 4) return;
  r[f.offset] = static_cast<uint8_t>(d.day);
  r[f.offset + 1] = static_cast<uint8_t>(d.month);
  PutLe16(r, f.offset + 2, static_cast<uint16_t>(d.year));
}

bool CheckLayout(std::span<const Field> fields, size_t size, std::string* problem) {
  std::vector<const Field*> sorted;
  for (const Field& f : fields) {
    if (!Inside(size, f) || f.width == 0) {
      if (problem) *problem = std::string(f.name) + " lies outside the record";
      return false;
    }
    uint32_t need = IntWidth(f.type);
    if (need != 0 && f.width != need) {
      if (problem) *problem = std::string(f.name) + " has the wrong width for its type";
      return false;
    }
    sorted.push_back(&f);
  }
  std::sort(sorted.begin(), sorted.end(), [](const Field* a, const Field* b) { return a->offset < b->offset; });
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i - 1]->offset + sorted[i - 1]->width > sorted[i]->offset) {
      if (problem) *problem = std::string(sorted[i]->name) + " overlaps " + std::string(sorted[i - 1]->name);
      return false;
    }
  }
  return true;
}

}  // namespace records
