// win16rc: the resource compiler. Reads a module's resource script and
// writes a C++ source with its tables (see resources.h), plus a depfile
// naming the files the script reads.
//
//   win16rc SCRIPT OUTPUT.cpp SYMBOL [DEPFILE]
//
// The script is close to a Windows .RC file, one statement a line:
//   #include "ids.h"              passed on to the C++ source (so are #define)
//   88 BITMAP "glyphs.pbm"        a PBM file (P1 or P4), a BMP file, or BEGIN rows END
//   50 CURSOR BEGIN rows END      rows of '#' black, 'o' white, '.' clear, 'x' inverted,
//                                 or a .CUR, .ICO or PBM file (ICON the same)
//   7 DIALOG 10, 10, 200, 100     then STYLE, CAPTION, FONT; BEGIN controls END
//   1 MENU BEGIN POPUP/MENUITEM END
//   1 ACCELERATORS BEGIN "^C", 100 / VK_F5, 101, VIRTKEY, CONTROL END
//   5 RCDATA BEGIN 1, 2L, "text" END   (words, L for double words, strings)
//   STRINGTABLE BEGIN 1, "text" END
// A resource name is a number, a name #defined in the script or an
// expression in parentheses (numbers), or else a name of its own ("GLYPHS").
// Numbers elsewhere (ids, styles, coordinates) are C++ expressions; the
// standard style and id names are known to the compiler, others come from
// the included headers. NOT before a style name removes it from the
// control's default style. BEGIN and END may be written { and }.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Token {
  enum Kind { kWord, kNumber, kString, kPunct } kind;
  std::string text;   // a word, number or punctuation as written
  std::string bytes;  // a string's bytes
};

struct Line {
  int number;
  std::vector<Token> tokens;
  std::string raw;
};

std::string g_script;
std::set<std::string> g_depends;

[[noreturn]] void Fail(int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", g_script.c_str(), line, message.c_str());
  std::exit(1);
}

