// Share modes between opens: the DOS sharing table, between two processes,
// and what a held file refuses.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/dos/tests/dos_fixture.h"

namespace {

using dos_test::DosTree;

class ShareTest : public DosTree {};

// The DOS sharing table: row = first open, column = second open, both in the
// order compatibility, deny all, deny write, deny read, deny none, each with
// read, write, read/write access. Y succeeds, N fails with error 5, C fails
// through the critical-error path (32), 1 succeeds on a read-only file and
// else fails with 5, 2 succeeds on a read-only file and else fails with 32.
const char* const kSharingTable[15] = {
    "YYYNNN1NNNNN1NN",  // compat R
    "YYYNNNNNNNNNNNN",  // compat W
    "YYYNNNNNNNNNNNN",  // compat RW
    "CCCNNNNNNNNNNNN",  // deny all R
    "CCCNNNNNNNNNNNN",  // deny all W
    "CCCNNNNNNNNNNNN",  // deny all RW
    "2CCNNNYNNNNNYNN",  // deny write R
    "CCCNNNNNNYNNYNN",  // deny write W
    "CCCNNNNNNNNNYNN",  // deny write RW
    "CCCNNNNYNNNNNYN",  // deny read R
    "CCCNNNNNNNYNNYN",  // deny read W
    "CCCNNNNNNNNNNYN",  // deny read RW
    "2CCNNNYYYNNNYYY",  // deny none R
    "CCCNNNNNNYYYYYY",  // deny none W
    "CCCNNNNNNNNNYYY",  // deny none RW
};

uint8_t ModeOf(int index) {
  static const uint8_t kSharing[] = {dos::kShareCompat, dos::kDenyAll, dos::kDenyWrite, dos::kDenyRead,
                                     dos::kDenyNone};
  return static_cast<uint8_t>(kSharing[index / 3] | (index % 3));
}

uint16_t Expected(char cell, bool read_only_file) {
  switch (cell) {
    case 'Y': return dos::kOk;
    case 'N': return dos::kAccessDenied;
    case 'C': return dos::kSharingViolation;
    case '1': return read_only_file ? dos::kOk : dos::kAccessDenied;
    case '2': return read_only_file ? dos::kOk : dos::kSharingViolation;
  }
  return 0xFFFF;
}

TEST_F(ShareTest, EveryPairOfModesFollowsTheSharingTable) {
  MakeFile("SHARED.DAT", "data");
  for (bool read_only : {false, true}) {
    chmod(Host("SHARED.DAT").c_str(), read_only ? 0444 : 0644);
    for (int first = 0; first < 15; ++first) {
      bool first_writes = (ModeOf(first) & 7) != dos::kRead;
      dos::Handle a = 0;
      uint16_t opened = dos::Open("F:\\SHARED.DAT", ModeOf(first), a);
      if (read_only && first_writes) {
        EXPECT_EQ(opened, dos::kAccessDenied) << "write open of a read-only file, mode " << int(ModeOf(first));
        continue;
      }
      ASSERT_EQ(opened, dos::kOk);
      for (int second = 0; second < 15; ++second) {
        bool second_writes = (ModeOf(second) & 7) != dos::kRead;
        uint16_t want = read_only && second_writes ? uint16_t{dos::kAccessDenied}
                                                   : Expected(kSharingTable[first][second], read_only);
        dos::Handle b = 0;
        uint16_t got = dos::Open("F:\\SHARED.DAT", ModeOf(second), b);
        EXPECT_EQ(got, want) << (read_only ? "read-only file" : "file") << ", first mode " << std::hex
                             << int(ModeOf(first)) << ", second mode " << int(ModeOf(second));
        if (got == dos::kOk) dos::Close(b);
      }
      dos::Close(a);
    }
  }
}

// Parent and child talk through two pipes: the child reports "opened" and
// "closed", the parent tells it when to close and when to end.
TEST_F(ShareTest, ExclusiveOpenInAnotherProcessRefusesUntilItCloses) {
  MakeFile("MASTER.NR", std::string(4, '\0'));
  int to_child[2], to_parent[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    char c = 0;
    dos::Handle h = 0;
    if (dos::Open("F:\\Master.nr", 0x92, h) != dos::kOk) _exit(1);
    if (write(to_parent[1], "o", 1) != 1) _exit(1);
    if (read(to_child[0], &c, 1) != 1) _exit(1);
    dos::Close(h);
    if (write(to_parent[1], "c", 1) != 1) _exit(1);
    if (read(to_child[0], &c, 1) != 1) _exit(1);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  dos::Handle h = 0;
  EXPECT_EQ(dos::Open("F:\\MASTER.NR", 0x92, h), dos::kAccessDenied);
  EXPECT_EQ(dos::Open("F:\\MASTER.NR", dos::kRead | dos::kDenyNone, h), dos::kAccessDenied);
  EXPECT_EQ(dos::Open("F:\\MASTER.NR", dos::kReadWrite, h), dos::kSharingViolation);
  EXPECT_EQ(dos::Create("F:\\MASTER.NR", 0, h), dos::kSharingViolation);
  EXPECT_EQ(dos::Delete("F:\\MASTER.NR"), dos::kSharingViolation);
  EXPECT_EQ(dos::Rename("F:\\MASTER.NR", "F:\\OTHER.NR"), dos::kSharingViolation);
  EXPECT_EQ(Slurp(Host("MASTER.NR")).size(), 4u) << "a refused create must not truncate";

  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  ASSERT_EQ(dos::Open("F:\\MASTER.NR", 0x92, h), dos::kOk);
  dos::Close(h);
  ASSERT_EQ(write(to_child[1], "x", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Counter files: every program opens exclusively, retries a refused open,
// reads, adds one and writes back. No increment may be lost.
TEST_F(ShareTest, ExclusiveReadModifyWriteFromEightProcessesLosesNothing) {
  constexpr int kProcesses = 8;
  constexpr int kEach = 200;
  MakeFile("COUNT.NR", std::string(4, '\0'));
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i) {
        dos::Handle h = 0;
        uint16_t e;
        while ((e = dos::Open("F:\\COUNT.NR", 0x92, h)) != dos::kOk) {
          if (e != dos::kAccessDenied) _exit(2);
        }
        unsigned char b[4];
        uint16_t n = 0;
        uint32_t pos = 0;
        if (dos::Read(h, b, 4, n) != dos::kOk || n != 4) _exit(3);
        uint32_t count = (b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24) + 1;
        for (int k = 0; k < 4; ++k) b[k] = static_cast<unsigned char>(count >> (8 * k));
        if (dos::Seek(h, 0, dos::kSeekSet, pos) != dos::kOk || dos::Write(h, b, 4, n) != dos::kOk) _exit(4);
        dos::Close(h);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  std::string bytes = Slurp(Host("COUNT.NR"));
  ASSERT_EQ(bytes.size(), 4u);
  uint32_t count = 0;
  for (int k = 3; k >= 0; --k) count = count << 8 | static_cast<unsigned char>(bytes[k]);
  EXPECT_EQ(count, uint32_t{kProcesses * kEach});
}

TEST_F(ShareTest, AKilledHolderReleasesTheFile) {
  MakeFile("CAB.$NR", "x");
  int to_parent[2];
  ASSERT_EQ(pipe(to_parent), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dos::Handle h = 0;
    if (dos::Open("F:\\CAB.$NR", 0x92, h) != dos::kOk) _exit(1);
    if (write(to_parent[1], "o", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(to_parent[0], &c, 1), 1);
  dos::Handle h = 0;
  EXPECT_EQ(dos::Open("F:\\CAB.$NR", 0x92, h), dos::kAccessDenied);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ASSERT_EQ(dos::Open("F:\\CAB.$NR", 0x92, h), dos::kOk);
  dos::Close(h);
}

}  // namespace
