// The editing view's clipboard and drag and drop: between this process's
// editor and editor_peer's through a desk (copy and paste, move and copy
// drags, a link dropped with Ctrl and Shift), and within one editor (pastes
// in a row, a pasted item's own storage, pastes of foreign data, Clone,
// Paste Special, a drag that stays in the view).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "coverpages/editor/tests/dnd/editor_window.h"
#include "platform/win16/desk.h"
#include "platform/win16/deskd/tests/peer_process.h"
#include "platform/win16/metafile.h"
#include "platform/win16/modules.h"
#include "platform/winfw/ole_data_source.h"

namespace cover {
namespace {

namespace fs = std::filesystem;
using desk_test::Peer;
using dnd_test::EditorWindow;
using dnd_test::Pump;
using namespace win16;
using winfw::CPoint;
using winfw::CRect;

class TestApp : public winfw::CWinApp {
 public:
  TestApp() : CWinApp("PAGEDESK") {}
};

// Every test of the program works through a desk of its own, in a
// directory of its own.
const std::string g_dir = [] {
  char tmpl[] = "/tmp/pagedesk_dnd.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  setenv("WIN16_DESK", (dir + "/desk.sock").c_str(), 1);
  setenv("WIN16_DESK_PROGRAM", (std::string(VELMIRA_BIN) + "/win16desk").c_str(), 1);
  setenv("WIN16_WINDIR", dir.c_str(), 1);
  setenv("WIN16_LOG", (dir + "/win16.log").c_str(), 1);
  // Removed at exit, after the statics have gone: its own copy of the name.
  static const std::string* const removed = new std::string(dir);
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(*removed, ec);
  });
  return dir;
}();

std::string Log() {
  std::ifstream in(g_dir + "/win16.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Offers blocks made when asked.
class Offer : public ole::DataObject {
 public:
  void Add(ole::FORMATETC f, std::function<HGLOBAL()> make) { formats_.emplace_back(f, std::move(make)); }
  std::vector<ole::FORMATETC> Formats() override {
    std::vector<ole::FORMATETC> list;
    for (auto& [f, make] : formats_) list.push_back(f);
    return list;
  }
  HGLOBAL GetData(const ole::FORMATETC& want) override {
    for (auto& [f, make] : formats_)
      if (f == want) return make();
    return 0;
  }

 private:
  std::vector<std::pair<ole::FORMATETC, std::function<HGLOBAL()>>> formats_;
};

HGLOBAL Bytes(const std::vector<uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(bytes.size()));
  if (!bytes.empty()) std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

std::vector<uint8_t> BytesOf(HGLOBAL block) {
  const auto* p = static_cast<const uint8_t*>(GlobalLock(block));
  std::vector<uint8_t> bytes(p, p + GlobalSize(block));
  GlobalUnlock(block);
  return bytes;
}

// Another program's picture: a black box over its extent.
HGLOBAL Picture(int16_t cx, int16_t cy) {
  HDC dc = CreateMetaFile(nullptr);
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExt(dc, 10, 10);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 0, 0, 10, 10);
  return MetaFilePictBlock({MM_ANISOTROPIC, cx, cy, CloseMetaFile(dc)});
}

class ClipboardDndTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static TestApp app;
    static const HINSTANCE instance = RegisterModule("PAGEDESK", nullptr, 0);
    winfw::AfxWinInit(instance);
  }
  void SetUp() override {
    ASSERT_TRUE(DeskConnected());
    fs::remove(g_dir + "/win16.log");
    editor_ = std::make_unique<EditorWindow>(0, 0);
  }
  void TearDown() override { editor_.reset(); }

  // The peer's editor beside this one; its view's screen origin.
  POINT PlacePeer(Peer& peer) {
    const std::string origin = peer.Ask("place 600 0");
    const size_t comma = origin.find(',');
    EXPECT_NE(comma, std::string::npos) << origin;
    return POINT{static_cast<int16_t>(std::stoi(origin)), static_cast<int16_t>(std::stoi(origin.substr(comma + 1)))};
  }

  // Drags the source's data (as a view's drag does, held by this view's
  // window) to the screen point with the keys held.
  DWORD DragSource(winfw::COleDataSource& source, DWORD ok, POINT to, std::vector<WORD> keys) {
    const HWND view = editor_->view->m_hWnd;
    SetCapture(view);
    for (WORD k : keys) PostKeyInput(k, 0, true);
    POINT near{static_cast<int16_t>(to.x - 5), static_cast<int16_t>(to.y - 5)};
    ScreenToClient(view, &near);
    ScreenToClient(view, &to);
    PostMouseInput(view, WM_MOUSEMOVE, near.x, near.y);
    PostMouseInput(view, WM_MOUSEMOVE, to.x, to.y);
    PostMouseInput(view, WM_LBUTTONUP, to.x, to.y);
    const DWORD effect = source.DoDragDrop(ok);
    for (WORD k : keys) PostKeyInput(k, 0, false);
    ReleaseCapture();
    Pump();
    return effect;
  }

  std::unique_ptr<EditorWindow> editor_;
};

