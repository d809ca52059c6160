// HOTSEND on a session PC with a stepped clock: start-up and its messages,
// the second start and the unload, and a capture from the hot key through a
// foreground program's print job to the send form and the job file.
#include "popsend/hotsend.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dosclient/user_settings.h"
#include "platform/dos/dos_file.h"

namespace popsend {
namespace {

namespace fs = std::filesystem;
using resident::Machine;
using resident::Regs;

constexpr uint8_t kHotScan = 0x21;  // F

struct Key {
  uint8_t scan;
  uint8_t ascii;
};
const Key kEnter{0x1C, 13}, kEsc{0x01, 27}, kTab{0x0F, 9}, kF2{0x3C, 0}, kPgDn{0x51, 0};

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class HotSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("hotsend-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "INI");
    fs::create_directories(dir_ / "FAXOUT");
    fs::create_directories(dir_ / "Addrbks");
    root_ = dir_.string() + "/";
    WriteSettings("JSMITH", 1, 0, 0);
    machine_ = Machine::Open((dir_ / "session.pc").string(), true);
    ASSERT_NE(machine_, nullptr);
    machine_->SetKeyWait([this] {
      if (keys_.empty()) return false;
      const Key k = keys_.front();
      keys_.pop_front();
      machine_->KeyStroke(k.scan, 0, false, k.ascii);
      return true;
    });
  }
  void TearDown() override {
    programs_.clear();
    machine_.reset();
    fs::remove_all(dir_);
  }

  void WriteSettings(const std::string& user, int cover, int priority, int fax_type) {
    std::vector<uint8_t> rec(dosclient::kUserSettingsLength, 0);
    records::Bytes b(rec);
    records::PutInt(b, dosclient::kCoverDefault, cover);
    records::PutInt(b, dosclient::kPriorityDefault, priority);
    records::PutInt(b, dosclient::kHotkeyChar, 'F');
    records::PutInt(b, dosclient::kHotkeyScan, kHotScan);
    records::PutInt(b, dosclient::kFaxType, fax_type);
    records::PutText(b, dosclient::kSettingsUserId, user);
    records::PutText(b, dosclient::kRootDir, root_);
    std::ofstream(dir_ / "INI" / "jsmith.cfg", std::ios::binary).write(reinterpret_cast<const char*>(rec.data()), rec.size());
  }

  // Starts a copy of HOTSEND as DOS would; answers its exit code (0 when it
  // went resident).
  int Run(const std::string& tail, std::vector<std::string> env = {}) {
    if (env.empty()) env = {"USERID=jsmith", "VELMIRA=" + root_};
    // A fresh screen for each start, the cursor at the top.
    for (uint16_t i = 0; i < 2000; ++i) machine_->Poke16(0xB800, static_cast<uint16_t>(i * 2), 0x0720);
    machine_->Poke16(resident::kBiosDataSegment, resident::kCursorWords, 0);
    const uint16_t psp = machine_->LoadProgram("C:\\HOTSEND.EXE", tail, env, 0x1000);
    EXPECT_NE(psp, 0);
    programs_.push_back(std::make_unique<HotSend>(*machine_, psp));
    return programs_.back()->Start();
  }

  std::string ScreenText() {
    std::string s;
    for (int i = 0; i < 2000; ++i) s.push_back(static_cast<char>(machine_->Peek8(0xB800, static_cast<uint16_t>(i * 2))));
    return s;
  }

  // A foreground program prints text through DOS to LPT1.
  void Print(const std::string& text) {
    dos::Handle h = 0;
    ASSERT_EQ(dos::Open("LPT1", dos::kWrite, h), 0);
    for (size_t at = 0; at < text.size(); at += 4096) {
      const size_t n = std::min<size_t>(4096, text.size() - at);
      std::memcpy(machine_->At(0x7000, 0), text.data() + at, n);
      Regs r;
      r.set_ah(0x40);
      r.bx = h;
      r.cx = static_cast<uint16_t>(n);
      r.ds = 0x7000;
      r.dx = 0;
      machine_->Interrupt(0x21, r);
      ASSERT_FALSE(r.carry);
      ASSERT_EQ(r.ax, n);
    }
    dos::Close(h);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) machine_->Tick();
  }
  std::vector<fs::path> FaxOut(const std::string& extension = "") {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir_ / "FAXOUT"))
      if (e.path().extension() == extension) files.push_back(e.path());
    return files;
  }
  // The hot key (its message answered with Enter), then text printed.
  void ArmAndPrint(const std::string& text) {
    keys_ = {kEnter};
    machine_->KeyStroke(kHotScan, 0x06, false, 'f');
    Print(text);
  }
  // The form, once the capture closes: number typed in its field, F2. The
  // job file written, or an empty path.
  fs::path SendTo(const std::string& number) {
    keys_ = {kTab, kTab};
    TypeText(number);
    keys_.push_back(kF2);
    Ticks(38);
    const auto jobs = FaxOut(".CTL");
    EXPECT_EQ(jobs.size(), 1u);
    return jobs.empty() ? fs::path() : jobs[0];
  }
  void TypeText(const std::string& s) {
    for (char c : s) keys_.push_back(Key{0x10, static_cast<uint8_t>(c)});
  }

  fs::path dir_;
  std::string root_;
  std::unique_ptr<Machine> machine_;
  std::vector<std::unique_ptr<HotSend>> programs_;
  std::deque<Key> keys_;
};

