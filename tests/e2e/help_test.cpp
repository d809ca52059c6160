// Every program of the README's table answers for help with its usage on
// standard output, and a word it does not know with a failure; run in an
// empty directory, which none of them may leave anything in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace e2e::test {
namespace {

struct HelpCase {
  const char* program;
  std::vector<std::string> words;  // each asked on its own
  int exit_code;
};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

class Help : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() / ("velmira-help-" + std::to_string(getpid()));
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "empty");
    std::filesystem::create_directories(base_ / "scratch");
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  test_support::ProgramRun Ask(const std::string& program, const std::string& word) {
    const std::string empty = (base_ / "empty").string();
    // Nothing of the caller's system settings: each program answers before it
    // reads any (and HOME and the runtime directory point at the empty one).
    const std::map<std::string, std::string> env = {
        {"HOME", empty},        {"XDG_RUNTIME_DIR", empty}, {"TMPDIR", empty},   {"DOS_SCREEN_DUMP", ""},
        {"DOS_SCREEN_KEYS", ""}, {"DOS_SCREEN_FIFO", ""},  {"GFAX", ""},        {"VELMIRA", ""},
        {"USERID", ""},          {"SERVERID", ""},          {"RESIDENT_SESSION", ""}, {"CAS_CONFIG", ""},
        {"DISPLAY", ""},         {"WAYLAND_DISPLAY", ""},   {"GRAPH_SCREEN", "headless"}};
    return test_support::RunProgram(std::string(VELMIRA_BIN) + "/" + program, {word}, (base_ / "scratch").string(),
                                    env, empty);
  }
  std::vector<std::string> Left() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(base_ / "empty"))
      names.push_back(entry.path().filename().string());
    return names;
  }

  std::filesystem::path base_;
};

const std::vector<std::string> kAllThree = {"--help", "-h", "/?"};

TEST_F(Help, EveryProgramAnswersWithItsUsage) {
  const std::vector<HelpCase> cases = {
      {"velmirag", kAllThree, 0},     {"casd", kAllThree, 0},         {"casctl", kAllThree, 0},
      {"command", kAllThree, 0},      {"dosdesk", kAllThree, 0},      {"velmira-tree", kAllThree, 0},
      {"velmira-fax", kAllThree, 0},  {"hotsend", kAllThree, 0},      {"usprint", kAllThree, 0},
      {"faxps", kAllThree, 0},        {"laserfax", kAllThree, 0},     {"pclcnv", kAllThree, 0},
      {"imgx-read", kAllThree, 0},    {"gammad", kAllThree, 0},       {"brdq", kAllThree, 0},
      {"pgconv", kAllThree, 0},       {"pgprint", kAllThree, 0},      {"kx", kAllThree, 0},
      {"win16desk", kAllThree, 0},    {"winprint", kAllThree, 0},     {"pagedesk", kAllThree, 0},
      {"vcpmake", kAllThree, 0},      {"pagenote", kAllThree, 0},     {"pageslot", kAllThree, 0},
      // The viewers take any other word as the file to show.
      {"pagepeek", {"--help", "/?"}, 0}, {"pgshow", {"--help", "/?"}, 0},
      // The repair utility answers any count of arguments but two with its
      // usage and the usage error; --help alone is an answer.
      {"tiffmend", {"--help"}, 0},    {"tiffmend", {"-h", "/?"}, 1},
  };
  for (const HelpCase& c : cases) {
    for (const std::string& word : c.words) {
      SCOPED_TRACE(std::string(c.program) + " " + word);
      const test_support::ProgramRun run = Ask(c.program, word);
      EXPECT_EQ(run.exit_code, c.exit_code) << run.out << run.err;
      // The usage names the program (as its user types it, in any case).
      std::string name = c.program;
      EXPECT_NE(Lower(run.out).find(name), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(Left(), std::vector<std::string>{});
      std::filesystem::remove_all(base_ / "empty");
      std::filesystem::create_directories(base_ / "empty");
    }
  }
}

// A word that is no option of the program gives the usage on standard error
// and a failure, and makes nothing.
TEST_F(Help, AnUnknownOptionIsAFailure) {
  for (const char* program : {"win16desk", "dosdesk", "kx", "faxps", "winprint", "pagedesk", "vcpmake", "pagenote", "pageslot"}) {
    SCOPED_TRACE(program);
    const test_support::ProgramRun run = Ask(program, "--bogus");
    EXPECT_NE(run.exit_code, 0);
    EXPECT_NE(Lower(run.err).find("usage"), std::string::npos) << run.err;
    EXPECT_EQ(Left(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace e2e::test
