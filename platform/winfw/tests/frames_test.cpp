// Frames, views and templates on the null display: the order commands are
// routed in, update handlers on menus and before accelerators, document
// windows made from a template with their menus and titles, New Window and
// closing, window commands, and the scroll view's mapping and scrolling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win16/controls.h"
#include "platform/win16/gdi.h"
#include "platform/win16/menus.h"
#include "platform/win16/resources.h"
#include "platform/winfw/doc_template.h"
#include "platform/winfw/views.h"

WIN16_RESOURCE_SCRIPT(frames);

namespace {

using namespace winfw;
using win16::HMENU;
using win16::HWND;
using win16::RECT;

std::vector<std::string> g_log;
bool g_doc_enables_101 = true;

constexpr UINT kView = 100, kDoc = 101, kChild = 102, kMain = 103, kApp = 104, kNobody = 105, kBoth = 106;

class TestDoc : public CDocument {
  DECLARE_DYNCREATE(TestDoc)
 public:
  void OnDoc() { g_log.push_back("doc"); }
  void OnBoth() { g_log.push_back("doc"); }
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
  void OnUpdateView(CCmdUI* ui) {
    ui->SetCheck(1);
    ui->SetText("View here");
  }
  void OnInitialUpdate() override {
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
  void OnMain() { g_log.push_back("main"); }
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
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(kApp, OnApp)
  ON_COMMAND(kMain, OnMainToo)
END_MESSAGE_MAP()

TestApp g_app;

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    static const win16::HINSTANCE instance = win16::RegisterModule("FRAMES", win16_resources_frames);
    AfxWinInit(instance);
    g_log.clear();
    g_doc_enables_101 = true;
    doc_template_ = new CMultiDocTemplate(3, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(ChildFrame),
                                          RUNTIME_CLASS(TestView));
    g_app.AddDocTemplate(doc_template_);
    main_ = new MainFrame;
    ASSERT_TRUE(main_->LoadFrame(2));
    g_app.m_pMainWnd = main_;
    main_->ShowWindow(win16::SW_SHOW);
  }
  void TearDown() override {
    if (g_app.m_pMainWnd != nullptr) g_app.m_pMainWnd->DestroyWindow();
    win16::MSG msg;
    while (win16::PeekMessage(&msg, 0, 0, 0, win16::PM_REMOVE)) {
    }
    delete g_app.m_pDocManager;
    g_app.m_pDocManager = nullptr;
  }
  TestDoc* NewDoc() {
    g_app.OnFileNew();
    CMDIChildWnd* child = main_->MDIGetActive();
    return child != nullptr ? static_cast<TestDoc*>(child->GetActiveDocument()) : nullptr;
  }
  int DocCount() {
    int n = 0;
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
    main_->SendMessage(win16::WM_INITMENUPOPUP, popup, win16::MAKELPARAM(static_cast<win16::WORD>(position), 0));
    std::vector<std::string> items;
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
  for (UINT command : {kView, kDoc, kChild, kMain, kApp})
    main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(command), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"main", "main", "app"}));
}

TEST_F(Frames, MenusAreUpdatedWhenTheyOpen) {
  ASSERT_NE(NewDoc(), nullptr);
  g_doc_enables_101 = false;
  EXPECT_EQ(Popup(1), (std::vector<std::string>{"View here*", "Document-", "Child frame", "Main frame",
                                                "Application", "Nobody-", "", "Both"}));
  g_doc_enables_101 = true;
  EXPECT_EQ(Popup(1)[1], "Document");
  // The window commands are there while a document window is.
  EXPECT_EQ(Popup(2)[1], "&Cascade");
}

TEST_F(Frames, AcceleratorsRunOnlyEnabledCommands) {
  TestDoc* doc = NewDoc();
  ASSERT_NE(doc, nullptr);
  CView* view = main_->MDIGetActive()->GetActiveView();
  ASSERT_NE(view, nullptr);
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
  EXPECT_EQ(g_log, (std::vector<std::string>{"view", "doc"}));
}

