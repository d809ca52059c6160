// What the USER part's files share among themselves.
#pragma once

namespace win16 {

// Registers the standard control classes the first time any class is looked
// up ("button", "edit", "static", "listbox").
void EnsureStandardClasses();

// Wakes a WaitMessage (from any thread): the display has input to pump.
void WakeMessageWait();

}  // namespace win16
