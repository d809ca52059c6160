// A shared tree with one user, a Windows directory naming the fax printer
// as the default printer, and the client stand-in linked into the tree's
// root, for tests that print through the driver as a Windows program does.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/run_program.h"

extern char** environ;

namespace print_test {

namespace fs = std::filesystem;

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A shell command's standard output (the tools of the field).
inline std::string Capture(const std::string& command, int* code = nullptr) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    const int status = ::pclose(p);
    if (code != nullptr) *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return out;
}

class PrintFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/printXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    bin_ = VELMIRA_BIN;
    root_ = dir_ + "/fax/VELMIRA";
    fs::create_directories(dir_ + "/fax");
    fs::create_directories(dir_ + "/win");
    WriteFile(dir_ + "/tree.txt", "user Anna\n  number 31\n  name \"Anna Berg\"\n  last_document 15\n");
    ASSERT_EQ(test_support::RunProgram(bin_ + "/velmira-tree", {"make", root_, dir_ + "/tree.txt"}, dir_).exit_code, 0);
    WriteFile(dir_ + "/win/WIN.INI", "[windows]\ndevice=Velmira,VELMIRA,FAX:\n[devices]\nVelmira=VELMIRA,FAX:\n");
    SetFaxType(0);
    fs::remove(root_ + "/kx.exe");  // the tree tool's link, made again here
    fs::create_symlink(bin_ + "/kx", root_ + "/kx.exe");
    setenv("DOS_DRIVES", ("F=" + dir_ + "/fax").c_str(), 1);
    setenv("VELMIRA", "F:\\VELMIRA\\", 1);
    setenv("USERID", "Anna", 1);
    setenv("WIN16_WINDIR", (dir_ + "/win").c_str(), 1);
    setenv("WIN16_LOG", (dir_ + "/win16.log").c_str(), 1);
    unsetenv("WIN16_DESK");
    unsetenv("WIN16_DISPLAY");
  }

  void TearDown() override {
    // The client and the desk this test started end with it.
    Capture("pkill -f '" + dir_ + "/' 2>/dev/null");
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  void SetFaxType(int type) {
    WriteFile(dir_ + "/win/KX2.INI",
              "[Quenlor]\nQuenlorDirectory=F:\\VELMIRA\nFaxTypePCX=" + std::to_string(type) + "\n");
  }

  std::string Log() const { return ReadFile(dir_ + "/win16.log"); }

  // Waits until the log holds the text (the client acts on posted messages
  // in its own time).
  bool WaitForLog(const std::string& text, int seconds = 20) const {
    for (int i = 0; i < seconds * 20; ++i) {
      if (Log().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  // The client, started as the driver would start it.
  void StartClient() {
    std::string program = root_ + "/kx.exe", hide = "/HIDE";
    char* argv[] = {program.data(), hide.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(WaitForLog("kx: client of Anna (user 31) started"));
  }

  test_support::ProgramRun Print(const std::vector<std::string>& args) {
    return test_support::RunProgram(bin_ + "/winprint", args, dir_);
  }

  std::string Docs() const { return root_ + "/Docs/"; }
  std::string Counter() const { return root_ + "/Cabinets/Anna.$NR"; }

  // Ghostscript's page n (from 1) of the document as winprint asks for it.
  std::string GhostscriptPage(const std::string& file, int n, const std::string& geometry) {
    const std::string out = dir_ + "/gs" + std::to_string(n) + ".pbm";
    Capture("gs -dSAFER -dBATCH -dNOPAUSE -dQUIET -r200 -g" + geometry +
            " -dFIXEDMEDIA -sDEVICE=pbmraw -dFirstPage=" + std::to_string(n) + " -dLastPage=" +
            std::to_string(n) + " -sOutputFile=" + out + " " + file);
    return out;
  }

  // Pixels that differ between two pictures (ImageMagick), -1 when it fails.
  static long Differences(const std::string& a, const std::string& b) {
    int code = 0;
    const std::string out = Capture("compare -metric AE " + a + " " + b + " null: 2>&1", &code);
    try {
      return code == 2 ? -1 : std::stol(out);
    } catch (...) {
      return -1;
    }
  }

  std::string dir_, bin_, root_;
};

// A PostScript document of `pages` pages, each with its number in large
// letters and a frame, landscape when asked.
inline std::string PostScriptPages(int pages, bool landscape = false) {
  std::string ps = "%!PS\n";
  if (landscape) ps += "<< /PageSize [842 595] >> setpagedevice\n";
  ps += "/Helvetica findfont 48 scalefont setfont\n";
  for (int p = 1; p <= pages; ++p) {
    ps += "72 72 moveto 72 500 lineto 400 500 lineto 400 72 lineto closepath 3 setlinewidth stroke\n";
    ps += "100 300 moveto (Page " + std::to_string(p) + " of fax) show\n";
    ps += "100 200 moveto (0123456789 ABCDEF) show showpage\n";
  }
  return ps;
}

}  // namespace print_test
