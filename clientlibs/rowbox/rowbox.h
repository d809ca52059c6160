// ROWBOX: a list box for lists too long to load. The control never holds the
// items: it keeps the keys of its visible rows (its page) and of its selected
// rows, asks its owner for keys through a data callback and has the owner draw
// each row through a draw callback. These are the library's exports.
#pragma once

#include <cstdint>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/user.h"

namespace rowbox {

// An item's key, owned by the owner and opaque to the control: a 32-bit first
// part (bytes 0-3), a second part (byte 4), a 16-bit third part (bytes 5-6,
// unaligned) and a spare byte 7 that is copied but never compared.
struct ListKey {
  uint8_t bytes[8] = {};
};
static_assert(sizeof(ListKey) == 8);

// Equal when bytes 0 to 6 are; all zero there is the "no item" key.
bool SameKey(const ListKey& a, const ListKey& b);
bool IsZeroKey(const ListKey& key);
// Builds a key from its three parts (spare byte 0).
ListKey MakeKey(uint32_t first, uint8_t second, uint16_t third);
uint32_t KeyFirst(const ListKey& key);

constexpr win16::BOOL TRUE = 1, FALSE = 0;

// The data callback's codes.
constexpr uint32_t RBC_FIRST = 100, RBC_NEXT = 110, RBC_LAST = 120, RBC_PREV = 130,
                   RBC_ATINDEX = 140, RBC_EXISTS = 150, RBC_COUNT = 160, RBC_FIND = 170,
                   RBC_FINDCAPTION = 310, RBC_ACTIVATE = 900, RBC_SELCHANGE = 910,
                   RBC_RBUTTON = 920, RBC_DROP = 950, RBC_TABESC = 970;

// The draw callback's actions.
constexpr win16::WORD kDrawRow = 1, kDrawState = 2;

// The owner's data callback: control id, code, a key (a pointer into the
// control's key block, or null) and a parameter. Answers a key pointer for the
// key codes, a number or flag for RBC_EXISTS and RBC_COUNT.
using ListDataProc = intptr_t (*)(win16::WORD id, uint32_t code, ListKey* key, intptr_t param);
// The owner's draw callback: paints the whole row rectangle.
using ListDrawProc = void (*)(win16::WORD id, ListKey* key, win16::HDC dc, win16::RECT row,
                              win16::BOOL selected, win16::WORD action);

// The control's private message that closes an open type-ahead box.
constexpr win16::UINT WM_RBCLOSEFIND = win16::WM_USER + 102;

// The library's cursors while rows are dragged: no drop, several items, one item.
constexpr win16::UINT kCursorNoDrop = 75, kCursorItems = 76, kCursorItem = 77;
// The type-ahead box's dialog template and its edit field.
constexpr win16::UINT kTypeAheadTemplate = 101;
constexpr win16::WORD kTypeAheadEdit = 1000;

// A broken-down local date and time: the first six fields of the C library's
// tm, each 16 bits.
struct DateRec {
  int16_t seconds = 0;
  int16_t minutes = 0;
  int16_t hours = 0;
  int16_t day = 0;    // of the month, 1-31
  int16_t month = 0;  // 0-11
  int16_t year = 0;   // minus 1900
};

}  // namespace rowbox

extern "C" {
win16::BOOL RBSELITEMRANGE(win16::HWND hwnd, const rowbox::ListKey* from,
                           const rowbox::ListKey* to, win16::BOOL select, win16::BOOL clear_first,
                           int16_t* direction);
void RBUPDATEPAGE(win16::HWND hwnd, const rowbox::ListKey* top);
win16::BOOL RBGETSEL(win16::HWND hwnd, const rowbox::ListKey* key);
win16::BOOL RBSETSEL(win16::HWND hwnd, win16::BOOL select, const rowbox::ListKey* key);
int16_t RBENABLEDRAGDROP(win16::HWND source, win16::HWND target, int16_t enable);
void RBRESET(win16::HWND hwnd);
win16::BOOL RBSETFONT(win16::HWND hwnd, const win16::LOGFONT* font);
win16::BOOL RBSELECTFIRST(win16::HWND hwnd);
uint32_t SETUSERDATA(win16::HWND hwnd, uint32_t value);
uint32_t GETUSERDATA(win16::HWND hwnd);
int16_t RBGETCOUNT(win16::HWND hwnd);
const rowbox::ListKey* RBGETCURSEL(win16::HWND hwnd);
win16::BOOL RBSETCURSEL(win16::HWND hwnd, const rowbox::ListKey* key);
int16_t RBGETSELCOUNT(win16::HWND hwnd);
int16_t RBGETSELITEMS(win16::HWND hwnd, win16::WORD max, rowbox::ListKey* buffer);
win16::HWND CREATEQUENLORLISTBOX(win16::HWND parent, win16::UINT id, uint32_t style,
                                 int16_t row_height, win16::BOOL multiple,
                                 rowbox::ListDataProc data, rowbox::ListDrawProc draw);
// Adds seconds (negative: back in time) to a local date and time, the
// fields normalised as mktime does; returns 1.
win16::BOOL DATEADD(rowbox::DateRec* date, int32_t seconds);
int16_t WEP(int16_t exit_type);
}
