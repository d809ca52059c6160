// Owner names: kept as a salted hash, required at open.

#include <fstream>
#include <iterator>

#include "server/records/sha256.h"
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

TEST(Sha256Test, KnownDigests) {
  auto hex = [](std::string_view text) {
    Sha256 sha;
    sha.Update({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    std::string out;
    for (uint8_t b : sha.Finish()) out += "0123456789abcdef"[b >> 4], out += "0123456789abcdef"[b & 15];
    return out;
  };
  EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(hex(std::string(1000, 'a')), "41edece42d63e8d9bf515a9ba6932e1c20cbc9f5a5d134645adb5db1b9737ea3");
}

}  // namespace
}  // namespace records::test
