/*
 * Lays out the packed header of a one-bit fax page, 48 bytes in all, through the field table in
 * the header file. A clear bit shows black and a set bit white.
 */
#include "faxdrv/fax_page.h"

namespace faxdrv {

void FillFaxPageDib(uint8_t* header, int32_t width, int32_t height, uint32_t image_size) {
  using namespace fax_page_dib;
  records::Bytes h(header, kSize);
  PutInt(h, kHeaderSize, 40);
  PutInt(h, kWidth, width);
  PutInt(h, kHeight, height);
  PutInt(h, kPlanes, 1);
  PutInt(h, kBitCount, 1);
  PutInt(h, kCompression, 0);
  PutInt(h, kSizeImage, image_size);
  // 200 / 0.0254 is 7874.02, kept as whole dots.
  PutInt(h, kXPelsPerMeter, kDotsPerMetre);
  PutInt(h, kYPelsPerMeter, kDotsPerMetre);
  PutInt(h, kClrUsed, 0);
  PutInt(h, kClrImportant, 0);
  const uint8_t black[4] = {0, 0, 0, 0}, white[4] = {255, 255, 255, 0};
  records::PutText(h, kColour0, std::string_view(reinterpret_cast<const char*>(black), 4));
  records::PutText(h, kColour1, std::string_view(reinterpret_cast<const char*>(white), 4));
}

}  // namespace faxdrv
