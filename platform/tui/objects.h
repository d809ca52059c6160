// The framework's basic objects: points and rectangles, events, command
// numbers and command sets, the draw buffer, and the collections.
//
// Coordinates are cells: a rectangle's a is its top-left corner, b one past
// its bottom-right corner, so TRect(0, 0, 80, 25) is the whole screen.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tui {

struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
  TPoint operator+(TPoint o) const { return {x + o.x, y + o.y}; }
  TPoint operator-(TPoint o) const { return {x - o.x, y - o.y}; }
};

struct TRect {
  TPoint a, b;
  TRect() = default;
  TRect(int ax, int ay, int bx, int by) : a{ax, ay}, b{bx, by} {}
  TRect(TPoint p, TPoint q) : a(p), b(q) {}
  void Move(int dx, int dy) { a.x += dx; a.y += dy; b.x += dx; b.y += dy; }
  void Grow(int dx, int dy) { a.x -= dx; a.y -= dy; b.x += dx; b.y += dy; }
  void Intersect(const TRect& r);
  void Union(const TRect& r);
  bool Contains(TPoint p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }
  bool Empty() const { return a.x >= b.x || a.y >= b.y; }
  bool operator==(const TRect&) const = default;
};

// Event kinds (TEvent::what).
enum : uint16_t {
  evNothing = 0x0000,
  evMouseDown = 0x0001,
  evMouseUp = 0x0002,
  evMouseMove = 0x0004,
  evMouseAuto = 0x0008,
  evKeyDown = 0x0010,
  evCommand = 0x0100,
  evBroadcast = 0x0200,
  evMouse = 0x000F,
  evKeyboard = 0x0010,
  evMessage = 0xFF00,
};

// Standard commands.
enum : uint16_t {
  cmValid = 0, cmQuit = 1, cmError = 2, cmMenu = 3, cmClose = 4, cmZoom = 5, cmResize = 6,
  cmNext = 7, cmPrev = 8, cmHelp = 9, cmOK = 10, cmCancel = 11, cmYes = 12, cmNo = 13,
  cmDefault = 14,
  // Broadcasts of the framework.
  cmReceivedFocus = 50, cmReleasedFocus = 51, cmCommandSetChanged = 52,
  cmScrollBarChanged = 53, cmScrollBarClicked = 54, cmSelectWindowNum = 55,
  cmListItemSelected = 56, cmRecordHistory = 60, cmGrabDefault = 61, cmReleaseDefault = 62,
};

// Key codes (BIOS scan << 8 | ASCII) the framework tests.
enum : uint16_t {
  kbEsc = 0x011B, kbEnter = 0x1C0D, kbTab = 0x0F09, kbShiftTab = 0x0F00, kbBack = 0x0E08,
  kbUp = 0x4800, kbDown = 0x5000, kbLeft = 0x4B00, kbRight = 0x4D00, kbHome = 0x4700,
  kbEnd = 0x4F00, kbPgUp = 0x4900, kbPgDn = 0x5100, kbIns = 0x5200, kbDel = 0x5300,
  kbCtrlPgUp = 0x8400, kbCtrlPgDn = 0x7600, kbCtrlLeft = 0x7300, kbCtrlRight = 0x7400,
  kbF10 = 0x4400, kbAltX = 0x2D00, kbCtrlF5 = 0x6200, kbF5 = 0x3F00, kbF6 = 0x4000,
  kbAltF3 = 0x6A00, kbSpace = 0x3920, kbCtrlY = 0x1519,
};

class TView;

struct MouseEventType {
  TPoint where;          // screen position; views turn it into their own with MakeLocal
  uint8_t buttons = 0;   // bit 0 left, bit 1 right
  bool double_click = false;
};

struct KeyDownEvent {
  uint16_t keyCode = 0;
  uint8_t charCode() const { return static_cast<uint8_t>(keyCode & 0xFF); }
  uint8_t scanCode() const { return static_cast<uint8_t>(keyCode >> 8); }
  uint8_t shift = 0;  // BIOS shift flags
};

struct MessageEvent {
  uint16_t command = 0;
  void* infoPtr = nullptr;  // for broadcasts: the sender, or what the command names
};

