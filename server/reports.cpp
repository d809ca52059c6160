#include "server/reports.h"

#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/dos/text_file.h"
#include "server/charset.h"
#include "server/child_programs.h"
#include "server/line_slot.h"
#include "server/server_settings.h"
#include "server/text_util.h"

namespace server {

namespace {

constexpr std::string_view kSeparator = "      ------------------------------------------------------------------";
constexpr std::string_view kPsSeparator = "         ------------------------------------------------------------";

// The current printer port as a DOS text file: the lines of one report.
class ReportPrinter {
 public:
  ReportPrinter() {
    file_.Assign(CurrentLine().printer_port);
    open_ = file_.Rewrite() == 0;
  }
  ~ReportPrinter() {
    if (open_) file_.Close();
  }
  bool open() const { return open_; }
  void Write(std::string_view text) {
    if (open_) file_.Write(text);
  }
  void Line(std::string_view text = "") {
    if (open_) file_.WriteLine(text);
  }
  // A label right-aligned in width columns, then the value.
  void Field(std::string_view label, std::string_view value, size_t width = 30) {
    Line(RightAligned(label, width) + std::string(value));
  }
  static std::string RightAligned(std::string_view text, size_t width) {
    std::string result(text);
    if (result.size() < width) result.insert(0, width - result.size(), ' ');
    return result;
  }

 private:
  dos::TextFile file_;
  bool open_ = false;
};

// PCLCNV.COM around a text report when the report framing is asked for.
void RunPrinterUtility(std::string_view mode) {
  if (!Settings().report_framing) return;
  int exit_code = 0;
  RunChild(Settings().root + "PCLCNV.COM", CurrentLine().printer_port + std::string(mode), true, false, exit_code);
}

std::string Duration(const ReportData& data) {
  return std::to_string(data.hours) + ":" + std::to_string(data.minutes) + ":" + std::to_string(data.seconds);
}

// A text inside a PostScript string: the characters that end or escape the
// string are escaped.
std::string PsString(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c == '(' || c == ')' || c == '\\') result += '\\';
    result += c;
  }
  return result;
}

void TextReport(const ReportData& data, char kind) {
  RunPrinterUtility(" -e");
  {
    ReportPrinter p;
    if (p.open()) {
      const bool sent = kind == 'O';
      p.Line();
      p.Line();
      p.Line();
      p.Line(ReportPrinter::RightAligned(sent ? "Fax Transmission Report" : " Fax Reception Report  ", 50));
      p.Line();
      p.Line();
      p.Line(ReportPrinter::RightAligned("Results = OK", 45));
      p.Line();
      p.Line();
      p.Line(kSeparator);
      p.Field("From:                   ", ToDosText(data.from));
      p.Line(kSeparator);
      p.Field("To:                     ", "");
      p.Field("  Name:                 ", ToDosText(TrimRight(data.recipient)));
      p.Field("  Company:              ", ToDosText(TrimRight(data.company)));
      p.Field("  Fax number:           ", data.fax_number);
      p.Field(sent ? "  Receiving machines ID:" : "Sending machines ID:    ", data.remote_id);
      p.Line(kSeparator);
      p.Field("Subject:                ", ToDosText(data.subject));
      p.Field("Folder:                 ", data.folder);
      p.Line(kSeparator);
      p.Field("Date:                   ", data.date);
      p.Field("Time:                   ", data.time);
      if (sent) {
        p.Line(kSeparator);
        p.Field("Pages:                  ", std::to_string(data.pages));
        p.Field("Transmission time       ", Duration(data));
        p.Field("Number of retries:      ", std::to_string(data.retries));
        p.Field("Coverpage:              ", data.cover_page.empty() ? "None" : "Yes");
        for (size_t i = 0; i < data.attachments.size(); ++i)
          p.Field("Attachment " + std::to_string(i + 1) + ":           ",
                  data.attachments[i].empty() ? "None" : data.attachments[i]);
        p.Field("Job number              ", data.job_number);
      } else {
        p.Field("Transmission time       ", Duration(data));
      }
      p.Line(kSeparator);
      p.Line("\f");
    }
  }
  RunPrinterUtility(" -d");
}

