// The Gamma Fax device through the real board tools: BRDQ.EXE on the DOS
// search path, the board's queue in the test's GFAX directory, TIFFMEND run
// (or missing) through the command processor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/cas_submit.h"
#include "server/device_dispatch.h"
#include "server/gamma_fax.h"
#include "server/line_slot.h"
#include "server/server_settings.h"
#include "server/startup.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

namespace fs = std::filesystem;
namespace rec = gamma_record;

class GammaFax : public ServerTree {
 public:
  void SetUp() override {
    ServerTree::SetUp();
    fs::create_directories(dir_ + "/GFAX");
    Set("DOS_PATH", VELMIRA_BIN);
    fs::create_symlink(Program("command"), dir_ + "/command");
    MakeTree(
        "user Anna\n  name \"Anna Berg\"\n  number 1\n"
        "server 1\n  lines 2\n  device gammafax\n"
        "  line 1\n    lx_type both\n  line 2\n    lx_type both\n");
    for (const auto& [name, value] : ServerEnvironment()) Set(name, value);
    Set("GFAX", "F:\\GFAX");
    ReadEnvironment();
    ASSERT_TRUE(LoadConfiguration());
    ASSERT_TRUE(GammaCheck());
    SetLineContext(1);
  }
  static std::vector<std::string> Lines(const std::string& host_path) {
    std::vector<std::string> out;
    std::istringstream in(ReadHostFile(host_path));
    for (std::string l; std::getline(in, l);) {
      if (!l.empty() && l.back() == '\r') l.pop_back();
      out.push_back(l);
    }
    return out;
  }
  // The one job of the board's send queue.
  rec::Record QueuedJob() {
    rec::Record r{};
    std::vector<fs::path> jobs;
    for (const auto& e : fs::directory_iterator(dir_ + "/GFAX/BOARD/SEND")) jobs.push_back(e.path());
    EXPECT_EQ(jobs.size(), 1u);
    if (jobs.empty()) return r;
    const std::string bytes = ReadHostFile(jobs[0].string());
    std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
    return r;
  }
  static std::string Text(const rec::Record& r, const records::Field& f) {
    return records::GetText(records::ConstBytes(r.data(), r.size()), f);
  }
  static int64_t Int(const rec::Record& r, const records::Field& f) {
    return records::GetInt(records::ConstBytes(r.data(), r.size()), f);
  }
  void WriteDoc(const std::string& relative, const std::string& text) { WriteHostFile(tree_ + "/" + relative, text); }
  std::string Root() const { return Settings().root; }
};

TEST_F(GammaFax, TheBoardDirectoryGetsItsBackslashAndIsEveryLinesDirectory) {
  EXPECT_EQ(GammaDirectory(), "F:\\GFAX\\");
  EXPECT_EQ(Line(1).cas_directory, "F:\\GFAX\\");
  EXPECT_EQ(Line(8).cas_directory, "F:\\GFAX\\");
  Unset("GFAX");
  EXPECT_FALSE(GammaCheck());
  EXPECT_NE(CurrentScreen().rows[0].find("Please use SET GFAX=C:\\FAX or the correct path for the GAMMACARD") ,
            std::string::npos);
}

TEST_F(GammaFax, StampNamesAreTimeDateAndHundredthsInHex) {
  dos::DateTime t;
  t.year = 2026;
  t.month = 12;
  t.day = 26;
  t.hour = 14;
  t.minute = 5;
  t.second = 30;
  t.hundredths = 0x37;
  // time 14<<11 | 5<<5 | 15 = 70AF; date (46<<9) | (12<<5) | 26 = 5D9A
  EXPECT_EQ(GammaStampName(t), "70AF5D9A.G03");
}

