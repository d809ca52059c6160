// The road of a fax through the real programs: a user queues a document,
// the server hands it to the CAS driver on line 1, the driver dials line
// 2's number, line 2 receives it, and the server files both sides. Pages
// are compared by ImageMagick, not by our own reader.
#include <csignal>
#include <map>
#include <set>
#include <thread>

#include "platform/faxnet/pcx.h"
#include "platform/faxnet/text_pages.h"
#include "server/cas_queues.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e::test {
namespace {

// A letter of n lines; 66 lines to a page.
std::string Letter(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k)
    text += "Line " + std::to_string(k) + ": the quick brown fox jumps over the lazy dog, 0123456789 !?#$%&()\r\n";
  return text;
}

constexpr const char kAnnasDefault[] = "Folders/00101000.DAT";
constexpr const char kAnnasError[] = "Folders/00100000.DAT";

class FaxRoad : public Road {
 public:
  std::vector<std::string> HistoryStatuses() const {
    std::vector<std::string> statuses;
    for (const auto& r : Records("Folders/history.dat")) statuses.push_back(Text(r, records::kHistStatus));
    std::sort(statuses.begin(), statuses.end());
    return statuses;
  }
  std::vector<std::vector<uint8_t>> Events() const { return Records("INI/event.dat"); }

  // Pixels that differ between two images, by ImageMagick.
  static std::string Differences(const std::string& a, const std::string& b) {
    return Shell("compare -metric AE '" + a + "' '" + b + "' null:");
  }
  static int Pages(const std::string& dcx) { return std::atoi(Shell("identify '" + dcx + "' | wc -l").c_str()); }
};

TEST_F(FaxRoad, ATextFaxIsSentReceivedAndFiledOnBothSides) {
  MakeTree(TwoLineTree());
  StartCasd();
  const std::string letter = Letter(70);
  WriteText(dir_ + "/letter.txt", letter);
  EXPECT_NE(Send("Anna", "5551002", dir_ + "/letter.txt", "--subject 'Two pages' --recipient 'Bert Lind'")
                .find("queued 00101000, document I0001001.001"),
            std::string::npos);
  // Queued before the server starts: line 1 walks the queue first.
  StartServer();

  ASSERT_TRUE(WaitFor([&] { return Records(kAnnasDefault).size() == 1 && Records("FaxIn/m_receiv.dat").size() == 1; }))
      << Screen();
  const std::vector<uint8_t> entry = Records(kAnnasDefault)[0];
  EXPECT_EQ(Int(entry, records::kEntryResultCode), 0) << "Complete";
  EXPECT_EQ(Int(entry, records::kEntryPages), 2);
  EXPECT_EQ(Text(entry, records::kEntryRemoteId), "+1 555 1002");
  EXPECT_EQ(Text(entry, records::kEntryFaxNumber), "5551002");
  EXPECT_EQ(Text(entry, records::kEntrySubject), "Two pages");
  EXPECT_EQ(Text(entry, records::kEntryEntryId), "00101000");
  EXPECT_EQ(Text(entry, records::kEntryDocument), "I0001001.001");
  EXPECT_TRUE(Records(kAnnasError).empty());
  // The fax is filed before its event leaves the queue.
  EXPECT_TRUE(WaitFor([&] { return Events().empty(); }));
  ASSERT_TRUE(WaitFor([&] { return HistoryStatuses().size() == 3; }));
  EXPECT_EQ(HistoryStatuses(), (std::vector<std::string>{"Complete", "Received", "TO FAXCARD"}));

  const std::vector<uint8_t> received = Records("FaxIn/m_receiv.dat")[0];
  EXPECT_EQ(Text(received, records::kRecvPath), e2e::DosRoot(tree_) + "FaxIn\\A0001001.DCX");
  EXPECT_EQ(Int(received, records::kRecvPages), 2);
  EXPECT_EQ(Text(received, records::kRecvRemoteId), "+1 555 1001");
  const std::string dcx = tree_ + "/FaxIn/A0001001.DCX";
  ASSERT_EQ(Pages(dcx), 2);
  // The pages line 1 put the letter on, page by page the pixels that arrived.
  const std::vector<faxnet::Bitmap> sent = faxnet::RenderText(letter, true);
  const std::vector<std::string> got = PagesOf(dcx);
  ASSERT_EQ(sent.size(), 2u);
  ASSERT_EQ(got.size(), 2u);
  for (size_t k = 0; k < sent.size(); ++k) {
    const std::string page = dir_ + "/sent" + std::to_string(k) + ".pcx";
    const faxnet::Bytes bytes = faxnet::EncodePcx(sent[k]);
    WriteText(page, std::string(bytes.begin(), bytes.end()));
    Shell("pcxtoppm '" + page + "' > '" + page + ".ppm'");
    EXPECT_EQ(Differences(page + ".ppm", got[k]), "0") << "page " << k + 1;
  }

  StopServer();
  EXPECT_EQ(server_.exit_code, 0);
  // Nothing of the job is left behind in the root but the tree's own files
  // (its folders, and the tree tool's links to the outside programs).
  for (const auto& f : std::filesystem::directory_iterator(tree_))
    EXPECT_TRUE(f.is_directory() || f.is_symlink()) << f.path();
}

