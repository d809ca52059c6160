// The event queue window in the real program headless, over a tree whose
// queue holds events of several users: its rows and layout, the access
// checks on the owner field, and each action as it reaches event.dat.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "dosclient/client_events.h"
#include "dosclient/queue_window.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "platform/dos/drives.h"

namespace dosclient {
namespace {

using records::EventForm;
using test::DeskRun;

const char* const kQueueUsers =
    "user Ann\n  name \"Ann Berg\"\n  number 1\n  phonebook 0\n"
    "user Anne\n  name \"Anne Lind\"\n  number 2\n  phonebook 0\n"
    "user W\n  name \"W Dahl\"\n  number 3\n  phonebook 0\n";

class QueueWindow : public test::DosDesk {
 protected:
  void SetUp() override {
    DosDesk::SetUp();
    MakeTree(kQueueUsers);
    setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
    dos::ReloadDrives();
    // In key order: Ann 01 11:00, Ann 02 10:00, Anne 02 10:05, Ann 03 (sending).
    Queue(2, "Ann", "10:00:00", std::string(kWaitingWord), "5551000");
    Queue(2, "Anne", "10:05:00", std::string(kWaitingWord), "5552000");
    Queue(1, "Ann", "11:00:00", std::string(kWaitingWord), "5553000");
    Queue(3, "Ann", "09:00:00", "Sending", "5554000");
  }
  void TearDown() override {
    unsetenv("DOS_DRIVES");
    dos::ReloadDrives();
    DosDesk::TearDown();
  }
  void Queue(int16_t order, const std::string& owner, const std::string& time, const std::string& status,
             const std::string& number) {
    EventForm f;
    f.queue_order = order;
    f.date = "26/12/26";
    f.time = time;
    f.owner = owner;
    f.fax_number = number;
    f.document = "FAX" + owner.substr(0, 1) + "A" + number.substr(4, 3) + ".TIF";
    f.status = status;
    ASSERT_TRUE(SubmitEvent("F:\\", f));
  }
  // The queue as the client lists it, the rows cut after the number.
  std::vector<std::string> Rows() {
    tui::TStringCollection rows;
    EXPECT_TRUE(ListEvents("F:\\", rows));
    std::vector<std::string> out;
    for (int i = 0; i < rows.Count(); ++i) {
      std::string row = rows.Text(i);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      out.push_back(row);
    }
    return out;
  }
  DeskRun Keys(const std::string& user, const std::string& keys) { return RunDesk(user, "F4 " + keys); }
};

TEST_F(QueueWindow, ShowsTheWholeQueueInRowOrder) {
  const DeskRun run = Keys("Anne", "");
  test::ExpectFixture(run, "queue_window.dump");
  // A second F4 brings the open window forward instead of a second one.
  const DeskRun twice = Keys("Anne", "F4");
  EXPECT_EQ(test::WithoutClock(twice.dump), test::WithoutClock(run.dump));
}

struct RefusalCase {
  const char* what;
  const char* user;
  const char* keys;
  const char* message;
};

TEST_F(QueueWindow, RefusalsChangeNothing) {
  const std::vector<std::string> before = Rows();
  // Rows: 0 Ann 01, 1 Ann 02, 2 Anne 02, 3 Ann 03 sending.
  const std::vector<RefusalCase> cases = {
      {"Ann holds Anne's row", "Ann", "Down Down Enter", "You have no access to this record"},
      {"Anne holds Ann's row", "Anne", "Enter", "You have no access to this record"},
      {"a one-letter id against a status word", "W", "Enter", "You have no access to this record"},
      {"W deletes a waiting row", "W", "Alt+D Enter", "You have no access to this record"},
      {"Ann holds her sending row", "Ann", "End Enter", "You have no access to this record"},
      {"Ann deletes her sending row", "Ann", "End Alt+D Enter", "You have no access to this record"},
      {"priority on another's row", "Ann", "Down Down Alt+P", "You have no access to this record"},
      {"restart of a row not held", "Ann", "Alt+R", "This record is not on hold"},
      {"delete cancelled", "Ann", "Alt+D Esc", nullptr},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    const DeskRun run = Keys(c.user, c.keys);
    if (c.message != nullptr) {
      EXPECT_NE(run.Screen().find(c.message), std::string::npos) << run.Screen();
    }
    EXPECT_EQ(Rows(), before);
  }
}

TEST_F(QueueWindow, HoldRestartAndPriorityReachTheStoredEvent) {
  // Enter on Ann's 02 row holds it: 06 and "Hold      ", in the list and in event.dat.
  DeskRun run = Keys("Ann", "Down Enter");
  EXPECT_NE(run.Screen().find("06 26/12/26 10:00:00 Ann       Hold       5551000"), std::string::npos) << run.Screen();
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3], "06 26/12/26 10:00:00 Ann       Hold       5551000");
  // Hold again on the held row is refused; its order stays 06.
  run = Keys("Ann", "End Enter");
  EXPECT_NE(run.Screen().find("This record is already on hold"), std::string::npos) << run.Screen();
  EXPECT_EQ(Rows()[3], rows[3]);
  run = Keys("Ann", "End Alt+P");
  EXPECT_NE(run.Screen().find("This record is on hold and must be"), std::string::npos);
  EXPECT_EQ(Rows()[3], rows[3]);
  // Restart brings it back to 02 and "Waiting   ".
  run = Keys("Ann", "End Alt+R");
  EXPECT_NE(run.Screen().find("02 26/12/26 10:00:00 Ann       Waiting    5551000"), std::string::npos) << run.Screen();
  EXPECT_EQ(Rows()[1], "02 26/12/26 10:00:00 Ann       Waiting    5551000");
  // Priority on order 01 with queue level 2 keeps 01; a second time is refused.
  run = Keys("Ann", "Alt+P Alt+P");
  EXPECT_NE(run.Screen().find("This record is already on priority"), std::string::npos);
  EXPECT_EQ(Rows()[0], "01 26/12/26 11:00:00 Ann       Priority   5553000");
  // Priority on order 02 lowers it to 01.
  run = Keys("Ann", "Down Alt+P");
  rows = Rows();
  EXPECT_EQ(rows[1], "01 26/12/26 11:00:00 Ann       Priority   5553000");
  EXPECT_EQ(rows[0], "01 26/12/26 10:00:00 Ann       Priority   5551000");
}

