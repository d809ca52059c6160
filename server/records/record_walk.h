// Every record of a record file in the order of one key, for programs that
// show or check a whole file (the tree tool, velmira-fax, tests).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace records {

// Opens the file (DOS path, read-only, with the owner name given: none for
// files without one), reads it by key_number from the first record to the
// last with Get First / Get Next, and closes it. An unreadable file gives no
// records.
std::vector<std::vector<uint8_t>> ReadAllRecords(std::string_view dos_path, uint16_t record_length,
                                                 int16_t key_number = 0, std::string_view owner = {});

}  // namespace records
