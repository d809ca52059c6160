// Reading a page of an image file through a reader plug-in, the way the image
// library drives one: verify the first bytes, hand over the open file, build
// the DIB header, choose the page, position at its first row and read its
// rows in bands into a DIB of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imgx/reader_plugin.h"

namespace imgx {

// One page as a DIB: rows bottom first, as a DIB keeps them, each `stride`
// bytes.
struct PageImage {
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bit_count = 0;
  std::vector<uint32_t> colours;  // 0xRRGGBB per colour index
  uint32_t stride = 0;
  std::vector<uint8_t> rows;
  int pages = 1;                  // pages of the file
  int32_t x_dots_per_metre = 0;
  int32_t y_dots_per_metre = 0;

  // Row `y` counted from the top.
  const uint8_t* Row(int32_t y) const { return rows.data() + static_cast<size_t>(height - 1 - y) * stride; }
};

struct ReadOptions {
  int page = 0;
  uint16_t band_rows = 0;  // 0: the whole page in one call
};

// What a failed read reports.
struct ReadFailure {
  std::string step;   // the entry point that failed, or "open", "verify"
  int16_t result = 0; // its result code
  std::string text;   // the reader's error text
};

// Reads one page of the file. False with `failure` filled when any step fails.
bool ReadPage(ReaderPlugin& reader, const std::string& path, const ReadOptions& options, PageImage& page,
              ReadFailure& failure);

// The number of pages of the file (1 for readers without pages); false as
// above.
bool CountPages(ReaderPlugin& reader, const std::string& path, int& pages, ReadFailure& failure);

}  // namespace imgx
