// Find first / find next: DOS wildcards and attribute masks on a small folder.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/dos/tests/dos_fixture.h"

namespace {

using dos_test::DosTree;

class FindTest : public DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    MakeDir("FaxOut/Subdir");
    for (const char* name : {"JOB1.CTL", "job2.ctl", "JOB.CTL", "JOB10.CTL", "BODY", "EVENT.DAT",
                             "event.dat-journal", ".event.dat.lck", "HIDDEN.DAT", "SYSTEM.SYS",
                             "ReadOnly.TXT", "long name.txt", "A.B.C"})
      MakeFile(std::string("FaxOut/") + name, "12345");
    chmod(Host("FaxOut/ReadOnly.TXT").c_str(), 0444);
    unsigned char hidden = dos::kAttrHidden, system = dos::kAttrSystem;
    xattrs_ = setxattr(Host("FaxOut/HIDDEN.DAT").c_str(), "user.dos.attrib", &hidden, 1, 0) == 0 &&
              setxattr(Host("FaxOut/SYSTEM.SYS").c_str(), "user.dos.attrib", &system, 1, 0) == 0;
  }

  // Every name a walk gives, in order; the first call's answer in first.
  std::vector<std::string> Walk(const std::string& pattern, uint8_t mask, uint16_t& first) {
    std::vector<std::string> names;
    dos::FindData data;
    first = dos::FindFirst(pattern, mask, data);
    for (uint16_t e = first; e == dos::kOk; e = dos::FindNext(data)) names.push_back(data.name);
    return names;
  }

  bool xattrs_ = false;
};

using Names = std::vector<std::string>;

TEST_F(FindTest, PatternsAndMasks) {
  if (!xattrs_) GTEST_SKIP() << "no user extended attributes on this file system";
  const Names all_normal = {"BODY", "EVENT.DAT", "JOB.CTL", "JOB1.CTL", "JOB10.CTL", "job2.ctl", "ReadOnly.TXT"};
  struct Case {
    const char* pattern;
    uint8_t mask;
    Names names;
  } cases[] = {
      {"F:\\FAXOUT\\*.*", 0, all_normal},
      {"F:\\faxout\\JOB?.CTL", 0, {"JOB.CTL", "JOB1.CTL", "job2.ctl"}},
      {"F:\\FaxOut\\*.DAT", 0, {"EVENT.DAT"}},
      {"F:\\FaxOut\\*.DAT", dos::kAttrHidden, {"EVENT.DAT", "HIDDEN.DAT"}},
      {"F:\\FaxOut\\*.*", dos::kAttrSystem, {"BODY", "EVENT.DAT", "JOB.CTL", "JOB1.CTL", "JOB10.CTL", "job2.ctl",
                                             "ReadOnly.TXT", "SYSTEM.SYS"}},
      {"F:\\FaxOut\\*", 0, {"BODY"}},
      {"F:\\FaxOut\\J*.C*", 0, {"JOB.CTL", "JOB1.CTL", "JOB10.CTL", "job2.ctl"}},
      {"F:\\FaxOut\\JOB1*.*", 0, {"JOB1.CTL", "JOB10.CTL"}},
      {"F:\\FaxOut\\????.CTL", 0, {"JOB.CTL", "JOB1.CTL", "job2.ctl"}},
      {"F:\\FaxOut\\job1.ctl", 0, {"JOB1.CTL"}},
      {"F:\\FaxOut\\*.*", dos::kAttrDirectory,
       {".", "..", "BODY", "EVENT.DAT", "JOB.CTL", "JOB1.CTL", "JOB10.CTL", "job2.ctl", "ReadOnly.TXT", "Subdir"}},
      {"F:\\FaxOut\\*.*", dos::kAttrVolume, {}},
      {"F:\\*.*", dos::kAttrDirectory, {"FaxOut"}},
  };
  for (const auto& c : cases) {
    uint16_t first = 0;
    EXPECT_EQ(Walk(c.pattern, c.mask, first), c.names) << c.pattern << " mask " << int(c.mask);
    EXPECT_EQ(first, c.names.empty() ? uint16_t{dos::kNoMoreFiles} : uint16_t{dos::kOk}) << c.pattern;
  }
}

TEST_F(FindTest, EntriesCarryAttributesAndSizes) {
  dos::FindData data;
  ASSERT_EQ(dos::FindFirst("F:\\FAXOUT\\READONLY.TXT", 0, data), dos::kOk);
  EXPECT_EQ(data.name, "ReadOnly.TXT");
  EXPECT_EQ(data.attributes, dos::kAttrReadOnly | dos::kAttrArchive);
  EXPECT_EQ(data.size, 5u);
  EXPECT_NE(data.date, 0);
  ASSERT_EQ(dos::FindFirst("F:\\FAXOUT\\SUBDIR", dos::kAttrDirectory, data), dos::kOk);
  EXPECT_EQ(data.attributes, dos::kAttrDirectory);
  EXPECT_EQ(dos::FindNext(data), dos::kNoMoreFiles);
}

TEST_F(FindTest, MissesAndRelativePatterns) {
  uint16_t first = 0;
  EXPECT_TRUE(Walk("F:\\FAXOUT\\NOPE.*", 0, first).empty());
  EXPECT_EQ(first, dos::kNoMoreFiles);
  Walk("F:\\FAXOUT\\NOPE.TXT", 0, first);
  EXPECT_EQ(first, dos::kFileNotFound);
  Walk("F:\\NODIR\\*.*", 0, first);
  EXPECT_EQ(first, dos::kPathNotFound);
  Walk("F:\\FAX*\\*.*", 0, first);
  EXPECT_EQ(first, dos::kPathNotFound);
  ASSERT_EQ(dos::ChangeDirectory("F:\\FAXOUT"), dos::kOk);
  EXPECT_EQ(Walk("F:*.CTL", 0, first), (Names{"JOB.CTL", "JOB1.CTL", "JOB10.CTL", "job2.ctl"}));
  ASSERT_EQ(dos::SetCurrentDrive('F'), dos::kOk);
  EXPECT_EQ(Walk("JOB1*.*", 0, first), (Names{"JOB1.CTL", "JOB10.CTL"}));
}

TEST_F(FindTest, AWalkIsASnapshot) {
  dos::FindData data;
  ASSERT_EQ(dos::FindFirst("F:\\FAXOUT\\JOB*.CTL", 0, data), dos::kOk);
  MakeFile("FaxOut/JOB3.CTL", "");
  ASSERT_EQ(dos::Delete("F:\\FAXOUT\\JOB10.CTL"), dos::kOk);
  Names names = {data.name};
  while (dos::FindNext(data) == dos::kOk) names.push_back(data.name);
  EXPECT_EQ(names, (Names{"JOB.CTL", "JOB1.CTL", "JOB10.CTL", "job2.ctl"}));
}

}  // namespace
