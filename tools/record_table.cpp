#include "tools/record_table.h"

#include <algorithm>
#include <cstdio>

#include <fstream>
#include <sstream>

#include "dosclient/cabinet_counter.h"
#include "dosclient/user_record.h"
#include "dosclient/user_settings.h"
#include "platform/dos/drives.h"
#include "server/records/document_record.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "tools/client_layouts.h"
#include "server/records/record_manager.h"
#include "server/records/routing_records.h"
#include "server/server_config.h"
#include "server/text_util.h"

namespace tools {
namespace {

using records::PositionBlock;

TableField FromField(const records::Field& field, uint32_t base = 0, std::string prefix = "") {
  return {prefix + std::string(field.name), base + field.offset, field.width, field.type};
}

TableLayout ServerConfigLayout() {
  TableLayout layout{"ServerConfigRecord", "FSERV30.DAT", server::kServerConfigLength, {}};
  for (const records::Field& field : server::kServerConfigFields)
    if (field.offset != server::kCfgLines.offset) layout.fields.push_back(FromField(field));
  for (int k = 0; k < server::kConfigLines; ++k)
    for (const records::Field& field : server::kLineConfigFields)
      layout.fields.push_back(FromField(field, server::kLinesOffset + k * server::kLineConfigLength,
                                        "line" + std::to_string(k + 1) + "."));
  return layout;
}

TableLayout UserRecordLayout() {
  TableLayout layout{"UserRecord", "USERS.DAT", dosclient::kUserRecordLength, {}};
  for (const records::Field& field : dosclient::kUserRecordFields) {
    layout.fields.push_back(FromField(field));
    if (field.offset == dosclient::kPassword.offset) layout.fields.back().secret = true;
  }
  return layout;
}

TableLayout FromFields(std::string name, std::string file_name, uint32_t length,
                       std::span<const records::Field> fields, bool by_length = false) {
  TableLayout layout{std::move(name), std::move(file_name), length, {}, by_length};
  for (const records::Field& field : fields) layout.fields.push_back(FromField(field));
  return layout;
}

bool Secret(const TableLayout* layout, size_t offset) {
  if (layout == nullptr) return false;
  for (const TableField& field : layout->fields)
    if (field.secret && offset >= field.offset && offset < field.offset + field.width) return true;
  return false;
}

std::string Hex(uint8_t byte) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const uint8_t u = static_cast<uint8_t>(c);
    if (u < 32 || u == 127 || c == '"')
      out += "\\x" + Hex(u);
    else
      out += c;
  }
  return out + "\"";
}

std::string Value(records::ConstBytes record, const TableField& field) {
  if (field.secret) return "(hidden)";
  const records::Field f{field.name, field.offset, field.width, field.type};
  switch (field.type) {
    case records::kText:
    case records::kFixedText: return Quoted(records::GetText(record, f));
    case records::kDate: {
      const records::Date date = records::GetDate(record, f);
      char text[16];
      std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
      return text;
    }
    case records::kBytes: {
      const auto bytes = record.subspan(std::min<size_t>(field.offset, record.size()),
                                        std::min<size_t>(field.width, record.size() - std::min<size_t>(field.offset, record.size())));
      if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
        return "(" + std::to_string(bytes.size()) + " zero bytes)";
      std::string out;
      for (uint8_t b : bytes) out += (out.empty() ? "" : " ") + Hex(b);
      return out;
    }
    default: return std::to_string(records::GetInt(record, f));
  }
}

// The fields that hold something, as "  name value" lines.
std::string BriefRecord(records::ConstBytes record, const TableLayout& layout) {
  size_t width = 17;
  for (const TableField& field : layout.fields) width = std::max(width, field.name.size());
  std::string text;
  for (const TableField& field : layout.fields) {
    if (field.type == records::kBytes || field.name.starts_with("reserved") || field.name.find(".reserved") != std::string::npos)
      continue;
    std::string value = Value(record, field);
    if (value == "\"\"" || value == "0" || value == "00.00.0000") continue;
    std::string name = field.name;
    name.resize(width, ' ');
    text += "  " + name + " " + value + "\n";
  }
  return text;
}

std::string Pad(std::string text, size_t width, bool right) {
  if (text.size() < width) text.insert(right ? 0 : text.size(), width - text.size(), ' ');
  return text;
}

