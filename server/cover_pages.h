// Cover pages made per fax from the templates in "INI\": a text cover
// (converted afterwards like a body) or a CAS form that the CAS driver
// fills itself. The caller sets the cover fields first.
//
// A text cover's field mark is "@" and a letter right after a "(": T time,
// D date, R recipient, F sender, S subject, C company, N page count. The
// number before the "(" is the field's position number, replaced by
// CoverNumber's value for the field. Values are escaped for PostScript
// strings. A CAS form's mark is "@" and a letter anywhere ("@/" is the
// form's own and stays). Generated names are created exclusively.
#pragma once

#include <string>
#include <string_view>

namespace server {

// The values a cover is filled with; each text a single blank when the
// event's field is empty.
struct CoverFields {
  std::string subject;          // 30
  std::string recipient;        // 32
  std::string sender_name;      // 32
  std::string company;          // 32
  std::string page_count_text;  // 3: the job's pages plus one for the cover
  std::string template_name;    // 12, upper case
};
CoverFields& CurrentCoverFields();

// A text cover in "FaxOut\" from root + "INI\" + the template; its file name,
// or empty on failure.
std::string MakeTextCover();

// A filled-in copy of a CAS form cover in "FaxOut\", with the note that goes
// with document; its file name, or empty on failure.
std::string MakeCasCover(std::string_view document);

}  // namespace server
