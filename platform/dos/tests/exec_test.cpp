// Program resolution, execution, the child hooks and the command processor
// stand-in.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/dos/command/command_processor.h"
#include "platform/dos/dos_env.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/tests/dos_fixture.h"

namespace {

using dos_test::DosTree;

class ExecTest : public DosTree {
 protected:
  void SetUp() override {
    DosTree::SetUp();
    MakeDir("Tools");
    MakeDir("Other");
    Link("Tools/prog");
    Link("Tools/tiffmend");
    Link("Tools/pclcnv.com");
    Link("Tools/BRDQ.EXE");
    Link("Tools/selfkill");
    Link("Tools/marker");
    Link("Other/pgprint");
    MakeFile("Tools/notexec", "#!/bin/sh\n");
    chmod(Host("Tools/notexec").c_str(), 0644);
    SetVar("DOS_PATH", "F:\\TOOLS");
    SetVar("HELPER_OUT", Host("args.out"));
    UnsetVar("HELPER_EXIT");
  }
  void Link(const std::string& rel) { ASSERT_EQ(symlink(DOS_HELPER, Host(rel).c_str()), 0); }
  std::vector<std::string> Args() {
    std::vector<std::string> lines;
    std::ifstream in(Host("args.out"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::string Command() { return std::string(VELMIRA_BIN) + "/command"; }
};

TEST_F(ExecTest, DosNamesResolveToLowerCaseHostPrograms) {
  struct Case {
    const char* program;
    const char* host;  // relative to the tree; empty: not found
  } cases[] = {
      {"F:\\TOOLS\\TIFFMEND.EXE", "Tools/tiffmend"},
      {"TIFFMEND.EXE", "Tools/tiffmend"},
      {"tiffmend", "Tools/tiffmend"},
      {"PCLCNV.COM", "Tools/pclcnv.com"},
      {"PCLCNV", "Tools/pclcnv.com"},
      {"brdq.exe", "Tools/BRDQ.EXE"},
      {"F:\\TOOLS\\PGPRINT.EXE", ""},
      {"PGPRINT.EXE", ""},
      {"NOTEXEC", ""},
  };
  for (const auto& c : cases) {
    std::string want = *c.host ? Host(c.host) : "";
    EXPECT_EQ(dos::ResolveProgram(c.program), want) << c.program;
  }
  EXPECT_EQ(dos::ResolveProgram("TIFFMEND.EXE", false), "") << "search path not asked";
  EXPECT_EQ(dos::ResolveProgram(Host("Other/pgprint")), Host("Other/pgprint")) << "host path";
}

TEST_F(ExecTest, SearchPathIsDosPathElseTheHostPath) {
  SetVar("DOS_PATH", "F:\\NOWHERE;" + Host("Other") + ";F:\\Tools");
  EXPECT_EQ(dos::ResolveProgram("PGPRINT.EXE"), Host("Other/pgprint"));
  EXPECT_EQ(dos::ResolveProgram("PROG"), Host("Tools/prog"));
  UnsetVar("DOS_PATH");
  SetVar("PATH", Host("Other") + ":/usr/bin:/bin");
  EXPECT_EQ(dos::ResolveProgram("PGPRINT.EXE"), Host("Other/pgprint"));
  EXPECT_EQ(dos::ResolveProgram("PROG"), "");
  // The current directory comes before the search path.
  ASSERT_EQ(dos::ChangeDirectory("F:\\TOOLS"), dos::kOk);
  ASSERT_EQ(dos::SetCurrentDrive('F'), dos::kOk);
  EXPECT_EQ(dos::ResolveProgram("PROG"), Host("Tools/prog"));
}

TEST_F(ExecTest, ExecuteStartErrors) {
  int code = -1;
  EXPECT_EQ(dos::Execute("NOSUCH.EXE", "", code), dos::kFileNotFound);
  EXPECT_EQ(dos::Execute("F:\\NODIR\\PROG.EXE", "", code), dos::kPathNotFound);
  EXPECT_EQ(dos::Execute("F:\\TOOLS\\NOTEXEC", "", code), dos::kAccessDenied);
  EXPECT_FALSE(HostExists("args.out"));
}

TEST_F(ExecTest, ChildGetsTheSplitTailAndGivesBackItsExitCode) {
  SetVar("HELPER_EXIT", "3");
  int code = -1;
  ASSERT_EQ(dos::Execute("PROG.EXE", " a \"b c\"\td;e >f\r", code), dos::kOk);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(Args(), (std::vector<std::string>{"a", "b c", "d;e", ">f"})) << "no shell sees the tail";
  ASSERT_EQ(dos::Execute("SELFKILL", "", code), dos::kOk);
  EXPECT_EQ(code, 255);
}

TEST(SplitCommandTail, Words) {
  struct Case {
    const char* tail;
    std::vector<std::string> words;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {" /C TIFFMEND A.TIF B.TIF\r", {"/C", "TIFFMEND", "A.TIF", "B.TIF"}},
      {"-m3 -s1 -x1 F:\\VELMIRA\\DOCS\\I0001001.01A", {"-m3", "-s1", "-x1", "F:\\VELMIRA\\DOCS\\I0001001.01A"}},
      {"\"two words\" x\"y z\"w", {"two words", "xy zw"}},
      {"a \"\" b", {"a", "", "b"}},
      {"a\rb", {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::SplitCommandTail(c.tail), c.words) << c.tail;
}

int g_suspended = 0;
int g_resumed = 0;
bool g_child_ran_before_suspend = false;
std::string g_args_file;

TEST_F(ExecTest, ChildHooksSurroundTheChild) {
  g_suspended = g_resumed = 0;
  g_args_file = Host("args.out");
  dos::SetChildHooks(
      [] {
        ++g_suspended;
        g_child_ran_before_suspend = access(g_args_file.c_str(), F_OK) == 0;
      },
      [] { ++g_resumed; });
  int code = 0;
  EXPECT_EQ(dos::Execute("PROG", "x", code), dos::kOk);
  EXPECT_EQ(dos::Execute("NOSUCH", "x", code), dos::kFileNotFound);
  dos::SetChildHooks(nullptr, nullptr);
  EXPECT_EQ(g_suspended, 1);
  EXPECT_EQ(g_resumed, 1);
  EXPECT_FALSE(g_child_ran_before_suspend);
  EXPECT_EQ(Args(), std::vector<std::string>{"x"});
}

TEST_F(ExecTest, CommandRunsTheProgramAndPassesItsExitCodeBack) {
  SetVar("COMSPEC", Command());
  SetVar("HELPER_EXIT", "7");
  int code = -1;
  ASSERT_EQ(dos::Execute(dos::GetEnv("COMSPEC"), " /C prog a b", code), dos::kOk);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(Args(), (std::vector<std::string>{"a", "b"}));
  std::filesystem::remove(Host("args.out"));
  ASSERT_EQ(dos::Execute(Command(), "/c PROG.EXE \"with blank\" F:\\X.TIF", code), dos::kOk);
  EXPECT_EQ(Args(), (std::vector<std::string>{"with blank", "F:\\X.TIF"}));
  ASSERT_EQ(dos::Execute(Command(), "/C SELFKILL", code), dos::kOk);
  EXPECT_EQ(code, 255);
  ASSERT_EQ(dos::Execute(Command(), "/C NOSUCH.EXE", code), dos::kOk);
  EXPECT_EQ(code, 1);
}

TEST_F(ExecTest, CommandRefusesRedirectionPipesAndSeparators) {
  for (const char* tail : {"/C prog a ; marker M", "/C prog a | marker M", "/C prog a & marker M",
                           "/C prog a > M", "/C prog < M", "/C prog a;marker M", "/C \"prog a|marker\" M"}) {
    int code = -1;
    ASSERT_EQ(dos::Execute(Command(), tail, code), dos::kOk) << tail;
    EXPECT_EQ(code, 1) << tail;
    EXPECT_FALSE(HostExists("args.out")) << tail << ": the program was started";
    EXPECT_FALSE(HostExists("M")) << tail << ": a second program ran or output was redirected";
  }
}

TEST_F(ExecTest, CommandMessages) {
  auto run = [](const std::vector<std::string>& args, int& code) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    code = dos::CommandProcessorMain(args, out);
    std::fclose(out);
    std::string s(text, size);
    free(text);
    return s;
  };
  int code = -1;
  EXPECT_EQ(run({"/C"}, code), "");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run({"/E:1024", "/C"}, code), "");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(run({"/C", "NOSUCH.EXE"}, code), "Bad command or file name\n");
  EXPECT_EQ(code, 1);
  EXPECT_NE(run({"/C", "prog", ">", "x"}, code), "");
  EXPECT_EQ(code, 1);
  EXPECT_NE(run({}, code), "");
  EXPECT_EQ(code, 1);
  for (const char* help : {"/?", "--help", "-h"}) {
    EXPECT_TRUE(run({help}, code).starts_with("usage: command /C program [arguments]\n")) << help;
    EXPECT_EQ(code, 0) << help;
  }
}

}  // namespace

namespace {

TEST(Environment, NamesAreFoundInUpperCaseAndEmptyRemoves) {
  dos::SetEnv("DOS_TEST_VARIABLE", "F:\\VELMIRA");
  EXPECT_EQ(dos::GetEnv("dos_test_variable"), "F:\\VELMIRA");
  dos::SetEnv("DOS_TEST_VARIABLE", "");
  EXPECT_EQ(getenv("DOS_TEST_VARIABLE"), nullptr);
  EXPECT_EQ(dos::GetEnv("DOS_TEST_VARIABLE"), "");
}

}  // namespace
