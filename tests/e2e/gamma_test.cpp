// The Gamma Fax road through the real programs: the server drives the board
// (gammad) through its queue tool BRDQ, the board sends on the telephone
// network, the receiving board's pages come back through BRDQ and TIFFMEND
// into "FaxIn\", and both sides are filed. Pages are compared as libtiff and
// ImageMagick read them.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/faxnet/network.h"
#include "platform/faxnet/pcx.h"
#include "platform/faxnet/text_pages.h"
#include "server/records/document_record.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/outside_fax.h"

namespace e2e::test {
namespace {

std::string Letter(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += "Gamma line " + std::to_string(k) + ": pack my box with five dozen jugs\r\n";
  return text;
}

class GammaRoad : public Road {
 public:
  void SetUp() override {
    Road::SetUp();
    std::filesystem::create_directories(dir_ + "/GFAX");
    Set("GFAX", "F:\\GFAX");
    // The board's queue tool on the DOS search path; the other programs in
    // the root, where the server runs them from.
    Set("DOS_PATH", VELMIRA_BIN);
    std::filesystem::create_symlink(Program("command"), dir_ + "/command");
  }
  void TearDown() override {
    StopSecondServer();
    if (gammad_ > 0) {
      kill(gammad_, SIGTERM);
      waitpid(gammad_, nullptr, 0);
      gammad_ = 0;
    }
    Road::TearDown();
  }
  void LinkTools() {
    for (const char* p : {"pgconv", "pgprint", "tiffmend"}) {
      std::filesystem::remove(tree_ + "/" + p);  // tiffmend: the tree tool's link
      std::filesystem::create_symlink(Program(p), tree_ + "/" + p);
    }
  }
  void StartBoard(const std::string& config) {
    WriteText(dir_ + "/gammad.cfg", config);
    gammad_ = fork();
    if (gammad_ == 0) {
      if (std::freopen((dir_ + "/gammad.log").c_str(), "a", stdout) != nullptr) dup2(fileno(stdout), 2);
      execl(Program("gammad").c_str(), "gammad", (dir_ + "/gammad.cfg").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_TRUE(WaitFor([&] { return ReadText(dir_ + "/gammad.log").find("line(s)") != std::string::npos; }, 10));
  }
  // A second server (on its own tree, tree2) beside the fixture's, with a
  // key FIFO and a screen dump of its own.
  void StartSecondServer(const std::string& tree) {
    const std::string fifo = dir_ + "/keys2";
    mkfifo(fifo.c_str(), 0600);
    fifo2_ = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    second_ = fork();
    if (second_ == 0) {
      setenv("DOS_SCREEN_FIFO", fifo.c_str(), 1);
      setenv("DOS_SCREEN_DUMP", (dir_ + "/screen2.dump").c_str(), 1);
      setenv("SERVERID", "1", 1);
      setenv("VELMIRA", tree.c_str(), 1);
      setenv("COMSPEC", "F:\\COMMAND.COM", 1);
      if (std::freopen((dir_ + "/server2.out").c_str(), "a", stdout) != nullptr) dup2(fileno(stdout), 2);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execl(Program("velmirag").c_str(), "velmirag", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  void StopSecondServer() {
    if (second_ <= 0) return;
    Process p;
    p.pid = second_;
    for (const char* keys : {"Esc\n", "Y\n"}) {
      if (write(fifo2_, keys, std::strlen(keys)) < 0) break;
      if (WaitForEnd(p, 5)) break;
    }
    if (p.pid > 0) {
      kill(p.pid, SIGKILL);
      WaitForEnd(p, 5);
    }
    second_exit_ = p.exit_code;
    second_ = 0;
    close(fifo2_);
  }
  // The subjects of a user's "Incoming" folder.
  std::vector<std::string> Incoming(int user) {
    std::vector<std::string> subjects;
    for (const auto& entry : Records("Folders/00" + std::to_string(user) + "02000.DAT"))
      subjects.push_back(Text(entry, records::kEntrySubject));
    return subjects;
  }
  pid_t gammad_ = 0;
  pid_t second_ = 0;
  int fifo2_ = -1;
  int second_exit_ = -1;
};

TEST_F(GammaRoad, ATextFaxGoesThroughTheBoardAndArrivesPixelForPixel) {
  MakeTree(
      "user Anna\n  name \"Anna Berg\"\n  number 1\n"
      "user Bert\n  name \"Bert Lind\"\n  number 2\n"
      "server 1\n  lines 2\n  device gammafax\n  delay 0\n"
      "  line 1\n    lx_type both\n    outgoing 8\n    incoming 8\n"
      "  line 2\n    lx_type both\n    outgoing 8\n    incoming 8\n");
  LinkTools();
  StartBoard("1 5552001 \"+1 555 2001\"\n2 5552002 \"+1 555 2002\"\n");
  const std::string letter = Letter(80);
  WriteText(dir_ + "/letter.txt", letter);
  Send("Anna", "5552002", dir_ + "/letter.txt", "--subject 'Board' --recipient 'Bert Lind'");
  StartServer();

  ASSERT_TRUE(WaitFor([&] {
    return Records("Folders/00101000.DAT").size() == 1 && Records("FaxIn/m_receiv.dat").size() == 1;
  }, 60)) << Screen() << ReadText(dir_ + "/gammad.log");
  const std::vector<uint8_t> entry = Records("Folders/00101000.DAT")[0];
  EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
  EXPECT_EQ(Int(entry, records::kEntryPages), 2);
  EXPECT_EQ(Text(entry, records::kEntryRemoteId), "+1 555 2002");
  const std::vector<uint8_t> received = Records("FaxIn/m_receiv.dat")[0];
  EXPECT_EQ(Int(received, records::kRecvPages), 2);
  EXPECT_EQ(Text(received, records::kRecvRemoteId), "+1 555 2001");
  const std::string first = Text(received, records::kRecvPath);
  EXPECT_EQ(first, e2e::DosRoot(tree_) + "FaxIn\\A0001001.TIF") << Screen();

  // TIFFMEND copied each page file; each is the page the letter was put on.
  const std::vector<faxnet::Bitmap> sent = faxnet::RenderText(letter, true);
  ASSERT_EQ(sent.size(), 2u);
  for (size_t k = 0; k < sent.size(); ++k) {
    const std::string tiff = tree_ + "/FaxIn/A000100" + std::to_string(k + 1) + ".TIF";
    ASSERT_TRUE(std::filesystem::exists(tiff)) << tiff << Screen();
    EXPECT_NE(Shell("tiffinfo '" + tiff + "'").find("CCITT Group 3"), std::string::npos);
    const std::string page = dir_ + "/sent" + std::to_string(k) + ".pcx";
    const faxnet::Bytes bytes = faxnet::EncodePcx(sent[k]);
    WriteText(page, std::string(bytes.begin(), bytes.end()));
    Shell("(pcxtoppm '" + page + "' | ppmtopgm | pgmtopbm > '" + page + ".pbm') 2>/dev/null");
    Shell("(tifftopnm '" + tiff + "' > '" + dir_ + "/got.pbm') 2>/dev/null");
    EXPECT_EQ(Shell("compare -metric AE '" + page + ".pbm' '" + dir_ + "/got.pbm' null:"), "0") << "page " << k + 1;
    EXPECT_EQ(Shell("compare -metric AE '" + page + ".pbm' '" + tiff + "' null:"), "0") << "page " << k + 1;
  }
  // The board's page files went once they were copied; its queues are empty.
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/GFAX/LINE2")) << Screen();
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/GFAX/BOARD/RECV"));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/GFAX/BOARD/SEND"));
  StopServer();
  EXPECT_EQ(server_.exit_code, 0);
}

// A PostScript body converted for the board (one TIFF file per page, named
// by the page number before the extension) goes out whole: the send list
// names page 001, and the board sends the numbered pages after it.
TEST_F(GammaRoad, AConvertedTwoPageBodyArrivesWithBothPages) {
  Set("DOS_DRIVES", "F=" + dir_ + ";X=" + VELMIRA_BIN);
  Set("USPC", "X:");
  Set("CONVERTERS_OUTPUT", "TIF");
  MakeTree(
      "user Anna\n  name \"Anna Berg\"\n  number 1\n"
      "server 1\n  lines 2\n  device gammafax\n  delay 0\n  converter ultrascript\n"
      "  line 1\n    lx_type both\n    outgoing 8\n    incoming 8\n"
      "  line 2\n    lx_type both\n    outgoing 8\n    incoming 8\n");
  LinkTools();
  StartBoard("1 5552001 \"+1 555 2001\"\n2 5552002 \"+1 555 2002\"\n");
  WriteText(dir_ + "/body.ps",
            "%!PS\n/Helvetica findfont 36 scalefont setfont\n"
            "72 650 moveto (Alpha quarterly report) show showpage\n"
            "72 650 moveto (Bravo summary figures) show showpage\n");
  Send("Anna", "5552002", dir_ + "/body.ps", "--convert --subject Converted");
  StartServer();
  ASSERT_TRUE(WaitFor([&] {
    return Records("Folders/00101000.DAT").size() + Records("Folders/00100000.DAT").size() == 1 &&
           Records("FaxIn/m_receiv.dat").size() == 1;
  }, 90)) << Screen() << ReadText(dir_ + "/gammad.log");
  ASSERT_EQ(Records("Folders/00101000.DAT").size(), 1u) << Screen();
  const std::vector<uint8_t> entry = Records("Folders/00101000.DAT")[0];
  EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
  EXPECT_EQ(Int(entry, records::kEntryPages), 2);
  EXPECT_EQ(Int(Records("FaxIn/m_receiv.dat")[0], records::kRecvPages), 2);
  for (const char* page : {"A0001001.TIF", "A0001002.TIF"}) {
    const std::string tiff = tree_ + "/FaxIn/" + page;
    Shell("(tifftopnm '" + tiff + "' > '" + dir_ + "/got.pnm') 2>/dev/null");
    const std::string words = Shell("tesseract '" + dir_ + "/got.pnm' - 2>/dev/null");
    EXPECT_NE(words.find(page[7] == '1' ? "Alpha quarterly report" : "Bravo summary figures"), std::string::npos)
        << page << ": " << words;
  }
  StopServer();
}

// Board line 1 sends to board line 2 of the same server.
std::string BoardTree() {
  return "user Anna\n  name \"Anna Berg\"\n  number 1\n"
         "server 1\n  lines 2\n  device gammafax\n  delay 0\n"
         "  line 1\n    lx_type send\n    outgoing 8\n"
         "  line 2\n    lx_type receive\n    incoming 8\n";
}

// A server stopped at each moment of a board send and of its finish is
// started again: the line takes its job back from the board (queued,
// running or finished) instead of sending the fax once more, and files it
// once.
TEST_F(GammaRoad, AServerStoppedInTheMiddleOfASendTakesItsJobBack) {
  for (const char* point : {"deliver-submitted", "finish-begun", "finish-foldered", "finish-filed"}) {
    SCOPED_TRACE(point);
    TearDown();
    SetUp();
    MakeTree(BoardTree());
    LinkTools();
    StartBoard("1 5552001 \"+1 555 2001\"\n2 5552002 \"+1 555 2002\"\n");
    WriteText(dir_ + "/letter.txt", Letter(10));
    Send("Anna", "5552002", dir_ + "/letter.txt");
    Set("VELMIRA_KILL_POINT", point);
    StartServer();
    ASSERT_TRUE(WaitForEnd(server_, 60)) << Screen();
    ASSERT_EQ(server_.exit_code, 137) << Screen();
    Unset("VELMIRA_KILL_POINT");
    StartServer();
    ASSERT_TRUE(WaitFor([&] {
      return Records("INI/event.dat").empty() && Records("Folders/00101000.DAT").size() == 1 &&
             Records("FaxIn/m_receiv.dat").size() >= 1;
    }, 60)) << Screen();
    // Nothing more comes: the board's queues are empty.
    ASSERT_TRUE(WaitFor([&] {
      return std::filesystem::is_empty(dir_ + "/GFAX/BOARD/SEND") && std::filesystem::is_empty(dir_ + "/GFAX/BOARD/RUN") &&
             std::filesystem::is_empty(dir_ + "/GFAX/BOARD/RECV");
    }, 10));
    StopServer();
    EXPECT_EQ(Records("FaxIn/m_receiv.dat").size(), 1u) << Screen();
    EXPECT_EQ(Records("Folders/00101000.DAT").size(), 1u);
    EXPECT_EQ(Int(Records("Folders/00101000.DAT")[0], records::kEntryResultCode), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/GFAX/BOARD/DONE"));
  }
}

// Esc and Y while the board sends: the job is stopped before the far end
// has the fax, and filed as aborted.
TEST_F(GammaRoad, QuitWithYStopsTheBoardsSend) {
  Set("FAXNET_TIMESCALE", "0.2");
  MakeTree(BoardTree());
  LinkTools();
  StartBoard("1 5552001 \"+1 555 2001\"\n2 5552002 \"+1 555 2002\"\n");
  WriteText(dir_ + "/letter.txt", Letter(200));
  Send("Anna", "5552002", dir_ + "/letter.txt");
  StartServer();
  ASSERT_TRUE(WaitFor([&] {
    return std::filesystem::exists(dir_ + "/GFAX/BOARD/RUN") && !std::filesystem::is_empty(dir_ + "/GFAX/BOARD/RUN");
  }, 60)) << Screen();
  Type("Esc");
  ASSERT_TRUE(WaitFor([&] { return Screen().find("Terminate the event") != std::string::npos; }, 10)) << Screen();
  Type("Y");
  ASSERT_TRUE(WaitForEnd(server_, 30)) << Screen();
  EXPECT_EQ(server_.exit_code, 0);
  ASSERT_EQ(Records("Folders/00100000.DAT").size(), 1u) << Screen();
  EXPECT_TRUE(Records("INI/event.dat").empty());
  bool aborted = false;
  for (const auto& h : Records("Folders/history.dat")) aborted |= Text(h, records::kHistStatus) == "Aborted";
  EXPECT_TRUE(aborted);
  // The far end never had it: once the board's line is done with the job,
  // no arrival comes to board line 2.
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_empty(dir_ + "/GFAX/BOARD/RUN"); }, 120));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(!std::filesystem::exists(dir_ + "/GFAX/LINE2") || std::filesystem::is_empty(dir_ + "/GFAX/LINE2"));
  EXPECT_TRUE(!std::filesystem::exists(dir_ + "/GFAX/BOARD/RECV") ||
              std::filesystem::is_empty(dir_ + "/GFAX/BOARD/RECV"));
}

// The server killed while it repairs a received fax (after the board's
// queue entry was taken): the board puts the fax back, and the server
// started again receives and files it once.
TEST_F(GammaRoad, AServerKilledWhileTakingAFaxGetsItAgainOnce) {
  MakeTree(
      "user Anna\n  name \"Anna Berg\"\n  number 1\n"
      "server 1\n  lines 2\n  device gammafax\n  delay 0\n"
      "  line 1\n    lx_type both\n    outgoing 8\n    incoming 8\n"
      "  line 2\n    lx_type both\n    outgoing 8\n    incoming 8\n");
  // A TIFFMEND that says it started and then hangs, in place of the tree
  // tool's link (never written through it).
  std::filesystem::remove(tree_ + "/tiffmend");
  WriteText(tree_ + "/tiffmend", "#!/bin/sh\necho $$ > '" + dir_ + "/mending.new'\nmv '" + dir_ + "/mending.new' '" +
                                    dir_ + "/mending'\nexec sleep 30\n");
  std::filesystem::permissions(tree_ + "/tiffmend", std::filesystem::perms::owner_all);
  Set("GAMMA_REQUEUE_SECONDS", "2");
  StartBoard("1 5552001 \"+1 555 2001\"\n2 5552002 \"+1 555 2002\"\n");
  // A fax machine outside calls board line 2.
  const std::string letter = Letter(20);
  const std::vector<faxnet::Bitmap> sent = faxnet::RenderText(letter, true);
  ASSERT_EQ(sent.size(), 1u);
  DialFromOutside("5552002", sent);
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir_ + "/mending"); }, 60)) << Screen();
  kill(server_.pid, SIGKILL);
  WaitForEnd(server_, 10);
  const pid_t mender = std::atoi(ReadText(dir_ + "/mending").c_str());
  if (mender > 0) kill(mender, SIGKILL);
  // The fax is off the board's queue, its pages still on the board.
  EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty());
  EXPECT_FALSE(std::filesystem::is_empty(dir_ + "/GFAX/LINE2"));

  std::filesystem::remove(tree_ + "/tiffmend");
  std::filesystem::create_symlink(Program("tiffmend"), tree_ + "/tiffmend");
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Records("FaxIn/m_receiv.dat").size() == 1; }, 60)) << Screen();
  // Once: nothing more arrives after the board's next sweeps.
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(Records("FaxIn/m_receiv.dat").size(), 1u);
  const std::string tiff = tree_ + "/FaxIn/" + Text(Records("FaxIn/m_receiv.dat")[0], records::kRecvPath).substr(
                                                   Text(Records("FaxIn/m_receiv.dat")[0], records::kRecvPath).rfind('\\') + 1);
  EXPECT_EQ(Text(Records("FaxIn/m_receiv.dat")[0], records::kRecvRemoteId), "+1 555 9999");
  const std::string page = dir_ + "/sent.pcx";
  const faxnet::Bytes bytes = faxnet::EncodePcx(sent[0]);
  WriteText(page, std::string(bytes.begin(), bytes.end()));
  Shell("(pcxtoppm '" + page + "' | ppmtopgm | pgmtopbm > '" + page + ".pbm') 2>/dev/null");
  EXPECT_EQ(Shell("compare -metric AE '" + page + ".pbm' '" + tiff + "' null:"), "0");
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/GFAX/LINE2"));
  StopServer();
}

