// What the client writes, read back through the tree tool's dump: address
// books, groups, members and folder lists, byte for byte.

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <filesystem>
#include <sstream>

#include "dosclient/address_book.h"
#include "dosclient/address_groups.h"
#include "dosclient/folders.h"
#include "dosclient/record_calls.h"
#include "dosclient/tests/client_fixture.h"
#include "server/charset.h"

namespace dosclient {
namespace {

class ThroughTheTool : public test::ClientTree {
 protected:
  void SetUp() override {
    ClientTree::SetUp();
    std::filesystem::create_directory(Host("Addrbks"));
    std::filesystem::create_directory(Host("Folders"));
  }
  std::string Dump(const std::string& relative, const std::string& layout = "") {
    const std::string command = std::string("'") + VELMIRA_BIN + "/velmira-tree' dump '" + Host(relative) + "' " +
                                layout + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << out;
    return out;
  }
  // True when a field line of the dump shows name with value.
  static bool Shows(const std::string& dump, const std::string& name, const std::string& value) {
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string offset, width, field;
      if (!(words >> offset >> width >> field) || field != name) continue;
      std::string rest;
      std::getline(words, rest);
      if (rest.substr(rest.find_first_not_of(' ')) == value) return true;
    }
    return false;
  }
  // The records of a hexadecimal dump.
  static std::vector<std::vector<uint8_t>> HexRecords(const std::string& dump) {
    std::vector<std::vector<uint8_t>> records;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("record ", 0) == 0) {
        records.emplace_back();
      } else if (!records.empty() && line.size() > 56 && line[0] == ' ' && line[6] == ' ') {
        std::istringstream bytes(line.substr(8, 48));
        std::string hex;
        while (bytes >> hex) records.back().push_back(static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
      }
    }
    return records;
  }
};

TEST_F(ThroughTheTool, AddressBooksAndGroupsReadBackByteForByte) {
  AddressEntry entry;
  entry.name = "J\xA0n \x8C" "or";   // code page 861 letters as typed
  entry.company = "Fisk\xA1";
  entry.fax_number = "0354 555 1234";
  entry.city = "Reykjav\xA1k";
  entry.telex_number = "TX\xA0";
  ASSERT_TRUE(InsertAddress(root_, "Anna.Dat", 1, entry));
  std::vector<uint8_t> expected(kAddressRecordLength, 0);
  EncodeAddress(entry, expected, true);
  const std::vector<std::vector<uint8_t>> book = HexRecords(Dump("Addrbks/Anna.Dat", "hex"));
  ASSERT_EQ(book.size(), 1u);
  EXPECT_EQ(book[0], expected);
  // By the layout, the texts as stored: ISO 8859-1 letters.
  const std::string fields = Dump("Addrbks/Anna.Dat", "AddressRecord");
  EXPECT_TRUE(Shows(fields, "name", "\"J\xE1n \xF0or\"")) << fields;
  EXPECT_TRUE(Shows(fields, "city", "\"Reykjav\xEDk\""));
  EXPECT_TRUE(Shows(fields, "telex_number", "\"TX\xA0\""));
  // The client shows them in code page 861 again.
  tui::TStringCollection lines;
  ASSERT_TRUE(ListAddresses(root_, "Anna.Dat", lines));
  EXPECT_EQ(lines.Text(0).substr(0, entry.name.size()), entry.name);

  std::string group = "Vinir \xA0";
  ASSERT_TRUE(InsertGroup(root_, 1, group, true));
  const std::string groups = Dump("Addrbks/Groups.Dat");
  EXPECT_NE(groups.find("GroupRecord"), std::string::npos);
  EXPECT_TRUE(Shows(groups, "group_name", "\"Vinir \xE1\"")) << groups;
  EXPECT_TRUE(Shows(groups, "owner_number", "1"));
  EXPECT_TRUE(Shows(groups, "private_group", "1"));
  const std::string file = FindGroupFile(root_, StampOfLine(group, 40));
  records::PositionBlock block{};
  ASSERT_TRUE(OpenGroupMembers(block, root_, file));
  std::vector<uint8_t> member = MemberFromLine(lines.Text(0));
  ASSERT_TRUE(InsertGroupMember(block, 1, member));
  ASSERT_TRUE(CloseGroupMembers(block));
  const std::vector<std::vector<uint8_t>> members = HexRecords(Dump("Addrbks/" + file, "hex"));
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0], member);
  const std::string member_fields = Dump("Addrbks/" + file, "GroupMemberRecord");
  EXPECT_TRUE(Shows(member_fields, "company", "\"Fisk\xED\"")) << member_fields;
  EXPECT_TRUE(Shows(member_fields, "fax_number", "\"0354 555 1234\""));
}

