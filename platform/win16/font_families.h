// The font families GDI offers (EnumFontFamilies): the faces the layer
// draws (fonts.h), TrueType and raster alike, in alphabetical order.
#pragma once

#include "platform/win16/fonts.h"

namespace win16 {

constexpr int16_t RASTER_FONTTYPE = 0x0001, DEVICE_FONTTYPE = 0x0002, TRUETYPE_FONTTYPE = 0x0004;
using FONTENUMPROC = int16_t (*)(const LOGFONT* lf, const TEXTMETRIC* tm, int16_t font_type, LPARAM data);

// With family null: one call per family (its regular style); with a family:
// one call per style of it (a TrueType face has Regular, Bold, Italic and
// Bold Italic; a raster face its regular style), 0 calls for a family there
// is none of. Stops when proc answers 0; returns proc's last answer (0 when
// it was not called).
int16_t EnumFontFamilies(HDC dc, const char* family, FONTENUMPROC proc, LPARAM data);

}  // namespace win16