std::vector<uint8_t> PathKey(const std::string& path) {
  std::vector<uint8_t> key(std::max<size_t>(path.size() + 1, 255), 0);
  std::copy(path.begin(), path.end(), key.begin());
  return key;
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/:");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const std::vector<TableLayout>& KnownLayouts() {
  static const std::vector<TableLayout> layouts = [] {
    std::vector<TableLayout> all = {
      ServerConfigLayout(),
      UserRecordLayout(),
      FromFields("EventRecord", "event.dat", records::kEventRecordLength, records::kEventRecordFields),
      FromFields("HistoryRecord", "history.dat", records::kHistoryRecordLength, records::kHistoryRecordFields),
      FromFields("ReceiveRecord", "m_receiv.dat", records::kReceiveRecordLength, records::kReceiveRecordFields),
      FromFields("DocumentRecord", "docs.dat", records::kDocumentRecordLength, records::kDocumentRecordFields),
      FromFields("FolderEntryRecord", "", records::kFolderEntryLength, records::kFolderEntryFields, true),
      // The routing tables of FaxIn\Inbound\ and the mail users; member
      // files have names of their own, so their layout is named on the
      // command line.
      FromFields("RoutingGroupRecord", "Groups.dat", records::kRoutingGroupLength, records::kRoutingGroupFields),
      FromFields("RoutingMemberRecord", "", records::kRoutingMemberLength, records::kRoutingMemberFields),
      FromFields("CsiRouteRecord", "CSIGROUP.dat", records::kCsiRouteLength, records::kCsiRouteFields),
      FromFields("RemoteCsiRecord", "RCSI.DAT", records::kRemoteCsiLength, records::kRemoteCsiFields),
      FromFields("MailUserRecord", "VMMail.dat", records::kMailUserLength, records::kMailUserFields),
    };
    // The DOS client's folder lists, address books and groups.
    for (TableLayout& layout : ClientLayouts()) all.push_back(std::move(layout));
    return all;
  }();
  return layouts;
}

const TableLayout* FindLayout(std::string_view name) {
  const std::string upper = server::UpperCase(name);
  for (const TableLayout& layout : KnownLayouts())
    if (server::UpperCase(layout.name) == upper || (!layout.file_name.empty() && server::UpperCase(layout.file_name) == upper))
      return &layout;
  return nullptr;
}

std::vector<std::string> FormatRecord(records::ConstBytes record, const TableLayout* layout, bool hex) {
  std::vector<std::string> lines;
  if (hex || layout == nullptr) {
    for (size_t row = 0; row < record.size(); row += 16) {
      char offset[24];
      std::snprintf(offset, sizeof offset, "%04zX", row);
      std::string bytes, text;
      for (size_t i = row; i < row + 16; ++i) {
        if (i < record.size() && Secret(layout, i)) {
          bytes += "** ";
          text += '*';
        } else if (i < record.size()) {
          bytes += Hex(record[i]) + " ";
          text += record[i] >= 32 && record[i] < 127 ? static_cast<char>(record[i]) : '.';
        } else {
          bytes += "   ";
        }
      }
      lines.push_back("  " + std::string(offset) + "  " + bytes + " |" + text + "|");
    }
    return lines;
  }
  size_t name_width = 5;
  for (const TableField& field : layout->fields) name_width = std::max(name_width, field.name.size());
  lines.push_back("  offset width " + Pad("field", name_width, false) + " value");
  for (const TableField& field : layout->fields)
    lines.push_back("  " + Pad(std::to_string(field.offset), 6, true) + " " + Pad(std::to_string(field.width), 5, true) +
                    " " + Pad(field.name, name_width, false) + " " + Value(record, field));
  return lines;
}

std::string OpenFailure(uint16_t status) {
  switch (status) {
    case records::kFileNotFound: return "no such file (or a folder on its way is missing)";
    case records::kInvalidFileName: return "not a valid file name";
    case records::kNotRecordManagerFile: return "not a record file";
    case records::kNotLoaded: return "the record manager is not loaded (RECORDS_ENGINE)";
    case records::kInvalidOwner: return "the owner name does not open it (RECORDS_OWNER)";
    case records::kAccessDenied: return "access denied";
    case records::kFileInUse: return "another program holds it (RECORDS_BUSY_TIMEOUT)";
    case records::kIoError: return "cannot be read";
    default: return "the record manager answers status " + std::to_string(status);
  }
}

