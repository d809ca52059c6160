// The TIFF file structure: the header, the chain of image file directories
// (one per page) and the tags of a directory.
#pragma once

#include <cstdint>

#include "platform/win16/types.h"
#include "readers/irdtiff/tiff_image.h"

namespace irdtiff {

// Pages a file may have: page numbers are 16-bit and signed.
constexpr int kMaxPages = 32767;

// Reads the 8-byte header at `start`: the byte order and the offset of the
// first directory. Result 3 (last error 2) for a short read, 2 (last error 8)
// for a wrong byte order.
int16_t ReadTiffHeader(win16::HFILE file, int32_t start, uint16_t& byte_order, uint32_t& first);

// Follows the directory chain from `first`: the number of directories up to a
// link of 0, and the offset of directory `page` when `page` >= 0. A chain
// that comes back to a directory it has passed, or runs past kMaxPages, is
// refused (result 3, last error 7); a failed read of a count or a link is
// result 3 with last error 2.
int16_t WalkDirectories(win16::HFILE file, int32_t start, uint16_t byte_order, uint32_t first,
                        int page, uint16_t& pages, uint32_t& offset);

// Parses the directory at `offset` into `dir` (defaults first; the tables of
// what `dir` held before are freed), then checks that the rows it describes
// are ones the reader decodes correctly.
int16_t ParseDirectory(win16::HFILE file, int32_t start, int64_t file_length, uint16_t byte_order,
                       uint32_t offset, TiffDirectory& dir);

// Frees the strip tables and the colour map of a directory.
void FreeDirectory(TiffDirectory& dir);

// Entry `index` of a table of 32-bit values, or 0.
uint32_t TableEntry(win16::HGLOBAL table, uint32_t index);

}  // namespace irdtiff
