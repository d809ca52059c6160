// Document conversion: a body or a generated cover page waiting in
// "FaxOut\" becomes fax page files in "Docs\" through the configured
// converter program.
//
// The converter road is not built yet: MakeConvert answers failure, so an
// event that waits for conversion stays unconverted (ready 0) and is never
// sent, and a cover page that needs converting is left out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// Converts the file named document (in "FaxOut\", or in the job directory)
// for the sender owner with user number user_number; cover: the file is a
// generated cover page. On success document becomes the name of page 001
// in "Docs\" and pages, for most converters, the page count.
bool MakeConvert(std::string_view owner, int16_t user_number, bool cover, int16_t& pages,
                 std::string& document);

}  // namespace server
