// The main loop in this process: ticks and passes, the lines' turns, the
// finished tasks, the function keys and the quit question.
#include "server/server_loop.h"

#include "platform/screen/crt.h"
#include "server/outgoing.h"
#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

using records::EventForm;

using Loop = LoopTree;

int Passes(int line) { return Scripted().state_polls[line]; }

TEST_F(Loop, FirstTickPassesAndThenEveryPtimeTicks) {
  // A pass at the first tick, none again before PTIME ticks.
  Set("PTIME", "1000");
  Set("VELMIRA_TICK_MS", "1");
  Set("DOS_SCREEN_KEYS", "Wait:300 Esc");
  StartServer(LoopTreeWith(SendingLines(2)));
  ServerLoop();
  EXPECT_EQ(Passes(1), 1);
  EXPECT_EQ(Passes(2), 1);
  // Back in the root, with the queue closed.
  EXPECT_EQ(dos::CurrentDirectory('F'), "\\tree");
  EXPECT_EQ(CurrentScreen().Lines(), std::vector<std::string>{});

  screen::Shutdown();
  Settings().poll_period = 2;
  Set("VELMIRA_TICK_MS", "10");
  Scripted().state_polls.assign(kMaxLines + 1, 0);
  ServerLoop();
  EXPECT_GT(Passes(1), 3);
  EXPECT_LT(Passes(1), 20);
}

TEST_F(Loop, WorkingDirectoryThatCannotBeEnteredEndsTheServer) {
  StartServer(LoopTreeWith(SendingLines(1)));
  std::filesystem::remove_all(Host("GATE1"));
  EXPECT_EXIT(ServerLoop(), ::testing::ExitedWithCode(1), "");
}

TEST_F(Loop, LinesSendReceiveOrNeitherAsTheirTypeSays) {
  StartServer(LoopTreeWith(
      "  lines 4\n  line 1\n    lx_type both\n  line 2\n    lx_type receive\n  line 3\n    lx_type none\n"
      "  line 4\n    lx_type send\n"));
  for (const char* id : {"A1", "A2", "A3"}) {
    EventForm form = NewEvent(id);
    Queue(form);
  }
  ServerPass();
  EXPECT_EQ(Scripted().receive_calls[1], 1);
  EXPECT_EQ(Scripted().receive_calls[2], 1);
  EXPECT_EQ(Scripted().receive_calls[3], 0);
  EXPECT_EQ(Scripted().receive_calls[4], 0);  // a free sending line only
  const std::vector<std::string> submitted = Submissions();
  ASSERT_EQ(submitted.size(), 2u);
  EXPECT_TRUE(submitted[0].starts_with("submit 1 1 A1")) << submitted[0];
  EXPECT_TRUE(submitted[1].starts_with("submit 1 4 A2")) << submitted[1];
  EXPECT_EQ(Line(1).ready, 0);
  EXPECT_EQ(Line(1).entry_id, "A1");
  EXPECT_EQ(Line(1).drive, 'F');
  EXPECT_EQ(Line(2).ready, 1);

  // Busy lines are asked for their tasks, not for received faxes.
  ServerPass();
  EXPECT_EQ(Scripted().receive_calls[1], 1);
  EXPECT_EQ(Line(1).ready, 1);
  EXPECT_EQ(FiledIds("00102000"), (std::vector<std::string>{"A1", "A2"}));
}

TEST_F(Loop, FinishedTaskOfAnEventGoneMeanwhileFreesTheLine) {
  StartServer(LoopTreeWith(SendingLines(2)));
  EventForm form = NewEvent("G1");
  Queue(form);
  ServerPass();
  ASSERT_EQ(Line(1).ready, 0);
  const std::string list_file = "1234567.T01";
  Line(1).list_file = list_file;
  WriteHostFile(Host(list_file), "");
  // The owner deletes the event while it is on the line.
  ASSERT_TRUE(ChangeStored("G1", [](records::Bytes r) { records::PutText(r, records::kEventOwner, "Gone"); }));
  ServerPass();
  EXPECT_EQ(Line(1).ready, 1);
  EXPECT_FALSE(std::filesystem::exists(Host(list_file)));
  EXPECT_TRUE(FiledIds("00102000").empty());
  EXPECT_EQ(Queued("G1")->owner, "Gone");
}

TEST_F(Loop, FinishedTaskThatMatchesNoBusyLineChangesNothing) {
  StartServer(LoopTreeWith(SendingLines(2)));
  EventForm form = NewEvent("N1");
  Queue(form);
  ServerPass();
  ASSERT_EQ(Line(1).ready, 0);
  Line(1).entry_id = "OTHER";  // the device reports a task no slot holds
  ServerPass();
  EXPECT_EQ(Line(1).ready, 0);
  EXPECT_EQ(Queued("N1")->status, "Sending");
}

