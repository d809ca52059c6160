#include <gtest/gtest.h>

#include "dosclient/client_util.h"
#include "dosclient/tests/client_fixture.h"
#include "platform/dos/dos_file.h"

namespace dosclient::test {
namespace {

using CopyFileTest = ClientTree;

TEST_F(CopyFileTest, CopiesInBlocksAndReplacesAReadOnlyDestination) {
  std::string body;
  for (int i = 0; i < 3000; ++i) body.push_back(static_cast<char>(i % 251));
  WriteHost("body.txt", body);
  WriteHost("copy.txt", "old and longer than nothing");
  ASSERT_EQ(dos::SetAttributes("F:\\copy.txt", dos::kAttrReadOnly), 0);
  ASSERT_TRUE(CopyFile("F:\\body.txt", "F:\\copy.txt"));
  EXPECT_EQ(ReadHost("copy.txt"), body);

  WriteHost("empty.txt", "");
  ASSERT_TRUE(CopyFile("F:\\empty.txt", "F:\\new.txt"));
  EXPECT_EQ(ReadHost("new.txt"), "");
}

TEST_F(CopyFileTest, FailsWithoutASourceOrADestination) {
  EXPECT_FALSE(CopyFile("F:\\missing.txt", "F:\\copy.txt"));
  EXPECT_FALSE(std::filesystem::exists(Host("copy.txt")));
  WriteHost("body.txt", "x");
  EXPECT_FALSE(CopyFile("F:\\body.txt", "F:\\NoFolder\\copy.txt"));
}

}  // namespace
}  // namespace dosclient::test
