#include "readers/tests/test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace readers_test {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/readers-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int Shell(const std::string& command, const std::string& dir) {
  // ImageMagick's worker threads, many test processes at once, crawl.
  setenv("MAGICK_THREAD_LIMIT", "1", 1);
  setenv("OMP_NUM_THREADS", "1", 1);
  const std::string line = dir.empty() ? command : "cd '" + dir + "' && " + command;
  const int status = std::system(line.c_str());
  if (status == -1 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string BinDir() {
  const char* bin = std::getenv("VELMIRA_BIN");
  return bin != nullptr && *bin != '\0' ? bin : VELMIRA_BIN;
}

std::string PluginPath(const std::string& reader) { return BinDir() + "/../lib/" + reader + ".so"; }

std::string ImgxRead() { return BinDir() + "/imgx-read"; }

namespace {

// Netpbm header tokens: skips white space and comments.
bool Token(std::istream& in, long& value) {
  int c = in.get();
  for (;;) {
    if (c == '#') {
      while (c != '\n' && c != EOF) c = in.get();
    } else if (std::isspace(c)) {
      c = in.get();
    } else {
      break;
    }
  }
  if (!std::isdigit(c)) return false;
  value = 0;
  while (std::isdigit(c)) {
    value = value * 10 + (c - '0');
    c = in.get();
  }
  return true;  // the one white space character after the token is consumed
}

}  // namespace

bool ReadPnm(const std::string& path, Rgb& image) {
  std::ifstream in(path, std::ios::binary);
  char magic[2];
  if (!in.read(magic, 2) || magic[0] != 'P' || magic[1] < '1' || magic[1] > '6') return false;
  const int kind = magic[1] - '0';
  long width, height, maxval = 1;
  if (!Token(in, width) || !Token(in, height)) return false;
  if (kind != 1 && kind != 4 && !Token(in, maxval)) return false;
  if (width <= 0 || height <= 0 || maxval <= 0 || maxval > 65535) return false;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.assign(3 * static_cast<size_t>(width) * height, 0);
  const int channels = (kind == 3 || kind == 6) ? 3 : 1;
  auto scale = [&](long v) { return static_cast<uint8_t>((v * 255 + maxval / 2) / maxval); };
  for (long y = 0; y < height; ++y) {
    std::vector<uint8_t> packed;
    if (kind == 4) {
      packed.resize((width + 7) / 8);
      if (!in.read(reinterpret_cast<char*>(packed.data()), static_cast<std::streamsize>(packed.size()))) return false;
    }
    for (long x = 0; x < width; ++x) {
      uint8_t* p = &image.pixels[3 * (y * width + x)];
      for (int ch = 0; ch < channels; ++ch) {
        long v = 0;
        if (kind == 4) {
          v = (packed[x / 8] >> (7 - x % 8)) & 1;
        } else if (kind <= 3) {
          if (!Token(in, v)) return false;
        } else {
          const int bytes = maxval > 255 ? 2 : 1;
          for (int b = 0; b < bytes; ++b) v = (v << 8) | static_cast<uint8_t>(in.get());
          if (!in) return false;
        }
        uint8_t sample;
        if (kind == 1 || kind == 4) sample = v ? 0 : 255;  // 1 is black
        else sample = scale(v);
        if (channels == 1) p[0] = p[1] = p[2] = sample;
        else p[ch] = sample;
      }
    }
  }
  return true;
}

std::string Compare(const Rgb& a, const Rgb& b, int levels) {
  if (a.width != b.width || a.height != b.height) {
    return "sizes differ: " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
           std::to_string(b.width) + "x" + std::to_string(b.height);
  }
  auto cut = [&](uint8_t v) { return levels == 0 ? v : v * levels / 256; };
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    if (cut(a.pixels[i]) != cut(b.pixels[i])) {
      const size_t dot = i / 3;
      std::ostringstream s;
      s << "dot (" << dot % a.width << ", " << dot / a.width << ") channel " << i % 3 << ": "
        << int{a.pixels[i]} << " and " << int{b.pixels[i]};
      return s.str();
    }
  }
  return "";
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> PackBits(const std::string& bits) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : bits) {
    if (c != '0' && c != '1') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (n % 8));
    ++n;
  }
  return out;
}

std::vector<uint8_t> MakeTiff(std::vector<TiffEntry> entries, const std::vector<uint8_t>& strip) {
  auto has = [&](uint16_t tag) {
    return std::any_of(entries.begin(), entries.end(), [&](const TiffEntry& e) { return e.tag == tag; });
  };
  const uint32_t strip_at = 8;
  if (!has(273)) entries.push_back({273, 4, 1, strip_at});
  if (!has(279)) entries.push_back({279, 4, 1, static_cast<uint32_t>(strip.size())});
  std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
  std::vector<uint8_t> out(8 + strip.size(), 0);
  out[0] = out[1] = 'I';
  out[2] = 42;
  std::copy(strip.begin(), strip.end(), out.begin() + 8);
  if (out.size() % 2) out.push_back(0);
  const uint32_t ifd = static_cast<uint32_t>(out.size());
  out[4] = static_cast<uint8_t>(ifd);
  out[5] = static_cast<uint8_t>(ifd >> 8);
  out[6] = static_cast<uint8_t>(ifd >> 16);
  out[7] = static_cast<uint8_t>(ifd >> 24);
  auto put16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(static_cast<uint32_t>(entries.size()));
  for (const TiffEntry& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(e.count);
    if (e.type == 3 && e.count == 1) {
      put16(e.value);
      put16(0);
    } else {
      put32(e.value);
    }
  }
  put32(0);
  return out;
}

imgx::ReaderPlugin& Plugin(const std::string& reader) {
  static std::map<std::string, std::unique_ptr<imgx::ReaderPlugin>> loaded;
  auto& slot = loaded[reader];
  if (!slot) {
    slot = std::make_unique<imgx::ReaderPlugin>();
    std::string error;
    if (!slot->Load(PluginPath(reader), error)) throw std::runtime_error(reader + ": " + error);
  }
  return *slot;
}

int LastErrorOf(imgx::ReaderPlugin& reader, const std::vector<std::string>& texts) {
  const std::string text = reader.ErrorText();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!texts[i].empty() && texts[i] == text) return static_cast<int>(i + 1);
  }
  return text.empty() ? 0 : -1;
}

}  // namespace readers_test