TEST_F(ClipboardDndTest, CopyInOneEditorPastesTheSameObjectInAnotherAndPastesInARowLandTenApart) {
  Peer peer("peer", "", "editor_peer");
  CCPItem* item = editor_->AddField("@Company", CRect(100, -100, 300, -130));
  editor_->view->SetSelection(item);
  editor_->view->OnEditCopy();
  EXPECT_EQ(peer.Ask("paste"), "@Company@100,-100,300,-130");
  EXPECT_EQ(peer.Ask("paste"), "@Company@100,-100,300,-130;@Company@110,-110,310,-140");
  EXPECT_EQ(peer.Ask("paste"),
            "@Company@100,-100,300,-130;@Company@110,-110,310,-140;@Company@120,-120,320,-150");

  // And back: the peer's third item pasted here lands on a free place.
  EXPECT_EQ(peer.Ask("copy 2").substr(0, 8), "@Company");
  editor_->view->OnEditPaste();
  EXPECT_EQ(editor_->Items(), "@Company@100,-100,300,-130;@Company@120,-120,320,-150");
  EXPECT_EQ(editor_->view->selection, editor_->ItemAt(1));
  EXPECT_TRUE(editor_->document->IsModified());

  // Cut takes it away here; the clipboard still has it.
  editor_->view->SetSelection(editor_->ItemAt(0));
  editor_->view->OnEditCut();
  EXPECT_EQ(editor_->Items(), "@Company@120,-120,320,-150");
  EXPECT_NE(peer.Ask("paste").find(";@Company@130,-130,330,-160"), std::string::npos);
}

TEST_F(ClipboardDndTest, AMoveDragLeavesTheObjectOnlyInTheTargetAndACopyDragInBoth) {
  Peer peer("peer", "", "editor_peer");
  const POINT origin = PlacePeer(peer);
  editor_->AddField("@Name", CRect(100, -100, 300, -130));
  editor_->DragItem(editor_->ItemAt(0), {{static_cast<int16_t>(origin.x + 150), static_cast<int16_t>(origin.y + 100)}});
  EXPECT_EQ(editor_->Items(), "-");
  const std::string moved = peer.Ask("items");
  EXPECT_EQ(moved.substr(0, 6), "@Name@") << moved;

  // With Ctrl held the drag copies: the peer's item stays and this editor
  // gets one of the same name and size.
  POINT here{200, 200};
  ClientToScreen(editor_->view->m_hWnd, &here);
  EXPECT_EQ(peer.Ask("drag 0 " + std::to_string(here.x) + " " + std::to_string(here.y) + " c"), moved);
  ASSERT_EQ(editor_->document->GetItemCount(), 1);
  CCPItem* copied = editor_->ItemAt(0);
  EXPECT_EQ(EditorWindow::Name(copied), "@Name");
  EXPECT_EQ(copied->item_rect.right - copied->item_rect.left, 200);
  EXPECT_EQ(copied->item_rect.top - copied->item_rect.bottom, 30);
}

