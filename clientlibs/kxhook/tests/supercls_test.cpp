// KXHOOK's superclasses loaded through kx: the index translation that keeps a
// superclass's bytes apart from its base's, the restyled controls' behaviour
// and the expanding dialog.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <string>
#include <utility>
#include <vector>

#include "clientlibs/kx/kx.h"
#include "platform/win16/controls.h"
#include "platform/win16/gdi.h"
#include "platform/win16/modules.h"

namespace {

using namespace win16;

constexpr HINSTANCE kApp = 0x0300;

struct Heard {
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
};
std::vector<Heard>* g_heard = nullptr;

LRESULT RecorderProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_heard != nullptr && (message == WM_COMMAND || message == WM_KEYDOWN))
    g_heard->push_back(Heard{message, wparam, lparam});
  return DefWindowProc(hwnd, message, wparam, lparam);
}

using RegisterSuperClassFn = BOOL (*)(WNDCLASS*, WNDPROC, int16_t, int16_t);
using WordFn = WORD (*)(HWND, int16_t);
using SetWordFn = WORD (*)(HWND, int16_t, WORD);
using LongFn = LONG (*)(HWND, int16_t);
using SetLongFn = LONG (*)(HWND, int16_t, LONG);
using ClassFn = BOOL (*)(HINSTANCE);
using ShowAreaFn = LRESULT (*)(BOOL, HWND, HWND);
using GetBCFn = WNDPROC (*)(HWND);

class Superclass : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(client_.Start(KXHOOK_PATH, &error)) << error;
    g_heard = &heard_;
    WNDCLASS wc;
    wc.lpfnWndProc = RecorderProc;
    wc.hInstance = kApp;
    wc.lpszClassName = "Recorder";
    RegisterClass(&wc);
    parent_ = CreateWindow("Recorder", "", WS_VISIBLE, 0, 0, 400, 300, 0, 0, kApp, nullptr);
    ASSERT_NE(parent_, 0);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    g_heard = nullptr;
  }
  template <typename F>
  F Fn(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(client_.library(), name));
  }
  HWND Child(const char* cls, LONG style, int16_t id, int16_t x = 10, int16_t y = 10,
             int16_t cx = 100, int16_t cy = 20) {
    return CreateWindow(cls, "&Option", WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent_,
                        static_cast<HMENU>(id), kApp, nullptr);
  }
  std::vector<Heard> Clicks() {
    std::vector<Heard> out;
    for (const Heard& h : heard_) {
      if (h.message == WM_COMMAND) out.push_back(h);
    }
    heard_.clear();
    return out;
  }
  kx::Client client_;
  HWND parent_ = 0;
  std::vector<Heard> heard_;
};

// A base class with class bytes of its own, to see them kept apart.
LRESULT BaseProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProc(hwnd, message, wparam, lparam);
}

GetBCFn g_get_bc = nullptr;
BOOL g_first_seen = 1;
using SetInfoFn = LRESULT (*)(HWND);
SetInfoFn g_set_info = nullptr;

LRESULT DerivedProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_GETMINMAXINFO && g_first_seen) {
    g_set_info(hwnd);
    g_first_seen = 0;
  }
  return CallWindowProc(g_get_bc(hwnd), hwnd, message, wparam, lparam);
}

