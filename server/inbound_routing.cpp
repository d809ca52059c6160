#include "server/inbound_routing.h"

namespace server {

void RouteReceived(const ReceivedFax&, int) {}

}  // namespace server
