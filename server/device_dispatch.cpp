#include "server/device_dispatch.h"

namespace server {

bool DevicePresent() { return false; }

}  // namespace server
