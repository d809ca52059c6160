// A temporary directory for each viewer test, fax pages drawn by ImageMagick,
// the viewers run headless as their own processes, and their frame dumps
// compared with what ImageMagick and netpbm make of the pages.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class ViewerTest : public ::testing::Test {
 public:
  static std::string Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pagepeek_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Runs a shell command in the directory; answers its exit code.
  int Shell(const std::string& command) const {
    const int status = std::system(("cd " + dir_ + " && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  static void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Page A: 1728 x 2200 with marks near every edge; page B: 1728 x 1144.
  void DrawPages() {
    ASSERT_EQ(Shell("convert -size 1728x2200 xc:white -fill black -draw 'rectangle 100,100 600,300' "
                    "-draw 'rectangle 1500,50 1700,120' -draw 'circle 900,900 1000,1000' "
                    "-draw 'rectangle 1200,1900 1650,2150' -draw 'line 0,0 1727,2199' "
                    "-pointsize 60 -draw \"text 200,500 'Page one'\" a.pbm"), 0);
    ASSERT_EQ(Shell("convert -size 1728x1144 xc:white -fill black -draw 'rectangle 0,0 1727,20' "
                    "-draw 'line 0,0 1727,1143' -draw 'rectangle 300,800 700,1100' "
                    "-pointsize 80 -draw \"text 50,200 'Second page'\" b.pbm"), 0);
  }

  // The PCX pages of a DCX file that ImageMagick wrote.
  std::vector<std::string> DcxPages(const std::string& dcx) const {
    const std::string bytes = Read(Path(dcx));
    std::vector<std::string> pages;
    std::vector<uint32_t> offsets;
    for (size_t n = 0; n < 1024 && 8 + 4 * n <= bytes.size(); ++n) {
      uint32_t offset = 0;
      for (int i = 3; i >= 0; --i) offset = offset << 8 | static_cast<uint8_t>(bytes[4 + 4 * n + i]);
      if (offset == 0) break;
      offsets.push_back(offset);
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
      const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : bytes.size();
      pages.push_back(bytes.substr(offsets[i], end - offsets[i]));
    }
    return pages;
  }

  // One-bit PCX pages of the images, as ImageMagick writes them (it writes
  // the first image of a file in 24 bits, so a dummy goes first).
  std::vector<std::string> OneBitPcx(const std::string& images) {
    EXPECT_EQ(Shell("convert -size 8x8 xc:white " + images + " -threshold 50% -monochrome pages.dcx"), 0);
    std::vector<std::string> pages = DcxPages("pages.dcx");
    if (!pages.empty()) pages.erase(pages.begin());
    for (const std::string& page : pages) EXPECT_EQ(page[65], 1);  // one plane
    return pages;
  }

  // A DCX file of the pages with the given table offsets (0 = the page's
  // real offset; other values are written as they are).
  static std::string MakeDcx(const std::vector<std::string>& pages, std::vector<uint32_t> table = {}) {
    std::string out(4100, '\0');
    const auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i));
    };
    put(0, 0x3ADE68B1);
    table.resize(std::max(table.size(), pages.size()), 0);
    for (size_t i = 0; i < table.size() && i < 1024; ++i) {
      uint32_t offset = table[i];
      if (i < pages.size() && offset == 0) offset = static_cast<uint32_t>(out.size());
      if (i < pages.size()) out += pages[i];
      put(4 + 4 * i, offset == 1 ? 0 : offset);  // 1 stands for an entry of 0
    }
    return out;
  }

  // Runs a viewer headless with keys; the frame goes to frame.pbm.
  int View(const std::string& program, const std::string& args, const std::string& keys,
           const std::string& more_env = "") {
    return Shell("env GRAPH_SCREEN=headless GRAPH_DUMP=frame.pbm DOS_SCREEN_KEYS='" + keys + "' " + more_env + " " +
                 VELMIRA_BIN "/" + program + " " + args + " > out.txt 2> err.txt");
  }

  // Dots of the frame region and of the image region differing; -1 when a
  // command fails.
  int Differ(const std::string& image, int w, int h, int x, int y, int frame_x = 0, int frame_y = 0) {
    const std::string crop = std::to_string(w) + "x" + std::to_string(h);
    if (Shell("convert frame.pbm -crop " + crop + "+" + std::to_string(frame_x) + "+" + std::to_string(frame_y) +
              " +repage got.pbm") != 0 ||
        Shell("convert " + image + " -crop " + crop + "+" + std::to_string(x) + "+" + std::to_string(y) +
              " +repage want.pbm") != 0) {
      return -1;
    }
    Shell("compare -metric AE got.pbm want.pbm null: 2> ae.txt");
    const std::string text = Read(Path("ae.txt"));
    return text.empty() ? -1 : std::atoi(text.c_str());
  }

  std::string dir_;
};
