/*
 * Prints or shows a document from the Docs directory after telling its kind from its first four
 * bytes. TIFF files go to an outside program for both; DCX files are rasterised here for printing
 * and handed to a viewer for display; anything else is treated as text. Outside programs run
 * between saving and restoring the screen. Port, option text, raster settings, the two text files
 * and the saved screen live in function statics, so they carry over from one call to the next.
 */
#include "dosclient/print_view.h"

#include <chrono>
#include <thread>
#include <vector>

#include "dosclient/client_state.h"
#include "dosclient/client_util.h"
#include "dosclient/small_views.h"
#include "dosclient/text_lines.h"
#include "dosclient/user_config.h"
#include "platform/dos/dos_env.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/dos/text_file.h"
#include "platform/faxnet/bitmap.h"
#include "platform/faxnet/pcx.h"
#include "platform/dos/printer.h"
#include "platform/screen/video.h"
#include "platform/tui/dialogs.h"
#include "platform/print/print_pages.h"

namespace dosclient {

namespace {

// A DCX file starts with a 4-byte mark and 1024 offsets of 4 bytes: 4 + 4096 = 4100.
constexpr size_t kDcxTableBytes = 4100;
constexpr size_t kTextLineLimit = 255;

void Warn(std::string_view text) { tui::MessageBox(text, tui::mfWarning | tui::mfOKButton); }
void Inform(std::string_view text) { tui::MessageBox(text, tui::mfInformation | tui::mfOKButton); }

int ConfigValue(const records::Field& field) {
  return static_cast<int>(records::GetInt(records::ConstBytes(Client().config_data), field));
}

// The document's full name, or empty when the name (taken from a shared
// record) is not a plain DOS name: it never reaches outside Docs\.
std::string DocumentPath(std::string_view name) {
  // An empty result means refused, so callers have to test for it before they open or pass on the
  // path.
  if (!dos::IsPlainName(name)) return {};
  return Client().root + "Docs\\" + std::string(name);
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The option text: PRNP when set, else by the printer type (any other type
// keeps the text as it was).
void SettleOptionText() {
  PrintTexts& texts = PrintSettings();
  if (!Client().print_options.empty()) {
    texts.options = Client().print_options;
    return;
  }
  const int type = ConfigValue(kConfigPrinterType);
  if (type == 0) texts.options = "-m3";
  if (type == 1) texts.options = "-m17";
}

// The print unit's settings of the client, kept from one print to the next.
struct DcxSettings {
  print::Language language = print::Language::kPcl;
  int resolution = 150;
  // Counted from 0, so 0 is LPT1.
  int printer = 0;
};
DcxSettings& KeptDcxSettings() {
  static DcxSettings settings;
  return settings;
}

void ConsoleText(std::string_view text) { ConsoleLine(text); }
void ConsoleColumn(int) {}

// The next file of a numbered series, as the print unit names it.
std::string NextSeriesName(const std::string& name, int k) {
  // The third and second characters from the end become the number and the last one stays:
  // "AB.DCX" with k = 2 gives "AB.02X". A name shorter than three characters gives an empty
  // string, which ends the caller's loop.
  std::string next = name;
  if (next.size() < 3) return {};
  next[next.size() - 3] = static_cast<char>('0' + (k % 100) / 10);
  next[next.size() - 2] = static_cast<char>('0' + k % 10);
  return next;
}

// The pages of one page file as the client reads it: a name with ".P" or
// ".p" is one PCX image from its start; any other file has the DCX table
// first and its first page straight after the table (the table's first
// offset is not followed).
bool ClientPages(std::string_view name, const std::vector<uint8_t>& data, std::vector<faxnet::ByteView>& views) {
  // The views point into data and copy nothing, so data must stay alive and unchanged for as long
  // as they are used.
  const faxnet::ByteView bytes(data.data(), data.size());
  if (Contains(name, ".P") || Contains(name, ".p")) {
    views.assign(1, bytes);
    return true;
  }
  if (data.size() <= kDcxTableBytes) return false;
  std::vector<faxnet::ByteView> table;
  if (!faxnet::SplitDcx(bytes, table)) return false;
  const uint8_t* first_end = table[0].data() + table[0].size();
  const uint8_t* after_table = data.data() + kDcxTableBytes;
  // A first page ending at or before the table's end would make the length below zero or negative.
  // Otherwise only the start moves: a page listed as bytes 4200 to 9000 is read from 4100, giving
  // 4900 bytes.
  if (first_end <= after_table) return false;
  views = table;
  views[0] = faxnet::ByteView(after_table, static_cast<size_t>(first_end - after_table));
  return true;
}

// One page file on the open printer. False when the printer gave up.
bool PrintOnePageFile(const std::vector<faxnet::ByteView>& views, const DcxSettings& settings, dos::Handle device,
                      const print::Console& console, const std::string& name, bool& read_error) {
  print::RasterPrinter printer(settings.language, settings.resolution, settings.printer, device, false, console,
                               print::PrintWaitSeconds());
  faxnet::Bitmap page;
  if (!faxnet::DecodePcx(views[0], page)) {
    // A page that cannot be decoded is a file error, not a printer error, so the result stays true
    // and read_error carries the news.
    read_error = true;
    return true;
  }
  for (size_t p = 0; p < views.size() && !printer.given_up(); ++p) {
    printer.StartPage(page.width, page.height, p == 0);
    printer.DecodeBlock(page.bits.data(), page.stride, page.height);
    faxnet::Bitmap next;
    const bool more = p + 1 < views.size();
    // The following page is decoded before the current one is ended, because EndPage has to be
    // told whether it is the last. If the next page is bad, the current one closes the job
    // properly.
    const bool bad = more && !faxnet::DecodePcx(views[p + 1], next);
    printer.EndPage(!more || bad);
    if (bad) {
      // p counts from 0 and the bad page is the one after it, so p = 0 reports page 2.
      console.print_line("Error reading fax file " + name + ": page " + std::to_string(p + 2) +
                         " and those after it not printed");
      read_error = true;
      break;
    }
    page = std::move(next);
  }
  return !printer.given_up();
}

// The print unit over the client's reading of the page files.
bool PrintClientPages(std::string_view file, const DcxSettings& settings) {
  const print::Console console{ConsoleText, ConsoleColumn, ConsoleText};
  const std::string port = "LPT" + std::to_string(settings.printer + 1);
  const int wait_seconds = print::PrintWaitSeconds();
  bool printed = false;
  std::string name(file);
  // The series starts with the given name and goes on with numbers 02, 03 and so on until a file
  // does not exist.
  for (int k = 1; !name.empty() && dos::Exists(name); name = NextSeriesName(name, ++k)) {
    const uint16_t attributed = dos::SetAttributes(name, dos::kAttrArchive);
    if (attributed != 0) ConsoleLine("Error: 3" + std::to_string(attributed) + ":" + name + ":");
    std::vector<uint8_t> data;
    dos::Handle handle = 0;
    if (dos::Open(name, dos::kRead, handle) != 0) break;
    uint32_t size = 0;
    bool read_ok = dos::FileSize(handle, size) == 0;
    if (read_ok) {
      data.resize(size);
      uint32_t read = 0;
      // A short read counts as a failure, so a partly loaded file is never decoded.
      read_ok = dos::ReadAll(handle, data.data(), size, read) == 0 && read == size;
    }
    dos::Close(handle);
    std::vector<faxnet::ByteView> views;
    faxnet::Bitmap probe;
    // The first page is decoded once as a trial before the printer is opened, so an unreadable
    // file starts no print job.
    if (!read_ok || !ClientPages(name, data, views) || !faxnet::DecodePcx(views[0], probe)) {
      ConsoleLine("Error reading fax file " + name + ": not printed");
      break;
    }
    dos::Handle device = 0;
    long waited_ms = 0;
    for (;;) {
      // The port is opened only once the status is exactly 0x90. Both are tried before the time
      // limit is tested, so even a limit of 0 seconds gets one attempt; a limit of 30 allows 300
      // pauses of 100 ms.
      if (dos::PrinterStatus(settings.printer) == 0x90 && dos::Create(port, 0, device) == 0) break;
      if (waited_ms >= static_cast<long>(wait_seconds) * 1000) {
        ConsoleLine("Printer " + port + " not ready: " + name + " not printed");
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      waited_ms += 100;
    }
    bool read_error = false;
    const bool done = PrintOnePageFile(views, settings, device, console, name, read_error);
    const uint16_t closed = dos::Close(device);
    // A failed close counts as a failed print too, and the result is false even if earlier files
    // of the series came out.
    if (!done || closed != 0) {
      ConsoleLine("Printer " + port + " not ready: " + name + " not printed");
      return false;
    }
    printed = true;
    ConsoleLine("");
    // The pages before the bad one have been sent, so the file counts as printed, but the series
    // stops here.
    if (read_error) break;
  }
  return printed;
}

// The printer device and the text file of a text print.
dos::TextFile& TextPrinter() {
  static dos::TextFile printer;
  return printer;
}
dos::TextFile& TextSource() {
  static dos::TextFile source;
  return source;
}

bool PrintTextDocument(const std::string& path) {
  Inform("Ascii printing");
  dos::TextFile& source = TextSource();
  source.Assign(path);
  // Nothing else is open yet at this point, so a source that cannot be opened needs no cleanup.
  if (source.Reset() != 0) return false;
  SetPortFromSetting(ConfigValue(kConfigPrinterPort));
  dos::TextFile& printer = TextPrinter();
  bool lines_ok = false;
  // Only printer type 0 gets text lines. For another type lines_ok stays false, the loop is
  // skipped and EndTextPrint finds no open printer, so the result is false.
  if (ConfigValue(kConfigPrinterType) == 0) {
    printer.Assign(PrintSettings().port);
    lines_ok = printer.Rewrite() == 0;
  }
  std::string line;
  while (lines_ok && source.ReadLine(line)) {
    // A line of 300 characters loses its last 45; the rest is not carried to a new line.
    if (line.size() > kTextLineLimit) line.resize(kTextLineLimit);
    if (printer.WriteLine(line) != 0) lines_ok = false;
  }
  // Reading past the end is the normal way for the loop to stop, so it is not taken as an error.
  if (source.IoResult() != 0 && source.IoResult() != dos::kReadPastEnd) lines_ok = false;
  // The result is stored first and not called inside the return expression, where a false lines_ok
  // would skip it and leave the printer open.
  const bool ended = EndTextPrint();
  CloseTextSource();
  return lines_ok && ended;
}

std::string Quoted(const std::string& argument) { return "\"" + argument + "\""; }

}  // namespace

// Each mark is tested only if enough bytes were read, so an empty or one-byte file is text. The
// four bytes are joined lowest first: 01 02 03 04 becomes 0x04030201, whatever the byte order of
// the machine.
DocumentKind KindOfFirstBytes(const uint8_t* bytes, size_t count) {
  if (count >= 2 && ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M')))
    return DocumentKind::kTiff;
  if (count >= 4) {
    const uint32_t mark = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                          static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    if (mark == faxnet::kDcxMagic) return DocumentKind::kDcx;
  }
  return DocumentKind::kText;
}

PrintTexts& PrintSettings() {
  static PrintTexts texts;
  return texts;
}

// Settings 0 to 3 give LPT1 to LPT4; any other value keeps the port chosen before.
void SetPortFromSetting(int setting) {
  if (setting >= 0 && setting <= 3) PrintSettings().port = "LPT" + std::to_string(setting + 1);
}

// Warns the user itself whenever it returns nullopt, so callers just stop. The printing flag picks
// the wording and also makes read, close and attribute errors fatal; for display a failed read
// counts as zero bytes and yields text.
std::optional<DocumentKind> TestDocumentKind(std::string_view name, bool printing) {
  // Twelve characters hold a full DOS name: 8 + 1 + 3.
  const std::string shown(name.substr(0, 12));
  const std::string missing = printing ? "No file found for printing > " : "No file found to display > ";
  const std::string path = DocumentPath(name);
  if (path.empty()) {
    Warn(missing + shown);
    return std::nullopt;
  }
  // A page file that another workstation holds open is waited for, but
  // only for a while: a file that stays held ends the command with a word.
  dos::Handle handle = 0;
  for (int attempt = 0;; ++attempt) {
    // The attribute is changed before each attempt to open, and the file is made read-only again
    // once its first bytes have been read.
    dos::SetAttributes(path, dos::kAttrArchive);
    const uint16_t opened = dos::Open(path, dos::kRead, handle);
    if (opened == 0) break;
    if (opened == dos::kFileNotFound || opened == dos::kPathNotFound) {
      Warn(missing + shown);
      return std::nullopt;
    }
    // Testing attempt + 1 gives exactly kDocumentOpenTries attempts and no pause after the last:
    // with 3 tries, attempts 0, 1 and 2 with two pauses between them.
    if (attempt + 1 >= kDocumentOpenTries) {
      Warn("The document is in use > " + shown);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kDocumentOpenPauseMs));
  }
  std::array<uint8_t, 4> first{};
  uint16_t read = 0;
  const uint16_t read_status = dos::Read(handle, first.data(), 4, read);
  const uint16_t closed = dos::Close(handle);
  const uint16_t attributed = dos::SetAttributes(path, dos::kAttrReadOnly);
  if (printing && (read_status != 0 || closed != 0 || attributed != 0)) {
    Warn("Error closing");
    return std::nullopt;
  }
  return KindOfFirstBytes(first.data(), read_status == 0 ? read : 0);
}

bool PrintDocument(std::string_view name) {
  // The options must be settled first, since both the TIFF and the DCX branch read them.
  SettleOptionText();
  const std::optional<DocumentKind> kind = TestDocumentKind(name, true);
  if (!kind) return false;
  const std::string path = DocumentPath(name);
  const ClientState& client = Client();
  bool printed = false;
  switch (*kind) {
    case DocumentKind::kTiff: {
      // The command text: the option words, the file, the port.
      std::vector<std::string> arguments = dos::SplitCommandTail(PrintSettings().options);
      arguments.push_back(path);
      arguments.push_back(PrintSettings().port);
      int exit_code = 0;
      // A nonzero result means the program did not start. If it did, its own exit code decides
      // whether the document counts as printed.
      const uint16_t started = RunOutsideProgram(client.root + "PGPRINT.EXE", arguments, exit_code);
      if (started != 0) {
        Warn("Not enough memory to run");
        return false;
      }
      printed = exit_code == 0;
      break;
    }
    case DocumentKind::kDcx: {
      // The wait window lasts as long as this object, so the braces of the case decide when it
      // goes away.
      const ShownWaitWindow wait;
      Inform("DCX File Print");
      printed = PrintDcxFile(path);
      break;
    }
    case DocumentKind::kText:
      printed = PrintTextDocument(path);
      break;
  }
  // A print that did not happen is said, never passed over as done.
  if (!printed) Warn("The document was not printed");
  return printed;
}

bool PrintDcxFile(std::string_view path) {
  DcxSettings& settings = KeptDcxSettings();
  const std::string& options = PrintSettings().options;
  // The tests run in order and the last match wins: options with both "-m3" and "-m17" end as
  // PostScript at 200. Without a match the language and resolution of the previous print stay, and
  // the printer number is kept in each case.
  if (Contains(options, "-m3")) settings = {print::Language::kPcl, 150, settings.printer};
  if (Contains(options, "-m10") || Contains(options, "-m16")) settings = {print::Language::kPcl, 300, settings.printer};
  if (Contains(options, "-m17")) settings = {print::Language::kPostScript, 200, settings.printer};
  const std::string& port = PrintSettings().port;
  if (port == "LPT1") settings.printer = 0;
  if (port == "LPT2") settings.printer = 1;
  if (port == "LPT3") settings.printer = 2;
  const int type = ConfigValue(kConfigPrinterType);
  if (type != 0 && type != 1) return false;
  return PrintClientPages(path, settings);
}

void ViewDocument(std::string_view name, tui::TGroup* caller) {
  const std::optional<DocumentKind> kind = TestDocumentKind(name, false);
  if (!kind) return;
  if (*kind == DocumentKind::kTiff) {
    RunViewer("PGSHOW.EXE", name);
    return;
  }
  if (*kind == DocumentKind::kDcx) {
    RunViewer("PAGEPEEK.EXE", name);
    return;
  }
  // The path cannot be empty here, because TestDocumentKind has already refused such a name.
  LoadTextLines(DocumentPath(name));
  auto* viewer = new TTextViewWindow(tui::TRect(0, 0, 70, 10), name, 0, &TextLines());
  tui::TGroup* owner = caller != nullptr ? caller : tui::TProgram::deskTop;
  owner->ExecView(viewer);
  // A viewer still inserted in a group is taken out before it is deleted, so the group keeps no
  // pointer to it. The lines are freed last because the viewer was given a pointer to them.
  if (viewer->owner != nullptr) viewer->owner->Remove(viewer);
  delete viewer;
  FreeTextLines();
}

bool RunViewer(std::string_view program, std::string_view name) {
  std::vector<std::string> arguments;
  // These two switches go before the path and only to this program; the other viewer gets the path
  // alone.
  if (program == "PGSHOW.EXE") arguments = {"-r0", "-i1"};
  const std::string path = DocumentPath(name);
  if (path.empty()) return false;
  arguments.push_back(path);
  int exit_code = 0;
  if (RunOutsideProgram(Client().root + std::string(program), arguments, exit_code) != 0) {
    Warn("Not enough memory to run");
    return false;
  }
  // A viewer that ended with a failure (no display, a page it could not
  // read) showed nothing: said, never passed over.
  if (exit_code != 0) {
    Warn("The document could not be shown (" + std::string(program) + " ended with " + std::to_string(exit_code) +
         ")");
    return false;
  }
  return true;
}

// There is a single slot, so a second SaveScreen before RestoreScreen overwrites the first
// picture.
SavedScreen& SavedScreenState() {
  static SavedScreen saved;
  return saved;
}

void SaveScreen() {
  SavedScreen& saved = SavedScreenState();
  saved.mode = screen::VideoMode();
  saved.segment = saved.mode == screen::kMonoMode ? 0xB000 : 0xB800;
  saved.column = screen::CursorColumn();
  saved.row = screen::CursorRow();
  const uint16_t address = screen::CursorAddress();
  // The cursor address is split into two bytes held in the client state, not in the saved screen:
  // 0x0123 is kept as 0x01 and 0x23, and RestoreScreen joins them again.
  Client().cursor_high = static_cast<uint8_t>(address >> 8);
  Client().cursor_low = static_cast<uint8_t>(address & 0xFF);
  const uint8_t* memory = screen::VideoMemory();
  std::copy(memory, memory + saved.bytes.size(), saved.bytes.begin());
}

void RestoreScreen() {
  const SavedScreen& saved = SavedScreenState();
  // The mode comes first, because setting a video mode normally clears the screen and moves the
  // cursor, which would undo the two steps after it.
  screen::SetVideoMode(saved.mode);
  std::copy(saved.bytes.begin(), saved.bytes.end(), screen::VideoMemory());
  screen::SetCursorPosition(saved.column, saved.row);
  // The registers are reached through the monochrome adapter's ports,
  // which only the monochrome mode's adapter decodes.
  if (saved.mode == screen::kMonoMode)
    screen::SetCursorAddress(static_cast<uint16_t>(Client().cursor_high << 8 | Client().cursor_low));
}

// Returns the status of the start, 0 when the program ran, while exit_code receives the program's
// own result. The arguments "-r0" and "C:\A B.DCX" become one tail with each in quotes and a blank
// between them.
uint16_t RunOutsideProgram(std::string_view program, const std::vector<std::string>& arguments, int& exit_code) {
  exit_code = 0;
  // Each argument travels whole: quoted, so a blank in a path never splits
  // it, and one holding a quote is never passed on.
  std::string tail;
  for (const std::string& argument : arguments) {
    // This return comes before the screen is touched, so there is nothing to restore.
    if (argument.find('"') != std::string::npos) return dos::kInvalidParameter;
    if (!tail.empty()) tail += ' ';
    tail += Quoted(argument);
  }
  // The steps after the run mirror those before it: the screen is saved and then suspended, later
  // resumed and then restored. The redraw is asked for last, over the restored picture.
  SaveScreen();
  screen::SuspendForChild();
  const uint16_t started = dos::Execute(program, tail, exit_code);
  screen::ResumeAfterChild();
  RestoreScreen();
  screen::Refresh();
  tui::RequestRedraw();
  return started;
}

bool EndTextPrint() {
  dos::TextFile& printer = TextPrinter();
  if (!printer.IsOpen()) return false;
  // The form feed ejects the last page.
  const bool written = printer.WriteLine("\x0C") == 0;
  // Close stands first in the expression so that the printer is closed even when the form feed
  // could not be written.
  return printer.Close() == 0 && written;
}

void CloseTextSource() {
  dos::TextFile& source = TextSource();
  // The test lets this be called when no text print is under way.
  if (source.IsOpen()) source.Close();
}

}  // namespace dosclient
