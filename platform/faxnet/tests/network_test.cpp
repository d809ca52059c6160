// The network directory: numbers, registration, calls, delivery.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/faxnet/network.h"
#include "platform/faxnet/tests/tool_helpers.h"
#include "platform/faxnet/text_pages.h"

namespace {

using namespace faxnet;
using namespace faxnet_test;

TEST(DialStrings, NumberIsTheDialledDigitsAndTheCodesFollow) {
  const struct {
    const char* dial;
    const char* number;
    const char* codes;
  } cases[] = {
      {"555 1002", "5551002", ""},
      {"9,(555)-1002", "95551002", ""},
      {"5551002#12", "5551002", "#12"},
      {"5551002#12%C05", "5551002", "#12%C05"},
      {"5551002%C5", "5551002", "%C5"},
      {"*31#", "*31", "#"},
      {"#12", "", "#12"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const DialString d = SplitDialString(c.dial);
    EXPECT_EQ(d.number, c.number) << c.dial;
    EXPECT_EQ(d.codes, c.codes) << c.dial;
  }
  EXPECT_EQ(ConnectSeconds(1, 9600), 24);
  EXPECT_EQ(ConnectSeconds(3, 14400), 48);
  EXPECT_EQ(ConnectSeconds(1, 0), 24);
}

class Network : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir("faxnet-net");
    setenv("FAXNET_DIR", dir_.c_str(), 1);
    a_ = {"5551001", "+1 555 1001", 9600, getpid()};
    b_ = {"5551002", "+1 555 1002", 14400, getpid()};
    ASSERT_TRUE(RegisterLine(a_, nullptr));
    ASSERT_TRUE(RegisterLine(b_, nullptr));
  }
  void TearDown() override {
    unsetenv("FAXNET_DIR");
    RemoveTree(dir_);
  }
  void Config(const std::string& text) { std::ofstream(dir_ + "/faxnet.cfg") << text; }
  std::vector<Bytes> Pages(const char* text) {
    std::vector<Bytes> out;
    for (const Bitmap& p : RenderText(text, true)) out.push_back(EncodePcx(p));
    return out;
  }
  std::string dir_;
  LineInfo a_, b_;
};

TEST_F(Network, AFaxToARegisteredNumberArrivesWhole) {
  std::unique_ptr<Call> call;
  ASSERT_EQ(Call::Dial(a_, "555-1002#12%C05", 0, call), DialResult::kConnected);
  EXPECT_EQ(call->RemoteId(), "+1 555 1002");
  EXPECT_EQ(call->Speed(), 9600);
  EXPECT_EQ(call->FailAfter(), -1);
  call->Progress(1, 2);
  Incoming in;
  ASSERT_TRUE(IncomingCall("5551002", in));
  EXPECT_EQ(in.remote_id, "+1 555 1001");
  EXPECT_EQ(in.pages_done, 1);
  EXPECT_EQ(in.pages_total, 2);
  // While the call is up the number is busy for anyone else.
  std::unique_ptr<Call> other;
  EXPECT_EQ(Call::Dial(a_, "5551002", 0, other), DialResult::kBusy);

  ASSERT_TRUE(call->Deliver(Pages("one\ftwo"), 0, 48));
  call.reset();
  EXPECT_FALSE(IncomingCall("5551002", in));
  const std::vector<Arrival> got = PendingArrivals("5551002");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].remote_id, "+1 555 1001");
  EXPECT_EQ(got[0].number_data, "555-1002#12%C05");
  EXPECT_EQ(got[0].caller_number, "5551001");
  EXPECT_EQ(got[0].pages, 2);
  EXPECT_EQ(got[0].connect_seconds, 48);
  EXPECT_EQ(got[0].status, 0);
  EXPECT_EQ(RunTool("identify -format '%m\\n' '" + got[0].dcx_path + "'"), "DCX\nDCX\n");
  RemoveArrival(got[0]);
  EXPECT_TRUE(PendingArrivals("5551002").empty());
}

TEST_F(Network, ConfiguredAndUnknownNumbers) {
  Config("; test numbers\n5551002 busy\n555 1003 noanswer\n5551004 fail 1\n5559000 answer \"OUTSIDE 1\"\n");
  b_.number = "5551004";
  ASSERT_TRUE(RegisterLine(b_, nullptr));
  const struct {
    const char* dial;
    DialResult result;
  } cases[] = {
      {"5551002", DialResult::kBusy},       // registered, but configured busy
      {"5551003", DialResult::kNoAnswer},   // configured
      {"5557777", DialResult::kNoAnswer},   // nobody registered there
      {"5551004", DialResult::kConnected},  // fails later
      {"5559000", DialResult::kConnected},  // a machine outside the network
      {"#12", DialResult::kNoAnswer},       // no number at all
  };
  for (const auto& c : cases) {
    std::unique_ptr<Call> call;
    EXPECT_EQ(Call::Dial(a_, c.dial, 0, call), c.result) << c.dial;
    EXPECT_EQ(call != nullptr, c.result == DialResult::kConnected) << c.dial;
  }
  std::unique_ptr<Call> call;
  ASSERT_EQ(Call::Dial(a_, "5551004", 0, call), DialResult::kConnected);
  EXPECT_EQ(call->FailAfter(), 1);
  ASSERT_EQ(Call::Dial(a_, "5559000", 0, call), DialResult::kConnected);
  EXPECT_EQ(call->RemoteId(), "OUTSIDE 1");
}

TEST_F(Network, ALineWhoseProcessIsGoneDoesNotAnswer) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  LineInfo dead{"5551005", "DEAD", 9600, child};
  ASSERT_TRUE(RegisterLine(dead, nullptr));
  LineInfo found;
  EXPECT_FALSE(FindLine("5551005", found));
  std::unique_ptr<Call> call;
  EXPECT_EQ(Call::Dial(a_, "5551005", 0, call), DialResult::kNoAnswer);
  // A live process may take the number over.
  dead.pid = getpid();
  EXPECT_TRUE(RegisterLine(dead, nullptr));
  // A number held by another live process is refused.
  LineInfo intruder{"5551002", "X", 9600, getppid()};
  std::string error;
  EXPECT_FALSE(RegisterLine(intruder, &error));
  EXPECT_NE(error.find("5551002"), std::string::npos);
}

TEST_F(Network, HalfWrittenDeliveriesAndStaleCallsAreNotSeen) {
  const std::string inbox = dir_ + "/inbox/5551002/";
  std::ofstream(inbox + "x.dcx") << "DCX without description";
  std::ofstream(inbox + ".y.fax.123.0.tmp") << "pages=1\n";
  std::ofstream(inbox + "z.fax") << "pages=1\n";  // its DCX is missing
  EXPECT_TRUE(PendingArrivals("5551002").empty());
  std::ofstream(dir_ + "/lines/5551002.call") << "remote_id=GONE\n";
  Incoming in;
  EXPECT_FALSE(IncomingCall("5551002", in));
}

}  // namespace
