// TextObjectData: the native data of a text object, little-endian: the
// font (50 bytes), the text in the archive's string form, the box (8 bytes).
#pragma once

#include "platform/fields/record_layout.h"

namespace pagenote {

// The font part, a LOGFONT.
inline constexpr records::Field kFontHeight{"lfHeight", 0, 2, records::kInt16};
// Each offset is the offset before it plus that field's size, here 0 + 2, so changing one size
// moves everything after it.
inline constexpr records::Field kFontWidth{"lfWidth", 2, 2, records::kInt16};
inline constexpr records::Field kFontEscapement{"lfEscapement", 4, 2, records::kInt16};
inline constexpr records::Field kFontOrientation{"lfOrientation", 6, 2, records::kInt16};
inline constexpr records::Field kFontWeight{"lfWeight", 8, 2, records::kInt16};
// Eight single bytes follow, at offsets 10 to 17.
inline constexpr records::Field kFontItalic{"lfItalic", 10, 1, records::kUInt8};
inline constexpr records::Field kFontUnderline{"lfUnderline", 11, 1, records::kUInt8};
inline constexpr records::Field kFontStrikeOut{"lfStrikeOut", 12, 1, records::kUInt8};
inline constexpr records::Field kFontCharSet{"lfCharSet", 13, 1, records::kUInt8};
inline constexpr records::Field kFontOutPrecision{"lfOutPrecision", 14, 1, records::kUInt8};
inline constexpr records::Field kFontClipPrecision{"lfClipPrecision", 15, 1, records::kUInt8};
inline constexpr records::Field kFontQuality{"lfQuality", 16, 1, records::kUInt8};
inline constexpr records::Field kFontPitchAndFamily{"lfPitchAndFamily", 17, 1, records::kUInt8};
// The last field of the font: 18 + 32 = 50, which is where the text begins.
inline constexpr records::Field kFontFaceName{"lfFaceName", 18, 32, records::kText};
inline constexpr records::Field kNoteFont[] = {
    kFontHeight, kFontWidth, kFontEscapement, kFontOrientation, kFontWeight, kFontItalic,
    kFontUnderline, kFontStrikeOut, kFontCharSet, kFontOutPrecision, kFontClipPrecision,
    kFontQuality, kFontPitchAndFamily, kFontFaceName};
// Five 2-byte numbers, eight single bytes and the 32-byte face name: 10 + 8 + 32. It must stay in
// step with the table above.
inline constexpr size_t kNoteFontSize = 50;

// The box part, after the text.
inline constexpr records::Field kBoxLeft{"text_rect.left", 0, 2, records::kInt16};
// Box offsets count from the start of the box, because the text before it varies in length. A text
// of 14 characters with its one length byte takes 50 to 64, so the box starts at 65.
inline constexpr records::Field kBoxTop{"text_rect.top", 2, 2, records::kInt16};
inline constexpr records::Field kBoxRight{"text_rect.right", 4, 2, records::kInt16};
inline constexpr records::Field kBoxBottom{"text_rect.bottom", 6, 2, records::kInt16};
inline constexpr records::Field kNoteBox[] = {kBoxLeft, kBoxTop, kBoxRight, kBoxBottom};
// Four 2-byte coordinates, 4 * 2.
inline constexpr size_t kNoteBoxSize = 8;

}  // namespace pagenote
