// Child programs: where RunChild finds the program, the swapped run's state
// image file, exit codes and the console lines of failures.
#include "server/child_programs.h"

#include <sys/stat.h>

#include "platform/dos/critical_error.h"
#include "platform/dos/dos_file.h"
#include "server/console.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

class ChildPrograms : public ServerTree {
 protected:
  void SetUp() override {
    ServerTree::SetUp();
    std::filesystem::create_directories(dir_ + "/root");
    std::filesystem::create_directories(dir_ + "/bin");
    Settings().root = "F:\\ROOT\\";
    Set("DOS_PATH", "F:\\BIN");
    Set("LOG", dir_ + "/log");
    ClearScreen();
    SwapInit();
  }
  // A program that logs its name and arguments (and, with list, the root's
  // files with their DOS attributes) and ends with code.
  void Script(const std::string& rel, int code = 0, bool list = false, const std::string& extra = "") {
    const std::string path = dir_ + "/" + rel;
    std::string text = "#!/bin/sh\necho \"" + rel + " $*\" >> \"$LOG\"\n";
    if (list)
      text += "for f in \"" + dir_ + "/root\"/*; do echo \"file $(basename \"$f\") "
              "$(getfattr --only-values -n user.dos.attrib \"$f\" 2>/dev/null | od -An -tu1 | tr -d ' ')\" >> \"$LOG\"; done\n";
    WriteHostFile(path, text + extra + "exit " + std::to_string(code) + "\n");
    chmod(path.c_str(), 0755);
  }
  std::string Log() { return ReadHostFile(dir_ + "/log"); }
  std::vector<std::string> RootFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/root"))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(ChildPrograms, WhereTheProgramIsFound) {
  Script("root/pgprint.exe");
  Script("bin/brdq.exe");
  Script("root/brdq.exe");
  const struct {
    const char* run_path;
    bool board_on_path;
    const char* program;
    const char* ran;  // the script that logged
  } cases[] = {
      {"", true, "F:\\ROOT\\PGPRINT.EXE", "root/pgprint.exe"},
      {"F:\\OTHER\\", true, "F:\\ROOT\\PGPRINT.EXE", "other/pgprint.exe"},
      {"", true, "F:\\ROOT\\BRDQ.EXE", "bin/brdq.exe"},
      {"", false, "F:\\ROOT\\BRDQ.EXE", "root/brdq.exe"},
  };
  std::filesystem::create_directories(dir_ + "/other");
  Script("other/pgprint.exe");
  for (const auto& c : cases) {
    Settings().run_directory = c.run_path;
    Set("DOS_PATH", c.board_on_path ? "F:\\BIN" : "F:\\NOWHERE");
    std::filesystem::remove(dir_ + "/log");
    int exit_code = -1;
    EXPECT_TRUE(RunChild(c.program, "a b", false, false, exit_code)) << c.program;
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(Log(), std::string(c.ran) + " a b\n") << c.program;
  }
}

TEST_F(ChildPrograms, ExitCodesAndFailures) {
  Script("root/three.exe", 3);
  int exit_code = -1;
  for (bool swap : {false, true}) {
    EXPECT_TRUE(RunChild("F:\\ROOT\\THREE.EXE", "", false, swap, exit_code));
    EXPECT_EQ(exit_code, 3);
  }
  EXPECT_TRUE(CurrentScreen().Lines().empty());

  EXPECT_FALSE(RunChild("F:\\ROOT\\MISSING.EXE", "x", false, false, exit_code));
  EXPECT_EQ(exit_code, 0);
  EXPECT_FALSE(RunChild("F:\\ROOT\\MISSING.EXE", "x", false, true, exit_code));
  EXPECT_EQ(CurrentScreen().Lines(),
            (std::vector<std::string>{"DOSERROR=2Child Exit CODE=0", "SwapERROR=2"}));
  EXPECT_TRUE(RootFiles() == std::vector<std::string>{"three.exe"});
}

