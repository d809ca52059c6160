// A page as a netpbm image: PBM for a 1-bit page whose two colours are black
// and white, PPM otherwise.
#pragma once

#include <cstdio>

#include "platform/imgx/page_reader.h"

namespace imgx {

// Writes the page; false when it has a bit count the writer does not know
// (1, 4, 8 and 24 are known) or the stream fails.
bool WritePnm(const PageImage& page, std::FILE* out);

}  // namespace imgx
