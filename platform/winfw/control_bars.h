// Control bars: windows along a frame's top or bottom edge that the frame's
// layout places (RecalcLayout) and whose parts show commands' states,
// updated at idle time through the frame's command route.
//
// The tool bar is a row of buttons drawn from one bitmap of images side by
// side (separators take no image and leave a gap); a click posts the
// button's command to the frame, and a disabled or checked state comes from
// the command's update handler. The status bar is a row of panes: the
// first stretches over what the others leave and shows the frame's
// messages (the window text of the bar is its text), the others are sized
// to their strings and show them only while enabled (the lock keys).
#pragma once

#include <string>
#include <vector>

#include "platform/winfw/frames.h"

namespace winfw {

constexpr win16::LONG CBRS_TOP = 0x2000, CBRS_BOTTOM = 0x4000, CBRS_NOALIGN = 0,
                      CBRS_ALIGN_ANY = CBRS_TOP | CBRS_BOTTOM;

class CControlBar : public CWnd {
 public:
  // The bar's size when laid out: its height along a horizontal edge.
  virtual CSize CalcFixedLayout(BOOL stretch, BOOL horizontal);
  // Runs the update handlers of the bar's parts against the target's route.
  virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) {
    (void)target, (void)disable_if_no_handler;
  }
  LRESULT OnIdleUpdateCmdUI(WPARAM wparam, LPARAM lparam);
  void PostNcDestroy() override;
  int GetCount() const { return static_cast<int>(items_.size()); }

  win16::LONG m_dwStyle = CBRS_TOP;
  int16_t m_cyDefault = 0;  // the bar's height
  bool m_bAutoDelete = false;

 protected:
  // Makes the bar's window as a visible child of the frame.
  BOOL CreateBar(CWnd* parent, win16::LONG style, UINT id);
  // Paints the bar's face: a light grey strip with a highlight along its top.
  void PaintBackground(win16::HDC dc);

  struct Item {
    UINT id = 0;
    UINT style = 0;
    int16_t width = 0;  // status panes, separators
    int image = -1;     // tool bar buttons
    std::string text;   // status panes
    win16::RECT rect;   // where it was last laid out
  };
  std::vector<Item> items_;

  DECLARE_MESSAGE_MAP()
};

// Button and pane states.
constexpr UINT TBBS_BUTTON = 0x00, TBBS_SEPARATOR = 0x01, TBBS_CHECKBOX = 0x02,
               TBBS_PRESSED = 0x0100, TBBS_DISABLED = 0x0200, TBBS_CHECKED = 0x0400,
               TBBS_INDETERMINATE = 0x0800;
constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = 0x0100, SBPS_POPOUT = 0x0200,
               SBPS_DISABLED = 0x0400, SBPS_STRETCH = 0x0800;

class CToolBar : public CControlBar {
 public:
  CToolBar();
  ~CToolBar() override;

  BOOL Create(CWnd* parent, win16::LONG style = win16::WS_CHILD | win16::WS_VISIBLE | CBRS_TOP,
              UINT id = AFX_IDW_TOOLBAR);
  // Button and image sizes (24 x 22 and 16 x 15 unless set).
  void SetSizes(CSize button, CSize image);
  // The bitmap of the images, left to right in button order; false when the
  // module has no such bitmap.
  BOOL LoadBitmap(UINT id_bitmap);
  // The buttons in order; ID_SEPARATOR leaves a gap. Null ids make that many
  // separators to be filled by SetButtonInfo.
  BOOL SetButtons(const UINT* ids, int count);
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  void GetItemRect(int index, win16::RECT* rect) const;
  UINT GetButtonStyle(int index) const;
  void SetButtonStyle(int index, UINT style);
  void SetButtonInfo(int index, UINT id, UINT style, int image);

  CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;

  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnCancelMode();

 private:
  void Layout();
  int HitTest(CPoint point) const;
  void InvalidateButton(int index);
  void DrawButton(win16::HDC dc, int index);

  CSize button_{24, 22}, image_{16, 15};
  win16::HBITMAP bitmap_ = 0;
  int tracking_ = -1;  // the button the mouse went down on

  DECLARE_MESSAGE_MAP()
};

class CStatusBar : public CControlBar {
 public:
  CStatusBar();
  ~CStatusBar() override;

  BOOL Create(CWnd* parent, win16::LONG style = win16::WS_CHILD | win16::WS_VISIBLE | CBRS_BOTTOM,
              UINT id = AFX_IDW_STATUS_BAR);
  // The panes: ID_SEPARATOR for a pane of its own text, another id for a
  // pane sized to that id's string; the first pane stretches and shows the
  // idle message.
  BOOL SetIndicators(const UINT* ids, int count);
  int CommandToIndex(UINT id) const;
  UINT GetItemID(int index) const;
  void GetItemRect(int index, win16::RECT* rect) const;
  BOOL SetPaneText(int index, const char* text, BOOL update = 1);
  CString GetPaneText(int index) const;
  void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
  void SetPaneInfo(int index, UINT id, UINT style, int width);
  UINT GetPaneStyle(int index) const;
  void SetPaneStyle(int index, UINT style);

  CSize CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
  void OnUpdateCmdUI(CFrameWnd* target, BOOL disable_if_no_handler) override;

  void OnPaint();
  void OnSize(UINT type, int16_t cx, int16_t cy);
  LRESULT OnSetText(WPARAM wparam, LPARAM lparam);
  LRESULT OnGetText(WPARAM wparam, LPARAM lparam);
  LRESULT OnGetTextLength(WPARAM wparam, LPARAM lparam);

 private:
  void Layout();

  win16::HFONT font_ = 0;

  DECLARE_MESSAGE_MAP()
};

}  // namespace winfw
