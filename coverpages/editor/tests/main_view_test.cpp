// The editing view on the null display, in a frame with a status bar, over
// the text and field objects served in the test's process: selection and the
// status text, hit tests and tracker styles, tracking with the mouse within
// the page limits, zoom, the grid, the profile settings, Send to Back, the
// keyboard's scrolling, double clicks, the pop-up menu, insertion, and the
// thumbnail.
#include "coverpages/editor/main_view.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/item_tracker.h"
#include "coverpages/editor/local_servers.h"
#include "platform/ole/local_server.h"
#include "platform/win16/cursor.h"
#include "platform/win16/menus.h"
#include "platform/win16/profile.h"
#include "platform/win16/resources.h"
#include "platform/winfw/control_bars.h"
#include "platform/winfw/view_print.h"

namespace cover {
namespace {

namespace fs = std::filesystem;
using namespace win16;
using winfw::CPoint;
using winfw::CRect;
using winfw::CRectTracker;

class TestApp : public winfw::CWinApp {
 public:
  TestApp() : CWinApp("PAGEDESK") {}
};

const MenuItemTemplate kViewPopup[] = {
    {MF_POPUP | MF_END, 0, "Object"},
    {MF_STRING, winfw::ID_EDIT_CUT, "Cu&t"},
    {MF_STRING, winfw::ID_EDIT_COPY, "&Copy"},
    {MF_STRING, winfw::ID_EDIT_CLEAR, "&Delete"},
    {MF_STRING, ID_OBJECT_RESET_SIZE, "&Reset Size"},
    {MF_SEPARATOR, 0, nullptr},
    {MF_STRING | MF_END, ID_OLE_VERB_FIRST, "&Object"},
};
const Resource kResources[] = {{RT_MENU, IDR_VIEW_POPUP, kViewPopup, sizeof kViewPopup}};

// An object that draws a black box, reports a fixed extent and keeps the
// verbs it is asked to run.
class BoxObject : public ole::OleObject {
 public:
  explicit BoxObject(ole::CLSID clsid) : clsid_(clsid) {}
  ole::CLSID GetClassId() const override { return clsid_; }
  ole::HRESULT GetExtent(uint32_t, ole::SIZEL& size) override {
    size = clsid_ == CLSID_PageSlot ? ole::SIZEL{4030, 560} : ole::SIZEL{6000, 600};
    return ole::S_OK;
  }
  ole::HRESULT Save(ole::Storage&) override { return ole::S_OK; }
  ole::HRESULT Draw(HDC dc, const RECT& r, uint32_t) override {
    const HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, old);
    return ole::S_OK;
  }
  ole::HRESULT DoVerb(int32_t verb) override {
    verbs.push_back(verb);
    return ole::S_OK;
  }
  ole::CLSID clsid_;
  std::vector<int32_t> verbs;
};

class MainViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static TestApp app;
    static const HINSTANCE instance = RegisterModule("PAGEDESK", nullptr, 0);
    RegisterResources(instance, kResources, 1);
    winfw::AfxWinInit(instance);
  }

  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mainview_" + std::to_string(getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("WIN16_WINDIR", dir_.c_str(), 1);
    setenv("WIN16_LOG", (dir_ / "win16.log").c_str(), 1);
    unsetenv("WIN16_POPUP_CHOICE");
    ole::RegisterLocalServer(CLSID_PageNote, "PAGENOTE.EXE", "PageNote.Document", "PageNote Document");
    ole::RegisterLocalServer(CLSID_PageSlot, "PAGESLOT.EXE", "CoverPageField", "Velmira Cover Page Field");
    InstallLocalServers();
    document_ = std::make_unique<CMainDoc>();
    ASSERT_TRUE(document_->OnNewDocument());
    frame_ = new winfw::CFrameWnd;
    ASSERT_TRUE(frame_->Create(nullptr, "Editor", winfw::WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, 600, 420)));
    static const winfw::UINT kIndicators[] = {winfw::ID_SEPARATOR};
    status_bar_ = new winfw::CStatusBar;
    status_bar_->m_bAutoDelete = true;
    ASSERT_TRUE(status_bar_->Create(frame_));
    ASSERT_TRUE(status_bar_->SetIndicators(kIndicators, 1));
    winfw::AfxGetApp()->m_pMainWnd = frame_;
    view_ = MakeView(400, 300);
    frame_->SetActiveView(view_);
  }

  void TearDown() override {
    Pump();
    winfw::AfxGetApp()->m_pMainWnd = nullptr;
    if (frame_->GetSafeHwnd() != 0) frame_->DestroyWindow();
    document_.reset();
    ole::SetObjectFactory(nullptr);
    unsetenv("WIN16_WINDIR");
    unsetenv("WIN16_LOG");
    fs::remove_all(dir_);
  }

  // A view of the document in the frame, with a client area of cx x cy.
  CMainView* MakeView(int16_t cx, int16_t cy) {
    auto* view = new CMainView;
    winfw::CCreateContext context;
    context.m_pCurrentDoc = document_.get();
    RECT place{0, 0, cx, cy};
    AdjustWindowRect(&place, WS_CHILD | WS_HSCROLL | WS_VSCROLL, 0);
    EXPECT_TRUE(view->Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL,
                             CRect(0, 0, static_cast<int16_t>(place.right - place.left),
                                   static_cast<int16_t>(place.bottom - place.top)),
                             frame_, winfw::AFX_IDW_PANE_FIRST, &context));
    view->OnInitialUpdate();
    Pump();
    return view;
  }

  static void Pump() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }

  std::string Log() const {
    std::ifstream in(dir_ / "win16.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string StatusText() const { return status_bar_->GetPaneText(0).str(); }

  // An item of the class, placed and sized from the object's extent, as
  // the insert commands make them.
  CCPItem* Insert(const ole::CLSID& clsid) {
    if (clsid == CLSID_PageSlot) {
      view_->OnInsertField();
    } else {
      view_->OnInsertStaticText();
    }
    Pump();
    return view_->selection;
  }

  CCPItem* AddBox(const ole::CLSID& clsid, CRect rect) {
    ole::SetObjectFactory([](const ole::CLSID& id, std::shared_ptr<ole::Storage>, bool,
                             std::shared_ptr<ole::OleObject>& object) {
      object = std::make_shared<BoxObject>(id);
      return ole::S_OK;
    });
    CCPItem* item = document_->CreateItem(rect);
    EXPECT_TRUE(item->CreateNewItem(clsid));
    return item;
  }

  CRect ClientRectOf(CCPItem* item) {
    CRect r = item->item_rect;
    view_->DocToClient(r);
    return r;
  }

  void Mouse(UINT message, int16_t x, int16_t y) { PostMouseInput(view_->m_hWnd, message, x, y); }

  // Presses the left button at `from`, moves to `to` and lets go.
  void Drag(CPoint from, CPoint to) {
    Mouse(WM_LBUTTONDOWN, from.x, from.y);
    Mouse(WM_MOUSEMOVE, static_cast<int16_t>((from.x + to.x) / 2), static_cast<int16_t>((from.y + to.y) / 2));
    Mouse(WM_MOUSEMOVE, to.x, to.y);
    Mouse(WM_LBUTTONUP, to.x, to.y);
    Pump();
  }

  void Scroll(int16_t x, int16_t y) {
    view_->ScrollToPosition(CPoint(x, y));
    Pump();
  }

  fs::path dir_;
  std::unique_ptr<CMainDoc> document_;
  winfw::CFrameWnd* frame_ = nullptr;
  winfw::CStatusBar* status_bar_ = nullptr;
  CMainView* view_ = nullptr;
};

// What an update handler did to the command it stood for.
struct RecordedUi : winfw::CCmdUI {
  int enabled = -1, checked = -1, radio = -1;
  void Enable(winfw::BOOL on) override { enabled = on ? 1 : 0; }
  void SetCheck(int check) override { checked = check; }
  void SetRadio(winfw::BOOL on) override { radio = on ? 1 : 0; }
};

RecordedUi Ask(CMainView* view, unsigned id) {
  RecordedUi ui;
  ui.m_nID = id;
  ui.DoUpdate(view, 0);
  return ui;
}

TEST_F(MainViewTest, InsertCommandsMakeItemsWithTheServersExtents) {
  struct Case {
    ole::CLSID clsid;
    int16_t scroll_y;
    CRect rect;
    const char* status;
  } cases[] = {
      {CLSID_PageSlot, 0, CRect(200, -200, 359, -222), "Velmira Cover Page Field 159  x  22"},
      {CLSID_PageNote, 0, CRect(200, -200, 436, -224), "PageNote Document 236  x  24"},
      // Scrolled down: the new item starts 200 below the top of what shows.
      {CLSID_PageSlot, 150, CRect(200, -350, 359, -372), "Velmira Cover Page Field 159  x  22"},
  };
  for (const Case& c : cases) {
    Scroll(0, c.scroll_y);
    ASSERT_EQ(view_->GetScrollPosition().y, c.scroll_y);
    CCPItem* item = Insert(c.clsid);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetClassID(), c.clsid);
    const CRect& r = item->item_rect;
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}));
    EXPECT_TRUE(document_->IsModified());
    // Selected afresh, the status bar tells its type and size.
    view_->SetSelection(nullptr);
    view_->SetSelection(item);
    EXPECT_EQ(StatusText(), c.status);
  }
  EXPECT_EQ(document_->GetItemCount(), 3);
}

