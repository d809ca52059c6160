// What the display's files share: the backends' constructors.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win16/display.h"

namespace win16 {

// The X11 backend on the server DISPLAY names; null (with `error`) when there
// is no server or this build has no X11. `wake` is called from the backend's
// own thread when input arrives, so that a waiting GetMessage pumps.
std::unique_ptr<DisplayBackend> MakeX11Display(std::function<void()> wake, std::string* error);

}  // namespace win16
