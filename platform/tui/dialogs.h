// The standard dialogs: message boxes, the input box, the change-directory
// dialog; and the clock view of the menu bar row.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/tui/controls.h"

namespace tui {

// Message box options: one kind, and the buttons.
enum : uint16_t {
  mfWarning = 0x0000, mfError = 0x0001, mfInformation = 0x0002, mfConfirmation = 0x0003,
  mfYesButton = 0x0100, mfNoButton = 0x0200, mfOKButton = 0x0400, mfCancelButton = 0x0800,
  mfYesNoCancel = mfYesButton | mfNoButton | mfCancelButton,
  mfOKCancel = mfOKButton | mfCancelButton,
};

// A 40 x 9 box centred on the screen, titled by the kind, with the text
// (lines beginning with character 3 centred) and the buttons in the order
// Yes, No, OK, Cancel; the first is the default. Answers the command of the
// button pressed (cmYes, cmNo, cmOK, cmCancel), cmCancel for Esc.
uint16_t MessageBox(std::string_view text, uint16_t options);
uint16_t MessageBoxRect(const TRect& bounds, std::string_view text, uint16_t options);

// A 60 x 8 dialog with one labelled input line of limit characters that
// starts with text; on any end but cmCancel the typed text goes back into
// text. mask not 0 shows every character as mask (a password).
uint16_t InputBox(std::string_view title, std::string_view label, std::string& text, int limit,
                  uint8_t mask = 0);
uint16_t InputBoxRect(const TRect& bounds, std::string_view title, std::string_view label,
                      std::string& text, int limit, uint8_t mask = 0);

// Flags of the change-directory dialog.
enum : uint16_t { cdNormal = 0, cdNoLoadDir = 1, cdHelpButton = 2 };
inline constexpr uint16_t cmChangeDir = 1102;
inline constexpr uint16_t cmRevert = 1103;

// "Change Directory": the directory name with a history list, the tree of
// the current directory's parents and children, and the OK, Chdir and
// Revert buttons (the options are accepted and not used: the tree is
// always read, and there is no help). OK changes to the typed directory (through the DOS
// layer's current directory); an unknown one shows "Invalid directory" and
// the dialog stays.
class TChDirDialog : public TDialog {
 public:
  TChDirDialog(uint16_t options, uint8_t history_id);
  ~TChDirDialog() override;
  void HandleEvent(TEvent& event) override;
  bool Valid(uint16_t command) override;
  size_t DataSize() const override { return 0; }
  void GetData(uint8_t*) override {}
  void SetData(const uint8_t*) override {}

 private:
  void SetUpDialog();
  TInputLine* dirInput_;
  TListBox* dirList_;
  TStringCollection* dirs_;
  std::string original_;
};

// The time of day as hh:mm:ss on the view's row, updated by Update (called
// from the application's Idle).
class TClockView : public TView {
 public:
  explicit TClockView(const TRect& bounds);
  void Draw() override;
  void Update();

 private:
  std::string shown_;
};

}  // namespace tui
