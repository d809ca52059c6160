// The X11 backend of a build without xcb: there is none.
#include "platform/win16/display_internal.h"

namespace win16 {

std::unique_ptr<DisplayBackend> MakeX11Display(std::function<void()>, std::string* error,
                                               const std::string&) {
  *error = "this build has no X11 (xcb and xkbcommon-x11 were not found)";
  return nullptr;
}

}  // namespace win16
