// The folder window over the real client headless: its layout, viewing
// (ASCII viewer, the DCX and TIFF viewers as outside programs with the
// screen given back), printing (DCX through the print unit as the server
// prints it, text lines on the port, TIFF through the outside printer with
// its command text), delete, transfer with the password check, resend.

#include <sys/stat.h>

#include <thread>

#include "dosclient/client_events.h"
#include "dosclient/client_state.h"
#include "dosclient/client_util.h"
#include "dosclient/folder_files.h"
#include "dosclient/folders.h"
#include "dosclient/print_view.h"
#include "dosclient/text_lines.h"
#include "dosclient/record_calls.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/faxnet/bitmap.h"
#include "platform/screen/video.h"
#include "platform/faxnet/pcx.h"
#include "platform/print/print_pages.h"
#include "server/records/document_record.h"
#include "server/records/event_record.h"

namespace dosclient::test {
namespace {

constexpr const char kDefault[] = "00101000";
constexpr const char kError[] = "00100000";

const char* const kUsers =
    "user Anna\n  name \"Anna Berg\"\n  number 1\n  printer_type 0\n  printer_port 0\n"
    "  folder \"Locked\"\n  folder \"Orders\"\n";

// A two-page fax: a black bar on the first page, a box on the second.
std::vector<uint8_t> TwoPageDcx() {
  faxnet::Bitmap first(1728, 400), second(1728, 300);
  first.Fill(100, 50, 900, 40);
  second.Fill(300, 100, 200, 150);
  return faxnet::EncodeDcx({faxnet::EncodePcx(first), faxnet::EncodePcx(second)});
}

class FolderWindow : public DosDesk {
 protected:
  void UseTree() {
    setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
    dos::ReloadDrives();
  }
  void Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream(Host(relative), std::ios::binary) << bytes;
  }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    Write(relative, std::string(bytes.begin(), bytes.end()));
  }
  // A filed fax as the server leaves it: the entry and one use of its
  // document.
  void File(const std::string& folder, int day, int year, const std::string& time, const std::string& document,
            const std::string& recipient, int16_t result_code = 0) {
    UseTree();
    records::PositionBlock block{};
    ASSERT_TRUE(OpenFolderFile(block, "F:\\", folder));
    std::vector<uint8_t> entry(records::kFolderEntryLength, 0);
    records::PutDate(entry, records::kEntryDate, records::Date{day, 3, year});
    records::PutText(entry, records::kEntryTime, time);
    records::PutText(entry, records::kEntryRecipient, recipient);
    records::PutText(entry, records::kEntrySubject, "Offer");
    records::PutText(entry, records::kEntryDocument, document);
    records::PutText(entry, records::kEntryOwner, "Anna");
    records::PutInt(entry, records::kEntryResultCode, result_code);
    KeyBytes key;
    ASSERT_EQ(RecordCall(records::kOpInsert, block, entry.data(), records::kFolderEntryLength, key), 0);
    CloseRecordFile(block, "close");
    ASSERT_TRUE(AddDocumentUse("F:\\", document, "Anna"));
  }
  std::vector<std::string> Entries(const std::string& folder) {
    UseTree();
    tui::TStringCollection lines;
    EXPECT_TRUE(ListFolderEntries("F:\\", folder, lines));
    std::vector<std::string> out;
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines.Text(i).substr(0, 26));
    return out;
  }
  int UseCount(const std::string& name) {
    UseTree();
    records::PositionBlock block{};
    EXPECT_TRUE(OpenDocsFile(block, "F:\\"));
    std::vector<uint8_t> record(records::kDocumentRecordLength, 0);
    KeyBytes key(name);
    const uint16_t s = RecordCall(records::kOpGetEqual, block, record.data(), records::kDocumentRecordLength, key);
    CloseRecordFile(block, "close");
    return s == 0 ? static_cast<int>(records::GetInt(records::ConstBytes(record), records::kDocUseCount)) : 0;
  }
  // The folder's id of a user's private folder by name.
  std::string FolderId(const std::string& name) {
    UseTree();
    tui::TStringCollection lines;
    EXPECT_TRUE(ListFolders("F:\\", "Anna", lines, false));
    for (int i = 0; i < lines.Count(); ++i)
      if (lines.Text(i).starts_with(name + " ")) return lines.Text(i).substr(39, 8);
    return "";
  }
  // The name the client starts an outside program by, in the tree's root
  // (where the tree tool links the built one).
  static std::string DosName(const std::string& program) {
    std::string name = program + ".EXE";
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
  }
  // An outside program of the tree: the built program linked in.
  void Link(const std::string& program) {
    std::filesystem::remove(Host(DosName(program)));
    std::filesystem::create_symlink(Bin(program), Host(DosName(program)));
  }
  // A stand-in outside program that writes its arguments, one a line.
  void Recorder(const std::string& program) {
    const std::string path = Host(DosName(program));
    std::filesystem::remove(path);
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " << dir_ << "/" << program
                        << ".args\n";
    chmod(path.c_str(), 0755);
  }
  // The standard tree: three faxes in Default (a text, a DCX and a TIFF).
  void StandardTree() {
    MakeTree(kUsers);
    std::string letter;
    for (int k = 1; k <= 150; ++k) letter += "Letter line " + std::to_string(k) + "\r\n";
    Write("Docs/I0001001.001", letter);
    Write("Docs/FAX00001.DCX", TwoPageDcx());
    Write("Docs/FAX00002.TIF", std::string("II*\0\x08\0\0\0", 8));
    File(kDefault, 5, 2001, "09:15:00", "I0001001.001", "Carla Text");
    File(kDefault, 6, 2026, "10:20:30", "FAX00001.DCX", "Dora Dcx");
    File(kDefault, 7, 2026, "11:00:00", "FAX00002.TIF", "Eva Tiff");
  }
  // The bytes of the server's hard copy of the host file.
  std::string ServerPrint(const std::string& host_file, print::Language language, int resolution) {
    const std::string sink = dir_ + "/server.prn";
    std::filesystem::remove(sink);
    std::filesystem::remove(Host("SERVER.DCX"));
    std::filesystem::copy_file(host_file, Host("SERVER.DCX"));
    setenv("DOS_LPT1", sink.c_str(), 1);
    UseTree();
    static const print::Console console{[](std::string_view) {}, [](int) {}, [](std::string_view) {}};
    const bool printed = print::PrintPages("F:\\SERVER.DCX", language, resolution, 0, false, console, 2);
    unsetenv("DOS_LPT1");
    std::filesystem::permissions(Host("SERVER.DCX"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove(Host("SERVER.DCX"));
    return printed ? ReadText(sink) : std::string();
  }
  std::vector<std::string> Env() const {
    return {"DOS_LPT1=" + dir_ + "/lpt1.prn", "DOS_LPT2=" + dir_ + "/lpt2.prn", "VELMIRA_PRINT_WAIT=2"};
  }
};

TEST_F(FolderWindow, LayoutAndTheAsciiViewer) {
  StandardTree();
  const DeskRun window = RunDesk("anna", "F3 Enter", Env());
  ExpectFixture(window, "folder_window.dump");
  // Enter in the list views like View: the first 100 lines of the letter.
  const DeskRun viewed = RunDesk("anna", "F3 Enter Enter", Env());
  EXPECT_NE(viewed.Screen().find("ASCII Viewer"), std::string::npos) << viewed.Screen();
  EXPECT_NE(viewed.Screen().find("Letter line 1 "), std::string::npos) << viewed.Screen();
  const DeskRun end = RunDesk("anna", "F3 Enter Alt+V Ctrl+PgDn", Env());
  EXPECT_NE(end.Screen().find("Letter line 100 "), std::string::npos) << end.Screen();
  EXPECT_EQ(end.Screen().find("Letter line 101"), std::string::npos) << end.Screen();
  // A double click on a row views it too.
  const DeskRun clicked = RunDesk("anna", "F3 Enter DblClick:5,8", Env());
  EXPECT_NE(clicked.Screen().find("Letter line 1 "), std::string::npos) << clicked.Screen();
  // Enter ends the viewer: the window is as before.
  EXPECT_EQ(WithoutClock(RunDesk("anna", "F3 Enter Enter Enter", Env()).dump), WithoutClock(window.dump));
}

TEST_F(FolderWindow, MissingAndHeldDocuments) {
  StandardTree();
  std::filesystem::remove(Host("Docs/I0001001.001"));
  const DeskRun missing = RunDesk("anna", "F3 Enter Enter", Env());
  EXPECT_NE(missing.Screen().find("No file found to display >"), std::string::npos) << missing.Screen();
  EXPECT_NE(missing.Screen().find("I0001001.001"), std::string::npos);
  EXPECT_NE(RunDesk("anna", "F3 Enter Alt+P", Env()).Screen().find("No file found for printing >"), std::string::npos);
  // A document another workstation holds is waited for, not reported.
  Write("Docs/I0001001.001", std::string("Held letter\r\n"));
  UseTree();
  dos::Handle held = 0;
  ASSERT_EQ(dos::Open("F:\\Docs\\I0001001.001", dos::kRead | dos::kDenyAll, held), 0);
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    dos::Close(held);
  });
  const DeskRun waited = RunDesk("anna", "F3 Enter Enter", Env());
  release.join();
  EXPECT_NE(waited.Screen().find("Held letter"), std::string::npos) << waited.Screen();
  // One that stays held ends the command with a word, not a hang.
  ASSERT_EQ(dos::Open("F:\\Docs\\I0001001.001", dos::kRead | dos::kDenyAll, held), 0);
  const DeskRun given_up = RunDesk("anna", "F3 Enter Enter", Env());
  dos::Close(held);
  EXPECT_NE(given_up.Screen().find("The document is in use >"), std::string::npos)
      << given_up.Screen();
}

