// The image library's writing: the options texts, where and when a file
// appears, and pages added with OVERWRITE = ON, read back by libtiff's and
// ImageMagick's tools.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/dos/drives.h"
#include "platform/imgx/image_writer.h"

namespace {

namespace fs = std::filesystem;

std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

TEST(WriteOptions, TheTextsOfTheDriverAndTheEditorAndWhatIsRefused) {
  struct Case {
    const char* text;
    bool ok, dcx, overwrite;
    int compression, rows;
  };
  const Case cases[] = {
      {"EXTENSION = DCX\rOVERWRITE = ON", true, true, true, 3, 0},
      {"COMPRESS = ON\rTIFF_COMPRESS = GROUP3\rEXTENSION = TIF\rTIFF_ROWSPERSTRIP = 8192", true, false, false, 3, 8192},
      {"EXTENSION = TIF\rCOMPRESS = ON\rTIFF_COMPRESS = GROUP3", true, false, false, 3, 0},
      {"extension=tif\rtiff_compress = group4", true, false, false, 4, 0},
      {"EXTENSION = JPG", false, false, false, 0, 0},
      {"TIFF_ROWSPERSTRIP = -5", false, false, false, 0, 0},
      {"COLOURS", false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    imgx::WriteOptions o;
    std::string error;
    EXPECT_EQ(imgx::ParseWriteOptions(c.text, o, &error), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(o.dcx, c.dcx) << c.text;
    EXPECT_EQ(o.overwrite, c.overwrite) << c.text;
    EXPECT_EQ(o.compression, c.compression) << c.text;
    EXPECT_EQ(o.rows_per_strip, c.rows) << c.text;
  }
}

class ImageFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/imgxXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("DOS_DRIVES", ("F=" + dir_).c_str(), 1);
    dos::ReloadDrives();
    imgx::ForgetWrittenPaths();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A page with a black band whose place says which page it is.
  static faxnet::Bitmap Page(int n) {
    faxnet::Bitmap page(1728, 400);
    page.Fill(100 * n, 50, 80, 300);
    return page;
  }
  std::string dir_;
};

TEST_F(ImageFiles, WithOverwriteTheFirstImageReplacesTheFileAndLaterOnesAddPages) {
  std::ofstream(dir_ + "/FAX.DCX") << "an old file of someone else";
  imgx::WriteOptions dcx;
  ASSERT_TRUE(imgx::ParseWriteOptions("EXTENSION = DCX\rOVERWRITE = ON", dcx, nullptr));
  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(imgx::WritePage("F:\\FAX.DCX", Page(n), dcx, nullptr));
  EXPECT_EQ(Capture("identify -format '%m %wx%h\\n' dcx:" + dir_ + "/FAX.DCX"),
            "DCX 1728x400\nDCX 1728x400\nDCX 1728x400\n");

  imgx::WriteOptions tiff;
  ASSERT_TRUE(imgx::ParseWriteOptions("EXTENSION = TIF\rOVERWRITE = ON\rTIFF_ROWSPERSTRIP = 128", tiff, nullptr));
  for (int n = 1; n <= 2; ++n) ASSERT_TRUE(imgx::WritePage("F:\\FAX.TIF", Page(n), tiff, nullptr));
  const std::string info = Capture("tiffinfo -D " + dir_ + "/FAX.TIF 2>&1");
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  EXPECT_NE(info.find("TIFF Directory at", info.find("TIFF Directory at") + 1), std::string::npos) << info;
  EXPECT_NE(info.find("Rows/Strip: 128"), std::string::npos) << info;
  // The second page is the second page drawn: its band lies at 200.
  Capture("convert '" + dir_ + "/FAX.TIF[1]' " + dir_ + "/p2.pbm");
  EXPECT_EQ(Capture("convert " + dir_ + "/p2.pbm -crop 80x300+200+50 -format '%[fx:mean]' info:"), "0");

  // Without OVERWRITE = ON every image is a file of its own.
  imgx::WriteOptions plain;
  ASSERT_TRUE(imgx::ParseWriteOptions("EXTENSION = TIF", plain, nullptr));
  ASSERT_TRUE(imgx::WritePage("F:\\ONE.TIF", Page(1), plain, nullptr));
  ASSERT_TRUE(imgx::WritePage("F:\\ONE.TIF", Page(2), plain, nullptr));
  EXPECT_EQ(Capture("identify -format '%p ' " + dir_ + "/ONE.TIF"), "0 ");
}

TEST_F(ImageFiles, AFileThatCannotBeWrittenLeavesNothingBehind) {
  imgx::WriteOptions tiff;
  std::string error;
  EXPECT_FALSE(imgx::WritePage("F:\\NOWHERE\\PAGE.TIF", Page(1), tiff, &error));
  EXPECT_FALSE(error.empty());
  // A page given up before its close leaves no file under any name.
  {
    imgx::PageFile file;
    ASSERT_TRUE(file.Open("F:\\HALF.TIF", tiff, &error));
  }
  EXPECT_TRUE(fs::is_empty(dir_));
}

}  // namespace
