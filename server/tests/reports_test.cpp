// Transmission, reception and cover page reports on the line's printer: the
// text reports byte for byte, the PostScript report through Ghostscript,
// the printer utility's framing.
#include "server/reports.h"

#include <sys/stat.h>

#include "server/line_slot.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

class Reports : public ServerTree {
 protected:
  void SetUp() override {
    ServerTree::SetUp();
    std::filesystem::create_directories(dir_ + "/root/Docs");
    Settings().root = "F:\\ROOT\\";
    Set("DOS_LPT1", dir_ + "/lpt1.out");
    Set("DOS_LPT2", dir_ + "/lpt2.out");
  }
  std::string Printed(int port = 1) { return ReadHostFile(dir_ + "/lpt" + std::to_string(port) + ".out"); }
  static ReportData Sent() {
    ReportData data;
    data.from = "J\xF3n J\xF3nsson";  // ISO 8859-1, printed in code page 861
    data.recipient = "Anna   ";
    data.company = "Hekla hf.  ";
    data.subject = "Quote (draft)";
    data.fax_number = "5551234";
    data.pages = 3;
    data.date = "26.12.26";
    data.time = "14:05";
    data.retries = 1;
    data.hours = 0;
    data.minutes = 1;
    data.seconds = 7;
    data.cover_page = "STD.COV";
    data.remote_id = "+354 555 1234";
    data.attachments = {"PRICES.PCL", "", "", "", ""};
    data.folder = "Sales";
    data.job_number = "00A1B2C3";
    return data;
  }
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

const std::string kSep = "      ------------------------------------------------------------------";

TEST_F(Reports, TextReportsByteForByte) {
  CurrentLine().print_mode_number = 1;
  ReportData received = Sent();
  received.retries = 0;
  received.cover_page = "";
  received.attachments = {};
  const std::string head_o = "                           Fax Transmission Report";
  const std::string head_r = "                            Fax Reception Report  ";
  const struct {
    ReportData data;
    char kind;
    std::string expected;
  } cases[] = {
      {Sent(), 'O',
       Lines({"", "", "", head_o, "", "", "                                 Results = OK", "", "", kSep,
              "      From:                   J\xA2n J\xA2nsson", kSep, "      To:                     ",
              "        Name:                 Anna", "        Company:              Hekla hf.",
              "        Fax number:           5551234", "        Receiving machines ID:+354 555 1234", kSep,
              "      Subject:                Quote (draft)", "      Folder:                 Sales", kSep,
              "      Date:                   26.12.26", "      Time:                   14:05", kSep,
              "      Pages:                  3", "      Transmission time       0:1:7",
              "      Number of retries:      1", "      Coverpage:              Yes",
              "      Attachment 1:           PRICES.PCL", "      Attachment 2:           None",
              "      Attachment 3:           None", "      Attachment 4:           None",
              "      Attachment 5:           None", "      Job number              00A1B2C3", kSep, "\f"})},
      {received, 'R',
       Lines({"", "", "", head_r, "", "", "                                 Results = OK", "", "", kSep,
              "      From:                   J\xA2n J\xA2nsson", kSep, "      To:                     ",
              "        Name:                 Anna", "        Company:              Hekla hf.",
              "        Fax number:           5551234", "      Sending machines ID:    +354 555 1234", kSep,
              "      Subject:                Quote (draft)", "      Folder:                 Sales", kSep,
              "      Date:                   26.12.26", "      Time:                   14:05",
              "      Transmission time       0:1:7", kSep, "\f"})},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(dir_ + "/lpt1.out");
    TransmissionReport(c.data, c.kind);
    EXPECT_EQ(Printed(), c.expected) << c.kind;
  }

  // The cover page report, with the cover's text from "Docs\".
  ReportData cover = Sent();
  cover.cover_text_file = "C0001001.001";
  WriteHostFile(dir_ + "/root/Docs/C0001001.001", "Dear Anna,\r\nsee the prices.\r\n");
  std::filesystem::remove(dir_ + "/lpt1.out");
  CoverPageReport(cover);
  EXPECT_EQ(Printed(),
            Lines({"", "", "                               Coverpage Report", "", "",
                   "                                 Results = OK", "", kSep,
                   "      From:                   J\xA2n J\xA2nsson", kSep, "      To:                     ",
                   "        Name:                 Anna", "        Company:              Hekla hf.",
                   "        Fax number:           5551234", "        Receivers CSID:       +354 555 1234", kSep,
                   "      Subject:                Quote (draft)", "      Folder:                 Sales",
                   "      Date:                   26.12.26 14:05", "      Transmission time       0:1:7",
                   "      Total number of Pages   3",
                   "      ------------------------- Fax Contents ---------------------------",
                   "\tCoverPage used >Dear Anna,", "see the prices.", "\f"}));

  // Other print modes print none of these.
  std::filesystem::remove(dir_ + "/lpt1.out");
  CurrentLine().print_mode_number = 5;
  CoverPageReport(cover);
  CurrentLine().print_mode_number = 3;
  TransmissionReport(Sent(), 'O');
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/lpt1.out"));
}

TEST_F(Reports, PostScriptReportShowsTheValues) {
  CurrentLine().print_mode_number = 5;
  CurrentLine().printer_port = "LPT2";
  ReportData data = Sent();
  data.from = "Jon (\\) Jonsson";
  TransmissionReport(data, 'O');
  const std::string ps = Printed(2);
  ASSERT_EQ(ps.rfind("%!\r\n", 0), 0u);
  EXPECT_NE(ps.find("(         From:                   Jon \\(\\\\\\) Jonsson) left 688 Disp\r\n"), std::string::npos);
  EXPECT_EQ(ps.substr(ps.size() - 32), "NewPage\r\n%% end %!PS-Adobe-2.0\r\n");
  const std::string text = dir_ + "/report.txt";
  ASSERT_EQ(std::system(("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=" + text + " " +
                         dir_ + "/lpt2.out")
                            .c_str()),
            0);
  const std::string shown = ReadHostFile(text);
  for (const char* value : {"Fax Transmission Report", "Jon (\\) Jonsson", "Anna", "5551234", "+354 555 1234",
                            "Quote (draft)", "Sales", "26.12.26", "14:05", "0:1:7", "STD.COV", "PRICES.PCL",
                            "00A1B2C3"})
    EXPECT_NE(shown.find(value), std::string::npos) << value << "\n" << shown;
  EXPECT_EQ(shown.find("Attachment 6"), std::string::npos);
}

TEST_F(Reports, ThePrinterUtilityFramesTextReportsOnly) {
  Settings().report_framing = true;
  const std::string utility = dir_ + "/root/pclcnv.com";
  WriteHostFile(utility, "#!/bin/sh\necho \"$*\" >> \"" + dir_ + "/pclcnv.log\"\n");
  chmod(utility.c_str(), 0755);
  CurrentLine().printer_port = "LPT2";
  CurrentLine().print_mode_number = 1;
  TransmissionReport(Sent(), 'O');
  CurrentLine().print_mode_number = 5;
  TransmissionReport(Sent(), 'O');
  EXPECT_EQ(ReadHostFile(dir_ + "/pclcnv.log"), "LPT2 -e\nLPT2 -d\n");
}

}  // namespace
}  // namespace server::test
