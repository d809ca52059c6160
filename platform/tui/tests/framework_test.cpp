// The framework on its own: focus and Tab order, modal runs and how they
// end, disabled commands, list scrolling with keys and the mouse, the data
// records of the controls, collections and the standard boxes.

#include "platform/tui/tests/app_fixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/dos/drives.h"
#include "platform/screen/keyboard.h"

namespace tui::test {
namespace {

TEST_F(AppTest, TabOrderIsInsertionOrderAndTheLastInsertedHasTheFocus) {
  Start();
  auto* dialog = new RecordingDialog(TRect(0, 0, 40, 12), "Tabs");
  auto* first = new TInputLine(TRect(2, 2, 20, 3), 10);
  auto* second = new TInputLine(TRect(2, 4, 20, 5), 10);
  auto* button = new TButton(TRect(2, 6, 12, 8), "~G~o", 300, bfNormal);
  auto* label = new TLabel(TRect(22, 2, 30, 3), "~F~irst", first);
  auto* last = new TInputLine(TRect(2, 9, 20, 10), 10);
  for (TView* view : std::vector<TView*>{first, second, button, label, last}) dialog->Insert(view);
  TProgram::deskTop->Insert(dialog);
  EXPECT_EQ(dialog->current, last);
  EXPECT_TRUE(last->GetState(sfFocused));
  std::vector<TView*> seen;
  for (int i = 0; i < 4; ++i) {
    TEvent tab = Key(kbTab);
    dialog->HandleEvent(tab);
    EXPECT_EQ(tab.what, evNothing);
    seen.push_back(dialog->current);
  }
  EXPECT_EQ(seen, (std::vector<TView*>{first, second, button, last}));
  EXPECT_FALSE(button->GetState(sfSelected));
  TEvent back = Key(kbShiftTab);
  dialog->HandleEvent(back);
  EXPECT_EQ(dialog->current, button);
  EXPECT_TRUE(button->GetState(sfFocused));
  // Alt and a label's letter focus its line; a click focuses what it hits.
  TEvent alt = Key(0x2100);  // Alt+F
  dialog->HandleEvent(alt);
  EXPECT_EQ(dialog->current, first);
  TEvent click = Click(second->MakeGlobal({3, 0}));
  dialog->HandleEvent(click);
  EXPECT_EQ(dialog->current, second);
}

struct EndCase {
  const char* keys;
  uint16_t result;
};

TEST_F(AppTest, ModalDialogEndsByDefaultButtonEscAndClose) {
  // Enter in a line: the default button; Tab to Cancel and Enter; Esc; the
  // close command from the status line's Alt+X binding turned into cmClose
  // is covered by the client; a click on the close icon; Alt+letter; a
  // click on a button (the desktop starts on row 1).
  const EndCase cases[] = {{"\"x\" Enter", cmOK},   {"Tab Tab Enter", cmCancel}, {"Esc", cmCancel},
                           {"Click:23,7", cmCancel}, {"Alt+K", cmOK},            {"Click:36,13", cmCancel}};
  for (const EndCase& c : cases) {
    Start(c.keys);
    auto* dialog = new TDialog(TRect(20, 6, 60, 16), "Modal");
    dialog->Insert(new TInputLine(TRect(2, 2, 30, 3), 20));
    dialog->Insert(new TButton(TRect(2, 6, 12, 8), "O~K~", cmOK, bfDefault));
    dialog->Insert(new TButton(TRect(14, 6, 24, 8), "Cancel", cmCancel, bfNormal));
    dialog->SelectNext(false);  // the line
    EXPECT_EQ(TProgram::deskTop->ExecView(dialog), c.result) << c.keys;
    delete dialog;
    TearDown();
  }
}

class CommandApp : public TestApp {
 public:
  CommandApp() {
    delete statusLine;
    TRect r = GetExtent();
    r.a.y = r.b.y - 1;
    statusLine = new TStatusLine(r, {TStatusDef{0, 0xFFFF, {{"~F9~ Run", 0x4300, 200}, {"~Alt-X~ Exit", kbAltX, cmQuit}}}});
    Insert(statusLine);
    auto menu = std::make_shared<TMenu>();
    menu->items = {SubMenu("~T~ools", {MenuItem("~R~un", 200), MenuItem("E~x~it", cmQuit, kbAltX, "Alt-X")})};
    delete menuBar;
    r = GetExtent();
    r.b.y = 1;
    menuBar = new TMenuBar(r, menu);
    Insert(menuBar);
  }
  void HandleEvent(TEvent& event) override {
    if (event.what == evCommand && event.message.command == 200) ++runs;
    TestApp::HandleEvent(event);
  }
  int runs = 0;
};

TEST_F(AppTest, DisabledCommandRunsNeitherFromTheMenuNorFromItsKey) {
  auto& app = Start<CommandApp>("F9 Alt+T Enter Alt+T R Alt+X");
  TView::DisableCommand(200);
  app.Run();
  EXPECT_EQ(app.runs, 0);
  TearDown();
  auto& enabled = Start<CommandApp>("F9 Alt+T Enter Alt+T R Click:2,24 Alt+X");
  TView::EnableCommand(200);
  enabled.Run();
  EXPECT_EQ(enabled.runs, 4);
}

TEST_F(AppTest, DisabledMenuItemIsDrawnGreyed) {
  auto& app = Start<CommandApp>();
  TView::DisableCommand(200);
  app.menuBar->UpdateMenu(app.menuBar->menu);
  EXPECT_TRUE(app.menuBar->menu->items[0].subMenu->items[0].disabled);
  TView::EnableCommand(200);
  app.menuBar->UpdateMenu(app.menuBar->menu);
  EXPECT_FALSE(app.menuBar->menu->items[0].subMenu->items[0].disabled);
}

TEST_F(AppTest, ListBoxScrollsWithKeysAndTakesADoubleClick) {
  Start("DblClick:5,6");
  TStringCollection items(100, 20);
  for (int i = 0; i < 50; ++i) items.InsertText("item " + std::to_string(100 + i));
  auto* dialog = new RecordingDialog(TRect(0, 0, 30, 14), "List");
  auto* bar = new TScrollBar(TRect(22, 2, 23, 12));
  dialog->Insert(bar);
  auto* list = new TListBox(TRect(2, 2, 22, 12), 1, bar);
  dialog->Insert(list);
  list->NewList(&items);
  TProgram::deskTop->Insert(dialog);
  struct Step {
    uint16_t key;
    int focused, top;
  };
  const Step steps[] = {{kbDown, 1, 0},  {kbPgDn, 11, 2}, {kbEnd, 11, 2},   {kbCtrlPgDn, 49, 40},
                        {kbUp, 48, 40},  {kbPgUp, 38, 38}, {kbHome, 38, 38}, {kbCtrlPgUp, 0, 0}};
  for (const Step& step : steps) {
    TEvent e = Key(step.key);
    dialog->HandleEvent(e);
    EXPECT_EQ(list->focused, step.focused) << step.key;
    EXPECT_EQ(list->topItem, step.top) << step.key;
    EXPECT_EQ(bar->value, step.focused);
  }
  // The scroll bar moves the list.
  bar->SetValue(30);
  EXPECT_EQ(list->focused, 30);
  // A double click through the headless mouse: row 6 of the screen is the
  // list's fifth row (the dialog sits at 0,1 on the screen).
  list->FocusItemNum(0);
  TEvent e;
  do {
    dialog->GetEvent(e);
    dialog->HandleEvent(e);
  } while (std::find(dialog->broadcasts.begin(), dialog->broadcasts.end(), cmListItemSelected) ==
           dialog->broadcasts.end());
  EXPECT_EQ(list->focused, 3);
  EXPECT_EQ(list->GetText(list->focused, 20), "item 103");
}

TEST_F(AppTest, SetDataAndGetDataRoundTripEveryControl) {
  Start();
  auto* dialog = new TDialog(TRect(0, 0, 60, 20), "Data");
  auto* line = new TInputLine(TRect(2, 2, 20, 3), 8);
  auto* boxes = new TCheckBoxes(TRect(2, 4, 20, 7), {"~A~", "~B~", "~C~"});
  auto* radios = new TRadioButtons(TRect(22, 4, 40, 7), {"~X~", "~Y~", "~Z~"});
  TStringCollection items;
  items.InsertText("one");
  items.InsertText("two");
  auto* list = new TListBox(TRect(2, 8, 20, 12), 1, nullptr);
  for (TView* view : std::vector<TView*>{line, new TLabel(TRect(22, 2, 30, 3), "~L~ine", line), boxes, radios,
                                         new TButton(TRect(2, 14, 12, 16), "OK", cmOK, bfDefault), list,
                                         new TStaticText(TRect(30, 8, 50, 9), "text")})
    dialog->Insert(view);
  ASSERT_EQ(dialog->DataSize(), 9u + 2 + 2 + sizeof(void*) + 2);
  std::vector<uint8_t> record(dialog->DataSize(), 0);
  record[0] = 5;
  std::memcpy(&record[1], "hello", 5);
  record[9] = 0x05;  // check boxes A and C
  record[11] = 2;    // radio Z
  TCollection* collection = &items;
  std::memcpy(&record[13], &collection, sizeof(void*));
  record[13 + sizeof(void*)] = 1;
  dialog->SetData(record.data());
  EXPECT_EQ(line->data, "hello");
  EXPECT_TRUE(boxes->Mark(0) && !boxes->Mark(1) && boxes->Mark(2));
  EXPECT_TRUE(radios->Mark(2));
  EXPECT_EQ(list->focused, 1);
  std::vector<uint8_t> back(record.size(), 0xEE);
  dialog->GetData(back.data());
  EXPECT_EQ(back, record);
  // A text longer than the line is cut to its length byte's limit.
  record[0] = 200;
  dialog->SetData(record.data());
  EXPECT_EQ(line->data.size(), 8u);
  delete dialog;
}

TEST_F(AppTest, InputLineEditing) {
  Start();
  auto* dialog = new TDialog(TRect(0, 0, 40, 8), "Edit");
  auto* line = new TInputLine(TRect(2, 2, 12, 3), 12);
  dialog->Insert(line);
  TProgram::deskTop->Insert(dialog);
  const auto type = [&](std::string_view text) {
    for (char c : text) {
      TEvent e = Key(static_cast<uint16_t>(static_cast<uint8_t>(c)));
      dialog->HandleEvent(e);
    }
  };
  type("abcdef");
  for (uint16_t k : {kbLeft, kbLeft, kbBack}) {
    TEvent e = Key(k);
    dialog->HandleEvent(e);
  }
  EXPECT_EQ(line->data, "abcef");
  type("0123456789");  // past the limit of 12
  EXPECT_EQ(line->data, "abc0123456ef");
  EXPECT_GT(line->firstPos, 0);  // scrolled: 12 characters in 8 cells
  TEvent home = Key(kbHome);
  dialog->HandleEvent(home);
  TEvent del = Key(kbDel);
  dialog->HandleEvent(del);
  EXPECT_EQ(line->data, "bc0123456ef");
  line->SetText("replace");
  type("x");  // a selected text is replaced by what is typed
  EXPECT_EQ(line->data, "x");
}

TEST_F(AppTest, SortedStringCollection) {
  TStringCollection names(2, 2);
  for (const char* name : {"FORM.CAS", "COVER.CVR", "B.CVR", "COVER.CVR"}) names.InsertText(name);
  ASSERT_EQ(names.Count(), 3);
  EXPECT_EQ(names.Text(0), "B.CVR");
  EXPECT_EQ(names.Text(1), "COVER.CVR");
  EXPECT_EQ(names.Text(2), "FORM.CAS");
  int index = -1;
  const std::string key = "D";
  EXPECT_FALSE(names.Search(&key, index));
  EXPECT_EQ(index, 2);
  names.AtFree(0);
  EXPECT_EQ(names.Count(), 2);
}


// Many texts put in at once come out as one Insert after another puts
// them: in order, equal ones left out (or kept after the equal ones held
// when duplicates is true), items held before kept.
TEST(Collection, InsertAllGivesWhatInsertsOneByOneGive) {
  struct Case {
    std::vector<std::string> held, given;
    bool duplicates;
  } cases[] = {{{}, {"d", "b", "a", "c"}, false},
               {{"b", "x"}, {"c", "b", "a", "c", "y", "x"}, false},
               {{"b", "x"}, {"c", "b", "a", "c", "y", "x"}, true},
               {{"m"}, {}, false}};
  for (const Case& c : cases) {
    TStringCollection one(2, 2), all(2, 2);
    one.duplicates = all.duplicates = c.duplicates;
    for (const std::string& t : c.held) one.InsertText(t), all.InsertText(t);
    std::vector<void*> items;
    for (const std::string& t : c.given) {
      one.InsertText(t);
      items.push_back(new std::string(t));
    }
    // Equal texts stay apart as objects: which one is kept is seen by address.
    std::vector<const void*> kept_before;
    for (int i = 0; i < all.Count(); ++i) kept_before.push_back(all.At(i));
    all.InsertAll(items);
    ASSERT_EQ(all.Count(), one.Count());
    for (int i = 0; i < one.Count(); ++i) EXPECT_EQ(all.Text(i), one.Text(i)) << i;
    for (const void* held : kept_before) EXPECT_GE(all.IndexOf(held), 0) << "an item held is kept";
  }
}

// A collection filled one item at a time grows by more than its step as it
// gets long: 100,000 items in delta steps of 10 would take 10,000 moves of
// the whole array. Every item stays where it was put.
TEST(Collection, GrowsGeometricallyWithDeltaAsTheSmallestStep) {
  TCollection items(10, 10);
  int grown = 0;
  int limit = items.Limit();
  static int cells[100000];
  for (int i = 0; i < 100000; ++i) {
    items.Insert(&cells[i]);
    if (items.Limit() != limit) {
      EXPECT_GE(items.Limit(), limit + 10) << "at " << i;
      limit = items.Limit();
      ++grown;
    }
  }
  EXPECT_LT(grown, 40);
  ASSERT_EQ(items.Count(), 100000);
  for (int i : {0, 9, 10, 50000, 99999}) EXPECT_EQ(items.At(i), &cells[i]);
  EXPECT_EQ(items.IndexOf(&cells[77777]), 77777);
}
TEST_F(AppTest, MessageBoxAndInputBoxAnswer) {
  Start("Enter Tab Enter \"typed\" Enter Esc");
  EXPECT_EQ(MessageBox("\x03One line", mfConfirmation | mfOKCancel), cmOK);
  EXPECT_EQ(MessageBox("Two", mfWarning | mfOKCancel), cmCancel);
  std::string text = "start";
  EXPECT_EQ(InputBox("Title", "~N~ame", text, 10), cmOK);
  EXPECT_EQ(text, "typed");
  std::string kept = "kept";
  EXPECT_EQ(InputBox("Title", "~N~ame", kept, 10, '*'), cmCancel);
  EXPECT_EQ(kept, "kept");
}

TEST_F(AppTest, WindowsComeForwardByNumberAndClose) {
  auto& app = Start();
  auto* one = new TWindow(TRect(0, 0, 30, 10), "One", 1);
  auto* two = new TWindow(TRect(5, 5, 35, 15), "Two", 2);
  TProgram::deskTop->Insert(one);
  TProgram::deskTop->Insert(two);
  EXPECT_EQ(TProgram::deskTop->current, two);
  TEvent alt1 = Key(0x7800);  // Alt+1
  app.HandleEvent(alt1);
  EXPECT_EQ(TProgram::deskTop->current, one);
  EXPECT_EQ(TProgram::deskTop->SubViews().back(), one);
  TEvent close;
  close.what = evCommand;
  close.message.command = cmClose;
  app.HandleEvent(close);
  EXPECT_EQ(TProgram::deskTop->current, two);
  EXPECT_EQ(TProgram::deskTop->SubViews().size(), 2u);  // background and Two
}

TEST_F(AppTest, ChangeDirectoryDialogChangesTheCurrentDirectoryAndKeepsAHistory) {
  char pattern[] = "/tmp/tui-chdir-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string host = pattern;
  std::filesystem::create_directories(host + "/FAX/INI");
  setenv("DOS_DRIVES", ("F=" + host).c_str(), 1);
  dos::ReloadDrives();
  dos::SetCurrentDrive('F');
  // A directory that is not there: the error box (Enter), the dialog stays;
  // then a good one.
  auto& app = Start(R"(Ctrl+Y "F:\\NONE" Enter Enter Ctrl+Y "F:\\FAX\\INI" Enter)");
  EXPECT_EQ(app.ExecuteDialog(new TChDirDialog(cdNormal, 101), nullptr), cmOK);
  EXPECT_EQ(dos::CurrentDirectory('F'), "\\FAX\\INI");
  const auto& history = HistoryList(101);
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(history.back(), "F:\\FAX\\INI");
  std::filesystem::remove_all(host);
  unsetenv("DOS_DRIVES");
  dos::ReloadDrives();
}

TEST_F(AppTest, WindowZoomsAndMovesByItsTitleRow) {
  auto& app = Start("Press:20,6 Move:25,8 Release:25,8");
  auto* window = new TWindow(TRect(5, 5, 35, 15), "Move", 1);
  TProgram::deskTop->Insert(window);
  TEvent zoom;
  zoom.what = evCommand;
  zoom.message.command = cmZoom;
  app.HandleEvent(zoom);
  EXPECT_EQ(window->size, TProgram::deskTop->size);
  zoom.what = evCommand;
  app.HandleEvent(zoom);
  EXPECT_EQ(window->GetBounds(), TRect(5, 5, 35, 15));
  // The title row is screen row 6 (the desktop starts on row 1).
  TEvent press;
  app.GetEvent(press);
  ASSERT_EQ(press.what, evMouseDown);
  app.HandleEvent(press);
  EXPECT_EQ(window->origin, (TPoint{10, 7}));
}

TEST(MouseScript, ClicksAndDragsParseIntoMouseReports) {
  std::vector<screen::ScriptKey> keys;
  std::string error;
  ASSERT_TRUE(screen::ParseKeyScript("Click:3,4 F2 DblClick:10,0 Press:1,1 Move:2,1 Release:2,1", keys, error)) << error;
  ASSERT_EQ(keys.size(), 10u);
  EXPECT_TRUE(keys[0].mouse && keys[0].pointer.kind == screen::MouseInput::kPress && keys[0].pointer.column == 3 &&
              keys[0].pointer.row == 4 && keys[0].pointer.buttons == 1);
  EXPECT_TRUE(keys[1].mouse && keys[1].pointer.kind == screen::MouseInput::kRelease);
  EXPECT_FALSE(keys[2].mouse);
  EXPECT_EQ(keys[2].key, 0x3C00);
  EXPECT_FALSE(keys[3].pointer.double_click);
  EXPECT_TRUE(keys[5].pointer.double_click);
  EXPECT_EQ(keys[8].pointer.kind, screen::MouseInput::kMove);
  keys.clear();
  EXPECT_FALSE(screen::ParseKeyScript("Click:3 Click:a,b Enter", keys, error));
  EXPECT_EQ(error, "bad mouse item Click:3");
  ASSERT_EQ(keys.size(), 1u);  // the good item stays
}

}  // namespace
}  // namespace tui::test
