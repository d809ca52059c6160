// Received faxes reach their users, and job files become faxes, through the
// real programs: casd on a telephone network of the test's own, velmirag
// headless, the tree tool and velmira-fax.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "platform/faxnet/network.h"
#include "platform/faxnet/pcx.h"
#include "platform/faxnet/text_pages.h"
#include "server/records/document_record.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "server/records/routing_records.h"
#include "tests/e2e/e2e_fixture.h"
#include "tests/e2e/outside_fax.h"

namespace e2e::test {
namespace {

// Users Anna (1) and Bert (2); two lines that call each other; line 2's
// received faxes go to line_two's routing.
std::string RoutingTree(const std::string& server_keys, const std::string& line_two,
                        const std::string& tables = "") {
  return "user Anna\n  name \"Anna Berg\"\n  number 1\n"
         "user Bert\n  name \"Bert Lind\"\n  number 2\n  routing_id 22\n"
         "server 1\n  lines 2\n  delay 0\n" +
         server_keys +
         "  line 1\n    mplx 203\n    lx_type both\n"
         "  line 2\n    mplx 204\n    lx_type both\n" +
         line_two + tables;
}

class RoutingRoad : public Road {
 public:
  std::vector<std::string> Subjects(const std::string& folder) const {
    std::vector<std::string> subjects;
    for (const auto& entry : Records("Folders/" + folder + ".DAT")) subjects.push_back(Text(entry, records::kEntrySubject));
    return subjects;
  }
  std::vector<std::vector<uint8_t>> RemoteIds() const {
    return ReadRecords(e2e::DosPath(tree_ + "/FaxIn/Inbound/RCSI.DAT"), records::kRemoteCsiLength);
  }
  bool InFaxIn(const std::string& name) const { return std::filesystem::exists(tree_ + "/FaxIn/" + name); }
};

using Texts = std::vector<std::string>;

TEST_F(RoutingRoad, TheLineRoutesAReceivedFaxIntoItsUsersIncomingFolder) {
  MakeTree(RoutingTree("  device cas\n", "    ruser Bert\n"));
  StartCasd();
  WriteText(dir_ + "/letter.txt", "For Bert.\r\n");
  Send("Anna", "5551002", dir_ + "/letter.txt", "--subject Hello");
  StartServer();
  // Filed first, then its pages leave FaxIn\.
  ASSERT_TRUE(WaitFor([&] { return Subjects("00202000").size() == 1 && !InFaxIn("A0001001.DCX"); })) << Screen();
  EXPECT_EQ(Subjects("00202000"), Texts{"Routed by Line"});
  const auto entry = Records("Folders/00202000.DAT")[0];
  EXPECT_EQ(Text(entry, records::kEntryRemoteId), "+1 555 1001");
  EXPECT_EQ(Text(entry, records::kEntryDocument), "A0001001.DCX");
  EXPECT_EQ(Int(entry, records::kEntryPages), 1);
  EXPECT_TRUE(std::filesystem::exists(tree_ + "/Docs/A0001001.DCX"));
  EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty());
  ASSERT_TRUE(WaitFor([&] { return Subjects("00101000").size() == 1; })) << Screen();
  StopServer();
  EXPECT_EQ(server_.exit_code, 0);
}

TEST_F(RoutingRoad, AKnownCsiWithAnUnknownSubAddressIsDeliveredAndKeptUnrouted) {
  // The sub-address travels in the number data of a Faxination device.
  // Line 2 only answers here: a line that sends as well could take a fax
  // to its own number and burn its tries on the busy line.
  std::string tree = RoutingTree("  device faxination\n  options both\n  retries 20\n", "",
                                 "csi \"+1 555 1001\"\n  route_user Anna\n");
  const std::string both_two = "  line 2\n    mplx 204\n    lx_type both\n";
  tree.replace(tree.find(both_two), both_two.size(), "  line 2\n    mplx 204\n    lx_type receive\n");
  MakeTree(tree);
  StartCasd();
  WriteText(dir_ + "/letter.txt", "For someone.\r\n");
  Send("Anna", "5551002#99", dir_ + "/letter.txt");
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Subjects("00102000").size() == 1 && Records("FaxIn/m_receiv.dat").size() == 1; }))
      << Screen();
  EXPECT_EQ(Subjects("00102000"), Texts{"Routed by CSI"});
  EXPECT_TRUE(InFaxIn("A0001001.DCX"));
  ASSERT_EQ(RemoteIds().size(), 1u);
  EXPECT_EQ(Text(RemoteIds()[0], records::kRcsiRemoteId), "+1 555 1001");

  // The sub-address 22 is Bert's routing id. Sent once the first fax is
  // filed on the sending side.
  ASSERT_TRUE(WaitFor([&] { return Subjects("00101000").size() == 1; })) << Screen();
  Send("Anna", "5551002#22", dir_ + "/letter.txt");
  ASSERT_TRUE(WaitFor([&] { return Subjects("00202000").size() == 1; }))
      << Screen() << ReadText(dir_ + "/cas.log") << ReadText(dir_ + "/casd.log");
  EXPECT_EQ(Subjects("00202000"), Texts{"Routed by DID/DTMF/T30"});
  EXPECT_EQ(Subjects("00102000"), (Texts{"Routed by CSI", "Routed by CSI"}));
  EXPECT_EQ(Records("FaxIn/m_receiv.dat").size(), 1u);
  EXPECT_EQ(RemoteIds().size(), 1u);
  StopServer();
}