TEST_F(GammaFax, ASendJobWithALongDialStringACoverABodyAndAnAttachment) {
  WriteDoc("Docs/#COVER.001", "cover text\r\n");
  WriteDoc("Docs/I0001001.001", "body text\r\n");
  WriteDoc("Attach/ATT1.TXT", "attachment\r\n");
  Settings().device_kind = kDeviceGammaFax;
  records::EventForm form;
  form.date = "26/12/26";
  form.time = "14:05:30";
  form.owner = "Anna";
  form.entry_id = "00101000";
  form.fax_number = "0044 2079 4609 5812 3456";  // 20 digits
  form.recipient = "Bert Lind";
  form.cover_page = "#COVER.001";
  form.cover_used = 1;
  form.document = "I0001001.001";
  form.attachment_count = 1;
  form.attachments[0] = "ATT1.TXT";
  int16_t handle = 7;
  ASSERT_TRUE(DeviceSubmit(form, 1, handle)) << CurrentScreen().Lines().size();
  const rec::Record job = QueuedJob();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(job.data() + 16), 32),
            "26/12/2614:05:30Anna    00101000");
  EXPECT_EQ(Int(job, rec::kOne58), 1);
  EXPECT_EQ(Int(job, rec::kSpeed), 9600);
  EXPECT_EQ(Text(job, rec::kModemId), "GFAX1.1");
  EXPECT_EQ(Text(job, rec::kDestination), "Bert Lind");
  EXPECT_EQ(Int(job, rec::kDetect), 60);
  // The dial string has 20 characters: it goes into a dial file.
  const std::string dial = Text(job, rec::kDialText);
  ASSERT_EQ(dial.substr(0, 1), "@");
  EXPECT_EQ(dial.substr(1, 8), "F:\\GFAX\\");
  EXPECT_EQ(Lines(dos::HostPathOf(dial.substr(1)))[0], "00442079460958123456");
  // The send list: the generated cover from Docs, the body, the attachment.
  const std::string list = Text(job, rec::kSendList);
  EXPECT_EQ(list.substr(0, 8), "F:\\GFAX\\");
  EXPECT_EQ(Lines(dos::HostPathOf(list)),
            (std::vector<std::string>{Root() + "Docs\\#COVER.001 -VR=1 -MB=0 -MT=0 -PL=69",
                                      Root() + "Docs\\I0001001.001 -VR=1 -MB=0 -MT=0 -PL=69",
                                      Root() + "Attach\\ATT1.TXT -VR=1 -MB=0 -MT=0 -PL=69"}));
  uint8_t attributes = 0;
  ASSERT_EQ(dos::GetAttributes(Root() + "Docs\\I0001001.001", attributes), 0);
  EXPECT_TRUE(attributes & dos::kAttrReadOnly);
  // The job list names the dial file and the send list for removal.
  const std::vector<std::string> listed = Lines(dos::HostPathOf(Root() + Line(1).list_file));
  EXPECT_NE(std::find(listed.begin(), listed.end(), dial.substr(1)), listed.end());
  EXPECT_NE(std::find(listed.begin(), listed.end(), list), listed.end());
  // No request file is left in the root.
  for (const auto& e : fs::directory_iterator(tree_)) EXPECT_EQ(e.path().string().find(".G"), std::string::npos) << e.path();

  // The result comes back by the job's key.
  LineSlot& slot = Line(1);
  slot.date = form.date;
  slot.time = form.time;
  slot.owner = form.owner;
  slot.entry_id = form.entry_id;
  DeviceResult result;
  records::EventKey key;
  EXPECT_FALSE(GammaGetStatus(1, result, key));  // not sent yet
  rec::Record done = job;
  records::Bytes d(done.data(), done.size());
  records::PutInt(d, rec::kPagesSent, 3);
  records::PutInt(d, rec::kConnectSeconds, 75);
  records::PutText(d, rec::kRemoteId, "+1 555 2002");
  fs::create_directories(dir_ + "/GFAX/BOARD/DONE");
  WriteHostFile(dir_ + "/GFAX/BOARD/DONE/00000009.STA", std::string(done.begin(), done.end()));
  ASSERT_TRUE(GammaGetStatus(1, result, key));
  EXPECT_EQ(result.status, "Complete");
  EXPECT_EQ(result.pages, 3);
  EXPECT_EQ(result.duration, 75);
  EXPECT_EQ(result.remote_id, "+1 555 2002");
  EXPECT_EQ(key.date, "26/12/26");
  EXPECT_EQ(key.owner, "Anna");
  EXPECT_EQ(result.entry_id, "00101000");
}

