// ROWBOX as the client uses it: loaded by kx, which owns two lists of any
// length, driven by scripts of keys, clicks and drags on the null display,
// with the owner's callback log checked.
#include <gtest/gtest.h>


#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "clientlibs/kx/kx.h"
#include "clientlibs/kx/rowbox_host.h"
#include "platform/win16/cursor.h"
#include "platform/win16/modules.h"

namespace {

using namespace win16;
using kx::ListShape;
using kx::RowBoxHost;

// Lines of the log that start with `prefix` ("A 910").
size_t Count(const std::vector<std::string>& log, const std::string& prefix) {
  return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) {
    return line.rfind(prefix + " ", 0) == 0;
  }));
}

// The owner's key requests: first, next, last, previous, at index.
size_t KeyRequests(const std::vector<std::string>& log) {
  size_t n = 0;
  for (const char* code : {"100", "110", "120", "130", "140"}) n += Count(log, std::string("A ") + code);
  return n;
}

std::vector<uint32_t> Sorted(std::vector<uint32_t> v) {
  std::sort(v.begin(), v.end());
  return v;
}

class KxRowBox : public ::testing::Test {
 protected:
  void Start(const ListShape& a, const ListShape& b = ListShape{}) {
    std::string error;
    ASSERT_TRUE(host_.Start(ROWBOX_PATH, a, b, &error)) << error;
    host_.log().clear();
  }
  // Runs the script and answers the log it made.
  std::vector<std::string>& Run(const std::string& script) {
    host_.log().clear();
    host_.RunScript(script);
    return host_.log();
  }
  RowBoxHost host_;
};

TEST_F(KxRowBox, TheListsEdgeCasesReachTheOwnerAsTheCallsSay) {
  struct Case {
    const char* name;
    ListShape shape;
    const char* setup;
    const char* script;
    std::vector<std::string> log;  // the whole log of the script
  } cases[] = {
      {"empty list: the six moves still report", {0, false, 5}, "", "{UP}{DOWN}{PGUP}{PGDN}{HOME}{END}{ENTER}",
       {"A 910 0 0", "A 910 0 0", "A 910 0 0", "A 910 0 0", "A 910 0 0", "A 910 0 0"}},
      {"up on the first row asks once and stays", {30, false, 5}, "{HOME}", "{UP}",
       {"A 130 1 0", "A 910 0 0"}},
      {"tab and shift+tab", {30, false, 5}, "", "{TAB}", {"A 970 0 589824"}},
      {"backspace and space open nothing", {30, false, 5}, "", "{BS}{SPACE}", {}},
      {"enter activates the current item", {30, false, 5}, "{DOWN}", "{ENTER}", {"A 900 2 0"}},
      {"double click and right click below the rows", {3, false, 5}, "",
       "{DBLCLICK A 2}{RCLICK A 4}", {"A 900 3 2621460", "A 920 0 4718612"}},
      // Letters find nothing here: each answer re-validates the page from its top.
      {"a type-ahead find after every change", {1000, false, 5}, "", "ab{BS}{BS}{ESC}",
       {"A 310 0 0", "A 170 0 0 \"a\"", "A 150 1 0", "A 110 1 0", "A 110 2 0", "A 110 3 0",
        "A 110 4 0", "A 170 0 0 \"ab\"", "A 150 1 0", "A 110 1 0", "A 110 2 0", "A 110 3 0",
        "A 110 4 0", "A 170 0 0 \"a\"", "A 150 1 0", "A 110 1 0", "A 110 2 0", "A 110 3 0",
        "A 110 4 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RowBoxHost host;
    std::string error;
    ASSERT_TRUE(host.Start(ROWBOX_PATH, c.shape, ListShape{}, &error)) << error;
    host.RunScript(c.setup);
    host.log().clear();
    host.RunScript(c.script);
    // The lists' paints and the other list's calls are left out.
    std::vector<std::string> log;
    for (const std::string& line : host.log())
      if (line[0] == 'A') log.push_back(line);
    EXPECT_EQ(log, c.log);
    if (std::string(c.script) == "{TAB}") {
      EXPECT_EQ(GetFocus(), host.list('B'));  // and the focus moved on
    }
  }
}

TEST_F(KxRowBox, AMillionItemsAnswerEveryKeyWithABoundedNumberOfOwnerCalls) {
  Start({1000000, false, 20});
  struct Step {
    const char* script;
    size_t max_requests;
    uint32_t current;
  } steps[] = {
      {"{END}", 21, 1000000},   {"{HOME}", 21, 1},       {"{PGDN}", 21, 39},
      {"{PGDN}", 21, 58},       {"{DOWN}", 2, 59},       {"{PGUP}", 22, 19},
      {"{END}{UP}", 22, 999999},
      // A type-ahead find: six finds, each filling at most one page.
      {"750000{ENTER}", 6 * 21, 750000},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.script);
    const std::vector<std::string>& log = Run(s.script);
    EXPECT_LE(KeyRequests(log), s.max_requests);
    EXPECT_EQ(host_.Selected('A'), std::vector<uint32_t>{s.current});
  }
}

TEST_F(KxRowBox, RangesByMouseAndKeysInAMultipleSelectionList) {
  Start({1000000, true, 10});
  Run("{CLICK A 7}^{CLICK A 5}^{CLICK A 5}+{CLICK A 2}");
  EXPECT_EQ(Sorted(host_.Selected('A')), (std::vector<uint32_t>{3, 4, 5, 6}));
  Run("+{CLICK A 4}");  // the same anchor: only the far end moves
  EXPECT_EQ(Sorted(host_.Selected('A')), (std::vector<uint32_t>{5, 6}));
  Run("+{DOWN}+{DOWN}");
  EXPECT_EQ(Sorted(host_.Selected('A')), (std::vector<uint32_t>{6, 7}));
  // Shift+End on a million items: one page from the end, the rest pending.
  const std::vector<std::string>& log = Run("+{END}");
  EXPECT_EQ(Count(log, "A 120"), 1u);
  EXPECT_EQ(Count(log, "A 110"), 0u);
  EXPECT_LE(Count(log, "A 130"), 10u);
  using Count16 = decltype(&RBGETSELCOUNT);
  const auto sel_count = reinterpret_cast<Count16>(GetProcAddress(host_.library(), "RBGETSELCOUNT"));
  ASSERT_NE(sel_count, nullptr);
  EXPECT_EQ(sel_count(host_.list('A')), 32767);  // no longer the wrapped 16960
  Run("{HOME}");
  EXPECT_EQ(host_.Selected('A'), std::vector<uint32_t>{1});
  EXPECT_EQ(sel_count(host_.list('A')), 1);
}

TEST_F(KxRowBox, ThreeSelectedRowsDraggedOntoTheOtherListReachTheSourceOwner) {
  Start({50, true, 10}, {20, true, 10});
  host_.EnableDrag();
  Run("{CLICK A 3}+{CLICK A 5}");
  ASSERT_EQ(Sorted(host_.Selected('A')), (std::vector<uint32_t>{4, 5, 6}));
  // A press on the row just clicked, within the double-click time, would be
  // a double click: the drag's press comes later, as a person's would.
  std::this_thread::sleep_for(std::chrono::milliseconds(GetDoubleClickTime() + 20));
  // Shift keeps the range while the press on its end starts the drag.
  const std::vector<std::string>& log = Run("+{DRAG A 5 B 2}");
  // The drop point is on the screen: list B at 210, 10, its pane's client
  // area inside a border of one pixel; row 2 of it at 30, 40 in the pane.
  const std::string drop = "A 950 0 " + std::to_string(MAKELPARAM(241, 51)) + " keys";
  std::vector<std::string> drops;
  for (const std::string& line : log)
    if (line.find(" 950 ") != std::string::npos) drops.push_back(line);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].substr(0, drop.size()), drop);  // no key with the drop
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(std::sscanf(drops[0].c_str() + drop.size(), " %u %u %u", &a, &b, &c), 3);
  EXPECT_EQ(Sorted({a, b, c}), (std::vector<uint32_t>{4, 5, 6}));
  const HCURSOR items = LoadCursor(host_.library(), MAKEINTRESOURCE(76));
  ASSERT_FALSE(host_.cursors_seen().empty());
  EXPECT_EQ(host_.cursors_seen().back(), items);  // several items over the target
  EXPECT_NE(GetCursor(), items);                  // and the cursor given back after
  EXPECT_EQ(Sorted(host_.Selected('B')), std::vector<uint32_t>{});  // the drop is the owner's to do
}

