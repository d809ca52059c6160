/*
 * Turns one file into a print job. Run parses the switches, reads the file whole and opens a
 * device context, whose size and resolution then decide the layout. The content's first bytes
 * choose the route: RenderWithGhostscript makes bitmaps that ReadPbm loads and DrawPage sends,
 * while TextPages splits other content into lines for TextOut. Either way the pages are complete
 * before StartDoc, so a document that can't be rendered starts no job. From there the order is
 * StartDoc, StartPage and EndPage for each page, then EndDoc, or AbortDoc after a refused page.
 */
#include "platform/unidrv/winprint.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "platform/dos/help_words.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/printing.h"

extern char** environ;

using namespace win16;

namespace winprint {
namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] = "usage: winprint [/LANDSCAPE] [/PAPER=A4|LETTER|LEGAL] FILE\n";

std::string Upper(std::string s) {
  // toupper is undefined for negative values, so bytes above 127 must go through unsigned char.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A PBM page (P4) as a top-down one-bit DIB: colour 0 white, 1 black, so
// that the file's bits are the DIB's.
struct Page {
  int width = 0, height = 0;
  std::vector<uint8_t> rows;  // DIB rows, whole 32-bit words
};

// Returns false for a wrong magic word, a bad size or too little pixel data; the page may then be
// partly filled.
bool ReadPbm(const std::string& path, Page& page) {
  std::ifstream in(path, std::ios::binary);
  // The header's three words, with comment lines between them.
  auto word = [&]() {
    std::string w;
    int c;
    while ((c = in.get()) != EOF) {
      if (c == '#') {
        while ((c = in.get()) != EOF && c != '\n') {
        }
        continue;
      }
      // Just one blank is consumed after a word, so after the height the stream stands on the
      // first pixel byte. Skipping further blanks here would eat pixel data that happens to look
      // like them.
      if (std::isspace(c)) {
        if (!w.empty()) break;
        continue;
      }
      w += static_cast<char>(c);
    }
    return w;
  };
  const std::string magic = word(), ws = word(), hs = word();
  // Digits only, and at most five of them, so that stoi below can't throw.
  if (magic != "P4" || ws.empty() || hs.empty() || ws.size() > 5 || hs.size() > 5 ||
      ws.find_first_not_of("0123456789") != std::string::npos || hs.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int w = std::stoi(ws), h = std::stoi(hs);
  // The upper limit keeps both sizes within the int16_t that DrawPage casts them to.
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return false;
  // File rows are padded to whole bytes, DIB rows to four. A width of 2480 gives 310 bytes read
  // into a row of 312; the two left over stay zero.
  const size_t src = static_cast<size_t>((w + 7) / 8), dst = static_cast<size_t>(((w + 31) / 32) * 4);
  page.width = w;
  page.height = h;
  page.rows.assign(dst * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y)
    if (!in.read(reinterpret_cast<char*>(page.rows.data() + dst * static_cast<size_t>(y)), static_cast<std::streamsize>(src)))
      return false;
  return true;
}

// Ghostscript's pages of the document at the printer's page size; false
// with the reason in `error`.
bool RenderWithGhostscript(const std::string& file, int width, int height, int dpi, std::vector<Page>& pages,
                           std::string& error) {
  // mkdtemp writes the folder's name over the X's, so this must be a writable array.
  char pattern[] = "/tmp/winprintXXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    error = "no temporary folder";
    return false;
  }
  const std::string dir = pattern;
  // The size is in pixels at the given resolution, and fixed media keeps the document from
  // choosing its own page size.
  std::vector<std::string> args = {"gs", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dQUIET",
                                   "-r" + std::to_string(dpi),
                                   "-g" + std::to_string(width) + "x" + std::to_string(height),
                                   "-dFIXEDMEDIA", "-sDEVICE=pbmraw",
                                   "-sOutputFile=" + dir + "/page%04d.pbm", "--", file};
  std::vector<char*> argv;
  // The pointers lead into the strings of args, which must stay unchanged until the spawn.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  int status = 0;
  bool ok = ::posix_spawnp(&pid, "gs", nullptr, nullptr, argv.data(), environ) == 0;
  if (ok) {
    // A signal can interrupt the wait, which is then taken up again; otherwise status would be
    // read before the child has ended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok) error = "Ghostscript could not render the document";
  } else {
    error = "Ghostscript (gs) is not installed";
  }
  // Pages are numbered from 1 as in the output pattern, and the first missing number ends the
  // document.
  for (int n = 1; ok; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/page%04d.pbm", n);
    if (!fs::exists(dir + name)) break;
    Page page;
    if (!ReadPbm(dir + name, page)) {
      error = "Ghostscript wrote a page that cannot be read";
      ok = false;
      break;
    }
    pages.push_back(std::move(page));
  }
  std::error_code ignored;
  // Failures above also come through here, so the folder goes in every case; an error in removing
  // it doesn't change the result.
  fs::remove_all(dir, ignored);
  if (ok && pages.empty()) {
    error = "the document has no pages";
    ok = false;
  }
  return ok;
}

bool DrawPage(HDC dc, const Page& page) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = page.width;
  // A negative height marks the rows as top-down, the order in which the file holds them.
  info.bmiHeader.biHeight = -page.height;
  info.bmiHeader.biBitCount = 1;
  info.bmiHeader.biClrUsed = 2;
  info.bmiColors[0] = RGBQUAD{255, 255, 255, 0};
  info.bmiColors[1] = RGBQUAD{0, 0, 0, 0};
  return SetDIBitsToDevice(dc, 0, 0, static_cast<int16_t>(page.width), static_cast<int16_t>(page.height), 0, 0, 0,
                           static_cast<UINT>(page.height), page.rows.data(), &info, DIB_RGB_COLORS) > 0;
}

