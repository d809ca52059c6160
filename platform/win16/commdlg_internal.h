// What the common dialogs share: the null display's answer when nobody is
// there to use them.
#pragma once

#include <functional>
#include <string>

#include "platform/win16/user.h"

namespace win16 {

// On the null display: arranges for the dialog to end as cancelled once
// everything queued for it (typed keys, posted commands) has been taken.
void CancelWhenNobodyIsThere(HWND dialog);
// For the dialog's procedure: true when the message was that arrangement's;
// what `what` says is written to WIN16_LOG with "-> Cancel" when it ends
// the dialog.
// A message left over from an earlier dialog that had the same handle is
// dropped.
bool NobodyIsThere(HWND dialog, UINT message, WPARAM wparam, const std::function<std::string()>& what);

}  // namespace win16
