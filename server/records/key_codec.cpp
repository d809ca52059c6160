#include "server/records/key_codec.h"

namespace records {
namespace {

void AppendSegment(const FileSpec& file_spec, const KeySegment& s, const uint8_t* in, std::string& out) {
  size_t start = out.size();
  size_t n = s.length;
  switch (s.type) {
    case kTypeInteger:
    case kTypeUnsigned:
      for (size_t i = 0; i < n; ++i) out.push_back(static_cast<char>(in[n - 1 - i]));
      if (s.type == kTypeInteger) out[start] = static_cast<char>(out[start] ^ 0x80);
      break;
    case kTypeDate:
      out.push_back(static_cast<char>(in[3]));
      out.push_back(static_cast<char>(in[2]));
      out.push_back(static_cast<char>(in[1]));
      out.push_back(static_cast<char>(in[0]));
      break;
    default: {
      bool zstring = s.type == kTypeZString;
      bool collate = s.flags & kKeyCollating;
      size_t i = 0;
      for (; i < n && !(zstring && in[i] == 0); ++i)
        out.push_back(static_cast<char>(collate ? file_spec.collating[in[i]] : in[i]));
      out.append(n - i, '\0');
      break;
    }
  }
  if (s.flags & kKeyDescending)
    for (size_t i = start; i < out.size(); ++i) out[i] = static_cast<char>(~out[i]);
}

}  // namespace

std::vector<uint8_t> ExtractKey(const FileSpec& file_spec, size_t key, ConstBytes record) {
  std::vector<uint8_t> raw;
  for (const KeySegment& s : file_spec.keys[key].segments) {
    const uint8_t* p = record.data() + s.position - 1;
    raw.insert(raw.end(), p, p + s.length);
  }
  return raw;
}

std::string OrderedKey(const FileSpec& file_spec, size_t key, ConstBytes raw) {
  std::string out;
  out.reserve(raw.size());
  size_t offset = 0;
  for (const KeySegment& s : file_spec.keys[key].segments) {
    AppendSegment(file_spec, s, raw.data() + offset, out);
    offset += s.length;
  }
  return out;
}

std::string OrderedRecordKey(const FileSpec& file_spec, size_t key, ConstBytes record) {
  std::string out;
  for (const KeySegment& s : file_spec.keys[key].segments)
    AppendSegment(file_spec, s, record.data() + s.position - 1, out);
  return out;
}

}  // namespace records
