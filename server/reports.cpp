#include "server/reports.h"

namespace server {

void TransmissionReport(const ReportData&, char) {}

void CoverPageReport(const ReportData&) {}

}  // namespace server
