// The send road's logic over a tree made by the tree tool: the barred
// prefix on the dialled number, the checks of "Send", and a fax to a typed
// number that lands in event.dat with its document in Docs\.

#include <cstdio>
#include <cstdlib>

#include "dosclient/client_events.h"
#include "dosclient/send_fax.h"
#include "dosclient/record_status.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "platform/dos/drives.h"

namespace dosclient {
namespace {

std::vector<std::string>& Warnings() {
  static std::vector<std::string> warnings;
  return warnings;
}

class SendRoad : public test::DosDesk {
 protected:
  void SetUp() override {
    DosDesk::SetUp();
    MakeTree("user Anna\n  name \"Anna Berg\"\n  number 1\n  phonebook 0\n  barred_prefix 00\n");
    setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
    dos::ReloadDrives();
    Warnings().clear();
    SetWarningBoxHandler([](std::string_view text) { Warnings().emplace_back(text); });
    user_.user_id = "Anna";
    user_.user_name = "Anna Berg";
    user_.user_number = 1;
    user_.queue_level = 2;
    user_.barred_prefix = "00";
    fields_.fax_number = "044 1234";
    fields_.file = dir_ + "/letter.txt";
    std::ofstream(fields_.file) << "Dear Bert,\r\nthe fax.\r\n";
    fields_.subject = "Offer";
    fields_.name = "Bert Lind";
    fields_.folder = "Default" + std::string(32, ' ') + "00101000 ";
    fields_.day = "26";
    fields_.month = "12";
    fields_.year = "26";
    fields_.hour = "10";
    fields_.minute = "30";
  }
  void TearDown() override {
    SetWarningBoxHandler(nullptr);
    unsetenv("DOS_DRIVES");
    dos::ReloadDrives();
    DosDesk::TearDown();
  }
  UserRecord user_;
  SendFields fields_;
};

TEST(SendRules, TheBarredPrefixAppliesToTheDialledNumber) {
  struct Case {
    const char* prefix;
    const char* number;
    bool barred;
  };
  const std::vector<Case> cases = {
      {"00", "0044 1234", true},  {"00", "044 1234", false},  {"00", " 0044 1234", true},
      {"00", "0-044 1234", true}, {"00", "(00)44 1234", true}, {"", "0044 1234", false},
      {" ", "0044 1234", false},  {"0 0", "0044", true},      {"00", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsBarredNumber(c.prefix, c.number), c.barred) << c.prefix << "|" << c.number;
}

TEST_F(SendRoad, SendChecksInOrder) {
  SendFields empty = fields_;
  empty.fax_number.clear();
  empty.file.clear();
  EXPECT_EQ(SendProblems(empty, user_),
            (std::vector<std::string>{"Please select a faxnumber or a Group", "Please select a file to send"}));
  empty.group = "Friends";
  EXPECT_EQ(SendProblems(empty, user_), (std::vector<std::string>{"Please select a file to send"}));
  SendFields barred = fields_;
  barred.fax_number = " 0044 1234";
  EXPECT_EQ(SendProblems(barred, user_), (std::vector<std::string>{"You can not send to this number"}));
  EXPECT_TRUE(SendProblems(fields_, user_).empty());
}

TEST_F(SendRoad, ATypedNumberLandsInTheQueueWithItsDocument) {
  fields_.options = 2 | 4;  // priority, hard copy
  fields_.attachments = {"LOGO.PCX", "SIGN.FAX"};
  records::EventForm form;
  ASSERT_TRUE(SubmitTypedFax("F:\\", fields_, user_, form)) << (Warnings().empty() ? "" : Warnings()[0]);
  tui::TStringCollection rows;
  ASSERT_TRUE(ListEvents("F:\\", rows));
  ASSERT_EQ(rows.Count(), 1);
  // The hundredths of the stored time are the clock's.
  EXPECT_EQ(rows.Text(0).substr(0, 18), "01 26/12/26 10:30:");
  EXPECT_EQ(rows.Text(0).substr(20, 30), " Anna      Priority   044 1234");
  EXPECT_EQ(form.document.substr(0, 1), "I");
  EXPECT_EQ(form.document.substr(5), "001.001");
  EXPECT_EQ(test::ReadText(Host("Docs/" + form.document)), "Dear Bert,\r\nthe fax.\r\n");
  EXPECT_EQ(form.entry_id.substr(0, 5), "00101");
  EXPECT_EQ(form.entry_id.size(), 8u);
  EXPECT_EQ(form.folder_name, "Default");
  EXPECT_EQ(form.folder_id, "00101000");
  EXPECT_EQ(form.hard_copy, 1);
  EXPECT_EQ(form.attachment_count, 2);
  EXPECT_EQ(form.ready, 1);
  EXPECT_EQ(form.recipient, "Bert Lind");
  EXPECT_EQ(form.sender_name, "Anna Berg");

  // The next document's name taken by a file already there: it is kept as
  // it was and nothing is queued.
  const unsigned next = std::stoul(form.document.substr(1, 4), nullptr, 16) + 1;
  char name[16];
  std::snprintf(name, sizeof name, "I%04X001.001", next);
  std::ofstream(Host(std::string("Docs/") + name)) << "someone else's";
  records::EventForm second;
  EXPECT_FALSE(SubmitTypedFax("F:\\", fields_, user_, second));
  EXPECT_EQ(test::ReadText(Host(std::string("Docs/") + name)), "someone else's");
  tui::TStringCollection after;
  ASSERT_TRUE(ListEvents("F:\\", after));
  EXPECT_EQ(after.Count(), 1);
}

TEST_F(SendRoad, RefusedSendsQueueNothing) {
  records::EventForm form;
  SendFields barred = fields_;
  barred.fax_number = "00-44 1234";
  EXPECT_FALSE(SubmitTypedFax("F:\\", barred, user_, form));
  SendFields missing = fields_;
  missing.file = dir_ + "/no-such-file.txt";
  EXPECT_FALSE(SubmitTypedFax("F:\\", missing, user_, form));
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"You can not send to this number",
                                                  "Unable to transmit file >" + missing.file}));
  tui::TStringCollection rows;
  ListEvents("F:\\", rows);
  EXPECT_EQ(rows.Count(), 0);
}

// The dialog in the real program headless: a typed number and a file, then
// "Send"; a barred number keeps the dialog open with its warning.
TEST_F(SendRoad, TheDialogSendsATypedNumber) {
  std::ofstream(Host("letter.txt")) << "Dear Bert.\r\n";
  test::DeskRun run = RunDesk("anna", "F5 \"0044 1234\" Alt+F \"F:\\letter.txt\" Alt+S");
  EXPECT_NE(run.Screen().find("You can not send to this number"), std::string::npos) << run.Screen();
  tui::TStringCollection rows;
  ASSERT_TRUE(ListEvents("F:\\", rows));
  EXPECT_EQ(rows.Count(), 0);

  run = RunDesk("anna", "F5 \"044 1234\" Alt+F \"F:\\letter.txt\" Alt+S");
  EXPECT_EQ(run.Screen().find("Send a fax"), std::string::npos) << run.Screen();
  ASSERT_TRUE(ListEvents("F:\\", rows));
  ASSERT_EQ(rows.Count(), 1);
  EXPECT_EQ(rows.Text(0).substr(20, 30), " Anna      Waiting    044 1234");
}

}  // namespace
}  // namespace dosclient
