// The printer description a minidriver carries as resources and the
// universal driver reads: the characterization table (resource type 257,
// id 1) and the device fonts (type 258, one resource per font).
//
// The characterization table is a header (size, version, master units)
// with a directory of sections, each given by its offset, the length of one
// entry and the number of entries; the sections used here are the model,
// the resolutions, the paper sizes, the paper sources, the text qualities
// and the page control. Printer commands live in a command area at the end
// of the table, each a length byte and the command's bytes, and the entries
// name them by their offset (0: none). A device font is a printer font
// metrics record (the PFM header) followed by its face name and its select
// command (a 16-bit length and the bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fields/record_layout.h"

namespace unidrv {

constexpr uint16_t kTableResourceType = 257, kFontResourceType = 258;
constexpr size_t kTableSize = 564;

// The sections of the table's directory, in directory order.
enum Section : int {
  kModelData, kResolution, kPaperSize, kPaperQuality, kPaperSource, kPaperDestination,
  kTextQuality, kCompression, kFontCartridge, kPageControl, kCursorMove, kFontSimulation,
  kColour, kRectangleFill, kDownloadInfo, kSectionCount,
};

namespace table {
constexpr records::Field kSize{"cbSize", 0, 2, records::kUInt16};
constexpr records::Field kVersion{"sVersion", 2, 2, records::kUInt16};
constexpr records::Field kGeneral{"fGeneral", 4, 2, records::kUInt16};
constexpr records::Field kMasterX{"sMasterX", 6, 2, records::kUInt16};
constexpr records::Field kMasterY{"sMasterY", 8, 2, records::kUInt16};
constexpr uint32_t kDirectory = 10;     // kSectionCount entries of 6 bytes
constexpr uint32_t kDirectoryEntry = 6; // offset, entry length, count (16 bits each)

// A model entry.
constexpr records::Field kModelName{"sIDS", 0, 2, records::kUInt16};          // string id
constexpr records::Field kModelDefaultFont{"sDefaultFontID", 2, 2, records::kUInt16};
constexpr records::Field kModelCartridges{"sCartSlots", 4, 2, records::kUInt16};
constexpr records::Field kModelFlags{"fGeneral", 6, 2, records::kUInt16};     // 1: all fonts per page
constexpr records::Field kModelMaxWidth{"sMaxPhysWidth", 8, 2, records::kUInt16};
constexpr records::Field kModelFonts{"sFonts", 10, 2, records::kUInt16};      // device fonts
constexpr records::Field kModelInit{"ocdInit", 12, 2, records::kUInt16};      // commands
constexpr records::Field kModelReset{"ocdReset", 14, 2, records::kUInt16};
constexpr uint32_t kModelLength = 32;

// A resolution entry.
constexpr records::Field kResName{"sIDS", 0, 2, records::kUInt16};
constexpr records::Field kResX{"ptTextScale.x", 2, 2, records::kUInt16};      // master units per dot
constexpr records::Field kResY{"ptTextScale.y", 4, 2, records::kUInt16};
constexpr records::Field kResSelect{"ocdSelect", 6, 2, records::kUInt16};
constexpr records::Field kResBegin{"ocdBeginGraphics", 8, 2, records::kUInt16};
constexpr records::Field kResEnd{"ocdEndGraphics", 10, 2, records::kUInt16};
constexpr uint32_t kResLength = 24;

// A paper size entry (sizes in master units).
constexpr records::Field kPaperCode{"sPaperSizeID", 0, 2, records::kUInt16};
constexpr records::Field kPaperWidth{"ptSize.x", 2, 2, records::kUInt16};
constexpr records::Field kPaperHeight{"ptSize.y", 4, 2, records::kUInt16};
constexpr records::Field kPaperMarginLeft{"rcMargins.left", 6, 2, records::kUInt16};
constexpr records::Field kPaperMarginTop{"rcMargins.top", 8, 2, records::kUInt16};
constexpr records::Field kPaperMarginRight{"rcMargins.right", 10, 2, records::kUInt16};
constexpr records::Field kPaperMarginBottom{"rcMargins.bottom", 12, 2, records::kUInt16};
constexpr records::Field kPaperOriginX{"ptCursorOrig.x", 14, 2, records::kUInt16};
constexpr records::Field kPaperOriginY{"ptCursorOrig.y", 16, 2, records::kUInt16};
constexpr records::Field kPaperFlags{"fGeneral", 18, 2, records::kUInt16};    // 1: centred
constexpr records::Field kPaperSelect{"ocdSelect", 20, 2, records::kUInt16};
constexpr uint32_t kPaperLength = 24;

// A paper source, text quality and page control entry.
constexpr records::Field kSourceName{"sIDS", 0, 2, records::kUInt16};
constexpr records::Field kSourceSelect{"ocdSelect", 2, 2, records::kUInt16};
constexpr uint32_t kSourceLength = 8;
constexpr records::Field kQualityCode{"sIDS", 0, 2, records::kUInt16};
constexpr records::Field kQualitySelect{"ocdSelect", 2, 2, records::kUInt16};
constexpr uint32_t kQualityLength = 8;
constexpr records::Field kPageMaxCopies{"sMaxCopyCount", 0, 2, records::kUInt16};
constexpr records::Field kPageBegin{"ocdBeginDoc", 2, 2, records::kUInt16};
constexpr records::Field kPageEnd{"ocdEndDoc", 4, 2, records::kUInt16};
constexpr records::Field kPageNext{"ocdEndPage", 6, 2, records::kUInt16};
constexpr records::Field kPageCopies{"ocdCopies", 8, 2, records::kUInt16};
constexpr uint32_t kPageLength = 16;
}  // namespace table

// The device font's metrics (the printer font metrics header).
namespace font {
constexpr records::Field kVersion{"dfVersion", 0, 2, records::kUInt16};
constexpr records::Field kSize{"dfSize", 2, 4, records::kUInt32};
constexpr records::Field kCopyright{"dfCopyright", 6, 60, records::kText};
constexpr records::Field kType{"dfType", 66, 2, records::kUInt16};
constexpr records::Field kPoints{"dfPoints", 68, 2, records::kUInt16};
constexpr records::Field kVertRes{"dfVertRes", 70, 2, records::kUInt16};
constexpr records::Field kHorizRes{"dfHorizRes", 72, 2, records::kUInt16};
constexpr records::Field kAscent{"dfAscent", 74, 2, records::kUInt16};
constexpr records::Field kInternalLeading{"dfInternalLeading", 76, 2, records::kUInt16};
constexpr records::Field kExternalLeading{"dfExternalLeading", 78, 2, records::kUInt16};
constexpr records::Field kItalic{"dfItalic", 80, 1, records::kUInt8};
constexpr records::Field kUnderline{"dfUnderline", 81, 1, records::kUInt8};
constexpr records::Field kStrikeOut{"dfStrikeOut", 82, 1, records::kUInt8};
constexpr records::Field kWeight{"dfWeight", 83, 2, records::kUInt16};
constexpr records::Field kCharSet{"dfCharSet", 85, 1, records::kUInt8};
constexpr records::Field kPixWidth{"dfPixWidth", 86, 2, records::kUInt16};
constexpr records::Field kPixHeight{"dfPixHeight", 88, 2, records::kUInt16};
constexpr records::Field kPitchAndFamily{"dfPitchAndFamily", 90, 1, records::kUInt8};
constexpr records::Field kAvgWidth{"dfAvgWidth", 91, 2, records::kUInt16};
constexpr records::Field kMaxWidth{"dfMaxWidth", 93, 2, records::kUInt16};
constexpr records::Field kFirstChar{"dfFirstChar", 95, 1, records::kUInt8};
constexpr records::Field kLastChar{"dfLastChar", 96, 1, records::kUInt8};
constexpr records::Field kDefaultChar{"dfDefaultChar", 97, 1, records::kUInt8};
constexpr records::Field kBreakChar{"dfBreakChar", 98, 1, records::kUInt8};
constexpr records::Field kWidthBytes{"dfWidthBytes", 99, 2, records::kUInt16};
constexpr records::Field kDevice{"dfDevice", 101, 4, records::kUInt32};
constexpr records::Field kFace{"dfFace", 105, 4, records::kUInt32};  // offset of the face name
constexpr records::Field kBitsPointer{"dfBitsPointer", 109, 4, records::kUInt32};
constexpr records::Field kBitsOffset{"dfBitsOffset", 113, 4, records::kUInt32};
constexpr uint32_t kHeaderSize = 117;
}  // namespace font

// What a minidriver describes: the values the universal driver draws with.
struct PaperSize {
  int code = 0;           // DMPAPER_*
  int width = 0, height = 0;  // dots, portrait
  bool centred = false;
};
struct DeviceFont {
  std::string face;
  int points = 0, units_per_inch = 0, width = 0, height = 0, ascent = 0, external_leading = 0;
  int weight = 400, charset = 0, first = 32, last = 255, default_char = 46, break_char = 32;
  bool fixed_pitch = true;
  std::vector<uint8_t> select;
};
struct PrinterDescription {
  int version = 0;
  int master_x = 0, master_y = 0;
  int dpi_x = 0, dpi_y = 0;      // master units over the resolution's scale
  int model_name_id = 0, resolution_name_id = 0, source_name_id = 0;
  std::vector<PaperSize> papers;
  std::vector<int> text_qualities;
  int max_copies = 1;
  std::vector<DeviceFont> fonts;
};

// Builds the table's bytes from a description (for a minidriver's
// resources); every command is `placeholder` (none when empty).
std::vector<uint8_t> BuildTable(const PrinterDescription& d, const std::vector<uint8_t>& placeholder);
std::vector<uint8_t> BuildFont(const DeviceFont& f);

// Reads a table and fonts back; false (with `error`) for a table that is
// short, names a section outside itself, or gives no resolution or paper.
bool ReadTable(const uint8_t* data, size_t size, PrinterDescription& d, std::string* error);
bool ReadFont(const uint8_t* data, size_t size, DeviceFont& f, std::string* error);

}  // namespace unidrv
