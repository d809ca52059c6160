// The editor's document window: its editing views in a dynamic splitter of
// at most two rows and two columns.
#pragma once

#include "platform/winfw/frames.h"
#include "platform/winfw/splitter.h"

namespace cover {

class CSplitFrame : public winfw::CMDIChildWnd {
  DECLARE_DYNCREATE(CSplitFrame)
 public:
  // The splitter (2 x 2 at most, panes at least 10 by 10, both scroll bars),
  // its first pane made from the context.
  winfw::BOOL OnCreateClient(win16::CREATESTRUCT* cs, winfw::CCreateContext* context) override;

  // File Print and Print Preview of the active view (the class library's
  // view printing: the page through the view's own drawing).
  void OnFilePrint();
  void OnFilePrintPreview();

  winfw::CSplitterWnd m_wndSplitter;

  DECLARE_MESSAGE_MAP()
};

}  // namespace cover
