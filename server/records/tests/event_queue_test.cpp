// The server's event queue routines: store and load, find with the wait
// lock, the updates with their order swap and retry moment, appends that
// meet duplicate keys, the console line, open and close.
#include "server/records/event_queue.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "server/records/event_record.h"
#include "server/records/tests/queue_fixture.h"
#include "server/server_settings.h"

namespace records::test {
namespace {

// A form in which every field holds a value of its own.
EventForm FullForm() {
  EventForm f;
  f.queue_order = -3;
  f.date = "07/08/03";
  f.time = "11:22:33";
  f.kind = 2;
  f.owner = "Anna";
  f.user_number = 0x1A;
  f.fax_number = "0049301234#55%C02";
  f.subject = "Quarterly figures";
  f.transfer_type = 0x0102;
  f.cover_used = 1;
  f.text_body = 1;
  f.document = "S0001001.TIF";
  f.group_name = "Sales";
  f.attachment_count = 2;
  f.attachments = {"ATT1.TXT", "ATT2.PCX", "", "", "A5.TXT"};
  f.hard_copy = 1;
  f.status = "Waiting";
  f.recipient = "Bert Sund";
  f.sender_name = "Anna Berg";
  f.folder_name = "Default";
  f.folder_id = "01A01000";
  f.reserved_402 = 77;
  f.cover_page = "COVER.CAS";
  f.retry_count = 3;
  f.saved_order = 5;
  f.slave_number = 12;
  f.api_job = 1;
  f.entry_id = "00000042";
  f.state = 1;
  f.ready = 1;
  f.company = "Sund & S\xF6hne";
  f.mail_job = 4;
  return f;
}

using EventQueue = QueueTree;

// The stored bytes at the documented offsets, and every field back.
TEST_F(EventQueue, StoreAndLoadKeepEveryField) {
  EventForm form = FullForm();
  form.second_number = "never stored";
  form.reserved_423 = "never stored";
  StoreEvent(form, kEventInsert);
  const std::vector<uint8_t> r(EventBuffer().begin(), EventBuffer().end());

  EXPECT_EQ(Le16At(r, 0), -3);
  EXPECT_EQ(r[2], 7);
  EXPECT_EQ(r[3], 8);
  EXPECT_EQ(Le16At(r, 4), 2003);
  EXPECT_EQ(BytesAt(r, 6, 9), std::string("11:22:33\0", 9));
  EXPECT_EQ(BytesAt(r, 15, 5), std::string("Anna\0", 5));
  EXPECT_EQ(Le16At(r, 36), 2);
  EXPECT_EQ(Le16At(r, 38), 0x1A);
  EXPECT_EQ(BytesAt(r, 40, 18), std::string("0049301234#55%C02\0", 18));
  EXPECT_EQ(r[88], 0);
  EXPECT_EQ(BytesAt(r, 136, 18), std::string("Quarterly figures\0", 18));
  EXPECT_EQ(Le16At(r, 167), 0x0102);
  EXPECT_EQ(Le16At(r, 169), 1);
  EXPECT_EQ(Le16At(r, 171), 1);
  EXPECT_EQ(BytesAt(r, 173, 13), std::string("S0001001.TIF\0", 13));
  EXPECT_EQ(BytesAt(r, 186, 6), std::string("Sales\0", 6));
  EXPECT_EQ(Le16At(r, 207), 2);
  EXPECT_EQ(BytesAt(r, 209, 9), std::string("ATT1.TXT\0", 9));
  EXPECT_EQ(BytesAt(r, 222, 9), std::string("ATT2.PCX\0", 9));
  EXPECT_EQ(BytesAt(r, 261, 7), std::string("A5.TXT\0", 7));
  EXPECT_EQ(Le16At(r, 274), 1);
  EXPECT_EQ(BytesAt(r, 276, 8), std::string("Waiting\0", 8));
  EXPECT_EQ(BytesAt(r, 297, 10), std::string("Bert Sund\0", 10));
  EXPECT_EQ(BytesAt(r, 330, 10), std::string("Anna Berg\0", 10));
  EXPECT_EQ(BytesAt(r, 363, 8), std::string("Default\0", 8));
  EXPECT_EQ(BytesAt(r, 389, 9), std::string("01A01000\0", 9));
  EXPECT_EQ(Le16At(r, 402), 77);
  EXPECT_EQ(BytesAt(r, 404, 10), std::string("COVER.CAS\0", 10));
  EXPECT_EQ(r[417], 3);
  EXPECT_EQ(r[418], 5);
  EXPECT_EQ(Le16At(r, 419), 12);
  EXPECT_EQ(Le16At(r, 421), 1);
  EXPECT_EQ(r[423], 0);
  EXPECT_EQ(BytesAt(r, 456, 9), std::string("00000042\0", 9));
  EXPECT_EQ(Le16At(r, 465), 1);
  EXPECT_EQ(Le16At(r, 467), 1);
  EXPECT_EQ(BytesAt(r, 469, 14), std::string("Sund & S\xF6hne\0", 14));
  EXPECT_EQ(Le16At(r, 502), 4);

  EventForm back;
  back.owner = "left over";
  LoadEvent(back);
  EXPECT_EQ(back, FullForm());
}

// The form's hh:mm gets the hundredths; longer texts are cut to what the
// fields hold.
TEST_F(EventQueue, StoreCutsTextsToTheirFields) {
  EventForm form;
  form.time = "09:41";
  form.owner = std::string(30, 'o');
  form.subject = std::string(40, 's');
  StoreEvent(form, kEventInsert);
  EventForm back;
  LoadEvent(back);
  ASSERT_EQ(back.time.size(), 8u);
  EXPECT_EQ(back.time.substr(0, 6), "09:41:");
  EXPECT_EQ(back.owner, std::string(20, 'o'));
  EXPECT_EQ(back.subject, std::string(30, 's'));
}

TEST_F(EventQueue, FindLocksTheEventOfAKeyAcrossTheCentury) {
  ASSERT_TRUE(OpenEventFile());
  std::vector<EventForm> stored;
  for (const char* date : {"31/12/99", "01/01/00", "29/02/24"}) {
    EventForm form = FullForm();
    form.date = date;
    ASSERT_TRUE(AppendEvent(form));
    stored.push_back(form);
  }
  for (const EventForm& form : stored) {
    ASSERT_TRUE(FindEvent("DeliverFax", KeyOf(form))) << form.date;
    EventForm found;
    LoadEvent(found);
    EXPECT_EQ(found.date, form.date);
  }
  EXPECT_EQ(Log(), "");

  // The last one found is held: another program gets 84 without waiting.
  const std::vector<uint8_t> key(EventBuffer().begin(), EventBuffer().begin() + kEventKeyLength);
  const pid_t child = fork();
  if (child == 0) {
    PositionBlock block{};
    std::vector<char> path(256, 0);
    std::string("F:\\INI\\event.dat").copy(path.data(), 255);
    std::vector<uint8_t> data(kEventRecordLength, 0), k = key;
    k.resize(256, 0);
    uint16_t length = kEventRecordLength;
    RecordManagerCall(kOpOpen, block, data.data(), length, path.data(), 0, 256);
    length = kEventRecordLength;
    _exit(RecordManagerCall(kOpGetEqual + kNoWaitLock, block, data.data(), length, k.data(), 0, 256));
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), kRecordInUse);
}

TEST_F(EventQueue, FindOfAMissingEventIsReported) {
  ASSERT_TRUE(OpenEventFile());
  EventForm form = FullForm();
  ASSERT_TRUE(AppendEvent(form));
  const std::vector<uint8_t> before(EventBuffer().begin(), EventBuffer().end());
  EventKey missing = KeyOf(form);
  missing.owner = "Nobody";
  EXPECT_FALSE(FindEvent("DeliverFax", missing));
  EXPECT_NE(Log().find(":Find Event DeliverFax:B-ERROR=4"), std::string::npos) << Log();
  EXPECT_EQ(std::vector<uint8_t>(EventBuffer().begin(), EventBuffer().end()), before);
}

struct OrderCase {
  int16_t stored_order;
  uint8_t stored_saved;
  const char* stored_status;
  const char* new_status;
  int16_t expected_order;
  uint8_t expected_saved;
};

// "Sending" keeps the order and stores 0, "Retry" puts it back (negative
// orders included); padded words are not the server's words; an event
// that is already "Sending" keeps its saved order.
TEST_F(EventQueue, UpdateSwapsTheOrderOnSendingAndRetry) {
  const OrderCase cases[] = {
      {2, 0, "Waiting", "Sending", 0, 2},       {-1, 0, "Waiting", "Sending", 0, 0xFF},
      {0, 7, "Waiting", "Sending", 0, 0},       {0, 2, "Sending", "Retry", 2, 2},
      {0, 0xFF, "Sending", "Retry", -1, 0xFF},  {0, 3, "Sending", "Sending", 0, 3},
      {6, 0, "Hold      ", "Sending   ", 6, 0}, {0, 2, "Sending", "Retry     ", 0, 2},
      {2, 0, "Waiting", "Hold", 2, 0},
  };
  ASSERT_TRUE(OpenEventFile());
  for (const OrderCase& c : cases) {
    EventForm form = FullForm();
    form.queue_order = c.stored_order;
    form.saved_order = c.stored_saved;
    form.status = c.stored_status;
    ASSERT_TRUE(AppendEvent(form));
    ASSERT_TRUE(FindEvent("test", KeyOf(form)));
    LoadEvent(form);
    form.status = c.new_status;
    ASSERT_TRUE(UpdateEvent(form, kEventUpdate));
    EXPECT_EQ(form.queue_order, c.expected_order) << c.stored_status << " -> " << c.new_status;

    // What the file holds, read again.
    EventForm stored;
    ASSERT_TRUE(FindEvent("test", KeyOf(form)));
    LoadEvent(stored);
    EXPECT_EQ(stored.queue_order, c.expected_order) << c.stored_status << " -> " << c.new_status;
    EXPECT_EQ(stored.saved_order, c.expected_saved) << c.stored_status << " -> " << c.new_status;
    EXPECT_EQ(stored.status, c.new_status);
    ASSERT_EQ(EventFileCall(kOpDelete), kSuccess);
  }
}

// Only the changeable fields travel from the form; the others keep what the
// record holds.
TEST_F(EventQueue, UpdateWritesOnlyTheChangeableFields) {
  ASSERT_TRUE(OpenEventFile());
  EventForm form = FullForm();
  ASSERT_TRUE(AppendEvent(form));
  ASSERT_TRUE(FindEvent("test", KeyOf(form)));
  EventForm changed = form;
  changed.slave_number = 13;
  changed.status = "Converting";
  changed.document = "S0002001.TIF";
  changed.cover_page = "C.CVR";
  changed.retry_count = 4;
  changed.saved_order = 9;
  changed.state = 91;
  changed.ready = 0;
  changed.attachment_count = 1;
  changed.kind = 1;
  changed.subject = "not changeable";
  changed.fax_number = "999";
  changed.company = "Other";
  ASSERT_TRUE(UpdateEvent(changed, kEventUpdate));

  ASSERT_TRUE(FindEvent("test", KeyOf(form)));
  EventForm stored;
  LoadEvent(stored);
  EventForm expected = form;
  expected.slave_number = 13;
  expected.status = "Converting";
  expected.document = "S0002001.TIF";
  expected.cover_page = "C.CVR";
  expected.retry_count = 4;
  expected.saved_order = 9;
  expected.state = 91;
  expected.ready = 0;
  expected.attachment_count = 1;
  expected.kind = 1;
  EXPECT_EQ(stored, expected);
  EXPECT_FALSE(UpdateEvent(changed, 3));
}

// The retry moment carries minutes into hours and hours into the days,
// months and years.
TEST(RetryMoment, CarriesIntoTheCalendar) {
  struct Case {
    dos::DateTime now;
    int delay;
    dos::DateTime expected;
  } cases[] = {
      {{2024, 5, 14, 23, 55, 12, 40}, 10, {2024, 5, 15, 0, 5, 12, 40}},
      {{2024, 5, 14, 10, 50, 0, 0}, 90, {2024, 5, 14, 12, 20, 0, 0}},
      {{2023, 12, 31, 23, 59, 59, 0}, 1, {2024, 1, 1, 0, 0, 59, 0}},
      {{2024, 2, 28, 23, 30, 0, 0}, 60, {2024, 2, 29, 0, 30, 0, 0}},
      {{2023, 2, 28, 23, 30, 0, 0}, 60, {2023, 3, 1, 0, 30, 0, 0}},
      {{1999, 12, 31, 22, 0, 0, 0}, 999, {2000, 1, 1, 14, 39, 0, 0}},
      {{2024, 5, 14, 10, 0, 0, 0}, 0, {2024, 5, 14, 10, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const dos::DateTime t = RetryMoment(c.now, c.delay);
    EXPECT_EQ(std::vector<int>({t.year, t.month, t.day, t.hour, t.minute, t.second}),
              std::vector<int>({c.expected.year, c.expected.month, c.expected.day, c.expected.hour,
                                c.expected.minute, c.expected.second}))
        << c.delay << " minutes after " << c.now.hour << ":" << c.now.minute;
  }
}

// Mode 2 writes the retry moment: a valid time and the matching day, here
// tomorrow for a Delay of a whole day.
TEST_F(EventQueue, RetryUpdateStoresTheMomentOfTheNextTry) {
  server::Settings().Delay = 24 * 60;
  ASSERT_TRUE(OpenEventFile());
  EventForm form = FullForm();
  form.date = "01/01/99";
  ASSERT_TRUE(AppendEvent(form));
  ASSERT_TRUE(FindEvent("Status", KeyOf(form)));
  LoadEvent(form);
  const dos::DateTime before = dos::Now();
  form.status = "Retry";
  ++form.retry_count;
  ASSERT_TRUE(UpdateEvent(form, kEventRetry));
  const dos::DateTime after = dos::Now();

  EventForm stored;
  ASSERT_TRUE(FindEvent("Status", KeyOf(form)));
  LoadEvent(stored);
  const dos::DateTime tomorrow_before = RetryMoment(before, 24 * 60);
  const dos::DateTime tomorrow_after = RetryMoment(after, 24 * 60);
  EXPECT_TRUE(stored.date ==
                  EventDateText({tomorrow_before.day, tomorrow_before.month, tomorrow_before.year}) ||
              stored.date == EventDateText({tomorrow_after.day, tomorrow_after.month, tomorrow_after.year}))
      << stored.date;
  ASSERT_EQ(stored.time.size(), 8u);
  const Date stored_date = GetDate(EventBuffer(), kEventDate);
  EXPECT_GE(stored_date.year, 2000);
  int h = -1, m = -1, s = -1;
  ASSERT_EQ(std::sscanf(stored.time.c_str(), "%2d:%2d:%2d", &h, &m, &s), 3) << stored.time;
  EXPECT_TRUE(h >= 0 && h < 24 && m >= 0 && m < 60 && s >= 0 && s < 60) << stored.time;
  EXPECT_TRUE(stored.time == TimeOfDayText(tomorrow_before) || stored.time == TimeOfDayText(tomorrow_after))
      << stored.time;
  EXPECT_EQ(stored.retry_count, 4);
  EXPECT_EQ(form.time, stored.time);
  EXPECT_EQ(form.date, stored.date);
}

// Retries of several events of one owner and order in one second all want
// the same moment: each stores its count, the later ones a second on each.
TEST_F(EventQueue, RetriesInOneSecondEachStoreTheirCount) {
  server::Settings().Delay = 5;
  ASSERT_TRUE(OpenEventFile());
  std::vector<EventForm> forms;
  for (int cc = 0; cc < 5; ++cc) {
    EventForm form = FullForm();
    form.time = "09:00:" + dos::TwoDigits(cc);
    ASSERT_TRUE(AppendEvent(form));
    forms.push_back(form);
  }
  std::set<std::string> moments;
  for (EventForm& form : forms) {
    ASSERT_TRUE(FindEvent("Status", KeyOf(form)));
    LoadEvent(form);
    form.status = "Retry";
    ++form.retry_count;
    ASSERT_TRUE(UpdateEvent(form, kEventRetry)) << form.time;
    moments.insert(form.date + " " + form.time);
  }
  EXPECT_EQ(moments.size(), forms.size());
  EXPECT_EQ(Log(), "");
  for (const EventForm& form : forms) {
    EventForm stored;
    ASSERT_TRUE(FindEvent("Status", KeyOf(form)));
    LoadEvent(stored);
    EXPECT_EQ(stored.retry_count, 4);
    EXPECT_EQ(stored.status, "Retry");
  }
}

// Two events of one owner, order and hundredth: the second is stored with a
// fresh time. When every hundredth of the minute is taken, the next event
// takes the next minute's first free hundredth, and that is its send time;
// at midnight the date follows.
TEST_F(EventQueue, AppendMovesPastDuplicateKeysAndFullMinutes) {
  ASSERT_TRUE(OpenEventFile());
  EventForm first = FullForm();
  first.time = "10:00:00";
  EventForm second = first;
  ASSERT_TRUE(AppendEvent(first));
  ASSERT_TRUE(AppendEvent(second));
  EXPECT_EQ(first.time, "10:00:00");
  EXPECT_EQ(second.time, "10:00:01");
  EXPECT_EQ(ReadAll("F:\\INI\\event.dat", kEventRecordLength).size(), 2u);
  EXPECT_EQ(Log(), "");

  for (int cc = 2; cc < 100; ++cc) {
    EventForm form = FullForm();
    form.time = "10:00:" + dos::TwoDigits(cc);
    ASSERT_TRUE(AppendEvent(form));
  }
  EventForm next = FullForm();
  next.time = "10:00:00";
  EventForm after = next;
  ASSERT_TRUE(AppendEvent(next));
  EXPECT_EQ(next.time, "10:01:00");
  EXPECT_EQ(next.date, FullForm().date);
  ASSERT_TRUE(AppendEvent(after));
  EXPECT_EQ(after.time, "10:01:01");
  EXPECT_EQ(ReadAll("F:\\INI\\event.dat", kEventRecordLength).size(), 102u);
  EXPECT_EQ(Log(), "");

  for (int cc = 0; cc < 100; ++cc) {
    EventForm form = FullForm();
    form.date = "31/12/24";
    form.time = "23:59:" + dos::TwoDigits(cc);
    ASSERT_TRUE(AppendEvent(form));
  }
  EventForm late = FullForm();
  late.date = "31/12/24";
  late.time = "23:59:50";
  ASSERT_TRUE(AppendEvent(late));
  EXPECT_EQ(late.date, "01/01/25");
  EXPECT_EQ(late.time, "00:00:00");
  // The event is found by the key the form now names.
  EXPECT_TRUE(FindEvent("test", KeyOf(late)));
}

// Two events appended in the same hundredth from forms that hold hh:mm.
TEST_F(EventQueue, AppendOfTwoFormsInOneHundredthStoresBoth) {
  ASSERT_TRUE(OpenEventFile());
  EventForm a = FullForm(), b = FullForm();
  a.time = b.time = "10:00";
  ASSERT_TRUE(AppendEvent(a));
  ASSERT_TRUE(AppendEvent(b));
  EXPECT_EQ(ReadAll("F:\\INI\\event.dat", kEventRecordLength).size(), 2u);
  EXPECT_TRUE(FindEvent("a", KeyOf(a)));
  EXPECT_TRUE(FindEvent("b", KeyOf(b)));
}

TEST_F(EventQueue, ShowEventWritesOneLine) {
  EventForm form = FullForm();
  form.status = "Sending";
  form.queue_order = 2;
  ShowEvent(form);
  EXPECT_TRUE(ScreenShows("07/08/03 11:22:33 Anna 0049301234#55%C02  Sending")) << ScreenRows()[0];
  EXPECT_FALSE(ScreenShows("slavenr"));

  server::Settings().debug = true;
  form.fax_number = "123";
  ShowEvent(form);
  EXPECT_TRUE(ScreenShows("Pri 2 07/08/03 11:22:33 Anna 123  Sending retry  3state  1conv. 1 slavenr12"))
      << ScreenRows()[1];
}

// A failed open leaves the file closed and is tried again on the next use;
// a close with reopen gives an open file again.
TEST_F(EventQueue, OpenIsRetriedAndCloseCanReopen) {
  std::filesystem::remove_all(Host("INI"));
  EXPECT_FALSE(OpenEventFile());
  std::filesystem::create_directory(Host("INI"));
  ASSERT_TRUE(server::OpenServerLog());
  ASSERT_TRUE(OpenEventFile());
  EventForm form = FullForm();
  ASSERT_TRUE(AppendEvent(form));

  ASSERT_TRUE(CloseEventFile(true));
  EXPECT_EQ(EventFileCall(kOpGetFirst), kSuccess);
  ASSERT_TRUE(CloseEventFile(false));
  EXPECT_EQ(EventFileCall(kOpGetFirst), kFileNotOpen);
}

}  // namespace
}  // namespace records::test
