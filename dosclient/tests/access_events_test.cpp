// The client's queue and document tracking: stored events, queue rows,
// queue actions under the lock, the group body's hand-over and page files.

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

#include "dosclient/client_events.h"
#include "dosclient/record_calls.h"
#include "dosclient/tests/client_fixture.h"
#include "platform/fields/record_layout.h"
#include "server/records/document_record.h"

namespace dosclient {
namespace {

using records::EventForm;
using test::Boxes;

class ClientEvents : public test::ClientTree {
 protected:
  void SetUp() override {
    ClientTree::SetUp();
    std::filesystem::create_directory(Host("Docs"));
  }
  static EventForm Form(int16_t order, std::string owner, std::string document, std::string time = "10:30") {
    EventForm f;
    f.queue_order = order;
    f.date = "26/12/26";
    f.time = std::move(time);
    f.owner = std::move(owner);
    f.fax_number = "5551234";
    f.document = std::move(document);
    f.status = std::string(kWaitingWord);
    return f;
  }
  // Every event of the queue in key-0 order.
  std::vector<EventForm> Queue() {
    std::vector<EventForm> out;
    records::PositionBlock block{};
    EXPECT_TRUE(OpenClientEventFile(block, root_));
    EventBytes record{};
    KeyBytes key;
    for (uint16_t s = RecordCall(records::kOpGetFirst, block, record.data(), records::kEventRecordLength, key);
         s == records::kSuccess;
         s = RecordCall(records::kOpGetNext, block, record.data(), records::kEventRecordLength, key)) {
      EventForm f;
      LoadClientEvent(record, f);
      out.push_back(f);
    }
    CloseRecordFile(block, "close");
    return out;
  }
  // The use count of a document, -1 when it has no record.
  int UseCount(const std::string& name) {
    records::PositionBlock block{};
    EXPECT_TRUE(OpenDocsFile(block, root_));
    std::vector<uint8_t> record(records::kDocumentRecordLength, 0);
    KeyBytes key(name);
    const uint16_t s = RecordCall(records::kOpGetEqual, block, record.data(), records::kDocumentRecordLength, key);
    CloseRecordFile(block, "close");
    return s == records::kSuccess ? static_cast<int>(records::GetInt(records::ConstBytes(record), records::kDocUseCount))
                                  : -1;
  }
  std::vector<std::string> Rows() {
    tui::TStringCollection rows;
    EXPECT_TRUE(ListEvents(root_, rows));
    std::vector<std::string> out;
    for (int i = 0; i < rows.Count(); ++i) out.push_back(rows.Text(i));
    return out;
  }
};

TEST(ClientEventRecord, StoresAndLoadsEveryFieldWithTheClientsRules) {
  EventForm f;
  f.queue_order = -3;
  f.date = "07/03/01";
  f.time = "09:05";
  f.owner = "Anna";
  f.fax_number = "0123";
  f.document = "FAXAB001.TIF";
  f.group_name = "Friends";
  f.retry_count = 3;
  f.saved_order = 200;
  f.entry_id = "ABCDEFGH";
  f.state = 90;
  f.mail_job = 7;
  EventBytes record{};
  StoreClientEvent(f, record, 42);
  records::ConstBytes r(record);
  EXPECT_EQ(records::GetText(r, records::kEventSendTime), "09:05:42");
  EXPECT_EQ(records::GetDate(r, records::kEventDate).year, 2001);  // two digits by the year rule
  EXPECT_EQ(records::GetInt(r, records::kEventMailJob), 0);
  EXPECT_EQ(records::Le16(r, records::kEventRetryCount.offset), 3 + 200 * 256);
  EventForm back;
  LoadClientEvent(record, back);
  f.time = "09:05:42";
  f.mail_job = 0;
  EXPECT_EQ(back, f);

  f.time = "11:22:33";  // a full time text is kept
  f.date = "01/01/85";
  StoreClientEvent(f, record, 7);
  EXPECT_EQ(records::GetText(r, records::kEventSendTime), "11:22:33");
  EXPECT_EQ(records::GetDate(r, records::kEventDate).year, 1985);
}

TEST(ClientEventRecord, QueueRowColumns) {
  struct Case {
    int16_t order;
    std::string shown;
  } cases[] = {{1, "01"}, {-1, "-1"}, {12, "12"}, {123, "12"}, {0, "00"}};
  for (const Case& c : cases) {
    EventForm f;
    f.queue_order = c.order;
    f.date = "26/12/26";
    f.time = "10:30:05";
    f.owner = "Anna-Maria-Long-Name";
    f.status = "Waiting   ";
    f.fax_number = "5551234";
    const std::string row = QueueRow(f);
    EXPECT_EQ(row.substr(0, 3), c.shown + " ") << c.order;
    EXPECT_EQ(row.substr(3, 8), "26/12/26");
    EXPECT_EQ(row.substr(12, 8), "10:30:05");
    EXPECT_EQ(row.substr(21, 10), "Anna-Maria");  // the status covers the owner's tail
    EXPECT_EQ(row.substr(31, 11), "Waiting    ");
    EXPECT_EQ(row.substr(42), "5551234 ");  // one blank after the number
    EXPECT_EQ(row.size(), 43u + 7u);
  }
}

TEST_F(ClientEvents, InsertsMakeBothFilesAndRetryDuplicateKeys) {
  ASSERT_FALSE(std::filesystem::exists(Host("INI/event.dat")));
  EventForm a = Form(2, "Anna", "FAXAB001.TIF", "10:30:00");
  EventForm b = a;  // the same key: the second gets new hundredths
  b.time = "10:30";
  EventForm same = a;  // a full time text taken: the next hundredths
  ASSERT_TRUE(InsertEvent(root_, a));
  ASSERT_TRUE(InsertEvent(root_, same));
  EXPECT_EQ(same.time, "10:30:01");
  ASSERT_TRUE(InsertEvent(root_, b));
  EXPECT_TRUE(std::filesystem::exists(Host("INI/event.dat")));
  const std::vector<EventForm> queue = Queue();
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(UseCount("FAXAB001.TIF"), static_cast<int>(queue.size()));
  EXPECT_EQ(b.time.substr(0, 6), "10:30:");
  EXPECT_NE(b.time, a.time);
}

TEST_F(ClientEvents, AnEventWhoseKeyIsTakenInEveryHundredthIsRefusedWithAMessage) {
  for (int cc = 0; cc < 100; ++cc) {
    EventForm f = Form(2, "Anna", "FAXAB001.TIF", "10:30:" + dos::TwoDigits(cc));
    ASSERT_TRUE(InsertEvent(root_, f));
  }
  EventForm f = Form(2, "Anna", "FAXAB001.TIF");
  Boxes().clear();
  EXPECT_FALSE(InsertEvent(root_, f));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 100);
}

TEST_F(ClientEvents, ListsRowsInKeyOrder) {
  EventForm late = Form(3, "Bert", "FAXBB001.TIF", "08:00:00");
  EventForm early = Form(1, "Anna", "FAXAB001.TIF", "12:00:00");
  ASSERT_TRUE(InsertEvent(root_, late));
  ASSERT_TRUE(InsertEvent(root_, early));
  const std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 31), "01 26/12/26 12:00:00 Anna      ");
  EXPECT_EQ(rows[1].substr(0, 2), "03");
}

