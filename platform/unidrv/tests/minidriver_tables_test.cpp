// The printer description tables: written and read back, and refused when
// they lie about their own sizes.
#include <gtest/gtest.h>

#include "platform/unidrv/minidriver_tables.h"

namespace {

// Master units equal the resolution, so the scale is 1 and the paper sizes are the same numbers in
// dots and in master units. At 200 dots per inch A4 is 1654 x 2338, letter 1700 x 2200 and legal
// 1700 x 2800.
unidrv::PrinterDescription FaxPrinter() {
  unidrv::PrinterDescription d;
  d.version = 0x0101;
  d.master_x = d.master_y = 200;
  d.dpi_x = d.dpi_y = 200;
  d.model_name_id = 1;
  d.resolution_name_id = 257;
  d.source_name_id = 258;
  d.papers = {{9, 1654, 2338, true}, {1, 1700, 2200, false}, {5, 1700, 2800, false}};
  d.text_qualities = {1};
  return d;
}

TEST(PrinterTables, WhatIsWrittenReadsBack) {
  const std::vector<uint8_t> t = unidrv::BuildTable(FaxPrinter(), {0x1B, 0x30});
  ASSERT_EQ(t.size(), 564u);
  unidrv::PrinterDescription back;
  std::string error;
  ASSERT_TRUE(unidrv::ReadTable(t.data(), t.size(), back, &error)) << error;
  EXPECT_EQ(back.version, 0x0101);
  EXPECT_EQ(back.dpi_x, 200);
  EXPECT_EQ(back.papers.size(), 3u);
  EXPECT_EQ(back.papers[0].code, 9);
  EXPECT_EQ(back.papers[0].width, 1654);
  EXPECT_EQ(back.papers[2].height, 2800);
  EXPECT_TRUE(back.papers[0].centred);
  EXPECT_EQ(back.resolution_name_id, 257);
  EXPECT_EQ(back.source_name_id, 258);

  unidrv::DeviceFont f;
  f.face = "Roman 10cpi";
  f.points = 10;
  f.units_per_inch = 720;
  f.width = 72;
  f.height = 100;
  f.ascent = 70;
  f.external_leading = 20;
  // The zero bytes inside the command check that it is kept by its length and not cut at the first
  // 0.
  f.select = {0x1B, 0x6B, 0x00, 0x1B, 0x21, 0x00};
  const std::vector<uint8_t> fb = unidrv::BuildFont(f);
  unidrv::DeviceFont g;
  ASSERT_TRUE(unidrv::ReadFont(fb.data(), fb.size(), g, &error)) << error;
  EXPECT_EQ(g.face, "Roman 10cpi");
  EXPECT_EQ(g.width, 72);
  EXPECT_EQ(g.height, 100);
  // Never set above, so this is DeviceFont's default carried through the bytes.
  EXPECT_EQ(g.default_char, 46);
  EXPECT_EQ(g.select, f.select);
}

// The paper count of 5000 is refused at the fourth entry already: it falls on the paper source's
// bytes and reads a height of 0.
TEST(PrinterTables, TablesAndFontsThatRunPastThemselvesAreRefused) {
  const std::vector<uint8_t> good = unidrv::BuildTable(FaxPrinter(), {0x1B, 0x30});
  struct Damage {
    const char* what;
    size_t at;
    uint16_t value;
  };
  // The directory: section k's offset at 10 + 6k, entry length +2, count +4.
  const Damage damages[] = {
      {"paper sizes far beyond the table", 10 + 6 * 2 + 4, 5000},
      {"a paper section offset past the end", 10 + 6 * 2, 0xFFF0},
      {"no resolution", 10 + 6 * 1 + 4, 0},
      {"a table size larger than the table", 0, 4000},
  };
  // Each case damages a fresh copy, so a refusal can come only from its own field.
  for (const Damage& d : damages) {
    std::vector<uint8_t> t = good;
    t[d.at] = static_cast<uint8_t>(d.value);
    t[d.at + 1] = static_cast<uint8_t>(d.value >> 8);
    unidrv::PrinterDescription out;
    std::string error;
    EXPECT_FALSE(unidrv::ReadTable(t.data(), t.size(), out, &error)) << d.what;
  }
  unidrv::PrinterDescription out;
  // 40 bytes end inside the directory, which needs 100. This also covers a null error pointer.
  EXPECT_FALSE(unidrv::ReadTable(good.data(), 40, out, nullptr));

  unidrv::DeviceFont f;
  f.face = "Roman 10cpi";
  f.units_per_inch = 720;
  f.height = 100;
  f.select = {1, 2, 3};
  std::vector<uint8_t> fb = unidrv::BuildFont(f);
  unidrv::DeviceFont g;
  // The length word at 129 promises three bytes, up to 134, but only 132 remain.
  EXPECT_FALSE(unidrv::ReadFont(fb.data(), fb.size() - 2, g, nullptr)) << "select command cut";
  // The low byte of the face offset changes from 117 to 255, beyond the font's 134 bytes.
  fb[105] = 0xFF;  // the face's offset outside the font
  EXPECT_FALSE(unidrv::ReadFont(fb.data(), fb.size(), g, nullptr));
}

}  // namespace
