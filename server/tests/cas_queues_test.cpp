// The CAS queues over the real casd: the log-queue walk and the result of a
// finished task, the receive queue and the move into "FaxIn\", queue
// changes, the CAS error texts and the line states of the three CAS kinds.
#include "server/cas_queues.h"

#include "platform/faxnet/network.h"
#include "server/cas_submit.h"
#include "server/console.h"
#include "server/device_dispatch.h"
#include "server/stamp_names.h"
#include "server/tests/device_fixture.h"

namespace server::test {
namespace {

// A text of n lines, 9 bytes each: 66 lines to a page.
std::string TextLines(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += "line " + std::to_string(100 + k).substr(1) + "\r\n";
  return text;
}

class CasQueues : public CasLines {
 public:
  void SetUp() override {
    CasLines::SetUp();
    LoadServer();
    root_ = Settings().root;
  }

  // casd with the configuration, then the server's start-up check.
  void Begin(const std::string& config = kTwoCasLines) {
    StartCasd(config);
    CasInstalled();
    ASSERT_TRUE(DevicePresent());
  }

  // Submits a text fax of n lines from line `from` to number; the entry id
  // tells it apart.
  int16_t Send(int from, const std::string& entry_id, int lines = 1, const std::string& number = "5551002") {
    const std::string name = "I" + entry_id.substr(entry_id.size() - 4) + "001.001";
    WriteHostFile(HostOf(root_ + "Docs\\" + name), TextLines(lines));
    records::EventForm e;
    e.date = "26/12/26";
    e.time = "10:15:" + entry_id.substr(entry_id.size() - 2);
    e.owner = "Anna";
    e.user_number = 1;
    e.fax_number = number;
    e.document = name;
    e.entry_id = entry_id;
    e.api_job = 1;
    SetLineContext(from);
    int16_t handle = 0;
    EXPECT_TRUE(DeviceSubmit(e, from, handle)) << ScreenText();
    return handle;
  }

  // Handles of a queue of the current line's driver, in order.
  static std::vector<int16_t> Entries(uint8_t queue) {
    std::vector<int16_t> handles;
    for (int16_t h = CasFindFirst(-1, queue); h > 0; h = CasFindNext(queue)) handles.push_back(h);
    return handles;
  }

  static std::string ScreenText() {
    std::string text;
    for (const std::string& row : ScreenRows()) text += row + "\n";
    return text;
  }

  // Pages of a DCX file as ImageMagick counts them.
  static int PagesByImageMagick(const std::string& host_path) {
    const std::string out = RunTool("identify '" + host_path + "' 2>/dev/null | wc -l");
    return std::atoi(out.c_str());
  }

  static std::string RunTool(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
  }

  void NetworkConfig(const std::string& text) { WriteHostFile(net_ + "/faxnet.cfg", text); }