TEST_F(FolderWindow, ADcxPrintsAsTheServersHardCopy) {
  StandardTree();
  struct Case {
    const char* prnp;
    int printer_type;
    print::Language language;
    int resolution;
  } cases[] = {
      {"", 0, print::Language::kPcl, 150},
      {"", 1, print::Language::kPostScript, 200},
      {"-m10 -x1", 1, print::Language::kPcl, 300},  // whatever the printer type
      {"-m16", 0, print::Language::kPcl, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prnp);
    MakeTree("user Anna\n  printer_type " + std::to_string(c.printer_type) + "\n");
    std::filesystem::remove(dir_ + "/lpt1.prn");
    std::vector<std::string> env = Env();
    if (*c.prnp) env.push_back(std::string("PRNP=") + c.prnp);
    // Down to the DCX entry, Print: the wait window under "DCX File Print";
    // OK prints.
    const std::string asked = RunDesk("anna", "F3 Enter Down Alt+P", Env()).Screen();
    for (const char* shown : {"Process", "Please Wait...", "DCX File Print"})
      EXPECT_NE(asked.find(shown), std::string::npos) << shown << "\n" << asked;
    const DeskRun run = RunDesk("anna", "F3 Enter Down Alt+P Enter", env);
    const std::string printed = ReadText(dir_ + "/lpt1.prn");
    const std::string want = ServerPrint(Host("Docs/FAX00001.DCX"), c.language, c.resolution);
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(printed == want) << "client " << printed.size() << " bytes, server " << want.size() << "\n"
                                 << run.output;
    if (c.language == print::Language::kPostScript) {
      // Ghostscript draws the pages at 72 dpi; cut to their ink they are the
      // bar of the first page and the box of the second (580 points for
      // 1632 dots across, the page's rows over 778 points).
      std::ofstream(dir_ + "/print.ps", std::ios::binary) << printed;
      const auto drawn = Spawn({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pbmraw", "-r72",
                                "-sOutputFile=" + dir_ + "/page%d.pbm", dir_ + "/print.ps"}, {});
      ASSERT_EQ(drawn.first, 0) << drawn.second;
      for (const auto& [page, size] : {std::pair{1, "319 by 78"}, std::pair{2, "71 by 389"}}) {
        const auto ink = Spawn({"sh", "-c", "pnmcrop -white " + dir_ + "/page" + std::to_string(page) + ".pbm | pnmfile"}, {});
        EXPECT_NE(ink.second.find(size), std::string::npos) << page << ": " << ink.second;
      }
    }
    // The page file is left with the archive attribute.
    EXPECT_NE(std::filesystem::status(Host("Docs/FAX00001.DCX")).permissions() & std::filesystem::perms::owner_write,
              std::filesystem::perms::none);
  }
}

