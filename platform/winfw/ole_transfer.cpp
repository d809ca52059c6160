/*
 * Carries data between the OLE transfer interfaces and the library's windows. A COleDataObject
 * holds a share of one data object and answers queries from it. Drop calls arrive at a Bridge,
 * which wraps the offered object, turns screen points into client points and calls its owner's
 * virtual handlers, which by default pass to the window's CView. The effect that comes back is cut
 * down to what the source allows. On the source's side OnBeginDrag must run first, since it sets
 * the m_bDragStarted that QueryContinueDrag reads.
 */
#include "platform/winfw/ole_transfer.h"

#include <algorithm>

#include "platform/winfw/afx_document.h"

namespace winfw {

// ----------------------------------------------------------------- COleDataObject

void COleDataObject::Attach(std::shared_ptr<ole::DataObject> object) {
  object_ = std::move(object);
  // An enumeration begun on the old object must not go on over the new one, so the list is emptied
  // and BeginEnumFormats has to be called again.
  formats_.clear();
  next_format_ = 0;
}

BOOL COleDataObject::AttachClipboard() {
  std::shared_ptr<ole::DataObject> clipboard;
  // On failure whatever was attached before stays attached.
  if (ole::FAILED(ole::OleGetClipboard(clipboard))) return 0;
  Attach(clipboard);
  return 1;
}

void COleDataObject::Release() { Attach(nullptr); }

void COleDataObject::BeginEnumFormats() {
  // The list is copied, so GetNextFormat walks it by index without asking the object again. With
  // nothing attached it is empty and the first GetNextFormat returns 0.
  formats_ = object_ ? object_->Formats() : std::vector<ole::FORMATETC>{};
  next_format_ = 0;
}

BOOL COleDataObject::GetNextFormat(ole::FORMATETC* format) {
  if (next_format_ >= formats_.size()) return 0;
  *format = formats_[next_format_++];
  return 1;
}

// A given etc is used whole and format is then ignored; this holds for GetGlobalData and
// GetFileData too.
BOOL COleDataObject::IsDataAvailable(win16::UINT format, const ole::FORMATETC* etc) {
  return object_ && object_->Offers(FormatEtc(format, etc)) ? 1 : 0;
}

win16::HGLOBAL COleDataObject::GetGlobalData(win16::UINT format, const ole::FORMATETC* etc) {
  return object_ ? object_->GetData(FormatEtc(format, etc)) : 0;
}

CFile* COleDataObject::GetFileData(win16::UINT format, const ole::FORMATETC* etc) {
  win16::HGLOBAL block = GetGlobalData(format, etc);
  if (block == 0) return nullptr;
  auto* file = new CSharedFile;
  file->SetHandle(block, true);
  return file;
}

// ----------------------------------------------------------------- COleDropSource

SCODE COleDropSource::QueryContinueDrag(BOOL escape, win16::DWORD keys) {
  if (escape) return ole::DRAGDROP_S_CANCEL;
  // Letting go of the left button drops only when OnBeginDrag saw the drag start; otherwise it
  // cancels.
  if ((keys & ole::MK_LBUTTON) == 0) return m_bDragStarted ? ole::DRAGDROP_S_DROP : ole::DRAGDROP_S_CANCEL;
  return ole::S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return ole::DRAGDROP_S_USEDEFAULTCURSORS; }

BOOL COleDropSource::OnBeginDrag(CWnd* wnd) {
  m_bDragStarted = false;
  const HWND hwnd = wnd != nullptr ? wnd->GetSafeHwnd() : 0;
  if (hwnd == 0) return 0;
  win16::SetCapture(hwnd);
  for (;;) {
    win16::MSG m;
    if (!win16::GetMessage(&m, 0, 0, 0)) {
      // GetMessage took the quit message off the queue, so it is posted again for the outer loop
      // to see. The drag counts as not started.
      win16::PostQuitMessage(static_cast<int16_t>(m.wParam));
      break;
    }
    if (m.message == win16::WM_MOUSEMOVE) {
      // The halves of lParam are signed: with the mouse captured, points left of or above the
      // window are negative. They become screen points because m_rectStartDrag is in screen
      // coordinates.
      win16::POINT p{static_cast<int16_t>(win16::LOWORD(m.lParam)), static_cast<int16_t>(win16::HIWORD(m.lParam))};
      win16::ClientToScreen(m.hwnd, &p);
      if (!m_rectStartDrag.PtInRect(p)) {
        m_bDragStarted = true;
        break;
      }
    } else if (m.message == win16::WM_LBUTTONUP || m.message == win16::WM_RBUTTONDOWN ||
               (m.message == win16::WM_KEYDOWN && m.wParam == win16::VK_ESCAPE)) {
      break;
    } else if (m.message == win16::WM_KEYDOWN || m.message == win16::WM_KEYUP || m.message == win16::WM_CHAR) {
      // Keys other than Esc wait for the drag.
    } else {
      win16::TranslateMessage(&m);
      win16::DispatchMessage(&m);
      // A dispatched message may have taken the capture away; the wait then ends without a drag.
      if (win16::GetCapture() != hwnd) break;
    }
  }
  if (win16::GetCapture() == hwnd) win16::ReleaseCapture();
  return m_bDragStarted ? 1 : 0;
}

// ----------------------------------------------------------------- COleDropTarget

namespace {

// What the target's answer comes to among the effects the source allows: a
// link the source does not allow is a copy where it allows that.
DROPEFFECT Allowed(DROPEFFECT wanted, DROPEFFECT allowed) {
  // A view answering MOVE to a source that allows only COPY gets NONE; one answering LINK to a
  // source that allows COPY and MOVE gets COPY.
  if ((wanted & allowed) != 0) return wanted & allowed;
  if (wanted == DROPEFFECT_LINK && (allowed & DROPEFFECT_COPY) != 0) return DROPEFFECT_COPY;
  return DROPEFFECT_NONE;
}

}  // namespace

// Receives the OLE calls for its owner, which holds it by unique_ptr. data_ stays attached from
// DragEnter until DragLeave or Drop, so the DragOver calls between them see the same object. On
// entry *effect holds what the source allows, on return the effect chosen.
class COleDropTarget::Bridge : public ole::DropTarget {
 public:
  explicit Bridge(COleDropTarget* owner) : owner_(owner) {}

