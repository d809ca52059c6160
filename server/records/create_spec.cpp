#include "server/records/create_spec.h"

#include <cstring>

#include "server/records/record_manager.h"

namespace records {
namespace {

constexpr uint16_t kKnownKeyFlags = kKeyDuplicates | kKeyModifiable | kKeyBinary | kKeySegmented |
                                    kKeyCollating | kKeyDescending | kKeyExtendedType;
constexpr size_t kMaxKeys = 24;
constexpr size_t kMaxSegments = 64;
constexpr size_t kMaxKeyLength = 255;

bool NumberWidth(uint16_t length) { return length == 1 || length == 2 || length == 4 || length == 8; }

uint16_t CheckSegment(const KeySegment& s, uint16_t record_length) {
  if ((s.flags & ~kKnownKeyFlags) != 0) return kExtendedKeyType;
  if (s.length == 0) return kInvalidKeyLength;
  if (s.position == 0 || s.position - 1 + s.length > record_length) return kInvalidKeyPosition;
  if (!(s.flags & kKeyExtendedType)) return kSuccess;
  switch (s.type) {
    case kTypeString:
    case kTypeZString:
      return kSuccess;
    case kTypeInteger:
    case kTypeUnsigned:
      return NumberWidth(s.length) ? kSuccess : kInvalidKeyLength;
    case kTypeDate:
      return s.length == 4 ? kSuccess : kInvalidKeyLength;
    default:
      return kExtendedKeyType;
  }
}

void PutSegment(Bytes out, const KeySegment& s, uint32_t value_count) {
  PutInt(out, kSegPosition, s.position);
  PutInt(out, kSegLength, s.length);
  PutInt(out, kSegFlags, s.flags);
  PutInt(out, kSegValueCount, value_count);
  PutInt(out, kSegExtendedType, s.type);
}

}  // namespace

uint16_t Key::length() const {
  uint16_t n = 0;
  for (const KeySegment& s : segments) n = static_cast<uint16_t>(n + s.length);
  return n;
}

std::array<uint8_t, 256> IdentityCollating() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(i);
  return t;
}

uint16_t DecodeCreateSpec(ConstBytes file_spec, FileSpec& out) {
  out = FileSpec{};
  if (file_spec.size() < kSpecHeaderSize) return kDataBufferTooShort;
  out.record_length = static_cast<uint16_t>(GetInt(file_spec, kSpecRecordLength));
  out.page_size = static_cast<uint16_t>(GetInt(file_spec, kSpecPageSize));
  out.file_flags = static_cast<uint16_t>(GetInt(file_spec, kSpecFileFlags));
  size_t key_count = static_cast<size_t>(GetInt(file_spec, kSpecKeyCount));
  if (out.record_length == 0) return kInvalidRecordLength;
  if (out.page_size < 512 || out.page_size > 4096 || out.page_size % 512 != 0) return kPageSizeError;
  if (key_count == 0 || key_count > kMaxKeys) return kNumberOfKeys;

  size_t offset = kSpecHeaderSize;
  size_t segment_total = 0;
  bool collating = false;
  for (size_t k = 0; k < key_count; ++k) {
    Key key;
    for (;;) {
      if (++segment_total > kMaxSegments) return kNumberOfKeys;
      if (offset + kSegmentSize > file_spec.size()) return kDataBufferTooShort;
      ConstBytes seg = file_spec.subspan(offset, kSegmentSize);
      offset += kSegmentSize;
      KeySegment s;
      s.position = static_cast<uint16_t>(GetInt(seg, kSegPosition));
      s.length = static_cast<uint16_t>(GetInt(seg, kSegLength));
      s.flags = static_cast<uint16_t>(GetInt(seg, kSegFlags));
      s.type = static_cast<uint8_t>(GetInt(seg, kSegExtendedType));
      if (!(s.flags & kKeyExtendedType)) s.type = (s.flags & kKeyBinary) ? kTypeUnsigned : kTypeString;
      if (uint16_t status = CheckSegment(s, out.record_length)) return status;
      if (key.segments.empty()) {
        key.duplicates = s.flags & kKeyDuplicates;
        key.modifiable = s.flags & kKeyModifiable;
      }
      if (s.flags & kKeyCollating) collating = true;
      bool more = s.flags & kKeySegmented;
      key.segments.push_back(s);
      if (!more) break;
    }
    if (key.length() > kMaxKeyLength) return kInvalidKeyLength;
    out.keys.push_back(std::move(key));
  }

  out.collating = IdentityCollating();
  if (collating) {
    if (offset + kCollatingSize > file_spec.size()) return kDataBufferTooShort;
    ConstBytes table = file_spec.subspan(offset, kCollatingSize);
    out.has_collating = true;
    if (GetInt(table, kCollatingSignature) == kCollatingSignatureByte)
      std::memcpy(out.collating.data(), table.data() + kCollatingWeights.offset, 256);
  }
  return kSuccess;
}

std::vector<uint8_t> EncodeStat(const FileSpec& file_spec, uint32_t record_count,
                                std::span<const uint32_t> key_value_counts) {
  size_t segments = 0;
  for (const Key& k : file_spec.keys) segments += k.segments.size();
  std::vector<uint8_t> out(kSpecHeaderSize + segments * kSegmentSize +
                           (file_spec.has_collating ? kCollatingSize : 0));
  Bytes bytes(out);
  PutInt(bytes, kSpecRecordLength, file_spec.record_length);
  PutInt(bytes, kSpecPageSize, file_spec.page_size);
  PutInt(bytes, kSpecKeyCount, static_cast<int64_t>(file_spec.keys.size()));
  PutInt(bytes, kSpecRecordCount, record_count);
  PutInt(bytes, kSpecFileFlags, file_spec.file_flags);
  size_t offset = kSpecHeaderSize;
  for (size_t k = 0; k < file_spec.keys.size(); ++k) {
    uint32_t count = k < key_value_counts.size() ? key_value_counts[k] : 0;
    for (const KeySegment& s : file_spec.keys[k].segments) {
      PutSegment(bytes.subspan(offset, kSegmentSize), s, count);
      offset += kSegmentSize;
    }
  }
  if (file_spec.has_collating) {
    Bytes table = bytes.subspan(offset, kCollatingSize);
    PutInt(table, kCollatingSignature, kCollatingSignatureByte);
    std::memcpy(table.data() + kCollatingWeights.offset, file_spec.collating.data(), 256);
  }
  return out;
}

std::vector<uint8_t> EncodeCreateSpec(const FileSpec& file_spec) { return EncodeStat(file_spec, 0, {}); }

}  // namespace records
