// PCX pages and DCX files: the writer of received faxes and the small
// reader of the files a line sends.
//
// A PCX page is a 128-byte header, then run-length coded scan lines. The
// pages we write are one plane of one bit (a set bit is white, as fax PCX
// files have it), with black and white as the first two palette entries.
// A DCX file is the identification 0x3ADE68B1, a table of 1024 32-bit page
// offsets ended by a zero (so at most 1023 pages), then the PCX pages.
//
// The reader takes one-bit single-plane pages (white decided by the header
// palette, or a set bit when the palette is empty) and 8-bit pages with one
// plane (VGA palette), three (RGB) or four (RGB and an alpha plane, which is
// ignored), made one-bit at half brightness.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/faxnet/bitmap.h"

namespace faxnet {

constexpr uint32_t kDcxMagic = 0x3ADE68B1;
constexpr size_t kDcxMaxPages = 1023;
constexpr size_t kDcxHeaderSize = 4 + 4 * 1024;
constexpr size_t kPcxHeaderSize = 128;

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

Bytes EncodePcx(const Bitmap& page);
// Pages in order; fails (empty result) for none or more than kDcxMaxPages.
Bytes EncodeDcx(const std::vector<Bytes>& pcx_pages);

enum class ImageError { kNone, kBadHeader, kTruncated, kTooManyPages };

// Decodes one PCX page. On failure *error says why and the bitmap is empty.
bool DecodePcx(ByteView data, Bitmap& page, ImageError* error = nullptr);

// The PCX pages of a DCX file, as views into data.
bool SplitDcx(ByteView data, std::vector<ByteView>& pages, ImageError* error = nullptr);

// True when data begins with the DCX identification.
bool IsDcx(ByteView data);

}  // namespace faxnet