TEST_F(HotSendTest, StartsResidentWithItsBannerAndTheUserIdInItsFinalForm) {
  EXPECT_EQ(Run(""), 0);
  EXPECT_TRUE(machine_->WentResident());
  const std::string screen = ScreenText();
  EXPECT_NE(screen.find("Spooler timout is 38"), std::string::npos);
  EXPECT_NE(screen.find("HOTSEND - Velmira 3.01"), std::string::npos);
  EXPECT_NE(screen.find("To invoke <Ctrl-Shift+F>"), std::string::npos);
  EXPECT_NE(screen.find("To remove from memory <HOTSEND -r>"), std::string::npos);
  EXPECT_EQ(programs_[0]->settings().user_id, "Jsmith");
  EXPECT_EQ(programs_[0]->kernel().busy(), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(machine_->At(programs_[0]->psp(), 0x5C)), 15), "Velmira for DOS");
}

TEST_F(HotSendTest, SpoolCloseIsThreeDigitsAndZeroOrMissingMeans38) {
  const std::pair<const char*, int> cases[] = {{nullptr, 38}, {"0", 38}, {"1234", 123}, {"7", 7}};
  for (const auto& [value, ticks] : cases) {
    std::vector<std::string> env = {"USERID=jsmith", "VELMIRA=" + root_};
    if (value) env.push_back(std::string("SPOOLCLOSE=") + value);
    const uint16_t psp = machine_->LoadProgram("C:\\HOTSEND.EXE", "", env, 0x1000);
    HotSend h(*machine_, psp);
    ASSERT_EQ(h.Start(), 0);
    EXPECT_EQ(h.spool_close(), ticks) << (value ? value : "missing");
    ASSERT_EQ(HotSend(*machine_, machine_->LoadProgram("C:\\HOTSEND.EXE", " -r", env, 0x1000)).Start(), 1);
  }
}

TEST_F(HotSendTest, MissingSettingsEndWithTheirMessageAndHookNothing) {
  const resident::FarPtr before09 = machine_->GetVector(0x09);
  struct Case {
    std::vector<std::string> env;
    const char* message;
  };
  const Case cases[] = {
      {{"VELMIRA=" + root_}, "Error: missing USERID=<NetID>"},
      {{"NETUSERID=jsmith", "VELMIRA=" + root_}, "Error: missing USERID=<NetID>"},
      {{"USERID=jsmith"}, "Error: missing VELMIRA=<path>"},
      {{"USERID=nobody", "VELMIRA=" + root_}, "Error: unable to read config file ["},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("", c.env), 1);
    EXPECT_NE(ScreenText().find(c.message), std::string::npos) << c.message;
    EXPECT_EQ(machine_->GetVector(0x09), before09);
    EXPECT_EQ(machine_->Peek16(static_cast<uint16_t>(programs_.back()->psp() + 0x10), 0), 0) << "no signature left";
  }
}

TEST_F(HotSendTest, ASecondStartSaysSoAndMinusRUnloadsUnlessAVectorWasTakenOver) {
  const resident::FarPtr before09 = machine_->GetVector(0x09), before08 = machine_->GetVector(0x08);
  ASSERT_EQ(Run(" -R"), 0) << "a first start with -R installs normally";
  EXPECT_EQ(Run(""), 1);
  EXPECT_NE(ScreenText().find("HOTSEND already present.  Use HOTSEND -R to Unload"), std::string::npos);

  // Another resident program takes the keyboard after HOTSEND.
  const resident::FarPtr hotsend09 = machine_->GetVector(0x09);
  machine_->RegisterHandler({0x10, 0x9000}, [&](Regs& r) { machine_->Call(hotsend09, r); });
  machine_->SetVector(0x09, {0x10, 0x9000});
  EXPECT_EQ(Run(" -r"), 1);
  EXPECT_NE(ScreenText().find("HOTSEND could not be removed from memory."), std::string::npos);
  machine_->SetVector(0x09, hotsend09);

  // While a handler of the copy runs (or waits), the unload is refused too.
  const uint16_t copy_code = static_cast<uint16_t>(programs_[0]->psp() + 0x10);
  machine_->Poke8(copy_code, header::kBusy.offset, kHotKeyFlags);
  EXPECT_EQ(Run(" -R"), 1);
  EXPECT_NE(ScreenText().find("HOTSEND could not be removed from memory."), std::string::npos);
  machine_->Poke8(copy_code, header::kBusy.offset, 0);

  EXPECT_EQ(Run(" -R"), 1);
  EXPECT_NE(ScreenText().find("HOTSEND has been unloaded."), std::string::npos);
  EXPECT_EQ(machine_->GetVector(0x09), before09);
  EXPECT_EQ(machine_->GetVector(0x08), before08);
  EXPECT_EQ(Run(""), 0) << "nothing found any more: it installs again";
}

