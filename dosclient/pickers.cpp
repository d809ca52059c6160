#include "dosclient/pickers.h"

#include "dosclient/cover_pages.h"
#include "dosclient/notify_views.h"

namespace dosclient {

void TPickDialog::HandleEvent(tui::TEvent& event) {
  TDialog::HandleEvent(event);
  if (event.what == tui::evBroadcast && event.message.command == 11) {
    ClearEvent(event);
    EndModal(tui::cmOK);
  }
}

void PickCoverPage(std::string_view root) {
  tui::TStringCollection names(100, 20);
  auto* dialog = new TPickDialog(tui::TRect(20, 10, 36, 20), "Cover Pages");
  auto* bar = new tui::TScrollBar(tui::TRect(14, 1, 15, 9));
  dialog->Insert(bar);
  auto* list = new TPickList(tui::TRect(1, 1, 14, 9), bar);
  dialog->Insert(list);
  ListCoverPages(root, names);
  list->NewList(&names);
  const uint16_t result = tui::TProgram::deskTop->ExecView(dialog);
  delete dialog;
  if (result != tui::cmCancel) {
    tui::Message(tui::TProgram::deskTop, tui::evBroadcast, 1073, nullptr);
  }
}

}  // namespace dosclient
