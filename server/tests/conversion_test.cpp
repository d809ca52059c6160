// MakeConvert with the real converter programs: the page files each
// converter and device kind leaves in "Docs\", and the conversions that
// fail or would reuse names.
#include "server/conversion.h"

#include "platform/faxnet/pcx.h"
#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

const char kTwoPagePostScript[] =
    "%!PS\n/Helvetica findfont 28 scalefont setfont\n"
    "72 700 moveto (Alpha page one) show showpage\n72 700 moveto (Bravo page two) show showpage\n";
const char kTwoPagePcl[] = "\x1b" "E\x1b&l2AHello laser\r\n\x0c" "Second page\r\n\x1b" "E";

class MakeConvertTest : public LoopTree {
 protected:
  void Start(const std::string& converter, int16_t kind = kDeviceCas) {
    // The programs on a drive of their own: a swapped command line ends its
    // program name at the first "/" or "-", so a DOS path it must be.
    Set("USPC", "X:");
    Set("PCL5", "X:");
    StartServer(LoopTreeWith("  converter " + converter + "\n" + SendingLines(1)));
    Set("DOS_DRIVES", "F=" + dir_ + ";X=" + VELMIRA_BIN);
    Settings().device_kind = kind;
  }
  std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(folder)))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  size_t DcxPages(const std::string& name) {
    const std::string bytes = ReadHostFile(Host("Docs/" + name));
    std::vector<faxnet::ByteView> pages;
    const faxnet::ByteView view(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return faxnet::SplitDcx(view, pages) ? pages.size() : 0;
  }
};

