// The notifying lines and lists, the pickers' end, the user configuration
// dialog's data record, and windows opened by number.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "dosclient/client_state.h"
#include "dosclient/fax_app.h"
#include "dosclient/notify_views.h"
#include "dosclient/pickers.h"
#include "dosclient/small_views.h"
#include "dosclient/user_config.h"
#include "platform/screen/video.h"

namespace dosclient {
namespace {

using tui::TEvent;
using tui::TRect;

class Recording : public tui::TDialog {
 public:
  Recording() : TDialog(TRect(0, 0, 60, 16), "Test") {}
  void HandleEvent(TEvent& event) override {
    if (event.what == tui::evBroadcast && event.message.command >= 1000) broadcasts.push_back(event.message.command);
    TDialog::HandleEvent(event);
  }
  std::vector<uint16_t> broadcasts;
};

class App : public tui::TApplication {
 public:
  App() { InitScreenViews(); }
};

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("DOS_SCREEN", "headless", 1);
    unsetenv("DOS_SCREEN_DUMP");
    unsetenv("DOS_SCREEN_KEYS");
    SharedListFocus() = ListFocus{};
  }
  void TearDown() override {
    app_.reset();
    screen::Shutdown();
    unsetenv("DOS_SCREEN_KEYS");
  }
  void Start(const std::string& keys = "") {
    if (!keys.empty()) setenv("DOS_SCREEN_KEYS", keys.c_str(), 1);
    app_ = std::make_unique<App>();
    dialog_ = new Recording();
    tui::TProgram::deskTop->Insert(dialog_);
  }
  void Keys(tui::TView* view, std::initializer_list<uint16_t> keys) {
    view->Focus();
    for (uint16_t key : keys) {
      TEvent e;
      e.what = tui::evKeyDown;
      e.keyDown.keyCode = key;
      dialog_->HandleEvent(e);
    }
  }
  static uint16_t Char(char c) { return static_cast<uint16_t>(static_cast<uint8_t>(c)); }
  std::unique_ptr<App> app_;
  Recording* dialog_ = nullptr;
};

TEST_F(Shell, SwallowingLinesSendUpAndDownAndKeepTheirText) {
  Start();
  auto* line = new TNotifyLine1059(TRect(2, 2, 20, 3), 10);
  auto* other = new tui::TInputLine(TRect(2, 4, 20, 5), 10);
  auto* picker = new TNotifyLine1069(TRect(2, 6, 20, 7), 10);
  auto* high = new TNotifyLine1065(TRect(2, 8, 20, 9), 10);
  for (tui::TView* v : {static_cast<tui::TView*>(line), static_cast<tui::TView*>(other),
                        static_cast<tui::TView*>(picker), static_cast<tui::TView*>(high)})
    dialog_->Insert(v);
  Keys(line, {Char('a'), Char('b'), tui::kbUp});
  EXPECT_EQ(line->data, "");
  EXPECT_EQ(dialog_->broadcasts, std::vector<uint16_t>{1059});
  Keys(line, {tui::kbTab});
  EXPECT_EQ(dialog_->current, other);
  dialog_->broadcasts.clear();
  Keys(picker, {tui::kbUp, tui::kbDown});
  EXPECT_EQ(dialog_->broadcasts, std::vector<uint16_t>{1069});
  dialog_->broadcasts.clear();
  Keys(high, {tui::kbUp, tui::kbDown});
  EXPECT_EQ(dialog_->broadcasts, (std::vector<uint16_t>{1066, 1065}));
}

TEST_F(Shell, EditedLinesSendTheirKeyAndTheHotKeyLineKeepsTheScan) {
  Start();
  auto* name = new TNotifyLine1047(TRect(2, 2, 20, 3), 10);
  auto* hot = new THotKeyLine(TRect(2, 4, 5, 5), 1);
  auto* enter = new TNotifyLine1074(TRect(2, 6, 20, 7), 10);
  for (tui::TView* v : {static_cast<tui::TView*>(name), static_cast<tui::TView*>(hot), static_cast<tui::TView*>(enter)})
    dialog_->Insert(v);
  Keys(name, {Char('a'), tui::kbDown});
  EXPECT_EQ(name->data, "a");
  Keys(hot, {0x2267});  // g with its scan code 22h
  EXPECT_EQ(hot->data, "g");
  EXPECT_EQ(Client().hotkey_scan, 0x22);
  Keys(enter, {tui::kbEnter});
  EXPECT_EQ(dialog_->broadcasts, (std::vector<uint16_t>{1047, 1074}));
}