TEST_F(Superclass, OwnBytesLieAfterTheBaseClasssBytes) {
  WNDCLASS base;
  base.lpfnWndProc = BaseProc;
  base.cbClsExtra = 6;
  base.cbWndExtra = 4;
  base.hInstance = kApp;
  base.lpszClassName = "Base";
  ASSERT_NE(RegisterClass(&base), 0);
  WNDCLASS wc;
  ASSERT_TRUE(GetClassInfo(kApp, "Base", &wc));
  wc.lpszClassName = "Derived";
  g_get_bc = Fn<GetBCFn>("GETBCWNDPROC");
  g_set_info = Fn<SetInfoFn>("SETSUPERCLASSINFO");
  ASSERT_TRUE(Fn<RegisterSuperClassFn>("REGISTERSUPERCLASS")(&wc, DerivedProc, 2, 4));
  EXPECT_EQ(g_first_seen, 0);  // the throw-away window stored the class info

  const HWND h = CreateWindow("Derived", "", WS_CHILD | 0x55, 0, 0, 10, 10, parent_, 0, kApp,
                              nullptr);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GetClassWord(h, GCW_CBCLSEXTRA), 6 + 2 + 8);
  EXPECT_EQ(GetClassWord(h, GCW_CBWNDEXTRA), 4 + 4);
  EXPECT_EQ(g_get_bc(h), &BaseProc);

  Fn<SetWordFn>("SETSCWINDOWWORD")(h, 0, 0xBEEF);
  Fn<SetWordFn>("SETSCCLASSWORD")(h, 0, 0xCAFE);
  EXPECT_EQ(GetWindowWord(h, 4), 0xBEEF);  // after the base's 4 window bytes
  EXPECT_EQ(GetWindowWord(h, 0), 0);
  EXPECT_EQ(GetClassWord(h, 6), 0xCAFE);  // after the base's 6 class bytes
  EXPECT_EQ(GetClassWord(h, 0), 0);
  EXPECT_EQ(Fn<WordFn>("GETSCWINDOWWORD")(h, 0), 0xBEEF);
  EXPECT_EQ(Fn<WordFn>("GETSCCLASSWORD")(h, 0), 0xCAFE);
  EXPECT_EQ(Fn<LongFn>("GETSCWINDOWLONG")(h, GWL_STYLE), WS_CHILD | 0x55);  // system indexes unchanged
  Fn<SetLongFn>("SETSCWINDOWLONG")(h, 0, 0x11223344);
  EXPECT_EQ(GetWindowLong(h, 4), 0x11223344);
  EXPECT_EQ(Fn<WordFn>("GETSCCLASSWORD")(h, GCW_CBCLSEXTRA), 16);
  // The superclass's 2 own class bytes are followed by the base's procedure
  // and sizes: a long written at 0 would reach into them, one at -24 is the
  // class's own procedure.
  EXPECT_EQ(Fn<LongFn>("GETSCCLASSLONG")(h, GCL_WNDPROC), WndProcValue(DerivedProc));
  EXPECT_EQ(Fn<WordFn>("GETSCWINDOWWORD")(h, 4), 0);  // past the end: the platform's failure
  // The base class's own bytes are untouched.
  const HWND b = CreateWindow("Base", "", WS_CHILD, 0, 0, 1, 1, parent_, 0, kApp, nullptr);
  EXPECT_EQ(GetClassWord(b, 0), 0);
  EXPECT_EQ(GetClassWord(b, GCW_CBCLSEXTRA), 6);
}

TEST_F(Superclass, RestyledClassesRegisterOnce) {
  for (const char* name : {"SUPERCLASSMYMENU", "SUPERCLASSBUTTON", "SUPERCLASSSTATIC", "SUPERCLASSEDIT"})
    EXPECT_TRUE(Fn<ClassFn>(name)(kApp)) << name;
  EXPECT_FALSE(Fn<ClassFn>("SUPERCLASSBUTTON")(kApp));  // already registered
  WNDCLASS wc;
  ASSERT_TRUE(GetClassInfo(kApp, "KXbutton", &wc));
  EXPECT_EQ(wc.hbrBackground, GetStockObject(LTGRAY_BRUSH));
  EXPECT_NE(wc.hCursor, 0);  // cursor 50 of the library
  EXPECT_EQ(wc.cbWndExtra, kButtonWndExtra + 8);
  ASSERT_TRUE(GetClassInfo(kApp, "KXedit", &wc));
  EXPECT_EQ(wc.cbClsExtra, 4 + 8);
  EXPECT_EQ(wc.cbWndExtra, kEditWndExtra + 4);

  const HWND button = Child("KXbutton", BS_AUTOCHECKBOX, 40);
  EXPECT_EQ(Fn<WordFn>("GETSCWINDOWWORD")(button, 0), 16);
  EXPECT_EQ(GetWindowWord(button, kButtonWndExtra), 16);
  EXPECT_EQ(Fn<WordFn>("GETSCWINDOWWORD")(button, 4), 10);
  EXPECT_EQ(Fn<LongFn>("GETSCWINDOWLONG")(button, GWL_STYLE) & 0x0F, BS_AUTOCHECKBOX);
}

