// MDI frames and children, and minimising, maximising and restoring any
// window: tiling both ways, cascading, the window menu, the maximised child
// and the frame's title, icons and their rows, keyboard shortcuts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win16/mdi.h"
#include "platform/win16/menus.h"
#include "platform/win16/placement.h"
#include "platform/win16/user.h"

namespace {

using namespace win16;

// Drives window placement through real messages and compares the resulting rectangles, menu items,
// titles and handles with literal values. The fixture builds a frame with an MDI client inside it,
// and the tests make children there, send a command to the client, frame or child, and read the
// state back. The window procedures log size and activation messages into globals before passing
// them to the default procedures, so a test can check what a child was told as well as where it
// ended up. Those globals outlive a test, so they are cleared before use.
constexpr UINT kFirstChild = 100;
HWND g_client = 0;
std::vector<std::pair<HWND, WPARAM>> g_sizes;      // WM_SIZE types the children got
std::vector<std::pair<HWND, LPARAM>> g_activated;  // WM_MDIACTIVATE with TRUE

// The default frame procedure needs the client's handle, which does not exist while the frame
// itself is being created. It therefore reads the global at call time and passes 0 until SetUp has
// stored the handle.
LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefFrameProc(hwnd, g_client, message, wparam, lparam);
}

// A nonzero wparam marks the child gaining activation, so the message sent to the one losing it is
// not logged. The lparam is kept whole because it names both children.
LRESULT ChildProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIZE) g_sizes.push_back({hwnd, wparam});
  if (message == WM_MDIACTIVATE && wparam) g_activated.push_back({hwnd, lparam});
  return DefMDIChildProc(hwnd, message, wparam, lparam);
}

LRESULT TopProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SIZE) g_sizes.push_back({hwnd, wparam});
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// Window classes last for the whole process while SetUp runs for each fixture test, so the static
// flag stops a second registration under the same names.
void Register() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASS wc;
  wc.lpfnWndProc = FrameProc;
  wc.lpszClassName = "MDITESTFRAME";
  RegisterClass(&wc);
  wc.lpfnWndProc = ChildProc;
  wc.lpszClassName = "MDITESTCHILD";
  RegisterClass(&wc);
  wc.lpfnWndProc = TopProc;
  wc.lpszClassName = "MDITESTTOP";
  RegisterClass(&wc);
}

