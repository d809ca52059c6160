// The interactive editor's start-up and application commands on the null
// display: an empty page or the named cover page maximised, no window in
// the embedding run, the splash box's end, Window Tile both ways, the help
// commands and File Open's folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "coverpages/editor/cover_page_maker.h"
#include "coverpages/editor/editor_app.h"
#include "coverpages/editor/editor_ids.h"
#include "coverpages/editor/main_doc.h"
#include "coverpages/editor/tests/editor_test_support.h"
#include "coverpages/editor/main_frame.h"
#include "coverpages/editor/main_view.h"
#include "coverpages/editor/split_frame.h"
#include "platform/winfw/data_exchange.h"
#include "platform/dos/drives.h"
#include "platform/win16/ctl3d.h"
#include "platform/win16/mdi.h"
#include "platform/win16/shell.h"
#include "platform/win16/placement.h"

namespace cover {
namespace {

namespace fs = std::filesystem;
using namespace win16;
using test::ReadAll;
using test::WriteAll;

// Each search starts one character after the last hit, so overlapping occurrences count as well:
// "aa" is found twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The fixture prepares the directories and the environment only. Each test calls Start itself, so
// that it can first write the cover pages it wants opened, and app_ stays null until then.
class EditorApp : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::ShortTempDir("pe");
    fs::create_directories(dir_ / "win");
    fs::create_directories(dir_ / "quenlor" / "coverpgs");
    log_ = (dir_ / "win16.log").string();
    // Both variables are set before Start is called, so that the editor's start-up already finds
    // the test's own log and Windows directory.
    setenv("WIN16_LOG", log_.c_str(), 1);
    setenv("WIN16_WINDIR", (dir_ / "win").c_str(), 1);
    // The stream is a temporary: it is flushed and closed at the end of this statement, so the
    // settings are complete on disk before the editor starts.
    std::ofstream(dir_ / "win" / "KX2.INI") << "[Quenlor]\nQuenlorDirectory=" << (dir_ / "quenlor").string() << "\n";
  }
  void TearDown() override {
    // app_ is null here when a test has already put its editor away, as the embedding test does.
    // The main window may also be null, which delete accepts. ExitInstance runs while the frame
    // still exists, and the pointer is cleared before the application object goes.
    if (app_ != nullptr) {
      app_->ExitInstance();
      delete app_->m_pMainWnd;
      app_->m_pMainWnd = nullptr;
    }
    app_.reset();
    unsetenv("WIN16_LOG");
    unsetenv("WIN16_WINDIR");
    // File Open went into the test's directory, which goes now.
    fs::current_path(fs::temp_directory_path());
    dos::ReloadDrives();
    fs::remove_all(dir_);
  }

  // The editor started with the command line, the objects served here.
  bool Start(const std::string& command_line) {
    // make_unique builds the new application before the assignment destroys an old one. A test
    // that starts the editor more than once resets app_ in between, so that two applications never
    // exist together.
    app_ = std::make_unique<CEditorApp>(command_line);
    // Set before InitInstance, so that it holds for the whole start-up.
    app_->local_servers = true;
    winfw::AfxWinInit(EditorInstance());
    // False need not mean a failure: the embedding test expects InitInstance to return zero.
    return app_->InitInstance() != 0;
  }
  // The cast is unchecked. The result is null without a main window, so tests that may lack one
  // compare it with null first.
  CMainFrame* Frame() const { return static_cast<CMainFrame*>(app_->m_pMainWnd); }
  // The cover page of the active document window, which is maximised.
  CMainDoc* MaximisedDocument() const {
    // MDIGetActive fills in the flag. The check below is an EXPECT because gtest's ASSERT macros
    // return without a value and cannot be used in a function that returns one.
    winfw::BOOL maximized = 0;
    winfw::CMDIChildWnd* child = Frame()->MDIGetActive(&maximized);
    EXPECT_TRUE(maximized);
    return child != nullptr ? dynamic_cast<CMainDoc*>(child->GetActiveDocument()) : nullptr;
  }
  // SendMessage returns only after the command's handler has run, so a test can look at the
  // windows or the log on the next line.
  void Command(UINT id) { SendMessage(Frame()->m_hWnd, WM_COMMAND, id, 0); }
  std::string Log() const { return ReadAll(log_); }

