// String resources: LoadString from a module's string table.
#pragma once

#include "platform/win16/types.h"

namespace win16 {

// Copies string `id` of the module's table into the buffer, cut to
// `buffer_size` - 1 characters and zero-terminated; returns the number of
// characters copied. A string that does not exist copies an empty text and
// returns 0.
int LoadString(HINSTANCE instance, UINT id, char* buffer, int buffer_size);

}  // namespace win16