TEST_F(ClipboardDndTest, ADropWithCtrlAndShiftLinksWhenTheSourceOffersALinkElseEmbedsACopy) {
  Peer peer("peer", "", "editor_peer");
  const POINT origin = PlacePeer(peer);
  const POINT target{static_cast<int16_t>(origin.x + 150), static_cast<int16_t>(origin.y + 100)};
  CCPItem* item = editor_->AddField("@Fax", CRect(100, -100, 300, -130));
  const DWORD all = winfw::DROPEFFECT_COPY | winfw::DROPEFFECT_MOVE | winfw::DROPEFFECT_LINK;

  // Not saved: no link can be made, so the link drop embeds a copy.
  {
    std::unique_ptr<winfw::COleDataSource> source(item->OnGetClipboardData(true, nullptr, nullptr));
    EXPECT_FALSE(source->IsDataAvailable(ole::LinkSourceFormat()));
    EXPECT_EQ(DragSource(*source, all, target, {VK_CONTROL, VK_SHIFT}), winfw::DROPEFFECT_LINK);
  }
  EXPECT_EQ(peer.Ask("items").find("+link"), std::string::npos);

  const std::string path = g_dir + "/LINKED.VCP";
  ASSERT_TRUE(editor_->document->OnSaveDocument(path.c_str()));
  editor_->document->SetPathName(path.c_str());
  {
    std::unique_ptr<winfw::COleDataSource> source(item->OnGetClipboardData(true, nullptr, nullptr));
    ASSERT_TRUE(source->IsDataAvailable(ole::LinkSourceFormat()));
    EXPECT_EQ(DragSource(*source, all, target, {VK_CONTROL, VK_SHIFT}), winfw::DROPEFFECT_LINK);
    // Ctrl alone copies.
    EXPECT_EQ(DragSource(*source, all, target, {VK_CONTROL}), winfw::DROPEFFECT_COPY);
  }
  // A view's drag offers no link: Ctrl and Shift there give an embedded
  // copy, and the source keeps its object.
  POINT here{200, 200};
  ClientToScreen(editor_->view->m_hWnd, &here);
  peer.Ask("drag 0 " + std::to_string(here.x) + " " + std::to_string(here.y) + " cs");
  ASSERT_EQ(editor_->document->GetItemCount(), 2);
  EXPECT_EQ(EditorWindow::Name(editor_->ItemAt(1)), "@Fax");
  EXPECT_EQ(editor_->ItemAt(1)->GetType(), winfw::COleClientItem::OT_EMBEDDED);

  const std::string items = peer.Ask("items");
  size_t links = 0;
  for (size_t at = items.find("+link"); at != std::string::npos; at = items.find("+link", at + 1)) ++links;
  EXPECT_EQ(links, 1u) << items;
  // The link shows the file's object.
  EXPECT_NE(items.find("@Fax@"), std::string::npos) << items;
  EXPECT_EQ(std::count(items.begin(), items.end(), ';'), 2) << items;
}

TEST_F(ClipboardDndTest, APastedItemTakesAStorageOfItsOwnSoSavingKeepsEveryObject) {
  // The source's item 1 pasted into a page whose item 1 is another object.
  EditorWindow other(0, 500);
  CCPItem* name = other.AddField("@Name", CRect(100, -100, 300, -130));
  ASSERT_EQ(name->GetItemNumber(), 1u);
  other.view->SetSelection(name);
  other.view->OnEditCopy();
  CCPItem* company = editor_->AddField("@Company", CRect(100, -300, 300, -330));
  ASSERT_EQ(company->GetItemNumber(), 1u);
  CCPItem* pasted = editor_->view->DoPasteItem(false, nullptr, nullptr, 0);
  ASSERT_NE(pasted, nullptr);
  EXPECT_NE(pasted->GetItemNumber(), company->GetItemNumber());

  const std::string path = g_dir + "/PASTED.VCP";
  ASSERT_TRUE(editor_->document->OnSaveDocument(path.c_str()));
  editor_.reset();
  CMainDoc reopened;
  ASSERT_TRUE(reopened.OnOpenDocument(path.c_str()));
  std::vector<std::string> names;
  winfw::POSITION position = reopened.GetStartPosition();
  while (winfw::COleClientItem* item = reopened.GetNextClientItem(position))
    names.push_back(EditorWindow::Name(static_cast<CCPItem*>(item)));
  EXPECT_EQ(names, (std::vector<std::string>{"@Company", "@Name"}));
}