TEST_F(FaxRoad, ADcxDocumentArrivesPixelForPixel) {
  MakeTree(TwoLineTree());
  StartCasd();
  int status = 0;
  const std::string made = Shell(
      "cd '" + dir_ + "' && "
      "convert -size 1728x1100 xc:white -fill black -draw 'rectangle 100,80 1500,200' "
      "-draw 'circle 864,600 864,900' -monochrome -type bilevel page1.pbm && "
      "convert -size 1728x1100 xc:white -fill black -draw 'polygon 200,1000 864,100 1528,1000' "
      "-monochrome -type bilevel page2.pbm && "
      "convert page1.pbm page2.pbm DCX:drawing.dcx",
      &status);
  ASSERT_EQ(status, 0) << made;
  Send("Bert", "5551002", dir_ + "/drawing.dcx");
  // Queued before the server starts: line 1 walks the queue first.
  StartServer();

  ASSERT_TRUE(WaitFor([&] { return Records("FaxIn/m_receiv.dat").size() == 1; })) << Screen();
  const std::string dcx = tree_ + "/FaxIn/A0001001.DCX";
  ASSERT_EQ(Pages(dcx), 2);
  const std::vector<std::string> got = PagesOf(dcx);
  ASSERT_EQ(got.size(), 2u);
  for (int k = 0; k < 2; ++k)
    EXPECT_EQ(Differences(dir_ + "/page" + std::to_string(k + 1) + ".pbm", got[k]), "0") << "page " << k + 1;
  ASSERT_TRUE(WaitFor([&] { return Records("Folders/00201000.DAT").size() == 1; })) << Screen();
  EXPECT_EQ(Int(Records("Folders/00201000.DAT")[0], records::kEntryPages), 2);
}

TEST_F(FaxRoad, ABusyNumberIsTriedAgainAndTheBodyKeptUntilTheJobIsDone) {
  WriteText(dir_ + "/net/faxnet.cfg", "5551002 busy\n");
  // Tries enough that the number is free again before they run out.
  MakeTree(TwoLineTree("  retries 200\n"));
  Set("PTIME", "5");
  StartCasd();
  WriteText(dir_ + "/letter.txt", Letter(3));
  // A job-file event: its body goes with the job, not with a try.
  Send("Anna", "5551002", dir_ + "/letter.txt", "--job-file");
  // Queued before the server starts: line 1 walks the queue first.
  StartServer();
  const std::string body = tree_ + "/Docs/I0001001.001";

  ASSERT_TRUE(WaitFor([&] {
    const auto events = Events();
    return events.size() == 1 && Text(events[0], records::kEventStatus) == "Retry" &&
           Int(events[0], records::kEventRetryCount) >= 1;
  })) << Screen();
  EXPECT_TRUE(std::filesystem::exists(body)) << "a try that is retried keeps the body";
  WriteText(dir_ + "/net/faxnet.cfg", "");

  ASSERT_TRUE(WaitFor([&] { return Records(kAnnasDefault).size() == 1; })) << Screen();
  EXPECT_EQ(Int(Records(kAnnasDefault)[0], records::kEntryResultCode), 0);
  // The fax is filed before its event leaves the queue.
  EXPECT_TRUE(WaitFor([&] { return Events().empty(); }));
  EXPECT_TRUE(WaitFor([&] { return Records("FaxIn/m_receiv.dat").size() == 1; }));
  // A job-file event is an API job: its document stays with the folder
  // entry that names it.
  EXPECT_EQ(Text(Records(kAnnasDefault)[0], records::kEntryDocument), "I0001001.001");
  EXPECT_TRUE(std::filesystem::exists(body)) << "the folder entry's document stays";
  EXPECT_EQ(Int(Records(kAnnasDefault)[0], records::kEntryApiJob), 1);
}

