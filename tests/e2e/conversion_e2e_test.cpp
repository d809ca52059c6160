// A body the server converts on the way: PostScript through USPRINT.EXE and
// FAXPS.EXE, PCL through LASERFAX.EXE, sent on line 1 and received on line
// 2; the received pages, decoded by netpbm, are read by tesseract.
#include <signal.h>
#include <sys/stat.h>

#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e::test {
namespace {

const char kPostScript[] =
    "%!PS\n/Helvetica findfont 36 scalefont setfont\n"
    "72 650 moveto (Alpha quarterly report) show showpage\n"
    "72 650 moveto (Bravo summary figures) show showpage\n";
const char kPcl[] =
    "\x1b" "E\x1b&l2A\x1b(s10H\r\n\r\nCharlie delivery schedule\r\n\x0c"
    "\r\n\r\nDelta invoice overview\r\n\x1b" "E";

class ConvertedRoad : public Road {
 public:
  // A fresh two-line tree with the converter, whose programs lie on a drive
  // of their own, named by DOS paths; casd started.
  void FreshTreeWith(const char* converter) {
    TearDown();
    SetUp();
    Set("DOS_DRIVES", "F=" + dir_ + ";X=" + VELMIRA_BIN);
    Set("USPC", "X:");
    Set("PCL5", "X:");
    MakeTree(TwoLineTree(std::string("  converter ") + converter + "\n"));
    StartCasd();
  }

  // The words tesseract reads on each page of a received DCX file.
  std::vector<std::string> ReadPages(const std::string& dcx) const {
    std::vector<std::string> texts;
    for (const std::string& ppm : PagesOf(dcx)) texts.push_back(Shell("tesseract '" + ppm + "' - 2>/dev/null"));
    return texts;
  }
};

TEST_F(ConvertedRoad, BodiesOfEachConverterArriveWithTheirWords) {
  const struct {
    const char* converter;
    const char* body;
    const char* words[2];
  } cases[] = {
      {"ultrascript", kPostScript, {"Alpha quarterly report", "Bravo summary figures"}},
      {"gammascript", kPostScript, {"Alpha quarterly report", "Bravo summary figures"}},
      {"laserfax", kPcl, {"Charlie delivery schedule", "Delta invoice overview"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.converter);
    FreshTreeWith(c.converter);
    WriteText(dir_ + "/body", c.body);
    const std::string out = Send("Anna", "5551002", dir_ + "/body", "--convert --subject Converted");
    ASSERT_NE(out.find("queued 00101000"), std::string::npos) << out;
    StartServer();
    ASSERT_TRUE(WaitFor([&] {
      return Records("Folders/00101000.DAT").size() == 1 && Records("FaxIn/m_receiv.dat").size() == 1;
    }, 60)) << Screen();
    const std::vector<uint8_t> entry = Records("Folders/00101000.DAT")[0];
    EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
    EXPECT_EQ(Int(entry, records::kEntryPages), 2);
    EXPECT_EQ(Text(entry, records::kEntryDocument).substr(0, 1), "S");
    const std::vector<uint8_t> received = Records("FaxIn/m_receiv.dat")[0];
    EXPECT_EQ(Int(received, records::kRecvPages), 2);
    ASSERT_TRUE(WaitFor([&] { return Records("Folders/history.dat").size() == 3; }));
    for (const auto& h : Records("Folders/history.dat")) {
      if (Text(h, records::kHistStatus) == "Complete") {
        EXPECT_EQ(Int(h, records::kHistPages), 2);
      }
    }
    const std::vector<std::string> pages = ReadPages(tree_ + "/FaxIn/A0001001.DCX");
    ASSERT_EQ(pages.size(), 2u);
    for (int k = 0; k < 2; ++k) EXPECT_NE(pages[k].find(c.words[k]), std::string::npos) << pages[k];
    StopServer();
    EXPECT_EQ(ReadText(tree_ + "/INI/KXGATE.LOG").find("B-ERROR"), std::string::npos)
        << ReadText(tree_ + "/INI/KXGATE.LOG");
  }
}

TEST_F(ConvertedRoad, AServerKilledWhileTheConverterRunsLosesNothingAndSendsOnce) {
  // A converter that hangs until it is killed, on drive Y:.
  std::filesystem::create_directories(dir_ + "/slow");
  WriteText(dir_ + "/slow/usprint", "#!/bin/sh\necho $$ > '" + dir_ + "/slow.pid'\nexec sleep 120\n");
  chmod((dir_ + "/slow/usprint").c_str(), 0755);
  Set("DOS_DRIVES", "F=" + dir_ + ";X=" + VELMIRA_BIN + ";Y=" + dir_ + "/slow");
  Set("USPC", "Y:");
  MakeTree(TwoLineTree("  converter ultrascript\n"));
  StartCasd();
  WriteText(dir_ + "/body", kPostScript);
  Send("Anna", "5551002", dir_ + "/body", "--convert");
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(dir_ + "/slow.pid"); })) << Screen();
  kill(server_.pid, SIGKILL);
  ASSERT_TRUE(WaitForEnd(server_, 5));
  kill(std::atoi(ReadText(dir_ + "/slow.pid").c_str()), SIGKILL);
  // The body waits in the working directory, the event still claimed.
  EXPECT_TRUE(std::filesystem::is_empty(tree_ + "/FaxOut"));
  EXPECT_TRUE(Records("Folders/00101000.DAT").empty());

  Set("USPC", "X:");
  StartServer();
  ASSERT_TRUE(WaitFor([&] {
    return Records("Folders/00101000.DAT").size() == 1 && Records("FaxIn/m_receiv.dat").size() == 1;
  }, 60)) << Screen();
  EXPECT_EQ(Int(Records("Folders/00101000.DAT")[0], records::kEntryPages), 2);
  StopServer();
  EXPECT_EQ(Records("Folders/00101000.DAT").size(), 1u);
  EXPECT_EQ(Records("FaxIn/m_receiv.dat").size(), 1u);
  EXPECT_TRUE(Records("INI/event.dat").empty());
}

}  // namespace
}  // namespace e2e::test