TEST_F(Superclass, CheckBoxTogglesOnClickInsideAndOnKeys) {
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSBUTTON")(kApp));
  const HWND box = Child("KXbutton", BS_AUTOCHECKBOX, 41);
  SetFocus(box);
  auto checked = [&] { return SendMessage(box, WM_USER, 0, 0); };
  struct Step {
    const char* what;
    int16_t up_x;  // where the button is released; -1: type the letter A instead
    LRESULT checked_after;
  };
  for (const Step& s : {Step{"click", 5, 1}, Step{"click", 5, 0}, Step{"outside", 300, 0},
                        Step{"key A", -1, 1}, Step{"key A", -1, 0}}) {
    if (s.up_x >= 0) {
      PostMouseInput(box, WM_LBUTTONDOWN, 5, 5);
      PostMouseInput(box, WM_LBUTTONUP, s.up_x, 5);
      client_.Pump();
    } else {
      client_.Type('A');
    }
    EXPECT_EQ(checked(), s.checked_after) << s.what;
    const auto clicks = Clicks();
    ASSERT_EQ(clicks.size(), 1u) << s.what;  // BN_CLICKED every time, also outside
    EXPECT_EQ(clicks[0].wparam, 41);
    EXPECT_EQ(clicks[0].lparam, MAKELPARAM(box, BN_CLICKED));
  }
  EXPECT_EQ(GetCapture(), 0);
}

TEST_F(Superclass, CheckedRadioButtonStaysCheckedUntilToldOtherwise) {
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSBUTTON")(kApp));
  const HWND radio = Child("KXbutton", BS_AUTORADIOBUTTON, 42);
  SetFocus(radio);
  PostMouseInput(radio, WM_LBUTTONDOWN, 5, 5);
  PostMouseInput(radio, WM_LBUTTONUP, 5, 5);
  client_.Pump();
  EXPECT_EQ(SendMessage(radio, WM_USER, 0, 0), 1);
  PostMouseInput(radio, WM_LBUTTONDOWN, 5, 5);
  PostMouseInput(radio, WM_LBUTTONUP, 5, 5);
  client_.Type(VK_SPACE);
  EXPECT_EQ(SendMessage(radio, WM_USER, 0, 0), 1);
  EXPECT_EQ(Clicks().size(), 2u);  // the clicks notify, the key on a checked radio does not
  SendMessage(radio, WM_USER + 1, 0, 0);
  EXPECT_EQ(SendMessage(radio, WM_USER, 0, 0), 0);
}

TEST_F(Superclass, PushButtonAndGroupBoxAreLeftToTheBaseClass) {
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSBUTTON")(kApp));
  const HWND push = Child("KXbutton", BS_PUSHBUTTON, 43);
  const HWND plain = Child("button", BS_PUSHBUTTON, 44);
  const HWND group = Child("KXbutton", BS_GROUPBOX, 45);
  for (HWND b : {push, plain}) {
    PostMouseInput(b, WM_LBUTTONDOWN, 5, 5);
    PostMouseInput(b, WM_LBUTTONUP, 5, 5);
    client_.Pump();
    const auto clicks = Clicks();
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0].lparam, MAKELPARAM(b, BN_CLICKED));
    EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), 0);
  }
  SetFocus(push);
  client_.Type(VK_F1);
  ASSERT_EQ(heard_.size(), 1u);  // F1 also reaches the parent, from the restyled one only
  EXPECT_EQ(heard_[0].message, WM_KEYDOWN);
  EXPECT_EQ(heard_[0].wparam, VK_F1);
  heard_.clear();
  // A group box is no owner-painted check box: its kind word stays 0 and it
  // neither checks nor notifies.
  EXPECT_EQ(Fn<WordFn>("GETSCWINDOWWORD")(group, 0), 0);
  PostMouseInput(group, WM_LBUTTONDOWN, 5, 5);
  PostMouseInput(group, WM_LBUTTONUP, 5, 5);
  client_.Pump();
  EXPECT_TRUE(Clicks().empty());
  EXPECT_EQ(SendMessage(group, BM_GETCHECK, 0, 0), 0);
}

TEST_F(Superclass, MenuListSendsTheRowAsACommand) {
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSMYMENU")(kApp));
  const HWND menu = Child("KXMenu", 0, 46, 10, 10, 100, 100);
  for (const char* s : {"Send", "Receive", "Log", "Phone book", "Quit"})
    SendMessage(menu, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  PostMouseInput(menu, WM_LBUTTONDOWN, 5, 3 * 16 + 2);
  client_.Pump();
  const auto commands = Clicks();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wparam, 3);  // the row, not the control id
  EXPECT_EQ(commands[0].lparam, MAKELPARAM(menu, LBN_DBLCLK));
}