// A server killed just after it handed a fax to the driver: after its
// restart the fax is taken back, not sent again, and the history holds its
// hand-over as well as its end.
TEST_F(FaxRoad, AServerKilledAfterTheHandOverWritesTheHandOverRecordOnItsRestart) {
  MakeTree(TwoLineTree());
  StartCasd();
  WriteText(dir_ + "/letter.txt", Letter(3));
  Send("Anna", "5551002", dir_ + "/letter.txt", "--subject Handed");
  Set("VELMIRA_KILL_POINT", "deliver-submitted");
  StartServer();
  ASSERT_TRUE(WaitForEnd(server_, 30)) << Screen();
  EXPECT_EQ(server_.exit_code, 137);
  Unset("VELMIRA_KILL_POINT");
  close(fifo_);
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Records(kAnnasDefault).size() == 1 && Events().empty(); })) << Screen();
  StopServer();
  std::map<std::string, int> records;
  for (const auto& r : Records("Folders/history.dat"))
    if (Text(r, records::kHistOwner) == "Anna") ++records[Text(r, records::kHistStatus)];
  EXPECT_EQ(records["TO FAXCARD"], 1) << Screen();
  EXPECT_EQ(records["Complete"], 1);
  EXPECT_EQ(Records("FaxIn/m_receiv.dat").size(), 1u) << "received once";
}

// event.dat repaired under a running server: replaced by a good copy,
// deleted and made anew by a client, and made immutable before the server
// opened it and writable again. The faxes queued afterwards are sent each
// time without a restart, and the screen says the file was opened again.
TEST_F(FaxRoad, AnEventFileReplacedDeletedOrMadeWritableAgainIsServedWithoutARestart) {
  // Line 2 only answers: a line that sends as well could take the fax to
  // its own number and spend its tries on the busy line.
  std::string tree = TwoLineTree();
  const std::string both_two = "  line 2\n    mplx 204\n    lx_type both";
  tree.replace(tree.find(both_two), both_two.size(), "  line 2\n    mplx 204\n    lx_type receive");
  MakeTree(tree);
  StartCasd();
  WriteText(dir_ + "/letter.txt", Letter(2));
  const std::string events = tree_ + "/INI/event.dat";
  size_t filed = 0;
  const auto send_and_see_it_filed = [&](const std::string& subject) {
    Send("Anna", "5551002", dir_ + "/letter.txt", "--subject '" + subject + "'");
    ++filed;
    return WaitFor([&] { return Records(kAnnasDefault).size() == filed && Events().empty(); }, 45);
  };
  // Immutable when the server opens it, writable again once it runs.
  Send("Anna", "5551002", dir_ + "/letter.txt", "--subject First");
  ++filed;
  ASSERT_EQ(Shell("chattr +i '" + events + "' 2>&1; echo $?"), "0\n");
  StartServer();
  // Writable again once the server has met the file's refusal.
  const bool refused =
      WaitFor([&] { return ReadText(tree_ + "/INI/KXGATE.LOG").find("B-ERROR") != std::string::npos; }, 60);
  Shell("chattr -i '" + events + "'");
  ASSERT_TRUE(refused) << Screen();
  ASSERT_TRUE(WaitFor([&] { return Records(kAnnasDefault).size() == filed && Events().empty(); }, 60)) << Screen();

  // A good copy put in its place.
  Shell("cp '" + events + "' '" + dir_ + "/copy.dat' && mv '" + dir_ + "/copy.dat' '" + events + "'");
  ASSERT_TRUE(send_and_see_it_filed("After the copy")) << Screen();
  // Deleted, and made anew by the client that queues the next fax.
  std::filesystem::remove(events);
  ASSERT_TRUE(send_and_see_it_filed("After the delete")) << Screen();
  StopServer();
  const std::string log = ReadText(tree_ + "/INI/KXGATE.LOG");
  EXPECT_NE(log.find("event.dat reopened (after repeated failures)"), std::string::npos) << log;
  EXPECT_NE(log.find("event.dat reopened (replaced at its path)"), std::string::npos) << log;
}

