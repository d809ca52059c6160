#include "server/job_files.h"

#include <cstdio>
#include <functional>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/text_file.h"
#include "server/console.h"
#include "server/counter_error.h"
#include "server/server_settings.h"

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

}  // namespace server
