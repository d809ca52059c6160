// Status reporting and the server log.
#include "server/server_log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>
#include <sstream>

#include "platform/dos/dos_error.h"
#include "platform/screen/crt.h"
#include "server/console.h"
#include "server/startup.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

class ServerLog : public ServerTree {
 protected:
  void SetUp() override {
    ServerTree::SetUp();
    std::filesystem::create_directories(dir_ + "/VM/INI");
    Settings().root = "F:\\VM\\";
    log_ = dir_ + "/VM/INI/KXGATE.LOG";
    ASSERT_TRUE(OpenServerLog());
  }
  std::string log_;
};

constexpr char kStamp[] = R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)";

TEST_F(ServerLog, EachStatusIsPassedShownOrLogged) {
  const struct {
    uint16_t status;
    bool failed;
    const char* shown;  // nullptr: nothing shown
    bool logged;
  } cases[] = {
      {0, false, nullptr, false},
      {9, true, nullptr, false},
      {12, true, nullptr, false},
      {85, true, nullptr, false},
      {2, true, "EVENT UpdateFATAL NETWORK ERROR:Create share I/O Error during disk read::2", false},
      {14, true, "EVENT UpdateFATAL NETWORK ERROR:Pre-image I/O Error::14", false},
      {15, true, "EVENT UpdateFATAL NETWORK ERROR:Pre-image I/O Error::15", false},
      {18, true, "EVENT UpdateFATAL NETWORK ERROR:Disk full::18", false},
      {19, true, "EVENT UpdateFATAL NETWORK ERROR:File integrity cannot be ensured::19", false},
      {25, true, "EVENT UpdateFATAL NETWORK ERROR:Create I/O Error:Check network disk::25", false},
      {78, true, "EVENT UpdateDedlock detected::78", false},
      {4, true, "EVENT Update:B-ERROR=:4", true},
      {20, true, "EVENT Update:B-ERROR=:20", true},
      {143, true, "EVENT Update:B-ERROR=:143", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ClearScreen();
    WriteHostFile(log_, "");
    EXPECT_EQ(LogRecordStatus("EVENT Update", c.status), c.failed);
    const std::vector<std::string> shown = CurrentScreen().Lines();
    EXPECT_EQ(shown, c.shown ? std::vector<std::string>{c.shown} : std::vector<std::string>{});
    const std::string log = ReadHostFile(log_);
    if (c.logged) {
      EXPECT_TRUE(std::regex_match(
          log, std::regex(std::string(kStamp) + ":EVENT Update:B-ERROR=" + std::to_string(c.status) + "\r\n")))
          << log;
    } else {
      EXPECT_EQ(log, "");
    }
  }
}

TEST_F(ServerLog, MissingLogIsCreatedAndLinesAreAppended) {
  Settings().date_order = 1;
  std::filesystem::remove(log_);
  LogRecordStatus("Find Event Status", 43);
  LogRecordStatus("Insert", 5);
  const std::string day_first = R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d)";
  EXPECT_TRUE(std::regex_match(ReadHostFile(log_),
                               std::regex(day_first + ":Find Event Status:B-ERROR=43\r\n" + day_first +
                                          ":Insert:B-ERROR=5\r\n")))
      << ReadHostFile(log_);
}

TEST_F(ServerLog, ConfigurationBlockListsSettingsAndEachLine) {
  ServerSettings& s = Settings();
  s.server_number = 2;
  s.job_directory = "F:\\VM\\FaxOut\\";
  s.api = true;
  s.swap = true;
  s.converter_directory = "F:\\PCL5";
  Set("PCL5", "F:\\PCL5");
  ServerConfigRecord record;
  record.retry_text = "3";
  record.delay_text = "10";
  record.fax_lines_text = "2";
  record.device_type = 2;
  record.options = 3;
  record.converter = 3;
  record.lines[0] = {"", "9,", "None", "Anna", 0, 2, 14, 1, 0, "203", 3};
  record.lines[1] = {"-m17", "", "Sales", "None", 5, 0, 8, 3, 1, "204", 1};
  SetupLines(record);
  Line(1).cas_directory = "F:\\CAS1\\";
  WriteHostFile(log_, "before\r\n");
  ASSERT_EQ(LogServerConfig(), 0);

  const std::vector<std::string> lines = screen::SplitLines(ReadHostFile(log_));
  const std::vector<std::string> expected = {
      "before\r", "", "Converter :3\r", "Routing   :3\r", "Faxcard   :2\r", "PollTime  :5\r",
      "Convertor :F:\\PCL5\r", "Retry     :3\r", "Delay     :10\r", "Faxlines  :2\r", "SystemPath:F:\\VM\\\r",
      "APIPath   :F:\\VM\\FaxOut\\\r", "APIInUse  :TRUE\r", "Local     :FALSE\r", "HardCopy  :FALSE\r",
      "Swapping  :TRUE\r", "\r",
      "Configuration of Line nr:1\r", "Mplx    :203\r", "LXType  :3\r", "CASP    :F:\\CAS1\\\r", "Prefix  :9,\r",
      "RGroup  :None\r", "Ruser   :Anna\r", "Incoming:2\r", "OutGoing:14\r", "PPort   :1\r", "PType   :0\r",
      "RPrnp   :\r",
      "Configuration of Line nr:2\r", "Mplx    :204\r", "LXType  :1\r", "CASP    :\r", "Prefix  :\r",
      "RGroup  :Sales\r", "Ruser   :None\r", "Incoming:0\r", "OutGoing:8\r", "PPort   :3\r", "PType   :1\r",
      "RPrnp   :-m17\r",
  };
  ASSERT_EQ(lines.size(), expected.size());
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(std::string("Server 2 activated ") + kStamp + "\r")))
      << lines[1];
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 1) continue;
    EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
  }
}

