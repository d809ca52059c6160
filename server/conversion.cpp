#include "server/conversion.h"

namespace server {

bool MakeConvert(std::string_view, int16_t, bool, int16_t&, std::string&) { return false; }

}  // namespace server
