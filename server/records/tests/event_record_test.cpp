// EventRecord: the layout, the file description of event.dat, and the sending
// order of key 0.
#include "server/records/event_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server/records/event_queue.h"
#include "server/records/tests/queue_fixture.h"
#include "server/records/tests/records_fixture.h"

namespace records::test {
namespace {

// The fields follow each other without a gap and fill the 504 bytes.
TEST(EventRecordLayout, FieldsFillTheRecordInOrder) {
  std::string problem;
  EXPECT_TRUE(CheckLayout(kEventRecordFields, kEventRecordLength, &problem)) << problem;
  uint32_t next = 0;
  for (const Field& field : kEventRecordFields) {
    EXPECT_EQ(field.offset, next) << field.name;
    next = field.offset + field.width;
  }
  EXPECT_EQ(next, kEventRecordLength);
}

// The file description, byte for byte as the other programs write it.
TEST(EventRecordLayout, CreateSpecIsTheSharedOne) {
  EXPECT_EQ(EventCreateSpec(), EventSpec());
  EXPECT_EQ(EventCreateSpec().size(), 96u);
}

TEST(EventRecordDates, TwoDigitYearsFollowTheYearRule) {
  struct Case {
    const char* text;
    int day, month, year;
  } cases[] = {
      {"31/12/99", 31, 12, 1999}, {"01/01/00", 1, 1, 2000},  {"15/06/80", 15, 6, 1980},
      {"15/06/79", 15, 6, 2079},  {"29/02/24", 29, 2, 2024}, {"01/02/2003", 1, 2, 2003},
      {"xx/yy/zz", 0, 0, 2000},   {"", 0, 0, 2000},
  };
  for (const Case& c : cases) {
    const Date d = EventDateOf(c.text);
    EXPECT_EQ(d.day, c.day) << c.text;
    EXPECT_EQ(d.month, c.month) << c.text;
    EXPECT_EQ(d.year, c.year) << c.text;
  }
  EXPECT_EQ(EventDateText({1, 1, 2000}), "01/01/00");
  EXPECT_EQ(EventDateText({31, 12, 1999}), "31/12/99");
}

using EventFile = QueueTree;

TEST_F(EventFile, MissingFileIsCreatedWithBothKeys) {
  ASSERT_TRUE(OpenEventFile());
  ASSERT_TRUE(std::filesystem::exists(Host("INI/event.dat")));
  // Stat (operation 15) through a position block of the test's own.
  PositionBlock block{};
  ASSERT_EQ(OpenFile(block, "F:\\INI\\event.dat"), kSuccess);
  std::vector<uint8_t> answer(1024, 0), key(255, 0);
  ASSERT_EQ(Call(kOpStat, block, answer, key), kSuccess);
  CloseFile(block);
  FileSpec file_spec;
  ASSERT_EQ(DecodeCreateSpec(answer, file_spec), kSuccess);
  EXPECT_EQ(file_spec.keys, EventFileSpec().keys);
  EXPECT_EQ(file_spec.record_length, kEventRecordLength);
  EXPECT_EQ(Log(), "");
}

// A file that exists is used as it is: its records stay, its file description is not
// checked against ours.
TEST_F(EventFile, ExistingFileIsUsedAsItIs) {
  FileSpec other = EventFileSpec();
  other.keys.pop_back();  // a file made with key 0 only
  ASSERT_EQ(CreateRecordFile("F:\\INI\\event.dat", other), kSuccess);
  std::vector<uint8_t> record(kEventRecordLength, 0);
  PutText(record, kEventOwner, "Kept");
  ASSERT_EQ(InsertRecord("F:\\INI\\event.dat", record), kSuccess);

  ASSERT_TRUE(OpenEventFile());
  ASSERT_EQ(EventFileCall(kOpGetFirst), kSuccess);
  EventForm form;
  LoadEvent(form);
  EXPECT_EQ(form.owner, "Kept");
}

// Get First / Get Next by key 0 give the sending order: queue order, then
// date (1999 before 2000), then time, then owner.
TEST_F(EventFile, KeyZeroIsTheSendingOrder) {
  struct Event {
    int order;
    const char* date;
    const char* time;
    const char* owner;
  };
  const std::vector<Event> sending_order = {
      {-2, "01/01/00", "12:00:00", "Bert"}, {-1, "31/12/99", "23:59:00", "Anna"},
      {0, "31/12/99", "08:00:00", "Anna"},  {0, "31/12/99", "08:00:00", "Bert"},
      {0, "01/01/00", "00:01:00", "Anna"},  {0, "02/01/00", "07:00:00", "Anna"},
      {0, "01/03/24", "09:15:00", "Anna"},  {0, "01/03/24", "10:00:00", "Anna"},
      {2, "15/06/85", "10:00:00", "Anna"},  {2, "15/06/05", "10:00:00", "Anna"},
      {3, "01/01/80", "00:00:00", "Anna"},  {6, "01/01/79", "00:00:00", "Anna"},
  };
  std::vector<Event> stored = sending_order;
  std::reverse(stored.begin(), stored.end());
  std::rotate(stored.begin(), stored.begin() + 5, stored.end());
  ASSERT_TRUE(OpenEventFile());
  for (const Event& e : stored) {
    EventForm form;
    form.queue_order = static_cast<int16_t>(e.order);
    form.date = e.date;
    form.time = e.time;
    form.owner = e.owner;
    ASSERT_TRUE(AppendEvent(form)) << e.date << " " << e.time;
  }

  std::vector<std::string> walked;
  for (uint16_t op = kOpGetFirst; EventFileCall(op) == kSuccess; op = kOpGetNext) {
    EventForm form;
    LoadEvent(form);
    walked.push_back(std::to_string(form.queue_order) + " " + form.date + " " + form.time + " " + form.owner);
  }
  std::vector<std::string> expected;
  for (const Event& e : sending_order)
    expected.push_back(std::to_string(e.order) + " " + e.date + " " + e.time + " " + e.owner);
  EXPECT_EQ(walked, expected);
}

}  // namespace
}  // namespace records::test
