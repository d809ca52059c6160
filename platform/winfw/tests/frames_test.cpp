// Frames, views and templates on the null display: the order commands are
// routed in, update handlers on menus and before accelerators, document
// windows made from a template with their menus and titles, New Window and
// closing, window commands, and the scroll view's mapping and scrolling.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/gdi.h"
#include "platform/win16/menus.h"
#include "platform/win16/resources.h"
#include "platform/win16/shell.h"
#include "platform/win16/tests/win_tree.h"
#include "platform/winfw/control_bars.h"
#include "platform/winfw/data_exchange.h"
#include "platform/winfw/doc_template.h"
#include "platform/winfw/splitter.h"
#include "platform/winfw/tests/pump.h"
#include "platform/winfw/views.h"

// The tests ask for its resources by number: 2 for the main frame and the tool bar's bitmap, 3, 4
// and 5 for the document templates and 200 for the form.
WIN16_RESOURCE_SCRIPT(frames);

namespace {

using namespace winfw;
using win16::HMENU;
using win16::HWND;
using win16::RECT;

// The command handlers and the document's open and save append here, so one vector shows both who
// acted and in what order. It outlives a test: SetUp clears it, and tests clear it again before
// the step they check.
std::vector<std::string> g_log;
// Read by TestDoc::OnUpdateDoc each time the command's state is asked for, so a test can disable
// kDoc without touching the document.
bool g_doc_enables_101 = true;

// Some commands have two takers, so the log can tell who is asked first: kBoth is mapped by the
// view and the document, kChild by the child frame and the main frame, kMain by the main frame and
// the application. No map names kNobody.
constexpr UINT kView = 100, kDoc = 101, kChild = 102, kMain = 103, kApp = 104, kNobody = 105, kBoth = 106;

// Files whose names hold "missing" do not open, those with "locked" do not
// save (in any case).
bool Holds(std::string path, const char* word) {
  // The path is a copy, so lowering it leaves the caller's string alone. The cast to unsigned char
  // is needed because tolower is undefined for negative values other than EOF. The word must be
  // given in lower case: "F:\MISSING.DC" holds "missing".
  for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return path.find(word) != std::string::npos;
}

// A document that touches no disk: the file's name alone decides whether opening or saving
// succeeds, and the log keeps each attempt.
class TestDoc : public CDocument {
  DECLARE_DYNCREATE(TestDoc)
 public:
  BOOL OnOpenDocument(const char* path) override {
    // Logged before the answer is worked out, so a failed open leaves its entry too.
    g_log.push_back(std::string("open ") + path);
    return !Holds(path, "missing");
  }
  // Neither the base class nor the modified flag is touched here; the File Save test expects the
  // flag to be cleared by the caller once this returns true.
  BOOL OnSaveDocument(const char* path) override {
    g_log.push_back(std::string("save ") + path);
    return !Holds(path, "locked");
  }
  void OnDoc() { g_log.push_back("doc"); }
  void OnBoth() { g_log.push_back("doc"); }
  // One handler serves the menu item, the accelerator and the tool bar button, which is why
  // flipping the flag shows in all three.
  void OnUpdateDoc(CCmdUI* ui) { ui->Enable(g_doc_enables_101); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TestDoc, CDocument)
BEGIN_MESSAGE_MAP(TestDoc, CDocument)
  ON_COMMAND(kDoc, OnDoc)
  ON_COMMAND(kBoth, OnBoth)
  ON_UPDATE_COMMAND_UI(kDoc, OnUpdateDoc)
END_MESSAGE_MAP()

class TestView : public CView {
  DECLARE_DYNCREATE(TestView)
 public:
  void OnView() { g_log.push_back("view"); }
  void OnBoth() { g_log.push_back("view"); }
  // Sets both a check and a text, so the menu item reads "View here*" in Popup's notation, while
  // the tool bar button shows the check as TBBS_CHECKED.
  void OnUpdateView(CCmdUI* ui) {
    ui->SetCheck(1);
    ui->SetText("View here");
  }
  void OnInitialUpdate() override {
    // Counted so that a test can tell a view that was initialised once from one that was missed or
    // initialised twice.
    ++initial_updates;
    CView::OnInitialUpdate();
  }
  int initial_updates = 0;
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TestView, CView)
BEGIN_MESSAGE_MAP(TestView, CView)
  ON_COMMAND(kView, OnView)
  ON_COMMAND(kBoth, OnBoth)
  ON_UPDATE_COMMAND_UI(kView, OnUpdateView)
END_MESSAGE_MAP()

class ChildFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(ChildFrame)
 public:
  void OnChild() { g_log.push_back("child"); }
  DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(ChildFrame, CMDIChildWnd)
BEGIN_MESSAGE_MAP(ChildFrame, CMDIChildWnd)
  ON_COMMAND(kChild, OnChild)
END_MESSAGE_MAP()

class MainFrame : public CMDIFrameWnd {
 public:
  LRESULT WindowProc(UINT message, win16::WPARAM wparam, win16::LPARAM lparam) override {
    // Counts each attempt to set the title, even one that sets the same text again, which
    // comparing titles could not reveal.
    if (message == win16::WM_SETTEXT) ++titles_set;
    return CMDIFrameWnd::WindowProc(message, wparam, lparam);
  }
  int titles_set = 0;
  void OnMain() { g_log.push_back("main"); }
  // Logs "main" just as OnMain does. It is reached when no child frame takes kChild first, as
  // happens once the last document window is gone.
  void OnChildToo() { g_log.push_back("main"); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MainFrame, CMDIFrameWnd)
  ON_COMMAND(kMain, OnMain)
  ON_COMMAND(kChild, OnChildToo)
END_MESSAGE_MAP()

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("Frames") {}
  void OnApp() { g_log.push_back("app"); }
  void OnMainToo() { g_log.push_back("app"); }
  DECLARE_MESSAGE_MAP()
};
// A command without a handler is greyed in the menus, so ID_FILE_NEW has to be mapped here for the
// New item to be usable.
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(kApp, OnApp)
  ON_COMMAND(kMain, OnMainToo)
END_MESSAGE_MAP()

TestApp g_app;

// Declared ahead because tests above its definition already call it.
void Pump();

// Builds a new main frame and template for each test around the one global g_app. What a test
// hangs on g_app must therefore be taken off again in TearDown, or the next test would start with
// it.
class Frames : public win16_test::WinTree {
 protected:
  void SetUp() override {
    WinTree::SetUp();
    // The null display's log goes to this file, and tests read it back with Slurp to learn which
    // message boxes came up.
    SetVar("WIN16_LOG", Host("win16.log"));
    // Static, so the module is registered once for the whole run, while AfxWinInit is called for
    // each test with the same instance.
    static const win16::HINSTANCE instance = win16::RegisterModule("FRAMES", win16_resources_frames);
    AfxWinInit(instance);
    g_log.clear();
    g_doc_enables_101 = true;
    doc_template_ = new CMultiDocTemplate(3, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(ChildFrame),
                                          RUNTIME_CLASS(TestView));
    g_app.AddDocTemplate(doc_template_);
    main_ = new MainFrame;
    ASSERT_TRUE(main_->LoadFrame(2));
    // Set by hand, since no application start-up code runs in these tests.
    g_app.m_pMainWnd = main_;
    main_->ShowWindow(win16::SW_SHOW);
  }
  void TearDown() override {
    // Goes through g_app and not main_, because a test may have replaced the main window or closed
    // it; closing leaves the pointer null.
    if (g_app.m_pMainWnd != nullptr) g_app.m_pMainWnd->DestroyWindow();
    win16::MSG msg;
    // Throws away what is still queued without dispatching it, so no message for a destroyed
    // window reaches the next test.
    while (win16::PeekMessage(&msg, 0, 0, 0, win16::PM_REMOVE)) {
    }
    // The pointers are set to null as well as deleted: the next SetUp adds its template to g_app
    // again and must not find the old manager.
    delete g_app.m_pDocManager;
    g_app.m_pDocManager = nullptr;
    // Null unless a test loaded the profile settings, and deleting null does nothing.
    delete g_app.m_pRecentFileList;
    g_app.m_pRecentFileList = nullptr;
    WinTree::TearDown();
  }
  // Makes the document the way File New does and finds it through the window that became active.
  // Null means that no document window is active.
  TestDoc* NewDoc() {
    g_app.OnFileNew();
    CMDIChildWnd* child = main_->MDIGetActive();
    return child != nullptr ? static_cast<TestDoc*>(child->GetActiveDocument()) : nullptr;
  }
  int DocCount() {
    int n = 0;
    // The loop's step is GetNextDoc itself, which moves p on and sets it to null after the last
    // document. Documents of other templates are not counted.
    for (POSITION p = doc_template_->GetFirstDocPosition(); p != nullptr; doc_template_->GetNextDoc(p)) ++n;
    return n;
  }
  std::string Title(CWnd* wnd) {
    char text[128] = "";
    wnd->GetWindowText(text, sizeof text);
    return text;
  }
  // Opens the menu bar's pop-up as a person would and answers each item's
  // text with "*" for checked and "-" for greyed.
  std::vector<std::string> Popup(int position) {
    const HMENU bar = win16::GetMenu(main_->m_hWnd);
    const HMENU popup = win16::GetSubMenu(bar, position);
    // Must come before the items are read: the update handlers it sets off change texts and
    // states, and even the number of items when recent files replace their placeholder. The high
    // word 0 says that this is not the system menu.
    main_->SendMessage(win16::WM_INITMENUPOPUP, popup, win16::MAKELPARAM(static_cast<win16::WORD>(position), 0));
    std::vector<std::string> items;
    // A separator has no text and comes out as an empty string, so it keeps its place in the
    // expected lists.
    for (int i = 0; i < win16::GetMenuItemCount(popup); ++i) {
      char text[64] = "";
      win16::GetMenuString(popup, static_cast<UINT>(i), text, sizeof text, win16::MF_BYPOSITION);
      const int state = win16::GetMenuState(popup, static_cast<UINT>(i), win16::MF_BYPOSITION);
      items.push_back(std::string(text) + ((state & win16::MF_CHECKED) ? "*" : "") +
                      ((state & win16::MF_GRAYED) ? "-" : ""));
    }
    return items;
  }
  CMultiDocTemplate* doc_template_ = nullptr;
  MainFrame* main_ = nullptr;
};

// Sends each command to the main frame, as a menu would, and reads from the log who took it. Where
// two classes map the same command, exactly one entry may appear, since routing stops at the first
// taker.
TEST_F(Frames, CommandsGoViewDocumentChildMainApplication) {
  ASSERT_NE(NewDoc(), nullptr);
  struct Case {
    UINT command;
    const char* taker;  // "" when no one takes it
  };
  const Case kCases[] = {
      {kView, "view"}, {kDoc, "doc"},     {kChild, "child"}, {kMain, "main"},
      {kApp, "app"},   {kNobody, ""},     {kBoth, "view"},
  };
  for (const Case& c : kCases) {
    g_log.clear();
    main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(c.command), 0);
    EXPECT_EQ(g_log, c.taker[0] ? std::vector<std::string>{c.taker} : std::vector<std::string>{}) << c.command;
  }
  // Without a document window the frame and the application are left.
  main_->MDIGetActive()->MDIDestroy();
  ASSERT_EQ(main_->MDIGetActive(), nullptr);
  g_log.clear();
  // Five commands leave three entries: kView and kDoc find no one, kChild falls through to the
  // main frame's second handler, and kMain and kApp go where they went before.
  for (UINT command : {kView, kDoc, kChild, kMain, kApp})
    main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(command), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"main", "main", "app"}));
}

