// The outgoing road in this process: which event is due, which one a free
// line picks, the claim under the lock, retries, finishing and filing.
#include "server/outgoing.h"

#include "server/device_dispatch.h"
#include "server/server_loop.h"
#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

using records::EventForm;

// Takes queued faxes through picking, claiming, sending, retrying and filing against a scripted
// device, and checks what is left in the queue, the folders, the document records and the history.
// A test builds an event with NewEvent, changes it and stores it with Queue. It then calls
// PickEvent, DeliverFax or FinishEvent directly, or lets whole server passes do the work.
// Scripted() decides how the device answers, by entry id or in sequence, and Submissions() shows
// what reached it. A failed event is not due again until its delay has passed, so tests call
// MakeDue before the next try.
class Outgoing : public LoopTree {
 protected:
  // Only the last two digits of the year are kept, so 2024 becomes 24, the form the events' date
  // texts have.
  static std::string DateText(const dos::DateTime& t) {
    return dos::TwoDigits(t.day) + "/" + dos::TwoDigits(t.month) + "/" + dos::TwoDigits(t.year % 100);
  }
  // Counted from the clock, so the date lies ahead whenever the test runs.
  static std::string Tomorrow() { return DateText(dos::AddSeconds(dos::Now(), 86400)); }

  // The moment an event's date and time texts name, packed.
  static uint32_t Moment(const EventForm& form) {
    // The parts are cut at fixed places, so the time needs its seconds: a text such as 09:00 is
    // too short for the last substr, which would throw. Use it on events read back from the queue.
    dos::DateTime t;
    t.day = std::stoi(form.date.substr(0, 2));
    t.month = std::stoi(form.date.substr(3, 2));
    t.year = dos::FullYear(std::stoi(form.date.substr(6, 2)));
    t.hour = std::stoi(form.time.substr(0, 2));
    t.minute = std::stoi(form.time.substr(3, 2));
    t.second = std::stoi(form.time.substr(6, 2));
    return dos::PackDateTime(t);
  }

  // Two passes: the line hands the event to the device, then finds the
  // finished task (the scripted device finishes after one poll).
  void Try() {
    ServerPass();
    ServerPass();
  }
};

TEST_F(Outgoing, DueEventsByMomentCodesHoldReadinessAndClaim) {
  StartServer(LoopTreeWith(SendingLines(2)));
  const struct {
    const char* what;
    void (*change)(EventForm&);
    int line;
    bool due;
  } cases[] = {
      {"waiting since yesterday", [](EventForm&) {}, 1, true},
      {"a year 99 is 1999", [](EventForm& f) { f.date = "31/12/99"; }, 1, true},
      {"a year 79 is 2079", [](EventForm& f) { f.date = "01/01/79"; }, 1, false},
      {"tomorrow", [](EventForm& f) { f.date = Tomorrow(); }, 1, false},
      {"state 19", [](EventForm& f) { f.state = 19; }, 1, true},
      {"held: state 20", [](EventForm& f) { f.state = 20; }, 1, false},
      {"held: state 91", [](EventForm& f) { f.state = 91; f.status = "Hold"; }, 1, false},
      {"the status alone does not hold", [](EventForm& f) { f.status = "Hold"; }, 1, true},
      {"body not converted", [](EventForm& f) { f.ready = 0; }, 1, false},
      {"claimed while converting", [](EventForm& f) { f.slave_number = 9; }, 1, true},
      {"claimed by this line", [](EventForm& f) { f.slave_number = 11; }, 1, true},
      {"claimed by line 2", [](EventForm& f) { f.slave_number = 12; }, 1, false},
      {"claimed by server 2", [](EventForm& f) { f.slave_number = 21; }, 1, false},
      {"line code 02 on line 2", [](EventForm& f) { f.fax_number = "555%C02"; }, 2, true},
      {"line code 02 on line 1", [](EventForm& f) { f.fax_number = "555%C02"; }, 1, false},
      {"line code 2x on line 2", [](EventForm& f) { f.fax_number = "555%C2x"; }, 2, true},
      {"server code 01", [](EventForm& f) { f.fax_number = "%S01555"; }, 1, true},
      {"server code 02", [](EventForm& f) { f.fax_number = "%S02555"; }, 1, false},
  };
  for (const auto& c : cases) {
    EventForm form = NewEvent("E1");
    c.change(form);
    // The form is judged as it stands; nothing has been put in the queue.
    EXPECT_EQ(IsEventDue(form, c.line), c.due) << c.what;
  }
}

