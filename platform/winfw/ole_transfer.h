// The class library's side of data transfer: a data object to read what the
// clipboard or a drop offers, a window's drop target routed to its view,
// and the source's say in a drag.
#pragma once

#include <memory>
#include <vector>

#include "platform/ole/data_transfer.h"
#include "platform/winfw/afx_files.h"
#include "platform/winfw/winfw.h"

namespace winfw {

using DROPEFFECT = uint32_t;
using SCODE = int32_t;
constexpr DROPEFFECT DROPEFFECT_NONE = ole::DROPEFFECT_NONE, DROPEFFECT_COPY = ole::DROPEFFECT_COPY,
                     DROPEFFECT_MOVE = ole::DROPEFFECT_MOVE, DROPEFFECT_LINK = ole::DROPEFFECT_LINK;

// The format in the aspect etc names, or in its content aspect.
inline ole::FORMATETC FormatEtc(win16::UINT format, const ole::FORMATETC* etc) {
  return etc != nullptr ? *etc : ole::FORMATETC{static_cast<uint16_t>(format), ole::DVASPECT_CONTENT};
}

// What a data object offers, read by its receiver. Without an explicit
// FORMATETC a format means its content aspect.
class COleDataObject {
 public:
  COleDataObject() = default;
  COleDataObject(const COleDataObject&) = delete;
  COleDataObject& operator=(const COleDataObject&) = delete;

  void Attach(std::shared_ptr<ole::DataObject> object);
  // Reads the clipboard from now on; false when it cannot be had.
  BOOL AttachClipboard();
  void Release();
  ole::DataObject* GetIDataObject() const { return object_.get(); }
  std::shared_ptr<ole::DataObject> GetSharedObject() const { return object_; }

  void BeginEnumFormats();
  BOOL GetNextFormat(ole::FORMATETC* format);
  BOOL IsDataAvailable(win16::UINT format, const ole::FORMATETC* etc = nullptr);
  // A block of the format the caller frees, 0 when not offered.
  win16::HGLOBAL GetGlobalData(win16::UINT format, const ole::FORMATETC* etc = nullptr);
  // A memory file over the format's block (the caller deletes it), null
  // when not offered.
  CFile* GetFileData(win16::UINT format, const ole::FORMATETC* etc = nullptr);

 private:
  std::shared_ptr<ole::DataObject> object_;
  std::vector<ole::FORMATETC> formats_;
  size_t next_format_ = 0;
};

// The source's side of a drag: it starts once the mouse leaves the start
// rectangle (screen coordinates), goes on while the left button is held,
// ends with Esc.
class COleDropSource : public CCmdTarget {
 public:
  virtual SCODE QueryContinueDrag(BOOL escape, win16::DWORD keys);
  virtual SCODE GiveFeedback(DROPEFFECT effect);
  // Waits while the mouse stays in m_rectStartDrag; false when the button
  // went up or Esc came first.
  virtual BOOL OnBeginDrag(CWnd* wnd);

  CRect m_rectStartDrag;
  bool m_bDragStarted = false;
};

// A window's drop target. Its handlers get client points of the window;
// by default they are the window's view's own (CView::OnDragEnter ...).
class COleDropTarget : public CCmdTarget {
 public:
  COleDropTarget();
  ~COleDropTarget() override;
  COleDropTarget(const COleDropTarget&) = delete;
  COleDropTarget& operator=(const COleDropTarget&) = delete;

  BOOL Register(CWnd* wnd);
  void Revoke();

  virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, win16::DWORD keys, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, win16::DWORD keys, CPoint point);
  virtual void OnDragLeave(CWnd* wnd);
  virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);

 private:
  class Bridge;
  std::unique_ptr<Bridge> bridge_;
  CWnd* m_pWnd = nullptr;
  // The window registered: the object may let go of its window first (a
  // frame deletes its members after its window is gone).
  HWND hwnd_ = 0;
};

}  // namespace winfw
