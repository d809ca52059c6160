// KXHOOK's message hook across processes: the client stand-in installs it
// (system-wide), and a message with 0x0206 in its lParam's low word that
// another process retrieves is forwarded to the client's window.
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "clientlibs/kx/kx.h"
#include "platform/win16/desk.h"
#include "platform/win16/deskd/tests/peer_process.h"

namespace {

using namespace win16;

TEST(DeskKxHook, AMessageAnotherProcessRetrievesIsForwardedToTheClient) {
  char tmpl[] = "/tmp/desk_kx.XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  // A fresh directory gives the test a desk of its own. Both variables are set before
  // client.Start, after which the test expects to be connected.
  setenv("WIN16_DESK", (dir + "/desk.sock").c_str(), 1);
  setenv("WIN16_DESK_PROGRAM", (std::string(VELMIRA_BIN) + "/win16desk").c_str(), 1);
  {
    kx::Client client;
    std::string error;
    ASSERT_TRUE(client.Start(KXHOOK_PATH, &error)) << error;
    ASSERT_TRUE(DeskConnected());
    client.InstallMessageHook();
    client.EnableForwarding(true);
    desk_test::Peer peer;

    const auto forwarded = [&] {
      size_t n = 0;
      for (const kx::Event& e : client.events()) n += e.what == "forwarded" ? 1 : 0;
      return n;
    };
    PostMessage(peer.hwnd(), WM_USER + 10, 7, MAKELPARAM(0x0206, 0x1234));
    PostMessage(peer.hwnd(), WM_USER + 11, 8, MAKELPARAM(0x0207, 0));  // not forwarded
    PostMessage(peer.hwnd(), WM_USER + 12, 9, MAKELPARAM(0x0206, 0));
    // The copies come from another process, so the client is pumped for about two seconds at most,
    // 1000 rounds of 2 ms.
    for (int i = 0; i < 1000 && forwarded() < 2; ++i) {
      client.Pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The peer still gets all three posts unchanged: 1034 is 0x0400 + 10, and 305398278 is
    // 0x12340206.
    EXPECT_EQ(peer.Ask("posts"), "1034 7 305398278;1035 8 519;1036 9 518");
    // Time for a wrongly forwarded third message to turn up before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client.Pump();
    ASSERT_EQ(forwarded(), 2u);
    std::vector<kx::Event> got;
    for (const kx::Event& e : client.events())
      if (e.what == "forwarded") got.push_back(e);
    EXPECT_EQ(got[0].message, client.forward_message());
    EXPECT_EQ(got[0].wparam, 7);
    // The forwarded lParam holds the message number in its low word and the window in its high
    // word.
    EXPECT_EQ(got[0].lparam, MAKELPARAM(WM_USER + 10, peer.hwnd()));
    EXPECT_EQ(got[1].wparam, 9);
    EXPECT_EQ(got[1].lparam, MAKELPARAM(WM_USER + 12, peer.hwnd()));
    EXPECT_TRUE(client.RemoveMessageHook());
  }
  // Client and peer are destroyed at the end of the block above, before their directory goes.
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
