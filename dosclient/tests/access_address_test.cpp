// Address books, groups and members: the stamp key, the entry's conversion
// rules, the unique keys, the public and private group lists and the
// member files.

#include <gtest/gtest.h>

#include <filesystem>

#include "dosclient/address_book.h"
#include "dosclient/address_groups.h"
#include "dosclient/record_calls.h"
#include "dosclient/tests/client_fixture.h"
#include "platform/fields/record_layout.h"
#include "server/charset.h"

namespace dosclient {
namespace {

using test::Boxes;

class Addresses : public test::ClientTree {
 protected:
  void SetUp() override {
    ClientTree::SetUp();
    std::filesystem::create_directory(Host("Addrbks"));
  }
  std::vector<std::string> Texts(tui::TStringCollection& lines) {
    std::vector<std::string> out;
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Text(i));
    return out;
  }
  std::vector<std::string> Book(const std::string& book) {
    tui::TStringCollection lines;
    EXPECT_TRUE(ListAddresses(root_, book, lines));
    return Texts(lines);
  }
  std::vector<std::string> Groups(int user, bool private_groups) {
    tui::TStringCollection lines;
    EXPECT_TRUE(ListGroups(root_, user, private_groups, lines));
    return Texts(lines);
  }
  std::vector<std::string> Members(const std::string& file) {
    tui::TStringCollection lines;
    EXPECT_TRUE(ListGroupMembers(root_, file, lines));
    return Texts(lines);
  }
  static AddressEntry Entry(std::string name, std::string company) {
    AddressEntry e;
    e.name = std::move(name);
    e.company = std::move(company);
    e.fax_number = "5551234";
    e.street = "Main street 1";
    return e;
  }
};

TEST(RecordStamps, TwoUsersAtTheSameHundredthGetDifferentStamps) {
  dos::DateTime moment{2026, 12, 26, 14, 30, 10, 42, 6};
  const RecordStamp a = MakeRecordStamp(moment, 1);
  const RecordStamp b = MakeRecordStamp(moment, 2);
  EXPECT_NE(a, b);
  EXPECT_EQ(records::Le32(a, 0), dos::PackDateTime(moment));
  EXPECT_EQ(a[4], 42);
  EXPECT_EQ(records::Le16(b, 5), 2);
  EXPECT_EQ(a[7], 0);
}

TEST(AddressRecords, ConversionRulesByField) {
  AddressEntry e;
  e.name = "J\xA0n ";           // code page 861 a-acute, a trailing blank
  e.company = "\x8C" "co";      // code page 861 eth
  e.telex_number = "T\xA0";     // stored as typed, shown converted
  e.fax_number = "\xA0" "1";    // as typed both ways
  e.city = "Reykjav\xA1k";      // code page 861 i-acute
  std::vector<uint8_t> record(kAddressRecordLength, 0xEE);
  EncodeAddress(e, record, true);
  records::ConstBytes r(record);
  EXPECT_EQ(records::GetText(r, kAddressName), "J\xE1n");
  EXPECT_EQ(records::GetText(r, kAddressCompany), "\xF0" "co");
  EXPECT_EQ(records::GetText(r, kAddressTelexNumber), "T\xA0");
  EXPECT_EQ(records::GetText(r, kAddressFaxNumber), "\xA0" "1");
  EXPECT_EQ(records::GetText(r, kAddressCity), "Reykjav\xED" "k");
  for (size_t i = 416; i < kAddressRecordLength; ++i) ASSERT_EQ(record[i], 0) << i;
  const AddressEntry back = DecodeAddress(r);
  EXPECT_EQ(back.name, "J\xA0n");
  EXPECT_EQ(back.company, e.company);
  EXPECT_EQ(back.city, e.city);
  EXPECT_EQ(back.fax_number, e.fax_number);
  // The telex number was stored as typed: shown after conversion of those bytes.
  EXPECT_EQ(back.telex_number, server::ToDosText("T\xA0"));
}

TEST_F(Addresses, EntriesInsertFindUpdateDeleteAndTheUniqueName) {
  AddressEntry anna = Entry("Anna", "Velmira");
  ASSERT_TRUE(InsertAddress(root_, "Phone.dat", 1, anna));
  AddressEntry again = Entry("Anna", "Velmira");
  EXPECT_FALSE(InsertAddress(root_, "Phone.dat", 1, again));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"This Name already exist"});
  AddressEntry other = Entry("Anna", "Other firm");
  ASSERT_TRUE(InsertAddress(root_, "Phone.dat", 2, other));
  std::vector<std::string> lines = Book("Phone.dat");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 128u);
  EXPECT_EQ(lines[0].substr(0, 4), "Anna");
  EXPECT_EQ(lines[0].substr(32, 10), "Other firm");
  EXPECT_EQ(lines[0].substr(69, 7), "5551234");
  EXPECT_EQ(StampOfLine(lines[0], 120), other.stamp);

  AddressEntry found;
  found.stamp = anna.stamp;
  ASSERT_TRUE(FindAddress(root_, "Phone.dat", found));
  EXPECT_EQ(found, anna);
  found.comment = "Prefers mornings";
  ASSERT_TRUE(UpdateAddress(root_, "Phone.dat", found));
  AddressEntry reread;
  reread.stamp = anna.stamp;
  ASSERT_TRUE(FindAddress(root_, "Phone.dat", reread));
  EXPECT_EQ(reread.comment, "Prefers mornings");
  ASSERT_TRUE(DeleteAddress(root_, "Phone.dat", anna));
  EXPECT_EQ(Book("Phone.dat").size(), 1u);
  Boxes().clear();
  EXPECT_FALSE(DeleteAddress(root_, "Phone.dat", anna));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Seek PBook:4"});
  EXPECT_TRUE(Book("Anna.Dat").empty());  // a private book of its own
}

