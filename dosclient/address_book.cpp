#include "dosclient/address_book.h"

#include "dosclient/client_state.h"
#include "dosclient/collating_table.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "server/records/create_spec.h"

namespace dosclient {

std::vector<uint8_t> AddressBookSpec() {
  records::FileSpec spec;
  spec.record_length = kAddressRecordLength;
  spec.page_size = 2048;
  records::Key stamp;
  stamp.modifiable = true;
  stamp.segments = {{1, 8, records::kKeyExtendedType | records::kKeyModifiable, records::kTypeInteger}};
  records::Key name;
  name.modifiable = true;
  name.segments = {{9, 67, records::kKeyExtendedType | records::kKeyModifiable | records::kKeyCollating,
                    records::kTypeString}};
  records::Key company;
  company.duplicates = true;
  company.modifiable = true;
  company.segments = {{42, 33,
                       records::kKeyExtendedType | records::kKeyModifiable | records::kKeyDuplicates |
                           records::kKeyCollating,
                       records::kTypeZString}};
  spec.keys = {stamp, name, company};
  std::vector<uint8_t> bytes = records::EncodeCreateSpec(spec);
  const CollatingTable& table = SortTable();
  bytes.insert(bytes.end(), table.begin(), table.end());
  return bytes;
}

std::string AddressBookPath(std::string_view root, std::string_view book) {
  return std::string(root) + "Addrbks\\" + std::string(book);
}

bool OpenAddressBook(records::PositionBlock& block, std::string_view root, std::string_view book) {
  return OpenOrCreate(block, AddressBookPath(root, book), 0, AddressBookSpec(), "AddressBOOK OPEN",
                      "AddressBook Create", "AddressBook OPEN 3");
}

bool CheckAddressBook(std::string_view root, std::string_view book) {
  Client().address_book = std::string(book);
  records::PositionBlock block{};
  if (!OpenAddressBook(block, root, book)) return false;
  // The statistics: the file description, the record length first; the
  // buffer holds the keys and the collating table too.
  std::vector<uint8_t> stat(1024, 0);
  KeyBytes key;
  const uint16_t status = RecordCall(records::kOpStat, block, stat.data(), static_cast<uint16_t>(stat.size()), key);
  const bool good = !ShowRecordStatus("Check Status Pbook", status) && records::Le16(stat, 0) == kAddressRecordLength;
  CloseRecordFile(block, "Close Addressbook");
  return good;
}

}  // namespace dosclient
