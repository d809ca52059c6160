/*
 * Turns one-bit bitmaps into fax pages and writes them as TIFF or DCX files that appear under
 * their names only when complete. Open makes a temporary file beside the target, AddRows gathers
 * rows in memory, and Close encodes the page, writes it and renames the file into place. A set of
 * written paths, shared by the whole process under a mutex, lets Close choose between a new file
 * and one more page. ReadDibHeader yields the layout AddRows needs, and WritePage runs the
 * sequence for a page already in memory.
 */
#include "platform/imgx/image_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include "platform/dos/drives.h"
#include "platform/faxnet/fax_tiff.h"
#include "platform/faxnet/pcx.h"

namespace imgx {
namespace {

// The casts to unsigned char are needed here and in Upper: isspace and toupper are undefined for
// the negative values a plain char above 7Fh can have.
std::string Trim(const std::string& s) {
  size_t a = 0, z = s.size();
  while (a < z && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (z > a && std::isspace(static_cast<unsigned char>(s[z - 1]))) --z;
  return s.substr(a, z - a);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

uint32_t Le32(const uint8_t* p) {
  // The top byte is cast before its shift, because as an int it would reach the sign bit.
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Written {
  std::mutex mutex;
  std::set<std::string> paths;  // host paths this process has written
};
// Built on first use and shared by every PageFile; take the mutex before touching paths.
Written& WrittenPaths() {
  static Written w;
  return w;
}

bool ReadWhole(const std::string& host, std::vector<uint8_t>& data) {
  std::ifstream in(host, std::ios::binary);
  if (!in) return false;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The pages of an existing DCX file, for adding one.
bool ExistingPages(const std::string& host, std::vector<faxnet::Bytes>& pcx_pages, std::string* error) {
  std::vector<uint8_t> data;
  if (!ReadWhole(host, data)) return true;  // no file: nothing to add to
  std::vector<faxnet::ByteView> parts;
  if (!faxnet::SplitDcx(data, parts)) {
    if (error) *error = "the file is not a DCX file";
    return false;
  }
  // Copied out, because data ends with this function.
  for (const auto& p : parts) pcx_pages.emplace_back(p.begin(), p.end());
  return true;
}

}  // namespace

// Takes NAME=VALUE lines ended by carriage returns; a line feed after one is trimmed off the next
// line. Options start from their defaults, and the first line not known stops the parse with the
// earlier ones already applied.
bool ParseWriteOptions(const std::string& text, WriteOptions& options, std::string* error) {
  options = WriteOptions{};
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) {
      if (error) *error = "option without a value: " + line;
      return false;
    }
    const std::string key = Upper(Trim(line.substr(0, eq)));
    const std::string value = Upper(Trim(line.substr(eq + 1)));
    if (key == "EXTENSION" && (value == "DCX" || value == "TIF" || value == "TIFF")) {
      options.dcx = value == "DCX";
    } else if (key == "COMPRESS" && value == "ON") {
    } else if (key == "TIFF_COMPRESS" && (value == "GROUP3" || value == "GROUP4")) {
      options.compression = value == "GROUP4" ? 4 : 3;
    } else if (key == "TIFF_ROWSPERSTRIP" && !value.empty() && value.size() <= 5 &&
               value.find_first_not_of("0123456789") == std::string::npos && std::stoi(value) > 0) {
      // At most five digits get here, so stoi cannot overflow.
      options.rows_per_strip = std::stoi(value);
    } else if (key == "OVERWRITE" && (value == "ON" || value == "OFF")) {
      options.overwrite = value == "ON";
    } else {
      if (error) *error = "option not known: " + line;
      return false;
    }
  }
  return true;
}

// Needs 48 bytes: the 40-byte header and two colours of 4 bytes. layout is filled only after the
// checks have passed.
bool ReadDibHeader(const uint8_t* header, size_t size, DibLayout& layout, std::string* error) {
  auto fail = [&](const char* why) {
    if (error) *error = why;
    return false;
  };
  if (header == nullptr || size < 48) return fail("the bitmap header is short");
  const uint32_t header_size = Le32(header);
  const auto width = static_cast<int32_t>(Le32(header + 4));
  const auto height = static_cast<int32_t>(Le32(header + 8));
  if (header_size != 40) return fail("the bitmap header is not a device-independent bitmap's");
  if (Le16(header + 12) != 1 || Le16(header + 14) != 1) return fail("the bitmap is not one bit deep");
  if (Le32(header + 16) != 0) return fail("the bitmap is compressed");
  if (width <= 0 || width > 32767 || height == 0 || height < -32767 || height > 32767)
    return fail("the bitmap's size is out of range");
  const uint32_t colours = Le32(header + 32);
  if (colours > 2) return fail("the bitmap has more than two colours");
  // Bright means that the three parts add up to more than 384: white gives 765, black 0.
  auto bright = [&](int i) {
    const uint8_t* c = header + 40 + i * 4;
    return c[0] + c[1] + c[2] > 3 * 128;
  };
  if (bright(0) == bright(1)) return fail("the bitmap's two colours are alike");
  layout.width = width;
  layout.height = height < 0 ? -height : height;
  layout.top_down = height < 0;
  // Rows fill whole 32-bit words: 1728 dots take 216 bytes, 1729 take 220.
  layout.stride = ((width + 31) / 32) * 4;
  // Dots per metre to dots per inch, rounded: 7874 * 254 + 5000 = 2004996 gives 200. A header that
  // states 0 is taken as 200 too.
  auto dpi = [](uint32_t ppm) { return ppm == 0 ? 200 : static_cast<int>((ppm * 254 + 5000) / 10000); };
  layout.dpi_x = dpi(Le32(header + 24));
  layout.dpi_y = dpi(Le32(header + 28));
  layout.one_is_white = bright(1);
  layout.header_size = 48;
  return true;
}

// Rows are taken in the order given, the first as the top of the page; top_down is not consulted.
// Pages have black as 1, so the bits are inverted when colour 1 is white, and the padding is
// cleared after that, as inverting can set it.
faxnet::Bitmap PageFromRows(const DibLayout& layout, const uint8_t* rows, int count) {
  faxnet::Bitmap page(layout.width, count, layout.dpi_y);
  page.dpi_x = layout.dpi_x;
  const int bytes = page.stride;
  for (int y = 0; y < count; ++y) {
    const uint8_t* src = rows + static_cast<size_t>(y) * layout.stride;
    uint8_t* dst = page.Row(y);
    for (int i = 0; i < bytes; ++i) dst[i] = layout.one_is_white ? static_cast<uint8_t>(~src[i]) : src[i];
    if (layout.width % 8) dst[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - layout.width % 8));
  }
  return page;
}

PageFile::~PageFile() { Discard(); }

// Drops an unfinished file and leaves the target as it was. Once Close has given up the
// descriptor, this does nothing.
void PageFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temporary_.c_str());
  }
  fd_ = -1;
}

