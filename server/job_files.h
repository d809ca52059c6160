// A finished job's files: the removal of what its job list file names, the
// attributes of numbered page files, and the report of a failed copy.
//
// Page files of one document share a name whose last seven characters are
// the page number (three decimal digits) and a four-character extension:
// page 001 "F:\VELMIRA\DOCS\S0012001.00A", page 2 "...S0012002.00A".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace server {

// The path of page `page` (1-999) of the document whose page path is given,
// or empty when the path is too short to hold a page number.
std::string PagePath(std::string_view path, int page);

// Opens root + list_file as text; for each non-empty line (a full path)
// makes the file archive-only and deletes it, then deletes pages 002, 003 ...
// of the same name until a delete fails; then deletes the list file. line is
// the line whose task ended.
void RemoveJobFiles(std::string_view list_file, int line);

// RemoveJobFiles with a filter: listed paths for which keep answers true
// stay (with their pages); the list file goes in any case.
void RemoveListedFiles(std::string_view list_file, const std::function<bool(const std::string&)>& keep);

// Sets the attribute of page 001 (the path given), 002, 003 ... until DOS
// reports an error.
void SetPageAttributes(std::string_view first_page, uint8_t attribute);

// The report of a file copy: result 2 "Error:No file " + name + " :" + result;
// result 3 "Fatal Error Local disk is full" and the end of the server with
// exit code 0; any other result nothing.
void ReportCopyResult(int result, std::string_view name);

// Copies a numbered series of page files: source pages n, n+1 ... (the
// number in the last two characters of the name) to target pages 001,
// 002 ... (each target made archive-only first, so a copy made before is
// replaced). Answers 2 when the first source is missing, 3 when the disk is
// full, else the last DOS result (0 when every page that exists was
// copied). With report, a failed page writes "ReWrite Error>" + its path +
// the result.
int CopyPageSeries(const std::string& source, const std::string& target, bool report = true);

}  // namespace server
