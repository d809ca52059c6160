// The end-to-end road on real processes: a tree made by the tree tool in a
// temporary directory (drive F:), the casd driver process on a telephone
// network of the test's own, the fax server velmirag headless with a key
// FIFO and a screen dump, and velmira-fax as the users' workstations.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/fields/record_layout.h"
#include "tools/fax_support.h"

namespace e2e::test {

// Users Anna (1) and Bert (2); server 1 with two CAS lines that send and
// receive, keep history, and call each other: line 1 (CBh) is 5551001 and
// line 2 (CCh) 5551002 in the driver's configuration.
inline std::string TwoLineTree(const std::string& server_extra = "") {
  return "user Anna\n  name \"Anna Berg\"\n  number 1\n"
         "user Bert\n  name \"Bert Lind\"\n  number 2\n"
         "server 1\n  lines 2\n  device cas\n  delay 0\n" +
         server_extra +
         "  line 1\n    mplx 203\n    lx_type both\n    outgoing 8\n    incoming 8\n"
         "  line 2\n    mplx 204\n    lx_type both\n    outgoing 8\n    incoming 8\n";
}

inline constexpr const char kTwoDrivers[] =
    "203 F:\\CAS1\\ 5551001 \"+1 555 1001\" \"Velmira One\" 14400\n"
    "204 F:\\CAS2\\ 5551002 \"+1 555 1002\" \"Velmira Two\" 14400\n";

inline std::string ReadText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A command of the test's own making through the shell; its standard output
// and error, and its exit status.
inline std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

struct Process {
  pid_t pid = 0;
  int exit_code = -1;
  rusage usage{};
};

class Road : public ::testing::Test {
 public:
  void SetUp() override {
    char pattern[] = "/tmp/velmira-e2e-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tree_ = dir_ + "/tree";
    mkdir((dir_ + "/net").c_str(), 0777);
    for (const char* name : {"SERVERID", "VELMIRA", "FAXDRIVES", "VMDEBUG", "APIPATH", "RUNPATH", "CAS_STEP",
                             "DOS_SCREEN_KEYS", "RECORDS_ENGINE", "RECORDS_OWNER"})
      Unset(name);
    Set("DOS_DRIVES", "F=" + dir_);
    Set("FAXNET_DIR", dir_ + "/net");
    Set("FAXNET_TIMESCALE", "0");
    Set("CAS_SOCKET", dir_ + "/cas.sock");
    Set("DOS_SCREEN", "headless");
    Set("VELMIRA_TICK_MS", "20");
    Set("PTIME", "1");
    dos::ReloadDrives();
  }

