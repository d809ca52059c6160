// The environment as a DOS program sees it.
#pragma once

#include <string>
#include <string_view>

namespace dos {

// Value of an environment variable, empty when unset (DOS makes no
// difference between unset and empty).
std::string GetEnv(std::string_view name);
// Sets a variable for this process and the programs it starts; an empty
// value removes it.
void SetEnv(std::string_view name, std::string_view value);

}  // namespace dos
