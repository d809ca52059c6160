// The call's contract: statuses for files that are not ours, for a missing
// engine, for buffers and positions, and for another program's change.

#include <sqlite3.h>

#include <fstream>
#include <random>

#include "server/records/create_spec.h"

#include "server/records/tests/records_fixture.h"

namespace records::test {
namespace {

constexpr char kEvents[] = "F:\\INI\\event.dat";

class EngineTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    ASSERT_EQ(CreateFile(kEvents, EventSpec()), 0);
  }
  static uint16_t Insert(PositionBlock& pb, const Event& e) {
    std::vector<uint8_t> r = EventBytes(e), key(255);
    return Call(kOpInsert, pb, r, key);
  }
};

TEST_F(EngineTest, EngineConfiguredAbsentAnswersTwenty) {
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, kEvents), 0);
  setenv("RECORDS_ENGINE", "absent", 1);
  ReloadRecordSettings();
  std::vector<uint8_t> data(504), key(255);
  for (uint16_t op : {kOpVersion, kOpGetFirst, kOpInsert, kOpClose})
    EXPECT_EQ(Call(op, pb, data, key), kNotLoaded) << "op " << op;
  PositionBlock other{};
  EXPECT_EQ(OpenFile(other, kEvents), kNotLoaded);
  unsetenv("RECORDS_ENGINE");
  ReloadRecordSettings();
  EXPECT_EQ(Call(kOpGetFirst, pb, data, key), kEndOfFile) << "the file stayed open";
  CloseFile(pb);
}

TEST_F(EngineTest, VersionGivesFiveBytes) {
  PositionBlock pb{};
  std::vector<uint8_t> data(31, 0xEE), key(255);
  ASSERT_EQ(Call(kOpVersion, pb, data, key), 0);
  ASSERT_EQ(data.size(), 5u);
  EXPECT_EQ(Le16(data, 0), kEngineVersion);
  EXPECT_EQ(Le16(data, 2), kEngineRevision);
  EXPECT_EQ(data[4], 'N');
  std::vector<uint8_t> small(4);
  EXPECT_EQ(Call(kOpVersion, pb, small, key), kDataBufferTooShort);
}

// Whatever lies at the path, an open answers a status and leaves it as it was.
TEST_F(EngineTest, FilesThatAreNotRecordFilesAreRefused) {
  std::ofstream(root_ + "/TEXT.DAT") << "This is not a record manager file.\r\n";
  std::ofstream(root_ + "/EMPTY.DAT");
  std::filesystem::create_directory(root_ + "/FOLDER.DAT");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((root_ + "/OTHER.DAT").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE records(id INTEGER PRIMARY KEY, data BLOB)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::vector<uint8_t> junk(4096);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7 + 3);
  std::string header = "SQLite format 3";
  std::copy(header.begin(), header.end(), junk.begin());
  junk[15] = 0;
  std::ofstream(root_ + "/TORN.DAT", std::ios::binary).write(reinterpret_cast<char*>(junk.data()), junk.size());

  for (const char* name : {"TEXT.DAT", "EMPTY.DAT", "FOLDER.DAT", "OTHER.DAT", "TORN.DAT"}) {
    std::string host = root_ + "/" + name;
    auto before = std::filesystem::is_regular_file(host) ? std::filesystem::file_size(host) : 0;
    PositionBlock pb{};
    EXPECT_EQ(OpenFile(pb, std::string("F:\\") + name), kNotRecordManagerFile) << name;
    std::vector<uint8_t> data(10), key(255);
    EXPECT_EQ(Call(kOpGetFirst, pb, data, key), kFileNotOpen) << name;
    if (std::filesystem::is_regular_file(host)) {
      EXPECT_EQ(std::filesystem::file_size(host), before) << name;
    }
  }
}

// Record files lie in the shared tree, where anything may change them.
TEST_F(EngineTest, TamperedFilesGiveStatuses) {
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, kEvents), 0);
  std::vector<uint8_t> r = EventBytes({2, 1, 1, 2000, "10:00:00", "u"}), key(255);
  ASSERT_EQ(Call(kOpInsert, pb, r, key), 0);
  CloseFile(pb);
  auto tamper = [&](const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ + "/INI/event.dat").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  };
  tamper("UPDATE records SET data = x'0102'");
  ASSERT_EQ(OpenFile(pb, kEvents), 0);
  r.assign(504, 0xEE);
  EXPECT_EQ(Call(kOpGetFirst, pb, r, key), kIoError) << "a record of the wrong length";
  CloseFile(pb);

  tamper("UPDATE file_spec SET create_spec = x'F801000801'");
  EXPECT_EQ(OpenFile(pb, kEvents), kNotRecordManagerFile);
  tamper("DROP TABLE records");
  EXPECT_EQ(OpenFile(pb, kEvents), kNotRecordManagerFile);
}

