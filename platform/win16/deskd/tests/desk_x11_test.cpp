// The desk's screen on an Xvfb of the test's own: two processes show their
// windows through one desk, which holds the only X connection; each window
// on the screen is the picture the null display composes of it, and keys
// typed into a window reach the process that owns it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/win16/desk.h"
#include "platform/win16/desk_protocol.h"
#include "platform/win16/deskd/tests/peer_process.h"
#include "platform/win16/tests/xvfb_fixture.h"

namespace {

using desk_test::Peer;
using win16::desk::Op;
using win16::desk::Packet;
using win16::desk::PacketWriter;

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Shell(const std::string& command) {
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// The X windows on the root, by id.
std::string RootChildren() { return xvfb::Capture("xwininfo -root -children 2>/dev/null"); }

bool Listed(uint32_t id) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x ", id);
  return RootChildren().find(hex) != std::string::npos;
}

class DeskScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<xvfb::Server>();
    XVFB_START_OR_SKIP(*server_);
    char tmpl[] = "/tmp/desk-x11-XXXXXX";
    dir_ = mkdtemp(tmpl);
    socket_ = dir_ + "/desk.sock";
    setenv("WIN16_DESK_PROGRAM", (std::string(VELMIRA_BIN) + "/win16desk").c_str(), 1);
    unsetenv("WIN16_DESK_KEEP");
    unsetenv("WIN16_WINDIR");
  }
  void TearDown() override {
    if (!dir_.empty()) Shell("rm -rf '" + dir_ + "'");
  }

  // The peer's window as the null display composes it, drawn by a peer that
  // has neither a desk nor a screen.
  xvfb::Picture NullPicture(const std::string& title) {
    setenv("WIN16_DISPLAY", "null", 1);
    Peer alone(title, "none");
    setenv("WIN16_DISPLAY", "x11", 1);
    EXPECT_EQ(alone.Ask("show 0 0"), "0");
    const std::string path = dir_ + "/" + title + ".ppm";
    EXPECT_EQ(alone.Ask("ppm " + path), "1");
    return xvfb::ParsePicture(Read(path));
  }

  std::unique_ptr<xvfb::Server> server_;
  std::string dir_;
  std::string socket_;
};

TEST_F(DeskScreen, TwoProcessesShowTheirWindowsThroughTheDesksOneConnection) {
  const xvfb::Picture first_alone = NullPicture("First");
  const xvfb::Picture second_alone = NullPicture("Second");
  ASSERT_GT(first_alone.width, 0);
  ASSERT_NE(xvfb::Difference(first_alone, second_alone), "");

  Peer first("First", socket_);
  Peer second("Second", socket_);
  const uint32_t first_id = std::stoul(first.Ask("show 20 20"));
  const uint32_t second_id = std::stoul(second.Ask("show 300 200"));
  ASSERT_NE(first_id, 0u);
  ASSERT_NE(second_id, 0u);
  ASSERT_NE(first_id, second_id);

  // Both windows are on the root, and both were made by one client of the
  // server: an X id's bits above the server's resource mask (Xvfb's
  // 0x1FFFFF) name the connection that made it.
  EXPECT_TRUE(Listed(first_id)) << RootChildren();
  EXPECT_TRUE(Listed(second_id)) << RootChildren();
  EXPECT_EQ(first_id & ~0x1FFFFFu, second_id & ~0x1FFFFFu);

  EXPECT_EQ(xvfb::Difference(xvfb::Screenshot(first_id), first_alone), "");
  EXPECT_EQ(xvfb::Difference(xvfb::Screenshot(second_id), second_alone), "");

  // Keys go to the process whose window has the screen's focus, with their
  // virtual keys and scan codes.
  Shell("xdotool windowfocus --sync " + std::to_string(first_id) + " key a b");
  EXPECT_EQ(first.AskUntil("keys", "-"), "65/30 66/48");
  Shell("xdotool windowfocus --sync " + std::to_string(second_id) + " key c Return");
  EXPECT_EQ(second.AskUntil("keys", "-"), "67/46 13/28");
  EXPECT_EQ(first.Ask("keys"), "-");
  // A press of the mouse goes to the process under the pointer, at the
  // place in its window.
  Shell("xdotool mousemove --sync 55 41 click 1");
  EXPECT_EQ(first.AskUntil("keys", "-"), "L35,21");
  EXPECT_EQ(second.Ask("keys"), "-");

  // Unmapped and mapped again, the window is blank until the desk puts its
  // last frame again on the expose.
  Shell("xdotool windowunmap --sync " + std::to_string(second_id) + " windowmap --sync " +
        std::to_string(second_id));
  std::string difference;
  xvfb::PumpUntil([] {}, [&] {
    difference = xvfb::Difference(xvfb::Screenshot(second_id), second_alone);
    return difference.empty();
  });
  EXPECT_EQ(difference, "");

  // A process that dies takes its X windows with it; the other's stay.
  first.Kill();
  EXPECT_TRUE(xvfb::PumpUntil([] {}, [&] { return !Listed(first_id); })) << RootChildren();
  EXPECT_TRUE(Listed(second_id));
  Shell("xdotool windowfocus --sync " + std::to_string(second_id) + " key x");
  EXPECT_EQ(second.AskUntil("keys", "-"), "88/45");
}