TEST_F(ClientEvents, HoldPriorityRestartOnTheLockedRecord) {
  EventForm f = Form(3, "Anna", "FAXAB001.TIF", "10:30:00");
  f.state = 1;
  ASSERT_TRUE(InsertEvent(root_, f));
  auto row = [&] { return Rows().at(0); };
  ASSERT_TRUE(ApplyQueueAction(root_, row(), kCmHold, 2));
  EXPECT_EQ(Queue()[0].queue_order, 7);
  EXPECT_EQ(Queue()[0].state, 91);
  EXPECT_EQ(Queue()[0].status, "Hold      ");
  ASSERT_TRUE(ApplyQueueAction(root_, row(), kCmRestart, 2));
  EXPECT_EQ(Queue()[0].queue_order, 3);
  EXPECT_EQ(Queue()[0].state, 1);
  EXPECT_EQ(Queue()[0].status, "Waiting   ");
  // Priority: one lower while not below the user's level, then only the word.
  ASSERT_TRUE(ApplyQueueAction(root_, row(), kCmPriority, 2));
  EXPECT_EQ(Queue()[0].queue_order, 2);
  ASSERT_TRUE(ApplyQueueAction(root_, row(), kCmPriority, 2));
  EXPECT_EQ(Queue()[0].queue_order, 1);
  ASSERT_TRUE(ApplyQueueAction(root_, row(), kCmPriority, 2));
  EXPECT_EQ(Queue()[0].queue_order, 1);
  EXPECT_EQ(Queue()[0].status, "Priority  ");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ClientEvents, ARowFindsItsEventByTheStoredYear) {
  EventForm f = Form(2, "Anna", "FAXAB001.TIF", "10:30:00");
  f.date = "05/05/01";  // 2001
  ASSERT_TRUE(InsertEvent(root_, f));
  EXPECT_TRUE(ApplyQueueAction(root_, Rows().at(0), kCmHold, 2));
  EXPECT_EQ(Queue()[0].status, "Hold      ");
  // Stored as 1979 by another program: the row shows 79, read as 2079 first.
  records::PositionBlock block{};
  ASSERT_TRUE(OpenClientEventFile(block, root_));
  EventBytes record{};
  KeyBytes key;
  ASSERT_EQ(RecordCall(records::kOpGetFirst + records::kWaitLock, block, record.data(), 504, key), 0);
  ASSERT_EQ(RecordCall(records::kOpDelete, block, record.data(), 504, key), 0);
  records::PutDate(records::Bytes(record), records::kEventDate, records::Date{5, 5, 1979});
  ASSERT_EQ(RecordCall(records::kOpInsert, block, record.data(), 504, key), 0);
  CloseRecordFile(block, "close");
  const std::string row = Rows().at(0);
  EXPECT_EQ(row.substr(3, 8), "05/05/79");
  EXPECT_TRUE(ApplyQueueAction(root_, row, kCmRestart, 2));
  EXPECT_EQ(Queue()[0].status, "Waiting   ");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ClientEvents, ActionsOnEventsThatChangedOrWentAreRefused) {
  EventForm f = Form(2, "Anna", "FAXAB001.TIF", "10:30:00");
  ASSERT_TRUE(InsertEvent(root_, f));
  const std::string waiting_row = Rows().at(0);
  ASSERT_TRUE(ApplyQueueAction(root_, waiting_row, kCmHold, 2));
  // The stale row still says "Waiting" with the old order: not found.
  Boxes().clear();
  EXPECT_FALSE(ApplyQueueAction(root_, waiting_row, kCmDeleteEvent, 2));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Find Key 16:4");

  // The server claims the event after the list was read.
  ASSERT_TRUE(ApplyQueueAction(root_, Rows().at(0), kCmRestart, 2));
  const std::string row = Rows().at(0);
  for (const std::string& status : {std::string("Sending"), std::string("Retry")}) {
    records::PositionBlock block{};
    ASSERT_TRUE(OpenClientEventFile(block, root_));
    EventBytes record{};
    KeyBytes key;
    ASSERT_EQ(RecordCall(records::kOpGetFirst + records::kWaitLock, block, record.data(), 504, key), 0);
    records::PutText(records::Bytes(record), records::kEventStatus, status);
    ASSERT_EQ(RecordCall(records::kOpUpdate, block, record.data(), 504, key), 0);
    CloseRecordFile(block, "close");
    Boxes().clear();
    EXPECT_FALSE(ApplyQueueAction(root_, row, kCmDeleteEvent, 2)) << status;
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Queue().size(), 1u);
    EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);
  }
}

