#include "server/records/document_record.h"

#include "platform/dos/drives.h"

namespace records {

FileSpec DocumentFileSpec() {
  FileSpec file_spec;
  file_spec.record_length = kDocumentRecordLength;
  file_spec.page_size = 2048;
  Key name;
  name.segments = {{1, 13, kKeyExtendedType, kTypeZString}};
  file_spec.keys = {name};
  return file_spec;
}

std::string DocumentName(std::string_view first_page, int page) {
  if (page < 1 || page > 999 || first_page.size() < 8 || !dos::IsPlainName(first_page)) return {};
  const std::string k = std::to_string(page);
  std::string name = std::string(first_page.substr(0, 5)) + std::string(3 - k.size(), '0') + k +
                     std::string(first_page.substr(8));
  return dos::IsPlainName(name) ? name : std::string();
}

}  // namespace records
