// Views, groups, windows and the application.
//
// A view is a rectangle owned by a group, placed in its owner's coordinates.
// Groups keep their subviews front to back (Z-order, the last one in front)
// and, apart from it, the order of insertion, which is the Tab order and
// the order of SetData/GetData. Drawing: a view asks for a redraw
// (DrawView); the application paints every visible view back to front into
// the video memory before it waits for the next event, each clipped to its
// owners, so overlapping windows show as they lie. Colours go through the
// palette chain: a view's palette maps its colour index into its owner's,
// up to the application's palette of attributes.
//
// Events: keyboard and command events go to the focused chain (with the
// pre- and post-process phases for views that ask for them), mouse events
// to the frontmost view under the pointer, broadcasts to every subview.
// A modal view (ExecView) runs its own event loop until EndModal.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/objects.h"

namespace tui {

// View state flags.
enum : uint16_t {
  sfVisible = 0x001, sfCursorVis = 0x002, sfCursorIns = 0x004, sfShadow = 0x008,
  sfActive = 0x010, sfSelected = 0x020, sfFocused = 0x040, sfDragging = 0x080,
  sfDisabled = 0x100, sfModal = 0x200, sfExposed = 0x800,
};
// Options.
enum : uint16_t {
  ofSelectable = 0x001, ofTopSelect = 0x002, ofFirstClick = 0x004, ofFramed = 0x008,
  ofPreProcess = 0x010, ofPostProcess = 0x020, ofBuffered = 0x040, ofTileable = 0x080,
  ofCenterX = 0x100, ofCenterY = 0x200, ofCentered = 0x300, ofValidate = 0x400,
};
// Grow modes.
enum : uint8_t {
  gfGrowLoX = 0x01, gfGrowLoY = 0x02, gfGrowHiX = 0x04, gfGrowHiY = 0x08,
  gfGrowAll = 0x0F, gfGrowRel = 0x10,
};
// Window flags.
enum : uint8_t { wfMove = 0x01, wfGrow = 0x02, wfClose = 0x04, wfZoom = 0x08 };
// Scroll bar options of TWindow::StandardScrollBar.
enum : uint16_t { sbHorizontal = 0x0000, sbVertical = 0x0001, sbHandleKeyboard = 0x0002 };
inline constexpr int wnNoNumber = 0;

// Palette: a view's colour index (from 1) maps to byte index-1 of it.
using TPalette = std::string;

class TGroup;

class TView {
 public:
  explicit TView(const TRect& bounds);
  virtual ~TView();
  TView(const TView&) = delete;
  TView& operator=(const TView&) = delete;

  virtual void Draw();
  virtual void HandleEvent(TEvent& event);
  virtual void SetState(uint16_t state, bool enable);
  virtual const TPalette* GetPalette() const { return nullptr; }
  virtual bool Valid(uint16_t command) { (void)command; return true; }
  virtual uint16_t Execute() { return cmCancel; }
  virtual void EndModal(uint16_t command);
  virtual size_t DataSize() const { return 0; }
  virtual void GetData(uint8_t* record) { (void)record; }
  virtual void SetData(const uint8_t* record) { (void)record; }
  virtual void ChangeBounds(const TRect& bounds);
  virtual void CalcBounds(TRect& bounds, TPoint delta);
  virtual void SizeLimits(TPoint& min, TPoint& max);
  virtual void GetEvent(TEvent& event);
  virtual void PutEvent(const TEvent& event);
  virtual void Awaken() {}

  // The attribute of palette colour index (from 1) through the chain; two
  // indexes pack low byte normal, high byte second.
  uint8_t MapColor(uint8_t index) const;
  uint16_t GetColor(uint16_t indexes) const;

  void DrawView();
  // Writes the buffer's first w cells on rows y to y + h - 1 (the same row
  // each time), clipped to the view and its owners; only while painting.
  void WriteLine(int x, int y, int w, int h, const TDrawBuffer& buffer);
  void WriteStr(int x, int y, std::string_view text, uint8_t color_index);
  void WriteChar(int x, int y, uint8_t ch, uint8_t color_index, int count);

  TRect GetBounds() const { return TRect(origin, origin + size); }
  TRect GetExtent() const { return TRect(0, 0, size.x, size.y); }
  TRect GetClipRect() const;
  void Locate(TRect bounds);
  void MoveTo(int x, int y);
  void GrowTo(int x, int y);
  TPoint MakeGlobal(TPoint p) const;
  TPoint MakeLocal(TPoint p) const;
  bool MouseInView(TPoint where) const;
  bool MouseEvent(TEvent& event, uint16_t mask);

