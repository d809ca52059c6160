#include "server/cover_pages.h"

#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/charset.h"
#include "server/console.h"
#include "server/date_text.h"
#include "server/server_settings.h"
#include "server/stamp_names.h"
#include "server/text_util.h"

namespace server {

namespace {

constexpr size_t kNoteHeader = 14;

bool ReadWhole(const std::string& path, std::string& bytes) {
  dos::Handle handle = 0;
  if (path.empty() || dos::Open(path, dos::kRead, handle) != 0) return false;
  uint32_t size = 0, read = 0;
  bool ok = dos::FileSize(handle, size) == 0;
  if (ok) {
    bytes.resize(size);
    ok = dos::ReadAll(handle, bytes.data(), size, read) == 0;
    bytes.resize(read);
  }
  if (dos::Close(handle) != 0) PrintLine("Error Closing CoverIN");
  return ok;
}

bool WriteAndClose(dos::Handle handle, const std::string& bytes) {
  uint32_t written = 0;
  const bool ok = dos::WriteAll(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), written) == 0 &&
                  written == bytes.size();
  return dos::Close(handle) == 0 && ok;
}

// A value inside a PostScript string: the code page 861 letters as their
// escapes, and the characters that would end or escape the string escaped
// themselves, so a record's text never breaks out of it.
std::string CoverString(std::string_view value) {
  std::string safe;
  for (char c : value) {
    if (c == '(' || c == ')' || c == '\\') safe += '\\';
    safe += c;
  }
  return PostScriptText(safe);
}

// The value of a text cover's field letter; false for a letter that names
// no field.
bool TextCoverValue(char letter, std::string& raw, bool& escaped) {
  const CoverFields& f = CurrentCoverFields();
  escaped = true;
  switch (letter) {
    case 'T': case 't': raw = TimeText(); escaped = false; return true;
    case 'D': case 'd': raw = DateText(); escaped = false; return true;
    case 'R': case 'r': raw = f.recipient; return true;
    case 'F': case 'f': raw = f.sender_name; return true;
    case 'S': case 's': raw = f.subject; return true;
    case 'C': case 'c': raw = f.company; return true;
    case 'N': case 'n': raw = f.page_count_text; escaped = false; return true;
    default: return false;
  }
}

// The field at the end of out ("... 200 ("): the position number before
// the "(" becomes x, followed by " (" and the value. The whole number is
// replaced, so an x of another length never merges with its digits.
void PutField(std::string& out, const std::string& raw, const std::string& value) {
  const size_t letter_at = out.size() + 1;  // where the letter stood: after "(" and "@"
  const std::string x = CoverNumber(out, letter_at, static_cast<int>(raw.size()));
  size_t start = out.size() - 1;  // the "("
  size_t digits_end = start;
  while (digits_end > 0 && out[digits_end - 1] == ' ') --digits_end;
  size_t digits_start = digits_end;
  while (digits_start > 0 && out[digits_start - 1] >= '0' && out[digits_start - 1] <= '9') --digits_start;
  if (digits_start == digits_end) {
    out += value;  // no position number: the value alone
    return;
  }
  out.resize(digits_start);
  out += x + " (" + value;
}

}  // namespace

CoverFields& CurrentCoverFields() {
  static CoverFields fields;
  return fields;
}

std::string MakeTextCover() {
  const std::string& root = Settings().root;
  const std::string template_path = dos::JoinPlainName(root + "INI\\", CurrentCoverFields().template_name);
  std::string source;
  if (!ReadWhole(template_path, source)) {
    PrintLine("Error reset CoverPage:" + (template_path.empty() ? root + "INI\\" : template_path));
    return {};
  }
  dos::Handle handle = 0;
  std::string name, path;
  if (CreateStampNameP(root + "FaxOut\\", handle, name, path) != 0) {
    PrintLine("Error ReWrite:" + root + "FaxOut\\" + name);
    return {};
  }
  std::string out;
  out.reserve(source.size() + 256);
  for (size_t i = 0; i < source.size(); ++i) {
    const char c = source[i];
    if (c != '@' || out.empty() || out.back() != '(') {
      out += c;
      continue;
    }
    if (i + 1 >= source.size()) break;  // a mark at the very end: nothing follows
    const char letter = source[++i];
    std::string raw;
    bool escaped = false;
    if (!TextCoverValue(letter, raw, escaped)) {
      out += letter;
      continue;
    }
    PutField(out, raw, escaped ? CoverString(raw) : raw);
  }
  if (!WriteAndClose(handle, out)) {
    PrintLine("Error ReWrite:" + path);
    dos::Delete(path);
    return {};
  }
  return name;
}

std::string MakeCasCover(std::string_view document) {
  const std::string& root = Settings().root;
  const CoverFields& f = CurrentCoverFields();
  const std::string template_path = dos::JoinPlainName(root + "INI\\", f.template_name);
  std::string source;
  if (!ReadWhole(template_path, source)) {
    PrintLine("Error reset: CAS CoverPage" + (template_path.empty() ? root + "INI\\" : template_path));
    return {};
  }
  dos::Handle handle = 0;
  std::string name, path;
  const auto make_name = [](const dos::DateTime& moment) { return StampName(moment, ".P").substr(0, 8) + ".CAS"; };
  if (dos::CreateStamped(root + "FaxOut\\", make_name, handle, name, path) != 0) {
    PrintLine("Error ReWrite:" + root + "FaxOut\\");
    return {};
  }
  std::string out;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] != '@') {
      out += source[i];
      continue;
    }
    if (i + 1 >= source.size()) break;
    const char letter = source[++i];
    switch (letter) {
      case '/': out += "@/"; break;
      case 'C': case 'c': out += ToDosText(f.company); break;
      case 'D': case 'd': out += DateText(); break;
      case 'F': case 'f': out += ToDosText(f.sender_name); break;
      case 'N': case 'n': out += ToDosText(f.page_count_text); break;
      case 'R': case 'r': out += ToDosText(f.recipient); break;
      case 'S': case 's': out += ToDosText(f.subject); break;
      case 'T': case 't': out += TimeText(); break;
      default: out += letter; break;
    }
  }
  // The cover note that goes with the document: its text after the header,
  // in code page 861.
  if (!document.empty()) {
    std::string note_name(document);
    note_name[0] = 'C';
    std::string note;
    if (ReadWhole(dos::JoinPlainName(root + "Docs\\", note_name), note) && note.size() > kNoteHeader) {
      const auto& table = DosTable();
      for (size_t i = kNoteHeader; i < note.size(); ++i) {
        const uint8_t b = static_cast<uint8_t>(note[i]);
        out += static_cast<char>(table[b] != 0 ? table[b] : b);
      }
    }
  }
  if (!WriteAndClose(handle, out)) {
    PrintLine("Error ReWrite:" + path);
    dos::Delete(path);
    return {};
  }
  return name;
}

}  // namespace server
