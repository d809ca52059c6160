// File handles, reads and writes, attributes, names and copies.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstring>

#include "platform/dos/dos_file.h"
#include "platform/dos/tests/dos_fixture.h"

namespace {

using dos_test::DosTree;

class FileTest : public DosTree {
 protected:
  std::string ReadAllOf(dos::Handle h) {
    std::string out;
    char buf[7];  // small, so reads cross their ends
    uint16_t got = 0;
    while (dos::Read(h, buf, sizeof buf, got) == dos::kOk && got > 0) out.append(buf, got);
    return out;
  }
};

TEST_F(FileTest, WriteSeekReadAndTruncateThroughHandles) {
  MakeDir("Velmira/Docs");
  dos::Handle h = 0;
  ASSERT_EQ(dos::Create("F:\\VELMIRA\\DOCS\\I0001001.01A", 0, h), dos::kOk);
  EXPECT_GE(h, 5);
  uint16_t written = 0;
  ASSERT_EQ(dos::Write(h, "hello, world", 12, written), dos::kOk);
  EXPECT_EQ(written, 12);
  uint32_t pos = 0;
  ASSERT_EQ(dos::Seek(h, 5, dos::kSeekSet, pos), dos::kOk);
  ASSERT_EQ(dos::Write(h, "", 0, written), dos::kOk);  // count 0 truncates here
  uint32_t size = 0;
  ASSERT_EQ(dos::FileSize(h, size), dos::kOk);
  EXPECT_EQ(size, 5u);
  ASSERT_EQ(dos::Seek(h, -2, dos::kSeekEnd, pos), dos::kOk);
  EXPECT_EQ(pos, 3u);
  EXPECT_EQ(ReadAllOf(h), "lo");
  uint16_t got = 1;
  char c;
  EXPECT_EQ(dos::Read(h, &c, 1, got), dos::kOk);  // at the end: success, nothing read
  EXPECT_EQ(got, 0);
  uint16_t date = 0, time = 0;
  ASSERT_EQ(dos::GetFileTime(h, date, time), dos::kOk);
  EXPECT_GE(date >> 9, 2020 - 1980);
  EXPECT_EQ(dos::Close(h), dos::kOk);
  EXPECT_EQ(dos::Close(h), dos::kInvalidHandle);
  EXPECT_EQ(Slurp(Host("Velmira/Docs/I0001001.01A")), "hello");
}

TEST_F(FileTest, HandlesAreReusedLowestFirstAndAccessIsEnforced) {
  MakeFile("A.TXT", "abc");
  dos::Handle a = 0, b = 0, c = 0;
  ASSERT_EQ(dos::Open("F:\\A.TXT", dos::kRead | dos::kDenyNone, a), dos::kOk);
  ASSERT_EQ(dos::Open("F:\\A.TXT", dos::kWrite | dos::kDenyNone, b), dos::kOk);
  EXPECT_NE(a, b);
  uint16_t n = 0;
  char buf[4];
  EXPECT_EQ(dos::Write(a, "x", 1, n), dos::kAccessDenied);
  EXPECT_EQ(dos::Read(b, buf, 1, n), dos::kAccessDenied);
  dos::Close(a);
  ASSERT_EQ(dos::Open("F:\\A.TXT", dos::kRead | dos::kDenyNone, c), dos::kOk);
  EXPECT_EQ(c, a);
  dos::Close(b);
  dos::Close(c);
  EXPECT_EQ(dos::Open("F:\\A.TXT", 0x03, a), dos::kInvalidAccess);
  EXPECT_EQ(dos::Open("F:\\A.TXT", 0x70, a), dos::kInvalidAccess);
  EXPECT_EQ(dos::Read(999, buf, 1, n), dos::kInvalidHandle);
}

TEST_F(FileTest, OpenErrors) {
  MakeDir("Sub");
  dos::Handle h = 0;
  EXPECT_EQ(dos::Open("F:\\MISSING.TXT", dos::kRead, h), dos::kFileNotFound);
  EXPECT_EQ(dos::Open("F:\\NODIR\\A.TXT", dos::kRead, h), dos::kPathNotFound);
  EXPECT_EQ(dos::Open("F:\\SUB", dos::kRead, h), dos::kAccessDenied);
  EXPECT_EQ(dos::Open("Q:\\A.TXT", dos::kRead, h), dos::kInvalidDrive);
  EXPECT_EQ(dos::CreateNew("F:\\SUB", 0, h), dos::kFileExists);
  EXPECT_EQ(dos::Create("F:\\NODIR\\A.TXT", 0, h), dos::kPathNotFound);
}

TEST_F(FileTest, CreateNewRefusesAnExistingNameInAnyCase) {
  MakeFile("job1.ctl", "keep");
  dos::Handle h = 0;
  EXPECT_EQ(dos::CreateNew("F:\\JOB1.CTL", 0, h), dos::kFileExists);
  EXPECT_EQ(Slurp(Host("job1.ctl")), "keep");
  ASSERT_EQ(dos::CreateNew("F:\\JOB2.CTL", 0, h), dos::kOk);
  dos::Close(h);
  EXPECT_TRUE(HostExists("JOB2.CTL"));
}

TEST_F(FileTest, ReadOnlyFileIsProtectedUntilSetToArchive) {
  MakeDir("Docs");
  MakeFile("Docs/S0001001.01A", "page");
  ASSERT_EQ(dos::SetAttributes("F:\\DOCS\\S0001001.01A", dos::kAttrReadOnly), dos::kOk);
  uint8_t attributes = 0;
  ASSERT_EQ(dos::GetAttributes("F:\\DOCS\\S0001001.01A", attributes), dos::kOk);
  EXPECT_TRUE(attributes & dos::kAttrReadOnly);
  struct stat st{};
  ASSERT_EQ(stat(Host("Docs/S0001001.01A").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0222, 0u) << "read-only is a file without write bits";

  dos::Handle h = 0;
  EXPECT_EQ(dos::Delete("F:\\DOCS\\S0001001.01A"), dos::kAccessDenied);
  EXPECT_EQ(dos::Rename("F:\\DOCS\\S0001001.01A", "F:\\DOCS\\X.01A"), dos::kAccessDenied);
  EXPECT_EQ(dos::Open("F:\\DOCS\\S0001001.01A", dos::kWrite, h), dos::kAccessDenied);
  EXPECT_EQ(dos::Open("F:\\DOCS\\S0001001.01A", dos::kReadWrite, h), dos::kAccessDenied);
  EXPECT_EQ(dos::Create("F:\\DOCS\\S0001001.01A", 0, h), dos::kAccessDenied);
  EXPECT_EQ(Slurp(Host("Docs/S0001001.01A")), "page");
  ASSERT_EQ(dos::Open("F:\\DOCS\\S0001001.01A", dos::kRead, h), dos::kOk);  // reading is fine
  dos::Close(h);

  ASSERT_EQ(dos::SetAttributes("F:\\DOCS\\S0001001.01A", dos::kAttrArchive), dos::kOk);
  ASSERT_EQ(dos::GetAttributes("F:\\DOCS\\S0001001.01A", attributes), dos::kOk);
  EXPECT_EQ(attributes, dos::kAttrArchive);
  ASSERT_EQ(dos::Open("F:\\DOCS\\S0001001.01A", dos::kReadWrite, h), dos::kOk);
  dos::Close(h);
  ASSERT_EQ(dos::Rename("F:\\DOCS\\S0001001.01A", "F:\\DOCS\\X.01A"), dos::kOk);
  EXPECT_EQ(dos::Delete("F:\\DOCS\\X.01A"), dos::kOk);
  EXPECT_FALSE(HostExists("Docs/X.01A"));
}

TEST_F(FileTest, HiddenAndSystemLiveInTheExtendedAttribute) {
  MakeFile("SWAP", "");
  ASSERT_EQ(dos::SetAttributes("F:\\SWAP", dos::kAttrHidden | dos::kAttrSystem), dos::kOk);
  unsigned char stored = 0;
  if (getxattr(Host("SWAP").c_str(), "user.dos.attrib", &stored, 1) != 1)
    GTEST_SKIP() << "no user extended attributes on this file system";
  EXPECT_EQ(stored, dos::kAttrHidden | dos::kAttrSystem);
  uint8_t attributes = 0;
  ASSERT_EQ(dos::GetAttributes("F:\\SWAP", attributes), dos::kOk);
  EXPECT_EQ(attributes, dos::kAttrHidden | dos::kAttrSystem);
  // Archive alone is every file's default and leaves nothing stored.
  ASSERT_EQ(dos::SetAttributes("F:\\SWAP", dos::kAttrArchive), dos::kOk);
  EXPECT_LT(getxattr(Host("SWAP").c_str(), "user.dos.attrib", &stored, 1), 0);
  // A create with the hidden attribute keeps it; a plain create over it drops it.
  dos::Handle h = 0;
  ASSERT_EQ(dos::Create("F:\\SWAP", dos::kAttrHidden, h), dos::kOk);
  dos::Close(h);
  ASSERT_EQ(dos::GetAttributes("F:\\SWAP", attributes), dos::kOk);
  EXPECT_EQ(attributes, dos::kAttrHidden | dos::kAttrArchive);
  EXPECT_EQ(dos::SetAttributes("F:\\SWAP", dos::kAttrDirectory), dos::kAccessDenied);
}

TEST_F(FileTest, CreateWithReadOnlyStillWritesThroughItsHandle) {
  dos::Handle h = 0;
  ASSERT_EQ(dos::Create("F:\\FAX.TIF", dos::kAttrReadOnly, h), dos::kOk);
  uint16_t n = 0;
  EXPECT_EQ(dos::Write(h, "II*", 3, n), dos::kOk);
  dos::Close(h);
  EXPECT_EQ(Slurp(Host("FAX.TIF")), "II*");
  uint8_t attributes = 0;
  ASSERT_EQ(dos::GetAttributes("F:\\FAX.TIF", attributes), dos::kOk);
  EXPECT_TRUE(attributes & dos::kAttrReadOnly);
}

TEST_F(FileTest, RenameAndDeleteErrors) {
  MakeFile("A.TXT", "a");
  MakeFile("B.TXT", "b");
  MakeDir("Sub");
  EXPECT_EQ(dos::Rename("F:\\A.TXT", "F:\\b.txt"), dos::kAccessDenied) << "an existing target is never replaced";
  EXPECT_EQ(Slurp(Host("B.TXT")), "b");
  EXPECT_EQ(dos::Rename("F:\\MISSING.TXT", "F:\\C.TXT"), dos::kFileNotFound);
  EXPECT_EQ(dos::Rename("F:\\A.TXT", "C:\\A.TXT"), dos::kNotSameDevice);
  EXPECT_EQ(dos::Rename("F:\\A.TXT", "F:\\NODIR\\A.TXT"), dos::kPathNotFound);
  ASSERT_EQ(dos::Rename("F:\\a.txt", "F:\\SUB\\MOVED.TXT"), dos::kOk);
  EXPECT_EQ(Slurp(Host("Sub/MOVED.TXT")), "a");
  EXPECT_EQ(dos::Delete("F:\\A.TXT"), dos::kFileNotFound);
  EXPECT_EQ(dos::Delete("F:\\SUB"), dos::kAccessDenied);
}

TEST_F(FileTest, Directories) {
  ASSERT_EQ(dos::MakeDirectory("F:\\GATE1"), dos::kOk);
  EXPECT_EQ(dos::MakeDirectory("F:\\gate1"), dos::kAccessDenied);
  EXPECT_EQ(dos::MakeDirectory("F:\\NODIR\\X"), dos::kPathNotFound);
  MakeFile("GATE1/Master.nr", "");
  EXPECT_EQ(dos::RemoveDirectory("F:\\GATE1"), dos::kAccessDenied) << "not empty";
  ASSERT_EQ(dos::Delete("F:\\GATE1\\MASTER.NR"), dos::kOk);
  ASSERT_EQ(dos::ChangeDirectory("F:\\GATE1"), dos::kOk);
  EXPECT_EQ(dos::RemoveDirectory("F:\\GATE1"), dos::kCurrentDirectory);
  ASSERT_EQ(dos::ChangeDirectory("F:\\"), dos::kOk);
  EXPECT_EQ(dos::RemoveDirectory("F:\\GATE1"), dos::kOk);
  EXPECT_EQ(dos::RemoveDirectory("F:\\GATE1"), dos::kPathNotFound);
  EXPECT_FALSE(dos::Exists("F:\\GATE1"));
}

TEST_F(FileTest, NulDiscardsAndReadsEmptyInAnyFolderAndCase) {
  MakeDir("Sub");
  for (const char* name : {"NUL", "F:\\SUB\\nul", "nul.txt"}) {
    dos::Handle h = 0;
    ASSERT_EQ(dos::Open(name, dos::kReadWrite, h), dos::kOk) << name;
    uint16_t n = 0;
    EXPECT_EQ(dos::Write(h, "gone", 4, n), dos::kOk);
    EXPECT_EQ(n, 4);
    char c;
    EXPECT_EQ(dos::Read(h, &c, 1, n), dos::kOk);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dos::HostDescriptor(h), -1);
    EXPECT_EQ(dos::Close(h), dos::kOk);
  }
  EXPECT_FALSE(HostExists("Sub/nul"));
  EXPECT_FALSE(HostExists("nul.txt"));
}

TEST_F(FileTest, CopyWholeFile) {
  std::string big(200000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  MakeFile("SRC.PCL", big);
  ASSERT_EQ(dos::CopyWholeFile("F:\\SRC.PCL", "F:\\DST.PCL"), dos::kOk);
  EXPECT_EQ(Slurp(Host("DST.PCL")), big);
  MakeFile("SHORT.TXT", "x");
  ASSERT_EQ(dos::CopyWholeFile("F:\\SHORT.TXT", "F:\\DST.PCL"), dos::kOk);
  EXPECT_EQ(Slurp(Host("DST.PCL")), "x") << "the destination is truncated";
  EXPECT_EQ(dos::CopyWholeFile("F:\\MISSING", "F:\\DST.PCL"), dos::kFileNotFound);
  EXPECT_EQ(dos::CopyWholeFile("F:\\SRC.PCL", "F:\\src.pcl"), dos::kAccessDenied) << "onto itself";
  EXPECT_EQ(Slurp(Host("SRC.PCL")), big);
  ASSERT_EQ(dos::SetAttributes("F:\\DST.PCL", dos::kAttrReadOnly), dos::kOk);
  EXPECT_EQ(dos::CopyWholeFile("F:\\SRC.PCL", "F:\\DST.PCL"), dos::kAccessDenied);
  ASSERT_EQ(dos::SetAttributes("F:\\DST.PCL", dos::kAttrArchive), dos::kOk);
  EXPECT_EQ(dos::CopyWholeFile("F:\\SRC.PCL", "F:\\DST.PCL"), dos::kOk);
}

}  // namespace
