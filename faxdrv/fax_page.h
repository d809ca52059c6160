// The forms a printed or rasterised fax page takes on its way to the image
// library: the packed one-bit bitmap header (`FaxPageDib`) and the option
// texts (`ImageOptions`) the printer driver and the cover page editor give
// the library.
#pragma once

#include <cstdint>

#include "platform/fields/record_layout.h"

namespace faxdrv {

// `FaxPageDib`: a 40-byte bitmap header and two colours, black then white.
namespace fax_page_dib {
constexpr records::Field kHeaderSize{"biSize", 0, 4, records::kUInt32};
constexpr records::Field kWidth{"biWidth", 4, 4, records::kInt32};
constexpr records::Field kHeight{"biHeight", 8, 4, records::kInt32};
constexpr records::Field kPlanes{"biPlanes", 12, 2, records::kUInt16};
constexpr records::Field kBitCount{"biBitCount", 14, 2, records::kUInt16};
constexpr records::Field kCompression{"biCompression", 16, 4, records::kUInt32};
constexpr records::Field kSizeImage{"biSizeImage", 20, 4, records::kUInt32};
constexpr records::Field kXPelsPerMeter{"biXPelsPerMeter", 24, 4, records::kInt32};
constexpr records::Field kYPelsPerMeter{"biYPelsPerMeter", 28, 4, records::kInt32};
constexpr records::Field kClrUsed{"biClrUsed", 32, 4, records::kUInt32};
constexpr records::Field kClrImportant{"biClrImportant", 36, 4, records::kUInt32};
constexpr records::Field kColour0{"colour 0 (blue, green, red, reserved)", 40, 4, records::kBytes};
constexpr records::Field kColour1{"colour 1", 44, 4, records::kBytes};
constexpr uint32_t kSize = 48;
constexpr int32_t kDotsPerMetre = 7874;  // 200 dots per inch
}  // namespace fax_page_dib

// Fills the 48 bytes of a `FaxPageDib` header: width and height in dots,
// image size as the caller gives it (0 from the driver).
void FillFaxPageDib(uint8_t* header, int32_t width, int32_t height, uint32_t image_size = 0);

// `ImageOptions`: lines joined by a carriage return, no line end after the last.
inline constexpr char kDriverDcxOptions[] = "EXTENSION = DCX\rOVERWRITE = ON";
inline constexpr char kDriverTiffOptions[] =
    "COMPRESS = ON\rTIFF_COMPRESS = GROUP3\rEXTENSION = TIF\rTIFF_ROWSPERSTRIP = 8192";
inline constexpr char kEditorDcxOptions[] = "EXTENSION = DCX\rOVERWRITE = ON";
inline constexpr char kEditorTiffOptions[] = "EXTENSION = TIF\rCOMPRESS = ON\rTIFF_COMPRESS = GROUP3";

}  // namespace faxdrv
