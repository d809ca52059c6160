// The file description: the description of a record file handed to create (operation 14)
// and returned by stat (operation 15).
//
// A 16-byte file header, then 16 bytes per key segment (keys in order, the
// segments of one key chained by kKeySegmented), then, when any segment asks
// for the alternate collating sequence, the collating table. Little-endian
// throughout, read and written through the field tables below.
//
//   header:  0 record_length u16, 2 page_size u16, 4 key_count u16,
//            6 record_count u32 (stat only), 10 file_flags u16,
//            12 reserved u16, 14 unused_pages u16 (stat only)
//   segment: 0 position u16 (counted from 1), 2 length u16, 4 flags u16,
//            6 value_count u32 (stat only), 10 extended_type u8,
//            11 null_value u8, 12 reserved (4 bytes)
//   collating table: 0 signature 0xAC, 1 name (8 bytes), 9 the weight of
//            each byte value (256 bytes); a caller may append more bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/fields/record_layout.h"

namespace records {

inline constexpr Field kSpecRecordLength{"record_length", 0, 2, kUInt16};
inline constexpr Field kSpecPageSize{"page_size", 2, 2, kUInt16};
inline constexpr Field kSpecKeyCount{"key_count", 4, 2, kUInt16};
inline constexpr Field kSpecRecordCount{"record_count", 6, 4, kUInt32};
inline constexpr Field kSpecFileFlags{"file_flags", 10, 2, kUInt16};
inline constexpr Field kSpecReserved{"reserved", 12, 2, kUInt16};
inline constexpr Field kSpecUnusedPages{"unused_pages", 14, 2, kUInt16};
inline constexpr uint32_t kSpecHeaderSize = 16;

inline constexpr Field kSegPosition{"position", 0, 2, kUInt16};
inline constexpr Field kSegLength{"length", 2, 2, kUInt16};
inline constexpr Field kSegFlags{"flags", 4, 2, kUInt16};
inline constexpr Field kSegValueCount{"value_count", 6, 4, kUInt32};
inline constexpr Field kSegExtendedType{"extended_type", 10, 1, kUInt8};
inline constexpr Field kSegNullValue{"null_value", 11, 1, kUInt8};
inline constexpr Field kSegReserved{"reserved", 12, 4, kBytes};
inline constexpr uint32_t kSegmentSize = 16;

inline constexpr Field kCollatingSignature{"signature", 0, 1, kUInt8};
inline constexpr Field kCollatingName{"name", 1, 8, kFixedText};
inline constexpr Field kCollatingWeights{"weights", 9, 256, kBytes};
inline constexpr uint32_t kCollatingSize = 265;
inline constexpr uint8_t kCollatingSignatureByte = 0xAC;

enum KeyFlag : uint16_t {
  kKeyDuplicates = 0x0001,
  kKeyModifiable = 0x0002,
  kKeyBinary = 0x0004,      // unsigned little-endian number (without kKeyExtendedType)
  kKeySegmented = 0x0010,   // the next segment belongs to the same key
  kKeyCollating = 0x0020,   // string compared through the collating table
  kKeyDescending = 0x0040,
  kKeyExtendedType = 0x0100,
};

enum ExtendedType : uint8_t {
  kTypeString = 0,
  kTypeInteger = 1,    // signed little-endian, 1, 2, 4 or 8 bytes
  kTypeDate = 3,       // day byte, month byte, year word
  kTypeZString = 11,   // zero-terminated string
  kTypeUnsigned = 14,  // unsigned little-endian, 1, 2, 4 or 8 bytes
};

struct KeySegment {
  uint16_t position = 1;  // counted from 1
  uint16_t length = 0;
  uint16_t flags = 0;
  uint8_t type = kTypeString;
  bool operator==(const KeySegment&) const = default;
};

struct Key {
  bool duplicates = false;
  bool modifiable = false;
  std::vector<KeySegment> segments;
  uint16_t length() const;  // sum of the segment lengths
  bool operator==(const Key&) const = default;
};

struct FileSpec {
  uint16_t record_length = 0;
  uint16_t page_size = 2048;
  uint16_t file_flags = 0;
  std::vector<Key> keys;
  // Weight of each byte value for kKeyCollating segments.
  std::array<uint8_t, 256> collating{};
  bool has_collating = false;
  bool operator==(const FileSpec&) const = default;
};

// The identity table: each byte weighs its own value.
std::array<uint8_t, 256> IdentityCollating();

// Reads a file description. Key flags come from each segment; a key's duplicates
// and modifiable flags are those of its first segment. A collating table
// without its signature byte (the zero table a missing SORT.TBL gives)
// orders bytes by value. Returns 0 or the status of the first fault:
// 22 file_spec too short, 24 page size, 26 number of keys, 27 key position,
// 28 record length, 29 key length, 49 key type or flag.
uint16_t DecodeCreateSpec(ConstBytes file_spec, FileSpec& out);

// Writes a file description (with the collating table when has_collating).
std::vector<uint8_t> EncodeCreateSpec(const FileSpec& file_spec);

// Stat form: the file description with record_count and, per segment, the count
// of distinct values of its key.
std::vector<uint8_t> EncodeStat(const FileSpec& file_spec, uint32_t record_count,
                                std::span<const uint32_t> key_value_counts);

}  // namespace records