TEST_F(ClientEvents, DeletingTheLastEventErasesThePagesAndStopsAtTheFirstGap) {
  for (const char* page : {"FAXAB001.TIF", "FAXAB002.TIF", "FAXAB003.TIF", "FAXAB005.TIF"}) WriteHost(std::string("Docs/") + page, "x");
  EventForm a = Form(2, "Anna", "FAXAB001.TIF", "10:30:00");
  EventForm b = Form(2, "Anna", "FAXAB001.TIF", "10:31:00");
  ASSERT_TRUE(InsertEvent(root_, a));
  ASSERT_TRUE(InsertEvent(root_, b));
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 2);
  ASSERT_TRUE(ApplyQueueAction(root_, Rows().at(0), kCmDeleteEvent, 2));
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);
  EXPECT_TRUE(std::filesystem::exists(Host("Docs/FAXAB001.TIF")));
  ASSERT_TRUE(ApplyQueueAction(root_, Rows().at(0), kCmDeleteEvent, 2));
  EXPECT_EQ(UseCount("FAXAB001.TIF"), -1);
  for (const char* gone : {"FAXAB001.TIF", "FAXAB002.TIF", "FAXAB003.TIF"})
    EXPECT_FALSE(std::filesystem::exists(Host(std::string("Docs/") + gone))) << gone;
  EXPECT_TRUE(std::filesystem::exists(Host("Docs/FAXAB005.TIF")));
  EXPECT_TRUE(Queue().empty());
}

