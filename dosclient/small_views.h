// Small view types of the client: the wait window around printing, the
// ASCII viewer window with its scroller, and the check of the address
// entry dialog.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/controls.h"

namespace dosclient {

// Clears its area and writes "    Please Wait..." at column 5, row 1.
class TWaitView : public tui::TView {
 public:
  explicit TWaitView(const tui::TRect& bounds);
  void Draw() override;
};

class TWaitWindow : public tui::TWindow {
 public:
  TWaitWindow(const tui::TRect& bounds, std::string_view title, int number);
};

// The "Process" wait window (window number 1) on the desktop, shown at
// once, for as long as the object lives: around work that takes a while.
class ShownWaitWindow {
 public:
  ShownWaitWindow();
  ~ShownWaitWindow();
  ShownWaitWindow(const ShownWaitWindow&) = delete;
  ShownWaitWindow& operator=(const ShownWaitWindow&) = delete;

 private:
  TWaitWindow* window_;
};

// Shows lines from Delta.Y on, columns from Delta.X on; 128 columns wide.
class TTextScroller : public tui::TScroller {
 public:
  TTextScroller(const tui::TRect& bounds, tui::TScrollBar* h_bar, tui::TScrollBar* v_bar,
                const std::vector<std::string>* lines);
  void Draw() override;

 private:
  const std::vector<std::string>* lines_;
};

// "ASCII Viewer": a scroller over lines; Enter or a double click ends the
// modal run with cmOK.
class TTextViewWindow : public tui::TWindow {
 public:
  TTextViewWindow(const tui::TRect& bounds, std::string_view file_name, int number,
                  const std::vector<std::string>* lines);
  void HandleEvent(tui::TEvent& event) override;
  TTextScroller* scroller = nullptr;
};

// On cmOK with the company, name or fax number line empty: a warning box,
// and the event is cleared.
class TAddressEntryDialog : public tui::TDialog {
 public:
  using TDialog::TDialog;
  void HandleEvent(tui::TEvent& event) override;
  tui::TInputLine* company = nullptr;
  tui::TInputLine* name = nullptr;
  tui::TInputLine* fax_number = nullptr;
};

}  // namespace dosclient
