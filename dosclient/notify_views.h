// The client's input lines and list boxes that turn keys into commands
// broadcast to the view that runs modally around them (the dialog, or the
// application, which passes broadcasts on to every window), and the focus
// state that the notifying list boxes share.
#pragma once

#include <cstdint>
#include <string>

#include "platform/tui/controls.h"

namespace dosclient {

// Scan codes the lines and lists test.
inline constexpr uint8_t kScanUpKey = 72, kScanDownKey = 80, kScanLeftKey = 75, kScanRightKey = 77,
                         kScanEnterKey = 28, kScanTabKey = 15;

// The focus state of every notifying list box.
struct ListFocus {
  std::string focused_text;     // FocusedText: the whole text of the item focused last
  void* focused_item = nullptr;  // FocusedItem
  uint16_t index0 = 0, index1 = 0, index2 = 0, index3 = 0;  // FocusIndex0..3
  bool list1 = false, list2 = false, list3 = false;         // FocusedList1..3
};
ListFocus& SharedListFocus();

// The item a window's command acts on: the one focused in that window's
// own list (the first when the bar stands outside the list); -1 for an
// empty list. The shared indexes may have been moved meanwhile by another
// window's list of the same kind, so commands never take them.
int OwnFocusedItem(const tui::TListBox& list, int count);

// Broadcasts command with sender as its info to the sender's modal view.
void Notify(tui::TView* sender, uint16_t command);

// A line that broadcasts on Up and Down (0: that key sends nothing) and
// keeps every other key but Tab from the text: filled by its dialog only.
class TSwallowLine : public tui::TInputLine {
 public:
  TSwallowLine(const tui::TRect& bounds, int max_length, uint16_t up_command, uint16_t down_command);
  void HandleEvent(tui::TEvent& event) override;

 private:
  uint16_t up_, down_;
};

class TNotifyLine1059 : public TSwallowLine {
 public:
  TNotifyLine1059(const tui::TRect& r, int n) : TSwallowLine(r, n, 1059, 1060) {}
};
class TNotifyLine1061 : public TSwallowLine {
 public:
  TNotifyLine1061(const tui::TRect& r, int n) : TSwallowLine(r, n, 1061, 1062) {}
};
class TNotifyLine1063 : public TSwallowLine {
 public:
  TNotifyLine1063(const tui::TRect& r, int n) : TSwallowLine(r, n, 1063, 1064) {}
};
class TNotifyLine1065 : public TSwallowLine {
 public:
  TNotifyLine1065(const tui::TRect& r, int n) : TSwallowLine(r, n, 1066, 1065) {}
};
class TNotifyLine1067 : public TSwallowLine {
 public:
  TNotifyLine1067(const tui::TRect& r, int n) : TSwallowLine(r, n, 1068, 1067) {}
};
class TNotifyLine1070 : public TSwallowLine {
 public:
  TNotifyLine1070(const tui::TRect& r, int n) : TSwallowLine(r, n, 0, 1070) {}
};
class TNotifyLine1069 : public TSwallowLine {
 public:
  TNotifyLine1069(const tui::TRect& r, int n) : TSwallowLine(r, n, 0, 1069) {}
};

// A line edited normally that broadcasts command on one key (scan code).
class TKeyNotifyLine : public tui::TInputLine {
 public:
  TKeyNotifyLine(const tui::TRect& bounds, int max_length, uint8_t scan, uint16_t command);
  void HandleEvent(tui::TEvent& event) override;

 private:
  uint8_t scan_;
  uint16_t command_;
};

class TNotifyLine1074 : public TKeyNotifyLine {
 public:
  TNotifyLine1074(const tui::TRect& r, int n) : TKeyNotifyLine(r, n, kScanEnterKey, 1074) {}
};
class TNotifyLine1047 : public TKeyNotifyLine {
 public:
  TNotifyLine1047(const tui::TRect& r, int n) : TKeyNotifyLine(r, n, kScanDownKey, 1047) {}
};
class TNotifyLine1043 : public TKeyNotifyLine {
 public:
  TNotifyLine1043(const tui::TRect& r, int n) : TKeyNotifyLine(r, n, kScanDownKey, 1043) {}
};

// The one-character hot-key line: Down broadcasts 1047; a letter typed
// also becomes the pop-up hot key's scan code in the client's state.
class THotKeyLine : public TNotifyLine1047 {
 public:
  using TNotifyLine1047::TNotifyLine1047;
  void HandleEvent(tui::TEvent& event) override;
};

// A password line: every character typed goes into secret_text and shows as
// "*"; editing keys (Backspace, Del, the selection) change both alike, so
// the secret is always what the stars stand for.
class TNameInputLine : public tui::TInputLine {
 public:
  TNameInputLine(const tui::TRect& bounds, int max_length);
  void HandleEvent(tui::TEvent& event) override;
  void SetData(const uint8_t* record) override;
  std::string secret_text;
};

// Which index of ListFocus a list keeps, and which Boolean it sets.
enum class FocusSlot { kIndex0, kIndex1, kIndex2, kIndex3 };

// A list box that keeps the focus state and broadcasts enter_command on
// Enter (scan code 28, or character 13 for the pick list) and on a double
// click.
class TNotifyListBox : public tui::TListBox {
 public:
  TNotifyListBox(const tui::TRect& bounds, tui::TScrollBar* bar, FocusSlot slot, uint16_t enter_command,
                 bool enter_by_char = false);
  void FocusItem(int item) override;
  void HandleEvent(tui::TEvent& event) override;

 protected:
  FocusSlot slot_;
  uint16_t enter_;
  bool by_char_;
};

class TNotifyList1078 : public TNotifyListBox {
 public:
  TNotifyList1078(const tui::TRect& r, tui::TScrollBar* b) : TNotifyListBox(r, b, FocusSlot::kIndex1, 1078) {}
};
class TNotifyList1079 : public TNotifyListBox {
 public:
  TNotifyList1079(const tui::TRect& r, tui::TScrollBar* b) : TNotifyListBox(r, b, FocusSlot::kIndex2, 1079) {}
};
class TNotifyList1080 : public TNotifyListBox {
 public:
  TNotifyList1080(const tui::TRect& r, tui::TScrollBar* b) : TNotifyListBox(r, b, FocusSlot::kIndex3, 1080) {}
};
class TNotifyList1048 : public TNotifyListBox {
 public:
  TNotifyList1048(const tui::TRect& r, tui::TScrollBar* b) : TNotifyListBox(r, b, FocusSlot::kIndex0, 1048) {}
};
// Enter and Left send 1045, Right sends 1048.
class TNotifyList1045 : public TNotifyListBox {
 public:
  TNotifyList1045(const tui::TRect& r, tui::TScrollBar* b) : TNotifyListBox(r, b, FocusSlot::kIndex0, 1045) {}
  void HandleEvent(tui::TEvent& event) override;
};
// The pickers' list: Enter (character 13) and a double click send 11.
class TPickList : public TNotifyListBox {
 public:
  TPickList(const tui::TRect& r, tui::TScrollBar* b) : TNotifyListBox(r, b, FocusSlot::kIndex0, 11, true) {}
};

}  // namespace dosclient