  fs::path dir_;
  std::string log_;
  std::unique_ptr<CEditorApp> app_;
};

TEST_F(EditorApp, StartsOnAnEmptyPageMaximisedWithItsSplash) {
  ASSERT_TRUE(Start(""));
  ASSERT_NE(Frame(), nullptr);
  EXPECT_TRUE(IsWindowVisible(Frame()->m_hWnd));
  CMainDoc* document = MaximisedDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_TRUE(document->GetPathName().IsEmpty());
  EXPECT_EQ(document->GetStartPosition(), nullptr) << "an empty page";
  ASSERT_NE(app_->splash, nullptr);
  EXPECT_TRUE(IsWindowVisible(app_->splash->m_hWnd));
  // The frame may be the splash's parent or merely its owner. The owner is asked for only when
  // GetParent gives 0, so either relation passes.
  EXPECT_EQ(GetParent(app_->splash->m_hWnd) != 0 ? GetParent(app_->splash->m_hWnd) : GetWindow(app_->splash->m_hWnd, GW_OWNER),
            Frame()->m_hWnd);
}

// The class library's own messages are captioned with the program's title;
// its settings stay in PAGEDESK.INI.
TEST_F(EditorApp, ItsMessagesCarryTheTitleAndItsSettingsThePrograms) {
  ASSERT_TRUE(Start(""));
  winfw::AfxMessageBox("A message.");
  // With the null display the log is where the message can be seen, written as the caption, a
  // colon and the text.
  EXPECT_NE(Log().find("MessageBox Velmira Cover Page Editor: A message."), std::string::npos) << Log();
  EXPECT_STREQ(app_->ProfileName(), "PAGEDESK.INI");
}

TEST_F(EditorApp, StartsOnTheNamedCoverPageMaximised) {
  std::string error;
  const std::string path = (dir_ / "quenlor" / "coverpgs" / "letter.vcp").string();
  ASSERT_TRUE(MakeCoverPage(path, {{false, 100, 100, "Dear Sir"}}, error)) << error;
  ASSERT_TRUE(Start(path));
  CMainDoc* document = MaximisedDocument();
  ASSERT_NE(document, nullptr);
  EXPECT_NE(document->GetStartPosition(), nullptr) << "the text object";
  std::string shown = document->GetPathName().str();
  // The path may come back in another case than it was given, so it is compared in lower case. The
  // cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : shown) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(shown.find("letter.vcp"), std::string::npos) << shown;
}