TEST_F(Frames, MenusAreUpdatedWhenTheyOpen) {
  ASSERT_NE(NewDoc(), nullptr);
  g_doc_enables_101 = false;
  // "Document-" is greyed by its update handler, "Nobody-" because nothing handles the command.
  // "Both" stays enabled without any update handler, as a command handler is enough.
  EXPECT_EQ(Popup(1), (std::vector<std::string>{"View here*", "Document-", "Child frame", "Main frame",
                                                "Application", "Nobody-", "", "Both"}));
  g_doc_enables_101 = true;
  // The second opening asks the handlers afresh; the grey state from the first does not stick.
  EXPECT_EQ(Popup(1)[1], "Document");
  // The window commands are there while a document window is.
  EXPECT_EQ(Popup(2)[1], "&Cascade");
}

TEST_F(Frames, AcceleratorsRunOnlyEnabledCommands) {
  TestDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  CView* view = main_->MDIGetActive()->GetActiveView();
  ASSERT_NE(view, nullptr);
  // Builds a control character and hands it straight to the application's translation step, with
  // the view as its target. 'R' is 0x52 and '@' is 0x40, so key('R') carries 0x12, which is
  // Ctrl+R.
  auto key = [&](char c) {
    win16::MSG msg;
    msg.hwnd = view->m_hWnd;
    msg.message = win16::WM_CHAR;
    msg.wParam = static_cast<win16::WPARAM>(c - '@');
    return g_app.PreTranslateMessage(&msg);
  };
  EXPECT_TRUE(key('R'));
  EXPECT_TRUE(key('D'));
  g_doc_enables_101 = false;
  EXPECT_TRUE(key('D'));  // the key is used up, but its command is disabled
  // Three keys went in and two commands came out; the disabled kDoc left no entry.
  EXPECT_EQ(g_log, (std::vector<std::string>{"view", "doc"}));
}

TEST_F(Frames, DocumentWindowsFromTheTemplate) {
  // The frame from resource 2: its title, menu and icon.
  EXPECT_EQ(Title(main_), "Frames");
  const win16::HICON icon = win16::LoadIcon(AfxGetInstanceHandle(), win16::MAKEINTRESOURCE(2));
  EXPECT_NE(icon, 0);
  EXPECT_EQ(win16::GetClassWord(main_->m_hWnd, win16::GCW_HICON), icon);
  // Kept for the end of the test, where the same handle must be back on the frame after the last
  // document window closes.
  const HMENU own_menu = win16::GetMenu(main_->m_hWnd);
  EXPECT_EQ(Popup(0), (std::vector<std::string>{"&New", "Recent File-", "", "E&xit"}));
  // File New is expected to run the whole chain: document, child frame and view are made, joined
  // to one another, and the view gets its first update.
  TestDoc* first = NewDoc();
  ASSERT_NE(first, nullptr);
  CMDIChildWnd* first_frame = main_->MDIGetActive();
  auto* view = static_cast<TestView*>(first_frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDocument(), first);
  EXPECT_EQ(view->initial_updates, 1);
  // The id is above 32767 and so does not fit a signed 16-bit number; the cast makes the constant
  // wrap the same way as the window's id.
  EXPECT_EQ(view->GetDlgCtrlID(), static_cast<int16_t>(AFX_IDW_PANE_FIRST));
  // While a document window is active the main frame shows the template's shared menu in place of
  // its own.
  EXPECT_EQ(win16::GetMenu(main_->m_hWnd), doc_template_->m_hMenuShared);
  EXPECT_EQ(Title(first_frame), "Doc1");
  TestDoc* second = NewDoc();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Title(main_->MDIGetActive()), "Doc2");
  EXPECT_EQ(DocCount(), 2);

  // New Window on the second document numbers its two frames.
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_WINDOW_NEW), 0);
  CMDIChildWnd* third_frame = main_->MDIGetActive();
  ASSERT_NE(third_frame, nullptr);
  // New Window adds a frame and a view to the document that was active, so the document count
  // stays at 2 while its title gains a window number.
  EXPECT_EQ(third_frame->GetActiveDocument(), second);
  EXPECT_EQ(Title(third_frame), "Doc2:2");
  EXPECT_EQ(DocCount(), 2);

  // Closing one of the two frames keeps the document; its last frame takes it.
  third_frame->SendMessage(win16::WM_CLOSE);
  EXPECT_EQ(DocCount(), 2);
  // With one frame left the ":2" kind of number is dropped again.
  EXPECT_EQ(Title(main_->MDIGetActive()), "Doc2");
  main_->MDIGetActive()->SendMessage(win16::WM_CLOSE);
  EXPECT_EQ(DocCount(), 1);
  first_frame->SendMessage(win16::WM_CLOSE);
  EXPECT_EQ(DocCount(), 0);
  // With no document window left the frame's own menu comes back, and the
  // window commands are greyed.
  EXPECT_EQ(win16::GetMenu(main_->m_hWnd), own_menu);
}

