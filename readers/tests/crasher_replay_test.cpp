// Inputs that once crashed a fuzz target, replayed through the same driver
// (readers/fuzz/fuzz_reader.cpp) in the ordinary and sanitizer builds. The
// files live in crashers/, named for their reader ("tiff_...", "pcx_...",
// "bmp_...").
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(CrasherReplay, EveryCrasherOfThisReaderRunsClean) {
  const std::filesystem::path dir = std::filesystem::path(VELMIRA_SOURCE) / "readers/tests/crashers";
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind(READER_PREFIX, 0) != 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    SCOPED_TRACE(entry.path().filename().string());
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    ++replayed;
  }
  if (replayed == 0) GTEST_SKIP() << "no crashers of this reader";
}

}  // namespace
