// The image library's writing side: fax images written from one-bit
// device-independent bitmaps, as the printer driver and the cover page
// editor call it by ordinal.
//
// The format comes from the options text alone ("KEY = VALUE" lines joined
// by carriage returns), never from the file name:
//   EXTENSION = DCX        DCX: one PCX page per image written
//   EXTENSION = TIF        TIFF fax pages (the default)
//   TIFF_COMPRESS = GROUP3 Group 3 one-dimensional, an end-of-line per row
//                          (the default); GROUP4 for Group 4
//   TIFF_ROWSPERSTRIP = n  rows per strip (default: the page in one strip)
//   OVERWRITE = ON         the first image this process writes to a path
//                          replaces the file; later ones add pages to it
// Without OVERWRITE = ON every image replaces the file. A file appears
// under its name only when it is complete: it is written under a fresh name
// in the same directory and renamed over the old one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/faxnet/bitmap.h"

namespace imgx {

struct WriteOptions {
  bool dcx = false;
  int compression = 3;  // 3 or 4 (TIFF only)
  int rows_per_strip = 0;
  bool overwrite = false;
};

// Reads an options text. False (with `error`) for a key or value it does
// not know.
bool ParseWriteOptions(const std::string& text, WriteOptions& options, std::string* error);

// A packed one-bit DIB as its 40-byte header and two colours give it: the
// width, height (negative: top row first), resolution, and which colour
// index is white. False for any other kind of bitmap.
struct DibLayout {
  int width = 0;
  int height = 0;       // rows
  bool top_down = false;
  int stride = 0;       // bytes a row, whole 32-bit words
  int dpi_x = 200, dpi_y = 200;
  bool one_is_white = true;
  size_t header_size = 48;  // header and colour table
};
bool ReadDibHeader(const uint8_t* header, size_t size, DibLayout& layout, std::string* error);

// Rows of a DIB (`layout`'s stride, in the order given, first row on top)
// turned into a fax page: black set, the page's resolution.
faxnet::Bitmap PageFromRows(const DibLayout& layout, const uint8_t* rows, int count);

// One image being written: opened on its path (the file's directory checked
// and a fresh file made beside it), pages added, and put in place at Close.
class PageFile {
 public:
  PageFile() = default;
  ~PageFile();
  PageFile(const PageFile&) = delete;
  PageFile& operator=(const PageFile&) = delete;

  // False (with `error`) when the path cannot be reached or nothing can be
  // written beside it.
  bool Open(const std::string& dos_path, const WriteOptions& options, std::string* error);
  // Adds rows at the bottom of the page being collected.
  void AddRows(const DibLayout& layout, const uint8_t* rows, int count);
  // Codes the page (after this process's earlier pages of the path with
  // OVERWRITE = ON) and renames the file over the path. False (with `error`,
  // nothing under the path changed) when it cannot.
  bool Close(std::string* error);
  const std::string& dos_path() const { return dos_path_; }

 private:
  void Discard();

  std::string dos_path_, host_, temporary_;
  int fd_ = -1;
  WriteOptions options_;
  faxnet::Bitmap page_;
  bool has_rows_ = false;
};

// Open, one page, Close.
bool WritePage(const std::string& dos_path, const faxnet::Bitmap& page, const WriteOptions& options,
               std::string* error);

// Forgets which paths this process has written (for tests).
void ForgetWrittenPaths();

}  // namespace imgx