TEST_F(Outgoing, FreeLinesPickInKeyOrderAndSkipWhatIsNotTheirs) {
  StartServer(LoopTreeWith(SendingLines(8)));
  // The rows stand in key order: queue order first, then date and time. J, dated 99, comes before
  // C, dated 24, because the years are compared with their century.
  const struct {
    const char* id;
    int16_t order;
    const char* date;
    const char* time;
    void (*change)(EventForm&);
  } queue[] = {
      {"D", 1, "01/01/24", "08:00", [](EventForm& f) { f.state = 110; }},
      {"F", 1, "01/01/24", "09:00", [](EventForm& f) { f.ready = 0; }},
      {"G", 1, "01/01/24", "10:00", [](EventForm& f) { f.slave_number = 21; }},
      {"B", 1, "02/01/24", "11:00", [](EventForm&) {}},
      {"M", 1, "03/01/24", "11:00", [](EventForm& f) { f.fax_number = "555%S02"; }},
      {"L", 1, "05/01/24", "11:00", [](EventForm& f) { f.fax_number = "555%C02"; }},
      {"J", 2, "01/01/99", "10:00", [](EventForm&) {}},
      {"C", 2, "01/01/24", "09:00", [](EventForm&) {}},
      {"A", 2, "02/01/24", "10:00", [](EventForm&) {}},
      {"P", 2, "03/01/24", "08:00", [](EventForm& f) { f.status = "Hold      "; }},
      {"K", 2, "01/01/25", "08:00", [](EventForm& f) { f.slave_number = 12; }},
      {"H", 2, "", "10:00", [](EventForm&) {}},
      {"E", 6, "01/01/24", "10:00", [](EventForm& f) { f.state = 91; f.status = "Hold"; }},
  };
  for (const auto& q : queue) {
    EventForm form = NewEvent(q.id);
    form.queue_order = q.order;
    // An empty date stands for tomorrow, so H is never due, on whatever day the test runs.
    form.date = *q.date ? q.date : Tomorrow();
    form.time = q.time;
    q.change(form);
    Queue(form);
  }

  // Line 2 skips B, which line 1 holds, for L, which only it may send; K
  // waits for line 2, which is busy.
  const char* expected[] = {"B", "L", "J", "C", "A", "P", nullptr, nullptr};
  for (int line = 1; line <= 8; ++line) {
    SetLineContext(line);
    EventForm picked;
    const bool delivered = PickEvent(picked, line);
    SCOPED_TRACE(line);
    if (expected[line - 1] == nullptr) {
      EXPECT_FALSE(delivered) << picked.entry_id;
      continue;
    }
    ASSERT_TRUE(delivered);
    EXPECT_EQ(picked.entry_id, expected[line - 1]);
    const std::optional<EventForm> stored = Queued(picked.entry_id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->status, "Sending");
    EXPECT_EQ(stored->slave_number, 10 + line);
    EXPECT_EQ(stored->queue_order, 0);
    // A claim moves the event to order 0 and keeps the order it had: 1 for B and L, 2 for the
    // other four.
    EXPECT_EQ(stored->saved_order, std::string("BL").find(picked.entry_id) != std::string::npos ? 1 : 2);
  }
  // The codes went to nobody's dial string.
  const std::vector<std::string> submitted = Submissions();
  // Six of the thirteen events reach the device, one for each line that picked something.
  ASSERT_EQ(submitted.size(), 6u);
  EXPECT_EQ(submitted[1], "submit 1 2 L 1 555");
  EXPECT_EQ(submitted[0], "submit 1 1 B 1 5551234");
}

