// Key values in two forms.
//
// The caller's form is the key as the record holds it: the bytes of each
// segment, in segment order, concatenated (what a get equal passes in the
// key buffer and what a get writes back). The ordered form is what the
// storage indexes: byte strings whose memcmp order is the key's order.
//   integer   sign bit flipped, big-endian
//   unsigned  big-endian
//   date      year (big-endian), month, day
//   string    the bytes, or their weights in the collating table
//   zstring   the same up to the first zero byte, then zeros
//   descending segments have every byte inverted.
// Every segment keeps its width, so the concatenation orders like the key.
#pragma once

#include <string>
#include <vector>

#include "server/records/create_spec.h"
#include "platform/fields/record_layout.h"

namespace records {

// The caller's form of key `key` of a record (record must hold
// file_spec.record_length bytes).
std::vector<uint8_t> ExtractKey(const FileSpec& file_spec, size_t key, ConstBytes record);

// The ordered form of a key in the caller's form (raw.size() must be the
// key's length).
std::string OrderedKey(const FileSpec& file_spec, size_t key, ConstBytes raw);

// The ordered form of key `key` of a record.
std::string OrderedRecordKey(const FileSpec& file_spec, size_t key, ConstBytes record);

}  // namespace records
