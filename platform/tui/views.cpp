/*
 * Keeps a tree of text-mode views, paints it into the screen's cell memory and routes keyboard,
 * mouse and command events through it. Input enters at TProgram::GetEvent, which other views reach
 * by asking their owner. The modal loop in TGroup::Execute hands what it gets to HandleEvent,
 * group by group, until EndModal sets a result. Changes to views merely set g_redraw, and the next
 * TProgram::Redraw paints the tree from back to front. A group owns the views inserted into it. A
 * closed window waits in g_closed until the next event is fetched, so it can close itself from its
 * own handler.
 */
#include "platform/tui/views.h"

#include "platform/tui/controls.h"

#include <algorithm>
#include <cstring>

#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace tui {
namespace {

// The application's colours: desktop, menus and status line (1-7), the
// blue, cyan and grey windows (8-31), the grey, blue and cyan dialogs
// (32-127).
const TPalette kAppColor(
    "\x71\x70\x78\x74\x20\x28\x24\x17\x1F\x1A\x31\x31\x1E\x71\x1F"
    "\x37\x3F\x3A\x13\x13\x3E\x21\x3F\x70\x7F\x7A\x13\x13\x70\x7F\x7E"
    "\x70\x7F\x7A\x13\x13\x70\x70\x7F\x7E\x20\x2B\x2F\x78\x2E\x70\x30"
    "\x3F\x3E\x1F\x2F\x1A\x20\x72\x31\x31\x30\x2F\x3E\x31\x13\x38\x00"
    "\x17\x1F\x1A\x71\x71\x1E\x17\x1F\x1E\x20\x2B\x2F\x78\x2E\x10\x30"
    "\x3F\x3E\x70\x2F\x7A\x20\x12\x31\x31\x30\x2F\x3E\x31\x13\x38\x00"
    "\x37\x3F\x3A\x13\x13\x3E\x30\x3F\x3E\x20\x2B\x2F\x78\x2E\x30\x70"
    "\x7F\x7E\x1F\x2F\x1A\x20\x32\x31\x71\x70\x2F\x7E\x71\x13\x38\x00",
    127);
// A window palette translates a view's small index into a position in kAppColor, counted from 1.
// The blue, cyan and grey windows use the same eight roles and differ in where their run of
// positions begins: 8, 16 or 24.
const TPalette kBlueWindow("\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F", 8);
const TPalette kCyanWindow("\x10\x11\x12\x13\x14\x15\x16\x17", 8);
const TPalette kGrayWindow("\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F", 8);
const TPalette kGrayDialog(
    "\x20\x21\x22\x23\x24\x25\x26\x27\x28\x29\x2A\x2B\x2C\x2D\x2E\x2F"
    "\x30\x31\x32\x33\x34\x35\x36\x37\x38\x39\x3A\x3B\x3C\x3D\x3E\x3F",
    32);
// TFrame asks for entries 1 and 2 while passive, 3 and 4 while active and 5 for its icons. Frame
// line and title therefore share one window colour in each state.
const TPalette kFrame("\x01\x01\x02\x02\x03", 5);
const TPalette kBackground("\x01", 1);
// Entry 1 of the application palette belongs to the background, so menus start at 2. The order
// must match the MapColor calls in the Draw methods: normal, disabled, shortcut, selected,
// selected disabled, selected shortcut.
const TPalette kMenuView("\x02\x03\x04\x05\x06\x07", 6);
const TPalette kStatusLine("\x02\x03\x04\x05\x06\x07", 6);

// MapColor answers this attribute for index 0 or an index past the end of a palette, so a wrong
// colour number shows on the screen instead of reading outside the table.
constexpr uint8_t kErrorAttr = 0xCF;
constexpr uint8_t kShadowAttr = 0x08;

// The set is built on first use, so it is ready whichever static object asks for it first.
// Commands start enabled, and code turns off what does not apply.
TCommandSet& Commands() {
  static TCommandSet commands = [] {
    TCommandSet all;
    all.EnableAll();
    return all;
  }();
  return commands;
}

// True just while TProgram::Redraw runs Paint. WriteLine tests it, so a Draw called at another
// moment leaves the screen memory alone.
bool g_painting = false;
bool g_redraw = true;
// The view that ExecView is running at the moment, or null. TopView prefers it to a search for
// sfModal, and nested runs save and restore it.
TView* g_top_view = nullptr;
std::vector<TView*> g_closed;  // closed windows, freed at the next event

// The list is swapped out before the deletes, so a destructor that closes another window adds it
// to the fresh list and does not disturb this loop. Close has already taken these windows from
// their owner, so nothing else deletes them.
void FreeClosed() {
  std::vector<TView*> closed;
  closed.swap(g_closed);
  for (TView* view : closed) delete view;
}

}  // namespace

// Raised when the set of enabled commands really changes. GetEvent lowers it and sends a single
// cmCommandSetChanged broadcast, however many commands were switched since the last event.
bool TView::commandSetChanged = false;
// These four pointers are shortcuts and own nothing: the views behind them belong to the program's
// group, which deletes them.
TProgram* TProgram::application = nullptr;
TDeskTop* TProgram::deskTop = nullptr;
TMenuBar* TProgram::menuBar = nullptr;
TStatusLine* TProgram::statusLine = nullptr;

void RequestRedraw() { g_redraw = true; }

// ---- TView ---------------------------------------------------------------

TView::TView(const TRect& bounds) { Locate(bounds); }

// Leaving the owner first keeps a dead pointer out of its list and lets it choose another current
// view. A view deleted during its modal run must not stay behind as the top view either.
TView::~TView() {
  if (owner != nullptr) owner->Remove(this);
  if (g_top_view == this) g_top_view = nullptr;
}

void TView::Draw() {
  TDrawBuffer b(size.x);
  b.MoveChar(0, ' ', MapColor(1), size.x);
  WriteLine(0, 0, size.x, size.y, b);
}

// A press on an unselected view moves the focus to it and is then used up, so the first click does
// not also act on the contents. With ofFirstClick the press stays alive for the derived handler,
// provided the focus change was allowed.
void TView::HandleEvent(TEvent& event) {
  if (event.what == evMouseDown) {
    if (!(state_ & (sfSelected | sfDisabled)) && (options & ofSelectable)) {
      if (!Focus() || !(options & ofFirstClick)) ClearEvent(event);
    }
  }
}

// The bits change before the broadcast goes out, so receivers that query this view see its new
// state. The focus message carries the view itself in infoPtr, which lets siblings tell who gained
// or lost the focus.
void TView::SetState(uint16_t state, bool enable) {
  if (enable) {
    state_ |= state;
  } else {
    state_ &= static_cast<uint16_t>(~state);
  }
  RequestRedraw();
  if (owner == nullptr) return;
  if (state & sfFocused) {
    Message(owner, evBroadcast, enable ? cmReceivedFocus : cmReleasedFocus, this);
  }
}

// A view without a modal loop of its own passes the request to the top view. The test against this
// stops the recursion when that top view is this one.
void TView::EndModal(uint16_t command) {
  if (TView* top = TopView(); top != nullptr && top != this) top->EndModal(command);
}

void TView::ChangeBounds(const TRect& bounds) {
  Locate(bounds);
}

// delta is the change in the owner's size, and growMode names the edges that follow it. With
// delta.x 10, a bar at columns 79 to 80 that has both x flags goes to 89 to 90; with gfGrowHiX
// alone it would stretch to 79 to 90. The owner must already have its new size, because SizeLimits
// takes the maximum from there.
void TView::CalcBounds(TRect& bounds, TPoint delta) {
  bounds = GetBounds();
  const auto grow = [&](int& value, int d) { value += d; };
  if (growMode & gfGrowLoX) grow(bounds.a.x, delta.x);
  if (growMode & gfGrowHiX) grow(bounds.b.x, delta.x);
  if (growMode & gfGrowLoY) grow(bounds.a.y, delta.y);
  if (growMode & gfGrowHiY) grow(bounds.b.y, delta.y);
  TPoint min, max;
  SizeLimits(min, max);
  // When the limits bite, the right and lower edges give way and the origin stays. An override of
  // SizeLimits must keep min no larger than max, as std::clamp requires.
  bounds.b.x = bounds.a.x + std::clamp(bounds.b.x - bounds.a.x, min.x, max.x);
  bounds.b.y = bounds.a.y + std::clamp(bounds.b.y - bounds.a.y, min.y, max.y);
}

void TView::SizeLimits(TPoint& min, TPoint& max) {
  min = {0, 0};
  max = owner != nullptr ? owner->size : TPoint{screen::kColumns, screen::kRows};
}

// The request climbs the owners until a class that overrides this answers it, in practice TProgram
// at the root. A view outside a tree gets evNothing, so a loop that waits for input there would
// not end.
void TView::GetEvent(TEvent& event) {
  if (owner != nullptr) {
    owner->GetEvent(event);
  } else {
    event.what = evNothing;
  }
}

void TView::PutEvent(const TEvent& event) {
  if (owner != nullptr) owner->PutEvent(event);
}

