#include "server/job_files.h"

#include <cstdio>
#include <functional>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/text_file.h"
#include "server/console.h"
#include "server/counter_error.h"
#include "server/server_settings.h"
#include "server/text_util.h"

namespace server {
namespace {

constexpr int kLastPage = 999;

// Page files handed to a device are read-only; each is made archive-only
// before its delete, the later pages as much as the first, or the first
// refused delete would leave the rest of the document behind.
uint16_t DeletePageFile(const std::string& path) {
  dos::SetAttributes(path, dos::kAttrArchive);
  return dos::Delete(path);
}

}  // namespace

std::string PagePath(std::string_view path, int page) {
  if (path.size() < 7 || page < 1 || page > kLastPage) return {};
  char number[4];
  std::snprintf(number, sizeof number, "%03d", page);
  std::string result(path.substr(0, path.size() - 7));
  result += number;
  result += path.substr(path.size() - 4);
  return result;
}

void RemoveListedFiles(std::string_view list_file, const std::function<bool(const std::string&)>& keep) {
  if (list_file.empty()) return;
  const std::string list_path = Settings().root + std::string(list_file);
  dos::TextFile list;
  list.Assign(list_path);
  if (list.Reset() != 0) return;
  std::string path;
  while (list.ReadLine(path)) {
    if (path.empty() || (keep && keep(path))) continue;
    if (DeletePageFile(path) != 0) continue;
    for (int page = 2; page <= kLastPage; ++page) {
      const std::string next = PagePath(path, page);
      if (next.empty() || DeletePageFile(next) != 0) break;
    }
  }
  list.Close();
  dos::Delete(list_path);
}

void RemoveJobFiles(std::string_view list_file, [[maybe_unused]] int line) { RemoveListedFiles(list_file, nullptr); }

void SetPageAttributes(std::string_view first_page, uint8_t attribute) {
  if (dos::SetAttributes(first_page, attribute) != 0) return;
  for (int page = 2; page <= kLastPage; ++page) {
    const std::string next = PagePath(first_page, page);
    if (next.empty() || dos::SetAttributes(next, attribute) != 0) return;
  }
}

void ReportCopyResult(int result, std::string_view name) {
  if (result == 2) {
    PrintLine("Error:No file " + std::string(name) + " :" + std::to_string(result));
  } else if (result == 3) {
    PrintLine("Fatal Error Local disk is full");
    EndProgram(0);
  }
}

int CopyPageSeries(const std::string& source, const std::string& target, bool report) {
  const size_t source_dot = source.rfind('.');
  const size_t target_dot = target.rfind('.');
  if (source_dot == std::string::npos || source_dot < 2 || target_dot == std::string::npos || target_dot < 3)
    return dos::kFileNotFound;
  int16_t n = 0;
  if (!DecimalValue(source.substr(source_dot - 2, 2), n)) n = 1;
  std::string from = source, to = target;
  for (int k = 1;; ++k) {
    dos::SetAttributes(from, dos::kAttrArchive);
    if (!dos::Exists(from)) return k == 1 ? dos::kFileNotFound : dos::kOk;
    dos::SetAttributes(to, dos::kAttrArchive);
    const uint16_t result = dos::CopyWholeFile(from, to);
    if (result != dos::kOk) {
      if (report) PrintLine("ReWrite Error>" + to + std::to_string(result));
      // A full local disk is result 3, which ends the server.
      return result == dos::kDiskFull ? 3 : result;
    }
    if (k >= 999) return dos::kOk;
    from = source.substr(0, source_dot - 2) + dos::TwoDigits(n + k) + source.substr(source_dot);
    std::string page = std::to_string(k + 1);
    page.insert(0, 3 - page.size(), '0');
    to = target.substr(0, target_dot - 3) + page + target.substr(target_dot);
  }
}

}  // namespace server
