// desk_peer [TITLE]: the other process of the desk's tests and benchmark. It
// makes a top-level window of class "DeskPeer", then reads one command a line
// from its standard input and answers each with one line on its standard
// output, running its message loop meanwhile (so messages sent to it from
// other processes are served while it waits for commands).
//
// Its window answers WM_USER+1 with wParam + lParam, WM_USER+2 (nesting) by
// sending WM_USER+2 with wParam - 1 back to the window in lParam (1000 at
// depth 0, one more at every level), WM_USER+3 by writing "busy" and sleeping
// (the kill test), WM_USER+4 by writing "busy", waiting wParam milliseconds
// and destroying the window in lParam, WM_USER+5 by answering 77 at once
// (ReplyMessage) and then sending WM_USER+1 to the window in lParam, WM_COPYDATA with dwData + cbData (and keeps the bytes),
// records the messages posted to it, and answers the registered message
// "VMCP" as a rasterising partner does: given a shareable block's handle, it
// fills the block (a path at offset 0, its window at offset 520); the
// progress notes (1 and 2) it records with the posted messages.
// On a screen: "show X Y" shows its window there (a frame and its title
// drawn in it), focused, and answers the screen's window id; "ppm FILE"
// writes the window as the display composes it; "keys" answers the keys
// pressed in it since the last asking (virtual key/scan code; "Lx,y" for a
// press of the left button); "frames N" times N changed frames put on the
// screen (microseconds each). A WM_CLOSE is
// recorded with the posted messages ("close") and the window stays.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win16/atoms.h"
#include "platform/win16/desk.h"
#include "platform/win16/display.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/user.h"

using namespace win16;

