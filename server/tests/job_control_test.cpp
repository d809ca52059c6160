// Job control files in this process: the parse of each key, the intake into
// event.dat with the user's or mail user's completion, the status files of
// mail jobs, and the limits of one pass.
#include "server/job_control.h"

#include <filesystem>
#include <regex>

#include "dosclient/user_record.h"
#include "platform/dos/dos_file.h"
#include "server/outgoing.h"
#include "server/server_loop.h"
#include "server/records/routing_records.h"
#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

using records::EventForm;

// Anna (1) and Bert (2) are users; mail users Anna (MSM) and Gone (WPO),
// who is no user any more.
std::string JobTree() {
  return "user Anna\n  name \"Anna Bj\xf6rk\"\n  number 1\n  cover ANNA.CAS\n  last_document 15\n"
         "user Bert\n  name \"Bert Lind\"\n  number 2\n"
         "server 1\n  line 1\n    lx_type send\n"
         "mail Anna\n  m anna@example.org\n  p \"Anna Bjork\"\n  cover MAIL.CAS\n  kind msm\n"
         "mail Gone\n  m gone@example.org\n  kind wpo\n";
}

class JobFiles : public LoopTree {
 protected:
  void SetUp() override {
    LoopTree::SetUp();
    StartServer(JobTree());
  }

  void WriteJob(const std::string& name, const std::string& text) { WriteHostFile(Host("FaxOut/" + name), text); }

  // Parses a job file written with the text.
  EventForm Parse(const std::string& text, bool* notes_out = nullptr) {
    WriteJob("JOB.CTL", text);
    EventForm form;
    bool notes = false;
    EXPECT_EQ(ParseJobFile("JOB.CTL", form, notes), JobFileRead::kRead);
    EXPECT_FALSE(std::filesystem::exists(Host("FaxOut/JOB.CTL")));
    if (notes_out != nullptr) *notes_out = notes;
    return form;
  }

  std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host(folder)))
      if (entry.path().extension() == extension) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The one status file of that extension in FaxOut\, its TIME value
  // checked as a date time stamp and replaced by "<time>".
  std::string StatusFile(const std::string& extension) {
    const auto names = FilesIn("FaxOut", extension);
    EXPECT_EQ(names.size(), 1u) << extension;
    if (names.empty()) return {};
    std::string text = ReadHostFile(Host("FaxOut/" + names[0]));
    const std::regex stamp(R"(\|TIME:\d\d[./]\d\d[./]\d\d \d\d:\d\d:\d\d\|)");
    std::smatch found;
    EXPECT_TRUE(std::regex_search(text, found, stamp)) << text;
    return std::regex_replace(text, stamp, "|TIME:<time>|");
  }
};

