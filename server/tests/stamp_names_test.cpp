// Names made from the clock.
#include "server/stamp_names.h"

#include <gtest/gtest.h>

#include <string>

#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

// Eight digits, a dot, the mark and two digits. (Checked by hand: GCC 12
// warns inside <regex> in optimised sanitizer builds.)
bool IsStampName(const std::string& name, char mark) {
  if (name.size() != 12 || name[8] != '.' || name[9] != mark) return false;
  for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11})
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

TEST(StampNames, DayHourMinuteSecondMarkHundredths) {
  const dos::DateTime moment{2026, 3, 5, 9, 7, 3, 4};
  EXPECT_EQ(StampName(moment, ".P"), "05090703.P04");
  EXPECT_EQ(StampName(moment, ".T"), "05090703.T04");
  EXPECT_EQ(StampName({1999, 12, 31, 23, 59, 59, 99}, ".T"), "31235959.T99");
  EXPECT_TRUE(IsStampName(StampNameP(), 'P'));
  EXPECT_TRUE(IsStampName(ServerStampName(), 'T'));
  EXPECT_TRUE(IsStampName(TimeStampName(), 'P'));
}

using StampFiles = ServerTree;

// Many names at once: each create gets a file of its own.
TEST_F(StampFiles, ExclusiveCreatesNeverShareAName) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    dos::Handle handle = 0;
    std::string name, path;
    ASSERT_EQ(CreateServerStampName("F:\\", handle, name, path), 0);
    dos::Close(handle);
    EXPECT_TRUE(IsStampName(name, 'T')) << name;
    EXPECT_EQ(path, "F:\\" + name);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
}

}  // namespace
}  // namespace server::test
