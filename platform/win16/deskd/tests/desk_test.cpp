// The desk between two real processes: this test process (a window of class
// "DeskTest") and desk_peer, which it drives through its standard input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/win16/atoms.h"
#include "platform/win16/desk.h"
#include "platform/win16/deskd/tests/peer_process.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/user.h"

using namespace win16;
using desk_test::Peer;

namespace {

constexpr UINT kAdd = WM_USER + 1, kNest = WM_USER + 2, kSlow = WM_USER + 3,
               kSlowDestroy = WM_USER + 4, kReplyEarly = WM_USER + 5;
bool g_send_returned = false;  // set once the test's SendMessage has come back
int g_adds_after_return = 0;   // kAdd served after that

std::string g_dir;
std::vector<MSG> g_posted;  // WM_USER + 11 as it reached the test window

LRESULT TestProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kAdd) {
    if (g_send_returned) ++g_adds_after_return;
    return wparam + lparam;
  }
  if (message == WM_USER + 11) g_posted.push_back(MSG{hwnd, message, wparam, lparam, 0, {}});
  if (message == kNest) {
    if (wparam == 0) return 1000;
    return SendMessage(static_cast<HWND>(lparam), kNest, wparam - 1, hwnd) + 1;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

class DeskTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/desk_test.XXXXXX";
    g_dir = mkdtemp(tmpl);
    setenv("WIN16_DESK", (g_dir + "/desk.sock").c_str(), 1);
    setenv("WIN16_DESK_PROGRAM", (std::string(VELMIRA_BIN) + "/win16desk").c_str(), 1);
    WNDCLASS wc;
    wc.lpfnWndProc = TestProc;
    wc.lpszClassName = "DeskTest";
    RegisterClass(&wc);
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    std::filesystem::remove_all(g_dir, ec);
  }
  void SetUp() override {
    ASSERT_TRUE(DeskConnected());
    self_ = CreateWindow("DeskTest", "tester", 0, 0, 0, 50, 50, 0, 0, 0, nullptr);
    ASSERT_NE(self_, 0);
  }
  void TearDown() override { DestroyWindow(self_); }

  HWND self_ = 0;
};

TEST_F(DeskTest, WindowsAreFoundAndOwnedAcrossProcesses) {
  Peer peer;
  EXPECT_EQ(FindWindow("DeskPeer", nullptr), peer.hwnd());
  EXPECT_EQ(FindWindow("deskpeer", "PEER"), peer.hwnd());  // without regard to case
  EXPECT_EQ(FindWindow("DeskPeer", "other"), 0);
  EXPECT_EQ(peer.Ask("find DeskTest tester"), std::to_string(self_));
  EXPECT_TRUE(IsWindow(peer.hwnd()));
  EXPECT_EQ(peer.Ask("iswindow " + std::to_string(self_)), "1");
  std::vector<HWND> all;
  EXPECT_TRUE(EnumWindows(
      [](HWND hwnd, LPARAM to) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(to)->push_back(hwnd);
        return 1;
      },
      reinterpret_cast<LPARAM>(&all)));
  EXPECT_EQ(all, (std::vector<HWND>{peer.hwnd(), self_}));  // newest first

  // Each window belongs to its own process's task, the same seen from both.
  const HTASK peer_task = GetWindowTask(peer.hwnd());
  EXPECT_NE(peer_task, 0);
  EXPECT_NE(peer_task, GetCurrentTask());
  EXPECT_EQ(peer.Ask("hwnd"), std::to_string(peer.hwnd()) + " " + std::to_string(peer_task));
  EXPECT_EQ(peer.Ask("task " + std::to_string(self_)), std::to_string(GetCurrentTask()));

  // A title set in one process is what FindWindow sees in the other.
  SetWindowText(self_, "renamed");
  EXPECT_EQ(peer.Ask("find DeskTest renamed"), std::to_string(self_));
  // Text crosses with WM_SETTEXT and WM_GETTEXT.
  EXPECT_EQ(peer.Ask("gettext " + std::to_string(self_)), "renamed");
  char text[32];
  EXPECT_EQ(SendMessage(peer.hwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("set from afar")), 1);
  EXPECT_EQ(GetWindowText(peer.hwnd(), text, sizeof text), 13);
  EXPECT_STREQ(text, "set from afar");
  EXPECT_EQ(GetWindowText(peer.hwnd(), text, 4), 3);  // cut to the caller's buffer
  EXPECT_STREQ(text, "set");
}

