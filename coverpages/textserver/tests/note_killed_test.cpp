// A container killed while its text object is active in place: the object's
// server sees the container's window go and ends, its in-place window with it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "coverpages/editor/cover_class_ids.h"
#include "platform/ole/local_server.h"
#include "platform/winfw/afx_document.h"
#include "platform/winfw/ole_client_item.h"
#include "platform/winfw/ole_document.h"

namespace {

namespace fs = std::filesystem;

// The PAGENOTE processes of this build running for the desk.
int ServersRunning(const std::string& desk) {
  // Walks /proc afresh on every call, so the test can call it repeatedly to see the count fall to
  // zero.
  int running = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "cmdline");
    std::string command;
    // The kernel separates the arguments in cmdline with zero bytes, so the first piece is the
    // program's path. An entry of /proc without such a file leaves the command empty, and the
    // comparison below passes it over.
    std::getline(in, command, '\0');
    if (command != std::string(VELMIRA_BIN) + "/pagenote") continue;
    std::ifstream environment(entry.path() / "environ");
    // The environment is zero-separated too. Matching the desk's socket keeps servers of other
    // test runs out of the count.
    std::string variable;
    while (std::getline(environment, variable, '\0')) running += variable == "WIN16_DESK=" + desk;
  }
  return running;
}

class Item : public winfw::COleClientItem {
 public:
  explicit Item(winfw::COleDocument* document) : COleClientItem(document) {}
  // A fixed place of 236 by 24: 246 - 10 across and 34 - 10 down.
  void OnGetItemPosition(winfw::CRect& position) override { position = winfw::CRect(10, 10, 246, 34); }
};

class App : public winfw::CWinApp {};

TEST(NoteKilled, AServerActiveInPlaceEndsWhenItsContainerIsKilled) {
  // The process id keeps runs going on at the same time in directories, and so on desks, of their
  // own.
  const fs::path dir = fs::temp_directory_path() / ("note_killed_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string bin = VELMIRA_BIN, desk = (dir / "desk.sock").string();
  // The shift takes the exit code out of the wait status that system returns: an exit with 1 comes
  // back as 256, and 256 >> 8 is 1.
  ASSERT_EQ(std::system(("WIN16_DESK='" + desk + "' WIN16_DESK_PROGRAM='" + bin + "/win16desk' WIN16_WINDIR='" +
                         dir.string() + "' WIN16_LOG=/dev/null " + bin + "/pagenote >/dev/null 2>&1")
                            .c_str()) >> 8,
            1);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t container = fork();
  if (container == 0) {
    setenv("WIN16_DESK", desk.c_str(), 1);
    setenv("WIN16_DESK_PROGRAM", (bin + "/win16desk").c_str(), 1);
    setenv("WIN16_WINDIR", dir.c_str(), 1);
    setenv("WIN16_LOG", "/dev/null", 1);
    setenv("DOS_PATH", bin.c_str(), 1);
    static App app;
    winfw::AfxWinInit(win16::RegisterModule("KILLED", nullptr, 0));
    ole::SetObjectFactory(ole::StartLocalServer);
    winfw::COleDocument document;
    document.EnableCompoundFile();
    // Stays 'n' unless every step below succeeds. An exception leaves it alone too, so the parent
    // still gets a byte to judge.
    char answer = 'n';
    winfw::CWnd frame;
    auto* view = new winfw::CView;
    if (document.OnNewDocument() &&
        frame.CreateEx(0, winfw::AfxRegisterWndClass(0), "Container", win16::WS_VISIBLE, 0, 0, 400, 300, 0, 0) &&
        view->Create(nullptr, "", win16::WS_CHILD | win16::WS_VISIBLE, winfw::CRect(0, 0, 400, 300), &frame, 1)) {
      auto* item = new Item(&document);
      try {
        if (item->CreateNewItem(cover::CLSID_PageNote) && item->DoVerb(ole::OLEIVERB_PRIMARY, view) &&
            item->IsInPlaceActive())
          answer = 'y';
      } catch (winfw::CException&) {
      }
    }
    // The byte goes out before the kill and stays readable in the pipe after its writer is gone.
    if (write(ready[1], &answer, 1) != 1) _exit(3);
    // SIGKILL cannot be caught: no destructor or deactivation runs here, so the server gets no
    // orderly goodbye from the container.
    kill(getpid(), SIGKILL);
  }
  // While the parent held its own write end open, the read below could not see end of file if the
  // child died without answering.
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  EXPECT_EQ(answer, 'y');
  waitpid(container, nullptr, 0);
  bool ended = false;
  // Polls for at most 200 * 50 ms, about ten seconds, and stops at the first count of zero.
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = ServersRunning(desk) == 0;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(ended);
  fs::remove_all(dir);
}

}  // namespace
