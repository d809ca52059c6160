// The editor and its objects' servers killed at random moments: a cover
// page saved while the editor is killed is its old or its new self, and no
// server outlives its container; a server killed under its object leaves
// the editor going, the object's stored data kept and the page saved whole.
// The editor runs on the null display in a child process of the test, with
// a desk of the test's own, so its objects are served by pagenote and
// pageslot processes as on a screen. KILL_TEST_SEED replays a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/cp_item.h"
#include "coverpages/editor/editor_app.h"
#include "coverpages/editor/main_doc.h"
#include "coverpages/editor/main_view.h"
#include "coverpages/editor/tests/editor_test_support.h"
#include "coverpages/editor/tests/server_processes.h"
#include "coverpages/editor/tests/x11/editor_screen.h"
#include "platform/ole/tests/olefile_reading.h"
#include "platform/win16/user.h"
#include "platform/winfw/frames.h"

namespace cover {
namespace {

namespace fs = std::filesystem;

// What the editor tells when an object's server does not answer its verb.
constexpr const char* kServerFailed = "Failed to launch server application.";

unsigned Seed() {
  const char* given = std::getenv("KILL_TEST_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("kill test seed %u (KILL_TEST_SEED=%u replays it)\n", seed, seed);
  return seed;
}

// olefile's form of a class id: without braces.
std::string OleFileClass(const ole::CLSID& clsid) {
  std::string text = clsid.ToString();
  return text.size() > 2 && text.front() == '{' ? text.substr(1, text.size() - 2) : text;
}

// The text object of a cover page read back, or null.
const editor_x11::SavedItem* TextOf(const std::vector<editor_x11::SavedItem>& items) {
  for (const auto& item : items)
    if (item.clsid == OleFileClass(CLSID_PageNote)) return &item;
  return nullptr;
}

std::string Dos(const fs::path& host) {
  std::string d = "C:" + host.string();
  for (char& c : d)
    if (c == '/') c = '\\';
  return d;
}

// The editor's session: a Windows directory with the servers registered, a
// desk started on demand, and the cover page (a text "Cover" and the field
// @To) in a folder of its own, so that every file there is a cover page.
class EditorKillTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::ShortTempDir("ekil");
    fs::create_directories(dir_ / "pages");
    page_ = dir_ / "pages" / "PAGE.VCP";
    const std::string bin = VELMIRA_BIN;
    env_ = "WIN16_DESK='" + Desk().string() + "' WIN16_DESK_PROGRAM='" + bin + "/win16desk' WIN16_WINDIR='" +
           dir_.string() + "' WIN16_LIBPATH='" + bin + "/../lib' DOS_PATH='" + bin + "' WIN16_LOG='" +
           (dir_ / "win16.log").string() + "' WIN16_DISPLAY=null ";
    std::string output;
    for (const char* server : {"pagenote", "pageslot"}) {
      ASSERT_EQ(ole_test::ShellCommand(env_ + bin + "/" + server + " 2>&1", &output), 1) << output;
    }
    ASSERT_EQ(ole_test::ShellCommand(bin + "/vcpmake '" + page_.string() + "' -t 100,50,Cover -f 100,150,@To 2>&1",
                                     &output),
              0)
        << output;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }
  fs::path Desk() const { return dir_ / "desk.sock"; }
  std::string Log() const { return test::ReadAll(dir_ / "win16.log"); }