TEST_F(DeskTest, SentMessagesCrossBothWaysAndNest) {
  Peer peer;
  const std::string me = std::to_string(self_);
  struct Case {
    const char* what;
    bool from_peer;  // the peer sends to us (else we send to the peer)
    UINT message;
    WPARAM wparam;
    LPARAM lparam;
    LRESULT expected;
  };
  const Case cases[] = {
      {"values to the peer", false, kAdd, 40, 2, 42},
      {"values from the peer", true, kAdd, 7, -10, -3},
      {"a long lParam", false, kAdd, 1, 0x7FFFFFFF, 0x80000000LL},
      {"nested once", false, kNest, 1, self_, 1001},
      {"nested three deep", false, kNest, 3, self_, 1003},
      {"nested three deep from the peer", true, kNest, 3, peer.hwnd(), 1003},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.from_peer) {
      EXPECT_EQ(peer.Ask("send " + me + " " + std::to_string(c.message) + " " +
                         std::to_string(c.wparam) + " " + std::to_string(c.lparam)),
                std::to_string(c.expected) + " ok");
    } else {
      EXPECT_EQ(SendMessage(peer.hwnd(), c.message, c.wparam, c.lparam), c.expected);
      EXPECT_FALSE(LastSendFailed());
    }
  }
  DeskStats stats;
  ASSERT_TRUE(GetDeskStats(&stats));
  EXPECT_EQ(stats.calls, 0u);

  // WM_COPYDATA carries the bytes.
  const char bytes[] = "abc\0def";
  COPYDATASTRUCT cds{100, 7, bytes};
  EXPECT_EQ(SendMessage(peer.hwnd(), WM_COPYDATA, self_, reinterpret_cast<LPARAM>(&cds)), 107);
  EXPECT_EQ(peer.Ask("copied"), std::string("abc\0def", 7));
}

TEST_F(DeskTest, PostedMessagesArriveInOrderAndBroadcastReachesEveryProcess) {
  Peer peer;
  // The peer's commands come by another road (a pipe), so a sent message
  // marks the point by which the posts are in its queue: the desk passes one
  // sender's messages on in their order.
  const auto sync = [&] { SendMessage(peer.hwnd(), WM_NULL, 0, 0); };
  for (WPARAM i = 1; i <= 3; ++i) EXPECT_TRUE(PostMessage(peer.hwnd(), WM_USER + 10, i, -i));
  sync();
  EXPECT_EQ(peer.Ask("posts"), "1034 1 -1;1034 2 -2;1034 3 -3");

  // The peer posts to us; our loop dispatches it.
  g_posted.clear();
  EXPECT_EQ(peer.Ask("post " + std::to_string(self_) + " 1035 9 99"), "1");
  for (int i = 0; i < 1000 && g_posted.empty(); ++i) {
    desk_test::Pump();
    if (g_posted.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].wParam, 9);
  EXPECT_EQ(g_posted[0].lParam, 99);

  EXPECT_TRUE(PostMessage(HWND_BROADCAST, WM_USER + 12, 5, 6));
  sync();
  EXPECT_EQ(peer.Ask("posts"), "1036 5 6");
  // Requests too large for a packet are refused without harm to the link.
  const std::string huge(200000, 'x');
  EXPECT_EQ(RegisterWindowMessage(huge.c_str()), 0);
  EXPECT_EQ(FindWindow(huge.c_str(), nullptr), 0);
  EXPECT_EQ(SendMessage(peer.hwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(huge.c_str())), 0);
  EXPECT_TRUE(LastSendFailed());
  const HWND long_title = CreateWindow("DeskTest", huge.c_str(), 0, 0, 0, 5, 5, 0, 0, 0, nullptr);
  EXPECT_NE(long_title, 0);
  DestroyWindow(long_title);
  EXPECT_GE(RegisterWindowMessage("AfterTheHugeOnes"), 0xC000);
  // A handle that names no window of any process is refused.
  EXPECT_FALSE(PostMessage(0xEEEE, WM_USER + 10, 0, 0));
  EXPECT_EQ(SendMessage(0xEEEE, kAdd, 1, 1), 0);
  EXPECT_TRUE(LastSendFailed());
}

