// Inbound routing in this process: a received fax in FaxIn\ routed by its
// station id, its sub-address and the receiving line's settings, to users,
// groups, printers and mail gateways, or kept as unrouted.
#include "server/inbound_routing.h"

#include <cstdlib>
#include <filesystem>

#include "server/device_dispatch.h"
#include "server/hex_text.h"
#include "server/reports.h"
#include "server/job_control.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "server/records/routing_records.h"
#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

// Users Anna (1, routing id 12), Bert (2), Carl (3) and Dora (4, by mail);
// a group of the three; a CSI route to Anna, one to the group and one that
// only prints.
std::string RoutingTree(const std::string& options, const std::string& line_keys) {
  return "user Anna\n  name \"Anna Berg\"\n  number 1\n  routing_id 12\n"
         "user Bert\n  name \"Bert Lind\"\n  number 2\n"
         "user Carl\n  name \"Carl Holm\"\n  number 3\n"
         "user Dora\n  name \"Dora Falk\"\n  number 4\n  routing_id 44\n  inbound_mail 1\n"
         "server 1\n  options " + options + "\n  line 1\n    lx_type both\n" + line_keys +
         "group Sales\n  member Anna\n  member Bert\n  member Carl\n"
         "csi ANNAS-FAX\n  route_user Anna\n"
         "csi SALES-FAX\n  route_group Sales\n"
         "csi PRINT-FAX\n  print_port 1\n  print_type postscript\n"
         "mail Dora\n  m dora@example.org\n  p \"Dora Falk\"\n  kind msm\n";
}

class Routing : public LoopTree {
 protected:
  // A received fax of two pages, A0001001.DCX and A0001002.DCX, in FaxIn\.
  ReceivedFax Receive(const std::string& remote_id, const std::string& subaddress = "") {
    WriteHostFile(Host("FaxIn/A0001001.DCX"), "page one");
    WriteHostFile(Host("FaxIn/A0001002.DCX"), "page two");
    ReceivedFax fax;
    fax.date = "24/12/26";
    fax.time = "10:11:12";
    fax.connect_minutes = 1;
    fax.connect_seconds = 5;
    fax.pages = 2;
    fax.remote_id = remote_id;
    fax.path = Root() + "FaxIn\\A0001001.DCX";
    fax.subaddress = subaddress;
    fax.routing_number = 1;
    return fax;
  }

  bool InFaxIn(const std::string& name) { return std::filesystem::exists(Host("FaxIn/" + name)); }

  // The subjects ("Routed by ...") of a user's "Incoming" folder.
  std::vector<std::string> Incoming(int user_number) {
    std::vector<std::string> subjects;
    for (const auto& entry : FolderEntries(Hex3(static_cast<uint16_t>(user_number)) + "02000"))
      subjects.push_back(records::GetText(entry, records::kEntrySubject));
    return subjects;
  }

  size_t Unrouted() { return ReadRecords(Host("FaxIn/m_receiv.dat"), records::kReceiveRecordLength).size(); }
};

using Subjects = std::vector<std::string>;

TEST_F(Routing, KnownCsiAndUnknownSubAddressIsDeliveredAndAlsoKeptUnrouted) {
  StartServer(RoutingTree("both", ""));
  RouteReceived(Receive("ANNAS-FAX", "99"), 1);
  EXPECT_EQ(Incoming(1), Subjects{"Routed by CSI"});
  EXPECT_EQ(Unrouted(), 1u);
  EXPECT_TRUE(InFaxIn("A0001001.DCX"));
  EXPECT_TRUE(std::filesystem::exists(Host("Docs/A0001001.DCX")));

  // Sub-address 12 is Anna's routing id: routed twice, nothing kept.
  RouteReceived(Receive("ANNAS-FAX", "12"), 1);
  EXPECT_EQ(Incoming(1), (Subjects{"Routed by CSI", "Routed by CSI", "Routed by DID/DTMF/T30"}));
  EXPECT_EQ(Unrouted(), 1u);
  EXPECT_FALSE(InFaxIn("A0001001.DCX"));
  EXPECT_FALSE(InFaxIn("A0001002.DCX"));
}

