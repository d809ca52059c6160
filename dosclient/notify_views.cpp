#include "dosclient/notify_views.h"

#include "dosclient/client_state.h"

namespace dosclient {

using tui::TEvent;

ListFocus& SharedListFocus() {
  static ListFocus focus;
  return focus;
}

int OwnFocusedItem(const tui::TListBox& list, int count) {
  if (count <= 0) return -1;
  return list.focused >= 0 && list.focused < count ? list.focused : 0;
}

void Notify(tui::TView* sender, uint16_t command) {
  tui::TView* top = sender->TopView();
  if (top == nullptr) top = tui::TProgram::application;
  tui::Message(top, tui::evBroadcast, command, sender);
}

namespace {
uint8_t Scan(const TEvent& event) { return event.keyDown.scanCode(); }
}  // namespace

TSwallowLine::TSwallowLine(const tui::TRect& bounds, int max_length, uint16_t up_command, uint16_t down_command)
    : TInputLine(bounds, max_length), up_(up_command), down_(down_command) {}

void TSwallowLine::HandleEvent(TEvent& event) {
  if (event.what == tui::evKeyDown) {
    const uint8_t scan = Scan(event);
    if (scan == kScanUpKey && up_ != 0) {
      Notify(this, up_);
    } else if (scan == kScanDownKey && down_ != 0) {
      Notify(this, down_);
    }
    if (scan != kScanTabKey) ClearEvent(event);
  }
  TInputLine::HandleEvent(event);
}

TKeyNotifyLine::TKeyNotifyLine(const tui::TRect& bounds, int max_length, uint8_t scan, uint16_t command)
    : TInputLine(bounds, max_length), scan_(scan), command_(command) {}

void TKeyNotifyLine::HandleEvent(TEvent& event) {
  if (event.what == tui::evKeyDown && Scan(event) == scan_) {
    Notify(this, command_);
    ClearEvent(event);
  }
  TInputLine::HandleEvent(event);
}

void THotKeyLine::HandleEvent(TEvent& event) {
  bool letter = false;
  uint8_t scan = 0;
  if (event.what == tui::evKeyDown && GetState(tui::sfFocused)) {
    const uint8_t ch = event.keyDown.charCode();
    letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    scan = Scan(event);
  }
  const std::string before = data;
  TNotifyLine1047::HandleEvent(event);
  // Only a letter the line took becomes the hot key: one refused by the
  // full line leaves the key the line shows.
  if (letter && data != before) Client().hotkey_scan = scan;
}

TNameInputLine::TNameInputLine(const tui::TRect& bounds, int max_length) : TInputLine(bounds, max_length) {
  maskChar = '*';
}

void TNameInputLine::HandleEvent(TEvent& event) {
  TInputLine::HandleEvent(event);
  secret_text = data;
}

void TNameInputLine::SetData(const uint8_t* record) {
  TInputLine::SetData(record);
  secret_text = data;
}

TNotifyListBox::TNotifyListBox(const tui::TRect& bounds, tui::TScrollBar* bar, FocusSlot slot,
                               uint16_t enter_command, bool enter_by_char)
    : TListBox(bounds, 1, bar), slot_(slot), enter_(enter_command), by_char_(enter_by_char) {}

void TNotifyListBox::FocusItem(int item) {
  TListBox::FocusItem(item);
  ListFocus& focus = SharedListFocus();
  focus.focused_text = GetText(item, 255);
  focus.focused_item = items_ != nullptr ? items_->At(item) : nullptr;
  const auto index = static_cast<uint16_t>(item);
  switch (slot_) {
    case FocusSlot::kIndex0:
      focus.index0 = index;
      break;
    case FocusSlot::kIndex1:
      focus.index1 = index;
      focus.list1 = true;
      focus.list2 = focus.list3 = false;
      break;
    case FocusSlot::kIndex2:
      focus.index2 = index;
      focus.list2 = true;
      focus.list1 = focus.list3 = false;
      break;
    case FocusSlot::kIndex3:
      focus.index3 = index;
      focus.list3 = true;
      focus.list1 = focus.list2 = false;
      break;
  }
}

void TNotifyListBox::HandleEvent(TEvent& event) {
  if (event.what == tui::evKeyDown) {
    const bool enter = by_char_ ? event.keyDown.charCode() == 13 : Scan(event) == kScanEnterKey;
    if (enter) {
      Notify(this, enter_);
      ClearEvent(event);
    }
  } else if (event.what == tui::evMouseDown && event.mouse.double_click) {
    Notify(this, enter_);
    ClearEvent(event);
  }
  TListBox::HandleEvent(event);
}

void TNotifyList1045::HandleEvent(TEvent& event) {
  if (event.what == tui::evKeyDown) {
    if (Scan(event) == kScanLeftKey) {
      Notify(this, 1045);
      ClearEvent(event);
    } else if (Scan(event) == kScanRightKey) {
      Notify(this, 1048);
      ClearEvent(event);
    }
  }
  TNotifyListBox::HandleEvent(event);
}

}  // namespace dosclient