TEST_F(DeskScreen, WhenTheDeskLosesTheServerTheWindowsCountAsClosed) {
  Peer peer("Lost", socket_);
  ASSERT_NE(peer.Ask("show 10 10"), "0");
  ASSERT_EQ(peer.Ask("posts"), "-");
  server_.reset();
  EXPECT_EQ(peer.AskUntil("posts", "-"), "close");
  // The desk goes on serving without a screen.
  EXPECT_EQ(peer.Ask("reg DeskScreenGone"), peer.Ask("reg DeskScreenGone"));
  EXPECT_EQ(peer.Ask("keys"), "-");
}

TEST_F(DeskScreen, AProcessCannotHideMoveOrDrawAnotherProcesssWindow) {
  const xvfb::Picture alone = NullPicture("Owned");
  Peer owner("Owned", socket_);
  const uint32_t id = std::stoul(owner.Ask("show 40 40"));
  ASSERT_NE(id, 0u);
  const uint16_t hwnd = owner.hwnd();

  // Another client of the desk, speaking the protocol itself.
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, socket_.c_str());
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  uint32_t seq = 0;
  auto tell = [&](Op op, auto&& fill, int with_fd = -1) {
    Packet p;
    p.op = op;
    p.seq = ++seq;
    PacketWriter w(&p);
    fill(w);
    p.fd = with_fd;
    ASSERT_TRUE(win16::desk::SendPacket(fd, p));
  };
  const int black = memfd_create("black", 0);  // all bits 0: black
  ASSERT_EQ(ftruncate(black, 1 << 16), 0);
  tell(Op::kHello, [](PacketWriter& w) { w.I64(1); });
  tell(Op::kScreenPlace, [&](PacketWriter& w) { w.U16(hwnd).U16(0).U16(0).U16(5).U16(5); });
  tell(Op::kScreenSurface, [&](PacketWriter& w) { w.U16(hwnd).U32(1 << 16); }, black);
  tell(Op::kScreenPresent, [&](PacketWriter& w) { w.U16(hwnd).U16(180).U16(70).U16(24); });
  tell(Op::kScreenHide, [&](PacketWriter& w) { w.U16(hwnd); });
  tell(Op::kScreenForget, [&](PacketWriter& w) { w.U16(hwnd); });
  tell(Op::kScreenSync, [](PacketWriter&) {});
  Packet answer;
  do {
    ASSERT_TRUE(win16::desk::ReceivePacket(fd, &answer));
  } while (answer.op != Op::kReply || answer.seq != seq);
  close(black);
  close(fd);

  EXPECT_TRUE(Listed(id)) << RootChildren();
  EXPECT_EQ(xvfb::Difference(xvfb::Screenshot(id), alone), "");
  EXPECT_EQ(xvfb::Capture("xwininfo -id " + std::to_string(id) + " | grep -c IsViewable"), "1\n");
}

TEST(DeskScreenAlone, ADeskWithoutAServerLeavesTheProgramOnTheNullDisplay) {
  char tmpl[] = "/tmp/desk-x11-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  setenv("WIN16_DESK", (dir + "/desk.sock").c_str(), 1);
  setenv("WIN16_DESK_PROGRAM", (std::string(VELMIRA_BIN) + "/win16desk").c_str(), 1);
  setenv("WIN16_DISPLAY", "x11", 1);
  setenv("DISPLAY", ":32765", 1);
  ::testing::internal::CaptureStderr();
  EXPECT_STREQ(win16::DisplayName(), "null");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the desk: cannot open the X display :32765; using the null display"),
            std::string::npos)
      << said;
  EXPECT_TRUE(win16::DeskConnected());
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
