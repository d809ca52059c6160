// The message box on a screen (MessageBox on the null display only logs).
#pragma once

#include <string>
#include <vector>

#include "platform/win16/user.h"

namespace win16 {

// Shows the box modally and returns the id of the button taken (-1 when the
// box cannot be made).
int16_t ScreenMessageBox(HWND owner, const std::string& text, const std::string& caption,
                         const std::vector<int16_t>& buttons, int16_t default_button, UINT type);

}  // namespace win16