// A two-page fax dialled to board line 2 with the sub-address 44: DID
// routing finds the user whose routing id it is, line 2's own settings
// route it to line 2's user (whichever line polled the board), and every
// page reaches Docs\.
TEST_F(GammaRoad, AFaxIsRoutedByItsDidAndByTheBoardLineItArrivedOnWithEveryPage) {
  MakeTree(
      "user Anna\n  name \"Anna Berg\"\n  number 1\n  routing_id 44\n"
      "user Bert\n  name \"Bert Lind\"\n  number 2\n"
      "user Carl\n  name \"Carl Holm\"\n  number 3\n"
      "server 1\n  lines 2\n  device gammafax\n  delay 0\n  options did\n"
      "  line 1\n    lx_type both\n    ruser Carl\n"
      "  line 2\n    lx_type both\n    ruser Bert\n");
  LinkTools();
  StartBoard("1 5552001 \"+1 555 2001\"\n2 5552002 \"+1 555 2002\"\n");
  const std::vector<faxnet::Bitmap> sent = faxnet::RenderText(Letter(100), true);
  ASSERT_EQ(sent.size(), 2u);
  DialFromOutside("5552002#44", sent);
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Incoming(1).size() + Incoming(2).size() + Incoming(3).size() >= 2; }, 60))
      << Screen();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::is_empty(dir_ + "/GFAX/LINE2"); }, 10)) << Screen();
  StopServer();
  using Subjects = std::vector<std::string>;
  EXPECT_EQ(Incoming(1), Subjects{"Routed by DID/DTMF/T30"}) << Screen();
  EXPECT_EQ(Incoming(2), Subjects{"Routed by Line"});
  EXPECT_EQ(Incoming(3), Subjects{});
  EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty());
  // Both deliveries share one copy of both pages, each the page sent.
  const std::string name = Text(Records("Folders/00102000.DAT")[0], records::kEntryDocument);
  EXPECT_EQ(name, "A0001001.TIF");
  for (size_t k = 0; k < sent.size(); ++k) {
    const std::string page = dir_ + "/sent" + std::to_string(k) + ".pcx";
    const faxnet::Bytes bytes = faxnet::EncodePcx(sent[k]);
    WriteText(page, std::string(bytes.begin(), bytes.end()));
    Shell("(pcxtoppm '" + page + "' | ppmtopgm | pgmtopbm > '" + page + ".pbm') 2>/dev/null");
    const std::string tiff = tree_ + "/Docs/A000100" + std::to_string(k + 1) + ".TIF";
    ASSERT_TRUE(std::filesystem::exists(tiff)) << tiff;
    EXPECT_EQ(Shell("compare -metric AE '" + page + ".pbm' '" + tiff + "' null:"), "0") << k;
  }
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/Docs/A0001003.TIF"));
  EXPECT_EQ(Records("Docs/docs.dat").size(), 1u);
  EXPECT_EQ(Int(Records("Docs/docs.dat")[0], records::kDocUseCount), 2);
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/FaxIn/A0001001.TIF"));
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/FaxIn/A0001000.BRD"));
}