TEST_F(Outgoing, ClaimIsDecidedOnTheRecordReadUnderTheLock) {
  StartServer(LoopTreeWith(SendingLines(1)));
  // A job-file event keeps queue_order 0 and so its key when it is claimed:
  // only the claim tells that it is taken.
  EventForm form = NewEvent("J1");
  form.queue_order = 0;
  Queue(form);
  ASSERT_TRUE(records::OpenEventFile());
  // This reads the first record as a walk would. The copy in walked then goes stale while the
  // stored record changes.
  ASSERT_EQ(records::EventFileCall(records::kOpGetFirst, 0), 0);
  EventForm walked;
  records::LoadEvent(walked);
  ASSERT_TRUE(IsEventDue(walked, 1));

  // Between the walk and the lock another server claims it.
  ASSERT_TRUE(ChangeStored("J1", [](records::Bytes r) { records::PutInt(r, records::kEventSlaveNumber, 21); }));
  SetLineContext(1);
  // The copy still shows the event as free, so the refusal can only come from the record in the
  // file. The other server's claim must survive it.
  EXPECT_FALSE(DeliverFax(walked, 1));
  EXPECT_TRUE(Submissions().empty());
  EXPECT_EQ(Queued("J1")->slave_number, 21);

  // Held meanwhile by its owner (order + 4 changes its key): not found.
  EventForm second = NewEvent("J2");
  Queue(second);
  ASSERT_TRUE(ChangeStored("J2", [](records::Bytes r) { records::PutInt(r, records::kEventQueueOrder, 6); }));
  // The form in hand still has the old order, so its key leads to no record and nothing is
  // submitted.
  EXPECT_FALSE(DeliverFax(second, 1));
  EXPECT_TRUE(Submissions().empty());
}

TEST_F(Outgoing, RefusedSubmissionIsATryAndTheWalkGoesOn) {
  // Delay 0: the refused event is due again at once, but not in the same walk.
  StartServer(LoopTreeWith("  retries 2\n  delay 0\n" + SendingLines(1)));
  // The answer is tied to the entry id, so R2 is accepted in the same walk.
  Scripted().results_for["R1"] = {"refuse"};
  EventForm first = NewEvent("R1");
  // The earlier time puts R1 ahead of R2.
  first.time = "09:00";
  Queue(first);
  EventForm second = NewEvent("R2");
  Queue(second);
  SetLineContext(1);
  EventForm picked;
  ASSERT_TRUE(PickEvent(picked, 1));
  // A single call covers both: R1 is refused and put back for a retry, then the walk moves on to
  // R2.
  EXPECT_EQ(picked.entry_id, "R2");
  const std::optional<EventForm> refused = Queued("R1");
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, "Retry");
  EXPECT_EQ(refused->retry_count, 1);
  EXPECT_EQ(refused->queue_order, 2);
  // One submission for R1 and one for R2. Had the walk met R1 again, there would be a third, and
  // its retry count would be above 1.
  EXPECT_EQ(Submissions().size(), 2u);
}

TEST_F(Outgoing, AlwaysFailingDeviceGivesFourTriesThenTheErrorFolder) {
  // Three retries after the first try make four tries in all.
  StartServer(LoopTreeWith("  retries 3\n  delay 5\n" + SendingLines(1, kOutgoingHistory)));
  Scripted().results = {"Error"};
  EventForm form = NewEvent("E1");
  Queue(form, 3);

  for (int attempt = 1; attempt <= 4; ++attempt) {
    SCOPED_TRACE(attempt);
    ServerPass();
    ASSERT_EQ(Submissions().size(), static_cast<size_t>(attempt));
    // The server works out the retry moment during the next pass, so the clock is read before and
    // after that pass and the stored moment has to lie between the two results.
    const uint32_t earliest = dos::PackDateTime(records::RetryMoment(dos::Now(), 5));
    ServerPass();
    const uint32_t latest = dos::PackDateTime(records::RetryMoment(dos::Now(), 5));
    // After the fourth failure the event has left the queue, so there is no retry left to look at.
    if (attempt == 4) break;
    const std::optional<EventForm> stored = Queued("E1");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->status, "Retry");
    EXPECT_EQ(stored->retry_count, attempt);
    EXPECT_EQ(stored->queue_order, 2);
    EXPECT_EQ(stored->slave_number, 11);
    // The next try is Delay minutes away: not before.
    EXPECT_GE(Moment(*stored) + 2, earliest);
    EXPECT_LE(Moment(*stored), latest);
    // This extra pass must submit nothing, since the event is five minutes away. Only then is it
    // made due for the next round.
    ServerPass();
    EXPECT_EQ(Submissions().size(), static_cast<size_t>(attempt));
    MakeDue("E1");
  }
  EXPECT_FALSE(Queued("E1").has_value());
  EXPECT_TRUE(FiledIds("00102000").empty());
  const auto entries = FolderEntries("00100000");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(records::GetText(entries[0], records::kEntryEntryId), "E1");
  EXPECT_EQ(records::GetInt(entries[0], records::kEntryResultCode), 7);
  // The entry holds 20 characters of the company, so the text stops at Tr.
  EXPECT_EQ(records::GetText(entries[0], records::kEntryCompany), "Holm Shipping and Tr");
  // Handing over writes a line for each try, but only the final failure writes its result: four
  // and one make five.
  EXPECT_EQ(HistoryStatuses(), (std::vector<std::string>{"TO FAXCARD", "TO FAXCARD", "TO FAXCARD",
                                                         "TO FAXCARD", "Error"}));
  // The folder entry holds the document now: counted once, filed as failed.
  const auto use = Document("I0001001.001");
  ASSERT_TRUE(use.has_value());
  EXPECT_EQ(use->use_count, 1);
  EXPECT_EQ(use->outcome, records::kOutcomeError);
  // Queue was asked for three pages, I0001001 to I0001003. The last one is still there because the
  // error folder's entry uses the document.
  EXPECT_TRUE(std::filesystem::exists(Host("Docs/I0001003.001")));
}

