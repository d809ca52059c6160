// ole_peer TITLE: the other process of the OLE layer's cross-process tests.
// It makes a shown top-level window of class "OlePeer" whose client area is
// a child registered as a drop target, and answers one command a line from
// its standard input with one line on its standard output, running its
// message loop meanwhile:
//   place X Y W H           moves its window (screen coordinates); answers the child's handle
//   copy FORMAT TEXT        puts a data object offering TEXT under FORMAT on the clipboard
//   renders                 how often its clipboard object rendered
//   flush                   OleFlushClipboard
//   paste FORMAT            the clipboard's FORMAT as text ("-" when none)
//   drops                   the drops its target took: "EFFECT KEYS X,Y TEXT" (client point), ";"-separated
//   events                  what its target heard: e enter, o over, l leave, d drop
//   source TEXT             a press of the left button in its view from now on drags TEXT
//                           under "PeerText" (copy or move)
//   dragged                 the effect of the last such drag ("-" before one ended)
// Its target answers link with Ctrl and Shift, copy with Ctrl, move otherwise
// (within what the source allows), none left of client x 20; a drop reads
// the format "PeerText".
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/ole/data_transfer.h"
#include "platform/win16/desk.h"
#include "platform/win16/deskd/tests/peer_loop.h"
#include "platform/win16/user.h"

using namespace win16;

namespace {

HWND g_top = 0, g_view = 0;
int g_renders = 0;
std::string g_drops, g_events;
std::string g_source;   // what a press drags; empty: a press does nothing
std::string g_dragged = "-";

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

HGLOBAL TextBlock(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(text.size() + 1));
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

std::string TextOf(HGLOBAL block) {
  if (block == 0) return "-";
  const char* p = static_cast<const char*>(GlobalLock(block));
  std::string text(p, strnlen(p, GlobalSize(block)));
  GlobalUnlock(block);
  GlobalFree(block);
  return text;
}

class TextData : public ole::DataObject {
 public:
  TextData(uint16_t format, std::string text) : format_(format), text_(std::move(text)) {}
  std::vector<ole::FORMATETC> Formats() override { return {{format_, ole::DVASPECT_CONTENT}}; }
  HGLOBAL GetData(const ole::FORMATETC& f) override {
    if (!(f == ole::FORMATETC{format_, ole::DVASPECT_CONTENT})) return 0;
    ++g_renders;
    return TextBlock(text_);
  }

 private:
  uint16_t format_;
  std::string text_;
};

class Target : public ole::DropTarget {
 public:
  ole::HRESULT DragEnter(std::shared_ptr<ole::DataObject>, uint32_t keys, POINT p, uint32_t* effect) override {
    g_events += "e";
    *effect = Effect(keys, p, *effect);
    return ole::S_OK;
  }
  ole::HRESULT DragOver(uint32_t keys, POINT p, uint32_t* effect) override {
    g_events += "o";
    *effect = Effect(keys, p, *effect);
    return ole::S_OK;
  }
  ole::HRESULT DragLeave() override {
    g_events += "l";
    return ole::S_OK;
  }
  ole::HRESULT Drop(std::shared_ptr<ole::DataObject> data, uint32_t keys, POINT p, uint32_t* effect) override {
    g_events += "d";
    *effect = Effect(keys, p, *effect);
    ScreenToClient(g_view, &p);
    const uint16_t format = static_cast<uint16_t>(RegisterClipboardFormat("PeerText"));
    if (!g_drops.empty()) g_drops += ";";
    g_drops += std::to_string(*effect) + " " + std::to_string(keys) + " " + std::to_string(p.x) + "," +
               std::to_string(p.y) + " " + TextOf(data->GetData({format, ole::DVASPECT_CONTENT}));
    return ole::S_OK;
  }

 private:
  static uint32_t Effect(uint32_t keys, POINT screen, uint32_t allowed) {
    ScreenToClient(g_view, &screen);
    if (screen.x < 20) return ole::DROPEFFECT_NONE;
    uint32_t want = ole::DROPEFFECT_MOVE;
    if ((keys & ole::MK_CONTROL) && (keys & ole::MK_SHIFT)) want = ole::DROPEFFECT_LINK;
    else if (keys & ole::MK_CONTROL) want = ole::DROPEFFECT_COPY;
    return want & allowed;
  }
};
Target g_target;

std::string Run(const std::string& line) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb == "place") {
    int x = 0, y = 0, w = 0, h = 0;
    in >> x >> y >> w >> h;
    MoveWindow(g_top, static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
               static_cast<int16_t>(h), 1);
    RECT client;
    GetClientRect(g_top, &client);
    MoveWindow(g_view, 0, 0, client.right, client.bottom, 1);
    return std::to_string(g_view);
  }
  if (verb == "copy") {
    std::string format, text;
    in >> format;
    std::getline(in, text);
    if (!text.empty()) text.erase(0, 1);
    auto data = std::make_shared<TextData>(static_cast<uint16_t>(RegisterClipboardFormat(format.c_str())), text);
    return std::to_string(ole::OleSetClipboard(data));
  }
  if (verb == "renders") return std::to_string(g_renders);
  if (verb == "flush") return std::to_string(ole::OleFlushClipboard());
  if (verb == "paste") {
    std::string format;
    in >> format;
    std::shared_ptr<ole::DataObject> data;
    ole::OleGetClipboard(data);
    return TextOf(data->GetData({static_cast<uint16_t>(RegisterClipboardFormat(format.c_str())), ole::DVASPECT_CONTENT}));
  }
  if (verb == "source") {
    std::getline(in, g_source);
    if (!g_source.empty()) g_source.erase(0, 1);
    return "ok";
  }
  if (verb == "dragged") return g_dragged;
  if (verb == "drops") return g_drops.empty() ? "-" : g_drops;
  if (verb == "events") return g_events.empty() ? "-" : g_events;
  return "?";
}

LRESULT PeerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_LBUTTONDOWN && hwnd == g_view && !g_source.empty()) {
    auto data = std::make_shared<TextData>(static_cast<uint16_t>(RegisterClipboardFormat("PeerText")), g_source);
    ole::DropSource source;
    uint32_t effect = 0;
    ole::DoDragDrop(data, &source, ole::DROPEFFECT_COPY | ole::DROPEFFECT_MOVE, &effect);
    g_dragged = std::to_string(effect);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

}  // namespace

int main(int argc, char** argv) {
  WNDCLASS wc;
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = "OlePeer";
  RegisterClass(&wc);
  wc.lpszClassName = "OlePeerView";
  RegisterClass(&wc);
  g_top = CreateWindow("OlePeer", argc > 1 ? argv[1] : "peer", WS_VISIBLE, 0, 0, 100, 100, 0, 0, 0, nullptr);
  g_view = CreateWindow("OlePeerView", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, g_top, 0, 0, nullptr);
  if (g_top == 0 || g_view == 0 || ole::FAILED(ole::RegisterDragDrop(g_view, &g_target))) return 1;
  Say("ready " + std::to_string(g_top));
  desk_test::ServeCommands(Run);
  ole::RevokeDragDrop(g_view);
  DestroyWindow(g_top);
  std::fflush(stdout);
  ::_exit(0);
}
