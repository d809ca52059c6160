// Test helpers: temporary directories, running the field's tools, netpbm
// images, the built plug-ins, and small hand-made files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/imgx/reader_plugin.h"

namespace readers_test {

// A fresh directory under TMPDIR, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs a shell command line (in `dir` when given); returns its exit code.
int Shell(const std::string& command, const std::string& dir = "");

// The folder where the programs are built, and a built plug-in by name
// ("irdtiff").
std::string BinDir();
std::string PluginPath(const std::string& reader);
std::string ImgxRead();

// An image as 8-bit RGB, whatever netpbm format it came in.
struct Rgb {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // 3 per dot
};

// Reads the first image of a PBM, PGM or PPM file (raw or plain); false when
// it cannot.
bool ReadPnm(const std::string& path, Rgb& image);

// Empty when the images are equal; else where they first differ. With
// `levels`, samples are compared by their top bits only (16: the top 4).
std::string Compare(const Rgb& a, const Rgb& b, int levels = 0);

// Writes bytes to a file.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadFile(const std::string& path);

// Bits given as text ("0100 11011"; spaces are ignored), packed first bit
// highest, the last byte padded with 0 bits.
std::vector<uint8_t> PackBits(const std::string& bits);

// A minimal little-endian TIFF: the 8-byte header, one directory of the given
// entries (sorted by tag here) and the strip data; StripOffsets and
// StripByteCounts are added for the one strip unless `entries` has them.
struct TiffEntry {
  uint16_t tag;
  uint16_t type;  // 3 SHORT, 4 LONG
  uint32_t count;
  uint32_t value;
};
std::vector<uint8_t> MakeTiff(std::vector<TiffEntry> entries, const std::vector<uint8_t>& strip);

// The reader's plug-in, loaded once per process.
imgx::ReaderPlugin& Plugin(const std::string& reader);

// The reader's last-error number, read through its error text.
int LastErrorOf(imgx::ReaderPlugin& reader, const std::vector<std::string>& texts);

}  // namespace readers_test
