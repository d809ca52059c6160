// The imaging kit on pages made by the field's tools: attributes, lines too
// long for the caller's buffer, and damaged or cut files that end in errors,
// never in a crash or a line left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <array>
#include <fstream>
#include <random>

#include "platform/ccitt/tests/fax_fixture.h"
#include "platform/imgkit/imgkit.h"

namespace {

using fax_fixture::Page;

// Runs the kit against TIFF files written to a temporary directory that lasts for one test. A test
// makes a page, stores it as a TIFF, builds an image in the fixture's two buffers, then opens the
// file, opens page 0 and reads lines until the end of the page. The first test compares each row
// with the page it came from; the second asks only that reading ends.
class Kit : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = fax_fixture::TempDir("imgkit-test"); }
  void TearDown() override { fax_fixture::RemoveTree(dir_); }
  imgkit::Image* Make() {
    return imgkit::MakeImage(structure_.data(), static_cast<uint32_t>(structure_.size()), work_.data(),
                             static_cast<uint32_t>(work_.size()));
  }
  std::string dir_;
  // The image is built inside these bytes, so they are aligned for it and must outlive the pointer
  // Make returns.
  alignas(16) std::array<uint8_t, 9846> structure_{};
  std::array<uint8_t, 1024> work_{};
};

TEST_F(Kit, AttributesAndLinesOfAPage) {
  const Page page = fax_fixture::MakePage(2048, 50, 4);
  ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "p.tif", "g3:2d", false, 7, 204));
  imgkit::Image* im = Make();
  ASSERT_NE(im, nullptr);
  ASSERT_EQ(imgkit::OpenFile(im, dir_ + "/p.tif"), imgkit::kOk);
  ASSERT_EQ(imgkit::OpenPage(im, 0), imgkit::kOk);
  EXPECT_EQ(imgkit::OpenPage(im, 1), imgkit::kNotTiff);  // one page only
  // Page 0 is opened again so that the reads below do not depend on what the refused call left
  // behind.
  ASSERT_EQ(imgkit::OpenPage(im, 0), imgkit::kOk);
  uint16_t v = 0;
  EXPECT_EQ(imgkit::GetAttribute(im, imgkit::kAttrPageType, 1, &v), imgkit::kOk);
  EXPECT_EQ(v, imgkit::kTypeGroup3TwoD);
  EXPECT_EQ(imgkit::GetAttribute(im, imgkit::kAttrLineBytes, 1, &v), imgkit::kOk);
  // 2048 dots at 8 to the byte.
  EXPECT_EQ(v, 256);
  EXPECT_EQ(imgkit::GetAttribute(im, imgkit::kAttrXResolution, 1, &v), imgkit::kOk);
  EXPECT_EQ(v, 204);
  EXPECT_EQ(imgkit::GetAttribute(im, imgkit::kAttrYResolution, 1, &v), imgkit::kOk);
  EXPECT_EQ(v, 102);
  EXPECT_EQ(imgkit::GetAttribute(im, 99, 1, &v), imgkit::kBadCall);
  // A buffer shorter than the line: the line's first bytes, and an error.
  uint8_t line[300];
  uint16_t length = 0;
  // The short read still uses up row 0, so the loop below starts at row 1.
  EXPECT_EQ(imgkit::ReadLine(im, line, 100, &length), imgkit::kLineTooLong);
  EXPECT_EQ(length, 100);
  EXPECT_TRUE(std::equal(line, line + 100, page.row(0)));
  for (int y = 1; y < page.height; ++y) {
    ASSERT_EQ(imgkit::ReadLine(im, line, sizeof line, &length), imgkit::kOk) << y;
    ASSERT_EQ(length, 256);
    ASSERT_TRUE(std::equal(line, line + 256, page.row(y))) << y;  // across the strips of 7 rows
  }
  EXPECT_EQ(imgkit::ReadLine(im, line, sizeof line, &length), imgkit::kEndOfPage);
  EXPECT_EQ(imgkit::Close(im), imgkit::kOk);
}

TEST_F(Kit, DamagedAndCutFilesGiveErrorsNotCrashes) {
  const Page page = fax_fixture::MakePage(1728, 40, 8);
  ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "p.tif", "g4", false, 10, 200));
  std::ifstream in(dir_ + "/p.tif", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The fixed seed repeats the same damage on each run, so a failing trial can be reproduced.
  std::mt19937 rng(3);
  for (int trial = 0; trial < 60; ++trial) {
    std::string damaged = bytes;
    if (trial < 30) {
      // Trial 0 leaves an empty file, trial 15 half of it and trial 29 still lacks the last
      // thirtieth.
      damaged.resize(bytes.size() * static_cast<size_t>(trial) / 30);  // cut
    } else {
      for (int k = 0; k < 20; ++k) damaged[rng() % damaged.size()] = static_cast<char>(rng());  // anywhere, the directory too
    }
    { std::ofstream(dir_ + "/d.tif", std::ios::binary | std::ios::trunc) << damaged; }
    imgkit::Image* im = Make();
    ASSERT_NE(im, nullptr);
    // A refused open is a valid outcome here.
    if (imgkit::OpenFile(im, dir_ + "/d.tif") == imgkit::kOk && imgkit::OpenPage(im, 0) == imgkit::kOk) {
      uint8_t line[1024];
      uint16_t length = 0;
      uint32_t lines = 0;
      while (imgkit::ReadLine(im, line, sizeof line, &length) != imgkit::kEndOfPage && lines < 100000) ++lines;
      // Bad lines count too; a reader that never reports the end of the page stops at the cap and
      // fails here.
      EXPECT_LT(lines, 100000u);
    }
    imgkit::Close(im);
  }
}

}  // namespace