TEST_F(ClientEvents, TheGroupBodyPassesToTheNextEventOfTheDocument) {
  EventForm owner = Form(2, "Anna", "GRP.P01", "10:30:00");
  owner.group_name = "Friends";
  owner.kind = 1;
  EventForm other = owner;
  other.kind = 0;
  other.time = "10:31:00";
  EventForm unrelated = Form(1, "Bert", "FAXBB001.TIF", "09:00:00");
  ASSERT_TRUE(InsertEvent(root_, unrelated));
  ASSERT_TRUE(InsertEvent(root_, owner));
  ASSERT_TRUE(InsertEvent(root_, other));
  WriteHost("Docs/GRP.P01", "body");
  ASSERT_TRUE(ApplyQueueAction(root_, Rows().at(1), kCmDeleteEvent, 2));
  std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].kind, 0);
  EXPECT_EQ(queue[1].time, "10:31:00");
  EXPECT_EQ(queue[1].kind, 1);
  EXPECT_EQ(UseCount("GRP.P01"), 1);
  ASSERT_TRUE(ApplyQueueAction(root_, Rows().at(1), kCmDeleteEvent, 2));
  EXPECT_FALSE(std::filesystem::exists(Host("Docs/GRP.P01")));  // the stamped body itself
}

TEST_F(ClientEvents, SetBodyOwnerMarksTheFirstEventOfTheEntry) {
  EventForm a = Form(2, "Anna", "GRP.P01", "10:30:00");
  a.entry_id = "0A1B2C3D";
  EventForm b = a;
  b.time = "10:31:00";
  ASSERT_TRUE(InsertEvent(root_, a));
  ASSERT_TRUE(InsertEvent(root_, b));
  EXPECT_TRUE(SetBodyOwner(root_, "0A1B2C3DXX"));
  const std::vector<EventForm> queue = Queue();
  EXPECT_EQ(queue[0].kind, 1);
  EXPECT_EQ(queue[1].kind, 0);
  EXPECT_FALSE(SetBodyOwner(root_, "FFFFFFFF"));
}

TEST_F(ClientEvents, InsertsAndDeletesKilledWhileTheyCountLoseNoPages) {
  WriteHost("Docs/FAXAB001.TIF", "page");
  EventForm first = Form(2, "Anna", "FAXAB001.TIF", "10:30:00");
  ASSERT_TRUE(InsertEvent(root_, first));
  // Another program holds the document's record: the client waits there.
  records::PositionBlock docs{};
  auto hold = [&] {
    ASSERT_TRUE(OpenDocsFile(docs, root_));
    std::vector<uint8_t> record(records::kDocumentRecordLength, 0);
    KeyBytes key("FAXAB001.TIF");
    ASSERT_EQ(RecordCall(records::kOpGetEqual + records::kWaitLock, docs, record.data(), records::kDocumentRecordLength, key), 0);
  };
  auto kill_after = [](pid_t pid) {
    usleep(300 * 1000);
    kill(pid, SIGKILL);
    return test::ExitCode(pid);
  };
  hold();
  EventForm second = Form(2, "Anna", "FAXAB001.TIF", "10:31:00");
  EXPECT_EQ(kill_after(test::Fork([&] { return InsertEvent(root_, second) ? 0 : 1; })), 128 + SIGKILL);
  CloseRecordFile(docs, "close");
  EXPECT_EQ(Queue().size(), 1u);  // killed before its event was stored
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);

  hold();
  const std::string row = Rows().at(0);
  EXPECT_EQ(kill_after(test::Fork([&] { return ApplyQueueAction(root_, row, kCmDeleteEvent, 2) ? 0 : 1; })),
            128 + SIGKILL);
  CloseRecordFile(docs, "close");
  // The event went, its use not yet: one use too many, and the page stays.
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(UseCount("FAXAB001.TIF"), 1);
  EXPECT_TRUE(std::filesystem::exists(Host("Docs/FAXAB001.TIF")));
}

TEST_F(ClientEvents, ReleaseOfAnUnknownDocumentAndUnsafeNames) {
  EXPECT_FALSE(ReleaseDocument(root_, "NOSUCH01.TIF"));
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Doctrack Delete Equal:4");
  // A document name from a shared record never reaches outside Docs\.
  WriteHost("secret.p", "keep");
  WriteHost("INI/EVIL1001.TIF", "keep");
  DeletePageFiles(root_, "..\\secret.p");
  DeletePageFiles(root_, "..\\INI\\EVIL1001.TIF");
  EXPECT_TRUE(std::filesystem::exists(Host("secret.p")));
  EXPECT_TRUE(std::filesystem::exists(Host("INI/EVIL1001.TIF")));
}

}  // namespace
}  // namespace dosclient