// A server ended at each point of a board fax's filing: the board hands
// the fax over again, and after the restart it is filed exactly once for
// each user the board line routes it to; the board's pages and the
// server's note of them go only then.
TEST_F(GammaRoad, AServerKilledWhileFilingABoardFaxFilesItOnceAfterItsRestart) {
  for (const char* point : {"receive-taken", "receive-copied", "receive-foldered", "receive-filed"}) {
    SCOPED_TRACE(point);
    MakeTree(
        "user Anna\n  name \"Anna Berg\"\n  number 1\n"
        "user Bert\n  name \"Bert Lind\"\n  number 2\n"
        "server 1\n  lines 2\n  device gammafax\n  delay 0\n"
        "  line 1\n    lx_type both\n"
        "  line 2\n    lx_type both\n    rgroup Team\n    outgoing 8\n"
        "group Team\n  member Anna\n  member Bert\n");
    LinkTools();
    Set("GAMMA_REQUEUE_SECONDS", "1");
    StartBoard("1 5552001 \"+1 555 2001\"\n2 5552002 \"+1 555 2002\"\n");
    const std::vector<faxnet::Bitmap> sent = faxnet::RenderText(Letter(100), true);
    DialFromOutside("5552002", sent);
    Set("VELMIRA_KILL_POINT", point);
    StartServer();
    ASSERT_TRUE(WaitForEnd(server_, 60)) << Screen();
    EXPECT_EQ(server_.exit_code, 137) << Screen();
    Unset("VELMIRA_KILL_POINT");
    close(fifo_);
    StartServer();
    ASSERT_TRUE(WaitFor([&] {
      return Incoming(1).size() + Incoming(2).size() >= 2 && std::filesystem::is_empty(dir_ + "/GFAX/LINE2");
    }, 60)) << Screen();
    // The board's sweeps and a few more polls: nothing is filed twice.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    StopServer();
    using Subjects = std::vector<std::string>;
    EXPECT_EQ(Incoming(1), Subjects{"Routed by Line"});
    EXPECT_EQ(Incoming(2), Subjects{"Routed by Line"});
    EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty());
    ASSERT_EQ(Records("Docs/docs.dat").size(), 1u);
    EXPECT_EQ(Int(Records("Docs/docs.dat")[0], records::kDocUseCount), 2);
    for (const auto& file : std::filesystem::directory_iterator(tree_ + "/FaxIn"))
      EXPECT_TRUE(file.is_directory() || file.path().extension() == ".dat") << file.path();
    EXPECT_TRUE(std::filesystem::exists(tree_ + "/Docs/A0001002.TIF"));
    TearDown();
    SetUp();
  }
}

