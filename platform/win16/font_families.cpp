// The font families: the Windows faces the layer has a Liberation face
// for. The TrueType faces are scalable in Windows 3.1 as here; the raster
// ones (Courier, Helv, MS Sans Serif, Tms Rmn) are scalable here too but
// enumerate as raster faces, as their programs expect.
#include "platform/win16/font_families.h"

#include <strings.h>

#include <cstring>

#include "platform/win16/gdi.h"

namespace win16 {

namespace {

struct Family {
  const char* face;
  int16_t type;
  uint8_t pitch_and_family;  // variable pitch 2, fixed 1; Roman 0x10, Swiss 0x20, Modern 0x30
};
const Family kFamilies[] = {
    {"Arial", TRUETYPE_FONTTYPE, 0x22},     {"Courier", RASTER_FONTTYPE, 0x31},
    {"Courier New", TRUETYPE_FONTTYPE, 0x31}, {"Helv", RASTER_FONTTYPE, 0x22},
    {"MS Sans Serif", RASTER_FONTTYPE, 0x22}, {"Times New Roman", TRUETYPE_FONTTYPE, 0x12},
    {"Tms Rmn", RASTER_FONTTYPE, 0x12},
};

int16_t Call(HDC dc, const Family& f, int16_t weight, uint8_t italic, FONTENUMPROC proc, LPARAM data) {
  LOGFONT lf;
  lf.lfHeight = 16;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfPitchAndFamily = f.pitch_and_family;
  lf.lfOutPrecision = f.type == TRUETYPE_FONTTYPE ? 3 : 1;  // stroke precision for TrueType
  lf.lfClipPrecision = 2;
  lf.lfQuality = 1;
  std::strncpy(lf.lfFaceName, f.face, sizeof lf.lfFaceName - 1);
  // The metrics as the context (or a screen context) measures the face.
  const HDC measure = dc != 0 ? dc : CreateCompatibleDC(0);
  const HFONT font = CreateFontIndirect(&lf);
  const HFONT old = SelectFont(measure, font);
  TEXTMETRIC tm;
  GetTextMetrics(measure, &tm);
  SelectFont(measure, old);
  DeleteFont(font);
  if (dc == 0) DeleteDC(measure);
  return proc(&lf, &tm, f.type, data);
}

}  // namespace

int16_t EnumFontFamilies(HDC dc, const char* family, FONTENUMPROC proc, LPARAM data) {
  if (proc == nullptr) return 0;
  int16_t answer = 0;
  for (const Family& f : kFamilies) {
    if (family == nullptr) {
      if ((answer = Call(dc, f, 400, 0, proc, data)) == 0) return 0;
      continue;
    }
    if (strcasecmp(family, f.face) != 0) continue;
    if (f.type != TRUETYPE_FONTTYPE) return Call(dc, f, 400, 0, proc, data);
    for (const auto& [weight, italic] : {std::pair<int16_t, uint8_t>{400, 0}, {700, 0}, {400, 1}, {700, 1}})
      if ((answer = Call(dc, f, weight, italic, proc, data)) == 0) return 0;
    return answer;
  }
  return answer;
}

}  // namespace win16
