// The start-up roads of the real velmirag: for each condition the lines it
// leaves on its (headless) screen and its exit code.
#include <sys/stat.h>

#include <functional>
#include <regex>

#include "server/records/record_manager.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

const std::vector<std::string> kUsage = {
    "USAGE: use upper case letters",
    "      Velmirag /LOCAL  =====>Transmission done local",
    "      Velmirag /API    =====>API is activated",
    "      Velmirag /HCOPY  =====>Print hard copy for all outgoing faxes",
    "      Velmirag /SWAP   =====>Swap program when printing",
    "      Velmirag /LOG    =====>Write the faxserver config in kxgate.log",
    "      Velmirag /TIFF4  =====>Compress incoming TIFF 3 faxes to TIFF 4",
    "                            this option is only for GammaFAX cards",
};

// Nine lines; the blank ones count, which the cursor row shows.
const std::vector<std::string> kNoRoot = {
    "I can not find the needed configuration files.",
    "",
    "This program must be run from the Velmira directory,",
    "or you must set an environment variable to point to the",
    "Velmira directory",
    "",
    "              SET VELMIRA=F:\\VELMIRA",
    "ALSO          SET COMSPEC=<path>COMMAND.COM",
    "",
};

const std::vector<std::string> kNotUpdated = {
    "This system is not correctly updated, Please run the Windows Client",
    "An automatic update of the user database will then take place",
};

const char kOneServer[] = "server 1\n  lines 2\n  line 1\n    mplx 203\n    lx_type 3\n";