  void TearDown() override {
    if (server_.pid > 0) StopServer();
    if (casd_.pid > 0) {
      kill(casd_.pid, SIGTERM);
      waitpid(casd_.pid, nullptr, 0);
      casd_.pid = 0;
    }
    if (fifo_ >= 0) close(fifo_);
    fifo_ = -1;
    for (auto& [name, value] : saved_) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    dos::ReloadDrives();
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  void Set(const std::string& name, const std::string& value) {
    Keep(name);
    setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Keep(name);
    unsetenv(name.c_str());
  }

  static std::string Program(const std::string& name) { return std::string(VELMIRA_BIN) + "/" + name; }

  void MakeTree(const std::string& description) {
    WriteText(dir_ + "/tree.desc", description);
    int status = 0;
    const std::string out = Shell("'" + Program("velmira-tree") + "' make '" + tree_ + "' '" + dir_ + "/tree.desc'", &status);
    ASSERT_EQ(status, 0) << out;
  }

  // casd with the configuration, running in real time (scaled to nothing).
  void StartCasd(const std::string& config = kTwoDrivers) {
    WriteText(dir_ + "/casd.cfg", config);
    casd_.pid = Spawn({Program("casd"), dir_ + "/casd.cfg"}, dir_ + "/casd.log");
    for (int i = 0; i < 500 && !std::filesystem::exists(dir_ + "/cas.sock"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(dir_ + "/cas.sock")) << ReadText(dir_ + "/casd.log");
  }

  // velmirag for server 1 on the tree, headless, keys from a FIFO.
  void StartServer(const std::vector<std::string>& switches = {}) {
    const std::string fifo = dir_ + "/keys";
    mkfifo(fifo.c_str(), 0600);
    fifo_ = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    Set("DOS_SCREEN_FIFO", fifo);
    Set("DOS_SCREEN_DUMP", dir_ + "/screen.dump");
    Set("SERVERID", "1");
    Set("VELMIRA", tree_);
    Set("COMSPEC", "F:\\COMMAND.COM");
    std::vector<std::string> args = {Program("velmirag")};
    args.insert(args.end(), switches.begin(), switches.end());
    server_.pid = Spawn(args, dir_ + "/server.out");
  }

  void Type(const std::string& keys) {
    const std::string line = keys + "\n";
    ASSERT_EQ(write(fifo_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // Esc (and Y when a task is out), then waits for the end.
  void StopServer() {
    Type("Esc");
    if (!WaitForEnd(server_, 5)) {
      Type("Y");
      if (!WaitForEnd(server_, 10)) {
        kill(server_.pid, SIGKILL);
        WaitForEnd(server_, 5);
        ADD_FAILURE() << "the server did not end\n" << Screen();
      }
    }
  }

  static bool WaitForEnd(Process& p, int seconds) {
    for (int i = 0; i < seconds * 100; ++i) {
      int status = 0;
      if (wait4(p.pid, &status, WNOHANG, &p.usage) == p.pid) {
        p.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        p.pid = 0;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // True once pred holds, polled for at most seconds.
  static bool WaitFor(const std::function<bool()>& pred, int seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (pred()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
  }

  // velmira-fax send; answers its output.
  std::string Send(const std::string& user, const std::string& number, const std::string& file,
                   const std::string& extra = "") {
    int status = 0;
    const std::string out = Shell("'" + Program("velmira-fax") + "' send '" + tree_ + "' " + user + " '" + number +
                                      "' '" + file + "' " + extra,
                                  &status);
    EXPECT_EQ(status, 0) << out;
    return out;
  }

  // The records of a file of the tree (path relative to it, "/" between).
  std::vector<std::vector<uint8_t>> Records(const std::string& relative) const {
    uint16_t length = 0;
    LayoutOf(relative, length);
    return ReadRecords(e2e::DosPath(tree_ + "/" + relative), length);
  }
  static std::string Text(const std::vector<uint8_t>& record, const records::Field& field) {
    return records::GetText(records::ConstBytes(record.data(), record.size()), field);
  }
  static int64_t Int(const std::vector<uint8_t>& record, const records::Field& field) {
    return records::GetInt(records::ConstBytes(record.data(), record.size()), field);
  }

  // The pages of a DCX file as PPM images, split by a script of the test's
  // own and decoded by netpbm (ImageMagick reads one-bit PCX pages with the
  // colours the other way round).
  std::vector<std::string> PagesOf(const std::string& dcx) const {
    const std::string script =
        "import struct,sys\n"
        "d=open(sys.argv[1],'rb').read()\n"
        "assert struct.unpack_from('<I',d,0)[0]==0x3ADE68B1\n"
        "offs=[]\n"
        "for i in range(1,1025):\n"
        "  v=struct.unpack_from('<I',d,4*i)[0]\n"
        "  if v==0: break\n"
        "  offs.append(v)\n"
        "offs.append(len(d))\n"
        "for k in range(len(offs)-1):\n"
        "  open('%s/got%d.pcx'%(sys.argv[2],k),'wb').write(d[offs[k]:offs[k+1]])\n"
        "print(len(offs)-1)\n";
    WriteText(dir_ + "/split.py", script);
    const int pages = std::atoi(Shell("python3 '" + dir_ + "/split.py' '" + dcx + "' '" + dir_ + "'").c_str());
    std::vector<std::string> out;
    for (int k = 0; k < pages; ++k) {
      const std::string ppm = dir_ + "/got" + std::to_string(k) + ".ppm";
      Shell("pcxtoppm '" + dir_ + "/got" + std::to_string(k) + ".pcx' > '" + ppm + "'");
      out.push_back(ppm);
    }
    return out;
  }
  // Starts hotsend as Anna on the tree, headless, keys from the FIFO keys,
  // its screen dumped to dump, its session under dir_/run; a program of the
  // session finds the build's programs on PATH. Answers its process id.
  pid_t ForkHotSend(const std::string& keys, const std::string& dump, const std::string& spool_close) {
    mkdir((dir_ + "/run").c_str(), 0700);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setenv("USERID", "Anna", 1);
    setenv("VELMIRA", "F:\\tree\\", 1);
    setenv("SPOOLCLOSE", spool_close.c_str(), 1);
    setenv("SHELL", "/bin/sh", 1);
    setenv("PS1", "$ ", 1);
    setenv("PATH", (std::string(VELMIRA_BIN) + ":/usr/bin:/bin").c_str(), 1);
    setenv("DOS_SCREEN_FIFO", keys.c_str(), 1);
    setenv("DOS_SCREEN_DUMP", dump.c_str(), 1);
    setenv("DOS_LPT1", (dir_ + "/lpt1.out").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
    const std::string bin = Program("hotsend");
    execl(bin.c_str(), bin.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string Screen() const { return ReadText(dir_ + "/screen.dump").substr(0, 25 * 81) + ReadText(dir_ + "/server.out"); }

  std::string dir_, tree_;
  Process casd_, server_;
  int fifo_ = -1;

 private:
  pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (std::freopen(output.c_str(), "a", stdout) != nullptr) dup2(fileno(stdout), 2);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    return pid;
  }

  void Keep(const std::string& name) {
    if (saved_.count(name)) return;
    const char* old = getenv(name.c_str());
    saved_[name] = {old != nullptr, old != nullptr ? old : ""};
  }

  std::map<std::string, std::pair<bool, std::string>> saved_;
};

}  // namespace e2e::test
