// editor_peer TITLE: the other editor of the clipboard and drag and drop
// tests, a frame with one view of a new cover page. It answers one command
// a line from its standard input with one line on its standard output,
// running its message loop meanwhile:
//   place X Y            moves its frame there; answers the view's screen origin "X,Y"
//   add NAME L T R B     a field object in the page rectangle; answers the item count
//   items                its items (EditorWindow::Items)
//   copy N / cut N       Copy or Cut of item N (from 0) as the selection
//   paste / pastelink    Paste or Paste Link; answers the items
//   drag N X Y [KEYS]    drags item N to the screen point (KEYS: "c" Ctrl, "s" Shift); answers the items
//   save PATH            saves the cover page there
#include <unistd.h>

#include <deque>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "coverpages/editor/tests/dnd/editor_window.h"
#include "platform/win16/resources.h"

using namespace win16;
using cover::dnd_test::EditorWindow;

namespace {

class PeerApp : public winfw::CWinApp {
 public:
  PeerApp() : CWinApp("PAGEDESK") {}
};
PeerApp g_app;

constexpr UINT kCommand = WM_USER + 100, kEnd = WM_USER + 101;
std::mutex g_mutex;
std::deque<std::string> g_commands;
EditorWindow* g_editor = nullptr;
HWND g_listener = 0;

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  EditorWindow& e = *g_editor;
  if (verb == "place") {
    int x = 0, y = 0;
    in >> x >> y;
    MoveWindow(e.frame->m_hWnd, static_cast<int16_t>(x), static_cast<int16_t>(y), 500, 400, 1);
    cover::dnd_test::Pump();
    POINT origin{0, 0};
    ClientToScreen(e.view->m_hWnd, &origin);
    return std::to_string(origin.x) + "," + std::to_string(origin.y);
  }
  if (verb == "add") {
    std::string name;
    int l, t, r, b;
    in >> name >> l >> t >> r >> b;
    e.AddField(name, winfw::CRect(static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                                  static_cast<int16_t>(b)));
    return std::to_string(e.document->GetItemCount());
  }
  if (verb == "items") return e.Items();
  if (verb == "copy" || verb == "cut") {
    int n = 0;
    in >> n;
    e.view->SetSelection(e.ItemAt(n));
    if (verb == "copy") e.view->OnEditCopy();
    else e.view->OnEditCut();
    return e.Items();
  }
  if (verb == "paste" || verb == "pastelink") {
    if (verb == "paste") e.view->OnEditPaste();
    else e.view->OnEditPasteLink();
    cover::dnd_test::Pump();
    return e.Items();
  }
  if (verb == "drag") {
    int n = 0, x = 0, y = 0;
    std::string keys;
    in >> n >> x >> y >> keys;
    std::vector<WORD> held;
    if (keys.find('c') != std::string::npos) held.push_back(VK_CONTROL);
    if (keys.find('s') != std::string::npos) held.push_back(VK_SHIFT);
    e.DragItem(e.ItemAt(n), {{static_cast<int16_t>(x - 5), static_cast<int16_t>(y - 5)}, {static_cast<int16_t>(x), static_cast<int16_t>(y)}},
               held);
    return e.Items();
  }
  if (verb == "save") {
    std::string path;
    in >> path;
    return e.document->OnSaveDocument(path.c_str()) ? "saved" : "not saved";
  }
  return "?";
}

LRESULT ListenerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kCommand) {
    for (;;) {
      std::string line;
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_commands.empty()) break;
        line = g_commands.front();
        g_commands.pop_front();
      }
      const std::string answer = Run(line);
      std::cout << answer << std::endl;
    }
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

int main(int, char**) {
  const HINSTANCE instance = RegisterModule("PAGEDESK", nullptr, 0);
  winfw::AfxWinInit(instance);
  EditorWindow editor(0, 0);
  g_editor = &editor;
  WNDCLASS wc;
  wc.lpfnWndProc = ListenerProc;
  wc.lpszClassName = "EditorPeerListener";
  RegisterClass(&wc);
  g_listener = CreateWindow("EditorPeerListener", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
  std::cout << "ready " << editor.frame->m_hWnd << std::endl;
  std::thread([] {
    std::string line;
    while (std::getline(std::cin, line)) {
      {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_commands.push_back(line);
      }
      PostMessage(g_listener, kCommand, 0, 0);
    }
    PostMessage(g_listener, kEnd, 0, 0);
  }).detach();
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    if (msg.message == kEnd) break;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  std::fflush(stdout);
  ::_exit(0);
}
