// Helpers of the faxnet and CAS tests: temporary folders, the field's tools.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/faxnet/bitmap.h"

namespace faxnet_test {

inline std::string MakeTempDir(const char* tag) {
  std::string t = std::string("/tmp/") + tag + "-XXXXXX";
  std::vector<char> buf(t.begin(), t.end());
  buf.push_back('\0');
  return mkdtemp(buf.data());
}

inline void RemoveTree(const std::string& dir) {
  if (dir.rfind("/tmp/", 0) == 0) (void)!system(("rm -rf '" + dir + "'").c_str());
}

// Runs a shell command of the test's own making; answers its standard output.
inline std::string RunTool(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc;
  return out;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// netpbm's decoding of a PCX file as a bitmap (black where the pixel is dark).
inline bool DecodeWithNetpbm(const std::string& pcx_path, faxnet::Bitmap& out) {
  const std::string ppm = RunTool("pcxtoppm '" + pcx_path + "' 2>/dev/null");
  std::istringstream in(ppm);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (magic != "P6" || w <= 0 || h <= 0 || max != 255) return false;
  out = faxnet::Bitmap(w, h);
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
  if (in.gcount() != static_cast<std::streamsize>(px.size())) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[(static_cast<size_t>(y) * w + x) * 3] < 128) out.Set(x, y);
  return true;
}

// Splits a DCX file into PCX files dir/page1.pcx ... with a script of its
// own (the offset table read by Python), so our reader is not the judge.
inline int SplitDcxWithPython(const std::string& dcx, const std::string& dir) {
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "assert struct.unpack_from('<I',d,0)[0]==0x3ADE68B1\n"
      "offs=[]\n"
      "i=4\n"
      "while True:\n"
      "  v=struct.unpack_from('<I',d,i)[0]; i+=4\n"
      "  if v==0: break\n"
      "  offs.append(v)\n"
      "ends=offs[1:]+[len(d)]\n"
      "for n,(a,b) in enumerate(zip(offs,ends)):\n"
      "  open('%s/page%d.pcx'%(sys.argv[2],n+1),'wb').write(d[a:b])\n"
      "print(len(offs))\n";
  std::ofstream(dir + "/split.py") << script;
  return std::atoi(RunTool("python3 '" + dir + "/split.py' '" + dcx + "' '" + dir + "'").c_str());
}

inline bool SameBits(const faxnet::Bitmap& a, const faxnet::Bitmap& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.Get(x, y) != b.Get(x, y)) return false;
  return true;
}

}  // namespace faxnet_test
