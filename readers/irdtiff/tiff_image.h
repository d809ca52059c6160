// IRDTIFF's image record and the parsed directory of the current page.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"
#include "readers/imdl_common.h"

namespace irdtiff {

// One image file directory, with the values assumed for absent tags.
struct TiffDirectory {
  uint16_t byte_order = 0;  // 0x4949 or 0x4D4D
  uint16_t subfile_type = 1;
  uint32_t image_width = 100;
  uint32_t image_length = 100;
  uint16_t bits_per_sample = 1;  // the sum when there are three values
  uint16_t compression = 1;
  uint32_t strips = 1;
  uint32_t strip_offset = 0;           // StripOffsets with one value
  win16::HGLOBAL strip_offsets = 0;    // StripOffsets with more (32-bit entries)
  uint32_t strip_offset_count = 0;     // values StripOffsets had
  uint32_t strip_byte_count = 0;       // StripByteCounts with one value
  win16::HGLOBAL strip_byte_counts = 0;
  uint32_t strip_byte_count_count = 0; // values StripByteCounts had; 0: absent
  uint32_t rows_per_strip = 0xFFFFFFFF;
  uint16_t photometric = 0;
  uint16_t min_sample_value = 0;
  uint16_t max_sample_value = 1;
  uint16_t threshholding = 1;
  uint16_t fill_order = 1;
  uint32_t x_resolution[2] = {300, 1};
  uint32_t y_resolution[2] = {300, 1};
  win16::HGLOBAL colour_map = 0;  // 32-bit entries, red then green then blue
  uint16_t samples_per_pixel = 1;
  uint16_t planar_configuration = 1;
  uint32_t row_length = 0;  // decoded row in bytes
  uint16_t resolution_unit = 2;
  uint32_t group3_options = 0;
  uint32_t group4_options = 0;
  uint16_t predictor = 1;
};

struct TiffImage {
  imdl::ImdlHead head;
  int32_t start = 0;  // every offset read from the file counts from here
  int32_t size = 0;   // as the host gave it
  int64_t file_length = 0;
  uint32_t row_length = 0;
  uint32_t current_row = 0;
  TiffDirectory directory;
  uint16_t pages = 0;
  uint16_t current_page = 0;
  win16::HGLOBAL lzw = 0;  // the LZW decoder state
};

}  // namespace irdtiff
