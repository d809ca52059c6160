// Listings of address lines (a book, a group's members) printed as text on
// the user's printer port: headings, 65 lines to a page, a form feed at the
// end. The job is handed to the port's sink when the device closes.
#pragma once

#include <string>

#include "platform/tui/objects.h"

namespace dosclient {

// "LPT1" ... "LPT4" for the printer port setting 0-3; "LPT1" for others.
std::string PrinterPortText(int port_setting);

// The listing's bytes: two empty lines, the headings "Name", "Company",
// "FaxNumber" right-aligned in 8, 28 and 28 columns and an empty line; per
// line four blanks and the line's characters 1-25, 33-57 and 70-89; at each
// 66th line a form feed, three line ends and the headings again; a form feed
// and a line end to close.
std::string ListingText(const tui::TStringCollection& lines);

enum class ListingResult {
  kPrinted,  // the whole listing was handed to the port
  kNotPcl,   // the printer type is not PCL: nothing printed
  kFailed,   // the port did not open or a write failed: the listing ended
};

// Prints the listing on the user's port (printer type and port of the
// user's settings); only a PCL printer (type 0) takes a text listing.
ListingResult PrintListing(const tui::TStringCollection& lines);

}  // namespace dosclient
