// The TIFF imaging kit: fax pages read and written a scan line at a time.
//
// An image structure is made in the caller's buffers (the structure buffer
// and a work area, which holds the block of coded data being read), opened on
// a TIFF file for reading or created on one for writing, and given a page.
// Reading decodes uncompressed, Modified Huffman, Group 3 (one- and
// two-dimensional) and Group 4 pages; a line that does not decode cleanly is
// answered with kBadLine, its decoded dots and length still placed, and the
// reading goes on at the next end-of-line code (or, without one, with the
// rest of the page's lines reported as bad). Writing codes Group 3
// one-dimensional with an end-of-line code per row and writes the page, with
// its resolutions and line count, when the structure is closed.
//
// Scan lines are one bit per dot, first dot in the high bit, black 1.
// Paths are DOS paths.
#pragma once

#include <cstdint>
#include <string_view>

namespace imgkit {

// Results.
constexpr int16_t kOk = 0;
constexpr int16_t kEndOfPage = -2000;
constexpr int16_t kBadLine = -1001;     // a line that did not decode cleanly
constexpr int16_t kLineTooLong = -1002; // a line longer than the caller's buffer
constexpr int16_t kNoFile = -1;         // the file cannot be opened or created
constexpr int16_t kNotTiff = -2;        // not a TIFF file, or a page it does not hold
constexpr int16_t kUnsupported = -3;    // a compression or layout the kit does not read
constexpr int16_t kBadCall = -4;        // a call out of order, or a bad attribute
constexpr int16_t kWriteFailed = -5;

// Page attributes.
constexpr int kAttrPageType = 4;      // kType... below
constexpr int kAttrXResolution = 5;   // dots per inch
constexpr int kAttrYResolution = 6;
constexpr int kAttrLineBytes = 33;    // line width in bytes

// Page types.
constexpr uint16_t kTypeUncompressed = 257;
constexpr uint16_t kTypeModifiedHuffman = 258;
constexpr uint16_t kTypeGroup3OneD = 259;
constexpr uint16_t kTypeGroup3TwoD = 260;
constexpr uint16_t kTypeGroup4 = 261;

// Create flags: create the file, or truncate it when it exists.
constexpr uint16_t kCreateOverwrite = 0x8103;

struct Image;

// Makes an image structure in `structure` (at least StructureSize() bytes)
// with `work` as its work area (at least 256 bytes); null when they are too
// small. A structure made before in the same buffer is ended first.
Image* MakeImage(void* structure, uint32_t structure_size, void* work, uint32_t work_size);
constexpr uint32_t kMinWorkSize = 256;
uint32_t StructureSize();

int16_t OpenFile(Image* image, std::string_view path);
int16_t OpenPage(Image* image, int page);
int16_t CreateFile(Image* image, std::string_view path, uint16_t flags);
int16_t CreatePage(Image* image);
int16_t SetAttribute(Image* image, int attribute, int count, uint16_t value);
int16_t GetAttribute(Image* image, int attribute, int count, uint16_t* value);

// The next line of the page into `line` (room for `size` bytes); `length`
// receives its length in bytes.
int16_t ReadLine(Image* image, uint8_t* line, uint16_t size, uint16_t* length);

// One line of `length` bytes onto the page being written.
int16_t WriteLine(Image* image, const uint8_t* line, uint16_t length);

// Writes out a created file's page and closes the file; ends the structure.
int16_t Close(Image* image);

}  // namespace imgkit
