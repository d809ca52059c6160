// A container for tests of objects activated in place: this process is the
// container (a document, a top-level frame with its own menu bar and a view
// in it, the in-place menu and accelerators of the module's resource 104),
// and the objects are served by the object server programs of the build,
// started through a desk of the test's own. Everything runs on the null
// display; waits are for messages, bounded in time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/local_server.h"
#include "platform/ole/tests/olefile_reading.h"
#include "platform/win16/desk.h"
#include "platform/win16/menus.h"
#include "platform/win16/resources.h"
#include "platform/winfw/frames.h"
#include "platform/winfw/ole_client_item.h"
#include "platform/winfw/ole_document.h"

WIN16_RESOURCE_SCRIPT(inplace_container);

namespace inplace_test {

namespace fs = std::filesystem;

constexpr win16::UINT kEndEditing = 2002;

class Item : public winfw::COleClientItem {
 public:
  explicit Item(winfw::COleDocument* document) : COleClientItem(document) {}
  void OnGetItemPosition(winfw::CRect& position) override { position = place; }
  winfw::BOOL OnChangeItemPosition(const winfw::CRect& position) override {
    place = position;
    ++moves;
    return COleClientItem::OnChangeItemPosition(position);
  }
  void OnChange(OLE_NOTIFICATION notification, uint32_t parameter) override {
    changes.push_back(notification);
    COleClientItem::OnChange(notification, parameter);
  }
  // The object whose data the storage holds, as when a document is read.
  bool Load(std::shared_ptr<ole::Storage> storage) {
    m_lpStorage = storage;
    if (ole::FAILED(ole::OleLoad(m_lpStorage, object_))) return false;
    m_nItemState = loadedState;
    AttachSite();
    return true;
  }
  // The bytes of the object's "Contents" stream in its storage.
  std::string Contents() const {
    std::shared_ptr<ole::Stream> stream;
    if (!m_lpStorage || ole::FAILED(m_lpStorage->OpenStream("Contents", ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE,
                                                             stream)))
      return "";
    std::string bytes(stream->Size(), '\0');
    uint32_t read = 0;
    stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &read);
    bytes.resize(read);
    return bytes;
  }

  winfw::CRect place{20, 30, 256, 54};
  int moves = 0;
  std::vector<OLE_NOTIFICATION> changes;
};

class Document : public winfw::COleDocument {
 public:
  Document() { EnableCompoundFile(); }
};

class View : public winfw::CView {};

// The container's frame: Esc (the in-place accelerator's command) ends the
// editing of the item the test names.
// kPutMenu puts `menu` up as its bar, as an MDI frame puts its active
// document's bar up at idle time.
class Frame : public winfw::CFrameWnd {
 public:
  static constexpr win16::UINT kPutMenu = win16::WM_USER + 5;
  void OnEndEditing() {
    ++ends;
    if (item != nullptr) item->Deactivate();
  }
  win16::LRESULT OnPutMenu(win16::WPARAM, win16::LPARAM) {
    win16::SetMenu(m_hWnd, menu);
    return 0;
  }
  Item* item = nullptr;
  int ends = 0;
  win16::HMENU menu = 0;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Frame, winfw::CFrameWnd)
  ON_COMMAND(kEndEditing, OnEndEditing)
  ON_MESSAGE(Frame::kPutMenu, OnPutMenu)
END_MESSAGE_MAP()

class App : public winfw::CWinApp {
 public:
  App() : CWinApp("in-place test") {}
};

