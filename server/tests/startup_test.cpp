// Start-up in this process: switches, environment, the server's record and
// its lines.
#include "server/startup.h"

#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

using Startup = ServerTree;

struct Switches {
  bool local = false, api = false, hard_copy = false, swap = false, log = false, tiff4 = false, debug = false;
  bool operator==(const Switches&) const = default;
};

Switches Current() {
  const ServerSettings& s = Settings();
  return {s.local, s.api, s.hard_copy, s.swap, s.log, s.tiff4, s.debug};
}

TEST_F(Startup, SwitchesAreFoundInAnyCaseAndSeveralToAParameter) {
  const struct {
    std::vector<std::string> params;
    Switches expected;
  } cases[] = {
      {{}, {}},
      {{"/api", "/hcopy"}, {.api = true, .hard_copy = true}},
      {{"/API/HCOPY"}, {.api = true, .hard_copy = true}},
      {{"/Local", "/SWAP", "/log", "/tiff4"}, {.local = true, .swap = true, .log = true, .tiff4 = true}},
      {{"x/debugx"}, {.debug = true}},
      {{"/LOCA", "API", "/TIFF"}, {}},
  };
  for (const auto& c : cases) {
    Settings() = ServerSettings{};
    ParseCommandLine(c.params);
    EXPECT_EQ(Current(), c.expected) << (c.params.empty() ? "" : c.params[0]);
  }
}

TEST_F(Startup, EnvironmentGivesIdTextLettersPathsAndDrives) {
  std::filesystem::create_directories(dir_ + "/VM/INI");
  const struct {
    std::map<std::string, std::string> environment;
    std::string id, root, job, run, drives;
    int16_t number;
    char server_letter, receive_letter;
  } cases[] = {
      {{{"SERVERID", "1"}, {"VELMIRA", "F:\\VM"}}, "GATE1\\", "F:\\VM\\", "F:\\VM\\FaxOut\\", "", "F", 1, 'S', 'A'},
      {{{"SERVERID", "12"}, {"VELMIRA", "F:\\VM\\"}, {"APIPATH", "F:\\JOBS"}, {"RUNPATH", "F:\\RUN"}},
       "GATE12\\", "F:\\VM\\", "F:\\JOBS\\", "F:\\RUN\\", "F", 12, '^', 'L'},
      {{{"SERVERID", "123456789"}, {"VELMIRA", "F:\\VM"}, {"FAXDRIVES", "GH"}}, "GATE123", "F:\\VM\\",
       "F:\\VM\\FaxOut\\", "", "FGH", 0, 'R', '@'},  // 1234567 is no 16-bit number
      {{{"SERVERID", "2"}, {"VELMIRA", dir_ + "/VM"}, {"FAXDRIVES", "F"}, {"APIPATH", "F:\\JOBS\\"}},
       "GATE2\\", "F:\\VM\\", "F:\\JOBS\\", "", "FF", 2, 'T', 'B'},
  };
  for (const auto& c : cases) {
    Settings() = ServerSettings{};
    for (const char* name : {"SERVERID", "VELMIRA", "APIPATH", "RUNPATH", "FAXDRIVES"}) Unset(name);
    Set("COMSPEC", "F:\\COMMAND.COM");
    for (const auto& [name, value] : c.environment) Set(name, value);
    ReadEnvironment();
    const ServerSettings& s = Settings();
    SCOPED_TRACE(c.environment.at("SERVERID"));
    EXPECT_EQ(s.server_id, c.id);
    EXPECT_EQ(s.server_number, c.number);
    EXPECT_EQ(s.ServerLetter, c.server_letter);
    EXPECT_EQ(s.ReceiveLetter, c.receive_letter);
    EXPECT_EQ(s.root, c.root);
    EXPECT_EQ(s.job_directory, c.job);
    EXPECT_EQ(s.run_directory, c.run);
    EXPECT_EQ(s.drive_list, c.drives);
  }
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/VM/INI/KXGATE.LOG"));
}

