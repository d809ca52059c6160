// INI files: lookups by table on one file (case, blanks, defaults, buffer
// sizes, the name lists), the writes' edits, WIN.INI in the Windows
// directory, and a writer killed over and over never leaving half a file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/win16/profile.h"
#include "platform/win16/tests/win_tree.h"

namespace {

using namespace win16;

class Win16Profile : public win16_test::WinTree {};

const char kIni[] =
    "; the client's settings\r\n"
    "[Velmira]\r\n"
    "Server = F:\\VELMIRA   \r\n"
    "Retries=3\r\n"
    "Empty=\r\n"
    "Word=abc\r\n"
    "Negative=-4\r\n"
    "\r\n"
    "[ports]\n"  // a line end without CR reads the same
    "LPT1:=\n"
    "COM1:=9600,n,8,1\n";

TEST_F(Win16Profile, LookupsByTable) {
  MakeFile("WINDOWS/VELMIRA.INI", kIni);
  struct Case {
    const char* section;
    const char* key;
    const char* deflt;
    int size;
    std::string want;  // the buffer's first bytes
    int length;
  };
  const Case cases[] = {
      {"Velmira", "Server", "", 64, "F:\\VELMIRA", 10},
      {"VELMIRA", "server", "", 64, "F:\\VELMIRA", 10},    // case-insensitive both ways
      {"Velmira", "Server", "", 5, "F:\\V", 4},            // cut to size - 1
      {"Velmira", "Empty", "dflt", 64, "", 0},             // an empty value is a value
      {"Velmira", "Missing", "dflt  ", 64, "dflt", 4},     // the default without trailing blanks
      {"Velmira", "Missing", nullptr, 64, "", 0},
      {"Nowhere", "Server", "x", 64, "x", 1},
      {"ports", "COM1:", "", 64, "9600,n,8,1", 10},
      {nullptr, nullptr, "", 64, std::string("Velmira\0ports\0\0", 15), 14},
      {"velmira", nullptr, "", 64, std::string("Server\0Retries\0Empty\0Word\0Negative\0\0", 36), 35},
      {"velmira", nullptr, "", 10, std::string("Server\0R\0\0", 10), 8},  // cut: size - 2, two 0s
      {"Nowhere", nullptr, "", 64, std::string("\0\0", 2), 0},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    const int n = GetPrivateProfileString(c.section, c.key, c.deflt, buffer, c.size, "velmira.ini");
    const std::string where = std::string(c.section ? c.section : "(null)") + "/" + (c.key ? c.key : "(null)");
    EXPECT_EQ(n, c.length) << where;
    EXPECT_EQ(std::string(buffer, c.want.size()), c.want) << where;
    EXPECT_EQ(buffer[n], '\0') << where;
  }
  struct IntCase {
    const char* key;
    int deflt;
    UINT want;
  };
  const IntCase ints[] = {{"Retries", 9, 3}, {"Missing", 9, 9}, {"Word", 9, 0}, {"Empty", 9, 0}, {"Negative", 9, 0}};
  for (const IntCase& c : ints) {
    EXPECT_EQ(GetPrivateProfileInt("velmira", c.key, c.deflt, "VELMIRA.INI"), c.want) << c.key;
  }
  EXPECT_EQ(GetPrivateProfileInt("velmira", "Retries", 9, "F:\\NOFILE.INI"), 9u);
}

TEST_F(Win16Profile, WritesEditInPlaceAndKeepTheRest) {
  MakeFile("WINDOWS/VELMIRA.INI", kIni);
  ASSERT_TRUE(WritePrivateProfileString("VELMIRA", "retries", "5", "VELMIRA.INI"));  // kept key spelling
  ASSERT_TRUE(WritePrivateProfileString("Velmira", "Added", "yes", "VELMIRA.INI"));
  ASSERT_TRUE(WritePrivateProfileString("ports", "LPT1:", nullptr, "VELMIRA.INI"));
  ASSERT_TRUE(WritePrivateProfileString("New", "Key", "v", "VELMIRA.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Nowhere", nullptr, nullptr, "VELMIRA.INI"));  // nothing to delete
  EXPECT_EQ(Slurp("WINDOWS/VELMIRA.INI"),
            "; the client's settings\r\n"
            "[Velmira]\r\n"
            "Server = F:\\VELMIRA   \r\n"
            "Retries=5\r\n"
            "Empty=\r\n"
            "Word=abc\r\n"
            "Negative=-4\r\n"
            "Added=yes\r\n"
            "\r\n"
            "[ports]\r\n"
            "COM1:=9600,n,8,1\r\n"
            "\r\n"
            "[New]\r\n"
            "Key=v\r\n");
  ASSERT_TRUE(WritePrivateProfileString("velmira", nullptr, nullptr, "VELMIRA.INI"));
  char buffer[64];
  EXPECT_EQ(GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, "VELMIRA.INI"), 10);
  EXPECT_EQ(std::string(buffer, 10), std::string("ports\0New\0", 10));
  EXPECT_TRUE(WritePrivateProfileString(nullptr, nullptr, nullptr, "VELMIRA.INI"));  // a flush
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", "VELMIRA.INI"));
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v", "F:\\NOFOLDER\\X.INI"));
  // A read-only file is left as it is.
  chmod(Host("WINDOWS/VELMIRA.INI").c_str(), 0444);
  const std::string before = Slurp("WINDOWS/VELMIRA.INI");
  EXPECT_FALSE(WritePrivateProfileString("ports", "COM2:", "x", "VELMIRA.INI"));
  EXPECT_EQ(Slurp("WINDOWS/VELMIRA.INI"), before);
}