TEST_F(DeskTest, ARasterisingPartnerFillsABroadcastBlockAndHearsTheProgress) {
  // The cover page editor's handshake: a shareable block's handle broadcast
  // with a registered message to every top-level window; the partner fills
  // the block within its window procedure and names its window in it.
  Peer partner("partner");
  Peer bystander("bystander");
  const UINT vmcp = RegisterWindowMessage("VMCP");
  const HGLOBAL request = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, 9252);
  ASSERT_NE(request, 0);
  SendMessage(HWND_BROADCAST, vmcp, request, 0);
  const auto* block = static_cast<const uint8_t*>(GlobalLock(request));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(block), "C:\\VELMIRA\\COVER\\STD.VCP");
  // Both peers answered the broadcast; the last one to fill it names itself.
  const HWND named = static_cast<HWND>(block[520] | (block[521] << 8));
  EXPECT_TRUE(named == partner.hwnd() || named == bystander.hwnd()) << named;
  EXPECT_EQ(SendMessage(named, vmcp, 1, 0), 0);
  EXPECT_FALSE(LastSendFailed());
  EXPECT_EQ(SendMessage(named, vmcp, 2, 0), 0);
  GlobalUnlock(request);
  EXPECT_EQ(GlobalFree(request), 0);
  Peer& filler = named == partner.hwnd() ? partner : bystander;
  EXPECT_EQ(filler.Ask("posts"), "filled;vmcp 1;vmcp 2");
}

TEST_F(DeskTest, RegisteredMessagesAndAtomsAreTheSameInEveryProcess) {
  Peer peer;
  const UINT mine = RegisterWindowMessage("KXGETUSER");
  EXPECT_GE(mine, 0xC000);
  EXPECT_EQ(peer.Ask("reg kxgetuser"), std::to_string(mine));
  const UINT theirs = static_cast<UINT>(std::stoi(peer.Ask("reg VMCP")));
  EXPECT_EQ(RegisterWindowMessage("VMCP"), theirs);
  EXPECT_NE(theirs, mine);
  EXPECT_EQ(RegisterClipboardFormat("VMCP"), theirs);  // one table of names

  // An atom one process adds, the other reads and deletes (as a posted
  // file name is handed over).
  const ATOM atom = GlobalAddAtom("S001a001.005");
  ASSERT_GE(atom, 0xC000);
  EXPECT_EQ(peer.Ask("atomfind s001A001.005"), std::to_string(atom));
  EXPECT_EQ(peer.Ask("atomname " + std::to_string(atom)), "S001a001.005");
  EXPECT_EQ(peer.Ask("atomdel " + std::to_string(atom)), "0");
  char name[32];
  EXPECT_EQ(GlobalGetAtomName(atom, name, sizeof name), 0u);
  EXPECT_EQ(GlobalFindAtom("S001a001.005"), 0);
  // Counted across processes: two adds need two deletes.
  const ATOM user = GlobalAddAtom("JONES");
  EXPECT_EQ(peer.Ask("atomadd jones"), std::to_string(user));
  EXPECT_EQ(GlobalDeleteAtom(user), 0);
  EXPECT_EQ(peer.Ask("atomname " + std::to_string(user)), "JONES");
  EXPECT_EQ(peer.Ask("atomdel " + std::to_string(user)), "0");
  EXPECT_EQ(GlobalDeleteAtom(user), user);  // gone now
  // Integer atoms stay numbers.
  EXPECT_EQ(peer.Ask("atomadd #123"), "123");
}

