/*
 * Routes object creation and loading to one process-wide factory, and converts menus between live
 * handles, MenuEntry trees and flat bytes. OleCreate stamps the class id into the storage, and
 * OleLoad later reads it back to tell the factory what to make. For menus, DescribeMenu and
 * MenuBytes form the sending half, MenuFromBytes and BuildMenu the receiving half; the bytes carry
 * no menu handles, so the receiver builds its own. PutEntries and MenuReader must agree on the
 * layout byte for byte.
 */
#include "platform/ole/object.h"

#include <algorithm>

#include "platform/ole/data_transfer.h"

namespace ole {
namespace {

// The function-local static is built on first use, so a factory can be installed even during
// static initialization.
ObjectFactory& Factory() {
  static ObjectFactory factory;
  return factory;
}

}  // namespace

void SetObjectFactory(ObjectFactory factory) { Factory() = std::move(factory); }

HRESULT OleCreate(const CLSID& clsid, std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object) {
  if (!Factory()) return REGDB_E_CLASSNOTREG;
  HRESULT hr = Factory()(clsid, storage, true, object);
  // Only a successful create marks the storage; without the class id, OleLoad would pass the
  // factory the wrong class.
  if (SUCCEEDED(hr)) storage->SetClass(clsid);
  return hr;
}

HRESULT OleLoad(std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object) {
  // Pictures and links are the layer's own objects, whatever their class.
  if (HRESULT hr = LoadStaticOrLink(storage, object); hr != S_FALSE) return hr;
  STATSTG stat;
  storage->Stat(stat);
  if (!Factory()) return REGDB_E_CLASSNOTREG;
  return Factory()(stat.clsid, storage, false, object);
}

}  // namespace ole

namespace ole {
namespace {

// The outermost list is depth 0. The limit bounds recursion, so malformed bytes cannot nest
// without end.
constexpr int kMenuDepth = 8;

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// A list is a 16-bit count, then per entry flags, id, a length byte, the text and a nested list,
// low bytes first. One command with flags 0, id 0x0102 and text "Cut" gives 01 00, 00 00, 02 01,
// 03 43 75 74, 00 00; the last pair is its empty nested list.
void PutEntries(std::vector<uint8_t>& out, const std::vector<MenuEntry>& entries) {
  PutU16(out, static_cast<uint32_t>(entries.size()));
  for (const MenuEntry& e : entries) {
    PutU16(out, e.flags);
    PutU16(out, e.id);
    // The length must fit one byte, so a 300-character text is cut to 255.
    const size_t n = std::min<size_t>(e.text.size(), 255);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), e.text.begin(), e.text.begin() + static_cast<long>(n));
    PutEntries(out, e.items);
  }
}

struct MenuReader {
  const uint8_t* at;
  const uint8_t* end;
  bool U16(uint32_t* v) {
    if (end - at < 2) return false;
    *v = static_cast<uint32_t>(at[0] | (at[1] << 8));
    at += 2;
    return true;
  }
  bool Entries(std::vector<MenuEntry>* entries, int depth) {
    uint32_t count;
    if (depth > kMenuDepth || !U16(&count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      MenuEntry e;
      uint32_t flags, id;
      if (!U16(&flags) || !U16(&id) || at >= end) return false;
      const size_t n = *at++;
      // Comparing against the bytes left keeps the text read inside the block.
      if (static_cast<size_t>(end - at) < n) return false;
      e.flags = flags;
      e.id = id;
      e.text.assign(reinterpret_cast<const char*>(at), n);
      at += n;
      if (!Entries(&e.items, depth + 1)) return false;
      entries->push_back(std::move(e));
    }
    return true;
  }
};

std::vector<MenuEntry> Describe(win16::HMENU menu, int depth) {
  std::vector<MenuEntry> entries;
  const int count = win16::GetMenuItemCount(menu);
  for (int i = 0; i < count && depth <= kMenuDepth; ++i) {
    MenuEntry e;
    const int state = win16::GetMenuState(menu, static_cast<win16::UINT>(i), win16::MF_BYPOSITION);
    if (state == -1) continue;
    e.flags = static_cast<win16::UINT>(state) & 0xFF & ~win16::MF_END;
    char text[256] = {};
    win16::GetMenuString(menu, static_cast<win16::UINT>(i), text, sizeof text, win16::MF_BYPOSITION);
    e.text = text;
    // Pop-ups are tested first because their state holds the item count in the high byte: 8 items
    // would set 0x800, the MF_SEPARATOR bit.
    if (win16::HMENU sub = win16::GetSubMenu(menu, i)) {
      e.flags |= win16::MF_POPUP;
      e.items = Describe(sub, depth + 1);
    } else if ((state & win16::MF_SEPARATOR) != 0) {
      // The 0xFF mask above dropped this bit, so it is set again.
      e.flags = win16::MF_SEPARATOR;
      e.text.clear();
    } else {
      e.id = static_cast<win16::UINT>(win16::GetMenuItemID(menu, i));
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

bool Fill(win16::HMENU menu, const std::vector<MenuEntry>& entries, int depth) {
  if (depth > kMenuDepth) return false;
  for (const MenuEntry& e : entries) {
    if ((e.flags & win16::MF_POPUP) != 0) {
      win16::HMENU sub = win16::CreatePopupMenu();
      // Until AppendMenu attaches it, the pop-up belongs to this function, which must destroy it
      // on failure; afterwards it goes with its parent.
      if (sub == 0 || !Fill(sub, e.items, depth + 1)) {
        if (sub != 0) win16::DestroyMenu(sub);
        return false;
      }
      const win16::UINT keep = e.flags & (win16::MF_GRAYED | win16::MF_DISABLED | win16::MF_HELP);
      if (!win16::AppendMenu(menu, win16::MF_POPUP | keep, sub, e.text.c_str())) {
        win16::DestroyMenu(sub);
        return false;
      }
    } else if ((e.flags & win16::MF_SEPARATOR) != 0) {
      if (!win16::AppendMenu(menu, win16::MF_SEPARATOR, 0, nullptr)) return false;
    } else {
      const win16::UINT keep = e.flags & (win16::MF_GRAYED | win16::MF_DISABLED | win16::MF_CHECKED |
                                         win16::MF_MENUBREAK | win16::MF_MENUBARBREAK | win16::MF_HELP);
      if (!win16::AppendMenu(menu, win16::MF_STRING | keep, e.id, e.text.c_str())) return false;
    }
  }
  return true;
}

}  // namespace

std::vector<MenuEntry> DescribeMenu(win16::HMENU menu) { return Describe(menu, 0); }

win16::HMENU BuildMenu(const std::vector<MenuEntry>& entries, bool popup) {
  win16::HMENU menu = popup ? win16::CreatePopupMenu() : win16::CreateMenu();
  if (menu != 0 && !Fill(menu, entries, 0)) {
    win16::DestroyMenu(menu);
    return 0;
  }
  return menu;
}

std::vector<uint8_t> MenuBytes(const std::vector<MenuEntry>& entries) {
  std::vector<uint8_t> out;
  PutEntries(out, entries);
  return out;
}

// A failed parse leaves the list empty, never partly filled. Bytes after the outermost list are
// ignored.
bool MenuFromBytes(const uint8_t* bytes, size_t size, std::vector<MenuEntry>* entries) {
  entries->clear();
  MenuReader reader{bytes, bytes + size};
  if (bytes == nullptr || !reader.Entries(entries, 0)) {
    entries->clear();
    return false;
  }
  return true;
}

}  // namespace ole
