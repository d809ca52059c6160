#include "server/kill_points.h"

#include <cstdlib>
#include <string>

#include "platform/dos/dos_env.h"

namespace server {
namespace {

struct Target {
  bool read = false;
  std::string name;
  long at = 1;
  long reached = 0;
};

Target& Wanted() {
  static Target target;
  if (!target.read) {
    target.read = true;
    const std::string value = dos::GetEnv("VELMIRA_KILL_POINT");
    const size_t colon = value.find(':');
    target.name = value.substr(0, colon);
    if (colon != std::string::npos) target.at = std::max(1L, std::strtol(value.c_str() + colon + 1, nullptr, 10));
  }
  return target;
}

}  // namespace

void KillPoint(std::string_view name) {
  Target& target = Wanted();
  if (target.name.empty() || target.name != name) return;
  if (++target.reached >= target.at) std::_Exit(137);
}

}  // namespace server
