/*
 * Formats in two passes, measuring on a copied argument list and then writing; a formatting error
 * or empty result leaves the string empty.
 */
#include "platform/winfw/afx_string.h"

#include <cstdio>

namespace winfw {

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  text_.assign(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text_.data(), static_cast<size_t>(n) + 1, format, args);
  va_end(args);
}

}  // namespace winfw
