// Runs the real dosdesk headless on a tree of its own: the tree tool makes
// the tree from a description, the program gets its keys from a script,
// and the test reads its exit code, its console lines and its last screen.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/screen/dump.h"

// RunDesk and StartDesk both build an environment that maps drive F: to the temporary tree and
// carries the key script and the dump path. RunDesk passes it to Spawn, which waits for the
// program, and then reads the dump into a DeskRun; StartDesk returns a process id while the
// program still runs. SetUp only picks the paths, so MakeTree has to run before a program that
// needs the tree. ExpectFixture passes the dump through WithoutClock, so that two runs at
// different times compare equal.
extern char** environ;

namespace dosclient::test {

struct DeskRun {
  // Stays -1 when the program could not be started; a program ended by a signal gives 128 plus the
  // signal number.
  int exit_code = -1;
  std::string output;             // standard output and error
  std::vector<std::string> dump;  // the last screen: 25 text rows, 25 attribute rows, cursor
  // A row past the end of a short or missing dump reads as empty text; only the upper bound is
  // checked, so row must not be negative.
  std::string Row(int row) const { return row < static_cast<int>(dump.size()) ? dump[static_cast<size_t>(row)] : ""; }
  // The attribute of a cell.
  int Attr(int column, int row) const {
    const std::string line = Row(25 + row);
    // Without this a short or missing line would make substr or stoi throw; -1 can't be mistaken
    // for a two-digit attribute.
    if (line.size() < static_cast<size_t>(column * 2 + 2)) return -1;
    return std::stoi(line.substr(static_cast<size_t>(column) * 2, 2), nullptr, 16);
  }
  std::string Screen() const {
    std::string text;
    for (int i = 0; i < 25; ++i) text += Row(i) + "\n";
    return text;
  }
};

// Runs argv with env (NAME=value entries) added to a clean environment.
inline std::pair<int, std::string> Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> all;
  // Settings of the calling shell or of a setenv in the test are dropped here, so entries with
  // these prefixes reach the program only through env.
  for (char** var = environ; *var != nullptr; ++var) {
    const std::string_view entry(*var);
    if (entry.starts_with("DOS_") || entry.starts_with("USERID=") || entry.starts_with("VELMIRA=") ||
        entry.starts_with("PRNP=") || entry.starts_with("RECORDS_") || entry.starts_with("TMUX"))
      continue;
    all.emplace_back(entry);
  }
  all.insert(all.end(), env.begin(), env.end());
  // These arrays point into the strings of argv and all, so neither vector may change until the
  // spawn is done.
  std::vector<char*> args, envp;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const std::string& e : all) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  // A file takes any amount of output, whereas a full pipe would block the program while this
  // process sits in waitpid.
  char name[] = "/tmp/dosdesk_out_XXXXXX";
  const int out = mkstemp(name);
  // The open descriptor keeps the nameless file alive, and it vanishes at close on every path.
  unlink(name);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned == 0) waitpid(pid, &status, 0);
  std::string text;
  char chunk[4096];
  ssize_t got;
  // The program wrote through a duplicate of this descriptor, which shares its offset, so reading
  // has to go back to the start.
  lseek(out, 0, SEEK_SET);
  while ((got = read(out, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(got));
  close(out);
  if (spawned != 0) return {-1, ""};
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), text};
}

