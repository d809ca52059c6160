// Date and time texts of the server's log, covers and console, in the
// country's date order read at start-up (Settings().date_order): day first
// for order 1 or more, joined by "."; month first for order 0, joined by "/".
#pragma once

#include <string>

#include "platform/dos/dos_clock.h"

namespace server {

// "dd.mm.yy hh:mm:ss" or "mm/dd/yy hh:mm:ss" for the moment given.
std::string DateTimeStamp(const dos::DateTime& moment);
// The same for now.
std::string DateTimeStamp();

// Today as "dd.mm.yy" or "mm/dd/yy".
std::string DateText(const dos::DateTime& moment);
std::string DateText();

// Now as "hh:mm".
std::string TimeText(const dos::DateTime& moment);
std::string TimeText();

}  // namespace server
