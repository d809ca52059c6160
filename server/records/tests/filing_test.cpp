// Filing: folder entries, history.dat, m_receiv.dat, and the routing and
// mail file family.
#include "server/records/filing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "server/line_slot.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "server/records/tests/queue_fixture.h"

namespace records::test {
namespace {

using Filing = QueueTree;

server::DeviceResult Result(const std::string& status) {
  server::DeviceResult r;
  r.status = status;
  r.fax_number = "0049301234";
  r.pages = 3;
  r.duration = 95;
  r.company = "Sund Import and Export Company";
  r.document = "S0001001.TIF";
  r.owner = "Anna";
  r.entry_id = "00000001";
  return r;
}

EventForm Sender() {
  EventForm event;
  event.owner = "Anna";
  event.recipient = "Bert Sund";
  event.sender_name = "Anna Berg";
  event.company = "Sund AB";
  event.document = "S0001001.TIF";
  return event;
}

// Records of one second each get a time of their own.
void ExpectDistinctTimes(const std::vector<std::vector<uint8_t>>& records, size_t expected) {
  ASSERT_EQ(records.size(), expected);
  std::set<std::string> moments;
  for (const auto& r : records) moments.insert(BytesAt(r, 0, 13));
  EXPECT_EQ(moments.size(), expected);
}

TEST_F(Filing, HistoryIsCreatedOnFirstUseAndTakesRecordsOfOneSecond) {
  ASSERT_FALSE(std::filesystem::exists(Host("Folders/history.dat")));
  for (const char* status : {"TO FAXCARD", "Complete", "Error"})
    EXPECT_TRUE(HistoryInsert(Result(status), Sender())) << status;
  const auto records = ReadAll("F:\\Folders\\history.dat", kHistoryRecordLength);
  ExpectDistinctTimes(records, 3);
  EXPECT_EQ(GetText(records[0], kHistStatus), "TO FAXCARD");
  EXPECT_EQ(GetText(records[2], kHistStatus), "Error");
  EXPECT_EQ(GetText(records[0], kHistSenderName), "Anna Berg");
  EXPECT_EQ(Log(), "");

  // Kept open: a close with reopen answers the open again.
  EXPECT_TRUE(CloseHistoryFile(true));
  EXPECT_TRUE(HistoryInsert(Result("Aborted"), Sender()));
  EXPECT_EQ(ReadAll("F:\\Folders\\history.dat", kHistoryRecordLength).size(), 4u);
}

// history.dat opened from another drive of the drive list is still the
// root's own.
TEST_F(Filing, HistoryStaysOnTheRootsOwnDrive) {
  std::filesystem::create_directories(Host("G/Folders"));
  setenv("DOS_DRIVES", ("F=" + host_ + ";G=" + host_ + "/G").c_str(), 1);
  dos::ReloadDrives();
  server::Settings().drive_list = "FG";
  server::Settings().root = "G:\\";  // the loop serves drive G
  EXPECT_TRUE(HistoryInsert(Result("Complete"), Sender()));
  EXPECT_TRUE(std::filesystem::exists(Host("Folders/history.dat")));
  EXPECT_FALSE(std::filesystem::exists(Host("G/Folders/history.dat")));
}

// A history.dat that is not a record-manager file, or that another program
// holds, is reported and left as it is.
TEST_F(Filing, UnusableHistoryIsReportedAndNotCreatedOver) {
  std::ofstream(Host("Folders/history.dat")) << "not a record manager file";
  EXPECT_FALSE(HistoryInsert(Result("Complete"), Sender()));
  EXPECT_EQ(ReadHost("Folders/history.dat"), "not a record manager file");
  EXPECT_NE(Log().find(":History 4:B-ERROR=30"), std::string::npos) << Log();

  std::filesystem::remove(Host("Folders/history.dat"));
  ASSERT_EQ(CreateRecordFile("F:\\Folders\\history.dat", HistoryFileSpec()), kSuccess);
  ASSERT_EQ(InsertRecord("F:\\Folders\\history.dat", EncodeHistory(Result("Kept"), Sender(), dos::Now())),
            kSuccess);
  PositionBlock holder{};
  std::vector<char> path(256, 0);
  std::string("F:\\Folders\\history.dat").copy(path.data(), 255);
  std::vector<uint8_t> owner(kHistoryRecordLength, 0);
  uint16_t length = kHistoryRecordLength;
  ASSERT_EQ(RecordManagerCall(kOpOpen, holder, owner.data(), length, path.data(), kOpenExclusive, 256),
            kSuccess);
  setenv("RECORDS_BUSY_TIMEOUT", "100", 1);
  EXPECT_FALSE(HistoryInsert(Result("Complete"), Sender()));
  length = 0;
  RecordManagerCall(kOpClose, holder, owner.data(), length, path.data(), 0, 256);

  // Free again: the next use opens it, and the old record is still there.
  EXPECT_TRUE(HistoryInsert(Result("Complete"), Sender()));
  const auto records = ReadAll("F:\\Folders\\history.dat", kHistoryRecordLength);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(GetText(records[0], kHistStatus), "Kept");
}

// Two unrouted faxes in one second both land; the console names the line
// and the station; history follows the line's incoming bit 8.
TEST_F(Filing, UnroutedFaxesAreKeptInMasterReceive) {
  server::ReceivedFax fax;
  fax.connect_hours = 1;
  fax.connect_minutes = 1;
  fax.connect_seconds = 40;
  fax.pages = 4;
  fax.remote_id = "+49 30 1234";
  fax.path = "F:\\FaxIn\\A0001001.DCX";
  server::Line(2).incoming = 8;

  ASSERT_FALSE(std::filesystem::exists(Host("FaxIn/m_receiv.dat")));
  InsertMasterReceive(fax, 2);
  fax.path = "F:\\FaxIn\\A0002001.DCX";
  InsertMasterReceive(fax, 3);
  const auto records = ReadAll("F:\\FaxIn\\m_receiv.dat", kReceiveRecordLength);
  ExpectDistinctTimes(records, 2);
  EXPECT_EQ(GetText(records[0], kRecvPath), "F:\\FaxIn\\A0001001.DCX");
  EXPECT_EQ(GetText(records[1], kRecvPath), "F:\\FaxIn\\A0002001.DCX");
  EXPECT_TRUE(ScreenShows(" Line 2 received fax from CSID +49 30 1234"));
  EXPECT_TRUE(ScreenShows(" Line 3 received fax from CSID +49 30 1234"));

  // Only line 2 keeps history; the duration counts the hours too.
  const auto history = ReadAll("F:\\Folders\\history.dat", kHistoryRecordLength);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(GetText(history[0], kHistStatus), "Received");
  EXPECT_EQ(GetText(history[0], kHistSenderName), "+49 30 1234");
  EXPECT_EQ(GetInt(history[0], kHistDuration), 3700);
  EXPECT_EQ(GetInt(history[0], kHistPages), 4);
  EXPECT_EQ(Log(), "");
}

TEST_F(Filing, FolderEntriesGoOnlyIntoExistingFolderFiles) {
  EXPECT_FALSE(FolderOpen("F:\\Folders\\00100000.DAT"));
  EXPECT_FALSE(std::filesystem::exists(Host("Folders/00100000.DAT")));
  ASSERT_TRUE(OpenEventFile());
  EXPECT_FALSE(FolderOpen("F:\\Folders\\..\\INI\\event.dat"));
  EXPECT_FALSE(FolderOpen("F:\\Folders\\\x01.DAT"));

  ASSERT_EQ(CreateRecordFile("F:\\Folders\\00101000.DAT", FolderFileSpec()), kSuccess);
  ASSERT_TRUE(FolderOpen("F:\\Folders\\00101000.DAT"));
  EXPECT_EQ(FolderInsert(Result("Complete")), kSuccess);
  EXPECT_EQ(FolderInsert(Result("Complete")), kSuccess);
  FolderClose();
  const auto entries = ReadAll("F:\\Folders\\00101000.DAT", kFolderEntryLength);
  ExpectDistinctTimes(entries, 2);
  EXPECT_EQ(GetText(entries[0], kEntryCompany), "Sund Import and Expo");
  EXPECT_EQ(GetText(entries[1], kEntryEntryId), "00000001");
}

// A burst far beyond one filing per second (a group fax finishing at once)
// loses no entry: each takes the second after the last one filed.
TEST_F(Filing, ABurstOfFilingsIntoOneFolderLosesNone) {
  // Stamps may run far ahead here, so that the burst never waits.
  setenv("VELMIRA_STAMP_LEAD", "3600", 1);
  ASSERT_EQ(CreateRecordFile("F:\\Folders\\00101000.DAT", FolderFileSpec()), kSuccess);
  ASSERT_TRUE(FolderOpen("F:\\Folders\\00101000.DAT"));
  for (int i = 0; i < 300; ++i) ASSERT_EQ(FolderInsert(Result("Complete")), kSuccess) << i;
  FolderClose();
  ExpectDistinctTimes(ReadAll("F:\\Folders\\00101000.DAT", kFolderEntryLength), 300);
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(HistoryInsert(Result("Complete"), Sender())) << i;
  ExpectDistinctTimes(ReadAll("F:\\Folders\\history.dat", kHistoryRecordLength), 200);
}

// Records that come faster than one a second for longer than the lead
// allows: each is stored, none stamped further ahead than the lead, and
// the inserts that would go further wait for the clock.
TEST_F(Filing, ASustainedBurstOfHistoryRunsAheadOnlyAsFarAsTheLead) {
  setenv("VELMIRA_STAMP_LEAD", "2", 1);
  const auto started = std::chrono::steady_clock::now();
  const uint32_t first = dos::PackDateTime(dos::Now());
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(HistoryInsert(Result("Complete"), Sender())) << i;
    dos::DateTime last;
    const auto records = ReadAll("F:\\Folders\\history.dat", kHistoryRecordLength);
    const ConstBytes r(records.back());
    const Date date = GetDate(r, kHistDate);
    const std::string time = GetText(r, kHistTime);
    last.year = date.year;
    last.month = date.month;
    last.day = date.day;
    last.hour = std::stoi(time.substr(0, 2));
    last.minute = std::stoi(time.substr(3, 2));
    last.second = std::stoi(time.substr(6, 2));
    // Packed times count seconds in twos: compare with one step of slack.
    EXPECT_LE(dos::PackDateTime(last), dos::PackDateTime(dos::AddSeconds(dos::Now(), 2 + 2))) << time;
  }
  ExpectDistinctTimes(ReadAll("F:\\Folders\\history.dat", kHistoryRecordLength), 8);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_GE(dos::PackDateTime(dos::Now()), first);
  EXPECT_EQ(Log(), "");
}

TEST_F(Filing, RoutingAndMailFilePaths) {
  EXPECT_EQ(RecordFilePath(RecordFile::kGroups), "F:\\FaxIn\\Inbound\\Groups.dat");
  EXPECT_EQ(RecordFilePath(RecordFile::kMembers, "SALES.DAT"), "F:\\FaxIn\\Inbound\\SALES.DAT");
  EXPECT_EQ(RecordFilePath(RecordFile::kCsiGroup), "F:\\FaxIn\\Inbound\\CSIGROUP.dat");
  EXPECT_EQ(RecordFilePath(RecordFile::kRemoteCsi), "F:\\FaxIn\\Inbound\\RCSI.DAT");
  EXPECT_EQ(RecordFilePath(RecordFile::kMail), "F:\\INI\\VMMail.dat");
  EXPECT_EQ(RecordFilePath(RecordFile::kMembers, "..\\..\\INI\\USERS.DAT"), "");
  EXPECT_EQ(RecordFileLength(RecordFile::kMail), 1574);

  EXPECT_EQ(OpenRecordFile(RecordFile::kMembers, "..\\USERS.DAT"), kInvalidFileName);
  EXPECT_NE(Log().find(":OPEN:B-ERROR=11"), std::string::npos) << Log();
  EXPECT_EQ(OpenRecordFile(RecordFile::kGroups), kFileNotFound);
}

// A routing group found by its code, then its member file walked.
TEST_F(Filing, RoutingFilesAreFoundAndWalked) {
  FileSpec groups;
  groups.record_length = 64;
  groups.keys = {Key{false, false, {{1, 51, kKeyExtendedType, kTypeZString}}}};
  ASSERT_EQ(CreateRecordFile("F:\\FaxIn\\Inbound\\Groups.dat", groups), kSuccess);
  std::vector<uint8_t> group(64, 0);
  PutText(group, Field{"routing_code", 0, 51, kText}, "Sales");
  PutText(group, Field{"group_file", 51, 13, kText}, "SALES.DAT");
  ASSERT_EQ(InsertRecord("F:\\FaxIn\\Inbound\\Groups.dat", group), kSuccess);

  FileSpec members;
  members.record_length = 23;
  members.keys = {
      Key{true, true, {{1, 23, kKeyExtendedType | kKeyDuplicates | kKeyModifiable, kTypeZString}}}};
  ASSERT_EQ(CreateRecordFile("F:\\FaxIn\\Inbound\\SALES.DAT", members), kSuccess);
  for (const char* user : {"Carl", "Anna", "Bert"}) {
    std::vector<uint8_t> member(23, 0);
    PutText(member, Field{"user", 0, 23, kText}, user);
    ASSERT_EQ(InsertRecord("F:\\FaxIn\\Inbound\\SALES.DAT", member), kSuccess);
  }

  ASSERT_EQ(OpenRecordFile(RecordFile::kGroups), kSuccess);
  EXPECT_EQ(FindRecord(RecordFile::kGroups, "Nobody"), kKeyNotFound);
  ASSERT_EQ(FindRecord(RecordFile::kGroups, "Sales"), kSuccess);
  const std::string member_file =
      GetText(RecordBuffer(RecordFile::kGroups), Field{"group_file", 51, 13, kText});
  EXPECT_EQ(CloseRecordFile(RecordFile::kGroups), kSuccess);
  EXPECT_EQ(member_file, "SALES.DAT");

  ASSERT_EQ(OpenRecordFile(RecordFile::kMembers, member_file), kSuccess);
  std::vector<std::string> walked;
  for (uint16_t op = kOpGetFirst; RecordFileCall(RecordFile::kMembers, op) == kSuccess; op = kOpGetNext)
    walked.push_back(GetText(RecordBuffer(RecordFile::kMembers), Field{"user", 0, 23, kText}));
  EXPECT_EQ(CloseRecordFile(RecordFile::kMembers), kSuccess);
  EXPECT_EQ(walked, (std::vector<std::string>{"Anna", "Bert", "Carl"}));
  EXPECT_EQ(Log(), "");
}

}  // namespace
}  // namespace records::test
