// The "Send a fax" dialog in the real program headless: its layout, the
// address, group, folder and file pickers, the attachment lists, and what
// each road puts into the queue (one event, or one per group member with
// the body handed to the first), over a tree made by the tree tool.

#include <algorithm>
#include <map>

#include "dosclient/address_groups.h"
#include "dosclient/client_events.h"
#include "dosclient/record_status.h"
#include "dosclient/send_fax.h"
#include "dosclient/tests/dosdesk_fixture.h"
#include "platform/dos/drives.h"
#include "server/records/document_record.h"

namespace dosclient {
namespace {

using records::EventForm;

const char* const kSenders =
    "user Anna\n  name \"Anna Berg\"\n  number 1\n  phonebook 0\n  barred_prefix 00\n"
    "  folder Projects\n"
    "  address private \"Carl Holm\" Holmco 5551002\n"
    "  address private \"Dora Ek\" Ekab \"00 49 5551003\"\n"
    "  address private \"Eva Lund\" Home 5551004\n"
    "  address private \"Finn Berg\" Bergab 5551005\n"
    "  group private Mixed \"Carl Holm\" \"Dora Ek\"\n"
    "  group private Team \"Carl Holm\" \"Eva Lund\" \"Finn Berg\"\n"
    "user Pcl\n  name \"Per Cole\"\n  number 2\n  phonebook 0\n  fax_type 1\n"
    "  cover COVER.CVR\n  cover_default 1\n  hard_copy_default 1\n"
    "  address private \"Carl Holm\" Holmco 5551002\n"
    "  address private \"Eva Lund\" Home 5551004\n"
    "  group private Pair \"Carl Holm\" \"Eva Lund\"\n"
    "user Pub\n  name \"Pia Ulf\"\n  number 3\n  phonebook 1\n"
    "  address public \"Gus Dahl\" Dahlco 5551009\n"
    "user Odd\n  name \"Otto Dahl\"\n  number 4\n  phonebook 5\n";

class SendDialog : public test::DosDesk {
 protected:
  void SetUp() override {
    DosDesk::SetUp();
    MakeTree(kSenders);
    std::filesystem::create_directories(Host("Attach"));
    for (const char* name : {"LOGO.PCX", "SIGN.FAX", "MAP.PCX", "NOTE.TXT"}) std::ofstream(Host("Attach/") + name) << name;
    std::ofstream(Host("letter.txt")) << "Dear Carl,\r\nthe offer.\r\n";
    std::ofstream(Host("plan.pcl")) << "\x1b" "E plan\x1b" "E";
    setenv("DOS_DRIVES", ("F=" + tree_).c_str(), 1);
    dos::ReloadDrives();
    SetWarningBoxHandler([](std::string_view) {});
  }
  void TearDown() override {
    SetWarningBoxHandler(nullptr);
    unsetenv("DOS_DRIVES");
    dos::ReloadDrives();
    DosDesk::TearDown();
  }

  // The run with the clock held at a fixed moment, so that the date and
  // time lines show it (a sanitizer runtime lets faketime's preload go
  // first).
  test::DeskRun RunAt(const std::string& user, const std::string& keys) {
    std::vector<std::string> env = {"DOS_DRIVES=F=" + tree_,          "DOS_SCREEN=headless",
                                    "DOS_SCREEN_DUMP=" + dir_ + "/screen.dump", "DOS_SCREEN_KEYS=" + keys,
                                    "USERID=" + user,                 "VELMIRA=F:\\"};
    std::filesystem::remove(dir_ + "/screen.dump");
    test::DeskRun run;
    std::tie(run.exit_code, run.output) =
        test::Spawn({"env", "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0", "faketime", "-f",
                     "@2026-12-26 10:30:00", Bin("dosdesk")},
                    env);
    run.dump = screen::SplitLines(test::ReadText(dir_ + "/screen.dump"));
    return run;
  }