TEST_F(FolderWindow, TheClientsReadingOfPageFiles) {
  StandardTree();
  // The first page is read straight after the table: a file whose table
  // points past a gap prints on the server but not on the client.
  std::vector<uint8_t> gapped = TwoPageDcx();
  const uint32_t first = 4100;
  gapped.insert(gapped.begin() + first, 16, 0);
  for (size_t i = 0; i < 2; ++i) {
    uint32_t offset = 0;
    for (int b = 0; b < 4; ++b) offset |= static_cast<uint32_t>(gapped[4 + i * 4 + b]) << (8 * b);
    offset += 16;
    for (int b = 0; b < 4; ++b) gapped[4 + i * 4 + b] = static_cast<uint8_t>(offset >> (8 * b));
  }
  Write("Docs/FAX00001.DCX", gapped);
  const DeskRun gap = RunDesk("anna", "F3 Enter Down Alt+P Enter", Env());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/lpt1.prn")) << gap.output;
  EXPECT_NE(gap.output.find("Error reading fax file F:\\Docs\\FAX00001.DCX: not printed"), std::string::npos)
      << gap.output;
  EXPECT_FALSE(ServerPrint(Host("Docs/FAX00001.DCX"), print::Language::kPcl, 150).empty());

  // A ".P" name is one PCX image from its start; it prints as the server
  // prints that page. A DCX file of such a name is then no PCX at all.
  faxnet::Bitmap page(1728, 200);
  page.Fill(0, 0, 1728, 10);
  Write("Docs/07120000.P01", faxnet::EncodePcx(page));
  Write("Docs/07120001.P01", faxnet::EncodeDcx({faxnet::EncodePcx(page)}));
  const std::string want = ServerPrint(Host("Docs/07120000.P01"), print::Language::kPcl, 150);
  ASSERT_FALSE(want.empty());
  UseTree();
  Client().root = "F:\\";
  Client().config_data.fill(0);  // printer type 0
  PrintSettings() = PrintTexts{"-m3", "LPT1"};
  const std::string sink = dir_ + "/client.prn";
  setenv("DOS_LPT1", sink.c_str(), 1);
  static std::vector<std::string> console;
  console.clear();
  SetConsoleLineHandler([](std::string_view text) { console.emplace_back(text); });
  EXPECT_TRUE(PrintDcxFile("F:\\Docs\\07120000.P01"));
  SetConsoleLineHandler(nullptr);
  EXPECT_TRUE(ReadText(sink) == want);
  EXPECT_EQ(console, std::vector<std::string>{""});  // an empty line after the page file
  std::filesystem::remove(sink);
  EXPECT_FALSE(PrintDcxFile("F:\\Docs\\07120001.P01"));
  EXPECT_FALSE(std::filesystem::exists(sink));
  // Printer type 2 prints nothing.
  Client().config_data[24] = 2;
  EXPECT_FALSE(PrintDcxFile("F:\\Docs\\07120000.P01"));
  EXPECT_FALSE(std::filesystem::exists(sink));
  unsetenv("DOS_LPT1");
}

