// Libraries: loading a shared library as Windows loads a DLL, its instance
// handle, its exported entry points and its string resources.
//
// A library built on this layer announces itself from its load-time
// constructor with RegisterModule, handing over its string table, and runs its
// library entry there; when that entry refuses, it calls RefuseModule and
// LoadLibrary unloads it again and fails. LoadLibrary of a library already
// loaded returns the same instance and counts one more user; FreeLibrary calls
// the library's "WEP" export (when it has one) before the last user's unload.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win16/types.h"

namespace win16 {

// One string of a module's string table.
struct StringResource {
  UINT id;
  const char* text;
};

// Loads the library at the host path, or by its DOS file name ("UNIDRV.DLL",
// a name without "/": found in the Windows system directory, the Windows
// directory, WIN16_LIBPATH and the library folder beside the program).
// Returns its instance (32 or more), or an error below 32: 2 when the file
// cannot be found or loaded, 20 when its library entry refused to load.
HINSTANCE LoadLibrary(const char* path);

// Starts a program as Windows' WinExec does, without waiting for it: the
// command line's first word is a DOS program name (resolved as DOS programs
// are, platform/dos), the rest its arguments; the show mode reaches the
// program as WIN16_CMDSHOW. Returns the started program's instance (32 or
// more), 2 when the program is not found, 11 when it cannot be executed.
UINT WinExec(const char* command_line, UINT show);

// How many times the module is in use: for an instance WinExec answered, 1
// while that program runs and 0 once it has ended; for a loaded module its
// load count; 0 for an instance there is none of.
UINT GetModuleUsage(HINSTANCE instance);

// The instance of a loaded module by its module name, without regard to
// case ("KXFAX"; a path and an extension are ignored, so
// C:\WINDOWS\KXHOOK.DLL finds KXHOOK), or 0; null: the first module the
// program registered.
HINSTANCE GetModuleHandle(const char* name);

// One export of a module: its ordinal and the name it is exported under.
struct ExportOrdinal {
  UINT ordinal;
  const char* name;
};

// The address of an exported entry point, or null. `name` is the exported
// name, or an ordinal made into a pointer (MAKEINTRESOURCE: below 0x10000),
// found through the table the module gave RegisterExportOrdinals.
void* GetProcAddress(HINSTANCE instance, const char* name);

// Called by a library while it loads: its exports' ordinals (the table must
// live as long as the library).
void RegisterExportOrdinals(HINSTANCE instance, const ExportOrdinal* table, size_t count);

// One resource of a module other than its strings: a bitmap (type 2), a
// cursor (1), an icon (3), a dialog template (5), a menu (4), an
// accelerator table (9) or raw data (10), as its bytes. A resource named
// by a name rather than a number has id 0 and its name in upper case.
struct Resource {
  UINT type;
  UINT id;
  const void* data;
  size_t size;
  const char* name = nullptr;
};
constexpr UINT RT_CURSOR = 1, RT_BITMAP = 2, RT_ICON = 3, RT_DIALOG = 5;

// Called by a library while it loads: its resources (the table must live as
// long as the library).
void RegisterResources(HINSTANCE instance, const Resource* table, size_t count);

// The module's resource of that type and id, or null.
const Resource* FindModuleResource(HINSTANCE instance, UINT type, UINT id);
// The module's resource of that type and name (without regard to case), or
// null.
const Resource* FindModuleResourceNamed(HINSTANCE instance, UINT type, const char* name);

// Called by a library while it loads, after RegisterModule: its string
// table (which must live as long as the library), in place of the one
// RegisterModule was given.
void RegisterStrings(HINSTANCE instance, const StringResource* strings, size_t count);

inline const char* MAKEINTRESOURCE(UINT ordinal) {
  return reinterpret_cast<const char*>(static_cast<uintptr_t>(ordinal));
}

// One user less; the library is unloaded after the last.
void FreeLibrary(HINSTANCE instance);

// Called by a library while it loads: gives it an instance and keeps its
// string table (which must live as long as the library).
HINSTANCE RegisterModule(const char* name, const StringResource* strings, size_t count);

// Called by a library whose entry refused to load.
void RefuseModule(HINSTANCE instance);

// The string with that id in the module's string table, or null.
const char* FindStringResource(HINSTANCE instance, UINT id);

}  // namespace win16
