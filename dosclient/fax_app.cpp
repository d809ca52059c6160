#include "dosclient/fax_app.h"

#include <cstdlib>
#include <map>

#include "dosclient/address_book.h"
#include "dosclient/address_window.h"
#include "dosclient/cabinet_window.h"
#include "dosclient/client_state.h"
#include "dosclient/client_util.h"
#include "dosclient/collating_table.h"
#include "dosclient/queue_window.h"
#include "dosclient/record_status.h"
#include "dosclient/send_dialog.h"
#include "dosclient/user_config.h"
#include "dosclient/user_record.h"
#include "platform/dos/dos_env.h"
#include "platform/dos/drives.h"
#include "platform/screen/codepage.h"
#include "platform/screen/video.h"
#include "server/charset.h"
#include "server/hex_text.h"
#include "server/startup.h"

namespace dosclient {

using tui::TRect;

ClientState& Client() {
  static ClientState state;
  return state;
}

bool ReadClientEnvironment() {
  ClientState& client = Client();
  std::string user_id = dos::GetEnv("USERID");
  if (!user_id.empty() && user_id[0] >= 'a' && user_id[0] <= 'z') user_id[0] = static_cast<char>(user_id[0] - 32);
  client.print_options = dos::GetEnv("PRNP");
  std::string root = dos::GetEnv("VELMIRA");
  // The id names the user's files (INI\<id>.CFG, Cabinets\<id>.DAT ...):
  // one that is no plain file-name part is refused before anything is
  // stored, and the start fails.
  if (!user_id.empty() && user_id.size() <= 8 &&
      (user_id.find('.') != std::string::npos || !dos::IsPlainName(user_id + ".DAT"))) {
    ConsoleLine("Set Userid=Network user-id (max 8 char)");
    ConsoleLine("Set Velmira=The path to Velmira directory");
    std::exit(1);
  }
  if (!root.empty() && !user_id.empty() && user_id.size() <= 8) {
    for (size_t i = 1; i < user_id.size(); ++i)
      if (user_id[i] >= 'A' && user_id[i] <= 'Z') user_id[i] = static_cast<char>(user_id[i] + 32);
    if (root.back() != '\\') root += '\\';
    client.user_id = user_id;
    client.root = root;
    if (RecordManagerPresent()) return true;
    ConsoleLine("Please note!-> Btrieve is not loaded");
    ConsoleLine("to load Btrieve type in:");
    ConsoleLine("");
    ConsoleLine("Btrieve /P:2048");
    return false;
  }
  ConsoleLine("Set Userid=Network user-id (max 8 char)");
  ConsoleLine("Set Velmira=The path to Velmira directory");
  return false;
}

// ---- windows by number -----------------------------------------------------

namespace {

std::map<std::string, WindowMaker, std::less<>>& Makers() {
  static std::map<std::string, WindowMaker, std::less<>> makers;
  return makers;
}

}  // namespace

void RegisterWindowMaker(std::string_view key, WindowMaker maker) { Makers()[std::string(key)] = std::move(maker); }

uint16_t AnswerCommand(std::string_view key) {
  if (key == "FaxOut") return 1027;
  if (key == "Cabinet") return 1083;
  return 1029;  // both address books
}

TAnsweringWindow::TAnsweringWindow(const TRect& bounds, std::string_view title_text, int window_number,
                                   uint16_t answer)
    : TWindow(bounds, title_text, window_number), answer_(answer) {}

void TAnsweringWindow::HandleEvent(tui::TEvent& event) {
  TWindow::HandleEvent(event);
  if (event.what == tui::evBroadcast && event.message.command == answer_) ClearEvent(event);
}

void OpenWindowByNumber(std::string_view key) {
  auto* answer = static_cast<tui::TView*>(
      tui::Message(tui::TProgram::deskTop, tui::evBroadcast, AnswerCommand(key), nullptr));
  if (answer != nullptr) {
    answer->Select();
    return;
  }
  ClientState& client = Client();
  if (key == "Phone1") client.address_book = "Phone.dat";
  if (key == "Phone2") client.address_book = client.user_id + ".dat";
  const auto maker = Makers().find(key);
  if (maker == Makers().end() || !maker->second) {
    tui::MessageBox("\x03This window is not available yet", tui::mfInformation | tui::mfOKButton);
    return;
  }
  tui::TProgram::application->InsertWindow(maker->second());
}

void ChangeDirectory(tui::TProgram& application) {
  application.ExecuteDialog(new tui::TChDirDialog(tui::cdNormal, 101), nullptr);
}

void ShowAbout() {
  auto* dialog = new tui::TDialog(TRect(0, 0, 40, 13), "About");
  dialog->options |= tui::ofCentered;
  TRect r = dialog->GetExtent();
  r.Grow(-1, -1);
  r.b.y -= 3;
  const std::string number = server::Hex3(static_cast<uint16_t>(Client().current_user.user_number));
  dialog->Insert(new tui::TStaticText(
      r, "\x03Velmira 3.01A\n\n\x03Velmira Fax Systems\n\n\x03Network fax for DOS\n\n\x03Users ID =" + number));
  dialog->Insert(new tui::TButton(TRect(15, 10, 25, 12), "O~K~", tui::cmOK, tui::bfDefault));
  tui::TProgram::application->ExecuteDialog(dialog, nullptr);
}

// ---- the application -------------------------------------------------------

TFaxApp::TFaxApp() {
  InitScreenViews();
  SetWarningBoxHandler([](std::string_view text) { tui::MessageBox(text, tui::mfWarning | tui::mfOKButton); });
  TRect r = GetExtent();
  r.a.x = r.b.x - 9;
  r.b.y = r.a.y + 1;
  clock = new tui::TClockView(r);
  Insert(clock);
  clock->Update();

  ClientState& client = Client();
  client.current_user = UserRecord{};
  client.current_user.user_id = client.user_id;
  client.config_data = {};
  ConfigData data{};
  ReadConfigSettings(client.root, client.user_id, data);
  client.config_data = data;
  LoadSortTable(client.root);

  bool enabled = true;
  if (LoadUserRecord(client.root, client.current_user, &client.address_book)) {
    if (!client.current_user.password.empty()) {
      std::string typed;
      if (tui::InputBox("Password checking", "Enter Password", typed, 10, '*') == tui::cmCancel) typed.clear();
      if (typed != client.current_user.password) enabled = false;
    }
    if (!CheckAddressBook(client.root, "Phone.dat") || !CheckAddressBook(client.root, client.user_id + ".DAT")) {
      enabled = false;
      WarningBox("This system was not upgraded correctly for phonebooks, run then Windows utility to correct this");
    }
  } else if (!RunUserConfig(client.current_user, true)) {
    enabled = false;
  }
  if (!enabled) DisableCommands(kUserCommands);
}

tui::TMenuBar* TFaxApp::InitMenuBar(TRect r) {
  r.b.y = r.a.y + 1;
  auto menu = std::make_shared<tui::TMenu>();
  menu->items = {
      tui::SubMenu("~V~elmira", {tui::MenuItem("Send a ~F~ax", cmSendFax), tui::MenuItem("~E~vent Queue", cmEventQueue),
                                  tui::MenuLine(), tui::MenuItem("~C~hange dir", cmChangeDir),
                                  tui::MenuItem("~A~bout", cmAbout),
                                  tui::MenuItem("E~x~it", tui::cmQuit, tui::kbAltX, "Alt-X")}),
      tui::SubMenu("Address ~B~ook", {tui::MenuItem("~P~ublic", cmPublicBook), tui::MenuItem("P~r~ivate", cmPrivateBook)}),
      tui::SubMenu("~C~abinet", {tui::MenuItem("~S~elect", cmCabinet)}),
      tui::SubMenu("~U~tilites", {tui::MenuItem("~S~etup", cmSetup)}),
  };
  return new tui::TMenuBar(r, menu);
}

tui::TStatusLine* TFaxApp::InitStatusLine(TRect r) {
  r.a.y = r.b.y - 1;
  return new tui::TStatusLine(r, {tui::TStatusDef{0, 0xFFFF,
                                                  {{"~F2~ Address Book", 0x3C00, cmDefaultBook},
                                                   {"~F3~ Cabinet", 0x3D00, cmCabinet},
                                                   {"~F4~ Event Queue", 0x3E00, cmEventQueue},
                                                   {"~F5~ Send a Fax", 0x3F00, cmSendFax},
                                                   {"~ESC~ Close", tui::kbEsc, tui::cmClose}}}});
}

void TFaxApp::Idle() {
  TApplication::Idle();
  if (clock != nullptr) clock->Update();
}

void TFaxApp::HandleEvent(tui::TEvent& event) {
  TApplication::HandleEvent(event);
  if (event.what != tui::evCommand) return;
  ClientState& client = Client();
  switch (event.message.command) {
    case cmSendFax: TransmitFax(""); break;
    case cmEventQueue: OpenWindowByNumber("FaxOut"); break;
    case cmPublicBook: OpenWindowByNumber("Phone1"); break;
    case cmPrivateBook: OpenWindowByNumber("Phone2"); break;
    case cmDefaultBook:
      if (client.current_user.default_phonebook == 0) {
        OpenWindowByNumber("Phone2");
      } else if (client.current_user.default_phonebook == 1) {
        OpenWindowByNumber("Phone1");
      }
      break;
    case cmCabinet: OpenWindowByNumber("Cabinet"); break;
    case cmSetup: RunUserConfig(client.current_user, false); break;
    case cmChangeDir: ChangeDirectory(*this); break;
    case cmAbout: ShowAbout(); break;
    default: return;
  }
  ClearEvent(event);
}

int ClientMain() {
  SetOwnerName();
  // A start that fails ends with 1 after its lines, so that a batch file or
  // a service manager can tell it from a session that ended normally.
  if (!ReadClientEnvironment()) return 1;
  if (!CheckUserFile(Client().root)) {
    ConsoleLine("This system was not upgraded correctly, please run the");
    ConsoleLine("Windows Client to correct this");
    for (const std::string& line : server::MissingTreeLines(Client().root)) ConsoleLine(line);
    return 1;
  }
  ConsoleLine("Check Ok");
  RegisterAddressBookWindows();
  RegisterCabinetWindow();
  const uint16_t cursor = screen::CursorAddress();
  Client().cursor_high = static_cast<uint8_t>(cursor >> 8);
  Client().cursor_low = static_cast<uint8_t>(cursor & 0xFF);
  RegisterQueueWindow();
  {
    TFaxApp app;
    app.Run();
    app.Shutdown();
  }
  SetWarningBoxHandler(nullptr);
  // Headless without a dump, what the screen showed last goes to the
  // standard output, so that a log shows where the run ended.
  if (screen::IsHeadless() && dos::GetEnv("DOS_SCREEN_DUMP").empty()) {
    const uint8_t* cells = screen::VideoMemory();
    for (int row = 0; row < screen::kRows; ++row) {
      std::string text;
      for (int column = 0; column < screen::kColumns; ++column)
        text += static_cast<char>(cells[(row * screen::kColumns + column) * 2]);
      while (!text.empty() && (text.back() == ' ' || text.back() == 0)) text.pop_back();
      ConsoleLine(screen::DosToUtf8(text));
    }
  }
  return 0;
}

}  // namespace dosclient
