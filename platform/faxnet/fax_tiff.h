// TIFF fax files as the system writes them: one bit, min-is-white, each page
// coded Group 3 one-dimensional with an end-of-line code per row (Compression
// 3, T4Options 0) or Group 4 (Compression 4), the page's resolution in dots
// per inch, little-endian. Pages in order, each its own directory.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/faxnet/bitmap.h"

namespace faxnet {

struct FaxTiffOptions {
  int compression = 3;       // 3: Group 3 one-dimensional, 4: Group 4
  int rows_per_strip = 0;    // 0: one strip for the whole page
  bool page_numbers = false; // a PageNumber tag (page, pages) in each directory
};

// The whole file; empty for no pages.
std::vector<uint8_t> EncodeFaxTiff(const std::vector<Bitmap>& pages, const FaxTiffOptions& options = {});

// Adds the pages after the last page of a little-endian TIFF file; false
// (the file unchanged) when it is not one.
bool AppendFaxTiff(std::vector<uint8_t>& file, const std::vector<Bitmap>& pages, const FaxTiffOptions& options = {});

}  // namespace faxnet
