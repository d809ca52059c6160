// Transmission, reception and cover page reports, printed on the current
// line's printer port in its print mode (text for PCL, PostScript for
// PostScript printers).
//
// The reports are not built yet: they print nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace server {

// The data of one printed report, filled by the caller. Texts up to 255.
struct ReportData {
  std::string from;
  std::string recipient;
  std::string company;
  std::string subject;
  std::string fax_number;
  int16_t pages = 0;
  std::string quality;  // "Fine" for a sent fax; not printed
  std::string date;
  std::string time;
  int16_t retries = 0;
  int16_t hours = 0;
  int16_t minutes = 0;
  int16_t seconds = 0;
  std::string cover_page;
  std::string remote_id;
  std::string cover_text_file;
  std::array<std::string, 5> attachments;
  std::string folder;
  std::string job_number;
};

// The transmission report (kind "O") or the reception report (any other
// kind letter).
void TransmissionReport(const ReportData& data, char kind);

// The cover page report (text printers only).
void CoverPageReport(const ReportData& data);

}  // namespace server
