// The settings file INI\<user>.CFG and the client's configuration.

#include <gtest/gtest.h>

#include <cstring>

#include "dosclient/tests/client_fixture.h"
#include "dosclient/user_settings.h"
#include "platform/dos/dos_file.h"

namespace dosclient::test {
namespace {

std::string Word(int value) { return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)}; }

// 256 bytes written at the documented offsets.
std::string RawSettings(int cover, int hard_copy, int priority, int hot_char, int hot_scan, int fax_type,
                        const std::string& user_id, const std::string& root, int printer_type, int port,
                        char rest = 0) {
  std::string r(256, '\0');
  r.replace(0, 12, Word(cover) + Word(hard_copy) + Word(priority) + Word(hot_char) + Word(hot_scan) + Word(fax_type));
  r.replace(12, user_id.size(), user_id);
  r.replace(21, root.size(), root);
  r.replace(102, 4, Word(printer_type) + Word(port));
  r.replace(106, 150, std::string(150, rest));
  return r;
}

TEST(UserSettingsLayout, FieldsCoverTheRecord) {
  std::string problem;
  EXPECT_TRUE(records::CheckLayout(kUserSettingsFields, kUserSettingsLength, &problem)) << problem;
}

TEST(UserSettingsLayout, ByteExactRoundTrip) {
  UserSettingsRecord plain{1, 0, 1, 70, 33, 2, "Anna", "F:\\VELMIRA\\", 1, 3};
  UserSettingsRecord full{-1, 2, -32768, 0x7FFF, 0x1234, 1, "\xDE\xF3r\xF0ur12", std::string(79, '\xE6') + "\\",
                          0, 0};
  full.rest.fill(0x7E);
  struct Case {
    UserSettingsRecord settings;
    std::string raw;
  } cases[] = {
      {plain, RawSettings(1, 0, 1, 70, 33, 2, "Anna", "F:\\VELMIRA\\", 1, 3)},
      {full, RawSettings(-1, 2, -32768, 0x7FFF, 0x1234, 1, full.user_id, full.root_dir, 0, 0, 0x7E)},
      {UserSettingsRecord{}, std::string(256, '\0')},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> raw(c.raw.begin(), c.raw.end());
    EXPECT_EQ(EncodeUserSettings(c.settings), raw) << c.settings.user_id;
    EXPECT_EQ(DecodeUserSettings(raw), c.settings) << c.settings.user_id;
  }
}

using UserSettingsTest = ClientTree;

TEST_F(UserSettingsTest, ReadingFillsTheConfiguration) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file
    uint16_t menu;
    uint8_t scan;
    const char* hot;
    int16_t fax, printer, port;
  } cases[] = {
      {"missing file", "", 0, 33, "F", 0, 0, 0},
      {"shorter than a record", RawSettings(1, 1, 1, 71, 34, 2, "Anna", "F:\\", 1, 2).substr(0, 200), 0, 33, "F",
       0, 0, 0},
      {"every default", RawSettings(1, 1, 1, 71, 34, 2, "Anna", "F:\\", 1, 2), 7, 34, "G", 2, 1, 2},
      {"only value 1 counts", RawSettings(2, -1, 1, 72, 0x2F23, 1, "Anna", "F:\\", 0, 1), 2, 0x23, "H", 1, 0, 1},
      {"scan code 0 is F", RawSettings(1, 0, 0, 90, 0, 0, "Anna", "F:\\", 0, 0), 1, 33, "F", 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(Host("INI/Anna.CFG"));
    if (!c.file.empty()) WriteHost("INI/Anna.CFG", c.file);
    UserConfigData config;
    ReadUserSettings(root_, "Anna", config);
    EXPECT_EQ(config.menu_defaults, c.menu) << c.name;
    EXPECT_EQ(config.hotkey_scan, c.scan) << c.name;
    EXPECT_EQ(config.hotkey_text, c.hot) << c.name;
    EXPECT_EQ(config.fax_type, c.fax) << c.name;
    EXPECT_EQ(config.printer_type, c.printer) << c.name;
    EXPECT_EQ(config.printer_port, c.port) << c.name;
  }
}

TEST_F(UserSettingsTest, WritingRewritesTheWholeRecord) {
  WriteHost("INI/Anna.CFG", std::string(300, '\xFF'));
  UserConfigData config;
  config.menu_defaults = 5;
  config.hotkey_scan = 0x1F;
  config.hotkey_text = "S";
  config.fax_type = 2;
  config.printer_type = 1;
  config.printer_port = 3;
  ASSERT_TRUE(WriteUserSettings("F:\\", "Anna", config));
  EXPECT_EQ(ReadHost("INI/Anna.CFG"), RawSettings(1, 1, 0, 'S', 0x1F, 2, "Anna", "F:\\", 1, 3));

  config.hotkey_text.clear();
  ASSERT_TRUE(WriteUserSettings("F:\\", "Anna", config));
  EXPECT_EQ(ReadHost("INI/Anna.CFG"), RawSettings(1, 1, 0, 0, 0x1F, 2, "Anna", "F:\\", 1, 3));

  UserSettingsRecord back;
  ASSERT_TRUE(ReadUserSettingsRecord("F:\\", "Anna", back));
  EXPECT_EQ(back.root_dir, "F:\\");
  EXPECT_TRUE(ConsoleLines().empty());
}

TEST_F(UserSettingsTest, WriteFailuresAreReportedOnTheConsole) {
  UserConfigData config;
  std::filesystem::remove_all(Host("INI"));
  EXPECT_FALSE(WriteUserSettings("F:\\", "Anna", config));
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"ERROR:3"});

  std::filesystem::create_directory(Host("INI"));
  ConsoleLines().clear();
  WriteHost("INI/Anna.CFG", "old");
  ASSERT_EQ(dos::SetAttributes("F:\\INI\\Anna.CFG", dos::kAttrReadOnly), 0);
  EXPECT_FALSE(WriteUserSettings("F:\\", "Anna", config));
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"ERROR:5"});
  dos::SetAttributes("F:\\INI\\Anna.CFG", dos::kAttrArchive);
  EXPECT_EQ(ReadHost("INI/Anna.CFG"), "old");

  // A root that root_dir cannot hold, and a user id that is no file name.
  ConsoleLines().clear();
  EXPECT_FALSE(WriteUserSettings("F:\\" + std::string(78, 'D') + "\\", "Anna", config));
  EXPECT_FALSE(WriteUserSettings("F:\\", "..\\Anna", config));
  EXPECT_EQ(ConsoleLines().size(), 2u);
  EXPECT_EQ(ReadHost("INI/Anna.CFG"), "old");
}

}  // namespace
}  // namespace dosclient::test