TEST_F(Addresses, OneUsersEntriesWithinOneHundredthAllGoIn) {
  // Inserted back to back, many share a moment: the stamp moves on, the
  // names are no clash.
  for (int k = 0; k < 20; ++k) {
    AddressEntry e = Entry("Name " + std::to_string(k), "Firm");
    ASSERT_TRUE(InsertAddress(root_, "Phone.dat", 1, e)) << k;
  }
  EXPECT_EQ(Book("Phone.dat").size(), 20u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Addresses, PublicAndPrivateGroupLists) {
  std::string pub = "Customers   ";
  ASSERT_TRUE(InsertGroup(root_, 1, pub, false));
  std::string mine = "Family";
  ASSERT_TRUE(InsertGroup(root_, 1, mine, true));
  std::string bert_pub = "Suppliers";
  ASSERT_TRUE(InsertGroup(root_, 2, bert_pub, false));
  std::string bert_private = "Bert only";
  ASSERT_TRUE(InsertGroup(root_, 2, bert_private, true));
  EXPECT_EQ(pub.size(), 48u);
  const std::vector<std::string> public_lines = Groups(1, false);
  ASSERT_EQ(public_lines.size(), 2u);
  EXPECT_EQ(public_lines[0].substr(0, 10), "Customers ");  // stored without the blanks
  EXPECT_EQ(public_lines[1].substr(0, 9), "Suppliers");
  EXPECT_EQ(Groups(1, true), std::vector<std::string>{mine});
  EXPECT_EQ(Groups(2, true), std::vector<std::string>{bert_private});

  const std::string file = FindGroupFile(root_, StampOfLine(mine, 40));
  ASSERT_EQ(file.size(), 12u);
  EXPECT_EQ(file.substr(8, 2), ".P");
  EXPECT_TRUE(std::filesystem::exists(Host("Addrbks/" + file)));
  EXPECT_TRUE(Members(file).empty());
  ASSERT_TRUE(DeleteGroup(root_, StampOfLine(mine, 40)));
  EXPECT_FALSE(std::filesystem::exists(Host("Addrbks/" + file)));
  EXPECT_TRUE(Groups(1, true).empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(Addresses, MembersFromLinesAndTheirUniqueNameAndCompany) {
  std::string group = "Friends";
  ASSERT_TRUE(InsertGroup(root_, 1, group, false));
  const std::string file = FindGroupFile(root_, StampOfLine(group, 40));
  AddressEntry carla = Entry("Carla \xA0", "Firm");
  carla.fax_number = "0044 123 456";
  AddressEntry dora = Entry("Dora", "Firm");
  ASSERT_TRUE(InsertAddress(root_, "Phone.dat", 1, carla));
  ASSERT_TRUE(InsertAddress(root_, "Phone.dat", 1, dora));
  const std::vector<std::string> book = Book("Phone.dat");
  records::PositionBlock block{};
  ASSERT_TRUE(OpenGroupMembers(block, root_, file));
  for (const std::string& line : book) {
    std::vector<uint8_t> member = MemberFromLine(line);
    ASSERT_TRUE(InsertGroupMember(block, 1, member));
  }
  std::vector<uint8_t> twin = MemberFromLine(book[0]);
  Boxes().clear();
  EXPECT_FALSE(InsertGroupMember(block, 1, twin));  // refused by key 1, not repeated without end
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Add:5"});
  // The stamp keeps DOS time's two-second steps and the hundredths, so two
  // members stamped within one step may sort either way: Carla is looked
  // for, not expected first.
  std::vector<uint8_t> member, first;
  ASSERT_TRUE(FirstGroupMember(block, first));
  ASSERT_TRUE(NextGroupMember(block, member));
  EXPECT_FALSE(NextGroupMember(block, member));
  if (records::GetText(first, kMemberName) != "Dora") member = first;
  EXPECT_EQ(records::GetText(member, kMemberName), "Carla \xE1");  // ISO 8859-1 in the file
  EXPECT_EQ(records::GetText(member, kMemberFaxNumber), "0044 123 456");
  ASSERT_TRUE(CloseGroupMembers(block));
  const std::vector<std::string> members = Members(file);
  ASSERT_EQ(members.size(), 2u);
  const size_t carla_row = members[0].rfind("0044 123 456", std::string::npos) != std::string::npos ? 0 : 1;
  const size_t carla_line = book[0].find("0044 123 456") != std::string::npos ? 0 : 1;
  EXPECT_EQ(members[carla_row], book[carla_line].substr(0, 69) + "0044 123 456 ");  // shown in code page 861, no stamp
  ASSERT_TRUE(ResetGroupMembers(root_, file));
  EXPECT_TRUE(Members(file).empty());
}

TEST_F(Addresses, MemberFileNamesFromRecordsStayInsideTheBooks) {
  WriteHost("INI/keep.dat", "keep");
  records::PositionBlock block{};
  EXPECT_FALSE(OpenGroupMembers(block, root_, "..\\INI\\keep.dat"));
  EXPECT_FALSE(ResetGroupMembers(root_, "..\\INI\\keep.dat"));
  EXPECT_EQ(ReadHost("INI/keep.dat"), "keep");
}

}  // namespace
}  // namespace dosclient
