// Owner names: kept as a salted hash, required at open.

#include <fstream>
#include <iterator>

#include <sodium.h>
#include <sqlite3.h>
#include "server/records/tests/records_fixture.h"

namespace records::test {
namespace {

constexpr char kConfig[] = "F:\\INI\\FSERV30.DAT";

class OwnerTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    ASSERT_EQ(CreateFile(kConfig, SpecBytes(1891, 1, {{1, 2, 0x100, 1}})), 0);
  }
  // Opens the unowned file and gives it an owner.
  void SetOwner(const std::string& name, int16_t mode) {
    PositionBlock pb{};
    ASSERT_EQ(OpenFile(pb, kConfig), 0);
    std::vector<uint8_t> data(name.begin(), name.end()), key = PathKey(name);
    data.push_back(0);
    ASSERT_EQ(Call(kOpSetOwner, pb, data, key, mode), 0);
    EXPECT_EQ(Call(kOpSetOwner, pb, data, key, mode), kOwnerAlreadySet);
    CloseFile(pb);
  }
  uint16_t InsertOne(PositionBlock& pb) {
    std::vector<uint8_t> r(1891, 0), key(255);
    return Call(kOpInsert, pb, r, key);
  }
};

TEST_F(OwnerTest, OwnedFileOpensOnlyWithItsOwnerName) {
  SetOwner(OwnerName(), kOwnerRequiredAlways);
  PositionBlock pb{};
  EXPECT_EQ(OpenFile(pb, kConfig, "PLOVEX"), kInvalidOwner);
  EXPECT_EQ(OpenFile(pb, kConfig, "plovek"), kInvalidOwner);
  EXPECT_EQ(OpenFile(pb, kConfig, ""), kInvalidOwner);
  // The server passes the name zero-terminated with data length 7.
  uint8_t data[7] = {'P', 'L', 'O', 'V', 'E', 'K', 0};
  uint16_t length = 7;
  std::vector<uint8_t> key = PathKey(kConfig);
  ASSERT_EQ(RecordManagerCall(kOpOpen, pb, data, length, key.data(), 0), 0);
  EXPECT_EQ(InsertOne(pb), 0);
  CloseFile(pb);

  // The file keeps no readable copy of the name.
  std::ifstream in(root_ + "/INI/FSERV30.DAT", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes.find("PLOVEK"), std::string::npos);
}

TEST_F(OwnerTest, ReadOnlyWithoutOwnerMode) {
  SetOwner("SECRET", kOwnerReadOnlyWithout);
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, kConfig), 0);
  EXPECT_EQ(InsertOne(pb), kAccessDenied);
  std::vector<uint8_t> none, key(255);
  EXPECT_EQ(Call(kOpClearOwner, pb, none, key), kAccessDenied);
  CloseFile(pb);
  ASSERT_EQ(OpenFile(pb, kConfig, "SECRET"), 0);
  EXPECT_EQ(InsertOne(pb), 0);
  EXPECT_EQ(Call(kOpClearOwner, pb, none, key), 0);
  CloseFile(pb);
  EXPECT_EQ(OpenFile(pb, kConfig, "anything"), 0) << "an unowned file ignores the name given";
  EXPECT_EQ(InsertOne(pb), kDuplicateKey);
  CloseFile(pb);
}

TEST(OwnerNameTest, SettingWithThePartsDefault) {
  unsetenv("RECORDS_OWNER");
  EXPECT_EQ(OwnerName(), "PLOVEK");
  setenv("RECORDS_OWNER", "KARVOS", 1);
  EXPECT_EQ(OwnerName(), "KARVOS");
  unsetenv("RECORDS_OWNER");
}

// The name is kept as an Argon2id string; a file that keeps the older
// SHA-256 of salt + name still opens with its name, keeps that form while
// opened read-only, and is given the new form at its first writable open.
TEST_F(OwnerTest, OlderHashOpensAndIsRewrittenWhenOpenedForWriting) {
  SetOwner("SECRET", kOwnerRequiredAlways);
  const std::string host = root_ + "/INI/FSERV30.DAT";
  const auto stored = [&host]() {
    sqlite3* db = nullptr;
    std::string hash;
    if (sqlite3_open_v2(host.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(db, "SELECT owner_hash FROM file_spec", -1, &st, nullptr);
      if (sqlite3_step(st) == SQLITE_ROW)
        hash.assign(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
      sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return hash;
  };
  EXPECT_TRUE(stored().starts_with("$argon2id$")) << stored();

  // The older form, as files made before hold it.
  ASSERT_GE(sodium_init(), 0);
  const std::string salt = "0123456789abcdef", name = "SECRET";
  std::string digest(crypto_hash_sha256_BYTES, '\0');
  const std::string salted = salt + name;
  crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                     reinterpret_cast<const unsigned char*>(salted.data()), salted.size());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(host.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE file_spec SET owner_salt = ?1, owner_hash = ?2", -1, &st, nullptr), SQLITE_OK);
  sqlite3_bind_blob(st, 1, salt.data(), static_cast<int>(salt.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(st, 2, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
  ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);

  PositionBlock pb{};
  EXPECT_EQ(OpenFile(pb, kConfig, "WRONG"), kInvalidOwner);
  std::vector<uint8_t> data(name.begin(), name.end()), key = PathKey(kConfig);
  data.push_back(0);
  uint16_t length = static_cast<uint16_t>(data.size());
  ASSERT_EQ(RecordManagerCall(kOpOpen, pb, data.data(), length, key.data(), kOpenReadOnly), 0);
  CloseFile(pb);
  EXPECT_EQ(stored(), digest) << "a read-only open changes nothing";
  ASSERT_EQ(OpenFile(pb, kConfig, "SECRET"), 0);
  EXPECT_EQ(InsertOne(pb), 0);
  CloseFile(pb);
  EXPECT_TRUE(stored().starts_with("$argon2id$")) << "rewritten at the writable open";
  EXPECT_EQ(OpenFile(pb, kConfig, "SECRET"), 0);
  CloseFile(pb);
  EXPECT_EQ(OpenFile(pb, kConfig, "SECRE"), kInvalidOwner);
}

}  // namespace
}  // namespace records::test