// Create descriptions come from callers and from files: any bytes give a status.
TEST(CreateSpecTest, AnyBytesDecodeWithoutFault) {
  std::mt19937 random(42);
  int decoded_ok = 0;
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint8_t> file_spec = SpecBytes(static_cast<uint16_t>(random() % 600), static_cast<uint16_t>(random() % 4),
                                          {{static_cast<uint16_t>(random() % 600), static_cast<uint16_t>(random() % 300),
                                            static_cast<uint16_t>(random() & 0x177), static_cast<uint8_t>(random() % 16)},
                                           {static_cast<uint16_t>(random() % 600), static_cast<uint16_t>(random() % 300),
                                            static_cast<uint16_t>(random() & 0x177), static_cast<uint8_t>(random() % 16)}},
                                          random() % 400);
    file_spec.resize(random() % (file_spec.size() + 1));
    FileSpec decoded;
    if (DecodeCreateSpec(file_spec, decoded) == kSuccess) {
      ++decoded_ok;
      FileSpec again;
      ASSERT_EQ(DecodeCreateSpec(EncodeCreateSpec(decoded), again), kSuccess);
      EXPECT_EQ(again, decoded);
    }
  }
  EXPECT_GT(decoded_ok, 100) << "the round trip ran";
}

TEST_F(EngineTest, PositionBlocksMustBeOpen) {
  PositionBlock pb{};
  std::vector<uint8_t> data(504), key(255);
  EXPECT_EQ(Call(kOpGetFirst, pb, data, key), kFileNotOpen);
  ASSERT_EQ(OpenFile(pb, kEvents), 0);
  PositionBlock kept = pb;
  CloseFile(pb);
  EXPECT_EQ(Call(kOpGetFirst, kept, data, key), kFileNotOpen) << "a copy kept after the close";
  PositionBlock reopened{};
  ASSERT_EQ(OpenFile(reopened, kEvents), 0);
  EXPECT_EQ(Call(kOpGetFirst, kept, data, key), kFileNotOpen) << "the slot was reused for another open";
  EXPECT_EQ(Call(kOpGetFirst, reopened, data, key), kEndOfFile);
  CloseFile(reopened);
}

TEST_F(EngineTest, BuffersAndPositionsAreChecked) {
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, kEvents), 0);
  ASSERT_EQ(Insert(pb, {2, 1, 1, 2000, "10:00:00", "u"}), 0);
  std::vector<uint8_t> key(255);
  std::vector<uint8_t> short_record(503);
  EXPECT_EQ(Call(kOpInsert, pb, short_record, key), kDataBufferTooShort);
  EXPECT_EQ(Call(kOpGetFirst, pb, short_record, key), kDataBufferTooShort);

  PositionBlock fresh{};
  ASSERT_EQ(OpenFile(fresh, kEvents), 0);
  std::vector<uint8_t> r(504);
  EXPECT_EQ(Call(kOpGetNext, fresh, r, key), kInvalidPositioning) << "no get before";
  EXPECT_EQ(Call(kOpUpdate, fresh, r, key), kInvalidPositioning);
  ASSERT_EQ(Call(kOpGetFirst, fresh, r, key, 0), 0);
  EXPECT_EQ(Call(kOpGetNext, fresh, r, key, 1), kDifferentKeyNumber);
  EXPECT_EQ(Call(kOpGetFirst, fresh, r, key, 2), kInvalidKeyNumber);
  EXPECT_EQ(Call(kOpInsert + kWaitLock, fresh, r, key), kInvalidOperation);

  // A key buffer shorter than the key: a get equal cannot read the key, and
  // a get writes no more than the buffer holds.
  std::vector<uint8_t> small_key(8, 0xEE);
  EXPECT_EQ(Call(kOpGetEqual, fresh, r, small_key), kKeyBufferTooShort);
  small_key.assign(9, 0xEE);
  uint16_t length = 504;
  ASSERT_EQ(RecordManagerCall(kOpGetFirst, fresh, r.data(), length, small_key.data(), 0, 8), 0);
  EXPECT_EQ(Le16(small_key, 0), 2) << "queue_order";
  EXPECT_EQ(small_key[8], 0xEE) << "written past the length given";
  CloseFile(fresh);
  CloseFile(pb);
}