namespace {

constexpr UINT kAdd = WM_USER + 1, kNest = WM_USER + 2, kSlow = WM_USER + 3,
               kSlowDestroy = WM_USER + 4, kReplyEarly = WM_USER + 5, kCommand = WM_USER + 100;

HWND g_self = 0;
UINT g_vmcp = 0;
std::mutex g_mutex;
std::deque<std::string> g_commands;
std::vector<std::string> g_posts;
std::string g_promised;  // what a promised CF_TEXT renders as
int g_renders = 0;
std::string g_copied;
std::string g_keys;

void Say(const std::string& line) {
  const std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

long N(std::istringstream& in) {
  long v = 0;
  in >> v;
  return v;
}

std::string Rest(std::istringstream& in) {
  std::string s;
  std::getline(in, s);
  if (!s.empty() && s[0] == ' ') s.erase(0, 1);
  return s;
}

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "hwnd") return std::to_string(g_self) + " " + std::to_string(GetCurrentTask());
  if (verb == "find") {
    std::string cls, title;
    in >> cls >> title;
    return std::to_string(FindWindow(cls == "-" ? nullptr : cls.c_str(),
                                     title == "-" ? nullptr : title.c_str()));
  }
  if (verb == "task") return std::to_string(GetWindowTask(static_cast<HWND>(N(in))));
  if (verb == "iswindow") return std::to_string(IsWindow(static_cast<HWND>(N(in))));
  if (verb == "reg") return std::to_string(RegisterWindowMessage(Rest(in).c_str()));
  if (verb == "clipformat") return std::to_string(RegisterClipboardFormat(Rest(in).c_str()));
  if (verb == "atomadd") return std::to_string(GlobalAddAtom(Rest(in).c_str()));
  if (verb == "atomfind") return std::to_string(GlobalFindAtom(Rest(in).c_str()));
  if (verb == "atomdel") return std::to_string(GlobalDeleteAtom(static_cast<ATOM>(N(in))));
  if (verb == "atomname") {
    char name[256];
    return GlobalGetAtomName(static_cast<ATOM>(N(in)), name, sizeof name) ? name : "-";
  }
  if (verb == "alloc") {
    const std::string text = Rest(in);
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
    if (char* p = static_cast<char*>(GlobalLock(h))) {
      std::memcpy(p, text.c_str(), text.size() + 1);
      GlobalUnlock(h);
    }
    return std::to_string(h);
  }
  if (verb == "read") {
    const auto h = static_cast<HGLOBAL>(N(in));
    const char* p = static_cast<const char*>(GlobalLock(h));
    if (p == nullptr) return "-";
    std::string text(p, strnlen(p, GlobalSize(h)));
    GlobalUnlock(h);
    return text;
  }
  if (verb == "write") {
    const auto h = static_cast<HGLOBAL>(N(in));
    const std::string text = Rest(in);
    char* p = static_cast<char*>(GlobalLock(h));
    if (p == nullptr || GlobalSize(h) < text.size() + 1) return "0";
    std::memcpy(p, text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    return "1";
  }
  if (verb == "free") return std::to_string(GlobalFree(static_cast<HGLOBAL>(N(in))));
  if (verb == "send" || verb == "post") {
    const auto h = static_cast<HWND>(N(in));
    const auto m = static_cast<UINT>(N(in));
    const auto w = static_cast<WPARAM>(N(in));
    const LPARAM l = N(in);
    if (verb == "post") return std::to_string(PostMessage(h, m, w, l));
    const LRESULT r = SendMessage(h, m, w, l);
    return std::to_string(r) + " " + (LastSendFailed() ? "failed" : "ok");
  }
  if (verb == "settext") {
    const auto h = static_cast<HWND>(N(in));
    const std::string text = Rest(in);
    return std::to_string(SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())));
  }
  if (verb == "gettext") {
    char buffer[256] = "";
    GetWindowText(static_cast<HWND>(N(in)), buffer, sizeof buffer);
    return buffer;
  }
  if (verb == "copied") return g_copied;
  if (verb == "clipset") {
    const std::string text = Rest(in);
    if (!OpenClipboard(g_self)) return "0";
    EmptyClipboard();
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    std::memcpy(GlobalLock(h), text.c_str(), text.size() + 1);
    GlobalUnlock(h);
    const HGLOBAL kept = SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    return kept != 0 ? "1" : "0";
  }
  if (verb == "clipget") {
    if (!OpenClipboard(g_self)) return "closed";
    const HGLOBAL h = GetClipboardData(CF_TEXT);
    const char* p = static_cast<const char*>(GlobalLock(h));
    std::string text = p == nullptr ? "-" : std::string(p, strnlen(p, GlobalSize(h)));
    if (p != nullptr) GlobalUnlock(h);
    CloseClipboard();
    return text;
  }
  if (verb == "clippromise") {
    // CF_TEXT promised: rendered from this text when it is first asked for.
    g_promised = Rest(in);
    if (!OpenClipboard(g_self)) return "0";
    EmptyClipboard();
    SetClipboardData(CF_TEXT, 0);
    CloseClipboard();
    return "1";
  }
  if (verb == "renders") return std::to_string(g_renders);
  if (verb == "clipopen") return std::to_string(OpenClipboard(g_self));
  if (verb == "clipclose") return std::to_string(CloseClipboard());
  if (verb == "posts") {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::string all;
    for (const std::string& p : g_posts) all += (all.empty() ? "" : ";") + p;
    g_posts.clear();
    return all.empty() ? "-" : all;
  }
  if (verb == "newwindow")
    return std::to_string(CreateWindow("DeskPeer", "more", 0, 0, 0, 10, 10, 0, 0, 0, nullptr));
  if (verb == "stats") {
    DeskStats stats;
    if (!GetDeskStats(&stats)) return "-";
    return std::to_string(stats.clients) + " " + std::to_string(stats.windows);
  }
  if (verb == "show") {
    const auto x = static_cast<int16_t>(N(in));
    const auto y = static_cast<int16_t>(N(in));
    MoveWindow(g_self, x, y, 180, 70, 0);
    ShowWindow(g_self, SW_SHOW);
    SetFocus(g_self);
    UpdateWindow(g_self);
    DisplayFlush();
    return std::to_string(DisplayNativeWindow(g_self));
  }
  if (verb == "ppm") {
    UpdateWindow(g_self);
    DisplayFrame frame;
    if (!ComposeWindow(g_self, &frame)) return "0";
    FILE* f = std::fopen(Rest(in).c_str(), "w");
    if (f == nullptr) return "0";
    const std::string pbm = FrameToPpm(frame);
    std::fwrite(pbm.data(), 1, pbm.size(), f);
    std::fclose(f);
    return "1";
  }
  if (verb == "frames") {
    // N frames that differ (the window's title drawn alternately), each put
    // on the screen and waited for: microseconds per frame.
    const long n = std::max(1L, N(in));
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < n; ++i) {
      SetWindowText(g_self, i % 2 == 0 ? "Frame even" : "Frame odd");
      InvalidateRect(g_self, nullptr, 1);
      UpdateWindow(g_self);
      DisplayFlush();
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start).count();
    return std::to_string(us / n);
  }
  if (verb == "keys") {
    std::string keys = g_keys.empty() ? "-" : g_keys;
    g_keys.clear();
    return keys;
  }
  if (verb == "quit") {
    PostQuitMessage(0);
    return "bye";
  }
  return "?";
}

