// ServerConfigRecord and LineConfig: their tables and the bytes at the
// documented offsets.
#include "server/server_config.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(ServerConfig, TablesCoverTheirRecords) {
  std::string problem;
  EXPECT_TRUE(records::CheckLayout(kServerConfigFields, kServerConfigLength, &problem)) << problem;
  EXPECT_TRUE(records::CheckLayout(kLineConfigFields, kLineConfigLength, &problem)) << problem;
  EXPECT_EQ(kLinesOffset + kConfigLines * kLineConfigLength, kServerConfigLength);
}

// A record written byte by byte as the Windows client writes it.
TEST(ServerConfig, DecodesFieldsAtTheirOffsets) {
  std::vector<uint8_t> bytes(kServerConfigLength, 0);
  auto text = [&bytes](size_t offset, const std::string& value) {
    std::copy(value.begin(), value.end(), bytes.begin() + offset);
  };
  bytes[0] = 0x02;  // server 2
  text(2, "12");
  text(5, "30");
  text(8, "4");
  text(20, "client bytes");  // after the fax lines text: not read, but kept
  bytes[173] = 3;
  bytes[175] = 1;
  bytes[177] = 2;
  const size_t line3 = 179 + 2 * 214;
  text(line3 + 0, "-m17");
  text(line3 + 51, "0,,");
  text(line3 + 132, "Sales");
  text(line3 + 165, "None");
  bytes[line3 + 198] = 0x34;
  bytes[line3 + 199] = 0x12;
  bytes[line3 + 200] = 4;
  bytes[line3 + 202] = 14;
  bytes[line3 + 204] = 3;
  bytes[line3 + 206] = 1;
  text(line3 + 208, "205");
  bytes[line3 + 212] = 2;
  bytes[1890] = 0xFF;  // last byte of line 8's lx_type: a negative value
  bytes[1889] = 0xFF;

  const ServerConfigRecord config = DecodeServerConfig(bytes);
  EXPECT_EQ(config.server_number, 2);
  EXPECT_EQ(config.retry_text, "12");
  EXPECT_EQ(config.delay_text, "30");
  EXPECT_EQ(config.fax_lines_text, "4");
  EXPECT_EQ(config.device_type, 3);
  EXPECT_EQ(config.options, 1);
  EXPECT_EQ(config.converter, 2);
  const LineConfig expected{"-m17", "0,,", "Sales", "None", 0x1234, 4, 14, 3, 1, "205", 2};
  EXPECT_EQ(config.lines[2], expected);
  EXPECT_EQ(config.lines[7].lx_type, -1);
  EXPECT_EQ(EncodeServerConfig(config), bytes);

  ServerConfigRecord changed = config;
  changed.fax_lines_text = "2";
  changed.lines[2].mplx = "9999";  // the field holds three digits and the terminator
  const std::vector<uint8_t> rewritten = EncodeServerConfig(changed);
  EXPECT_EQ(std::string(rewritten.begin() + 20, rewritten.begin() + 32), "client bytes");
  EXPECT_EQ(DecodeServerConfig(rewritten).lines[2].mplx, "999");
}

TEST(ServerConfig, ShortRecordReadsAsZeros) {
  const std::vector<uint8_t> bytes = {0x01, 0x00, '5'};
  const ServerConfigRecord config = DecodeServerConfig(bytes);
  EXPECT_EQ(config.server_number, 1);
  EXPECT_EQ(config.retry_text, "5");
  EXPECT_EQ(config.lines[0], LineConfig{});
  EXPECT_EQ(config.bytes.size(), kServerConfigLength);
}

}  // namespace
}  // namespace server
