#include "server/inbound_routing.h"

#include "server/records/filing.h"

namespace server {

void RouteReceived(const ReceivedFax& received, int line) { records::InsertMasterReceive(received, line); }

}  // namespace server
