// What the drawing tests share: shell commands for the oracles, pictures as
// rows of '0'/'1' (1 = black, PBM's meaning) and a memory canvas.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win16/gdi.h"

namespace picture {

inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The rows of a plain PBM (P1), or an empty list when it is not one.
inline std::vector<std::string> Rows(const std::string& pbm) {
  std::vector<std::string> rows;
  if (pbm.compare(0, 2, "P1") != 0) return rows;
  size_t at = 2;
  int numbers[2] = {0, 0};
  for (int& n : numbers) {
    while (at < pbm.size() && (pbm[at] < '0' || pbm[at] > '9')) {
      if (pbm[at] == '#') at = pbm.find('\n', at);
      ++at;
    }
    while (at < pbm.size() && pbm[at] >= '0' && pbm[at] <= '9') n = n * 10 + (pbm[at++] - '0');
  }
  std::string pixels;
  for (; at < pbm.size(); ++at)
    if (pbm[at] == '0' || pbm[at] == '1') pixels += pbm[at];
  if (numbers[0] <= 0 || pixels.size() != static_cast<size_t>(numbers[0]) * numbers[1]) return rows;
  for (int y = 0; y < numbers[1]; ++y) rows.push_back(pixels.substr(static_cast<size_t>(y) * numbers[0], numbers[0]));
  return rows;
}

// Black pixels of `a` with no black pixel of `b` within `radius` (a
// (2r+1)-square neighbourhood); a size mismatch counts every pixel.
inline int Unmatched(const std::vector<std::string>& a, const std::vector<std::string>& b,
                     int radius) {
  if (a.size() != b.size() || a.empty() || a[0].size() != b[0].size()) return 1 << 30;
  const int h = static_cast<int>(a.size()), w = static_cast<int>(a[0].size());
  int misses = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (a[y][x] != '1') continue;
      bool found = false;
      for (int dy = -radius; dy <= radius && !found; ++dy)
        for (int dx = -radius; dx <= radius && !found; ++dx) {
          const int yy = y + dy, xx = x + dx;
          found = yy >= 0 && xx >= 0 && yy < h && xx < w && b[yy][xx] == '1';
        }
      misses += !found;
    }
  return misses;
}

inline int Ink(const std::vector<std::string>& rows) {
  int n = 0;
  for (const std::string& r : rows)
    for (char c : r) n += c == '1';
  return n;
}

// A temporary directory, removed with its files.
struct TempDir {
  TempDir() {
    char name[] = "/tmp/gdi-test-XXXXXX";
    if (mkdtemp(name) != nullptr) path = name;
  }
  ~TempDir() {
    if (!path.empty()) Shell("rm -rf '" + path + "'");
  }
  void Write(const std::string& name, const std::string& bytes) const {
    if (FILE* f = fopen((path + "/" + name).c_str(), "wb")) {
      fwrite(bytes.data(), 1, bytes.size(), f);
      fclose(f);
    }
  }
  std::string path;
};

// A memory context with a bitmap of its own (one bit, or colour).
struct Canvas {
  Canvas(int16_t w, int16_t h, int bits = 1) {
    dc = win16::CreateCompatibleDC(0);
    bitmap = win16::CreateBitmap(w, h, 1, static_cast<uint8_t>(bits), nullptr);
    old = win16::SelectObject(dc, bitmap);
    if (bits != 1) win16::PatBlt(dc, 0, 0, w, h, win16::WHITENESS);
  }
  ~Canvas() {
    win16::SelectObject(dc, old);
    win16::DeleteObject(bitmap);
    win16::DeleteDC(dc);
  }
  std::vector<std::string> Rows() const { return picture::Rows(win16::BitmapToPbm(bitmap)); }
  win16::HDC dc;
  win16::HBITMAP bitmap;
  win16::HGDIOBJ old;
};

}  // namespace picture