  void Select();
  bool Focus();
  void Show();
  void Hide();
  bool GetState(uint16_t state) const { return (state_ & state) == state; }
  uint16_t State() const { return state_; }
  void ClearEvent(TEvent& event);
  bool Exposed() const;
  TView* TopView();
  void MakeFirst();

  void SetCursor(int x, int y) { cursor = {x, y}; }
  void ShowCursor() { SetState(sfCursorVis, true); }
  void HideCursor() { SetState(sfCursorVis, false); }
  void BlockCursor() { SetState(sfCursorIns, true); }
  void NormalCursor() { SetState(sfCursorIns, false); }

  // The process's command set, shared by every view.
  static bool CommandEnabled(uint16_t command);
  static void EnableCommand(uint16_t command);
  static void DisableCommand(uint16_t command);
  static void EnableCommands(const std::vector<uint16_t>& commands);
  static void DisableCommands(const std::vector<uint16_t>& commands);
  static void GetCommands(TCommandSet& commands);
  static void SetCommands(const TCommandSet& commands);

  TGroup* owner = nullptr;
  TPoint origin;
  TPoint size;
  TPoint cursor;
  uint8_t growMode = 0;
  uint8_t dragMode = 0;
  uint16_t helpCtx = 0;
  uint16_t options = 0;
  uint16_t eventMask = evMouseDown | evKeyDown | evCommand;
  uint64_t insertion = 0;  // the group's order of insertion

 protected:
  uint16_t state_ = sfVisible;
  static bool commandSetChanged;
};

// Sends a command event of kind what to receiver; answers the infoPtr it
// came back with when a view handled it (cleared it), else nullptr.
void* Message(TView* receiver, uint16_t what, uint16_t command, void* info);

class TGroup : public TView {
 public:
  explicit TGroup(const TRect& bounds);
  ~TGroup() override;

  void Draw() override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  uint16_t Execute() override;
  void EndModal(uint16_t command) override;
  bool Valid(uint16_t command) override;
  size_t DataSize() const override;
  void GetData(uint8_t* record) override;
  void SetData(const uint8_t* record) override;
  void ChangeBounds(const TRect& bounds) override;
  void Awaken() override;

  // Takes ownership; the view goes in front, and becomes the current view
  // when it is selectable.
  void Insert(TView* view);
  // Gives the view back to the caller's ownership.
  void Remove(TView* view);
  void Delete(TView* view) { Remove(view); delete view; }
  uint16_t ExecView(TView* view);
  void SetCurrent(TView* view);
  void SelectNext(bool backwards);
  bool FocusNext(bool backwards);
  void ForEach(const std::function<void(TView*)>& action);
  TView* FirstThat(const std::function<bool(TView*)>& test);
  void PutInFrontOf(TView* view, TView* target);  // target nullptr: to the front
  // Subviews in insertion order.
  std::vector<TView*> InInsertionOrder() const;
  const std::vector<TView*>& SubViews() const { return views_; }
  void Paint();  // draws itself and its subviews back to front

  TView* current = nullptr;
  uint16_t phase = 0;  // 0 focused, 1 pre-process, 2 post-process
  enum { phFocused = 0, phPreProcess = 1, phPostProcess = 2 };

 protected:
  std::vector<TView*> views_;  // back to front
  uint16_t endState_ = 0;
  uint64_t next_insertion_ = 1;
};

class TFrame : public TView {
 public:
  explicit TFrame(const TRect& bounds);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  const TPalette* GetPalette() const override;
};

class TScrollBar;

class TWindow : public TGroup {
 public:
  TWindow(const TRect& bounds, std::string_view title, int number);
  void HandleEvent(TEvent& event) override;
  void SetState(uint16_t state, bool enable) override;
  const TPalette* GetPalette() const override;
  void SizeLimits(TPoint& min, TPoint& max) override;
  virtual void Close();
  virtual void Zoom();
  virtual const std::string& GetTitle(int max_size) const { (void)max_size; return title; }
  // A scroll bar on the right edge (sbVertical) or the bottom edge, taking
  // the keyboard with sbHandleKeyboard; inserted into the window.
  TScrollBar* StandardScrollBar(uint16_t options);

  enum Palette { wpBlueWindow = 0, wpCyanWindow = 1, wpGrayWindow = 2 };

