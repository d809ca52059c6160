// The desk's own life: started on demand (once, however many processes ask
// at the same moment), ended after its last client (unless kept), replaced
// when it was killed, and never stopped by a client that speaks nonsense.
// This process never connects itself: only its desk_peer processes do.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win16/desk_protocol.h"
#include "platform/win16/deskd/tests/peer_process.h"

namespace {

using desk_test::Peer;
namespace fs = std::filesystem;

// Alive and not a zombie waiting to be reaped (the desk is nobody's child).
bool Alive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] != 'Z';
}

class DeskLife : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/desk_life.XXXXXX";
    dir_ = mkdtemp(tmpl);
    socket_ = dir_ + "/desk.sock";
    setenv("WIN16_DESK_PROGRAM", (std::string(VELMIRA_BIN) + "/win16desk").c_str(), 1);
  }
  void TearDown() override {
    const pid_t pid = DeskPid();
    if (pid > 0) kill(pid, SIGKILL);
    unsetenv("WIN16_DESK_KEEP");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // The running desk's process id, from its lock file; 0 when none runs.
  pid_t DeskPid() const {
    std::ifstream in(socket_ + ".lock");
    long pid = 0;
    if (!(in >> pid) || pid <= 0 || !Alive(static_cast<pid_t>(pid))) return 0;
    return static_cast<pid_t>(pid);
  }

  bool Eventually(const std::function<bool()>& what) const {
    for (int i = 0; i < 400; ++i) {
      if (what()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string dir_, socket_;
};

TEST_F(DeskLife, ManyProcessesStartingAtOnceShareOneDeskThatEndsAfterTheLast) {
  std::vector<std::unique_ptr<Peer>> peers(4);
  std::vector<std::thread> starting;
  for (size_t i = 0; i < peers.size(); ++i) {
    starting.emplace_back(
        [&, i] { peers[i] = std::make_unique<Peer>("p" + std::to_string(i), socket_); });
  }
  for (auto& t : starting) t.join();
  for (auto& p : peers) ASSERT_NE(p->hwnd(), 0);
  // One desk: every window is seen by every process, with its own handle.
  EXPECT_EQ(peers[0]->Ask("stats"), "4 4");
  for (size_t i = 0; i < peers.size(); ++i)
    EXPECT_EQ(peers[(i + 1) % 4]->Ask("find DeskPeer p" + std::to_string(i)),
              std::to_string(peers[i]->hwnd()));
  const pid_t desk = DeskPid();
  ASSERT_GT(desk, 0);
  // The socket is its user's alone.
  EXPECT_EQ(fs::status(socket_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  peers.clear();  // each ends at the end of its input
  EXPECT_TRUE(Eventually([&] { return !Alive(desk); })) << "the desk did not end";
  EXPECT_FALSE(fs::exists(socket_));
}

TEST_F(DeskLife, AKeptDeskStaysUntilStoppedAndAKilledOneIsReplaced) {
  setenv("WIN16_DESK_KEEP", "1", 1);
  pid_t first = 0;
  {
    Peer peer("kept", socket_);
    first = DeskPid();
    ASSERT_GT(first, 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(Alive(first)) << "a kept desk ended with its last client";

  // Killed with its socket left behind, the desk is started anew by the next
  // process; a client of the killed one gets failed answers, not a hang.
  Peer survivor("survivor", socket_);
  ASSERT_EQ(kill(first, SIGKILL), 0);
  EXPECT_TRUE(Eventually([&] { return DeskPid() == 0; }));
  EXPECT_TRUE(fs::exists(socket_));
  EXPECT_EQ(survivor.Ask("send 4096 1025 1 1"), "0 failed");
  EXPECT_EQ(survivor.Ask("reg AfterTheDesk"), "0");
  EXPECT_NE(survivor.Ask("newwindow"), "0");  // its windows it makes alone
  Peer fresh("fresh", socket_);
  EXPECT_NE(fresh.hwnd(), 0);
  const pid_t second = DeskPid();
  EXPECT_GT(second, 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(fresh.Ask("stats"), "1 1");

  // SIGTERM ends a kept desk and takes its socket away.
  ASSERT_EQ(kill(second, SIGTERM), 0);
  EXPECT_TRUE(Eventually([&] { return !Alive(second); }));
  EXPECT_FALSE(fs::exists(socket_));
}

TEST_F(DeskLife, AClientThatSpeaksNonsenseIsDroppedAndTheOthersGoOn) {
  Peer peer("steady", socket_);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket_.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Short, unknown and truncated packets.
  const std::vector<std::string> junk = {
      std::string("\x01", 1),
      std::string("\xEE\x01\x00\x00\x00zzz", 8),
      std::string("\x09\x02\x00\x00\x00\x01", 6),           // a send with half a body
      std::string("\x0A\x03\x00\x00\x00\xFF\xFF\xFF\x7F", 9),  // a name longer than the packet
      std::string("\x10\x04\x00\x00\x00\xFF\xFF\xFF\xFF", 9),  // a block of 4 GiB
  };
  for (const std::string& j : junk) send(fd, j.data(), j.size(), MSG_NOSIGNAL);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  close(fd);
  const std::string number = peer.Ask("reg StillHere");
  EXPECT_GE(std::stoi(number), 0xC000);
  EXPECT_EQ(peer.Ask("reg stillhere"), number);
  EXPECT_EQ(peer.Ask("stats"), "1 1");
}

TEST_F(DeskLife, ADeskStartedByHandEndsCleanlyAfterItsWork) {
  // Started as our child with its errors in a file, the desk must end by
  // itself with status 0 and nothing said (a sanitizer build reports leaks
  // and faults there).
  const std::string errors = dir_ + "/desk.err";
  const pid_t desk = fork();
  if (desk == 0) {
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    const std::string program = std::string(VELMIRA_BIN) + "/win16desk";
    execl(program.c_str(), program.c_str(), socket_.c_str(), nullptr);
    _exit(127);
  }
  ASSERT_TRUE(Eventually([&] { return fs::exists(socket_); }));
  {
    Peer a("a", socket_);
    Peer b("b", socket_);
    const std::string block = a.Ask("alloc shared words");
    EXPECT_EQ(b.Ask("read " + block), "shared words");
    EXPECT_EQ(a.Ask("clipset on the clipboard"), "1");
    EXPECT_EQ(b.Ask("clipget"), "on the clipboard");
    EXPECT_NE(a.Ask("atomadd left behind"), "0");
    EXPECT_EQ(b.Ask("send " + std::to_string(a.hwnd()) + " 1025 20 22"), "42 ok");
  }
  int status = -1;
  ASSERT_EQ(waitpid(desk, &status, 0), desk);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::ifstream in(errors);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(said, "");
}

}  // namespace
