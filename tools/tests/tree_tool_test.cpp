// The tree tool: its description format, the tree it makes (read back
// through the record manager and the record codecs), and its tables.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "dosclient/cabinet_counter.h"
#include "dosclient/user_record.h"
#include "dosclient/user_settings.h"
#include "platform/dos/drives.h"
#include "server/records/create_spec.h"
#include "server/records/record_manager.h"
#include "tools/record_table.h"
#include "tools/tree_description.h"
#include "tools/tree_make.h"

namespace tools {
namespace {

const char kDescription[] = R"(# Two servers and two users.
server 1
  retries 4
  delay 10
  device faxination
  options both
  converter 3
  line 1
    mplx 203
    lx_type both
    prefix "0, # at once"
    outgoing 14
  line 3
    mplx 205
    lx_type send
    ptype postscript
    pport 2
    rgroup Sales
server 2   # the second server
  lines 1
  line 1
    rprnp -m17
user Anna
  name "Anna Berg"
  password secret
  number 5
  last_document 255
  fax_type 2
user Bo
  name Bo Lind
)";

TEST(TreeDescription, ServersLinesAndUsers) {
  TreeDescription tree;
  std::string error;
  ASSERT_TRUE(ParseDescription(kDescription, tree, error)) << error;
  ASSERT_EQ(tree.servers.size(), 2u);
  const server::ServerConfigRecord& one = tree.servers[0];
  EXPECT_EQ(one.server_number, 1);
  EXPECT_EQ(one.retry_text, "4");
  EXPECT_EQ(one.delay_text, "10");
  EXPECT_EQ(one.fax_lines_text, "3");  // the highest line described
  EXPECT_EQ(one.device_type, 2);
  EXPECT_EQ(one.options, 3);
  EXPECT_EQ(one.converter, 3);
  EXPECT_EQ(one.lines[0].prefix, "0, # at once");
  EXPECT_EQ(one.lines[0].lx_type, 3);
  EXPECT_EQ(one.lines[0].outgoing, 14);
  EXPECT_EQ(one.lines[0].rgroup, "None");
  EXPECT_EQ(one.lines[2].mplx, "205");
  EXPECT_EQ(one.lines[2].ptype, 1);
  EXPECT_EQ(one.lines[2].pport, 2);
  EXPECT_EQ(one.lines[2].rgroup, "Sales");
  EXPECT_EQ(one.lines[1].mplx, "");
  EXPECT_EQ(tree.servers[1].fax_lines_text, "1");
  EXPECT_EQ(tree.servers[1].retry_text, "3");
  EXPECT_EQ(tree.servers[1].lines[0].rprnp, "-m17");
  ASSERT_EQ(tree.users.size(), 2u);
  EXPECT_EQ(tree.users[0].name, "Anna Berg");
  EXPECT_EQ(tree.users[0].number, 5);
  EXPECT_EQ(tree.users[0].last_document, 255);
  EXPECT_EQ(tree.users[0].fax_type, 2);
  EXPECT_EQ(tree.users[1].name, "Bo Lind");
  EXPECT_EQ(tree.users[1].number, -1);
}

TEST(TreeDescription, MistakesNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"retries 3\n", "line 1: \"retries\" outside a server or user section"},
      {"server\n", "line 1: \"server\" needs the server number"},
      {"server 1\n  line 9\n", "line 2: \"line\" needs a line number from 1 to 8"},
      {"user Anna\n  line 1\n", "line 2: \"line\" outside a server section"},
      {"server 1\n\n  device modem\n", "line 3: \"modem\" is not a value for DEVICE"},
      {"server 1\n  colour blue\n", "line 2: unknown key \"COLOUR\""},
      {"server 1\n  line 1\n    prefix \"9,\n", "line 3: a quoted value has no closing \""},
      {"user Anna\n  number 4096\n", "line 2: a user number is 0 to 4095"},
      {"user Annabella9\n", "line 1: \"user\" needs a user id of up to 8 characters"},
  };
  for (const auto& c : cases) {
    TreeDescription tree;
    std::string error;
    EXPECT_FALSE(ParseDescription(c.text, tree, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

class TreeTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tree-tool-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    setenv("DOS_DRIVES", ("F=" + dir_).c_str(), 1);
    unsetenv("RECORDS_ENGINE");
    records::ReloadRecordSettings();
    unsetenv("RECORDS_OWNER");
    dos::ReloadDrives();
  }
  void TearDown() override {
    unsetenv("DOS_DRIVES");
    dos::ReloadDrives();
    std::filesystem::remove_all(dir_);
  }

  // Runs velmira-tree; out gets its standard output.
  int Tool(const std::string& args, std::string* out = nullptr) {
    const std::string command = std::string(VELMIRA_BIN) + "/velmira-tree " + args + " 2>" + dir_ + "/err";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int status = pclose(pipe);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const std::string& path) {
    std::ifstream file(dir_ + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(dir_ + "/" + path, std::ios::binary) << text;
  }
  int MakeTree(const std::string& description) {
    Write("tree.desc", description);
    return Tool("make " + dir_ + "/tree " + dir_ + "/tree.desc");
  }

  // Every record of a file in key-0 order, opened with owner (or none).
  uint16_t Records(const std::string& path, const std::string& owner, std::vector<std::vector<uint8_t>>& out,
                   std::vector<uint8_t>* stat = nullptr) {
    std::vector<uint8_t> key(path.begin(), path.end());
    key.resize(255, 0);
    std::vector<uint8_t> data(owner.begin(), owner.end());
    data.push_back(0);
    records::PositionBlock block{};
    uint16_t length = static_cast<uint16_t>(data.size());
    uint16_t status = records::RecordManagerCall(records::kOpOpen, block, data.data(), length, key.data(), 0);
    if (status != 0) return status;
    if (stat != nullptr) {
      stat->assign(1024, 0);
      length = 1024;
      records::RecordManagerCall(records::kOpStat, block, stat->data(), length, key.data(), 0);
      stat->resize(length);
    }
    std::vector<uint8_t> record(4096), record_key(255);
    for (uint16_t op = records::kOpGetFirst;; op = records::kOpGetNext) {
      length = static_cast<uint16_t>(record.size());
      status = records::RecordManagerCall(op, block, record.data(), length, record_key.data(), 0);
      if (status != 0) break;
      out.emplace_back(record.begin(), record.begin() + length);
    }
    length = 0;
    records::RecordManagerCall(records::kOpClose, block, record.data(), length, key.data(), 0);
    return status == records::kEndOfFile ? 0 : status;
  }

  std::string dir_;
};

TEST_F(TreeTool, MakesTheFoldersAndTheServerFile) {
  ASSERT_EQ(MakeTree(kDescription), 0) << Read("err");
  for (const char* folder : {"INI", "Docs", "FaxOut", "FaxIn", "FaxIn/Inbound", "Folders", "Cabinets", "Addrbks",
                             "Attach", "Coverpgs", "GATE1", "GATE2"})
    EXPECT_TRUE(std::filesystem::is_directory(dir_ + "/tree/" + folder)) << folder;

  const std::string path = "F:\\tree\\INI\\FSERV30.DAT";
  std::vector<std::vector<uint8_t>> servers;
  EXPECT_EQ(Records(path, "", servers), records::kInvalidOwner);
  EXPECT_EQ(Records(path, "WRONG", servers), records::kInvalidOwner);
  std::vector<uint8_t> stat;
  ASSERT_EQ(Records(path, records::OwnerName(), servers, &stat), 0);
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(records::Le16(stat, 0), server::kServerConfigLength);
  EXPECT_EQ(server::DecodeServerConfig(servers[0]).server_number, 1);
  EXPECT_EQ(server::DecodeServerConfig(servers[0]).lines[2].mplx, "205");
  EXPECT_EQ(server::DecodeServerConfig(servers[1]).server_number, 2);

  // A second run replaces a server that is stored and adds a new one.
  ASSERT_EQ(MakeTree("server 2\n  retries 9\nserver 0\n"), 0) << Read("err");
  servers.clear();
  ASSERT_EQ(Records(path, records::OwnerName(), servers), 0);
  ASSERT_EQ(servers.size(), 3u);
  EXPECT_EQ(server::DecodeServerConfig(servers[0]).server_number, 0);
  EXPECT_EQ(server::DecodeServerConfig(servers[2]).retry_text, "9");
  EXPECT_EQ(server::DecodeServerConfig(servers[2]).lines[0].rprnp, "");
}

// The outside programs the DOS programs start from the tree's root are
// links to the built ones; a program of the operator's own stays.
TEST_F(TreeTool, LinksTheOutsideProgramsIntoTheRoot) {
  std::filesystem::create_directories(dir_ + "/tree");
  Write("tree/BRDQ.EXE", "#!/bin/sh\n");
  ASSERT_EQ(MakeTree(""), 0) << Read("err");
  for (const auto& [program, name] :
       std::vector<std::pair<std::string, std::string>>{{"pagepeek", "PAGEPEEK.EXE"}, {"pgshow", "PGSHOW.EXE"},
                                                        {"pgprint", "PGPRINT.EXE"},   {"tiffmend", "tiffmend"},
                                                        {"pgconv", "PGCONV.EXE"},     {"pclcnv", "PCLCNV.COM"},
                                                        {"kx", "kx.exe"}}) {
    const std::filesystem::path link = dir_ + "/tree/" + name;
    ASSERT_TRUE(std::filesystem::is_symlink(link)) << name;
    EXPECT_TRUE(std::filesystem::equivalent(link, std::string(VELMIRA_BIN) + "/" + program)) << name;
  }
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ + "/tree/BRDQ.EXE"));
  // Made again, the links are renewed, not refused.
  EXPECT_EQ(MakeTree(""), 0) << Read("err");
}

