// The tree tool's routing tables and mail users: their description, the
// files it makes in FaxIn\Inbound\ and INI\, and their dumps.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/dos/drives.h"
#include "server/records/record_manager.h"
#include "server/records/routing_records.h"
#include "tools/tree_description.h"

namespace tools {
namespace {

const char kRouting[] = R"(server 1
  line 1
    ruser Anna
    rgroup "Sales Team"
user Anna
user Bert
group "Sales Team"
  member Anna
  member Bert
group Support
  file HELP.GRP
  member Bert
csi "+1 555 1001"
  print_port 2
  print_type postscript
  route_group "Sales Team"
csi OTHER
  route_user Bert
mail Anna
  m anna@example.org
  p "Anna Berg"
  cover MAIL.CAS
  kind wpo
)";

TEST(RoutingDescription, GroupsCsiRoutesAndMailUsers) {
  TreeDescription tree;
  std::string error;
  ASSERT_TRUE(ParseDescription(kRouting, tree, error)) << error;
  ASSERT_EQ(tree.groups.size(), 2u);
  EXPECT_EQ(tree.groups[0].routing_code, "Sales Team");
  EXPECT_EQ(tree.groups[0].group_file, "SALES_TE.GRP");
  EXPECT_EQ(tree.groups[0].members, (std::vector<std::string>{"Anna", "Bert"}));
  EXPECT_EQ(tree.groups[1].group_file, "HELP.GRP");
  ASSERT_EQ(tree.csi_routes.size(), 2u);
  EXPECT_EQ(tree.csi_routes[0].print_port, 2);
  EXPECT_EQ(tree.csi_routes[0].print_type, 1);
  EXPECT_EQ(tree.csi_routes[0].group_file, "SALES_TE.GRP");
  EXPECT_EQ(tree.csi_routes[0].user, "None");
  EXPECT_EQ(tree.csi_routes[1].group, "None");
  EXPECT_EQ(tree.csi_routes[1].user, "Bert");
  ASSERT_EQ(tree.mail_users.size(), 1u);
  EXPECT_EQ(tree.mail_users[0].lines[1], "Anna Berg");
  EXPECT_EQ(tree.mail_users[0].mail_kind, 3);
  EXPECT_EQ(tree.servers[0].lines[0].rgroup, "Sales Team");
  EXPECT_EQ(tree.users.size(), 2u);

  for (const auto& [text, problem] : std::vector<std::pair<std::string, std::string>>{
           {"group\n", "line 1: a routing group, CSI route or mail user needs its name"},
           {"csi X\n  colour red\n", "line 2: unknown csi key \"COLOUR\""},
           {"mail X\n  kind fax\n", "line 2: \"fax\" is not a value for KIND"},
           {"group G\n  owner Anna\n", "line 2: unknown group key \"OWNER\""}}) {
    EXPECT_FALSE(ParseDescription(text, tree, error)) << text;
    EXPECT_EQ(error, problem);
  }
}

class RoutingTables : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tree-routing-XXXXXX";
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
  int Tool(const std::string& args, std::string* out = nullptr) {
    FILE* pipe = popen((std::string(VELMIRA_BIN) + "/velmira-tree " + args + " 2>" + dir_ + "/err").c_str(), "r");
    std::string text;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    const int status = pclose(pipe);
    if (out != nullptr) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Err() {
    std::ifstream file(dir_ + "/err");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::string dir_;
};

TEST_F(RoutingTables, MakesAndDumpsThem) {
  std::ofstream(dir_ + "/tree.desc") << kRouting;
  ASSERT_EQ(Tool("make " + dir_ + "/tree " + dir_ + "/tree.desc"), 0) << Err();
  std::string out;
  ASSERT_EQ(Tool("dump " + dir_ + "/tree/FaxIn/Inbound/Groups.dat", &out), 0) << Err();
  EXPECT_EQ(out.rfind("Groups.dat: RoutingGroupRecord, 64 bytes, 2 records\n", 0), 0u) << out;
  EXPECT_NE(out.find("51    13 group_file   \"SALES_TE.GRP\""), std::string::npos) << out;
  ASSERT_EQ(Tool("dump " + dir_ + "/tree/FaxIn/Inbound/SALES_TE.GRP RoutingMemberRecord", &out), 0) << Err();
  EXPECT_EQ(out.rfind("SALES_TE.GRP: RoutingMemberRecord, 23 bytes, 2 records\n", 0), 0u) << out;
  ASSERT_EQ(Tool("dump " + dir_ + "/tree/FaxIn/Inbound/CSIGROUP.dat", &out), 0) << Err();
  EXPECT_NE(out.find("22     2 print_port 2"), std::string::npos) << out;
  ASSERT_EQ(Tool("dump " + dir_ + "/tree/INI/VMMail.dat", &out), 0) << Err();
  EXPECT_NE(out.find("\"anna@example.orgAnna Berg\""), std::string::npos) << out;
  EXPECT_NE(out.find("mail_kind     3"), std::string::npos) << out;

  // The mail user is found by the joined address lines (key 2), as the
  // server looks senders up.
  const std::string path = "F:\\tree\\INI\\VMMail.dat";
  std::vector<uint8_t> key(256, 0);
  std::copy(path.begin(), path.end(), key.begin());
  std::vector<uint8_t> data(records::kMailUserLength, 0);
  records::PositionBlock block{};
  uint16_t length = records::kMailUserLength;
  ASSERT_EQ(records::RecordManagerCall(records::kOpOpen, block, data.data(), length, key.data(), 0), 0);
  std::fill(key.begin(), key.end(), 0);
  const std::string address = "anna@example.orgAnna Berg";
  std::copy(address.begin(), address.end(), key.begin());
  length = records::kMailUserLength;
  EXPECT_EQ(records::RecordManagerCall(records::kOpGetEqual, block, data.data(), length, key.data(), 2,
                                       static_cast<uint16_t>(key.size())),
            0);
  EXPECT_EQ(records::GetText(data, records::kMailUserName), "Anna");
  length = 0;
  records::RecordManagerCall(records::kOpClose, block, data.data(), length, key.data(), 0);

  // A member file name that would leave FaxIn\Inbound\ is refused.
  std::ofstream(dir_ + "/bad.desc") << "group G\n  file ..\\USERS.DAT\n";
  EXPECT_EQ(Tool("make " + dir_ + "/tree " + dir_ + "/bad.desc"), 1);
  EXPECT_NE(Err().find("is no plain 8.3 file name"), std::string::npos) << Err();
}

}  // namespace
}  // namespace tools