// Insert Object: the class chosen in the dialog (the second by name, the
// field), made at (200, -200) and sized by the server; a cancelled dialog
// makes nothing.
TEST_F(MainViewTest, InsertObjectMakesTheChosenClass) {
  for (WORD key : {VK_DOWN, VK_RETURN}) {
    PostKeyInput(key, 0, true);
    PostKeyInput(key, 0, false);
  }
  view_->OnInsertObject();
  ASSERT_EQ(document_->GetItemCount(), 1);
  CCPItem* item = view_->selection;
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->GetClassID(), CLSID_PageSlot);
  const CRect& r = item->item_rect;
  EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{200, -200, 359, -222}));
  EXPECT_TRUE(document_->IsModified());
  view_->OnInsertObject();  // nobody there: cancelled
  EXPECT_EQ(document_->GetItemCount(), 1);
  EXPECT_EQ(Log().find("Failed to create object."), std::string::npos);
  // A class whose object cannot be made: the message, and no item left.
  ole::SetObjectFactory([](const ole::CLSID&, std::shared_ptr<ole::Storage>, bool, std::shared_ptr<ole::OleObject>&) {
    return ole::REGDB_E_CLASSNOTREG;
  });
  PostKeyInput(VK_RETURN, 0, true);
  PostKeyInput(VK_RETURN, 0, false);
  view_->OnInsertObject();
  EXPECT_EQ(document_->GetItemCount(), 1);
  EXPECT_NE(Log().find("Failed to create object."), std::string::npos) << Log();
}

