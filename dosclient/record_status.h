// The DOS client's report of record-manager statuses, its warning box, and
// the start-up probe for the record manager.
#pragma once

#include <cstdint>
#include <string_view>

namespace dosclient {

// Shows a warning with an OK button and returns when it is dismissed. The
// client's text-mode framework sets its own; the default draws a framed box
// on the text screen and waits for Enter or Esc (headless: from the key
// script). nullptr puts the default back.
using WarningBoxHandler = void (*)(std::string_view text);
void SetWarningBoxHandler(WarningBoxHandler handler);
void WarningBox(std::string_view text);

// The default handler.
void DrawWarningBox(std::string_view text);

// Statuses 0, 9 (end of file) and 12 (file not found) pass silently; any
// other shows the warning label + ":" + the status in decimal. The answer is
// true for every status but 0, 9 and 12 included.
bool ShowRecordStatus(std::string_view label, uint16_t status);

// Operation 26 (version) with a 32-byte buffer and data length 31: true
// when it answers 0. An absent record manager answers 20.
bool RecordManagerPresent();

}  // namespace dosclient