TEST_F(FolderWindow, TextAndTiffPrints) {
  StandardTree();
  // Text: the lines on the user's port, then a form feed.
  const DeskRun text = RunDesk("anna", "F3 Enter Alt+P Enter", Env());
  const std::string printed = ReadText(dir_ + "/lpt1.prn");
  EXPECT_TRUE(printed.starts_with("Letter line 1\r\nLetter line 2\r\n")) << text.Screen();
  EXPECT_TRUE(printed.ends_with("Letter line 150\r\n\x0C\r\n")) << printed.size();
  // Port 1 (LPT2) for the next user setting.
  MakeTree("user Anna\n  printer_port 1\n");
  RunDesk("anna", "F3 Enter Alt+P Enter", Env());
  EXPECT_TRUE(ReadText(dir_ + "/lpt2.prn").starts_with("Letter line 1\r\n"));
  // PostScript printers get no text: nothing is printed and the client
  // says so.
  MakeTree("user Anna\n  printer_type 1\n  printer_port 0\n");
  std::filesystem::remove(dir_ + "/lpt1.prn");
  const DeskRun postscript = RunDesk("anna", "F3 Enter Alt+P Enter", Env());
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/lpt1.prn"));
  EXPECT_NE(postscript.Screen().find("was not printed"), std::string::npos) << postscript.Screen();

  // TIFF: PGPRINT.EXE of the tree with the option text, the file, the port.
  MakeTree("user Anna\n  printer_type 0\n  printer_port 0\n");
  Recorder("pgprint");
  RunDesk("anna", "F3 Enter Down Down Alt+P", Env());
  EXPECT_EQ(ReadText(dir_ + "/pgprint.args"), "-m3\nF:\\Docs\\FAX00002.TIF\nLPT1\n");
  std::vector<std::string> env = Env();
  env.push_back("PRNP=-m17 -x2");
  RunDesk("anna", "F3 Enter Down Down Alt+P", env);
  EXPECT_EQ(ReadText(dir_ + "/pgprint.args"), "-m17\n-x2\nF:\\Docs\\FAX00002.TIF\nLPT1\n");
  // The real PGPRINT of the tree on a real TIFF fax: PCL raster on LPT1.
  std::filesystem::remove(Host(DosName("pgprint")));
  Link("pgprint");
  std::ofstream(Host("LETTER.TXT")) << "A TIFF fax\r\n";
  std::filesystem::remove(Host("Docs/FAX00002.TIF"));
  const auto converted =
      Spawn({Bin("pgconv"), "-q1", "F:\\LETTER.TXT", "F:\\Docs\\FAX00002.TIF"}, {"DOS_DRIVES=F=" + tree_});
  ASSERT_EQ(converted.first, 0) << converted.second;
  const auto info = Spawn({"tiffinfo", Host("Docs/FAX00002.TIF")}, {});
  EXPECT_NE(info.second.find("Image Width: 1728"), std::string::npos) << info.second;
  std::filesystem::remove(dir_ + "/lpt1.prn");
  RunDesk("anna", "F3 Enter Down Down Alt+P", Env());
  const std::string raster = ReadText(dir_ + "/lpt1.prn");
  EXPECT_TRUE(raster.starts_with("\x1B" "E")) << raster.substr(0, 16);
  EXPECT_NE(raster.find("\x1B*r"), std::string::npos);
  // No such program in the tree.
  std::filesystem::remove(Host(DosName("pgprint")));
  EXPECT_NE(RunDesk("anna", "F3 Enter Down Down Alt+P", Env()).Screen().find("Not enough memory to run"),
            std::string::npos);
}