TEST_F(Routing, AGroupOfThreeGetsThreeCopiesAndFaxInIsEmptied) {
  StartServer(RoutingTree("csi", ""));
  RouteReceived(Receive("SALES-FAX"), 1);
  for (int user = 1; user <= 3; ++user) EXPECT_EQ(Incoming(user), Subjects{"Routed by CSI"}) << user;
  const auto use = Document("A0001001.DCX");
  ASSERT_TRUE(use.has_value());
  EXPECT_EQ(use->use_count, 3);
  EXPECT_FALSE(InFaxIn("A0001001.DCX"));
  EXPECT_FALSE(InFaxIn("A0001002.DCX"));
  EXPECT_EQ(Unrouted(), 0u);
  // Every page of the fax is in Docs\, once for the three deliveries.
  EXPECT_EQ(ReadHostFile(Host("Docs/A0001001.DCX")), "page one");
  EXPECT_EQ(ReadHostFile(Host("Docs/A0001002.DCX")), "page two");

  // The entry is the received fax: its pages, remote id and duration.
  const auto entries = FolderEntries("00202000");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(records::GetInt(entries[0], records::kEntryPages), 2);
  EXPECT_EQ(records::GetText(entries[0], records::kEntryRemoteId), "SALES-FAX");
  EXPECT_EQ(records::GetInt(entries[0], records::kEntryDuration), 65);
  EXPECT_EQ(records::GetText(entries[0], records::kEntryRecipient), "Bert Lind");
}