// The values of the standard names, so that scripts need no header for them.
const std::map<std::string, long>& KnownNames() {
  static const std::map<std::string, long> names = {
      {"WS_OVERLAPPED", 0x00000000L}, {"WS_POPUP", 0x80000000L}, {"WS_CHILD", 0x40000000L},
      {"WS_MINIMIZE", 0x20000000L}, {"WS_VISIBLE", 0x10000000L}, {"WS_DISABLED", 0x08000000L},
      {"WS_CLIPSIBLINGS", 0x04000000L}, {"WS_CLIPCHILDREN", 0x02000000L}, {"WS_MAXIMIZE", 0x01000000L},
      {"WS_CAPTION", 0x00C00000L}, {"WS_BORDER", 0x00800000L}, {"WS_DLGFRAME", 0x00400000L},
      {"WS_VSCROLL", 0x00200000L}, {"WS_HSCROLL", 0x00100000L}, {"WS_SYSMENU", 0x00080000L},
      {"WS_THICKFRAME", 0x00040000L}, {"WS_GROUP", 0x00020000L}, {"WS_TABSTOP", 0x00010000L},
      {"WS_MINIMIZEBOX", 0x00020000L}, {"WS_MAXIMIZEBOX", 0x00010000L},
      {"BS_PUSHBUTTON", 0}, {"BS_DEFPUSHBUTTON", 1}, {"BS_CHECKBOX", 2}, {"BS_AUTOCHECKBOX", 3},
      {"BS_RADIOBUTTON", 4}, {"BS_3STATE", 5}, {"BS_AUTO3STATE", 6}, {"BS_GROUPBOX", 7},
      {"BS_USERBUTTON", 8}, {"BS_AUTORADIOBUTTON", 9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20},
      {"ES_LEFT", 0}, {"ES_CENTER", 1}, {"ES_RIGHT", 2}, {"ES_MULTILINE", 4}, {"ES_UPPERCASE", 8},
      {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
      {"ES_NOHIDESEL", 0x100}, {"ES_OEMCONVERT", 0x400}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000},
      {"SS_LEFT", 0}, {"SS_CENTER", 1}, {"SS_RIGHT", 2}, {"SS_ICON", 3}, {"SS_BLACKRECT", 4},
      {"SS_GRAYRECT", 5}, {"SS_WHITERECT", 6}, {"SS_BLACKFRAME", 7}, {"SS_GRAYFRAME", 8},
      {"SS_WHITEFRAME", 9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_NOPREFIX", 0x80},
      {"LBS_NOTIFY", 1}, {"LBS_SORT", 2}, {"LBS_NOREDRAW", 4}, {"LBS_MULTIPLESEL", 8},
      {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
      {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
      {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
      {"LBS_STANDARD", 0x00A00003L},
      {"CBS_SIMPLE", 1}, {"CBS_DROPDOWN", 2}, {"CBS_DROPDOWNLIST", 3}, {"CBS_OWNERDRAWFIXED", 0x10},
      {"CBS_OWNERDRAWVARIABLE", 0x20}, {"CBS_AUTOHSCROLL", 0x40}, {"CBS_OEMCONVERT", 0x80},
      {"CBS_SORT", 0x100}, {"CBS_HASSTRINGS", 0x200}, {"CBS_NOINTEGRALHEIGHT", 0x400},
      {"SBS_HORZ", 0}, {"SBS_VERT", 1},
      {"DS_ABSALIGN", 1}, {"DS_SYSMODAL", 2}, {"DS_LOCALEDIT", 0x20}, {"DS_SETFONT", 0x40},
      {"DS_MODALFRAME", 0x80}, {"DS_NOIDLEMSG", 0x100},
      {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4}, {"IDIGNORE", 5}, {"IDYES", 6},
      {"IDNO", 7}, {"IDC_STATIC", -1},
      {"VK_BACK", 0x08}, {"VK_TAB", 0x09}, {"VK_RETURN", 0x0D}, {"VK_ESCAPE", 0x1B}, {"VK_SPACE", 0x20},
      {"VK_PRIOR", 0x21}, {"VK_NEXT", 0x22}, {"VK_END", 0x23}, {"VK_HOME", 0x24}, {"VK_LEFT", 0x25},
      {"VK_UP", 0x26}, {"VK_RIGHT", 0x27}, {"VK_DOWN", 0x28}, {"VK_INSERT", 0x2D}, {"VK_DELETE", 0x2E},
      {"VK_F1", 0x70}, {"VK_F2", 0x71}, {"VK_F3", 0x72}, {"VK_F4", 0x73}, {"VK_F5", 0x74},
      {"VK_F6", 0x75}, {"VK_F7", 0x76}, {"VK_F8", 0x77}, {"VK_F9", 0x78}, {"VK_F10", 0x79},
      {"VK_F11", 0x7A}, {"VK_F12", 0x7B},
  };
  return names;
}

std::map<std::string, std::string> g_defines;  // #define NAME value in the script

// ------------------------------------------------------------------ lexing

void AddStringBytes(int line, const std::string& s, size_t& i, std::string& out) {
  ++i;  // the opening quote
  for (;;) {
    if (i >= s.size()) Fail(line, "a string without its closing quote");
    char c = s[i++];
    if (c == '"') {
      if (i < s.size() && s[i] == '"') {  // "" is a quote
        out += '"';
        ++i;
        continue;
      }
      return;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    if (i >= s.size()) Fail(line, "a string ending in a backslash");
    c = s[i++];
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'a': out += '\a'; break;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
        int v = c - '0';
        for (int k = 0; k < 2 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k) v = v * 8 + (s[i++] - '0');
        out += static_cast<char>(v);
        break;
      }
      case 'x': {
        int v = 0, k = 0;
        for (; k < 2 && i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++k) {
          v = v * 16 + (std::isdigit(static_cast<unsigned char>(s[i])) ? s[i] - '0' : (std::tolower(s[i]) - 'a' + 10));
          ++i;
        }
        if (k == 0) Fail(line, "\\x without hex digits");
        out += static_cast<char>(v);
        break;
      }
      default: out += c; break;
    }
  }
}

std::vector<Line> Lex(const std::string& text) {
  std::vector<Line> lines;
  std::istringstream in(text);
  std::string s;
  int number = 0;
  bool in_comment = false;
  while (std::getline(in, s)) {
    ++number;
    if (!s.empty() && s.back() == '\r') s.pop_back();
    Line line{number, {}, s};
    size_t i = 0;
    while (i < s.size()) {
      if (in_comment) {
        const size_t end = s.find("*/", i);
        if (end == std::string::npos) { i = s.size(); break; }
        i = end + 2;
        in_comment = false;
        continue;
      }
      const char c = s[i];
      if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
      if (s.compare(i, 2, "//") == 0) break;
      if (s.compare(i, 2, "/*") == 0) { in_comment = true; i += 2; continue; }
      if (c == '"') {
        Token t{Token::kString, "", ""};
        AddStringBytes(number, s, i, t.bytes);
        line.tokens.push_back(t);
        continue;
      }
      if (std::isdigit(static_cast<unsigned char>(c))) {
        size_t j = i;
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])))) ++j;
        line.tokens.push_back({Token::kNumber, s.substr(i, j - i), ""});
        i = j;
        continue;
      }
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
        size_t j = i + 1;
        while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.' || s[j] == ':')) ++j;
        line.tokens.push_back({Token::kWord, s.substr(i, j - i), ""});
        i = j;
        continue;
      }
      line.tokens.push_back({Token::kPunct, std::string(1, c), ""});
      ++i;
    }
    lines.push_back(line);
  }
  return lines;
}

// ---------------------------------------------------------------- emitting

std::string CString(const std::string& bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\' || c == '?' || c < 0x20 || c >= 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      out += esc;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string Bytes(const std::vector<uint8_t>& data) {
  std::string out = "{";
  for (size_t i = 0; i < data.size(); ++i) {
    if (i % 16 == 0) out += "\n    ";
    out += std::to_string(data[i]) + ",";
  }
  if (data.empty()) out += "0";
  return out + "}";
}

// The script's own directory, for the files it names.
std::string g_folder;