TEST_F(KxRowBox, ADragOverAnotherWindowOrAPressThatStaysIsNoDrop) {
  Start({50, true, 10}, {20, true, 10});
  host_.EnableDrag();
  const HCURSOR before = GetCursor();
  std::vector<std::string> log = Run("{DRAGOFF A 1}");
  EXPECT_EQ(Count(log, "A 950"), 0u);
  ASSERT_FALSE(host_.cursors_seen().empty());
  EXPECT_EQ(host_.cursors_seen().back(), LoadCursor(host_.library(), MAKEINTRESOURCE(75)));
  EXPECT_EQ(GetCursor(), before);
  // Dragging one row over its own list shows the one-item cursor.
  const HCURSOR one = LoadCursor(host_.library(), MAKEINTRESOURCE(77));
  EXPECT_NE(std::find(host_.cursors_seen().begin(), host_.cursors_seen().end(), one),
            host_.cursors_seen().end());
  const size_t seen = host_.cursors_seen().size();
  log = Run("{PRESS A 4}");  // a plain click
  EXPECT_EQ(Count(log, "A 950"), 0u);
  EXPECT_EQ(host_.Selected('A'), std::vector<uint32_t>{5});
  for (size_t i = seen; i < host_.cursors_seen().size(); ++i) EXPECT_EQ(host_.cursors_seen()[i], before);
}

TEST_F(KxRowBox, ARowHeightOfZeroMovesWithoutDividing) {
  ListShape shape{100, false, 5};
  shape.row_height = 0;
  Start(shape);
  // The pane has no height: the page holds one row and nothing is drawn.
  const size_t draws = host_.draws();
  Run("{DOWN}{DOWN}{CLICK A 0}");
  EXPECT_EQ(host_.Selected('A'), std::vector<uint32_t>{3});
  EXPECT_EQ(host_.draws(), draws);
}

TEST(KxRowBoxProgram, TheScriptRunsByHand) {
  const std::string cmd = std::string(VELMIRA_BIN) + "/kx /ROWBOX " + ROWBOX_PATH +
                          " /COUNT=1000000 /MULTI \"{CLICK A 2}+{DOWN}+{DOWN}{ENTER}\" 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof buf, pipe)) out += buf;
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_NE(out.find("A 900 3 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("selected A: 3 4 5\n"), std::string::npos) << out;
  EXPECT_NE(out.find("focus: 101\n"), std::string::npos) << out;
}

}  // namespace
