#include "dosclient/queue_window.h"

#include <algorithm>

#include "dosclient/client_events.h"
#include "dosclient/client_state.h"
#include "dosclient/fax_app.h"

namespace dosclient {

using tui::TRect;

namespace {

std::string Field(std::string_view row, size_t first, size_t last) {
  if (row.size() < first) return "";
  return std::string(row.substr(first - 1, last - first + 1));
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

void Warning(std::string_view text) { tui::MessageBox(text, tui::mfWarning | tui::mfOKButton); }

constexpr std::string_view kNoAccess = "You have no access to this record";

}  // namespace

std::string RowOwner(std::string_view row) { return TrimRight(Field(row, 22, 31)); }
std::string RowStatus(std::string_view row) { return Field(row, 32, 41); }

// The owner is compared as the whole field: a user whose id is part of
// another's (Ann, Anne) or of a status word never owns that row.
bool RowIsMine(std::string_view row, std::string_view user_id) {
  return !user_id.empty() && RowOwner(row) == user_id;
}
bool RowIsSending(std::string_view row) { return RowStatus(row).starts_with("Sending"); }
// Held, as the server's conversion step tests it too: the status with its
// trailing blanks cut is "Hold".
bool RowIsHeld(std::string_view row) { return TrimRight(RowStatus(row)) == TrimRight(std::string(kHoldWord)); }
bool RowIsPrioritised(std::string_view row) { return RowStatus(row) == kPriorityWord; }

int RowOrder(std::string_view row) {
  const std::string digits = Field(row, 1, 2);
  int value = 0;
  bool negative = false;
  for (char c : digits) {
    if (c == '-') negative = true;
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

std::string RowWith(std::string_view row, int order, std::string_view word) {
  std::string out(row);
  if (out.size() < 41) out.resize(41, ' ');
  std::string digits = std::to_string(order);
  if (digits.size() == 1) digits = "0" + digits;
  out.replace(0, 2, digits.substr(0, 2));
  out.replace(31, 10, word);
  return out;
}

namespace {

// The patched row with the time the event was stored with: it differs
// only when the order change had to move the event's time on, and the
// next action must find the event by it.
std::string Patched(std::string row, std::string_view stored) {
  if (stored.size() >= 20 && row.size() >= 20) row.replace(12, 8, stored.substr(12, 8));
  return row;
}

}  // namespace

TEventQueueDialog::TEventQueueDialog()
    : TDialog(TRect(1, 2, 75, 20), "Fax Event Queue"), rows_(std::make_unique<tui::TStringCollection>(100, 20)) {
  Insert(new tui::TButton(TRect(62, 4, 72, 6), "~D~elete", kCmDeleteEvent, tui::bfNormal));
  Insert(new tui::TButton(TRect(62, 6, 72, 8), "~H~old", kCmHold, tui::bfDefault));
  Insert(new tui::TButton(TRect(62, 8, 72, 10), "~P~riority", kCmPriority, tui::bfNormal));
  Insert(new tui::TButton(TRect(62, 10, 72, 12), "~R~estart", kCmRestart, tui::bfNormal));
  Insert(new tui::TButton(TRect(62, 12, 72, 14), "Hold ~A~ll", 1057, tui::bfNormal));
  Insert(new tui::TButton(TRect(62, 14, 72, 16), "Re~f~resh", 1058, tui::bfNormal));
  auto* bar = new tui::TScrollBar(TRect(60, 4, 61, 15));
  Insert(bar);
  list_ = new TNotifyList1078(TRect(3, 4, 60, 15), bar);
  Insert(list_);
  Insert(new tui::TLabel(TRect(6, 2, 53, 3), "Da~t~e     Time     Owner     Status     Number", list_));
  ListEvents(Client().root, *rows_);
  list_->NewList(rows_.get());
  list_->Select();
}

TEventQueueDialog::~TEventQueueDialog() {
  // The list must not draw a collection that is gone.
  if (list_ != nullptr) list_->NewList(nullptr);
}

void TEventQueueDialog::HandleEvent(tui::TEvent& event) {
  TDialog::HandleEvent(event);
  if (event.what != tui::evCommand && event.what != tui::evBroadcast) return;
  switch (event.message.command) {
    case 1027: break;  // the window's answer: the broadcast's sender finds it
    case kCmDeleteEvent: DeleteRow(); break;
    case kCmHold:
    case 1078: HoldRow(); break;
    case kCmPriority: PriorityRow(); break;
    case kCmRestart: RestartRow(); break;
    case 1057: HoldAll(); break;
    case 1058: Refresh(); break;
    default: return;
  }
  ClearEvent(event);
}

// The row the window's own list has focused: each window keeps its own
// focused item, so an action here never takes one focused in another list.
std::string TEventQueueDialog::FocusedRow() {
  list_->Select();
  if (list_->range == 0) return "";
  if (list_->focused < 0 || list_->focused >= list_->range) list_->FocusItem(0);
  return list_->GetText(list_->focused, 100);
}

void TEventQueueDialog::ReplaceRow(const std::string& old_row, const std::string& new_row) {
  int index = 0;
  if (rows_->Search(&old_row, index)) rows_->AtFree(index);
  rows_->InsertText(new_row);
  list_->SetRange(rows_->Count());
  // The focus follows the changed row to its sorted place.
  if (rows_->Search(&new_row, index)) list_->FocusItem(index);
  list_->DrawView();
}

void TEventQueueDialog::DeleteRow() {
  const std::string row = FocusedRow();
  if (tui::MessageBox("Delete this record ?", tui::mfConfirmation | tui::mfOKCancel) != tui::cmOK) return;
  if (!RowIsMine(row, Client().user_id) || RowIsSending(row)) {
    Warning(kNoAccess);
    return;
  }
  if (!ApplyQueueAction(Client().root, row, kCmDeleteEvent, Client().current_user.queue_level)) return;
  int index = 0;
  if (rows_->Search(&row, index)) rows_->AtFree(index);
  list_->SetRange(rows_->Count());
  if (list_->focused >= list_->range && list_->range > 0) list_->FocusItem(list_->range - 1);
  list_->DrawView();
}

void TEventQueueDialog::HoldRow() {
  const std::string row = FocusedRow();
  if (!RowIsMine(row, Client().user_id) || RowIsSending(row)) return Warning(kNoAccess);
  if (RowIsHeld(row)) return Warning("This record is already on hold");
  std::string stored;
  // A refusal has been said by the action itself, in one box.
  if (!ApplyQueueAction(Client().root, row, kCmHold, Client().current_user.queue_level, &stored)) return;
  ReplaceRow(row, Patched(RowWith(row, RowOrder(row) + 4, kHoldWord), stored));
}

void TEventQueueDialog::PriorityRow() {
  const std::string row = FocusedRow();
  if (!RowIsMine(row, Client().user_id) || RowIsSending(row) || RowIsHeld(row)) {
    return Warning(RowIsHeld(row) ? "This record is on hold and must be released first" : kNoAccess);
  }
  if (RowIsPrioritised(row)) return Warning("This record is already on priority");
  const int level = Client().current_user.queue_level;
  std::string stored;
  if (!ApplyQueueAction(Client().root, row, kCmPriority, level, &stored)) return;
  const int order = RowOrder(row);
  ReplaceRow(row, Patched(RowWith(row, order >= level ? order - 1 : order, kPriorityWord), stored));
}

void TEventQueueDialog::RestartRow() {
  const std::string row = FocusedRow();
  if (!RowIsMine(row, Client().user_id)) return Warning(kNoAccess);
  if (!RowIsHeld(row)) return Warning("This record is not on hold");
  std::string stored;
  if (!ApplyQueueAction(Client().root, row, kCmRestart, Client().current_user.queue_level, &stored)) return;
  ReplaceRow(row, Patched(RowWith(row, RowOrder(row) - 4, kWaitingWord), stored));
}

void TEventQueueDialog::HoldAll() {
  std::vector<std::string> mine;
  for (int i = 0; i < rows_->Count(); ++i) {
    const std::string& row = rows_->Text(i);
    if (RowIsMine(row, Client().user_id) && !RowIsSending(row) && !RowIsHeld(row)) mine.push_back(row);
  }
  for (const std::string& row : mine) ApplyQueueAction(Client().root, row, kCmHold, Client().current_user.queue_level);
  Refresh();
}

void TEventQueueDialog::Refresh() {
  auto fresh = std::make_unique<tui::TStringCollection>(100, 20);
  ListEvents(Client().root, *fresh);
  list_->NewList(fresh.get());
  rows_ = std::move(fresh);
}

void RegisterQueueWindow() {
  RegisterWindowMaker("FaxOut", [] { return new TEventQueueDialog(); });
}

}  // namespace dosclient
