#include "dosclient/listing_print.h"

#include "dosclient/client_state.h"
#include "dosclient/user_config.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"

namespace dosclient {
namespace {

constexpr int kLinesPerPage = 66;

std::string RightAligned(std::string_view text, size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + std::string(text);
}

std::string Headings() { return RightAligned("Name", 8) + RightAligned("Company", 28) + RightAligned("FaxNumber", 28); }

std::string Columns(const std::string& line, size_t column, size_t width) {
  return column - 1 < line.size() ? line.substr(column - 1, width) : std::string();
}

}  // namespace

std::string PrinterPortText(int port_setting) {
  if (port_setting < 0 || port_setting > 3) port_setting = 0;
  return "LPT" + std::to_string(port_setting + 1);
}

std::string ListingText(const tui::TStringCollection& lines) {
  std::string text = "\r\n\r\n" + Headings() + "\r\n\r\n";
  int counter = 0;
  for (int i = 0; i < lines.Count(); ++i) {
    if (++counter % kLinesPerPage == 0) {
      text += "\x0C\r\n\r\n\r\n" + Headings() + "\r\n\r\n";
      counter = 0;
    }
    const std::string& line = lines.Text(i);
    text += "    " + Columns(line, 1, 25) + Columns(line, 33, 25) + Columns(line, 70, 20) + "\r\n";
  }
  return text + "\x0C\r\n";
}

ListingResult PrintListing(const tui::TStringCollection& lines) {
  const ClientState& client = Client();
  const records::ConstBytes config(client.config_data);
  if (records::GetInt(config, kConfigPrinterType) != 0) return ListingResult::kNotPcl;
  const std::string port = PrinterPortText(static_cast<int>(records::GetInt(config, kConfigPrinterPort)));
  // There is no fourth printer port: "LPT4" would only make a file of that
  // name in the current directory.
  if (port == "LPT4") return ListingResult::kFailed;
  dos::Handle printer = 0;
  if (dos::Create(port, 0, printer) != dos::kOk) return ListingResult::kFailed;
  const std::string text = ListingText(lines);
  uint32_t written = 0;
  const bool sound = dos::WriteAll(printer, text.data(), static_cast<uint32_t>(text.size()), written) == dos::kOk &&
                     written == text.size();
  // The close hands the job to the port's sink; a sink that does not take
  // it answers here.
  const bool handed = dos::Close(printer) == dos::kOk;
  return sound && handed ? ListingResult::kPrinted : ListingResult::kFailed;
}

}  // namespace dosclient