TEST_F(MainViewTest, FailedInsertLeavesNoItemAndSaysSo) {
  ole::SetObjectFactory([](const ole::CLSID&, std::shared_ptr<ole::Storage>, bool, std::shared_ptr<ole::OleObject>&) {
    return ole::REGDB_E_CLASSNOTREG;
  });
  view_->OnInsertStaticText();
  view_->OnInsertField();
  EXPECT_EQ(document_->GetItemCount(), 0);
  EXPECT_EQ(view_->selection, nullptr);
  std::string log = Log();
  size_t first = log.find("Failed to create object.");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_NE(log.find("Failed to create object.", first + 1), std::string::npos);
}

TEST_F(MainViewTest, ClicksSelectAndTheRightButtonClears) {
  CCPItem* text = AddBox(CLSID_PageNote, CRect(100, -100, 300, -150));
  CCPItem* field = AddBox(CLSID_PageSlot, CRect(100, -300, 260, -322));
  Pump();
  const CRect t = ClientRectOf(text), f = ClientRectOf(field);
  auto frame_line = [&] {
    const HDC dc = GetDC(view_->m_hWnd);
    const COLORREF c = GetPixel(dc, static_cast<int16_t>(t.left - 1), static_cast<int16_t>(t.top + 10));
    ReleaseDC(view_->m_hWnd, dc);
    return c;
  };
  EXPECT_EQ(frame_line(), RGB(255, 255, 255));
  Mouse(WM_LBUTTONDOWN, static_cast<int16_t>(t.left + 30), static_cast<int16_t>(t.top + 10));
  Mouse(WM_LBUTTONUP, static_cast<int16_t>(t.left + 30), static_cast<int16_t>(t.top + 10));
  Pump();
  EXPECT_EQ(view_->selection, text);
  EXPECT_EQ(StatusText(), "PageNote Document 200  x  50");
  EXPECT_EQ(frame_line(), RGB(0, 0, 0));  // the selection's tracker is drawn around it
  EXPECT_EQ(view_->HitTestItems(CPoint(static_cast<int16_t>(f.left + 5), static_cast<int16_t>(f.top + 5))), field);
  // A left click beside every object keeps the selection.
  Mouse(WM_LBUTTONDOWN, 380, 20);
  Mouse(WM_LBUTTONUP, 380, 20);
  Pump();
  EXPECT_EQ(view_->selection, text);
  // The right button on an object selects it and offers its verbs.
  Mouse(WM_RBUTTONDOWN, static_cast<int16_t>(f.left + 5), static_cast<int16_t>(f.top + 5));
  Pump();
  EXPECT_EQ(view_->selection, field);
  EXPECT_NE(Log().find("|&Delete|&Reset Size|-|&Edit Velmira Cover Page Field &Object ->"),
            std::string::npos)
      << Log();
  // The verb chosen there runs on the selection.
  setenv("WIN16_POPUP_CHOICE", std::to_string(ID_OLE_VERB_FIRST).c_str(), 1);
  Mouse(WM_RBUTTONDOWN, static_cast<int16_t>(f.left + 40), static_cast<int16_t>(f.top + 5));
  Pump();
  EXPECT_EQ(static_cast<BoxObject*>(field->GetObject())->verbs, (std::vector<int32_t>{0})) << Log();
  // ... beside them it clears the selection and shows no menu.
  Mouse(WM_RBUTTONDOWN, 380, 20);
  Pump();
  EXPECT_EQ(view_->selection, nullptr);
}

