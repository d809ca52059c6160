/*
 * Holds the formats a program offers and hands them out as memory blocks, directly, through the
 * clipboard or in a drag. Blocks are cached under format and aspect, and a separate list keeps the
 * order in which formats were first offered. Readers from OLE go through a small data object that
 * forwards to the source. The one given to the clipboard owns the source and deletes it, while the
 * one used for a drag leaves it with the caller.
 */
#include "platform/winfw/ole_data_source.h"

#include <algorithm>

#include "platform/winfw/afx_exceptions.h"

namespace winfw {

namespace {

// Changes before OLE is called, so that when an earlier clipboard object is released its
// destructor finds another source here and leaves the new value alone.
COleDataSource* g_clipboard_source = nullptr;

// The source as OLE's data object; one the clipboard holds owns it.
class SourceObject : public ole::DataObject {
 public:
  SourceObject(COleDataSource* source, bool owns) : source_(source), owns_(owns) {}
  ~SourceObject() override {
    if (!owns_) return;
    if (g_clipboard_source == source_) g_clipboard_source = nullptr;
    delete source_;
  }
  std::vector<ole::FORMATETC> Formats() override { return source_->Formats(); }
  // A CException thrown while rendering ends here and becomes 0, so it does not unwind through
  // OLE's caller.
  win16::HGLOBAL GetData(const ole::FORMATETC& f) override {
    try {
      return source_->GetGlobalData(f.cfFormat, &f);
    } catch (CException&) {
      return 0;
    }
  }

 private:
  COleDataSource* source_;
  bool owns_;
};

}  // namespace

COleDataSource::~COleDataSource() { Empty(); }

void COleDataSource::Empty() {
  for (auto& [key, entry] : cache_) ole::FreeDataBlock(key.first, entry.block);
  cache_.clear();
  order_.clear();
}

// Replacing a format frees the old block but keeps its place in the order: offering A, B, then A
// again leaves A, B. The old block is freed before the new one is stored, so the two must be
// different blocks.
void COleDataSource::CacheGlobalData(win16::UINT format, win16::HGLOBAL block, const ole::FORMATETC* etc) {
  const ole::FORMATETC f = FormatEtc(format, etc);
  auto found = cache_.find({f.cfFormat, f.dwAspect});
  if (found != cache_.end()) {
    ole::FreeDataBlock(f.cfFormat, found->second.block);
  } else {
    order_.push_back(f);
  }
  cache_[{f.cfFormat, f.dwAspect}].block = block;
}

// A zero block marks the format as delayed. Delaying a format that is already cached frees its
// block.
void COleDataSource::DelayRenderData(win16::UINT format, const ole::FORMATETC* etc) {
  CacheGlobalData(format, 0, etc);
}

bool COleDataSource::IsDataAvailable(win16::UINT format, const ole::FORMATETC* etc) const {
  const ole::FORMATETC f = FormatEtc(format, etc);
  return cache_.count({f.cfFormat, f.dwAspect}) != 0;
}

// A delayed format is rendered again on each request, as the result goes straight to the receiver
// and is not cached. A cached block stays here and a copy is handed out.
win16::HGLOBAL COleDataSource::GetGlobalData(win16::UINT format, const ole::FORMATETC* etc) {
  const ole::FORMATETC f = FormatEtc(format, etc);
  auto found = cache_.find({f.cfFormat, f.dwAspect});
  if (found == cache_.end()) return 0;
  if (found->second.block == 0) {
    win16::HGLOBAL rendered = 0;
    return OnRenderGlobalData(&f, &rendered) ? rendered : 0;
  }
  return ole::CopyDataBlock(f.cfFormat, found->second.block);
}

// The base renders nothing; a class that delays formats overrides this, or requests for them give
// 0.
BOOL COleDataSource::OnRenderGlobalData(const ole::FORMATETC*, win16::HGLOBAL*) { return 0; }

// The object keeps a plain pointer, so the source must outlive it.
std::shared_ptr<ole::DataObject> COleDataSource::GetDataObject() {
  return std::make_shared<SourceObject>(this, false);
}

// The source must have been made with new, and the caller gives it up here even when the call
// throws.
void COleDataSource::SetClipboard() {
  auto object = std::make_shared<SourceObject>(this, true);
  COleDataSource* before = g_clipboard_source;
  g_clipboard_source = this;
  const ole::HRESULT hr = ole::OleSetClipboard(object);
  if (ole::FAILED(hr)) {
    // The clipboard did not take it: it is deleted with the data object.
    g_clipboard_source = before == this ? nullptr : before;
    // Dropping the object deletes this source, so no member may be used after this line.
    object.reset();
    AfxThrowOleException(hr);
  }
}

void COleDataSource::FlushClipboard() { ole::OleFlushClipboard(); }

COleDataSource* COleDataSource::GetClipboardOwner() { return g_clipboard_source; }

DROPEFFECT COleDataSource::DoDragDrop(DROPEFFECT ok_effects, const win16::RECT* start_rect,
                                      COleDropSource* drop_source) {
  COleDropSource standard;
  COleDropSource* source = drop_source != nullptr ? drop_source : &standard;
  if (start_rect != nullptr) {
    source->m_rectStartDrag = CRect(start_rect->left, start_rect->top, start_rect->right, start_rect->bottom);
    // The drag needs a window to wait in: the one with the mouse capture, else the focus window,
    // else the active one.
    HWND capture = win16::GetCapture() != 0 ? win16::GetCapture() : win16::GetFocus();
    if (capture == 0) capture = win16::GetActiveWindow();
    if (!source->OnBeginDrag(CWnd::FromHandle(capture))) return DROPEFFECT_NONE;
  } else {
    source->m_bDragStarted = true;
  }
  // OLE's drop source is this one's.
  struct Bridge : ole::DropSource {
    explicit Bridge(COleDropSource* s) : s_(s) {}
    ole::HRESULT QueryContinueDrag(bool escape, uint32_t keys) override { return s_->QueryContinueDrag(escape, keys); }
    ole::HRESULT GiveFeedback(uint32_t effect) override { return s_->GiveFeedback(effect); }
    COleDropSource* s_;
  } bridge(source);
  uint32_t effect = DROPEFFECT_NONE;
  const ole::HRESULT hr = ole::DoDragDrop(GetDataObject(), &bridge, ok_effects, &effect);
  // A cancelled or failed drag reports no effect, whatever was last written to effect.
  return hr == ole::DRAGDROP_S_DROP ? effect : DROPEFFECT_NONE;
}

}  // namespace winfw