TEST_F(Frames, ClosingAModifiedDocumentAsksToSaveItUnderANewName) {
  TestDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  g_log.clear();
  // Unmodified: it closes without a question.
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_FILE_CLOSE), 0);
  EXPECT_EQ(DocCount(), 0);
  // No question shows as the absence of any message box line in the display's log.
  EXPECT_EQ(Slurp("win16.log").find("MessageBox"), std::string::npos);

  doc = NewDoc();
  doc->SetModifiedFlag();
  // Yes (the null display's answer), then the Save As box takes a name.
  auto type_name = [](const std::string& name) {
    // The keys are only queued here. The command that follows does not return until its Save As
    // box has closed, so they have to be waiting beforehand for the box's own message loop to
    // read.
    for (char c : name) {
      win16::PostKeyInput(static_cast<win16::WORD>(c), 0, true);
      win16::PostKeyInput(static_cast<win16::WORD>(c), 0, false);
    }
    // Return accepts the box; without it the box would wait on for input and the sent command
    // would not come back.
    win16::PostKeyInput(win16::VK_RETURN, 0x1C, true);
    win16::PostKeyInput(win16::VK_RETURN, 0x1C, false);
  };
  type_name("LOCKED");
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_FILE_CLOSE), 0);
  // 6 is IDYES, the answer that leads on to the save.
  EXPECT_NE(Slurp("win16.log").find("MessageBox Frames: Save changes to Doc2? -> 6"), std::string::npos)
      << Slurp("win16.log");
  // The save failed: the document stays, modified and untitled.
  ASSERT_EQ(g_log.size(), 1u);
  // The keys are letter codes pressed without Shift, so "LOCKED" arrives in lower case, and the
  // extension is added to the typed name.
  EXPECT_NE(g_log[0].find("locked.dc"), std::string::npos) << g_log[0];
  EXPECT_EQ(DocCount(), 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(std::string(doc->GetTitle()), "Doc2");
  // Saved under another name, it closes.
  type_name("NEW");
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_FILE_CLOSE), 0);
  EXPECT_EQ(DocCount(), 0);
  // The log was not cleared in between: entry 0 is the failed save and entry 1 the one that
  // worked.
  ASSERT_EQ(g_log.size(), 2u);
  // The leading backslash shows that the document is given a path with a directory, not just the
  // bare name that was typed.
  EXPECT_NE(g_log[1].find("\\new.dc"), std::string::npos) << g_log[1];

  doc = NewDoc();
  doc->SetModifiedFlag();

  // File Save of a document with a path saves there without a box.
  g_log.clear();
  // Giving the document a path also renames its window, to the file name without drive or
  // directory.
  doc->SetPathName("F:\\PAGE.DC");
  EXPECT_EQ(Title(main_->MDIGetActive()), "PAGE.DC");
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_FILE_SAVE), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"save F:\\PAGE.DC"}));
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(Frames, RecentFilesComeFromTheProfileAndOpenFromTheMenu) {
  // The profile has to exist before LoadStdProfileSettings runs, as that call is what reads the
  // list from it.
  MakeFile("WINDOWS/FRAMES.INI", "[Recent File List]\nFile1=F:\\A.DC\nFile2=F:\\MISSING.DC\n");
  g_app.LoadStdProfileSettings();
  // The greyed "Recent File" placeholder gives way to one numbered item for each file, in the
  // profile's order.
  EXPECT_EQ(Popup(0), (std::vector<std::string>{"&New", "&1 F:\\A.DC", "&2 F:\\MISSING.DC", "", "E&xit"}));
  // A file that no longer opens leaves the list and the profile.
  g_log.clear();
  // The commands count on from ID_FILE_MRU_FILE1, so adding 1 picks the second entry,
  // F:\MISSING.DC.
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_FILE_MRU_FILE1 + 1), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"open F:\\MISSING.DC"}));
  EXPECT_EQ(DocCount(), 0);
  // The profile is rewritten at once and not when the program ends, so the entry is already gone
  // from the file.
  EXPECT_EQ(Slurp("WINDOWS/FRAMES.INI").find("MISSING"), std::string::npos) << Slurp("WINDOWS/FRAMES.INI");
  // One that opens comes first; a second file goes before it.
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_FILE_MRU_FILE1), 0);
  EXPECT_EQ(DocCount(), 1);
  // Opened through the application rather than the menu; it joins the recent files all the same
  // and pushes A.DC to second place.
  ASSERT_NE(g_app.OpenDocumentFile("F:\\B.DC"), nullptr);
  EXPECT_EQ(DocCount(), 2);
  // Open already: no second document.
  EXPECT_NE(g_app.OpenDocumentFile("f:\\a.dc"), nullptr);
  // The path differs in case from the open one and still counts as the same file.
  EXPECT_EQ(DocCount(), 2);
  // Opening A.DC again while it was open has not moved it ahead of B.DC. The menu is now the
  // document template's, which has Close and no Exit.
  EXPECT_EQ(Popup(0), (std::vector<std::string>{"&New", "&Close", "&1 F:\\B.DC", "&2 F:\\A.DC"}));
  const std::string ini = Slurp("WINDOWS/FRAMES.INI");
  EXPECT_NE(ini.find("File1=F:\\B.DC"), std::string::npos) << ini;
  EXPECT_NE(ini.find("File2=F:\\A.DC"), std::string::npos) << ini;
  // Files dropped on a frame that accepts them open as documents.
  main_->DragAcceptFiles();
  // The middle file does not open and must not stop the one after it: two documents are open, two
  // are added, so four are expected.
  const char* dropped[] = {"F:\\C.DC", "F:\\MISSING.DC", "F:\\D.DC"};
  // Dropped on the view, although it is the main frame that accepts files, so the drop has to find
  // its way up to an accepting parent.
  ASSERT_TRUE(win16::PostDropFiles(main_->MDIGetActive()->GetActiveView()->m_hWnd, dropped, 3, win16::POINT{5, 5}));
  Pump();
  EXPECT_EQ(DocCount(), 4);
  // The files are opened in the order given, which leaves the last one active.
  EXPECT_EQ(std::string(main_->GetActiveDocument()->GetPathName()), "F:\\D.DC");
}