TEST_F(ServerLog, ConfigurationBlockIsNotWrittenWhenTheLogIsReadOnly) {
  WriteHostFile(log_, "kept\r\n");
  std::filesystem::permissions(log_, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_EQ(LogServerConfig(), dos::kAccessDenied);
  EXPECT_EQ(ReadHostFile(log_), "kept\r\n");
}

// A failure that comes again and again (a damaged file on every tick) is
// shown and logged once; its count follows when it changes or clears.
TEST_F(ServerLog, ARepeatedFailureIsLoggedOnceThenWithItsCount) {
  ClearScreen();
  WriteHostFile(log_, "");
  for (int i = 0; i < 500; ++i) EXPECT_TRUE(LogRecordStatus("Open EventFile", 30));
  EXPECT_TRUE(LogRecordStatus("EVENT Update", 46));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(LogRecordStatus("Open EventFile", 2));
  EXPECT_TRUE(LogRecordStatus("Open EventFile", 46));
  EXPECT_FALSE(LogRecordStatus("Open EventFile", 0));
  EXPECT_TRUE(LogRecordStatus("EVENT Update", 46));
  EXPECT_FALSE(LogRecordStatus("EVENT Update", 0));
  EXPECT_TRUE(LogRecordStatus("EVENT Update", 46));

  const std::string log = ReadHostFile(log_);
  const std::string s = kStamp;
  EXPECT_TRUE(std::regex_match(log, std::regex(s + ":Open EventFile:B-ERROR=30\r\n" +
                                               s + ":EVENT Update:B-ERROR=46\r\n" +
                                               s + ":Open EventFile:B-ERROR=30 repeated 499 times, now 2\r\n" +
                                               s + ":Open EventFile:B-ERROR=46\r\n" +
                                               s + ":EVENT Update:B-ERROR=46 repeated 1 times, cleared\r\n" +
                                               s + ":EVENT Update:B-ERROR=46\r\n")))
      << log;
  // Status 2 is shown, not logged: its count is shown alone.
  EXPECT_EQ(CurrentScreen().Lines(),
            (std::vector<std::string>{
                "Open EventFile:B-ERROR=:30", "EVENT Update:B-ERROR=:46",
                "Open EventFile:B-ERROR=30 repeated 499 times, now 2",
                "Open EventFileFATAL NETWORK ERROR:Create share I/O Error during disk read::2",
                "Open EventFile:B-ERROR=2 repeated 2 times, now 46", "Open EventFile:B-ERROR=:46",
                "EVENT Update:B-ERROR=46 repeated 1 times, cleared", "EVENT Update:B-ERROR=:46"}));
}

// Servers that log at the same moment never tear each other's lines.
TEST_F(ServerLog, LinesOfSeveralProgramsAreEachWrittenWhole) {
  WriteHostFile(log_, "");
  constexpr int kWriters = 4, kLines = 300;
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i)
        LogRecordStatus("Writer " + std::to_string(w) + " line " + std::to_string(i) + std::string(60, 'x'), 43);
      std::_Exit(0);
    }
    writers.push_back(pid);
  }
  for (const pid_t pid : writers) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(status, 0);
  }
  std::istringstream lines(ReadHostFile(log_));
  std::string line;
  int count = 0;
  const std::regex whole(std::string(kStamp) + ":Writer \\d line \\d+x{60}:B-ERROR=43\r");
  while (std::getline(lines, line)) {
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
    ++count;
  }
  EXPECT_EQ(count, kWriters * kLines);
}

}  // namespace
}  // namespace server::test
