// The class library layer on the null display: message maps and their
// chaining, the handle map, subclassed controls, the pointer list, class
// names, and modal dialogs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win16/modules.h"
#include "platform/winfw/winfw.h"

namespace {

using namespace win16;
using namespace winfw;

std::vector<std::string> g_log;

class Base : public CWnd {
 public:
  void OnOne() { g_log.push_back("base one"); }
  void OnSize(UINT, int cx, int cy) {
    g_log.push_back("base size " + std::to_string(cx) + "x" + std::to_string(cy));
  }
  LRESULT OnOneMessage(WPARAM, LPARAM) {
    OnOne();
    return 11;
  }
  LRESULT OnThree(WPARAM, LPARAM) { return 33; }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Base, CWnd)
  ON_MESSAGE(WM_USER + 1, OnOneMessage)
  ON_MESSAGE(WM_USER + 3, OnThree)
  ON_WM_SIZE()
END_MESSAGE_MAP()

class Derived : public Base {
 public:
  int create_answer = 0;
  int nc_destroys = 0;
  void PostNcDestroy() override { ++nc_destroys; }

 private:
  int OnCreate(CREATESTRUCT* cs) {
    g_log.push_back(std::string("create ") + cs->lpszName);
    return create_answer;
  }
  LRESULT OnOne(WPARAM wparam, LPARAM) {
    g_log.push_back("derived one");
    return wparam;
  }
  void OnSeven() { g_log.push_back("command 7"); }
  void OnEditChange() { g_log.push_back("edit 8 changed"); }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Derived, Base)
  ON_WM_CREATE()
  ON_MESSAGE(WM_USER + 1, OnOne)
  ON_COMMAND(7, OnSeven)
  ON_EN_CHANGE(8, OnEditChange)
END_MESSAGE_MAP()

// An edit control routed through an object: it sees each character first.
class LoggingEdit : public CWnd {
  void OnChar(UINT ch, UINT, UINT) {
    g_log.push_back(std::string("char ") + static_cast<char>(ch));
    Default();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LoggingEdit, CWnd)
  ON_WM_CHAR()
END_MESSAGE_MAP()

class App : public CWinApp {
 public:
  App() : CWinApp("winfw test") {}
};
App theApp;

constexpr WORD kEdit = 10;
const DialogItem kItems[] = {
    {"edit", "", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER, 4, 4, 60, 12},
    {"button", "OK", IDOK, WS_VISIBLE | WS_TABSTOP, 4, 20, 30, 12},
};
const DialogTemplate kBox = {WS_POPUP | DS_MODALFRAME, 10, 10, 80, 40, "Box", kItems, 2};
const Resource kResources[] = {{RT_DIALOG, 77, &kBox, sizeof kBox}};

class Box : public CDialog {
 public:
  explicit Box(CWnd* parent) : CDialog(77, parent) {}
  bool parent_enabled_at_init = true;
  std::string text;

  BOOL OnInitDialog() override {
    parent_enabled_at_init = m_pParentWnd->IsWindowEnabled() != 0;
    g_log.push_back("init");
    return 1;
  }
  void OnOK() override {
    char buffer[32] = {};
    GetDlgItem(kEdit)->GetWindowText(buffer, sizeof buffer);
    text = buffer;
    CDialog::OnOK();
  }