TEST_F(Frames, ASingleDocumentTemplateKeepsOneDocumentAndItsFrame) {
  // No main window yet: the template's frame becomes it.
  main_->DestroyWindow();
  g_app.m_pMainWnd = nullptr;
  // This takes the fixture's template away with the manager. From here on the test asks the single
  // template for its documents and must not use DocCount, which goes through doc_template_.
  delete g_app.m_pDocManager;
  g_app.m_pDocManager = nullptr;
  auto* single = new CSingleDocTemplate(3, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(CFrameWnd), RUNTIME_CLASS(TestView));
  g_app.AddDocTemplate(single);
  g_app.OnFileNew();
  // The application made this window itself, so its type is checked at run time; a missing or
  // unrelated window gives null and stops the test at the next line.
  auto* frame = dynamic_cast<CFrameWnd*>(g_app.m_pMainWnd);
  ASSERT_NE(frame, nullptr);
  CDocument* doc = frame->GetActiveDocument();
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(Title(frame), "Doc");  // the template string's first line is empty
  EXPECT_NE(win16::GetMenu(frame->m_hWnd), 0);
  // File New and File Open reuse them; a file that does not open leaves the
  // document as it was.
  g_log.clear();
  // File New must reuse the document object and its frame, and it writes nothing to the log, which
  // later holds just the two opens.
  g_app.OnFileNew();
  EXPECT_EQ(frame->GetActiveDocument(), doc);
  // The same pointer comes back: the file is loaded into the existing document.
  EXPECT_EQ(g_app.OpenDocumentFile("F:\\PAGE.DC"), doc);
  EXPECT_EQ(g_app.m_pMainWnd, frame);
  EXPECT_EQ(Title(frame), "PAGE.DC");
  // Null reports the failed open, not the loss of the document, which the frame still shows.
  EXPECT_EQ(g_app.OpenDocumentFile("F:\\MISSING.DC"), nullptr);
  EXPECT_EQ(frame->GetActiveDocument(), doc);
  EXPECT_EQ(g_log, (std::vector<std::string>{"open F:\\PAGE.DC", "open F:\\MISSING.DC"}));
  // Its frame closes the application's document and the frame itself.
  frame->SendMessage(win16::WM_CLOSE);
  // The pointer has to be null here, because TearDown destroys whatever window it names.
  EXPECT_EQ(g_app.m_pMainWnd, nullptr);
  EXPECT_EQ(single->GetFirstDocPosition(), nullptr);
}

TEST_F(Frames, IdleTimeLeavesAMaximisedDocumentWindowsTitleAlone) {
  ASSERT_NE(NewDoc(), nullptr);
  main_->MDIGetActive()->MDIMaximize();
  // Works off what maximising queued, so that the counts below start from a frame at rest.
  Pump();
  EXPECT_EQ(Title(main_), "Frames - [Doc1]");
  // Idle work that changes nothing sets no title and queues nothing, so the
  // program can wait.
  const int titles_set = main_->titles_set;
  g_app.OnIdle(0);
  win16::MSG msg;
  // Looks without removing anything. Had the idle pass posted a message, the main loop would wake
  // for it, go idle again and never come to wait.
  EXPECT_FALSE(win16::PeekMessage(&msg, 0, 0, 0, win16::PM_NOREMOVE)) << msg.message;
  // The count catches a title that was set anew to the same text, which the comparison of titles
  // cannot.
  EXPECT_EQ(main_->titles_set, titles_set);
  EXPECT_EQ(Title(main_), "Frames - [Doc1]");
}

TEST_F(Frames, WindowCommandsArrangeTheDocumentWindows) {
  ASSERT_NE(NewDoc(), nullptr);
  ASSERT_NE(NewDoc(), nullptr);
  RECT client;
  win16::GetClientRect(main_->m_hWndMDIClient, &client);
  // Gives a window's place and size as text such as "0,0 300x200". The corner is converted from
  // screen to MDI client coordinates, so the main frame's own place on the screen does not matter.
  auto place = [&](CWnd* wnd) {
    RECT r;
    wnd->GetWindowRect(&r);
    win16::POINT a{r.left, r.top};
    win16::ScreenToClient(main_->m_hWndMDIClient, &a);
    return std::to_string(a.x) + "," + std::to_string(a.y) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
  };
  CMDIChildWnd* active = main_->MDIGetActive();
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_WINDOW_TILE_HORZ), 0);
  // Two windows tiled horizontally lie one above the other: full width, half the height each, with
  // the active one on top. The client rectangle starts at 0,0, so right and bottom are its width
  // and height.
  EXPECT_EQ(place(active), "0,0 " + std::to_string(client.right) + "x" + std::to_string(client.bottom / 2));
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_WINDOW_CASCADE), 0);
  // Only the corner is compared, the four characters "0,0 ". In a cascade the active window lies
  // in front, stepped away from the corner.
  EXPECT_NE(place(active).substr(0, 4), "0,0 ");
}

// ----------------------------------------------------------------- scroll views

class ScrollTestView : public CScrollView {
 public:
  void OnDraw(win16::HDC) override {}
};

// Puts a scroll view straight into the main frame, without a document or template, so that its
// size is known: 200 by 100 pixels, less its scroll bars.
class ScrollViews : public Frames {
 protected:
  void SetUp() override {
    Frames::SetUp();
    view_ = new ScrollTestView;
    const RECT place{0, 0, 200, 100};
    ASSERT_TRUE(view_->Create(nullptr, nullptr, win16::WS_CHILD | win16::WS_VISIBLE, place, main_, 1));
  }
  ScrollTestView* view_ = nullptr;
};

TEST_F(ScrollViews, MappingModesAndPositions) {
  struct Case {
    // The sizes of total are in this mode's logical units, not pixels, though they are given as
    // positive numbers even where y runs upward.
    int16_t mode;
    CSize total;
    CPoint go_to;      // logical
    CPoint device;     // where the bars end up
    CPoint read_back;  // GetScrollPosition
  };
  // 96 dots per inch: a hundredth of an inch is 0.96 dots, a tenth of a
  // millimetre 0.378 dots; y runs upward in the fixed modes.
  const Case kCases[] = {
      {win16::MM_TEXT, {1000, 800}, CPoint(300, 250), CPoint(300, 250), CPoint(300, 250)},
      {win16::MM_LOENGLISH, {1000, 1000}, CPoint(100, -200), CPoint(96, 192), CPoint(100, -200)},
      {win16::MM_TEXT, {1000, 800}, CPoint(5000, 5000), CPoint(0, 0), CPoint(0, 0)},  // clamped below
  };
  for (const Case& c : kCases) {
    // The cases share one view, so each goes back to the origin first and cannot lean on the
    // position the last one left.
    view_->ScrollToPosition(CPoint(0, 0));
    view_->SetScrollSizes(c.mode, c.total);
    view_->ScrollToPosition(c.go_to);
    CPoint device = view_->GetDeviceScrollPosition();
    // The 5000 marks the clamped case. Its expected end depends on the width of the scroll bars,
    // so it is worked out from the client area, and the zeros in the table are not compared.
    if (c.go_to.x == 5000) {
      // Past the end: the last position, the document's end at the view's edge.
      RECT client;
      view_->GetClientRect(&client);
      // The client area is already without the bars: if it were 185 wide, the last position would
      // be 1000 - 185 = 815.
      EXPECT_EQ(device.x, c.total.cx - client.right);
      EXPECT_EQ(device.y, c.total.cy - client.bottom);
      continue;
    }
    // For MM_LOENGLISH, 100 hundredths of an inch give 96 dots, and y turns its sign: -200 becomes
    // 192 dots down.
    EXPECT_EQ(device.x, c.device.x) << c.mode;
    EXPECT_EQ(device.y, c.device.y) << c.mode;
    EXPECT_EQ(view_->GetScrollPosition().x, c.read_back.x) << c.mode;
    EXPECT_EQ(view_->GetScrollPosition().y, c.read_back.y) << c.mode;
    // A prepared context puts the scroll position at the window's corner.
    const win16::HDC dc = view_->GetDC();
    view_->OnPrepareDC(dc);
    win16::POINT p = c.go_to;
    // In the LOENGLISH case the point (100, -200) lies 96 dots right and 192 down; the origin that
    // OnPrepareDC sets takes exactly that away.
    win16::LPtoDP(dc, &p, 1);
    view_->ReleaseDC(dc);
    EXPECT_EQ(p.x, 0) << c.mode;
    EXPECT_EQ(p.y, 0) << c.mode;
  }
}

