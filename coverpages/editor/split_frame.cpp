/*
 * Fills a document window with a dynamic splitter and passes its two print commands on to the
 * active view.
 */
#include "coverpages/editor/split_frame.h"

#include "coverpages/editor/editor_ids.h"

namespace cover {

using namespace win16;

using winfw::CMDIChildWnd;
IMPLEMENT_DYNCREATE(CSplitFrame, CMDIChildWnd)

BEGIN_MESSAGE_MAP(CSplitFrame, winfw::CMDIChildWnd)
  ON_COMMAND(ids::ID_FILE_PRINT, OnFilePrint)
  ON_COMMAND(ids::ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
END_MESSAGE_MAP()

winfw::BOOL CSplitFrame::OnCreateClient(CREATESTRUCT*, winfw::CCreateContext* context) {
  // Without WS_VISIBLE the splitter and the panes inside it would stay hidden.
  return m_wndSplitter.Create(this, 2, 2, winfw::CSize{10, 10}, context,
                              WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | winfw::SPLS_DYNAMIC_SPLIT,
                              ids::AFX_IDW_PANE_FIRST);
}

// With the window split, the active pane's view does the printing; when no view is active, the
// command does nothing.
void CSplitFrame::OnFilePrint() {
  if (winfw::CView* view = GetActiveView()) view->OnFilePrint();
}

void CSplitFrame::OnFilePrintPreview() {
  if (winfw::CView* view = GetActiveView()) view->OnFilePrintPreview();
}

}  // namespace cover
