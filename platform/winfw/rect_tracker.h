// A rectangle a person moves and resizes with the mouse: its frame (solid or
// dotted line, hatched border, hatched inside), its eight resize handles, the
// hit test that tells which handle or part a point is on, the cursor for
// each, and the tracking loop that follows the mouse until the button goes
// up (Esc or the right button put the rectangle back).
//
// All coordinates are client units of the window the tracker works in.
// Handles: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left (the
// corners), 4 top, 5 right, 6 bottom, 7 left (the middles of the sides), 8
// the middle (a move); -1 nothing. The side handles show only when the side
// is long enough to hold them apart from the corners.
//
// The handle size is WIN.INI's [windows] oleinplaceborderwidth (4 unless
// set), as containers of embedded objects share it.
#pragma once

#include "platform/winfw/winfw.h"

namespace winfw {

class CRectTracker {
 public:
  enum StyleFlags {
    solidLine = 1,
    dottedLine = 2,
    hatchedBorder = 4,
    resizeInside = 8,
    resizeOutside = 16,
    hatchInside = 32,
  };
  enum TrackerHit {
    hitNothing = -1,
    hitTopLeft = 0,
    hitTopRight = 1,
    hitBottomRight = 2,
    hitBottomLeft = 3,
    hitTop = 4,
    hitRight = 5,
    hitBottom = 6,
    hitLeft = 7,
    hitMiddle = 8,
  };

  CRectTracker();
  CRectTracker(const win16::RECT* rect, UINT style);
  virtual ~CRectTracker() = default;

  // Draws the frame, the hatching and the handles the style asks for.
  void Draw(win16::HDC dc) const;
  // The rectangle the tracker covers with its frame, border and handles
  // (normalised): what to invalidate to erase it.
  void GetTrueRect(win16::RECT* true_rect) const;
  // Sets the cursor for the handle under the mouse when the hit code is
  // HTCLIENT and the mouse is on the tracker; false otherwise (the window
  // sets its own).
  BOOL SetCursor(CWnd* wnd, UINT hit_test) const;
  // The handle (or the middle) at the point, or hitNothing.
  int HitTest(win16::POINT point) const;
  // The handle a hit stands for once the rectangle is normalised: a
  // rectangle turned inside out swaps its handles.
  int NormalizeHit(int handle) const;
  // Follows the mouse from the handle under `point` until the left button
  // goes up, taking the capture of `wnd` meanwhile and drawing the tracked
  // rectangle with DrawTrackerRect (into clip_to's client area when given).
  // With allow_invert the rectangle may turn inside out. Esc, the right
  // button or a lost capture cancel and restore m_rect. True when m_rect
  // changed.
  BOOL Track(CWnd* wnd, win16::POINT point, BOOL allow_invert = 0, CWnd* clip_to = nullptr);

  // Draws (and, called again with the same rectangle, erases) the tracked
  // rectangle; the base inverts a focus rectangle, or a band of the border's
  // width for a hatched border.
  virtual void DrawTrackerRect(const win16::RECT* rect, CWnd* clip_to, win16::HDC dc, CWnd* wnd);
  // Called with the rectangle the mouse made before it is shown: the base
  // keeps each resized side at least m_sizeMin from the opposite one.
  virtual void AdjustRect(int handle, win16::RECT* rect);
  // Called after each change of m_rect during Track, with the rectangle before.
  virtual void OnChangedRect(const CRect& old_rect) { (void)old_rect; }
  // Bit n set when handle n is shown.
  virtual UINT GetHandleMask() const;

  UINT m_nStyle = 0;
  CRect m_rect;
  CSize m_sizeMin;
  int m_nHandleSize = 4;

 protected:
  int HitTestHandles(win16::POINT point) const;
  void GetHandleRect(int handle, CRect* handle_rect) const;
  // The members of m_rect a handle moves (null for a side it leaves alone)
  // and where on the rectangle the handle sits.
  void GetModifyPointers(int handle, int16_t** px, int16_t** py, int* x, int* y);
  virtual int GetHandleSize() const { return m_nHandleSize; }
  BOOL TrackHandle(int handle, CWnd* wnd, win16::POINT point, CWnd* clip_to);

  BOOL m_bAllowInvert = 0;
  BOOL m_bErase = 0;       // DrawTrackerRect is erasing the last rectangle
  BOOL m_bFinalErase = 0;  // ... for the last time (the button went up, or a cancel)

 private:
  void Construct();
};

}  // namespace winfw