TEST_F(TreeTool, MakesUsersWithTheirFiles) {
  ASSERT_EQ(MakeTree(kDescription), 0) << Read("err");
  std::vector<std::vector<uint8_t>> users;
  ASSERT_EQ(Records("F:\\tree\\INI\\USERS.DAT", records::OwnerName(), users), 0);
  ASSERT_EQ(users.size(), 2u);
  const dosclient::UserRecord anna = dosclient::DecodeUserRecord(users[0]);
  const dosclient::UserRecord bo = dosclient::DecodeUserRecord(users[1]);
  EXPECT_EQ(anna.user_id, "Anna");
  EXPECT_EQ(anna.user_name, "Anna Berg");
  EXPECT_EQ(anna.password, "secret");
  EXPECT_EQ(anna.user_number, 5);
  EXPECT_EQ(anna.queue_level, 2);
  EXPECT_EQ(bo.user_number, 6);

  const dosclient::UserSettingsRecord settings = dosclient::DecodeUserSettings(
      records::ConstBytes(reinterpret_cast<const uint8_t*>(Read("tree/INI/Anna.CFG").data()), 256));
  EXPECT_EQ(Read("tree/INI/Anna.CFG").size(), 256u);
  EXPECT_EQ(settings.user_id, "Anna");
  EXPECT_EQ(settings.root_dir, "F:\\tree\\");
  EXPECT_EQ(settings.fax_type, 2);
  EXPECT_EQ(settings.hotkey_char, 70);
  EXPECT_EQ(settings.hotkey_scan, 33);

  const std::string counter_bytes = Read("tree/Cabinets/Anna.$NR");
  ASSERT_EQ(counter_bytes.size(), dosclient::kCabinetCounterSize);
  const dosclient::CabinetCounterFile counter = dosclient::DecodeCabinetCounter(
      records::ConstBytes(reinterpret_cast<const uint8_t*>(counter_bytes.data()), counter_bytes.size()));
  for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(counter.slots[slot].in_use, slot < 3 ? 1 : 0) << slot;
  EXPECT_EQ(counter.slots[dosclient::kDocumentSlot].counter, 255);

  for (const char* id : {"00500000", "00501000", "00502000", "00600000", "00601000", "00602000"}) {
    SCOPED_TRACE(id);
    std::vector<std::vector<uint8_t>> entries;
    std::vector<uint8_t> stat;
    ASSERT_EQ(Records("F:\\tree\\Folders\\" + std::string(id) + ".DAT", "", entries, &stat), 0);
    EXPECT_TRUE(entries.empty());
    records::FileSpec file_spec;
    ASSERT_EQ(records::DecodeCreateSpec(stat, file_spec), 0);
    records::FileSpec expected;
    ASSERT_EQ(records::DecodeCreateSpec(FolderFileSpec(), expected), 0);
    EXPECT_EQ(file_spec.record_length, 317);
    EXPECT_EQ(file_spec.keys, expected.keys);
    ASSERT_EQ(file_spec.keys.size(), 2u);
    EXPECT_FALSE(file_spec.keys[0].duplicates);
    EXPECT_FALSE(file_spec.keys[0].modifiable);
    EXPECT_TRUE(file_spec.keys[1].duplicates);
    EXPECT_TRUE(file_spec.keys[1].modifiable);
    EXPECT_EQ(file_spec.keys[1].segments[0].position, 307);
  }
}