TEST_F(RoutingRoad, AGroupOfThreeGetsThreeCopies) {
  MakeTree("user Carl\n  number 3\n" +
           RoutingTree("  device cas\n", "    rgroup Team\n", "group Team\n  member Anna\n  member Bert\n  member Carl\n"));
  StartCasd();
  WriteText(dir_ + "/letter.txt", "For the team.\r\n");
  Send("Anna", "5551002", dir_ + "/letter.txt");
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return !InFaxIn("A0001001.DCX") && Subjects("00302000").size() == 1; })) << Screen();
  for (const char* folder : {"00102000", "00202000", "00302000"}) EXPECT_EQ(Subjects(folder), Texts{"Routed by Line"});
  const auto documents = Records("Docs/docs.dat");
  const auto received = std::find_if(documents.begin(), documents.end(), [](const std::vector<uint8_t>& r) {
    return Text(r, records::kDocName) == "A0001001.DCX";
  });
  ASSERT_NE(received, documents.end());
  EXPECT_EQ(Int(*received, records::kDocUseCount), 3);
  EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty());
  StopServer();
}

// A receiving server ended at each point of a received fax's filing: after
// its restart the fax is filed exactly once, for every user the line routes
// it to, or once as unrouted, and the driver lets go of it only then.
TEST_F(RoutingRoad, AReceivingServerKilledWhileFilingFilesTheFaxOnceAfterItsRestart) {
  const struct {
    const char* point;
    bool routed;
  } cases[] = {
      {"receive-taken", true},   {"receive-copied", true}, {"receive-foldered", true},
      {"receive-filed", true},   {"receive-taken", false}, {"receive-filed", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.routed ? " routed" : " unrouted"));
    // Line 2 only answers; its faxes go to the team (or nowhere), with history.
    std::string tree = RoutingTree("  device cas\n", c.routed ? "    rgroup Team\n" : "",
                                   "group Team\n  member Anna\n  member Bert\n");
    const std::string both_two = "  line 2\n    mplx 204\n    lx_type both\n";
    tree.replace(tree.find(both_two), both_two.size(),
                 "  line 2\n    mplx 204\n    lx_type receive\n    outgoing 8\n    incoming 8\n");
    MakeTree(tree);
    StartCasd();
    WriteText(dir_ + "/letter.txt", "For the team.\r\n");
    Send("Anna", "5551002", dir_ + "/letter.txt");
    Set("VELMIRA_KILL_POINT", c.point);
    StartServer();
    ASSERT_TRUE(WaitForEnd(server_, 60)) << Screen();
    EXPECT_EQ(server_.exit_code, 137) << Screen();
    Unset("VELMIRA_KILL_POINT");
    close(fifo_);
    StartServer();
    const auto received = [&] {
      int n = 0;
      for (const auto& r : Records("Folders/history.dat")) n += Text(r, records::kHistStatus) == "Received";
      return n;
    };
    // The driver's receive queue, as casctl lists it.
    const auto drained = [&] {
      const std::string list = Shell("'" + Program("casctl") + "' -m 204 list");
      const size_t from = list.find("receive queue:\n"), to = list.find("log queue:");
      return from != std::string::npos && to == from + 15;
    };
    if (c.routed) {
      ASSERT_TRUE(WaitFor([&] {
        return Subjects("00102000").size() + Subjects("00202000").size() >= 2 && !InFaxIn("A0001001.DCX");
      })) << Screen();
      ASSERT_TRUE(WaitFor([&] { return received() >= 2; })) << Screen();
    } else {
      ASSERT_TRUE(WaitFor([&] { return Records("FaxIn/m_receiv.dat").size() >= 1 && received() >= 1; })) << Screen();
    }
    // A few more polls: nothing is filed twice.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    StopServer();
    if (c.routed) {
      EXPECT_EQ(Subjects("00102000"), Texts{"Routed by Line"});
      EXPECT_EQ(Subjects("00202000"), Texts{"Routed by Line"});
      const auto documents = Records("Docs/docs.dat");
      const auto use = std::find_if(documents.begin(), documents.end(), [](const std::vector<uint8_t>& r) {
        return Text(r, records::kDocName) == "A0001001.DCX";
      });
      ASSERT_NE(use, documents.end());
      EXPECT_EQ(Int(*use, records::kDocUseCount), 2);
      EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty());
      EXPECT_EQ(received(), 2);
    } else {
      EXPECT_EQ(Records("FaxIn/m_receiv.dat").size(), 1u);
      EXPECT_TRUE(InFaxIn("A0001001.DCX"));
      EXPECT_EQ(received(), 1);
    }
    EXPECT_FALSE(InFaxIn("A0002001.DCX"));
    EXPECT_TRUE(drained()) << Shell("'" + Program("casctl") + "' -m 204 list");
    TearDown();
    SetUp();
  }
}