  std::vector<EventForm> Queue() {
    std::vector<EventForm> out;
    records::PositionBlock block{};
    EXPECT_TRUE(OpenClientEventFile(block, "F:\\"));
    EventBytes record{};
    KeyBytes key;
    for (uint16_t s = RecordCall(records::kOpGetFirst, block, record.data(), records::kEventRecordLength, key);
         s == records::kSuccess;
         s = RecordCall(records::kOpGetNext, block, record.data(), records::kEventRecordLength, key)) {
      EventForm f;
      LoadClientEvent(record, f);
      out.push_back(f);
    }
    CloseRecordFile(block, "close");
    return out;
  }
  int UseCount(const std::string& name) {
    records::PositionBlock block{};
    EXPECT_TRUE(OpenDocsFile(block, "F:\\"));
    std::vector<uint8_t> record(records::kDocumentRecordLength, 0);
    KeyBytes key(name);
    const uint16_t status = RecordCall(records::kOpGetEqual, block, record.data(), records::kDocumentRecordLength, key);
    CloseRecordFile(block, "close");
    return status == records::kSuccess ? static_cast<int>(records::GetInt(records::ConstBytes(record), records::kDocUseCount)) : -1;
  }
  std::vector<std::string> Files(const std::string& relative) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(relative)))
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.' && entry.path().extension() != ".dat")
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string Recipients(const std::vector<EventForm>& queue) {
    std::vector<std::string> names;
    for (const EventForm& f : queue) names.push_back(f.recipient + "=" + f.fax_number);
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + ";";
    return out;
  }
};

// The dialog as it opens: the presets of the clock, "Default" and "None",
// the attachment candidates (*.FAX, then *.PCX, sorted, nothing else).
TEST_F(SendDialog, OpensWithItsPresetsAndTheAttachmentCandidates) {
  const test::DeskRun run = RunAt("anna", "F5");
  test::ExpectFixture(run, "send_dialog.dump");
}

// Down on the fax number opens the private book; the picked entry fills
// number, name and company, and the fax goes to it.
TEST_F(SendDialog, APickedAddressIsSentTo) {
  const test::DeskRun picker = RunAt("anna", "F5 Down");
  EXPECT_NE(picker.Screen().find("Private Addressbook"), std::string::npos) << picker.Screen();
  const test::DeskRun run = RunAt("anna", "F5 Down Down Down Enter Alt+F \"F:\\letter.txt\" Alt+S");
  EXPECT_EQ(run.Screen().find("Send a fax"), std::string::npos) << run.Screen();
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].recipient, "Eva Lund");
  EXPECT_EQ(queue[0].company, "Home");
  EXPECT_EQ(queue[0].fax_number, "5551004");
  EXPECT_EQ(queue[0].kind, 1);
  EXPECT_EQ(queue[0].group_name, "");
  // A picked number is checked like a typed one: Dora's is barred.
  const test::DeskRun barred = RunAt("anna", "F5 Down Down Enter Alt+F \"F:\\letter.txt\" Alt+S");
  EXPECT_NE(barred.Screen().find("You can not send to this number"), std::string::npos) << barred.Screen();
  EXPECT_EQ(Queue().size(), 1u);
}

// The book the picker opens is the user's default one; a default that
// names no book opens none.
TEST_F(SendDialog, TheAddressPickerOpensTheDefaultBook) {
  struct Case {
    const char* user;
    const char* title;  // nullptr: no picker
  };
  for (const Case& c : {Case{"pub", "Public Addressbook"}, Case{"anna", "Private Addressbook"}, Case{"odd", nullptr}}) {
    const test::DeskRun run = RunAt(c.user, "F5 Down");
    const std::string screen = run.Screen();
    EXPECT_NE(screen.find("Send a fax"), std::string::npos) << c.user;
    if (c.title == nullptr) {
      EXPECT_EQ(screen.find("Addressbook"), std::string::npos) << c.user << "\n" << screen;
    } else {
      EXPECT_NE(screen.find(c.title), std::string::npos) << c.user << "\n" << screen;
    }
  }
  RunAt("pub", "F5 Down Enter Alt+F \"F:\\letter.txt\" Alt+S");
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].recipient, "Gus Dahl");
  EXPECT_EQ(queue[0].fax_number, "5551009");
}

