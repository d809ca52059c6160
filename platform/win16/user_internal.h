// What the USER part's files share among themselves.
#pragma once

namespace win16 {

// Registers the standard control classes the first time any class is looked
// up ("button", "edit", "static", "listbox").
void EnsureStandardClasses();

// Unregisters the window classes whose procedures live in the library (a
// dlopen handle), for FreeLibrary. Refuses, unregistering nothing, while a
// window of one of them exists.
bool UnregisterLibraryClasses(void* library);

}  // namespace win16
