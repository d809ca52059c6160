#include "dosclient/small_views.h"

#include "platform/screen/video.h"
#include "platform/tui/dialogs.h"

namespace dosclient {

using tui::TRect;

TWaitView::TWaitView(const TRect& bounds) : TView(bounds) { growMode = tui::gfGrowHiX | tui::gfGrowHiY; }

void TWaitView::Draw() {
  tui::TDrawBuffer b(size.x);
  const uint8_t color = MapColor(1);
  b.MoveChar(0, ' ', color, size.x);
  WriteLine(0, 0, size.x, size.y, b);
  WriteStr(5, 1, "    Please Wait...", 1);
}

TWaitWindow::TWaitWindow(const TRect& bounds, std::string_view title_text, int window_number)
    : TWindow(bounds, title_text.substr(0, 80), window_number) {
  TRect r = GetExtent();
  r.Grow(-1, -1);
  Insert(new TWaitView(r));
}

ShownWaitWindow::ShownWaitWindow() : window_(new TWaitWindow(TRect(25, 16, 55, 21), "Process", 1)) {
  tui::TProgram::deskTop->Insert(window_);
  tui::TProgram::application->Redraw();
  screen::Refresh();
}

ShownWaitWindow::~ShownWaitWindow() {
  tui::TProgram::deskTop->Remove(window_);
  delete window_;
  tui::TProgram::application->Redraw();
}

TTextScroller::TTextScroller(const TRect& bounds, tui::TScrollBar* h_bar, tui::TScrollBar* v_bar,
                             const std::vector<std::string>* lines)
    : TScroller(bounds, h_bar, v_bar), lines_(lines) {
  growMode = tui::gfGrowHiX | tui::gfGrowHiY;
  options |= tui::ofFramed;
  SetLimit(128, lines_ != nullptr ? static_cast<int>(lines_->size()) : 0);
}

void TTextScroller::Draw() {
  const uint8_t color = MapColor(1);
  for (int y = 0; y < size.y; ++y) {
    tui::TDrawBuffer b(size.x);
    b.MoveChar(0, ' ', color, size.x);
    const int line = delta.y + y;
    if (lines_ != nullptr && line < static_cast<int>(lines_->size())) {
      const std::string& text = (*lines_)[static_cast<size_t>(line)];
      if (static_cast<int>(text.size()) > delta.x)
        b.MoveStr(0, std::string_view(text).substr(static_cast<size_t>(delta.x), static_cast<size_t>(size.x)), color);
    }
    WriteLine(0, y, size.x, 1, b);
  }
}

TTextViewWindow::TTextViewWindow(const TRect& bounds, std::string_view, int, const std::vector<std::string>* lines)
    : TWindow(bounds, "ASCII Viewer", 0) {
  TRect r = GetExtent();
  r.Grow(-1, -1);
  auto* v_bar = StandardScrollBar(tui::sbVertical | tui::sbHandleKeyboard);
  auto* h_bar = StandardScrollBar(tui::sbHorizontal | tui::sbHandleKeyboard);
  scroller = new TTextScroller(r, h_bar, v_bar, lines);
  Insert(scroller);
}

void TTextViewWindow::HandleEvent(tui::TEvent& event) {
  if ((event.what == tui::evKeyDown && event.keyDown.scanCode() == 28) ||
      (event.what == tui::evMouseDown && event.mouse.double_click)) {
    EndModal(tui::cmOK);
    ClearEvent(event);
  }
  TWindow::HandleEvent(event);
}

void TAddressEntryDialog::HandleEvent(tui::TEvent& event) {
  if (event.what == tui::evCommand && event.message.command == tui::cmOK) {
    const auto empty = [](const tui::TInputLine* line) { return line != nullptr && line->data.empty(); };
    if (empty(company) || empty(name) || empty(fax_number)) {
      tui::MessageBox("\x03" "Company, Name and number fields\n\x03Must include data", tui::mfWarning | tui::mfOKButton);
      ClearEvent(event);
    }
  }
  TDialog::HandleEvent(event);
}

}  // namespace dosclient
