// ShowRecordStatus, the warning box and the record-manager probe.

#include <gtest/gtest.h>

#include "dosclient/record_status.h"
#include "dosclient/tests/client_fixture.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"

namespace dosclient::test {
namespace {

using RecordStatusTest = ClientTree;

TEST_F(RecordStatusTest, StatusesAndTheirBoxes) {
  struct Case {
    uint16_t status;
    bool result;
    const char* box;  // nullptr: none
  };
  for (const Case& c : {Case{0, false, nullptr}, Case{9, true, nullptr}, Case{12, true, nullptr},
                        Case{5, true, "Insert Users:5"}, Case{2, true, "Insert Users:2"},
                        Case{85, true, "Insert Users:85"}, Case{255, true, "Insert Users:255"}}) {
    Boxes().clear();
    EXPECT_EQ(ShowRecordStatus("Insert Users", c.status), c.result) << c.status;
    if (c.box == nullptr) {
      EXPECT_TRUE(Boxes().empty()) << c.status;
    } else {
      EXPECT_EQ(Boxes(), std::vector<std::string>{c.box}) << c.status;
    }
  }
}

TEST_F(RecordStatusTest, RecordManagerPresence) {
  EXPECT_TRUE(RecordManagerPresent());
  setenv("RECORDS_ENGINE", "absent", 1);
  records::ReloadRecordSettings();
  EXPECT_FALSE(RecordManagerPresent());
  unsetenv("RECORDS_ENGINE");
  records::ReloadRecordSettings();
}

TEST_F(RecordStatusTest, TheDefaultBoxWaitsForEnterOrEscAndPutsTheScreenBack) {
  SetWarningBoxHandler(nullptr);
  setenv("DOS_SCREEN_KEYS", "x F2 Space Esc", 1);
  screen::Shutdown();
  uint8_t* video = screen::VideoMemory();
  video[0] = 'Q';
  screen::ScreenSnapshot before = screen::SaveScreen();
  WarningBox("Open Users.dat:2");
  EXPECT_EQ(screen::SaveScreen().cells, before.cells);
  EXPECT_FALSE(screen::KeyPressed());  // every key up to Esc was read
  unsetenv("DOS_SCREEN_KEYS");
  screen::Shutdown();
}

}  // namespace
}  // namespace dosclient::test
