#include <gtest/gtest.h>

#include "platform/dos/dos_exec.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/tests/headless_fixture.h"

namespace screen {
namespace {

using ChildHooks = HeadlessScreen;

// Suspending shows the screen as it stands before the child takes the
// terminal; headless, that is the dump.
TEST_F(ChildHooks, ChildProgramsSuspendTheScreen) {
  RegisterChildHooks();
  VideoMemory()[0] = 'C';
  int exit_code = -1;
  ASSERT_EQ(dos::Execute("TRUE", "", exit_code), 0);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(ReadFile(DumpPath())[0], 'C');
}

// The key script is this program's: a child sees none of it, and the
// keys are still there for this program afterwards.
TEST_F(ChildHooks, AChildGetsNoneOfTheKeyScript) {
  setenv("DOS_SCREEN_KEYS", "a b", 1);
  RegisterChildHooks();
  VideoMemory()[0] = 'K';  // starts the screen with the script
  const std::string seen = dir_ + "/seen";
  int exit_code = -1;
  std::ofstream(dir_ + "/keys.sh") << "printf x%s \"$DOS_SCREEN_KEYS\" > " << seen << "\n";
  ASSERT_EQ(dos::Execute("sh", dir_ + "/keys.sh", exit_code), 0);
  EXPECT_EQ(exit_code, 0);
  EXPECT_EQ(ReadFile(seen), "x");
  EXPECT_STREQ(getenv("DOS_SCREEN_KEYS"), "a b");
  EXPECT_EQ(BiosReadKey() & 0xFF, 'a');
  EXPECT_EQ(BiosReadKey() & 0xFF, 'b');
  unsetenv("DOS_SCREEN_KEYS");
}

}  // namespace
}  // namespace screen