TEST_F(DeskTest, ShareableMemoryIsTheSameBlockInEveryProcess) {
  Peer peer;
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 9252);
  ASSERT_NE(h, 0);
  char* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GlobalSize(h), 9252u);
  EXPECT_EQ(GlobalHandle(p), h);
  std::strcpy(p, "C:\\VELMIRA\\COVER.VCP");
  EXPECT_EQ(peer.Ask("read " + std::to_string(h)), "C:\\VELMIRA\\COVER.VCP");
  // The peer writes while we hold the block locked: we see its bytes.
  EXPECT_EQ(peer.Ask("write " + std::to_string(h) + " filled by the partner"), "1");
  EXPECT_STREQ(p, "filled by the partner");
  EXPECT_EQ(p[9251], 0);
  GlobalUnlock(h);

  // A block the peer makes, we read; it lives while either process holds it.
  const auto theirs = static_cast<HGLOBAL>(std::stoi(peer.Ask("alloc from the peer")));
  ASSERT_NE(theirs, 0);
  const char* q = static_cast<const char*>(GlobalLock(theirs));
  ASSERT_NE(q, nullptr);
  EXPECT_STREQ(q, "from the peer");
  EXPECT_EQ(peer.Ask("free " + std::to_string(theirs)), "0");
  EXPECT_STREQ(q, "from the peer");  // still ours while we keep it locked
  DeskStats stats;
  ASSERT_TRUE(GetDeskStats(&stats));
  const uint32_t blocks = stats.blocks;
  GlobalUnlock(theirs);  // our last hold: the block goes
  ASSERT_TRUE(GetDeskStats(&stats));
  EXPECT_EQ(stats.blocks, blocks - 1);
  EXPECT_EQ(GlobalLock(theirs), nullptr);

  // A grown block keeps its bytes; freed, its handle fails everywhere.
  ASSERT_EQ(GlobalReAlloc(h, 20000, GMEM_MOVEABLE), h);
  EXPECT_EQ(peer.Ask("read " + std::to_string(h)), "filled by the partner");
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(peer.Ask("read " + std::to_string(h)), "-");
  EXPECT_EQ(GlobalFree(h), h);
  // Blocks that are not shareable stay in their process.
  const HGLOBAL local = GlobalAlloc(GMEM_MOVEABLE, 16);
  EXPECT_EQ(peer.Ask("read " + std::to_string(local)), "-");
  GlobalFree(local);
}

TEST_F(DeskTest, APromisedFormatIsRenderedByItsOwnerWhenFirstAskedFor) {
  Peer peer;
  EXPECT_EQ(peer.Ask("clippromise rendered late"), "1");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(peer.Ask("renders"), "0");
  ASSERT_TRUE(OpenClipboard(self_));
  EXPECT_EQ(EnumClipboardFormats(0), CF_TEXT);
  EXPECT_EQ(EnumClipboardFormats(CF_TEXT), 0u);
  EXPECT_EQ(CountClipboardFormats(), 1);
  EXPECT_NE(GetClipboardOwner(), 0);
  EXPECT_NE(GetClipboardOwner(), self_);
  for (int i = 0; i < 2; ++i) {
    const HGLOBAL h = GetClipboardData(CF_TEXT);
    ASSERT_NE(h, 0);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "rendered late");
    GlobalUnlock(h);
  }
  EXPECT_EQ(peer.Ask("renders"), "1");
  // Emptying tells the owner its data is gone; we own what comes next.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(peer.Ask("posts"), "destroyclipboard");
  EXPECT_EQ(GetClipboardOwner(), self_);
  CloseClipboard();
  // A promise whose process ended is dropped.
  EXPECT_EQ(peer.Ask("clippromise never"), "1");
  peer.Kill();
  bool gone = false;
  for (int i = 0; i < 600 && !gone; ++i) {
    gone = !IsClipboardFormatAvailable(CF_TEXT);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(gone);
  EXPECT_EQ(GetClipboardOwner(), 0);
}