std::string ReadFile(int line, const std::string& name) {
  const std::string path = !name.empty() && name[0] == '/' ? name : g_folder + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(line, "cannot read " + path);
  g_depends.insert(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// --------------------------------------------------------------- the parser

class Parser {
 public:
  explicit Parser(std::vector<Line> lines) : lines_(std::move(lines)) {}

  void Run() {
    while (Next()) Statement();
  }

  std::string preamble;  // #include and #define lines
  std::string body;      // the tables
  std::vector<std::string> resources;  // Resource initialisers
  std::vector<std::string> strings;    // StringResource initialisers

 private:
  // The next line with tokens; false at the end.
  bool Next() {
    while (at_ < lines_.size()) {
      line_ = &lines_[at_++];
      pos_ = 0;
      if (!line_->tokens.empty()) return true;
    }
    return false;
  }
  bool More() const { return pos_ < line_->tokens.size(); }
  const Token& Peek() const { return line_->tokens[pos_]; }
  bool PeekWord(const char* w) const { return More() && Peek().kind == Token::kWord && Upper(Peek().text) == w; }
  bool PeekPunct(char c) const { return More() && Peek().kind == Token::kPunct && Peek().text[0] == c; }
  Token Take() {
    if (!More()) Fail(line_->number, "the line ends too soon");
    return line_->tokens[pos_++];
  }
  void Comma() {
    if (!PeekPunct(',')) Fail(line_->number, "a comma is missing");
    ++pos_;
  }
  void EndOfLine() {
    if (More()) Fail(line_->number, "unexpected '" + Peek().text + "'");
  }
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }
  int Number() const { return line_->number; }

  bool IsBegin() const { return PeekWord("BEGIN") || PeekPunct('{'); }
  bool IsEnd() const { return PeekWord("END") || PeekPunct('}'); }
  void ExpectBeginLine() {
    if (!More() && !Next()) Fail(Number(), "BEGIN is missing");
    if (!IsBegin()) Fail(Number(), "BEGIN is missing");
    ++pos_;
    EndOfLine();
  }
  // Moves to the next line of a block; false at its END (taken).
  bool BlockLine() {
    if (!Next()) Fail(Number(), "END is missing");
    if (IsEnd()) {
      ++pos_;
      EndOfLine();
      return false;
    }
    return true;
  }

  // A C++ expression up to a comma at the outer level or the line's end.
  std::string Expression() {
    std::string out;
    int depth = 0;
    while (More()) {
      const Token& t = Peek();
      if (t.kind == Token::kPunct && t.text == "," && depth == 0) break;
      if (t.kind == Token::kPunct && t.text == "(") ++depth;
      if (t.kind == Token::kPunct && t.text == ")") --depth;
      if (t.kind == Token::kString) Fail(Number(), "a string where a number belongs");
      if (t.kind == Token::kWord && KnownNames().count(t.text)) {
        out += "(" + std::to_string(KnownNames().at(t.text)) + "L)";
      } else if (t.kind == Token::kNumber && (t.text.back() == 'L' || t.text.back() == 'l')) {
        out += t.text;
      } else {
        out += t.text;
      }
      out += ' ';
      ++pos_;
    }
    if (out.empty()) Fail(Number(), "a number is missing");
    out.pop_back();
    return out;
  }
  // A style: terms joined by |, NOT terms removed from the default.
  std::string Style(const std::string& deflt) {
    std::string added, removed;
    while (More() && !PeekPunct(',')) {
      bool negate = false;
      if (PeekWord("NOT")) {
        negate = true;
        ++pos_;
      }
      std::string term;
      int depth = 0;
      while (More() && !(depth == 0 && (PeekPunct('|') || PeekPunct(',')))) {
        const Token& t = Take();
        if (t.text == "(") ++depth;
        if (t.text == ")") --depth;
        if (t.kind == Token::kWord && KnownNames().count(t.text)) term += "(" + std::to_string(KnownNames().at(t.text)) + "L)";
        else term += t.text;
        term += ' ';
      }
      if (term.empty()) Fail(Number(), "a style is missing");
      (negate ? removed : added) += " | " + term;
      if (PeekPunct('|')) ++pos_;
    }
    std::string out = "static_cast<::win16::LONG>((" + deflt + added + ")";
    if (!removed.empty()) out += " & ~(0L" + removed + ")";
    return out + ")";
  }
  std::string Text() {
    const Token t = Take();
    if (t.kind != Token::kString) Fail(Number(), "a string is missing");
    return t.bytes;
  }
  // A resource's name: the id and the name (empty for numbers).
  void ResourceName(const Token& t, std::string& id, std::string& name) {
    if (t.kind == Token::kNumber) {
      id = t.text;
    } else if (t.kind == Token::kString) {
      id = "0";
      name = t.bytes;
    } else if (t.kind == Token::kWord && (g_defines.count(t.text) || KnownNames().count(t.text))) {
      id = KnownNames().count(t.text) ? std::to_string(KnownNames().at(t.text)) : t.text;
    } else if (t.kind == Token::kWord) {
      id = "0";
      name = Upper(t.text);
    } else if (t.text == "(") {
      --pos_;
      id = Expression();
    } else {
      Fail(Number(), "a resource name is missing");
    }
  }
  void SkipLoadOptions() {
    static const std::set<std::string> options = {"PRELOAD", "LOADONCALL", "FIXED", "MOVEABLE",
                                                  "DISCARDABLE", "PURE", "IMPURE"};
    while (More() && Peek().kind == Token::kWord && options.count(Upper(Peek().text))) ++pos_;
  }
  void Add(const char* type, const std::string& id, const std::string& name, const std::string& data,
           const std::string& size) {
    resources.push_back("{" + std::string(type) + ", static_cast<::win16::UINT>(" + id + "), " + data +
                        ", " + size + ", " + (name.empty() ? "nullptr" : CString(name)) + "}");
  }
  std::string Fresh(const char* stem) { return std::string(stem) + std::to_string(serial_++); }

  void Statement() {
    const Token first = Take();
    if (first.kind == Token::kWord && first.text == "#include") {
      preamble += line_->raw + "\n";
      return;
    }
    if (first.kind == Token::kWord && first.text == "#define") {
      const Token name = Take();
      g_defines[name.text] = "";
      preamble += line_->raw + "\n";
      return;
    }
    if (first.kind == Token::kWord && Upper(first.text) == "STRINGTABLE") {
      SkipLoadOptions();
      EndOfLine();
      StringTable();
      return;
    }
    std::string id, name;
    ResourceName(first, id, name);
    if (!More()) Fail(Number(), "a resource type is missing");
    const std::string type = Upper(Take().text);
    SkipLoadOptions();
    if (type == "BITMAP") Bitmap(id, name);
    else if (type == "CURSOR") Cursor("::win16::RT_CURSOR", id, name);
    else if (type == "ICON") Cursor("::win16::RT_ICON", id, name);
    else if (type == "DIALOG") Dialog(id, name);
    else if (type == "MENU") Menu(id, name);
    else if (type == "ACCELERATORS") Accelerators(id, name);
    else if (type == "RCDATA") RawData(id, name);
    else Fail(Number(), "unknown resource type " + type);
  }

  void StringTable() {
    ExpectBeginLine();
    while (BlockLine()) {
      const std::string id = Expression();
      if (PeekPunct(',')) ++pos_;
      const std::string text = Text();
      EndOfLine();
      strings.push_back("{static_cast<::win16::UINT>(" + id + "), " + CString(text) + "}");
    }
  }

  // Rows of characters inside BEGIN ... END.
  std::vector<std::string> Rows() {
    ExpectBeginLine();
    std::vector<std::string> rows;
    while (BlockLine()) {
      rows.push_back(Text());
      if (PeekPunct(',')) ++pos_;
      EndOfLine();
      if (!rows.empty() && rows.back().size() != rows.front().size()) Fail(Number(), "rows of different widths");
    }
    if (rows.empty() || rows[0].empty()) Fail(Number(), "a picture without rows");
    return rows;
  }

  // A PBM file as rows of '#' (black) and '.' (white).
  std::vector<std::string> Pbm(const std::string& file) {
    const std::string data = ReadFile(Number(), file);
    size_t i = 0;
    auto skip = [&] {
      for (;;) {
        while (i < data.size() && std::isspace(static_cast<unsigned char>(data[i]))) ++i;
        if (i < data.size() && data[i] == '#') {
          while (i < data.size() && data[i] != '\n') ++i;
        } else {
          return;
        }
      }
    };
    auto integer = [&] {
      skip();
      long v = 0;
      size_t start = i;
      while (i < data.size() && std::isdigit(static_cast<unsigned char>(data[i]))) v = v * 10 + (data[i++] - '0');
      if (i == start || v <= 0 || v > 4096) Fail(Number(), file + " is not a PBM file");
      return static_cast<int>(v);
    };
    if (data.size() < 2 || data[0] != 'P' || (data[1] != '1' && data[1] != '4')) Fail(Number(), file + " is not a PBM file");
    const bool plain = data[1] == '1';
    i = 2;
    const int w = integer(), h = integer();
    std::vector<std::string> rows(h, std::string(w, '.'));
    if (plain) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          skip();
          if (i >= data.size()) Fail(Number(), file + " ends too soon");
          rows[y][x] = data[i++] == '1' ? '#' : '.';
        }
    } else {
      ++i;  // the one white space after the height
      const size_t stride = (w + 7) / 8;
      if (data.size() < i + stride * h) Fail(Number(), file + " ends too soon");
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (static_cast<unsigned char>(data[i + y * stride + x / 8]) & (0x80 >> (x % 8))) rows[y][x] = '#';
    }
    return rows;
  }

  // A BMP file (1, 4, 8 or 24 bits a pixel, not compressed) as rows of '#'
  // and '.': colours darker than the middle grey are black, as the one-bit
  // display shows them.
  std::vector<std::string> Bmp(const std::string& file) {
    const std::string data = ReadFile(Number(), file);
    auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(data[at]) | (static_cast<unsigned char>(data[at + 1]) << 8)); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') Fail(Number(), file + " is not a BMP file");
    const unsigned offset = u32(10), header = u32(14);
    const int w = static_cast<int>(u32(18));
    int h = static_cast<int>(u32(22));
    const unsigned bits = u16(28), compression = u32(30);
    const bool top_down = h < 0;
    if (top_down) h = -h;
    if (header < 40 || w <= 0 || w > 4096 || h <= 0 || h > 4096 || compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24))
      Fail(Number(), file + ": only uncompressed BMP files of 1, 4, 8 or 24 bits");
    unsigned colours = bits <= 8 ? u32(46) : 0;
    if (bits <= 8 && colours == 0) colours = 1u << bits;
    const size_t table = 14 + header;
    if (data.size() < table + colours * 4) Fail(Number(), file + " ends too soon");
    auto dark = [](unsigned b, unsigned g, unsigned r) { return (r * 30 + g * 59 + b * 11) / 100 <= 128; };
    const size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
    if (data.size() < offset + stride * h) Fail(Number(), file + " ends too soon");
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (int y = 0; y < h; ++y) {
      const size_t row = offset + stride * (top_down ? y : h - 1 - y);
      for (int x = 0; x < w; ++x) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + row);
        bool black;
        if (bits == 24) {
          black = dark(p[x * 3], p[x * 3 + 1], p[x * 3 + 2]);
        } else {
          unsigned index = bits == 8 ? p[x] : bits == 4 ? (p[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F : (p[x / 8] >> (7 - x % 8)) & 1;
          if (index >= colours) Fail(Number(), file + ": a colour outside its table");
          const auto* c = reinterpret_cast<const unsigned char*>(data.data() + table + index * 4);
          black = dark(c[0], c[1], c[2]);
        }
        if (black) rows[y][x] = '#';
      }
    }
    return rows;
  }

  std::vector<std::string> Picture() {
    if (More() && Peek().kind == Token::kString) {
      const std::string file = Text();
      EndOfLine();
      const std::string lower = Lower(file);
      if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".bmp") == 0) return Bmp(file);
      return Pbm(file);
    }
    EndOfLine();
    return Rows();
  }

  // Width and height, then word-aligned one-bit rows, most significant bit
  // first, a set bit white.
  void Bitmap(const std::string& id, const std::string& name) {
    const std::vector<std::string> rows = Picture();
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    const int stride = (w + 15) / 16 * 2;
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(h),
                                  static_cast<uint8_t>(h >> 8)};
    for (const std::string& row : rows) {
      std::vector<uint8_t> out(stride, 0);
      for (int x = 0; x < w; ++x) {
        if (row[x] != '#' && row[x] != '.') Fail(Number(), "a bitmap row holds only '#' and '.'");
        if (row[x] == '.') out[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
      bytes.insert(bytes.end(), out.begin(), out.end());
    }
    const std::string var = Fresh("kBitmap");
    body += "const unsigned char " + var + "[] = " + Bytes(bytes) + ";\n";
    Add("::win16::RT_BITMAP", id, name, var, "sizeof " + var);
  }

  // The first image of an icon or cursor file (.ICO, .CUR; 1, 4, 8, 24 or
  // 32 bits a pixel, not PNG) as rows of '#' black, 'o' white, '.' clear
  // and 'x' inverted: the AND mask says clear, the colour (or, at 32 bits,
  // an alpha below the middle) says which.
  std::vector<std::string> IconFile(const std::string& file) {
    const std::string data = ReadFile(Number(), file);
    auto byte = [&](size_t at) {
      if (at >= data.size()) Fail(Number(), file + " ends too soon");
      return static_cast<unsigned>(static_cast<unsigned char>(data[at]));
    };
    auto u16 = [&](size_t at) { return byte(at) | (byte(at + 1) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (data.size() < 22 || u16(0) != 0 || (u16(2) != 1 && u16(2) != 2) || u16(4) == 0)
      Fail(Number(), file + " is not an icon or cursor file");
    const size_t image = u32(18);
    byte(image + 40);  // the image's header is there
    if (data.compare(image, 4, "\x89PNG") == 0) Fail(Number(), file + ": PNG images are not read");
    const unsigned header = u32(image);
    const int w = static_cast<int>(u32(image + 4)), h = static_cast<int>(u32(image + 8)) / 2;
    const unsigned bits = u16(image + 14), compression = u32(image + 16);
    if (header < 40 || w <= 0 || w > 32 || h <= 0 || h > 32 || compression != 0 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
      Fail(Number(), file + ": only uncompressed images of at most 32 x 32");
    unsigned colours = bits <= 8 ? u32(image + 32) : 0;
    if (bits <= 8 && colours == 0) colours = 1u << bits;
    const size_t table = image + header;
    const size_t pixels = table + colours * 4;
    const size_t stride = (static_cast<size_t>(w) * bits + 31) / 32 * 4;
    const size_t mask = pixels + stride * h, mask_stride = (static_cast<size_t>(w) + 31) / 32 * 4;
    byte(mask + mask_stride * h - 1);  // the whole of both bitmaps is there
    auto light = [](unsigned b, unsigned g, unsigned r) { return (r * 30 + g * 59 + b * 11) / 100 > 128; };
    std::vector<std::string> rows(h, std::string(w, '.'));
    for (int y = 0; y < h; ++y) {
      const size_t row = pixels + stride * (h - 1 - y), mrow = mask + mask_stride * (h - 1 - y);
      for (int x = 0; x < w; ++x) {
        bool clear = (byte(mrow + x / 8) >> (7 - x % 8)) & 1;
        bool white;
        if (bits == 32) {
          white = light(byte(row + x * 4), byte(row + x * 4 + 1), byte(row + x * 4 + 2));
          if (byte(row + x * 4 + 3) < 128) clear = true, white = false;
        } else if (bits == 24) {
          white = light(byte(row + x * 3), byte(row + x * 3 + 1), byte(row + x * 3 + 2));
        } else {
          const unsigned index = bits == 8 ? byte(row + x) : bits == 4 ? (byte(row + x / 2) >> (x % 2 ? 0 : 4)) & 0x0F
                                                                       : (byte(row + x / 8) >> (7 - x % 8)) & 1;
          if (index >= colours) Fail(Number(), file + ": a colour outside its table");
          white = light(byte(table + index * 4), byte(table + index * 4 + 1), byte(table + index * 4 + 2));
        }
        rows[y][x] = clear ? (white ? 'x' : '.') : (white ? 'o' : '#');
      }
    }
    return rows;
  }

  // 32 x 32: the AND mask, then the XOR mask (rows padded clear).
  void Cursor(const char* type, const std::string& id, const std::string& name) {
    std::vector<std::string> rows;
    if (More() && Peek().kind == Token::kString) {
      const std::string file = Text();
      const std::string lower = Lower(file);
      const bool icon_file = lower.size() > 4 && (lower.compare(lower.size() - 4, 4, ".ico") == 0 ||
                                                  lower.compare(lower.size() - 4, 4, ".cur") == 0);
      EndOfLine();
      rows = icon_file ? IconFile(file) : Pbm(file);
    } else {
      rows = Picture();
    }
    if (rows.size() > 32 || rows[0].size() > 32) Fail(Number(), "a cursor or icon is at most 32 x 32");
    std::vector<uint8_t> bytes(256, 0);
    std::fill(bytes.begin(), bytes.begin() + 128, 0xFF);
    for (size_t y = 0; y < rows.size(); ++y) {
      for (size_t x = 0; x < rows[y].size(); ++x) {
        const char c = rows[y][x];
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        const size_t at = y * 4 + x / 8;
        if (c == '#' || c == 'o') bytes[at] &= static_cast<uint8_t>(~bit);
        if (c == 'o' || c == 'x') bytes[128 + at] |= bit;
        if (c != '#' && c != 'o' && c != 'x' && c != '.') Fail(Number(), "a cursor row holds only '#', 'o', '.' and 'x'");
      }
    }
    const std::string var = Fresh("kCursor");
    body += "const unsigned char " + var + "[] = " + Bytes(bytes) + ";\n";
    Add(type, id, name, var, "sizeof " + var);
  }

  void Dialog(const std::string& id, const std::string& name) {
    std::string coords[4];
    for (int k = 0; k < 4; ++k) {
      if (k > 0) Comma();
      coords[k] = Expression();
    }
    EndOfLine();
    std::string style = "static_cast<::win16::LONG>(0x80000000L | 0x00800000L | 0x00080000L)";
    std::string caption = "nullptr";
    bool has_caption = false;
    for (;;) {
      if (!Next()) Fail(Number(), "BEGIN is missing");
      if (IsBegin()) {
        ++pos_;
        EndOfLine();
        break;
      }
      const std::string option = Upper(Take().text);
      if (option == "STYLE") {
        style = Style("0L");
      } else if (option == "CAPTION") {
        caption = CString(Text());
        has_caption = true;
      } else if (option == "FONT") {
        Expression();  // the null display has one system font
        Comma();
        Text();
      } else {
        Fail(Number(), "unknown dialog option " + option);
      }
      EndOfLine();
    }
    if (has_caption) style = "static_cast<::win16::LONG>(" + style + " | 0x00C00000L)";
    std::vector<std::string> items;
    while (BlockLine()) items.push_back(Control());
    const std::string items_var = Fresh("kItems"), var = Fresh("kDialog");
    body += "const ::win16::DialogItem " + items_var + "[] = {\n";
    for (const std::string& item : items) body += "    " + item + ",\n";
    if (items.empty()) body += "    {nullptr, nullptr, 0, 0, 0, 0, 0, 0},\n";
    body += "};\n";
    body += "const ::win16::DialogTemplate " + var + " = {" + style + ", " + Short(coords[0]) + ", " +
            Short(coords[1]) + ", " + Short(coords[2]) + ", " + Short(coords[3]) + ", " + caption + ", " +
            items_var + ", " + std::to_string(items.size()) + "};\n";
    Add("::win16::RT_DIALOG", id, name, "&" + var, "sizeof " + var);
  }
  static std::string Short(const std::string& e) { return "static_cast<int16_t>(" + e + ")"; }

  std::string Control() {
    const std::string keyword = Upper(Take().text);
    struct Kind {
      const char* cls;
      const char* style;
      bool text;
    };
    static const std::map<std::string, Kind> kinds = {
        {"LTEXT", {"static", "0x00020000L", true}},        // SS_LEFT | WS_GROUP
        {"CTEXT", {"static", "0x00020001L", true}},
        {"RTEXT", {"static", "0x00020002L", true}},
        {"ICON", {"static", "3L", true}},
        {"PUSHBUTTON", {"button", "0x00010000L", true}},    // WS_TABSTOP
        {"DEFPUSHBUTTON", {"button", "0x00010001L", true}},
        {"CHECKBOX", {"button", "0x00010002L", true}},
        {"AUTOCHECKBOX", {"button", "0x00010003L", true}},
        {"RADIOBUTTON", {"button", "0x00000004L", true}},
        {"STATE3", {"button", "0x00010005L", true}},
        {"AUTO3STATE", {"button", "0x00010006L", true}},
        {"GROUPBOX", {"button", "0x00000007L", true}},
        {"AUTORADIOBUTTON", {"button", "0x00000009L", true}},
        {"EDITTEXT", {"edit", "0x00810000L", false}},       // ES_LEFT | WS_BORDER | WS_TABSTOP
        {"LISTBOX", {"listbox", "0x00800001L", false}},     // LBS_NOTIFY | WS_BORDER
        {"COMBOBOX", {"combobox", "0x00010001L", false}},   // CBS_SIMPLE | WS_TABSTOP
        {"SCROLLBAR", {"scrollbar", "0L", false}},
    };
    std::string cls, text = "\"\"", id, style, coords[4];
    if (keyword == "CONTROL") {
      text = CString(Text());
      Comma();
      id = Expression();
      Comma();
      const Token c = Take();
      cls = c.kind == Token::kString ? CString(c.bytes) : CString(Lower(c.text));
      Comma();
      style = Style("0x10000000L");  // WS_VISIBLE
      for (int k = 0; k < 4; ++k) {
        Comma();
        coords[k] = Expression();
      }
    } else {
      auto it = kinds.find(keyword);
      if (it == kinds.end()) Fail(Number(), "unknown control " + keyword);
      cls = CString(it->second.cls);
      if (it->second.text) {
        text = CString(Text());
        Comma();
      }
      id = Expression();
      for (int k = 0; k < 4; ++k) {
        Comma();
        coords[k] = Expression();
      }
      std::string deflt = std::string("(0x10000000L | ") + it->second.style + ")";
      if (PeekPunct(',')) {
        ++pos_;
        style = Style(deflt);
      } else {
        style = "static_cast<::win16::LONG>" + deflt;
      }
    }
    EndOfLine();
    return "{" + cls + ", " + text + ", static_cast<::win16::WORD>(" + id + "), " + style + ", " + Short(coords[0]) +
           ", " + Short(coords[1]) + ", " + Short(coords[2]) + ", " + Short(coords[3]) + "}";
  }
  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  // MenuItemTemplate entries: flags, id, text; a popup's items follow it,
  // and the last item of each level carries MF_END.
  std::vector<std::string> MenuLevel() {
    ExpectBeginLine();
    struct Entry {
      long flags;
      std::string rest;
      std::vector<std::string> children;
    };
    std::vector<Entry> level;
    while (BlockLine()) {
      const std::string keyword = Upper(Take().text);
      Entry e{0, "", {}};
      std::string id = "0", text;
      bool separator = false;
      if (keyword == "MENUITEM" && PeekWord("SEPARATOR")) {
        ++pos_;
        e.flags = 0x0800;
        separator = true;
      } else if (keyword == "MENUITEM" || keyword == "POPUP") {
        text = Text();
        if (keyword == "MENUITEM") {
          Comma();
          id = Expression();
        } else {
          e.flags |= 0x10;
        }
        while (PeekPunct(',') || (More() && Peek().kind == Token::kWord)) {
          if (PeekPunct(',')) ++pos_;
          const std::string option = Upper(Take().text);
          if (option == "CHECKED") e.flags |= 0x08;
          else if (option == "GRAYED") e.flags |= 0x01;
          else if (option == "INACTIVE") e.flags |= 0x02;
          else if (option == "MENUBARBREAK") e.flags |= 0x20;
          else if (option == "MENUBREAK") e.flags |= 0x40;
          else if (option == "HELP") e.flags |= 0x4000;
          else Fail(Number(), "unknown menu option " + option);
        }
      } else {
        Fail(Number(), "MENUITEM or POPUP expected");
      }
      EndOfLine();
      e.rest = "static_cast<::win16::UINT>(" + id + "), " + (separator ? std::string("nullptr") : CString(text));
      if (e.flags & 0x10) e.children = MenuLevel();
      level.push_back(e);
    }
    if (level.empty()) Fail(Number(), "an empty menu");
    level.back().flags |= 0x80;
    std::vector<std::string> out;
    for (const Entry& e : level) {
      out.push_back("{" + std::to_string(e.flags) + ", " + e.rest + "}");
      out.insert(out.end(), e.children.begin(), e.children.end());
    }
    return out;
  }

  void Menu(const std::string& id, const std::string& name) {
    EndOfLine();
    const std::vector<std::string> entries = MenuLevel();
    const std::string var = Fresh("kMenu");
    body += "const ::win16::MenuItemTemplate " + var + "[] = {\n";
    for (const std::string& e : entries) body += "    " + e + ",\n";
    body += "};\n";
    Add("::win16::RT_MENU", id, name, var, "sizeof " + var);
  }

  void Accelerators(const std::string& id, const std::string& name) {
    EndOfLine();
    ExpectBeginLine();
    std::vector<std::string> entries;
    while (BlockLine()) {
      long flags = 0;
      std::string key;
      bool ascii_text = false;
      if (More() && Peek().kind == Token::kString) {
        const std::string text = Text();
        if (text.size() == 2 && text[0] == '^') {
          key = std::to_string(std::toupper(static_cast<unsigned char>(text[1])) & 0x1F);
        } else if (text.size() == 1) {
          key = std::to_string(static_cast<unsigned char>(text[0]));
          ascii_text = true;
        } else {
          Fail(Number(), "an accelerator key is one character or ^ and a letter");
        }
      } else {
        key = Expression();
      }
      Comma();
      const std::string command = Expression();
      while (PeekPunct(',')) {
        ++pos_;
        const std::string option = Upper(Take().text);
        if (option == "VIRTKEY") flags |= 0x01;
        else if (option == "ASCII") flags &= ~0x01L;
        else if (option == "NOINVERT") flags |= 0x02;
        else if (option == "SHIFT") flags |= 0x04;
        else if (option == "CONTROL") flags |= 0x08;
        else if (option == "ALT") flags |= 0x10;
        else Fail(Number(), "unknown accelerator option " + option);
      }
      EndOfLine();
      if ((flags & 0x01) && ascii_text) {  // a virtual key named by its letter
        key = std::to_string(std::toupper(std::stoi(key)));
      }
      entries.push_back(std::to_string(flags) + "|" + key + "|" + command);
    }
    if (entries.empty()) Fail(Number(), "an empty accelerator table");
    const std::string var = Fresh("kAccel");
    body += "const ::win16::AccelEntry " + var + "[] = {\n";
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::string& e = entries[i];
      const size_t a = e.find('|'), b = e.find('|', a + 1);
      long flags = std::stol(e.substr(0, a));
      if (i + 1 == entries.size()) flags |= 0x80;
      body += "    {" + std::to_string(flags) + ", static_cast<::win16::WORD>(" + e.substr(a + 1, b - a - 1) +
              "), static_cast<::win16::WORD>(" + e.substr(b + 1) + ")},\n";
    }
    body += "};\n";
    Add("::win16::RT_ACCELERATOR", id, name, var, "sizeof " + var);
  }

  long Literal(const Token& t) {
    std::string text = t.text;
    if (t.kind == Token::kWord && g_define_values_.count(text)) text = g_define_values_[text];
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (end == text.c_str() || (*end != '\0' && *end != 'L' && *end != 'l')) Fail(Number(), "a number is missing: " + t.text);
    return v;
  }

  void RawData(const std::string& id, const std::string& name) {
    std::vector<uint8_t> bytes;
    if (More() && Peek().kind == Token::kString) {
      const std::string data = ReadFile(Number(), Text());
      EndOfLine();
      bytes.assign(data.begin(), data.end());
    } else {
      EndOfLine();
      ExpectBeginLine();
      while (BlockLine()) {
        while (More()) {
          if (Peek().kind == Token::kString) {
            const std::string s = Text();
            bytes.insert(bytes.end(), s.begin(), s.end());
          } else {
            bool negative = false;
            if (PeekPunct('-')) {
              negative = true;
              ++pos_;
            }
            const Token t = Take();
            long v = Literal(t);
            if (negative) v = -v;
            const bool dword = t.text.back() == 'L' || t.text.back() == 'l';
            for (int k = 0; k < (dword ? 4 : 2); ++k) bytes.push_back(static_cast<uint8_t>(v >> (8 * k)));
          }
          if (PeekPunct(',')) ++pos_;
        }
      }
    }
    const std::string var = Fresh("kData");
    body += "const unsigned char " + var + "[] = " + Bytes(bytes) + ";\n";
    Add("::win16::RT_RCDATA", id, name, var, std::to_string(bytes.size()));
  }

 public:
  std::map<std::string, std::string> g_define_values_;

 private:
  std::vector<Line> lines_;
  size_t at_ = 0;
  const Line* line_ = nullptr;
  size_t pos_ = 0;
  int serial_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) {
    std::fprintf(stderr, "usage: win16rc SCRIPT OUTPUT.cpp SYMBOL [DEPFILE]\n");
    return 2;
  }
  g_script = argv[1];
  const size_t slash = g_script.rfind('/');
  g_folder = slash == std::string::npos ? "" : g_script.substr(0, slash + 1);
  std::ifstream in(g_script, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "win16rc: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::vector<Line> lines = Lex(ss.str());
  Parser parser(lines);
  // Simple #defines of literal numbers, for raw data.
  for (const Line& l : lines) {
    if (l.tokens.size() == 3 && l.tokens[0].text == "#define" && l.tokens[2].kind == Token::kNumber) {
      parser.g_define_values_[l.tokens[1].text] = l.tokens[2].text;
    }
  }
  parser.Run();

  std::string out = "// Made by win16rc from " + g_script + ". Do not edit.\n";
  out += "#include \"platform/win16/dialogs.h\"\n#include \"platform/win16/menus.h\"\n";
  out += "#include \"platform/win16/resources.h\"\n";
  out += parser.preamble;
  out += "\nnamespace {\n\n" + parser.body;
  out += "const ::win16::StringResource kStrings[] = {\n";
  for (const std::string& s : parser.strings) out += "    " + s + ",\n";
  if (parser.strings.empty()) out += "    {0, nullptr},\n";
  out += "};\nconst ::win16::Resource kResources[] = {\n";
  for (const std::string& r : parser.resources) out += "    " + r + ",\n";
  if (parser.resources.empty()) out += "    {0, 0, nullptr, 0, nullptr},\n";
  out += "};\n\n}  // namespace\n\n";
  out += "extern const ::win16::ResourceScript " + std::string(argv[3]) + ";\n";
  out += "const ::win16::ResourceScript " + std::string(argv[3]) + " = {kStrings, " +
         std::to_string(parser.strings.size()) + ", kResources, " + std::to_string(parser.resources.size()) + "};\n";

  // Write only when changed, so that an unchanged script rebuilds nothing.
  std::ifstream old(argv[2], std::ios::binary);
  std::stringstream previous;
  if (old) previous << old.rdbuf();
  if (!old || previous.str() != out) {
    std::ofstream file(argv[2], std::ios::binary | std::ios::trunc);
    file << out;
    if (!file) {
      std::fprintf(stderr, "win16rc: cannot write %s\n", argv[2]);
      return 1;
    }
  }
  if (argc == 5) {
    std::ofstream dep(argv[4], std::ios::trunc);
    dep << argv[2] << ":";
    for (const std::string& d : g_depends) dep << " " << d;
    dep << "\n";
  }
  return 0;
}