TEST_F(TreeTool, PrintsRecordFilesAsTables) {
  ASSERT_EQ(MakeTree(kDescription), 0) << Read("err");
  std::string out;
  ASSERT_EQ(Tool("dump " + dir_ + "/tree/INI/FSERV30.DAT", &out), 0) << Read("err");
  EXPECT_EQ(out.rfind("FSERV30.DAT: ServerConfigRecord, 1891 bytes, 2 records\nrecord 1\n", 0), 0u) << out;
  EXPECT_NE(out.find("     387     4 line1.mplx     \"203\"\n"), std::string::npos) << out;
  EXPECT_NE(out.find("     230    81 line1.prefix   \"0, # at once\"\n"), std::string::npos) << out;

  ASSERT_EQ(Tool("dump " + dir_ + "/tree/INI/USERS.DAT", &out), 0);
  EXPECT_NE(out.find("password          (hidden)"), std::string::npos) << out;
  EXPECT_EQ(out.find("secret"), std::string::npos);
  ASSERT_EQ(Tool("dump " + dir_ + "/tree/INI/USERS.DAT hex", &out), 0);
  EXPECT_NE(out.find("  0000  41 6E 6E 61 00"), std::string::npos) << out;
  EXPECT_NE(out.find("00 ** ** ** ** ** ** ** ** **  |.......*********|"), std::string::npos) << out;
  EXPECT_EQ(out.find("73 65 63 72 65 74"), std::string::npos);

  ASSERT_EQ(Tool("dump " + dir_ + "/tree/Folders/00500000.DAT", &out), 0);
  EXPECT_EQ(out, "00500000.DAT: FolderEntryRecord, 317 bytes, 0 records\n");

  Write("not-a-record-file", "plain text");
  EXPECT_EQ(Tool("dump " + dir_ + "/not-a-record-file", &out), 1);
  EXPECT_NE(Read("err").find("not-a-record-file: not a record file"), std::string::npos) << Read("err");
  EXPECT_EQ(Tool("dump " + dir_ + "/tree/INI/missing.dat", &out), 1);
  EXPECT_NE(Read("err").find("missing.dat: no such file"), std::string::npos) << Read("err");
  EXPECT_EQ(Tool("dump " + dir_ + "/tree/INI/FSERV30.DAT NoSuchRecord", &out), 1);
  EXPECT_NE(Read("err").find("no layout named NoSuchRecord"), std::string::npos);
  EXPECT_EQ(Tool("frobnicate"), 2);
}

