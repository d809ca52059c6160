// Document conversion: a body or a generated cover page waiting in
// "FaxOut\" (or in the job directory) becomes fax page files in "Docs\"
// through the configured converter program, run in the server's working
// directory (root + the server id).
//
// A converter that fails or makes no pages is a failed conversion: the input
// goes back where it came from, nothing half-made stays in "Docs\", and the
// caller sees false. The working directory is cleared of page files before
// each run, so pages of an earlier run never join another document, and
// page names never replace an existing file (the next free number is
// taken).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server {

// Converts the file named document (in "FaxOut\", or in the job directory)
// for the sender owner with user number user_number; cover: the file is a
// generated cover page. On success document becomes the name of page 001
// in "Docs\" and pages the page count.
bool MakeConvert(std::string_view owner, int16_t user_number, bool cover, int16_t& pages,
                 std::string& document);

// The server's working directory: root + server id ("F:\FAX\GATE1\").
std::string WorkingDirectory();

// Gathers US???.PCX of the working directory, in page order, into
// "US.DCX" there (the page files are deleted); the number of pages.
int16_t BuildDcx();

// Renames US???.TIF of the working directory to root + "Docs\" + prefix +
// k (three digits) + "." + user hex, k from 1; the number found.
int16_t RenameConverterPages(std::string_view prefix, std::string_view user_hex);

// The base of a body's name as LaserFax names its output: the name up to
// its dot, at most 8 characters ("JOBPCL.PCL" gives "JOBPCL").
std::string LaserFaxBase(std::string_view name);

// Renames name's base + ".001", ".002" ... to the document's pages until the
// first failure; the number moved.
int16_t RenameLaserFaxPages(std::string_view name, std::string_view prefix, std::string_view user_hex);

}  // namespace server