// Esc and Y while the driver is held up: the cancel gets no answer, the
// server says so and leaves the claim. The driver cancels the task once it
// runs again; the restarted server finishes the fax as aborted and does not
// send it.
TEST_F(FaxRoad, AnAbortTheDriverCouldNotConfirmIsNotSentAfterTheRestart) {
  MakeTree(TwoLineTree());
  Set("FAXNET_TIMESCALE", "1");
  Set("CAS_TIMEOUT", "300");
  StartCasd();
  WriteText(dir_ + "/letter.txt", Letter(200));
  Send("Anna", "5551002", dir_ + "/letter.txt", "--subject Stopped");
  StartServer();
  ASSERT_TRUE(WaitFor([&] {
    const auto events = Events();
    return events.size() == 1 && Text(events[0], records::kEventStatus) == "Sending";
  })) << Screen();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(casd_.pid, SIGSTOP);
  Type("Esc");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Type("Y");
  const bool ended = WaitForEnd(server_, 30);
  kill(casd_.pid, SIGCONT);
  ASSERT_TRUE(ended) << Screen();
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Text(Events()[0], records::kEventStatus), "Sending");

  close(fifo_);
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Events().empty(); }, 30)) << Screen();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  StopServer();
  EXPECT_TRUE(Records(kAnnasDefault).empty());
  ASSERT_EQ(Records(kAnnasError).size(), 1u) << Screen();
  const std::vector<std::string> statuses = HistoryStatuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Aborted"), 1) << Screen();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "Complete"), 0);
  EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty()) << "nothing was sent";
}

TEST_F(FaxRoad, ANumberThatFailsAfterOnePageEndsInTheErrorFolder) {
  WriteText(dir_ + "/net/faxnet.cfg", "5551002 fail 1\n");
  MakeTree(TwoLineTree("  retries 1\n"));
  StartCasd();
  WriteText(dir_ + "/letter.txt", Letter(70));
  Send("Anna", "5551002", dir_ + "/letter.txt");
  // Queued before the server starts: line 1 walks the queue first.
  StartServer();

  ASSERT_TRUE(WaitFor([&] { return Records(kAnnasError).size() == 1; })) << Screen();
  const std::vector<uint8_t> entry = Records(kAnnasError)[0];
  EXPECT_EQ(server::CasErrorText(static_cast<int16_t>(Int(entry, records::kEntryResultCode))),
            ", CLASS:4 (FAX Error) , SUBCODE:13");
  EXPECT_TRUE(Records(kAnnasDefault).empty());
  // The fax is filed before its event leaves the queue.
  EXPECT_TRUE(WaitFor([&] { return Events().empty(); }));
  // Two tries; the receiver dropped both broken receptions.
  EXPECT_EQ(HistoryStatuses(), (std::vector<std::string>{"Error", "TO FAXCARD", "TO FAXCARD"}));
  EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty());
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/FaxIn/A0001001.DCX"));
  // The operator is told: the line's panel keeps the last call's result
  // beside "On hook", and a console line says the fax failed and why.
  EXPECT_TRUE(WaitFor([&] {
    const std::string screen = ReadText(dir_ + "/screen.dump");
    return screen.find("1  On hook  Error:-1037 line dropped") != std::string::npos &&
           screen.find("Anna 5551002  Failed after 2 tries: Error:-1037") != std::string::npos;
  })) << Screen();
}