TEST_F(ThroughTheTool, FolderListsWithTheirPasswordsHidden) {
  CreateDefaultFolders(root_, "Anna", 1);
  const std::string id = AddFolder(root_, "Anna", 1, "Sk\xA0l");
  ASSERT_TRUE(ChangePrivateFolder(root_, "Anna", PrivateFolder{id, "Sk\xA0l", "secret", 0}));
  const std::string list = Dump("Cabinets/Anna.DAT", "FolderRecord");
  EXPECT_TRUE(Shows(list, "folder_id", "\"00103000\"")) << list;
  EXPECT_TRUE(Shows(list, "folder_name", "\"Sk\xE1l\""));
  EXPECT_EQ(list.find("secret"), std::string::npos);
  EXPECT_TRUE(Shows(list, "password", "(hidden)"));
  EXPECT_TRUE(Shows(list, "attributes", "61695"));
  ASSERT_TRUE(ShareFolder(root_, "Anna", id));
  const std::string shared = Dump("Cabinets/GCabinet.DAT");
  EXPECT_NE(shared.find("SharedFolderRecord"), std::string::npos) << shared;
  EXPECT_TRUE(Shows(shared, "owner", "\"Anna\""));
  EXPECT_EQ(shared.find("secret"), std::string::npos);
}

TEST_F(ThroughTheTool, TheTreeDescriptionMakesFoldersBooksAndGroups) {
  WriteHost("tree.desc",
            "user Anna\n  number 1\n  folder Projects\n  shared_folder \"Team room\" Bert\n"
            "  address public \"Carla \xA0\" Firm 5551002\n  address public Dora Firm 5551003\n"
            "  address private Eva Home 5551004\n"
            "  group public Friends \"Carla \xA0\" Dora\n  group private Family Eva\n"
            "user Bert\n  number 2\n");
  const std::string command = std::string("'") + VELMIRA_BIN + "/velmira-tree' make '" + host_ + "' '" +
                              Host("tree.desc") + "' 2>&1";
  ASSERT_EQ(system(command.c_str()), 0);
  tui::TStringCollection anna;
  ASSERT_TRUE(ListFolders(root_, "Anna", anna, false));
  ASSERT_EQ(anna.Count(), 3);
  EXPECT_EQ(anna.Text(0).substr(0, 14), "-<s>-Team room");
  EXPECT_EQ(anna.Text(1).substr(0, 7), "Default");
  EXPECT_EQ(anna.Text(2).substr(0, 8), "Projects");
  EXPECT_TRUE(std::filesystem::exists(Host("Folders/" + FolderIdOfLine(anna.Text(2)) + ".DAT")));
  tui::TStringCollection bert;
  ASSERT_TRUE(ListFolders(root_, "Bert", bert, false));
  EXPECT_EQ(bert.Count(), 2);  // Default and the shared one
  EXPECT_TRUE(Shows(Dump("Addrbks/Phone.dat", "AddressRecord"), "name", "\"Carla \xE1\""));
  tui::TStringCollection groups;
  ASSERT_TRUE(ListGroups(root_, 1, false, groups));
  ASSERT_EQ(groups.Count(), 1);
  tui::TStringCollection members;
  ASSERT_TRUE(ListGroupMembers(root_, FindGroupFile(root_, StampOfLine(groups.Text(0), 40)), members));
  ASSERT_EQ(members.Count(), 2);
  EXPECT_EQ(members.Text(0).substr(0, 7), "Carla \xA0");
  tui::TStringCollection family;
  ASSERT_TRUE(ListGroups(root_, 1, true, family));
  ASSERT_EQ(family.Count(), 1);
  EXPECT_EQ(family.Text(0).substr(0, 6), "Family");

  WriteHost("bad.desc", "user Carl\n  group public\n");
  const std::string bad = std::string("'") + VELMIRA_BIN + "/velmira-tree' make '" + host_ + "' '" +
                          Host("bad.desc") + "' 2>/dev/null";
  EXPECT_NE(system(bad.c_str()), 0);
}

}  // namespace
}  // namespace dosclient
