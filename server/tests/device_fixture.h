// Test helpers for the CAS side of the server: a shared tree made by the
// tree tool with server 1 on two CAS lines, the server's settings and lines
// loaded from it in this process, and the real casd driver process (step
// mode) serving line 1 (CBh, 5551001, F:\CAS1\) and line 2 (CCh, 5551002,
// F:\CAS2\) on a telephone network of the test's own.
#pragma once

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/cas/cas.h"
#include "platform/dos/dos_file.h"
#include "server/line_slot.h"
#include "server/records/event_queue.h"
#include "server/records/filing.h"
#include "server/server_settings.h"
#include "server/startup.h"
#include "server/tests/server_fixture.h"

namespace server::test {

inline constexpr const char kTwoCasLines[] =
    "203 F:\\CAS1\\ 5551001 \"+1 555 1001\" \"Velmira One\" 9600\n"
    "204 F:\\CAS2\\ 5551002 \"+1 555 1002\" \"Velmira Two\" 14400\n";

// Users Anna (1) and Bert (2); server 1 with two lines that send and
// receive, line 1 on CBh and line 2 on CCh.
inline std::string CasTreeWith(const std::string& server_extra = "", const std::string& lines_extra = "") {
  return "user Anna\n  name \"Anna Berg\"\n  number 1\n"
         "user Bert\n  name \"Bert Lind\"\n  number 2\n"
         "server 1\n  lines 2\n  device cas\n" +
         server_extra +
         "  line 1\n    mplx 203\n    lx_type both\n" + lines_extra +
         "  line 2\n    mplx 204\n    lx_type both\n" + lines_extra;
}

class CasLines : public ServerTree {
 public:
  void SetUp() override {
    ServerTree::SetUp();
    net_ = dir_ + "/net";
    mkdir(net_.c_str(), 0777);
    Set("FAXNET_DIR", net_);
    Set("FAXNET_TIMESCALE", "0");
    Set("CAS_SOCKET", dir_ + "/cas.sock");
    Set("CAS_STEP", "1");
  }

  void TearDown() override {
    StopCasd();
    records::CloseEventFile(false);
    records::CloseHistoryFile(false);
    ServerTree::TearDown();
  }

  // Makes the tree and loads the settings and lines of server 1 from it.
  void LoadServer(const std::string& description = CasTreeWith()) {
    MakeTree(description);
    for (const auto& [name, value] : ServerEnvironment()) Set(name, value);
    ReadEnvironment();
    ASSERT_TRUE(LoadConfiguration());
  }

  // Starts casd with the configuration text and waits until it answers.
  void StartCasd(const std::string& config = kTwoCasLines) {
    const std::string path = dir_ + "/casd.cfg";
    WriteHostFile(path, config);
    casd_ = fork();
    if (casd_ == 0) {
      const std::string log = dir_ + "/casd.log";
      if (std::freopen(log.c_str(), "a", stdout) != nullptr) dup2(fileno(stdout), 2);
      const std::string bin = Program("casd");
      execl(bin.c_str(), "casd", path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (cas::DriverControl("PING", nullptr, 500)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "casd did not come up: " << ReadHostFile(dir_ + "/casd.log");
  }

  void StopCasd() {
    if (casd_ <= 0) return;
    kill(casd_, SIGTERM);
    int status = 0;
    waitpid(casd_, &status, 0);
    casd_ = 0;
  }

  // All work the drivers have pending, done now; one step of it.
  static void Step() { ASSERT_TRUE(cas::DriverControl("STEP")); }
  static void Tick() { ASSERT_TRUE(cas::DriverControl("TICK")); }

  // The host path of a DOS path on drive F:.
  std::string HostOf(const std::string& dos_path) const { return dos::HostPathOf(dos_path); }

  // The screen of this process, one row a line.
  static std::vector<std::string> ScreenRows() { return CurrentScreen().Lines(); }

  // Files of a host directory whose names match the DOS pattern, sorted.
  static std::vector<std::string> FilesLike(const std::string& dos_pattern) {
    std::vector<std::string> names;
    dos::FindData found;
    for (uint16_t r = dos::FindFirst(dos_pattern, 0, found); r == 0; r = dos::FindNext(found))
      names.push_back(found.name);
    return names;
  }

  std::string net_;
  pid_t casd_ = 0;
};

}  // namespace server::test