TEST_F(MakeConvertTest, EachConverterAndDeviceKindLeavesItsPagesInDocs) {
  const struct {
    const char* converter;
    int16_t kind;
    bool tiff_output;
    const char* body;
    bool tiff_pages;  // one TIFF file per page, else one file
    const char* name = "26141500.P10";
  } cases[] = {
      {"ultrascript", kDeviceCas, false, kTwoPagePostScript, false},
      {"gammascript", kDeviceCas, false, kTwoPagePostScript, false},
      {"laserfax", kDeviceCas, false, kTwoPagePcl, false},
      {"ultrascript", kDeviceGammaFax, true, kTwoPagePostScript, true},
      {"gammascript", kDeviceGammaFax, true, kTwoPagePostScript, false},  // one TIFF of two pages
      {"laserfax", kDeviceGammaFax, false, kTwoPagePcl, true},
      // Job files name bodies with any 8.3 name, or none.
      {"laserfax", kDeviceCas, false, kTwoPagePcl, false, "JOBPCL.PCL"},
      {"laserfax", kDeviceGammaFax, false, kTwoPagePcl, true, "JOBPCL.PCL"},
      {"laserfax", kDeviceGammaFax, false, kTwoPagePcl, true, "JOB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.converter) + " kind " + std::to_string(c.kind) + " " + c.name);
    TearDown();
    SetUp();
    if (c.tiff_output) Set("CONVERTERS_OUTPUT", "TIF");
    Start(c.converter, c.kind);
    WriteHostFile(Host("FaxOut/" + std::string(c.name)), c.body);
    int16_t pages = 0;
    std::string document = c.name;
    ASSERT_TRUE(MakeConvert("Anna", 1, false, pages, document)) << ScreenLines();
    ASSERT_EQ(document.size(), 12u);
    EXPECT_EQ(document[0], 'S');
    EXPECT_EQ(document.substr(5), "001.001");
    EXPECT_EQ(pages, 2);
    const std::string prefix = document.substr(0, 5);
    if (c.tiff_pages) {
      EXPECT_EQ(Files("Docs"), (std::vector<std::string>{prefix + "001.001", prefix + "002.001"}));
      for (const std::string& name : Files("Docs"))
        EXPECT_EQ(ReadHostFile(Host("Docs/" + name)).substr(0, 4), std::string("II*\0", 4));
    } else if (c.tiff_output) {
      EXPECT_EQ(Files("Docs"), std::vector<std::string>{document});
      const std::string info = ReadHostFile(Host("Docs/" + document)).substr(0, 4);
      EXPECT_EQ(info, std::string("II*\0", 4));
    } else {
      EXPECT_EQ(Files("Docs"), std::vector<std::string>{document});
      EXPECT_EQ(DcxPages(document), 2u);
    }
    EXPECT_TRUE(Files("FaxOut").empty());
    EXPECT_TRUE(Files("GATE1").empty() ||
                Files("GATE1") == std::vector<std::string>{"Master.nr"});
  }
}

TEST_F(MakeConvertTest, PagesOfAnEarlierRunNeverJoinTheDocument) {
  Start("ultrascript");
  faxnet::Bitmap stale(1728, 100);
  stale.Fill(0, 0, 1728, 50);
  const faxnet::Bytes pcx = faxnet::EncodePcx(stale);
  WriteHostFile(Host("GATE1/US003.PCX"), std::string(pcx.begin(), pcx.end()));
  WriteHostFile(Host("GATE1/US.DCX"), "left over");
  WriteHostFile(Host("FaxOut/26141500.P10"), kTwoPagePostScript);
  int16_t pages = 0;
  std::string document = "26141500.P10";
  ASSERT_TRUE(MakeConvert("Anna", 1, false, pages, document));
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(DcxPages(document), 2u);
}

TEST_F(MakeConvertTest, AConverterThatMakesNoPagesFailsAndKeepsTheBody) {
  for (const char* converter : {"ultrascript", "gammascript", "laserfax"}) {
    SCOPED_TRACE(converter);
    TearDown();
    SetUp();
    Start(converter);
    // PostScript without a page; for LaserFax, a PCL file that only resets.
    const std::string body = std::string(converter) == "laserfax" ? "\x1b" "E" : "%!PS\n";
    WriteHostFile(Host("FaxOut/26141500.P10"), body);
    int16_t pages = 0;
    std::string document = "26141500.P10";
    EXPECT_FALSE(MakeConvert("Anna", 1, false, pages, document));
    EXPECT_EQ(document, "26141500.P10");
    EXPECT_EQ(Files("FaxOut"), std::vector<std::string>{"26141500.P10"});
    EXPECT_EQ(ReadHostFile(Host("FaxOut/26141500.P10")), body);
    EXPECT_TRUE(Files("Docs").empty());
  }
}

TEST_F(MakeConvertTest, ABodyLeftInTheWorkingDirectoryByAnInterruptedRunIsConverted) {
  Start("laserfax");
  // The server stopped while LASERFAX ran: the body (renamed for it) is in
  // the working directory, with a page the converter had begun.
  WriteHostFile(Host("GATE1/26141500.PCL"), kTwoPagePcl);
  WriteHostFile(Host("GATE1/26141500.DCX"), "half");
  int16_t pages = 0;
  std::string document = "26141500.P10";
  ASSERT_TRUE(MakeConvert("Anna", 1, false, pages, document)) << ScreenLines();
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(DcxPages(document), 2u);
  EXPECT_TRUE(Files("GATE1").empty() || Files("GATE1") == std::vector<std::string>{"Master.nr"});
}

TEST_F(MakeConvertTest, APageNameInUseIsNeverReplaced) {
  Start("gammascript");
  const std::string counter = ReadHostFile(Host("Cabinets/Anna.$NR"));
  WriteHostFile(Host("FaxOut/26141500.P10"), kTwoPagePostScript);
  int16_t pages = 0;
  std::string first = "26141500.P10";
  ASSERT_TRUE(MakeConvert("Anna", 1, false, pages, first));
  const std::string first_bytes = ReadHostFile(Host("Docs/" + first));
  // The counter goes back (a restored backup): the next name is taken anew.
  WriteHostFile(Host("Cabinets/Anna.$NR"), counter);
  WriteHostFile(Host("FaxOut/26141501.P10"), kTwoPagePostScript);
  std::string second = "26141501.P10";
  ASSERT_TRUE(MakeConvert("Anna", 1, false, pages, second));
  EXPECT_NE(second, first);
  EXPECT_EQ(ReadHostFile(Host("Docs/" + first)), first_bytes);
}

}  // namespace
}  // namespace server::test