 private:
  void OnEditChange() { g_log.push_back("box edit changed"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Box, CDialog)
  ON_EN_CHANGE(kEdit, OnEditChange)
END_MESSAGE_MAP()

// The owner of the box: what it does each time the box's queue runs empty.
class Owner : public CWnd {
 public:
  std::vector<std::function<void(HWND)>> idle_steps;
  size_t idles = 0;

 private:
  LRESULT OnEnterIdle(WPARAM, LPARAM box) {
    if (idles < idle_steps.size()) idle_steps[idles](static_cast<HWND>(box));
    ++idles;
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Owner, CWnd)
  ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
END_MESSAGE_MAP()

class WinFw : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const HINSTANCE instance = RegisterModule("WINFWTEST", nullptr, 0);
    RegisterResources(instance, kResources, 1);
    AfxWinInit(instance);
    theApp.InitInstance();
  }
  void SetUp() override { g_log.clear(); }
  const char* Class() { return AfxRegisterWndClass(0, 0, GetStockObject(WHITE_BRUSH)); }
};

TEST_F(WinFw, MessageMapsChainToTheBaseAndEndInTheDefaultProcedure) {
  Derived wnd;
  ASSERT_TRUE(wnd.CreateEx(0, Class(), "main", WS_VISIBLE, 0, 0, 100, 50, 0, 0));
  EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
  g_log.clear();
  EXPECT_EQ(wnd.SendMessage(WM_USER + 1, 5), 5);  // the derived entry hides the base's
  EXPECT_EQ(wnd.SendMessage(WM_USER + 3), 33);    // the base's entry, reached through the chain
  wnd.MoveWindow(0, 0, 120, 60);
  wnd.SendMessage(WM_COMMAND, 7, MAKELPARAM(0, 0));
  wnd.SendMessage(WM_COMMAND, 7, MAKELPARAM(0, 1));  // an accelerator's: the same command
  wnd.SendMessage(WM_COMMAND, 7, MAKELPARAM(wnd.m_hWnd, 5));  // a control's other notice: not mapped
  wnd.SendMessage(WM_COMMAND, 8, MAKELPARAM(0, EN_CHANGE));
  wnd.SetWindowText("by default");  // unmapped: the standard procedure keeps the text
  char text[32] = {};
  wnd.GetWindowText(text, sizeof text);
  EXPECT_EQ(std::string(text), "by default");
  EXPECT_EQ(g_log, (std::vector<std::string>{"derived one", "base size 120x60", "command 7",
                                             "command 7", "edit 8 changed"}));
}

TEST_F(WinFw, TheHandleMapTiesAnObjectToItsWindowUntilNcDestroy) {
  Derived wnd;
  ASSERT_TRUE(wnd.CreateEx(0, Class(), "tied", WS_VISIBLE, 0, 0, 200, 100, 0, 0));
  EXPECT_EQ(g_log.front(), "create tied");  // WM_CREATE reached the object
  const HWND hwnd = wnd.m_hWnd;
  // A standard control made through an object is subclassed: the object sees
  // its messages first and the control still does its work.
  LoggingEdit edit;
  ASSERT_TRUE(edit.Create("edit", "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 90, 30), &wnd, 8));
  edit.SendMessage(WM_CHAR, 'q');
  char text[8] = {};
  edit.GetWindowText(text, sizeof text);
  EXPECT_EQ(std::string(text), "q");
  EXPECT_EQ(g_log.back(), "edit 8 changed");  // the control's notification reached the parent
  EXPECT_EQ(g_log[g_log.size() - 2], "char q");
  // The deepest visible window under a screen point.
  EXPECT_EQ(CWnd::WindowFromPoint(CPoint(20, 20)), &edit);
  EXPECT_EQ(CWnd::WindowFromPoint(CPoint(150, 80)), &wnd);
  // A window of no object gets a temporary one, which never destroys it.
  const HWND foreign = CreateWindow("static", "", WS_CHILD | WS_VISIBLE, 100, 0, 20, 20, hwnd, 0, 0,
                                    nullptr);
  CWnd* temp = CWnd::FromHandle(foreign);
  ASSERT_NE(temp, nullptr);
  EXPECT_EQ(temp->m_hWnd, foreign);
  EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
  CWnd::DeleteTempMap();
  EXPECT_TRUE(IsWindow(foreign));
  win16::DestroyWindow(hwnd);
  EXPECT_EQ(wnd.m_hWnd, 0);
  EXPECT_EQ(edit.m_hWnd, 0);
  EXPECT_EQ(wnd.nc_destroys, 1);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
  // A WM_CREATE answering -1 fails the creation and leaves the object free.
  Derived refused;
  refused.create_answer = -1;
  EXPECT_FALSE(refused.CreateEx(0, Class(), "refused", 0, 0, 0, 10, 10, 0, 0));
  EXPECT_EQ(refused.m_hWnd, 0);
  // An object that goes first takes its window with it.
  const size_t windows = WindowCount();
  {
    Derived scoped;
    ASSERT_TRUE(scoped.CreateEx(0, Class(), "scoped", 0, 0, 0, 10, 10, 0, 0));
    EXPECT_EQ(WindowCount(), windows + 1);
  }
  EXPECT_EQ(WindowCount(), windows);
}

TEST_F(WinFw, ThePointerListKeepsOrderAcrossItsBlocks) {
  CPtrList list(3);
  int values[8];
  for (int i = 0; i < 8; ++i) list.AddTail(&values[i]);
  list.AddHead(&values[7]);
  const auto items = [&list, &values] {
    std::vector<int> out;
    for (POSITION p = list.GetHeadPosition(); p != nullptr;)
      out.push_back(static_cast<int>(static_cast<int*>(list.GetNext(p)) - values));
    return out;
  };
  EXPECT_EQ(items(), (std::vector<int>{7, 0, 1, 2, 3, 4, 5, 6, 7}));
  const POSITION second_seven = list.Find(&values[7], list.GetHeadPosition());
  ASSERT_NE(second_seven, nullptr);
  list.RemoveAt(second_seven);
  list.RemoveAt(list.Find(&values[3]));
  list.InsertBefore(list.FindIndex(1), &values[5]);
  list.InsertAfter(list.GetTailPosition(), &values[1]);
  EXPECT_EQ(items(), (std::vector<int>{7, 5, 0, 1, 2, 4, 5, 6, 1}));
  EXPECT_EQ(list.GetCount(), 9);
  EXPECT_EQ(list.RemoveHead(), &values[7]);
  EXPECT_EQ(list.RemoveTail(), &values[1]);
  EXPECT_EQ(list.Find(&values[3]), nullptr);
  EXPECT_EQ(list.FindIndex(7), nullptr);
  list.RemoveAll();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(list.GetHeadPosition(), nullptr);
  list.AddHead(&values[2]);  // freed nodes are used again
  EXPECT_EQ(list.GetHead(), &values[2]);
  EXPECT_EQ(list.GetTail(), &values[2]);
}

TEST_F(WinFw, ClassesAreRegisteredOnceUnderGeneratedNames) {
  const char* a = AfxRegisterWndClass(0x0008, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)),
                                      GetStockObject(LTGRAY_BRUSH));
  const char* b = AfxRegisterWndClass(0x0008, LoadCursor(0, MAKEINTRESOURCE(IDC_ARROW)),
                                      GetStockObject(LTGRAY_BRUSH));
  const char* c = AfxRegisterWndClass(0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_NE(std::string(a), std::string(c));
  WNDCLASS wc;
  ASSERT_TRUE(GetClassInfo(AfxGetInstanceHandle(), a, &wc));
  EXPECT_EQ(wc.style, 0x0008);
  EXPECT_EQ(wc.hbrBackground, GetStockObject(LTGRAY_BRUSH));
  EXPECT_EQ(wc.lpfnWndProc, AfxWndProc);
}

TEST_F(WinFw, AModalBoxRunsUntilOkOrUntilItsWindowIsDestroyed) {
  Owner owner;
  ASSERT_TRUE(owner.CreateEx(0, Class(), "owner", WS_VISIBLE, 0, 0, 300, 200, 0, 0));
  Box box(&owner);
  // The first time the box waits, type "x" and Enter into it.
  owner.idle_steps.push_back([](HWND) {
    PostKeyInput('X', 0x2D, true);
    PostKeyInput('X', 0x2D, false);
    PostKeyInput(VK_RETURN, 0x1C, true);
    PostKeyInput(VK_RETURN, 0x1C, false);
  });
  EXPECT_EQ(box.DoModal(), IDOK);
  EXPECT_EQ(box.text, "x");
  EXPECT_FALSE(box.parent_enabled_at_init);
  EXPECT_TRUE(owner.IsWindowEnabled());
  EXPECT_EQ(box.m_hWnd, 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"init", "box edit changed"}));
  // Destroyed from outside, the box ends without a result.
  Box other(&owner);
  owner.idles = 0;
  owner.idle_steps = {[](HWND hwnd) { win16::DestroyWindow(hwnd); }};
  EXPECT_EQ(other.DoModal(), -1);
  EXPECT_EQ(other.m_hWnd, 0);
  EXPECT_TRUE(owner.IsWindowEnabled());
  // A box whose template the module lacks does not open.
  CDialog missing(78, &owner);
  EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(WinFw, TheApplicationKnowsItsInstanceAndDialogColours) {
  EXPECT_EQ(AfxGetApp(), &theApp);
  EXPECT_NE(AfxGetInstanceHandle(), 0);
  theApp.SetDialogBkColor();
  EXPECT_EQ(theApp.m_dialogBkColor, RGB(192, 192, 192));
  EXPECT_EQ(theApp.m_dialogTextColor, RGB(0, 0, 0));
}

}  // namespace
