// Names made from the clock.
#include "server/stamp_names.h"

#include <gtest/gtest.h>

#include <regex>

#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

TEST(StampNames, DayHourMinuteSecondMarkHundredths) {
  const dos::DateTime moment{2026, 3, 5, 9, 7, 3, 4};
  EXPECT_EQ(StampName(moment, ".P"), "05090703.P04");
  EXPECT_EQ(StampName(moment, ".T"), "05090703.T04");
  EXPECT_EQ(StampName({1999, 12, 31, 23, 59, 59, 99}, ".T"), "31235959.T99");
  EXPECT_TRUE(std::regex_match(StampNameP(), std::regex(R"(\d{8}\.P\d\d)")));
  EXPECT_TRUE(std::regex_match(ServerStampName(), std::regex(R"(\d{8}\.T\d\d)")));
  EXPECT_TRUE(std::regex_match(TimeStampName(), std::regex(R"(\d{8}\.P\d\d)")));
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
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(\d{8}\.T\d\d)"))) << name;
    EXPECT_EQ(path, "F:\\" + name);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 20u);
}

}  // namespace
}  // namespace server::test
