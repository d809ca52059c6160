// Sending under pressure: one user queueing far more faxes in a minute than
// the minute has hundredths, history records coming faster than one a
// second, a disk that fills up under velmira-fax, and a second server
// started with the number of a running one.
#include <map>
#include <set>

#include "server/records/document_record.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e::test {
namespace {

constexpr const char kAnnasDefault[] = "Folders/00101000.DAT";

// Server 1 with two lines that only send and one that only receives (the
// number the faxes go to), all keeping history.
std::string SendReceiveTree() {
  return "user Anna\n  name \"Anna Berg\"\n  number 1\n"
         "server 1\n  lines 3\n  device cas\n  delay 0\n"
         "  line 1\n    mplx 203\n    lx_type send\n    outgoing 8\n"
         "  line 2\n    mplx 204\n    lx_type send\n    outgoing 8\n"
         "  line 3\n    mplx 205\n    lx_type receive\n    incoming 8\n";
}

constexpr const char kThreeDrivers[] =
    "203 F:\\CAS1\\ 5551001 \"+1 555 1001\" \"Velmira One\" 14400\n"
    "204 F:\\CAS2\\ 5551002 \"+1 555 1002\" \"Velmira Two\" 14400\n"
    "205 F:\\CAS3\\ 5551003 \"+1 555 1003\" \"Velmira Three\" 14400\n";

class Burst : public Road {
 public:
  // velmira-fax send under a shell of the test's own; answers its output.
  std::string SendUnder(const std::string& prefix, const std::string& file, int* status) {
    return Shell(prefix + " '" + Program("velmira-fax") + "' send '" + tree_ + "' Anna 5551002 '" + file + "'",
                 status);
  }

  // Seconds by which the latest of the records runs ahead of now.
  static int64_t Lead(const std::vector<std::vector<uint8_t>>& records) {
    int64_t most = 0;
    const auto now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    for (const auto& r : records) {
      const records::Date d = records::GetDate(records::ConstBytes(r.data(), r.size()), records::kHistDate);
      const std::string t = Text(r, records::kHistTime);
      std::tm at{};
      at.tm_year = d.year - 1900;
      at.tm_mon = d.month - 1;
      at.tm_mday = d.day;
      at.tm_hour = std::stoi(t.substr(0, 2));
      at.tm_min = std::stoi(t.substr(3, 2));
      at.tm_sec = std::stoi(t.substr(6, 2));
      at.tm_isdst = local.tm_isdst;
      most = std::max<int64_t>(most, static_cast<int64_t>(std::mktime(&at)) - now);
    }
    return most;
  }
};

// 500 faxes from one user within one minute (the client's clock held in it
// by faketime): each takes a moment of its own, past the minute's 100
// hundredths into the next minutes; all are sent, filed once and have their
// history. Stamps may run ahead here as far as the burst needs.
TEST_F(Burst, FiveHundredFaxesFromOneUserInOneMinuteAreAllQueuedSentAndFiled) {
  constexpr int kFaxes = 500;
  Set("VELMIRA_STAMP_LEAD", "3600");
  MakeTree(SendReceiveTree());
  WriteText(dir_ + "/note.txt", "A short note.\r\n");
  // One shell queues them all, so that they fall into one minute.
  std::string script;
  for (int n = 0; n < kFaxes; ++n)
    script += "'" + Program("velmira-fax") + "' send '" + tree_ + "' Anna 5551003 '" + dir_ + "/note.txt' >/dev/null || echo failed " +
              std::to_string(n) + "\n";
  WriteText(dir_ + "/queue.sh", script);
  int status = 0;
  // (A sanitizer runtime lets faketime's preload go first.)
  const std::string out = Shell("ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 faketime '2026-12-26 10:00:05' sh '" +
                                    dir_ + "/queue.sh'",
                                &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "");
  const auto events = Records("INI/event.dat");
  ASSERT_EQ(events.size(), static_cast<size_t>(kFaxes));
  std::set<std::string> moments;
  for (const auto& e : events) moments.insert(Text(e, records::kEventSendTime));
  EXPECT_EQ(moments.size(), static_cast<size_t>(kFaxes));
  // The minute of the client's clock takes 100, the next ones the rest.
  std::map<std::string, int> minutes;
  for (const std::string& m : moments) ++minutes[m.substr(0, 5)];
  EXPECT_EQ(minutes, (std::map<std::string, int>{{"09:59", 100}, {"10:00", 100}, {"10:01", 100}, {"10:02", 100},
                                                  {"10:03", 100}}));

  StartCasd(kThreeDrivers);
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Records("INI/event.dat").empty(); }, 100))
      << Records("INI/event.dat").size() << " queued\n" << Screen();
  ASSERT_TRUE(WaitFor([&] { return Records("Folders/history.dat").size() >= 2u * kFaxes; }, 20));
  StopServer();

  std::map<std::string, int> filed;
  for (const auto& entry : Records(kAnnasDefault)) {
    ++filed[Text(entry, records::kEntryEntryId)];
    EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
  }
  EXPECT_EQ(filed.size(), static_cast<size_t>(kFaxes));
  for (const auto& [id, times] : filed) EXPECT_EQ(times, 1) << id;
  std::map<std::string, int> statuses;
  for (const auto& r : Records("Folders/history.dat")) ++statuses[Text(r, records::kHistStatus)];
  EXPECT_EQ(statuses["TO FAXCARD"], kFaxes);
  EXPECT_EQ(statuses["Complete"], kFaxes);
  EXPECT_TRUE(Records("Folders/00100000.DAT").empty());
}

