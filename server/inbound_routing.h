// Inbound routing: a received fax goes to the users, folders and printers
// that the routing rules name, or is kept as unrouted.
//
// The routing rules are not built yet: every received fax is kept as
// unrouted in "FaxIn\m_receiv.dat" (InsertMasterReceive) with the status
// "Received".
#pragma once

#include "server/device_result.h"

namespace server {

// Routes one fax received on line.
void RouteReceived(const ReceivedFax& received, int line);

}  // namespace server
