// Cover pages: the text cover's PostScript with every field mark, its
// position numbers and escapes (rendered by Ghostscript), and the CAS form
// with its cover note.
#include "server/cover_pages.h"

#include "server/date_text.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

class CoverPages : public ServerTree {
 protected:
  void SetUp() override {
    ServerTree::SetUp();
    for (const char* folder : {"INI", "FaxOut", "Docs"}) std::filesystem::create_directories(dir_ + "/root/" + folder);
    Settings().root = "F:\\ROOT\\";
    CoverFields& f = CurrentCoverFields();
    f.subject = "Prices (new)";
    f.recipient = "Anna Berg";
    f.sender_name = "\x8Dra J\xA2nsd\xA2ttir";  // code page 861: Thora Jonsdottir, accented
    f.company = "Hekla\\Katla";
    f.page_count_text = "3";
    f.template_name = "STD.COV";
  }
  std::string Made(const std::string& name) { return ReadHostFile(dir_ + "/root/FaxOut/" + name); }
  // Makes a cover while the clock stays in one minute, with the time and
  // date texts of that minute.
  std::string MakeSteady(std::string (*make)(), std::string& time, std::string& date) {
    for (;;) {
      time = TimeText();
      date = DateText();
      const std::string name = make();
      if (TimeText() == time) return name;
      std::filesystem::remove(dir_ + "/root/FaxOut/" + name);
    }
  }
};

const char kTemplate[] =
    "%!PS\n/Helvetica findfont 12 scalefont setfont\n"
    "/fld { /s exch def pop 72 exch moveto s show } def\n"
    "700 200 (@R) fld\n680 200 (@F) fld\n660 200 (@S) fld\n640 200 (@C) fld\n"
    "620 200 (@N) fld\n600 200 (@T) fld\n580 200 (@D) fld\n560 (@Qother) pop pop\nshowpage\n";

TEST_F(CoverPages, TextCoverFillsEveryFieldAtItsPosition) {
  WriteHostFile(dir_ + "/root/INI/STD.COV", kTemplate);
  std::string time, date;
  const std::string name = MakeSteady(&MakeTextCover, time, date);
  ASSERT_EQ(name.size(), 12u);
  EXPECT_EQ(name.substr(8, 2), ".P");
  const std::string expected =
      "%!PS\n/Helvetica findfont 12 scalefont setfont\n"
      "/fld { /s exch def pop 72 exch moveto s show } def\n"
      "700 800 (Anna Berg) fld\n"                       // 100 x (9 - 1)
      "680 1169 (\\336ra J\\363nsd\\363ttir) fld\n"     // 100 x 15, capped
      "660 1100 (Prices \\(new\\)) fld\n"               // 100 x 11
      "640 1000 (Hekla\\\\Katla) fld\n"                 // 100 x 10
      "620 100 (3) fld\n"                               // one character: 100 x 1
      "600 400 (" + time + ") fld\n"                    // 100 x 4
      "580 700 (" + date + ") fld\n"                    // 100 x 7
      "560 (Qother) pop pop\nshowpage\n";
  EXPECT_EQ(Made(name), expected);

  // Ghostscript shows each value on its line, top to bottom.
  const std::string text = dir_ + "/cover.txt";
  ASSERT_EQ(std::system(("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=txtwrite -sOutputFile=" + text + " " + dir_ +
                         "/root/FaxOut/" + name)
                            .c_str()),
            0);
  const std::string shown = ReadHostFile(text);
  size_t at = 0;
  for (const std::string& value : {std::string("Anna Berg"), std::string("ra J"), std::string("Prices (new)"),
                                   std::string("Hekla\\Katla"), std::string("3"), time, date}) {
    const size_t found = shown.find(value, at);
    ASSERT_NE(found, std::string::npos) << value << "\n" << shown;
    at = found + value.size();
  }
}

TEST_F(CoverPages, ShortValuesReplaceTheWholePositionNumber) {
  WriteHostFile(dir_ + "/root/INI/STD.COV", "0 200 (@N) 0 20 (@N) 0 7 (@N) 0 (@N)");
  const struct {
    const char* count;
    const char* expected;
  } cases[] = {
      {"1", "0 100 (1) 0 10 (1) 0 3 (1) 0 (1)"},
      {"12", "0 200 (12) 0 20 (12) 0 6 (12) 0 (12)"},
      {"123", "0 200 (123) 0 20 (123) 0 6 (123) 0 (123)"},
  };
  for (const auto& c : cases) {
    CurrentCoverFields().page_count_text = c.count;
    const std::string name = MakeTextCover();
    EXPECT_EQ(Made(name), c.expected) << c.count;
  }
}

TEST_F(CoverPages, CasFormWithItsMarksAndTheCoverNote) {
  CurrentCoverFields().template_name = "FORM.CAS";
  CurrentCoverFields().recipient = "J\xF3n";  // ISO 8859-1
  WriteHostFile(dir_ + "/root/INI/FORM.CAS", "To: @R\r\nFrom: @F\r\n@/logo.pcx\r\nPages @n @Xdrop\r\n@");
  WriteHostFile(dir_ + "/root/Docs/C0001001.001", std::string(14, 'h') + "Note: caf\xE9\r\n");
  const std::string name = MakeCasCover("S0001001.001");
  ASSERT_EQ(name.substr(8), ".CAS");
  EXPECT_EQ(Made(name), "To: J\xA2n\r\nFrom: \x8Dra J\xA2nsd\xA2ttir\r\n@/logo.pcx\r\nPages 3 Xdrop\r\nNote: caf\x82\r\n");
  // Two covers made at once never share a name.
  EXPECT_NE(MakeCasCover("S0001001.001"), name);
}

TEST_F(CoverPages, AMissingTemplateMakesNoCover) {
  CurrentCoverFields().template_name = "NONE.COV";
  EXPECT_EQ(MakeTextCover(), "");
  CurrentCoverFields().template_name = "NONE.CAS";
  EXPECT_EQ(MakeCasCover("S0001001.001"), "");
  EXPECT_EQ(CurrentScreen().Lines(), (std::vector<std::string>{"Error reset CoverPage:F:\\ROOT\\INI\\NONE.COV",
                                                                "Error reset: CAS CoverPageF:\\ROOT\\INI\\NONE.CAS"}));
  EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/root/FaxOut"));
}

}  // namespace
}  // namespace server::test