TEST_F(Superclass, StaticIsTransparentToTheMouseAndEditPassesF1) {
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSSTATIC")(kApp));
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSEDIT")(kApp));
  const HWND label = Child("KXstatic", 0, 47);
  EXPECT_EQ(SendMessage(label, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  char text[16];
  GetWindowText(label, text, sizeof text);
  EXPECT_STREQ(text, "&Option");
  const HWND edit = Child("KXedit", 0, 48);
  SetFocus(edit);
  client_.TypeScript("ok{F1}");
  GetWindowText(edit, text, sizeof text);
  EXPECT_STREQ(text, "ok&Option");  // typed at the caret, at the start
  std::vector<WPARAM> keys;
  for (const Heard& h : heard_) {
    if (h.message == WM_KEYDOWN) keys.push_back(h.wparam);
  }
  EXPECT_EQ(keys, std::vector<WPARAM>{VK_F1});
}

TEST_F(Superclass, ExpandingDialogShrinksAndComesBack) {
  const auto show_area = Fn<ShowAreaFn>("SHOWAREA");
  const HWND dlg = CreateWindow("Recorder", "", WS_VISIBLE, 50, 40, 400, 300, 0, 0, kApp, nullptr);
  const HWND marker = CreateWindow("static", "", WS_CHILD | WS_VISIBLE | SS_GRAYRECT, 0, 0, 200,
                                   150, dlg, 99, kApp, nullptr);
  const HWND inside = CreateWindow("button", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, dlg, 1,
                                   kApp, nullptr);
  const HWND option = CreateWindow("button", "", WS_CHILD | WS_VISIBLE, 250, 10, 50, 20, dlg, 2,
                                   kApp, nullptr);
  const HWND below = CreateWindow("button", "", WS_CHILD | WS_VISIBLE, 10, 200, 50, 20, dlg, 3,
                                  kApp, nullptr);
  RECT r;
  // Never shrunk: expanding keeps the full size.
  show_area(0, dlg, marker);
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);

  EXPECT_TRUE(show_area(1, dlg, marker));  // ShowWindow's answer: the marker was visible
  char text[32];
  GetWindowText(marker, text, sizeof text);
  EXPECT_STREQ(text, "00400 00300");
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.left, 50);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 150);
  EXPECT_FALSE(IsWindowVisible(marker));
  EXPECT_EQ(GetWindowLong(marker, GWL_STYLE) & 0x0F, SS_CENTER);
  EXPECT_TRUE(IsWindowEnabled(inside));
  EXPECT_FALSE(IsWindowEnabled(option));
  EXPECT_FALSE(IsWindowEnabled(below));
  EXPECT_FALSE(IsWindowEnabled(marker));  // on the boundary itself

  EXPECT_TRUE(show_area(0, dlg, marker));
  GetWindowRect(dlg, &r);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_EQ(r.bottom - r.top, 300);
  EXPECT_TRUE(IsWindowEnabled(option));
  EXPECT_TRUE(IsWindowEnabled(below));
  DestroyWindow(dlg);
}

// The pixels of a bitmap, one string a row, '1' for black.
std::vector<std::string> Rows(HBITMAP bitmap) {
  const std::string pbm = BitmapToPbm(bitmap);
  std::vector<std::string> rows;
  size_t at = pbm.find('\n', pbm.find('\n') + 1) + 1;
  while (at < pbm.size()) {
    const size_t end = pbm.find('\n', at);
    rows.push_back(pbm.substr(at, end - at));
    at = end + 1;
  }
  return rows;
}

std::vector<std::string> Cut(const std::vector<std::string>& rows, int x, int y, int w, int h) {
  std::vector<std::string> out;
  for (int i = 0; i < h; ++i) out.push_back(rows.at(y + i).substr(x, w));
  return out;
}