bool PageFile::Open(const std::string& dos_path, const WriteOptions& options, std::string* error) {
  Discard();
  dos_path_ = dos_path;
  options_ = options;
  page_ = faxnet::Bitmap();
  has_rows_ = false;
  host_ = dos::HostPathOf(dos_path);
  if (host_.empty()) {
    if (error) *error = "the path cannot be reached";
    return false;
  }
  // rename asks for no write permission on the file it replaces, so a read-only target has to be
  // caught here.
  if (::access(host_.c_str(), F_OK) == 0 && ::access(host_.c_str(), W_OK) != 0) {
    if (error) *error = "the file is read-only";
    return false;
  }
  // In the target's own directory the temporary file is on the same file system, which rename
  // needs.
  const std::string directory = std::filesystem::path(host_).parent_path().string();
  std::string pattern = directory + "/imgxXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkstemp(name.data());
  if (fd_ < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  temporary_ = name.data();
  return true;
}

// The first rows set the page's width and resolution; later rows of another width are dropped.
// Equal widths give equal strides, so the bits can simply be joined.
void PageFile::AddRows(const DibLayout& layout, const uint8_t* rows, int count) {
  if (fd_ < 0 || rows == nullptr || count <= 0) return;
  const faxnet::Bitmap more = PageFromRows(layout, rows, count);
  if (!has_rows_) {
    page_ = more;
    has_rows_ = true;
    return;
  }
  if (more.width != page_.width) return;
  page_.bits.insert(page_.bits.end(), more.bits.begin(), more.bits.end());
  page_.height += more.height;
}

bool PageFile::Close(std::string* error) {
  if (fd_ < 0) {
    if (error) *error = "the image is not open";
    return false;
  }
  if (!has_rows_) page_ = faxnet::Bitmap(faxnet::kPageWidth, 0);
  Written& w = WrittenPaths();
  // Held until the path is recorded, so that of two threads closing the same path the second sees
  // the first one's page.
  std::lock_guard<std::mutex> lock(w.mutex);
  // With overwrite on, the first write of a path in this process makes a new file and later ones
  // add pages to it. With it off, each write makes a new file.
  const bool add = options_.overwrite && w.paths.count(host_) != 0;
  std::vector<uint8_t> bytes;
  if (options_.dcx) {
    std::vector<faxnet::Bytes> pcx_pages;
    if (add && !ExistingPages(host_, pcx_pages, error)) {
      Discard();
      return false;
    }
    if (pcx_pages.size() >= faxnet::kDcxMaxPages) {
      if (error) *error = "the DCX file holds the most pages it can";
      Discard();
      return false;
    }
    pcx_pages.push_back(faxnet::EncodePcx(page_));
    bytes = faxnet::EncodeDcx(pcx_pages);
  } else {
    faxnet::FaxTiffOptions tiff;
    tiff.compression = options_.compression;
    tiff.rows_per_strip = options_.rows_per_strip;
    if (add && ReadWhole(host_, bytes)) {
      if (!faxnet::AppendFaxTiff(bytes, {page_}, tiff)) {
        if (error) *error = "the file is not a TIFF file";
        Discard();
        return false;
      }
    } else {
      bytes = faxnet::EncodeFaxTiff({page_}, tiff);
    }
  }
  size_t done = 0;
  while (done < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from done.
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      if (error) *error = n < 0 && errno != ENOSPC ? std::strerror(errno) : "the disk is full";
      Discard();
      return false;
    }
    done += static_cast<size_t>(n);
  }
  ::fchmod(fd_, 0644);
  // Synced before the rename, so that the name does not come to stand for contents still on their
  // way to the disk.
  const bool synced = ::fsync(fd_) == 0;
  const int fd = fd_;
  // Given up before the close, so Discard will not close it again; a failure below therefore
  // unlinks the temporary file itself. close comes first in the test so that it runs even when the
  // sync failed.
  fd_ = -1;
  if (::close(fd) != 0 || !synced || ::rename(temporary_.c_str(), host_.c_str()) != 0) {
    if (error) *error = errno == ENOSPC ? "the disk is full" : std::strerror(errno);
    ::unlink(temporary_.c_str());
    return false;
  }
  w.paths.insert(host_);
  return true;
}

bool WritePage(const std::string& dos_path, const faxnet::Bitmap& page, const WriteOptions& options,
               std::string* error) {
  PageFile file;
  if (!file.Open(dos_path, options, error)) return false;
  DibLayout layout;
  layout.width = page.width;
  layout.stride = page.stride;
  layout.dpi_x = page.dpi_x;
  layout.dpi_y = page.dpi_y;
  // The page's bits already have black as 1 and are copied unchanged.
  layout.one_is_white = false;
  file.AddRows(layout, page.bits.data(), page.height);
  return file.Close(error);
}

// After this the next write of a path makes a new file again, even with overwrite on.
void ForgetWrittenPaths() {
  Written& w = WrittenPaths();
  std::lock_guard<std::mutex> lock(w.mutex);
  w.paths.clear();
}

}  // namespace imgx