// Indexes count from 1 and are translated once per palette on the way to the root; views without a
// palette are passed over. An active frame in a blue window asks for 3: kFrame turns it into 2,
// kBlueWindow turns 2 into 9, and the ninth entry of kAppColor is the attribute. The result thus
// depends on where the view is inserted.
uint8_t TView::MapColor(uint8_t index) const {
  if (index == 0) return kErrorAttr;
  for (const TView* view = this; view != nullptr; view = view->owner) {
    const TPalette* palette = view->GetPalette();
    if (palette == nullptr || palette->empty()) continue;
    if (index > palette->size()) return kErrorAttr;
    index = static_cast<uint8_t>((*palette)[index - 1]);
    if (index == 0) return kErrorAttr;
  }
  return index;
}

// Two palette indexes travel in one word, and two attributes come back in the same places. 0x0201
// gives MapColor(1) in the low byte and MapColor(2) in the high byte. A zero high byte means there
// is no second colour and stays zero.
uint16_t TView::GetColor(uint16_t indexes) const {
  uint16_t result = MapColor(static_cast<uint8_t>(indexes & 0xFF));
  if (indexes >> 8) result |= static_cast<uint16_t>(MapColor(static_cast<uint8_t>(indexes >> 8)) << 8);
  return result;
}

// Nothing is drawn here: several calls between two events end in one repaint of the tree.
void TView::DrawView() { RequestRedraw(); }

// The result is in screen coordinates: the view's own area cut down by each owner in turn and
// lastly by the screen. It is worked out afresh on each call, so moving an owner leaves no stored
// value to refresh.
TRect TView::GetClipRect() const {
  TRect clip(MakeGlobal({0, 0}), MakeGlobal(size));
  for (const TGroup* group = owner; group != nullptr; group = group->owner) {
    clip.Intersect(TRect(group->MakeGlobal({0, 0}), group->MakeGlobal(group->size)));
  }
  clip.Intersect(TRect(0, 0, screen::kColumns, screen::kRows));
  return clip;
}

// The same buffer row is repeated h times, which is how backgrounds fill an area with one buffer.
// A cell is two bytes, character then attribute: on an 80-column screen the cell at column 3, row
// 2 starts at (2 * 80 + 3) * 2 = 326. A height of zero or less draws nothing, which small frames
// rely on.
void TView::WriteLine(int x, int y, int w, int h, const TDrawBuffer& buffer) {
  // This looks at the view's own visibility alone. A hidden owner needs no test here, because
  // Paint does not descend into it.
  if (!g_painting || !GetState(sfVisible)) return;
  const TRect clip = GetClipRect();
  uint8_t* video = screen::VideoMemory();
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w && column < buffer.Width(); ++column) {
      const TPoint at = MakeGlobal({x + column, y + row});
      if (!clip.Contains(at)) continue;
      uint8_t* cell = video + (at.y * screen::kColumns + at.x) * 2;
      cell[0] = buffer.Data()[column * 2];
      cell[1] = buffer.Data()[column * 2 + 1];
    }
  }
}

void TView::WriteStr(int x, int y, std::string_view text, uint8_t color_index) {
  TDrawBuffer b(static_cast<int>(text.size()));
  b.MoveStr(0, text, MapColor(color_index));
  WriteLine(x, y, static_cast<int>(text.size()), 1, b);
}

void TView::WriteChar(int x, int y, uint8_t ch, uint8_t color_index, int count) {
  TDrawBuffer b(count);
  b.MoveChar(0, ch, MapColor(color_index), count);
  WriteLine(x, y, count, 1, b);
}

// Bounds are in the owner's coordinates. Views inside a group are not resized from here; use
// ChangeBounds when they have to follow a new size.
void TView::Locate(TRect bounds) {
  origin = bounds.a;
  size = bounds.b - bounds.a;
  RequestRedraw();
}

void TView::MoveTo(int x, int y) {
  TRect r = GetBounds();
  r.Move(x - origin.x, y - origin.y);
  Locate(r);
}

void TView::GrowTo(int x, int y) { Locate(TRect(origin.x, origin.y, origin.x + x, origin.y + y)); }

// An origin is relative to the owner, so adding them up to the root gives the screen position. A
// list at (1,1) in a window at (0,0) on a desktop at (0,1) starts at (1,2). MakeLocal subtracts
// the same chain.
TPoint TView::MakeGlobal(TPoint p) const {
  for (const TView* view = this; view != nullptr; view = view->owner) p = p + view->origin;
  return p;
}

TPoint TView::MakeLocal(TPoint p) const {
  for (const TView* view = this; view != nullptr; view = view->owner) p = p - view->origin;
  return p;
}

bool TView::MouseInView(TPoint where) const { return GetExtent().Contains(MakeLocal(where)); }

// Waits for an event in mask or for the button's release, and answers false on release, which ends
// a drag loop. Keys and other events that arrive meanwhile are discarded.
bool TView::MouseEvent(TEvent& event, uint16_t mask) {
  do {
    GetEvent(event);
  } while (!(event.what & (mask | evMouseUp)));
  return event.what != evMouseUp;
}

// A view with ofTopSelect is also moved to the front, before it becomes current. Without
// ofSelectable the call has no effect.
void TView::Select() {
  if (!(options & ofSelectable)) return;
  if (options & ofTopSelect) MakeFirst();
  if (owner != nullptr) owner->SetCurrent(this);
}

// The owners are focused first, so a refusal higher up leaves this level unchanged. The current
// sibling may also refuse if it has ofValidate and its Valid(cmReleasedFocus) fails, for example
// to keep the user in a field with a bad entry.
bool TView::Focus() {
  if (state_ & (sfSelected | sfModal)) return true;
  if (owner == nullptr) return true;
  if (!owner->Focus()) return false;
  if (owner->current != nullptr && (owner->current->options & ofValidate) &&
      !owner->current->Valid(cmReleasedFocus)) {
    return false;
  }
  Select();
  return true;
}

void TView::Show() {
  if (!GetState(sfVisible)) SetState(sfVisible, true);
}

void TView::Hide() {
  if (GetState(sfVisible)) SetState(sfVisible, false);
}

// Storing this in infoPtr tells the sender who took the event: Message hands that pointer back as
// its answer.
void TView::ClearEvent(TEvent& event) {
  event.what = evNothing;
  event.message.infoPtr = this;
}

// Tests visibility up to the root, not whether another view covers this one.
bool TView::Exposed() const {
  for (const TView* view = this; view != nullptr; view = view->owner)
    if (!view->GetState(sfVisible)) return false;
  return true;
}

TView* TView::TopView() {
  if (g_top_view != nullptr) return g_top_view;
  TView* view = this;
  while (view != nullptr && !view->GetState(sfModal)) view = view->owner;
  return view;
}

void TView::MakeFirst() {
  if (owner != nullptr) owner->PutInFrontOf(this, nullptr);
}

bool TView::CommandEnabled(uint16_t command) { return Commands().Has(command); }

// The flag is raised before the set changes and just when the command was off, so repeated calls
// cause no broadcast and no needless repaint.
void TView::EnableCommand(uint16_t command) {
  if (!Commands().Has(command)) commandSetChanged = true;
  Commands().EnableCmd(command);
}

void TView::DisableCommand(uint16_t command) {
  if (Commands().Has(command)) commandSetChanged = true;
  Commands().DisableCmd(command);
}

void TView::EnableCommands(const std::vector<uint16_t>& commands) {
  for (uint16_t command : commands) EnableCommand(command);
}

void TView::DisableCommands(const std::vector<uint16_t>& commands) {
  for (uint16_t command : commands) DisableCommand(command);
}

void TView::GetCommands(TCommandSet& commands) { commands = Commands(); }

void TView::SetCommands(const TCommandSet& commands) {
  if (!(Commands() == commands)) commandSetChanged = true;
  Commands() = commands;
}

// Delivers at once, without going through PutEvent, so the answer is known on return. Null means
// that nobody cleared the event; otherwise it is the infoPtr left by the receiver, normally the
// view that called ClearEvent.
void* Message(TView* receiver, uint16_t what, uint16_t command, void* info) {
  if (receiver == nullptr) return nullptr;
  TEvent event;
  event.what = what;
  event.message.command = command;
  event.message.infoPtr = info;
  receiver->HandleEvent(event);
  return event.what == evNothing ? event.message.infoPtr : nullptr;
}

// ---- TGroup --------------------------------------------------------------

TGroup::TGroup(const TRect& bounds) : TView(bounds) {
  // A group accepts the full range of events for itself, because HandleEvent tests each child's
  // own mask before passing one on.
  options |= ofSelectable | ofBuffered;
  eventMask = 0xFFFF;
}

// The list is emptied and owner cleared before the deletes. Otherwise ~TView would call Remove on
// this half-destroyed group, which would search the list and move the focus between views about to
// go.
TGroup::~TGroup() {
  std::vector<TView*> views;
  views.swap(views_);
  current = nullptr;
  for (TView* view : views) {
    view->owner = nullptr;
    delete view;
  }
}

void TGroup::Draw() {}

