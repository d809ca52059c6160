// The clipboard. With a desk it is the desk's (one for every process of the
// session, its data in shareable blocks); a process alone has one of its own
// with the same rules. A promised format (delayed rendering) is a format
// whose block is 0 until its owner renders it.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win16/desk.h"
#include "platform/win16/desk_client.h"
#include "platform/win16/desk_protocol.h"
#include "platform/win16/user_internal.h"

namespace win16 {

namespace {

struct LocalClipboard {
  std::mutex mutex;
  bool open = false;
  HWND open_window = 0;
  HWND owner = 0;
  std::map<UINT, HGLOBAL> data;  // 0: promised
  std::vector<UINT> order;
};

// The object is built on first use, which the language makes safe across threads, and is never
// deleted, so it can still be used while static destructors run.
LocalClipboard& Local() {
  static auto* clipboard = new LocalClipboard;
  return *clipboard;
}

// The window of this process that promised formats last (for
// WM_RENDERALLFORMATS when it is destroyed).
HWND g_promising = 0;

}  // namespace

BOOL OpenClipboard(HWND owner) {
  if (DeskOn()) return DeskClipboardCall(desk::Op::kClipOpen, owner, 0, nullptr) ? 1 : 0;
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.open) return 0;
  c.open = true;
  c.open_window = owner;
  return 1;
}

BOOL CloseClipboard() {
  if (DeskOn()) return DeskClipboardCall(desk::Op::kClipClose, 0, 0, nullptr) ? 1 : 0;
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  const bool was = c.open;
  // Closing drops only the flag; the data stays for the next open.
  c.open = false;
  return was ? 1 : 0;
}

BOOL EmptyClipboard() {
  const HWND old_owner = GetClipboardOwner();
  bool ok = false;
  if (DeskOn()) {
    ok = DeskClipboardCall(desk::Op::kClipEmpty, 0, 0, nullptr);
  } else {
    LocalClipboard& c = Local();
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.open) {
      for (auto& [format, handle] : c.data)
        if (handle != 0) GlobalFree(handle);
      c.data.clear();
      c.order.clear();
      c.owner = c.open_window;
      ok = true;
    }
  }
  if (ok && old_owner != 0 && IsWindow(old_owner)) SendMessage(old_owner, WM_DESTROYCLIPBOARD, 0, 0);
  return ok ? 1 : 0;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
  if (format == 0) return 0;
  if (data == 0) g_promising = GetClipboardOwner();
  if (DeskOn()) {
    if (data == 0) {
      // A promise: there is no block to hand back.
      DeskClipboardCall(desk::Op::kClipSet, format, 0, nullptr);
      return 0;
    }
    HGLOBAL shared = data;
    if (!IsDeskGlobal(data)) {
      // A block of this process alone: its bytes go into a shareable one.
      const DWORD size = GlobalSize(data);
      const void* from = GlobalLock(data);
      if (from == nullptr) return 0;
      shared = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
      void* to = shared != 0 ? GlobalLock(shared) : nullptr;
      if (to == nullptr) {
        GlobalUnlock(data);
        if (shared != 0) GlobalFree(shared);
        return 0;
      }
      std::memcpy(to, from, size);
      GlobalUnlock(shared);
      GlobalUnlock(data);
    }
    if (!DeskClipboardCall(desk::Op::kClipSet, format, shared, nullptr)) {
      if (shared != data) GlobalFree(shared);
      return 0;
    }
    DeskForgetMapping(shared);
    if (shared != data) GlobalFree(data);
    return shared;
  }
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto it = c.data.find(format);
  // The owner renders a promise without opening the clipboard.
  const bool rendering = it != c.data.end() && it->second == 0 && data != 0;
  if ((!c.open && !rendering) || (data != 0 && GlobalSize(data) == 0)) return 0;
  if (it != c.data.end() && it->second != 0 && it->second != data) GlobalFree(it->second);
  if (std::find(c.order.begin(), c.order.end(), format) == c.order.end()) c.order.push_back(format);
  c.data[format] = data;
  return data;
}

namespace {

// The block for the format as the clipboard holds it (0 for a promise or
// none), and whether it is promised.
HGLOBAL Held(UINT format, bool* promised) {
  *promised = false;
  if (DeskOn()) {
    uint16_t handle = 0;
    if (!DeskClipboardCall(desk::Op::kClipGet, format, 0, &handle)) return 0;
    if (handle == 0) *promised = DeskClipboardCall(desk::Op::kClipHas, format, 0, nullptr);
    return handle;
  }
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open) return 0;
  auto it = c.data.find(format);
  if (it == c.data.end()) return 0;
  *promised = it->second == 0;
  return it->second;
}

}  // namespace

HGLOBAL GetClipboardData(UINT format) {
  bool promised = false;
  const HGLOBAL held = Held(format, &promised);
  if (!promised) return held;
  const HWND owner = GetClipboardOwner();
  if (owner == 0) return 0;
  SendMessage(owner, WM_RENDERFORMAT, static_cast<WPARAM>(format), 0);
  return Held(format, &promised);
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (DeskOn()) return DeskClipboardCall(desk::Op::kClipHas, format, 0, nullptr) ? 1 : 0;
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Unlike GetClipboardData, this answers without the clipboard being open.
  return c.data.count(format) > 0 ? 1 : 0;
}

UINT EnumClipboardFormats(UINT format) {
  if (DeskOn()) {
    uint16_t next = 0;
    return DeskClipboardCall(desk::Op::kClipEnum, static_cast<uint16_t>(format), 0, &next) ? next : 0;
  }
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  auto at = format == 0 ? c.order.begin() : std::find(c.order.begin(), c.order.end(), format);
  if (format != 0 && at != c.order.end()) ++at;
  return at == c.order.end() ? 0 : *at;
}

int16_t CountClipboardFormats() {
  int16_t n = 0;
  for (UINT f = EnumClipboardFormats(0); f != 0 && n < 0x7FFF; f = EnumClipboardFormats(f)) ++n;
  return n;
}

HWND GetClipboardOwner() {
  if (DeskOn()) {
    uint16_t owner = 0;
    return DeskClipboardCall(desk::Op::kClipOwner, 0, 0, &owner) ? owner : 0;
  }
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.owner;
}

void ClipboardWindowDestroyed(HWND hwnd) {
  if (hwnd == 0 || hwnd != g_promising) return;
  g_promising = 0;
  if (GetClipboardOwner() != hwnd) return;
  // Promises still open are kept now, while the owner can still render.
  bool open_promise = false;
  for (UINT f = EnumClipboardFormats(0); f != 0 && !open_promise; f = EnumClipboardFormats(f)) {
    if (DeskOn()) {
      uint16_t handle = 0;
      open_promise = DeskClipboardCall(desk::Op::kClipGet, static_cast<uint16_t>(f), 0, &handle) ? handle == 0 : true;
    } else {
      LocalClipboard& c = Local();
      std::lock_guard<std::mutex> lock(c.mutex);
      auto it = c.data.find(f);
      open_promise = it != c.data.end() && it->second == 0;
    }
  }
  if (open_promise) SendMessage(hwnd, WM_RENDERALLFORMATS, 0, 0);
  if (!DeskOn()) {
    LocalClipboard& c = Local();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto it = c.data.begin(); it != c.data.end();) {
      if (it->second == 0) {
        c.order.erase(std::remove(c.order.begin(), c.order.end(), it->first), c.order.end());
        it = c.data.erase(it);
      } else {
        ++it;
      }
    }
    c.owner = 0;
  }
}

UINT RegisterClipboardFormat(const char* name) { return RegisterWindowMessage(name); }

}  // namespace win16
