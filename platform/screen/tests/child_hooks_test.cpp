#include <gtest/gtest.h>

#include "platform/dos/dos_exec.h"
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

}  // namespace
}  // namespace screen