TEST_F(Shell, NameInputLineMasksAndItsSecretIsWhatTheStarsStandFor) {
  Start();
  auto* line = new TNameInputLine(TRect(2, 2, 20, 3), 6);
  dialog_->Insert(line);
  // Two letters, Backspace, a third: two stars, and the secret holds the
  // two characters shown (not the deleted one).
  Keys(line, {Char('a'), Char('b'), tui::kbBack, Char('c')});
  EXPECT_EQ(line->secret_text, "ac");
  // Every character counts, not only letters and digits; the line's six
  // places bound the secret too.
  Keys(line, {Char('-'), Char('x'), Char('y'), Char('z'), Char('w'), Char('v')});
  EXPECT_EQ(line->secret_text, "ac-xyz");
  app_->Redraw();
  const uint8_t* row = screen::VideoMemory() + ((1 + 2) * 80 + 3) * 2;  // dialog at desktop 0,0
  std::string shown;
  for (int i = 0; i < 6; ++i) shown += static_cast<char>(row[i * 2]);
  EXPECT_EQ(shown, "******");
}

TEST_F(Shell, NotifyingListsKeepTheFocusState) {
  Start();
  tui::TStringCollection items;
  items.InsertText("alpha");
  items.InsertText("beta");
  auto* groups = new TNotifyList1079(TRect(2, 2, 20, 6), nullptr);
  auto* plain = new TNotifyList1048(TRect(22, 2, 40, 6), nullptr);
  dialog_->Insert(groups);
  dialog_->Insert(plain);
  groups->NewList(&items);
  plain->NewList(&items);
  SharedListFocus().list1 = true;
  groups->FocusItem(1);
  const ListFocus& focus = SharedListFocus();
  EXPECT_EQ(focus.index2, 1);
  EXPECT_EQ(focus.focused_text, "beta");
  EXPECT_EQ(focus.focused_item, items.At(1));
  EXPECT_TRUE(focus.list2);
  EXPECT_FALSE(focus.list1 || focus.list3);
  plain->FocusItem(0);
  EXPECT_EQ(focus.index0, 0);
  EXPECT_TRUE(focus.list2);
  EXPECT_EQ(focus.focused_text, "alpha");
  Keys(plain, {tui::kbEnter});
  EXPECT_EQ(dialog_->broadcasts, std::vector<uint16_t>{1048});
  // A double click sends the list's command too.
  TEvent click;
  click.what = tui::evMouseDown;
  click.mouse.where = plain->MakeGlobal({1, 1});
  click.mouse.double_click = true;
  dialog_->HandleEvent(click);
  EXPECT_EQ(dialog_->broadcasts, (std::vector<uint16_t>{1048, 1048}));
  plain->NewList(nullptr);
  groups->NewList(nullptr);
}

TEST_F(Shell, EnterInThePickListEndsThePickDialogWithOk) {
  Start("Down Enter");
  tui::TStringCollection items;
  items.InsertText("A.CVR");
  items.InsertText("B.CVR");
  auto* pick = new TPickDialog(TRect(20, 5, 36, 15), "Pick");
  auto* list = new TPickList(TRect(1, 1, 14, 9), nullptr);
  pick->Insert(list);
  list->NewList(&items);
  EXPECT_EQ(tui::TProgram::deskTop->ExecView(pick), tui::cmOK);
  EXPECT_EQ(SharedListFocus().focused_text, "B.CVR");
  delete pick;
}

TEST_F(Shell, UserConfigDialogDataIsTheSixtySevenByteRecord) {
  Start();
  TUserConfigDialog dialog;
  ASSERT_EQ(dialog.DataSize(), kConfigDataSize);
  ConfigData data{};
  PutShortString(data, kConfigPassword, "pw");
  PutShortString(data, kConfigCoverPage, "COVER.CVR");
  PutShortString(data, kConfigHotKey, "F");
  records::PutInt(data, kConfigPrinterType, 1);
  records::PutInt(data, kConfigPrinterPort, 3);
  records::PutInt(data, kConfigMenuDefaults, 5);
  records::PutInt(data, kConfigFaxType, 2);
  records::PutInt(data, kConfigPhoneBook, 1);
  PutShortString(data, kConfigUserName, "Anna Berg");
  dialog.SetData(data.data());
  EXPECT_EQ(dialog.passwordLine->data, "pw");
  EXPECT_EQ(dialog.coverLine->data, "COVER.CVR");
  EXPECT_EQ(dialog.nameLine->data, "Anna Berg");
  ConfigData back{};
  dialog.GetData(back.data());
  EXPECT_EQ(back, data);
  std::string problem;
  EXPECT_TRUE(records::CheckLayout(kConfigDataFields, kConfigDataSize, &problem)) << problem;
}

