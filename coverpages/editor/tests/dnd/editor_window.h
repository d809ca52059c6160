// An editor's window for the clipboard and drag and drop tests: a frame
// with one view of a cover page, the field and text objects served in the
// process, in the test process and in editor_peer alike.
#pragma once

#include <cstring>
#include <memory>
#include <vector>
#include <string>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/local_servers.h"
#include "coverpages/editor/main_view.h"
#include "coverpages/fieldserver/page_slot_doc.h"
#include "platform/ole/local_server.h"
#include "platform/win16/global_memory.h"
#include "platform/winfw/frames.h"

namespace cover::dnd_test {

inline void Pump() {
  win16::MSG msg;
  while (win16::PeekMessage(&msg, 0, 0, 0, win16::PM_REMOVE)) {
    win16::TranslateMessage(&msg);
    win16::DispatchMessage(&msg);
  }
}

class EditorWindow {
 public:
  // The frame at (x, y), 500 by 400, shown.
  EditorWindow(int16_t x, int16_t y) {
    ole::RegisterLocalServer(CLSID_PageNote, "PAGENOTE.EXE", "PageNote.Document", "PageNote Document");
    ole::RegisterLocalServer(CLSID_PageSlot, "PAGESLOT.EXE", "CoverPageField", "Velmira Cover Page Field");
    InstallLocalServers();
    document = std::make_unique<CMainDoc>();
    document->OnNewDocument();
    frame = new winfw::CFrameWnd;
    frame->Create(nullptr, "Editor", winfw::WS_OVERLAPPEDWINDOW | win16::WS_VISIBLE, winfw::CRect(x, y, x + 500, y + 400));
    view = new CMainView;
    winfw::CCreateContext context;
    context.m_pCurrentDoc = document.get();
    view->Create(nullptr, "", win16::WS_CHILD | win16::WS_VISIBLE | win16::WS_HSCROLL | win16::WS_VSCROLL,
                 winfw::CRect(0, 0, 480, 360), frame, winfw::AFX_IDW_PANE_FIRST, &context);
    view->OnInitialUpdate();
    frame->SetActiveView(view);
    win16::SetFocus(view->m_hWnd);
    Pump();
  }
  ~EditorWindow() {
    Pump();
    if (frame->GetSafeHwnd() != 0) frame->DestroyWindow();
    document.reset();
  }

  // A field object named `name` in the page rectangle.
  CCPItem* AddField(const std::string& name, winfw::CRect rect) {
    CCPItem* item = document->CreateItem(rect);
    if (!item->CreateNewItem(CLSID_PageSlot)) return nullptr;
    if (auto* slot = dynamic_cast<pageslot::CPageslotDoc*>(LocalServerDocument(item->GetObject()))) slot->field_name = name.c_str();
    item->item_rect = rect;
    return item;
  }

  // "NAME@L,T,R,B" of each item in document order, with "+link" for a link
  // and "+static" for a picture, ";" between them.
  std::string Items() const {
    std::string out;
    winfw::POSITION position = document->GetStartPosition();
    while (winfw::COleClientItem* client = document->GetNextClientItem(position)) {
      auto* item = static_cast<CCPItem*>(client);
      if (!out.empty()) out += ";";
      out += Name(item) + "@" + std::to_string(item->item_rect.left) + "," + std::to_string(item->item_rect.top) + "," +
             std::to_string(item->item_rect.right) + "," + std::to_string(item->item_rect.bottom);
      if (item->GetType() == winfw::COleClientItem::OT_LINK) out += "+link";
      if (item->GetType() == winfw::COleClientItem::OT_STATIC) out += "+static";
    }
    return out.empty() ? "-" : out;
  }

  // The field's name as its object renders it under "Velmira".
  static std::string Name(CCPItem* item) {
    if (item->GetObject() == nullptr) return "?";
    uint16_t block = 0;
    if (ole::FAILED(item->GetObject()->GetData(static_cast<uint16_t>(CMainDoc::velmira_format), block)) || block == 0)
      return "?";
    const char* text = static_cast<const char*>(win16::GlobalLock(block));
    std::string name(text, strnlen(text, win16::GlobalSize(block)));
    win16::GlobalUnlock(block);
    win16::GlobalFree(block);
    return name;
  }

  CCPItem* ItemAt(int index) const {
    winfw::POSITION position = document->GetStartPosition();
    winfw::COleClientItem* item = nullptr;
    for (int i = 0; i <= index; ++i) item = document->GetNextClientItem(position);
    return static_cast<CCPItem*>(item);
  }

  // Drags the item by its middle: presses there, moves through the screen
  // points with the keys held and lets go at the last (Esc instead with
  // escape), the whole drag run before this returns.
  void DragItem(CCPItem* item, const std::vector<win16::POINT>& to, const std::vector<win16::WORD>& keys = {}) {
    winfw::CRect r = item->item_rect;
    view->DocToClient(r);
    const int16_t cx = static_cast<int16_t>((r.left + r.right) / 2), cy = static_cast<int16_t>((r.top + r.bottom) / 2);
    view->SetSelection(item);
    win16::SetCapture(view->m_hWnd);  // the pressing window holds the mouse
    for (win16::WORD k : keys) win16::PostKeyInput(k, 0, true);
    win16::PostMouseInput(view->m_hWnd, win16::WM_LBUTTONDOWN, cx, cy);
    win16::PostMouseInput(view->m_hWnd, win16::WM_MOUSEMOVE, static_cast<int16_t>(cx + 20), static_cast<int16_t>(cy + 20));
    win16::POINT last{0, 0};
    for (win16::POINT p : to) {
      win16::ScreenToClient(view->m_hWnd, &p);
      win16::PostMouseInput(view->m_hWnd, win16::WM_MOUSEMOVE, p.x, p.y);
      last = p;
    }
    win16::PostMouseInput(view->m_hWnd, win16::WM_LBUTTONUP, last.x, last.y);
    Pump();
    for (win16::WORD k : keys) win16::PostKeyInput(k, 0, false);
    win16::ReleaseCapture();
    Pump();
  }

  std::unique_ptr<CMainDoc> document;
  winfw::CFrameWnd* frame = nullptr;
  CMainView* view = nullptr;
};

}  // namespace cover::dnd_test