TEST_F(ChildPrograms, ASwappedRunKeepsTheImageInAHiddenRootFileWhileTheChildRuns) {
  Script("root/conv.exe", 0, true);
  int exit_code = -1;
  ASSERT_TRUE(RunChild("F:\\ROOT\\CONV.EXE", "in out", false, true, exit_code));
  const std::string log = Log();
  // The child saw its own program and one more file: the hidden image.
  std::istringstream lines(log);
  std::string line, image;
  std::getline(lines, line);
  EXPECT_EQ(line, "root/conv.exe in out");
  int files = 0;
  while (std::getline(lines, line)) {
    ++files;
    if (line.rfind("file conv.exe", 0) != 0) image = line;
  }
  EXPECT_EQ(files, 2) << log;
  ASSERT_EQ(image.size(), 5u + 8u + 1u + 2u) << log;  // an 8-character name, attributes 34
  EXPECT_EQ(std::stoi(image.substr(14)) & dos::kAttrHidden, dos::kAttrHidden) << log;
  EXPECT_EQ(SwapSize() % 2048, 0u);
  EXPECT_GT(SwapSize(), 0u);
  // Gone afterwards.
  EXPECT_EQ(RootFiles(), std::vector<std::string>{"conv.exe"});
}

TEST_F(ChildPrograms, SwapSwitchSwapsEverythingButTheBoardTool) {
  Settings().swap = true;
  Script("root/brdq.exe", 0, true);
  Script("root/pclcnv.com", 0, true);
  int exit_code = -1;
  ASSERT_TRUE(RunChild("F:\\ROOT\\BRDQ.EXE", "", false, false, exit_code));
  ASSERT_TRUE(RunChild("F:\\ROOT\\PCLCNV.COM", "", false, false, exit_code));
  // The board tool saw no image file beside it; the printer utility did.
  const std::string log = Log();
  EXPECT_EQ(log.substr(0, log.find("root/pclcnv.com")), "root/brdq.exe \nfile brdq.exe \nfile pclcnv.com \n");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7) << log;
}

TEST_F(ChildPrograms, ASwappedProgramNameEndsAtAHyphen) {
  std::filesystem::create_directories(dir_ + "/root/FAX-SRV");
  Script("root/FAX-SRV/conv.exe");
  Script("root/fax");
  int exit_code = -1;
  EXPECT_TRUE(RunChild("F:\\ROOT\\FAX-SRV\\CONV.EXE", "a", false, true, exit_code));
  EXPECT_EQ(Log().substr(0, Log().find('\n')), "root/fax -SRV\\CONV.EXE a");
}

TEST_F(ChildPrograms, CriticalErrorsFailTheCallWhileAChildRuns) {
  WriteHostFile(dir_ + "/root/probe.exe", "#!/bin/sh\nexit 0\n");
  chmod((dir_ + "/root/probe.exe").c_str(), 0755);
  int exit_code = 0;
  ASSERT_TRUE(RunChild("F:\\ROOT\\PROBE.EXE", "", false, false, exit_code));
  EXPECT_EQ(dos::CriticalErrorVector(), nullptr);  // put back afterwards
  EXPECT_EQ(CriticalErrorHandler(), 3);
}

TEST_F(ChildPrograms, NoTempFileMeansTheChildDoesNotRun) {
  Script("root/conv.exe");
  Settings().root = "F:\\NOROOT\\";
  int exit_code = -1;
  EXPECT_FALSE(RunChild("F:\\ROOT\\CONV.EXE", "", false, true, exit_code));
  EXPECT_EQ(CurrentScreen().Lines(), (std::vector<std::string>{"Problem creating temp file", "SwapERROR=1"}));
  EXPECT_EQ(Log(), "");
}

TEST_F(ChildPrograms, AnImageThatComesBackAlteredEndsTheServer) {
  Script("root/spoil.exe", 0, false,
         "for f in \"" + dir_ + "/root\"/*; do case \"$(basename \"$f\")\" in *.exe) ;; *) printf x > \"$f\";; esac; done\n");
  const std::string out = dir_ + "/death.out";
  EXPECT_EXIT(
      {
        if (std::freopen(out.c_str(), "w", stdout) == nullptr) std::_Exit(9);
        int exit_code = 0;
        RunChild("F:\\ROOT\\SPOIL.EXE", "", false, true, exit_code);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  const std::string text = ReadHostFile(out);
  EXPECT_NE(text.find("\n\n╔" ), std::string::npos) << text;
  EXPECT_NE(text.find("║ SWAP : Stored program cannot be reloaded back"), std::string::npos) << text;
}

}  // namespace
}  // namespace server::test