TEST_F(Shell, OpenWindowByNumberBringsTheOpenBookForward) {
  Start();
  Client().user_id = "Anna";
  int made = 0;
  RegisterWindowMaker("Phone2", [&made] {
    ++made;
    return new TAnsweringWindow(TRect(0, 0, 40, 10), "Private", 2, 1029);
  });
  auto* book = new TAnsweringWindow(TRect(0, 0, 40, 10), "Public", 1, 1029);
  tui::TProgram::deskTop->Insert(book);
  auto* other = new tui::TWindow(TRect(5, 5, 45, 15), "Other", 3);
  tui::TProgram::deskTop->Insert(other);
  EXPECT_EQ(tui::TProgram::deskTop->current, other);
  OpenWindowByNumber("Phone2");  // command 104 with the public book open
  EXPECT_EQ(tui::TProgram::deskTop->current, book);
  EXPECT_EQ(made, 0);
  tui::TProgram::deskTop->Delete(book);
  OpenWindowByNumber("Phone2");
  EXPECT_EQ(made, 1);
  EXPECT_EQ(Client().address_book, "Anna.dat");
  EXPECT_EQ(AnswerCommand("FaxOut"), 1027);
  EXPECT_EQ(AnswerCommand("Cabinet"), 1083);
  RegisterWindowMaker("Phone2", nullptr);
}

TEST_F(Shell, AddressEntryCheckWantsCompanyNameAndNumber) {
  Start("Enter");  // dismisses the warning
  auto* entry = new TAddressEntryDialog(TRect(0, 0, 60, 16), "Entry");
  entry->company = new tui::TInputLine(TRect(2, 2, 30, 3), 32);
  entry->name = new tui::TInputLine(TRect(2, 4, 30, 5), 32);
  entry->fax_number = new tui::TInputLine(TRect(2, 6, 30, 7), 47);
  for (tui::TView* v : {static_cast<tui::TView*>(entry->company), static_cast<tui::TView*>(entry->name),
                        static_cast<tui::TView*>(entry->fax_number)})
    entry->Insert(v);
  tui::TProgram::deskTop->Insert(entry);
  entry->company->SetText("Lind Shipping");
  entry->name->SetText("Bert Lind");
  TEvent ok;
  ok.what = tui::evCommand;
  ok.message.command = tui::cmOK;
  entry->HandleEvent(ok);  // the number is empty: the warning, and the event is cleared
  EXPECT_EQ(ok.what, tui::evNothing);
  entry->fax_number->SetText("5551002");
  TEvent again = ok;
  again.what = tui::evCommand;
  entry->HandleEvent(again);  // not modal here: the command goes on unhandled
  EXPECT_EQ(again.what, tui::evCommand);
}

TEST_F(Shell, TextViewerShowsItsLinesAndEndsOnEnter) {
  Start("Down Right Enter");
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back("line " + std::to_string(i) + " of the text");
  auto* viewer = new TTextViewWindow(TRect(0, 0, 40, 12), "A.TXT", 0, &lines);
  EXPECT_EQ(viewer->title, "ASCII Viewer");
  EXPECT_EQ(viewer->scroller->limit.x, 128);
  EXPECT_EQ(viewer->scroller->limit.y, 40);
  EXPECT_EQ(tui::TProgram::deskTop->ExecView(viewer), tui::cmOK);
  EXPECT_EQ(viewer->scroller->delta.y, 1);
  EXPECT_EQ(viewer->scroller->delta.x, 1);
  tui::TProgram::deskTop->Insert(viewer);
  app_->Redraw();
  const uint8_t* row = screen::VideoMemory() + ((1 + 1) * 80 + 1) * 2;  // first row of the scroller
  std::string shown;
  for (int i = 0; i < 11; ++i) shown += static_cast<char>(row[i * 2]);
  EXPECT_EQ(shown, "ine 1 of th");
  delete viewer;
  auto* wait = new TWaitWindow(TRect(10, 5, 50, 10), "Printing", 0);
  tui::TProgram::deskTop->Insert(wait);
  app_->Redraw();
  const uint8_t* text = screen::VideoMemory() + ((1 + 5 + 2) * 80 + 10 + 1 + 5 + 4) * 2;
  EXPECT_EQ(text[0], 'P');
}

}  // namespace
}  // namespace dosclient