  ole::HRESULT DragEnter(std::shared_ptr<ole::DataObject> data, uint32_t keys, win16::POINT point,
                         uint32_t* effect) override {
    data_.Attach(std::move(data));
    *effect = Allowed(owner_->OnDragEnter(owner_->m_pWnd, &data_, keys, Client(point)), *effect);
    return ole::S_OK;
  }
  ole::HRESULT DragOver(uint32_t keys, win16::POINT point, uint32_t* effect) override {
    *effect = Allowed(owner_->OnDragOver(owner_->m_pWnd, &data_, keys, Client(point)), *effect);
    return ole::S_OK;
  }
  ole::HRESULT DragLeave() override {
    owner_->OnDragLeave(owner_->m_pWnd);
    data_.Release();
    return ole::S_OK;
  }
  // The drop's effect is what the target last offered for the point.
  ole::HRESULT Drop(std::shared_ptr<ole::DataObject> data, uint32_t keys, win16::POINT point,
                    uint32_t* effect) override {
    data_.Attach(std::move(data));
    const CPoint at = Client(point);
    DROPEFFECT offered = Allowed(owner_->OnDragOver(owner_->m_pWnd, &data_, keys, at), *effect);
    if (offered == DROPEFFECT_NONE) {
      // A refused drop ends as a leave, so the handlers can still take back what they showed
      // during the drag.
      owner_->OnDragLeave(owner_->m_pWnd);
    } else if (!owner_->OnDrop(owner_->m_pWnd, &data_, offered, at)) {
      offered = DROPEFFECT_NONE;
    }
    *effect = offered;
    data_.Release();
    return ole::S_OK;
  }

 private:
  CPoint Client(win16::POINT screen) const {
    if (owner_->m_pWnd != nullptr) win16::ScreenToClient(owner_->m_pWnd->GetSafeHwnd(), &screen);
    return CPoint(screen.x, screen.y);
  }

  COleDropTarget* owner_;
  COleDataObject data_;
};

COleDropTarget::COleDropTarget() : bridge_(std::make_unique<Bridge>(this)) {}

// Revoking comes before bridge_ is destroyed, because the registration was given a plain pointer
// to it.
COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* wnd) {
  // One window at a time: a second Register fails until Revoke clears m_pWnd.
  if (wnd == nullptr || m_pWnd != nullptr) return 0;
  if (ole::FAILED(ole::RegisterDragDrop(wnd->GetSafeHwnd(), bridge_.get()))) return 0;
  m_pWnd = wnd;
  hwnd_ = wnd->GetSafeHwnd();
  return 1;
}

void COleDropTarget::Revoke() {
  if (m_pWnd == nullptr) return;
  ole::RevokeDragDrop(hwnd_);
  m_pWnd = nullptr;
  hwnd_ = 0;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd* wnd, COleDataObject* data, win16::DWORD keys, CPoint point) {
  // A window that is not a CView takes no drops unless a derived target overrides the handlers.
  auto* view = dynamic_cast<CView*>(wnd);
  return view != nullptr ? view->OnDragEnter(data, keys, point) : DROPEFFECT_NONE;
}

DROPEFFECT COleDropTarget::OnDragOver(CWnd* wnd, COleDataObject* data, win16::DWORD keys, CPoint point) {
  auto* view = dynamic_cast<CView*>(wnd);
  return view != nullptr ? view->OnDragOver(data, keys, point) : DROPEFFECT_NONE;
}

void COleDropTarget::OnDragLeave(CWnd* wnd) {
  if (auto* view = dynamic_cast<CView*>(wnd)) view->OnDragLeave();
}

BOOL COleDropTarget::OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point) {
  auto* view = dynamic_cast<CView*>(wnd);
  return view != nullptr ? view->OnDrop(data, effect, point) : 0;
}

}  // namespace winfw