TEST_F(FolderWindow, OutsideViewersGetTheFileAndGiveTheScreenBack) {
  StandardTree();
  Link("pagepeek");
  Recorder("pgshow");
  const std::string frame = dir_ + "/frame.pbm";
  std::vector<std::string> env = Env();
  env.push_back("GRAPH_SCREEN=headless");
  env.push_back("GRAPH_DUMP=" + frame);
  const DeskRun before = RunDesk("anna", "F3 Enter Down", env);
  // Headless without keys of its own the viewer draws the page and then
  // ends with a failure (no key can ever come): the client says so.
  const DeskRun failed = RunDesk("anna", "F3 Enter Down Enter", env);
  EXPECT_NE(failed.Screen().find("(PAGEPEEK.EXE ended with 3)"), std::string::npos) << failed.Screen();
  const DeskRun viewed = RunDesk("anna", "F3 Enter Down Enter Enter", env);
  // The viewer drew the page (its frame dumped) and the client's screen is
  // back as it was once the box is closed.
  const std::string picture = ReadText(frame);
  EXPECT_TRUE(picture.starts_with("P4\n640 480\n") || picture.starts_with("P4 640 480")) << picture.substr(0, 20);
  EXPECT_EQ(WithoutClock(viewed.dump), WithoutClock(before.dump));
  // PGSHOW.EXE gets "-r0 -i1" and the file.
  RunDesk("anna", "F3 Enter Down Down Enter", env);
  EXPECT_EQ(ReadText(dir_ + "/pgshow.args"), "-r0\n-i1\nF:\\Docs\\FAX00002.TIF\n");
}