// A file that can't be opened gives an empty string, the same as an empty file.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DosDesk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dosdesk-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Only the path is set here. Dumps and printer output go beside the tree in dir_, outside what
    // F: shows.
    tree_ = dir_ + "/tree";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string Bin(const std::string& program) { return std::string(VELMIRA_BIN) + "/" + program; }

  // Makes the tree (with two cover templates) from a description.
  void MakeTree(const std::string& description, const std::string& sub = "") {
    const std::string root = sub.empty() ? tree_ : tree_ + "/" + sub;
    std::filesystem::create_directories(root);
    // The temporary stream closes at the end of the statement, so the description is on disk
    // before the tree tool reads it.
    std::ofstream(dir_ + "/tree.desc") << description;
    const auto made = Spawn({Bin("velmira-tree"), "make", root, dir_ + "/tree.desc"}, {});
    // A failed assertion leaves only MakeTree; the calling test carries on unless it checks for
    // the failure.
    ASSERT_EQ(made.first, 0) << made.second;
    std::ofstream(root + "/INI/COVER.CVR") << "cover";
    std::ofstream(root + "/INI/FORM.CAS") << "form";
  }

  DeskRun RunDesk(const std::string& user_id, const std::string& keys, std::vector<std::string> env = {},
              const std::string& velmira = "F:\\") {
    env.push_back("DOS_DRIVES=F=" + tree_);
    env.push_back("DOS_SCREEN=headless");
    env.push_back("DOS_SCREEN_DUMP=" + dir_ + "/screen.dump");
    env.push_back("DOS_SCREEN_KEYS=" + keys);
    // With an empty user_id the program sees no USERID at all, since Spawn has removed an
    // inherited one.
    if (!user_id.empty()) env.push_back("USERID=" + user_id);
    if (!velmira.empty()) env.push_back("VELMIRA=" + velmira);
    // Otherwise a run that ends before writing its dump would show the screen of the run before.
    std::filesystem::remove(dir_ + "/screen.dump");
    DeskRun run;
    std::tie(run.exit_code, run.output) = Spawn({Bin("dosdesk")}, env);
    run.dump = screen::SplitLines(ReadText(dir_ + "/screen.dump"));
    return run;
  }

  std::string Host(const std::string& relative) const { return tree_ + "/" + relative; }

  // dosdesk started headless on the tree with the keys and not waited for
  // (its output dropped); extra entries (DOS_SCREEN_FIFO ...) come last.
  pid_t StartDesk(const std::string& user_id, const std::string& keys, const std::string& dump,
                  const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env;
    for (char** var = environ; *var != nullptr; ++var) {
      const std::string_view entry(*var);
      if (entry.starts_with("DOS_") || entry.starts_with("USERID=") || entry.starts_with("VELMIRA=")) continue;
      env.emplace_back(entry);
    }
    for (std::string e : {"DOS_DRIVES=F=" + tree_, std::string("DOS_SCREEN=headless"), "DOS_SCREEN_DUMP=" + dump,
                          "DOS_SCREEN_KEYS=" + keys, "USERID=" + user_id, std::string("VELMIRA=F:\\")})
      env.push_back(e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = Bin("dosdesk");
    std::vector<char*> args{program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "dosdesk did not start";
    // The caller has to wait for the process itself, and to check for -1 first, which waitpid and
    // kill take to mean more than one process.
    return spawned == 0 ? pid : -1;
  }

  std::string dir_;
  std::string tree_;
};

// The dump without the clock (row 0, columns 71-78), which shows the time
// of the run.
inline std::vector<std::string> WithoutClock(std::vector<std::string> dump) {
  if (dump.size() < 26) return dump;
  std::string& text = dump[0];
  // Row 0 is UTF-8: rebuild it with the clock's eight cells blanked.
  std::string out;
  size_t pos = 0;
  int column = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    unsigned char c = static_cast<unsigned char>(text[pos]);
    // The lead byte gives the length of the character, so column counts cells and not bytes: a
    // line-drawing character starting with 0xE2 takes three bytes but one column.
    size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    pos += length;
    out += (column >= 71 && column <= 78) ? std::string("#") : text.substr(start, length);
    ++column;
  }
  text = out;
  // The colours of the clock are masked too: column 71 is characters 142 and 143 of the attribute
  // row, which must be long enough to hold them.
  for (int column = 71; column <= 78; ++column) dump[25].replace(static_cast<size_t>(column) * 2, 2, "##");
  return dump;
}

// Compares the dump with the fixture file (VELMIRA_UPDATE_FIXTURES=1
// writes the fixture instead, for a reviewed change of layout).
inline void ExpectFixture(const DeskRun& run, const std::string& name) {
  const std::string path = std::string(VELMIRA_SOURCE) + "/dosclient/tests/fixtures/" + name;
  std::vector<std::string> got = WithoutClock(run.dump);
  // In update mode the file is written first and then read back below, so the comparison runs
  // against the new contents.
  if (std::getenv("VELMIRA_UPDATE_FIXTURES") != nullptr) {
    std::string text;
    for (const std::string& line : got) text += line + "\n";
    std::ofstream(path) << text;
  }
  const std::vector<std::string> want = screen::SplitLines(ReadText(path));
  // This has to stop the function, because the loop indexes got by the size of want.
  ASSERT_EQ(got.size(), want.size()) << name;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << name << " line " << i + 1;
}

}  // namespace dosclient::test
