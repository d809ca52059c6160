#include "platform/gammafax/board.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "platform/dos/dos_env.h"
#include "platform/dos/drives.h"
#include "platform/faxnet/fax_tiff.h"
#include "platform/faxnet/pcx.h"
#include "platform/faxnet/text_pages.h"
#include "platform/imgkit/imgkit.h"

namespace gammafax {

namespace fs = std::filesystem;

uint16_t Get16(const Record& r, size_t offset) { return static_cast<uint16_t>(r[offset] | (r[offset + 1] << 8)); }

void Put16(Record& r, size_t offset, uint16_t value) {
  r[offset] = static_cast<uint8_t>(value);
  r[offset + 1] = static_cast<uint8_t>(value >> 8);
}

std::string GetText(const Record& r, size_t offset, size_t width) {
  std::string s;
  for (size_t i = offset; i < offset + width && i < r.size() && r[i] != 0; ++i) s += static_cast<char>(r[i]);
  return s;
}

void PutText(Record& r, size_t offset, size_t width, std::string_view text) {
  std::memset(r.data() + offset, 0, width);
  std::memcpy(r.data() + offset, text.data(), std::min(text.size(), width - 1));
}

std::string HostPath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::string(path);
  return dos::HostPathOf(path);
}

std::string DosPath(const std::string& host) {
  const std::string d = dos::DosPathOfHost(host);
  return d.empty() ? host : d;
}

std::string HostBoardDirectory() {
  const std::string gfax = dos::GetEnv("GFAX");
  if (gfax.empty()) return std::string();
  std::string host = HostPath(gfax);
  if (host.empty()) return host;
  if (host.back() != '/') host += '/';
  return host;
}

bool ReadRecord(const std::string& host_path, Record& r) {
  std::ifstream in(host_path, std::ios::binary);
  if (!in) return false;
  r.fill(0);
  in.read(reinterpret_cast<char*>(r.data()), kRecordSize);
  return in.gcount() == static_cast<std::streamsize>(kRecordSize);
}

bool WriteRecordAtomically(const std::string& host_path, const Record& r) {
  const std::string temporary = host_path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(r.data()), kRecordSize);
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temporary, host_path, ec);
  return !ec;
}

