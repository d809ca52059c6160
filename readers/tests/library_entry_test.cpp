// The library entry of a reader and the choice of its Modified Huffman
// build, on IRDTIFF's code linked into the test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "readers/imdl_common.h"
#include "readers/irdtiff/ccitt.h"

namespace {

TEST(LibraryEntry, RefusesALibraryWithoutLocalHeap) {
  EXPECT_EQ(imdl::LibMain(imdl::Module().instance, 0), 0);
  EXPECT_EQ(imdl::LibMain(imdl::Module().instance, 1024), 1);
}

TEST(LibraryEntry, ChoosesTheModifiedHuffmanBuildByProcessor) {
  irdtiff::CcittDecoder decoder;
  for (const auto& [cpu, sixteen] : {std::pair{"86", true}, {"286", true}, {"386", false}, {"486", false}}) {
    setenv("WIN16_CPU", cpu, 1);
    ASSERT_TRUE(decoder.Load());
    EXPECT_EQ(decoder.sixteen_bit_build(), sixteen) << cpu;
  }
  unsetenv("WIN16_CPU");
}

}  // namespace
