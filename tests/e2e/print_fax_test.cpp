// A Windows program's pages printed to the fax printer and sent: winprint
// prints a PostScript letter through the driver (the client stand-in beside
// it), the pages are queued as a fax document, the server sends them over a
// CAS line and the far line receives them; tesseract reads the received page.
#include <spawn.h>

#include "tests/e2e/e2e_fixture.h"

extern char** environ;

namespace e2e::test {
namespace {

class PrintedFax : public Road {
 protected:
  void TearDown() override {
    Shell("pkill -f '" + dir_ + "/' ");
    Road::TearDown();
  }
};

TEST_F(PrintedFax, PrintedPagesAreSentAndReadAtTheFarEnd) {
  MakeTree(TwoLineTree());
  const std::string win = dir_ + "/win";
  std::filesystem::create_directories(win);
  WriteText(win + "/WIN.INI", "[windows]\ndevice=Velmira,VELMIRA,FAX:\n");
  WriteText(win + "/KX2.INI", "[Quenlor]\nQuenlorDirectory=F:\\tree\nFaxTypePCX=1\n");
  Set("WIN16_WINDIR", win);
  Set("WIN16_LOG", dir_ + "/win16.log");
  Set("VELMIRA", "F:\\tree\\");
  Set("USERID", "Anna");
  Unset("WIN16_DESK");
  Unset("WIN16_DISPLAY");
  std::filesystem::remove(tree_ + "/kx.exe");  // the tree tool's link, made again here
  std::filesystem::create_symlink(Program("kx"), tree_ + "/kx.exe");
  std::string kx = tree_ + "/kx.exe", hide = "/HIDE";
  char* argv[] = {kx.data(), hide.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, kx.c_str(), nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadText(dir_ + "/win16.log").find("client of Anna") != std::string::npos; }));

  WriteText(dir_ + "/letter.ps",
            "%!PS\n/Helvetica findfont 40 scalefont setfont\n"
            "72 600 moveto (Printed page one) show showpage\n"
            "72 600 moveto (Printed page two) show showpage\n");
  int status = 0;
  const std::string printed = Shell("'" + Program("winprint") + "' '" + dir_ + "/letter.ps'", &status);
  ASSERT_EQ(status, 0) << printed << ReadText(dir_ + "/win16.log");
  ASSERT_TRUE(WaitFor([&] { return ReadText(dir_ + "/win16.log").find("KXIIDEV2 S0001001.001") != std::string::npos; }));

  StartCasd();
  Send("Bert", "5551002", tree_ + "/Docs/S0001001.001");
  StartServer();
  ASSERT_TRUE(WaitFor([&] { return Records("FaxIn/m_receiv.dat").size() == 1; })) << Screen();
  const std::vector<std::string> got = PagesOf(tree_ + "/FaxIn/A0001001.DCX");
  ASSERT_EQ(got.size(), 2u);
  const std::string text = Shell("tesseract '" + got[1] + "' - --psm 6 2>/dev/null");
  EXPECT_NE(text.find("Printed page two"), std::string::npos) << text;
}

}  // namespace
}  // namespace e2e::test
