// The printer ports: file and command sinks, the default sink, the status.
#include <unistd.h>

#include "platform/dos/dos_file.h"
#include "platform/dos/printer.h"
#include "platform/dos/tests/dos_fixture.h"

namespace {

using dos_test::DosTree;

class PrinterTest : public DosTree {
 protected:
  // One print job through a DOS handle on the given device name.
  uint16_t PrintJob(const std::string& device, const std::string& bytes, bool create = false) {
    dos::Handle h = 0;
    uint16_t e = create ? dos::Create(device, 0, h) : dos::Open(device, dos::kWrite, h);
    if (e != dos::kOk) return e;
    // In pieces, as a program writes a report line by line.
    for (size_t at = 0; at < bytes.size(); at += 1000) {
      uint16_t n = 0;
      std::string piece = bytes.substr(at, 1000);
      if ((e = dos::Write(h, piece.data(), static_cast<uint16_t>(piece.size()), n)) != dos::kOk) return e;
    }
    return dos::Close(h);
  }
  std::string Appender() {
    std::string link = Host("appender");
    if (access(link.c_str(), F_OK) != 0) {
      EXPECT_EQ(symlink(DOS_HELPER, link.c_str()), 0);
    }
    return link;
  }
  static std::string Job(char seed, size_t size) {
    std::string job(size, '\0');
    for (size_t i = 0; i < size; ++i) job[i] = static_cast<char>(seed + i * 31);  // NUL, CR, Ctrl-Z included
    return job;
  }
};

TEST_F(PrinterTest, FileSinkGetsWholeJobsInOrderFromAnyNameOfThePort) {
  MakeDir("Velmira");
  SetVar("DOS_LPT1", Host("office.prn"));
  MakeFile("office.prn", "earlier|");
  std::string one = Job(1, 5000), two = Job(2, 3000);
  ASSERT_EQ(PrintJob("F:\\VELMIRA\\LPT1", one), dos::kOk);
  ASSERT_EQ(PrintJob("prn.txt", two, true), dos::kOk);
  EXPECT_EQ(Slurp(Host("office.prn")), "earlier|" + one + two);
  EXPECT_FALSE(HostExists("Velmira/LPT1"));
}

TEST_F(PrinterTest, CommandSinkRunsOnceForEachJob) {
  SetVar("DOS_LPT2", "|" + Appender() + " " + Host("piped.out"));
  std::string one = Job(3, 70000), two = Job(4, 10);
  ASSERT_EQ(PrintJob("LPT2", one), dos::kOk);
  ASSERT_EQ(PrintJob("lpt2.prn", two), dos::kOk);
  EXPECT_EQ(Slurp(Host("piped.out")), one + two);
  EXPECT_EQ(PrintJob("LPT2", ""), dos::kOk);  // an empty job prints nothing
  EXPECT_EQ(Slurp(Host("piped.out")), one + two);
}

TEST_F(PrinterTest, CommandSinkIsNotAShellCommandLine) {
  SetVar("DOS_LPT1", "|" + Appender() + " " + Host("out") + " ; touch " + Host("marker"));
  ASSERT_EQ(PrintJob("LPT1", "x"), dos::kOk);
  EXPECT_EQ(Slurp(Host("out")), "x");
  EXPECT_FALSE(HostExists("marker"));
}

TEST_F(PrinterTest, ACommandThatDoesNotReadFailsTheJobAndNothingElse) {
  SetVar("DOS_LPT1", "|/bin/true");
  EXPECT_EQ(PrintJob("LPT1", Job(5, 1 << 20)), dos::kWriteFault);
  SetVar("DOS_LPT1", "|no-such-printer-program-here");
  EXPECT_EQ(PrintJob("LPT1", "x"), dos::kWriteFault);
}

TEST_F(PrinterTest, UnsetPortPrintsToLptnPrnInTheCurrentDirectory) {
  UnsetVar("DOS_LPT3");
  ASSERT_EQ(chdir(root_.c_str()), 0);
  ASSERT_EQ(PrintJob("LPT3", "report\r\n"), dos::kOk);
  EXPECT_EQ(Slurp(Host("LPT3.PRN")), "report\r\n");
}

TEST_F(PrinterTest, StatusTellsWhetherTheSinkTakesData) {
  SetVar("DOS_LPT1", Host("ok.prn"));
  SetVar("DOS_LPT2", "/no/such/dir/x.prn");
  SetVar("DOS_LPT3", "|no-such-printer-program-here");
  EXPECT_EQ(dos::PrinterStatus(0), 0x90);
  EXPECT_EQ(dos::PrinterStatus(1), 0x28);
  EXPECT_EQ(dos::PrinterStatus(2), 0x28);
  SetVar("DOS_LPT3", "|" + Appender() + " x");
  EXPECT_EQ(dos::PrinterStatus(2), 0x90);
  EXPECT_EQ(dos::PrinterStatus(3), 0x28);
}

TEST_F(PrinterTest, BiosCharactersAndThePrnHandleMakeJobs) {
  SetVar("DOS_LPT1", Host("bios.prn"));
  for (char c : std::string("AB\f")) EXPECT_EQ(dos::PrinterWriteChar(0, static_cast<uint8_t>(c)), 0x90);
  EXPECT_FALSE(HostExists("bios.prn")) << "a job prints when it ends";
  dos::PrinterEndJob(0);
  EXPECT_EQ(Slurp(Host("bios.prn")), "AB\f");
  uint16_t n = 0;
  ASSERT_EQ(dos::Write(4, "C", 1, n), dos::kOk);  // standard handle 4 is PRN
  ASSERT_EQ(dos::Close(4), dos::kOk);
  EXPECT_EQ(Slurp(Host("bios.prn")), "AB\fC");
  SetVar("DOS_LPT2", "/no/such/dir/x.prn");
  EXPECT_EQ(dos::PrinterWriteChar(1, 'x'), 0x28);
}

TEST_F(PrinterTest, BiosCharactersJoinTheJobOfTheOpenPortInOrder) {
  SetVar("DOS_LPT3", Host("mixed.prn"));
  dos::Handle h = 0;
  ASSERT_EQ(dos::Create("LPT3", 0, h), dos::kOk);
  uint16_t n = 0;
  ASSERT_EQ(dos::Write(h, "<head>", 6, n), dos::kOk);
  for (char c : std::string("row")) EXPECT_EQ(dos::PrinterWriteChar(2, static_cast<uint8_t>(c)), 0x90);
  ASSERT_EQ(dos::Write(h, "<end>", 5, n), dos::kOk);
  ASSERT_EQ(dos::Close(h), dos::kOk);
  EXPECT_EQ(Slurp(Host("mixed.prn")), "<head>row<end>");
  // With the port closed, characters make a job of their own again.
  EXPECT_EQ(dos::PrinterWriteChar(2, 'z'), 0x90);
  dos::PrinterEndJob(2);
  EXPECT_EQ(Slurp(Host("mixed.prn")), "<head>row<end>z");
}

}  // namespace