TEST_F(MainViewTest, TrackerStylesFieldsHaveNoResizeHandles) {
  CCPItem* text = AddBox(CLSID_PageNote, CRect(100, -100, 300, -150));
  CCPItem* field = AddBox(CLSID_PageSlot, CRect(100, -300, 260, -322));
  struct Case {
    CCPItem* item;
    CCPItem* selected;
    UINT style;
  } cases[] = {
      {text, text, CRectTracker::solidLine | CRectTracker::resizeInside},
      {text, nullptr, CRectTracker::solidLine},
      {field, field, CRectTracker::solidLine},
      {field, text, CRectTracker::solidLine},
  };
  for (const Case& c : cases) {
    view_->SetSelection(c.selected);
    CItemTracker tracker(view_);
    view_->SetupTracker(c.item, &tracker);
    EXPECT_EQ(tracker.m_nStyle, c.style);
    const CRect client = ClientRectOf(c.item);
    EXPECT_EQ(tracker.m_rect.left, client.left);
    EXPECT_EQ(tracker.m_rect.bottom, client.bottom);
    EXPECT_EQ(tracker.m_sizeMin.cx, 8);
  }
  // A selected field's corner moves it (out by drag and drop), never resizes it.
  view_->SetSelection(field);
  const CRect f = ClientRectOf(field);
  const CRect before = field->item_rect;
  Drag(CPoint(static_cast<int16_t>(f.right - 1), static_cast<int16_t>(f.bottom - 1)),
       CPoint(static_cast<int16_t>(f.right + 60), static_cast<int16_t>(f.bottom + 40)));
  EXPECT_EQ(field->item_rect.right, before.right);
  EXPECT_EQ(field->item_rect.bottom, before.bottom);
  EXPECT_FALSE(document_->IsModified());
}

// At each zoom and scroll position a handle dragged far out stops at the
// view's limits in client units.
TEST_F(MainViewTest, TrackingStopsAtThePageLimits) {
  CMainView* big = MakeView(1100, 1100);  // wider and taller than the limits
  view_->ShowWindow(SW_HIDE);
  std::swap(view_, big);
  CCPItem* text = AddBox(CLSID_PageNote, CRect(100, -100, 300, -150));
  struct Case {
    int zoom_outs;
    int16_t scroll_y;
    int16_t limit_x, limit_y;
  } cases[] = {{0, 0, 760, 1000}, {1, 0, 680, 900}};
  for (const Case& c : cases) {
    for (int i = 0; i < c.zoom_outs; ++i) view_->OnViewZoomOut();
    Pump();
    view_->SetSelection(text);
    const CRect t = ClientRectOf(text);
    Drag(CPoint(static_cast<int16_t>(t.right - 2), static_cast<int16_t>(t.bottom - 2)), CPoint(1090, 1090));
    const CRect after = ClientRectOf(text);
    EXPECT_NEAR(after.right, c.limit_x, 1) << c.zoom_outs;
    EXPECT_NEAR(after.bottom, c.limit_y, 1) << c.zoom_outs;
    EXPECT_EQ(after.left, t.left);
    EXPECT_TRUE(document_->IsModified());
    view_->OnViewNormal();
  }
}

TEST_F(MainViewTest, TrackingLimitsHoldWhateverTheScrollPosition) {
  CCPItem* text = AddBox(CLSID_PageNote, CRect(100, -300, 300, -350));
  Scroll(0, 200);
  view_->SetSelection(text);
  const CRect t = ClientRectOf(text);
  Drag(CPoint(static_cast<int16_t>(t.right - 2), static_cast<int16_t>(t.bottom - 2)),
       CPoint(900, static_cast<int16_t>(t.bottom + 8)));
  EXPECT_NEAR(ClientRectOf(text).right, 760, 1);
  EXPECT_NEAR(ClientRectOf(text).bottom, t.bottom + 10, 1);
  // The status bar told the tracked size in client units as it went.
  EXPECT_EQ(StatusText(), "PageNote Document " + std::to_string(760 - t.left) + "  x  " +
                              std::to_string(t.bottom + 10 - t.top));
  // Resizing with the tracker does not snap, and the left side stays.
  EXPECT_EQ(text->item_rect.left, 100);
}