// GetWindowRect answers in screen coordinates, so both corners are converted. The result does not
// depend on where the frame or client lies on the screen.
RECT PlaceIn(HWND hwnd, HWND parent) {
  RECT r;
  GetWindowRect(hwnd, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(parent, &a);
  ScreenToClient(parent, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

class Mdi : public ::testing::Test {
 protected:
  void SetUp() override {
    Register();
    g_sizes.clear();
    g_activated.clear();
    menu_ = CreateMenu();
    window_menu_ = CreatePopupMenu();
    AppendMenu(window_menu_, MF_STRING, 57650, "&Cascade");
    AppendMenu(window_menu_, MF_STRING, 57651, "&Tile");
    AppendMenu(menu_, MF_POPUP, window_menu_, "&Window");
    frame_ = CreateWindow("MDITESTFRAME", "Editor", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, 0, menu_, 0, nullptr);
    CLIENTCREATESTRUCT ccs;
    ccs.hWindowMenu = window_menu_;
    ccs.idFirstChild = kFirstChild;
    // The client's size is given outright as 600 x 400 rather than taken from the 640 x 480 frame;
    // the expected tile, cascade and icon positions all follow from it. The handle must be in
    // g_client before the frame is shown, so that the messages of showing it reach the client.
    g_client = client_ = CreateWindow("MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 600, 400, frame_, 0, 0, &ccs);
    ShowWindow(frame_, SW_SHOW);
  }
  // Destroying the frame must take the client with it, which the last check confirms. The global
  // is reset afterwards, so messages sent during destruction still carry the client's handle.
  void TearDown() override {
    DestroyWindow(frame_);
    g_client = 0;
    EXPECT_FALSE(IsWindow(client_));
  }
  // Position and size are left to the client, so tests compare places only after a command has set
  // them, or against a place saved earlier. The structure can live on the stack because
  // SendMessage returns after the child is made.
  HWND Child(const char* title) {
    MDICREATESTRUCT mcs;
    mcs.szClass = "MDITESTCHILD";
    mcs.szTitle = title;
    mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
    return static_cast<HWND>(SendMessage(client_, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
  }
  // The answer packs two values: the active child in the low word and 1 in the high word when it
  // is maximised. Without LOWORD a maximised child would not compare equal to its handle.
  HWND Active() { return LOWORD(SendMessage(client_, WM_MDIGETACTIVE, 0, 0)); }
  // A checked item gets a trailing asterisk. A separator has no text and comes out as an empty
  // string, which is how the expected lists show it.
  std::vector<std::string> Items() {
    std::vector<std::string> out;
    for (int i = 0; i < GetMenuItemCount(window_menu_); ++i) {
      char text[64] = "";
      GetMenuString(window_menu_, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
      const bool checked = (GetMenuState(window_menu_, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0;
      out.push_back(std::string(text) + (checked ? "*" : ""));
    }
    return out;
  }
  HMENU menu_ = 0, window_menu_ = 0;
  HWND frame_ = 0, client_ = 0;
};

TEST_F(Mdi, TilesBothWays) {
  // The client's area is 600 x 400; the top child (the active one) first.
  struct Case {
    int children;
    WPARAM how;
    std::vector<std::string> places;
  };
  // Where the division leaves a remainder, the last pane takes it: three rows of 400 end at 133,
  // 266 and 400, so the third is 134 high. Vertical tiling fills column by column, horizontal row
  // by row, which is why the two five-child cases differ in order as well as in shape.
  const Case kCases[] = {
      {2, MDITILE_VERTICAL, {"0,0,300,400", "300,0,600,400"}},
      {2, MDITILE_HORIZONTAL, {"0,0,600,200", "0,200,600,400"}},
      {3, MDITILE_VERTICAL, {"0,0,200,400", "200,0,400,400", "400,0,600,400"}},
      {3, MDITILE_HORIZONTAL, {"0,0,600,133", "0,133,600,266", "0,266,600,400"}},
      // Five: two lines of two, and the last line takes three.
      {5, MDITILE_VERTICAL, {"0,0,300,200", "0,200,300,400", "300,0,600,133", "300,133,600,266", "300,266,600,400"}},
      {5, MDITILE_HORIZONTAL, {"0,0,300,200", "300,0,600,200", "0,200,200,400", "200,200,400,400", "400,200,600,400"}},
  };
  for (const Case& c : kCases) {
    std::vector<HWND> kids;
    for (int i = 0; i < c.children; ++i) kids.push_back(Child(("Page " + std::to_string(i + 1)).c_str()));
    ASSERT_EQ(Active(), kids.back());
    EXPECT_TRUE(SendMessage(client_, WM_MDITILE, c.how, 0));
    std::vector<std::string> places;
    // Walks the children from the top of the stacking order down, so the first place belongs to
    // the child made last, which the assertion above showed to be active.
    for (HWND w = GetWindow(client_, GW_CHILD); w != 0; w = GetWindow(w, GW_HWNDNEXT)) places.push_back(Text(PlaceIn(w, client_)));
    EXPECT_EQ(places, c.places) << c.children << " children, how " << c.how;
    // Children left over from one case would be tiled along with those of the next.
    for (HWND w : kids) SendMessage(client_, WM_MDIDESTROY, w, 0);
  }
}

TEST_F(Mdi, TilingLeavesTheIconsRowFreeAndSkipsIcons) {
  const HWND a = Child("A"), b = Child("B"), icon = Child("C");
  ShowWindow(icon, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(icon));
  SendMessage(client_, WM_MDITILE, MDITILE_HORIZONTAL, 0);
  // The icons' row takes 72 of the 400 pixels, so two children share 328 and get 164 each. B lies
  // above A and takes the upper half.
  EXPECT_EQ(Text(PlaceIn(b, client_)), "0,0,600,164");
  EXPECT_EQ(Text(PlaceIn(a, client_)), "0,164,600,328");
  // The icon sits in the first slot of the bottom row.
  EXPECT_EQ(Text(PlaceIn(icon, client_)), "21,332,53,364");
  SendMessage(client_, WM_MDIRESTORE, icon, 0);
  EXPECT_FALSE(IsIconic(icon));
}

TEST_F(Mdi, CascadesWithTheActiveChildOnTop) {
  const HWND a = Child("A"), b = Child("B"), c = Child("C");
  SendMessage(client_, WM_MDIACTIVATE, b, 0);
  ASSERT_EQ(Active(), b);
  SendMessage(client_, WM_MDICASCADE, 0, 0);
  // One caption and frame (24 pixels) a step; the active one last and on top.
  EXPECT_EQ(GetWindow(client_, GW_CHILD), b);
  // Three children need two steps, 2 x 24 = 48, so each is 600 - 48 = 552 wide and 400 - 48 = 352
  // high, and the last one ends exactly at the client's corner.
  EXPECT_EQ(Text(PlaceIn(b, client_)), "48,48,600,400");
  const RECT ra = PlaceIn(a, client_), rc = PlaceIn(c, client_);
  EXPECT_EQ(ra.right - ra.left, 552);
  EXPECT_EQ(rc.bottom - rc.top, 352);
  // Leaves open which of the two inactive children comes first; one must be at 0 and the other at
  // 24.
  EXPECT_EQ(std::min(ra.left, rc.left), 0);
  EXPECT_EQ(std::max(ra.left, rc.left), 24);
}

TEST_F(Mdi, WindowMenuListsTheChildrenAndItsCommandsActivateThem) {
  const HWND a = Child("Fax cover"), b = Child("Letter"), c = Child("Memo");
  EXPECT_EQ(Items(), (std::vector<std::string>{"&Cascade", "&Tile", "", "&1 Fax cover", "&2 Letter", "&3 Memo*"}));
  // Children are numbered from kFirstChild in the order of the list, so this id means the first
  // one. The command goes to the frame, whose default procedure hands it on to the client.
  SendMessage(frame_, WM_COMMAND, kFirstChild, 0);
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(GetFocus(), a);
  ASSERT_FALSE(g_activated.empty());
  // The low word is the child gaining activation, the high word the one losing it.
  EXPECT_EQ(g_activated.back().second, MAKELPARAM(a, c));
  // A child's title change and a child's end renumber the list.
  SetWindowText(b, "Letter to Anna");
  SendMessage(client_, WM_MDIDESTROY, a, 0);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(Items(), (std::vector<std::string>{"&Cascade", "&Tile", "", "&1 Letter to Anna", "&2 Memo*"}));
  // The second child had id 101 and moves down to 100 once the first is gone, so a child's id must
  // not be kept across a destruction.
  EXPECT_EQ(GetDlgCtrlID(b), static_cast<int16_t>(kFirstChild));
  // WM_MDINEXT goes round; WM_CLOSE of a child ends it through the client.
  SendMessage(client_, WM_MDINEXT, 0, 0);
  EXPECT_EQ(Active(), b);
  SendMessage(b, WM_CLOSE, 0, 0);
  SendMessage(c, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(Active(), 0);
  // The separator goes with the last child, leaving the menu as SetUp built it.
  EXPECT_EQ(Items(), (std::vector<std::string>{"&Cascade", "&Tile"}));
}

TEST_F(Mdi, AMaximisedChildFillsTheClientNamesTheFrameAndPassesToTheNextActive) {
  const HWND a = Child("One"), b = Child("Two");
  // Saved before maximising, to show later that the child returns to exactly this place.
  const RECT before = PlaceIn(b, client_);
  g_sizes.clear();
  SendMessage(client_, WM_MDIMAXIMIZE, b, 0);
  EXPECT_TRUE(IsZoomed(b));
  EXPECT_EQ(SendMessage(client_, WM_MDIGETACTIVE, 0, 0), MAKELPARAM(b, 1));
  ASSERT_FALSE(g_sizes.empty());
  EXPECT_EQ(g_sizes.back(), (std::pair<HWND, WPARAM>{b, SIZE_MAXIMIZED}));
  // Its client area is the MDI client's; the frame and caption lie outside.
  RECT inside;
  GetClientRect(b, &inside);
  EXPECT_EQ(Text(inside), "0,0,600,400");
  POINT origin{0, 0};
  ClientToScreen(b, &origin);
  POINT client_origin{0, 0};
  ClientToScreen(client_, &client_origin);
  EXPECT_EQ(origin.x, client_origin.x);
  EXPECT_EQ(origin.y, client_origin.y);
  char title[80];
  GetWindowText(frame_, title, sizeof title);
  EXPECT_STREQ(title, "Editor - [Two]");
  // Activating the other child maximises it and restores the first.
  SendMessage(client_, WM_MDIACTIVATE, a, 0);
  EXPECT_TRUE(IsZoomed(a));
  EXPECT_FALSE(IsZoomed(b));
  EXPECT_EQ(Text(PlaceIn(b, client_)), Text(before));
  GetWindowText(frame_, title, sizeof title);
  EXPECT_STREQ(title, "Editor - [One]");
  // A child made now is maximised too.
  const HWND c = Child("Three");
  EXPECT_TRUE(IsZoomed(c));
  EXPECT_FALSE(IsZoomed(a));
  // The maximised child's system menu and restore button on the frame's bar;
  // its commands reach the child.
  ASSERT_EQ(GetMenuItemCount(menu_), 3);
  const HMENU system = GetSubMenu(menu_, 0);
  ASSERT_NE(system, 0);
  EXPECT_EQ(GetMenuItemID(menu_, 2), static_cast<int>(SC_RESTORE));
  EXPECT_EQ(GetSubMenu(menu_, 1), window_menu_);
  MSG m;
  // The close command is chosen on the frame's bar but must end the child, not the frame. The
  // queue is drained before the result is checked.
  EXPECT_TRUE(ChooseMenuCommand(frame_, SC_CLOSE));
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_FALSE(IsWindow(c));
  EXPECT_TRUE(IsZoomed(Active()));  // the next one takes the maximised state
  EXPECT_TRUE(ChooseMenuCommand(frame_, SC_RESTORE));
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_FALSE(IsZoomed(Active()));
  EXPECT_EQ(GetMenuItemCount(menu_), 1);
  GetWindowText(frame_, title, sizeof title);
  EXPECT_STREQ(title, "Editor");
}

TEST_F(Mdi, ANewMenuTakesTheChildrensItemsWithIt) {
  Child("Cover");
  const HMENU doc_menu = CreateMenu(), doc_window = CreatePopupMenu();
  AppendMenu(doc_window, MF_STRING, 57648, "&New Window");
  AppendMenu(doc_menu, MF_POPUP, doc_window, "&Window");
  // The low word is the new frame menu, the high word the popup that receives the list of
  // children; the answer is the menu replaced. The new popup then holds its own item, a separator
  // and one child, three in all.
  EXPECT_EQ(SendMessage(client_, WM_MDISETMENU, 1, MAKELPARAM(doc_menu, doc_window)), menu_);
  EXPECT_EQ(GetMenu(frame_), doc_menu);
  EXPECT_EQ(Items(), (std::vector<std::string>{"&Cascade", "&Tile"}));
  EXPECT_EQ(GetMenuItemCount(doc_window), 3);
  char text[32] = "";
  GetMenuString(doc_window, 2, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&1 Cover");
  // Back to the first menu, as when the last document closes.
  EXPECT_EQ(SendMessage(client_, WM_MDISETMENU, 1, MAKELPARAM(menu_, window_menu_)), doc_menu);
  EXPECT_EQ(GetMenuItemCount(doc_window), 1);
  // Destroyed here because the frame no longer holds it; this must come after the first menu is
  // put back.
  DestroyMenu(doc_menu);
}

TEST_F(Mdi, APressInsideAChildsViewActivatesIt) {
  const HWND a = Child("A");
  Child("B");
  // The view's own procedure does nothing about activation, so the press has to activate the
  // enclosing child through the default handling.
  const HWND view = CreateWindow("MDITESTTOP", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, a, 0, 0, nullptr);
  ASSERT_NE(Active(), a);
  PostMouseInput(view, WM_LBUTTONDOWN, 5, 5);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(Active(), a);
  EXPECT_EQ(GetWindow(client_, GW_CHILD), a);
}

TEST_F(Mdi, CtrlF4ClosesAndCtrlF6MovesOn) {
  const HWND a = Child("A"), b = Child("B");
  uint8_t keys[256] = {};
  // The high bit means the key is down. The messages carry just F6 or F4, so Ctrl has to come from
  // the keyboard state.
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  MSG f6{b, WM_KEYDOWN, 0x75, 0, 0, {}};
  EXPECT_TRUE(TranslateMDISysAccel(client_, &f6));
  EXPECT_EQ(Active(), a);
  MSG f4{a, WM_KEYDOWN, 0x73, 0, 0, {}};
  EXPECT_TRUE(TranslateMDISysAccel(client_, &f4));
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(Active(), b);
  // Releasing Ctrl shows that the same F6 message is then left untranslated, and keeps the key
  // from staying down for later tests.
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  EXPECT_FALSE(TranslateMDISysAccel(client_, &f6));
}

TEST(Placement, TopLevelWindowsMaximiseMinimiseAndRestore) {
  Register();
  g_sizes.clear();
  const HWND w = CreateWindow("MDITESTTOP", "Top", WS_OVERLAPPEDWINDOW, 50, 40, 300, 200, 0, 0, 0, nullptr);
  ShowWindow(w, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_TRUE(IsZoomed(w));
  RECT r;
  GetWindowRect(w, &r);
  // The screen is 640 x 480 and the border 4 pixels wide, so the window overhangs by 4 on each
  // side.
  EXPECT_EQ(Text(r), "-4,-4,644,484");  // the sizing borders off the screen
  EXPECT_EQ(g_sizes.back(), (std::pair<HWND, WPARAM>{w, SIZE_MAXIMIZED}));
  // Minimised from maximised, it comes back maximised; restored from there,
  // it comes back to where it was made.
  SendMessage(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(w));
  EXPECT_FALSE(IsZoomed(w));
  GetWindowRect(w, &r);
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXICON));
  EXPECT_EQ(r.bottom, 480 - kIconSlotHeight + 4 + 32);
  EXPECT_EQ(g_sizes.back(), (std::pair<HWND, WPARAM>{w, SIZE_MINIMIZED}));
  WINDOWPLACEMENT wp;
  ASSERT_TRUE(GetWindowPlacement(w, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
  // The normal place survives both maximising and minimising: 50 + 300 = 350 and 40 + 200 = 240.
  EXPECT_EQ(Text(wp.rcNormalPosition), "50,40,350,240");
  SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(IsZoomed(w));
  SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(IsZoomed(w));
  GetWindowRect(w, &r);
  EXPECT_EQ(Text(r), "50,40,350,240");
  EXPECT_EQ(g_sizes.back(), (std::pair<HWND, WPARAM>{w, SIZE_RESTORED}));
  // A second icon takes the next slot; arranging keeps them in order.
  const HWND v = CreateWindow("MDITESTTOP", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
  // The order matters: the window minimised first takes the first slot, so the other one's left
  // edge lies one slot width further right.
  ShowWindow(w, SW_MINIMIZE);
  ShowWindow(v, SW_MINIMIZE);
  RECT rw, rv;
  GetWindowRect(w, &rw);
  GetWindowRect(v, &rv);
  EXPECT_EQ(rv.left - rw.left, kIconSlotWidth);
  EXPECT_EQ(ArrangeIconicWindows(0), kIconSlotHeight);
  DestroyWindow(v);
  DestroyWindow(w);
}

}  // namespace
