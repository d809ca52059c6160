// The editor on an X display with the clipboard and drag and drop: a
// snapped drag, pastes 10 units apart and across editors, a move drag
// between editors.
#include "coverpages/editor/tests/x11/editor_fixture.h"

namespace {

using namespace editor_x11;

// A drag of an object with Snap to Grid on puts its top-left corner on
// multiples of 10 page units, toward 0.
TEST_F(EditorOnX, ASnappedDragPutsTheObjectOnTheGrid) {
  session_->EditorProfile(true, true);
  const std::string cover = Path("MOVES.VCP");
  Make(cover, {"-t", "103,57,Moved"});
  const uint32_t window = StartEditor(Dos(cover));
  ASSERT_NE(window, 0u) << session_->Log();
  const ViewMap map = Locate(window);
  const Point middle = map.Screen(103 + 118, -57 - 12);
  ASSERT_TRUE(Drag(middle, {middle.x + 57, middle.y + 41}));
  ASSERT_TRUE(Save(window, cover));
  const auto items = Items(cover);
  ASSERT_EQ(items.size(), 1u);
  const Box moved = items[0].rect;
  EXPECT_EQ(moved.left % 10, 0) << moved.left;
  EXPECT_EQ(moved.top % 10, 0) << moved.top;
  EXPECT_NEAR(moved.left, 103 + 59, 10);
  EXPECT_NEAR(moved.top, -57 - 43, 10);
  EXPECT_EQ(moved.width(), 236);
  EXPECT_EQ(moved.height(), -24);
}

// Copy and three pastes: each paste lands 10 units right of and below the
// last, each with a storage of its own; Copy in one editor and Paste in
// another brings the same object.
TEST_F(EditorOnX, PastesLandTenUnitsApartAndCrossToAnotherEditor) {
  session_->EditorProfile(true, false);
  const std::string cover = Path("COPIES.VCP");
  Make(cover, {"-t", "100,100,Copied"});
  const uint32_t first = StartEditor(Dos(cover));
  ASSERT_NE(first, 0u) << session_->Log();
  const ViewMap map = Locate(first);
  Click(map.Screen(150, -110));
  Keys(first, "ctrl+c");
  // Each paste once the last is on the screen, as a person pastes.
  for (int paste = 0; paste < 3; ++paste) {
    const xvfb::Picture before = SettledShot(first);
    Keys(first, "ctrl+v");
    ASSERT_GT(SettledShot(first, &before).width, 0) << "paste " << paste << " not shown";
  }
  ASSERT_TRUE(Save(first, cover));
  auto items = Items(cover);
  ASSERT_EQ(items.size(), 4u);
  std::vector<uint32_t> numbers;
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].text, "Copied");
    EXPECT_EQ(items[i].clsid, kPageNote);  // the storage names its server, so the page opens again
    EXPECT_EQ(items[i].rect.left, 100 + 10 * static_cast<int>(i));
    EXPECT_EQ(items[i].rect.top, -100 - 10 * static_cast<int>(i));
    EXPECT_EQ(items[i].rect.width(), 236);
    numbers.push_back(items[i].number);
  }
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::unique(numbers.begin(), numbers.end()), numbers.end());

  const uint32_t second = StartEditor();
  ASSERT_NE(second, 0u);
  const xvfb::Picture empty = SettledShot(second);
  Keys(second, "ctrl+v");
  ASSERT_GT(SettledShot(second, &empty).width, 0) << "the paste is not shown";
  const std::string pasted = Path("pasted.vcp");
  ASSERT_TRUE(SaveAs(second, Dos(pasted), pasted));
  items = Items(pasted);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "Copied");
  EXPECT_EQ(items[0].clsid, kPageNote);
  EXPECT_EQ(items[0].rect.left, 100);
  EXPECT_EQ(items[0].rect.top, -100);
}

// Two editors side by side (the second's frame moved by its caption): an
// object dragged from the first into the second moves, so that it is in
// the second's page only, where it was let go.
TEST_F(EditorOnX, AMoveDragBetweenTwoEditorsLeavesTheObjectOnlyInTheSecond) {
  session_->EditorProfile(true, false);
  const std::string source = Path("SOURCE.VCP"), target = Path("target.vcp");
  Make(source, {"-t", "20,20,Travelling"});
  session_->Set("WIN16_CMDSHOW", "1");  // frames of their own size
  const uint32_t first = StartEditor(Dos(source));
  ASSERT_NE(first, 0u) << session_->Log();
  const uint32_t second = StartEditor();
  ASSERT_NE(second, 0u);
  const Box placed = Geometry(second);
  ASSERT_TRUE(Drag({(placed.left + placed.right) / 2, placed.top + 10},
                   {(placed.left + placed.right) / 2 + placed.width(), placed.top + 10}));
  ASSERT_TRUE(WaitUntil([&] { return Geometry(second).left >= placed.right; })) << "the frame did not move";
  const ViewMap from = Locate(first), to = Locate(second);

  // Held 40 right of and 12 below the object's corner; let go at (100, -52).
  ASSERT_TRUE(Drag(from.Screen(60, -32), to.Screen(100, -52), 12));
  ASSERT_TRUE(Save(first, source));
  ASSERT_TRUE(SaveAs(second, Dos(target), target));
  EXPECT_TRUE(Items(source).empty());
  const auto items = Items(target);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "Travelling");
  EXPECT_EQ(items[0].clsid, kPageNote);
  EXPECT_EQ(items[0].rect.width(), 236);
  EXPECT_NEAR(items[0].rect.left, 60, 2);
  EXPECT_NEAR(items[0].rect.top, -40, 2);
}

}  // namespace
