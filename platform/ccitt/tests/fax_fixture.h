// Fax page fixtures for tests, made by the field's tools: a page of runs of
// every length drawn as PBM, turned into TIFF by netpbm and recoded by
// tiffcp, or written as Modified Huffman by libtiff itself (no tool writes
// TIFF Compression 2). Pages are one bit per dot, black 1, first dot in the
// high bit (PBM's layout).
#pragma once

#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fax_fixture {

struct Page {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, black 1
  int row_bytes() const { return (width + 7) / 8; }
  const uint8_t* row(int y) const { return bits.data() + static_cast<size_t>(y) * row_bytes(); }
  bool operator==(const Page&) const = default;
};

inline std::string TempDir(const char* tag) {
  std::string t = std::string("/tmp/") + tag + "-XXXXXX";
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back('\0');
  return mkdtemp(buf.data());
}

inline void RemoveTree(const std::string& dir) {
  if (dir.rfind("/tmp/", 0) == 0) (void)!std::system(("rm -rf '" + dir + "'").c_str());
}

inline int Run(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()); }

inline std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Runs of every kind: short, the make-up lengths, the extended ones, a row
// all white and one all black, text-like speckle.
inline Page MakePage(int width, int height, unsigned seed = 7) {
  Page p;
  p.width = width;
  p.height = height;
  p.bits.assign(static_cast<size_t>(p.row_bytes()) * height, 0);
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y) {
    uint8_t* r = p.bits.data() + static_cast<size_t>(y) * p.row_bytes();
    auto set = [&](int x) { r[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); };
    if (y % 17 == 3) continue;  // white row
    if (y % 23 == 5) {
      for (int x = 0; x < width; ++x) set(x);
      continue;
    }
    int x = 0;
    bool black = (y % 3) == 0;
    const int scale = (y % 5 == 0) ? 900 : (y % 2 ? 9 : 70);
    while (x < width) {
      const int run = 1 + static_cast<int>(rng() % static_cast<unsigned>(scale));
      if (black) {
        for (int i = x; i < x + run && i < width; ++i) set(i);
      }
      x += run;
      black = !black;
    }
  }
  return p;
}

inline void WritePbm(const Page& p, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << p.width << " " << p.height << "\n";
  out.write(reinterpret_cast<const char*>(p.bits.data()), static_cast<std::streamsize>(p.bits.size()));
}

inline bool ReadPnm(const std::string& data, Page& p) {
  std::istringstream in(data);
  std::string magic;
  in >> magic >> p.width >> p.height;
  in.get();
  if (magic != "P4" || p.width <= 0 || p.height <= 0) return false;
  p.bits.assign(static_cast<size_t>(p.row_bytes()) * p.height, 0);
  in.read(reinterpret_cast<char*>(p.bits.data()), static_cast<std::streamsize>(p.bits.size()));
  return static_cast<size_t>(in.gcount()) == p.bits.size();
}

// A TIFF page as tifftopnm reads it (page `index` of the file).
inline bool DecodeWithLibtiff(const std::string& tiff, Page& p) {
  return ReadPnm(Output("tifftopnm -byrow '" + tiff + "' 2>/dev/null"), p);
}

// A TIFF page as ImageMagick reads it.
inline bool DecodeWithMagick(const std::string& tiff, int page, Page& p) {
  return ReadPnm(Output("convert '" + tiff + "[" + std::to_string(page) + "]' pbm:- 2>/dev/null"), p);
}

// A min-is-white uncompressed TIFF of the page by netpbm, recoded by tiffcp
// with `coding` ("g3:1d", "g3:2d:fill", "g4", ...), all rows in one strip
// unless `rows_per_strip`; `lsb` writes FillOrder 2.
inline bool MakeTiff(const Page& p, const std::string& dir, const std::string& name, const std::string& coding,
                     bool lsb = false, int rows_per_strip = 0, int resolution = 0) {
  const std::string pbm = dir + "/" + name + ".pbm";
  WritePbm(p, pbm);
  std::string res = resolution ? " -xresolution " + std::to_string(resolution) + " -yresolution " +
                                     std::to_string(resolution / 2) : "";
  const std::string raw = dir + "/" + name + ".raw.tif";
  if (Run("pamtotiff -miniswhite" + res + " '" + pbm + "' > '" + raw + "'") != 0) return false;
  const std::string rows = " -r " + std::to_string(rows_per_strip ? rows_per_strip : p.height);
  return Run("tiffcp -c " + coding + rows + (lsb ? " -f lsb2msb" : "") + " '" + raw + "' '" + dir + "/" + name +
             "'") == 0;
}

// A Modified Huffman TIFF (Compression 2) of the page written by libtiff.
inline bool MakeMhTiff(const Page& p, const std::string& path, bool lsb = false) {
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, lsb ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, p.height);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 204.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 196.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<uint8_t> row(static_cast<size_t>(p.row_bytes()));
  bool ok = true;
  for (int y = 0; y < p.height && ok; ++y) {
    row.assign(p.row(y), p.row(y) + p.row_bytes());
    ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}

// The coded bytes of strip 0 of a TIFF file, as stored (fill order untouched).
inline std::vector<uint8_t> RawStrip(const std::string& path) {
  std::vector<uint8_t> out;
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return out;
  const tmsize_t size = TIFFRawStripSize(t, 0);
  if (size > 0) {
    out.resize(static_cast<size_t>(size));
    if (TIFFReadRawStrip(t, 0, out.data(), size) != size) out.clear();
  }
  TIFFClose(t);
  return out;
}

}  // namespace fax_fixture
