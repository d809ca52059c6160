// A held fax whose body the server converts, over real processes: the
// client sends a PostScript fax and holds it; the running server sends
// another fax meanwhile and leaves the held one as it is, unconverted;
// Restart lets it go, and the server converts and sends it.

#include <filesystem>

#include "dosclient/tests/dosdesk_fixture.h"
#include "server/records/event_record.h"
#include "server/records/folder_entry.h"
#include "tests/e2e/e2e_fixture.h"

namespace e2e::test {
namespace {

class HeldFaxRoad : public Road {
 public:
  void SetUp() override {
    Road::SetUp();
    // The converter on a drive of its own, named by a DOS path.
    Set("DOS_DRIVES", "F=" + dir_ + ";X=" + VELMIRA_BIN);
    Set("USPC", "X:");
    std::string tree = TwoLineTree("  converter ultrascript\n");
    // Line 2 only answers; Anna's faxes are PostScript.
    const std::string both = "    mplx 204\n    lx_type both\n";
    tree.replace(tree.find(both), both.size(), "    mplx 204\n    lx_type receive\n");
    const std::string anna = "  number 1\n";
    tree.insert(tree.find(anna) + anna.size(), "  fax_type 2\n");
    MakeTree(tree);
    WriteText(dir_ + "/prices.ps", "%!PS\n/Helvetica findfont 30 scalefont setfont\n72 650 moveto (Held) show showpage\n");
  }
  std::string Desk(const std::string& keys) {
    const std::string dump = dir_ + "/desk.dump";
    std::filesystem::remove(dump);
    const auto run = dosclient::test::Spawn(
        {Program("dosdesk")}, {"DOS_DRIVES=F=" + dir_ + ";X=" + VELMIRA_BIN, "DOS_SCREEN=headless",
                               "DOS_SCREEN_DUMP=" + dump, "DOS_SCREEN_KEYS=" + keys, "USERID=anna",
                               "VELMIRA=" + e2e::DosRoot(tree_)});
    EXPECT_TRUE(run.first == 0 || run.first == 3) << run.second;
    return ReadText(dump).substr(0, 4000);
  }
  std::vector<std::vector<uint8_t>> Events() const { return Records("INI/event.dat"); }
  static std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
};

TEST_F(HeldFaxRoad, AHeldPostScriptFaxWaitsUnconvertedUntilRestart) {
  Desk("F5 \"5551002\" Alt+F \"F:\\\\prices.ps\" Alt+B \"Held\" Alt+S Alt+X");
  ASSERT_EQ(Events().size(), 1u);
  const std::string shown = Desk("F4 Alt+H");
  ASSERT_NE(shown.find("Hold "), std::string::npos) << shown;
  std::vector<std::vector<uint8_t>> events = Events();
  ASSERT_EQ(events.size(), 1u);
  const std::string body = Text(events[0], records::kEventDocument);
  ASSERT_TRUE(std::filesystem::exists(tree_ + "/FaxOut/" + body)) << body;

  // A second fax, not held, goes through while the first is held: the
  // server has walked the queue (and its conversion step) meanwhile.
  WriteText(dir_ + "/other.ps", "%!PS\n72 650 moveto showpage\n");
  Desk("F5 \"5551002\" Alt+F \"F:\\\\other.ps\" Alt+B \"Other\" Alt+S Alt+X");
  StartCasd();
  StartServer();
  // Filed, and its event gone from the queue (the server files first).
  ASSERT_TRUE(WaitFor([&] { return Records("Folders/00101000.DAT").size() == 1 && Events().size() == 1; }, 90))
      << Screen();
  events = Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Trimmed(Text(events[0], records::kEventStatus)), "Hold");
  EXPECT_EQ(Int(events[0], records::kEventState), 91);
  EXPECT_EQ(Int(events[0], records::kEventReady), 0);
  EXPECT_TRUE(std::filesystem::exists(tree_ + "/FaxOut/" + body));

  // Restart lets it go: converted, sent and filed.
  const std::string restarted = Desk("F4 Alt+R");
  EXPECT_EQ(restarted.find("This record is not on hold"), std::string::npos) << restarted;
  ASSERT_TRUE(WaitFor([&] { return Records("Folders/00101000.DAT").size() == 2 && Events().empty(); }, 90))
      << Screen();
  for (const auto& entry : Records("Folders/00101000.DAT")) EXPECT_EQ(Int(entry, records::kEntryResultCode), 0);
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/FaxOut/" + body));
  StopServer();
}

}  // namespace
}  // namespace e2e::test