TEST_F(MainViewTest, ZoomStepsAndTheirLimits) {
  std::vector<int> zooms, limits_x, limits_y;
  std::vector<std::string> texts;
  for (int i = 0; i < 10; ++i) {
    view_->OnViewZoomOut();
    zooms.push_back(view_->zoom_x);
    limits_x.push_back(view_->page_limit_x);
    limits_y.push_back(view_->page_limit_y);
    texts.push_back(StatusText());
  }
  EXPECT_EQ(zooms, (std::vector<int>{90, 80, 70, 60, 50, 40, 30, 20, 10, 100}));
  EXPECT_EQ(limits_x, (std::vector<int>{680, 600, 520, 440, 360, 280, 200, 120, 40, 760}));
  EXPECT_EQ(limits_y, (std::vector<int>{900, 800, 700, 600, 500, 400, 300, 200, 100, 1000}));
  EXPECT_EQ(texts.front(), "Current zoom factor 90%");
  EXPECT_EQ(view_->zoom_y, 100);
  EXPECT_EQ(Ask(view_, ID_VIEW_ZOOM_OUT).radio, 1);
  EXPECT_EQ(Ask(view_, ID_VIEW_ZOOM_IN).radio, 0);

  zooms.clear();
  for (int i = 0; i < 10; ++i) {
    view_->OnViewZoomIn();
    zooms.push_back(view_->zoom_x);
  }
  EXPECT_EQ(zooms, (std::vector<int>{110, 120, 130, 140, 150, 160, 170, 180, 190, 100}));
  view_->OnViewZoomIn();
  EXPECT_EQ(view_->page_limit_x, 840);
  EXPECT_EQ(view_->page_limit_y, 1100);
  EXPECT_EQ(Ask(view_, ID_VIEW_ZOOM_IN).radio, 1);

  // While zoomed one page unit is zoom / 100 dots, and the scroll area follows.
  Pump();
  CPoint corner(800, -1050);
  view_->DocToClient(corner);
  EXPECT_EQ(corner.x + view_->GetDeviceScrollPosition().x, 880);
  EXPECT_EQ(view_->GetTotalSize().cx, 880);
  EXPECT_EQ(view_->GetTotalSize().cy, 1155);

  view_->OnViewNormal();
  EXPECT_EQ(view_->zoom_x, 100);
  EXPECT_FALSE(view_->zoom_in_mode || view_->zoom_out_mode);
  EXPECT_EQ(view_->page_limit_x, 760);
}

TEST_F(MainViewTest, GridDotsWholeAndOnlyWhereAskedAgain) {
  view_->OnViewGrid();
  EXPECT_EQ(Ask(view_, ID_VIEW_GRID).checked, 1);
  Pump();
  HBITMAP surface = WindowSurface(view_->m_hWnd);
  HDC dc = CreateCompatibleDC(0);
  SelectObject(dc, surface);
  auto at = [&](int16_t x, int16_t y) {
    CPoint p(x, y);
    view_->DocToClient(p);
    return GetPixel(dc, p.x, p.y);
  };
  EXPECT_EQ(at(10, -10), RGB(0, 0, 255));
  EXPECT_EQ(at(200, -150), RGB(0, 0, 255));
  EXPECT_EQ(at(205, -150), RGB(255, 255, 255));
  // Only the dirty rectangle's dots are drawn at the next paint.
  PatBlt(dc, 0, 0, 400, 300, WHITENESS);
  view_->grid_dirty_rect = CRect(103, -98, 155, -141);
  view_->Invalidate(0);
  Pump();
  EXPECT_EQ(at(110, -100), RGB(0, 0, 255));
  EXPECT_EQ(at(150, -140), RGB(0, 0, 255));
  EXPECT_EQ(at(100, -100), RGB(255, 255, 255));
  EXPECT_EQ(at(200, -150), RGB(255, 255, 255));
  EXPECT_EQ(view_->grid_dirty_rect.left, view_->grid_dirty_rect.right);  // used up
  DeleteDC(dc);
}

TEST_F(MainViewTest, SettingsKeptInTheProfileAndReadByTheNextView) {
  view_->OnViewGrid();
  view_->OnViewSnapToGrid();
  view_->OnViewCas();
  EXPECT_EQ(Ask(view_, ID_VIEW_SNAP_TO_GRID).checked, 1);
  EXPECT_EQ(Ask(view_, ID_VIEW_CAS).checked, 1);
  view_->DestroyWindow();
  Pump();
  const std::string ini = (dir_ / kProfileFile).string();
  EXPECT_EQ(GetPrivateProfileInt("user", "Grid", -1, ini.c_str()), 1u);
  EXPECT_EQ(GetPrivateProfileInt("user", "CAS", -1, ini.c_str()), 1u);
  EXPECT_EQ(GetPrivateProfileInt("user", "SnapToGrid", -1, ini.c_str()), 1u);
  view_ = MakeView(400, 300);
  EXPECT_TRUE(view_->show_grid && view_->snap_to_grid && view_->cas_page);
  view_->OnViewSnapToGrid();
  view_->DestroyWindow();
  Pump();
  EXPECT_EQ(GetPrivateProfileInt("user", "SnapToGrid", -1, ini.c_str()), 0u);
  EXPECT_EQ(GetPrivateProfileInt("user", "Grid", -1, ini.c_str()), 1u);
  view_ = MakeView(400, 300);
}

