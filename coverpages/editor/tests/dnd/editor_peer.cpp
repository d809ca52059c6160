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

#include <iostream>
#include <sstream>
#include <string>

#include "coverpages/editor/tests/dnd/editor_window.h"
#include "platform/win16/deskd/tests/peer_loop.h"
#include "platform/win16/resources.h"

using namespace win16;
using cover::dnd_test::EditorWindow;

namespace {

class PeerApp : public winfw::CWinApp {
 public:
  PeerApp() : CWinApp("PAGEDESK") {}
};
PeerApp g_app;

EditorWindow* g_editor = nullptr;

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

}  // namespace

int main(int, char**) {
  const HINSTANCE instance = RegisterModule("PAGEDESK", nullptr, 0);
  winfw::AfxWinInit(instance);
  EditorWindow editor(0, 0);
  g_editor = &editor;
  std::cout << "ready " << editor.frame->m_hWnd << std::endl;
  desk_test::ServeCommands(Run);
  std::fflush(stdout);
  ::_exit(0);
}