void CoverReportText(const ReportData& data) {
  RunPrinterUtility(" -e");
  {
    ReportPrinter p;
    if (p.open()) {
      p.Line();
      p.Line();
      p.Line(ReportPrinter::RightAligned("Coverpage Report", 47));
      p.Line();
      p.Line();
      p.Line(ReportPrinter::RightAligned("Results = OK", 45));
      p.Line();
      p.Line(kSeparator);
      p.Field("From:                   ", ToDosText(data.from));
      p.Line(kSeparator);
      p.Field("To:                     ", "");
      p.Field("  Name:                 ", ToDosText(TrimRight(data.recipient)));
      p.Field("  Company:              ", ToDosText(TrimRight(data.company)));
      p.Field("  Fax number:           ", data.fax_number);
      p.Field("  Receivers CSID:       ", data.remote_id);
      p.Line(kSeparator);
      p.Field("Subject:                ", ToDosText(data.subject));
      p.Field("Folder:                 ", data.folder);
      p.Field("Date:                   ", data.date + " " + data.time);
      p.Field("Transmission time       ", Duration(data));
      p.Field("Total number of Pages   ", std::to_string(data.pages));
      p.Line("      ------------------------- Fax Contents ---------------------------");
      const std::string path = dos::JoinPlainName(Settings().root + "Docs\\", data.cover_text_file);
      dos::TextFile text;
      if (!path.empty()) text.Assign(path);
      if (!path.empty() && text.Reset() == 0) {
        p.Write("\tCoverPage used >");
        for (std::string line; text.ReadLine(line);) p.Line(ToDosText(line));
        text.Close();
      }
      p.Line("\f");
    }
  }
  RunPrinterUtility(" -d");
}

const char* const kReportProlog[] = {
    "%!", "%% Title: Print ASCII text", "%% Creator: Velmira Faxserver", "%% EndProlog",
    "/inch {72 mul} def", "/Local 5 dict def", "/left 36 def", "/top 792 48 sub def", "/bottom 36 def",
    "% Called for each new page including the first one", "/setup", "{",
    "   /Courier findfont 12 scalefont setfont", "   left top moveto", "}bind def", "% Print and eject a page",
    "/NewPage", "{", "   gsave showpage grestore setup", "}bind def", "% Display a line of text", "/Disp", "{",
    "   Local begin", "         /Y exch def", "         /X exch def", "         /text exch def",
    "         X Y moveto text show", "         end", "}bind def", "%%End of procedures",
    "% Select a font and position to top", "% of page", "setup", "% Display text",
};

void PrintFaxReport(const ReportData& data, char kind) {
  ReportPrinter p;
  if (!p.open()) return;
  for (const char* line : kReportProlog) p.Line(line);
  auto show = [&p](int y, const std::string& text) {
    p.Line("(" + PsString(text) + ") left " + std::to_string(y) + " Disp");
  };
  const bool sent = kind == 'O';
  const std::string separator(kPsSeparator);
  show(760, sent ? "                           Fax Transmission Report"
                 : "                            Fax Reception Report  ");
  show(730, "                                 Results = OK");
  show(700, separator);
  show(688, "         From:                   " + ToDosText(data.from));
  show(676, separator);
  show(664, "         To:");
  show(652, "           Name:                 " + ToDosText(data.recipient));
  show(640, "           Company:              " + ToDosText(data.company));
  show(628, "           Fax number:           " + data.fax_number);
  if (sent)
    show(616, "           Receiving machines ID:" + data.remote_id);
  else
    show(604, "           Sending machines ID:" + data.remote_id);
  show(598, separator);
  show(592, "         Subject:                " + ToDosText(data.subject));
  show(580, "         Folder:                 " + data.folder);
  show(568, separator);
  show(556, "         Date:                   " + data.date);
  show(544, "         Time:                   " + data.time);
  show(532, separator);
  show(520, "         Pages:                  " + std::to_string(data.pages));
  show(508, "         Transmission time       " + Duration(data));
  if (sent) {
    show(496, "         Number of retries:      " + std::to_string(data.retries));
    show(484, separator);
    show(472, "         Coverpage:              " + (data.cover_page.empty() ? std::string("None") : data.cover_page));
    for (size_t i = 0; i < data.attachments.size(); ++i)
      show(460 - 12 * static_cast<int>(i), "         Attachment " + std::to_string(i + 1) + ":           " +
                                               (data.attachments[i].empty() ? "None" : data.attachments[i]));
    show(400, "         Job number              " + data.job_number);
  } else {
    show(496, separator);
  }
  p.Line("NewPage");
  p.Line("%% end %!PS-Adobe-2.0");
}

}  // namespace

void TransmissionReport(const ReportData& data, char kind) {
  const int16_t mode = CurrentLine().print_mode_number;
  if (mode == 1) TextReport(data, kind);
  if (mode == 5) PrintFaxReport(data, kind);
}

void CoverPageReport(const ReportData& data) {
  if (CurrentLine().print_mode_number == 1) CoverReportText(data);
}

}  // namespace server