TEST_F(ScrollViews, BarsStepByLineAndPage) {
  // A page of 70 and a line of 7 are given for the vertical direction; the steps below follow from
  // them.
  view_->SetScrollSizes(win16::MM_TEXT, CSize{1000, 2000}, CSize{0, 70}, CSize{0, 7});
  EXPECT_TRUE(view_->GetStyle() & win16::WS_VSCROLL);
  EXPECT_TRUE(view_->GetStyle() & win16::WS_HSCROLL);
  // Sends what the scroll bar would send, the code in wParam and the thumb's position in the low
  // word of lParam, then answers where the view ended up.
  auto vscroll = [&](win16::WPARAM code, int16_t pos = 0) {
    view_->SendMessage(win16::WM_VSCROLL, code, win16::MAKELPARAM(static_cast<win16::WORD>(pos), 0));
    return view_->GetDeviceScrollPosition().y;
  };
  EXPECT_EQ(vscroll(win16::SB_LINEDOWN), 7);
  // The steps add up from one call to the next: 0 + 7 = 7, 7 + 70 = 77, 77 - 7 = 70. The thumb
  // position after that is absolute and replaces the sum.
  EXPECT_EQ(vscroll(win16::SB_PAGEDOWN), 77);
  EXPECT_EQ(vscroll(win16::SB_LINEUP), 70);
  EXPECT_EQ(vscroll(win16::SB_THUMBTRACK, 500), 500);
  EXPECT_EQ(vscroll(win16::SB_TOP), 0);
  // Already at the top, so another line up is held at 0 and does not go negative.
  EXPECT_EQ(vscroll(win16::SB_LINEUP), 0);
  RECT client;
  view_->GetClientRect(&client);
  EXPECT_EQ(vscroll(win16::SB_BOTTOM), 2000 - client.bottom);
  // The default steps: a tenth of the document a page, a tenth of that a line.
  view_->SetScrollSizes(win16::MM_TEXT, CSize{1000, 2000});
  EXPECT_EQ(vscroll(win16::SB_TOP), 0);
  EXPECT_EQ(vscroll(win16::SB_PAGEDOWN), 200);
  EXPECT_EQ(vscroll(win16::SB_LINEDOWN), 220);
  // A document smaller than the view needs no bars.
  view_->SetScrollSizes(win16::MM_TEXT, CSize{50, 50});
  EXPECT_FALSE(view_->GetStyle() & (win16::WS_VSCROLL | win16::WS_HSCROLL));
  // False tells the caller that nothing moved.
  EXPECT_FALSE(view_->OnScrollBy(CSize{0, 10}));
}

// ----------------------------------------------------------------- control bars

void Pump() { winfw_test::PumpQueued(g_app); }

class BarFrame : public MainFrame {
 public:
  // Runs while LoadFrame creates the window, so the bars are there before the frame is shown.
  // Returning -1 makes the creation fail, and LoadFrame with it.
  int OnCreate(win16::CREATESTRUCT* cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    // Tests name buttons by their place in this array, separator included: 0 is the view's button,
    // 1 the gap, 2 the document's button and 3 the one nobody handles.
    static const UINT kButtons[] = {kView, ID_SEPARATOR, kDoc, kNobody};
    // The leading separator is the pane that stretches and shows messages; the lock key panes
    // follow as 1, 2 and 3.
    static const UINT kPanes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    // Each step needs the one before it, so the chain stops at the first failure: the bar's
    // window, then its picture, then the buttons.
    if (!tool_bar.Create(this) || !tool_bar.LoadBitmap(2) || !tool_bar.SetButtons(kButtons, 4)) return -1;
    if (!status_bar.Create(this) || !status_bar.SetIndicators(kPanes, 4)) return -1;
    return 0;
  }
  void GetMessageString(UINT id, CString& message) const override {
    // Records which prompt was asked for, so a test can follow prompts that are replaced too
    // quickly to be read from the pane.
    g_log.push_back("prompt " + std::to_string(id));
    MainFrame::GetMessageString(id, message);
  }
  CToolBar tool_bar;
  CStatusBar status_bar;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BarFrame, MainFrame)
  ON_WM_CREATE()
END_MESSAGE_MAP()

class Bars : public Frames {
 protected:
  // Swaps the plain main frame of the base fixture for one with bars, after which the inherited
  // helpers work on it.
  void SetUp() override {
    Frames::SetUp();
    main_->DestroyWindow();
    bars_ = new BarFrame;
    // NewDoc and Popup go through main_, which would otherwise still point at the destroyed frame.
    main_ = bars_;
    ASSERT_TRUE(bars_->LoadFrame(2));
    g_app.m_pMainWnd = bars_;
    bars_->ShowWindow(win16::SW_SHOW);
    ASSERT_NE(NewDoc(), nullptr);
    // Button states are brought up to date at idle time, so one pass is needed before a test can
    // look at them.
    g_app.OnIdle(0);
  }
  RECT Item(CToolBar& bar, int i) {
    RECT r;
    bar.GetItemRect(i, &r);
    return r;
  }
  BarFrame* bars_ = nullptr;
};

TEST_F(Bars, TheFrameLaysOutBarsAboveAndBelowTheDocumentWindows) {
  RECT client, mdi, tool, status;
  bars_->GetClientRect(&client);
  win16::GetWindowRect(bars_->m_hWndMDIClient, &mdi);
  bars_->tool_bar.GetWindowRect(&tool);
  bars_->status_bar.GetWindowRect(&status);
  EXPECT_EQ(tool.bottom - tool.top, 28);
  // Window rectangles are in screen coordinates, so touching edges are equal numbers: the bar ends
  // where the document area starts.
  EXPECT_EQ(mdi.top, tool.bottom);
  EXPECT_EQ(mdi.bottom, status.top);
  EXPECT_EQ(status.right - status.left, client.right);
  // Show Toolbar, checked while shown, hides it and gives its room back.
  EXPECT_EQ(Popup(3)[0], "&Toolbar*");
  bars_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_VIEW_TOOLBAR), 0);
  EXPECT_FALSE(bars_->tool_bar.IsWindowVisible());
  EXPECT_EQ(Popup(3)[0], "&Toolbar");
  win16::GetWindowRect(bars_->m_hWndMDIClient, &mdi);
  // The tool rectangle was taken before the bar was hidden, so its top is where the freed room
  // begins.
  EXPECT_EQ(mdi.top, tool.top);
  bars_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_VIEW_STATUS_BAR), 0);
  win16::GetWindowRect(bars_->m_hWndMDIClient, &mdi);
  EXPECT_EQ(mdi.bottom, status.bottom);
}