// A group fax with priority: one event per member with queue order 3, the
// body counted once per member and owned by the first in queue order.
TEST_F(SendDialog, AGroupGetsOneEventPerMemberAndOneBodyOwner) {
  const test::DeskRun picker = RunAt("anna", "F5 Alt+G Down");
  EXPECT_NE(picker.Screen().find("Private Groups"), std::string::npos) << picker.Screen();
  const test::DeskRun run = RunAt("anna", "F5 Alt+G Down Down Down Enter Alt+P Alt+F \"F:\\letter.txt\" Alt+S");
  EXPECT_EQ(run.Screen().find("Send a fax"), std::string::npos) << run.Screen();
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 3u);
  EXPECT_EQ(Recipients(queue), "Carl Holm=5551002;Eva Lund=5551004;Finn Berg=5551005;");
  int owners = 0;
  for (const EventForm& f : queue) {
    EXPECT_EQ(f.queue_order, 3);
    EXPECT_EQ(f.status, "Priority  ");
    EXPECT_EQ(f.document, queue[0].document);
    EXPECT_EQ(f.entry_id, queue[0].entry_id);
    EXPECT_EQ(f.ready, 1);
    EXPECT_FALSE(f.group_name.empty());
    owners += f.kind == 1;
  }
  EXPECT_EQ(owners, 1);
  EXPECT_EQ(queue[0].kind, 1);  // the first in queue order
  EXPECT_EQ(UseCount(queue[0].document), 3);
  EXPECT_EQ(test::ReadText(Host("Docs/" + queue[0].document)), "Dear Carl,\r\nthe offer.\r\n");
}

// A barred member is not queued and is named; the others go.
TEST_F(SendDialog, ABarredMemberIsNamedAndNotQueued) {
  const test::DeskRun run = RunAt("anna", "F5 Alt+G Down Down Enter Alt+F \"F:\\letter.txt\" Alt+S");
  EXPECT_NE(run.Screen().find("Not sent to Dora Ek"), std::string::npos) << run.Screen();
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].recipient, "Carl Holm");
  EXPECT_EQ(queue[0].kind, 1);
  EXPECT_EQ(UseCount(queue[0].document), 1);
}

// A PCL5 group fax: the body is copied to FaxOut\ for the server to
// convert; every member waits for it (ready 0) and one owns it.
TEST_F(SendDialog, APclGroupFaxWaitsForOneConversion) {
  const test::DeskRun run = RunAt("pcl", "F5 Alt+G Down Down Enter Alt+F \"F:\\plan.pcl\" Alt+S");
  EXPECT_EQ(run.Screen().find("Send a fax"), std::string::npos) << run.Screen();
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0].ready, 0);
  EXPECT_EQ(queue[1].ready, 0);
  EXPECT_EQ(queue[0].kind + queue[1].kind, 3);
  EXPECT_EQ(queue[0].kind, 1);
  ASSERT_EQ(queue[0].document.size(), 12u);
  EXPECT_EQ(queue[0].document.substr(8, 2), ".P");
  EXPECT_EQ(test::ReadText(Host("FaxOut/" + queue[0].document)), "\x1b" "E plan\x1b" "E");
  EXPECT_EQ(UseCount(queue[0].document), 2);
}

// The folder picker lists the user's folders; the picked one receives
// the result.
TEST_F(SendDialog, ThePickedFolderReceivesTheResult) {
  const test::DeskRun picker = RunAt("anna", "F5 Alt+O Down");
  EXPECT_NE(picker.Screen().find("Folders"), std::string::npos) << picker.Screen();
  EXPECT_NE(picker.Screen().find("Projects"), std::string::npos) << picker.Screen();
  // Default is listed first, Projects after it.
  const test::DeskRun run = RunAt("anna", "F5 \"044 1\" Alt+O Down End Enter Alt+F \"F:\\letter.txt\" Alt+S");
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 1u) << run.Screen();
  EXPECT_EQ(queue[0].folder_name, "Projects");
  EXPECT_EQ(queue[0].folder_id.substr(0, 3), "001");
  EXPECT_NE(queue[0].folder_id, "00101000");
  EXPECT_EQ(queue[0].entry_id.substr(0, 5), queue[0].folder_id.substr(0, 5));
}