TEST_F(GammaFax, AnIncorrectNumberIsRefused) {
  Settings().device_kind = kDeviceGammaFax;
  records::EventForm form;
  form.fax_number = "abc";
  int16_t handle = 0;
  EXPECT_FALSE(DeviceSubmit(form, 1, handle));
  EXPECT_FALSE(fs::exists(dir_ + "/GFAX/BOARD/SEND"));
}

// A received fax of three page files on line 3 in the board's receive queue.
void QueueReceived(const std::string& dir, const std::string& pbm_maker) {
  fs::create_directories(dir + "/GFAX/LINE3");
  for (int k = 1; k <= 3; ++k) {
    const std::string page = dir + "/GFAX/LINE3/F0001" + std::string("00") + std::to_string(k) + ".TIF";
    ASSERT_EQ(std::system((pbm_maker + " > '" + dir + "/p.pbm' && pamtotiff -miniswhite '" + dir + "/p.pbm' > '" + dir +
                           "/p.tif' && tiffcp -c g3:2d '" + dir + "/p.tif' '" + page + "'")
                              .c_str()),
              0);
  }
  rec::Record r{};
  records::Bytes b(r.data(), r.size());
  records::PutText(b, rec::kReceiveText, "DID   D=4711");
  records::PutText(b, rec::kModemId, "GFAX1.3");
  records::PutText(b, rec::kReceivedPath, "F:\\GFAX\\LINE3\\F0001001.TIF");
  records::PutText(b, rec::kRemoteId, "+1 555 2001");
  records::PutInt(b, rec::kPagesReceived, 3);
  records::PutInt(b, rec::kConnectSeconds, 3723);
  fs::create_directories(dir + "/GFAX/BOARD/RECV");
  WriteHostFile(dir + "/GFAX/BOARD/RECV/00000001.RCV", std::string(r.begin(), r.end()));
}

