// The cover page templates of the tree: the names of INI\*.CVR and
// INI\*.CAS, for the cover page pickers.
#pragma once

#include <string_view>

#include "platform/tui/objects.h"

namespace dosclient {

// Inserts every INI\*.CVR name, then every INI\*.CAS name (8.3, no path)
// into names (a sorted collection, so each shows once, in text order).
// When the framework reports low memory, "Low Memory " is shown once and
// the listing ends; the answer is then true (stopped).
bool ListCoverPages(std::string_view root, tui::TStringCollection& names);

}  // namespace dosclient