// Enter in the file list adds its item once; Left in the attachment list
// takes the focused one out again; the list order is the attachments'.
TEST_F(SendDialog, AttachmentsAreAddedOnceAndRemoved) {
  const std::string keys = "F5 \"044 1\" Alt+F \"F:\\letter.txt\" Alt+I Enter Enter Down Enter Down Enter ";
  const test::DeskRun shown = RunAt("anna", keys);
  EXPECT_NE(shown.Screen().find("SIGN.FAX"), std::string::npos) << shown.Screen();
  RunAt("anna", keys + "Alt+A Left Alt+S");
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].attachment_count, 2);
  // SIGN.FAX, LOGO.PCX, MAP.PCX were added (SIGN.FAX twice); the first
  // of the sorted list went again.
  EXPECT_EQ(queue[0].attachments[0], "MAP.PCX");
  EXPECT_EQ(queue[0].attachments[1], "SIGN.FAX");
}

// The file picker: Down on the file line lists the user's kind of file
// in the current directory, and Open takes the focused one with its full
// name.
TEST_F(SendDialog, TheFilePickerGivesTheFullName) {
  std::ofstream(Host("memo.txt")) << "memo";
  const test::DeskRun picker = RunAt("anna", "F5 Alt+F Down \"F:\\*.TXT\" Enter");
  EXPECT_NE(picker.Screen().find("Open a File"), std::string::npos) << picker.Screen();
  EXPECT_NE(picker.Screen().find("letter.txt"), std::string::npos) << picker.Screen();
  EXPECT_EQ(picker.Screen().find("plan.pcl"), std::string::npos) << picker.Screen();
  RunAt("anna", "F5 \"044 1\" Alt+F Down \"F:\\*.TXT\" Enter Tab Down Enter Alt+S");
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(test::ReadText(Host("Docs/" + queue[0].document)), "memo");
}

// The picker lists directories and drives after the files and says where
// it is; Enter on a directory, or its name typed, moves into it (a typed
// directory is never taken as the file).
TEST_F(SendDialog, TheFilePickerWalksDirectoriesAndDrives) {
  std::filesystem::create_directories(Host("Letters"));
  std::ofstream(Host("Letters/one.txt")) << "one";
  const test::DeskRun listed = RunAt("anna", "F5 Alt+F Down \"F:\\*.TXT\" Enter");
  EXPECT_NE(listed.Row(10).find("letter.txt"), std::string::npos) << listed.Screen();
  EXPECT_NE(listed.Row(11).find("Addrbks\\"), std::string::npos) << listed.Screen();
  EXPECT_NE(listed.Row(19).find("F:\\*.TXT"), std::string::npos) << listed.Screen();
  const test::DeskRun end = RunAt("anna", "F5 Alt+F Down \"F:\\*.TXT\" Enter Tab PgDn PgDn");
  EXPECT_NE(end.Screen().find("Letters\\"), std::string::npos) << end.Screen();
  EXPECT_NE(end.Row(18).find("[-F-]"), std::string::npos) << end.Screen();
  const test::DeskRun inside = RunAt("anna", "F5 Alt+F Down \"F:\\*.TXT\" Enter \"Letters\" Enter");
  EXPECT_NE(inside.Screen().find("Open a File"), std::string::npos) << inside.Screen();
  EXPECT_NE(inside.Row(19).find("F:\\Letters\\*.TXT"), std::string::npos) << inside.Screen();
  EXPECT_NE(inside.Row(10).find("one.txt"), std::string::npos) << inside.Screen();
  EXPECT_NE(inside.Row(11).find("..\\"), std::string::npos) << inside.Screen();
  // ".." from the list goes back up.
  const test::DeskRun up = RunAt("anna", "F5 Alt+F Down \"F:\\*.TXT\" Enter \"Letters\" Enter Tab Down Enter");
  EXPECT_NE(up.Row(19).find("F:\\*.TXT"), std::string::npos) << up.Screen();
  // Typed, then the list's first line (its file) taken.
  RunAt("anna", "F5 \"044 1\" Alt+F Down \"F:\\Letters\" Enter Tab Enter Alt+S");
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(test::ReadText(Host("Docs/" + queue[0].document)), "one");
}

