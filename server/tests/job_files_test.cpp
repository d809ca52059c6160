// A finished job's files: list file removal, page attributes, copy reports.
#include "server/job_files.h"

#include <sys/stat.h>

#include "platform/dos/dos_file.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

class JobFiles : public ServerTree {
 protected:
  void SetUp() override {
    ServerTree::SetUp();
    std::filesystem::create_directories(dir_ + "/VM/Docs");
    Settings().root = "F:\\VM\\";
  }
  // A file that a device was handed: read-only.
  void Page(const std::string& name) {
    const std::string path = dir_ + "/VM/Docs/" + name;
    WriteHostFile(path, "page");
    chmod(path.c_str(), 0444);
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ + "/VM/" + name); }
};

TEST_F(JobFiles, PagePathNumbersThePage) {
  EXPECT_EQ(PagePath("F:\\VM\\DOCS\\S0012001.00A", 2), "F:\\VM\\DOCS\\S0012002.00A");
  EXPECT_EQ(PagePath("F:\\VM\\DOCS\\S0012001.00A", 123), "F:\\VM\\DOCS\\S0012123.00A");
  EXPECT_EQ(PagePath("001.DC", 2), "");
  EXPECT_EQ(PagePath("X001.DCX", 1000), "");
}

TEST_F(JobFiles, ListedFilesAndTheirFollowingPagesAreDeleted) {
  for (const char* name : {"S0012001.00A", "S0012002.00A", "S0012003.00A", "S0012005.00A", "#0007001.DCX"})
    Page(name);
  WriteHostFile(dir_ + "/VM/26101557.T03",
                "F:\\VM\\Docs\\S0012001.00A\r\n\r\nF:\\VM\\Docs\\#0007001.DCX\r\nF:\\VM\\Docs\\GONE.TXT\r\n");
  RemoveJobFiles("26101557.T03", 1);
  for (const char* gone : {"Docs/S0012001.00A", "Docs/S0012002.00A", "Docs/S0012003.00A", "Docs/#0007001.DCX",
                           "26101557.T03"})
    EXPECT_FALSE(Exists(gone)) << gone;
  // Page 4 is missing, so page 5 belongs to no run of pages that was listed.
  EXPECT_TRUE(Exists("Docs/S0012005.00A"));
}

TEST_F(JobFiles, MissingOrEmptyListFileChangesNothing) {
  Page("S0012001.00A");
  RemoveJobFiles("", 1);
  RemoveJobFiles("NOLIST.T00", 1);
  EXPECT_TRUE(Exists("Docs/S0012001.00A"));
}

TEST_F(JobFiles, PageAttributesGoOnUntilAPageIsMissing) {
  for (const char* name : {"I0010001.TXT", "I0010002.TXT", "I0010004.TXT"}) WriteHostFile(dir_ + "/VM/Docs/" + name, "");
  SetPageAttributes("F:\\VM\\Docs\\I0010001.TXT", dos::kAttrReadOnly);
  const auto read_only = [this](const char* name) {
    uint8_t attributes = 0;
    dos::GetAttributes("F:\\VM\\Docs\\" + std::string(name), attributes);
    return (attributes & dos::kAttrReadOnly) != 0;
  };
  EXPECT_TRUE(read_only("I0010001.TXT"));
  EXPECT_TRUE(read_only("I0010002.TXT"));
  EXPECT_FALSE(read_only("I0010004.TXT"));
}

TEST_F(JobFiles, CopyResultsAreReported) {
  ReportCopyResult(0, "F:\\VM\\Docs\\A.DCX");
  ReportCopyResult(5, "F:\\VM\\Docs\\A.DCX");
  EXPECT_EQ(CurrentScreen().Lines(), std::vector<std::string>{});
  ReportCopyResult(2, "F:\\VM\\Docs\\A.DCX");
  EXPECT_EQ(CurrentScreen().Lines(), std::vector<std::string>{"Error:No file F:\\VM\\Docs\\A.DCX :2"});
}

TEST_F(JobFiles, FullLocalDiskEndsTheServer) {
  // The child of a "fast" death test shares this test's tree and dump file.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(ReportCopyResult(3, "C:\\S0001001.DCX"), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ParseDump(ReadHostFile(dir_ + "/screen.dump")).Lines(),
            std::vector<std::string>{"Fatal Error Local disk is full"});
}

}  // namespace
}  // namespace server::test
