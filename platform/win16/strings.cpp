#include "platform/win16/strings.h"

#include <cstring>

#include "platform/win16/modules.h"

namespace win16 {

int LoadString(HINSTANCE instance, UINT id, char* buffer, int buffer_size) {
  if (buffer == nullptr || buffer_size <= 0) return 0;
  const char* text = FindStringResource(instance, id);
  if (text == nullptr) {
    buffer[0] = '\0';
    return 0;
  }
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(buffer_size - 1)) n = static_cast<size_t>(buffer_size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

}  // namespace win16