TEST_F(DeskTest, ClipboardTextCrossesAndOneProcessAtATimeHasItOpen) {
  Peer peer;
  EXPECT_EQ(peer.Ask("clipset text from the peer"), "1");
  ASSERT_TRUE(OpenClipboard(self_));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  const HGLOBAL h = GetClipboardData(CF_TEXT);
  ASSERT_NE(h, 0);
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(h)), "text from the peer");
  GlobalUnlock(h);
  EXPECT_EQ(peer.Ask("clipopen"), "0");  // we have it open
  EXPECT_EQ(GlobalFree(h), h);           // the clipboard's block is not ours to free

  // Our text replaces it; the peer reads ours.
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  const HGLOBAL mine = GlobalAlloc(GMEM_MOVEABLE, 6);
  std::memcpy(GlobalLock(mine), "hello", 6);
  GlobalUnlock(mine);
  EXPECT_NE(SetClipboardData(CF_TEXT, mine), 0);
  const UINT velmira = RegisterClipboardFormat("Velmira");
  const HGLOBAL shared = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 6);
  std::memcpy(GlobalLock(shared), "@From", 6);
  GlobalUnlock(shared);
  EXPECT_EQ(SetClipboardData(velmira, shared), shared);
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(peer.Ask("clipget"), "hello");
  EXPECT_EQ(peer.Ask("clipopen"), "1");
  EXPECT_FALSE(OpenClipboard(self_));
  // A process that ends with the clipboard open lets it go.
  peer.Kill();
  bool opened = false;
  for (int i = 0; i < 600 && !opened; ++i) {
    opened = OpenClipboard(self_);
    if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(opened);
  EXPECT_TRUE(IsClipboardFormatAvailable(velmira));
  DeskStats stats;
  ASSERT_TRUE(GetDeskStats(&stats));
  EXPECT_EQ(stats.blocks, 2u);  // the two formats' blocks, the clipboard's alone
  EmptyClipboard();
  CloseClipboard();
  ASSERT_TRUE(GetDeskStats(&stats));
  EXPECT_EQ(stats.blocks, 0u);
}

