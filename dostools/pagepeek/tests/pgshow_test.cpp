#include "dostools/pagepeek/pgshow.h"

#include <gtest/gtest.h>

#include "dostools/pagepeek/tests/viewer_fixture.h"
#include "platform/imgx/page_reader.h"

namespace pagepeek {
namespace {

TEST(MakeOneBitTest, WhiteByColourAndPaperPastTheWidth) {
  imgx::PageImage image;
  image.width = 10;
  image.height = 2;
  image.bit_count = 1;
  image.colours = {0xFFFFFF, 0x000000};  // index 1 black, as min-is-white gives it
  image.stride = 4;
  image.rows = {0x00, 0x00, 0, 0, 0xF0, 0x40, 0, 0};  // bottom row first
  const OneBitPage page = MakeOneBit(image);
  EXPECT_EQ(page.geometry.RowBytes(), 2);
  EXPECT_EQ(page.geometry.ymax, 1);
  EXPECT_EQ(page.rows, (std::vector<uint8_t>{0x0F, 0xBF, 0xFF, 0xFF}));
}

class PgShowTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    DrawPages();
    ASSERT_EQ(Shell("convert a.pbm -compress Group4 a.tif && convert b.pbm -compress Fax b.tif && "
                    "tiffcp a.tif b.tif ab.tif"), 0);
  }
};

TEST_F(PgShowTest, ShowsTiffPagesWithTheDcxViewersKeys) {
  struct Case {
    const char* args;
    const char* keys;
    const char* image;
    int x, y;
  };
  const Case cases[] = {
      {"-r0 -i1 ab.tif", "Ctrl+PgDn Home", "b.pbm", 0, 0},   // Group 3 page
      {"-r0 -i1 ab.tif", "End", "a.pbm", 1096, 1799},         // Group 4 page
      {"-r0 -i2 ab.tif", "Ctrl+PgDn Down Down Down Down Down Down Down", "b.pbm", 0, 743},
      {"-r0 -i2 ab.tif", "Ctrl+PgUp F1 Right", "a.pbm", 320, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.args) + ": " + c.keys);
    ASSERT_EQ(View("pgshow", c.args, std::string(c.keys) + " Esc Esc"), 0) << Read(Path("out.txt"));
    EXPECT_EQ(Differ(c.image, 632, 400, c.x, c.y), 0);
  }
}

TEST_F(PgShowTest, EndingsAndFailures) {
  EXPECT_EQ(View("pgshow", "-r0 -i1", "Esc Esc"), 0);  // no file
  EXPECT_FALSE(std::filesystem::exists(Path("frame.pbm")));
  Write(Path("note.txt"), "not a TIFF file");
  EXPECT_EQ(View("pgshow", "-r0 -i1 note.txt", "Esc Esc"), 2);
  EXPECT_NE(Read(Path("out.txt")).find("note.txt: "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Path("frame.pbm")));
  EXPECT_EQ(View("pgshow", "-r0 -i9 ab.tif", "Esc Esc"), 2);
  EXPECT_EQ(Read(Path("out.txt")), "ab.tif: no page 9\n");
  EXPECT_EQ(View("pgshow", "-r0 -i1 ab.tif", "Esc Esc", "GRAPH_SCREEN=none"), 1);
  EXPECT_EQ(Read(Path("out.txt")), "Graphics hardware not detected\n");
  EXPECT_EQ(View("pgshow", "-q ab.tif", "Esc Esc"), 3);
}

}  // namespace
}  // namespace pagepeek