namespace e2e::test {
namespace {

// A job file whose body waits for conversion, as a mail gateway or the
// pop-up sender hands it in: the intake queues it for conversion, the
// converter makes its pages, and it is sent and filed in the sender's
// Default folder. The body is counted as the queue's documents are, so the
// conversion's release of its old name logs no record error.
TEST_F(ConvertedRoad, AJobBodyIsConvertedSentAndFiled) {
  const struct {
    const char* converter;
    const char* body_name;  // LaserFax names its output by the part before the dot
    const char* tag;
    const char* body;
    const char* words[2];
  } cases[] = {
      {"ultrascript", "PRICES.PS", "PS:", kPostScript, {"Alpha quarterly report", "Bravo summary figures"}},
      {"laserfax", "JOBPCL.PCL", "PCL5:", kPcl, {"Charlie delivery schedule", "Delta invoice overview"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body_name);
    FreshTreeWith(c.converter);
    WriteText(tree_ + "/FaxOut/" + c.body_name, c.body);
    WriteText(tree_ + "/FaxOut/26122601.CTL", "TO:Bert Lind|PHONE:5551002\r\nFROM:anna|SUBJECT:Job to convert\r\nBDY:" +
                                                 std::string(c.body_name) + "|" + c.tag);
    StartServer({"/API"});
    ASSERT_TRUE(WaitFor([&] {
      return Records("Folders/00101000.DAT").size() == 1 && Records("FaxIn/m_receiv.dat").size() == 1;
    }, 90)) << Screen();
    const std::vector<uint8_t> entry = Records("Folders/00101000.DAT")[0];
    EXPECT_EQ(Text(entry, records::kEntrySubject), "Job to convert");
    EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
    EXPECT_EQ(Int(entry, records::kEntryPages), 2);
    const std::vector<std::string> pages = ReadPages(tree_ + "/FaxIn/A0001001.DCX");
    ASSERT_EQ(pages.size(), 2u);
    for (int k = 0; k < 2; ++k) EXPECT_NE(pages[k].find(c.words[k]), std::string::npos) << pages[k];
    EXPECT_FALSE(std::filesystem::exists(tree_ + "/FaxOut/26122601.CTL"));
    StopServer();
    EXPECT_EQ(ReadText(tree_ + "/INI/KXGATE.LOG").find("B-ERROR"), std::string::npos)
        << ReadText(tree_ + "/INI/KXGATE.LOG");
  }
}

}  // namespace
}  // namespace e2e::test