TEST_F(MainViewTest, SendToBackPutsTheSelectionFirst) {
  CCPItem* a = AddBox(CLSID_PageNote, CRect(100, -100, 300, -150));
  CCPItem* b = AddBox(CLSID_PageNote, CRect(120, -120, 320, -170));
  CCPItem* c = AddBox(CLSID_PageSlot, CRect(140, -140, 300, -162));
  EXPECT_EQ(Ask(view_, ID_OBJECT_SEND_TO_BACK).enabled, 0);
  view_->SetSelection(c);
  EXPECT_EQ(Ask(view_, ID_OBJECT_SEND_TO_BACK).enabled, 1);
  view_->OnObjectSendToBack();
  std::vector<CCPItem*> order;
  POSITION p = document_->GetStartPosition();
  while (auto* item = document_->GetNextClientItem(p)) order.push_back(static_cast<CCPItem*>(item));
  EXPECT_EQ(order, (std::vector<CCPItem*>{c, a, b}));
  EXPECT_TRUE(document_->IsModified());
  // The hit test takes the first in the list where they overlap.
  const CRect over = ClientRectOf(c);
  EXPECT_EQ(view_->HitTestItems(CPoint(static_cast<int16_t>(over.left + 3), static_cast<int16_t>(over.top + 3))), c);
}

TEST_F(MainViewTest, KeysScrollAsTheirTableSays) {
  int16_t mode;
  winfw::CSize total, page, line;
  view_->GetDeviceScrollSizes(mode, total, page, line);
  CRect client;
  view_->GetClientRect(&client);
  // The scroll view's default steps: a page a tenth of the page's size, a line a tenth of that.
  const int page_x = static_cast<int>(page.cx), page_y = static_cast<int>(page.cy), line_y = static_cast<int>(line.cy);
  EXPECT_EQ(page_y, static_cast<int>(total.cy) / 10);
  EXPECT_EQ(line_y, page_y / 10);
  const int max_x = static_cast<int>(total.cx) - client.right, max_y = static_cast<int>(total.cy) - client.bottom;
  ASSERT_GT(max_x, 150);
  ASSERT_GT(max_y, page_y + 150);
  struct Case {
    WORD key;
    int x, y;
  } cases[] = {
      {0x21, 100, std::max(0, 150 - page_y)},  // Page Up
      {0x22, 100, 150 + page_y},               // Page Down
      {VK_UP, 100, 150 - line_y},
      {VK_DOWN, 100, 150 + line_y},
      {VK_LEFT, std::max(0, 100 - page_x), 150},
      {VK_RIGHT, std::min(max_x, 100 + page_x), 150},
      {0x24, 0, 0},          // Home
      {0x23, max_x, max_y},  // End
      {VK_F1, 100, 150},     // anything else: nothing
  };
  view_->SetFocus();
  for (const Case& c : cases) {
    Scroll(100, 150);
    PostKeyInput(c.key, 0, true);
    PostKeyInput(c.key, 0, false);
    Pump();
    EXPECT_EQ(view_->GetDeviceScrollPosition().x, c.x) << "key " << c.key;
    EXPECT_EQ(view_->GetDeviceScrollPosition().y, c.y) << "key " << c.key;
  }
  // Characters typed into the view beep.
  const size_t beeps = MessageBeepCount();
  PostKeyInput('A', 0x1E, true);
  PostKeyInput('A', 0x1E, false);
  Pump();
  EXPECT_EQ(MessageBeepCount(), beeps + 1);
}

TEST_F(MainViewTest, DoubleClickRunsThePrimaryVerbOrOpenWithCtrl) {
  CCPItem* text = AddBox(CLSID_PageNote, CRect(100, -100, 300, -150));
  auto* object = static_cast<BoxObject*>(text->GetObject());
  const CRect t = ClientRectOf(text);
  const auto x = static_cast<int16_t>(t.left + 40), y = static_cast<int16_t>(t.top + 10);
  Mouse(WM_LBUTTONDOWN, x, y);
  Mouse(WM_LBUTTONUP, x, y);
  Mouse(WM_LBUTTONDOWN, x, y);
  Mouse(WM_LBUTTONUP, x, y);
  Pump();
  EXPECT_EQ(view_->selection, text);
  ASSERT_EQ(object->verbs, (std::vector<int32_t>{0}));
  EXPECT_EQ(text->GetActiveView(), view_);
  view_->SetFocus();
  PostKeyInput(VK_CONTROL, 0x1D, true);
  Pump();
  Mouse(WM_LBUTTONDOWN, x, y);
  Mouse(WM_LBUTTONUP, x, y);
  Mouse(WM_LBUTTONDOWN, x, y);
  Mouse(WM_LBUTTONUP, x, y);
  Pump();
  PostKeyInput(VK_CONTROL, 0x1D, false);
  Pump();
  EXPECT_EQ(object->verbs, (std::vector<int32_t>{0, -2}));
}