  // Runs `body` in a child process with the editor started on the page
  // (null display, the splash taken away); `ready` is the write end of a
  // pipe the child may tell the test through. The child's pid.
  pid_t StartEditor(const std::function<int(CEditorApp&, CMainView&)>& body) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const std::string bin = VELMIRA_BIN;
    setenv("WIN16_DISPLAY", "null", 1);
    setenv("WIN16_DESK", Desk().c_str(), 1);
    setenv("WIN16_DESK_PROGRAM", (bin + "/win16desk").c_str(), 1);
    setenv("WIN16_WINDIR", dir_.c_str(), 1);
    setenv("WIN16_LIBPATH", (bin + "/../lib").c_str(), 1);
    setenv("WIN16_LOG", (dir_ / "win16.log").c_str(), 1);
    setenv("DOS_PATH", bin.c_str(), 1);
    CEditorApp app(Dos(page_));
    winfw::AfxWinInit(EditorInstance());
    if (!app.InitInstance()) _exit(90);
    win16::MSG key{};
    key.message = win16::WM_KEYDOWN;
    key.wParam = win16::VK_SHIFT;
    app.PreTranslateMessage(&key);
    auto* frame = static_cast<winfw::CMDIFrameWnd*>(app.m_pMainWnd);
    winfw::CMDIChildWnd* child = frame->MDIGetActive();
    auto* view = child != nullptr ? dynamic_cast<CMainView*>(child->GetActiveView()) : nullptr;
    if (view == nullptr) _exit(91);
    Pump();
    const int code = body(app, *view);
    app.ExitInstance();
    _exit(code);
  }
  // Serves every message there is.
  static void Pump() {
    win16::MSG m;
    while (win16::PeekMessage(&m, 0, 0, 0, win16::PM_REMOVE)) {
      win16::TranslateMessage(&m);
      win16::DispatchMessage(&m);
    }
  }
  static int ExitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  static CCPItem* ItemOfClass(CMainView& view, const ole::CLSID& clsid) {
    CMainDoc* document = view.GetDocument();
    for (winfw::POSITION at = document->GetStartPosition(); at != nullptr;) {
      auto* item = dynamic_cast<CCPItem*>(document->GetNextClientItem(at));
      if (item != nullptr && item->GetClassID() == clsid) return item;
    }
    return nullptr;
  }

  fs::path dir_, page_;
  std::string env_;
};

