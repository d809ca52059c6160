#include "dosclient/cover_pages.h"

#include <string>

#include "dosclient/record_status.h"
#include "platform/dos/dos_file.h"

namespace dosclient {

bool ListCoverPages(std::string_view root, tui::TStringCollection& names) {
  for (const char* pattern : {"*.CVR", "*.CAS"}) {
    dos::FindData found;
    const std::string search = std::string(root) + "INI\\" + pattern;
    for (uint16_t status = dos::FindFirst(search, dos::kAttrArchive, found); status == dos::kOk;
         status = dos::FindNext(found)) {
      if (tui::LowMemory()) {
        WarningBox("Low Memory ");
        return true;
      }
      names.InsertText(found.name);
    }
  }
  return false;
}

}  // namespace dosclient
