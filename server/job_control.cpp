#include "server/job_control.h"

namespace server {

void ReadJobFiles() {}

bool FindMailRec(std::string_view, int) { return false; }

std::string MailFirstAddress() { return {}; }

bool WriteStatusBack(const DeviceResult&, const records::EventForm&, int) { return false; }

}  // namespace server