  std::string root_;
};

TEST_F(CasQueues, ASentFaxEndsCompleteAndArrivesInFaxIn) {
  Begin();
  const int16_t handle = Send(1, "00101001", 70);
  Step();

  SetLineContext(1);
  DeviceResult result;
  records::EventKey key;
  ASSERT_TRUE(CasFinishedTask(1, result, key));
  EXPECT_EQ(result.status, "Complete");
  EXPECT_EQ(result.result_code, 0);
  EXPECT_EQ(result.pages, 2);
  EXPECT_EQ(result.remote_id, "+1 555 1002");
  EXPECT_EQ(result.entry_id, "00101001");
  EXPECT_EQ(result.duration, faxnet::ConnectSeconds(2, 9600));
  EXPECT_EQ(result.time.size(), 8u);
  EXPECT_EQ(key, (records::EventKey{0, "26/12/26", "10:15:01", "Anna"}));
  EXPECT_EQ(Entries(kCasLogQueue), std::vector<int16_t>{handle}) << "the entry stays while the line holds it";

  SetLineContext(2);
  EXPECT_TRUE(CasQueueChanged(kCasReceiveQueue));
  ReceivedFax fax;
  ASSERT_TRUE(CasReceiveQueue(fax)) << ScreenText();
  EXPECT_EQ(fax.path, root_ + "FaxIn\\A0001001.DCX");
  EXPECT_EQ(fax.pages, 2);
  EXPECT_EQ(fax.remote_id, "+1 555 1001");
  EXPECT_EQ(fax.file_type, 2);
  EXPECT_EQ(fax.transfer_type, 0);
  EXPECT_EQ(fax.routing_number, 1);
  const dos::DateTime now = dos::Now();
  EXPECT_EQ(fax.date, dos::TwoDigits(now.day) + "/" + dos::TwoDigits(now.month) + "/" + dos::TwoDigits(now.year % 100));
  EXPECT_EQ(PagesByImageMagick(HostOf(fax.path)), 2);
  // The driver keeps the fax until it is filed; then it leaves both queues,
  // and the next poll sees the change and finds nothing.
  EXPECT_EQ(Entries(kCasReceiveQueue).size(), 1u);
  CasReceiveDone(fax, true);
  EXPECT_TRUE(Entries(kCasReceiveQueue).empty());
  EXPECT_TRUE(Entries(kCasLogQueue).empty());
  EXPECT_TRUE(CasQueueChanged(kCasReceiveQueue));
  EXPECT_FALSE(CasReceiveQueue(fax));
  EXPECT_FALSE(CasQueueChanged(kCasReceiveQueue));
}

TEST_F(CasQueues, FaxinationReadsTheRoutingAndLineCodesOfAReceivedFax) {
  Begin();
  Settings().device_kind = kDeviceFaxination;
  Settings().debug = true;
  Send(1, "00101001", 1, "5551002#12%C02");
  Step();
  SetLineContext(2);
  ClearScreen();
  ReceivedFax fax;
  ASSERT_TRUE(CasReceiveQueue(fax)) << ScreenText();
  EXPECT_EQ(fax.subaddress, "12");
  EXPECT_EQ(fax.routing_number, 2);
  EXPECT_EQ(ScreenRows(), std::vector<std::string>{"Receiving from Line =2 RoutingCode =12:"});
}

TEST_F(CasQueues, TheLogWalkDeletesWhatNoLineHoldsAndPassesOtherLines) {
  Begin();
  const int16_t other = Send(1, "00101001");
  const int16_t orphan = Send(1, "00101002");
  const int16_t mine = Send(1, "00101003");
  Step();
  SetLineContext(1);
  ASSERT_EQ(Entries(kCasLogQueue), (std::vector<int16_t>{other, orphan, mine}));
  Line(1).task_handle = mine;
  Line(2).task_handle = other;
  DeviceResult result;
  records::EventKey key;
  ASSERT_TRUE(CasFinishedTask(1, result, key));
  EXPECT_EQ(result.entry_id, "00101003");
  EXPECT_EQ(Entries(kCasLogQueue), (std::vector<int16_t>{other, mine}));
  // A line whose task is not in the log finds nothing, and deletes nothing held.
  Line(3).task_handle = 0;
  EXPECT_FALSE(CasFinishedTask(3, result, key));
  EXPECT_EQ(Entries(kCasLogQueue), (std::vector<int16_t>{other, mine}));
}

// A task whose event is still out under the line's claim (the server
// stopped while it was out, and the line took another event since) keeps
// its log entry: the event's take-back reads its result there, and would
// send the fax once more if the entry were gone.
TEST_F(CasQueues, TheLogWalkKeepsTheEntryOfAnEventLeftOutUnderTheLinesClaim) {
  Begin();
  const int16_t stray = Send(1, "00101001");
  const int16_t left_out = Send(1, "00101002");
  const int16_t mine = Send(1, "00101003");
  Step();
  SetLineContext(1);
  ASSERT_EQ(Entries(kCasLogQueue), (std::vector<int16_t>{stray, left_out, mine}));
  SetLeftOutCheck([](const records::EventKey& key, int line) { return line == 1 && key.time == "10:15:02"; });
  Line(1).task_handle = mine;
  DeviceResult result;
  records::EventKey key;
  ASSERT_TRUE(CasFinishedTask(1, result, key));
  SetLeftOutCheck(nullptr);
  EXPECT_EQ(result.entry_id, "00101003");
  EXPECT_EQ(Entries(kCasLogQueue), (std::vector<int16_t>{left_out, mine}));
}

// With no delay every try of an event has the event's key. A server that
// takes back an event after a restart must read the last try's result:
// the first try's failure would send a delivered fax once more.
TEST_F(CasQueues, ATakeBackFindsTheLastTryOfTheEvent) {
  Begin();
  NetworkConfig("5551002 busy\n");
  const int16_t failed = Send(1, "00101001");
  Step();
  NetworkConfig("");
  const int16_t sent = Send(1, "00101001");
  Step();
  SetLineContext(1);
  ASSERT_EQ(Entries(kCasLogQueue), (std::vector<int16_t>{failed, sent}));
  records::EventForm form;
  form.entry_id = "00101001";
  form.date = "26/12/26";
  form.time = "10:15:01";
  form.owner = "Anna";
  int16_t handle = 0;
  EXPECT_EQ(CasFindTask(form, handle), TaskSearch::kFound);
  EXPECT_EQ(handle, sent);
  Line(1).task_handle = handle;
  DeviceResult result;
  records::EventKey key;
  ASSERT_TRUE(CasFinishedTask(1, result, key));
  EXPECT_EQ(result.status, "Complete");
}

TEST_F(CasQueues, TheResultFollowsTheLoggedControlFile) {
  Begin();
  Send(1, "00101001");
  Step();
  SetLineContext(1);
  const std::vector<std::string> files = FilesLike("F:\\CAS1\\*.T*");
  ASSERT_EQ(files.size(), 1u);
  const std::string host = HostOf("F:\\CAS1\\" + files[0]);
  const std::string logged = ReadHostFile(host);
  const struct {
    uint8_t event_type, transfer_type;
    int16_t status;
    bool found;
    const char* word;
  } cases[] = {
      {0, 0, 0, true, "Complete"}, {0, 1, 1, true, "Waiting"},  {0, 0, 2, true, "Sending"},
      {0, 0, 3, true, "Connect"},  {0, 0, 4, true, "Received"}, {0, 0, 7, true, "Error"},
      {0, 0, -517, true, "Error"}, {1, 0, 0, false, ""},        {0, 2, 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    std::string bytes = logged;
    bytes[0] = static_cast<char>(c.event_type);
    bytes[1] = static_cast<char>(c.transfer_type);
    bytes[2] = static_cast<char>(c.status & 0xFF);
    bytes[3] = static_cast<char>((c.status >> 8) & 0xFF);
    bytes[124] = 3, bytes[125] = 2, bytes[126] = 1;  // 1 h 2 min 3 s
    bytes[131] = 9;
    WriteHostFile(host, bytes);
    DeviceResult result;
    records::EventKey key;
    EXPECT_EQ(CasFinishedTask(1, result, key), c.found);
    if (!c.found) continue;
    EXPECT_EQ(result.status, c.word);
    EXPECT_EQ(result.result_code, c.status);
    EXPECT_EQ(result.duration, 3723);
    EXPECT_EQ(result.pages, 9);
  }
}

TEST_F(CasQueues, BusyAndDroppedCallsFailWithTheirCasErrors) {
  Begin();
  const struct {
    const char* config;
    std::string text;
    bool arrives;
  } cases[] = {
      {"5551002 busy\n", ", CLASS:2 (Error) , SUBCODE:133", false},
      {"5551002 fail 1\n", ", CLASS:4 (FAX Error) , SUBCODE:13", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    NetworkConfig(c.config);
    Line(1).task_handle = Send(1, "0010100" + std::to_string(++n), 70);
    Step();
    SetLineContext(1);
    DeviceResult result;
    records::EventKey key;
    ASSERT_TRUE(CasFinishedTask(1, result, key));
    EXPECT_EQ(result.status, "Error");
    EXPECT_EQ(CasErrorText(result.result_code), c.text);
    // The receiver drops a reception that failed: nothing reaches "FaxIn\".
    SetLineContext(2);
    EXPECT_EQ(Entries(kCasReceiveQueue).size(), c.arrives ? 1u : 0u);
    ReceivedFax fax;
    EXPECT_FALSE(CasReceiveQueue(fax));
    EXPECT_TRUE(Entries(kCasReceiveQueue).empty());
    EXPECT_TRUE(Entries(kCasLogQueue).empty());
    EXPECT_TRUE(FilesLike(root_ + "FaxIn\\*.DCX").empty());
  }
}

TEST_F(CasQueues, ReceivedFilesTakeFreshNamesAndCrossDrivesByCopy) {
  // The drivers' directories lie on another drive than the tree.
  Set("DOS_DRIVES", "F=" + dir_ + ";G=" + dir_ + "/g");
  std::filesystem::create_directory(dir_ + "/g");
  WriteHostFile(HostOf(root_ + "FaxIn\\A0001001.DCX"), "an older fax");
  Begin("203 G:\\CAS1\\ 5551001 \"+1 555 1001\" \"One\" 9600\n204 G:\\CAS2\\ 5551002 \"+1 555 1002\" \"Two\" 9600\n");
  Send(1, "00101001");
  Step();
  // Every clock-made name of the next seconds in the driver's directory is taken.
  const dos::DateTime now = dos::Now();
  for (int hundredth = 0; hundredth < 300; ++hundredth)
    WriteHostFile(HostOf("G:\\CAS2\\" + StampName(dos::AddHundredths(now, hundredth), ".T")), "keep");

  SetLineContext(2);
  ReceivedFax fax;
  ASSERT_TRUE(CasReceiveQueue(fax)) << ScreenText();
  EXPECT_EQ(fax.path, root_ + "FaxIn\\A0002001.DCX") << "the number already in use is passed";
  EXPECT_EQ(ReadHostFile(HostOf(root_ + "FaxIn\\A0001001.DCX")), "an older fax");
  EXPECT_EQ(PagesByImageMagick(HostOf(fax.path)), 1);
  // Nothing of the fax is left in the driver's directory but the names taken before.
  EXPECT_EQ(FilesLike("G:\\CAS2\\*.T*").size(), 300u);
  EXPECT_TRUE(FilesLike("G:\\CAS2\\*.DCX").empty());
}

TEST_F(CasQueues, QueueCountsAreRememberedOncePerQueue) {
  Begin();
  Send(1, "00101001");
  Step();
  // Line 2's receive queue has changed, line 1's has not: polled in turn,
  // each sees the other's count.
  for (int poll = 0; poll < 4; ++poll) {
    SetLineContext(poll % 2 == 0 ? 2 : 1);
    EXPECT_TRUE(CasQueueChanged(kCasReceiveQueue)) << poll;
  }
  SetLineContext(1);
  EXPECT_FALSE(CasQueueChanged(kCasReceiveQueue));
  EXPECT_TRUE(CasQueueChanged(-1));
  EXPECT_TRUE(CasQueueChanged(3));
  // Without a driver at start-up every queue counts as changed.
  StopCasd();
  CasInstalled();
  EXPECT_FALSE(CasDriverInstalled());
  EXPECT_TRUE(CasQueueChanged(kCasReceiveQueue));
  EXPECT_TRUE(CasQueueChanged(kCasReceiveQueue));
}

TEST(CasErrorText, ClassNameAndSubcode) {
  const struct {
    int16_t ax;
    const char* text;
  } cases[] = {
      {-517, ", CLASS:2 (Error) , SUBCODE:5"},
      {-1, ", CLASS:0 (Warning) , SUBCODE:1"},
      {-(1 << 8 | 3), ", CLASS:1 (DOS Warning) , SUBCODE:3"},
      {-(3 << 8 | 2), ", CLASS:3 (DOS Error) , SUBCODE:2"},
      {-(4 << 8 | 99), ", CLASS:4 (FAX Error) , SUBCODE:99"},
      {-(9 << 8 | 1), ", CLASS:9, SUBCODE:1"},
      {0, ", CLASS:0 (Warning) , SUBCODE:0"},
  };
  for (const auto& c : cases) EXPECT_EQ(CasErrorText(c.ax), c.text) << c.ax;
}

TEST_F(CasQueues, LineStatesOfTheThreeCasKinds) {
  Begin();
  Send(1, "00101001", 70);
  auto state = [](int line) {
    const LineSlot& s = Line(line);
    return std::vector<int>{s.line_state, s.receiving, s.pages_done, s.pages_total, s.percent};
  };
  auto poll = [](int line) {
    SetLineContext(line);
    UpdateLineState(line);
  };
  poll(1);
  EXPECT_EQ(state(1), (std::vector<int>{0, 0, 0, 0, 0})) << "waiting in the task queue: on hook";
  Tick();  // dialling
  poll(1);
  EXPECT_EQ(state(1), (std::vector<int>{2, 0, 0, 2, 0}));
  Tick();  // connected
  Tick();  // page 1 of 2 sent
  poll(1);
  // Half the file is sent: 50 per cent of the current file.
  EXPECT_EQ(state(1), (std::vector<int>{3, 0, 1, 2, 50}));
  poll(2);
  EXPECT_EQ(state(2), (std::vector<int>{4, 1, 1, 2, 0}));

  Settings().device_kind = kDeviceFaxination;
  for (int line : {1, 2, 3}) {
    Line(line).percent = 7;
    poll(line);
  }
  EXPECT_EQ(state(1), (std::vector<int>{3, 0, 0, 0, 0}));
  EXPECT_EQ(state(2), (std::vector<int>{4, 1, 0, 0, 0}));
  EXPECT_EQ(state(3), (std::vector<int>{-1, 0, 0, 0, 0})) << "a channel the board does not have";

  Settings().device_kind = kDeviceBrooktrout;
  Line(2).ready = 1;
  Line(2).line_state = 9;
  poll(2);
  EXPECT_EQ(state(2), (std::vector<int>{0, 0, 0, 0, 0})) << "a ready line is on hook";
  Line(1).ready = 0;
  SetLineContext(1);
  CasQueueChanged(kCasLogQueue);
  Line(1).line_state = 9;
  poll(1);
  EXPECT_EQ(state(1), (std::vector<int>{9, 0, 0, 0, 0})) << "no change of the log queue, no ask";
  Tick();  // the last page: the task is logged
  poll(1);
  EXPECT_EQ(state(1), (std::vector<int>{0, 0, 0, 0, 0}));

  Settings().device_kind = kDeviceCas;
  poll(1);
  EXPECT_EQ(Line(1).line_state, 0);
  // Without a driver at start-up nothing is asked.
  StopCasd();
  CasInstalled();
  Line(1).line_state = 5;
  poll(1);
  EXPECT_EQ(Line(1).line_state, 5);
}

}  // namespace
}  // namespace server::test
