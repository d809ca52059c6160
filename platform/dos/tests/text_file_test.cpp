// Text files: line ends written and read, Ctrl-Z, append and I/O results.
#include <sys/stat.h>

#include <vector>

#include "platform/dos/text_file.h"
#include "platform/dos/tests/dos_fixture.h"

namespace {

using dos_test::DosTree;

class TextFileTest : public DosTree {
 protected:
  std::vector<std::string> Lines(const std::string& dos_path) {
    dos::TextFile f;
    f.Assign(dos_path);
    std::vector<std::string> lines;
    if (f.Reset() != dos::kOk) return {"<reset failed>"};
    for (std::string line; f.ReadLine(line);) lines.push_back(line);
    EXPECT_TRUE(f.Eof());
    EXPECT_EQ(f.Close(), dos::kOk);
    return lines;
  }
};

using Lines_ = std::vector<std::string>;

TEST_F(TextFileTest, WritesCrLfLines) {
  MakeDir("INI");
  dos::TextFile log;
  log.Assign("F:\\INI\\KXGATE.LOG");
  ASSERT_EQ(log.Rewrite(), dos::kOk);
  EXPECT_EQ(log.WriteLine("Server 1 activated"), dos::kOk);
  EXPECT_EQ(log.Write("Faxlines  :"), dos::kOk);
  EXPECT_EQ(log.WriteLine("2"), dos::kOk);
  EXPECT_EQ(log.WriteLine(std::string(5000, 'x')), dos::kOk);  // more than one buffer
  ASSERT_EQ(log.Close(), dos::kOk);
  EXPECT_EQ(Slurp(Host("INI/KXGATE.LOG")), "Server 1 activated\r\nFaxlines  :2\r\n" + std::string(5000, 'x') + "\r\n");
  EXPECT_EQ(log.Close(), dos::kFileNotOpen);
}

TEST_F(TextFileTest, ReadsEveryLineEndAndStopsAtCtrlZ) {
  struct Case {
    std::string bytes;
    Lines_ lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"last line without end", {"last line without end"}},
      {"a\r\nb\x1a" "c\r\n", {"a", "b"}},
      {"\x1a", {}},
      {"", {}},
      {std::string(4095, 'a') + "\r\nb", {std::string(4095, 'a'), "b"}},  // CR LF across two reads
  };
  for (const auto& c : cases) {
    MakeFile("IN.TXT", c.bytes);
    EXPECT_EQ(Lines("F:\\IN.TXT"), c.lines) << testing::PrintToString(c.bytes.substr(0, 40));
  }
}

TEST_F(TextFileTest, AppendWritesAfterTheTextAndDropsAFinalCtrlZ) {
  MakeFile("JOB.LOG", "one\r\n\x1a");
  dos::TextFile f;
  f.Assign("F:\\job.log");
  ASSERT_EQ(f.Append(), dos::kOk);
  EXPECT_EQ(f.WriteLine("two"), dos::kOk);
  ASSERT_EQ(f.Close(), dos::kOk);
  EXPECT_EQ(Slurp(Host("JOB.LOG")), "one\r\ntwo\r\n");
  EXPECT_EQ(Lines("F:\\JOB.LOG"), (Lines_{"one", "two"}));
}

TEST_F(TextFileTest, IoResults) {
  MakeFile("RO.TXT", "x\r\n");
  chmod(Host("RO.TXT").c_str(), 0444);
  struct Case {
    const char* path;
    uint16_t (dos::TextFile::*step)();
    uint16_t result;
  } cases[] = {
      {"F:\\MISSING.TXT", &dos::TextFile::Reset, dos::kFileNotFound},
      {"F:\\MISSING.TXT", &dos::TextFile::Append, dos::kFileNotFound},
      {"F:\\NODIR\\A.TXT", &dos::TextFile::Rewrite, dos::kPathNotFound},
      {"F:\\RO.TXT", &dos::TextFile::Append, dos::kAccessDenied},
      {"F:\\RO.TXT", &dos::TextFile::Rewrite, dos::kAccessDenied},
      {"F:\\RO.TXT", &dos::TextFile::Reset, dos::kOk},
      {"", &dos::TextFile::Reset, dos::kFileNotAssigned},
  };
  for (const auto& c : cases) {
    dos::TextFile f;
    f.Assign(c.path);
    EXPECT_EQ((f.*c.step)(), c.result) << c.path;
    EXPECT_EQ(f.IoResult(), c.result) << c.path;
  }
  EXPECT_FALSE(HostExists("MISSING.TXT")) << "append must not create";
  EXPECT_EQ(Slurp(Host("RO.TXT")), "x\r\n");

  dos::TextFile f;
  f.Assign("F:\\RO.TXT");
  ASSERT_EQ(f.Reset(), dos::kOk);
  EXPECT_EQ(f.WriteLine("y"), dos::kFileNotOpenForOutput);
  ASSERT_EQ(f.Rewrite(), dos::kAccessDenied);
  std::string line;
  EXPECT_FALSE(f.ReadLine(line));
  EXPECT_EQ(f.IoResult(), dos::kFileNotOpen);
}

}  // namespace
