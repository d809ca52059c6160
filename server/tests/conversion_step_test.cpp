// The conversion step: which events it takes, its claim, and the group
// members that share a converted body.
#include "server/conversion_step.h"

#include "server/line_slot.h"
#include "server/outgoing.h"
#include "server/server_loop.h"

#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

using records::EventForm;

class Conversion : public LoopTree {
 protected:
  EventForm Waiting(const std::string& id) const {
    EventForm form = NewEvent(id);
    form.ready = 0;
    form.document = "05090703.P04";
    return form;
  }
};

TEST_F(Conversion, SelectsUnconvertedBodiesOfItsOwnOrNoServer) {
  StartServer(LoopTreeWith(SendingLines(1)));
  const struct {
    const char* what;
    void (*change)(EventForm&);
    bool selected;
  } cases[] = {
      {"waiting body", [](EventForm&) {}, true},
      {"ready", [](EventForm& f) { f.ready = 1; }, false},
      {"group member", [](EventForm& f) { f.kind = 2; }, false},
      {"held", [](EventForm& f) { f.status = "Hold"; }, false},
      {"held group body", [](EventForm& f) { f.status = "Hold"; f.group_name = "Board"; }, true},
      {"the client's padded word holds too", [](EventForm& f) { f.status = "Hold      "; }, false},
      {"claimed by this server", [](EventForm& f) { f.slave_number = 1; }, true},
      {"claimed by server 2", [](EventForm& f) { f.slave_number = 2; }, false},
      {"low byte is the claim", [](EventForm& f) { f.slave_number = 0x101; }, true},
  };
  for (const auto& c : cases) {
    EventForm form = Waiting("C1");
    c.change(form);
    EXPECT_EQ(SelectForConversion(form), c.selected) << c.what;
  }
}

// The conversion step of a pass walks the view of the queue the lines'
// walks shared, which must hold the job the intake has just queued: it is
// converted in the pass that read its job file, on a queue of waiting
// events before and after it.
TEST_F(Conversion, TheIntakesNewJobIsConvertedInTheSamePass) {
  Set("USPC", "X:");
  StartServer(LoopTreeWith("  converter ultrascript\n" + SendingLines(2)));
  Set("DOS_DRIVES", "F=" + dir_ + ";X=" + VELMIRA_BIN);
  Settings().api = true;
  for (int k = 0; k < 6; ++k) {
    EventForm waiting = NewEvent("W" + std::to_string(k));
    waiting.date = "01/01/79";  // not due
    waiting.queue_order = static_cast<int16_t>(k % 3 == 0 ? 0 : 2);
    Queue(waiting);
  }
  ServerPass();  // the view is made
  WriteHostFile(Host("FaxOut/PRICES.PS"), "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto (One) show showpage\n");
  WriteHostFile(Host("FaxOut/JOB.CTL"), "TO:Carl|PHONE:5551234\r\nFROM:anna\r\nBDY:PRICES.PS|PS:\r\n");
  ServerPass();
  const std::vector<EventForm> events = QueuedEvents();
  const auto job = std::find_if(events.begin(), events.end(), [](const EventForm& f) { return f.api_job == 1; });
  ASSERT_NE(job, events.end());
  EXPECT_EQ(job->ready, 1) << ScreenLines();
  EXPECT_EQ(job->status, "Ready");
  EXPECT_FALSE(std::filesystem::exists(Host("FaxOut/PRICES.PS")));
}