TEST_F(EditorApp, TheFramesHoldTheirBarsAndTheSplitter) {
  ASSERT_TRUE(Start(""));
  // A zero is a gap between button groups and takes an index of its own: the three file buttons
  // are items 0 to 2, the gap is 3 and Cut is 4.
  const UINT buttons[] = {ids::ID_FILE_NEW,   ids::ID_FILE_OPEN, ids::ID_FILE_SAVE,     0,
                          ids::ID_EDIT_CUT,   ids::ID_EDIT_COPY, ids::ID_EDIT_PASTE,    0,
                          ids::ID_FILE_PRINT, 0,                 ids::ID_VIEW_ZOOM_OUT, ids::ID_VIEW_ZOOM_IN,
                          ids::ID_APP_ABOUT,  ids::ID_CONTEXT_HELP};
  for (int i = 0; i < static_cast<int>(std::size(buttons)); ++i) {
    EXPECT_EQ(Frame()->m_wndToolBar.GetItemID(i), buttons[i]) << i;
  }
  // An id above 32767 turns negative as an int16_t, so the expected id is narrowed in the same way
  // before the two are compared.
  EXPECT_EQ(Frame()->m_wndToolBar.GetDlgCtrlID(), static_cast<int16_t>(ids::ID_VIEW_TOOLBAR));
  const UINT panes[] = {0, ids::ID_INDICATOR_CAPS, ids::ID_INDICATOR_NUM, ids::ID_INDICATOR_SCRL};
  for (int i = 0; i < static_cast<int>(std::size(panes)); ++i) {
    EXPECT_EQ(Frame()->m_wndStatusBar.GetItemID(i), panes[i]) << i;
  }
  EXPECT_EQ(Frame()->m_wndStatusBar.GetDlgCtrlID(), static_cast<int16_t>(ids::ID_VIEW_STATUS_BAR));
  EXPECT_EQ(Frame()->m_wndStatusBar.GetPaneStyle(0) & winfw::SBPS_STRETCH, winfw::SBPS_STRETCH);

  auto* child = dynamic_cast<CSplitFrame*>(Frame()->MDIGetActive());
  ASSERT_NE(child, nullptr);
  winfw::CSplitterWnd& splitter = child->m_wndSplitter;
  EXPECT_EQ(splitter.GetDlgCtrlID(), static_cast<int16_t>(ids::AFX_IDW_PANE_FIRST));
  EXPECT_EQ(splitter.GetMaxRowCount(), 2);
  EXPECT_EQ(splitter.GetMaxColumnCount(), 2);
  ASSERT_NE(dynamic_cast<CMainView*>(splitter.GetPane(0, 0)), nullptr);
  // Splits stop at two by two and at panes smaller than 10 units.
  EXPECT_FALSE(splitter.SplitRow(5));
  RECT client;
  splitter.GetClientRect(&client);
  EXPECT_TRUE(splitter.SplitRow(client.bottom / 2));
  EXPECT_TRUE(splitter.SplitColumn(client.right / 2));
  // The split at 5 failed for its size; this one fails because two rows are already there, the
  // most the splitter allows.
  EXPECT_FALSE(splitter.SplitRow(client.bottom / 4));
  // Pane (1, 1) exists only after both the row and the column were split, and it must hold a cover
  // page view like the first pane.
  EXPECT_NE(dynamic_cast<CMainView*>(splitter.GetPane(1, 1)), nullptr);
}

