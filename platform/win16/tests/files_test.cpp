// The kernel's files on DOS paths: drives and case, share modes meeting a
// DOS program's opens, OpenFile's actions and search, temporary names and
// the Windows directory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/win16/files.h"
#include "platform/win16/tests/win_tree.h"

namespace {

using namespace win16;

class Win16DosFiles : public win16_test::WinTree {};

TEST_F(Win16DosFiles, NamesAreDosPathsFoundWithoutRegardToCase) {
  std::filesystem::create_directories(Host("Data"));
  MakeFile("Data/Report.Txt", "hello");
  const HFILE f = _lopen("f:\\DATA\\report.TXT", OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  char buffer[8] = {};
  EXPECT_EQ(_lread(f, buffer, 8), 5);
  EXPECT_STREQ(buffer, "hello");
  _lclose(f);

  const HFILE made = _lcreat("F:\\DATA\\New.Dat", 0);
  ASSERT_NE(made, HFILE_ERROR);
  EXPECT_EQ(_lwrite(made, "abcdef", 6), 6);
  EXPECT_EQ(_llseek(made, 2, SEEK_SET_ORIGIN), 2);
  EXPECT_EQ(_lwrite(made, "", 0), 0);  // cuts the file here
  _lclose(made);
  EXPECT_EQ(Slurp("Data/New.Dat"), "ab");  // a new file takes the case given

  EXPECT_EQ(_lopen("Q:\\ANY.TXT", OF_READ), HFILE_ERROR);  // no such drive
}

// A DOS program's open and a Windows open of the same file meet in the
// share table, both ways.
TEST_F(Win16DosFiles, ShareModesMeetTheDosProgramsOpens) {
  MakeFile("COUNTER.DAT", "1");
  struct Case {
    uint8_t dos_mode;
    int win_mode;
    bool opens;
  };
  const Case cases[] = {
      {dos::kReadWrite | dos::kDenyAll, OF_READ | OF_SHARE_DENY_NONE, false},
      {dos::kRead | dos::kDenyWrite, OF_READ | OF_SHARE_DENY_NONE, true},
      {dos::kRead | dos::kDenyWrite, OF_READWRITE | OF_SHARE_DENY_NONE, false},
      {dos::kRead | dos::kDenyNone, OF_READWRITE | OF_SHARE_EXCLUSIVE, false},
      {dos::kRead | dos::kDenyNone, OF_READWRITE | OF_SHARE_DENY_NONE, true},
  };
  for (const Case& c : cases) {
    dos::Handle held = 0;
    ASSERT_EQ(dos::Open("F:\\COUNTER.DAT", c.dos_mode, held), 0);
    const HFILE f = _lopen("F:\\COUNTER.DAT", c.win_mode);
    EXPECT_EQ(f != HFILE_ERROR, c.opens) << std::hex << int(c.dos_mode) << " " << c.win_mode;
    OFSTRUCT info;
    const HFILE g = OpenFile("F:\\COUNTER.DAT", info, c.win_mode);
    EXPECT_EQ(g != HFILE_ERROR, c.opens);
    if (!c.opens) {
      EXPECT_TRUE(info.error == 5 || info.error == 32) << info.error;
    }
    if (f != HFILE_ERROR) _lclose(f);
    if (g != HFILE_ERROR) _lclose(g);
    dos::Close(held);
  }
  // The other way round: a Windows exclusive open keeps the DOS program out.
  const HFILE mine = _lopen("F:\\COUNTER.DAT", OF_READWRITE | OF_SHARE_EXCLUSIVE);
  ASSERT_NE(mine, HFILE_ERROR);
  dos::Handle other = 0;
  EXPECT_NE(dos::Open("F:\\COUNTER.DAT", dos::kRead | dos::kDenyNone, other), 0);
  _lclose(mine);
  EXPECT_EQ(dos::Open("F:\\COUNTER.DAT", dos::kRead | dos::kDenyNone, other), 0);
  dos::Close(other);
}

TEST_F(Win16DosFiles, OpenFileActions) {
  MakeFile("WINDOWS/VELMIRA.INI", "[x]");
  MakeFile("WINDOWS/SYSTEM/DRIVER.DRV", "d");
  MakeFile("GONE.TMP", "");
  OFSTRUCT info;
  // A bare name is found in the Windows directory, then in its SYSTEM folder.
  const HFILE ini = OpenFile("velmira.ini", info, OF_READ);
  ASSERT_NE(ini, HFILE_ERROR);
  EXPECT_EQ(info.path, "F:\\WINDOWS\\VELMIRA.INI");
  _lclose(ini);
  EXPECT_EQ(OpenFile("DRIVER.DRV", info, OF_EXIST), 1);
  EXPECT_EQ(info.path, "F:\\WINDOWS\\SYSTEM\\DRIVER.DRV");
  EXPECT_EQ(OpenFile("NOWHERE.DAT", info, OF_READ), HFILE_ERROR);
  EXPECT_EQ(info.error, 2);

  EXPECT_EQ(OpenFile("f:\\windows\\NEW.INI", info, OF_PARSE), 0);
  EXPECT_EQ(info.path, "F:\\WINDOWS\\NEW.INI");
  EXPECT_FALSE(HostExists("WINDOWS/NEW.INI"));

  EXPECT_EQ(OpenFile("F:\\GONE.TMP", info, OF_DELETE), 1);
  EXPECT_FALSE(HostExists("GONE.TMP"));
  EXPECT_EQ(OpenFile("F:\\GONE.TMP", info, OF_DELETE), HFILE_ERROR);

  // OF_REOPEN takes the name kept in the OFSTRUCT.
  const HFILE made = OpenFile("F:\\OUT.DAT", info, OF_CREATE);
  ASSERT_NE(made, HFILE_ERROR);
  _lwrite(made, "z", 1);
  _lclose(made);
  const HFILE again = OpenFile(nullptr, info, OF_REOPEN | OF_VERIFY | OF_READ);
  ASSERT_NE(again, HFILE_ERROR);
  _lclose(again);
}

TEST_F(Win16DosFiles, TemporaryNamesAndTheWindowsDirectory) {
  char dir[64];
  EXPECT_EQ(GetWindowsDirectory(dir, sizeof dir), 10);
  EXPECT_STREQ(dir, "F:\\WINDOWS");
  EXPECT_EQ(GetWindowsDirectory(dir, 5), 11);  // too small: the size needed
  EXPECT_EQ(GetSystemDirectory(dir, sizeof dir), 17);
  EXPECT_STREQ(dir, "F:\\WINDOWS\\SYSTEM");

  char name[128];
  EXPECT_EQ(GetTempFileName(0, "FAXPRN", 0x1A2B, name), 0x1A2B);
  EXPECT_STREQ(name, "F:\\WINDOWS\\~FAX1A2B.TMP");
  EXPECT_FALSE(HostExists("WINDOWS/~FAX1A2B.TMP"));  // a given number makes no file

  std::filesystem::create_directories(Host("TMP"));
  SetVar("TEMP", "F:\\TMP");
  char first[128], second[128];
  const UINT a = GetTempFileName(0, "kx", 0, first);
  const UINT b = GetTempFileName(0, "kx", 0, second);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  EXPECT_STRNE(first, second);
  EXPECT_EQ(std::string(first).substr(0, 10), "F:\\TMP\\~kx");
  EXPECT_TRUE(dos::Exists(first));  // picked numbers are made, so nobody else takes them
  EXPECT_EQ(GetTempFileName(TF_FORCEDRIVE | 'F', "A", 7, name), 7);
  EXPECT_STREQ(name, "F:\\~A0007.TMP");
}

}  // namespace
