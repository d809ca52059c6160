// A text object edited in place from a container in another process: its
// window over the item's place, its menus in the container's menu bar, the
// text typed into its edit box, and Esc ending the editing with the text
// saved into the container.
#include "platform/winfw/tests/inplace_container.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "coverpages/editor/cover_class_ids.h"

namespace inplace_test {
namespace {

class NoteInPlace : public InPlaceContainer {};

// The state of the pop-up's item at `index`.
int StateAt(win16::HMENU popup, int index) {
  return win16::GetMenuState(popup, static_cast<win16::UINT>(index), win16::MF_BYPOSITION);
}

TEST_F(NoteInPlace, TypedTextReachesTheContainerWhenEscEndsTheEditing) {
  Item* item = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->DoVerb(ole::OLEIVERB_PRIMARY, view_));
  EXPECT_EQ(item->GetItemState(), winfw::COleClientItem::activeUIState);
  const win16::HWND window = item->GetInPlaceWindow();
  ASSERT_NE(window, 0);
  EXPECT_TRUE(win16::IsWindow(window));

  // The server's Edit menu between the container's File and Window, its Help last.
  EXPECT_EQ(MenuBar(), "&File|&Edit|&Window|&Help");
  const win16::HMENU edit = win16::GetSubMenu(win16::GetMenu(frame_.m_hWnd), 1);
  frame_.SendMessage(win16::WM_INITMENUPOPUP, edit, 1);
  // Undo, Cut, Copy and Paste have no handler; Font has the view's.
  for (int position : {0, 2, 3, 4}) EXPECT_NE(StateAt(edit, position) & win16::MF_GRAYED, 0) << position;
  EXPECT_EQ(StateAt(edit, 6) & win16::MF_GRAYED, 0);
  EXPECT_EQ(win16::GetMenuItemID(edit, 6), 32771);
  // The status line shows the server's prompt for its own command.
  frame_.SendMessage(win16::WM_MENUSELECT, 32771, win16::MAKELPARAM(0, edit));
  EXPECT_EQ(StatusText(), "Selects the Current Font");

  Type(window, "Hello world");
  Key(window, win16::VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([&] { return !item->IsInPlaceActive(); }));
  EXPECT_EQ(frame_.ends, 1);
  EXPECT_EQ(win16::GetMenu(frame_.m_hWnd), own_menu_);
  EXPECT_EQ(MenuBar(), "&File");
  EXPECT_FALSE(win16::IsWindow(window));

  // TextObjectData: the font (50 bytes), the text in the archive's string form, the box.
  const std::string contents = item->Contents();
  ASSERT_EQ(contents.size(), 50u + 1 + 11 + 8);
  EXPECT_EQ(contents.substr(50, 12), std::string("\x0BHello world"));
  EXPECT_EQ(contents.substr(18, 5), "Arial");
  EXPECT_TRUE(document_.IsModified());
  EXPECT_NE(std::find(item->changes.begin(), item->changes.end(), winfw::COleClientItem::OLE_SAVED),
            item->changes.end());
}

// Keys typed while the object's server starts wait in the container's
// queue: the program takes them afterwards (a Ctrl+V then pastes), instead
// of the wait handing them to whichever window has the focus.
TEST_F(NoteInPlace, KeysTypedWhileTheServerStartsWaitInTheQueue) {
  win16::PostKeyInput(win16::VK_CONTROL, 0x1D, true);
  win16::PostKeyInput('V', 0x2F, true);
  win16::PostKeyInput('V', 0x2F, false);
  win16::PostKeyInput(win16::VK_CONTROL, 0x1D, false);
  Item* item = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(item, nullptr);
  std::vector<std::pair<win16::UINT, win16::WPARAM>> keys;
  win16::MSG m;
  while (win16::PeekMessage(&m, 0, win16::WM_KEYFIRST, win16::WM_KEYLAST, win16::PM_REMOVE))
    keys.emplace_back(m.message, m.wParam);
  EXPECT_EQ(keys, (std::vector<std::pair<win16::UINT, win16::WPARAM>>{{win16::WM_KEYDOWN, win16::VK_CONTROL},
                                                                       {win16::WM_KEYDOWN, 'V'},
                                                                       {win16::WM_KEYUP, 'V'},
                                                                       {win16::WM_KEYUP, win16::VK_CONTROL}}));
}

// The container ending the activation itself (another item selected): the
// new object's empty text is saved, 50 + 1 + 8 bytes.
TEST_F(NoteInPlace, TheContainerEndingTheActivationSavesTheObject) {
  Item* item = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->DoVerb(ole::OLEIVERB_SHOW, view_));
  const win16::HWND window = item->GetInPlaceWindow();
  ASSERT_NE(window, 0);
  item->Deactivate();
  EXPECT_FALSE(item->IsInPlaceActive());
  EXPECT_FALSE(win16::IsWindow(window));
  EXPECT_EQ(MenuBar(), "&File");
  EXPECT_EQ(item->Contents().size(), 59u);
}