// Faxes received while Docs\ and Folders\ are full: none is filed half,
// none is lost; once there is space again each is delivered once.
TEST_F(RoutingRoad, FaxesReceivedOnAFullDiskAreDeliveredOnceThereIsSpace) {
  MakeTree(RoutingTree("  device cas\n", "    ruser Bert\n    lx_type receive\n"));
  // Docs\ and Folders\ on file systems of their own, filled up; unmounted
  // however the test ends.
  struct Mounts {
    std::vector<std::string> paths;
    ~Mounts() {
      for (const std::string& m : paths) Shell("umount -l '" + m + "'");
    }
  } mounted;
  std::vector<std::string>& mounts = mounted.paths;
  for (const char* folder : {"Docs", "Folders"}) {
    const std::string path = tree_ + "/" + folder, keep = dir_ + "/" + folder + ".kept";
    std::filesystem::rename(path, keep);
    std::filesystem::create_directory(path);
    if (Shell("mount -t tmpfs -o size=1m tmpfs '" + path + "' 2>&1 && echo mounted").find("mounted") ==
        std::string::npos) {
      GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    mounts.push_back(path);
    Shell("cp -a '" + keep + "/.' '" + path + "/'");
    Shell("dd if=/dev/zero of='" + path + "/BALLAST' bs=4k 2>/dev/null");
  }
  StartCasd();
  constexpr int kFaxes = 10;
  for (int n = 0; n < kFaxes; ++n)
    DialFromOutside("5551002", faxnet::RenderText("Fax number " + std::to_string(n) + "\r\n", true));
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Screen().find("Not possible to file received fax") != std::string::npos; }, 30)) << Screen();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_TRUE(Records("Folders/00202000.DAT").empty());
  // Space again: the faxes the driver kept are filed without a restart.
  for (const std::string& m : mounts) std::filesystem::remove(m + "/BALLAST");
  const bool filed = WaitFor([&] { return Records("Folders/00202000.DAT").size() >= kFaxes; }, 60);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  StopServer();
  const auto entries = Records("Folders/00202000.DAT");
  std::set<std::string> names;
  for (const auto& entry : entries) {
    const std::string name = Text(entry, records::kEntryDocument);
    names.insert(name);
    // Each delivered copy is whole: the page the fax machine sent.
    EXPECT_EQ(Shell("identify '" + tree_ + "/Docs/" + name + "' 2>/dev/null | wc -l"), "1\n") << name;
  }
  EXPECT_TRUE(filed) << entries.size() << Screen();
  EXPECT_EQ(entries.size(), static_cast<size_t>(kFaxes)) << Screen();
  EXPECT_EQ(names.size(), static_cast<size_t>(kFaxes));
  // Nothing left behind: FaxIn\ holds no page, Docs\ none without its entry.
  for (const auto& file : std::filesystem::directory_iterator(tree_ + "/FaxIn"))
    EXPECT_NE(file.path().extension(), ".DCX") << file.path();
  for (const auto& file : std::filesystem::directory_iterator(tree_ + "/Docs"))
    if (file.path().extension() == ".DCX") {
      EXPECT_EQ(names.count(file.path().filename().string()), 1u) << file.path();
    }
  EXPECT_TRUE(Records("FaxIn/m_receiv.dat").empty());
}