// An order change whose new key another event of the owner already has
// (the server's retries store moments to the second, so two events of one
// owner can share date and time): the action still goes through, the
// event's time moved on by a hundredth, and the window shows the stored row.
TEST_F(QueueWindow, AnOrderChangeOntoATakenKeyStillGoesThrough) {
  Queue(6, "Ann", "10:00:00", std::string(kHoldWord), "5555000");
  // Ann's held 06 row at 10:00:00 restarts onto order 02, taken at 10:00:00.
  DeskRun run = Keys("Ann", "End Alt+R");
  EXPECT_NE(run.Screen().find("02 26/12/26 10:00:01 Ann       Waiting    5555000"), std::string::npos) << run.Screen();
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2], "02 26/12/26 10:00:01 Ann       Waiting    5555000");
  // The window's row is the stored one, so the next action in the same
  // window finds this event and not the other one at 10:00:00: restart it
  // once more after holding it, then hold it from the window's row.
  run = Keys("Ann", "Down Down Enter");
  EXPECT_EQ(Rows()[4], "06 26/12/26 10:00:01 Ann       Hold       5555000");
  Queue(2, "Ann", "10:00:01", std::string(kWaitingWord), "5556000");
  run = Keys("Ann", "End Alt+R Enter");
  rows = Rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[5], "06 26/12/26 10:00:02 Ann       Hold       5555000") << run.Screen();
  EXPECT_EQ(rows[2], "02 26/12/26 10:00:01 Ann       Waiting    5556000");
}

TEST_F(QueueWindow, ADoubleClickOnARowHoldsIt) {
  // The list's second row (Ann's 02) is on screen row 8.
  const DeskRun run = Keys("Ann", "DblClick:10,8");
  EXPECT_EQ(Rows()[3], "06 26/12/26 10:00:00 Ann       Hold       5551000") << run.Screen();
}

