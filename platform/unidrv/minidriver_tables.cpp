/*
 * Converts between a PrinterDescription and the bytes of the printer table, and between a
 * DeviceFont and the bytes of a font resource. BuildTable lays its sections one after another
 * behind the directory, records each in the directory and puts one shared command after them.
 * ReadTable goes the other way: it takes each section's place from the directory and fetches
 * entries through Entry, which checks them against the table's real size before a field is read.
 * Fonts travel separately through BuildFont and ReadFont, so ReadTable leaves the description's
 * font list empty for its caller to fill.
 */
#include "platform/unidrv/minidriver_tables.h"

#include <algorithm>

namespace unidrv {
namespace {

using records::GetInt;
using records::PutInt;

// One directory entry, decoded: the offset counts bytes from the start of the table, the length is
// that of a single entry and not of the whole section.
struct Place {
  uint32_t offset = 0, length = 0, count = 0;
};

// Part 0 is the offset, 1 the entry length, 2 the count. The entry length of section 2 (paper
// sizes), for example, lies at 10 + 2 x 6 + 1 x 2 = 24.
records::Field DirectoryField(int section, int part) {
  return {"rghe", table::kDirectory + static_cast<uint32_t>(section) * table::kDirectoryEntry +
                      static_cast<uint32_t>(part) * 2,
          2, records::kUInt16};
}

// Needs the whole directory inside t, 10 + 15 x 6 = 100 bytes; ReadTable checks that before its
// first call. The values themselves are unchecked until Entry uses them.
Place PlaceOf(records::ConstBytes t, int section) {
  return {static_cast<uint32_t>(GetInt(t, DirectoryField(section, 0))),
          static_cast<uint32_t>(GetInt(t, DirectoryField(section, 1))),
          static_cast<uint32_t>(GetInt(t, DirectoryField(section, 2)))};
}

// Entry i's bytes, or an empty span when the section has no such entry or
// runs outside the table.
records::ConstBytes Entry(records::ConstBytes t, const Place& p, uint32_t i, uint32_t need) {
  // The table's own entry length is the step between entries, and it may be longer than needed. An
  // entry shorter than the fields to be read counts as missing.
  if (i >= p.count || p.length < need) return {};
  const uint64_t at = p.offset + static_cast<uint64_t>(i) * p.length;
  if (at + p.length > t.size()) return {};
  return t.subspan(at, p.length);
}

}  // namespace

// The result has the fixed table size whatever the description holds. It starts out zeroed, so
// sections that are not placed below read back with count 0 and fields not written read as 0.
std::vector<uint8_t> BuildTable(const PrinterDescription& d, const std::vector<uint8_t>& placeholder) {
  std::vector<uint8_t> t(kTableSize, 0);
  records::Bytes b(t);
  PutInt(b, table::kSize, kTableSize);
  PutInt(b, table::kVersion, d.version);
  PutInt(b, table::kMasterX, d.master_x);
  PutInt(b, table::kMasterY, d.master_y);
  uint32_t at = table::kDirectory + kSectionCount * table::kDirectoryEntry;
  // Gives a section the next free bytes, writes its directory entry and returns its start. The
  // order of the calls is therefore the order in the table. An empty section gets offset 0 and
  // takes no space, though its entry length is still recorded.
  auto place = [&](int section, uint32_t length, uint32_t count) {
    PutInt(b, DirectoryField(section, 0), count == 0 ? 0 : at);
    PutInt(b, DirectoryField(section, 1), length);
    PutInt(b, DirectoryField(section, 2), count);
    const uint32_t here = at;
    at += length * count;
    return here;
  };
  const uint32_t model = place(kModelData, table::kModelLength, 1);
  const uint32_t res = place(kResolution, table::kResLength, 1);
  const uint32_t papers = place(kPaperSize, table::kPaperLength, static_cast<uint32_t>(d.papers.size()));
  const uint32_t source = place(kPaperSource, table::kSourceLength, 1);
  const uint32_t quality =
      place(kTextQuality, table::kQualityLength, static_cast<uint32_t>(d.text_qualities.size()));
  const uint32_t page = place(kPageControl, table::kPageLength, 1);
  // The one command, which every command field names.
  uint32_t command = 0;
  // The command follows the last section. With three papers and one text quality the sections end
  // at 100 + 32 + 24 + 72 + 8 + 8 + 16 = 260, so a two-byte command puts its length 2 at 260 and
  // its bytes at 261 and 262. If it is empty or does not fit, the offset stays 0, which means no
  // command.
  if (!placeholder.empty() && at + 1 + placeholder.size() <= kTableSize) {
    command = at;
    t[at] = static_cast<uint8_t>(placeholder.size());
    std::copy(placeholder.begin(), placeholder.end(), t.begin() + at + 1);
  }
  auto sub = [&](uint32_t offset, uint32_t length) { return b.subspan(offset, length); };
  auto m = sub(model, table::kModelLength);
  PutInt(m, table::kModelName, d.model_name_id);
  // Font resources are numbered from 1, so 1 names the first font and 0 says there is none.
  PutInt(m, table::kModelDefaultFont, d.fonts.empty() ? 0 : 1);
  PutInt(m, table::kModelCartridges, 0);
  PutInt(m, table::kModelFlags, 1);
  int widest = 0;
  for (const PaperSize& p : d.papers) widest = std::max(widest, p.width);
  PutInt(m, table::kModelMaxWidth, widest);
  PutInt(m, table::kModelFonts, static_cast<int64_t>(d.fonts.size()));
  PutInt(m, table::kModelInit, command);
  PutInt(m, table::kModelReset, command);
  auto r = sub(res, table::kResLength);
  PutInt(r, table::kResName, d.resolution_name_id);
  // The scale is master units per dot: 1200 master units at 200 dots per inch give 6, and
  // ReadTable divides 1200 by 6 to get 200 back. A resolution of 0 gives scale 1 instead of a
  // division by zero.
  PutInt(r, table::kResX, d.dpi_x > 0 ? d.master_x / d.dpi_x : 1);
  PutInt(r, table::kResY, d.dpi_y > 0 ? d.master_y / d.dpi_y : 1);
  PutInt(r, table::kResSelect, command);
  PutInt(r, table::kResBegin, command);
  PutInt(r, table::kResEnd, command);
  for (size_t i = 0; i < d.papers.size(); ++i) {
    auto p = sub(papers + static_cast<uint32_t>(i) * table::kPaperLength, table::kPaperLength);
    PutInt(p, table::kPaperCode, d.papers[i].code);
    PutInt(p, table::kPaperWidth, d.papers[i].width);
    PutInt(p, table::kPaperHeight, d.papers[i].height);
    PutInt(p, table::kPaperFlags, d.papers[i].centred ? 1 : 0);
    PutInt(p, table::kPaperSelect, command);
  }
  auto s = sub(source, table::kSourceLength);
  PutInt(s, table::kSourceName, d.source_name_id);
  PutInt(s, table::kSourceSelect, command);
  for (size_t i = 0; i < d.text_qualities.size(); ++i) {
    auto q = sub(quality + static_cast<uint32_t>(i) * table::kQualityLength, table::kQualityLength);
    PutInt(q, table::kQualityCode, d.text_qualities[i]);
    PutInt(q, table::kQualitySelect, command);
  }
  auto pc = sub(page, table::kPageLength);
  PutInt(pc, table::kPageMaxCopies, d.max_copies);
  PutInt(pc, table::kPageBegin, command);
  PutInt(pc, table::kPageEnd, command);
  PutInt(pc, table::kPageNext, command);
  return t;
}

// The face name starts right behind the 117-byte header, then come its terminating 0, the 16-bit
// command length and the command. For "Roman 10cpi" (11 characters) the length word is at 117 + 11
// + 1 = 129, and a six-byte command makes 137 bytes in all.
std::vector<uint8_t> BuildFont(const DeviceFont& f) {
  const uint32_t face_at = font::kHeaderSize;
  const uint32_t select_at = face_at + static_cast<uint32_t>(f.face.size()) + 1;
  // The zero fill also supplies the 0 that ends the face name, which is not written separately
  // below.
  std::vector<uint8_t> out(select_at + 2 + f.select.size(), 0);
  records::Bytes b(out);
  PutInt(b, font::kVersion, 0x0100);
  PutInt(b, font::kSize, static_cast<int64_t>(out.size()));
  PutInt(b, font::kType, 0x0080);  // a device font
  PutInt(b, font::kPoints, f.points);
  PutInt(b, font::kVertRes, f.units_per_inch);
  PutInt(b, font::kHorizRes, f.units_per_inch);
  PutInt(b, font::kAscent, f.ascent);
  PutInt(b, font::kExternalLeading, f.external_leading);
  PutInt(b, font::kWeight, f.weight);
  PutInt(b, font::kCharSet, f.charset);
  // A pixel width of 0 marks a variable-pitch font, so ReadFont takes the width from the average
  // width, which is set for both kinds.
  PutInt(b, font::kPixWidth, f.fixed_pitch ? f.width : 0);
  PutInt(b, font::kPixHeight, f.height);
  PutInt(b, font::kPitchAndFamily, f.fixed_pitch ? 0x30 : 0x31);  // modern family; bit 0 set: variable
  PutInt(b, font::kAvgWidth, f.width);
  PutInt(b, font::kMaxWidth, f.width);
  PutInt(b, font::kFirstChar, f.first);
  PutInt(b, font::kLastChar, f.last);
  PutInt(b, font::kDefaultChar, f.default_char);
  PutInt(b, font::kBreakChar, f.break_char);
  PutInt(b, font::kFace, face_at);
  std::copy(f.face.begin(), f.face.end(), out.begin() + face_at);
  records::PutLe16(b, select_at, static_cast<uint16_t>(f.select.size()));
  std::copy(f.select.begin(), f.select.end(), out.begin() + select_at + 2);
  return out;
}

// The two size checks come before d is reset, so a table refused there leaves d as it was. A later
// refusal leaves d partly filled, so use it only after true is returned. `error` may be null.
bool ReadTable(const uint8_t* data, size_t size, PrinterDescription& d, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (data == nullptr || size < table::kDirectory + kSectionCount * table::kDirectoryEntry)
    return fail("the printer table is short");
  records::ConstBytes t(data, size);
  // The declared size may be smaller than the data but not larger. The bounds checks further on
  // use the size passed in, not the declared one.
  if (GetInt(t, table::kSize) > static_cast<int64_t>(size)) return fail("the printer table is cut short");
  d = PrinterDescription{};
  d.version = static_cast<int>(GetInt(t, table::kVersion));
  d.master_x = static_cast<int>(GetInt(t, table::kMasterX));
  d.master_y = static_cast<int>(GetInt(t, table::kMasterY));
  const auto model = Entry(t, PlaceOf(t, kModelData), 0, table::kModelLength);
  const auto res = Entry(t, PlaceOf(t, kResolution), 0, table::kResLength);
  if (model.empty() || res.empty()) return fail("the printer table has no model or no resolution");
  d.model_name_id = static_cast<int>(GetInt(model, table::kModelName));
  d.resolution_name_id = static_cast<int>(GetInt(res, table::kResName));
  // A scale of 0 in the table is taken as 1, because both scales are divisors below.
  const int scale_x = std::max<int>(1, static_cast<int>(GetInt(res, table::kResX)));
  const int scale_y = std::max<int>(1, static_cast<int>(GetInt(res, table::kResY)));
  d.dpi_x = d.master_x / scale_x;
  d.dpi_y = d.master_y / scale_y;
  // Master units smaller than the scale divide down to 0. Callers divide by the resolution to get
  // millimetres, so 0 must not get through.
  if (d.dpi_x <= 0 || d.dpi_y <= 0) return fail("the printer table's resolution is 0");
  const Place papers = PlaceOf(t, kPaperSize);
  for (uint32_t i = 0; i < papers.count; ++i) {
    const auto p = Entry(t, papers, i, table::kPaperLength);
    // A count larger than the table can hold ends here, at the first entry that runs past the end.
    if (p.empty()) return fail("a paper size lies outside the printer table");
    PaperSize size_entry;
    size_entry.code = static_cast<int>(GetInt(p, table::kPaperCode));
    size_entry.width = static_cast<int>(GetInt(p, table::kPaperWidth)) / scale_x;
    size_entry.height = static_cast<int>(GetInt(p, table::kPaperHeight)) / scale_y;
    size_entry.centred = GetInt(p, table::kPaperFlags) & 1;
    // Sizes end up in signed 16-bit fields of the bitmap header and of GDI's rectangles, so 32767
    // dots is the largest usable side.
    if (size_entry.width <= 0 || size_entry.height <= 0 || size_entry.width > 32767 || size_entry.height > 32767)
      return fail("a paper size of the printer table is out of range");
    d.papers.push_back(size_entry);
  }
  // Callers take the first paper as their fallback without testing for an empty list, so at least
  // one paper is part of what true promises.
  if (d.papers.empty()) return fail("the printer table has no paper size");
  // The paper source and the page control are optional: without them the string id stays 0 and
  // max_copies stays 1.
  if (const auto s = Entry(t, PlaceOf(t, kPaperSource), 0, table::kSourceLength); !s.empty())
    d.source_name_id = static_cast<int>(GetInt(s, table::kSourceName));
  const Place qualities = PlaceOf(t, kTextQuality);
  for (uint32_t i = 0; i < qualities.count; ++i) {
    const auto q = Entry(t, qualities, i, table::kQualityLength);
    if (q.empty()) return fail("a text quality lies outside the printer table");
    d.text_qualities.push_back(static_cast<int>(GetInt(q, table::kQualityCode)));
  }
  if (const auto pc = Entry(t, PlaceOf(t, kPageControl), 0, table::kPageLength); !pc.empty())
    d.max_copies = std::max<int>(1, static_cast<int>(GetInt(pc, table::kPageMaxCopies)));
  return true;
}

// Refuses a font whose face or select command leaves the data. Past the first size check f is
// reset and then filled step by step, so after false its contents are not to be used.
bool ReadFont(const uint8_t* data, size_t size, DeviceFont& f, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (data == nullptr || size < font::kHeaderSize) return fail("the device font is short");
  records::ConstBytes b(data, size);
  f = DeviceFont{};
  f.points = static_cast<int>(GetInt(b, font::kPoints));
  f.units_per_inch = static_cast<int>(GetInt(b, font::kVertRes));
  f.ascent = static_cast<int>(GetInt(b, font::kAscent));
  f.external_leading = static_cast<int>(GetInt(b, font::kExternalLeading));
  f.weight = static_cast<int>(GetInt(b, font::kWeight));
  f.charset = static_cast<int>(GetInt(b, font::kCharSet));
  f.height = static_cast<int>(GetInt(b, font::kPixHeight));
  f.width = static_cast<int>(GetInt(b, font::kAvgWidth));
  // Bit 0 set means variable pitch, the reverse of what the field's name suggests.
  f.fixed_pitch = (GetInt(b, font::kPitchAndFamily) & 1) == 0;
  f.first = static_cast<int>(GetInt(b, font::kFirstChar));
  f.last = static_cast<int>(GetInt(b, font::kLastChar));
  f.default_char = static_cast<int>(GetInt(b, font::kDefaultChar));
  f.break_char = static_cast<int>(GetInt(b, font::kBreakChar));
  const auto face_at = static_cast<size_t>(GetInt(b, font::kFace));
  // The face must start behind the header and inside the data, which also makes the scan for its
  // end start at a valid byte.
  if (face_at < font::kHeaderSize || face_at >= size) return fail("the device font's face lies outside it");
  size_t end = face_at;
  while (end < size && data[end] != 0) ++end;
  if (end >= size) return fail("the device font's face has no end");
  f.face.assign(reinterpret_cast<const char*>(data + face_at), end - face_at);
  const size_t select_at = end + 1;
  // The select command is optional: when fewer than two bytes follow the face's terminating 0, the
  // font is accepted with an empty command.
  if (select_at + 2 <= size) {
    const size_t length = records::Le16(b, select_at);
    if (select_at + 2 + length > size) return fail("the device font's select command runs past it");
    f.select.assign(data + select_at + 2, data + select_at + 2 + length);
  }
  // UNIENUMDFONTS and UNIGETCHARWIDTH divide by units_per_inch, so it has to be positive here.
  if (f.units_per_inch <= 0 || f.height <= 0 || f.first > f.last) return fail("the device font's metrics are out of range");
  return true;
}

}  // namespace unidrv