TEST_F(EditorApp, ClosingWindowsOfACoverPageClosesIt) {
  std::string error;
  const std::string path = (dir_ / "letter.vcp").string();
  ASSERT_TRUE(MakeCoverPage(path, {{false, 100, 100, "Dear Sir"}}, error)) << error;
  ASSERT_TRUE(Start(path));
  // Its last window closed: the cover page closes.
  winfw::CMDIChildWnd* child = Frame()->MDIGetActive();
  ASSERT_NE(child, nullptr);
  // The close is sent, not posted, so the window is already gone when the next line asks for the
  // active one.
  SendMessage(child->m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_EQ(Frame()->MDIGetActive(), nullptr);
  // The main window destroyed with a cover page open: its views go, and
  // the document with the last of them.
  ASSERT_NE(app_->OpenDocumentFile(path.c_str()), nullptr);
  Frame()->DestroyWindow();
  // The frame's window is destroyed already. Clearing the pointer keeps TearDown from deleting the
  // frame again.
  app_->m_pMainWnd = nullptr;
}

TEST_F(EditorApp, FilesDroppedOnTheMainWindowOpen) {
  std::string error;
  const std::string first = (dir_ / "one.vcp").string(), second = (dir_ / "two.vcp").string();
  ASSERT_TRUE(MakeCoverPage(first, {{false, 100, 100, "One"}}, error)) << error;
  ASSERT_TRUE(MakeCoverPage(second, {{false, 100, 100, "Two"}}, error)) << error;
  ASSERT_TRUE(Start(""));
  const char* files[] = {first.c_str(), second.c_str()};
  // The drop is only posted here; nothing opens until the loop below has dispatched it.
  ASSERT_TRUE(PostDropFiles(Frame()->m_hWnd, files, 2, POINT{20, 20}));
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  std::vector<std::string> open;
  // Walks the child windows of the MDI client. A handle without a permanent window object, or one
  // that is no document window, comes out of the cast as null and is passed over.
  for (HWND h = GetWindow(Frame()->m_hWndMDIClient, GW_CHILD); h != 0; h = GetWindow(h, GW_HWNDNEXT)) {
    auto* child = dynamic_cast<winfw::CMDIChildWnd*>(winfw::CWnd::FromHandlePermanent(h));
    if (child != nullptr && child->GetActiveDocument() != nullptr) {
      open.push_back(child->GetActiveDocument()->GetTitle().str());
    }
  }
  std::sort(open.begin(), open.end());
  ASSERT_EQ(open.size(), 3u) << "the new page and the two dropped";
  for (auto& title : open) {
    for (char& c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  EXPECT_NE(std::find(open.begin(), open.end(), "one.vcp"), open.end());
  EXPECT_NE(std::find(open.begin(), open.end(), "two.vcp"), open.end());
}

TEST_F(EditorApp, TheEmbeddingRunShowsNoWindow) {
  for (const char* word : {"-Embedding", "/Embedding", "/EMBEDDING"}) {
    EXPECT_FALSE(Start(word)) << word;
    EXPECT_TRUE(app_->embedding()) << word;
    EXPECT_EQ(app_->splash, nullptr) << word;
    if (Frame() != nullptr) {
      EXPECT_FALSE(IsWindowVisible(Frame()->m_hWnd)) << word;
    }
    // The same steps as in TearDown, done each round so that the next spelling meets no earlier
    // application. After the last round app_ is null and TearDown skips its part.
    app_->ExitInstance();
    delete app_->m_pMainWnd;
    app_->m_pMainWnd = nullptr;
    app_.reset();
  }
}

TEST_F(EditorApp, DialogsHaveTheThreeDimensionalLookWhileItRuns) {
  ASSERT_TRUE(Start(""));
  ASSERT_NE(app_->splash, nullptr);
  EXPECT_TRUE(Ctl3dLook(app_->splash->m_hWnd));
  app_->ExitInstance();
  // Unregistering fails because ExitInstance has done it already. TearDown calls ExitInstance a
  // second time after this test.
  EXPECT_FALSE(Ctl3dUnregister(EditorInstance())) << "unregistered at the end";
}

TEST_F(EditorApp, TheSplashGoesAfterItsTimeOfIdleness) {
  ASSERT_TRUE(Start(""));
  ASSERT_NE(app_->splash, nullptr);
  app_->OnIdle(0);
  EXPECT_NE(app_->splash, nullptr);
  // The idle time comes back with the splash's timer, once the time is up.
  MSG wake;
  // The filter lets through WM_TIMER alone, and PM_NOREMOVE leaves a timer message in the queue if
  // there is one.
  EXPECT_FALSE(PeekMessage(&wake, app_->splash->m_hWnd, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "not yet";
  // Moves the start back instead of waiting: the elapsed time is now at least one millisecond over
  // the limit, and the next idle call ends the splash.
  app_->splash_start -= kSplashMilliseconds + 1;
  app_->OnIdle(1);
  EXPECT_EQ(app_->splash, nullptr);
}

TEST_F(EditorApp, TheSplashGoesAtTheFirstKeyOrButton) {
  struct Case {
    UINT message;
    bool ends;
  } cases[] = {
      {WM_KEYDOWN, true},       {WM_SYSKEYDOWN, true},     {WM_LBUTTONDOWN, true},  {WM_RBUTTONDOWN, true},
      {0x0207, true},           {WM_NCLBUTTONDOWN, true},  {WM_NCRBUTTONDOWN, true}, {WM_MOUSEMOVE, false},
      {WM_KEYUP, false},        {WM_PAINT, false},
  };
  ASSERT_TRUE(Start(""));
  for (const Case& c : cases) {
    // A case that ended the splash leaves none for the next, so a new one is made. After a message
    // that must not end it, the same splash serves on.
    if (app_->splash == nullptr) {
      app_->splash = new CSplashBox;
      ASSERT_TRUE(app_->splash->Create(Frame()));
    }
    MSG msg{};
    // The message is addressed to the main window, not to the splash: input elsewhere in the
    // program ends it too.
    msg.hwnd = Frame()->m_hWnd;
    msg.message = c.message;
    app_->PreTranslateMessage(&msg);
    EXPECT_EQ(app_->splash == nullptr, c.ends) << std::hex << c.message;
  }
}

TEST_F(EditorApp, WindowTileWithShiftTilesTheOtherWay) {
  ASSERT_TRUE(Start(""));
  Command(ids::ID_FILE_NEW);
  winfw::CMDIChildWnd* second = Frame()->MDIGetActive();
  ASSERT_NE(second, nullptr);
  // The first page starts maximised, so the active window is restored before the tiling is
  // measured.
  second->MDIRestore();
  struct Case {
    bool shift;
    bool side_by_side;
  } cases[] = {{false, false}, {true, true}, {false, false}};
  for (const Case& c : cases) {
    uint8_t keys[256];
    GetKeyboardState(keys);
    // The high bit of a key's byte means that it is down. The other 255 bytes are written back as
    // they were read.
    keys[VK_SHIFT] = c.shift ? 0x80 : 0;
    SetKeyboardState(keys);
    Command(ids::ID_WINDOW_TILE_HORZ);
    std::vector<RECT> places;
    for (HWND h = GetWindow(Frame()->m_hWndMDIClient, GW_CHILD); h != 0; h = GetWindow(h, GW_HWNDNEXT)) {
      RECT r;
      GetWindowRect(h, &r);
      places.push_back(r);
    }
    ASSERT_EQ(places.size(), 2u);
    // Only equal or different edges are compared, so it does not matter which of the two windows
    // comes first in the list.
    if (c.side_by_side) {
      EXPECT_EQ(places[0].top, places[1].top) << "shift " << c.shift;
      EXPECT_NE(places[0].left, places[1].left);
    } else {
      EXPECT_EQ(places[0].left, places[1].left) << "shift " << c.shift;
      EXPECT_NE(places[0].top, places[1].top);
    }
  }
  uint8_t keys[256];
  GetKeyboardState(keys);
  // Lets go of Shift, which would otherwise stay down for whatever runs next in this process.
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

TEST_F(EditorApp, EveryHelpCommandOpensTheHelpIndex) {
  ASSERT_TRUE(Start(""));
  const UINT commands[] = {ids::ID_HELP, ids::ID_DEFAULT_HELP, ids::ID_CONTEXT_HELP, ids::ID_HELP_INDEX,
                           ids::ID_HELP_USING};
  for (UINT id : commands) Command(id);
  // An exact count: five commands must leave five lines, so a command that opens nothing, or opens
  // the index twice, fails the test.
  EXPECT_EQ(Count(Log(), "WinHelp kxii.hlp HELP_INDEX"), std::size(commands)) << Log();
}

TEST_F(EditorApp, FileOpenStartsInTheClientsCoverPageFolder) {
  ASSERT_TRUE(Start(""));
  Command(ids::ID_FILE_OPEN);
  // SetUp's KX2.INI names only the directory above; the editor has to add "coverpgs" itself. The
  // host path is turned into its DOS form and lower case, as the log shows it.
  std::string expected = dos::DosPathOfHost((dir_ / "quenlor" / "coverpgs").string());
  for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_NE(Log().find("GetOpenFileName Open: " + expected + " -> Cancel"), std::string::npos)
      << expected << "\n" << Log();
}

}  // namespace
}  // namespace cover