std::vector<std::string> Then(std::vector<std::string> first, const std::vector<std::string>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

class StartupTable : public ServerTree {
 public:
  // A USERS.DAT whose records are not 457 bytes long.
  void ShortUserFile() {
    const std::string path = "F:\\tree\\INI\\USERS.DAT";
    std::vector<uint8_t> file_spec(32, 0);
    file_spec[0] = 144;  // record length 400
    file_spec[1] = 1;
    file_spec[3] = 8;    // page size 2048
    file_spec[4] = 1;    // one key
    file_spec[16] = 1;   // position 1
    file_spec[18] = 20;  // length 20
    std::vector<uint8_t> key(path.begin(), path.end());
    key.resize(255, 0);
    records::PositionBlock none{};
    uint16_t length = static_cast<uint16_t>(file_spec.size());
    ASSERT_EQ(records::RecordManagerCall(records::kOpCreate, none, file_spec.data(), length, key.data(), 0), 0);
  }
  // An empty FSERV30.DAT: the tree tool with a server list that is empty.
  void EmptyServerFile() {
    MakeTree(TreeWith("server 5\n"));
    const std::string path = tree_ + "/INI/FSERV30.DAT";
    // Emptied through the engine so that the file keeps its key and owner.
    records::PositionBlock block{};
    std::string owner = records::OwnerName();
    std::vector<uint8_t> data(owner.begin(), owner.end());
    data.push_back(0);
    std::vector<uint8_t> key(path.begin(), path.end());
    key.resize(255, 0);
    uint16_t length = static_cast<uint16_t>(data.size());
    ASSERT_EQ(records::RecordManagerCall(records::kOpOpen, block, data.data(), length, key.data(), 0), 0);
    std::vector<uint8_t> record(1891);
    std::vector<uint8_t> record_key(255);
    length = 1891;
    ASSERT_EQ(records::RecordManagerCall(records::kOpGetFirst, block, record.data(), length, record_key.data(), 0), 0);
    length = 1891;
    ASSERT_EQ(records::RecordManagerCall(records::kOpDelete, block, record.data(), length, record_key.data(), 0), 0);
    length = 0;
    records::RecordManagerCall(records::kOpClose, block, record.data(), length, record_key.data(), 0);
  }
};

struct Road {
  const char* name;
  std::function<void(StartupTable&)> make;          // the tree
  std::vector<std::string> params;
  std::map<std::string, std::string> environment;   // over the server's: "" removes
  std::vector<std::string> lines;
  int exit_code;
};

TEST_F(StartupTable, EachRoadShowsItsLinesAndEndsWithItsCode) {
  const auto tree = [](const std::string& description) {
    return [description](StartupTable& t) { t.MakeTree(description); };
  };
  const std::vector<Road> roads = {
      {"question mark", tree(TreeWith(kOneServer)), {"/?"}, {}, kUsage, 0},
      {"question mark with other switches", nullptr, {"x?y", "/API"}, {{"SERVERID", ""}}, kUsage, 0},
      {"no SERVERID", nullptr, {}, {{"SERVERID", ""}},
       {"Please set the SERVERID environment variable for the fax server"}, 1},
      {"no VELMIRA", nullptr, {}, {{"VELMIRA", ""}}, kNoRoot, 1},
      {"no COMSPEC", nullptr, {}, {{"COMSPEC", ""}}, kNoRoot, 1},
      {"no USERS.DAT", tree("server 1\n"), {}, {},
       Then(kNotUpdated, {"The user file F:\\tree\\INI\\USERS.DAT (VELMIRA) does not exist",
                          "Drive F: is " + dir_ + " (DOS_DRIVES)"}),
       1},
      {"no tree", nullptr, {}, {{"VELMIRA", "F:\\nope"}},
       Then(kNotUpdated, {"The tree was looked for at F:\\nope\\ (VELMIRA): it has no INI folder",
                          "Drive F: is " + dir_ + " (DOS_DRIVES)"}),
       1},
      {"USERS.DAT of another record length",
       [](StartupTable& t) {
         t.MakeTree("server 1\n");
         t.ShortUserFile();
       },
       {}, {}, kNotUpdated, 1},
      {"record manager not loaded", tree(TreeWith(kOneServer)), {}, {{"RECORDS_ENGINE", "absent"}},
       Then({"User 1:B-ERROR=:20"}, kNotUpdated), 1},
      {"no FSERV30.DAT", tree(TreeWith("")), {}, {},
       {"Error Open FSERV30.DAT:12", "", "", "Please note that the Btrieve Record Manager is not loaded", "",
        "This server number 1 has not been configured."},
       1},
      {"FSERV30.DAT without records", [](StartupTable& t) { t.EmptyServerFile(); }, {}, {},
       {"Error Get first:9", "This server number 1 has not been configured."}, 1},
      {"no record for the server", tree(TreeWith("server 1\nserver 2\n")), {}, {{"SERVERID", "3"}},
       {"This server number 3 has not been configured."}, 1},
      {"UltraScript without USPC", tree(TreeWith("server 1\n  converter ultrascript\n")), {}, {},
       {"Please set the USPC environment variable for the converter path"}, 1},
      {"GammaScript without USPC", tree(TreeWith("server 1\n  converter gammascript\n")), {}, {},
       {"Please set the USPC environment variable for the converter path"}, 1},
      {"LaserFax without PCL5", tree(TreeWith("server 1\n  converter laserfax\n")), {}, {{"USPC", "F:\\US"}},
       {"Please set the PCL5 environment variable for the converter path"}, 1},
      {"device not present", tree(TreeWith(kOneServer)), {"/API", "/LOG"}, {},
       {"!!!!!!No CAS driver Installed, please correct", "!!!!!!No CAS driver Installed, please correct",
        "No CAS driver process answers on the socket that CAS_SOCKET names:", "  " + dir_ + "/cas.sock"},
       1},
      {"converter with its directory, device not present",
       tree(TreeWith("server 1\n  converter laserfax\n")), {}, {{"PCL5", "F:\\PCL5"}}, {}, 1},
  };

  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    std::filesystem::remove_all(tree_);
    if (road.make) road.make(*this);
    std::map<std::string, std::string> environment = ServerEnvironment();
    for (const auto& [name, value] : road.environment) environment[name] = value;
    const RunResult run = Run(Program("velmirag"), road.params, environment);
    EXPECT_EQ(run.exit_code, road.exit_code) << run.output;
    std::vector<std::string> expected;
    for (const std::string& line : road.lines) expected.push_back(TrimmedRight(line));
    while (!expected.empty() && expected.back().empty()) expected.pop_back();
    EXPECT_EQ(run.screen.Lines(), expected);
    EXPECT_EQ(run.screen.cursor_row, static_cast<int>(road.lines.size()));
  }
}