TEST_F(Superclass, RestyledControlsPaintOnTheNullDisplay) {
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSBUTTON")(kApp));
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSSTATIC")(kApp));
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSEDIT")(kApp));
  const HBITMAP glyphs = LoadBitmap(client_.library(), MAKEINTRESOURCE(88));
  ASSERT_NE(glyphs, 0);
  const auto sheet = Rows(glyphs);  // 64 x 32: four 16-pixel columns, two bands
  DeleteObject(glyphs);

  struct Case {
    LONG style;
    WORD checked;
    bool disabled;
    int column;
    int band_top;
  };
  for (const Case& c : {Case{BS_AUTOCHECKBOX, 0, false, 0, 0}, Case{BS_AUTOCHECKBOX, 1, false, 2, 0},
                        Case{BS_AUTOCHECKBOX, 1, true, 1, 0}, Case{BS_AUTORADIOBUTTON, 1, false, 2, 15}}) {
    const HWND b = Child("KXbutton", c.style, 50);
    SendMessage(b, WM_USER + 1, c.checked, 0);
    if (c.disabled) EnableWindow(b, 0);
    UpdateWindow(b);
    const auto drawn = Rows(WindowSurface(b));
    EXPECT_EQ(Cut(drawn, 2, 1, 15, 15), Cut(sheet, c.column * 16, c.band_top, 15, 15))
        << c.style << " " << c.checked << " " << c.disabled;
    EXPECT_EQ(drawn[1].substr(17, 4), std::string(4, '0'));  // a gap, then the text at 21
    DestroyWindow(b);
  }
  // KXstatic: a face-coloured inside with a frame that looks sunken, which on
  // one bit is the shadow's black along the top and the left.
  const HWND label = Child("KXstatic", 0, 51, 10, 10, 40, 20);
  SetWindowText(label, "");
  UpdateWindow(label);
  const auto s = Rows(WindowSurface(label));
  EXPECT_EQ(s[2].substr(2, 36), std::string(36, '1'));
  EXPECT_EQ(s[3].substr(2, 36), std::string(36, '1'));
  EXPECT_EQ(s[10].substr(0, 6), "001100");
  EXPECT_EQ(s[18], "0011" + std::string(36, '0'));  // the light bottom edge, the shadow's end

  // The text beside the glyph: black with "O" underlined when enabled, a
  // grey checkerboard when disabled, whether made so (WS_DISABLED) or
  // disabled since.
  for (const auto& [disabled, made_disabled] :
       {std::pair{false, false}, std::pair{true, false}, std::pair{true, true}}) {
    const HWND b = Child("KXbutton", BS_AUTOCHECKBOX | (made_disabled ? WS_DISABLED : 0), 53, 10,
                         10, 120, 20);
    if (disabled && !made_disabled) EnableWindow(b, 0);
    UpdateWindow(b);
    const auto rows = Rows(WindowSurface(b));
    int ink = 0, adjacent = 0;
    for (const std::string& row : rows) {
      for (size_t x = 21; x < row.size(); ++x) {
        ink += row[x] == '1';
        adjacent += row[x] == '1' && row[x - 1] == '1';
      }
    }
    EXPECT_GT(ink, 40) << disabled;
    if (disabled) EXPECT_EQ(adjacent, 0);
    else EXPECT_GT(adjacent, 10);
    DestroyWindow(b);
  }

  // KXedit: its base paints, then the one-pixel sunken border goes round it.
  const HWND edit = Child("KXedit", 0, 52, 10, 40, 30, 12);
  UpdateWindow(edit);
  const auto e = Rows(WindowSurface(edit));
  EXPECT_EQ(e[0], std::string(29, '1') + "0");
  EXPECT_EQ(e[5].substr(0, 2), "10");
  EXPECT_EQ(e[11], "1" + std::string(29, '0'));
}

}  // namespace

// Freeing the library takes its classes with it, but not while windows of
// them exist: their procedures would be gone.
TEST_F(Superclass, FreeLibraryTakesTheLibrarysClassesOnceTheirWindowsAreGone) {
  char log_name[] = "/tmp/kxhook-free-XXXXXX";
  const int fd = mkstemp(log_name);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("WIN16_LOG", log_name, 1);
  const HINSTANCE library = client_.library();
  ASSERT_TRUE(Fn<ClassFn>("SUPERCLASSBUTTON")(kApp));
  const HWND box = Child("KXbutton", BS_AUTOCHECKBOX, 42);
  ASSERT_NE(box, 0);
  WNDCLASS wc;
  FreeLibrary(library);  // refused: the box is a window of KXbutton
  EXPECT_TRUE(GetClassInfo(kApp, "KXbutton", &wc));
  EXPECT_NE(GetProcAddress(library, "SUPERCLASSBUTTON"), nullptr);
  SendMessage(box, WM_USER, 0, 0);  // its procedure is still there
  DestroyWindow(box);
  FreeLibrary(library);
  EXPECT_FALSE(GetClassInfo(kApp, "KXbutton", &wc));
  EXPECT_EQ(GetProcAddress(library, "SUPERCLASSBUTTON"), nullptr);
  EXPECT_TRUE(GetClassInfo(0, "button", &wc));  // the layer's own classes stay
  std::ifstream in(log_name);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "FreeLibrary KXHOOK: windows of its classes exist; not unloaded");
  unsetenv("WIN16_LOG");
  std::remove(log_name);
}