TEST_F(MainViewTest, ObjectCommandsFollowTheSelection) {
  CCPItem* field = AddBox(CLSID_PageSlot, CRect(100, -100, 300, -150));
  EXPECT_EQ(Ask(view_, winfw::ID_EDIT_CLEAR).enabled, 0);
  EXPECT_EQ(Ask(view_, ID_OBJECT_DISPLAY_CONTENT).enabled, 0);
  view_->SetSelection(field);
  EXPECT_EQ(Ask(view_, winfw::ID_EDIT_CLEAR).enabled, 1);
  EXPECT_EQ(Ask(view_, ID_OBJECT_DISPLAY_CONTENT).checked, 1);
  view_->OnObjectDisplayAsIcon();
  EXPECT_EQ(field->GetDrawAspect(), ole::DVASPECT_ICON);
  EXPECT_EQ(Ask(view_, ID_OBJECT_DISPLAY_AS_ICON).checked, 1);
  EXPECT_EQ(Ask(view_, ID_OBJECT_DISPLAY_CONTENT).checked, 0);
  view_->OnObjectDisplayContent();
  // Reset Size takes the server's extent afresh: 4030 x 560 HIMETRIC.
  view_->OnObjectResetSize();
  EXPECT_EQ(field->item_rect.right - field->item_rect.left, 159);
  EXPECT_EQ(field->item_rect.top - field->item_rect.bottom, 22);
  view_->OnEditClear();
  EXPECT_EQ(document_->GetItemCount(), 0);
  EXPECT_EQ(view_->selection, nullptr);
}

// An object active in place in the view: the commands that need the page
// to itself are off, a new selection closes it unless asked to keep it,
// and Esc ends the editing and takes the object's extent.
TEST_F(MainViewTest, ObjectActiveInPlaceAndEsc) {
  CCPItem* text = AddBox(CLSID_PageNote, CRect(100, -100, 300, -150));
  CCPItem* other = AddBox(CLSID_PageSlot, CRect(100, -300, 260, -322));
  text->DoVerb(0, view_);
  text->OnActivate();
  ASSERT_EQ(document_->GetInPlaceActiveItem(view_), text);
  EXPECT_EQ(view_->selection, text);
  EXPECT_EQ(Ask(view_, winfw::ID_EDIT_CLEAR).enabled, 0);
  EXPECT_EQ(Ask(view_, ID_OBJECT_SEND_TO_BACK).enabled, 1);
  view_->SetSelection(other, true);
  EXPECT_EQ(view_->selection, text);
  view_->OnCancelEditCntr();
  EXPECT_EQ(document_->GetInPlaceActiveItem(view_), nullptr);
  // The object's extent (6000 x 600 HIMETRIC) was taken: 236 x 24 units.
  EXPECT_EQ(text->item_rect.right - text->item_rect.left, 236);
  EXPECT_EQ(text->item_rect.top - text->item_rect.bottom, 24);
  EXPECT_EQ(Ask(view_, winfw::ID_EDIT_CLEAR).enabled, 1);
  text->OnActivate();
  view_->SetSelection(other);
  EXPECT_EQ(view_->selection, other);
  EXPECT_EQ(document_->GetInPlaceActiveItem(view_), nullptr);
}

// A printer's context: the page at the printer's resolution, without the
// screen's grey, grid and tracker.
TEST_F(MainViewTest, PrintingDrawsThePageAtThePrintersResolutionOnly) {
  CCPItem* box = AddBox(CLSID_PageNote, CRect(20, -20, 120, -70));
  view_->OnViewGrid();
  view_->SetSelection(box);
  const HDC dc = CreateCompatibleDC(0);
  const HBITMAP page = CreateBitmap(400, 400, 1, 32, nullptr);
  SetBitmapDimension(page, 508, 508);  // 2 inches: 200 dots an inch
  SelectObject(dc, page);
  PatBlt(dc, 0, 0, 400, 400, WHITENESS);
  winfw::CPrintInfo info;
  view_->OnPrepareDC(dc, &info);
  view_->OnDraw(dc);
  SetMapMode(dc, MM_TEXT);
  SetViewportOrg(dc, 0, 0);
  SetWindowOrg(dc, 0, 0);
  EXPECT_EQ(GetPixel(dc, 45, 45), RGB(0, 0, 0));       // the box, 0.2 inch in
  EXPECT_EQ(GetPixel(dc, 235, 135), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 245, 145), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 20, 20), RGB(255, 255, 255));  // no grid dot at (10, -10)
  EXPECT_EQ(GetPixel(dc, 39, 90), RGB(255, 255, 255));  // no tracker beside it
  DeleteDC(dc);
  DeleteObject(page);
}

