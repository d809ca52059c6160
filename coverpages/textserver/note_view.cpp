/*
 * Moves the note's text between the document and an edit box, and keeps the font and box in step.
 * OnInitialUpdate and OnUpdate fill the box from the document; TakeText brings typed text back, so
 * until it runs note_text can be older than what the screen shows. Typing itself only marks the
 * document modified.
 */
#include "coverpages/textserver/note_view.h"

#include "coverpages/textserver/server_resources.h"

namespace pagenote {

using winfw::CFormView;

IMPLEMENT_DYNCREATE(CText, CFormView)

BEGIN_MESSAGE_MAP(CText, CFormView)
  ON_EN_CHANGE(IDC_NOTE_TEXT, OnChangeText)
  ON_COMMAND(IDM_NOTE_FONT, OnFont)
  ON_WM_SIZE()
END_MESSAGE_MAP()

CText::CText() : CFormView(IDD_SERVER_FORM) {}

// Clears the document's pointer so that it does not dangle, but only if no other view has taken
// its place.
CText::~CText() {
  if (GetDocument() != nullptr && GetDocument()->note_view == this) GetDocument()->note_view = nullptr;
}

void CText::DoDataExchange(winfw::CDataExchange* dx) {
  CFormView::DoDataExchange(dx);
  winfw::DDX_Text(dx, IDC_NOTE_TEXT, m_text);
  // The length check must directly follow the exchange of the same control, so that a failure
  // returns the focus to that control.
  winfw::DDV_MaxChars(dx, m_text, 80);
}

// Setting the text raises EN_CHANGE while UpdateData is still running; filling_ makes OnChangeText
// ignore it, so loading a note does not mark it modified.
void CText::FillEditBox() {
  filling_ = true;
  UpdateData(0);
  filling_ = false;
}

void CText::OnInitialUpdate() {
  CPageNoteDoc* document = GetDocument();
  document->note_view = this;
  win16::HWND edit = win16::GetDlgItem(m_hWnd, IDC_NOTE_TEXT);
  // The font is a member because the edit box uses the handle without owning it.
  if (m_font.CreateFontIndirect(&document->note_font)) {
    win16::SendMessage(edit, win16::WM_SETFONT, m_font.m_hObject, 1);
  }
  const winfw::CRect& box = document->text_rect;
  win16::MoveWindow(edit, box.left, box.top, static_cast<int16_t>(box.right - box.left),
                    static_cast<int16_t>(box.bottom - box.top), 1);
  m_text = document->note_text;
  FillEditBox();
}

void CText::OnUpdate(winfw::CView*, win16::LPARAM, winfw::CObject*) {
  m_text = GetDocument()->note_text;
  FillEditBox();
  Invalidate(1);
}

void CText::TakeText() {
  UpdateData(1);
  GetDocument()->note_text = m_text;
}

void CText::SaveNoteText() {
  CPageNoteDoc* document = GetDocument();
  TakeText();
  document->SetModifiedFlag();
  document->OnUpdateDocument();
}

void CText::OnChangeText() {
  if (!filling_) GetDocument()->SetModifiedFlag();
}

void CText::OnFont() {
  CPageNoteDoc* document = GetDocument();
  if (!ChooseNoteFont(document, m_hWnd)) return;
  if (m_font.CreateFontIndirect(&document->note_font)) {
    win16::SendDlgItemMessage(m_hWnd, IDC_NOTE_TEXT, win16::WM_SETFONT, m_font.m_hObject, 1);
  }
}

void CText::OnSize(win16::UINT type, int16_t cx, int16_t cy) {
  CFormView::OnSize(type, cx, cy);
  win16::HWND edit = win16::GetDlgItem(m_hWnd, IDC_NOTE_TEXT);
  // A view sized to nothing (its frame being made or minimised) leaves the
  // note's box as it was.
  if (edit == 0 || cx <= 0 || cy <= 0 || GetDocument() == nullptr) return;
  win16::MoveWindow(edit, 0, 0, cx, cy, 1);
  // The client rectangle starts at 0, 0, so the stored box holds the edit box's inner width and
  // height, not its position.
  win16::RECT client;
  win16::GetClientRect(edit, &client);
  GetDocument()->text_rect = winfw::CRect(client.left, client.top, client.right, client.bottom);
}

}  // namespace pagenote
