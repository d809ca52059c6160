// CAS task submission over the real casd: the control file byte for byte,
// the job list file, the dial string, the submission moment, refusals, the
// /LOCAL copies, and clock-made names that are never shared.
#include "server/cas_submit.h"

#include <functional>

#include "platform/dos/dos_clock.h"
#include "server/console.h"
#include "server/device_dispatch.h"
#include "server/stamp_names.h"
#include "server/tests/device_fixture.h"

namespace server::test {
namespace {

// Header and file records written by raw offset, as the layout gives them,
// so that the expectation does not share the code's field tables.
struct Expected {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(383, 0);
  void Put(size_t at, const std::string& text) {
    if (bytes.size() < at + text.size()) bytes.resize(at + text.size(), 0);
    std::copy(text.begin(), text.end(), bytes.begin() + at);
  }
  void Word(size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  void Record(uint8_t type, const std::string& path) {
    std::vector<uint8_t> r(128, 0);
    r[0] = type;
    std::copy(path.begin(), path.end(), r.begin() + 15);
    r[96] = 255;
    bytes.insert(bytes.end(), r.begin(), r.end());
  }
};

class CasSubmit : public CasLines {
 public:
  void SetUp() override {
    CasLines::SetUp();
    LoadServer();
    StartCasd();
    CasInstalled();
    ASSERT_TRUE(DevicePresent());
    SetLineContext(1);
    root_ = Settings().root;
  }

  void Put(const std::string& dos_path, const std::string& text) { WriteHostFile(HostOf(dos_path), text); }

  // An event of Anna's being sent to line 2's number.
  static records::EventForm Event() {
    records::EventForm e;
    e.date = "26/12/26";
    e.time = "10:15:57";
    e.owner = "Anna";
    e.user_number = 1;
    e.fax_number = "5551002";
    e.document = "I0001001.001";
    e.recipient = "J\xF3n \xDE\xF3r";  // ISO 8859-1
    e.status = "Sending";
    e.entry_id = "00101001";
    e.api_job = 1;
    e.kind = 1;
    return e;
  }

  // The header as the submission must write it; the moment at 4-7 is the
  // clock's and is checked apart.
  Expected Header(const records::EventForm& e, uint16_t count, uint16_t offset, const std::string& dial) const {
    Expected x;
    x.bytes[1] = static_cast<uint8_t>(e.transfer_type & 0xFF);
    x.Word(8, count);
    x.Word(10, offset);
    x.Put(12, dial);
    x.Word(68, static_cast<uint16_t>(e.queue_order));
    x.Put(71, e.date);
    x.Put(80, e.time);
    x.Put(89, e.owner);
    x.Put(98, e.entry_id);
    x.Put(239, "J\xA2n \x8D\xA2r");  // code page 861
    x.Put(271, "Velmira Two");      // the last line whose driver answered
    return x;
  }

  // The one control file in the CAS directory, and its name.
  std::vector<uint8_t> ControlFile(std::string* name = nullptr, const std::string& dir = "F:\\CAS1\\") const {
    std::vector<std::string> files = FilesLike(dir + "*.T*");
    EXPECT_EQ(files.size(), 1u);
    if (files.empty()) return {};
    if (name != nullptr) *name = files[0];
    const std::string text = ReadHostFile(HostOf(dir + files[0]));
    return std::vector<uint8_t>(text.begin(), text.end());
  }

  // The lines of the line's job list file.
  std::vector<std::string> JobList(int line = 1) const {
    std::vector<std::string> lines;
    const std::string text = ReadHostFile(HostOf(root_ + Line(line).list_file));
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find("\r\n", at);
      lines.push_back(text.substr(at, end - at));
      at = end == std::string::npos ? text.size() : end + 2;
    }
    return lines;
  }

