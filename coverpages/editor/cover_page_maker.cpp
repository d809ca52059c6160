/*
 * Turns placed texts and field names into a saved cover page. ParsePiece checks one argument and
 * fills a piece; MakeCoverPage turns the pieces, in their given order, into embedded objects of a
 * new document and then saves it. The local servers are installed before the first object is made,
 * because the content is set directly in each object's server document.
 */
#include "coverpages/editor/cover_page_maker.h"

#include <cstdlib>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/cover_field_name.h"
#include "coverpages/editor/local_servers.h"
#include "coverpages/editor/main_doc.h"
#include "coverpages/editor/main_view.h"
#include "coverpages/fieldserver/page_slot_doc.h"
#include "coverpages/textserver/page_note_doc.h"

namespace cover {

bool ParsePiece(const std::string& argument, bool is_field, CoverPagePiece& piece) {
  // Only the first two commas split the argument, so "100,250,Dear Sir, hello" gives x 100, y 250
  // and the text "Dear Sir, hello".
  size_t first = argument.find(',');
  size_t second = first == std::string::npos ? first : argument.find(',', first + 1);
  if (second == std::string::npos) return false;
  char* end = nullptr;
  std::string x = argument.substr(0, first), y = argument.substr(first + 1, second - first - 1);
  piece.x = static_cast<int>(std::strtol(x.c_str(), &end, 10));
  // The empty string needs its own test, as strtol stops at once on its terminator and would pass
  // it as 0; "12a" fails because the stop is at the "a".
  if (x.empty() || *end != '\0' || piece.x < 0 || piece.x > 800) return false;
  piece.y = static_cast<int>(std::strtol(y.c_str(), &end, 10));
  if (y.empty() || *end != '\0' || piece.y < 0 || piece.y > 1050) return false;
  piece.is_field = is_field;
  piece.text.clear();
  std::string text = argument.substr(second + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      piece.text += "\r\n";
      ++i;
    } else {
      piece.text += text[i];
    }
  }
  if (is_field && !CoverFieldIndex(piece.text)) return false;
  return true;
}

bool MakeCoverPage(const std::string& dos_path, const std::vector<CoverPagePiece>& pieces, std::string& error) {
  InstallLocalServers();
  CMainDoc doc;
  if (!doc.OnNewDocument()) {
    error = "cannot make a new cover page";
    return false;
  }
  CMainView view;
  doc.AddView(&view);
  view.OnInitialUpdate();
  bool ok = true;
  for (const CoverPagePiece& piece : pieces) {
    // The page's y runs upward from 0 at the top edge, so a piece 250 down has its top at -250.
    auto top = static_cast<int16_t>(-piece.y);
    auto left = static_cast<int16_t>(piece.x);
    CCPItem* item = doc.CreateItem(winfw::CRect(left, top, left, top));
    if (!item->CreateNewItem(piece.is_field ? CLSID_PageSlot : CLSID_PageNote)) {
      error = "cannot make the object for " + piece.text;
      ok = false;
      // Leaving the loop rather than the function lets RemoveView below still run; the save is
      // skipped.
      break;
    }
    winfw::COleServerDoc* served = LocalServerDocument(item->GetObject());
    if (piece.is_field) {
      static_cast<pageslot::CPageslotDoc*>(served)->ChooseField(*CoverFieldIndex(piece.text));
    } else {
      static_cast<pagenote::CPageNoteDoc*>(served)->note_text = piece.text;
    }
    // The rectangle was made empty, so this call gives it its first size; the content must be in
    // place before it.
    item->UpdateExtent();
    if (!piece.is_field) {
      // The text box an edit in place gives the note: the item's size on a
      // 96 dpi screen, so its picture keeps the item's proportions.
      auto* note = static_cast<pagenote::CPageNoteDoc*>(served);
      // A width of 300 (3 inches) becomes 288 pixels.
      const winfw::CRect& r = item->item_rect;
      note->text_rect = winfw::CRect(0, 0, static_cast<int16_t>(MulDivRound(r.right - r.left, 96, 100)),
                                     static_cast<int16_t>(MulDivRound(r.top - r.bottom, 96, 100)));
    }
  }
  if (ok && !doc.OnSaveDocument(dos_path.c_str())) {
    error = "cannot write " + dos_path;
    ok = false;
  }
  doc.RemoveView(&view);
  return ok;
}

}  // namespace cover