TEST_F(ClipboardDndTest, ForeignDataPastesAsPicturesSizedByTheirDescriptorAndDamagedDataLeavesNothing) {
  auto descriptor = [](uint32_t text_at) {
    ole::ObjectDescriptor d;
    d.size = ole::SIZEL{2540, 1270};
    d.full_type_name = "Picture";
    std::vector<uint8_t> bytes = BytesOf(ole::MakeObjectDescriptor(d));
    std::memcpy(&bytes[44], &text_at, 4);
    return bytes;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> descriptor;  // empty: none offered
    const char* items;
  };
  const Case cases[] = {
      // One inch by half an inch below (10, -10).
      {"sized by its descriptor", descriptor(ole::kObjectDescriptorHead), "?@10,-10,110,-60+static"},
      // Without a usable descriptor the object's own extent sizes it.
      {"no descriptor", {}, "?@10,-10,110,-60+static"},
      {"a descriptor whose text runs out", descriptor(4000), "?@10,-10,110,-60+static"},
  };
  for (const Case& c : cases) {
    editor_.reset();
    editor_ = std::make_unique<EditorWindow>(0, 0);
    auto offer = std::make_shared<Offer>();
    offer->Add({CF_METAFILEPICT, ole::DVASPECT_CONTENT}, [] { return Picture(2540, 1270); });
    if (!c.descriptor.empty()) {
      const std::vector<uint8_t> bytes = c.descriptor;
      offer->Add({ole::ObjectDescriptorFormat(), ole::DVASPECT_CONTENT}, [bytes] { return Bytes(bytes); });
    }
    ASSERT_EQ(ole::OleSetClipboard(offer), ole::S_OK);
    editor_->view->OnEditPaste();
    EXPECT_EQ(editor_->Items(), c.items) << c.what;
  }

  // A cover page object whose archive is cut short: no item, and the user is told.
  std::unique_ptr<winfw::COleDataSource> source(editor_->AddField("@To", CRect(0, 0, 100, -30))->OnGetClipboardData(false, nullptr, nullptr));
  std::vector<uint8_t> archive = BytesOf(source->GetGlobalData(CMainDoc::velmira_format));
  archive.resize(30);
  auto damaged = std::make_shared<Offer>();
  damaged->Add({static_cast<uint16_t>(CMainDoc::velmira_format), ole::DVASPECT_CONTENT}, [archive] { return Bytes(archive); });
  ASSERT_EQ(ole::OleSetClipboard(damaged), ole::S_OK);
  const int before = editor_->document->GetItemCount();
  editor_->document->SetModifiedFlag(false);
  editor_->view->OnEditPaste();
  EXPECT_EQ(editor_->document->GetItemCount(), before);
  EXPECT_TRUE(editor_->document->IsModified());
  EXPECT_NE(Log().find("Failed to paste object from clipboard."), std::string::npos) << Log();
}

TEST_F(ClipboardDndTest, CloneLiesBelowRightOfTheSelectionAndADragWithinTheViewSnapsToTheGrid) {
  CCPItem* item = editor_->AddField("@Phone", CRect(100, -100, 300, -130));
  editor_->view->SetSelection(item);
  editor_->view->OnEditClone();
  ASSERT_EQ(editor_->document->GetItemCount(), 2);
  CPoint by(20, 20);
  editor_->view->ClientToDoc(by);
  CCPItem* clone = editor_->ItemAt(1);
  EXPECT_EQ(EditorWindow::Name(clone), "@Phone");
  EXPECT_EQ(clone->item_rect.left, 100 + by.x);
  EXPECT_EQ(clone->item_rect.top, -100 + by.y);
  EXPECT_EQ(clone->item_rect.right - clone->item_rect.left, 200);
  EXPECT_NE(clone->GetItemNumber(), item->GetItemNumber());
  EXPECT_EQ(editor_->view->selection, item);  // the clone is not selected

  editor_->view->snap_to_grid = true;
  POINT to{237, 163};
  ClientToScreen(editor_->view->m_hWnd, &to);
  editor_->DragItem(item, {to});
  ASSERT_EQ(editor_->document->GetItemCount(), 2);
  EXPECT_EQ(editor_->ItemAt(0), item);
  EXPECT_EQ(item->item_rect.left % 10, 0);
  EXPECT_EQ(item->item_rect.top % 10, 0);
  EXPECT_NE(item->item_rect.left, 100);
  EXPECT_EQ(item->item_rect.right - item->item_rect.left, 200);
  EXPECT_FALSE(editor_->view->in_drag);
}

