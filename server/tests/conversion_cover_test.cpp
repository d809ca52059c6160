// A generated text cover, converted for a try that the device refused (the
// event keeps the generated name), is kept for the next try and removed
// when the fax is finished.
#include "server/cover_pages.h"
#include "server/server_loop.h"
#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

using records::EventForm;

class CoverTries : public LoopTree {
 protected:
  // The line hands the event to the device, then finds the task finished.
  void Try() {
    ServerPass();
    ServerPass();
  }
};

TEST_F(CoverTries, TheConvertedCoverOfTheFirstTryIsSentAgain) {
  Set("USPC", "X:");
  StartServer(LoopTreeWith("  retries 3\n  delay 5\n  converter ultrascript\n" + SendingLines(1)));
  Set("DOS_DRIVES", "F=" + dir_ + ";X=" + VELMIRA_BIN);
  WriteHostFile(Host("INI/STD.COV"), "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                                     "72 700 moveto 40 (@R) exch pop show showpage\n");
  Scripted().results = {"refuse", "Complete"};
  EventForm form = NewEvent("K1");
  form.cover_page = "STD.COV";
  form.cover_used = 1;
  Queue(form);

  Try();
  const auto first = Queued("K1");
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->status, "Retry");
  ASSERT_EQ(first->cover_page.substr(0, 1), "#") << ScreenLines();
  const std::string cover = first->cover_page;
  EXPECT_TRUE(std::filesystem::exists(Host("Docs/" + cover)));

  MakeDue("K1");
  Try();
  EXPECT_FALSE(Queued("K1").has_value());
  EXPECT_EQ(Submissions().size(), 2u);
  EXPECT_EQ(ScreenLines().find("Error reset CoverPage"), std::string::npos) << ScreenLines();
  EXPECT_FALSE(std::filesystem::exists(Host("Docs/" + cover)));  // finished: the cover goes
}

}  // namespace
}  // namespace server::test