// Two events of one owner retried in the same second keep their orders
// apart (2 and 3) but share the moment; claimed for sending, both take
// order 0, and the second one's key moves on past the first's.
TEST_F(Outgoing, TwoRetriesInOneSecondAreBothSentAgain) {
  StartServer(LoopTreeWith("  retries 3\n  delay 5\n" + SendingLines(2)));
  // The answers are used up try by try: both events fail first and succeed when sent again.
  Scripted().results = {"Error", "Complete"};
  EventForm first = NewEvent("T1");
  Queue(first);
  EventForm second = NewEvent("T2");
  second.queue_order = 3;
  // T2 uses the same document as T1, so its use is recorded by hand before the event is appended.
  records::DocTrackInsert(second);
  ASSERT_TRUE(records::AppendEvent(second));
  Try();
  ASSERT_EQ(Submissions().size(), 2u);
  // Both retried in one second.
  const std::optional<EventForm> retried = Queued("T1");
  ASSERT_TRUE(retried.has_value());
  ASSERT_EQ(retried->status, "Retry");
  // T1's time text is copied into T2, so the clash is certain even when the two tries fell into
  // different seconds.
  ASSERT_TRUE(ChangeStored("T2", [&](records::Bytes r) {
    records::PutText(r, records::kEventSendTime, retried->time);
    records::PutDate(r, records::kEventDate, records::Date{1, 1, 2024});
  }));
  MakeDue("T1");

  Try();
  // Two tries for each of the two events.
  EXPECT_EQ(Submissions().size(), 4u);
  EXPECT_TRUE(QueuedEvents().empty());
  EXPECT_EQ(FiledIds("00102000"), (std::vector<std::string>{"T1", "T2"}));
  // The claims meet on the same order, moment and owner. That has to be settled by moving a key
  // on, without a file error in the log.
  EXPECT_EQ(ReadHostFile(Host("INI/KXGATE.LOG")).find("B-ERROR"), std::string::npos)
      << ReadHostFile(Host("INI/KXGATE.LOG"));
}

TEST_F(Outgoing, SuccessOnTheSecondTryIsFiledInTheChosenFolderWithItsHistory) {
  StartServer(LoopTreeWith("  retries 3\n  delay 5\n" + SendingLines(1, kOutgoingHistory)));
  Scripted().results = {"Busy", "Complete"};
  EventForm form = NewEvent("S1");
  Queue(form, 2);
  Try();
  EXPECT_EQ(Queued("S1")->status, "Retry");
  MakeDue("S1");
  Try();
  EXPECT_FALSE(Queued("S1").has_value());
  EXPECT_EQ(FiledIds("00102000"), std::vector<std::string>{"S1"});
  EXPECT_TRUE(FiledIds("00100000").empty());
  // The Busy try leaves only its handover line, since a try that will be repeated has no final
  // result.
  EXPECT_EQ(HistoryStatuses(), (std::vector<std::string>{"TO FAXCARD", "TO FAXCARD", "Complete"}));
  const auto use = Document("I0001001.001");
  ASSERT_TRUE(use.has_value());
  // The use passes from the queue to the folder entry and is not added to it, so the count stays
  // at 1.
  EXPECT_EQ(use->use_count, 1);
  EXPECT_EQ(use->outcome, records::kOutcomeFiled);
  // The entry is copied, since the vector it comes from is gone after this statement.
  const auto entry = FolderEntries("00102000")[0];
  EXPECT_EQ(records::GetInt(entry, records::kEntryResultCode), 0);
  EXPECT_EQ(records::GetInt(entry, records::kEntryPages), 1);
  EXPECT_EQ(records::GetText(entry, records::kEntryDocument), "I0001001.001");
  EXPECT_EQ(records::GetText(entry, records::kEntryRemoteId), "SCRIPTED");
}