// views_ runs from back to front, so later views simply overwrite earlier ones. A view's shadow is
// laid right after the view itself: it darkens what lies behind and is covered again by views
// further forward.
void TGroup::Paint() {
  if (!GetState(sfVisible)) return;
  Draw();
  for (TView* view : views_) {
    if (!view->GetState(sfVisible)) continue;
    if (auto* group = dynamic_cast<TGroup*>(view)) {
      group->Paint();
    } else {
      view->Draw();
    }
    if (view->GetState(sfShadow)) {
      // Two columns to the right and one row below darken what lies there.
      const TRect clip = GetClipRect();
      const TPoint a = view->MakeGlobal({0, 0});
      uint8_t* video = screen::VideoMemory();
      // Changes the attribute byte and leaves the character, so text stays readable under the
      // shadow. The clip is this group's, so a shadow does not spill past its edges.
      const auto shade = [&](int x, int y) {
        if (!clip.Contains({x, y})) return;
        video[(y * screen::kColumns + x) * 2 + 1] = kShadowAttr;
      };
      // For a view at (10,5) of size 20 by 4, the side shadow covers columns 30 and 31 in rows 6
      // to 9, and the lower one columns 12 to 29 in row 9.
      for (int y = a.y + 1; y <= a.y + view->size.y; ++y) {
        shade(a.x + view->size.x, y);
        shade(a.x + view->size.x + 1, y);
      }
      for (int x = a.x + 2; x < a.x + view->size.x; ++x) shade(x, a.y + view->size.y);
    }
  }
}

// Keys and commands pass through three phases, a mouse event goes to one view under the pointer,
// and other events go to the children in turn. Delivery stops taking effect once a view has
// cleared the event.
void TGroup::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  const auto deliver = [&](TView* view) {
    if (view == nullptr || event.what == evNothing) return;
    // The callers walk a copy of the list, and an earlier handler may have removed or deleted this
    // view. The pointer is therefore looked up in views_ before anything is read through it.
    if (std::find(views_.begin(), views_.end(), view) == views_.end()) return;
    // Disabled views still receive broadcasts, so they can follow changes such as the command set.
    if (view->GetState(sfDisabled) && (event.what & (evMouse | evKeyboard | evCommand))) return;
    switch (phase) {
      case phPreProcess:
        if (!(view->options & ofPreProcess)) return;
        break;
      case phPostProcess:
        if (!(view->options & ofPostProcess)) return;
        break;
      default:
        break;
    }
    if (event.what & view->eventMask) view->HandleEvent(event);
  };
  // Views with ofPreProcess see the event before the current view, and those with ofPostProcess
  // after it. A view with such an option that is also current can get the same event more than
  // once unless it clears it. phase returns to phFocused so that later deliveries are not
  // filtered.
  if (event.what & (evKeyboard | evCommand)) {
    const std::vector<TView*> order = InInsertionOrder();
    phase = phPreProcess;
    for (TView* view : order) deliver(view);
    phase = phFocused;
    deliver(current);
    phase = phPostProcess;
    for (TView* view : order) deliver(view);
    phase = phFocused;
  } else if (event.what & evMouse) {
    phase = phFocused;
    // The search runs from the front, and the first visible view under the pointer ends it, even
    // if it ignores the click. Breaking off right after delivery matters too: the handler may
    // bring a view to the front, which changes views_ and invalidates the iterator.
    for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
      if ((*it)->GetState(sfVisible) && (*it)->MouseInView(event.mouse.where)) {
        deliver(*it);
        break;
      }
    }
  } else if (event.what != evNothing) {
    phase = phFocused;
    const std::vector<TView*> order = InInsertionOrder();
    for (TView* view : order) deliver(view);
  }
}

// The active and dragging bits spread to the children, while the focus bit follows the current
// child only. Other bits stay with the group.
void TGroup::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfActive | sfDragging)) {
    for (TView* view : views_) view->SetState(state & (sfActive | sfDragging), enable);
  }
  if ((state & sfFocused) && current != nullptr) current->SetState(sfFocused, enable);
}

// Runs until EndModal stores a nonzero command, then asks Valid whether the group may close with
// it. On a refusal endState_ is reset and the loop goes on, so a command of 0 cannot be used to
// end a run.
uint16_t TGroup::Execute() {
  do {
    endState_ = 0;
    do {
      TEvent event;
      GetEvent(event);
      HandleEvent(event);
    } while (endState_ == 0);
  } while (!Valid(endState_));
  return endState_;
}

// A modal group ends its own loop; the loop notices once the current event has been handled. Other
// groups pass the request to the top view.
void TGroup::EndModal(uint16_t command) {
  if (GetState(sfModal)) {
    endState_ = command;
  } else {
    TView::EndModal(command);
  }
}

// Losing the focus concerns just the current child, and that only if it has ofValidate. For other
// commands the children are asked in turn, and the first refusal decides.
bool TGroup::Valid(uint16_t command) {
  if (command == cmReleasedFocus) return current == nullptr || !(current->options & ofValidate) || current->Valid(command);
  for (TView* view : views_)
    if (!view->Valid(command)) return false;
  return true;
}

size_t TGroup::DataSize() const {
  size_t total = 0;
  for (TView* view : views_) total += view->DataSize();
  return total;
}

// The record is the children's data laid end to end without padding: sizes 2 and 4 lie at offsets
// 0 and 2. Insertion order is used because views_ changes when a view comes to the front, which
// would shift the fields. SetData walks the same way, and record must hold DataSize() bytes.
void TGroup::GetData(uint8_t* record) {
  size_t at = 0;
  for (TView* view : InInsertionOrder()) {
    view->GetData(record + at);
    at += view->DataSize();
  }
}

void TGroup::SetData(const uint8_t* record) {
  size_t at = 0;
  for (TView* view : InInsertionOrder()) {
    view->SetData(record + at);
    at += view->DataSize();
  }
}

void TGroup::ChangeBounds(const TRect& bounds) {
  // Taken before TView::ChangeBounds overwrites size. A plain move gives a delta of zero and needs
  // no work on the children, whose origins are relative to the group.
  const TPoint delta = (bounds.b - bounds.a) - size;
  TView::ChangeBounds(bounds);
  if (delta == TPoint{0, 0}) return;
  for (TView* view : views_) {
    TRect r;
    view->CalcBounds(r, delta);
    view->ChangeBounds(r);
  }
}

void TGroup::Awaken() {
  for (TView* view : views_) view->Awaken();
}

// Takes ownership, also from a former owner. Centring overrides the origin the view came with, and
// a visible selectable view becomes current at once, so the last such view inserted holds the
// selection.
void TGroup::Insert(TView* view) {
  if (view == nullptr) return;
  if (view->owner != nullptr) view->owner->Remove(view);
  if (view->options & ofCenterX) view->origin.x = (size.x - view->size.x) / 2;
  if (view->options & ofCenterY) view->origin.y = (size.y - view->size.y) / 2;
  view->owner = this;
  // This number fixes the view's place for Tab, data records and event delivery, whatever its
  // depth on the screen. A view that is taken out and inserted again goes to the end.
  view->insertion = next_insertion_++;
  views_.push_back(view);
  if (GetState(sfActive)) view->SetState(sfActive, true);
  if ((view->options & ofSelectable) && view->GetState(sfVisible)) SetCurrent(view);
  RequestRedraw();
}

// Gives the view back to the caller without deleting it. A view that is not in the group is left
// alone.
void TGroup::Remove(TView* view) {
  const auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  if (current == view) {
    // The focus is released while owner is still set, so the cmReleasedFocus broadcast reaches the
    // siblings.
    view->SetState(sfFocused, false);
    view->SetState(sfSelected, false);
    current = nullptr;
  }
  views_.erase(it);
  view->owner = nullptr;
  if (current == nullptr) {
    // The frontmost selectable view takes over.
    for (auto back = views_.rbegin(); back != views_.rend(); ++back) {
      if (((*back)->options & ofSelectable) && (*back)->GetState(sfVisible)) {
        SetCurrent(*back);
        break;
      }
    }
  }
  RequestRedraw();
}

// Runs a view modally and puts back what it changed: options, top view, current view and enabled
// commands. A view without an owner is inserted for the run and removed afterwards, and still
// belongs to the caller.
uint16_t TGroup::ExecView(TView* view) {
  if (view == nullptr) return cmCancel;
  const uint16_t save_options = view->options;
  TGroup* save_owner = view->owner;
  TView* save_top = g_top_view;
  TView* save_current = current;
  TCommandSet save_commands;
  GetCommands(save_commands);
  g_top_view = view;
  // While the option is off, Insert does not select the view by itself, so the explicit SetCurrent
  // below does it whether or not the view was already in the group.
  view->options &= static_cast<uint16_t>(~ofSelectable);
  view->SetState(sfModal, true);
  if (save_owner == nullptr) Insert(view);
  SetCurrent(view);
  const uint16_t result = view->Execute();
  if (save_owner == nullptr) Remove(view);
  // The former current view may have been closed during the run, so its pointer is looked up
  // before use.
  if (save_current != nullptr && std::find(views_.begin(), views_.end(), save_current) != views_.end())
    SetCurrent(save_current);
  view->SetState(sfModal, false);
  view->options = save_options;
  g_top_view = save_top;
  // Commands switched on or off during the run return to their earlier state.
  SetCommands(save_commands);
  return result;
}