TEST_F(DeskTest, AProcessKilledMidCallGivesAFailedAnswerAndTheDeskGoesOn) {
  auto peer = std::make_unique<Peer>();
  const HWND gone = peer->hwnd();
  const HGLOBAL block = static_cast<HGLOBAL>(std::stoi(peer->Ask("alloc kept by the peer")));
  DeskStats before;
  ASSERT_TRUE(GetDeskStats(&before));
  std::thread killer([&] {
    if (peer->Line() == "busy") peer->Kill();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendMessage(gone, kSlow, 0, 0), 0);
  EXPECT_TRUE(LastSendFailed());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  killer.join();
  // Its window and memory went with it.
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(GlobalLock(block), nullptr);
  DeskStats after;
  ASSERT_TRUE(GetDeskStats(&after));
  EXPECT_EQ(after.clients, before.clients - 1);
  EXPECT_EQ(after.windows, before.windows - 1);
  EXPECT_EQ(after.blocks, before.blocks - 1);
  EXPECT_EQ(after.calls, 0u);

  // A process killed while it waits for us, nested, leaves no call behind.
  Peer next("next");
  EXPECT_EQ(SendMessage(next.hwnd(), kNest, 3, self_), 1003);
  EXPECT_EQ(next.Ask("send " + std::to_string(self_) + " " + std::to_string(kAdd) + " 2 3"),
            "5 ok");
  peer.reset();
}

TEST_F(DeskTest, AMessageToAWindowDestroyedOnItsWayAnswersAsFailed) {
  // The busy peer destroys its second window while a third process's message
  // to that window waits in its queue.
  Peer busy("busy");
  Peer third("third");
  const auto second = static_cast<HWND>(std::stoi(busy.Ask("newwindow")));
  ASSERT_NE(second, 0);
  std::string answer;
  std::thread sender([&] {
    if (busy.Line() != "busy") return;
    answer = third.Ask("send " + std::to_string(second) + " " + std::to_string(kAdd) + " 1 1");
  });
  // The third's call reaches the busy peer within the 300 ms it waits.
  EXPECT_EQ(SendMessage(busy.hwnd(), kSlowDestroy, 300, second), 1);
  sender.join();
  EXPECT_EQ(answer, "0 failed");
  EXPECT_FALSE(IsWindow(second));
}

std::vector<MSG> g_hooked;  // messages of other windows our message hook saw
HWND g_hooked_window = 0;

LRESULT RecordingHook(int16_t code, WPARAM, LPARAM lparam) {
  const auto* msg = reinterpret_cast<const MSG*>(lparam);
  if (code >= 0 && msg != nullptr && msg->hwnd == g_hooked_window) g_hooked.push_back(*msg);
  return 0;
}

TEST_F(DeskTest, ASystemWideMessageHookSeesWhatOtherProcessesRetrieve) {
  Peer peer;
  g_hooked.clear();
  g_hooked_window = peer.hwnd();
  SetWindowsHook(WH_GETMESSAGE, RecordingHook);
  // A message the peer retrieves reaches our hook as a copy.
  EXPECT_TRUE(PostMessage(peer.hwnd(), WM_USER + 10, 7, 0x00010206));
  for (int i = 0; i < 1000 && g_hooked.empty(); ++i) {
    desk_test::Pump();
    if (g_hooked.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(g_hooked.size(), 1u);
  EXPECT_EQ(g_hooked[0].message, WM_USER + 10);
  EXPECT_EQ(g_hooked[0].wParam, 7);
  EXPECT_EQ(g_hooked[0].lParam, 0x00010206);

  // Unhooked, copies stop.
  ASSERT_TRUE(UnhookWindowsHook(WH_GETMESSAGE, RecordingHook));
  EXPECT_TRUE(PostMessage(peer.hwnd(), WM_USER + 10, 8, 0));
  SendMessage(peer.hwnd(), WM_NULL, 0, 0);
  EXPECT_EQ(peer.Ask("posts"), "1034 7 66054;1034 8 0");
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  desk_test::Pump();
  EXPECT_EQ(g_hooked.size(), 1u);
}

TEST_F(DeskTest, ReplyMessageLetsTheSenderGoOnBeforeTheProcedureEnds) {
  Peer peer;
  EXPECT_FALSE(InSendMessage());
  EXPECT_FALSE(ReplyMessage(1));  // nothing to answer
  g_send_returned = false;
  g_adds_after_return = 0;
  // The peer answers 77 at once, then sends to us: we are no longer waiting,
  // so its message is served by our loop afterwards, not inside our send.
  EXPECT_EQ(SendMessage(peer.hwnd(), kReplyEarly, 0, self_), 77);
  EXPECT_FALSE(LastSendFailed());
  g_send_returned = true;
  EXPECT_EQ(peer.Line(/*pump=*/true), "after in replied 3 out");
  EXPECT_EQ(g_adds_after_return, 1);
}

TEST(DeskAlone, WithoutADeskAProcessKeepsItsOwnTables) {
  // No WIN16_DESK here (this test runs in a process of its own under ctest,
  // and the suite above sets it only for itself when run in one process).
  if (std::getenv("WIN16_DESK") != nullptr) GTEST_SKIP() << "a desk is configured";
  EXPECT_FALSE(DeskConnected());
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 8);
  EXPECT_LT(h & 0x0FFF, 0xE00);
  GlobalFree(h);
  WNDCLASS wc;
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = "Alone";
  RegisterClass(&wc);
  const HWND w = CreateWindow("Alone", "only", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
  EXPECT_EQ(FindWindow("alone", "ONLY"), w);
  EXPECT_EQ(GetWindowTask(w), GetCurrentTask());
  ASSERT_TRUE(OpenClipboard(w));
  const HGLOBAL text = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(text), "hi", 3);
  GlobalUnlock(text);
  EXPECT_EQ(SetClipboardData(CF_TEXT, text), text);
  EXPECT_EQ(GetClipboardData(CF_TEXT), text);
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_TRUE(CloseClipboard());
  DestroyWindow(w);
}

}  // namespace
