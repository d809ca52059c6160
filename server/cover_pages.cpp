#include "server/cover_pages.h"

namespace server {

CoverFields& CurrentCoverFields() {
  static CoverFields fields;
  return fields;
}

std::string MakeTextCover() { return {}; }

std::string MakeCasCover(std::string_view) { return {}; }

}  // namespace server