TEST_F(Routing, TheLineRoutesToItsUserOrGroup) {
  const struct {
    const char* line_keys;
    std::vector<Subjects> incoming;  // users 1 to 3
  } cases[] = {
      {"    ruser Bert\n", {{}, {"Routed by Line"}, {}}},
      {"    rgroup Sales\n", {{"Routed by Line"}, {"Routed by Line"}, {"Routed by Line"}}},
      {"    rgroup Unknown\n", {{}, {}, {}}},
      {"    ruser \"\"\n", {{}, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line_keys);
    StartServer(RoutingTree("none", c.line_keys));
    RouteReceived(Receive("SOMEONE"), 1);
    for (int user = 1; user <= 3; ++user) EXPECT_EQ(Incoming(user), c.incoming[user - 1]) << user;
    const bool routed = !c.incoming[0].empty() || !c.incoming[1].empty();
    EXPECT_EQ(Unrouted(), routed ? 0u : 1u);
    EXPECT_EQ(InFaxIn("A0001001.DCX"), !routed);
    TearDown();
    SetUp();
  }
}

TEST_F(Routing, ARuleLessFaxStaysInFaxInAndIsListedUnrouted) {
  StartServer(RoutingTree("both", ""));
  ReceivedFax fax = Receive("NOBODY", "77");
  fax.routing_number = 0;  // the line's settings are not applied
  Line(1).ruser = "Bert";
  RouteReceived(fax, 1);
  EXPECT_EQ(Unrouted(), 1u);
  EXPECT_TRUE(InFaxIn("A0001001.DCX"));
  EXPECT_TRUE(InFaxIn("A0001002.DCX"));
  EXPECT_EQ(Incoming(2), Subjects{});
}

TEST_F(Routing, ARemoteIdSeenTwiceIsListedOnce) {
  StartServer(RoutingTree("csi", ""));
  RouteReceived(Receive("ANNAS-FAX"), 1);
  RouteReceived(Receive("ANNAS-FAX"), 1);
  RouteReceived(Receive("OTHER"), 1);
  std::vector<std::string> ids;
  for (const auto& record : ReadRecords(Host("FaxIn/Inbound/RCSI.DAT"), records::kRemoteCsiLength))
    ids.push_back(records::GetText(record, records::kRcsiRemoteId));
  EXPECT_EQ(ids, (std::vector<std::string>{"ANNAS-FAX", "OTHER"}));
}

TEST_F(Routing, PrintPortsByIndex) {
  // A CSI route's print_port counts from 1 (1 = LPT1); a line's pport is the
  // index itself (1 = LPT2). The line's own port is kept around the print.
  StartServer(RoutingTree("csi", "    incoming 4\n    pport 1\n    ptype pcl\n"));
  SetLineContext(1);
  const std::string kept = CurrentLine().printer_port;
  RouteReceived(Receive("PRINT-FAX"), 1);
  EXPECT_EQ(Scripted().printed, (std::vector<std::string>{Root() + "FaxIn\\A0001001.DCX",
                                                           Root() + "FaxIn\\A0001001.DCX"}));
  EXPECT_EQ(Scripted().printed_ports, (std::vector<std::string>{"LPT1", "LPT2"}));
  EXPECT_EQ(CurrentLine().printer_port, kept);
  // Printing routes nobody.
  EXPECT_EQ(Unrouted(), 1u);
}

TEST_F(Routing, IncomingSixPrintsTheConfirmationAndTheFax) {
  const std::string sink = dir_ + "/lpt1.out";
  Set("DOS_LPT1", sink);
  // A CAS-kind server: its hard copy is the one that prints fax files.
  StartServer(RoutingTree("none\n  device cas", "    incoming 6\n    pport 0\n"));
  RemoveScriptedDevice();  // the real hard copy, to the LPT1 file sink
  SetLineContext(1);
  const ReceivedFax fax = Receive("SOMEONE");
  // A real one-page DCX, made by ImageMagick, for the hard copy to print.
  ASSERT_EQ(std::system(("convert -size 1728x400 xc:white -fill black -draw 'rectangle 100,80 900,200' "
                         "-monochrome -type bilevel DCX:'" + Host("FaxIn/A0001001.DCX") + "'")
                            .c_str()),
            0);
  RouteReceived(fax, 1);
  const std::string printed = ReadHostFile(sink);
  EXPECT_NE(printed.find("Please deliver to correct receiver"), std::string::npos);
  EXPECT_NE(printed.find("SOMEONE"), std::string::npos);
}

TEST_F(Routing, AMailUserGetsAStatusFileAndTheFaxStaysInFaxIn) {
  StartServer(RoutingTree("did", ""));
  RouteReceived(Receive("CALLER", "44"), 1);
  std::vector<std::string> status_files;
  for (const auto& entry : std::filesystem::directory_iterator(Host("FaxIn")))
    if (entry.path().extension() == ".MSM") status_files.push_back(entry.path().string());
  ASSERT_EQ(status_files.size(), 1u);
  const std::string text = ReadHostFile(status_files[0]);
  EXPECT_TRUE(text.starts_with("U:MSM\r\nM:dora@example.org\r\nP:Dora Falk\r\nD:\r\nL:\r\nRESULTS:0|PAGES:2|DURATION:65|TIME:"))
      << text;
  EXPECT_NE(text.find("|CSI:CALLER\r\nBDY:A0001001.DCX|FAX:\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("FAXNR"), std::string::npos);
  // Named in the status file, the fax stays where the gateway finds it.
  EXPECT_TRUE(InFaxIn("A0001001.DCX"));
  EXPECT_FALSE(std::filesystem::exists(Host("Docs/A0001001.DCX")));
  EXPECT_EQ(Unrouted(), 0u);
}

TEST_F(Routing, AMemberFileNameThatLeavesInboundRoutesNobody) {
  StartServer(RoutingTree("csi", ""));
  // A CSI route whose member file climbs out of FaxIn\Inbound\.
  ASSERT_EQ(records::OpenRecordFile(records::RecordFile::kCsiGroup), 0);
  records::Bytes record = records::RecordBuffer(records::RecordFile::kCsiGroup);
  std::fill(record.begin(), record.end(), 0);
  records::PutText(record, records::kCsiRemoteId, "SNEAKY");
  records::PutText(record, records::kCsiGroup, "Sales");
  records::PutText(record, records::kCsiGroupFile, "..\\USERS.DAT");
  records::PutText(record, records::kCsiUser, "None");
  ASSERT_EQ(records::RecordFileCall(records::RecordFile::kCsiGroup, records::kOpInsert), 0);
  records::CloseRecordFile(records::RecordFile::kCsiGroup);

  RouteReceived(Receive("SNEAKY"), 1);
  EXPECT_EQ(Unrouted(), 1u);
  for (int user = 1; user <= 3; ++user) EXPECT_EQ(Incoming(user), Subjects{}) << user;
}

TEST_F(Routing, AFailedCopyLeavesTheFaxForThatUser) {
  StartServer(RoutingTree("csi", ""));
  ReceivedFax fax = Receive("ANNAS-FAX");
  std::filesystem::remove(Host("FaxIn/A0001001.DCX"));  // nothing to copy
  RouteReceived(fax, 1);
  EXPECT_EQ(Incoming(1), Subjects{});
  EXPECT_EQ(Unrouted(), 1u);
  EXPECT_NE(ScreenLines().find("Failed to deliver File F:\\"), std::string::npos) << ScreenLines();
}

TEST_F(Routing, AFaxThatCannotBeFiledForEveryUserStaysAndIsLaterFiledOnce) {
  StartServer(RoutingTree("csi", ""));
  // Bert has no folder to take the fax.
  const std::string incoming = Host("Folders/00202000.DAT"), kept = dir_ + "/00202000.DAT";
  std::filesystem::rename(incoming, kept);
  std::filesystem::rename(Host("Folders/00201000.DAT"), dir_ + "/00201000.DAT");
  ReceivedFax fax = Receive("SALES-FAX");
  EXPECT_FALSE(RouteReceived(fax, 1));
  // Nothing is lost: the fax stays in FaxIn\, not listed as unrouted.
  EXPECT_TRUE(InFaxIn("A0001001.DCX"));
  EXPECT_TRUE(InFaxIn("A0001002.DCX"));
  EXPECT_EQ(Unrouted(), 0u);
  EXPECT_EQ(Incoming(1), Subjects{"Routed by CSI"});
  EXPECT_EQ(Incoming(3), Subjects{"Routed by CSI"});

  // With the folder back, the fax handed over again reaches Bert, and
  // nobody twice.
  std::filesystem::rename(kept, incoming);
  fax.recovered = true;
  EXPECT_TRUE(RouteReceived(fax, 1));
  for (int user = 1; user <= 3; ++user) EXPECT_EQ(Incoming(user), Subjects{"Routed by CSI"}) << user;
  ASSERT_TRUE(Document("A0001001.DCX").has_value());
  EXPECT_EQ(Document("A0001001.DCX")->use_count, 3);
  EXPECT_FALSE(InFaxIn("A0001001.DCX"));
  EXPECT_EQ(ReadHostFile(Host("Docs/A0001002.DCX")), "page two");
}

TEST_F(Routing, AnUnroutedFaxHandedOverAgainIsListedOnce) {
  StartServer(RoutingTree("none", "    incoming 8\n"));
  ReceivedFax fax = Receive("NOBODY");
  fax.routing_number = 0;
  EXPECT_TRUE(RouteReceived(fax, 1));
  fax.recovered = true;
  EXPECT_TRUE(RouteReceived(fax, 1));
  EXPECT_EQ(Unrouted(), 1u);
  EXPECT_EQ(ReadRecords(Host("Folders/history.dat"), records::kHistoryRecordLength).size(), 1u);
  EXPECT_TRUE(InFaxIn("A0001001.DCX"));
}

}  // namespace
}  // namespace server::test
