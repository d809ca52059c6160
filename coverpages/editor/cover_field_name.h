// The names a field object holds and the rasteriser replaces by one fax's
// data, in the field server's list order (the index a field object stores),
// each with the width in characters its picture is sized for.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace cover {

struct CoverFieldName {
  std::string_view name;
  int width;
};

inline constexpr std::array<CoverFieldName, 16> kCoverFieldNames = {{
    {"@From", 32}, {"@To", 32}, {"@Company", 32}, {"@FaxNumber", 47},
    {"@PhoneNumber", 47}, {"@Street", 25}, {"@City", 25}, {"@State", 20},
    {"@Country", 20}, {"@Zip", 10}, {"@Comment", 50}, {"@Salutation", 30},
    {"@Text", 90}, {"@Pages", 10}, {"@Date", 10}, {"@Subject", 30},
}};

// The list index of a field name, compared exactly (case included).
inline std::optional<int> CoverFieldIndex(std::string_view name) {
  for (size_t i = 0; i < kCoverFieldNames.size(); ++i) {
    if (kCoverFieldNames[i].name == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

// The clipboard format that carries a field's name (from the field server,
// 256 bytes) or an editor item's own archive.
inline constexpr const char* kVelmiraFormat = "Velmira";
inline constexpr size_t kFieldNameBlockSize = 256;

}  // namespace cover
