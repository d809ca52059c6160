// kx /COVER with the editor as a program of its own: the request block, the
// VMCP messages and the image file cross between the two processes through
// the desk.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/tests/server_processes.h"
#include "platform/ole/local_server.h"
#include "platform/ole/storage.h"
#include "platform/ole/tests/olefile_reading.h"
#include "platform/win16/desk.h"

#include <signal.h>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

int RunCommand(const std::string& command, std::string* output) {
  return ole_test::ShellCommand(command + " 2>&1", output);
}

class CoverPartnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kxcover_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string bin = VELMIRA_BIN;
    env_ = "WIN16_DESK='" + (dir_ / "desk.sock").string() + "' WIN16_DESK_PROGRAM='" + bin + "/win16desk'" +
           " WIN16_WINDIR='" + dir_.string() + "' WIN16_LIBPATH='" + bin + "/../lib' DOS_PATH='" + bin + "'" +
           " WIN16_LOG='" + (dir_ / "win16.log").string() + "' ";
    // The object servers register themselves when started on their own.
    std::string output;
    for (const char* server : {"pagenote", "pageslot"}) {
      EXPECT_EQ(RunCommand(env_ + bin + "/" + server, &output), 1) << output;
    }
  }
  // This process works with the test's desk and Windows directory, as a
  // container of objects served by their programs (in a child of the test).
  void UseTheTestsDesk() const {
    const std::string bin = VELMIRA_BIN;
    setenv("WIN16_DESK", (dir_ / "desk.sock").c_str(), 1);
    setenv("WIN16_DESK_PROGRAM", (bin + "/win16desk").c_str(), 1);
    setenv("WIN16_WINDIR", dir_.c_str(), 1);
    setenv("DOS_PATH", bin.c_str(), 1);
  }
  // Server processes of this build still running for this test's desk.
  int ServersRunning() const { return static_cast<int>(cover::test::DeskProcesses(dir_ / "desk.sock").size()); }
  std::string Request(const std::string& cover, const std::string& image) {
    std::string path = (dir_ / "REQUEST.TXT").string();
    std::ofstream(path) << "cover_page_path = " << cover << "\nimage_file_path = " << image
                        << "\nname = Jane Smith\nfax_number = 5551234\npages = 3\n";
    return path;
  }
  fs::path dir_;
  std::string env_;
};

TEST_F(CoverPartnerTest, TheEditorFillsACoverPageForThePartner) {
  const std::string bin = VELMIRA_BIN, cover = (dir_ / "COVER.VCP").string(), image = (dir_ / "PAGE.TIF").string();
  std::string output;
  ASSERT_EQ(RunCommand(bin + "/vcpmake '" + cover + "' -t 100,50,Cover -f 100,150,@To -f 100,250,@Pages", &output), 0)
      << output;
  // Each object is served by a program of its own, started for it.
  ASSERT_EQ(RunCommand(env_ + bin + "/kx /COVER '" + Request(cover, image) + "'", &output), 0) << output;
  EXPECT_EQ(output, "VMCP request filled\nVMCP 1\nVMCP 1\nVMCP 1\nVMCP 2\n");
  ASSERT_EQ(RunCommand("tiffinfo -D '" + image + "'", &output), 0) << output;
  EXPECT_NE(output.find("Image Width: 1728 Image Length: 2200"), std::string::npos) << output;
  // The text's picture and the fields' names came from the servers.
  auto read = [&](int x, int y, int w, int h) {
    std::string crop = (dir_ / "crop.png").string(), text;
    RunCommand("convert '" + image + "' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) +
                   "+" + std::to_string(y) + " +repage '" + crop + "'", &text);
    RunCommand("tesseract '" + crop + "' - --psm 7 2>/dev/null", &text);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\f')) text.pop_back();
    return text;
  };
  EXPECT_EQ(read(200, 300, 700, 70), "Jane Smith");
  EXPECT_EQ(read(200, 500, 300, 70), "3");
  EXPECT_EQ(read(200, 100, 472, 48), "Cover");
  EXPECT_EQ(ServersRunning(), 0);
}

TEST_F(CoverPartnerTest, AMissingCoverPageGivesNoFile) {
  const std::string bin = VELMIRA_BIN, image = (dir_ / "PAGE.TIF").string();
  std::string output;
  EXPECT_EQ(RunCommand(env_ + bin + "/kx /COVER '" + Request((dir_ / "NONE.VCP").string(), image) + "'", &output), 1);
  EXPECT_EQ(output, "VMCP request filled\nVMCP 1\nVMCP 2\n");
  EXPECT_FALSE(fs::exists(image));
}

// An object saved through its server's process: the storage it is saved
// into names the server's class (the server saves into a storage of its
// own), so the object can be loaded from it again.
TEST_F(CoverPartnerTest, AnObjectSavedByItsServerKeepsItsClassInTheStorage) {
  int answer_pipe[2];
  ASSERT_EQ(pipe(answer_pipe), 0);
  const pid_t container = fork();
  if (container == 0) {
    UseTheTestsDesk();
    std::shared_ptr<ole::Storage> storage;
    std::shared_ptr<ole::OleObject> object;
    char answer = 'n';
    if (ole::StgCreateStorageInMemory(storage) == ole::S_OK &&
        ole::StartLocalServer(cover::CLSID_PageNote, storage, true, object) == ole::S_OK &&
        object->Save(*storage) == ole::S_OK) {
      ole::STATSTG stat;
      storage->Stat(stat);
      answer = stat.clsid == cover::CLSID_PageNote ? 'y' : 'c';
    }
    object.reset();
    if (write(answer_pipe[1], &answer, 1) != 1) _exit(3);
    _exit(0);
  }
  close(answer_pipe[1]);
  char answer = 0;
  ASSERT_EQ(read(answer_pipe[0], &answer, 1), 1);
  close(answer_pipe[0]);
  waitpid(container, nullptr, 0);
  EXPECT_EQ(answer, 'y') << (answer == 'c' ? "the storage names no class" : "no object saved");
}

