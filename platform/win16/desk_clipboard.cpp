// The clipboard. With a desk it is the desk's (one for every process of the
// session, its data in shareable blocks); a process alone has one of its own
// with the same rules.
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win16/desk.h"
#include "platform/win16/desk_client.h"
#include "platform/win16/desk_protocol.h"

namespace win16 {

namespace {

struct LocalClipboard {
  std::mutex mutex;
  bool open = false;
  std::map<UINT, HGLOBAL> data;
};

// The object is built on first use, which the language makes safe across threads, and is never
// deleted, so it can still be used while static destructors run.
LocalClipboard& Local() {
  static auto* clipboard = new LocalClipboard;
  return *clipboard;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  if (DeskOn()) return DeskClipboardCall(desk::Op::kClipOpen, owner, 0, nullptr) ? 1 : 0;
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Someone already has it open: a second open fails, even from the same thread, until
  // CloseClipboard clears the flag.
  if (c.open) return 0;
  c.open = true;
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
  if (DeskOn()) return DeskClipboardCall(desk::Op::kClipEmpty, 0, 0, nullptr) ? 1 : 0;
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open) return 0;
  // The local clipboard owns its blocks, so handles obtained earlier from GetClipboardData are
  // dead after this.
  for (auto& [format, handle] : c.data) GlobalFree(handle);
  c.data.clear();
  return 1;
}

// On success the clipboard owns the block. With a desk, a private block is replaced by a shareable
// copy, so the caller must go on with the returned handle, which can differ from data. On failure
// the caller still owns data.
HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
  if (format == 0 || data == 0) return 0;
  if (DeskOn()) {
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
      // Only the copy made here is freed; a block that was already shareable remains the caller's.
      if (shared != data) GlobalFree(shared);
      return 0;
    }
    DeskForgetMapping(shared);
    // The original goes only after the desk has accepted the copy, since a refusal must leave the
    // caller's block intact.
    if (shared != data) GlobalFree(data);
    return shared;
  }
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open || GlobalSize(data) == 0) return 0;
  auto it = c.data.find(format);
  // Replacing a format frees its old block, except when the same handle is set again: freeing it
  // then would leave the map holding a dead handle.
  if (it != c.data.end() && it->second != data) GlobalFree(it->second);
  c.data[format] = data;
  return data;
}

HGLOBAL GetClipboardData(UINT format) {
  if (DeskOn()) {
    uint16_t handle = 0;
    return DeskClipboardCall(desk::Op::kClipGet, format, 0, &handle) ? handle : 0;
  }
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (!c.open) return 0;
  auto it = c.data.find(format);
  // The handle is lent, not given: the map keeps it, and a later empty or replacement frees it.
  return it == c.data.end() ? 0 : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (DeskOn()) return DeskClipboardCall(desk::Op::kClipHas, format, 0, nullptr) ? 1 : 0;
  LocalClipboard& c = Local();
  std::lock_guard<std::mutex> lock(c.mutex);
  // Unlike GetClipboardData, this answers without the clipboard being open.
  return c.data.count(format) > 0 ? 1 : 0;
}

UINT RegisterClipboardFormat(const char* name) { return RegisterWindowMessage(name); }

}  // namespace win16
