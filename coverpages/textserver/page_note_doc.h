// The text object: one line of text in a chosen font, its box, and the
// picture the container shows of it.
#pragma once

#include "platform/win16/fonts.h"
#include "platform/win16/user.h"
#include "platform/winfw/ole_server.h"

namespace pagenote {

using winfw::BOOL;

class CText;

inline const char* const kPageNoteTemplate =
    "Pagenote Windows Application\nPageNote\nPageNote Document\n\n\nPageNote.Document\nPageNote Document";
inline const char* const kPageNoteProgId = "PageNote.Document";

class CPageNoteDoc : public winfw::COleServerDoc {
  DECLARE_DYNCREATE(CPageNoteDoc)
 public:
  CPageNoteDoc();
  ~CPageNoteDoc() override;
  void Serialize(winfw::CArchive& ar) override;
  BOOL OnNewDocument() override { return COleServerDoc::OnNewDocument(); }
  winfw::COleServerItem* OnGetEmbeddedItem() override;
  // In-place editing ends: the container's picture follows, the typed text
  // is taken and saved into the container, then the in-place frame goes.
  void OnDeactivate() override;
  // Saving into the container from the server's own window (File Update,
  // closing it) takes the edit box's text first.
  BOOL OnUpdateDocument() override;

  winfw::CString note_text;
  CText* note_view = nullptr;  // the view, set when it is first updated
  winfw::CRect text_rect{0, 0, 200, 100};
  win16::LOGFONT note_font;

  // The document last constructed in the process.
  static CPageNoteDoc* current_document;
};

class CPageNoteSrvrItem : public winfw::COleServerItem {
  DECLARE_DYNAMIC(CPageNoteSrvrItem)
 public:
  explicit CPageNoteSrvrItem(CPageNoteDoc* document);
  CPageNoteDoc* GetDocument() const { return static_cast<CPageNoteDoc*>(COleServerItem::GetDocument()); }
  BOOL OnDraw(win16::HDC dc, winfw::CSize& size) override;
  // 6000 by 600 HIMETRIC for the content aspect.
  BOOL OnGetExtent(uint32_t aspect, winfw::CSize& size) override;
};

// Selects the note's font into dc with its height in points turned into the
// context's units; font receives the new font (0 when it could not be made).
void SelectNoteFont(CPageNoteDoc* document, win16::HFONT& font, win16::HDC dc);

// The text view's Font command: the font dialog for screen fonts with
// effects, owned by owner, its result written into note_font (the dialog
// does not start from the current font), colour black. The dialog gives the
// height in screen dots; note_font keeps its height in points, as stored
// texts have it and SelectNoteFont reads it, so the chosen size is put there
// in points. Choosing does not mark the document modified. FALSE when the
// dialog was cancelled (note_font is left as it was).
BOOL ChooseNoteFont(CPageNoteDoc* document, win16::HWND owner);

}  // namespace pagenote