  uint8_t flags = wfMove | wfGrow | wfClose | wfZoom;
  TRect zoomRect;
  int number;
  int palette = wpBlueWindow;
  TFrame* frame = nullptr;
  std::string title;
};

class TDialog : public TWindow {
 public:
  TDialog(const TRect& bounds, std::string_view title);
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;
  bool Valid(uint16_t command) override;
};

class TBackground : public TView {
 public:
  TBackground(const TRect& bounds, uint8_t pattern);
  void Draw() override;
  const TPalette* GetPalette() const override;
  uint8_t pattern;
};

class TDeskTop : public TGroup {
 public:
  explicit TDeskTop(const TRect& bounds);
  void HandleEvent(TEvent& event) override;
  TBackground* background = nullptr;
};

// Menus: a menu is a list of items; an item runs a command or opens a
// submenu; a separator is an item with an empty name.
struct TMenu;
struct TMenuItem {
  std::string name;      // with ~ marks; empty: a separator line
  uint16_t command = 0;  // 0 with a submenu
  uint16_t keyCode = 0;  // the key that runs it from anywhere
  std::string param;     // key text shown at the right
  uint16_t helpCtx = 0;
  std::shared_ptr<TMenu> subMenu;
  bool disabled = false;
};
struct TMenu {
  std::vector<TMenuItem> items;
  int def = 0;
};
TMenuItem MenuItem(std::string_view name, uint16_t command, uint16_t key_code = 0,
                   std::string_view param = {});
TMenuItem SubMenu(std::string_view name, std::vector<TMenuItem> items);
TMenuItem MenuLine();

class TMenuView : public TView {
 public:
  TMenuView(const TRect& bounds, std::shared_ptr<TMenu> menu, TMenuView* parent = nullptr);
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;
  uint16_t Execute() override;
  // The item whose keyCode is key (searching submenus), enabled or not.
  TMenuItem* FindHotKey(std::shared_ptr<TMenu> menu, uint16_t key);
  void UpdateMenu(const std::shared_ptr<TMenu>& menu);

  std::shared_ptr<TMenu> menu;
  TMenuView* parentMenu;
  int current = -1;

 protected:
  virtual TRect GetItemRect(int index) const = 0;
  virtual bool IsBar() const { return false; }
  int FindItem(uint8_t ch) const;
};

class TMenuBar : public TMenuView {
 public:
  TMenuBar(const TRect& bounds, std::shared_ptr<TMenu> menu);
  void Draw() override;

 protected:
  TRect GetItemRect(int index) const override;
  bool IsBar() const override { return true; }
};

class TMenuBox : public TMenuView {
 public:
  TMenuBox(const TRect& bounds, std::shared_ptr<TMenu> menu, TMenuView* parent);
  void Draw() override;
  static TRect BoxRect(const TRect& bounds, const TMenu& menu);

 protected:
  TRect GetItemRect(int index) const override;
};

struct TStatusItem {
  std::string text;  // with ~ marks; empty: a key without a text
  uint16_t keyCode = 0;
  uint16_t command = 0;
};
struct TStatusDef {
  uint16_t min = 0, max = 0xFFFF;
  std::vector<TStatusItem> items;
};

class TStatusLine : public TView {
 public:
  TStatusLine(const TRect& bounds, std::vector<TStatusDef> defs);
  void Draw() override;
  void HandleEvent(TEvent& event) override;
  const TPalette* GetPalette() const override;
  void Update();

  std::vector<TStatusDef> defs;

 private:
  const std::vector<TStatusItem>* items_ = nullptr;
  int selected_ = -1;
};

class TProgram : public TGroup {
 public:
  TProgram();
  ~TProgram() override;
  void HandleEvent(TEvent& event) override;
  void GetEvent(TEvent& event) override;
  void PutEvent(const TEvent& event) override;
  const TPalette* GetPalette() const override;
  virtual void Idle();
  virtual void Run();
  virtual TMenuBar* InitMenuBar(TRect bounds);
  virtual TStatusLine* InitStatusLine(TRect bounds);
  virtual TDeskTop* InitDeskTop(TRect bounds);
  // Finishes the construction: the three views from the Init overrides.
  // Called by the derived constructor, when the overrides are in place.
  void InitScreenViews();
  // Runs the dialog modally on the desktop, with data put in before and
  // taken back after any end but cmCancel; the dialog is destroyed.
  uint16_t ExecuteDialog(TDialog* dialog, uint8_t* data);
  // Inserts the view into the desktop when it is valid; nullptr otherwise.
  TView* InsertWindow(TWindow* window);
  // Paints the screen now when something asked for a redraw.
  void Redraw();
  void Shutdown();

  // The application of this process (one at a time).
  static TProgram* application;
  static TDeskTop* deskTop;
  static TMenuBar* menuBar;
  static TStatusLine* statusLine;
  // Milliseconds the event loop waits for input before it calls Idle.
  int idleMs = 100;

 protected:
  TEvent pending_;
  bool inited_ = false;
};

class TApplication : public TProgram {
 public:
  TApplication();
};

// Asks the application to paint the screen before the next wait (every
// DrawView does).
void RequestRedraw();

}  // namespace tui