TEST_F(NoteInPlace, TheMergedMenuRoutesByOwner) {
  Item* item = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->DoVerb(ole::OLEIVERB_PRIMARY, view_));
  // Paste is the server's and disabled there: the menu refuses it.
  const win16::HMENU edit = win16::GetSubMenu(win16::GetMenu(frame_.m_hWnd), 1);
  frame_.SendMessage(win16::WM_INITMENUPOPUP, edit, 1);
  EXPECT_FALSE(win16::ChooseMenuCommand(frame_.m_hWnd, 57637));
  // The container's own pop-ups stay its own through the activation.
  const win16::HMENU window_menu = win16::GetSubMenu(win16::GetMenu(frame_.m_hWnd), 2);
  item->Deactivate();
  EXPECT_EQ(MenuBar(), "&File");
  EXPECT_TRUE(win16::IsMenu(window_menu));
  EXPECT_EQ(win16::GetSubMenu(document_.m_hMenuInPlace, 3), window_menu);
}

// The open verb shows the object in the server's own window (the item is
// open meanwhile); closing the item closes that window and saves the object.
TEST_F(NoteInPlace, OpenShowsTheObjectInItsServersWindow) {
  Item* item = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->DoVerb(ole::OLEIVERB_OPEN, view_));
  EXPECT_EQ(item->GetItemState(), winfw::COleClientItem::openState);
  EXPECT_FALSE(item->IsInPlaceActive());
  EXPECT_EQ(MenuBar(), "&File");
  item->Close();
  EXPECT_EQ(item->GetItemState(), winfw::COleClientItem::loadedState);
  EXPECT_EQ(item->Contents().size(), 59u);
}

// Two views of one frame (a splitter's panes): the object activated in the
// second takes the menus from the one active in the first, and the frame's
// own bar comes back when both are done.
TEST_F(NoteInPlace, OneObjectAtATimeHasItsMenusInAFrame) {
  auto* second_view = new View;
  ASSERT_TRUE(second_view->Create(nullptr, "", win16::WS_CHILD | win16::WS_VISIBLE, winfw::CRect(10, 200, 470, 330),
                                  &frame_, winfw::AFX_IDW_PANE_FIRST + 1));
  document_.AddView(second_view);
  Item* first = NewItem(cover::CLSID_PageNote);
  Item* second = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(first->DoVerb(ole::OLEIVERB_PRIMARY, view_));
  ASSERT_TRUE(second->DoVerb(ole::OLEIVERB_PRIMARY, second_view));
  EXPECT_NE(first->GetItemState(), winfw::COleClientItem::activeUIState);
  EXPECT_EQ(second->GetItemState(), winfw::COleClientItem::activeUIState);
  EXPECT_EQ(MenuBar(), "&File|&Edit|&Window|&Help");
  first->Deactivate();
  second->Deactivate();
  EXPECT_EQ(win16::GetMenu(frame_.m_hWnd), own_menu_);
  EXPECT_EQ(MenuBar(), "&File");
}

// The frame putting a bar of its own up while the object is active keeps
// the merged bar; the frame's own comes back when the object is done.
TEST_F(NoteInPlace, TheMergedBarOutlastsTheFramesOwnUntilTheEnd) {
  Item* item = NewItem(cover::CLSID_PageNote);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->DoVerb(ole::OLEIVERB_PRIMARY, view_));
  frame_.menu = win16::CreateMenu();
  win16::AppendMenu(frame_.menu, win16::MF_STRING, 57600, "&New");
  frame_.SendMessage(Frame::kPutMenu);
  EXPECT_EQ(MenuBar(), "&File|&Edit|&Window|&Help");
  item->Deactivate();
  EXPECT_EQ(MenuBar(), "&New");
}

}  // namespace
}  // namespace inplace_test
