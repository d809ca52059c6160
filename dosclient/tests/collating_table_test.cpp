#include <gtest/gtest.h>

#include "dosclient/collating_table.h"
#include "dosclient/tests/client_fixture.h"

namespace dosclient::test {
namespace {

using CollatingTableTest = ClientTree;

TEST_F(CollatingTableTest, TheFirst266BytesOrZero) {
  std::string table;
  for (int i = 0; i < 300; ++i) table.push_back(static_cast<char>(i * 7 + 1));
  WriteHost("INI/SORT.TBL", table);
  LoadSortTable(root_);
  EXPECT_EQ(std::string(SortTable().begin(), SortTable().end()), table.substr(0, 266));

  WriteHost("INI/SORT.TBL", table.substr(0, 10));
  LoadSortTable(root_);
  EXPECT_EQ(std::string(SortTable().begin(), SortTable().end()), table.substr(0, 10) + std::string(256, '\0'));

  std::filesystem::remove(Host("INI/SORT.TBL"));
  LoadSortTable(root_);
  EXPECT_EQ(SortTable(), CollatingTable{});
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
}  // namespace dosclient::test