class InPlaceContainer : public ::testing::Test {
 protected:
  void SetUp() override {
    // One desk for the process: its connection is made once.
    dir_ = fs::temp_directory_path() / ("inplace_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    fs::remove(dir_ / "win16.log");
    const std::string bin = VELMIRA_BIN;
    setenv("WIN16_DESK", (dir_ / "desk.sock").c_str(), 1);
    setenv("WIN16_DESK_PROGRAM", (bin + "/win16desk").c_str(), 1);
    setenv("WIN16_WINDIR", dir_.c_str(), 1);
    setenv("WIN16_LOG", (dir_ / "win16.log").c_str(), 1);
    setenv("DOS_PATH", bin.c_str(), 1);
    // The servers register themselves when started on their own.
    for (const char* server : {"pagenote", "pageslot"}) {
      std::string output;
      ASSERT_EQ(ole_test::ShellCommand("WIN16_DISPLAY=null " + bin + "/" + server + " 2>&1", &output), 1) << output;
    }
    static App app;
    static const win16::HINSTANCE instance = win16::RegisterModule("INPLACE", win16_resources_inplace_container);
    winfw::AfxWinInit(instance);
    ole::SetObjectFactory(ole::StartLocalServer);
    ASSERT_TRUE(document_.OnNewDocument());
    document_.m_hMenuInPlace = win16::LoadMenu(instance, reinterpret_cast<const char*>(uintptr_t{104}));
    document_.m_hAccelInPlace = win16::LoadAccelerators(instance, reinterpret_cast<const char*>(uintptr_t{104}));
    ASSERT_NE(document_.m_hMenuInPlace, 0);
    ASSERT_NE(document_.m_hAccelInPlace, 0);
    own_menu_ = win16::CreateMenu();
    win16::HMENU file = win16::CreatePopupMenu();
    win16::AppendMenu(file, win16::MF_STRING, 57603, "&Save");
    win16::AppendMenu(own_menu_, win16::MF_POPUP, file, "&File");
    frame_.m_bAutoDelete = false;  // the fixture's own
    ASSERT_TRUE(frame_.CreateEx(0, winfw::AfxRegisterWndClass(0), "Container",
                                win16::WS_OVERLAPPED | win16::WS_CAPTION | win16::WS_VISIBLE, 40, 20, 500, 400, 0,
                                own_menu_));
    // A status line: the frame's message pane.
    ASSERT_TRUE(status_.CreateEx(0, "static", "", win16::WS_CHILD | win16::WS_VISIBLE, 0, 360, 480, 16, frame_.m_hWnd,
                                 winfw::AFX_IDW_STATUS_BAR));
    view_ = new View;
    ASSERT_TRUE(view_->Create(nullptr, "", win16::WS_CHILD | win16::WS_VISIBLE, winfw::CRect(10, 10, 470, 330),
                              &frame_, winfw::AFX_IDW_PANE_FIRST));
    document_.AddView(view_);
  }

  void TearDown() override {
    document_.DeleteContents();
    frame_.DestroyWindow();
    ole::SetObjectFactory(nullptr);
    for (const char* name : {"WIN16_DESK", "WIN16_DESK_PROGRAM", "WIN16_WINDIR", "WIN16_LOG", "DOS_PATH"})
      unsetenv(name);
  }

  // A new object of the class in a new item.
  Item* NewItem(const ole::CLSID& clsid) {
    auto* item = new Item(&document_);
    if (!item->CreateNewItem(clsid)) {
      delete item;
      return nullptr;
    }
    frame_.item = item;
    return item;
  }

  // Serves this process's messages until done() holds, at most `seconds`.
  bool PumpUntil(const std::function<bool()>& done, int seconds = 20) {
    int ticks = 0;
    frame_.SetTimer(99, 100);
    win16::MSG msg;
    while (!done() && ticks < seconds * 10 && win16::GetMessage(&msg, 0, 0, 0)) {
      if (msg.message == win16::WM_TIMER && msg.hwnd == frame_.m_hWnd && msg.wParam == 99) ++ticks;
      win16::TranslateMessage(&msg);
      win16::DispatchMessage(&msg);
    }
    frame_.KillTimer(99);
    return done();
  }

  // The texts of the frame's menu bar, "|" between them.
  std::string MenuBar() const {
    std::string bar;
    const win16::HMENU menu = win16::GetMenu(frame_.m_hWnd);
    for (int i = 0; i < win16::GetMenuItemCount(menu); ++i) {
      char text[64] = {};
      win16::GetMenuString(menu, static_cast<win16::UINT>(i), text, sizeof text, win16::MF_BYPOSITION);
      bar += (i > 0 ? "|" : "") + std::string(text);
    }
    return bar;
  }

  // Posts keys to the object's window (which hands them to its focus).
  void Type(win16::HWND window, const std::string& text) {
    for (char c : text) win16::PostMessage(window, win16::WM_CHAR, static_cast<uint8_t>(c), 1);
  }
  void Key(win16::HWND window, win16::WORD vk) {
    win16::PostMessage(window, win16::WM_KEYDOWN, vk, 1);
    win16::PostMessage(window, win16::WM_KEYUP, vk, static_cast<win16::LPARAM>(0xC0000001u));
  }

  std::string StatusText() const {
    char text[256] = {};
    win16::GetWindowText(status_.m_hWnd, text, sizeof text);
    return text;
  }

  std::string Log() const {
    std::string text;
    ole_test::ShellCommand("cat '" + (dir_ / "win16.log").string() + "' 2>/dev/null", &text);
    return text;
  }

  fs::path dir_;
  Document document_;
  Frame frame_;
  View* view_ = nullptr;
  winfw::CWnd status_;
  win16::HMENU own_menu_ = 0;
};

}  // namespace inplace_test
