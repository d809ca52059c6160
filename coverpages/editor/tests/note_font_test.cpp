// The text object's font chosen in the font dialog: the size chosen is the
// size the text is drawn in on the fax page, and a font already stored
// draws as it did.
#include <gtest/gtest.h>

#include <vector>

#include "coverpages/textserver/page_note_doc.h"
#include "faxdrv/fax_page.h"
#include "platform/win16/fonts.h"

namespace pagenote {
namespace {

void Press(win16::WORD vk, uint8_t scan) {
  win16::PostKeyInput(vk, scan, true);
  win16::PostKeyInput(vk, scan, false);
}

// The dialog opens at 10 points: tab to the size box, step down its list
// (11, 12, 14, ...), press Enter.
void ChooseSize(int steps_down) {
  for (int i = 0; i < 2; ++i) Press(win16::VK_TAB, 0x0F);
  for (int i = 0; i < steps_down; ++i) Press(win16::VK_DOWN, 0x50);
  Press(win16::VK_RETURN, 0x1C);
}

// The character height (cell less leading) the note's font has on a 200 dpi page.
int HeightOnPage(CPageNoteDoc& document) {
  std::vector<uint8_t> page(faxdrv::fax_page_dib::kSize + 216 * 8, 0xFF);
  faxdrv::FillFaxPageDib(page.data(), 1728, 8, 216 * 8);
  win16::HDC dc = win16::CreateDC("DIB", nullptr, nullptr, page.data());
  EXPECT_NE(dc, 0);
  win16::HFONT font = 0;
  SelectNoteFont(&document, font, dc);
  EXPECT_NE(font, 0);
  win16::TEXTMETRIC tm;
  win16::GetTextMetrics(dc, &tm);
  win16::DeleteDC(dc);
  if (font != 0) win16::DeleteObject(font);
  return tm.tmHeight - tm.tmInternalLeading;
}

TEST(NoteFont, TheChosenSizeIsDrawnInPoints) {
  CPageNoteDoc document;
  document.OnNewDocument();
  const int stored_twelve = HeightOnPage(document);  // the new note's 12 points
  EXPECT_EQ(stored_twelve, 33);                      // 12 x 200 / 72

  ChooseSize(3);
  ASSERT_TRUE(ChooseNoteFont(&document, 0));
  EXPECT_EQ(document.note_font.lfHeight, -14);  // points, as a stored note has it
  EXPECT_STREQ(document.note_font.lfFaceName, "Arial");
  EXPECT_FALSE(document.IsModified());
  EXPECT_EQ(HeightOnPage(document), 38);  // 14 x 200 / 72, not 19 screen dots taken as points

  // Cancelled: the font stays.
  Press(win16::VK_ESCAPE, 0x01);
  EXPECT_FALSE(ChooseNoteFont(&document, 0));
  EXPECT_EQ(document.note_font.lfHeight, -14);

  // Twelve points chosen draw exactly as the twelve points a stored note holds.
  ChooseSize(2);
  ASSERT_TRUE(ChooseNoteFont(&document, 0));
  EXPECT_EQ(HeightOnPage(document), stored_twelve);
}

}  // namespace
}  // namespace pagenote
