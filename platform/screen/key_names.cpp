// Key names and the BIOS codes of keys with their modifiers, as the BIOS of
// an enhanced keyboard gives them (Alt wins over Ctrl, Ctrl over Shift).

#include <cctype>
#include <charconv>
#include <string>

#include "platform/screen/codepage.h"
#include "platform/screen/keyboard.h"

namespace screen {
namespace {

struct NamedKey {
  const char* name;
  uint16_t plain, shift, ctrl, alt;  // 0: no such key
};

constexpr NamedKey kNamedKeys[] = {
    {"esc", 0x011B, 0x011B, 0x011B, 0x0100},
    {"escape", 0x011B, 0x011B, 0x011B, 0x0100},
    {"enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"return", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"bs", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"space", 0x3920, 0x3920, 0x3920, 0x3920},
    {"up", 0x4800, 0x4800, 0x8D00, 0x9800},
    {"down", 0x5000, 0x5000, 0x9100, 0xA000},
    {"left", 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"right", 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"home", 0x4700, 0x4700, 0x7700, 0x9700},
    {"end", 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"pgup", 0x4900, 0x4900, 0x8400, 0x9900},
    {"pageup", 0x4900, 0x4900, 0x8400, 0x9900},
    {"pgdn", 0x5100, 0x5100, 0x7600, 0xA100},
    {"pagedown", 0x5100, 0x5100, 0x7600, 0xA100},
    {"ins", 0x5200, 0x5200, 0x9200, 0xA200},
    {"insert", 0x5200, 0x5200, 0x9200, 0xA200},
    {"del", 0x5300, 0x5300, 0x9300, 0xA300},
    {"delete", 0x5300, 0x5300, 0x9300, 0xA300},
    {"f11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {"f12", 0x8600, 0x8800, 0x8A00, 0x8C00},
};

// Scan codes of the US layout for the printable ASCII characters: each row
// of keys with its unshifted and shifted characters.
struct KeyRow {
  uint8_t first_scan;
  const char* plain;
  const char* shifted;
};

constexpr KeyRow kKeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x39, " ", " "},
};

// Scan code of an ASCII character and whether it needs Shift; 0 for none.
uint8_t ScanOf(char ch, bool& shifted) {
  for (const KeyRow& row : kKeyRows) {
    for (int i = 0; row.plain[i] != 0; ++i) {
      if (row.plain[i] == ch || row.shifted[i] == ch) {
        shifted = row.plain[i] != ch;
        return static_cast<uint8_t>(row.first_scan + i);
      }
    }
  }
  shifted = false;
  return 0;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

uint16_t CharKey(char32_t ch, uint8_t modifiers) {
  const bool alt = modifiers & kAlt;
  const bool ctrl = modifiers & kCtrl;
  const bool shift = modifiers & (kLeftShift | kRightShift);
  if (ch >= 0x80) {
    const int code = UnicodeToDos(ch);
    if (code < 0x80 || alt || ctrl) return 0;
    return static_cast<uint16_t>(code);
  }
  bool shifted = false;
  const auto c = static_cast<char>(ch);
  const uint8_t scan = ScanOf(c, shifted);
  if (scan == 0) return 0;
  const uint16_t high = static_cast<uint16_t>(scan << 8);
  if (std::isalpha(static_cast<unsigned char>(c))) {
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (alt) return high;
    if (ctrl) return static_cast<uint16_t>(high | (lower - 'a' + 1));
    return static_cast<uint16_t>(
        high | static_cast<uint8_t>(shift || shifted ? std::toupper(lower) : lower));
  }
  if (std::isdigit(static_cast<unsigned char>(c)) && !shifted) {
    if (alt) return static_cast<uint16_t>((c == '0' ? 0x81 : 0x78 + (c - '1')) << 8);
    if (ctrl) return c == '2' ? 0x0300 : c == '6' ? 0x071E : 0;
  }
  if (alt) {
    if (c == '-') return 0x8200;
    if (c == '=') return 0x8300;
    return 0;
  }
  if (ctrl) {
    switch (c) {
      case '[': return 0x1A1B;
      case ']': return 0x1B1D;
      case '\\': return 0x2B1C;
      case '-': return 0x0C1F;
      case ' ': return 0x3920;
      default: return 0;
    }
  }
  return static_cast<uint16_t>(high | static_cast<uint8_t>(c));
}

// "click:c,r" and the other mouse items; false for anything else or a
// malformed position.
bool ParseMouseItem(std::string_view item, std::vector<ScriptKey>& keys) {
  const size_t colon = item.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view verb = item.substr(0, colon);
  const std::string_view place = item.substr(colon + 1);
  const size_t comma = place.find(',');
  if (comma == std::string_view::npos) return false;
  int column = -1, row = -1;
  const auto number = [](std::string_view text, int& value) {
    const auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
    return code == std::errc() && end == text.data() + text.size() && !text.empty() && value >= 0;
  };
  if (!number(place.substr(0, comma), column) || !number(place.substr(comma + 1), row)) return false;
  const auto report = [&](MouseInput::Kind kind, uint8_t buttons, bool double_click) {
    ScriptKey key;
    key.mouse = true;
    key.pointer.kind = kind;
    key.pointer.column = column;
    key.pointer.row = row;
    key.pointer.buttons = buttons;
    key.pointer.double_click = double_click;
    keys.push_back(key);
  };
  if (verb == "click") {
    report(MouseInput::kPress, 1, false);
    report(MouseInput::kRelease, 0, false);
  } else if (verb == "dblclick") {
    report(MouseInput::kPress, 1, false);
    report(MouseInput::kRelease, 0, false);
    report(MouseInput::kPress, 1, true);
    report(MouseInput::kRelease, 0, false);
  } else if (verb == "press") {
    report(MouseInput::kPress, 1, false);
  } else if (verb == "move") {
    report(MouseInput::kMove, 1, false);
  } else if (verb == "release") {
    report(MouseInput::kRelease, 0, false);
  } else {
    return false;
  }
  return true;
}

}  // namespace

uint16_t BiosKeyFor(std::string_view name, uint8_t modifiers) {
  size_t pos = 0;
  if (!name.empty()) {
    const char32_t ch = NextUtf8(name, pos);
    if (pos == name.size()) return CharKey(ch, modifiers);
  }
  const std::string lower = Lower(name);
  const auto pick = [&](uint16_t plain, uint16_t shift, uint16_t ctrl, uint16_t alt) {
    if (modifiers & kAlt) return alt;
    if (modifiers & kCtrl) return ctrl;
    if (modifiers & (kLeftShift | kRightShift)) return shift;
    return plain;
  };
  if (lower.size() >= 2 && lower.size() <= 3 && lower[0] == 'f') {
    int n = 0;
    const auto [end, error] = std::from_chars(lower.data() + 1, lower.data() + lower.size(), n);
    if (error == std::errc() && end == lower.data() + lower.size() && n >= 1 && n <= 10) {
      const auto at = [&](int first) { return static_cast<uint16_t>((first + n - 1) << 8); };
      return pick(at(0x3B), at(0x54), at(0x5E), at(0x68));
    }
  }
  for (const NamedKey& key : kNamedKeys) {
    if (lower == key.name) return pick(key.plain, key.shift, key.ctrl, key.alt);
  }
  return 0;
}

uint16_t BiosKeyForChar(uint8_t ch, uint8_t& shift) {
  shift = 0;
  switch (ch) {
    case 0x00: shift = kCtrl; return 0x0300;
    case 0x08: return 0x0E08;
    case 0x09: return 0x0F09;
    case 0x0A: shift = kCtrl; return 0x1C0A;
    case 0x0D: return 0x1C0D;
    case 0x1B: return 0x011B;
    case 0x1C: shift = kCtrl; return 0x2B1C;
    case 0x1D: shift = kCtrl; return 0x1B1D;
    case 0x1E: shift = kCtrl; return 0x071E;
    case 0x1F: shift = kCtrl; return 0x0C1F;
    case 0x7F: shift = kCtrl; return 0x0E7F;
    default: break;
  }
  if (ch >= 0x01 && ch <= 0x1A) {
    shift = kCtrl;
    return CharKey(static_cast<char32_t>('a' + ch - 1), kCtrl);
  }
  if (ch >= 0x80) return ch;
  bool shifted = false;
  const uint8_t scan = ScanOf(static_cast<char>(ch), shifted);
  if (shifted) shift = kLeftShift;
  return static_cast<uint16_t>(scan << 8 | ch);
}

bool ParseKeyScript(std::string_view script, std::vector<ScriptKey>& keys,
                    std::string& error) {
  bool good = true;
  const auto fail = [&](std::string message) {
    if (good) error = std::move(message);
    good = false;
  };
  size_t pos = 0;
  while (pos < script.size()) {
    if (std::isspace(static_cast<unsigned char>(script[pos]))) {
      ++pos;
      continue;
    }
    if (script[pos] == '"') {
      const size_t start = pos++;
      bool closed = false;
      while (pos < script.size()) {
        char32_t ch = NextUtf8(script, pos);
        if (ch == '"') {
          closed = true;
          break;
        }
        if (ch == '\\' && pos < script.size()) ch = NextUtf8(script, pos);
        const int code = UnicodeToDos(ch);
        if (code < 0) {
          fail("no such character in \"" + std::string(script.substr(start, pos - start)));
          continue;
        }
        ScriptKey key;
        key.key = BiosKeyForChar(static_cast<uint8_t>(code), key.shift);
        keys.push_back(key);
      }
      if (!closed) fail("unterminated text " + std::string(script.substr(start)));
      continue;
    }
    const size_t start = pos;
    while (pos < script.size() && !std::isspace(static_cast<unsigned char>(script[pos]))) ++pos;
    const std::string_view item = script.substr(start, pos - start);
    const std::string lower = Lower(item);
    if (lower.starts_with("wait:")) {
      int ms = -1;
      const char* first = lower.data() + 5;
      const char* last = lower.data() + lower.size();
      const auto [end, code] = std::from_chars(first, last, ms);
      if (code != std::errc() || end != last || ms < 0 || first == last) {
        fail("bad wait " + std::string(item));
      } else {
        ScriptKey pause;
        pause.wait_ms = ms;
        keys.push_back(pause);
      }
      continue;
    }
    if (ParseMouseItem(lower, keys)) continue;
    if (lower.starts_with("click:") || lower.starts_with("dblclick:") ||
        lower.starts_with("press:") || lower.starts_with("move:") ||
        lower.starts_with("release:")) {
      fail("bad mouse item " + std::string(item));
      continue;
    }
    uint8_t modifiers = 0;
    size_t base = 0;
    for (;;) {
      const std::string_view rest = std::string_view(lower).substr(base);
      if (rest.size() > 6 && rest.starts_with("shift+")) {
        modifiers |= kLeftShift;
        base += 6;
      } else if (rest.size() > 5 && rest.starts_with("ctrl+")) {
        modifiers |= kCtrl;
        base += 5;
      } else if (rest.size() > 4 && rest.starts_with("alt+")) {
        modifiers |= kAlt;
        base += 4;
      } else {
        break;
      }
    }
    const std::string_view name = item.substr(base);
    ScriptKey key;
    key.key = BiosKeyFor(name, modifiers);
    if (key.key == 0) {
      fail("unknown key " + std::string(item));
      continue;
    }
    key.shift = modifiers;
    if (name.size() == 1 && modifiers == 0) BiosKeyForChar(static_cast<uint8_t>(name[0]), key.shift);
    keys.push_back(key);
  }
  return good;
}

}  // namespace screen
