// The clipboard of a process alone: promised formats rendered by their
// owner when first asked for, the order of the formats, and the owner's
// messages when the clipboard is emptied or the owner goes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win16/desk.h"

namespace {

using namespace win16;

std::vector<std::string> g_heard;

HGLOBAL Text(const char* text) {
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text) + 1);
  std::strcpy(static_cast<char*>(GlobalLock(h)), text);
  GlobalUnlock(h);
  return h;
}

std::string Read(HGLOBAL h) {
  const char* p = static_cast<const char*>(GlobalLock(h));
  std::string s = p == nullptr ? "-" : p;
  GlobalUnlock(h);
  return s;
}

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_RENDERFORMAT:
      g_heard.push_back("render " + std::to_string(wparam));
      SetClipboardData(wparam, Text("late text"));
      return 0;
    case WM_RENDERALLFORMATS:
      g_heard.push_back("render all");
      OpenClipboard(hwnd);
      SetClipboardData(CF_OEMTEXT, Text("kept at the end"));
      CloseClipboard();
      return 0;
    case WM_DESTROYCLIPBOARD: g_heard.push_back("destroyed"); return 0;
    default: return DefWindowProc(hwnd, message, wparam, lparam);
  }
}

TEST(Clipboard, PromisesAreRenderedOnceInTheOrderTheyWereMade) {
  WNDCLASS wc;
  wc.lpfnWndProc = OwnerProc;
  wc.lpszClassName = "CLIPOWNER";
  RegisterClass(&wc);
  const HWND owner = CreateWindow("CLIPOWNER", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  const HWND other = CreateWindow("CLIPOWNER", "", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  const UINT velmira = RegisterClipboardFormat("Velmira");
  g_heard.clear();

  ASSERT_TRUE(OpenClipboard(owner));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(SetClipboardData(CF_TEXT, 0), 0);  // promised
  EXPECT_NE(SetClipboardData(velmira, Text("@To")), 0);
  EXPECT_EQ(SetClipboardData(CF_OEMTEXT, 0), 0);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(GetClipboardOwner(), owner);
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  // Outside the render, a closed clipboard takes nothing.
  EXPECT_EQ(SetClipboardData(velmira, Text("late")), 0);

  ASSERT_TRUE(OpenClipboard(other));
  std::vector<UINT> formats;
  for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) formats.push_back(f);
  EXPECT_EQ(formats, (std::vector<UINT>{CF_TEXT, velmira, CF_OEMTEXT}));
  EXPECT_EQ(CountClipboardFormats(), 3);
  EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "late text");
  EXPECT_EQ(Read(GetClipboardData(CF_TEXT)), "late text");
  EXPECT_EQ(Read(GetClipboardData(velmira)), "@To");
  EXPECT_EQ(g_heard, std::vector<std::string>{"render 1"});
  ASSERT_TRUE(CloseClipboard());

  // The owner going renders what it still promised.
  DestroyWindow(owner);
  EXPECT_EQ(g_heard, (std::vector<std::string>{"render 1", "render all"}));
  ASSERT_TRUE(OpenClipboard(other));
  EXPECT_EQ(Read(GetClipboardData(CF_OEMTEXT)), "kept at the end");
  // Emptying tells the owner (now none) and makes the opener the owner.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(GetClipboardOwner(), other);
  EXPECT_EQ(EnumClipboardFormats(0), 0u);
  SetClipboardData(CF_TEXT, Text("x"));
  CloseClipboard();
  g_heard.clear();
  ASSERT_TRUE(OpenClipboard(other));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(g_heard, std::vector<std::string>{"destroyed"});
  DestroyWindow(other);
}

}  // namespace