// Headless without a dump nobody sees the screen: the console lines, and at
// the end the screen's text, go to standard output; the exit codes stay.
TEST_F(StartupTable, HeadlessWithoutADumpTellsStandardOutput) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    std::map<std::string, std::string> environment;
    std::string line;
    int exit_code;
  };
  MakeTree(TreeWith(kOneServer));
  const std::vector<Case> cases = {
      {"no SERVERID", {}, {{"SERVERID", ""}}, "Please set the SERVERID environment variable for the fax server", 1},
      {"no casd", {}, {}, "!!!!!!No CAS driver Installed, please correct", 1},
      {"record manager not loaded", {}, {{"RECORDS_ENGINE", "absent"}}, "User 1:B-ERROR=:20", 1},
      {"--help", {"--help"}, {{"SERVERID", ""}}, "      Velmirag /LOG    =====>Write the faxserver config in kxgate.log", 0},
      {"-h", {"-h"}, {}, "USAGE: use upper case letters", 0},
      // A line longer than the screen's row is told once, not again in the
      // pieces that the screen shows at the end.
      {"a socket path longer than a row", {}, {{"CAS_SOCKET", dir_ + "/" + std::string(90, 'x') + "/cas.sock"}},
       "No CAS driver process answers on the socket that CAS_SOCKET names:\n  " + dir_ + "/" + std::string(90, 'x') +
           "/cas.sock",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, std::string> environment = ServerEnvironment();
    for (const auto& [name, value] : c.environment) environment[name] = value;
    environment["DOS_SCREEN_DUMP"] = "";
    const RunResult run = Run(Program("velmirag"), c.params, environment);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_NE(run.output.find(c.line + "\n"), std::string::npos) << run.output;
    // A screen that holds only the lines told already is not told again.
    if (std::string(c.name) == "no SERVERID") {
      EXPECT_EQ(run.output, c.line + "\n");
    }
    if (std::string(c.name).starts_with("a socket path")) {
      const std::string no_driver = "!!!!!!No CAS driver Installed, please correct\n";
      EXPECT_EQ(run.output, no_driver + no_driver + c.line + "\n");
    }
  }
  // With a dump, standard output stays quiet: the dump is what is read.
  std::map<std::string, std::string> environment = ServerEnvironment();
  environment["SERVERID"] = "";
  const RunResult run = Run(Program("velmirag"), {}, environment);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.screen.Lines(), (std::vector<std::string>{"Please set the SERVERID environment variable for the fax server"}));
}

// --help gives the usage and the settings the server needs; /? the usage alone.
TEST_F(StartupTable, HelpAddsTheSettingsToTheUsage) {
  const RunResult run = Run(Program("velmirag"), {"--help"}, ServerEnvironment());
  EXPECT_EQ(run.exit_code, 0);
  const std::vector<std::string> lines = run.screen.Lines();
  ASSERT_GT(lines.size(), kUsage.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(kUsage.size())), kUsage);
  EXPECT_NE(lines[kUsage.size() + 1].find("VELMIRA"), std::string::npos);
}

// Without the record manager the first call's status is shown and logged;
// the log is created at start-up when missing.
TEST_F(StartupTable, RecordManagerNotLoadedIsLogged) {
  MakeTree(TreeWith(kOneServer));
  std::map<std::string, std::string> environment = ServerEnvironment();
  environment["RECORDS_ENGINE"] = "absent";
  environment["DOS_DATEFMT"] = "1";
  ASSERT_FALSE(std::filesystem::exists(tree_ + "/INI/KXGATE.LOG"));
  const RunResult run = Run(Program("velmirag"), {}, environment);
  EXPECT_EQ(run.exit_code, 1);
  const std::string log = ReadHostFile(tree_ + "/INI/KXGATE.LOG");
  EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d\.\d\d\.\d\d \d\d:\d\d:\d\d:User 1:B-ERROR=20\r\n)"))) << log;
}

// A log that exists and cannot be appended to ends the server at the first
// error it would log: the screen is cleared for the two fatal lines.
TEST_F(StartupTable, LogThatCannotBeAppendedEndsTheServer) {
  MakeTree(TreeWith(kOneServer));
  const std::string log = tree_ + "/INI/KXGATE.LOG";
  WriteHostFile(log, "");
  ASSERT_EQ(chmod(log.c_str(), 0444), 0);  // read-only: DOS refuses the append with 5
  std::map<std::string, std::string> environment = ServerEnvironment();
  environment["RECORDS_ENGINE"] = "absent";
  const RunResult run = Run(Program("velmirag"), {}, environment);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.screen.Lines(),
            (std::vector<std::string>{"KXGATE.LOG->OPEN", "FATAL NETWORK ERROR:Connection Lost:5"}));
  EXPECT_EQ(ReadHostFile(log), "");
}

// A damaged user or server file keeps the lines the road gives and gets one
// more that names the file and the record manager's status; the server
// cannot start, and its exit code says so.
TEST_F(StartupTable, ADamagedRecordFileIsNamed) {
  for (const char* file : {"USERS.DAT", "FSERV30.DAT"}) {
    SCOPED_TRACE(file);
    std::filesystem::remove_all(tree_);
    MakeTree(TreeWith(kOneServer));
    WriteHostFile(tree_ + "/INI/" + file, std::string(4096, 'x'));
    const RunResult run = Run(Program("velmirag"), {}, ServerEnvironment());
    std::string shown;
    for (const std::string& line : run.screen.Lines()) shown += line + "\n";
    const bool users = std::string(file) == "USERS.DAT";
    EXPECT_EQ(run.exit_code, 1) << shown;
    EXPECT_NE(shown.find(users ? "This system is not correctly updated" : "has not been configured"),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find(std::string("The record manager cannot read F:\\tree\\INI\\") + file + " (status "),
              std::string::npos)
        << shown;
  }
}

}  // namespace
}  // namespace server::test