TEST_F(JobFiles, EachKeyOfTheJobFile) {
  const struct {
    const char* what;
    const char* text;
    void (*check)(const EventForm&);
  } cases[] = {
      {"PHONE: with blanks and PRIORITY:", "TO:Carl Holm|PHONE:5551234   |PRIORITY:|ORGN:Holm AB\r\n",
       [](const EventForm& f) {
         EXPECT_EQ(f.recipient, "Carl Holm");
         EXPECT_EQ(f.fax_number, "5551234");
         EXPECT_EQ(f.queue_order, 2);
         EXPECT_EQ(f.company, "Holm AB");
       }},
      {"no PRIORITY:", "TO:Carl|PHONE:1\r\n", [](const EventForm& f) { EXPECT_EQ(f.queue_order, 0); }},
      {"jOHN", "FROM:jOHN|NAME:John Doe|SUBJECT:Figures\r\n",
       [](const EventForm& f) {
         EXPECT_EQ(f.owner, "John");
         EXPECT_EQ(f.sender_name, "John Doe");
         EXPECT_EQ(f.subject, "Figures");
         EXPECT_EQ(f.mail_job, 0);
       }},
      {"seven BDY: lines",
       "BDY:BODY.TXT|TXT:\r\nBDY:A1.FAX|FAX:\r\nBDY:A2.FAX\r\nBDY:A3.FAX\r\nBDY:A4.FAX\r\nBDY:A5.FAX\r\nBDY:A6.FAX\r\n",
       [](const EventForm& f) {
         EXPECT_EQ(f.document, "BODY.TXT");
         EXPECT_EQ(f.attachment_count, 5);
         EXPECT_EQ(f.attachments[0], "A1.FAX");
         EXPECT_EQ(f.attachments[4], "A5.FAX");
         EXPECT_EQ(f.ready, 1);
         EXPECT_EQ(f.text_body, 1);
       }},
      {"a PostScript body with a fax attachment", "BDY:BODY.PS|PS:\r\nBDY:A1.FAX|FAX:\r\n",
       [](const EventForm& f) {
         EXPECT_EQ(f.ready, 0);
         EXPECT_EQ(f.text_body, 0);
       }},
      {"PCL5:", "BDY:BODY.PCL|PCL5:\r\n", [](const EventForm& f) { EXPECT_EQ(f.ready, 0); }},
      {"FAX:", "BDY:BODY.DCX|FAX:\r\n",
       [](const EventForm& f) {
         EXPECT_EQ(f.ready, 1);
         EXPECT_EQ(f.text_body, 0);
       }},
      {"COVER: of one character", "TO:Carl|COVER:x\r\n",
       [](const EventForm& f) {
         EXPECT_EQ(f.cover_used, 0);
         EXPECT_EQ(f.cover_page, "x");
       }},
      {"COVER: of two", "TO:Carl|COVER:xy\r\n", [](const EventForm& f) { EXPECT_EQ(f.cover_used, 1); }},
      {"DELAY: and HC:", "TO:Carl|DELAY:24/12/26 18:30:00|HC:\r\n",
       [](const EventForm& f) {
         EXPECT_EQ(f.date, "24/12/26");
         EXPECT_EQ(f.time, "18:30:00");
         EXPECT_EQ(f.hard_copy, 1);
       }},
      {"a last line without CR LF", "TO:Carl\r\nFROM:bert", [](const EventForm& f) { EXPECT_EQ(f.owner, "Bert"); }},
      {"CC: and unknown keys are ignored", "CC:Someone|PHONE:999\r\nXYZ:1\r\n",
       [](const EventForm& f) {
         EXPECT_EQ(f.fax_number, "");
         EXPECT_EQ(f.recipient, "");
       }},
      {"the form of every job", "",
       [](const EventForm& f) {
         EXPECT_EQ(f.kind, 1);
         EXPECT_EQ(f.status, "Waiting");
         EXPECT_EQ(f.api_job, 1);
         EXPECT_EQ(f.state, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.check(Parse(c.text));
  }
}

TEST_F(JobFiles, OddJobFilesAreReadWithinTheirFields) {
  std::string junk;
  for (int k = 0; k < 4096; ++k) junk += static_cast<char>((k * 37 + 11) % 256);
  const std::string long_name(100, 'N');
  const EventForm odd = Parse("TO:" + long_name + "|PHONE:" + long_name + "|" + std::string(300, '|') + "\r\n" +
                              "FROM:" + long_name + "|NAME:" + long_name + "\r\nBDY:" + long_name + "\r\n" + junk);
  EXPECT_EQ(odd.recipient.size(), 32u);
  EXPECT_EQ(odd.fax_number.size(), 47u);
  EXPECT_EQ(odd.owner, "N" + std::string(19, 'n'));
  EXPECT_EQ(odd.sender_name.size(), 32u);
  EXPECT_EQ(odd.document.size(), 12u);
  // Lines are read up to 255 characters: a field beyond that is not seen.
  EXPECT_EQ(Parse("TO:" + std::string(260, 'x') + "|HC:\r\n").hard_copy, 0);
  EXPECT_EQ(Parse(std::string(1, '\0') + "TO:a\n\n\r\n").recipient, "a");
}

TEST_F(JobFiles, MailKindsAndAddressLines) {
  const EventForm form = Parse("FROM:anna\r\nU:WPO\r\nM:anna@example.org\r\nP:Anna\r\nD:x\r\nL:y\r\n");
  EXPECT_EQ(form.mail_job, 1);
  const auto& mail = MailRecord();
  EXPECT_EQ(records::GetInt(mail, records::kMailKind), 3);
  EXPECT_EQ(records::GetText(mail, records::kMailLineM), "anna@example.org");
  EXPECT_EQ(records::GetText(mail, records::kMailLineL), "y");

  // FROM: holds "M:", so it names the first address line unless an M: line follows.
  Parse("FROM:anna\r\nU:msm\r\n");
  EXPECT_EQ(records::GetText(MailRecord(), records::kMailLineM), "anna");
  EXPECT_EQ(records::GetInt(MailRecord(), records::kMailKind), 0);  // kinds are exact

  bool notes = false;
  const EventForm notes_form = Parse("BDY:MEMO.TXT|NOTES:\r\n", &notes);
  EXPECT_TRUE(notes);
  EXPECT_EQ(notes_form.ready, 1);
}

TEST_F(JobFiles, ATextJobOfAUserIsQueuedWithItsBodyInDocs) {
  WriteJob("BODY.TXT", "Hello\r\n");
  WriteJob("JOB1.CTL", "TO:Carl Holm|PHONE:5551234|COVER:stdcvr\r\nFROM:anna|SUBJECT:Figures\r\nBDY:BODY.TXT|TXT:\r\n");
  ReadJobFiles();
  const auto events = QueuedEvents();
  ASSERT_EQ(events.size(), 1u) << ScreenLines();
  const EventForm& form = events[0];
  EXPECT_EQ(form.owner, "Anna");
  EXPECT_EQ(form.document, "I0010001.001");  // document number 16 (hexadecimal 0010)
  EXPECT_EQ(ReadHostFile(Host("Docs/I0010001.001")), "Hello\r\n");
  EXPECT_EQ(form.cover_page, "ANNA.CAS");
  EXPECT_EQ(form.cover_used, 1);
  EXPECT_EQ(form.folder_name, "Default");
  EXPECT_EQ(form.folder_id, "00101000");
  EXPECT_EQ(form.entry_id, "00101000");
  EXPECT_EQ(form.user_number, 1);
  EXPECT_EQ(form.ready, 1);
  // The user's name as USERS.DAT holds it, ISO 8859-1 like every text of
  // event.dat.
  EXPECT_EQ(form.sender_name, "Anna Bj\xf6rk");
  EXPECT_NE(ScreenLines().find("API No Conversion.BODY.TXT"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(Host("FaxOut/JOB1.CTL")));
  const auto use = Document("I0010001.001");
  ASSERT_TRUE(use.has_value());
  EXPECT_EQ(use->use_count, 1);

  // Sent and filed in Anna's "Default" folder (its moment moved back, so
  // that the clock's second does not decide whether it is due yet).
  MakeDue("00101000");
  ServerPass();
  ServerPass();
  EXPECT_TRUE(QueuedEvents().empty()) << ScreenLines();
  EXPECT_EQ(FolderEntries("00101000").size(), 1u);
}

TEST_F(JobFiles, FaxAndPostScriptBodies) {
  WriteJob("PAGES.DCX", "dcx");
  WriteJob("BODY.PS", "%!PS");
  WriteJob("A.CTL", "FROM:bert\r\nTO:X|PHONE:1\r\nBDY:PAGES.DCX|FAX:\r\n");
  WriteJob("B.CTL", "FROM:bert|NAME:B. Lind\r\nTO:Y|PHONE:2\r\nBDY:BODY.PS|PS:\r\n");
  ReadJobFiles();
  std::map<std::string, EventForm> by_recipient;
  for (const EventForm& form : QueuedEvents()) by_recipient[form.recipient] = form;
  ASSERT_EQ(by_recipient.size(), 2u) << ScreenLines();
  // A fax body is copied under the server's letter; the user number is 2.
  EXPECT_EQ(by_recipient["X"].document, "S0001001.002");
  EXPECT_TRUE(std::filesystem::exists(Host("Docs/S0001001.002")));
  // A PostScript body waits in the job directory for the conversion step.
  EXPECT_EQ(by_recipient["Y"].document, "BODY.PS");
  EXPECT_EQ(by_recipient["Y"].ready, 0);
  EXPECT_EQ(by_recipient["Y"].sender_name, "B. Lind");
  EXPECT_TRUE(std::filesystem::exists(Host("FaxOut/BODY.PS")));
}

TEST_F(JobFiles, UnknownUsersAndBadNamesAreDropped) {
  WriteHostFile(dir_ + "/outside.txt", "secret");
  const struct {
    const char* what;
    const char* text;
    const char* line;
  } cases[] = {
      {"unknown user", "FROM:nobody\r\nBDY:BODY.TXT|TXT:\r\n", "Please register the user first:Nobody"},
      {"no sender", "BDY:BODY.TXT|TXT:\r\n", "Please register the user first:"},
      {"a body outside the tree", "FROM:anna\r\nBDY:..\\..\\outside.txt|TXT:\r\n", "bad file name: ..\\..\\outsid"},
      {"a drive", "FROM:anna\r\nBDY:C:BODY.TXT|TXT:\r\n", "bad file name: C:BODY.TXT"},
      {"an attachment with a separator", "FROM:anna\r\nBDY:BODY.TXT|TXT:\r\nBDY:x\\y.fax\r\n", "bad file name: x\\y.fax"},
      {"a cover page path", "FROM:anna|x\r\nTO:a|COVER:..\\..\\outside.txt\r\nBDY:BODY.TXT|TXT:\r\n",
       "bad file name: ..\\..\\outsid"},
      // Plain names of links in the job directory that lead out of the tree.
      {"a linked body", "FROM:anna\r\nBDY:LINK.TXT|TXT:\r\n", "linked file: LINK.TXT"},
      {"a linked attachment", "FROM:anna\r\nBDY:BODY.TXT|TXT:\r\nBDY:LINK.FAX\r\n", "linked file: LINK.FAX"},
      {"a linked cover page", "FROM:anna|x\r\nTO:a|COVER:LINK.CAS\r\nBDY:BODY.TXT|TXT:\r\n",
       "linked file: LINK.CAS"},
  };
  for (const char* link : {"LINK.TXT", "LINK.FAX", "LINK.CAS"})
    std::filesystem::create_symlink(dir_ + "/outside.txt", Host(std::string("FaxOut/") + link));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteJob("BODY.TXT", "body");
    WriteJob("BAD.CTL", c.text);
    ReadJobFiles();
    EXPECT_TRUE(QueuedEvents().empty());
    EXPECT_FALSE(std::filesystem::exists(Host("FaxOut/BAD.CTL")));
    EXPECT_NE(ScreenLines().find(c.line), std::string::npos) << ScreenLines();
  }
  EXPECT_EQ(ReadHostFile(dir_ + "/outside.txt"), "secret");
  EXPECT_TRUE(std::filesystem::exists(Host("FaxOut/BODY.TXT")));
  for (const auto& file : std::filesystem::directory_iterator(Host("Docs")))
    EXPECT_NE(ReadHostFile(file.path().string()), "secret") << file.path();
}

TEST_F(JobFiles, AJobFileWhoseNameIsNoDosNameIsSetAsideOnce) {
  const std::string name = "a job named at length.ctl";
  WriteHostFile(Host("FaxOut/" + name), "FROM:anna\r\nBDY:BODY.TXT|TXT:\r\n");
  ReadJobFiles();
  ReadJobFiles();
  EXPECT_FALSE(std::filesystem::exists(Host("FaxOut/" + name)));
  EXPECT_TRUE(std::filesystem::exists(Host("FaxOut/UNREAD/" + name)));
  const std::string lines = ScreenLines();
  const size_t said = lines.find("Job file with an unreadable name moved to");
  ASSERT_NE(said, std::string::npos) << lines;
  EXPECT_EQ(lines.find("Job file with an unreadable name", said + 1), std::string::npos) << lines;
}

TEST_F(JobFiles, ElevenJobFilesTakeTwoPasses) {
  WriteJob("BODY.TXT", "body");
  for (int k = 0; k < 11; ++k)
    WriteJob("J" + std::to_string(10 + k) + ".CTL",
             "FROM:anna\r\nTO:R" + std::to_string(k) + "|PHONE:1\r\nBDY:BODY.TXT|TXT:\r\n");
  ReadJobFiles();
  EXPECT_EQ(QueuedEvents().size(), 10u);
  EXPECT_EQ(FilesIn("FaxOut", ".CTL"), std::vector<std::string>{"J20.CTL"});
  ReadJobFiles();
  EXPECT_EQ(QueuedEvents().size(), 11u);
  EXPECT_TRUE(FilesIn("FaxOut", ".CTL").empty());
}

TEST_F(JobFiles, AJobFileItsWriterHoldsOpenWaits) {
  WriteJob("BODY.TXT", "body");
  dos::Handle writer = 0;
  ASSERT_EQ(dos::Create(Root() + "FaxOut\\HALF.CTL", 0, writer), 0);
  const std::string half = "FROM:anna\r\nTO:Carl|PHONE:555";
  uint32_t written = 0;
  ASSERT_EQ(dos::WriteAll(writer, half.data(), static_cast<uint32_t>(half.size()), written), 0);
  ReadJobFiles();
  EXPECT_TRUE(QueuedEvents().empty());
  EXPECT_TRUE(std::filesystem::exists(Host("FaxOut/HALF.CTL")));

  const std::string rest = "1234\r\nBDY:BODY.TXT|TXT:";
  ASSERT_EQ(dos::WriteAll(writer, rest.data(), static_cast<uint32_t>(rest.size()), written), 0);
  ASSERT_EQ(dos::Close(writer), 0);
  ReadJobFiles();
  const auto events = QueuedEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].fax_number, "5551234");
  EXPECT_EQ(events[0].ready, 1);
  EXPECT_FALSE(std::filesystem::exists(Host("FaxOut/HALF.CTL")));
}

// A claim left by an intake killed before it tried to store the event (no
// key beside it) is taken again, also when it reads like an event already
// queued (two pop-up faxes to one number with one subject); a claim that
// another server holds is left to it. What a kill after the key leaves is
// tried on whole servers (server_loop_process_test).
TEST_F(JobFiles, AClaimedJobFileLeftByAKilledIntakeIsTakenAgain) {
  WriteJob("BODY.TXT", "body");
  const std::string job = "FROM:anna\r\nTO:Carl|PHONE:5551234|SUBJECT:Prices\r\nBDY:BODY.TXT|TXT:\r\n";
  WriteJob("A.CTL", job);
  ReadJobFiles();
  ASSERT_EQ(QueuedEvents().size(), 1u);
  WriteJob("B.CTA", job);
  WriteJob("C.CTA", "FROM:anna\r\nTO:Eva|PHONE:5558888\r\nBDY:BODY.TXT|TXT:\r\n");
  dos::Handle other = 0;
  ASSERT_EQ(dos::Open(Root() + "FaxOut\\C.CTA", dos::kRead | dos::kDenyAll, other), 0);
  ReadJobFiles();
  std::vector<std::string> recipients;
  for (const EventForm& form : QueuedEvents()) recipients.push_back(form.recipient);
  EXPECT_EQ(recipients, (std::vector<std::string>{"Carl", "Carl"}));
  EXPECT_EQ(FilesIn("FaxOut", ".CTA"), std::vector<std::string>{"C.CTA"});
  EXPECT_NE(ScreenLines().find("API job B.CTA taken again"), std::string::npos) << ScreenLines();
  dos::Close(other);
  ReadJobFiles();
  EXPECT_EQ(QueuedEvents().size(), 3u);
  EXPECT_TRUE(FilesIn("FaxOut", ".CTA").empty());
  EXPECT_TRUE(FilesIn("FaxOut", ".CTK").empty());
}

TEST_F(JobFiles, MailUsersThatAreUnknownOrRemovedGetStatusFiles) {
  WriteJob("BODY.DCX", "dcx");
  WriteJob("M1.CTL", "U:MSM\r\nM:stranger@example.org\r\nTO:Carl|PHONE:5551234\r\nBDY:BODY.DCX|FAX:\r\n");
  ReadJobFiles();
  EXPECT_EQ(StatusFile(".MSM"),
            "U:MSM\r\nM:stranger@example.org\r\nP:\r\nD:\r\nL:\r\n"
            "RESULTS:-8000|PAGES:0|DURATION:0|TIME:<time>|CSI:|FAXNR:5551234\r\nBDY:BODY.DCX|FAX:\r\n");
  EXPECT_NE(ScreenLines().find("This Mail-user is not registrated to Velmira."), std::string::npos);

  WriteJob("M2.CTL", "U:WPO\r\nM:gone@example.org\r\nTO:Carl|PHONE:5551234|ORGN:Holm\r\nBDY:BODY.DCX|FAX:\r\n");
  ReadJobFiles();
  EXPECT_EQ(StatusFile(".WPO"),
            "U:WPO\r\nM:gone@example.org\r\nP:\r\nD:\r\nL:\r\n"
            "RESULTS:-8001|PAGES:0|DURATION:0|TIME:<time>|CSI:|FAXNR:5551234|ORGN:Holm\r\nBDY:BODY.DCX|FAX:\r\n");
  EXPECT_NE(ScreenLines().find("This Mail-user has been removed from Velmira. Gone"), std::string::npos);

  // An unknown kind is answered as CCM.
  WriteJob("M3.CTL", "U:XYZ\r\nM:stranger@example.org\r\nBDY:BODY.DCX|FAX:\r\n");
  ReadJobFiles();
  EXPECT_TRUE(StatusFile(".CCM").starts_with("U:CCM\r\n"));
  EXPECT_TRUE(QueuedEvents().empty());
  EXPECT_TRUE(FilesIn("FaxOut", ".CTL").empty());
}

TEST_F(JobFiles, AFinishedMailJobWritesItsStatusFile) {
  WriteJob("BODY.TXT", "text");
  WriteJob("M.CTL", "U:MSM\r\nM:anna@example.org\r\nP:Anna Bjork\r\nTO:Carl|PHONE:5551234|COVER:xy\r\n"
                    "BDY:BODY.TXT|TXT:\r\nBDY:ATT1.DCX|FAX:\r\n");
  ReadJobFiles();
  auto events = QueuedEvents();
  ASSERT_EQ(events.size(), 1u) << ScreenLines();
  EventForm form = events[0];
  EXPECT_EQ(form.owner, "Anna");
  EXPECT_EQ(form.mail_job, 1);
  EXPECT_EQ(form.cover_page, "xy");
  EXPECT_EQ(form.entry_id, "BODY.TXT");
  EXPECT_EQ(form.sender_name, "Anna Bj\xf6rk");
  EXPECT_NE(ScreenLines().find("E-Mail API No Conversion >BODY.TXT+1 Attachments"), std::string::npos);

  DeviceResult result;
  result.status = "Complete";
  result.pages = 3;
  result.duration = 95;
  result.remote_id = "CARLS FAX";
  FillResult(result, form);
  FileResult(result, form, true, 1);
  EXPECT_EQ(StatusFile(".MSM"),
            "U:MSM\r\nM:anna@example.org\r\nP:Anna Bjork\r\nD:\r\nL:\r\n"
            "RESULTS:0|PAGES:3|DURATION:95|TIME:<time>|CSI:CARLS FAX|FAXNR:5551234\r\n"
            "BDY:BODY.TXT|TXT:\r\nBDY:ATT1.DCX|FAX:\r\n");
  EXPECT_NE(ScreenLines().find("Status returned via E-mail to anna@example.org"), std::string::npos);
}

TEST_F(JobFiles, StatusFilesOfOneSecondDoNotShareAName) {
  ASSERT_TRUE(FindMailRec("Anna", 1));
  DeviceResult result;
  EventForm form;
  form.document = "X.DCX";
  for (int k = 0; k < 3; ++k) ASSERT_TRUE(WriteStatusBack(result, form, 1));
  EXPECT_EQ(FilesIn("FaxIn", ".MSM").size(), 3u);
}

}  // namespace
}  // namespace server::test