std::vector<std::string> Entries(const std::string& board, const char* folder) {
  std::vector<std::pair<uint32_t, std::string>> found;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(board + "BOARD/" + folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() < 5 || name.find(".new") != std::string::npos) continue;
    found.emplace_back(static_cast<uint32_t>(std::strtoul(name.c_str(), nullptr, 10)), e.path().string());
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

uint32_t NextNumber(const std::string& board) {
  fs::create_directories(board + "BOARD");
  const std::string path = board + "BOARD/NEXT";
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  ::flock(fd, LOCK_EX);
  char buf[16] = {};
  const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  uint32_t next = n > 0 ? static_cast<uint32_t>(std::strtoul(buf, nullptr, 10)) : 0;
  ++next;
  if (next > 9999) next = 1;
  const int len = std::snprintf(buf, sizeof buf, "%u\n", next);
  if (::pwrite(fd, buf, static_cast<size_t>(len), 0) != len) next = 0;
  if (::ftruncate(fd, len) != 0) next = 0;
  ::flock(fd, LOCK_UN);
  ::close(fd);
  return next;
}

std::string StopRequestPath(const std::string& board, const std::string& running_entry) {
  return board + "BOARD/STOP/" + fs::path(running_entry).filename().string();
}

std::string EntryPath(const std::string& board, const char* folder, uint32_t n, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%08u.%s", n, extension);
  fs::create_directories(board + "BOARD/" + folder);
  return board + "BOARD/" + folder + "/" + name;
}

bool EachTiffPage(const std::string& host_path, const std::function<void(faxnet::Bitmap&)>& take) {
  std::vector<uint8_t> structure(imgkit::StructureSize() + 64), work(4096), line(8192);
  faxnet::Bitmap b;  // each page in turn, in the same memory
  for (int page = 0;; ++page) {
    imgkit::Image* im = imgkit::MakeImage(structure.data(), static_cast<uint32_t>(structure.size()), work.data(),
                                          static_cast<uint32_t>(work.size()));
    if (im == nullptr) return false;
    if (imgkit::OpenFile(im, host_path) != imgkit::kOk || imgkit::OpenPage(im, page) != imgkit::kOk) {
      imgkit::Close(im);
      return page > 0;
    }
    uint16_t bytes = 0, dpi_y = 0;
    imgkit::GetAttribute(im, imgkit::kAttrLineBytes, 1, &bytes);
    imgkit::GetAttribute(im, imgkit::kAttrYResolution, 1, &dpi_y);
    // The rows one after another, bytes long each, then the page.
    b.width = 8 * bytes;
    b.stride = bytes;
    b.height = 0;
    b.dpi_x = 200;
    b.dpi_y = dpi_y != 0 && dpi_y < 150 ? 100 : 200;
    b.bits.clear();
    for (;;) {
      uint16_t length = 0;
      const int16_t r = imgkit::ReadLine(im, line.data(), static_cast<uint16_t>(line.size()), &length);
      if (r == imgkit::kEndOfPage) break;
      const size_t at = b.bits.size();
      b.bits.resize(at + bytes, 0);
      std::memcpy(b.bits.data() + at, line.data(), std::min<size_t>(length, bytes));
      ++b.height;
    }
    imgkit::Close(im);
    if (b.width == faxnet::kPageWidth) {
      take(b);
    } else {
      faxnet::Bitmap fitted = faxnet::FitWidth(b);
      take(fitted);
    }
  }
}

bool IsTiffFile(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  char head[4] = {};
  in.read(head, sizeof head);
  return in.gcount() == 4 && ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M'));
}

namespace {

bool ReadTiffPages(const std::string& host_path, std::vector<faxnet::Bitmap>& pages) {
  return EachTiffPage(host_path, [&](faxnet::Bitmap& page) { pages.push_back(page); });
}

}  // namespace

bool LoadPages(const std::string& host_path, std::vector<faxnet::Bitmap>& pages, std::string* error) {
  // A TIFF file is read by the image kit; any other is read whole here.
  if (IsTiffFile(host_path)) {
    if (ReadTiffPages(host_path, pages)) return true;
    if (error) *error = "unreadable TIFF " + host_path;
    return false;
  }
  std::ifstream in(host_path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot open " + host_path;
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0);
  std::vector<uint8_t> data(size > 0 ? static_cast<size_t>(size) : 0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  if (faxnet::IsDcx(data)) {
    std::vector<faxnet::ByteView> parts;
    if (!faxnet::SplitDcx(data, parts)) return false;
    for (const auto& p : parts) {
      faxnet::Bitmap b;
      if (!faxnet::DecodePcx(p, b)) return false;
      pages.push_back(b);
    }
    return !pages.empty();
  }
  if (data.size() > faxnet::kPcxHeaderSize && data[0] == 0x0A) {
    faxnet::Bitmap b;
    if (faxnet::DecodePcx(data, b)) {
      pages.push_back(b);
      return true;
    }
  }
  const std::string text(data.begin(), data.end());
  pages = faxnet::RenderText(text, true);
  return !pages.empty();
}

namespace {

// The file's bytes written under a temporary name and renamed into place.
bool WriteWhole(const std::string& host_path, const std::vector<uint8_t>& file) {
  const std::string temporary = host_path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    out.flush();
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(temporary, host_path, ec);
  return !ec;
}

}  // namespace

bool WriteFaxTiff(const std::string& host_path, const std::vector<faxnet::Bitmap>& pages, int compression) {
  if (pages.empty()) return false;
  faxnet::FaxTiffOptions options;
  options.compression = compression == 4 ? 4 : 3;
  return WriteWhole(host_path, faxnet::EncodeFaxTiff(pages, options));
}

void FaxTiffWriter::AddPage(faxnet::Bitmap& page) {
  faxnet::FaxTiffOptions options;
  options.compression = compression_ == 4 ? 4 : 3;
  // The page is lent to the one-page list the encoder takes, and given back.
  std::swap(one_[0], page);
  if (file_.empty()) file_ = faxnet::EncodeFaxTiff(one_, options);
  else faxnet::AppendFaxTiff(file_, one_, options);
  std::swap(one_[0], page);
}

bool FaxTiffWriter::Save(const std::string& host_path) const { return !file_.empty() && WriteWhole(host_path, file_); }

}  // namespace gammafax