TEST_F(FolderWindow, DeleteAnEntry) {
  StandardTree();
  // Cancel keeps it; OK deletes the entry and releases its document.
  RunDesk("anna", "F3 Enter Down Alt+D Esc", Env());
  EXPECT_EQ(Entries(kDefault).size(), 3u);
  const DeskRun deleted = RunDesk("anna", "F3 Enter Down Alt+D Enter", Env());
  EXPECT_EQ(Entries(kDefault), (std::vector<std::string>{"05/03/01 09:15:00 Carla Te", "07/03/26 11:00:00 Eva Tiff"}));
  EXPECT_EQ(deleted.Screen().find("Dora Dcx"), std::string::npos) << deleted.Screen();
  EXPECT_EQ(UseCount("FAX00001.DCX"), 0);
  EXPECT_FALSE(std::filesystem::exists(Host("Docs/FAX00001.DCX")));
}

// A failed fax says why below the list when it has the focus; its line's
// columns stay, so View still finds a short document name.
TEST_F(FolderWindow, AFailedFaxShowsItsResultInWords) {
  MakeTree(kUsers);
  Write("Docs/X.TXT", "Short name\r\n");
  Write("Docs/I0001001.001", "Long name\r\n");
  File(kError, 5, 2026, "09:15:00", "X.TXT", "Carla Text", -1123);
  File(kError, 6, 2026, "10:20:30", "I0001001.001", "Dora Dcx", -645);
  File(kError, 7, 2026, "11:00:00", "I0001001.001", "Eva Tiff");
  struct Case {
    const char* keys;
    const char* shown;  // nullptr: no result line
  };
  const Case cases[] = {
      {"F3 Down Enter", "Error:-1123 no answer: cannot get through to the remote unit"},
      {"F3 Down Enter Down", "Error:-645 busy: the number stayed busy through every dial retry"},
      {"F3 Down Enter Down Down", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const std::string screen = RunDesk("anna", c.keys, Env()).Screen();
    if (c.shown != nullptr)
      EXPECT_NE(screen.find(c.shown), std::string::npos) << screen;
    else
      EXPECT_EQ(screen.find("Error:"), std::string::npos) << screen;
  }
  const DeskRun viewed = RunDesk("anna", "F3 Down Enter Enter", Env());
  EXPECT_NE(viewed.Screen().find("Short name"), std::string::npos) << viewed.Screen();
}

TEST_F(FolderWindow, TransferAnEntry) {
  StandardTree();
  const std::string locked = FolderId("Locked");
  const std::string orders = FolderId("Orders");
  ASSERT_FALSE(locked.empty());
  UseTree();
  ASSERT_TRUE(ChangePrivateFolder("F:\\", "Anna", PrivateFolder{locked, "Locked", "pw1", kNewFolderAttributes}));
  // The transfer dialog lists the folders with their marks: Default, Error,
  // Incoming, Locked, Orders. Into the folder it is in: a warning.
  const DeskRun same = RunDesk("anna", "F3 Enter Alt+T Alt+C", Env());
  EXPECT_NE(same.Screen().find("This fax exist in folder"), std::string::npos) << same.Screen();
  ExpectFixture(RunDesk("anna", "F3 Enter Alt+T", Env()), "transfer_dialog.dump");
  // Into a folder with a password: a wrong one ends it.
  const DeskRun wrong = RunDesk("anna", "F3 Enter Alt+T Down Down Down Alt+C \"pw2\" Enter", Env());
  EXPECT_NE(wrong.Screen().find("Please enter right password"), std::string::npos) << wrong.Screen();
  EXPECT_EQ(wrong.Screen().find("pw2"), std::string::npos);  // masked
  EXPECT_TRUE(Entries(locked).empty());
  // The right one copies: the entry stays, its document counted once more.
  const DeskRun copied = RunDesk("anna", "F3 Enter Alt+T Down Down Down Alt+C \"pw1\" Enter", Env());
  EXPECT_EQ(Entries(locked), (std::vector<std::string>{"05/03/01 09:15:00 Carla Te"}));
  EXPECT_NE(copied.Screen().find("Carla Text"), std::string::npos) << copied.Screen();
  EXPECT_EQ(UseCount("I0001001.001"), 2);
  // A move takes it out of the list and leaves the count.
  const DeskRun moved = RunDesk("anna", "F3 Enter Down Alt+T Down Down Down Down Alt+M", Env());
  EXPECT_EQ(Entries(orders), (std::vector<std::string>{"06/03/26 10:20:30 Dora Dcx"}));
  EXPECT_EQ(Entries(kDefault).size(), 2u);
  EXPECT_EQ(moved.Screen().find("Dora Dcx"), std::string::npos) << moved.Screen();
  EXPECT_EQ(UseCount("FAX00001.DCX"), 1);
}

TEST_F(FolderWindow, ResendStartsTheSendDialogWithTheDocument) {
  StandardTree();
  const DeskRun run = RunDesk("anna", "F3 Enter Alt+R", Env());
  EXPECT_NE(run.Screen().find("Send a fax"), std::string::npos) << run.Screen();
  EXPECT_NE(run.Screen().find("I0001001.001"), std::string::npos) << run.Screen();  // the stored name, sent as it is
  // Another text in the File line would become a document no program
  // knows: refused with a word, nothing queued.
  const DeskRun edited =
      RunDesk("anna", "F3 Enter Alt+R \"5551002\" Alt+F \"F:\\\\letter.txt\" Alt+S", Env());
  EXPECT_NE(edited.Screen().find("A resend sends the filed document"), std::string::npos)
      << edited.Screen();
  RunDesk("anna", "F3 Enter Alt+R \"5551002\" Alt+F \"F:\\\\letter.txt\" Alt+S Enter Esc Esc Alt+X", Env());
  EXPECT_FALSE(std::filesystem::exists(Host("INI/event.dat")) &&
               std::filesystem::file_size(Host("INI/event.dat")) > 0 && [&] {
                 UseTree();
                 tui::TStringCollection rows(10, 10);
                 ListEvents("F:\\", rows);
                 return rows.Count() > 0;
               }());
}

}  // namespace
}  // namespace dosclient::test

