// Field tables for the fixed record layouts of the shared files.
//
// A layout is a table of fields (name, offset, width, type) written out the
// way the record is documented, and every read or write of a record goes
// through it: little-endian integers, texts zero-terminated in zero-filled
// fields. No C++ struct is ever cast onto record bytes.
//
//   constexpr records::Field kQueueOrder{"queue_order", 0, 2, records::kInt16};
//   int order = records::GetInt(buffer, kQueueOrder);
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace records {

enum FieldType : uint8_t {
  kUInt8,
  kInt8,
  kInt16,
  kUInt16,
  kInt32,
  kUInt32,
  kText,       // zero-terminated in a zero-filled field; at most width - 1 characters
  kFixedText,  // zero-filled, terminated only when shorter than the field (width characters fit)
  kBytes,      // raw bytes
  kDate,       // day u8, month u8, year u16 (4 bytes)
};

struct Field {
  std::string_view name;
  uint32_t offset;
  uint32_t width;
  FieldType type;
};

struct Date {
  int day = 0;
  int month = 0;
  int year = 0;
};

using Bytes = std::span<uint8_t>;
using ConstBytes = std::span<const uint8_t>;

// Integer fields (kUInt8 ... kUInt32). Reads outside the record give 0,
// writes outside it are dropped, so a short record never overruns.
int64_t GetInt(ConstBytes record, const Field& field);
void PutInt(Bytes record, const Field& field, int64_t value);

// Text fields: the bytes up to the first zero, at most the field's width.
std::string GetText(ConstBytes record, const Field& field);
// Clears the field, then copies the text, cut to what the field holds
// (width - 1 for kText, width for kFixedText and kBytes).
void PutText(Bytes record, const Field& field, std::string_view text);

Date GetDate(ConstBytes record, const Field& field);
void PutDate(Bytes record, const Field& field, const Date& date);

// Raw little-endian helpers for code that walks bytes by offset.
uint16_t Le16(ConstBytes bytes, size_t offset);
uint32_t Le32(ConstBytes bytes, size_t offset);
void PutLe16(Bytes bytes, size_t offset, uint16_t value);
void PutLe32(Bytes bytes, size_t offset, uint32_t value);

// True when the fields lie inside a record of record_size bytes, do not
// overlap, and each has the width its type needs. Tests call it on every
// layout table; *problem names the first field that breaks the rule.
bool CheckLayout(std::span<const Field> fields, size_t record_size, std::string* problem = nullptr);

}  // namespace records