LRESULT PeerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kAdd: return wparam + lparam;
    case kNest:
      if (wparam == 0) return 1000;
      return SendMessage(static_cast<HWND>(lparam), kNest, wparam - 1, hwnd) + 1;
    case kSlow:
      Say("busy");
      std::this_thread::sleep_for(std::chrono::seconds(60));
      return 1;
    case kSlowDestroy:
      Say("busy");
      std::this_thread::sleep_for(std::chrono::milliseconds(wparam));
      return DestroyWindow(static_cast<HWND>(lparam));
    case kReplyEarly: {
      const bool was = InSendMessage();
      const bool replied = ReplyMessage(77);
      const LRESULT sum = SendMessage(static_cast<HWND>(lparam), kAdd, 1, 2);
      Say(std::string("after ") + (was ? "in" : "out") + " " + (replied ? "replied" : "not") +
          " " + std::to_string(sum) + " " + (InSendMessage() ? "in" : "out"));
      return 5;
    }
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      g_copied.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      return static_cast<LRESULT>(cds->dwData + cds->cbData);
    }
    case WM_NULL: break;
    case WM_RENDERFORMAT: {
      ++g_renders;
      const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, g_promised.size() + 1);
      std::memcpy(GlobalLock(h), g_promised.c_str(), g_promised.size() + 1);
      GlobalUnlock(h);
      SetClipboardData(wparam, h);
      return 0;
    }
    case WM_DESTROYCLIPBOARD: {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_posts.push_back("destroyclipboard");
      return 0;
    }
    case WM_CLOSE: {
      // Recorded, not obeyed: the window carries the peer's commands.
      std::lock_guard<std::mutex> lock(g_mutex);
      g_posts.push_back("close");
      return 0;
    }
    case WM_LBUTTONDOWN:
      g_keys += (g_keys.empty() ? "L" : " L") + std::to_string(LOWORD(lparam)) + "," +
                std::to_string(HIWORD(lparam));
      return 0;
    case WM_KEYDOWN:
      g_keys += (g_keys.empty() ? "" : " ") + std::to_string(wparam) + "/" +
                std::to_string((lparam >> 16) & 0xFF);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT r;
      GetClientRect(hwnd, &r);
      Rectangle(dc, 2, 2, static_cast<int16_t>(r.right - 2), static_cast<int16_t>(r.bottom - 2));
      char title[64] = "";
      GetWindowText(hwnd, title, sizeof title);
      TextOut(dc, 10, 10, title, static_cast<int16_t>(std::strlen(title)));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case kCommand: {
      std::string line;
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_commands.empty()) return 0;
        line = g_commands.front();
        g_commands.pop_front();
      }
      Say(Run(line));
      return 0;
    }
  }
  if (message == g_vmcp && g_vmcp != 0) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (wparam > 2) {
      auto* block = static_cast<uint8_t*>(GlobalLock(wparam));
      if (block == nullptr) return 0;
      std::strcpy(reinterpret_cast<char*>(block), "C:\\VELMIRA\\COVER\\STD.VCP");
      block[520] = static_cast<uint8_t>(hwnd & 0xFF);
      block[521] = static_cast<uint8_t>(hwnd >> 8);
      GlobalUnlock(wparam);
      g_posts.push_back("filled");
    } else {
      g_posts.push_back("vmcp " + std::to_string(wparam));
    }
    return 0;
  }
  if (message >= WM_USER + 10 && message < WM_USER + 20) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_posts.push_back(std::to_string(message) + " " + std::to_string(wparam) + " " +
                      std::to_string(lparam));
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  WNDCLASS wc;
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = "DeskPeer";
  RegisterClass(&wc);
  g_self = CreateWindow("DeskPeer", argc > 1 ? argv[1] : "peer", 0, 0, 0, 100, 100, 0, 0, 0,
                        nullptr);
  if (g_self == 0) return 1;
  g_vmcp = RegisterWindowMessage("VMCP");
  Say("ready " + std::to_string(g_self));
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_commands.push_back(line);
      }
      PostMessage(g_self, kCommand, 0, 0);
    }
    PostMessage(g_self, WM_USER + 101, 0, 0);  // end of input: quit
  }).detach();
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (msg.message == WM_USER + 101) break;
    DispatchMessage(&msg);
  }
  DestroyWindow(g_self);
  std::fflush(stdout);
  ::_exit(0);  // the input thread may still be reading
}