TEST_F(HotSendTest, TheUnloadClosesAllTwentyHandlesAndRestoresTheVideoSavePointerFromTheCopy) {
  const resident::FarPtr video_save{0x0100, 0xC000};
  machine_->PokeFar(resident::kBiosDataSegment, kVideoSavePointer, video_save);
  ASSERT_EQ(Run(""), 0);
  const uint16_t copy = programs_[0]->psp();
  // Something made the pointer lead into the copy.
  machine_->PokeFar(resident::kBiosDataSegment, kVideoSavePointer, resident::FarPtr{0x0040, static_cast<uint16_t>(copy + 0x30)});
  ASSERT_EQ(Run(" -R"), 1);
  ASSERT_NE(ScreenText().find("HOTSEND has been unloaded."), std::string::npos);
  EXPECT_EQ(machine_->PeekFar(resident::kBiosDataSegment, kVideoSavePointer), video_save);
  for (uint16_t h = 0; h < 20; ++h) EXPECT_EQ(machine_->Peek8(copy, static_cast<uint16_t>(0x18 + h)), 0xFF) << "handle " << h;
}

TEST_F(HotSendTest, AProgramBlockThatCannotGrowIsTakenAsLongAs256BytesOfStackRemain) {
  for (const auto& [paragraphs, code] : {std::pair<uint16_t, int>{0x3A0, 0}, {0x388, 1}}) {
    // A fresh PC, so that the block behind the program is the next free one.
    programs_.clear();
    machine_.reset();
    machine_ = Machine::Open((dir_ / "session.pc").string(), true);
    ASSERT_NE(machine_, nullptr);
    const uint16_t psp = machine_->LoadProgram("C:\\HOTSEND.EXE", "", {"USERID=jsmith", "VELMIRA=" + root_}, paragraphs);
    ASSERT_NE(psp, 0);
    uint16_t blocker = 0, largest = 0;
    ASSERT_EQ(machine_->Allocate(1, blocker, largest), 0);  // right behind the program: it cannot grow
    programs_.push_back(std::make_unique<HotSend>(*machine_, psp));
    EXPECT_EQ(programs_.back()->Start(), code) << paragraphs;
    if (code == 0) {
      EXPECT_NE(ScreenText().find("HOTSEND - Velmira 3.01"), std::string::npos);
    } else {
      EXPECT_EQ(ScreenText().find_first_not_of(' '), std::string::npos) << "no message";
    }
  }
}

TEST_F(HotSendTest, APrintJobCapturedFromTheHotKeyBecomesABodyAndAJobFile) {
  ASSERT_EQ(Run(""), 0);
  Capture* capture = programs_[0]->capture();
  keys_ = {kEnter};  // "Please print the current document."
  machine_->KeyStroke(kHotScan, 0x06, false, 'f');
  ASSERT_TRUE(capture->in_progress());
  ASSERT_TRUE(keys_.empty());

  const std::string letter = "Dear Bert,\r\nthe fax road works.\r\n\f";
  Print(letter);
  // Printer output inside DOS: the flush waits until DOS is free, which the
  // next tick finds.
  EXPECT_EQ(capture->count(), letter.size());
  Ticks(1);
  EXPECT_EQ(capture->count(), 0);
  EXPECT_EQ(capture->total(), letter.size());

  // SPOOLCLOSE ticks after the last flush the form opens; it is filled and
  // sent with F2.
  TypeText("Bert");
  keys_.push_back(kTab);
  TypeText("Velmira Ltd");
  keys_.push_back(kTab);
  TypeText("5551002");
  keys_.push_back(kTab);
  TypeText("Hello");
  keys_.push_back(kF2);
  Ticks(37);
  EXPECT_EQ(keys_.size(), 31u) << "not yet";
  Ticks(1);
  EXPECT_TRUE(keys_.empty());
  EXPECT_FALSE(capture->in_progress());

  const auto jobs = FaxOut(".CTL");
  ASSERT_EQ(jobs.size(), 1u);
  const fs::path body = jobs[0].parent_path() / jobs[0].stem();
  EXPECT_EQ(Slurp(body), letter);
  EXPECT_EQ(Slurp(jobs[0]), "TO:Bert|ORGN:Velmira Ltd|PHONE:5551002|COVER:stdcvr\r\nFROM:Jsmith|SUBJECT:Hello\r\nBDY:" +
                                body.filename().string() + "|TXT:");
  EXPECT_TRUE(FaxOut(".$$$").empty());
}

