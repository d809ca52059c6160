// A data source: formats offered as global memory blocks, cached (rendered
// at once) or rendered when first asked for, handed to whoever asks; put on
// the clipboard, or dragged.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/ole/data_transfer.h"
#include "platform/win16/global_memory.h"
#include "platform/winfw/ole_transfer.h"
#include "platform/winfw/winfw.h"

namespace winfw {

class COleDataSource : public CCmdTarget {
 public:
  COleDataSource() = default;
  ~COleDataSource() override;
  COleDataSource(const COleDataSource&) = delete;
  COleDataSource& operator=(const COleDataSource&) = delete;

  // The source takes the block and frees it with itself (a second block for
  // a format replaces the first). Without etc: the content aspect.
  void CacheGlobalData(win16::UINT format, win16::HGLOBAL block, const ole::FORMATETC* etc = nullptr);
  // The format is offered and rendered by OnRenderGlobalData when asked for.
  void DelayRenderData(win16::UINT format, const ole::FORMATETC* etc = nullptr);
  void Empty();
  bool IsDataAvailable(win16::UINT format, const ole::FORMATETC* etc = nullptr) const;
  // A copy of the format's block for the receiver, who frees it; 0 when
  // the source does not offer the format or cannot render it.
  win16::HGLOBAL GetGlobalData(win16::UINT format, const ole::FORMATETC* etc = nullptr);
  std::vector<ole::FORMATETC> Formats() const { return order_; }

  // Renders a delayed format into *block (a new block the source then
  // hands on); false when it cannot.
  virtual BOOL OnRenderGlobalData(const ole::FORMATETC* etc, win16::HGLOBAL* block);

  // The clipboard takes the source: it is deleted when the clipboard lets
  // go of it (another program copies, or the data is flushed).
  void SetClipboard();
  // Runs the drag once the mouse leaves start_rect (screen coordinates;
  // null: at once) and returns what the drop did.
  DROPEFFECT DoDragDrop(DROPEFFECT ok_effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                        const win16::RECT* start_rect = nullptr, COleDropSource* drop_source = nullptr);
  // Renders what the source on the clipboard offers into the clipboard.
  static void FlushClipboard();
  // The source of this process on the clipboard, or null.
  static COleDataSource* GetClipboardOwner();

  // The source as a data object (not taking it).
  std::shared_ptr<ole::DataObject> GetDataObject();

 private:
  struct Entry {
    win16::HGLOBAL block = 0;  // 0: rendered when asked
  };
  std::map<std::pair<uint16_t, uint32_t>, Entry> cache_;
  std::vector<ole::FORMATETC> order_;
};

}  // namespace winfw