namespace dosclient::test {
namespace {

// The text viewer's loading, in-process under an application whose message
// boxes are answered by the key script; the screen at the box's key read is
// in the dump.
class TextLinesLoad : public ::testing::Test {
 protected:
  class App : public tui::TApplication {
   public:
    App() { InitScreenViews(); }
  };
  void SetUp() override {
    char pattern[] = "/tmp/text-lines-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("DOS_SCREEN", "headless", 1);
    setenv("DOS_SCREEN_DUMP", (dir_ + "/screen.dump").c_str(), 1);
    setenv("DOS_SCREEN_KEYS", "Enter Enter Enter", 1);
    setenv("DOS_DRIVES", ("F=" + dir_).c_str(), 1);
    dos::ReloadDrives();
    app_ = std::make_unique<App>();
  }
  void TearDown() override {
    FreeTextLines();
    app_.reset();
    screen::Shutdown();
    unsetenv("DOS_SCREEN_DUMP");
    unsetenv("DOS_SCREEN_KEYS");
    std::filesystem::remove_all(dir_);
  }
  std::string Shown() const { return ReadText(dir_ + "/screen.dump"); }
  std::string dir_;
  std::unique_ptr<App> app_;
};

TEST_F(TextLinesLoad, FirstHundredLinesCutTo255) {
  std::string text = std::string(300, 'x') + "\r\n";
  for (int k = 2; k <= 150; ++k) text += "line " + std::to_string(k) + "\r\n";
  text += "never";
  std::ofstream(dir_ + "/LONG.TXT", std::ios::binary) << text;
  LoadTextLines("F:\\LONG.TXT");
  ASSERT_EQ(TextLines().size(), 100u);
  EXPECT_EQ(TextLines()[0], std::string(255, 'x'));
  EXPECT_EQ(TextLines()[99], "line 100");
  // A last line without a line end is a line; a new load replaces the old.
  std::ofstream(dir_ + "/SHORT.TXT", std::ios::binary) << "one\r\ntwo";
  LoadTextLines("F:\\SHORT.TXT");
  EXPECT_EQ(TextLines(), (std::vector<std::string>{"one", "two"}));
}

TEST_F(TextLinesLoad, NoNameAndUnreadableFilesLoadNothing) {
  std::ofstream(dir_ + "/SHORT.TXT", std::ios::binary) << "one\r\n";
  LoadTextLines("F:\\SHORT.TXT");
  LoadTextLines("F:\\MISSING.TXT");
  EXPECT_TRUE(TextLines().empty());
  EXPECT_NE(Shown().find("Error Reading >F:\\MISSING.TXT"), std::string::npos) << Shown();
  LoadTextLines("");
  EXPECT_TRUE(TextLines().empty());
  EXPECT_NE(Shown().find("Error No FileName"), std::string::npos) << Shown();
}

}  // namespace
}  // namespace dosclient::test

