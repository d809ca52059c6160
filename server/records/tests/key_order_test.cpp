// Key order: the event queue's keys, the alternate collating sequence, the
// relative gets, and walking on after a delete.

#include <algorithm>
#include <cstring>
#include <random>

#include "server/records/tests/records_fixture.h"

namespace records::test {
namespace {

constexpr char kEvents[] = "F:\\INI\\event.dat";

class EventOrderTest : public TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    ASSERT_EQ(CreateFile(kEvents, EventSpec()), 0);
    ASSERT_EQ(OpenFile(pb_, kEvents), 0);
  }
  void TearDown() override {
    CloseFile(pb_);
    TreeTest::TearDown();
  }

  uint16_t Insert(const Event& e) {
    std::vector<uint8_t> r = EventBytes(e), key(255);
    return Call(kOpInsert, pb_, r, key, 0);
  }

  // Walks a key from first to last: the owner and order of each record.
  std::vector<std::string> Walk(int16_t key_number, uint16_t* end_status = nullptr) {
    std::vector<std::string> seen;
    std::vector<uint8_t> r(504), key(255);
    uint16_t status = Call(kOpGetFirst, pb_, r, key, key_number);
    while (status == 0) {
      seen.push_back(GetText(r, kOwner) + "/" + std::to_string(GetInt(r, kQueueOrder)));
      r.assign(504, 0);
      status = Call(kOpGetNext, pb_, r, key, key_number);
    }
    if (end_status) *end_status = status;
    return seen;
  }

  PositionBlock pb_{};
};

// The sending order: queue_order (signed), then date (years across 2000),
// then time, then owner (zero-terminated: a prefix sorts first).
TEST_F(EventOrderTest, KeyZeroGivesTheSendingOrder) {
  const std::vector<Event> in_order = {
      {-300, 1, 1, 2000, "00:00:00", "a"},
      {-1, 5, 5, 1995, "12:00:00", "b"},
      {0, 31, 12, 1999, "23:59:59", "c"},
      {0, 1, 1, 2000, "00:00:01", "d"},
      {2, 9, 3, 1999, "08:00:00", "e"},
      {2, 10, 3, 1999, "08:00:00", "f"},
      {2, 10, 3, 1999, "09:05:01", "g"},
      {2, 10, 3, 1999, "10:00:00", "Bo"},
      {2, 10, 3, 1999, "10:00:00", "Bob"},
      {2, 1, 2, 2001, "07:00:00", "h"},
      {3, 1, 1, 1980, "00:00:00", "i"},
      {300, 1, 1, 1980, "00:00:00", "j"},
  };
  std::vector<Event> shuffled = in_order;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  for (const Event& e : shuffled) ASSERT_EQ(Insert(e), 0) << e.owner;

  std::vector<std::string> expected;
  for (const Event& e : in_order) expected.push_back(std::string(e.owner) + "/" + std::to_string(e.order));
  uint16_t end = 0;
  EXPECT_EQ(Walk(0, &end), expected);
  EXPECT_EQ(end, kEndOfFile);
  std::vector<uint8_t> r(504), key(255);
  EXPECT_EQ(Call(kOpGetNext, pb_, r, key, 0), kEndOfFile) << "past the end stays at the end";

  // The same key 0 once more is refused, whatever the other fields hold.
  Event again = in_order[4];
  again.document = "OTHER";
  EXPECT_EQ(Insert(again), kDuplicateKey);
}

TEST_F(EventOrderTest, DuplicatesKeyKeepsInsertionOrder) {
  ASSERT_EQ(Insert({5, 1, 1, 2000, "10:00:00", "first", "SAME"}), 0);
  ASSERT_EQ(Insert({1, 1, 1, 2000, "10:00:00", "second", "SAME"}), 0);
  ASSERT_EQ(Insert({3, 1, 1, 2000, "10:00:00", "third", "SAME"}), 0);
  ASSERT_EQ(Insert({0, 1, 1, 2000, "10:00:00", "zzz", "AAA"}), 0);
  EXPECT_EQ(Walk(1), (std::vector<std::string>{"zzz/0", "first/5", "second/1", "third/3"}));

  // Get equal finds the first of the equal keys and returns the key.
  std::vector<uint8_t> r(504), key(255, 0);
  PutText(key, {"k", 0, 13, kText}, "SAME");
  ASSERT_EQ(Call(kOpGetEqual, pb_, r, key, 1), 0);
  EXPECT_EQ(GetText(r, kOwner), "first");
  EXPECT_EQ(GetText(key, {"k", 0, 13, kText}), "SAME");
}

