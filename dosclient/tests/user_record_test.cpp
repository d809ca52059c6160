// UserRecord layout and the client's access to USERS.DAT.

#include <gtest/gtest.h>

#include <cstring>

#include "dosclient/tests/client_fixture.h"
#include "dosclient/user_record.h"
#include "server/records/create_spec.h"

namespace dosclient::test {
namespace {

// Bytes written at the documented offsets, independent of the field table.
struct RawRecord {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(457, 0);
  RawRecord& Text(size_t offset, const std::string& text) {
    std::memcpy(bytes.data() + offset, text.data(), text.size());
    return *this;
  }
  RawRecord& Word(size_t offset, int value) {
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
    return *this;
  }
  RawRecord& Byte(size_t offset, uint8_t value) {
    bytes[offset] = value;
    return *this;
  }
};

struct RoundTrip {
  const char* name;
  UserRecord user;
  RawRecord raw;
};

std::vector<RoundTrip> RoundTrips() {
  std::vector<RoundTrip> cases;

  UserRecord plain;
  plain.user_id = "Anna";
  plain.server_text = "server";
  plain.user_name = "Anna J\xF3nsd\xF3ttir";  // ISO 8859-1
  plain.password = "s3cret";
  plain.cover_page = "COVER.VCP";
  plain.default_phonebook = 1;
  plain.words = {1, -2, 3, 0x7FFF, -32768};
  plain.queue_level = 2;
  plain.barred_prefix = "00";
  plain.user_number = 0xFFF;
  plain.routing_id = "R12";
  plain.inbound_mail = 1;
  plain.rest[0] = 0xAB;
  plain.rest[253] = 0xCD;
  RawRecord plain_raw;
  plain_raw.Text(0, "Anna").Text(21, "server").Text(102, "Anna J\xF3nsd\xF3ttir").Text(135, "s3cret")
      .Text(144, "COVER.VCP").Word(157, 1).Word(159, 1).Word(161, -2).Word(163, 3).Word(165, 0x7FFF)
      .Word(167, -32768).Word(169, 2).Text(171, "00").Word(179, 0xFFF).Text(181, "R12").Byte(202, 1)
      .Byte(203, 0xAB).Byte(456, 0xCD);
  cases.push_back({"plain", plain, plain_raw});

  UserRecord full;
  full.user_id = std::string(20, 'U');
  full.server_text = std::string(80, '\xDE');
  full.user_name = std::string(16, '\xF0') + std::string(16, '\xC6');
  full.password = std::string(8, 'p');
  full.cover_page = "ABCDEFGH.VCP";
  full.barred_prefix = "1234567";
  full.user_number = -1;
  full.queue_level = -7;
  full.routing_id = std::string(20, '\xFE');
  full.inbound_mail = 0xFF;
  full.rest.fill(0xFF);
  RawRecord full_raw;
  full_raw.Text(0, full.user_id).Text(21, full.server_text).Text(102, full.user_name).Text(135, "pppppppp")
      .Text(144, "ABCDEFGH.VCP").Word(169, -7).Text(171, "1234567").Word(179, -1).Text(181, full.routing_id)
      .Byte(202, 0xFF).Text(203, std::string(254, '\xFF'));
  cases.push_back({"maximal texts", full, full_raw});

  cases.push_back({"empty", UserRecord{}, RawRecord{}});
  return cases;
}

TEST(UserRecordLayout, FieldsCoverTheRecord) {
  std::string problem;
  EXPECT_TRUE(records::CheckLayout(kUserRecordFields, kUserRecordLength, &problem)) << problem;
  uint32_t total = 0;
  for (const records::Field& f : kUserRecordFields) total += f.width;
  EXPECT_EQ(total, kUserRecordLength);
}

TEST(UserRecordLayout, ByteExactRoundTrip) {
  for (const RoundTrip& c : RoundTrips()) {
    EXPECT_EQ(EncodeUserRecord(c.user), c.raw.bytes) << c.name;
    EXPECT_EQ(DecodeUserRecord(c.raw.bytes), c.user) << c.name;
  }
}

TEST(UserRecordLayout, LongTextsAreCutToTheirFields) {
  UserRecord user;
  user.user_id = std::string(30, 'x');
  user.password = "123456789";
  user.server_text = "kept";
  std::vector<uint8_t> bytes = EncodeUserRecord(user);
  EXPECT_EQ(bytes[19], 'x');
  EXPECT_EQ(bytes[20], 0);
  EXPECT_EQ(bytes[21], 'k');
  EXPECT_EQ(DecodeUserRecord(bytes).password, "12345678");
  EXPECT_EQ(bytes[144], 0);
}

TEST(UserRecordLayout, TheFileSpecGivesBothKeys) {
  std::vector<uint8_t> file_spec = UserFileSpec();
  ASSERT_EQ(file_spec.size(), 64u);
  // Header and segments at their documented offsets.
  EXPECT_EQ(records::Le16(file_spec, 0), 457);
  EXPECT_EQ(records::Le16(file_spec, 2), 2048);
  EXPECT_EQ(records::Le16(file_spec, 4), 2);
  EXPECT_EQ(records::Le16(file_spec, 10), 0);
  EXPECT_EQ(records::Le16(file_spec, 16), 1);
  EXPECT_EQ(records::Le16(file_spec, 18), 21);
  EXPECT_EQ(records::Le16(file_spec, 20), 0x0100);
  EXPECT_EQ(file_spec[26], 11);
  EXPECT_EQ(records::Le16(file_spec, 32), 182);
  EXPECT_EQ(records::Le16(file_spec, 34), 21);
  EXPECT_EQ(records::Le16(file_spec, 36), 0x0103);
  EXPECT_EQ(file_spec[42], 11);
}

std::vector<uint8_t> PathKey(const std::string& path) {
  std::vector<uint8_t> key(255, 0);
  std::memcpy(key.data(), path.data(), path.size());
  return key;
}

class UserFileTest : public ClientTree {
 protected:
  // Reads the stored record of user_id straight from the record manager.
  std::vector<uint8_t> Stored(const std::string& user_id) {
    records::PositionBlock block{};
    std::vector<uint8_t> data(457, 0), key(255, 0);
    uint16_t length = 457;
    EXPECT_EQ(records::RecordManagerCall(records::kOpOpen, block, data.data(), length,
                                         PathKey(UserFilePath(root_)).data(), 0),
              0);
    std::memcpy(key.data(), user_id.data(), user_id.size());
    length = 457;
    EXPECT_EQ(records::RecordManagerCall(records::kOpGetEqual, block, data.data(), length, key.data(), 0), 0);
    length = 0;
    records::RecordManagerCall(records::kOpClose, block, nullptr, length, key.data(), 0);
    return data;
  }
  UserRecord Stranger(const std::string& user_id, int16_t number) {
    UserRecord u;
    u.user_id = user_id;
    u.user_number = number;
    return u;
  }
};

TEST_F(UserFileTest, ANewInstallationGetsItsUserFileAndFirstUser) {
  ASSERT_TRUE(CheckUserFile(root_));  // creates USERS.DAT with 457-byte records
  records::PositionBlock block{};
  ASSERT_TRUE(OpenUserFile(block, root_));
  std::vector<uint8_t> stat(64, 0), key(255, 0);
  uint16_t length = 64;
  ASSERT_EQ(records::RecordManagerCall(records::kOpStat, block, stat.data(), length, key.data(), 0), 0);
  records::FileSpec file_spec;
  ASSERT_EQ(records::DecodeCreateSpec(stat, file_spec), 0);
  length = 0;
  records::RecordManagerCall(records::kOpClose, block, nullptr, length, key.data(), 0);
  ASSERT_EQ(file_spec.keys.size(), 2u);
  EXPECT_FALSE(file_spec.keys[0].duplicates);
  EXPECT_FALSE(file_spec.keys[0].modifiable);
  EXPECT_EQ(file_spec.keys[1].segments[0].position, 182);
  EXPECT_TRUE(file_spec.keys[1].duplicates);

  UserRecord anna;
  anna.user_id = "Anna";
  anna.user_name = "Anna \xD0\xF3ra";
  anna.queue_level = 9;
  anna.user_number = 77;
  ASSERT_TRUE(SaveUserRecord(root_, anna, true));
  EXPECT_EQ(anna.queue_level, 2);
  EXPECT_EQ(anna.user_number, 1);
  UserRecord stored = DecodeUserRecord(Stored("Anna"));
  EXPECT_EQ(stored.queue_level, 2);
  EXPECT_EQ(stored.user_number, 1);
  EXPECT_EQ(stored.user_name, "Anna \xD0\xF3ra");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UserFileTest, UpdateKeepsWhatTheClientDoesNotOwn) {
  UserRecord other;
  other.user_id = "Bjorn";
  other.server_text = "written by the server";
  other.barred_prefix = "00";
  other.routing_id = "ROUTE7";
  other.queue_level = 5;
  other.user_number = 300;
  other.inbound_mail = 1;
  other.rest.fill(0x5A);
  ASSERT_EQ(InsertUserRecord(root_, other), 0);

  UserRecord signed_in;
  signed_in.user_id = "Bjorn";
  ASSERT_TRUE(LoadUserRecord(root_, signed_in));
  EXPECT_EQ(signed_in, other);

  // Another program changes the record after sign-in.
  other.barred_prefix = "9";
  other.routing_id = "ROUTE8";
  other.queue_level = 6;
  other.user_number = 301;
  std::vector<uint8_t> changed = EncodeUserRecord(other);
  {
    records::PositionBlock block{};
    std::vector<uint8_t> data(457, 0), key(255, 0);
    uint16_t length = 457;
    ASSERT_EQ(records::RecordManagerCall(records::kOpOpen, block, data.data(), length,
                                         PathKey(UserFilePath(root_)).data(), 0), 0);
    std::memcpy(key.data(), "Bjorn", 5);
    length = 457;
    ASSERT_EQ(records::RecordManagerCall(records::kOpGetEqual, block, data.data(), length, key.data(), 0), 0);
    length = 457;
    ASSERT_EQ(records::RecordManagerCall(records::kOpUpdate, block, changed.data(), length, key.data(), 0), 0);
    length = 0;
    records::RecordManagerCall(records::kOpClose, block, nullptr, length, key.data(), 0);
  }

  signed_in.user_name = "Bj\xF6rn";
  signed_in.password = "pw";
  signed_in.cover_page = "MINE.VCP";
  signed_in.default_phonebook = 1;
  signed_in.words = {1, 2, 3, 4, 5};
  signed_in.server_text = "stale";
  ASSERT_TRUE(SaveUserRecord(root_, signed_in, false));
  EXPECT_EQ(signed_in.user_number, 301);

  UserRecord expected = other;
  expected.user_name = "Bj\xF6rn";
  expected.password = "pw";
  expected.cover_page = "MINE.VCP";
  expected.default_phonebook = 1;
  expected.words = {1, 2, 3, 4, 5};
  EXPECT_EQ(Stored("Bjorn"), EncodeUserRecord(expected));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UserFileTest, LoadFindsTheAddressBookAndMissesUnknownUsers) {
  UserRecord carl = Stranger("Carl", 5);
  ASSERT_EQ(InsertUserRecord(root_, carl), 0);
  std::string book;
  UserRecord user;
  user.user_id = "Carl";
  ASSERT_TRUE(LoadUserRecord(root_, user, &book));
  EXPECT_EQ(book, "Carl.Dat");
  carl.user_id = "Dora";
  carl.default_phonebook = 1;
  ASSERT_EQ(InsertUserRecord(root_, carl), 0);
  user.user_id = "Dora";
  ASSERT_TRUE(LoadUserRecord(root_, user, &book));
  EXPECT_EQ(book, "Phone.dat");

  user.user_id = "Nobody";
  user.user_name = "unchanged";
  EXPECT_FALSE(LoadUserRecord(root_, user, &book));
  EXPECT_EQ(user.user_name, "unchanged");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UserFileTest, NewUserNumbersAreFreshAndFitThreeDigits) {
  ASSERT_EQ(InsertUserRecord(root_, Stranger("A", 7)), 0);
  ASSERT_EQ(InsertUserRecord(root_, Stranger("B", 3)), 0);
  UserRecord user;
  user.user_id = "Next";
  ASSERT_TRUE(SaveUserRecord(root_, user, true));
  EXPECT_EQ(user.user_number, 8);

  // Once 4095 is taken, the lowest free number.
  ASSERT_EQ(InsertUserRecord(root_, Stranger("Top", 4095)), 0);
  user.user_id = "Wrap";
  ASSERT_TRUE(SaveUserRecord(root_, user, true));
  EXPECT_EQ(user.user_number, 1);
}

TEST_F(UserFileTest, AStoredUserIdCannotBeInsertedTwice) {
  UserRecord user;
  user.user_id = "Anna";
  ASSERT_TRUE(SaveUserRecord(root_, user, true));
  EXPECT_FALSE(SaveUserRecord(root_, user, true));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Insert Users:5"});
  EXPECT_EQ(InsertUserRecord(root_, user), records::kDuplicateKey);
}

TEST_F(UserFileTest, ListUsersInKeyOrder) {
  std::vector<std::string> users;
  EXPECT_FALSE(ListUsers(root_, users));  // an empty (new) file
  EXPECT_TRUE(users.empty());
  for (const char* id : {"Olaf", "Anna", "Kari"}) ASSERT_EQ(InsertUserRecord(root_, Stranger(id, 1)), 0);
  EXPECT_FALSE(ListUsers(root_, users));
  EXPECT_EQ(users, (std::vector<std::string>{"Anna", "Kari", "Olaf"}));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UserFileTest, AUserFileOfAnotherRecordLengthFailsTheCheck) {
  records::PositionBlock block{};
  std::vector<uint8_t> file_spec = UserFileSpec();
  records::PutLe16(file_spec, 0, 400);
  std::vector<uint8_t> key(255, 0);
  std::string path = UserFilePath(root_);
  std::memcpy(key.data(), path.data(), path.size());
  uint16_t length = static_cast<uint16_t>(file_spec.size());
  ASSERT_EQ(records::RecordManagerCall(records::kOpCreate, block, file_spec.data(), length, key.data(), 0), 0);
  EXPECT_FALSE(CheckUserFile(root_));
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(UserFileTest, TheFileIsOpenedWithTheOwnerName) {
  setenv("RECORDS_OWNER", "ZEBRA", 1);
  SetOwnerName();
  ASSERT_EQ(InsertUserRecord(root_, Stranger("Anna", 1)), 0);
  {
    // The administration gives the file its owner.
    records::PositionBlock block{};
    std::vector<uint8_t> data = {'Z', 'E', 'B', 'R', 'A', 0}, key(255, 0);
    std::string path = UserFilePath(root_);
    std::memcpy(key.data(), path.data(), path.size());
    uint16_t length = 6;
    ASSERT_EQ(records::RecordManagerCall(records::kOpOpen, block, data.data(), length, key.data(), 0), 0);
    std::memcpy(key.data(), "ZEBRA", 6);
    length = 6;
    ASSERT_EQ(records::RecordManagerCall(records::kOpSetOwner, block, data.data(), length, key.data(), 0), 0);
    length = 0;
    records::RecordManagerCall(records::kOpClose, block, nullptr, length, key.data(), 0);
  }
  UserRecord user;
  user.user_id = "Anna";
  EXPECT_TRUE(LoadUserRecord(root_, user));

  setenv("RECORDS_OWNER", "OTHER", 1);
  SetOwnerName();
  EXPECT_FALSE(LoadUserRecord(root_, user));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Open Users.dat:51", "Open Users.dat:51"}));
  unsetenv("RECORDS_OWNER");
  SetOwnerName();
}

}  // namespace
}  // namespace dosclient::test
