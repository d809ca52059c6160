// The server's side of in-place activation: the frame that holds the
// object's view while it is edited inside its container, and its resize bar.
//
// The container lives in another process and the desk shows top-level
// windows only, so the in-place frame is a borderless top-level window (no
// caption, no menu bar) that the server keeps exactly over the object's
// place in the container's view, cut to the view's visible part; the view
// sits in it where the object's place falls, so a part scrolled out of the
// container's view stays out of sight. The frame's menu goes into the
// container's menu bar instead (the container merges it), and the keys the
// container's in-place accelerators name go back to the container's frame
// as its commands.
#pragma once

#include "platform/ole/object.h"
#include "platform/winfw/frames.h"

namespace winfw {

class COleServerDoc;

// A size grip in the frame's lower right corner: dragging it asks the
// container for a larger or smaller place for the object.
class COleResizeBar : public CWnd {
 public:
  // A visible child of the frame with id AFX_IDW_RESIZE_BAR (59395).
  BOOL Create(CWnd* parent, UINT id = AFX_IDW_RESIZE_BAR);
  static constexpr int16_t kGrip = 8;

  void OnPaint();
  void OnLButtonDown(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  // Ends a drag at the screen point, however the release reached the frame.
  void EndTracking(win16::POINT screen);
  bool tracking() const { return tracking_; }

 private:
  bool tracking_ = false;
  win16::POINT start_{};   // screen point where the drag began
  win16::RECT origin_{};   // the object's place then (screen)

  DECLARE_MESSAGE_MAP()
};

class COleIPFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(COleIPFrameWnd)
 public:
  COleIPFrameWnd();
  ~COleIPFrameWnd() override;

  // Places the frame over `position` cut to `clip` (screen coordinates),
  // the view at the object's place within it.
  virtual void RepositionFrame(const win16::RECT& position, const win16::RECT& clip);
  void RecalcLayout(BOOL notify = 1) override;
  // Keys the container's accelerators name go to the container's frame;
  // keys sent to the frame itself go on to the window inside it that has
  // the focus.
  BOOL PreTranslateMessage(win16::MSG* msg) override;
  // The keyboard to the view's first control.
  void FocusView();

  // What the container told at the activation.
  ole::InPlaceFrameInfo m_container;
  win16::RECT m_rectPos{};   // the object's place (screen)
  win16::RECT m_rectClip{};  // the container's visible part (screen)
  COleServerDoc* m_pServerDoc = nullptr;

  LRESULT OnSetFocusMessage(WPARAM wparam, LPARAM lparam);
  // A release that came to the frame rather than the grip (the pointer had
  // left the grip before it took the mouse) ends the grip's drag.
  void OnLButtonUp(UINT flags, CPoint point);

  DECLARE_MESSAGE_MAP()
};

}  // namespace winfw