// The old view gives up focus and then selection, and the new one gains selection and then focus.
// The focus bit moves only when the group has the focus, so a change inside a background window
// does not take it. A null view leaves nothing current.
void TGroup::SetCurrent(TView* view) {
  if (current == view) return;
  if (current != nullptr) {
    if (GetState(sfFocused)) current->SetState(sfFocused, false);
    current->SetState(sfSelected, false);
  }
  current = view;
  if (view != nullptr) {
    view->SetState(sfSelected, true);
    if (GetState(sfFocused)) view->SetState(sfFocused, true);
  }
}

// Answers a copy, so callers can go on walking it while a handler inserts, removes or reorders
// views.
std::vector<TView*> TGroup::InInsertionOrder() const {
  std::vector<TView*> order = views_;
  std::sort(order.begin(), order.end(),
            [](const TView* a, const TView* b) { return a->insertion < b->insertion; });
  return order;
}

void TGroup::SelectNext(bool backwards) {
  std::vector<TView*> order = InInsertionOrder();
  if (order.empty()) return;
  if (backwards) std::reverse(order.begin(), order.end());
  auto start = std::find(order.begin(), order.end(), current);
  const size_t n = order.size();
  // With nothing current the search starts at the last place, so the first view tried is number 0.
  // With four views and the current one at 2, the order is 3, 0, 1 and then 2 itself, so a lone
  // selectable view is simply selected again.
  size_t index = start == order.end() ? n - 1 : static_cast<size_t>(start - order.begin());
  for (size_t step = 1; step <= n; ++step) {
    TView* view = order[(index + step) % n];
    if ((view->options & ofSelectable) && view->GetState(sfVisible) && !view->GetState(sfDisabled)) {
      view->Select();
      return;
    }
  }
}

bool TGroup::FocusNext(bool backwards) {
  SelectNext(backwards);
  return true;
}

// Walks a snapshot: the action may insert or remove views, but must not delete one whose turn is
// still to come.
void TGroup::ForEach(const std::function<void(TView*)>& action) {
  for (TView* view : InInsertionOrder()) action(view);
}

TView* TGroup::FirstThat(const std::function<bool(TView*)>& test) {
  for (TView* view : InInsertionOrder())
    if (test(view)) return view;
  return nullptr;
}

// The view goes just before target in views_, which means it is painted beneath it. With no target
// it goes to the end, on top of the others. The place is looked up after the erase because erasing
// invalidates iterators.
void TGroup::PutInFrontOf(TView* view, TView* target) {
  const auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  auto place = target == nullptr ? views_.end() : std::find(views_.begin(), views_.end(), target);
  views_.insert(place, view);
  RequestRedraw();
}

// ---- TFrame --------------------------------------------------------------

TFrame::TFrame(const TRect& bounds) : TView(bounds) {
  growMode = gfGrowHiX | gfGrowHiY;
  eventMask |= evBroadcast;
}

const TPalette* TFrame::GetPalette() const { return &kFrame; }

void TFrame::SetState(uint16_t state, bool enable) {
  TView::SetState(state, enable);
  if (state & (sfActive | sfDragging)) DrawView();
}

// The title and icons come from the owning TWindow; in another kind of group a plain frame is
// drawn. One buffer serves the top row, the sides and the bottom row, and is written out before it
// is filled again.
void TFrame::Draw() {
  auto* window = dynamic_cast<TWindow*>(owner);
  const bool active = GetState(sfActive);
  const uint8_t frame_attr = MapColor(active ? 3 : 1);
  const uint8_t title_attr = MapColor(active ? 4 : 2);
  const uint8_t icon_attr = MapColor(5);
  // The order is top left, horizontal, top right, vertical, bottom left, bottom right; the indexes
  // given to c() depend on it.
  const char* chars = active ? "\xC9\xCD\xBB\xBA\xC8\xBC" : "\xDA\xC4\xBF\xB3\xC0\xD9";
  const auto c = [&](int i) { return static_cast<uint8_t>(chars[i]); };
  TDrawBuffer b(size.x);
  // Top row with the title and the icons.
  b.MoveChar(0, c(1), frame_attr, size.x);
  b.PutChar(0, c(0));
  b.PutChar(size.x - 1, c(2));
  if (window != nullptr) {
    const std::string& title = window->GetTitle(size.x - 10);
    if (!title.empty()) {
      // Ten columns are kept for corners and icons. In a 40-column window a title of 8 starts at
      // (40 - 8) / 2 = 16, with a blank at 15 and at 24.
      const int l = std::min<int>(static_cast<int>(title.size()), std::max(size.x - 10, 0));
      const int i = (size.x - l) / 2;
      b.MoveChar(i - 1, ' ', title_attr, 1);
      b.MoveStr(i, std::string_view(title).substr(0, static_cast<size_t>(l)), title_attr);
      b.MoveChar(i + l, ' ', title_attr, 1);
    }
    if (window->number != wnNoNumber && window->number < 10) {
      int x = size.x - 3;
      // Moves the number clear of the zoom icon: in an 80-column window it stands at 73 instead of
      // 77, because the icon takes 75 to 77.
      if (window->flags & wfZoom) x -= 4;
      b.MoveChar(x, static_cast<uint8_t>('0' + window->number), frame_attr, 1);
    }
    if (active) {
      if (window->flags & wfClose) b.MoveCStr(2, "[~\xFE~]", frame_attr, icon_attr);
      if (window->flags & wfZoom) {
        TPoint min, max;
        window->SizeLimits(min, max);
        const bool zoomed = window->size == max;
        b.MoveCStr(size.x - 5, zoomed ? "[~\x12~]" : "[~\x18~]", frame_attr, icon_attr);
      }
    }
  }
  WriteLine(0, 0, size.x, 1, b);
  b.MoveChar(0, ' ', frame_attr, size.x);
  b.PutChar(0, c(3));
  b.PutChar(size.x - 1, c(3));
  // The sides, and blanks inside: the window's other views lie on them.
  WriteLine(0, 1, size.x, size.y - 2, b);
  b.MoveChar(0, c(1), frame_attr, size.x);
  b.PutChar(0, c(4));
  b.PutChar(size.x - 1, c(5));
  if (active && window != nullptr && (window->flags & wfGrow)) {
    b.MoveCStr(size.x - 2, "~\xC4\xD9~", frame_attr, icon_attr);
  }
  WriteLine(0, size.y - 1, size.x, 1, b);
}

// The column ranges for the icons repeat the positions used in Draw, so the two must change
// together. Both icons work only in an active window.
void TFrame::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  auto* window = dynamic_cast<TWindow*>(owner);
  if (event.what != evMouseDown || window == nullptr) return;
  const TPoint p = MakeLocal(event.mouse.where);
  if (p.y != 0) return;
  if ((window->flags & wfClose) && GetState(sfActive) && p.x >= 2 && p.x <= 4) {
    TEvent close;
    close.what = evCommand;
    close.message.command = cmClose;
    // Naming the window makes the command apply to this one alone: TWindow::HandleEvent ignores a
    // close or zoom meant for another window. Posting it lets the present click finish first.
    close.message.infoPtr = window;
    PutEvent(close);
    ClearEvent(event);
    return;
  }
  if ((window->flags & wfZoom) && GetState(sfActive) && p.x >= size.x - 5 && p.x <= size.x - 3) {
    TEvent zoom;
    zoom.what = evCommand;
    zoom.message.command = cmZoom;
    zoom.message.infoPtr = window;
    PutEvent(zoom);
    ClearEvent(event);
    return;
  }
  if (event.mouse.double_click && (window->flags & wfZoom)) {
    window->Zoom();
    ClearEvent(event);
    return;
  }
  if (window->flags & wfMove) {
    // Drag the window by its title row while the button is down.
    const TPoint start = event.mouse.where;
    const TPoint from = window->origin;
    TEvent drag;
    while (MouseEvent(drag, evMouseMove)) {
      // The position is computed from the starting point and not step by step, so clamping leaves
      // no drift. A window from (10,2), grabbed at (20,3) with the mouse now at (25,6), goes to
      // (15,5).
      TPoint to = from + (drag.mouse.where - start);
      if (window->owner != nullptr) {
        // At least one column and the title row stay inside the owner, so the window can be
        // grabbed again. A 30-column window in an 80-column owner may range from -29 to 79.
        to.x = std::clamp(to.x, -window->size.x + 1, window->owner->size.x - 1);
        to.y = std::clamp(to.y, 0, window->owner->size.y - 1);
      }
      window->MoveTo(to.x, to.y);
    }
    ClearEvent(event);
  }
}

// ---- TWindow -------------------------------------------------------------

TWindow::TWindow(const TRect& bounds, std::string_view title_text, int window_number)
    : TGroup(bounds), number(window_number), title(title_text) {
  state_ |= sfShadow;
  options |= ofSelectable | ofTopSelect;
  growMode = gfGrowAll | gfGrowRel;
  frame = new TFrame(GetExtent());
  // Being inserted first puts the frame at the back, so the blanks it draws inside do not cover
  // the window's other views.
  Insert(frame);
}