TEST_F(Loop, FunctionKeys) {
  Set("DOS_SCREEN_KEYS", "F2 x");
  StartServer(LoopTreeWith(SendingLines(1)));
  uint8_t key = 'a';
  HandleFunctionKey(key);
  EXPECT_EQ(key, 'a');

  // F2 shows the panel until a key comes.
  key = screen::ReadKey();
  ASSERT_EQ(key, 0);
  HandleFunctionKey(key);
  EXPECT_EQ(key, 0);
  EXPECT_NE(ReadHostFile(dir_ + "/screen.dump").find("KxPath  :"), std::string::npos);
  EXPECT_FALSE(screen::KeyPressed());

  screen::Shutdown();
  Set("DOS_SCREEN_KEYS", "F10 F1 Alt+X");
  for (const uint8_t expected : {uint8_t{27}, uint8_t{0}, uint8_t{0}}) {
    key = screen::ReadKey();
    ASSERT_EQ(key, 0);
    HandleFunctionKey(key);
    EXPECT_EQ(key, expected);
  }
}

TEST_F(Loop, EscQuitsAtOnceWhenNoTaskIsOut) {
  StartServer(LoopTreeWith(SendingLines(2)));
  uint8_t key = 'q';
  EXPECT_FALSE(QuitServer(key));
  EXPECT_EQ(key, 0);
  key = 27;
  EXPECT_TRUE(QuitServer(key));
  EXPECT_EQ(key, 0);
}

TEST_F(Loop, EscWithATaskOutAsksAndYesAbortsTheEvent) {
  // The second half of Shift+F6 is 59h, a "Y": it is no answer.
  Set("DOS_SCREEN_KEYS", "x Shift+F6 n");
  StartServer(LoopTreeWith(SendingLines(2, kOutgoingHistory)));
  Scripted().polls = 1000;  // the task never ends by itself
  EventForm form = NewEvent("Q1");
  Queue(form);
  ServerPass();
  ASSERT_EQ(Line(1).ready, 0);
  const std::string list_file = "1234567.T02";
  Line(1).list_file = list_file;
  WriteHostFile(Host(list_file), "");

  const char* question = "There is an active event. Terminate the event and quit the faxserver ? (Y/N)";
  uint8_t key = 27;
  EXPECT_FALSE(QuitServer(key));
  EXPECT_EQ(key, 0);
  // Shown while the answer was awaited, cleared once it came.
  EXPECT_NE(ReadHostFile(dir_ + "/screen.dump").find(question), std::string::npos);
  EXPECT_EQ(ScreenLines().find(question), std::string::npos);
  EXPECT_EQ(Queued("Q1")->status, "Sending");
  EXPECT_TRUE(std::filesystem::exists(Host(list_file)));

  screen::Shutdown();
  Set("DOS_SCREEN_KEYS", "Y");
  key = 27;
  EXPECT_TRUE(QuitServer(key));
  EXPECT_FALSE(Queued("Q1").has_value());
  const auto entries = FolderEntries("00100000");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(records::GetText(entries[0], records::kEntryEntryId), "Q1");
  EXPECT_EQ(records::GetInt(entries[0], records::kEntryResultCode), -1);
  EXPECT_EQ(HistoryStatuses(), (std::vector<std::string>{"TO FAXCARD", "Aborted"}));
  EXPECT_FALSE(std::filesystem::exists(Host(list_file)));
}

// Quit with a task the device cannot stop: nothing is filed as "Aborted";
// the event stays out under the line's claim, and the next start takes the
// task back from the device (no second send) and files its real result.
TEST_F(Loop, ATaskTheDeviceCannotStopIsFiledByItsResultAfterTheRestart) {
  Set("DOS_SCREEN_KEYS", "Y");
  StartServer(LoopTreeWith(SendingLines(1, kOutgoingHistory)));
  Scripted().polls = 2;
  Scripted().cancels = false;
  EventForm form = NewEvent("Q2");
  Queue(form);
  ServerPass();
  ASSERT_EQ(Line(1).ready, 0);
  uint8_t key = 27;
  EXPECT_TRUE(QuitServer(key));
  EXPECT_EQ(Queued("Q2")->status, "Sending");
  EXPECT_EQ(Queued("Q2")->slave_number, 11);
  EXPECT_TRUE(FolderEntries("00100000").empty());

  // The restart: the line knows nothing of its task.
  Line(1).ready = 1;
  Line(1).task_handle = 0;
  ServerPass();
  EXPECT_EQ(Line(1).ready, 0);
  ServerPass();
  EXPECT_EQ(Line(1).ready, 1);
  EXPECT_EQ(Submissions().size(), 1u);
  EXPECT_FALSE(Queued("Q2").has_value());
  EXPECT_EQ(FiledIds("00102000"), std::vector<std::string>{"Q2"});
  EXPECT_TRUE(FolderEntries("00100000").empty());
  EXPECT_EQ(HistoryStatuses(), (std::vector<std::string>{"TO FAXCARD", "Complete"}));
}

}  // namespace
}  // namespace server::test