// Faxes filed faster than one a second for longer than the stamps may run
// ahead (here 3 seconds): no history record is lost, and none is stamped
// more than that ahead of the clock.
TEST_F(Burst, ASustainedRunLosesNoHistoryAndItsStampsStayNearTheClock) {
  const char* given = std::getenv("SUSTAINED_SECONDS");
  const int seconds = given != nullptr ? std::atoi(given) : 15;
  const char* lead_given = std::getenv("SUSTAINED_LEAD");
  const int lead = lead_given != nullptr ? std::atoi(lead_given) : 3;
  Set("VELMIRA_STAMP_LEAD", std::to_string(lead));
  MakeTree(SendReceiveTree());
  WriteText(dir_ + "/note.txt", "A short note.\r\n");
  StartCasd(kThreeDrivers);
  StartServer();
  const auto started = std::chrono::steady_clock::now();
  int queued = 0;
  int64_t largest_lead = 0;
  // Faxes are queued as fast as they go, a few ahead of the lines.
  while (std::chrono::steady_clock::now() - started < std::chrono::seconds(seconds)) {
    if (Records("INI/event.dat").size() < 4) {
      Send("Anna", "5551003", dir_ + "/note.txt");
      ++queued;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    largest_lead = std::max(largest_lead, Lead(Records("Folders/history.dat")));
  }
  ASSERT_TRUE(WaitFor([&] { return Records("INI/event.dat").empty(); }, 60)) << Screen();
  ASSERT_TRUE(WaitFor([&] { return Records("Folders/history.dat").size() >= 3u * queued; }, 60))
      << Records("Folders/history.dat").size() << " of " << 3 * queued;
  largest_lead = std::max(largest_lead, Lead(Records("Folders/history.dat")));
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  StopServer();
  std::printf("sustained run: %d faxes in %.1f s (%.2f a second), %zu history records, largest stamp lead %lld s\n",
              queued, elapsed, queued / elapsed, Records("Folders/history.dat").size(),
              static_cast<long long>(largest_lead));
  std::fflush(stdout);
  // Each fax: its hand-over, its completion and its reception.
  std::map<std::string, int> statuses;
  for (const auto& r : Records("Folders/history.dat")) ++statuses[Text(r, records::kHistStatus)];
  EXPECT_EQ(statuses["TO FAXCARD"], queued);
  EXPECT_EQ(statuses["Complete"], queued);
  EXPECT_EQ(statuses["Received"], queued);
  EXPECT_LE(largest_lead, lead + 1);
  EXPECT_EQ(ReadText(tree_ + "/INI/KXGATE.LOG").find("HISTORY"), std::string::npos);
}

// A disk that fills while velmira-fax copies the document: it says so, and
// leaves no copy, no document record and no event behind.
TEST_F(Burst, ADiskFullSendSaysSoAndLeavesNothingBehind) {
  MakeTree(TwoLineTree());
  WriteText(dir_ + "/big.txt", std::string(64 * 1024, 'x'));
  int status = 0;
  // A file size limit of 16 KB stands in for a full disk.
  const std::string out = SendUnder("trap '' XFSZ; ulimit -f 16;", dir_ + "/big.txt", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("the disk is full"), std::string::npos) << out;
  for (const auto& f : std::filesystem::directory_iterator(tree_ + "/Docs"))
    EXPECT_EQ(f.path().filename(), "docs.dat") << f.path();
  EXPECT_TRUE(Records("Docs/docs.dat").empty());
  EXPECT_TRUE(Records("INI/event.dat").empty());
}

// A damaged event.dat: velmira-fax says why in words and leaves no copy and
// no document record behind, send after send.
TEST_F(Burst, ASendToADamagedQueueSaysWhyAndLeavesNothingBehind) {
  MakeTree(TwoLineTree());
  WriteText(tree_ + "/INI/event.dat", std::string(4096, 'x'));
  WriteText(dir_ + "/note.txt", "A short note.\r\n");
  for (int n = 0; n < 3; ++n) {
    int status = 0;
    const std::string out = SendUnder("", dir_ + "/note.txt", &status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("the file is damaged"), std::string::npos) << out;
    EXPECT_EQ(out.find("Connection Lost"), std::string::npos) << out;
  }
  for (const auto& f : std::filesystem::directory_iterator(tree_ + "/Docs")) {
    const std::string name = f.path().filename().string();
    // The record manager's lock file aside, only the record file is there.
    if (name[0] != '.') {
      EXPECT_EQ(name, "docs.dat");
    }
  }
  EXPECT_TRUE(Records("Docs/docs.dat").empty());
}

// A second server with the number of a running one refuses to start and
// ends with code 1; the first goes on sending.
TEST_F(Burst, ASecondServerWithTheSameNumberRefusesToStart) {
  MakeTree(SendReceiveTree());
  StartCasd(kThreeDrivers);
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return ReadText(dir_ + "/screen.dump").find("On hook") != std::string::npos; }, 90))
      << Screen();
  int status = 0;
  const std::string out = Shell("DOS_SCREEN_DUMP='" + dir_ + "/second.dump' DOS_SCREEN_FIFO= '" +
                                    Program("velmirag") + "'",
                                &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(ReadText(dir_ + "/second.dump").find("Server 1 is running already"), std::string::npos)
      << ReadText(dir_ + "/second.dump");
  WriteText(dir_ + "/note.txt", "A short note.\r\n");
  Send("Anna", "5551003", dir_ + "/note.txt");
  EXPECT_TRUE(WaitFor([&] { return Records(kAnnasDefault).size() == 1 && Records("INI/event.dat").empty(); }, 90))
      << Screen();
  StopServer();
  EXPECT_EQ(server_.exit_code, 0);
}

}  // namespace
}  // namespace e2e::test