// The receive counter set back after a delivered fax: the next fax gets a
// name no delivered fax has, and the delivered one stays as it was.
TEST_F(RoutingRoad, AReceiveCounterSetBackNeverOverwritesADeliveredFax) {
  MakeTree(RoutingTree("  device cas\n", "    ruser Bert\n    lx_type receive\n"));
  StartCasd();
  WriteText(dir_ + "/first.txt", "The first fax.\r\n");
  Send("Anna", "5551002", dir_ + "/first.txt");
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Subjects("00202000").size() == 1 && !InFaxIn("A0001001.DCX"); })) << Screen();
  const std::string delivered = ReadText(tree_ + "/Docs/A0001001.DCX");
  ASSERT_FALSE(delivered.empty());
  // Master.nr back to 0, as after 9999.
  WriteText(tree_ + "/GATE1/Master.nr", std::string(4, '\0'));
  WriteText(dir_ + "/second.txt", "The second fax, another page.\r\n");
  Send("Anna", "5551002", dir_ + "/second.txt");
  ASSERT_TRUE(WaitFor([&] { return Subjects("00202000").size() == 2; })) << Screen();
  StopServer();
  EXPECT_EQ(ReadText(tree_ + "/Docs/A0001001.DCX"), delivered);
  const auto entries = Records("Folders/00202000.DAT");
  EXPECT_EQ(Text(entries[0], records::kEntryDocument), "A0001001.DCX");
  const std::string second = Text(entries[1], records::kEntryDocument);
  EXPECT_NE(second, "A0001001.DCX");
  EXPECT_NE(ReadText(tree_ + "/Docs/" + second), delivered);
  for (const auto& d : Records("Docs/docs.dat"))
    if (Text(d, records::kDocName)[0] == 'A') {
      EXPECT_EQ(Int(d, records::kDocUseCount), 1) << Text(d, records::kDocName);
    }
}