// The service manager's stop: SIGTERM ends the server where it stands, with
// no question and nothing filed. The fax out on the line keeps its claim;
// the restarted server takes it back from the driver, which went on with
// it, and files it once: it is neither aborted nor sent a second time.
TEST_F(FaxRoad, ASignalDuringASendLeavesTheFaxToTheRestartedServer) {
  Set("FAXNET_TIMESCALE", "0.1");  // a page takes a fifth of a second
  MakeTree(TwoLineTree());
  StartCasd();
  WriteText(dir_ + "/letter.txt", Letter(150));
  Send("Anna", "5551002", dir_ + "/letter.txt");
  StartServer();
  ASSERT_TRUE(WaitFor([&] {
    const auto events = Events();
    return events.size() == 1 && Text(events[0], records::kEventStatus) == "Sending";
  })) << Screen();
  kill(server_.pid, SIGTERM);
  ASSERT_TRUE(WaitForEnd(server_, 10)) << Screen();
  EXPECT_EQ(server_.exit_code, 128 + SIGTERM);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Text(Events()[0], records::kEventStatus), "Sending");
  EXPECT_TRUE(Records(kAnnasError).empty());

  close(fifo_);
  fifo_ = -1;
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Records(kAnnasDefault).size() == 1 && Events().empty(); })) << Screen();
  EXPECT_TRUE(WaitFor([&] { return Records("FaxIn/m_receiv.dat").size() == 1; })) << Screen();
  const std::vector<std::string> history = HistoryStatuses();
  EXPECT_EQ(std::count(history.begin(), history.end(), "Complete"), 1);
  EXPECT_TRUE(Records(kAnnasError).empty());
  // Nothing more arrives: the driver sent the fax once.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(Records("FaxIn/m_receiv.dat").size(), 1u);
  EXPECT_EQ(Records(kAnnasDefault).size(), 1u);
}

TEST_F(FaxRoad, WithoutADriverTheServerSaysSoAndEnds) {
  MakeTree(TwoLineTree());
  StartServer();
  ASSERT_TRUE(WaitForEnd(server_, 20)) << Screen();
  EXPECT_EQ(server_.exit_code, 1);
  const std::string screen = ReadText(dir_ + "/screen.dump");
  const std::string line = "!!!!!!No CAS driver Installed, please correct";
  const size_t first = screen.find(line);
  ASSERT_NE(first, std::string::npos) << screen;
  EXPECT_NE(screen.find(line, first + line.size()), std::string::npos) << "one line for each line";
}

TEST_F(FaxRoad, ALineWithoutItsDriverTakesNoEvent) {
  // Line 1 has its driver but only receives; line 2 sends, and its driver
  // is not there.
  MakeTree(
      "user Anna\n  name \"Anna Berg\"\n  number 1\n"
      "server 1\n  lines 2\n  device cas\n  delay 0\n"
      "  line 1\n    mplx 203\n    lx_type receive\n"
      "  line 2\n    mplx 204\n    lx_type send\n");
  StartCasd("203 F:\\CAS1\\ 5551001 \"+1 555 1001\" \"Velmira One\" 14400\n");
  WriteText(dir_ + "/letter.txt", Letter(1));
  Send("Anna", "5551009", dir_ + "/letter.txt");
  StartServer();
  // Many passes.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Text(events[0], records::kEventStatus), "Waiting   ");
  EXPECT_EQ(Int(events[0], records::kEventRetryCount), 0);
  EXPECT_EQ(Int(events[0], records::kEventSlaveNumber), 0);
  StopServer();
  EXPECT_EQ(server_.exit_code, 0);
}

}  // namespace
}  // namespace e2e::test
