// Printing through the fax printer as a user does: winprint on the default
// printer, the driver in its process, the client stand-in beside it; the
// pages checked with libtiff's and ImageMagick's tools against
// Ghostscript's own rendering of the same document.
#include <fcntl.h>

#include <gtest/gtest.h>

#include "faxdrv/tests/print_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/win16/atoms.h"
#include "platform/win16/desk.h"

namespace print_test {
namespace {

class PrintRoad : public PrintFixture {};

TEST_F(PrintRoad, ThreePagesBecomeThreeFaxPagesAsGhostscriptDrawsThem) {
  const std::string doc = dir_ + "/letter.ps";
  WriteFile(doc, PostScriptPages(3));
  const std::string counter_before = ReadFile(Counter());
  ASSERT_EQ(counter_before.size(), 1032u);

  // No client yet: the first escape starts it and the job fails.
  const auto first = Print({doc});
  EXPECT_EQ(first.exit_code, 1) << first.out << first.err;
  ASSERT_TRUE(WaitForLog("kx: client of Anna (user 31) started"));
  EXPECT_FALSE(fs::exists(Docs() + "S0010001.01f"));

  const auto second = Print({doc});
  ASSERT_EQ(second.exit_code, 0) << second.out << second.err;
  for (int page = 1; page <= 3; ++page) {
    const std::string name = Docs() + "S0010" + std::string("00") + std::to_string(page) + ".01f";
    ASSERT_TRUE(fs::exists(name)) << name;
    int code = 0;
    const std::string info = Capture("tiffinfo -D " + name + " 2>&1", &code);
    EXPECT_EQ(code, 0) << info;
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 1728 Image Length: 2338"), std::string::npos) << info;
    EXPECT_NE(info.find("CCITT Group 3"), std::string::npos) << info;
    EXPECT_NE(info.find("Resolution: 200, 200 pixels/inch"), std::string::npos) << info;
    EXPECT_NE(info.find("Rows/Strip: 8192"), std::string::npos) << info;
    EXPECT_EQ(info.find("TIFF Directory at", info.find("TIFF Directory at") + 1), std::string::npos) << "one page a file";
    const std::string ours = dir_ + "/ours" + std::to_string(page) + ".pbm";
    const std::string theirs = dir_ + "/theirs" + std::to_string(page) + ".pbm";
    Capture("convert " + name + " " + ours);
    Capture("convert " + GhostscriptPage(doc, page, "1654x2338") + " -background white -extent 1728x2338 " + theirs);
    EXPECT_EQ(Differences(ours, theirs), 0) << "page " << page;
  }
  EXPECT_FALSE(fs::exists(Docs() + "S0010004.01f"));

  // The counter word at 1026 grew by one, nothing else changed.
  const std::string counter_after = ReadFile(Counter());
  ASSERT_EQ(counter_after.size(), 1032u);
  const auto word = [](const std::string& s) {
    return static_cast<uint8_t>(s[1026]) | (static_cast<uint8_t>(s[1027]) << 8);
  };
  EXPECT_EQ(word(counter_after), word(counter_before) + 1);
  EXPECT_EQ(counter_after.substr(0, 1026), counter_before.substr(0, 1026));
  EXPECT_EQ(counter_after.substr(1028), counter_before.substr(1028));

  // The client was handed the first page and deleted the atom; the user
  // name's atom is the client's and stays.
  ASSERT_TRUE(WaitForLog("kx: KXIIDEV2 S0010001.01f"));
  ASSERT_TRUE(win16::DeskConnected());
  EXPECT_EQ(win16::GlobalFindAtom("S0010001.01f"), 0);
  EXPECT_NE(win16::GlobalFindAtom("Anna"), 0);
}

struct PageCase {
  const char* name;
  std::vector<std::string> switches;
  bool landscape;
  std::string geometry;   // Ghostscript's page
  std::string expected;   // ImageMagick's turn of it into the fax page
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class PrintedPage : public PrintFixture, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PrintedPage, APageIsGhostscriptsPageMadeAFaxPage) {
  const PageCase& c = GetParam();
  const std::string doc = dir_ + "/page.ps";
  WriteFile(doc, PostScriptPages(1, c.landscape));
  StartClient();
  std::vector<std::string> args = c.switches;
  args.push_back(doc);
  const auto run = Print(args);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  const std::string ours = dir_ + "/ours.pbm", theirs = dir_ + "/theirs.pbm";
  Capture("convert " + Docs() + "S0010001.01f " + ours);
  Capture("convert " + GhostscriptPage(doc, 1, c.geometry) + " " + c.expected + " " + theirs);
  EXPECT_EQ(Capture("identify -format '%wx%h' " + ours), Capture("identify -format '%wx%h' " + theirs));
  EXPECT_EQ(Differences(ours, theirs), 0);
}

INSTANTIATE_TEST_SUITE_P(
    PaperAndOrientation, PrintedPage,
    ::testing::Values(
        // Letter is 1700 dots wide: the fax page takes its first 1656.
        PageCase{"Letter", {"/PAPER=LETTER"}, false, "1700x2200",
                 "-crop 1656x2200+0+0 +repage -background white -extent 1728x2200"},
        // A landscape page is turned a quarter clockwise, white to the fax
        // width on the right and to whole 32-dot words below.
        PageCase{"Landscape", {"/LANDSCAPE"}, true, "2338x1654",
                 "-rotate 90 -background white -extent 1728x2368"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PrintRoad, FaxTypeOneWritesOneDcxFileOfEveryPage) {
  SetFaxType(1);
  const std::string doc = dir_ + "/letter.ps";
  WriteFile(doc, PostScriptPages(3));
  StartClient();
  const auto run = Print({doc});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_FALSE(fs::exists(Docs() + "S0010002.01f"));
  const std::string pages = Capture("identify -format '%m %wx%h\\n' dcx:" + Docs() + "S0010001.01f");
  EXPECT_EQ(pages, "DCX 1728x2338\nDCX 1728x2338\nDCX 1728x2338\n");
  ASSERT_TRUE(WaitForLog("kx: KXIIDEV2 S0010001.01f"));
}

TEST_F(PrintRoad, AnEmptyPageUsesNoNumber) {
  const std::string text = dir_ + "/notes.txt";
  WriteFile(text, "The first page\n\f\fThe last page\n");
  StartClient();
  const auto run = Print({text});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_TRUE(fs::exists(Docs() + "S0010001.01f"));
  EXPECT_TRUE(fs::exists(Docs() + "S0010002.01f"));
  EXPECT_FALSE(fs::exists(Docs() + "S0010003.01f"));
  // The second file is the last page: it has ink.
  const std::string mean = Capture("convert " + Docs() + "S0010002.01f -format '%[fx:mean]' info:");
  EXPECT_LT(std::stod(mean), 1.0);
}

TEST_F(PrintRoad, ACounterFileHeldByAnotherProgramFailsTheJobAtOnceWithTheLoginMessage) {
  const std::string doc = dir_ + "/letter.ps";
  WriteFile(doc, PostScriptPages(1));
  StartClient();
  dos::Handle held = 0;
  // Read and write, deny read and write (an exclusive open).
  ASSERT_EQ(dos::Open("F:\\VELMIRA\\CABINETS\\ANNA.$NR", 0x12, held), 0);
  const auto started = std::chrono::steady_clock::now();
  const auto run = Print({doc});
  const auto took = std::chrono::steady_clock::now() - started;
  dos::Close(held);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_NE(Log().find("MessageBox F:\\VELMIRA\\CABINETS\\Anna.$NR: Please login and configure Velmira"),
            std::string::npos)
      << Log();
  EXPECT_TRUE(fs::is_empty(Docs()));
}

}  // namespace
}  // namespace print_test