namespace {

std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// The host path of a path given as a host path or a DOS path.
std::string HostFile(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return dos::HostPathOf(path);
  return path;
}

std::string Plural(size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Master.nr: the last number given out, one 32-bit count.
bool PrintMasterCounter(const std::vector<uint8_t>& bytes, std::string& out, std::string& error) {
  if (bytes.size() < 4) {
    error = "a counter file of " + Plural(bytes.size(), "byte") + ", shorter than its 4-byte count";
    return false;
  }
  const uint32_t count = records::Le32(bytes, 0);
  char number[8];
  std::snprintf(number, sizeof number, "%04u", count % 10000);
  out += "  last number given out " + std::to_string(count) + " (file names end in " + number + ")\n";
  return true;
}

// Cabinets\<user>.$NR: the folder slots in use and the last document number.
bool PrintCabinetCounter(const std::vector<uint8_t>& bytes, std::string& out, std::string& error) {
  if (bytes.size() < dosclient::kCabinetCounterSize) {
    error = "a cabinet counter file of " + Plural(bytes.size(), "byte") + ", shorter than its " +
            std::to_string(dosclient::kCabinetCounterSize) + "-byte record";
    return false;
  }
  const dosclient::CabinetCounterFile file =
      dosclient::DecodeCabinetCounter(records::ConstBytes(bytes.data(), dosclient::kCabinetCounterSize));
  out += "  last document number " + std::to_string(file.slots[dosclient::kDocumentSlot].counter) + "\n";
  int in_use = 0;
  for (int slot = 0; slot < dosclient::kFolderSlots; ++slot) {
    const dosclient::CabinetSlot& s = file.slots[slot];
    if (s.in_use == 0 && s.counter == 0) continue;
    ++in_use;
    char line[80];
    std::snprintf(line, sizeof line, "  folder slot %02X: in use %u, filing counter %u\n", slot, s.in_use,
                  s.counter);
    out += line;
  }
  if (in_use == 0) out += "  no folder slot in use\n";
  return true;
}

// INI\<user>.CFG: one UserSettingsRecord.
bool PrintUserSettings(const std::vector<uint8_t>& bytes, std::string& out, std::string& error) {
  if (bytes.size() < dosclient::kUserSettingsLength) {
    error = "a settings file of " + Plural(bytes.size(), "byte") + ", shorter than its " +
            std::to_string(dosclient::kUserSettingsLength) + "-byte record";
    return false;
  }
  const TableLayout layout =
      FromFields("UserSettingsRecord", "", dosclient::kUserSettingsLength, dosclient::kUserSettingsFields);
  for (const std::string& line :
       FormatRecord(records::ConstBytes(bytes.data(), dosclient::kUserSettingsLength), &layout))
    out += line + "\n";
  return true;
}

enum class PlainKind { kNone, kMasterCounter, kCabinetCounter, kUserSettings, kStatistics };

PlainKind PlainKindOf(std::string_view path) {
  const std::string name = LowerCase(BaseName(std::string(path)));
  if (name == "master.nr") return PlainKind::kMasterCounter;
  if (name.ends_with(".$nr")) return PlainKind::kCabinetCounter;
  if (name.ends_with(".cfg")) return PlainKind::kUserSettings;
  if (name.starts_with("stats.")) return PlainKind::kStatistics;
  return PlainKind::kNone;
}

bool PrintPlainFile(const std::string& path, PlainKind kind, std::string& out, std::string& error) {
  std::ifstream file(HostFile(path), std::ios::binary);
  if (!file) {
    error = path + ": no such file, or it cannot be read";
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  const std::string text = content.str();
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  static const char* const kNames[] = {"", "MasterCounterFile", "CabinetCounterFile", "UserSettingsRecord",
                                       "statistics file"};
  out += BaseName(path) + ": " + kNames[static_cast<int>(kind)] + ", " + Plural(bytes.size(), "byte") + "\n";
  bool ok = true;
  switch (kind) {
    case PlainKind::kMasterCounter: ok = PrintMasterCounter(bytes, out, error); break;
    case PlainKind::kCabinetCounter: ok = PrintCabinetCounter(bytes, out, error); break;
    case PlainKind::kUserSettings: ok = PrintUserSettings(bytes, out, error); break;
    case PlainKind::kStatistics:
      // The server opens (and makes) it around each control file it reads;
      // what it holds is kept as it is.
      for (const std::string& line : FormatRecord(records::ConstBytes(bytes.data(), bytes.size()), nullptr, true))
        out += line + "\n";
      break;
    case PlainKind::kNone: break;
  }
  if (!ok) error = path + ": " + error;
  return ok;
}

}  // namespace

bool IsPlainFile(std::string_view path) { return PlainKindOf(path) != PlainKind::kNone; }

bool PrintRecordFile(const std::string& path, std::string_view layout_name, std::string& out,
                     std::string& error, bool brief) {
  if (const PlainKind kind = PlainKindOf(path); kind != PlainKind::kNone && layout_name.empty())
    return PrintPlainFile(path, kind, out, error);
  std::vector<uint8_t> key = PathKey(path);
  const std::string owner = records::OwnerName();
  std::vector<uint8_t> data(owner.begin(), owner.end());
  data.push_back(0);
  PositionBlock block{};
  uint16_t length = static_cast<uint16_t>(data.size());
  uint16_t status = records::RecordManagerCall(records::kOpOpen, block, data.data(), length, key.data(),
                                               records::kOpenReadOnly, static_cast<uint16_t>(key.size()));
  if (status != 0) {
    error = path + ": " + OpenFailure(status);
    return false;
  }
  std::vector<uint8_t> stat(8192, 0);
  length = static_cast<uint16_t>(stat.size());
  status = records::RecordManagerCall(records::kOpStat, block, stat.data(), length, key.data(), 0,
                                      static_cast<uint16_t>(key.size()));
  const uint16_t record_length = records::Le16(stat, 0);
  const uint32_t count = records::Le32(stat, 6);

  // The file's own layout, chosen by its name, also masks its secret
  // fields in a hexadecimal table.
  // Two files may share a name in different folders (the routing groups'
  // and the address book groups' Groups.dat): the one whose record length
  // fits is the file's.
  const TableLayout* layout = nullptr;
  const std::string base = server::UpperCase(BaseName(path));
  for (const TableLayout& known : KnownLayouts())
    if (!known.file_name.empty() && server::UpperCase(known.file_name) == base && known.record_length == record_length)
      layout = &known;
  if (layout == nullptr)
    for (const TableLayout& known : KnownLayouts())
      if (known.by_length && known.record_length == record_length) layout = &known;
  const bool hex = server::UpperCase(layout_name) == "HEX" || (layout_name.empty() && layout == nullptr);
  if (status == 0) {
    if (!layout_name.empty() && !hex) {
      layout = FindLayout(layout_name);
      if (layout == nullptr) {
        error = "no layout named " + std::string(layout_name);
        status = 1;
      }
    }
  } else {
    error = path + ": its description cannot be read: " + OpenFailure(status);
  }

  if (status == 0) {
    out += BaseName(path) + ": " + (hex ? "hex" : layout->name) + ", " +
           std::to_string(record_length) + " bytes, " + Plural(count, "record") + "\n";
    std::vector<uint8_t> record(std::max<uint16_t>(record_length, 1), 0);
    std::vector<uint8_t> record_key(255, 0);
    uint16_t operation = records::kOpGetFirst;
    for (uint32_t n = 1;; ++n) {
      length = static_cast<uint16_t>(record.size());
      status = records::RecordManagerCall(operation, block, record.data(), length, record_key.data(), 0,
                                          static_cast<uint16_t>(record_key.size()));
      if (status != 0) break;
      out += "record " + std::to_string(n) + "\n";
      const records::ConstBytes bytes(record.data(), length);
      if (brief && !hex) {
        out += BriefRecord(bytes, *layout);
      } else {
        for (const std::string& line : FormatRecord(bytes, layout, hex)) out += line + "\n";
      }
      operation = records::kOpGetNext;
    }
    if (status == records::kEndOfFile) {
      status = 0;
    } else {
      error = path + ": the records cannot be read: " + OpenFailure(status);
    }
  }
  std::vector<uint8_t> nothing(1, 0);
  length = 0;
  records::RecordManagerCall(records::kOpClose, block, nothing.data(), length, key.data(), 0,
                             static_cast<uint16_t>(key.size()));
  return status == 0;
}

}  // namespace tools
