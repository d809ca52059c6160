#include "platform/dos/drives.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/dos/dos_error.h"

namespace {

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drives-XXXXXX";
    root_ = mkdtemp(tmpl);
    mkdir((root_ + "/Velmira").c_str(), 0755);
    mkdir((root_ + "/Velmira/FaxOut").c_str(), 0755);
    std::ofstream(root_ + "/Velmira/FaxOut/job1.ctl") << "x";
    setenv("DOS_DRIVES", ("F=" + root_).c_str(), 1);
    dos::ReloadDrives();
  }
  void TearDown() override {
    std::string cmd = "rm -rf " + root_;
    ASSERT_EQ(system(cmd.c_str()), 0);
    unsetenv("DOS_DRIVES");
    dos::ReloadDrives();
  }
  std::string root_;
};

TEST_F(DrivesTest, EveryFormReachesTheSameHostFile) {
  const std::string want = root_ + "/Velmira/FaxOut/job1.ctl";
  for (const char* form : {"F:\\VELMIRA\\FAXOUT\\JOB1.CTL", "F:\\Velmira\\FaxOut\\job1.ctl",
                           "f:/velmira/faxout/Job1.Ctl"}) {
    EXPECT_EQ(dos::HostPathOf(form), want) << form;
  }
  EXPECT_EQ(dos::HostPathOf(want), want);
  EXPECT_EQ(dos::HostPathOf(root_ + "/VELMIRA/faxout/JOB1.CTL"), want) << "host form, other case";
  EXPECT_EQ(dos::HostPathOf(root_ + "/Velmira/../Velmira/./FaxOut/job1.ctl"), want);
  EXPECT_EQ(dos::DosPathOfHost(want), "F:\\Velmira\\FaxOut\\job1.ctl");
  // Relative to the drive's current directory.
  ASSERT_EQ(dos::ChangeDirectory("F:\\VELMIRA"), dos::kOk);
  EXPECT_EQ(dos::HostPathOf("F:FAXOUT\\JOB1.CTL"), want);
  EXPECT_EQ(dos::HostPathOf("F:..\\..\\VELMIRA\\FAXOUT\\JOB1.CTL"), want);
}

TEST_F(DrivesTest, DotDotStaysInsideTheDrive) {
  EXPECT_EQ(dos::HostPathOf("F:\\..\\..\\..\\Velmira"), root_ + "/Velmira");
  EXPECT_EQ(dos::HostPathOf("F:\\..\\..\\..\\passwd"), root_ + "/passwd");
  EXPECT_EQ(dos::HostPathOf("F:\\Velmira\\..\\..\\Velmira\\FaxOut"), root_ + "/Velmira/FaxOut");
}

TEST_F(DrivesTest, NewNamesKeepTheirCaseAndMissingFoldersFail) {
  EXPECT_EQ(dos::HostPathOf("F:\\VELMIRA\\FAXOUT\\NewFile.Txt"), root_ + "/Velmira/FaxOut/NewFile.Txt");
  dos::ResolvedPath r;
  EXPECT_EQ(dos::ResolvePath("F:\\NOWHERE\\X.TXT", r), dos::kPathNotFound);
  EXPECT_EQ(dos::ResolvePath("Q:\\X.TXT", r), dos::kInvalidDrive);
  EXPECT_EQ(dos::ResolvePath("F:\\Velmira\\A*.TXT", r), dos::kInvalidName);
}

TEST_F(DrivesTest, DevicesAreRecognisedInAnyFolder) {
  dos::ResolvedPath r;
  ASSERT_EQ(dos::ResolvePath("F:\\Velmira\\lpt2", r), dos::kOk);
  EXPECT_TRUE(r.device);
  EXPECT_EQ(r.device_name, "LPT2");
  ASSERT_EQ(dos::ResolvePath("PRN", r), dos::kOk);
  EXPECT_EQ(r.device_name, "LPT1");
}

TEST(PlainName, RecordSuppliedNames) {
  struct Case {
    const char* name;
    bool plain;
  } cases[] = {
      {"JOB1.CTL", true},   {"I0001001.01A", true}, {"S0001001", true}, {"#1234001.DCX", true},
      {"..", false},        {".", false},           {"A\\B.TXT", false}, {"A/B", false},
      {"C:X.TXT", false},   {"..\\X", false},       {"TOOLONGNAME.TXT", false},
      {"A.TOOL", false},    {"A.B.C", false},       {"", false},         {"A*.TXT", false},
      {"NUL", false},       {"LPT1.TXT", false},    {"A B.TXT", false},  {".CTL", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::IsPlainName(c.name), c.plain) << c.name;
  for (const char* bad : {"..\\X", "../X", "SUB\\A.TXT", "SUB/A.TXT", "C:A.TXT", "\\A.TXT", "..", "PRN"})
    EXPECT_EQ(dos::JoinPlainName("F:\\VELMIRA\\DOCS", bad), "") << bad;
  EXPECT_EQ(dos::JoinPlainName("F:\\VELMIRA\\DOCS", "A.TXT"), "F:\\VELMIRA\\DOCS\\A.TXT");
  EXPECT_EQ(dos::JoinPlainName("F:\\VELMIRA\\DOCS\\", "A.TXT"), "F:\\VELMIRA\\DOCS\\A.TXT");
}

}  // namespace