TEST_F(EventOrderTest, GetEqualByTheKeyFindEventBuilds) {
  Event e{2, 24, 12, 1999, "23:55:07", "Anna"};
  ASSERT_EQ(Insert(e), 0);
  std::vector<uint8_t> r(504), key = EventKey(e);
  ASSERT_EQ(Call(kOpGetEqual + kWaitLock, pb_, r, key, 0), 0);
  EXPECT_EQ(GetText(r, kOwner), "Anna");
  PutText(key, kOwner, "Ann");
  EXPECT_EQ(Call(kOpGetEqual, pb_, r, key, 0), kKeyNotFound);
}

// Get next after a delete goes on from the deleted record's key, so a walk
// that deletes as it goes (moving a folder's contents) reaches every record.
TEST_F(EventOrderTest, GetNextAfterDeleteGoesOnFromTheDeletedKey) {
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(Insert({i, 1, 1, 2000, "10:00:00", "u"}), 0);
  std::vector<uint8_t> r(504), key(255);
  ASSERT_EQ(Call(kOpGetFirst, pb_, r, key, 0), 0);
  ASSERT_EQ(Call(kOpGetNext, pb_, r, key, 0), 0);
  ASSERT_EQ(Call(kOpDelete, pb_, r, key, 0), 0);  // order 2
  EXPECT_EQ(Call(kOpDelete, pb_, r, key, 0), kInvalidPositioning) << "no current record after a delete";
  ASSERT_EQ(Call(kOpGetNext, pb_, r, key, 0), 0);
  EXPECT_EQ(GetInt(r, kQueueOrder), 3);
  ASSERT_EQ(Call(kOpDelete, pb_, r, key, 0), 0);
  ASSERT_EQ(Call(kOpGetPrevious, pb_, r, key, 0), 0);
  EXPECT_EQ(GetInt(r, kQueueOrder), 1);

  uint16_t status = Call(kOpGetFirst, pb_, r, key, 0);
  int deleted = 0;
  while (status == 0) {
    ASSERT_EQ(Call(kOpDelete, pb_, r, key, 0), 0);
    ++deleted;
    status = Call(kOpGetNext, pb_, r, key, 0);
  }
  EXPECT_EQ(status, kEndOfFile);
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(Call(kOpGetFirst, pb_, r, key, 0), kEndOfFile);
}

// Relative gets on an integer key holding 10, 20, 30.
class RelativeGetTest : public TreeTest {};

TEST_F(RelativeGetTest, EveryGetFindsItsNeighbour) {
  const std::string path = "F:\\NUMBERS.DAT";
  ASSERT_EQ(CreateFile(path, SpecBytes(8, 1, {{1, 4, 0x100, 1}})), 0);
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, path), 0);
  for (int v : {30, 10, 20}) {
    std::vector<uint8_t> r(8, 0), key(255);
    PutLe32(r, 0, static_cast<uint32_t>(v));
    ASSERT_EQ(Call(kOpInsert, pb, r, key), 0);
  }
  struct Case {
    uint16_t op;
    int probe;
    uint16_t status;
    int found;
  };
  const Case cases[] = {
      {kOpGetEqual, 20, 0, 20},          {kOpGetEqual, 25, kKeyNotFound, 0},
      {kOpGetGreater, 20, 0, 30},        {kOpGetGreater, 30, kEndOfFile, 0},
      {kOpGetGreaterOrEqual, 20, 0, 20}, {kOpGetGreaterOrEqual, 25, 0, 30},
      {kOpGetLess, 20, 0, 10},           {kOpGetLess, 10, kEndOfFile, 0},
      {kOpGetLessOrEqual, 25, 0, 20},    {kOpGetLessOrEqual, -5, kEndOfFile, 0},
      {kOpGetFirst, 0, 0, 10},           {kOpGetLast, 0, 0, 30},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> r(8), key(255, 0);
    PutLe32(key, 0, static_cast<uint32_t>(c.probe));
    uint16_t status = Call(c.op, pb, r, key);
    EXPECT_EQ(status, c.status) << "op " << c.op << " probe " << c.probe;
    if (status == 0) {
      EXPECT_EQ(static_cast<int32_t>(Le32(r, 0)), c.found) << "op " << c.op << " probe " << c.probe;
      EXPECT_EQ(static_cast<int32_t>(Le32(key, 0)), c.found) << "the key buffer gets the found key";
    }
  }
  std::vector<uint8_t> r(8), key(255);
  ASSERT_EQ(Call(kOpGetLast, pb, r, key), 0);
  ASSERT_EQ(Call(kOpGetPrevious, pb, r, key), 0);
  EXPECT_EQ(Le32(r, 0), 20u);
  EXPECT_EQ(Call(kOpGetNext, pb, r, key, 1), kInvalidKeyNumber);
  CloseFile(pb);
}