TEST_F(QueueWindow, HoldAllTakesOnlyTheUsersWaitingRowsAndDeleteRemovesOne) {
  DeskRun run = Keys("Ann", "Alt+A");
  std::vector<std::string> rows = Rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], "02 26/12/26 10:05:00 Anne      Waiting    5552000");
  EXPECT_EQ(rows[1], "03 26/12/26 09:00:00 Ann       Sending    5554000");
  EXPECT_EQ(rows[2], "05 26/12/26 11:00:00 Ann       Hold       5553000");
  EXPECT_EQ(rows[3], "06 26/12/26 10:00:00 Ann       Hold       5551000");
  // The refreshed list shows what the file holds.
  for (const std::string& row : rows) EXPECT_NE(run.Screen().find(row), std::string::npos) << row;

  // Delete asks first; OK removes the row from the list and the event.
  run = Keys("Anne", "Alt+D");
  EXPECT_NE(run.Screen().find("Delete this record ?"), std::string::npos);
  run = Keys("Anne", "Alt+D Enter");
  rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].substr(0, 2), "03");
  EXPECT_EQ(run.Screen().find("5552000"), std::string::npos) << run.Screen();
}

// Hold on a row whose event changed after the list was read: one box says
// so, and no second one follows.
TEST_F(QueueWindow, HoldOnAChangedFaxSaysSoOnce) {
  const std::string fifo = dir_ + "/keys";
  const std::string dump = dir_ + "/screen.dump";
  const pid_t pid = StartDesk("Ann", "F4", dump, {"DOS_SCREEN_FIFO=" + fifo});
  ASSERT_GT(pid, 0);
  const auto shows = [&](const std::string& text, bool wanted) {
    for (int i = 0; i < 1000; ++i) {
      if ((test::ReadText(dump).find(text) != std::string::npos) == wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  const auto type = [&](const std::string& keys) {
    const int out = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(out, 0);
    const std::string line = keys + "\n";
    ASSERT_EQ(write(out, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(out);
  };
  EXPECT_TRUE(shows("Fax Event Queue", true));
  // Another workstation gives the first row's fax priority meanwhile (its
  // order 01 stays, its status changes).
  tui::TStringCollection rows;
  ASSERT_TRUE(ListEvents("F:\\", rows));
  ASSERT_TRUE(ApplyQueueAction("F:\\", rows.Text(0), kCmPriority, 2));
  type("Alt+H");
  EXPECT_TRUE(shows("This fax has changed since", true)) << test::ReadText(dump).substr(0, 2400);
  type("Enter");
  EXPECT_TRUE(shows("This fax has changed since", false));
  EXPECT_EQ(test::ReadText(dump).find("Not Found"), std::string::npos) << test::ReadText(dump).substr(0, 2400);
  type("Esc Alt+X");
  int status = 0;
  waitpid(pid, &status, 0);
}

TEST(QueueRows, OwnerAndStatusAreWholeFields) {
  const std::string ann = "02 26/12/26 10:00:00 Ann       Waiting    5551000";
  const std::string anne = "02 26/12/26 10:05:00 Anne      Waiting    5552000";
  EXPECT_TRUE(RowIsMine(ann, "Ann"));
  EXPECT_FALSE(RowIsMine(anne, "Ann"));
  EXPECT_FALSE(RowIsMine(ann, "Anne"));
  EXPECT_FALSE(RowIsMine(ann, "W"));
  EXPECT_FALSE(RowIsMine("", ""));
  // A number that holds a status word does not make the row held.
  EXPECT_FALSE(RowIsHeld("02 26/12/26 10:00:00 Ann       Waiting    Hold      "));
  EXPECT_EQ(RowWith(ann, 6, kHoldWord), "06 26/12/26 10:00:00 Ann       Hold       5551000");
  EXPECT_EQ(RowOrder("-1 26/12/26"), -1);
}

}  // namespace
}  // namespace dosclient
