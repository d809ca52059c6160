// The Gamma Fax road through the real programs: the server drives the board
// (gammad) through its queue tool BRDQ, the board sends on the telephone
// network, the receiving board's pages come back through BRDQ and TIFFMEND
// into "FaxIn\", and both sides are filed. Pages are compared as libtiff and
// ImageMagick read them.
#include "platform/faxnet/pcx.h"
#include "platform/faxnet/text_pages.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "tests/e2e/e2e_fixture.h"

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
    if (gammad_ > 0) {
      kill(gammad_, SIGTERM);
      waitpid(gammad_, nullptr, 0);
    }
    Road::TearDown();
  }
  void LinkTools() {
    for (const char* p : {"pgconv", "pgprint", "tiffmend"})
      std::filesystem::create_symlink(Program(p), tree_ + "/" + p);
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
  pid_t gammad_ = 0;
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

}  // namespace
}  // namespace e2e::test