TEST_F(Outgoing, OnlyCompleteIsFiledAsASuccess) {
  // With no retries the first failure is final, so one Try settles each status.
  StartServer(LoopTreeWith("  retries 0\n" + SendingLines(1)));
  const struct {
    const char* status;
    const char* folder;
  } cases[] = {
      {"Complete", "00102000"}, {"Error", "00100000"},   {"Connect", "00100000"},
      {"Waiting", "00100000"},  {"Sending", "00100000"}, {"Received", "00100000"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    Scripted().results = {c.status};
    // A new id for each row, since five of them end in the same folder and an earlier entry must
    // not satisfy the search.
    const std::string id = "F" + std::to_string(++n);
    EventForm form = NewEvent(id);
    Queue(form);
    Try();
    EXPECT_FALSE(Queued(id).has_value());
    const std::vector<std::string> filed = FiledIds(c.folder);
    // Waiting and Sending are also texts an event can have in the queue, yet as a device's answer
    // they count as failures like Error.
    EXPECT_NE(std::find(filed.begin(), filed.end(), id), filed.end());
  }
}

TEST_F(Outgoing, FolderFallsBackToDefaultAndWithoutOneTheDocumentIsLetGo) {
  StartServer(LoopTreeWith(SendingLines(1)));
  Scripted().results = {"Complete"};
  EventForm missing = NewEvent("M1");
  missing.folder_id = "00107000";
  Queue(missing);
  EventForm bad = NewEvent("M2");
  // An id that is not a folder number is treated like a missing folder and ends in Default as
  // well.
  bad.folder_id = "..\\..\\x";
  // A document of its own, so that its use is counted apart from M1's.
  bad.document = "I0002001.001";
  Queue(bad);
  // There is one line, so the two events need a Try each.
  Try();
  Try();
  // Both in Default, whichever the walk took first (their keys hold the
  // clock's hundredths).
  std::vector<std::string> filed = FiledIds("00101000");
  std::sort(filed.begin(), filed.end());
  EXPECT_EQ(filed, (std::vector<std::string>{"M1", "M2"}));

  // A user without folders: nothing is filed, the use of the document ends
  // and its pages go.
  EventForm nowhere = NewEvent("M3");
  // User 9 has no Default to fall back to, which separates this case from M1 and M2.
  nowhere.user_number = 9;
  nowhere.folder_id = "00907000";
  nowhere.document = "I0003001.001";
  Queue(nowhere, 3);
  Try();
  EXPECT_FALSE(Queued("M3").has_value());
  EXPECT_FALSE(Document("I0003001.001").has_value());
  for (const char* page : {"I0003001.001", "I0003002.001", "I0003003.001"})
    EXPECT_FALSE(std::filesystem::exists(Host(std::string("Docs/") + page))) << page;
}

TEST_F(Outgoing, RetiredOnTheWalkWhenTriedTooOften) {
  StartServer(LoopTreeWith("  retries 3\n" + SendingLines(1)));
  EventForm old = NewEvent("T1");
  // One more than the three retries allowed, so the walk retires T1 before it can be offered to
  // the device.
  old.retry_count = 4;
  old.time = "09:00";
  Queue(old);
  // Out on a line of server 2, whose Retries may allow more: left to it.
  EventForm elsewhere = NewEvent("T3");
  elsewhere.retry_count = 4;
  elsewhere.slave_number = 21;
  elsewhere.time = "09:30";
  Queue(elsewhere);
  EventForm next = NewEvent("T2");
  Queue(next);
  SetLineContext(1);
  EventForm picked;
  ASSERT_TRUE(PickEvent(picked, 1));
  EXPECT_EQ(picked.entry_id, "T2");
  EXPECT_FALSE(Queued("T1").has_value());
  EXPECT_TRUE(Queued("T3").has_value());
  EXPECT_EQ(FiledIds("00100000"), std::vector<std::string>{"T1"});
  // Only T2 was submitted; T1 went to the error folder without another try.
  EXPECT_EQ(Submissions().size(), 1u);
}

TEST_F(Outgoing, FinishedFaxIsPrintedAsTheLineAndTheEventAsk) {
  StartServer(LoopTreeWith(SendingLines(1, kOutgoingHardCopy)));
  const std::string docs = Root() + "Docs\\";
  const struct {
    const char* what;
    void (*change)(EventForm&);
    bool hcopy_switch;
    const char* status;
    std::vector<std::string> printed;
  } cases[] = {
      {"hard copy asked", [](EventForm& f) { f.hard_copy = 1; f.document = "S0001001.001"; }, false, "Complete",
       {"S0001001.001"}},
      {"/HCOPY", [](EventForm& f) { f.document = "S0001001.001"; }, true, "Complete", {"S0001001.001"}},
      {"neither", [](EventForm& f) { f.document = "S0001001.001"; }, false, "Complete", {}},
      {"not complete",
       [](EventForm& f) { f.hard_copy = 1; f.document = "S0001001.001"; f.retry_count = 3; }, false, "Error", {}},
      {"group fax", [](EventForm& f) { f.hard_copy = 1; f.group_name = "Board"; f.document = "S0001001.001"; },
       false, "Complete", {}},
      {"text body: cover report only", [](EventForm& f) { f.hard_copy = 1; }, false, "Complete", {}},
      {"printed cover", [](EventForm& f) { f.hard_copy = 1; f.cover_used = 2; f.cover_page = "#0001001.001"; },
       false, "Complete", {"#0001001.001", "I0001001.001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The switch is a setting shared by the rows, so it is set anew each time, and the list of
    // printed files is emptied for the same reason.
    Settings().hard_copy = c.hcopy_switch;
    Scripted().printed.clear();
    EventForm form = NewEvent("P1");
    c.change(form);
    Queue(form);
    // The event is read back because the key is made from the stored fields, and the stored time
    // can be fuller than the text in the form.
    std::optional<EventForm> stored = Queued("P1");
    ASSERT_TRUE(stored.has_value());
    // FinishEvent works on the record that FindEvent has just made current, so this call must come
    // directly before it.
    ASSERT_TRUE(records::FindEvent("test", records::KeyOf(*stored)));
    DeviceResult result;
    result.status = c.status;
    ASSERT_TRUE(FinishEvent(*stored, result, 1));
    std::vector<std::string> expected;
    for (const std::string& name : c.printed) expected.push_back(docs + name);
    EXPECT_EQ(Scripted().printed, expected);
  }
}

TEST_F(Outgoing, AFinishWhoseDeleteFailsFilesNothing) {
  StartServer(LoopTreeWith(SendingLines(1)));
  EventForm form = NewEvent("D1");
  Queue(form);
  std::optional<EventForm> stored = Queued("D1");
  ASSERT_TRUE(stored.has_value());
  // Read here, then finished by another program before this one gets to it.
  ASSERT_TRUE(records::FindEvent("test", records::KeyOf(*stored)));
  // The lock is released here so that the delete by the other program can go through.
  records::EventFileCall(records::kOpUnlock, 0);
  ASSERT_TRUE(DeleteStored("D1"));
  DeviceResult result;
  result.status = "Complete";
  // The result is true although nothing was filed: an event that is already gone counts as dealt
  // with.
  EXPECT_TRUE(FinishEvent(*stored, result, 1));
  EXPECT_TRUE(FiledIds("00102000").empty());
  // The document's outcome is still the one it got on being queued, neither filed nor failed.
  EXPECT_EQ(Document("I0001001.001")->outcome, records::kOutcomeCounted);
}

// A finish cut short after the filing (the server stopped before the event
// left the queue) is finished again: the fax is in its folder and history
// once, and its document counted as one folder entry.
TEST_F(Outgoing, AFinishCutShortAfterTheFilingIsNotFiledTwice) {
  StartServer(LoopTreeWith(SendingLines(1, kOutgoingHistory)));
  EventForm form = NewEvent("F1");
  Queue(form);
  // One pass only: the event is now with the device, and its finished task is met by the next
  // pass.
  ServerPass();
  std::optional<EventForm> out = Queued("F1");
  ASSERT_TRUE(out.has_value());
  DeviceResult filed;
  filed.status = "Complete";
  filed.time = ResultTimeText();
  filed.pages = 1;
  FillResult(filed, *out);
  // Called directly, this does the filing but leaves F1 in the queue, the state a server stopped
  // at that point leaves behind.
  FileResult(filed, *out, true, 1);
  ASSERT_EQ(FiledIds("00102000"), std::vector<std::string>{"F1"});

  // The task is found finished and the same event goes through the finish a second time.
  ServerPass();
  EXPECT_FALSE(Queued("F1").has_value());
  EXPECT_EQ(FiledIds("00102000"), std::vector<std::string>{"F1"});
  // One handover and one Complete: the repeated finish adds no second result.
  EXPECT_EQ(HistoryStatuses(), (std::vector<std::string>{"TO FAXCARD", "Complete"}));
  EXPECT_EQ(Document("I0001001.001")->use_count, 1);
}

TEST_F(Outgoing, FinishKeepsTheLinesPrinterSettings) {
  StartServer(LoopTreeWith(SendingLines(1)));
  CurrentLine().printer_port = "LPT3";
  CurrentLine().print_mode = "-m17";
  CurrentLine().print_mode_number = 5;
  // Port and mode are chosen by index from zero. Mode index 0 has the number 1.
  PrintSettingsByIndex(0, 0);
  EXPECT_EQ(CurrentLine().printer_port, "LPT1");
  EXPECT_EQ(CurrentLine().print_mode_number, 1);
  PrintSettingsByIndex(3, 7);  // no such port or mode: both stay
  EXPECT_EQ(CurrentLine().printer_port, "LPT1");
  EXPECT_EQ(CurrentLine().print_mode, "-m3 -s1 -x1");
  // Index 2 is LPT3, and mode index 1 brings -m17 with the number 5, which the check after the
  // finish relies on.
  PrintSettingsByIndex(2, 1);
  EXPECT_EQ(CurrentLine().printer_port, "LPT3");
  EXPECT_EQ(CurrentLine().print_mode, "-m17");

  // Around a finish the line's own settings are used and then put back.
  Line(1).pport = 1;
  Line(1).ptype = 0;
  EventForm form = NewEvent("K1");
  Queue(form);
  std::optional<EventForm> stored = Queued("K1");
  ASSERT_TRUE(records::FindEvent("test", records::KeyOf(*stored)));
  DeviceResult result;
  result.status = "Complete";
  ASSERT_TRUE(FinishEvent(*stored, result, 1));
  EXPECT_EQ(CurrentLine().printer_port, "LPT3");
  EXPECT_EQ(CurrentLine().print_mode_number, 5);
}

TEST_F(Outgoing, ReportDataSplitsTheDurationAndCountsRetries) {
  EventForm form = NewEvent("X1");
  form.retry_count = 2;
  DeviceResult result;
  result.duration = 3700;
  result.pages = 4;
  result.time = "10:11:12";
  const ReportData data = MakeReportData(form, result);
  // 3700 seconds less one hour of 3600 leave 100, which is 1 minute and 40 seconds.
  EXPECT_EQ(data.hours, 1);
  EXPECT_EQ(data.minutes, 1);
  EXPECT_EQ(data.seconds, 40);
  // Retries come from the event, while pages and time come from the device's result.
  EXPECT_EQ(data.retries, 2);
  EXPECT_EQ(data.pages, 4);
  EXPECT_EQ(data.quality, "Fine");
  EXPECT_EQ(data.date, "01/01/24");
  EXPECT_EQ(data.time, "10:11:12");
  EXPECT_EQ(data.job_number, "X1");
  EXPECT_EQ(data.cover_text_file, "I0001001.001");
}

}  // namespace
}  // namespace server::test
