// The pop-up sender's road over real processes: hotsend in a terminal
// session (headless, keys through the screen's FIFO) with a shell under it,
// a program of the session printing on LPT1, the form sent with F2; the fax
// server with /API takes the job file and sends the fax over casd, and it is
// filed in the user's "Default" folder; hotsend -R unloads.
#include <unistd.h>

#include "server/records/folder_entry.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e::test {
namespace {

class PopUpRoad : public Road {
 public:
  void TearDown() override {
    if (hotsend_ > 0) {
      kill(hotsend_, SIGKILL);
      waitpid(hotsend_, nullptr, 0);
    }
    Road::TearDown();
  }

  void StartHotSend() {
    keys_ = dir_ + "/hotsend.keys";
    dump_ = dir_ + "/hotsend.dump";
    ASSERT_EQ(mkfifo(keys_.c_str(), 0600), 0);
    hotsend_ = ForkHotSend(keys_, dump_, "5");
    ASSERT_GT(hotsend_, 0);
  }
  void Keys(const std::string& script) { std::ofstream(keys_) << script << "\n"; }
  bool Shows(const std::string& text) {
    return WaitFor([&] { return ReadText(dump_).find(text) != std::string::npos; }, 20);
  }

  pid_t hotsend_ = -1;
  std::string keys_, dump_;
};

TEST_F(PopUpRoad, APrintCapturedInTheSessionIsSentByTheServerAndFiledInDefault) {
  MakeTree(TwoLineTree());
  StartCasd();
  StartServer({"/API"});
  StartHotSend();
  ASSERT_TRUE(Shows("HOTSEND - Velmira 3.01")) << ReadText(dump_);
  Keys("Ctrl+Shift+F");
  ASSERT_TRUE(Shows("Please print the current document.")) << ReadText(dump_);
  Keys("Enter");
  Keys("\"printf 'Dear Bert,\\r\\nthe pop-up road works.\\r\\n' > $RESIDENT_LPT1\" Enter");
  ASSERT_TRUE(Shows("SendFax")) << ReadText(dump_);
  Keys("\"Bert Lind\" Tab Tab \"5551002\" Tab \"From the pop-up\" F2");

  // The server reads the job file, sends the fax and files it.
  const auto entries = [&] { return Records("Folders/00101000.DAT"); };
  ASSERT_TRUE(WaitFor([&] { return entries().size() == 1; }, 60)) << Screen();
  const auto entry = entries()[0];
  EXPECT_EQ(Text(entry, records::kEntrySubject), "From the pop-up");
  EXPECT_EQ(Text(entry, records::kEntryFaxNumber), "5551002");
  EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
  for (const auto& e : std::filesystem::directory_iterator(tree_ + "/FaxOut"))
    EXPECT_NE(e.path().extension(), ".CTL") << "the server took the job file";
  ASSERT_TRUE(WaitFor([&] { return Records("FaxIn/m_receiv.dat").size() == 1; })) << Screen();

  Keys("\"" + Program("hotsend") + " -R\" Enter");
  ASSERT_TRUE(Shows("HOTSEND has been unloaded.")) << ReadText(dump_);
  Keys("\"exit\" Enter");
  ASSERT_TRUE(WaitFor([&] { return waitpid(hotsend_, nullptr, WNOHANG) == hotsend_; }, 10));
  hotsend_ = -1;
  StopServer();
}

}  // namespace
}  // namespace e2e::test