// A Gamma Fax server and a CAS server on their own trees, on one telephone
// network: a fax each way arrives and is filed on both sides.
TEST_F(GammaRoad, FaxesBetweenAGammaFaxServerAndACasServer) {
  // Tree 1 (the fixture's): server 1 on the board, line 1 is 5552001. The
  // two calls may meet a busy line; a busy try is tried again.
  MakeTree(
      "user Anna\n  name \"Anna Berg\"\n  number 1\n"
      "server 1\n  lines 1\n  device gammafax\n  delay 0\n  retries 9\n"
      "  line 1\n    lx_type both\n    outgoing 8\n    incoming 8\n");
  LinkTools();
  // Tree 2: server 1 on a CAS line, 5551001.
  const std::string cas_tree = dir_ + "/tree2";
  WriteText(dir_ + "/tree2.desc",
            "user Carl\n  name \"Carl Holm\"\n  number 1\n"
            "server 1\n  lines 1\n  device cas\n  delay 0\n  retries 9\n"
            "  line 1\n    mplx 203\n    lx_type both\n    outgoing 8\n    incoming 8\n");
  int status = 0;
  const std::string made = Shell("'" + Program("velmira-tree") + "' make '" + cas_tree + "' '" + dir_ + "/tree2.desc'", &status);
  ASSERT_EQ(status, 0) << made;
  StartCasd("203 F:\\CAS1\\ 5551001 \"+1 555 1001\" \"Velmira CAS\" 9600\n");
  StartBoard("1 5552001 \"+1 555 2001\"\n");

  const std::string to_cas = Letter(30), to_board = Letter(100);
  WriteText(dir_ + "/to_cas.txt", to_cas);
  WriteText(dir_ + "/to_board.txt", to_board);
  Send("Anna", "5551001", dir_ + "/to_cas.txt", "--subject 'To CAS'");
  int sent = 0;
  Shell("'" + Program("velmira-fax") + "' send '" + cas_tree + "' Carl 5552001 '" + dir_ + "/to_board.txt' --subject 'To board'", &sent);
  ASSERT_EQ(sent, 0);
  StartServer();
  StartSecondServer(cas_tree);

  auto records_of = [&](const std::string& tree, const std::string& relative) {
    uint16_t length = 0;
    LayoutOf(relative, length);
    return ReadRecords(e2e::DosPath(tree + "/" + relative), length);
  };
  ASSERT_TRUE(WaitFor([&] {
    return Records("Folders/00101000.DAT").size() == 1 && Records("FaxIn/m_receiv.dat").size() == 1 &&
           records_of(cas_tree, "Folders/00101000.DAT").size() == 1 &&
           records_of(cas_tree, "FaxIn/m_receiv.dat").size() == 1 &&
           records_of(cas_tree, "Folders/history.dat").size() >= 3 && Records("Folders/history.dat").size() >= 3;
  }, 90)) << Screen() << ReadText(dir_ + "/server2.out") << ReadText(dir_ + "/screen2.dump").substr(0, 25 * 81);

  // The board's side: sent to CAS, and received from it.
  const auto board_sent = Records("Folders/00101000.DAT")[0];
  EXPECT_EQ(Int(board_sent, records::kEntryResultCode), 0);
  EXPECT_EQ(Text(board_sent, records::kEntryRemoteId), "+1 555 1001");
  const auto board_got = Records("FaxIn/m_receiv.dat")[0];
  EXPECT_EQ(Int(board_got, records::kRecvPages), 2);
  EXPECT_EQ(Text(board_got, records::kRecvRemoteId), "+1 555 1001");
  // The CAS side.
  const auto cas_sent = records_of(cas_tree, "Folders/00101000.DAT")[0];
  EXPECT_EQ(Int(cas_sent, records::kEntryResultCode), 0);
  EXPECT_EQ(Text(cas_sent, records::kEntryRemoteId), "+1 555 2001");
  const auto cas_got = records_of(cas_tree, "FaxIn/m_receiv.dat")[0];
  EXPECT_EQ(Int(cas_got, records::kRecvPages), 1);
  EXPECT_EQ(Text(cas_got, records::kRecvRemoteId), "+1 555 2001");

  // Pixel for pixel: the board's received TIFF pages by libtiff and
  // ImageMagick, the CAS side's DCX page by netpbm, against the pages the
  // letters were put on.
  const std::vector<faxnet::Bitmap> board_pages = faxnet::RenderText(to_board, true);
  ASSERT_EQ(board_pages.size(), 2u);
  for (size_t k = 0; k < board_pages.size(); ++k) {
    const std::string page = dir_ + "/b" + std::to_string(k) + ".pcx";
    const faxnet::Bytes bytes = faxnet::EncodePcx(board_pages[k]);
    WriteText(page, std::string(bytes.begin(), bytes.end()));
    Shell("(pcxtoppm '" + page + "' | ppmtopgm | pgmtopbm > '" + page + ".pbm') 2>/dev/null");
    const std::string tiff = tree_ + "/FaxIn/A000100" + std::to_string(k + 1) + ".TIF";
    Shell("(tifftopnm '" + tiff + "' > '" + dir_ + "/got.pbm') 2>/dev/null");
    EXPECT_EQ(Shell("compare -metric AE '" + page + ".pbm' '" + dir_ + "/got.pbm' null:"), "0") << k;
    EXPECT_EQ(Shell("compare -metric AE '" + page + ".pbm' '" + tiff + "' null:"), "0") << k;
  }
  const std::vector<faxnet::Bitmap> cas_pages = faxnet::RenderText(to_cas, true);
  ASSERT_EQ(cas_pages.size(), 1u);
  {
    const std::string page = dir_ + "/c0.pcx";
    const faxnet::Bytes bytes = faxnet::EncodePcx(cas_pages[0]);
    WriteText(page, std::string(bytes.begin(), bytes.end()));
    const std::string dcx = cas_tree + "/FaxIn/A0001001.DCX";
    ASSERT_TRUE(std::filesystem::exists(dcx));
    // The DCX's first page cut out by a script of the test's own, decoded
    // by netpbm.
    WriteText(dir_ + "/first.py",
              "import struct,sys\n"
              "d=open(sys.argv[1],'rb').read()\n"
              "a=struct.unpack_from('<I',d,4)[0]\n"
              "b=struct.unpack_from('<I',d,8)[0] or len(d)\n"
              "open(sys.argv[2],'wb').write(d[a:b])\n");
    Shell("python3 '" + dir_ + "/first.py' '" + dcx + "' '" + dir_ + "/c0got.pcx'");
    Shell("(pcxtoppm '" + page + "' > '" + page + ".ppm'; pcxtoppm '" + dir_ + "/c0got.pcx' > '" + dir_ +
          "/c0got.ppm') 2>/dev/null");
    EXPECT_EQ(Shell("compare -metric AE '" + page + ".ppm' '" + dir_ + "/c0got.ppm' null:"), "0");
  }
  StopServer();
  StopSecondServer();
  EXPECT_EQ(server_.exit_code, 0);
  EXPECT_EQ(second_exit_, 0);
}

}  // namespace
}  // namespace e2e::test