// The user's settings preset the options: cover page and hard copy for
// Per, whose cover page goes with the fax.
TEST_F(SendDialog, TheUsersDefaultsPresetTheOptions) {
  const test::DeskRun run = RunAt("pcl", "F5");
  EXPECT_NE(run.Row(4).find("[X] Coverpage"), std::string::npos) << run.Screen();
  EXPECT_NE(run.Row(5).find("[ ] Priority"), std::string::npos) << run.Screen();
  EXPECT_NE(run.Row(6).find("[X] Hard copy"), std::string::npos) << run.Screen();
  RunAt("pcl", "F5 \"044 1\" Alt+F \"F:\\plan.pcl\" Alt+S");
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].cover_used, 1);
  EXPECT_EQ(queue[0].cover_page, "COVER.CVR");
  EXPECT_EQ(queue[0].hard_copy, 1);
  EXPECT_EQ(queue[0].queue_order, 2);
}

// A stored document sent again (the folder window's Resend): nothing is
// copied, the event names the document as it stands and is ready, and
// the document is counted once more.
TEST_F(SendDialog, AStoredDocumentIsSentAgainWithoutACopy) {
  std::ofstream(Host("Docs/I0001001.001")) << "filed";
  ASSERT_TRUE(AddDocumentUse("F:\\", "I0001001.001", "Anna"));
  UserRecord anna;
  anna.user_id = "Anna";
  anna.user_number = 1;
  anna.queue_level = 2;
  SendFields fields;
  fields.fax_number = "044 1";
  fields.file = "I0001001.001";
  fields.folder = "Default" + std::string(32, ' ') + "00101000 ";
  fields.day = "26", fields.month = "12", fields.year = "26", fields.hour = "10", fields.minute = "30";
  const std::vector<std::string> before = Files("Docs");
  EventForm form;
  ASSERT_TRUE(SubmitFax("F:\\", fields, anna, 1, "I0001001.001", form));
  const std::vector<EventForm> queue = Queue();
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0].document, "I0001001.001");
  EXPECT_EQ(queue[0].ready, 1);
  EXPECT_EQ(UseCount("I0001001.001"), 2);
  EXPECT_EQ(Files("Docs"), before);
  EXPECT_TRUE(Files("FaxOut").empty());
}

// A group whose member file holds no member queues nothing and leaves no
// copy behind; neither does one whose member file is gone.
TEST_F(SendDialog, AnEmptyOrMissingGroupLeavesNoCopyBehind) {
  tui::TStringCollection groups;
  ASSERT_TRUE(ListGroups("F:\\", 1, true, groups));
  ASSERT_EQ(groups.Count(), 2);
  const std::string team = groups.Text(1);
  const std::string file = FindGroupFile("F:\\", StampOfLine(team, 40));
  ASSERT_FALSE(file.empty());
  ASSERT_TRUE(ResetGroupMembers("F:\\", file));
  UserRecord anna;
  anna.user_id = "Anna";
  anna.user_number = 1;
  anna.queue_level = 2;
  SendFields fields;
  fields.file = "F:\\letter.txt";
  fields.folder = "Default" + std::string(32, ' ') + "00101000 ";
  fields.day = "26", fields.month = "12", fields.year = "26", fields.hour = "10", fields.minute = "30";
  fields.group = team;
  const std::vector<std::string> before = Files("Docs");
  EventForm form;
  EXPECT_FALSE(SubmitFax("F:\\", fields, anna, 0, "", form));
  std::filesystem::remove(Host("Addrbks/" + file));
  EXPECT_FALSE(SubmitFax("F:\\", fields, anna, 1, "", form));
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(Files("Docs"), before);
  EXPECT_TRUE(Files("FaxOut").empty());
}

}  // namespace
}  // namespace dosclient
