// The alternate collating sequence INI\SORT.TBL: its first 266 bytes, held
// for the run and copied whole behind the key specifications of the files
// the client creates with alternate-collating keys. The client does not
// interpret it; the table stays all zero when the file is missing. Its
// writer is outside the system.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace dosclient {

inline constexpr size_t kCollatingTableSize = 266;
using CollatingTable = std::array<uint8_t, kCollatingTableSize>;

// The table of this run: what LoadSortTable read, else all zero.
const CollatingTable& SortTable();

// Reads up to 266 bytes of root + "INI\SORT.TBL" into the table of the run
// (the rest zero); a missing file is silent and leaves it zero.
void LoadSortTable(std::string_view root);

}  // namespace dosclient