TEST_F(GammaFax, AReceivedFaxWithTiffmendMissingIsCopiedByTheAlternateMethod) {
  fs::remove(tree_ + "/tiffmend");  // the tree tool links it into the root
  QueueReceived(dir_, "pbmmake -black 64 20");
  ReceivedFax fax;
  ASSERT_TRUE(GammaReceive(fax));
  EXPECT_EQ(fax.connect_hours, 1);
  EXPECT_EQ(fax.connect_minutes, 2);
  EXPECT_EQ(fax.connect_seconds, 3);
  EXPECT_EQ(fax.routing_number, 3);
  EXPECT_EQ(fax.pages, 3);
  EXPECT_EQ(fax.remote_id, "+1 555 2001");
  EXPECT_EQ(fax.subaddress, "4711");
  EXPECT_EQ(fax.file_type, 3);
  EXPECT_EQ(fax.path, Root() + "FaxIn\\A0001001.TIF");
  for (const char* n : {"A0001001.TIF", "A0001002.TIF", "A0001003.TIF"}) EXPECT_TRUE(fs::exists(tree_ + "/FaxIn/" + n)) << n;
  EXPECT_FALSE(fs::exists(tree_ + "/FaxIn/A0001004.TIF"));
  EXPECT_TRUE(fs::is_empty(dir_ + "/GFAX/BOARD/RECV"));
  // The board keeps its pages, and the server its note of them, until the
  // fax is filed.
  EXPECT_FALSE(fs::is_empty(dir_ + "/GFAX/LINE3"));
  EXPECT_TRUE(fs::exists(tree_ + "/FaxIn/A0001000.BRD"));
  GammaReceiveDone(fax, true);
  EXPECT_TRUE(fs::is_empty(dir_ + "/GFAX/LINE3"));
  EXPECT_FALSE(fs::exists(tree_ + "/FaxIn/A0001000.BRD"));
  const auto rows = CurrentScreen().Lines();
  const std::string screen = [&] {
    std::string s;
    for (const auto& r : rows) s += r + "\n";
    return s;
  }();
  EXPECT_NE(screen.find("MODEM_ID=GFAX1.3"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Problem with error correction program TIFFMEND (err 1)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Using alternate method"), std::string::npos) << screen;
  // Nothing more on the queue.
  EXPECT_FALSE(GammaReceive(fax));
}

TEST_F(GammaFax, AReceivedFaxIsRepairedByTiffmend) {
  // The tree tool's link in the root.
  ASSERT_TRUE(fs::equivalent(tree_ + "/tiffmend", Program("tiffmend")));
  QueueReceived(dir_, "convert -size 1728x60 xc:white -fill black -draw 'rectangle 10,10 500,40' -draw 'circle 900,30 930,50' pbm:-");
  ReceivedFax fax;
  ASSERT_TRUE(GammaReceive(fax));
  EXPECT_EQ(fax.path, Root() + "FaxIn\\A0001001.TIF");
  for (const char* n : {"A0001001.TIF", "A0001002.TIF", "A0001003.TIF"}) {
    const std::string path = tree_ + "/FaxIn/" + n;
    ASSERT_TRUE(fs::exists(path)) << n;
    // TIFFMEND's output: one-dimensional Group 3, the page as it was drawn.
    EXPECT_EQ(std::system(("tiffinfo '" + path + "' 2>/dev/null | grep -q 'Group 3 Options: (0 = 0x0)'").c_str()), 0);
    EXPECT_EQ(std::system(("tifftopnm '" + path + "' 2>/dev/null > '" + dir_ + "/got.pbm' && tifftopnm '" + dir_ +
                           "/p.tif' 2>/dev/null | cmp -s '" + dir_ + "/got.pbm' -")
                              .c_str()),
              0);
  }
  GammaReceiveDone(fax, true);
  EXPECT_TRUE(fs::is_empty(dir_ + "/GFAX/LINE3"));
}

// TIFFMEND stops at an empty page 2 with its failure; the alternate method
// then copies every page as the board gave it, in place of the repaired
// page 1 that the failed run left, and no file of that run stays behind.
TEST_F(GammaFax, ABadMiddlePageKeepsEveryPage) {
  ASSERT_TRUE(fs::equivalent(tree_ + "/tiffmend", Program("tiffmend")));  // the tree tool's link
  QueueReceived(dir_, "pbmmake -black 64 20");
  std::ofstream(dir_ + "/GFAX/LINE3/F0001002.TIF", std::ios::trunc);
  const std::string third = ReadHostFile(dir_ + "/GFAX/LINE3/F0001003.TIF");
  const std::string first = ReadHostFile(dir_ + "/GFAX/LINE3/F0001001.TIF");
  ReceivedFax fax;
  ASSERT_TRUE(GammaReceive(fax));
  EXPECT_EQ(fax.path, Root() + "FaxIn\\A0001001.TIF");
  const auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(tree_ + "/FaxIn"))
      if (e.is_regular_file()) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };
  // Until the fax is filed the board keeps its pages and the hand-over note
  // keeps its receive number.
  EXPECT_EQ(names(), (std::vector<std::string>{"A0001000.BRD", "A0001001.TIF", "A0001002.TIF", "A0001003.TIF"}));
  EXPECT_EQ(ReadHostFile(tree_ + "/FaxIn/A0001001.TIF"), first);
  EXPECT_EQ(ReadHostFile(tree_ + "/FaxIn/A0001003.TIF"), third);
  GammaReceiveDone(fax, true);
  EXPECT_TRUE(fs::is_empty(dir_ + "/GFAX/LINE3"));
  EXPECT_EQ(names(), (std::vector<std::string>{"A0001001.TIF", "A0001002.TIF", "A0001003.TIF"}));
  std::string screen;
  for (const auto& row : CurrentScreen().Lines()) screen += row + "\n";
  EXPECT_NE(screen.find("Problem with error correction program TIFFMEND (err 3)"), std::string::npos) << screen;
}

