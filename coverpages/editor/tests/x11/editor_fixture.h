// The fixture of the editor's tests on an X server: a session on an Xvfb
// of the test's own, editors started in it with their splash taken away,
// their views located on the screen, cover pages made by vcpmake, saved
// through the editor and read back with olefile; the null display's picture
// of a view; the Save As dialog.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "coverpages/editor/editor_app.h"
#include "coverpages/editor/tests/x11/editor_screen.h"
#include "platform/win16/gdi.h"
#include "platform/winfw/frames.h"


namespace editor_x11 {

inline const char* const kPageNote = "A2482540-0F5D-101B-BB57-00608CC0BA93";
inline const char* const kEditorTitle = "^Velmira Cover Page Editor";

class EditorOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    XVFB_START_OR_SKIP(server_);
    session_ = std::make_unique<Session>(server_.display());
    std::string error;
    ASSERT_TRUE(session_->Start(&error)) << error;
    screen_ = WindowsTitled(".*");  // the server's own
  }
  void TearDown() override { session_.reset(); }

  std::string Path(const std::string& name) const { return (session_->dir() / name).string(); }
  // The DOS form of a host path (C: is the host's root).
  static std::string Dos(const std::string& host) {
    std::string d = "C:" + host;
    for (char& c : d)
      if (c == '/') c = '\\';
    return d;
  }
  // A cover page made without the editor (vcpmake's options).
  void Make(const std::string& path, const std::vector<std::string>& objects) {
    std::vector<std::string> argv{session_->bin() + "/vcpmake", path};
    argv.insert(argv.end(), objects.begin(), objects.end());
    ASSERT_EQ(session_->Run(argv), 0);
  }
  // The editor started (on a cover page when given), its main window on the
  // screen and its splash taken away by a key; the window's id.
  uint32_t StartEditor(const std::string& cover = "") {
    const size_t before = WindowsTitled(kEditorTitle).size();
    session_->Launch("pagedesk", cover.empty() ? std::vector<std::string>{} : std::vector<std::string>{cover});
    uint32_t window = 0;
    WaitUntil([&] {
      const auto ids = WindowsTitled(kEditorTitle);
      if (ids.size() > before) window = ids.back();
      return window != 0;
    });
    if (window != 0) {
      Keys(window, "shift");
      WaitUntil([&] { return Splash() == 0; }, 10);
    }
    return window;
  }
  // The splash: the shown window without a title.
  uint32_t Splash() const {
    for (uint32_t id : WindowsTitled("^$"))
      if (std::find(screen_.begin(), screen_.end(), id) == screen_.end() && Geometry(id).width() > 100) return id;
    return 0;
  }
  // Where the editor's view lies on the screen; the view must show its grid.
  ViewMap Locate(uint32_t window, int dots = 96) {
    ViewMap map;
    map.dots = dots;
    Point in_window;
    const xvfb::Picture shot = SettledShot(window);
    EXPECT_TRUE(LocateView(shot, dots, &in_window)) << "no grid on the screen";
    const Point at = ShotOrigin(window);
    map.origin = {at.x + in_window.x, at.y + in_window.y};
    return map;
  }
  // Saves (Ctrl+S) and waits until the file is written anew.
  bool Save(uint32_t window, const std::string& path) {
    const auto before = fs::exists(path) ? fs::last_write_time(path) : fs::file_time_type{};
    Keys(window, "ctrl+s");
    return WaitUntil([&] { return fs::exists(path) && fs::last_write_time(path) != before; });
  }
  std::vector<SavedItem> Items(const std::string& path) {
    std::vector<SavedItem> items;
    EXPECT_TRUE(ReadCoverPage(path, &items)) << path;
    return items;
  }

  xvfb::Server server_;
  std::unique_ptr<Session> session_;
  std::vector<uint32_t> screen_;
};

