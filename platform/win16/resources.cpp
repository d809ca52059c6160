#include "platform/win16/resources.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win16/menus.h"

namespace win16 {
namespace {

struct Found {
  HINSTANCE instance;
  const Resource* resource;
};

struct Table {
  std::mutex mutex;
  std::vector<Found> found;  // FindResource's answers; the handle is 0x4000 + index
};

Table& T() {
  static Table* t = new Table;
  return *t;
}

constexpr uint16_t kFirstHandle = 0x4000;

uint16_t Handle(HINSTANCE instance, const Resource* r) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (size_t i = 0; i < t.found.size(); ++i) {
    if (t.found[i].resource == r) return static_cast<uint16_t>(kFirstHandle + i);
  }
  if (t.found.size() >= 0x0FFF) return 0;
  t.found.push_back({instance, r});
  return static_cast<uint16_t>(kFirstHandle + t.found.size() - 1);
}

const Resource* Resolve(uint16_t handle) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (handle < kFirstHandle || handle - kFirstHandle >= static_cast<int>(t.found.size())) return nullptr;
  return t.found[handle - kFirstHandle].resource;
}

// A type or name given as MAKEINTRESOURCE or "#n": the number, else 0.
UINT Number(const char* name) {
  const auto value = reinterpret_cast<uintptr_t>(name);
  if (value < 0x10000) return static_cast<UINT>(value);
  if (name[0] == '#') {
    char* end = nullptr;
    const unsigned long n = std::strtoul(name + 1, &end, 10);
    if (end != name + 1 && *end == '\0' && n > 0 && n < 0x10000) return static_cast<UINT>(n);
  }
  return 0;
}

}  // namespace

HINSTANCE RegisterModule(const char* name, const ResourceScript& script) {
  const HINSTANCE instance = RegisterModule(name, script.strings, script.string_count);
  RegisterResources(instance, script.resources, script.count);
  return instance;
}

void RegisterScript(HINSTANCE instance, const ResourceScript& script) {
  RegisterStrings(instance, script.strings, script.string_count);
  RegisterResources(instance, script.resources, script.count);
}

const Resource* FindNamedResource(HINSTANCE instance, UINT type, const char* name) {
  if (name == nullptr) return nullptr;
  if (const UINT id = Number(name)) return FindModuleResource(instance, type, id);
  if (reinterpret_cast<uintptr_t>(name) < 0x10000) return nullptr;
  return FindModuleResourceNamed(instance, type, name);
}

HRSRC FindResource(HINSTANCE instance, const char* name, const char* type) {
  if (type == nullptr) return 0;
  const UINT kind = Number(type);
  if (kind == 0) return 0;  // types are numbers here
  const Resource* r = FindNamedResource(instance, kind, name);
  return r == nullptr ? 0 : Handle(instance, r);
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) { return Resolve(resource) != nullptr ? resource : 0; }

const void* LockResource(HGLOBAL loaded) {
  const Resource* r = Resolve(loaded);
  return r == nullptr ? nullptr : r->data;
}

BOOL UnlockResource(HGLOBAL loaded) { return Resolve(loaded) != nullptr ? 0 : 0; }

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
  const Resource* r = Resolve(resource);
  return r == nullptr ? 0 : static_cast<DWORD>(r->size);
}

// The bytes belong to the module; there is nothing to give back.
BOOL FreeResource(HGLOBAL loaded) { return Resolve(loaded) != nullptr ? 0 : 1; }

HACCEL LoadAccelerators(HINSTANCE instance, const char* name) {
  const Resource* r = FindNamedResource(instance, RT_ACCELERATOR, name);
  if (r == nullptr || r->size < sizeof(AccelEntry)) return 0;
  return Handle(instance, r);
}

BOOL IsAccelerator(const AccelEntry* entries, size_t count, const MSG* msg, WORD* command) {
  if (entries == nullptr || msg == nullptr) return 0;
  const bool key = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
  const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
  if (!key && !character) return 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool alt = GetKeyState(VK_MENU) < 0 || ((msg->lParam >> 29) & 1) != 0;
  for (size_t i = 0; i < count; ++i) {
    const AccelEntry& e = entries[i];
    bool match;
    if (e.flags & FVIRTKEY) {
      match = key && e.key == msg->wParam && shift == ((e.flags & FSHIFT) != 0) &&
              control == ((e.flags & FCONTROL) != 0) && alt == ((e.flags & FALT) != 0);
    } else {
      match = character && e.key == msg->wParam && alt == ((e.flags & FALT) != 0);
    }
    if (match) {
      if (command != nullptr) *command = e.command;
      return 1;
    }
    if (e.flags & FLAST_ACCEL) break;
  }
  return 0;
}

const AccelEntry* AcceleratorEntries(HACCEL table, size_t* count) {
  const Resource* r = Resolve(table);
  if (r == nullptr || r->type != RT_ACCELERATOR) return nullptr;
  *count = r->size / sizeof(AccelEntry);
  return static_cast<const AccelEntry*>(r->data);
}

int16_t TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg) {
  size_t count = 0;
  const AccelEntry* entries = AcceleratorEntries(table, &count);
  WORD command = 0;
  if (entries == nullptr || !IsWindow(hwnd) || !IsAccelerator(entries, count, msg, &command)) return 0;
  // A command whose menu item is disabled takes the key and does nothing.
  if (const HMENU menu = GetMenu(hwnd)) {
    SendMessage(hwnd, WM_INITMENU, menu, 0);
    const int state = GetMenuState(menu, command, MF_BYCOMMAND);
    if (state != -1 && (state & (MF_GRAYED | MF_DISABLED))) return 1;
  }
  SendMessage(hwnd, WM_COMMAND, command, MAKELPARAM(0, 1));
  return 1;
}

}  // namespace win16