TEST_F(GammaFax, WithTiff4TheReceivedPagesBecomeOneGroup4File) {
  fs::create_symlink(Program("pgconv"), tree_ + "/pgconv");
  Settings().tiff4 = true;
  QueueReceived(dir_, "convert -size 1728x40 xc:white -fill black -draw 'rectangle 100,5 900,30' pbm:-");
  ReceivedFax fax;
  ASSERT_TRUE(GammaReceive(fax));
  EXPECT_EQ(fax.path, Root() + "FaxIn\\T0001001.TIF");
  const std::string out = tree_ + "/FaxIn/T0001001.TIF";
  EXPECT_EQ(std::system(("test $(tiffinfo '" + out + "' 2>/dev/null | grep -c 'CCITT Group 4') = 3").c_str()), 0);
  // The third page as libtiff reads it is the page the board received.
  EXPECT_EQ(std::system(("(tiffcp '" + out + ",2' '" + dir_ + "/third.tif' && tifftopnm '" + dir_ + "/third.tif' > '" +
                         dir_ + "/a.pbm' && tifftopnm '" + dir_ + "/p.tif' > '" + dir_ + "/b.pbm' && cmp -s '" + dir_ +
                         "/a.pbm' '" + dir_ + "/b.pbm') 2>/dev/null")
                            .c_str()),
            0);
  GammaReceiveDone(fax, true);
  EXPECT_TRUE(fs::is_empty(dir_ + "/GFAX/LINE3"));  // the board's pages go once filed
}

TEST_F(GammaFax, WithLocalEveryPageOfABodyIsCopiedToTheLocalDisk) {
  // C: is a directory of the test's own.
  fs::create_directories(dir_ + "/local");
  Set("DOS_DRIVES", "F=" + dir_ + ";C=" + dir_ + "/local");
  Settings().local = true;
  WriteHostFile(tree_ + "/Docs/S0001001.001", "page one");
  WriteHostFile(tree_ + "/Docs/S0001002.001", "page two");
  records::EventForm form;
  form.document = "S0001001.001";
  OpenJobList(1);
  const std::string path = GammaFilePath(form, Root() + "Docs\\", form.document, 1);
  CloseJobList();
  ASSERT_EQ(path.size(), 15u) << path;
  EXPECT_EQ(path.substr(0, 4), "c:\\S");
  const std::string host = dir_ + "/local/" + path.substr(3);
  EXPECT_EQ(ReadHostFile(host), "page one");
  EXPECT_EQ(ReadHostFile(host.substr(0, host.size() - 7) + "002.TIF"), "page two");
}

TEST_F(GammaFax, LineStatesFromTheBoard) {
  fs::create_directories(dir_ + "/GFAX/BOARD");
  const uint8_t words[] = {16, 0, 17, 0, 18, 0, 5, 0};
  WriteHostFile(dir_ + "/GFAX/BOARD/STATES", std::string(reinterpret_cast<const char*>(words), sizeof words));
  Line(1).line_state = 9;
  GammaLineStates(2);  // only the call for line 1 asks the board
  EXPECT_EQ(Line(1).line_state, 9);
  GammaLineStates(1);
  EXPECT_EQ(Line(1).line_state, 0);
  EXPECT_EQ(Line(2).line_state, 3);
  EXPECT_EQ(Line(3).line_state, 4);
  EXPECT_EQ(Line(3).receiving, 1);
  EXPECT_EQ(Line(4).line_state, 5);
  EXPECT_EQ(Line(5).line_state, 0);  // lines the board has not written are idle
}

}  // namespace
}  // namespace server::test
