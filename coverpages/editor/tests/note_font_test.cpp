// The text object's font chosen in the font dialog: the size chosen is the
// size the text is drawn in on the fax page, and a font already stored
// draws as it did.
#include <gtest/gtest.h>

#include <vector>

#include "coverpages/textserver/page_note_doc.h"
#include "faxdrv/fax_page.h"
#include "platform/win16/commdlg.h"
#include "platform/win16/fonts.h"

namespace pagenote {
namespace {

void Press(win16::WORD vk, uint8_t scan) {
  win16::PostKeyInput(vk, scan, true);
  win16::PostKeyInput(vk, scan, false);
}

// The person at the font dialog: once it is up, puts the size in its size
// box and presses OK.
const char* g_size = nullptr;
win16::HHOOK g_hook = 0;
win16::LRESULT AtTheDialog(int16_t code, win16::WPARAM wparam, win16::LPARAM lparam) {
  const auto* msg = reinterpret_cast<const win16::MSG*>(lparam);
  if (g_size != nullptr && code == win16::HC_ACTION && msg != nullptr) {
    for (win16::HWND w = msg->hwnd; w != 0; w = win16::GetParent(w)) {
      if (win16::GetDlgItem(w, win16::cmb3) == 0) continue;
      win16::SetWindowText(win16::GetDlgItem(w, win16::cmb3), g_size);
      win16::PostMessage(w, win16::WM_COMMAND, win16::IDOK, 0);
      g_size = nullptr;
      break;
    }
  }
  return win16::CallNextHookEx(g_hook, code, wparam, lparam);
}

bool ChooseSize(CPageNoteDoc& document, const char* points) {
  g_size = points;
  g_hook = win16::SetWindowsHookEx(win16::WH_GETMESSAGE, AtTheDialog, 0, 0);
  const bool chosen = ChooseNoteFont(&document, 0);
  win16::UnhookWindowsHookEx(g_hook);
  return chosen;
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

  ASSERT_TRUE(ChooseSize(document, "14"));
  EXPECT_EQ(document.note_font.lfHeight, -14);  // points, as a stored note has it
  EXPECT_STREQ(document.note_font.lfFaceName, "Arial");
  EXPECT_FALSE(document.IsModified());
  EXPECT_EQ(HeightOnPage(document), 38);  // 14 x 200 / 72, not 19 screen dots taken as points

  // Cancelled: the font stays.
  Press(win16::VK_ESCAPE, 0x01);
  EXPECT_FALSE(ChooseNoteFont(&document, 0));
  EXPECT_EQ(document.note_font.lfHeight, -14);

  // Twelve points chosen draw exactly as the twelve points a stored note holds.
  ASSERT_TRUE(ChooseSize(document, "12"));
  EXPECT_EQ(HeightOnPage(document), stored_twelve);
}

}  // namespace
}  // namespace pagenote
