// A module's resources as the resource compiler (platform/win16/rc) makes
// them from the module's script: strings, bitmaps, cursors, icons, dialog
// templates, menus, accelerator tables and raw data, and the calls that
// find them: FindResource, LoadResource, LockResource, SizeofResource and
// FreeResource for raw data, and LoadAccelerators / TranslateAccelerator.
//
// A module built with win16_add_resources(target script) gets a
// ResourceScript named win16_resources_<target>, declared with
// WIN16_RESOURCE_SCRIPT(target), and hands it over while it loads:
//   WIN16_RESOURCE_SCRIPT(kxhook);
//   const HINSTANCE instance = RegisterModule("KXHOOK", win16_resources_kxhook);
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win16/modules.h"
#include "platform/win16/user.h"

namespace win16 {

constexpr UINT RT_MENU = 4, RT_STRING = 6, RT_ACCELERATOR = 9, RT_RCDATA = 10;

// What the resource compiler makes of one script.
struct ResourceScript {
  const StringResource* strings;
  size_t string_count;
  const Resource* resources;
  size_t count;
};

#define WIN16_RESOURCE_SCRIPT(target) extern const ::win16::ResourceScript win16_resources_##target

// Registers a module (RegisterModule) with its script's strings and
// resources.
HINSTANCE RegisterModule(const char* name, const ResourceScript& script);
// Hands a script to a module registered already (a program's own module).
void RegisterScript(HINSTANCE instance, const ResourceScript& script);

// One entry of an accelerator table, as in a Windows ACCEL resource: flags
// (FVIRTKEY: key is a virtual key, else a character code; FSHIFT,
// FCONTROL, FALT: the keys that must be down; the last entry has 0x80),
// the key, and the command id WM_COMMAND carries.
struct AccelEntry {
  uint8_t flags;
  WORD key;
  WORD command;
};
constexpr uint8_t FVIRTKEY = 0x01, FNOINVERT = 0x02, FSHIFT = 0x04, FCONTROL = 0x08, FALT = 0x10;
constexpr uint8_t FLAST_ACCEL = 0x80;

// A resource by type and name: an id made into a pointer (MAKEINTRESOURCE),
// "#88", or a name given in the script ("GLYPHS", found without regard to
// case). Types are the RT_ numbers, as MAKEINTRESOURCE too.
using HRSRC = uint16_t;
HRSRC FindResource(HINSTANCE instance, const char* name, const char* type);
// The resource's bytes: a handle that LockResource turns into a pointer to
// them (read-only; they live as long as the module).
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
const void* LockResource(HGLOBAL loaded);
BOOL UnlockResource(HGLOBAL loaded);
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
BOOL FreeResource(HGLOBAL loaded);

// The module's resource of that type by any of the names above, or null.
const Resource* FindNamedResource(HINSTANCE instance, UINT type, const char* name);

using HACCEL = uint16_t;
HACCEL LoadAccelerators(HINSTANCE instance, const char* name);
// When msg is a key (WM_KEYDOWN, WM_SYSKEYDOWN, WM_CHAR, WM_SYSCHAR) that
// the table names, sends WM_COMMAND (wParam the command, HIWORD(lParam) 1)
// to hwnd and answers TRUE; a key the table does not name answers FALSE.
int16_t TranslateAccelerator(HWND hwnd, HACCEL table, MSG* msg);
// Whether the key message is one the entries name (the last entry, or the
// one with FLAST_ACCEL, ends them), by the keys' states as
// TranslateAccelerator reads them; *command gets the entry's command.
BOOL IsAccelerator(const AccelEntry* entries, size_t count, const MSG* msg, WORD* command);
// A loaded table's entries (null for no table).
const AccelEntry* AcceleratorEntries(HACCEL table, size_t* count);

}  // namespace win16
