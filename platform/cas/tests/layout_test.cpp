// The CAS layouts keep their documented sizes.
#include <gtest/gtest.h>

#include "platform/cas/cas_layout.h"

TEST(CasLayout, TablesFitTheirRecords) {
  std::string problem;
  EXPECT_TRUE(records::CheckLayout(cas::header::kFields, cas::kHeaderSize, &problem)) << problem;
  EXPECT_TRUE(records::CheckLayout(cas::file_record::kFields, cas::kFileRecordSize, &problem)) << problem;
  EXPECT_TRUE(records::CheckLayout(cas::external_data::kFields, cas::kExternalDataSize, &problem)) << problem;
  EXPECT_EQ(cas::kStatusAreaSize, 511u);
}
