// kx /COVER REQUEST: the client as the cover page editor's rasterise
// partner. It starts the editor with "/Embedding", fills the editor's
// request block with one fax's data when the editor broadcasts VMCP, logs
// the editor's progress messages, and ends with 0 when the image file exists.
//
// REQUEST is a text file of lines "field = value" naming the request's
// fields (cover_page_path, image_file_path, name, company, street, city,
// county, country, postcode, comment, fax_number, phone_number,
// telex_number, callback, country_code, salutation, car_phone, free_text,
// sender, subject, pages, date); "\n" in a value stands for CR LF.
#pragma once

#include <string>
#include <vector>

namespace kx {

int RunCoverPartner(const std::vector<std::string>& args, std::string* out);

}  // namespace kx
