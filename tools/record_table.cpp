#include "tools/record_table.h"

#include <algorithm>
#include <cstdio>

#include "dosclient/user_record.h"
#include "tools/client_layouts.h"
#include "server/records/record_manager.h"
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
    if (u < 32 || u == 127 || c == '"' || c == '\\')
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
    std::vector<TableLayout> all = {ServerConfigLayout(), UserRecordLayout()};
    for (TableLayout& layout : ClientLayouts()) all.push_back(std::move(layout));
    return all;
  }();
  return layouts;
}

const TableLayout* FindLayout(std::string_view name) {
  const std::string upper = server::UpperCase(name);
  for (const TableLayout& layout : KnownLayouts())
    if (server::UpperCase(layout.name) == upper || server::UpperCase(layout.file_name) == upper) return &layout;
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

bool PrintRecordFile(const std::string& path, std::string_view layout_name, std::string& out,
                     std::string& error) {
  std::vector<uint8_t> key = PathKey(path);
  const std::string owner = records::OwnerName();
  std::vector<uint8_t> data(owner.begin(), owner.end());
  data.push_back(0);
  PositionBlock block{};
  uint16_t length = static_cast<uint16_t>(data.size());
  uint16_t status = records::RecordManagerCall(records::kOpOpen, block, data.data(), length, key.data(),
                                               records::kOpenReadOnly, static_cast<uint16_t>(key.size()));
  if (status != 0) {
    error = path + ": open: status " + std::to_string(status);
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
  const TableLayout* layout = FindLayout(BaseName(path));
  if (layout != nullptr && layout->record_length != record_length) layout = nullptr;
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
    error = path + ": stat: status " + std::to_string(status);
  }

  if (status == 0) {
    out += BaseName(path) + ": " + (hex ? "hex" : layout->name) + ", " +
           std::to_string(record_length) + " bytes, " + std::to_string(count) + " records\n";
    std::vector<uint8_t> record(std::max<uint16_t>(record_length, 1), 0);
    std::vector<uint8_t> record_key(255, 0);
    uint16_t operation = records::kOpGetFirst;
    for (uint32_t n = 1;; ++n) {
      length = static_cast<uint16_t>(record.size());
      status = records::RecordManagerCall(operation, block, record.data(), length, record_key.data(), 0,
                                          static_cast<uint16_t>(record_key.size()));
      if (status != 0) break;
      out += "record " + std::to_string(n) + "\n";
      for (const std::string& line : FormatRecord(records::ConstBytes(record.data(), length), layout, hex))
        out += line + "\n";
      operation = records::kOpGetNext;
    }
    if (status == records::kEndOfFile) {
      status = 0;
    } else {
      error = path + ": read: status " + std::to_string(status);
    }
  }
  std::vector<uint8_t> nothing(1, 0);
  length = 0;
  records::RecordManagerCall(records::kOpClose, block, nothing.data(), length, key.data(), 0,
                             static_cast<uint16_t>(key.size()));
  return status == 0;
}

}  // namespace tools