TEST_F(ClipboardDndTest, TheDropEffectFollowsTheKeysWhileTheObjectStaysOnThePage) {
  // An object one inch by half an inch, held at its top left corner.
  auto offer = std::make_shared<Offer>();
  ole::ObjectDescriptor d;
  d.size = ole::SIZEL{2540, 1270};
  const std::vector<uint8_t> bytes = BytesOf(ole::MakeObjectDescriptor(d));
  offer->Add({ole::ObjectDescriptorFormat(), ole::DVASPECT_CONTENT}, [bytes] { return Bytes(bytes); });
  winfw::COleDataObject data;
  data.Attach(offer);
  int16_t map_mode;
  winfw::CSize total, page, line;
  editor_->view->GetDeviceScrollSizes(map_mode, total, page, line);
  const int16_t right = static_cast<int16_t>(total.cx);
  struct Case {
    CPoint at;
    DWORD keys;
    uint32_t effect;
  };
  const Case cases[] = {
      {CPoint(10, 10), 0, winfw::DROPEFFECT_MOVE},
      {CPoint(10, 10), ole::MK_CONTROL, winfw::DROPEFFECT_COPY},
      {CPoint(10, 10), ole::MK_CONTROL | ole::MK_SHIFT, winfw::DROPEFFECT_LINK},
      {CPoint(static_cast<int16_t>(right - 96), 10), 0, winfw::DROPEFFECT_MOVE},
      // Sticking out of the page to the right or above it: no drop.
      {CPoint(static_cast<int16_t>(right - 95), 10), 0, winfw::DROPEFFECT_NONE},
      {CPoint(10, -1), ole::MK_CONTROL, winfw::DROPEFFECT_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(editor_->view->OnDragEnter(&data, c.keys, c.at), c.effect) << c.at.x << "," << c.at.y;
    EXPECT_EQ(editor_->view->previous_drop_effect, c.effect);
    editor_->view->OnDragLeave();
    EXPECT_EQ(editor_->view->previous_drop_effect, 0u);
  }
}

TEST_F(ClipboardDndTest, PasteSpecialOffersTheEditorsOwnFormatFirstThenThePicture) {
  CCPItem* item = editor_->AddField("@Date", CRect(100, -100, 300, -130));
  editor_->view->SetSelection(item);
  editor_->view->OnEditCopy();
  // Nobody there: the dialog ends as cancelled with the first entry chosen.
  editor_->view->OnEditPasteSpecial();
  EXPECT_NE(Log().find("Paste Special Paste: Velmira Cover Page Object -> Cancel"), std::string::npos) << Log();
  EXPECT_EQ(editor_->document->GetItemCount(), 1);
  // Enter takes the first entry: the item's own archive.
  PostKeyInput(VK_RETURN, 0x1C, true);
  PostKeyInput(VK_RETURN, 0x1C, false);
  editor_->view->OnEditPasteSpecial();
  EXPECT_EQ(editor_->Items(), "@Date@100,-100,300,-130;@Date@110,-110,310,-140");
  // The entries after it: the embedding, then the picture.
  for (int i = 0; i < 2; ++i) {
    PostKeyInput(VK_DOWN, 0x50, true);
    PostKeyInput(VK_DOWN, 0x50, false);
  }
  PostKeyInput(VK_RETURN, 0x1C, true);
  PostKeyInput(VK_RETURN, 0x1C, false);
  editor_->view->OnEditPasteSpecial();
  ASSERT_EQ(editor_->document->GetItemCount(), 3);
  EXPECT_EQ(editor_->ItemAt(2)->GetType(), winfw::COleClientItem::OT_STATIC);
}

}  // namespace
}  // namespace cover
