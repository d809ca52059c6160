// Inbound routing: a received fax goes to the users, folders and printers
// that the routing rules name, or is kept as unrouted.
//
// Not built yet: a received fax is handed to nobody.
#pragma once

#include "server/device_result.h"

namespace server {

// Routes one fax received on line.
void RouteReceived(const ReceivedFax& received, int line);

}  // namespace server