  std::string root_;
};

// The moment at bytes 4-7 must be now (moved on by up to a minute with two
// lines); it is copied into the expectation once checked.
void CheckMoment(const std::vector<uint8_t>& actual, Expected& expected) {
  ASSERT_GE(actual.size(), 8u);
  const uint16_t time = static_cast<uint16_t>(actual[4] | actual[5] << 8);
  const uint16_t date = static_cast<uint16_t>(actual[6] | actual[7] << 8);
  const uint32_t stamp = static_cast<uint32_t>(date) << 16 | time;
  const dos::DateTime now = dos::Now();
  EXPECT_GE(stamp, dos::PackDateTime(dos::AddSeconds(now, -60)));
  EXPECT_LE(stamp, dos::PackDateTime(dos::AddSeconds(now, 60)));
  std::copy(actual.begin() + 4, actual.begin() + 8, expected.bytes.begin() + 4);
}

TEST_F(CasSubmit, ControlFilesAsLaidOutAndTheJobListNamesWhatGoes) {
  const std::string docs = root_ + "Docs\\", attach = root_ + "Attach\\";
  const std::string form_text = "Dear Sir\r\nLOGO.PCX\r\nLine two\r\nCaf\xE9\r\n\x1A";
  const std::string block = std::string("Dear Sir\r\nLine two\r\nCaf\x82\r\n") + '\0';
  struct Case {
    const char* name;
    std::function<void(records::EventForm&)> change;
    bool logo_file;
    std::vector<std::pair<uint8_t, std::string>> records;
    std::string block;
    std::string logo;
    std::vector<std::string> listed;
  };
  const std::vector<Case> cases = {
      {"body only, a job-file body that goes with the job",
       [](records::EventForm& e) {
         e.api_job = 0;
         e.transfer_type = 0x0101;
         e.queue_order = 0x0102;
       },
       false, {{0, docs + "I0001001.001"}}, "", "", {docs + "I0001001.001"}},
      {"body and two attachments",
       [](records::EventForm& e) {
         e.attachment_count = 2;
         e.attachments[0] = "NOTE.TXT";
         e.attachments[1] = "CHART.PCX";
       },
       false, {{0, docs + "I0001001.001"}, {0, attach + "NOTE.TXT"}, {1, attach + "CHART.PCX"}}, "", "", {}},
      {"a generated cover before the body",
       [](records::EventForm& e) {
         e.cover_page = "#0012001.001";
         e.cover_used = 1;
       },
       false, {{2, docs + "#0012001.001"}, {0, docs + "I0001001.001"}}, "", "", {docs + "#0012001.001"}},
      {"a CAS form cover with its logo",
       [](records::EventForm& e) {
         e.cover_page = "26101557.CAS";
         e.cover_used = 1;
       },
       true, {{0, docs + "I0001001.001"}}, block, root_ + "INI\\LOGO.PCX", {}},
      {"a CAS form cover whose logo is missing",
       [](records::EventForm& e) {
         e.cover_page = "26101557.CAS";
         e.cover_used = 1;
       },
       false, {{0, docs + "I0001001.001"}}, block, root_ + "INI\\COVER.PCX", {}},
      {"a body beginning with C: the cover alone",
       [](records::EventForm& e) {
         e.document = "C0001001.001";
         e.cover_page = "26101557.CAS";
         e.cover_used = 1;
       },
       true, {}, block, root_ + "INI\\LOGO.PCX", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& old : FilesLike("F:\\CAS1\\*.T*")) std::filesystem::remove(HostOf("F:\\CAS1\\" + old));
    for (const char* name : {"I0001001.001", "C0001001.001", "#0012001.001"}) {
      dos::SetAttributes(docs + name, dos::kAttrArchive);
      Put(docs + name, "Hello\r\n");
    }
    for (const char* name : {"NOTE.TXT", "CHART.PCX"}) {
      dos::SetAttributes(attach + name, dos::kAttrArchive);
      Put(attach + name, "x");
    }
    std::filesystem::remove(HostOf(root_ + "INI\\LOGO.PCX"));
    if (c.logo_file) WriteHostFile(HostOf(root_ + "INI\\LOGO.PCX"), "a logo");
    Put(root_ + "FaxOut\\26101557.CAS", form_text);

    records::EventForm e = Event();
    c.change(e);
    int16_t handle = 0;
    // The PCX attachment is no picture: the driver may refuse the task, the
    // control file is written all the same.
    DeviceSubmit(e, 1, handle);

    Expected x = Header(e, static_cast<uint16_t>(c.records.size()), static_cast<uint16_t>(383 + c.block.size()), "5551002");
    if (!c.logo.empty()) x.Put(303, c.logo);
    x.Put(383, c.block);
    for (const auto& [type, path] : c.records) x.Record(type, path);
    const std::vector<uint8_t> actual = ControlFile();
    CheckMoment(actual, x);
    EXPECT_EQ(actual, x.bytes);
    EXPECT_EQ(JobList(), c.listed);
    for (const auto& [type, path] : c.records) {
      uint8_t attributes = 0;
      EXPECT_EQ(dos::GetAttributes(path, attributes), 0);
      EXPECT_TRUE(attributes & dos::kAttrReadOnly) << path;
    }
    EXPECT_EQ(dos::Exists(root_ + "FaxOut\\26101557.CAS"), c.block.empty()) << "a form copy is consumed";
  }
}

TEST_F(CasSubmit, AnAcceptedTaskKeepsItsHandle) {
  Settings().debug = true;
  Put(root_ + "Docs\\I0001001.001", "Hello\r\n");
  records::EventForm e = Event();
  int16_t handle = 0;
  ClearScreen();
  ASSERT_TRUE(DeviceSubmit(e, 1, handle));
  EXPECT_GT(handle, 0);
  EXPECT_EQ(Line(1).task_handle, handle);
  EXPECT_EQ(ScreenRows(), std::vector<std::string>{"Mplx= 203:CAS Event-task accepted =:" + std::to_string(handle)});
  EXPECT_EQ(Line(1).list_file.size(), 12u);
  EXPECT_TRUE(dos::Exists(root_ + Line(1).list_file));
}

TEST_F(CasSubmit, RefusedAndFailedSubmissions) {
  Put(root_ + "Docs\\I0001001.001", "Hello\r\n");
  struct Case {
    const char* name;
    std::string fax_number;
    std::string cas_directory;  // empty: the line's own
    bool body;
    std::string line;           // the console line; a trailing '*' stands for what follows
    bool control_file;          // a control file is left in the line's CAS directory
    bool handle_changes;
  };
  const Case cases[] = {
      {"nothing to dial", "%C01", "", true, "Incorrect phone number>%C01", false, false},
      {"a dial string the header cannot hold", std::string(47, '5'), "", true,
       "Incorrect phone number>" + std::string(47, '5'), false, false},
      {"a missing body: the driver refuses", "5551002", "", false,
       "Not accepted by the CAS Error , CLASS:3 (DOS Error) , SUBCODE:2", false, true},
      {"no CAS directory to write in", "5551002", "F:\\NOWHERE\\", true, "Error creating ctrl->F:\\NOWHERE\\*",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& old : FilesLike("F:\\CAS1\\*.T*")) std::filesystem::remove(HostOf("F:\\CAS1\\" + old));
    SetLineContext(1);
    if (!c.cas_directory.empty()) CurrentLine().cas_directory = c.cas_directory;
    dos::SetAttributes(root_ + "Docs\\I0001001.001", dos::kAttrArchive);
    if (c.body)
      Put(root_ + "Docs\\I0001001.001", "Hello\r\n");
    else
      std::filesystem::remove(HostOf(root_ + "Docs\\I0001001.001"));
    Line(1).task_handle = 77;
    records::EventForm e = Event();
    e.fax_number = c.fax_number;
    e.api_job = 0;  // the body is in the job list
    int16_t handle = 99;
    ClearScreen();
    EXPECT_FALSE(DeviceSubmit(e, 1, handle));
    const std::vector<std::string> rows = ScreenRows();
    ASSERT_EQ(rows.size(), 1u);
    if (c.line.back() == '*') {
      EXPECT_EQ(rows[0].rfind(c.line.substr(0, c.line.size() - 1), 0), 0u) << rows[0];
    } else {
      EXPECT_EQ(rows[0], c.line);
    }
    EXPECT_EQ(FilesLike("F:\\CAS1\\*.T*").size(), c.control_file ? 1u : 0u);
    EXPECT_EQ(handle != 99, c.handle_changes);
    if (c.handle_changes) {
      EXPECT_LT(handle, 0);
    }
    EXPECT_EQ(Line(1).task_handle, 77) << "a refused task leaves the line's handle";
    // A refused submission leaves no job list behind: nothing of it will run.
    EXPECT_FALSE(dos::Exists(root_ + Line(1).list_file));
    EXPECT_TRUE(dos::Exists(root_ + "Docs\\I0001001.001") || !c.body) << "the body is sent again later";
  }
}

TEST_F(CasSubmit, FaxinationAppendsTheRoutingAndLineCodes) {
  Put(root_ + "Docs\\I0001001.001", "Hello\r\n");
  const struct {
    int16_t kind;
    std::string number, dial;
  } cases[] = {
      {kDeviceFaxination, "555 1002#12%C05", "5551002#12%C5"},
      {kDeviceFaxination, "5551002%C12", "5551002%C12"},
      {kDeviceFaxination, "5551002#7", "5551002#7"},
      {kDeviceFaxination, "5551002%CX", "5551002"},  // no line number to send
      {kDeviceCas, "555 1002#12%C05", "5551002"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    for (const std::string& old : FilesLike("F:\\CAS1\\*.T*")) std::filesystem::remove(HostOf("F:\\CAS1\\" + old));
    Settings().device_kind = c.kind;
    records::EventForm e = Event();
    e.fax_number = c.number;
    int16_t handle = 0;
    EXPECT_TRUE(DeviceSubmit(e, 1, handle));
    const std::vector<uint8_t> bytes = ControlFile();
    ASSERT_GE(bytes.size(), 59u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 12)), c.dial);
  }
}

TEST_F(CasSubmit, FileTypesByName) {
  const struct {
    std::string name;
    int16_t cover_used;
    uint8_t type;
  } cases[] = {
      {"NOTE.TXT", 0, 0},      {"CHART.PCX", 0, 1},     {"SCAN.DCX", 0, 2},      {"SCAN.FAX", 0, 2},
      {"S0001001.001", 0, 2},  // converted by this server
      {"#0012001.001", 0, 2},  // a generated cover
      {"I0001001.D05", 0, 0},  // a text of user D05: the user number is no extension
      {"I0001001.F3A", 0, 0},  {"T0001001.00D", 0, 0},  {"NOTE.TXT", 2, 2},
  };
  for (const auto& c : cases) {
    records::EventForm e = Event();
    e.attachments[0] = c.name;
    e.cover_used = c.cover_used;
    std::vector<uint8_t> out;
    WriteFileRecord(e, 1, out);
    ASSERT_EQ(out.size(), 128u);
    EXPECT_EQ(out[0], c.type) << c.name;
  }
}

TEST(CasTimeStamp, MovesOnWithMoreThanOneLine) {
  const struct {
    int lines;
    dos::DateTime now, stamp;
  } cases[] = {
      {2, {2026, 12, 26, 10, 15, 57}, {2026, 12, 26, 10, 16, 0}},
      {1, {2026, 12, 26, 10, 15, 57}, {2026, 12, 26, 10, 15, 57}},
      {2, {2026, 12, 26, 10, 15, 40}, {2026, 12, 26, 10, 15, 45}},
      {2, {2026, 12, 31, 23, 59, 55}, {2027, 1, 1, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Settings().FaxLines = static_cast<int16_t>(c.lines);
    const uint32_t stamp = CasTimeStamp(c.now);
    EXPECT_EQ(stamp & 0xFFFF, dos::PackTime(c.stamp)) << c.lines << " " << c.now.second;
    EXPECT_EQ(stamp >> 16, dos::PackDate(c.stamp));
  }
  Settings() = ServerSettings{};
}

TEST_F(CasSubmit, ClockMadeNamesAreNeverShared) {
  Put(root_ + "Docs\\I0001001.001", "Hello\r\n");
  // Every name the clock gives in the next seconds is taken already, by
  // files of other lines or workstations.
  std::vector<std::string> taken;
  const dos::DateTime now = dos::Now();
  for (int hundredth = 0; hundredth < 500; ++hundredth) {
    const std::string name = StampName(dos::AddHundredths(now, hundredth), ".T");
    taken.push_back(name);
    WriteHostFile(HostOf(root_ + name), "keep");
    WriteHostFile(HostOf("F:\\CAS1\\" + name), "keep");
  }
  records::EventForm e = Event();
  int16_t handle = 0;
  ASSERT_TRUE(DeviceSubmit(e, 1, handle));
  const std::string list = Line(1).list_file;
  EXPECT_EQ(std::find(taken.begin(), taken.end(), list), taken.end()) << list;
  EXPECT_EQ(JobList(), std::vector<std::string>{});
  for (const std::string& name : taken) {
    ASSERT_EQ(ReadHostFile(HostOf(root_ + name)), "keep") << name;
    ASSERT_EQ(ReadHostFile(HostOf("F:\\CAS1\\" + name)), "keep") << name;
  }
  // The driver took the one new control file.
  const std::vector<std::string> files = FilesLike("F:\\CAS1\\*.T*");
  EXPECT_EQ(files.size(), taken.size() + 1);
}

TEST_F(CasSubmit, LocalCopiesAreSentAndGoWithTheJob) {
  // The driver sees drive C: where the server makes its copies.
  StopCasd();
  Set("DOS_DRIVES", "F=" + dir_ + ";C=" + dir_ + "/c");
  std::filesystem::create_directory(dir_ + "/c");
  StartCasd();
  Settings().local = true;
  Put(root_ + "Docs\\I0001001.001", "page one\r\n");
  Put(root_ + "Docs\\I0001002.001", "page two\r\n");
  records::EventForm e = Event();
  int16_t handle = 0;
  ASSERT_TRUE(DeviceSubmit(e, 1, handle));
  EXPECT_EQ(ReadHostFile(dir_ + "/c/S0001001.DCX"), "page one\r\n");
  EXPECT_EQ(ReadHostFile(dir_ + "/c/S0001002.DCX"), "page two\r\n");
  const std::vector<uint8_t> bytes = ControlFile();
  ASSERT_EQ(bytes.size(), 383u + 128u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 383 + 15)), "C:\\S0001001.DCX");
  EXPECT_EQ(JobList(), std::vector<std::string>{"C:\\S0001001.DCX"});
  uint8_t attributes = 0;
  dos::GetAttributes("C:\\S0001001.DCX", attributes);
  EXPECT_TRUE(attributes & dos::kAttrReadOnly);
}

}  // namespace
}  // namespace server::test
