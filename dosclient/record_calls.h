// Small helpers over RecordManagerCall for the client's record files: a
// key buffer holding a path or key bytes, and the open-or-create step.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "server/records/record_manager.h"

namespace dosclient {

// A key buffer of the record manager's 255 bytes, starting with text.
struct KeyBytes {
  std::array<uint8_t, 255> bytes{};
  KeyBytes() = default;
  explicit KeyBytes(std::string_view text);
};

uint16_t RecordCall(uint16_t operation, records::PositionBlock& block, void* data, uint16_t length,
                    KeyBytes& key, int16_t key_number = 0);

// Opens path; when it does not exist (status 12) creates it with file_spec
// and opens it again. Every failing step is shown with its label (the first
// open's status 12 is taken silently). True when the file is open.
bool OpenOrCreate(records::PositionBlock& block, std::string_view path, uint16_t data_length,
                  const std::vector<uint8_t>& file_spec, std::string_view open_label,
                  std::string_view create_label, std::string_view reopen_label);

// Closes the file; a failure is shown with label.
void CloseRecordFile(records::PositionBlock& block, std::string_view label);

}  // namespace dosclient