// An object that takes its place in the view: a window of the test stands
// for its in-place window, and it keeps the places it is told.
class InPlaceBox : public BoxObject {
 public:
  using BoxObject::BoxObject;
  ole::HRESULT ActivateInPlace(const ole::InPlaceFrameInfo& info, HWND* out) override {
    places.push_back(info.position);
    *out = window;
    return ole::S_OK;
  }
  ole::HRESULT SetObjectRects(const RECT& position, const RECT&) override {
    places.push_back(position);
    return ole::S_OK;
  }
  ole::HRESULT InPlaceDeactivate() override { return ole::S_OK; }
  ole::HRESULT UIDeactivate() override { return ole::S_OK; }
  HWND window = 0;
  std::vector<RECT> places;
};

// While an object is UI-active in the view, a scroll and a new size tell it
// its place again, and the focus the view gets goes on to the object's window.
TEST_F(MainViewTest, AnObjectActiveInPlaceFollowsTheView) {
  ole::SetObjectFactory([](const ole::CLSID& id, std::shared_ptr<ole::Storage>, bool,
                           std::shared_ptr<ole::OleObject>& object) {
    object = std::make_shared<InPlaceBox>(id);
    return ole::S_OK;
  });
  CCPItem* text = document_->CreateItem(CRect(100, -300, 300, -350));
  ASSERT_TRUE(text->CreateNewItem(CLSID_PageNote));
  auto* object = static_cast<InPlaceBox*>(text->GetObject());
  winfw::CWnd stand_in;
  ASSERT_TRUE(stand_in.CreateEx(0, "static", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, view_->m_hWnd, 77));
  object->window = stand_in.m_hWnd;
  text->DoVerb(0, view_);
  ASSERT_EQ(text->GetItemState(), winfw::COleClientItem::activeUIState);
  ASSERT_EQ(object->places.size(), 1u);
  const int16_t top = object->places.back().top;
  Scroll(0, 100);
  ASSERT_GE(object->places.size(), 2u);
  EXPECT_EQ(object->places.back().top, top - 100);
  const size_t told = object->places.size();
  view_->MoveWindow(0, 0, 300, 200);
  Pump();
  EXPECT_GT(object->places.size(), told);
  SetFocus(status_bar_->m_hWnd);
  view_->SetFocus();
  EXPECT_EQ(GetFocus(), stand_in.m_hWnd);
  view_->OnCancelEditCntr();
  EXPECT_FALSE(text->IsInPlaceActive());
}

// The thumbnail shows the page from its top left corner at 10 %, and the
// view's zoom, scroll position and limits are as they were.
TEST_F(MainViewTest, ThumbnailFromTheTopWithTheViewAsItWas) {
  AddBox(CLSID_PageNote, CRect(0, 0, 200, -200));  // the page's top left quarter inch ... 2 inches
  view_->OnViewZoomIn();
  view_->OnViewZoomIn();
  Pump();
  Scroll(40, 300);
  const CPoint scrolled = view_->GetDeviceScrollPosition();
  ASSERT_EQ(scrolled.y, 300);
  const HGLOBAL picture = view_->CreateThumbnail();
  ASSERT_NE(picture, 0);
  const auto* dib = static_cast<const uint8_t*>(GlobalLock(picture));
  // Bottom-up rows of 12 bytes behind the 40-byte header and two colours:
  // the box covers dots 0..19 of rows 0..19 from the top.
  auto black = [&](int x, int y_from_top) {
    const uint8_t* row = dib + 48 + (95 - y_from_top) * 12;
    return (row[x / 8] & (0x80 >> (x % 8))) == 0;
  };
  EXPECT_TRUE(black(5, 5));
  EXPECT_TRUE(black(15, 15));
  EXPECT_FALSE(black(30, 30));
  GlobalUnlock(picture);
  GlobalFree(picture);
  EXPECT_EQ(view_->zoom_x, 120);
  EXPECT_EQ(view_->zoom_y, 120);
  EXPECT_TRUE(view_->zoom_in_mode);
  EXPECT_FALSE(view_->zoom_out_mode);
  EXPECT_EQ(view_->page_limit_x, 920);
  EXPECT_EQ(view_->page_limit_y, 1200);
  Pump();
  EXPECT_EQ(view_->GetDeviceScrollPosition().x, scrolled.x);
  EXPECT_EQ(view_->GetDeviceScrollPosition().y, scrolled.y);
  EXPECT_EQ(view_->GetTotalSize().cy, 1260);
}

}  // namespace
}  // namespace cover
