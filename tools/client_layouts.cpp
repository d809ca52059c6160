#include "tools/client_layouts.h"

#include <span>
#include <string>

#include "dosclient/address_book.h"
#include "dosclient/address_groups.h"
#include "dosclient/folders.h"

namespace tools {
namespace {

TableLayout Layout(std::string name, std::string file_name, uint32_t length, std::span<const records::Field> fields,
                   std::initializer_list<uint32_t> secret_offsets = {}) {
  TableLayout layout{std::move(name), std::move(file_name), length, {}};
  for (const records::Field& field : fields) {
    TableField f{std::string(field.name), field.offset, field.width, field.type};
    if (field.name == std::string_view("member")) f.name += std::to_string((field.offset - 60) / 9 + 1);
    for (uint32_t offset : secret_offsets) f.secret = f.secret || offset == field.offset;
    layout.fields.push_back(f);
  }
  return layout;
}

}  // namespace

std::vector<TableLayout> ClientLayouts() {
  using namespace dosclient;
  return {
      // Folder passwords are shown hidden, as the users' are.
      Layout("FolderRecord", "", kFolderRecordLength, kFolderRecordFields, {kFolderPassword.offset}),
      Layout("SharedFolderRecord", "GCABINET.DAT", kSharedFolderRecordLength, kSharedFolderFields,
             {kSharedPassword.offset}),
      Layout("AddressRecord", "PHONE.DAT", kAddressRecordLength, kAddressRecordFields),
      Layout("GroupRecord", "GROUPS.DAT", kGroupRecordLength, kGroupRecordFields),
      Layout("GroupMemberRecord", "", kMemberRecordLength, kMemberRecordFields),
  };
}

}  // namespace tools
