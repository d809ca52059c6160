#include "server/records/record_walk.h"

#include <algorithm>

#include "server/records/record_manager.h"

namespace records {

std::vector<std::vector<uint8_t>> ReadAllRecords(std::string_view dos_path, uint16_t record_length,
                                                 int16_t key_number, std::string_view owner) {
  constexpr uint16_t kKeyLength = 256;
  std::vector<std::vector<uint8_t>> out;
  PositionBlock block{};
  std::vector<uint8_t> key(kKeyLength, 0);
  std::copy_n(dos_path.begin(), std::min<size_t>(dos_path.size(), kKeyLength - 1), key.begin());
  std::vector<uint8_t> data(std::max<size_t>(record_length, owner.size() + 1), 0);
  std::copy(owner.begin(), owner.end(), data.begin());
  uint16_t length = static_cast<uint16_t>(owner.empty() ? record_length : owner.size() + 1);
  if (RecordManagerCall(kOpOpen, block, data.data(), length, key.data(), owner.empty() ? 0 : kOpenReadOnly,
                        kKeyLength) != kSuccess)
    return out;
  data.resize(record_length);
  for (uint16_t op = kOpGetFirst;; op = kOpGetNext) {
    length = record_length;
    if (RecordManagerCall(op, block, data.data(), length, key.data(), key_number, kKeyLength) != kSuccess) break;
    out.emplace_back(data.begin(), data.begin() + std::min(length, record_length));
  }
  length = 0;
  RecordManagerCall(kOpClose, block, data.data(), length, key.data(), 0, kKeyLength);
  return out;
}

}  // namespace records