TEST_F(Bars, ToolBarButtonsLeaveGapsShowTheirStatesAndSendTheirCommands) {
  CToolBar& bar = bars_->tool_bar;
  // 24 x 22 buttons from 6 pixels in, sharing an edge; a separator 8 wide.
  EXPECT_EQ(Item(bar, 0).left, 6);
  // 6 + 24 = 30.
  EXPECT_EQ(Item(bar, 0).right, 30);
  // Button 0 ends at 30; one shared pixel back gives 29, and the separator adds 8, so button 2
  // starts at 37.
  EXPECT_EQ(Item(bar, 2).left, 29 + 8);
  EXPECT_EQ(Item(bar, 3).left, Item(bar, 2).right - 1);
  EXPECT_FALSE(bar.GetButtonStyle(2) & TBBS_DISABLED);
  EXPECT_TRUE(bar.GetButtonStyle(3) & TBBS_DISABLED);  // no one handles it
  g_doc_enables_101 = false;
  // The flag alone changes nothing on the bar; the idle pass asks the update handler and greys the
  // button.
  g_app.OnIdle(0);
  EXPECT_TRUE(bar.GetButtonStyle(2) & TBBS_DISABLED);
  EXPECT_TRUE(bar.GetButtonStyle(0) & TBBS_CHECKED);  // the view's update handler checks it

  // Clicks the middle of a button and answers whether it looked pressed while the mouse was down.
  // The queue is pumped between press and release, as the state is gone after the release.
  auto click = [&](int index) {
    const RECT r = Item(bar, index);
    const int16_t x = static_cast<int16_t>((r.left + r.right) / 2), y = static_cast<int16_t>((r.top + r.bottom) / 2);
    win16::PostMouseInput(bar.m_hWnd, win16::WM_LBUTTONDOWN, x, y);
    Pump();
    const bool pressed = (bar.GetButtonStyle(index) & TBBS_PRESSED) != 0;
    win16::PostMouseInput(bar.m_hWnd, win16::WM_LBUTTONUP, x, y);
    Pump();
    return pressed;
  };
  g_log.clear();
  EXPECT_TRUE(click(0));
  EXPECT_FALSE(click(2));  // disabled: neither pressed nor sent
  EXPECT_EQ(g_log, (std::vector<std::string>{"view"}));
  // Let go outside the button: no command.
  const RECT r = Item(bar, 0);
  win16::PostMouseInput(bar.m_hWnd, win16::WM_LBUTTONDOWN, static_cast<int16_t>(r.left + 3), 10);
  // The move goes to the bar although the point is 40 pixels beyond the button, as for a mouse
  // held down and dragged away.
  win16::PostMouseInput(bar.m_hWnd, win16::WM_MOUSEMOVE, static_cast<int16_t>(r.right + 40), 10);
  win16::PostMouseInput(bar.m_hWnd, win16::WM_LBUTTONUP, static_cast<int16_t>(r.right + 40), 10);
  Pump();
  // The one entry is still the "view" from the first click; the log was not cleared since.
  EXPECT_EQ(g_log.size(), 1u);
  EXPECT_FALSE(bar.GetButtonStyle(0) & TBBS_PRESSED);
}

TEST_F(Bars, StatusBarPanesStretchShowPromptsAndTheLockKeys) {
  CStatusBar& bar = bars_->status_bar;
  RECT first, caps, num, scroll, client;
  bar.GetItemRect(0, &first);
  bar.GetItemRect(1, &caps);
  bar.GetItemRect(2, &num);
  bar.GetItemRect(3, &scroll);
  bar.GetClientRect(&client);
  EXPECT_EQ(std::string(bar.GetPaneText(0)), "Ready");
  EXPECT_EQ(std::string(bar.GetPaneText(1)), "CAP");
  EXPECT_LT(first.right, caps.left);
  EXPECT_LT(caps.right, num.left);
  EXPECT_LT(num.right, scroll.left);
  // The last pane reaches to within 8 pixels of the bar's right end, whatever the panes' widths
  // are.
  EXPECT_GT(scroll.right, client.right - 8);
  // A wider frame widens the first pane only.
  RECT frame;
  bars_->GetWindowRect(&frame);
  bars_->MoveWindow(0, 0, static_cast<int16_t>(frame.right - frame.left + 100), static_cast<int16_t>(frame.bottom - frame.top));
  RECT wider, caps_after;
  bar.GetItemRect(0, &wider);
  bar.GetItemRect(1, &caps_after);
  // The whole 100 pixels must go to the first pane; the others move right and keep their width.
  EXPECT_EQ(wider.right - first.right, 100);
  EXPECT_EQ(caps_after.right - caps_after.left, caps.right - caps.left);

  // The lock keys' panes follow the keys' lights at idle time.
  const bool caps_on = (win16::GetKeyState(0x14) & 1) != 0;
  g_app.OnIdle(0);
  // Compared with the key's state as it was found, which need not be off at the start. The pane is
  // enabled while the light is on.
  EXPECT_EQ((bar.GetPaneStyle(1) & SBPS_DISABLED) == 0, caps_on);
  win16::PostKeyInput(0x14, 0x3A, true);
  win16::PostKeyInput(0x14, 0x3A, false);
  // The key has to be taken from the queue before the idle pass, or the pane would still follow
  // the old state.
  Pump();
  g_app.OnIdle(0);
  EXPECT_EQ((bar.GetPaneStyle(1) & SBPS_DISABLED) == 0, !caps_on);

  // A menu item's prompt while it is selected, the idle message after.
  const HMENU bar_menu = win16::GetMenu(bars_->m_hWnd);
  // The item's id is in wParam; lParam holds the flags in its low word and the menu in its high
  // word.
  bars_->SendMessage(win16::WM_MENUSELECT, static_cast<win16::WPARAM>(kView), win16::MAKELPARAM(0, bar_menu));
  EXPECT_EQ(std::string(bar.GetPaneText(0)), "Routes to the view");
  bars_->SendMessage(win16::WM_MENUSELECT, static_cast<win16::WPARAM>(kDoc), win16::MAKELPARAM(0, bar_menu));
  EXPECT_EQ(std::string(bar.GetPaneText(0)), "Routes to the document");
  bars_->SendMessage(win16::WM_MENUSELECT, static_cast<win16::WPARAM>(ID_FILE_NEW), win16::MAKELPARAM(0, bar_menu));
  EXPECT_EQ(std::string(bar.GetPaneText(0)), "Create a new document");
  // Flags of 0xFFFF with no menu mean that the menu has closed, which brings the idle message
  // back.
  bars_->SendMessage(win16::WM_MENUSELECT, 0, win16::MAKELPARAM(0xFFFF, 0));
  EXPECT_EQ(std::string(bar.GetPaneText(0)), "Ready");
  // Walking a menu from the keyboard shows each item's prompt in turn.
  bars_->MDIGetActive()->GetActiveView()->SetFocus();
  g_log.clear();
  // F10 enters the menu bar, the first Down opens the File menu on New, the second moves on to
  // Close, and Escape leaves. The keys are queued together, so the menu's own loop finds them
  // waiting.
  for (win16::WORD key : {win16::WORD{win16::VK_F10}, win16::WORD{win16::VK_DOWN}, win16::WORD{win16::VK_DOWN},
                          win16::WORD{win16::VK_ESCAPE}}) {
    win16::PostKeyInput(key, 0, true);
    win16::PostKeyInput(key, 0, false);
  }
  Pump();
  // The numbers are ID_FILE_NEW, ID_FILE_CLOSE and the idle message, one for each thing shown,
  // with none asked for twice.
  EXPECT_EQ(g_log, (std::vector<std::string>{"prompt 57600", "prompt 57602", "prompt 57345"}));
  EXPECT_EQ(std::string(bar.GetPaneText(0)), "Ready");
  bars_->SetMessageText("Current zoom factor 90%");
  char text[64] = "";
  // The bar's window text is the text of its first pane.
  bar.GetWindowText(text, sizeof text);
  EXPECT_EQ(std::string(text), "Current zoom factor 90%");
}