// A container killed while its object runs: the object's server sees the
// container's window go and ends.
TEST_F(CoverPartnerTest, AServerEndsWhenItsContainerIsKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t container = fork();
  if (container == 0) {
    UseTheTestsDesk();
    std::shared_ptr<ole::OleObject> object;
    char answer = ole::StartLocalServer(cover::CLSID_PageSlot, nullptr, true, object) == ole::S_OK ? 'y' : 'n';
    ole::SIZEL extent;
    if (answer == 'y' && (object->GetExtent(1, extent) != ole::S_OK || extent.cx != 4030)) answer = 'e';
    if (write(ready[1], &answer, 1) != 1) _exit(3);
    kill(getpid(), SIGKILL);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'y');
  waitpid(container, nullptr, 0);
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = ServersRunning() == 0;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended);
}

// A server program that ends before it is ready (here one that is no
// server at all) fails the object's start at once, not after the start's
// full wait.
TEST_F(CoverPartnerTest, AServerThatEndsBeforeItIsReadyFailsAtOnce) {
  int told[2];
  ASSERT_EQ(pipe(told), 0);
  pid_t container = fork();
  if (container == 0) {
    const std::string bin = VELMIRA_BIN;
    setenv("WIN16_DESK", (dir_ / "desk.sock").c_str(), 1);
    setenv("WIN16_DESK_PROGRAM", (bin + "/win16desk").c_str(), 1);
    setenv("WIN16_WINDIR", dir_.c_str(), 1);
    setenv("DOS_PATH", bin.c_str(), 1);
    // kx takes no -Embedding: it tells its usage and ends.
    const ole::CLSID gone = *ole::CLSID::FromString("{1A1D9142-EA47-101A-BB57-0298DFEFEA9D}");
    ole::RegisterLocalServer(gone, "KX.EXE", "Gone.Document", "Gone Document");
    std::shared_ptr<ole::OleObject> object;
    const auto start = std::chrono::steady_clock::now();
    const ole::HRESULT hr = ole::StartLocalServer(gone, nullptr, true, object);
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    const long long answer[2] = {hr == ole::CO_E_SERVER_EXEC_FAILURE, ms};
    _exit(write(told[1], answer, sizeof answer) == sizeof answer ? 0 : 3);
  }
  close(told[1]);
  long long answer[2] = {0, 0};
  ASSERT_EQ(read(told[0], answer, sizeof answer), static_cast<ssize_t>(sizeof answer));
  close(told[0]);
  waitpid(container, nullptr, 0);
  EXPECT_EQ(answer[0], 1);
  EXPECT_LT(answer[1], 10000) << "the start waited " << answer[1] << " ms";
}

// kx /COVER's run with the editor or one of its servers killed at a random
// moment: kx ends, no program of the run is left, and the image file is
// either not there or a whole page. KILL_TEST_SEED replays a run.
TEST_F(CoverPartnerTest, ARunKilledAtRandomMomentsLeavesNoHalfImageAndNoProcess) {
  const char* given = std::getenv("KILL_TEST_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("kill test seed %u (KILL_TEST_SEED=%u replays it)\n", seed, seed);
  std::mt19937 random(seed);
  const std::string bin = VELMIRA_BIN, cover = (dir_ / "COVER.VCP").string();
  const fs::path images = dir_ / "images";
  fs::create_directories(images);
  std::string output;
  ASSERT_EQ(RunCommand(bin + "/vcpmake '" + cover + "' -t 100,50,Cover -f 100,150,@To -f 100,250,@Pages", &output), 0)
      << output;
  const std::vector<std::string> programs{"pagedesk", "pagenote", "pageslot"};
  const std::vector<std::string> victims[] = {{"pagedesk"}, {"pagenote"}, {"pageslot"}};
  const fs::path desk = dir_ / "desk.sock";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  int killed = 0;
  for (int round = 0; round < 9 && std::chrono::steady_clock::now() < deadline; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string image = (images / ("PAGE" + std::to_string(round) + ".TIF")).string();
    const std::string command = env_ + "exec " + bin + "/kx /COVER '" + Request(cover, image) + "' >/dev/null 2>&1";
    const pid_t kx = fork();
    if (kx == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(kx, 0);
    // The victim, once it runs, killed after a random time.
    const auto& victim = victims[round % 3];
    std::vector<pid_t> found;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((found = cover::test::DeskProcesses(desk, victim)).empty() && waitpid(kx, nullptr, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!found.empty()) {
      std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 300000)(random)));
      killed += kill(found[0], SIGKILL) == 0;
    }
    // kx ends on its own: it is told the run failed, or it finished first.
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
      ended = waitpid(kx, nullptr, WNOHANG) == kx;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
      kill(kx, SIGKILL);
      waitpid(kx, nullptr, 0);
    }
    EXPECT_TRUE(ended) << "kx did not end after " << victim[0] << " was killed";
    EXPECT_TRUE(cover::test::DeskProcessesEnd(desk, 10, programs)) << "a program of the run is left";
    if (fs::exists(image)) {
      ASSERT_EQ(RunCommand("tiffinfo -D '" + image + "'", &output), 0) << output;
      EXPECT_NE(output.find("Image Width: 1728 Image Length: 2200"), std::string::npos) << output;
      EXPECT_EQ(output.find("rror"), std::string::npos) << output;
    }
  }
  EXPECT_GT(killed, 0) << "no round killed a program of the run";
}

}  // namespace
