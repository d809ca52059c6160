// The frame of the adapter as an image file: PNG with the 16 palette colours,
// or PBM, where a dot is black when its colour is dark (0-6, 8) and white
// otherwise (7, 9-15), so the fax tools' black and white frames dump as
// they look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/graph/vga.h"

namespace graph {

// The colours of the top width x height dots, row by row.
std::vector<uint8_t> FrameColours(const Vga& vga, int width, int height);

std::string EncodePng(const std::vector<uint8_t>& colours, int width, int height);
std::string EncodePbm(const std::vector<uint8_t>& colours, int width, int height);

}  // namespace graph