TEST_F(Conversion, AFailedConversionIsAFailedTryThatWaitsItsDelay) {
  Set("PCL5", "F:\\PCL5");
  StartServer(LoopTreeWith("  converter laserfax\n" + SendingLines(1)));
  EventForm held = Waiting("C1");
  held.status = "Hold";
  held.group_name = "Board";
  held.time = "09:00";
  Queue(held);
  EventForm other = Waiting("C2");
  other.slave_number = 2;
  Queue(other);
  EventForm plain = Waiting("C3");
  plain.time = "11:00";
  Queue(plain);
  WriteHostFile(Host("FaxOut/05090703.P04"), "\x1b" "E body");

  ConvertEvents();
  ConvertEvents();
  // The converter is missing: each body tried is released with one try
  // counted and its moment moved on; a held one keeps "Hold". The body
  // stays in "FaxOut\".
  const auto c1 = Queued("C1"), c2 = Queued("C2"), c3 = Queued("C3");
  EXPECT_EQ(c1->status, "Hold");
  EXPECT_EQ(c1->slave_number, 0);
  EXPECT_EQ(c1->retry_count, 1);
  EXPECT_EQ(c2->status, "Waiting");
  EXPECT_EQ(c2->slave_number, 2);
  EXPECT_EQ(c2->retry_count, 0);
  EXPECT_EQ(c3->status, "Retry");
  EXPECT_EQ(c3->slave_number, 0);
  EXPECT_EQ(c3->retry_count, 1);
  EXPECT_EQ(c3->ready, 0);
  EXPECT_EQ(c3->document, "05090703.P04");
  EXPECT_NE(c3->time, "11:00");
  EXPECT_TRUE(std::filesystem::exists(Host("FaxOut/05090703.P04")));
  EXPECT_NE(ScreenLines().find("Error Converting 05090703.P04"), std::string::npos);
  // Not taken again before its moment.
  EXPECT_FALSE(SelectForConversion(*c3));
  EventForm due = *c3;
  due.date = "01.01.20";
  EXPECT_TRUE(SelectForConversion(due));
}

TEST_F(Conversion, ABodyThatNeverConvertsEndsInTheErrorFolderAndIsNeverSent) {
  Set("PCL5", "F:\\PCL5");
  StartServer(LoopTreeWith("  retries 0\n  converter laserfax\n" + SendingLines(1)));
  EventForm body = Waiting("E1");
  Queue(body);
  WriteHostFile(Host("FaxOut/05090703.P04"), "\x1b" "E");
  ConvertEvents();
  ASSERT_EQ(Queued("E1")->retry_count, 1);
  // The walk of a sending line retires it: filed as "Error", nothing sent.
  SetLineContext(1);
  EventForm picked;
  EXPECT_FALSE(PickEvent(picked, 1));
  EXPECT_FALSE(Queued("E1").has_value());
  EXPECT_EQ(FiledIds("00100000"), std::vector<std::string>{"E1"});
  EXPECT_TRUE(Submissions().empty());
  EXPECT_TRUE(std::filesystem::exists(Host("FaxOut/05090703.P04")));
}

TEST_F(Conversion, GroupMembersTakeTheConvertedBody) {
  StartServer(LoopTreeWith(SendingLines(1)));
  EventForm owner = NewEvent("G1");
  owner.group_name = "Board";
  owner.document = "S0001001.001";
  Queue(owner);
  const struct {
    const char* id;
    const char* status;
    const char* cover_page;
  } members[] = {{"G2", "Waiting", ""}, {"G3", "Hold", ""}, {"G4", "Waiting", "COVER.CVR"}};
  for (const auto& m : members) {
    EventForm form = NewEvent(m.id);
    form.kind = 2;
    form.ready = 0;
    form.queue_order = 3;
    form.group_name = "Board";
    form.document = "05090703.P04";
    form.status = m.status;
    form.cover_page = m.cover_page;
    Queue(form);
  }
  EventForm stranger = NewEvent("X1");
  stranger.ready = 0;
  stranger.document = "05090704.P04";
  Queue(stranger);

  GroupConversion group;
  group.converted = true;
  group.new_document = "S0001001.001";
  group.old_document = "05090703.P04";
  group.group_name = "Board";
  UpdateGroup(group, owner);

  for (const auto& m : members) {
    const auto form = Queued(m.id);
    ASSERT_TRUE(form.has_value());
    EXPECT_EQ(form->document, "S0001001.001") << m.id;
    EXPECT_EQ(form->kind, 1) << m.id;
    EXPECT_EQ(form->status, std::string(m.status) == "Hold" ? "Hold" : "Ready") << m.id;
    EXPECT_EQ(form->ready, *m.cover_page ? 0 : 1) << m.id;
  }
  EXPECT_EQ(Queued("X1")->document, "05090704.P04");
  // The owner's count and one for each member; the old body's uses end.
  EXPECT_EQ(Document("S0001001.001")->use_count, 4);
  EXPECT_FALSE(Document("05090703.P04").has_value());
}

}  // namespace
}  // namespace server::test