// The editor saves the page over and over, moving the text object one unit
// right each time, and is killed at a random moment: the page that is left
// opens in olefile and is one whole version (both objects' data, the text's
// place some save's), and the objects' servers end with the editor.
TEST_F(EditorKillTest, KilledWhileSavingLeavesTheOldOrNewPageAndNoServer) {
  std::mt19937 random(Seed());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  std::vector<editor_x11::SavedItem> made;
  ASSERT_TRUE(editor_x11::ReadCoverPage(page_.string(), &made));
  ASSERT_EQ(made.size(), 2u);
  ASSERT_NE(TextOf(made), nullptr);
  const int text_width = TextOf(made)->rect.width();
  int saved_at_least = 0;
  for (int round = 0; round < 8 && std::chrono::steady_clock::now() < deadline; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t editor = StartEditor([&](CEditorApp&, CMainView& view) {
      close(ready[0]);
      CCPItem* text = ItemOfClass(view, CLSID_PageNote);
      if (text == nullptr || ItemOfClass(view, CLSID_PageSlot) == nullptr) return 92;
      if (write(ready[1], "r", 1) != 1) return 93;
      const std::string path = Dos(page_);
      for (;;) {
        winfw::CRect rect = text->item_rect;
        ++rect.left;
        ++rect.right;
        text->MoveItem(rect);
        if (!view.GetDocument()->OnSaveDocument(path.c_str())) return 94;
        Pump();
        if (write(ready[1], "s", 1) != 1) return 95;
      }
    });
    ASSERT_GT(editor, 0);
    close(ready[1]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the editor did not open the page: " << ExitCode(editor);
    usleep(std::uniform_int_distribution<int>(0, 400000)(random));
    kill(editor, SIGKILL);
    int saves = 0;
    while (read(ready[0], &byte, 1) == 1) ++saves;
    close(ready[0]);
    ASSERT_EQ(ExitCode(editor), 128 + SIGKILL) << "round " << round;
    saved_at_least += saves;

    for (const auto& entry : fs::directory_iterator(dir_ / "pages")) {
      std::vector<editor_x11::SavedItem> items;
      ASSERT_TRUE(editor_x11::ReadCoverPage(entry.path().string(), &items)) << entry.path() << " round " << round;
      ASSERT_EQ(items.size(), 2u) << entry.path();
      // Both objects with their classes and data; the text as wide as it
      // was made, wherever a save put it.
      const editor_x11::SavedItem* text = TextOf(items);
      ASSERT_NE(text, nullptr) << entry.path() << " round " << round;
      const auto& field = text == &items[0] ? items[1] : items[0];
      EXPECT_EQ(field.clsid, OleFileClass(CLSID_PageSlot));
      EXPECT_EQ(text->text, "Cover") << entry.path();
      EXPECT_FALSE(field.native.empty()) << entry.path();
      EXPECT_GE(text->rect.left, 100);
      EXPECT_EQ(text->rect.width(), text_width);
    }
    EXPECT_TRUE(test::DeskProcessesEnd(Desk())) << "servers left after round " << round;
    // A whole new page left under its temporary name is tidied away.
    for (const auto& entry : fs::directory_iterator(dir_ / "pages"))
      if (entry.path() != page_) fs::remove(entry.path());
  }
  EXPECT_GT(saved_at_least, 0) << "no round saved the page before its kill";
}

// The text object's server is killed while its object is loaded, open in
// the server's own window or active in place: the editor goes on (it
// draws the page, Esc ends the in-place session), a double-click on the
// object tells the verb failed, and the page saves with the object's
// stored data, which opens again with its server.
TEST_F(EditorKillTest, AServerKilledUnderItsObjectLeavesItsDataToTheSave) {
  struct Case {
    const char* state;
    int32_t verb;  // brings the object to its state; 1 for none
  };
  const Case cases[] = {{"loaded", 1}, {"open", ole::OLEIVERB_OPEN}, {"in place", ole::OLEIVERB_PRIMARY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    fs::remove(dir_ / "win16.log");
    const pid_t editor = StartEditor([&](CEditorApp&, CMainView& view) {
      CCPItem* text = ItemOfClass(view, CLSID_PageNote);
      if (text == nullptr) return 92;
      if (c.verb != 1) {
        text->DoVerb(c.verb, &view);
        Pump();
        if (c.verb == ole::OLEIVERB_PRIMARY && !text->IsInPlaceActive()) return 80;
        if (c.verb == ole::OLEIVERB_OPEN && text->GetItemState() != winfw::COleClientItem::openState) return 81;
      }
      const auto servers = test::DeskProcesses(Desk(), {"pagenote"});
      if (servers.size() != 1) return 82;
      kill(servers[0], SIGKILL);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!test::DeskProcesses(Desk(), {"pagenote"}).empty())
        if (std::chrono::steady_clock::now() > end) return 83;
      Pump();
      view.Invalidate();
      view.UpdateWindow();
      view.OnCancelEditCntr();
      if (text->IsInPlaceActive()) return 84;
      Pump();
      view.SetSelection(text);
      view.OnLButtonDblClk(0, winfw::CPoint(0, 0));
      Pump();
      return view.GetDocument()->OnSaveDocument(Dos(page_).c_str()) ? 0 : 85;
    });
    ASSERT_GT(editor, 0);
    EXPECT_EQ(ExitCode(editor), 0);
    std::vector<editor_x11::SavedItem> items;
    ASSERT_TRUE(editor_x11::ReadCoverPage(page_.string(), &items));
    ASSERT_EQ(items.size(), 2u);
    const editor_x11::SavedItem* saved = TextOf(items);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->text, "Cover");
    EXPECT_NE(Log().find(": " + std::string(kServerFailed) + " -> "), std::string::npos) << Log();
    EXPECT_TRUE(test::DeskProcessesEnd(Desk()));
  }
}

}  // namespace
}  // namespace cover