// ----------------------------------------------------------------- splitter

class PaneView : public CScrollView {
  DECLARE_DYNCREATE(PaneView)
 public:
  // Sets a document far larger than a pane, so that there is something to scroll in both
  // directions. Each pane the splitter makes gets this call of its own.
  void OnInitialUpdate() override {
    ++initial_updates;
    SetScrollSizes(win16::MM_TEXT, CSize{2000, 2000});
  }
  int initial_updates = 0;
};
IMPLEMENT_DYNCREATE(PaneView, CScrollView)

class SplitFrame : public CMDIChildWnd {
  DECLARE_DYNCREATE(SplitFrame)
 public:
  // The splitter takes the place of the single view that the frame would otherwise make. The
  // context passes on the view class and the document for the panes, at most 2 by 2 and none
  // smaller than 10 by 10.
  BOOL OnCreateClient(win16::CREATESTRUCT*, CCreateContext* context) override {
    return splitter.Create(this, 2, 2, CSize{10, 10}, context);
  }
  CSplitterWnd splitter;
};
IMPLEMENT_DYNCREATE(SplitFrame, CMDIChildWnd)

class Splitters : public Frames {
 protected:
  void SetUp() override {
    Frames::SetUp();
    g_app.AddDocTemplate(new CMultiDocTemplate(4, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(SplitFrame),
                                               RUNTIME_CLASS(PaneView)));
    // File New makes the first template's document: open the second's.
    POSITION pos = g_app.GetFirstDocTemplatePosition();
    // The first call steps over the base fixture's template; the next one, below, answers the one
    // added here.
    g_app.GetNextDocTemplate(pos);
    doc_ = static_cast<TestDoc*>(g_app.GetNextDocTemplate(pos)->OpenDocumentFile(nullptr));
    ASSERT_NE(doc_, nullptr);
    frame_ = static_cast<SplitFrame*>(main_->MDIGetActive());
    // Maximised, so that the splitter has room for the drags, whose positions are fixed numbers of
    // pixels.
    frame_->MDIMaximize();
  }
  // Null where the splitter has no such pane at the moment.
  PaneView* Pane(int row, int col) { return static_cast<PaneView*>(frame_->splitter.GetPane(row, col)); }
  int Views() {
    int n = 0;
    for (POSITION p = doc_->GetFirstViewPosition(); p != nullptr; doc_->GetNextView(p)) ++n;
    return n;
  }
  // Coordinates are in the splitter's own client area. The release is at the same point as the
  // move, and the queue is worked off before returning, so the split or join is done when the
  // caller goes on.
  void Drag(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    const HWND h = frame_->splitter.m_hWnd;
    win16::PostMouseInput(h, win16::WM_LBUTTONDOWN, x0, y0);
    win16::PostMouseInput(h, win16::WM_MOUSEMOVE, x1, y1);
    win16::PostMouseInput(h, win16::WM_LBUTTONUP, x1, y1);
    Pump();
  }
  TestDoc* doc_ = nullptr;
  SplitFrame* frame_ = nullptr;
};

TEST_F(Splitters, TheFirstPaneIsTheContextsViewAndTheFrameRoutesToIt) {
  PaneView* first = Pane(0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetDlgCtrlID(), static_cast<int16_t>(AFX_IDW_PANE_FIRST));
  EXPECT_EQ(first->GetDocument(), doc_);
  EXPECT_EQ(first->initial_updates, 1);
  EXPECT_EQ(frame_->GetActiveView(), first);
  EXPECT_EQ(Title(frame_), "Split1");
  // Two rows are allowed, yet it starts with one; the others come from splitting.
  EXPECT_EQ(frame_->splitter.GetRowCount(), 1);
  // The shared bars are the splitter's controls: the window itself has no
  // scroll bars of its own beside them, its client area is the whole window.
  RECT window, client;
  frame_->splitter.GetWindowRect(&window);
  frame_->splitter.GetClientRect(&client);
  EXPECT_EQ(client.right, window.right - window.left);
  EXPECT_EQ(client.bottom, window.bottom - window.top);
}

TEST_F(Splitters, SplitBoxesSplitAndBarsDraggedPastTheMinimumJoin) {
  RECT client;
  frame_->splitter.GetClientRect(&client);
  const int16_t right = client.right, bottom = client.bottom;
  // The split boxes lie within the width of the scroll bars, so the drags below aim at half that
  // width in from the edge.
  const int16_t bar_w = win16::GetSystemMetrics(win16::SM_CXVSCROLL);
  const int16_t bar_h = win16::GetSystemMetrics(win16::SM_CYHSCROLL);
  // The row split box above the vertical bar, dragged down to 60.
  Drag(static_cast<int16_t>(right - bar_w / 2), 3, static_cast<int16_t>(right - bar_w / 2), 60);
  ASSERT_EQ(frame_->splitter.GetRowCount(), 2);
  PaneView* lower = Pane(1, 0);
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->GetDocument(), doc_);
  // A pane made by a split gets its first update like the view from the template, and without it
  // would have no scroll sizes.
  EXPECT_EQ(lower->initial_updates, 1);
  EXPECT_EQ(Views(), 2);
  EXPECT_EQ(Title(frame_), "Split1");  // one frame still
  RECT upper_rect, lower_rect;
  Pane(0, 0)->GetClientRect(&upper_rect);
  int cur = 0, min = 0;
  frame_->splitter.GetRowInfo(0, cur, min);
  // The upper row takes the height at which the mouse was let go.
  EXPECT_EQ(cur, 60);
  // The column split box left of the horizontal bar: four panes.
  Drag(3, static_cast<int16_t>(bottom - bar_h / 2), 120, static_cast<int16_t>(bottom - bar_h / 2));
  ASSERT_EQ(frame_->splitter.GetColumnCount(), 2);
  EXPECT_EQ(Views(), 4);
  EXPECT_FALSE(frame_->splitter.SplitRow(30));  // 2 x 2 at most
  // A click in a pane makes it the active one, which commands go to.
  win16::PostMouseInput(Pane(1, 1)->m_hWnd, win16::WM_LBUTTONDOWN, 5, 5);
  win16::PostMouseInput(Pane(1, 1)->m_hWnd, win16::WM_LBUTTONUP, 5, 5);
  Pump();
  EXPECT_EQ(frame_->GetActiveView(), Pane(1, 1));
  EXPECT_EQ(win16::GetFocus(), Pane(1, 1)->m_hWnd);

  // Panes of one row scroll together vertically, of one column horizontally.
  Pane(1, 1)->SendMessage(win16::WM_VSCROLL, win16::SB_LINEDOWN, 0);
  EXPECT_EQ(Pane(1, 0)->GetDeviceScrollPosition().y, Pane(1, 1)->GetDeviceScrollPosition().y);
  EXPECT_GT(Pane(1, 0)->GetDeviceScrollPosition().y, 0);
  EXPECT_EQ(Pane(0, 0)->GetDeviceScrollPosition().y, 0);
  // Only x changes; passing the current y keeps the vertical position, which is compared again
  // after the rows join.
  Pane(1, 1)->ScrollToPosition(CPoint(40, Pane(1, 1)->GetScrollPosition().y));
  EXPECT_EQ(Pane(0, 1)->GetDeviceScrollPosition().x, 40);
  EXPECT_EQ(Pane(1, 0)->GetDeviceScrollPosition().x, 0);

  // The row bar dragged to 4 from the top: below the minimum, the upper row
  // goes and the lower one (with its scroll position) takes its place.
  PaneView* kept = Pane(1, 1);
  // Makes a pane of the row about to vanish the active view, so that the join has to hand the
  // activity to a surviving pane.
  frame_->SetActiveView(Pane(0, 0));
  // The upper row is 60 high, so y = 62 lies on the bar below it; 4 is under the minimum of 10.
  Drag(20, 62, 20, 4);
  EXPECT_EQ(frame_->splitter.GetRowCount(), 1);
  EXPECT_EQ(Pane(0, 1), kept);
  EXPECT_EQ(Pane(1, 0), nullptr);
  EXPECT_EQ(Views(), 2);
  EXPECT_NE(frame_->GetActiveView(), nullptr);
  // The active view must be one the splitter still owns, not one that went with the row.
  EXPECT_EQ(frame_->GetActiveView()->GetParent(), &frame_->splitter);
  // Pane (0, 0) is now the former lower left one, which had been scrolled a line down.
  EXPECT_GT(Pane(0, 0)->GetDeviceScrollPosition().y, 0);
  // The column bar dragged to the right edge: the right column goes.
  Drag(122, 20, static_cast<int16_t>(right - bar_w - 2), 20);
  EXPECT_EQ(frame_->splitter.GetColumnCount(), 1);
  EXPECT_EQ(Views(), 1);
  // A split that would leave a pane under the minimum is refused.
  EXPECT_FALSE(frame_->splitter.SplitRow(5));
  // The refusal comes before any view is made, so the count stays at 1: 5 is below the minimum
  // height of 10.
  EXPECT_EQ(Views(), 1);
}