// A collating table where lower and upper case weigh the same, appended to
// the key specifications as the client appends SORT.TBL.
std::vector<uint8_t> NameSpec(bool with_signature) {
  std::vector<uint8_t> file_spec = SpecBytes(40, 1, {{1, 20, 0x120, 11}});
  std::vector<uint8_t> table(266, 0);
  if (with_signature) {
    table[0] = 0xAC;
    std::memcpy(&table[1], "UPPER   ", 8);
    for (int c = 0; c < 256; ++c) table[9 + c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
  file_spec.insert(file_spec.end(), table.begin(), table.end());
  return file_spec;
}

class CollatingTest : public TreeTest {
 protected:
  std::vector<std::string> InsertAndWalk(const std::vector<uint8_t>& file_spec, std::vector<uint16_t>& statuses) {
    const std::string path = "F:\\NAMES.DAT";
    EXPECT_EQ(CreateFile(path, file_spec), 0);
    PositionBlock pb{};
    EXPECT_EQ(OpenFile(pb, path), 0);
    for (const char* name : {"beta", "Alpha", "delta", "alpha", "Gamma", "alphabet"}) {
      std::vector<uint8_t> r(40, 0), key(255);
      PutText(r, {"name", 0, 20, kText}, name);
      statuses.push_back(Call(kOpInsert, pb, r, key));
    }
    std::vector<std::string> names;
    std::vector<uint8_t> r(40), key(255);
    for (uint16_t s = Call(kOpGetFirst, pb, r, key); s == 0; s = Call(kOpGetNext, pb, r, key))
      names.push_back(GetText(r, {"name", 0, 20, kText}));
    // Get equal through the table: any case finds the stored name.
    std::vector<uint8_t> probe(255, 0);
    PutText(probe, {"name", 0, 20, kText}, "BETA");
    if (Call(kOpGetEqual, pb, r, probe) == 0) names.push_back("found:" + GetText(r, {"name", 0, 20, kText}));
    CloseFile(pb);
    return names;
  }
};

TEST_F(CollatingTest, KeysSortByTheTable) {
  std::vector<uint16_t> statuses;
  std::vector<std::string> names = InsertAndWalk(NameSpec(true), statuses);
  EXPECT_EQ(statuses, (std::vector<uint16_t>{0, 0, 0, kDuplicateKey, 0, 0})) << "alpha equals Alpha";
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alphabet", "beta", "delta", "Gamma", "found:beta"}));
}

// The zero table a missing SORT.TBL gives orders bytes by value.
TEST_F(CollatingTest, TableWithoutSignatureOrdersByByteValue) {
  std::vector<uint16_t> statuses;
  std::vector<std::string> names = InsertAndWalk(NameSpec(false), statuses);
  EXPECT_EQ(statuses, (std::vector<uint16_t>(6, 0)));
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Gamma", "alpha", "alphabet", "beta", "delta"}));
}

}  // namespace
}  // namespace records::test
