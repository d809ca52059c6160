#include "dosclient/collating_table.h"

#include <string>

#include "platform/dos/dos_file.h"

namespace dosclient {
namespace {

CollatingTable g_sort_table{};

}  // namespace

const CollatingTable& SortTable() { return g_sort_table; }

void LoadSortTable(std::string_view root) {
  g_sort_table.fill(0);
  std::string path(root);
  path += "INI\\";
  path += "SORT.TBL";
  dos::Handle handle = 0;
  if (dos::Open(path, dos::kRead, handle) != dos::kOk) return;
  uint16_t read = 0;
  if (dos::Read(handle, g_sort_table.data(), kCollatingTableSize, read) != dos::kOk) g_sort_table.fill(0);
  dos::Close(handle);
}

}  // namespace dosclient
