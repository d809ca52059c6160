// The kernel layer: global memory handles, files, string resources, modules
// and the version flags.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/modules.h"
#include "platform/win16/strings.h"
#include "platform/win16/version.h"

namespace {

using namespace win16;

TEST(Win16GlobalMemory, BlocksLiveFromAllocToFree) {
  const size_t before = GlobalBlockCount();
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
  ASSERT_NE(h, 0);
  EXPECT_EQ(GlobalSize(h), 100u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 100), std::vector<uint8_t>(100, 0));
  EXPECT_EQ(GlobalHandle(p), h);
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalUnlock(h), 1);  // still locked once
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalBlockCount(), before + 1);
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(GlobalBlockCount(), before);
}

TEST(Win16GlobalMemory, StaleHandlesFailEveryCall) {
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  ASSERT_EQ(GlobalFree(h), 0);
  // Blocks allocated afterwards never bring the stale handle back to life.
  std::vector<HGLOBAL> later;
  for (int i = 0; i < 100; ++i) later.push_back(GlobalAlloc(GMEM_MOVEABLE, 16));
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalUnlock(h), 0);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalReAlloc(h, 32, 0), 0);
  EXPECT_EQ(GlobalFree(h), h);
  for (HGLOBAL l : later) {
    EXPECT_NE(l, h);
    GlobalFree(l);
  }
  EXPECT_EQ(GlobalLock(0), nullptr);
}

TEST(Win16GlobalMemory, ReAllocKeepsContentsAndZeroesGrowth) {
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  ASSERT_EQ(GlobalReAlloc(h, 4000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p), 4), "abcd");
  EXPECT_EQ(std::vector<uint8_t>(p + 4, p + 4000), std::vector<uint8_t>(3996, 0));
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(Win16GlobalMemory, SizesOverTheLimitFail) {
  EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, kGlobalBlockLimit + 1), 0);
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  EXPECT_EQ(GlobalReAlloc(h, 0xFFFFFFFF, GMEM_MOVEABLE), 0);
  EXPECT_EQ(GlobalSize(h), 8u);
  GlobalFree(h);
}

class Win16Files : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/win16-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/data.bin";
    std::ofstream(path_, std::ios::binary) << "0123456789";
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_, path_;
};

TEST_F(Win16Files, ReadSeekAndClose) {
  const int open_before = OpenFileCount();
  const HFILE f = _lopen(path_.c_str(), OF_READ);
  ASSERT_GE(f, 5);  // 0 to 4 are DOS's own
  char buffer[16] = {};
  EXPECT_EQ(_lread(f, buffer, 4), 4);
  EXPECT_STREQ(buffer, "0123");
  EXPECT_EQ(_llseek(f, -2, SEEK_END_ORIGIN), 8);
  EXPECT_EQ(_lread(f, buffer, 16), 2);
  EXPECT_EQ(_lread(f, buffer, 16), 0);
  EXPECT_EQ(_llseek(f, -1, SEEK_SET_ORIGIN), HFILE_ERROR);
  EXPECT_EQ(_llseek(f, 0, SEEK_CUR_ORIGIN), 10);  // a refused seek leaves the position
  EXPECT_EQ(OpenFileCount(), open_before + 1);
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(_lclose(f), HFILE_ERROR);
  EXPECT_EQ(_lread(f, buffer, 1), kReadError);
  EXPECT_EQ(OpenFileCount(), open_before);
}

TEST_F(Win16Files, OpenFileCreatesTestsAndReportsTheDosError) {
  OFSTRUCT info;
  const std::string created = dir_ + "/new.bin";
  const HFILE f = OpenFile(created.c_str(), info, OF_CREATE);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(_lwrite(f, "xy", 2), 2);
  _lclose(f);
  EXPECT_EQ(OpenFile(created.c_str(), info, OF_EXIST), 1);
  EXPECT_EQ(OpenFile((dir_ + "/missing").c_str(), info, OF_READ), HFILE_ERROR);
  EXPECT_EQ(info.error, 2);
  unlink(created.c_str());
}

const StringResource kTable[] = {{1, "Cannot open file."}, {1000, "Filter~*.x~"}};

TEST(Win16Strings, LoadStringCopiesAndCuts) {
  const HINSTANCE module = RegisterModule("TESTMOD", kTable, 2);
  char buffer[8];
  EXPECT_EQ(LoadString(module, 1, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "Cannot ");
  char whole[32];
  EXPECT_EQ(LoadString(module, 1000, whole, sizeof whole), 11);
  EXPECT_STREQ(whole, "Filter~*.x~");
  EXPECT_EQ(LoadString(module, 0, whole, sizeof whole), 0);
  EXPECT_STREQ(whole, "");
}

TEST(Win16Modules, LoadLibraryFailsForMissingFiles) {
  EXPECT_EQ(LoadLibrary("/nonexistent/library.so"), 2);
  EXPECT_EQ(GetProcAddress(0, "WEP"), nullptr);
}

TEST(Win16Version, WinFlagsNameTheConfiguredProcessor) {
  setenv("WIN16_CPU", "286", 1);
  EXPECT_EQ(GetWinFlags() & (WF_CPU286 | WF_STANDARD), WF_CPU286 | WF_STANDARD);
  setenv("WIN16_CPU", "86", 1);
  EXPECT_TRUE(GetWinFlags() & WF_CPU086);
  unsetenv("WIN16_CPU");
  EXPECT_EQ(GetWinFlags() & (WF_CPU486 | WF_ENHANCED | WF_PMODE), WF_CPU486 | WF_ENHANCED | WF_PMODE);
  EXPECT_EQ(GetVersion() & 0xFF, 3u);
}

}  // namespace
