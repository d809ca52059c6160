// Create descriptions, create and stat.

#include "server/records/tests/records_fixture.h"

namespace records::test {
namespace {

class CreateTest : public TreeTest {};

TEST_F(CreateTest, FaultySpecsAreRefusedWithTheirStatus) {
  std::vector<uint8_t> bad_page = SpecBytes(100, 1, {{1, 4, 0x100, 1}});
  PutLe16(bad_page, 2, 1000);
  std::vector<uint8_t> no_table = SpecBytes(100, 1, {{1, 10, 0x120, 0}});  // collating, table missing
  struct Case {
    const char* what;
    std::vector<uint8_t> file_spec;
    uint16_t status;
  };
  const Case cases[] = {
      {"header only", std::vector<uint8_t>(10, 0), kDataBufferTooShort},
      {"segments missing", SpecBytes(100, 2, {{1, 4, 0x100, 1}}), kDataBufferTooShort},
      {"collating table missing", no_table, kDataBufferTooShort},
      {"record length 0", SpecBytes(0, 1, {{1, 4, 0x100, 1}}), kInvalidRecordLength},
      {"page size", bad_page, kPageSizeError},
      {"no keys", SpecBytes(100, 0, {}), kNumberOfKeys},
      {"key past the record", SpecBytes(100, 1, {{98, 4, 0x100, 1}}), kInvalidKeyPosition},
      {"position 0", SpecBytes(100, 1, {{0, 4, 0x100, 1}}), kInvalidKeyPosition},
      {"integer of 3 bytes", SpecBytes(100, 1, {{1, 3, 0x100, 1}}), kInvalidKeyLength},
      {"date of 2 bytes", SpecBytes(100, 1, {{1, 2, 0x100, 3}}), kInvalidKeyLength},
      {"unknown type", SpecBytes(100, 1, {{1, 4, 0x100, 2}}), kExtendedKeyType},
      {"unknown flag", SpecBytes(100, 1, {{1, 4, 0x108, 1}}), kExtendedKeyType},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateFile("F:\\BAD.DAT", c.file_spec), c.status) << c.what;
    EXPECT_FALSE(std::filesystem::exists(root_ + "/BAD.DAT")) << c.what;
  }
}

TEST_F(CreateTest, MissingFolderAndMissingFileGiveTwelve) {
  EXPECT_EQ(CreateFile("F:\\NOWHERE\\event.dat", EventSpec()), kFileNotFound);
  PositionBlock pb{};
  EXPECT_EQ(OpenFile(pb, "F:\\INI\\event.dat"), kFileNotFound);
  EXPECT_EQ(OpenFile(pb, "F:\\NOWHERE\\event.dat"), kFileNotFound);
  EXPECT_EQ(OpenFile(pb, "Q:\\event.dat"), kInvalidFileName) << "unmapped drive";
  EXPECT_EQ(OpenFile(pb, "NUL"), kInvalidFileName);
}

// Two programs that both found the file missing both create it: the second
// create must not wipe what the first one stored meanwhile.
TEST_F(CreateTest, CreateNeverReplacesAnExistingFile) {
  const std::string path = "F:\\INI\\event.dat";
  ASSERT_EQ(CreateFile(path, EventSpec()), 0);
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, path), 0);
  std::vector<uint8_t> r = EventBytes({2, 1, 1, 2000, "10:00:00", "u"}), key(255);
  ASSERT_EQ(Call(kOpInsert, pb, r, key), 0);
  CloseFile(pb);

  EXPECT_EQ(CreateFile(path, EventSpec()), 0) << "the same file_spec: the file is already there";
  EXPECT_EQ(CreateFile(path, EventSpec(), -1), kFileExists) << "create mode -1 refuses any existing file";
  EXPECT_EQ(CreateFile(path, SpecBytes(504, 1, {{1, 2, 0x100, 1}})), kFileExists);

  ASSERT_EQ(OpenFile(pb, "F:\\ini\\EVENT.DAT"), 0) << "found without regard to case";
  r.assign(504, 0);
  EXPECT_EQ(Call(kOpGetFirst, pb, r, key), 0);
  EXPECT_EQ(GetText(r, kOwner), "u");
  CloseFile(pb);
  for (auto& entry : std::filesystem::directory_iterator(root_ + "/INI")) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "event.dat" || name == ".event.dat.lck") << name << " left behind";
  }
}

// USERS.DAT as the client creates it (64-byte file_spec), checked as the server
// checks it: stat into a 64-byte buffer, first word the record length.
TEST_F(CreateTest, StatGivesTheSpecWithCounts) {
  const std::string path = "F:\\INI\\USERS.DAT";
  ASSERT_EQ(CreateFile(path, SpecBytes(457, 2, {{1, 21, 0x100, 11}, {182, 21, 0x103, 11}}, 64)), 0);
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, path, OwnerName()), 0);
  for (const char* user : {"Anna", "Bob", "Carl"}) {
    std::vector<uint8_t> r(457, 0), key(255);
    PutText(r, {"user_id", 0, 21, kText}, user);
    PutText(r, {"routing_id", 181, 21, kText}, "R1");
    ASSERT_EQ(Call(kOpInsert, pb, r, key), 0);
  }
  std::vector<uint8_t> stat(64, 0xEE), key(255);
  ASSERT_EQ(Call(kOpStat, pb, stat, key), 0);
  ASSERT_EQ(stat.size(), 48u);
  EXPECT_EQ(Le16(stat, 0), 457);
  EXPECT_EQ(Le16(stat, 2), 2048);
  EXPECT_EQ(Le16(stat, 4), 2);
  EXPECT_EQ(Le32(stat, 6), 3u) << "records";
  EXPECT_EQ(Le16(stat, 16), 1);
  EXPECT_EQ(Le16(stat, 18), 21);
  EXPECT_EQ(Le16(stat, 20), 0x100);
  EXPECT_EQ(Le32(stat, 22), 3u) << "distinct user ids";
  EXPECT_EQ(stat[26], 11);
  EXPECT_EQ(Le16(stat, 32), 182);
  EXPECT_EQ(Le32(stat, 38), 1u) << "distinct routing ids";

  std::vector<uint8_t> small(20);
  EXPECT_EQ(Call(kOpStat, pb, small, key), kDataBufferTooShort);
  EXPECT_EQ(small.size(), 20u);
  EXPECT_EQ(Le16(small, 0), 457) << "what fits is given";
  CloseFile(pb);
}

}  // namespace
}  // namespace records::test
