#include "platform/dos/dos_env.h"

#include <cctype>
#include <cstdlib>

namespace dos {

std::string GetEnv(std::string_view name) {
  std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) {
    // DOS keeps variable names in upper case ("set velmira=..." sets VELMIRA).
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    value = std::getenv(key.c_str());
  }
  return value != nullptr ? value : "";
}

void SetEnv(std::string_view name, std::string_view value) {
  std::string key(name);
  std::string v(value);
  if (key.empty() || key.find('=') != std::string::npos) return;
  // "SET NAME=" removes the variable: DOS has no empty variables.
  if (v.empty()) {
    unsetenv(key.c_str());
    return;
  }
  setenv(key.c_str(), v.c_str(), 1);
}

}  // namespace dos