namespace dosclient::test {
namespace {

// The screen an outside program may scribble on comes back whole: cells,
// mode and cursor; the cursor registers through the client's saved cursor
// bytes, written back in the monochrome mode only.
TEST(SavedScreenTest, CellsModeAndCursorComeBack) {
  setenv("DOS_SCREEN", "headless", 1);
  unsetenv("DOS_SCREEN_DUMP");
  unsetenv("DOS_SCREEN_KEYS");
  for (const int mode : {screen::kMonoMode, screen::kColourMode}) {
    SCOPED_TRACE(mode);
    screen::SetVideoMode(mode);
    uint8_t* cells = screen::VideoMemory();
    for (int i = 0; i < screen::kVideoBytes; ++i) cells[i] = static_cast<uint8_t>(i * 7);
    screen::SetCursorPosition(12, 7);
    SaveScreen();
    EXPECT_EQ(SavedScreenState().segment, mode == screen::kMonoMode ? 0xB000 : 0xB800);
    EXPECT_EQ(Client().cursor_high << 8 | Client().cursor_low, 7 * 80 + 12);
    const std::vector<uint8_t> before(cells, cells + screen::kVideoBytes);
    screen::SetVideoMode(mode == screen::kMonoMode ? screen::kColourMode : screen::kMonoMode);
    screen::SetCursorPosition(1, 1);
    RestoreScreen();
    EXPECT_EQ(screen::VideoMode(), mode);
    EXPECT_EQ(std::vector<uint8_t>(screen::VideoMemory(), screen::VideoMemory() + screen::kVideoBytes), before);
    EXPECT_EQ(screen::CursorColumn(), 12);
    EXPECT_EQ(screen::CursorRow(), 7);
  }
  screen::Shutdown();
}

}  // namespace
}  // namespace dosclient::test