struct TEvent {
  uint16_t what = evNothing;
  MouseEventType mouse;
  KeyDownEvent keyDown;
  MessageEvent message;
};

// The set of commands, all 65536 of them.
class TCommandSet {
 public:
  TCommandSet() = default;
  bool Has(uint16_t command) const { return bits_.test(command); }
  void EnableCmd(uint16_t command) { bits_.set(command); }
  void DisableCmd(uint16_t command) { bits_.reset(command); }
  void EnableAll() { bits_.set(); }
  bool operator==(const TCommandSet&) const = default;

 private:
  std::bitset<65536> bits_;
};

// One row of cells (character and attribute) that a view writes.
class TDrawBuffer {
 public:
  explicit TDrawBuffer(int width = 132) : cells_(static_cast<size_t>(width) * 2, 0) {}
  void MoveChar(int indent, uint8_t ch, uint8_t attr, int count);
  // Text with ~ marks: between them attr_high, else attr_low.
  void MoveCStr(int indent, std::string_view text, uint8_t attr_low, uint8_t attr_high);
  void MoveStr(int indent, std::string_view text, uint8_t attr);
  void PutChar(int indent, uint8_t ch);
  void PutAttribute(int indent, uint8_t attr);
  const uint8_t* Data() const { return cells_.data(); }
  int Width() const { return static_cast<int>(cells_.size() / 2); }

 private:
  std::vector<uint8_t> cells_;
};

// The length of text without its ~ marks.
int CStrLen(std::string_view text);
// The character marked by ~ in text, upper case; 0 when none.
uint8_t HotKey(std::string_view text);
// The character of an Alt+letter or Alt+digit key, upper case; 0 for others.
uint8_t GetAltChar(uint16_t key_code);

// A collection of items, each a pointer the collection may own (FreeItem).
// limit is the starting size; delta the smallest growth step (a full
// collection grows by half its size when that is more).
class TCollection {
 public:
  TCollection(int limit = 10, int delta = 10);
  virtual ~TCollection();
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  void* At(int index) const;
  virtual int IndexOf(const void* item) const;
  void AtInsert(int index, void* item);
  void AtRemove(int index);
  void AtFree(int index);
  void Remove(void* item);
  void Free(void* item);
  void RemoveAll() { items_.clear(); }
  void FreeAll();
  virtual void Insert(void* item) { AtInsert(Count(), item); }
  int Limit() const { return static_cast<int>(items_.capacity()); }

 protected:
  virtual void FreeItem(void* item);
  std::vector<void*> items_;
  int delta_;
};

// Kept in the order of Compare; Insert finds the place, and leaves an item
// out when an equal one is there and duplicates is false.
class TSortedCollection : public TCollection {
 public:
  using TCollection::TCollection;
  // Index of an item equal to key (true), else where it would go (false).
  virtual bool Search(const void* key, int& index) const;
  void Insert(void* item) override;
  // The items inserted as Insert would insert them one after another
  // (items equal to one held, or to an earlier one of them, left out when
  // duplicates is false; after the equal ones when true), in n log n rather
  // than a move of the array's tail for each.
  void InsertAll(std::vector<void*> items);
  int IndexOf(const void* item) const override;
  bool duplicates = false;

 protected:
  virtual int Compare(const void* key1, const void* key2) const = 0;
  virtual const void* KeyOf(const void* item) const { return item; }
};

// Owned texts (std::string) in byte order.
class TStringCollection : public TSortedCollection {
 public:
  using TSortedCollection::TSortedCollection;
  ~TStringCollection() override { FreeAll(); }
  void InsertText(std::string_view text) { Insert(new std::string(text)); }
  const std::string& Text(int index) const { return *static_cast<const std::string*>(At(index)); }

 protected:
  int Compare(const void* key1, const void* key2) const override;
  void FreeItem(void* item) override;
};

// The framework's low-memory test: true when the memory left for new items
// has run short. The process's heap is not bounded, so it answers what
// SetLowMemory last set (false at start).
bool LowMemory();
void SetLowMemory(bool low);

}  // namespace tui