TEST_F(Startup, RecordBecomesSettingsAndLineSlots) {
  ServerConfigRecord record;
  record.retry_text = "4";
  record.delay_text = "15";
  record.fax_lines_text = "10";
  record.device_type = 3;
  record.options = 2;
  record.converter = 0;
  LineConfig& two = record.lines[1];
  two = {"-m17 -x2", "0,", "Sales", "Anna", 7, 4, 10, 2, 1, "204", 3};
  record.lines[7].mplx = "x1";
  Set("PTIME", "2");
  Set("QUARNE", "yes");
  SetupLines(record);

  const ServerSettings& s = Settings();
  EXPECT_EQ(s.Retries, 4);
  EXPECT_EQ(s.Delay, 15);
  EXPECT_EQ(s.FaxLines, 10);
  EXPECT_EQ(s.device_kind, kDeviceBrooktrout);
  EXPECT_FALSE(s.csi_routing);
  EXPECT_TRUE(s.did_routing);
  EXPECT_EQ(s.converter_program, "Not found");
  EXPECT_EQ(s.poll_period, 2);
  EXPECT_EQ(s.detect_value, 60);
  EXPECT_TRUE(s.report_framing);

  const LineSlot& slot = Line(2);
  EXPECT_EQ(slot.ready, 1);
  EXPECT_EQ(slot.mplx, 204);
  EXPECT_EQ(slot.lx_type, 3);
  EXPECT_EQ(slot.rprnp, "-m17 -x2");
  EXPECT_EQ(slot.prefix, "0,");
  EXPECT_EQ(slot.rgroup, "Sales");
  EXPECT_EQ(slot.ruser, "Anna");
  EXPECT_EQ(slot.reserved, 7);
  EXPECT_EQ(slot.incoming, 4);
  EXPECT_EQ(slot.outgoing, 10);
  EXPECT_EQ(slot.pport, 2);
  EXPECT_EQ(slot.ptype, 1);
  EXPECT_EQ(Line(8).ready, 1);
  EXPECT_EQ(Line(8).mplx, 0);  // not a number
  // Lines beyond the eight of the record are not configured and not ready.
  EXPECT_EQ(Line(9).ready, 0);
  EXPECT_EQ(Line(10).ready, 0);
}

TEST_F(Startup, ValuesOutsideTheirRangeLeaveSettingsAsTheyWere) {
  ServerSettings& s = Settings();
  s.device_kind = kDeviceGammaFax;
  s.converter_type = kConverterGammaScript;
  s.csi_routing = true;
  Set("USPC", "F:\\US");
  Set("PTIME", "soon");
  ServerConfigRecord record;
  record.fax_lines_text = "99";
  record.device_type = 7;
  record.converter = 4;
  record.options = -1;
  SetupLines(record);
  EXPECT_EQ(s.device_kind, kDeviceGammaFax);
  EXPECT_EQ(s.converter_type, kConverterGammaScript);
  EXPECT_EQ(s.converter_program, "FAXPS.EXE");
  EXPECT_EQ(s.converter_directory, "F:\\US");
  EXPECT_TRUE(s.csi_routing);
  EXPECT_EQ(s.poll_period, 5);
  // More lines than the table holds would run past it.
  EXPECT_EQ(s.FaxLines, kMaxLines);
}

TEST_F(Startup, EachServerTakesItsOwnRecord) {
  MakeTree(TreeWith(
      "server 1\n  line 1\n    mplx 201\n"
      "server 2\n  retries 7\n  line 1\n    mplx 202\n  line 2\n    mplx 212\n"
      "server 3\n  line 1\n    mplx 203\n"));
  Set("VELMIRA", tree_);
  Set("COMSPEC", "F:\\COMMAND.COM");
  for (const auto& [id, mplx] : {std::pair{"2", 202}, {"1", 201}, {"3", 203}, {"0", 201}}) {
    SCOPED_TRACE(id);
    Settings() = ServerSettings{};
    Set("SERVERID", id);
    ReadEnvironment();
    ASSERT_TRUE(LoadConfiguration());
    EXPECT_EQ(Line(1).mplx, mplx);
    EXPECT_EQ(Settings().config.server_number, std::string(id) == "0" ? 1 : std::stoi(id));
  }
  EXPECT_EQ(Settings().version_text, "Btrieve N/DOS 1.0");
  EXPECT_EQ(Settings().history_file, "F:\\tree\\Folders\\history.dat");
  EXPECT_EQ(Settings().receive_file, "F:\\tree\\FaxIn\\m_receiv.dat");
  EXPECT_EQ(Settings().docs_file, "F:\\tree\\Docs\\docs.dat");

  Settings() = ServerSettings{};
  Set("SERVERID", "2");
  ReadEnvironment();
  ASSERT_TRUE(LoadConfiguration());
  EXPECT_EQ(Settings().Retries, 7);
  EXPECT_EQ(Line(2).mplx, 212);

  Set("SERVERID", "4");
  ReadEnvironment();
  EXPECT_FALSE(LoadConfiguration());
}

}  // namespace
}  // namespace server::test