const TPalette* TWindow::GetPalette() const {
  switch (palette) {
    case wpCyanWindow: return &kCyanWindow;
    case wpGrayWindow: return &kGrayWindow;
    default: return &kBlueWindow;
  }
}

// Selecting a window also makes it active, which the base class passes on to the frame and the
// rest. The nested call carries sfActive without sfSelected, so it goes no deeper.
void TWindow::SetState(uint16_t state, bool enable) {
  TGroup::SetState(state, enable);
  if (state & sfSelected) SetState(sfActive, enable);
}

void TWindow::SizeLimits(TPoint& min, TPoint& max) {
  TView::SizeLimits(min, max);
  min = {16, 6};
}

// A view inside may refuse. The window leaves the screen at once but is deleted later, because
// this is normally called from its own HandleEvent, which still uses the object afterwards.
void TWindow::Close() {
  if (!Valid(cmClose)) return;
  if (owner != nullptr) owner->Remove(this);
  g_closed.push_back(this);
}

// Works as a toggle: a window below its maximum size stores its place in zoomRect and fills the
// owner, and one at the maximum goes back to the stored place. ChangeBounds makes the contents
// follow.
void TWindow::Zoom() {
  TPoint min, max;
  SizeLimits(min, max);
  if (size != max) {
    zoomRect = GetBounds();
    ChangeBounds(TRect(0, 0, max.x, max.y));
  } else {
    ChangeBounds(zoomRect);
  }
}

// The bar lies on the frame and leaves the corners free: in a window of 80 by 23 the vertical one
// takes column 79, rows 1 to 21. The window owns it, and the returned pointer is for connecting it
// to a view. With sbHandleKeyboard it sees keys that the focused view left over.
TScrollBar* TWindow::StandardScrollBar(uint16_t scroll_options) {
  const TRect r = (scroll_options & sbVertical) ? TRect(size.x - 1, 1, size.x, size.y - 1)
                                                : TRect(2, size.y - 1, size.x - 2, size.y);
  auto* bar = new TScrollBar(r);
  if (scroll_options & sbHandleKeyboard) bar->options |= ofPostProcess;
  Insert(bar);
  return bar;
}