// A record changed by another program since this block read it is not
// overwritten; key 0 of event.dat is modifiable, key 0 of USERS.DAT is not.
TEST_F(EngineTest, UpdatesKeepOtherChangesAndKeyRules) {
  PositionBlock a{}, b{};
  ASSERT_EQ(OpenFile(a, kEvents), 0);
  ASSERT_EQ(OpenFile(b, kEvents), 0);
  ASSERT_EQ(Insert(a, {2, 1, 1, 2000, "10:00:00", "u"}), 0);
  std::vector<uint8_t> ra(504), rb(504), key(255);
  ASSERT_EQ(Call(kOpGetFirst, a, ra, key), 0);
  ASSERT_EQ(Call(kOpGetFirst, b, rb, key), 0);
  PutText(ra, kDocument, "FROM_A");
  ASSERT_EQ(Call(kOpUpdate, a, ra, key), 0);
  PutText(rb, kDocument, "FROM_B");
  EXPECT_EQ(Call(kOpUpdate, b, rb, key), kConflict);
  EXPECT_EQ(Call(kOpDelete, b, rb, key), kConflict);
  ASSERT_EQ(Call(kOpGetFirst, b, rb, key), 0);
  EXPECT_EQ(GetText(rb, kDocument), "FROM_A");
  PutInt(rb, kQueueOrder, 6);  // Hold: the sending order changes
  ASSERT_EQ(Call(kOpUpdate, b, rb, key), 0);
  ASSERT_EQ(Call(kOpGetNext, b, rb, key), kEndOfFile);
  CloseFile(a);
  CloseFile(b);

  const std::string users = "F:\\INI\\USERS.DAT";
  ASSERT_EQ(CreateFile(users, SpecBytes(457, 2, {{1, 21, 0x100, 11}, {182, 21, 0x103, 11}}, 64)), 0);
  ASSERT_EQ(OpenFile(a, users), 0);
  std::vector<uint8_t> u(457, 0);
  PutText(u, {"user_id", 0, 21, kText}, "Anna");
  ASSERT_EQ(Call(kOpInsert, a, u, key), 0);
  PutText(u, {"user_id", 0, 21, kText}, "Anne");
  EXPECT_EQ(Call(kOpUpdate, a, u, key), kModifiableKeyValue);
  PutText(u, {"user_id", 0, 21, kText}, "Anna");
  PutText(u, {"routing_id", 181, 21, kText}, "R7");
  EXPECT_EQ(Call(kOpUpdate, a, u, key), 0);
  CloseFile(a);
}

TEST_F(EngineTest, TwoPositionBlocksWalkIndependently) {
  PositionBlock a{}, b{};
  ASSERT_EQ(OpenFile(a, kEvents), 0);
  ASSERT_EQ(OpenFile(b, kEvents), 0);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(Insert(a, {i, 1, 1, 2000, "10:00:00", "u"}), 0);
  std::vector<uint8_t> r(504), key(255);
  ASSERT_EQ(Call(kOpGetFirst, a, r, key), 0);
  ASSERT_EQ(Call(kOpGetNext, a, r, key), 0);
  ASSERT_EQ(Call(kOpGetLast, b, r, key), 0);
  ASSERT_EQ(Call(kOpGetNext, a, r, key), 0);
  EXPECT_EQ(GetInt(r, kQueueOrder), 3);
  ASSERT_EQ(Call(kOpGetPrevious, b, r, key), 0);
  EXPECT_EQ(GetInt(r, kQueueOrder), 2);
  CloseFile(a);
  CloseFile(b);
}

TEST_F(EngineTest, ReadOnlyOpenRefusesWrites) {
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, kEvents, "", kOpenReadOnly), 0);
  EXPECT_EQ(Insert(pb, {2, 1, 1, 2000, "10:00:00", "u"}), kAccessDenied);
  CloseFile(pb);
}

TEST_F(EngineTest, ExclusiveOpenKeepsOthersOut) {
  PositionBlock a{}, b{};
  ASSERT_EQ(OpenFile(a, kEvents), 0);
  EXPECT_EQ(OpenFile(b, kEvents, "", kOpenExclusive), kFileInUse);
  CloseFile(a);
  ASSERT_EQ(OpenFile(b, kEvents, "", kOpenExclusive), 0);
  EXPECT_EQ(OpenFile(a, kEvents), kFileInUse);
  CloseFile(b);
  EXPECT_EQ(OpenFile(a, kEvents), 0);
  CloseFile(a);
}

}  // namespace
}  // namespace records::test