TEST_F(RoutingRoad, JobFilesAsThePopUpSenderWritesThemAreSentAndFiled) {
  // Line 2 only receives: both faxes go out on line 1.
  MakeTree(RoutingTree("  device cas\n", "    lx_type receive\n"));
  StartCasd();
  int status = 0;
  const std::string made = Shell("convert -size 1728x600 xc:white -fill black -draw 'rectangle 100,80 1500,200' "
                                 "-monochrome -type bilevel DCX:'" + tree_ + "/FaxOut/PAGES.DCX'",
                                 &status);
  ASSERT_EQ(status, 0) << made;
  WriteText(tree_ + "/FaxOut/NOTE.TXT", "A note from the pop-up sender.\r\n");
  WriteText(tree_ + "/FaxOut/26101557.CTL",
            "TO:Bert Lind|PHONE:5551002 |ORGN:Lind AB\r\nFROM:ANNA|SUBJECT:Pop-up\r\nBDY:NOTE.TXT|TXT:\r\n");
  WriteText(tree_ + "/FaxOut/26101558.CTL",
            "TO:Bert Lind|PHONE:5551002\r\nFROM:anna|SUBJECT:Drawing\r\nBDY:PAGES.DCX|FAX:");
  StartServer({"/API"});
  ASSERT_TRUE(WaitFor([&] { return Subjects("00101000").size() == 2; }, 60)) << Screen();
  std::vector<std::string> subjects = Subjects("00101000");
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (Texts{"Drawing", "Pop-up"}));
  for (const auto& entry : Records("Folders/00101000.DAT")) {
    EXPECT_EQ(Text(entry, records::kEntryFaxNumber), "5551002");
    EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
    EXPECT_EQ(Int(entry, records::kEntryPages), 1);
  }
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/FaxOut/26101557.CTL"));
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/FaxOut/26101558.CTL"));
  ASSERT_TRUE(WaitFor([&] { return Records("FaxIn/m_receiv.dat").size() == 2; })) << Screen();
  StopServer();
  EXPECT_EQ(server_.exit_code, 0);
}

TEST_F(RoutingRoad, AServerKilledDuringTheIntakeLosesNoJobAndQueuesNoneTwice) {
  // Lines that only receive: the queued events stay in event.dat.
  MakeTree("user Anna\n  name \"Anna Berg\"\n  number 1\n"
           "server 1\n  lines 2\n  device cas\n  line 1\n    mplx 203\n    lx_type receive\n"
           "  line 2\n    mplx 204\n    lx_type receive\n");
  StartCasd();
  constexpr int kJobs = 60;
  WriteText(tree_ + "/FaxOut/BODY.TXT", "body\r\n");
  for (int k = 0; k < kJobs; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "J%07d.CTL", k);
    WriteText(tree_ + "/FaxOut/" + name,
              "TO:Carl|PHONE:5551234\r\nFROM:anna|SUBJECT:Job " + std::to_string(k) + "\r\nBDY:BODY.TXT|TXT:\r\n");
  }
  const auto queued = [&] { return Records("INI/event.dat").size(); };
  const auto waiting = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(tree_ + "/FaxOut"))
      if (entry.path().extension() == ".CTL" || entry.path().extension() == ".CTA") return true;
    return false;
  };
  // Killed at three moments of the intake, then left to finish.
  for (const size_t at : {7u, 23u, 41u}) {
    if (fifo_ >= 0) close(fifo_);
    StartServer({"/API"});
    WaitFor([&] { return queued() >= at; }, 30);
    kill(server_.pid, SIGKILL);
    ASSERT_TRUE(WaitForEnd(server_, 10));
  }
  if (fifo_ >= 0) close(fifo_);
  StartServer({"/API"});
  ASSERT_TRUE(WaitFor([&] { return !waiting(); }, 60)) << Screen();
  std::map<std::string, int> subjects;
  for (const auto& event : Records("INI/event.dat")) ++subjects[Text(event, records::kEventSubject)];
  EXPECT_EQ(subjects.size(), static_cast<size_t>(kJobs)) << Screen();
  for (const auto& [subject, count] : subjects) EXPECT_EQ(count, 1) << subject;
  StopServer();
}

}  // namespace
}  // namespace e2e::test