// The views inside go first, so the window acts on what they left; a field can keep Tab for itself
// that way.
void TWindow::HandleEvent(TEvent& event) {
  TGroup::HandleEvent(event);
  if (event.what == evCommand) {
    switch (event.message.command) {
      case cmClose:
        if ((flags & wfClose) && (event.message.infoPtr == nullptr || event.message.infoPtr == this)) {
          ClearEvent(event);
          // A modal window is still inside ExecView, so it must not be taken away here. The close
          // becomes a cmCancel, which can end the modal loop in the ordinary way.
          if (!GetState(sfModal)) {
            Close();
          } else {
            TEvent cancel;
            cancel.what = evCommand;
            cancel.message.command = cmCancel;
            PutEvent(cancel);
          }
        }
        break;
      case cmZoom:
        if ((flags & wfZoom) && (event.message.infoPtr == nullptr || event.message.infoPtr == this)) {
          Zoom();
          ClearEvent(event);
        }
        break;
      case cmResize:
        if (flags & wfMove) {
          // Moving by keyboard: arrows move, Enter or Esc ends.
          TEvent key;
          for (;;) {
            // Fetching the next key also repaints when something changed, so each step of the move
            // is drawn before the wait.
            GetEvent(key);
            if (key.what != evKeyDown) continue;
            const uint16_t k = key.keyDown.keyCode;
            if (k == kbEnter || k == kbEsc) break;
            if (k == kbLeft) MoveTo(origin.x - 1, origin.y);
            if (k == kbRight) MoveTo(origin.x + 1, origin.y);
            if (k == kbUp && origin.y > 0) MoveTo(origin.x, origin.y - 1);
            if (k == kbDown) MoveTo(origin.x, origin.y + 1);
          }
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  } else if (event.what == evKeyDown) {
    if (event.keyDown.keyCode == kbTab) {
      FocusNext(false);
      ClearEvent(event);
    } else if (event.keyDown.keyCode == kbShiftTab) {
      FocusNext(true);
      ClearEvent(event);
    }
  } else if (event.what == evBroadcast && event.message.command == cmSelectWindowNum &&
             reinterpret_cast<intptr_t>(event.message.infoPtr) == number && (options & ofSelectable)) {
    // Clearing the broadcast makes Message answer non-null, which tells TProgram that a window
    // with this number exists and took the key.
    Select();
    ClearEvent(event);
  }
}

// ---- TDialog -------------------------------------------------------------

TDialog::TDialog(const TRect& bounds, std::string_view title_text)
    : TWindow(bounds, title_text, wnNoNumber) {
  growMode = 0;
  flags = wfMove | wfClose;
  palette = wpGrayWindow;
}

const TPalette* TDialog::GetPalette() const { return &kGrayDialog; }

// Esc and Enter are turned into a command and a broadcast and posted, so they travel through the
// dialog like those from other sources. The keys are looked at after the inner views, which may
// use them first.
void TDialog::HandleEvent(TEvent& event) {
  TWindow::HandleEvent(event);
  if (event.what == evKeyDown) {
    if (event.keyDown.keyCode == kbEsc) {
      TEvent cancel;
      cancel.what = evCommand;
      cancel.message.command = cmCancel;
      PutEvent(cancel);
      ClearEvent(event);
    } else if (event.keyDown.keyCode == kbEnter) {
      TEvent def;
      def.what = evBroadcast;
      def.message.command = cmDefault;
      PutEvent(def);
      ClearEvent(event);
    }
  } else if (event.what == evCommand) {
    switch (event.message.command) {
      case cmOK:
      case cmCancel:
      case cmYes:
      case cmNo:
        // Outside a modal run these commands stay uncleared for the owner to handle. In a modal
        // run Execute still asks Valid before it lets the dialog close.
        if (GetState(sfModal)) {
          EndModal(event.message.command);
          ClearEvent(event);
        }
        break;
      default:
        break;
    }
  }
}

// Cancelling skips the children's checks, so a bad entry in a field cannot hold the user in the
// dialog.
bool TDialog::Valid(uint16_t command) {
  if (command == cmCancel) return true;
  return TGroup::Valid(command);
}

// ---- TBackground, TDeskTop -----------------------------------------------

TBackground::TBackground(const TRect& bounds, uint8_t fill) : TView(bounds), pattern(fill) {
  growMode = gfGrowHiX | gfGrowHiY;
}

const TPalette* TBackground::GetPalette() const { return &kBackground; }

void TBackground::Draw() {
  TDrawBuffer b(size.x);
  b.MoveChar(0, pattern, MapColor(1), size.x);
  WriteLine(0, 0, size.x, size.y, b);
}

TDeskTop::TDeskTop(const TRect& bounds) : TGroup(bounds) {
  growMode = gfGrowHiX | gfGrowHiY;
  // Inserted first, the background stays beneath the windows. HandleEvent leaves it out by its
  // pointer when it cycles through them.
  background = new TBackground(GetExtent(), 0xB0);
  Insert(background);
}

void TDeskTop::HandleEvent(TEvent& event) {
  TGroup::HandleEvent(event);
  if (event.what != evCommand) return;
  if (event.message.command == cmNext || event.message.command == cmPrev) {
    // The window at the back comes to the front (cmNext), or the front one
    // goes to the back (cmPrev).
    std::vector<TView*> windows;
    // The list runs from back to front. With A, B, C, cmNext selects A and gives B, C, A; cmPrev
    // puts C before A and selects B, giving C, A, B. Hidden windows take no part.
    for (TView* view : views_)
      if (view != background && (view->options & ofSelectable) && view->GetState(sfVisible)) windows.push_back(view);
    if (windows.size() > 1) {
      if (event.message.command == cmNext) {
        windows.front()->Select();
      } else {
        PutInFrontOf(windows.back(), windows.front());
        windows[windows.size() - 2]->Select();
      }
    }
    ClearEvent(event);
  }
}

// ---- Menus ---------------------------------------------------------------

TMenuItem MenuItem(std::string_view name, uint16_t command, uint16_t key_code, std::string_view param) {
  TMenuItem item;
  item.name = name;
  item.command = command;
  item.keyCode = key_code;
  item.param = param;
  return item;
}

TMenuItem SubMenu(std::string_view name, std::vector<TMenuItem> items) {
  TMenuItem item;
  item.name = name;
  item.subMenu = std::make_shared<TMenu>();
  item.subMenu->items = std::move(items);
  return item;
}

// An item with an empty name is a separator. Searches, key steps and drawing test for that.
TMenuItem MenuLine() { return TMenuItem{}; }

TMenuView::TMenuView(const TRect& bounds, std::shared_ptr<TMenu> m, TMenuView* parent)
    : TView(bounds), menu(std::move(m)), parentMenu(parent) {
  eventMask |= evBroadcast;
}

const TPalette* TMenuView::GetPalette() const { return &kMenuView; }

// Brings the disabled marks into line with the enabled commands, through submenus too. An item
// that opens a submenu has no command to check and keeps its mark.
void TMenuView::UpdateMenu(const std::shared_ptr<TMenu>& m) {
  if (!m) return;
  for (TMenuItem& item : m->items) {
    if (item.subMenu) {
      UpdateMenu(item.subMenu);
    } else if (!item.name.empty()) {
      item.disabled = !CommandEnabled(item.command);
    }
  }
}

// Searches depth first and answers the first match, disabled or not, so callers must test that.
// The pointer leads into the menu's own vector and lasts as long as its items are not changed. A
// key code of 0 stands for no hot key.
TMenuItem* TMenuView::FindHotKey(std::shared_ptr<TMenu> m, uint16_t key) {
  if (!m) return nullptr;
  for (TMenuItem& item : m->items) {
    if (item.subMenu) {
      if (TMenuItem* found = FindHotKey(item.subMenu, key)) return found;
    } else if (!item.name.empty() && item.keyCode != 0 && item.keyCode == key) {
      return &item;
    }
  }
  return nullptr;
}

int TMenuView::FindItem(uint8_t ch) const {
  if (ch == 0) return -1;
  ch = static_cast<uint8_t>(std::toupper(ch));
  for (size_t i = 0; i < menu->items.size(); ++i)
    if (!menu->items[i].name.empty() && HotKey(menu->items[i].name) == ch) return static_cast<int>(i);
  return -1;
}

namespace {

// What a menu box's run ended with.
struct BoxResult {
  // Tells Execute what to do once the box is gone: answer a command, go to a neighbouring or named
  // bar item, or leave the menu. kEscape and kCloseAll both leave it.
  enum Kind { kCommand, kEscape, kLeft, kRight, kCloseAll, kBarItem } kind = kEscape;
  uint16_t command = 0;
  int bar_item = -1;
};

// Steps with wraparound and skips separators. From -1 a step of 1 finds the first item, and from 0
// a step of -1 in a menu of 5 gives (0 - 1 + 5) % 5 = 4, the last. A menu of separators answers
// from unchanged, and an empty one -1.
int NextItem(const TMenu& menu, int from, int step) {
  const int n = static_cast<int>(menu.items.size());
  if (n == 0) return -1;
  int i = from;
  for (int tries = 0; tries < n; ++tries) {
    i = (i + step + n) % n;
    if (!menu.items[static_cast<size_t>(i)].name.empty()) return i;
  }
  return from;
}

}  // namespace

// The menu bar's run: the bar item (and its box) chosen by keys or mouse
// until a command is chosen or the menu is left. Answers the command, 0
// when none.
uint16_t TMenuView::Execute() {
  UpdateMenu(menu);
  if (current < 0) current = NextItem(*menu, -1, 1);
  // The box is inserted next to the bar in the same owner, because inside the one-row bar it would
  // be clipped away. Its position is therefore converted from the bar to the screen and then to
  // the host.
  TGroup* host = owner;
  bool open = true;
  uint16_t result = 0;
  const auto bar_item_at = [&](TPoint where) {
    if (!MouseInView(where)) return -1;
    const TPoint p = MakeLocal(where);
    for (size_t i = 0; i < menu->items.size(); ++i)
      if (GetItemRect(static_cast<int>(i)).Contains(p)) return static_cast<int>(i);
    return -1;
  };
  for (;;) {
    DrawView();
    TMenuItem& item = menu->items[static_cast<size_t>(current)];
    if (open && item.subMenu) {
      const TRect r = GetItemRect(current);
      TPoint at = MakeGlobal(r.a);
      at = host->MakeLocal(at);
      TRect bounds(at.x, at.y + 1, at.x + 1, at.y + 2);
      auto* box = new TMenuBox(TMenuBox::BoxRect(bounds, *item.subMenu), item.subMenu, this);
      host->Insert(box);
      BoxResult outcome;
      // The box's own loop.
      box->current = NextItem(*item.subMenu, -1, 1);
      for (bool running = true; running;) {
        box->DrawView();
        TEvent event;
        GetEvent(event);
        const TMenu& sub = *item.subMenu;
        if (event.what == evKeyDown) {
          const uint16_t k = event.keyDown.keyCode;
          // Choosing a disabled item moves the highlight there but keeps the box open.
          const auto run = [&](int index) {
            box->current = index;
            const TMenuItem& chosen = sub.items[static_cast<size_t>(index)];
            if (!chosen.disabled) {
              outcome.kind = BoxResult::kCommand;
              outcome.command = chosen.command;
              running = false;
            }
          };
          // The order of these tests matters. Movement keys come first, then Alt with a letter for
          // another bar item, then a plain letter in this box, and last the hot keys of the whole
          // menu.
          if (k == kbUp) {
            box->current = NextItem(sub, box->current, -1);
          } else if (k == kbDown) {
            box->current = NextItem(sub, box->current, 1);
          } else if (k == kbHome) {
            box->current = NextItem(sub, -1, 1);
          } else if (k == kbEnd) {
            box->current = NextItem(sub, 0, -1);
          } else if (k == kbEnter) {
            if (box->current >= 0) run(box->current);
          } else if (k == kbEsc) {
            outcome.kind = BoxResult::kEscape;
            running = false;
          } else if (k == kbLeft) {
            outcome.kind = BoxResult::kLeft;
            running = false;
          } else if (k == kbRight) {
            outcome.kind = BoxResult::kRight;
            running = false;
          } else if (const uint8_t alt = GetAltChar(k); alt != 0 && FindItem(alt) >= 0) {
            outcome.kind = BoxResult::kBarItem;
            outcome.bar_item = FindItem(alt);
            running = false;
          } else if (const int index = box->FindItem(event.keyDown.charCode()); index >= 0) {
            run(index);
          } else if (TMenuItem* hot = FindHotKey(menu, k); hot != nullptr && !hot->disabled) {
            outcome.kind = BoxResult::kCommand;
            outcome.command = hot->command;
            running = false;
          }
        } else if (event.what == evCommand) {
          // A key the status line turned into a command: Esc's close ends
          // this box, any other command closes the menu and then runs.
          if (event.message.command == cmClose) {
            outcome.kind = BoxResult::kEscape;
          } else {
            outcome.kind = BoxResult::kCloseAll;
            PutEvent(event);
          }
          running = false;
        } else if (event.what & (evMouseDown | evMouseUp | evMouseMove)) {
          if (box->MouseInView(event.mouse.where)) {
            const TPoint p = box->MakeLocal(event.mouse.where);
            // Row 0 of the box is its border, so a click in local row 3 means item 2. Items are
            // chosen on release, which allows both a click and a press dragged from the bar; a
            // release outside leaves the box open.
            const int index = p.y - 1;
            if (index >= 0 && index < static_cast<int>(sub.items.size()) &&
                !sub.items[static_cast<size_t>(index)].name.empty()) {
              box->current = index;
              if (event.what == evMouseUp && !sub.items[static_cast<size_t>(index)].disabled) {
                outcome.kind = BoxResult::kCommand;
                outcome.command = sub.items[static_cast<size_t>(index)].command;
                running = false;
              }
            }
          } else if (event.what == evMouseDown) {
            // A press on another bar item opens that one's box. A press elsewhere, or on the item
            // already open, closes the menu.
            const int bar = bar_item_at(event.mouse.where);
            if (bar >= 0 && bar != current) {
              outcome.kind = BoxResult::kBarItem;
              outcome.bar_item = bar;
            } else {
              outcome.kind = BoxResult::kCloseAll;
            }
            running = false;
          }
        }
      }
      // The outcome was copied out of the loop, so the box can go before it is acted on. The cases
      // that continue then open the next box with the old one already gone.
      host->Delete(box);
      switch (outcome.kind) {
        case BoxResult::kCommand:
          result = outcome.command;
          current = -1;
          DrawView();
          return result;
        case BoxResult::kLeft:
          current = NextItem(*menu, current, -1);
          continue;
        case BoxResult::kRight:
          current = NextItem(*menu, current, 1);
          continue;
        case BoxResult::kBarItem:
          current = outcome.bar_item;
          continue;
        default:
          current = -1;
          DrawView();
          return 0;
      }
    }
    // A bar item without a box: its command, if enabled.
    if (!item.subMenu) {
      result = item.disabled ? 0 : item.command;
      current = -1;
      DrawView();
      return result;
    }
  }
}

void TMenuView::HandleEvent(TEvent& event) {
  if (menu == nullptr) return;
  // The chosen command is posted, not handled here, so it reaches the program as a fresh event
  // after the menu is gone. It is checked again at this point because the marks in the menu were
  // set when the run began.
  const auto run = [&](int start) {
    current = start;
    const uint16_t command = Execute();
    current = -1;
    ClearEvent(event);
    if (command != 0 && CommandEnabled(command)) {
      TEvent e;
      e.what = evCommand;
      e.message.command = command;
      PutEvent(e);
    }
  };
  switch (event.what) {
    case evMouseDown:
      if (IsBar() && MouseInView(event.mouse.where)) {
        const TPoint p = MakeLocal(event.mouse.where);
        for (size_t i = 0; i < menu->items.size(); ++i) {
          if (GetItemRect(static_cast<int>(i)).Contains(p)) {
            run(static_cast<int>(i));
            return;
          }
        }
        ClearEvent(event);
      }
      break;
    case evKeyDown:
      if (!IsBar()) break;
      if (event.keyDown.keyCode == kbF10) {
        run(-1);
      } else if (const int index = FindItem(GetAltChar(event.keyDown.keyCode)); index >= 0) {
        run(index);
      } else {
        UpdateMenu(menu);
        if (TMenuItem* hot = FindHotKey(menu, event.keyDown.keyCode); hot != nullptr) {
          if (CommandEnabled(hot->command)) {
            // The key event is rewritten in place. The bar works in the phase before the focused
            // view, so the views that follow in this same delivery see the command instead of the
            // key. The key of a disabled command is used up below.
            event.what = evCommand;
            event.message.command = hot->command;
            event.message.infoPtr = nullptr;
          } else {
            ClearEvent(event);
          }
        }
      }
      break;
    case evCommand:
      if (IsBar() && event.message.command == cmMenu) run(-1);
      break;
    case evBroadcast:
      if (event.message.command == cmCommandSetChanged) {
        UpdateMenu(menu);
        DrawView();
      }
      break;
    default:
      break;
  }
}

TMenuBar::TMenuBar(const TRect& bounds, std::shared_ptr<TMenu> m) : TMenuView(bounds, std::move(m)) {
  growMode = gfGrowHiX;
  options |= ofPreProcess;
}

// Names start at column 1, with a blank on both sides: lengths 4 and 6 give columns 1 to 7 and 7
// to 15, right ends excluded. Draw steps the same way, so clicks match what is shown. An unknown
// index answers an empty rectangle.
TRect TMenuBar::GetItemRect(int index) const {
  int x = 1;
  for (int i = 0; i < static_cast<int>(menu->items.size()); ++i) {
    const int l = CStrLen(menu->items[static_cast<size_t>(i)].name) + 2;
    if (i == index) return TRect(x, 0, x + l, 1);
    x += l;
  }
  return TRect(0, 0, 0, 0);
}

void TMenuBar::Draw() {
  const uint8_t normal = MapColor(1), disabled = MapColor(2), shortcut = MapColor(3);
  const uint8_t selected = MapColor(4), selected_disabled = MapColor(5), selected_shortcut = MapColor(6);
  TDrawBuffer b(size.x);
  b.MoveChar(0, ' ', normal, size.x);
  int x = 1;
  for (int i = 0; i < static_cast<int>(menu->items.size()); ++i) {
    const TMenuItem& item = menu->items[static_cast<size_t>(i)];
    const int l = CStrLen(item.name);
    // An item that does not fit is left out, but x still moves on to stay in step with
    // GetItemRect.
    if (x + l < size.x) {
      const bool sel = i == current;
      const uint8_t low = item.disabled ? (sel ? selected_disabled : disabled) : (sel ? selected : normal);
      const uint8_t high = item.disabled ? low : (sel ? selected_shortcut : shortcut);
      b.MoveChar(x, ' ', low, 1);
      b.MoveCStr(x + 1, item.name, low, high);
      b.MoveChar(x + l + 1, ' ', low, 1);
    }
    x += l + 2;
  }
  WriteLine(0, 0, size.x, 1, b);
}

TMenuBox::TMenuBox(const TRect& bounds, std::shared_ptr<TMenu> m, TMenuView* parent)
    : TMenuView(bounds, std::move(m), parent) {
  state_ |= sfShadow;
  options |= ofPreProcess;
}

// The width is at least 10 and fits the widest item: a name of 4 with a param of 3 needs 4 + 6 + 3
// + 2 = 15. The height adds two border rows. A box that sticks out is moved and not cut: one
// ending at column 86 of 80 goes 6 to the left, and the last screen row stays free.
TRect TMenuBox::BoxRect(const TRect& bounds, const TMenu& menu) {
  int w = 10;
  for (const TMenuItem& item : menu.items) {
    if (item.name.empty()) continue;
    int l = CStrLen(item.name) + 6;
    if (item.subMenu) {
      l += 3;
    } else if (!item.param.empty()) {
      l += static_cast<int>(item.param.size()) + 2;
    }
    w = std::max(w, l);
  }
  const int h = static_cast<int>(menu.items.size()) + 2;
  TRect r(bounds.a.x, bounds.a.y, bounds.a.x + w, bounds.a.y + h);
  const int width = screen::kColumns, height = screen::kRows - 1;
  if (r.b.x > width) r.Move(width - r.b.x, 0);
  if (r.b.y > height) r.Move(0, height - r.b.y);
  return r;
}

TRect TMenuBox::GetItemRect(int index) const { return TRect(2, index + 1, size.x - 2, index + 2); }

void TMenuBox::Draw() {
  const uint8_t normal = MapColor(1), disabled = MapColor(2), shortcut = MapColor(3);
  const uint8_t selected = MapColor(4), selected_disabled = MapColor(5), selected_shortcut = MapColor(6);
  TDrawBuffer b(size.x);
  // The outermost column on each side stays blank and the border stands one column in. Both the
  // item rectangles and the text positions below count on this.
  const auto frame_line = [&](uint8_t left, uint8_t fill, uint8_t right) {
    b.MoveChar(0, ' ', normal, size.x);
    b.PutChar(1, left);
    b.MoveChar(2, fill, normal, size.x - 4);
    b.PutChar(size.x - 2, right);
  };
  frame_line(0xDA, 0xC4, 0xBF);
  WriteLine(0, 0, size.x, 1, b);
  for (int i = 0; i < static_cast<int>(menu->items.size()); ++i) {
    const TMenuItem& item = menu->items[static_cast<size_t>(i)];
    if (item.name.empty()) {
      frame_line(0xC3, 0xC4, 0xB4);
    } else {
      const bool sel = i == current;
      const uint8_t low = item.disabled ? (sel ? selected_disabled : disabled) : (sel ? selected : normal);
      const uint8_t high = item.disabled ? low : (sel ? selected_shortcut : shortcut);
      frame_line(0xB3, ' ', 0xB3);
      b.MoveChar(2, ' ', low, size.x - 4);
      b.MoveCStr(3, item.name, low, high);
      if (item.subMenu) {
        b.MoveChar(size.x - 4, 0x10, low, 1);
      } else if (!item.param.empty()) {
        // Right-aligns the text with a blank before the border: in a box of width 15 a param of 3
        // takes columns 9 to 11, and the border is at 13.
        b.MoveStr(size.x - 3 - static_cast<int>(item.param.size()), item.param, low);
      }
    }
    WriteLine(0, i + 1, size.x, 1, b);
  }
  frame_line(0xC0, 0xC4, 0xD9);
  WriteLine(0, size.y - 1, size.x, 1, b);
}

// ---- TStatusLine -----------------------------------------------------------

TStatusLine::TStatusLine(const TRect& bounds, std::vector<TStatusDef> definitions)
    : TView(bounds), defs(std::move(definitions)) {
  options |= ofPreProcess;
  eventMask |= evBroadcast;
  growMode = gfGrowLoY | gfGrowHiX | gfGrowHiY;
  // There is no owner yet, so unless a modal view is running the context counts as 0 here. Later
  // updates follow the real top view.
  Update();
}

const TPalette* TStatusLine::GetPalette() const { return &kStatusLine; }

// The first definition whose range holds the top view's help context wins, so order matters when
// ranges overlap. items_ points into defs, so changing defs calls for another Update. With no
// match the line is blank and ignores input.
void TStatusLine::Update() {
  TView* top = TopView();
  const uint16_t context = top != nullptr ? top->helpCtx : 0;
  items_ = nullptr;
  for (const TStatusDef& def : defs) {
    if (context >= def.min && context <= def.max) {
      items_ = &def.items;
      break;
    }
  }
  DrawView();
}

void TStatusLine::Draw() {
  const uint8_t normal = MapColor(1), disabled = MapColor(2), shortcut = MapColor(3);
  const uint8_t selected = MapColor(4), selected_disabled = MapColor(5), selected_shortcut = MapColor(6);
  TDrawBuffer b(size.x);
  b.MoveChar(0, ' ', normal, size.x);
  int i = 0;
  if (items_ != nullptr) {
    for (int n = 0; n < static_cast<int>(items_->size()); ++n) {
      const TStatusItem& item = (*items_)[static_cast<size_t>(n)];
      if (item.text.empty()) continue;
      const int l = CStrLen(item.text);
      if (i + l < size.x) {
        const bool enabled = CommandEnabled(item.command);
        const bool sel = n == selected_;
        const uint8_t low = enabled ? (sel ? selected : normal) : (sel ? selected_disabled : disabled);
        const uint8_t high = enabled ? (sel ? selected_shortcut : shortcut) : low;
        b.MoveChar(i, ' ', low, 1);
        b.MoveCStr(i + 1, item.text, low, high);
        b.MoveChar(i + l + 1, ' ', low, 1);
      }
      // Items that are too wide or disabled still take up their space, and the hit test in
      // HandleEvent adds the same widths.
      i += l + 2;
    }
  }
  WriteLine(0, 0, size.x, 1, b);
}

void TStatusLine::HandleEvent(TEvent& event) {
  TView::HandleEvent(event);
  if (items_ == nullptr) return;
  switch (event.what) {
    case evMouseDown: {
      const TPoint p = MakeLocal(event.mouse.where);
      int i = 0;
      for (int n = 0; n < static_cast<int>(items_->size()); ++n) {
        const TStatusItem& item = (*items_)[static_cast<size_t>(n)];
        if (item.text.empty()) continue;
        const int l = CStrLen(item.text) + 2;
        if (p.x >= i && p.x < i + l) {
          if (CommandEnabled(item.command)) {
            event.what = evCommand;
            event.message.command = item.command;
            event.message.infoPtr = nullptr;
            // The command is posted as a copy, and the click itself is cleared after the loop.
            // Clicks between items or on disabled ones are used up as well.
            PutEvent(event);
          }
          break;
        }
        i += l;
      }
      ClearEvent(event);
      break;
    }
    case evKeyDown:
      for (const TStatusItem& item : *items_) {
        if (item.keyCode != 0 && event.keyDown.keyCode == item.keyCode) {
          // A disabled command's key stays a key.
          if (CommandEnabled(item.command)) {
            // A key is rewritten in place, so the caller of GetEvent receives the command at once.
            // That is why the menu box loop has to deal with commands.
            event.what = evCommand;
            event.message.command = item.command;
            event.message.infoPtr = nullptr;
            return;
          }
          break;
        }
      }
      break;
    case evBroadcast:
      if (event.message.command == cmCommandSetChanged) DrawView();
      break;
    default:
      break;
  }
}

// ---- TProgram --------------------------------------------------------------

TProgram::TProgram() : TGroup(TRect(0, 0, screen::kColumns, screen::kRows)) {
  application = this;
  // The program counts as modal and focused from the start: the search in TopView ends here,
  // EndModal can stop its loop, and views made current inside receive the focus.
  state_ = sfVisible | sfSelected | sfFocused | sfModal | sfExposed;
  options = 0;
  screen::SetVideoMode(screen::kColourMode);
  screen::EnableMouse();
  RequestRedraw();
}

TProgram::~TProgram() {
  // The shortcuts are cleared before the base destructor deletes the views they point to. If
  // another program object has since taken over, its pointers are left alone.
  if (application == this) {
    application = nullptr;
    deskTop = nullptr;
    menuBar = nullptr;
    statusLine = nullptr;
  }
  FreeClosed();
}

// To be called once the program object exists, for instance from the derived constructor; further
// calls do nothing. The desktop goes in last, so as a visible selectable group it ends up current.
// A null result from an Init method leaves that part out.
void TProgram::InitScreenViews() {
  if (inited_) return;
  inited_ = true;
  const TRect r = GetExtent();
  statusLine = InitStatusLine(r);
  if (statusLine != nullptr) Insert(statusLine);
  menuBar = InitMenuBar(r);
  if (menuBar != nullptr) Insert(menuBar);
  deskTop = InitDeskTop(r);
  if (deskTop != nullptr) Insert(deskTop);
}

const TPalette* TProgram::GetPalette() const { return &kAppColor; }

TMenuBar* TProgram::InitMenuBar(TRect r) {
  r.b.y = r.a.y + 1;
  return new TMenuBar(r, std::make_shared<TMenu>());
}

TStatusLine* TProgram::InitStatusLine(TRect r) {
  r.a.y = r.b.y - 1;
  return new TStatusLine(r, {TStatusDef{0, 0xFFFF, {{"~Alt-X~ Exit", kbAltX, cmQuit}}}});
}

// The menu bar has the top row, the status line the bottom row and the desktop the rest: on a
// screen of 80 by 25 that is rows 1 to 23.
TDeskTop* TProgram::InitDeskTop(TRect r) {
  r.a.y += 1;
  r.b.y -= 1;
  return new TDeskTop(r);
}

void TProgram::Redraw() {
  if (!g_redraw) return;
  g_redraw = false;
  if (statusLine != nullptr) statusLine->Update();
  // Update asks for a redraw itself, which would leave the flag set and cause a full repaint on
  // each pass. The request is dropped because the painting that follows covers it.
  g_redraw = false;
  g_painting = true;
  Paint();
  g_painting = false;
  // The cursor of the focused view, when it shows one.
  TView* view = this;
  while (auto* group = dynamic_cast<TGroup*>(view)) {
    if (group->current == nullptr) break;
    view = group->current;
  }
  uint16_t shape = screen::kHiddenCursor;
  if (view != nullptr && view->GetState(sfCursorVis | sfFocused) && view->Exposed()) {
    const TPoint at = view->MakeGlobal(view->cursor);
    // A cursor that falls outside the visible part of its view stays hidden instead of appearing
    // over another view.
    if (view->GetClipRect().Contains(at)) {
      screen::SetCursorPosition(at.x, at.y);
      shape = view->GetState(sfCursorIns) ? 0x0007 : screen::kColourCursor;
    }
  }
  screen::SetCursorShape(shape);
}

// Posted events come before new input, and the screen is painted only when none is waiting. If no
// input arrives within idleMs, Idle runs and the caller gets evNothing, so loops must accept empty
// events.
void TProgram::GetEvent(TEvent& event) {
  FreeClosed();
  if (commandSetChanged) {
    commandSetChanged = false;
    Message(this, evBroadcast, cmCommandSetChanged, nullptr);
  }
  if (pending_.what != evNothing) {
    event = pending_;
    pending_ = TEvent{};
  } else {
    Redraw();
    screen::InputEvent input;
    event = TEvent{};
    if (screen::NextInput(input, idleMs)) {
      if (input.is_mouse) {
        switch (input.mouse.kind) {
          case screen::MouseInput::kPress: event.what = evMouseDown; break;
          case screen::MouseInput::kRelease: event.what = evMouseUp; break;
          default: event.what = evMouseMove; break;
        }
        event.mouse.where = {input.mouse.column, input.mouse.row};
        event.mouse.buttons = input.mouse.buttons;
        event.mouse.double_click = input.mouse.double_click;
      } else {
        event.what = evKeyDown;
        event.keyDown.keyCode = input.key;
        event.keyDown.shift = input.shift;
      }
    } else {
      Idle();
    }
  }
  // Keys go through the status line here, before the caller sees them, so its shortcuts also work
  // inside nested modal loops.
  if (statusLine != nullptr &&
      (event.what == evKeyDown ||
       (event.what == evMouseDown && statusLine->MouseInView(event.mouse.where) &&
        statusLine->GetState(sfVisible)))) {
    // The status line takes a click only when no modal view lies in front.
    if (event.what == evKeyDown || TopView() == this) statusLine->HandleEvent(event);
  }
}

// There is a single place for a posted event: a second call before the next GetEvent replaces the
// first.
void TProgram::PutEvent(const TEvent& event) { pending_ = event; }

void TProgram::Idle() {
  if (statusLine != nullptr) statusLine->Update();
}

void TProgram::HandleEvent(TEvent& event) {
  if (event.what == evKeyDown) {
    // Alt with a digit selects a window by number. The number travels in infoPtr as a plain value,
    // not as an address, and the key is used up only if a window answered; otherwise it goes on to
    // the views.
    const uint8_t c = GetAltChar(event.keyDown.keyCode);
    if (c >= '1' && c <= '9') {
      if (Message(deskTop, evBroadcast, cmSelectWindowNum,
                  reinterpret_cast<void*>(static_cast<intptr_t>(c - '0'))) != nullptr) {
        ClearEvent(event);
      }
    }
  }
  TGroup::HandleEvent(event);
  // Checked after the views have had the command, so one of them can use cmQuit up and keep the
  // program running.
  if (event.what == evCommand && event.message.command == cmQuit) {
    EndModal(cmQuit);
    ClearEvent(event);
  }
}

void TProgram::Run() { Execute(); }

// Takes ownership: the dialog is deleted whatever the result, after ExecView has removed it from
// the desktop. data is copied in before the run and back out unless the user cancels, and must
// hold the dialog's DataSize() bytes.
uint16_t TProgram::ExecuteDialog(TDialog* dialog, uint8_t* data) {
  if (dialog == nullptr) return cmCancel;
  if (data != nullptr) dialog->SetData(data);
  const uint16_t result = deskTop->ExecView(dialog);
  if (result != cmCancel && data != nullptr) dialog->GetData(data);
  delete dialog;
  return result;
}

// A window that fails Valid(cmValid) is deleted here, so after a null answer the caller must not
// use its pointer. Otherwise the desktop owns it.
TView* TProgram::InsertWindow(TWindow* window) {
  if (window == nullptr) return nullptr;
  if (!window->Valid(cmValid)) {
    delete window;
    return nullptr;
  }
  deskTop->Insert(window);
  return window;
}

void TProgram::Shutdown() {
  Redraw();
  screen::Refresh();
}

TApplication::TApplication() = default;

}  // namespace tui
