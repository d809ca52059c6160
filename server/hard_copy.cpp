#include "server/hard_copy.h"

#include <string>

#include "server/console.h"
#include "server/line_slot.h"
#include "platform/print/print_pages.h"

namespace server {

namespace {

// The print settings stay from one print to the next: a text that names no
// mode or port keeps the last one.
struct HardCopySettings {
  print::Language language = print::Language::kPcl;
  int resolution = 150;
  int printer = 0;
};

HardCopySettings& Kept() {
  static HardCopySettings settings;
  return settings;
}

void ConsoleGotoColumn(int column) { GotoColumn(column); }
void ConsoleText(std::string_view text) { WriteText(text); }
void ConsoleLine(std::string_view text) { PrintLine(text); }

}  // namespace

void HardCopy(std::string_view path) {
  HardCopySettings& settings = Kept();
  const LineContext& line = CurrentLine();
  if (line.print_mode.find("-m3") != std::string::npos) {
    settings.resolution = 150;
    settings.language = print::Language::kPcl;
  }
  if (line.print_mode.find("-m17") != std::string::npos) {
    settings.resolution = 200;
    settings.language = print::Language::kPostScript;
  }
  if (line.printer_port == "LPT1") settings.printer = 0;
  if (line.printer_port == "LPT2") settings.printer = 1;
  if (line.printer_port == "LPT3") settings.printer = 2;
  const print::Console console{ConsoleText, ConsoleGotoColumn, ConsoleLine};
  print::PrintPages(path, settings.language, settings.resolution, settings.printer, true, console);
}

}  // namespace server