// The text's pages: lines of at most `columns` characters (longer lines
// go on on the next), `rows` to a page, a form feed ending a page.
std::vector<std::vector<std::string>> TextPages(const std::string& text, int columns, int rows) {
  std::vector<std::vector<std::string>> pages(1);
  std::string line;
  auto end_line = [&] {
    // A new page is opened only when a line needs it, so text that exactly fills a page leaves no
    // blank one behind.
    if (static_cast<int>(pages.back().size()) == rows) pages.emplace_back();
    pages.back().push_back(line);
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') continue;
    if (c == '\n') {
      end_line();
    } else if (c == '\f') {
      if (!line.empty()) end_line();
      pages.emplace_back();
    } else if (c == '\t') {
      // Adds at least one space, then fills to the next multiple of 8 or the line's end: from
      // length 3 to 8, from 8 to 16.
      do line += ' ';
      while (line.size() % 8 != 0 && static_cast<int>(line.size()) < columns);
    } else {
      line += c;
    }
    if (static_cast<int>(line.size()) >= columns) end_line();
  }
  if (!line.empty()) end_line();
  while (pages.size() > 1 && pages.back().empty()) pages.pop_back();
  // Empty pages at the end, as after a final form feed, are gone by now, but the first page stays:
  // an empty file prints one blank page.
  return pages;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::string* out) {
  bool landscape = false;
  int paper = DMPAPER_A4;
  std::string file;
  for (const std::string& a : args) {
    // The upper-case copy serves only to compare switches; the file name keeps its case.
    const std::string u = Upper(a);
    if (dos::AsksForHelp(a)) {
      *out = kUsage;
      return 0;
    }
    if (u == "/LANDSCAPE") {
      landscape = true;
    } else if (u.rfind("/PAPER=", 0) == 0) {
      const std::string p = u.substr(7);
      if (p == "A4") paper = DMPAPER_A4;
      else if (p == "LETTER") paper = DMPAPER_LETTER;
      else if (p == "LEGAL") paper = DMPAPER_LEGAL;
      else {
        *out = kUsage;
        return 2;
      }
    } else if (!a.empty() && a[0] != '-' && file.empty() && (a[0] != '/' || fs::exists(a))) {
      // A name starting with a slash is accepted only if it exists, so a mistyped switch gets the
      // usage text. A second file name gets it too.
      file = a;
    } else {
      *out = kUsage;
      return 2;
    }
  }
  if (file.empty()) {
    *out = kUsage;
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *out = "winprint: " + file + " cannot be read\n";
    return 1;
  }
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char device[64], driver[64], port[64];
  if (!GetDefaultPrinter(device, sizeof device, driver, sizeof driver, port, sizeof port)) {
    *out = "winprint: WIN.INI names no default printer ([windows] device=)\n";
    return 1;
  }
  DEVMODE dm;
  if (ExtDeviceMode(0, driver, &dm, device, port, nullptr, nullptr, DM_COPY) < 0) dm = DEVMODE{};
  // dmFields tells the driver which members count, so both bits must be set for the choices below
  // to apply.
  dm.dmFields |= DM_ORIENTATION | DM_PAPERSIZE;
  dm.dmOrientation = landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  dm.dmPaperSize = static_cast<int16_t>(paper);
  const HDC dc = CreateDC(driver, device, port, &dm);
  if (dc == 0) {
    *out = "winprint: the printer " + std::string(device) + " (" + driver + ".DRV) cannot be opened\n";
    return 1;
  }
  const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
  std::vector<Page> graphic;
  std::vector<std::vector<std::string>> text;
  const bool postscript = content.rfind("%!", 0) == 0 || content.rfind("%PDF", 0) == 0;
  if (postscript) {
    std::string error;
    if (!RenderWithGhostscript(file, width, height, dpi, graphic, error)) {
      DeleteDC(dc);
      *out = "winprint: " + file + ": " + error + "\n";
      return 1;
    }
  }
  const int char_width = dpi / 10, line_height = dpi / 6, margin = dpi / 2;
  if (!postscript)
    text = TextPages(content, std::max(1, (width - 2 * margin) / char_width),
                     std::max(1, (height - 2 * margin) / line_height));
  DOCINFO doc;
  const std::string name = fs::path(file).filename().string();
  // Only a pointer is stored, so name has to outlive the StartDoc call.
  doc.lpszDocName = name.c_str();
  int code = 0;
  if (StartDoc(dc, &doc) <= 0) {
    *out = "winprint: the printer refused the document\n";
    DeleteDC(dc);
    return 1;
  }
  const HFONT font = CreateFont(static_cast<int16_t>(line_height), static_cast<int16_t>(char_width), 0, 0, 400, 0,
                                0, 0, 0, 0, 0, 0, 0x31, "Roman 10cpi");
  const size_t pages = postscript ? graphic.size() : text.size();
  for (size_t p = 0; p < pages && code == 0; ++p) {
    StartPage(dc);
    if (postscript) {
      DrawPage(dc, graphic[p]);
    } else {
      const HFONT old = SelectFont(dc, font);
      SetBkMode(dc, TRANSPARENT);
      for (size_t l = 0; l < text[p].size(); ++l)
        TextOut(dc, static_cast<int16_t>(margin), static_cast<int16_t>(margin + static_cast<int>(l) * line_height),
                text[p][l].c_str(), static_cast<int16_t>(text[p][l].size()));
      // The old font goes back before the page ends, so that font is not selected when DeleteFont
      // is called on it.
      SelectFont(dc, old);
    }
    if (EndPage(dc) < 0) {
      *out = "winprint: the printer refused page " + std::to_string(p + 1) + "\n";
      // A nonzero code ends the loop and leads to AbortDoc instead of EndDoc.
      code = 1;
    }
  }
  if (code == 0) {
    if (EndDoc(dc) < 0) {
      *out = "winprint: the printer refused the end of the document\n";
      code = 1;
    } else {
      *out = "winprint: " + std::to_string(pages) + " page(s) of " + name + " printed on " + device + "\n";
    }
  } else {
    AbortDoc(dc);
  }
  DeleteFont(font);
  DeleteDC(dc);
  return code;
}

}  // namespace winprint
