#include "dosclient/record_calls.h"

#include <algorithm>
#include <cstring>

#include "dosclient/record_status.h"

namespace dosclient {

KeyBytes::KeyBytes(std::string_view text) {
  std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size() - 1));
}

uint16_t RecordCall(uint16_t operation, records::PositionBlock& block, void* data, uint16_t length,
                    KeyBytes& key, int16_t key_number) {
  return records::RecordManagerCall(operation, block, data, length, key.bytes.data(), key_number);
}

bool OpenOrCreate(records::PositionBlock& block, std::string_view path, uint16_t data_length,
                  const std::vector<uint8_t>& file_spec, std::string_view open_label,
                  std::string_view create_label, std::string_view reopen_label) {
  std::vector<uint8_t> data(std::max<size_t>(data_length, 1), 0);
  KeyBytes key(path);
  uint16_t status = RecordCall(records::kOpOpen, block, data.data(), data_length, key, records::kOpenNormal);
  if (status == records::kSuccess) return true;
  if (status != records::kFileNotFound) {
    ShowRecordStatus(open_label, status);
    return false;
  }
  std::vector<uint8_t> description = file_spec;
  KeyBytes create_key(path);
  status = RecordCall(records::kOpCreate, block, description.data(), static_cast<uint16_t>(description.size()), create_key, 0);
  if (ShowRecordStatus(create_label, status)) return false;
  KeyBytes reopen_key(path);
  status = RecordCall(records::kOpOpen, block, data.data(), data_length, reopen_key, records::kOpenNormal);
  return !ShowRecordStatus(reopen_label, status);
}

void CloseRecordFile(records::PositionBlock& block, std::string_view label) {
  KeyBytes key;
  uint8_t none = 0;
  ShowRecordStatus(label, RecordCall(records::kOpClose, block, &none, 0, key));
}

}  // namespace dosclient
