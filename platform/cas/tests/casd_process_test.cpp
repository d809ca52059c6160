// The casd program behind cas::Int2F: calls through the socket, and what a
// caller sees when the driver is absent, killed, hung or stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/cas/cas.h"
#include "platform/cas/cas_layout.h"
#include "platform/cas/tests/cas_fixture.h"
#include "platform/dos/dos_file.h"
#include "tests/support/run_program.h"

namespace {

using namespace cas_test;
using Clock = std::chrono::steady_clock;

class CasdProcess : public CasTree {
 protected:
  void SetUp() override {
    CasTree::SetUp();
    setenv("CAS_STEP", "1", 1);
    config_ = root_ + "/casd.cfg";
    WriteFile(config_, std::vector<uint8_t>(kTwoLines, kTwoLines + std::strlen(kTwoLines)));
    PutDocument("C:\\Docs\\BODY.TXT", "Hello from line one\r\n");
  }
  void TearDown() override {
    for (pid_t p : pids_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    unsetenv("CAS_STEP");
    unsetenv("CAS_TIMEOUT");
    CasTree::TearDown();
  }

  pid_t Launch() {
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string log = root_ + "/casd.log";
      freopen(log.c_str(), "a", stdout);
      freopen(log.c_str(), "a", stderr);
      const std::string bin = std::string(VELMIRA_BIN) + "/casd";
      execl(bin.c_str(), "casd", config_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    pids_.push_back(pid);
    return pid;
  }
  // Starts casd and waits until it answers.
  pid_t StartCasd() {
    const pid_t pid = Launch();
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      if (cas::DriverControl("PING", nullptr, 500)) return pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "casd did not come up";
    return pid;
  }
  int WaitExit(pid_t pid) {
    int status = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pids_.erase(std::remove(pids_.begin(), pids_.end(), pid), pids_.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  // Submits a task of the document to line A (01h) under the control file
  // name; answers the registers the driver gave back.
  cas::Registers SubmitTask(const std::string& document, const std::string& name) {
    TaskSpec t;
    t.files = {{0, document}};
    std::string path = WriteTask(t, name);
    std::vector<uint8_t> buf(path.begin(), path.end());
    buf.push_back(0);
    cas::Registers r = Call(0x01);
    r.ds_dx = buf.data();
    r.ds_dx_size = buf.size();
    cas::Int2F(r);
    r.ds_dx = nullptr;  // the path's buffer ends here
    r.ds_dx_size = 0;
    return r;
  }
  static cas::Registers Call(uint8_t al, uint8_t mux = 0xCB) {
    cas::Registers r;
    r.SetAx(mux, al);
    return r;
  }
  // A caller must get its answer quickly and see no driver.
  void ExpectAbsent(int within_ms) {
    const auto start = Clock::now();
    cas::Registers r = Call(0x00);
    cas::Int2F(r);
    EXPECT_EQ(r.ax, 0xCB00) << "not installed";
    std::string path = "C:\\CAS1\\X.T00";
    std::vector<uint8_t> buf(path.begin(), path.end());
    buf.push_back(0);
    r = Call(0x01);
    r.ds_dx = buf.data();
    r.ds_dx_size = buf.size();
    cas::Int2F(r);
    EXPECT_EQ(r.ax, 0xCB01) << "a missing driver changes nothing";
    uint8_t area[511] = {};
    r = Call(0x10);
    r.ds_dx = area;
    r.ds_dx_size = sizeof area;
    cas::Int2F(r);
    EXPECT_EQ(r.ax, 0xCB10);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_LT(ms, within_ms);
  }

  std::string config_;
  std::vector<pid_t> pids_;
};

std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// casd writes nothing to the terminal it was started from: its lines go to
// casd.log beside its socket, or to standard error when CAS_LOG is "-".
TEST_F(CasdProcess, LogsToItsFileAndNotToTheTerminal) {
  const std::string log = root_ + "/casd.log";  // where Launch sends the terminal's output too
  setenv("CAS_LOG", (root_ + "/own.log").c_str(), 1);
  pid_t pid = StartCasd();
  ASSERT_TRUE(cas::DriverControl("STOP"));
  EXPECT_EQ(WaitExit(pid), 0);
  const std::string own = ReadText(root_ + "/own.log");
  EXPECT_NE(own.find(" casd: serving CBh CCh on " + root_ + "/cas.sock (step mode)\n"), std::string::npos) << own;
  EXPECT_NE(own.find(" casd: stopped\n"), std::string::npos) << own;
  EXPECT_EQ(ReadText(log), "") << "nothing on the terminal";

  unsetenv("CAS_LOG");
  pid = StartCasd();
  ASSERT_TRUE(cas::DriverControl("STOP"));
  EXPECT_EQ(WaitExit(pid), 0);
  EXPECT_NE(ReadText(log).find(" casd: serving CBh CCh"), std::string::npos) << "default: casd.log beside the socket";

  setenv("CAS_LOG", "-", 1);
  std::filesystem::remove(log);
  pid = StartCasd();
  ASSERT_TRUE(cas::DriverControl("STOP"));
  EXPECT_EQ(WaitExit(pid), 0);
  unsetenv("CAS_LOG");
  EXPECT_NE(ReadText(log).find(" casd: serving CBh CCh"), std::string::npos) << "standard error when asked";
}

// casctl answers a wrong command line with what is wrong and its usage, and
// names the control file it could not read with the setting that maps it.
TEST_F(CasdProcess, CasctlSaysWhatIsWrong) {
  const std::string casctl = std::string(VELMIRA_BIN) + "/casctl";
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"show"}, 2, "casctl: show needs a QUEUE (0, 1 or 2) and a HANDLE\nusage: casctl"},
      {{"show", "1", "x"}, 2, "casctl: bad queue or handle"},
      {{"frob"}, 2, "casctl: unknown command frob\nusage: casctl"},
      {{"-m", "999", "list"}, 2, "casctl: bad multiplex number 999"},
      {{"list", "extra"}, 2, "casctl: list takes no arguments"},
      {{"list"}, 1, "casctl: no CAS driver on CBh (is casd running on " + root_ + "/cas.sock, CAS_SOCKET?)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const test_support::ProgramRun run = test_support::RunProgram(casctl, c.args, root_);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_TRUE(run.err.starts_with(c.err)) << run.err;
  }

  StartCasd();
  const int16_t handle = static_cast<int16_t>(SubmitTask("C:\\Docs\\BODY.TXT", "26101557.T03").ax);
  ASSERT_GT(handle, 0);
  // Without DOS_DRIVES the control file's drive C: is not this tree's.
  const test_support::ProgramRun run = test_support::RunProgram(casctl, {"list"}, root_, {{"DOS_DRIVES", "F=" + root_ + "/f"}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("(control file C:\\CAS1\\"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("cannot be read: its drive is not mapped by DOS_DRIVES)"), std::string::npos) << run.out;
  const test_support::ProgramRun listed = test_support::RunProgram(casctl, {"list"}, root_);
  EXPECT_NE(listed.out.find("  send    status"), std::string::npos) << listed.out;
}

TEST_F(CasdProcess, WithoutADriverNothingIsInstalled) {
  ExpectAbsent(500);
  // A socket file that nobody listens on is no driver either.
  WriteFile(root_ + "/cas.sock", {1, 2, 3});
  ExpectAbsent(500);
}

TEST_F(CasdProcess, TheServersCallsReachTheDriver) {
  StartCasd();
  cas::Registers r = Call(0x00);
  cas::Int2F(r);
  EXPECT_EQ(r.al(), 0xFF);
  r = Call(0x00, 0xCD);
  cas::Int2F(r);
  EXPECT_EQ(r.ax, 0xCD00) << "a multiplex number nobody serves";

  uint8_t block[256];
  std::memset(block, ' ', sizeof block);
  r = Call(0x0E);
  r.ds_dx = block;
  r.ds_dx_size = sizeof block;
  cas::Int2F(r);
  ASSERT_EQ(r.ax, 0);
  const records::ConstBytes b(block, sizeof block);
  EXPECT_EQ(records::GetText(b, cas::external_data::kCasDirectory), "C:\\CAS1\\");
  EXPECT_EQ(records::GetText(b, records::Field{"sender", 128, 32, records::kText}), "Velmira One");

  r = SubmitTask("C:\\Docs\\BODY.TXT", "26101557.T03");
  const int16_t handle = static_cast<int16_t>(r.ax);
  ASSERT_GT(handle, 0);
  ASSERT_TRUE(cas::DriverControl("STEP"));

  r = Call(0x05);
  r.cx = 0xFFFF;
  r.SetDx(0, cas::kLogQueue);
  cas::Int2F(r);
  ASSERT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, handle);
  r = Call(0x07);
  r.bx = static_cast<uint16_t>(handle);
  r.cx = 0;
  r.SetDx(0, cas::kLogQueue);
  cas::Int2F(r);
  ASSERT_EQ(r.ax, 0);
  const dos::Handle h = r.bx;
  uint8_t header[cas::kHeaderSize] = {};
  uint16_t got = 0;
  ASSERT_EQ(dos::Read(h, header, sizeof header, got), 0);
  EXPECT_EQ(got, cas::kHeaderSize);
  EXPECT_EQ(records::Le16(header, 2), 0) << "completed";
  EXPECT_EQ(header[131], 1);
  EXPECT_EQ(dos::Close(h), 0);

  const std::string list = faxnet_test::RunTool("'" + std::string(VELMIRA_BIN) + "/casctl' list");
  EXPECT_NE(list.find("log queue:\n  " + std::string(5 - std::to_string(handle).size(), ' ') +
                      std::to_string(handle) + "  send"),
            std::string::npos)
      << list;
}

TEST_F(CasdProcess, InRealTimeASendTakesItsTimeOnTheLine) {
  // 9600 bits per second: 10 s to dial and 24 s a page, scaled down to 0.1 s and 0.24 s.
  unsetenv("CAS_STEP");
  setenv("FAXNET_TIMESCALE", "0.01", 1);
  PutDocument("C:\\Docs\\TWO.TXT", "one\ftwo");
  StartCasd();
  TaskSpec t;
  t.files = {{0, "C:\\Docs\\TWO.TXT"}};
  std::string path = WriteTask(t, "26101557.T03");
  std::vector<uint8_t> buf(path.begin(), path.end());
  buf.push_back(0);
  cas::Registers r = Call(0x01);
  r.ds_dx = buf.data();
  r.ds_dx_size = buf.size();
  const auto start = Clock::now();
  cas::Int2F(r);
  ASSERT_GT(static_cast<int16_t>(r.ax), 0);
  bool saw_sending = false, done = false;
  while (!done && Clock::now() - start < std::chrono::seconds(10)) {
    uint8_t area[511] = {};
    r = Call(0x10);
    r.ds_dx = area;
    r.ds_dx_size = sizeof area;
    cas::Int2F(r);
    if (r.ax == 0 && records::Le16(area, 2) == 3) saw_sending = true;
    r = Call(0x11);
    r.SetDx(0, cas::kLogQueue);
    cas::Int2F(r);
    done = r.bx == 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_TRUE(done);
  EXPECT_TRUE(saw_sending);
  EXPECT_GE(ms, 500) << "dialling and two pages";
}

// A body that takes long to put on pages does not keep the driver from
// answering: the other line's calls come back at once meanwhile.
TEST_F(CasdProcess, ALargeBodyDoesNotStallTheOtherLine) {
  unsetenv("CAS_STEP");
  setenv("FAXNET_TIMESCALE", "0.01", 1);
  std::string big;
  for (int page = 0; page < 1000; ++page) big += std::string(60, 'x') + "\r\n" + std::string(60, 'y') + "\f";
  PutDocument("C:\\Docs\\BIG.TXT", big);
  StartCasd();
  cas::Registers r = SubmitTask("C:\\Docs\\BIG.TXT", "26101557.T04");
  ASSERT_GT(static_cast<int16_t>(r.ax), 0);
  const int16_t handle = static_cast<int16_t>(r.ax);
  const auto start = Clock::now();
  int64_t slowest = 0;
  while (Clock::now() - start < std::chrono::milliseconds(1500)) {
    const auto asked = Clock::now();
    r = Call(0x11, 0xCC);
    r.SetDx(0, cas::kTaskQueue);
    cas::Int2F(r);
    EXPECT_EQ(r.ax, 0);
    slowest = std::max<int64_t>(
        slowest, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LT(slowest, 250);
  // Cancelled while it is out: it leaves the task queue and nothing is logged.
  r = Call(0x08);
  r.bx = static_cast<uint16_t>(handle);
  r.SetDx(0, cas::kTaskQueue);
  cas::Int2F(r);
  EXPECT_EQ(r.ax, 0);
  for (uint8_t queue : {cas::kTaskQueue, cas::kLogQueue}) {
    r = Call(0x11);
    r.SetDx(0, queue);
    cas::Int2F(r);
    EXPECT_EQ(r.bx, 0) << "queue " << int{queue};
  }
}

TEST_F(CasdProcess, AKilledDriverIsAbsentAtOnce) {
  const pid_t pid = StartCasd();
  kill(pid, SIGKILL);
  WaitExit(pid);
  ExpectAbsent(500);
}

TEST_F(CasdProcess, AHungDriverCostsACallerOnlyItsTimeout) {
  setenv("CAS_TIMEOUT", "300", 1);
  const pid_t pid = StartCasd();
  kill(pid, SIGSTOP);
  ExpectAbsent(2500);
  kill(pid, SIGCONT);
}

TEST_F(CasdProcess, AStoppedDriverLeavesNoTrace) {
  const struct {
    const char* how;
    int signal;
  } cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"STOP command", 0}};
  for (const auto& c : cases) {
    const pid_t pid = StartCasd();
    struct stat st;
    ASSERT_EQ(stat((root_ + "/net/lines/5551001.line").c_str(), &st), 0) << c.how;
    if (c.signal != 0) {
      kill(pid, c.signal);
    } else {
      ASSERT_TRUE(cas::DriverControl("STOP"));
    }
    EXPECT_EQ(WaitExit(pid), 0) << c.how;
    EXPECT_NE(stat((root_ + "/cas.sock").c_str(), &st), 0) << c.how;
    EXPECT_NE(stat((root_ + "/net/lines/5551001.line").c_str(), &st), 0) << c.how;
    EXPECT_NE(stat((root_ + "/net/lines/5551002.line").c_str(), &st), 0) << c.how;
  }
}

// A driver stopped at either point of taking a received fax has it exactly
// once after its restart: before the reception is recorded the delivery is
// still there to be taken; once it is recorded, the delivery is not taken
// a second time.
TEST_F(CasdProcess, AFaxBeingTakenWhenTheDriverStopsIsThereOnceAfterItsRestart) {
  const auto received = [] {
    size_t n = 0;
    cas::Registers r = Call(0x05, 0xCC);
    r.cx = 0xFFFF;
    r.SetDx(0, cas::kReceiveQueue);
    for (cas::Int2F(r); r.ax == 0; cas::Int2F(r)) {
      ++n;
      r = Call(0x06, 0xCC);
      r.SetDx(0, cas::kReceiveQueue);
    }
    return n;
  };
  size_t expected = 0;
  int n = 0;
  for (const char* point : {"taken-copied", "taken-saved"}) {
    SCOPED_TRACE(point);
    setenv("CAS_KILL_POINT", point, 1);
    const pid_t pid = StartCasd();
    unsetenv("CAS_KILL_POINT");
    ASSERT_GT(static_cast<int16_t>(SubmitTask("C:\\Docs\\BODY.TXT", "2610155" + std::to_string(++n) + ".T03").ax), 0);
    for (int step = 0; step < 3 && cas::DriverControl("STEP"); ++step) {
    }
    ASSERT_EQ(WaitExit(pid), 137) << ReadText(root_ + "/casd.log");
    const pid_t again = StartCasd();
    ASSERT_TRUE(cas::DriverControl("STEP"));
    ASSERT_TRUE(cas::DriverControl("STEP"));
    EXPECT_EQ(received(), ++expected) << ReadText(root_ + "/casd.log");
    ASSERT_TRUE(cas::DriverControl("STOP"));
    EXPECT_EQ(WaitExit(again), 0);
  }
}

TEST_F(CasdProcess, OneDriverPerSocket) {
  StartCasd();
  const pid_t second = Launch();
  EXPECT_EQ(WaitExit(second), 1);
  cas::Registers r = Call(0x00);
  cas::Int2F(r);
  EXPECT_EQ(r.al(), 0xFF) << "the first one still serves";
  // A bad configuration stops casd with a message.
  WriteFile(config_, std::vector<uint8_t>{'x', '\n'});
  const pid_t bad = Launch();
  EXPECT_EQ(WaitExit(bad), 1);
}

}  // namespace
