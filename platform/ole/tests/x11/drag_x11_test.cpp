// A drag between two processes' windows on an Xvfb of the test's own,
// driven by xdotool through the desk's one X connection: the mouse pressed
// in one window stays with it until released over the other.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/win16/deskd/tests/peer_process.h"
#include "platform/win16/tests/xvfb_fixture.h"

namespace {

using desk_test::Peer;

TEST(DragOnScreen, AMoveDragFromOneProcesssWindowDropsInTheOthers) {
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  char tmpl[] = "/tmp/ole-x11-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  const std::string socket = dir + "/desk.sock";
  setenv("WIN16_DESK_PROGRAM", (std::string(VELMIRA_BIN) + "/win16desk").c_str(), 1);
  {
    Peer source("Source", socket, "ole_peer");
    Peer target("Target", socket, "ole_peer");
    ASSERT_NE(source.Ask("place 20 20 200 150"), "0");
    ASSERT_NE(target.Ask("place 300 20 200 150"), "0");
    ASSERT_EQ(source.Ask("source across the screen"), "ok");
    ASSERT_EQ(std::system("xdotool mousemove --sync 80 80 mousedown 1 mousemove --sync 150 90 "
                          "mousemove --sync 360 100 mousemove --sync 380 110 mouseup 1"),
              0);
    EXPECT_EQ(source.AskUntil("dragged", "-"), "2");
    const std::string drops = target.AskUntil("drops", "-");
    EXPECT_EQ(drops.substr(0, 4), "2 0 ") << drops;
    EXPECT_NE(drops.find(" across the screen"), std::string::npos) << drops;
    // The source's own window took nothing.
    EXPECT_EQ(source.Ask("drops"), "-");
  }
  ASSERT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0);
}

}  // namespace