// ----------------------------------------------------------------- form views

class FormTestView : public CFormView {
  DECLARE_DYNCREATE(FormTestView)
 public:
  FormTestView() : CFormView(200) {}
  // Runs in both directions, filling the controls or reading them back, and stops at the first
  // entry that fails. The order therefore decides which control is blamed, and the length check
  // must follow the DDX_Text whose value it tests.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, 201, name_edit);
    DDX_Text(dx, 201, name);
    DDV_MaxChars(dx, name, 8);
    DDX_Text(dx, 202, count);
    DDX_Check(dx, 203, fine);
  }
  // Bound to control 201 by DDX_Control during the first exchange; until then it has no window.
  CWnd name_edit;
  // These initial values are what the controls show once the form is open.
  CString name = "abc";
  int count = 7;
  int fine = 1;
};
IMPLEMENT_DYNCREATE(FormTestView, CFormView)

class FormViews : public Frames {
 protected:
  void SetUp() override {
    Frames::SetUp();
    auto* forms = new CMultiDocTemplate(5, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(ChildFrame), RUNTIME_CLASS(FormTestView));
    g_app.AddDocTemplate(forms);
    // Opening without a path makes a new document, and its form becomes the active view that the
    // next line picks up.
    ASSERT_NE(forms->OpenDocumentFile(nullptr), nullptr);
    view_ = static_cast<FormTestView*>(main_->MDIGetActive()->GetActiveView());
    ASSERT_NE(view_, nullptr);
  }
  std::string Text(int id) {
    char text[64] = "";
    win16::GetWindowText(win16::GetDlgItem(view_->m_hWnd, static_cast<int16_t>(id)), text, sizeof text);
    return text;
  }
  void SetText(int id, const char* text) {
    win16::SetWindowText(win16::GetDlgItem(view_->m_hWnd, static_cast<int16_t>(id)), text);
  }
  HWND Item(int id) { return win16::GetDlgItem(view_->m_hWnd, static_cast<int16_t>(id)); }
  FormTestView* view_ = nullptr;
};

TEST_F(FormViews, TheControlsGetTheMembersAndGiveThemBackWhenTheyPass) {
  EXPECT_EQ(Text(201), "abc");
  EXPECT_EQ(Text(202), "7");
  EXPECT_EQ(win16::SendMessage(Item(203), win16::BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(view_->name_edit.m_hWnd, Item(201));
  // The permanent lookup finds the member itself and makes no temporary wrapper, so this proves
  // the control is really bound to it.
  EXPECT_EQ(CWnd::FromHandlePermanent(Item(201)), &view_->name_edit);

  struct Case {
    const char* name;
    const char* count;
    bool passes;
    int focus;            // the control a failure points at
    const char* message;  // what the box says
  };
  // "eight ch" is exactly 8 characters and passes the limit, so the next two rows reach the
  // number. 99999 has digits only but is more than 16 bits hold, and gets the same message as
  // "x12". Blanks around -12 are ignored, and an empty name is accepted.
  const Case kCases[] = {
      {"toolongname", "3", false, 201, "Please enter no more than 8 characters."},
      {"eight ch", "x12", false, 202, "Please enter an integer."},
      {"eight ch", "99999", false, 202, "Please enter an integer."},
      {"", " -12 ", true, 0, nullptr},
  };
  for (const Case& c : kCases) {
    SetText(201, c.name);
    SetText(202, c.count);
    // The log runs on through the test, so its length beforehand marks where this case's lines
    // begin.
    const std::string log_before = Slurp("win16.log");
    // The 1 asks for the direction from the controls to the members.
    EXPECT_EQ(view_->UpdateData(1) != 0, c.passes) << c.name << " " << c.count;
    const std::string told = Slurp("win16.log").substr(log_before.size());
    if (c.passes) {
      EXPECT_EQ(told.find("MessageBox"), std::string::npos) << told;
      EXPECT_EQ(std::string(view_->name), c.name);
      // A fixed number will do because a single row of the table passes.
      EXPECT_EQ(view_->count, -12);
    } else {
      EXPECT_NE(told.find(std::string("MessageBox Frames: ") + c.message), std::string::npos) << told;
      // The failed control gets the focus, so that the user can correct it at once.
      EXPECT_EQ(win16::GetFocus(), Item(c.focus)) << c.name << " " << c.count;
    }
  }
}

TEST_F(FormViews, TabMovesBetweenTheControlsAndTheyScrollWithTheForm) {
  view_->SetFocus();
  // The form does not keep the focus itself but gives it to its first control.
  EXPECT_EQ(win16::GetFocus(), Item(201));
  win16::MSG tab;
  tab.hwnd = Item(201);
  tab.message = win16::WM_KEYDOWN;
  tab.wParam = win16::VK_TAB;
  // True means that the key was used up as a dialog key and would not go on to the edit control.
  EXPECT_TRUE(g_app.PreTranslateMessage(&tab));
  EXPECT_EQ(win16::GetFocus(), Item(202));
  // A view smaller than the form scrolls it, controls and all.
  main_->MDIGetActive()->MoveWindow(0, 0, 120, 80);
  RECT before, after;
  win16::GetWindowRect(Item(203), &before);
  view_->SendMessage(win16::WM_VSCROLL, win16::SB_LINEDOWN, 0);
  const int moved = view_->GetDeviceScrollPosition().y;
  // Without this, a form that did not scroll would pass the last check as 0 == 0.
  ASSERT_GT(moved, 0);
  win16::GetWindowRect(Item(203), &after);
  // Scrolling down moves the control up on the screen, so the old top less the new one is the
  // distance.
  EXPECT_EQ(before.top - after.top, moved);
}

}  // namespace