// The plain files are decoded as their programs read them; one of the
// wrong size says so.
TEST_F(TreeTool, PrintsThePlainFiles) {
  ASSERT_EQ(MakeTree(kDescription), 0) << Read("err");
  std::string out;
  ASSERT_EQ(Tool("dump '" + dir_ + "/tree/Cabinets/Anna.$NR'", &out), 0) << Read("err");
  EXPECT_EQ(out,
            "Anna.$NR: CabinetCounterFile, 1032 bytes\n"
            "  last document number 255\n"
            "  folder slot 00: in use 1, filing counter 0\n"
            "  folder slot 01: in use 1, filing counter 0\n"
            "  folder slot 02: in use 1, filing counter 0\n");
  ASSERT_EQ(Tool("dump " + dir_ + "/tree/INI/Anna.CFG", &out), 0) << Read("err");
  EXPECT_NE(out.find("      10     2 fax_type          2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("root_dir          \"F:\\tree\\\""), std::string::npos) << out;
  Write("tree/GATE1/Master.nr", std::string("\x0B\x27\0\0", 4));  // 9995 + 4
  ASSERT_EQ(Tool("dump " + dir_ + "/tree/GATE1/Master.nr", &out), 0) << Read("err");
  EXPECT_EQ(out, "Master.nr: MasterCounterFile, 4 bytes\n  last number given out 9995 (file names end in 9995)\n");
  Write("tree/GATE1/STATS.1", "");
  ASSERT_EQ(Tool("dump " + dir_ + "/tree/GATE1/STATS.1", &out), 0) << Read("err");
  EXPECT_EQ(out, "STATS.1: statistics file, 0 bytes\n");
  Write("tree/GATE2/Master.nr", "ab");
  EXPECT_EQ(Tool("dump " + dir_ + "/tree/GATE2/Master.nr", &out), 1);
  EXPECT_NE(Read("err").find("Master.nr: a counter file of 2 bytes, shorter than its 4-byte count"), std::string::npos)
      << Read("err");
}