// Serves every message there is, the application's idle time too.
inline void ServeAll(cover::CEditorApp& app) {
  using namespace win16;
  for (int idle = 0; idle < 3;) {
    MSG m;
    if (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      idle = 0;
      if (!app.PreTranslateMessage(&m)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    } else {
      app.OnIdle(0);
      ++idle;
    }
  }
}

// A picture the editor makes on the null display: the editor run in a child
// process of the test without a screen, with the session's Windows
// directory and desk (so the objects' servers serve it as they serve the
// editor on the screen), the page opened (a new one for ""), the splash
// taken away by a key and every message served; then `scene` of it.
inline xvfb::Picture EditorOnTheNullDisplay(const Session& session, const std::string& dos_cover,
                                            const std::function<win16::DisplayFrame(cover::CEditorApp&)>& scene) {
  return xvfb::OnTheNullDisplay([&] {
    using namespace win16;
    const std::string dir = session.dir().string(), bin = session.bin();
    setenv("WIN16_WINDIR", dir.c_str(), 1);
    setenv("WIN16_DESK", (dir + "/desk.sock").c_str(), 1);
    setenv("WIN16_DESK_PROGRAM", (bin + "/win16desk").c_str(), 1);
    setenv("WIN16_LIBPATH", (bin + "/../lib").c_str(), 1);
    setenv("WIN16_LOG", (dir + "/null.log").c_str(), 1);
    setenv("DOS_PATH", bin.c_str(), 1);
    setenv("WIN16_CMDSHOW", "3", 1);
    cover::CEditorApp app(dos_cover);
    winfw::AfxWinInit(cover::EditorInstance());
    if (!app.InitInstance()) return DisplayFrame{};
    MSG key{};
    key.message = WM_KEYDOWN;
    key.wParam = VK_SHIFT;
    app.PreTranslateMessage(&key);
    ServeAll(app);
    DisplayFrame picture = scene(app);
    app.ExitInstance();
    return picture;
  });
}

// The client area of the editor's view on the cover page as the null
// display composes it.
inline xvfb::Picture ViewOnTheNullDisplay(const Session& session, const std::string& dos_cover) {
  return EditorOnTheNullDisplay(session, dos_cover, [](cover::CEditorApp& app) {
    using namespace win16;
    DisplayFrame view;
    auto* frame = static_cast<winfw::CMDIFrameWnd*>(app.m_pMainWnd);
    winfw::CMDIChildWnd* child = frame->MDIGetActive();
    if (child == nullptr || child->GetActiveView() == nullptr) return view;
    const HWND v = child->GetActiveView()->m_hWnd;
    DisplayFrame whole;
    ComposeWindow(frame->m_hWnd, &whole);
    RECT client, outer;
    GetClientRect(v, &client);
    GetWindowRect(frame->m_hWnd, &outer);
    POINT origin{0, 0};
    ClientToScreen(v, &origin);
    const int x0 = origin.x - outer.left, y0 = origin.y - outer.top;
    view.width = std::min<int>(client.right, whole.width - x0);
    view.height = std::min<int>(client.bottom, whole.height - y0);
    view.stride = view.width * 4;
    for (int y = 0; y < view.height; ++y)
      view.bits.insert(view.bits.end(), whole.bits.begin() + (y0 + y) * whole.stride + x0 * 4,
                       whole.bits.begin() + (y0 + y) * whole.stride + (x0 + view.width) * 4);
    return view;
  });
}

// A shown window that is not there yet in `before`, once it has come.
inline uint32_t NewWindow(const std::vector<uint32_t>& before, double seconds = 20) {
  uint32_t found = 0;
  WaitUntil([&] {
    for (uint32_t id : WindowsTitled(".*"))
      if (std::find(before.begin(), before.end(), id) == before.end() && Geometry(id).width() > 1) found = id;
    return found != 0;
  }, seconds);
  return found;
}

// Saves a cover page that has no name yet: Ctrl+S, then its name typed into
// the Save As dialog (which hands the name over in lower case, as the
// common dialog does: `host_path` is named so).
inline bool SaveAs(uint32_t window, const std::string& dos_path, const std::string& host_path) {
  Keys(window, "ctrl+s");
  const uint32_t dialog = WaitWindow("^Save As$");
  if (dialog == 0) return false;
  Keys(dialog, "ctrl+a BackSpace");
  Type(dialog, dos_path);
  Keys(dialog, "Return");
  return WaitUntil([&] { return fs::exists(host_path); });
}

}  // namespace editor_x11
