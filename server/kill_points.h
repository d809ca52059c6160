// Named moments of the server's roads at which a test may stop the program
// as a kill would: VELMIRA_KILL_POINT names one ("finish-filed"), or the
// n-th time it is reached ("finish-filed:3"). The program then ends at once,
// without closing or writing anything more, with exit code 137. Unset, every
// kill point does nothing.
#pragma once

#include <string_view>

namespace server {

void KillPoint(std::string_view name);

}  // namespace server