TEST_F(Win16Profile, WinIniLivesInTheWindowsDirectory) {
  ASSERT_TRUE(WriteProfileString("devices", "Velmira", "VELMIRA,FAX:"));
  EXPECT_EQ(Slurp("WINDOWS/WIN.INI"), "[devices]\r\nVelmira=VELMIRA,FAX:\r\n");
  char buffer[32];
  EXPECT_EQ(GetProfileString("Devices", "VELMIRA", "", buffer, sizeof buffer), 12);
  EXPECT_STREQ(buffer, "VELMIRA,FAX:");
  EXPECT_EQ(GetProfileInt("windows", "DoubleClickSpeed", 452), 452u);
}

// A writer rewrites a file of many keys, each pass giving every key the
// pass's number, and is killed at once; the file then holds one whole pass.
TEST_F(Win16Profile, AKilledWriterLeavesTheOldFileOrTheNew) {
  constexpr int kKeys = 300;
  for (int round = 0; round < 12; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int pass = 1;; ++pass) {
        // One section per pass, written in one call: the file is either
        // before or after that call.
        std::string value = std::to_string(pass) + std::string(200, '.');
        for (int k = 0; k < kKeys; ++k) {
          if (!WritePrivateProfileString("Keys", ("K" + std::to_string(k)).c_str(), value.c_str(), "KILL.INI")) _exit(3);
        }
      }
    }
    usleep(static_cast<useconds_t>(20000 + round * 7000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string text = Slurp("WINDOWS/KILL.INI");
    ASSERT_FALSE(text.empty());
    // Whole lines only, each key at most once, every line ended.
    EXPECT_EQ(text.substr(0, 8), "[Keys]\r\n");
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    int keys = 0;
    size_t start = 8;
    while (start < text.size()) {
      const size_t end = text.find("\r\n", start);
      ASSERT_NE(end, std::string::npos);
      const std::string line = text.substr(start, end - start);
      EXPECT_EQ(line.substr(0, 1 + std::to_string(keys).size() + 1), "K" + std::to_string(keys) + "=") << line;
      EXPECT_EQ(line.size() - line.find('=') - 1 - line.substr(line.find('=') + 1).find('.'), 200u) << line;
      ++keys;
      start = end + 2;
    }
    EXPECT_GT(keys, 0);
    EXPECT_LE(keys, kKeys);
    // The next writer goes on over a temporary file a kill left behind.
    EXPECT_TRUE(WritePrivateProfileString("Keys", "K0", "after", "KILL.INI"));
    char value[16];
    GetPrivateProfileString("keys", "k0", "", value, sizeof value, "KILL.INI");
    EXPECT_STREQ(value, "after");
  }
}

// Two programs writing keys of one file at the same time lose none of
// each other's: each change is read, made and written under the lock.
TEST_F(Win16Profile, TwoWritersLoseNothing) {
  constexpr int kEach = 40;
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      for (int k = 0; k < kEach; ++k) {
        const std::string key = std::string(1, static_cast<char>('A' + c)) + std::to_string(k);
        if (!WritePrivateProfileString("Both", key.c_str(), "x", "BOTH.INI")) _exit(3);
      }
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  char keys[4096];
  const int n = GetPrivateProfileString("Both", nullptr, "", keys, sizeof keys, "BOTH.INI");
  int count = 0;
  for (int i = 0; i < n; ++i) count += keys[i] == '\0';
  EXPECT_EQ(count, 2 * kEach);
}

}  // namespace
