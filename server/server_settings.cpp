#include "server/server_settings.h"

namespace server {

ServerSettings& Settings() {
  static ServerSettings settings;
  return settings;
}

}  // namespace server
