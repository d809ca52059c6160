// Printing the system's files as tables: a record file's records in key-0
// order, either as hexadecimal rows or decoded through a known layout (a
// field table), and the plain files (Master.nr, Cabinets\<user>.$NR,
// INI\<user>.CFG, STATS.<n>) decoded as their programs read them.
//
// The layouts are one list (KnownLayouts): a new record file is one more
// entry there, chosen by its file name or, for files named by their
// contents (folder files), by its record length.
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
  std::string file_name;   // the file it is chosen for by name, "FSERV30.DAT"; "" for none
  uint32_t record_length;
  std::vector<TableField> fields;
  bool by_length = false;  // also chosen for a file of another name with this record length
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
// writes a heading ("USERS.DAT: UserRecord, 256 bytes, 1 record"), then
// each record, to out. layout_name: "" picks the layout by the file's name
// (or its record length) when its record length fits (hexadecimal without
// one), "hex" forces hexadecimal, any other names a known layout. A plain
// file of the system (by its name, see IsPlainFile) is decoded instead.
// False with error, in words, on failure.
// brief: each record as "  field value" lines, leaving out empty texts,
// zero numbers, byte fields and reserved fields (velmira-fax show).
bool PrintRecordFile(const std::string& path, std::string_view layout_name, std::string& out,
                     std::string& error, bool brief = false);

// True for the names of the plain files PrintRecordFile decodes.
bool IsPlainFile(std::string_view path);

// A record-manager status of an open, in words ("not a record file").
std::string OpenFailure(uint16_t status);

}  // namespace tools
