// The layouts of the DOS client's record files for the tree tool's dump:
// the folder lists (a user's Cabinets\<user>.DAT and Cabinets\GCabinet.DAT),
// the address books (Addrbks\Phone.dat and the private <user>.Dat), the
// groups (Addrbks\Groups.Dat) and the group member files.
#pragma once

#include <vector>

#include "tools/record_table.h"

namespace tools {

std::vector<TableLayout> ClientLayouts();

}  // namespace tools
