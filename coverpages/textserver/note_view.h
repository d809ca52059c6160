// The text object's view: one edit box on the form of dialog 102, in which
// the text is typed, in place in the container or in the server's own
// window.
#pragma once

#include "coverpages/textserver/page_note_doc.h"
#include "platform/winfw/data_exchange.h"
#include "platform/winfw/views.h"

namespace pagenote {

class CText : public winfw::CFormView {
  DECLARE_DYNCREATE(CText)
 public:
  CText();
  ~CText() override;
  CPageNoteDoc* GetDocument() const { return static_cast<CPageNoteDoc*>(m_pDocument); }

  // Control 1000 and the text, at most 80 characters.
  void DoDataExchange(winfw::CDataExchange* dx) override;
  // The edit box takes the note's box, its font (the stored height as it
  // stands) and its text.
  void OnInitialUpdate() override;
  // The note's text again, and the view repainted.
  void OnUpdate(winfw::CView* sender, win16::LPARAM hint, winfw::CObject* hint_object) override;
  // Takes the edit box's text into note_text, marks the document modified
  // and saves it into the container (OnUpdateDocument).
  void SaveNoteText();
  // The edit box's text into the view and into note_text (a text longer
  // than 80 characters is told about and taken all the same).
  void TakeText();

  void OnChangeText();
  void OnFont();
  void OnSize(win16::UINT type, int16_t cx, int16_t cy);

  winfw::CString m_text;  // the text being edited
  winfw::CFont m_font;    // the edit box's font

 private:
  // Sets the edit box's text without counting as typing.
  void FillEditBox();
  bool filling_ = false;

  DECLARE_MESSAGE_MAP()
};

}  // namespace pagenote
