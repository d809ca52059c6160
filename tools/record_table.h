// Printing a record file as a table: every record in key-0 order, either as
// hexadecimal rows or decoded through a known layout (a field table).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields/record_layout.h"

namespace tools {

// A field of a printable layout; names may be made up ("line1.prefix").
struct TableField {
  std::string name;
  uint32_t offset;
  uint32_t width;
  records::FieldType type;
  bool secret = false;  // printed as "(hidden)"
};

struct TableLayout {
  std::string name;        // "ServerConfigRecord"
  std::string file_name;   // the file it is chosen for by name, "FSERV30.DAT"
  uint32_t record_length;
  std::vector<TableField> fields;
};

// The layouts the tool knows.
const std::vector<TableLayout>& KnownLayouts();
// The layout named (either its name or its file's name, without regard to
// case), or nullptr.
const TableLayout* FindLayout(std::string_view name);

// One record as text lines: "offset width name value" per field, or, with
// hex or without a layout, "offset  hex bytes  |characters|" rows of 16
// bytes. The layout's secret fields show as "(hidden)" or "**" either way.
std::vector<std::string> FormatRecord(records::ConstBytes record, const TableLayout* layout, bool hex = false);

// Opens the record file at path (with the owner name), walks key 0 and
// writes a heading, then each record, to out. layout_name: "" picks the
// layout by the file's name when its record length fits (hexadecimal
// without one), "hex" forces hexadecimal, any other names a known layout.
// False with error on failure.
bool PrintRecordFile(const std::string& path, std::string_view layout_name, std::string& out,
                     std::string& error);

}  // namespace tools