TEST_F(Frames, DocumentWindowsFromTheTemplate) {
  const HMENU own_menu = win16::GetMenu(main_->m_hWnd);
  EXPECT_EQ(Popup(0), (std::vector<std::string>{"&New", "E&xit"}));
  TestDoc* first = NewDoc();
  ASSERT_NE(first, nullptr);
  CMDIChildWnd* first_frame = main_->MDIGetActive();
  auto* view = static_cast<TestView*>(first_frame->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDocument(), first);
  EXPECT_EQ(view->initial_updates, 1);
  EXPECT_EQ(view->GetDlgCtrlID(), static_cast<int16_t>(AFX_IDW_PANE_FIRST));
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
  EXPECT_EQ(third_frame->GetActiveDocument(), second);
  EXPECT_EQ(Title(third_frame), "Doc2:2");
  EXPECT_EQ(DocCount(), 2);

  // Closing one of the two frames keeps the document; its last frame takes it.
  third_frame->SendMessage(win16::WM_CLOSE);
  EXPECT_EQ(DocCount(), 2);
  EXPECT_EQ(Title(main_->MDIGetActive()), "Doc2");
  main_->MDIGetActive()->SendMessage(win16::WM_CLOSE);
  EXPECT_EQ(DocCount(), 1);
  first_frame->SendMessage(win16::WM_CLOSE);
  EXPECT_EQ(DocCount(), 0);
  // With no document window left the frame's own menu comes back, and the
  // window commands are greyed.
  EXPECT_EQ(win16::GetMenu(main_->m_hWnd), own_menu);
}

TEST_F(Frames, WindowCommandsArrangeTheDocumentWindows) {
  ASSERT_NE(NewDoc(), nullptr);
  ASSERT_NE(NewDoc(), nullptr);
  RECT client;
  win16::GetClientRect(main_->m_hWndMDIClient, &client);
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
  EXPECT_EQ(place(active), "0,0 " + std::to_string(client.right) + "x" + std::to_string(client.bottom / 2));
  main_->SendMessage(win16::WM_COMMAND, static_cast<win16::WPARAM>(ID_WINDOW_CASCADE), 0);
  EXPECT_NE(place(active).substr(0, 4), "0,0 ");
}

// ----------------------------------------------------------------- scroll views

class ScrollTestView : public CScrollView {
 public:
  void OnDraw(win16::HDC) override {}
};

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
    view_->ScrollToPosition(CPoint(0, 0));
    view_->SetScrollSizes(c.mode, c.total);
    view_->ScrollToPosition(c.go_to);
    CPoint device = view_->GetDeviceScrollPosition();
    if (c.go_to.x == 5000) {
      // Past the end: the last position, the document's end at the view's edge.
      RECT client;
      view_->GetClientRect(&client);
      EXPECT_EQ(device.x, c.total.cx - client.right);
      EXPECT_EQ(device.y, c.total.cy - client.bottom);
      continue;
    }
    EXPECT_EQ(device.x, c.device.x) << c.mode;
    EXPECT_EQ(device.y, c.device.y) << c.mode;
    EXPECT_EQ(view_->GetScrollPosition().x, c.read_back.x) << c.mode;
    EXPECT_EQ(view_->GetScrollPosition().y, c.read_back.y) << c.mode;
    // A prepared context puts the scroll position at the window's corner.
    const win16::HDC dc = view_->GetDC();
    view_->OnPrepareDC(dc);
    win16::POINT p = c.go_to;
    win16::LPtoDP(dc, &p, 1);
    view_->ReleaseDC(dc);
    EXPECT_EQ(p.x, 0) << c.mode;
    EXPECT_EQ(p.y, 0) << c.mode;
  }
}

TEST_F(ScrollViews, BarsStepByLineAndPage) {
  view_->SetScrollSizes(win16::MM_TEXT, CSize{1000, 2000}, CSize{0, 70}, CSize{0, 7});
  EXPECT_TRUE(view_->GetStyle() & win16::WS_VSCROLL);
  EXPECT_TRUE(view_->GetStyle() & win16::WS_HSCROLL);
  auto vscroll = [&](win16::WPARAM code, int16_t pos = 0) {
    view_->SendMessage(win16::WM_VSCROLL, code, win16::MAKELPARAM(static_cast<win16::WORD>(pos), 0));
    return view_->GetDeviceScrollPosition().y;
  };
  EXPECT_EQ(vscroll(win16::SB_LINEDOWN), 7);
  EXPECT_EQ(vscroll(win16::SB_PAGEDOWN), 77);
  EXPECT_EQ(vscroll(win16::SB_LINEUP), 70);
  EXPECT_EQ(vscroll(win16::SB_THUMBTRACK, 500), 500);
  EXPECT_EQ(vscroll(win16::SB_TOP), 0);
  EXPECT_EQ(vscroll(win16::SB_LINEUP), 0);
  RECT client;
  view_->GetClientRect(&client);
  EXPECT_EQ(vscroll(win16::SB_BOTTOM), 2000 - client.bottom);
  // A document smaller than the view needs no bars.
  view_->SetScrollSizes(win16::MM_TEXT, CSize{50, 50});
  EXPECT_FALSE(view_->GetStyle() & (win16::WS_VSCROLL | win16::WS_HSCROLL));
  EXPECT_FALSE(view_->OnScrollBy(CSize{0, 10}));
}

}  // namespace