TEST_F(HotSendTest, AFaxNumberAfterALeadingBlankIsANumber) {
  ASSERT_EQ(Run(""), 0);
  ArmAndPrint("page\f");
  Ticks(1);
  const fs::path job = SendTo(" 5551002");
  ASSERT_FALSE(job.empty());
  EXPECT_NE(Slurp(job).find("|PHONE: 5551002|"), std::string::npos);
}

TEST_F(HotSendTest, AWriteLargerThanTheBufferWhileTheFlushWaitsIsCapturedWhole) {
  ASSERT_EQ(Run(""), 0);
  // Printed inside DOS: the flush waits for DOS to become free.
  ArmAndPrint("Head\r\n");
  ASSERT_TRUE(programs_[0]->kernel().busy() & 0x80);
  // The next write resumes the flush first, and is then taken whole.
  const std::string tail(4000, 'T');
  Print(tail);
  EXPECT_FALSE(programs_[0]->capture()->flags() & capture_descriptor::kOverflow);
  Ticks(1);
  const fs::path job = SendTo("5551002");
  ASSERT_FALSE(job.empty());
  EXPECT_EQ(Slurp(job.parent_path() / job.stem()), "Head\r\n" + tail);
}

TEST_F(HotSendTest, EscDiscardsTheCaptureAndOtherKeysKeepTheFormOpen) {
  ASSERT_EQ(Run(""), 0);
  keys_ = {kEnter};
  machine_->KeyStroke(kHotScan, 0x06, false, 'f');
  Print("page\f");
  Ticks(1);
  // F2 before a fax number asks for one (OK), PgDn does not end the form,
  // Esc discards.
  keys_ = {kF2, kEnter, kPgDn, kEsc};
  Ticks(38);
  EXPECT_TRUE(keys_.empty());
  EXPECT_TRUE(FaxOut().empty()) << "body deleted";
  EXPECT_TRUE(FaxOut(".CTL").empty());
}

TEST_F(HotSendTest, AMegabytePrintJobIsCapturedWholeAndInOrder) {
  ASSERT_EQ(Run(""), 0);
  keys_ = {kEnter};
  machine_->KeyStroke(kHotScan, 0x06, false, 'f');
  std::string job;
  for (int i = 0; job.size() < (1 << 20); ++i) job += "line " + std::to_string(i) + " of the long document\r\n";
  job.resize(1 << 20);
  Print(job);
  Ticks(1);
  EXPECT_EQ(programs_[0]->capture()->total(), job.size());
  TypeText("5551002");
  keys_.push_front(kTab);
  keys_.push_front(kTab);
  keys_.push_back(kF2);
  Ticks(38);
  const auto jobs = FaxOut(".CTL");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_TRUE(Slurp(jobs[0].parent_path() / jobs[0].stem()) == job);
}

TEST_F(HotSendTest, TheAddressListFillsToCompanyAndNumberCutToTheFieldWidths) {
  std::vector<uint8_t> list(112 * 2, 0);
  records::Bytes b(list);
  const std::string name32(32, 'N');
  records::PutText(b.subspan(0, 112), popup_address::kName, name32);
  records::PutText(b.subspan(0, 112), popup_address::kCompany, "Firm");
  records::PutText(b.subspan(0, 112), popup_address::kFaxNumber, "5551002");
  records::PutText(b.subspan(112, 112), popup_address::kName, "Carl");
  std::ofstream(dir_ / "Addrbks" / "Jsmith.dos", std::ios::binary).write(reinterpret_cast<const char*>(list.data()), list.size());
  ASSERT_EQ(Run(""), 0);
  keys_ = {kEnter};
  machine_->KeyStroke(kHotScan, 0x06, false, 'f');
  Print("x");
  Ticks(1);
  // F3 in the To field opens the list; PgUp on the first page shows it
  // again; Enter on row 1 takes it; F2 sends.
  keys_ = {Key{0x3D, 0}, Key{0x49, 0}, kEnter, kF2};
  Ticks(38);
  const auto jobs = FaxOut(".CTL");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(Slurp(jobs[0]).substr(0, 3 + 31 + 15), "TO:" + std::string(31, 'N') + "|ORGN:Firm|PHON");
}

}  // namespace
}  // namespace popsend