// Running make again after an edit updates the tree; a description with a
// mistake found only against the stored tree changes nothing at all.
TEST_F(TreeTool, MakeAgainUpdatesTheTreeOrChangesNothing) {
  ASSERT_EQ(MakeTree(kDescription), 0) << Read("err");
  const std::string counter = "tree/Cabinets/Anna.$NR";
  std::string counter_bytes = Read(counter);
  counter_bytes[1026] = 0x2C;  // the client gave out documents up to 300
  counter_bytes[1027] = 0x01;
  counter_bytes[6] = 7;        // and filed 7 faxes into Default
  Write(counter, counter_bytes);

  ASSERT_EQ(MakeTree("server 1\n  retries 7\nuser Anna\n  name \"Anna Lind\"\n  last_document 10\nuser Cy\n"), 0)
      << Read("err");
  std::vector<std::vector<uint8_t>> users, servers;
  ASSERT_EQ(Records("F:\\tree\\INI\\USERS.DAT", records::OwnerName(), users), 0);
  ASSERT_EQ(users.size(), 3u);
  const dosclient::UserRecord anna = dosclient::DecodeUserRecord(users[0]);
  EXPECT_EQ(anna.user_name, "Anna Lind");
  EXPECT_EQ(anna.user_number, 5) << "a stored user keeps its number";
  EXPECT_EQ(dosclient::DecodeUserRecord(users[2]).user_id, "Cy");
  EXPECT_EQ(dosclient::DecodeUserRecord(users[2]).user_number, 7) << "after the highest stored";
  const std::string kept = Read(counter);
  const dosclient::CabinetCounterFile file = dosclient::DecodeCabinetCounter(
      records::ConstBytes(reinterpret_cast<const uint8_t*>(kept.data()), kept.size()));
  EXPECT_EQ(file.slots[dosclient::kDocumentSlot].counter, 300) << "the document number never goes back";
  EXPECT_EQ(file.slots[1].counter, 7);
  ASSERT_EQ(Records("F:\\tree\\INI\\FSERV30.DAT", records::OwnerName(), servers), 0);
  EXPECT_EQ(server::DecodeServerConfig(servers[0]).retry_text, "7");

  // Bo's number 5 is Anna's: neither the server nor any user changes.
  const std::string users_before = Read("tree/INI/USERS.DAT"), servers_before = Read("tree/INI/FSERV30.DAT");
  EXPECT_EQ(MakeTree("server 1\n  retries 2\nserver 9\nuser Bo\n  number 5\n"), 1);
  EXPECT_NE(Read("err").find("user Bo: user number 5 belongs to user Anna"), std::string::npos) << Read("err");
  EXPECT_EQ(Read("tree/INI/FSERV30.DAT"), servers_before);
  EXPECT_EQ(Read("tree/INI/USERS.DAT"), users_before);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/tree/GATE9"));
  EXPECT_EQ(MakeTree("user Cy\nuser Cy\n"), 1);
  EXPECT_NE(Read("err").find("user Cy is described twice"), std::string::npos) << Read("err");
}

// velmira-fax show reads every record file of the tree, the owned ones
// with the owner name, and says in words what it cannot read.
TEST_F(TreeTool, FaxToolShowsRecordFilesAndSaysWhatFails) {
  ASSERT_EQ(MakeTree(kDescription), 0) << Read("err");
  const auto fax = [this](const std::string& args, std::string* err = nullptr) {
    std::string out;
    const std::string command = std::string(VELMIRA_BIN) + "/velmira-fax " + args + " 2>" + dir_ + "/err";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    if (err != nullptr) *err = Read("err");
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
  };
  auto [code, out] = fax("show " + dir_ + "/tree/INI/USERS.DAT");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.rfind("USERS.DAT: UserRecord, 457 bytes, 2 records\nrecord 1\n  user_id           \"Anna\"\n", 0), 0u)
      << out;
  EXPECT_EQ(out.find("secret"), std::string::npos);
  std::tie(code, out) = fax("show " + dir_ + "/tree/INI/FSERV30.DAT");
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("2 records\n"), std::string::npos) << out;
  std::string err;
  std::tie(code, out) = fax("show " + dir_ + "/tree/INI/event.dat", &err);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("event.dat: no such file"), std::string::npos) << err;
  std::tie(code, out) = fax("send " + dir_ + "/tree Anna", &err);
  EXPECT_EQ(code, 2);
  EXPECT_NE(err.find("send needs ROOT, USER, NUMBER and FILE"), std::string::npos) << err;
}

}  // namespace
}  // namespace tools
