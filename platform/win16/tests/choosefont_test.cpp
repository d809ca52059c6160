// The font families and the font dialog: the faces and their styles, and a
// choice made in the dialog coming back as a LOGFONT the text server draws
// with.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win16/commdlg.h"
#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/font_families.h"

namespace {

using namespace win16;

// Font enumeration and the font dialog are driven through callbacks. Collect runs for each
// enumerated font and adds a Seen to the vector whose address travels in the LPARAM. Pick, the
// dialog hook, makes its choices and presses OK while the dialog is still starting, so ChooseFont
// returns with nobody at the screen. The tests then compare what came back, and a last part runs
// the dialog without the hook.
struct Seen {
  std::string face;
  int16_t weight;
  uint8_t italic;
  int16_t type;
  int16_t height;
};

// Returning 1 asks for the next font. The 0 needs three entries with "stop" as the first face,
// which no list here has, so enumeration runs to its end.
int16_t Collect(const LOGFONT* lf, const TEXTMETRIC* tm, int16_t type, LPARAM data) {
  auto* seen = reinterpret_cast<std::vector<Seen>*>(data);
  seen->push_back({lf->lfFaceName, lf->lfWeight, lf->lfItalic, type, tm->tmHeight});
  return seen->size() < 3 || seen->front().face != "stop" ? 1 : 0;
}

TEST(FontFamilies, FamiliesThenTheStylesOfOne) {
  std::vector<Seen> seen;
  EXPECT_EQ(EnumFontFamilies(0, nullptr, Collect, reinterpret_cast<LPARAM>(&seen)), 1);
  std::vector<std::string> faces;
  for (const Seen& s : seen) faces.push_back(s.face);
  EXPECT_EQ(faces, (std::vector<std::string>{"Arial", "Courier", "Courier New", "Helv", "MS Sans Serif",
                                             "Times New Roman", "Tms Rmn"}));
  EXPECT_EQ(seen[0].type, TRUETYPE_FONTTYPE);
  EXPECT_EQ(seen[1].type, RASTER_FONTTYPE);
  EXPECT_EQ(seen[0].height, 16);  // measured: the cell height asked for
  seen.clear();
  // The lower-case name must still find "Times New Roman"; its four styles end with bold italic.
  EnumFontFamilies(0, "times new roman", Collect, reinterpret_cast<LPARAM>(&seen));
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[3].weight, 700);
  EXPECT_EQ(seen[3].italic, 1);
  seen.clear();
  EXPECT_EQ(EnumFontFamilies(0, "Wingdings", Collect, reinterpret_cast<LPARAM>(&seen)), 0);
  EXPECT_TRUE(seen.empty());
}

// Choices are set before IDOK is sent, because OK reads the controls as they stand.
UINT Pick(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message != WM_INITDIALOG) return 0;
  std::vector<std::string> faces;
  const HWND face = GetDlgItem(dialog, cmb1);
  for (LRESULT i = 0; i < SendMessage(face, CB_GETCOUNT, 0, 0); ++i) {
    char text[40] = "";
    SendMessage(face, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    faces.emplace_back(text);
  }
  EXPECT_EQ(faces, (std::vector<std::string>{"Arial", "Courier New", "Times New Roman"}));  // TrueType only
  SendMessage(face, CB_SETCURSEL, 2, 0);
  SendDlgItemMessage(dialog, cmb2, CB_SETCURSEL, 3, 0);  // Bold Italic
  SetWindowText(GetDlgItem(dialog, cmb3), "14");
  SendDlgItemMessage(dialog, chx2, BM_SETCHECK, 1, 0);
  SendDlgItemMessage(dialog, cmb4, CB_SETCURSEL, 12, 0);  // Blue
  SendMessage(dialog, WM_COMMAND, IDOK, 0);
  return 1;
}

TEST(FontDialog, TheChoiceComesBackAsALogicalFont) {
  LOGFONT lf;
  CHOOSEFONT cf;
  cf.lpLogFont = &lf;
  cf.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_TTONLY | CF_ENABLEHOOK;
  cf.lpfnHook = Pick;
  ASSERT_TRUE(ChooseFont(&cf));
  EXPECT_STREQ(lf.lfFaceName, "Times New Roman");
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_EQ(lf.lfUnderline, 1);
  // 14 * 96 / 72 = 18.67, rounded to 19; the minus sign asks for character height, not cell
  // height.
  EXPECT_EQ(lf.lfHeight, -19);  // 14 points at 96 dots per inch
  // Tenths of a point: 14 * 10.
  EXPECT_EQ(cf.iPointSize, 140);
  EXPECT_EQ(cf.rgbColors, RGB(0, 0, 255));
  EXPECT_EQ(WindowCount(), 0u);
  // Nobody there: cancelled, and said so.
  char log[] = "/tmp/win16-font-XXXXXX";
  const int fd = mkstemp(log);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("WIN16_LOG", log, 1);
  // Without CF_ENABLEHOOK Pick is not called, though lpfnHook is still set.
  cf.Flags = CF_SCREENFONTS;
  EXPECT_FALSE(ChooseFont(&cf));
  unsetenv("WIN16_LOG");
  std::ifstream in(log);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "ChooseFont Font: Arial 10 -> Cancel");
  std::remove(log);
  // A wrong structure size is refused.
  cf.lStructSize = 3;
  EXPECT_FALSE(ChooseFont(&cf));
}

}  // namespace
