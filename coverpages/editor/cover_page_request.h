// CoverPageRequest: the block of shareable memory the rasteriser's partner
// fills with one fax's data. Its address part holds an address book record's
// fields from "name" to the unused tail, each at the record's offset + 514.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dosclient/address_book.h"
#include "platform/fields/record_layout.h"

namespace cover {

// The end of the last field: the date starts at 9243 and takes 9 bytes. A change to any width or
// offset below has to keep this sum.
inline constexpr size_t kCoverPageRequestSize = 9252;
inline constexpr uint32_t kRequestAddressShift = 514;

// Moves an address book field into the request at compile time, keeping its name, width and type:
// one at record offset 416 lands at 930, where the unused tail starts.
constexpr records::Field InRequest(const records::Field& address_field) {
  return {address_field.name, address_field.offset + kRequestAddressShift, address_field.width, address_field.type};
}

// The two paths take 260 bytes each, so the image path starts at 260 and the partner window at
// 520.
inline constexpr records::Field kRequestCoverPage{"cover_page_path", 0, 260, records::kText};
inline constexpr records::Field kRequestImageFile{"image_file_path", 260, 260, records::kText};
inline constexpr records::Field kRequestPartner{"partner_window", 520, 2, records::kUInt16};
// From here to the car phone, offsets and widths follow the address book's own definitions, so a
// change to that record moves these fields too, while the offsets written as numbers stay put.
inline constexpr records::Field kRequestName = InRequest(dosclient::kAddressName);
inline constexpr records::Field kRequestCompany = InRequest(dosclient::kAddressCompany);
inline constexpr records::Field kRequestStreet = InRequest(dosclient::kAddressStreet);
inline constexpr records::Field kRequestCity = InRequest(dosclient::kAddressCity);
inline constexpr records::Field kRequestCounty = InRequest(dosclient::kAddressCounty);
inline constexpr records::Field kRequestCountry = InRequest(dosclient::kAddressCountry);
inline constexpr records::Field kRequestPostcode = InRequest(dosclient::kAddressPostcode);
inline constexpr records::Field kRequestComment = InRequest(dosclient::kAddressComment);
inline constexpr records::Field kRequestFaxNumber = InRequest(dosclient::kAddressFaxNumber);
inline constexpr records::Field kRequestPhoneNumber = InRequest(dosclient::kAddressPhoneNumber);
inline constexpr records::Field kRequestTelexNumber = InRequest(dosclient::kAddressTelexNumber);
inline constexpr records::Field kRequestCallback = InRequest(dosclient::kAddressCallback);
inline constexpr records::Field kRequestCountryCode = InRequest(dosclient::kAddressCountryCode);
inline constexpr records::Field kRequestSalutation = InRequest(dosclient::kAddressSalutation);
inline constexpr records::Field kRequestCarPhone = InRequest(dosclient::kAddressCarPhone);
// The tail ends at 930 + 57 = 987, exactly where the free text begins. If the address record grows
// or shrinks, this offset and width must be matched to it by hand.
inline constexpr records::Field kRequestAddressUnused{"unused", 930, 57, records::kBytes};
// From here the fields follow without gaps: 987 + 8192 = 9179 for the sender, then 31 bytes each
// for sender and subject bring the page count to 9241.
inline constexpr records::Field kRequestFreeText{"free_text", 987, 8192, records::kText};
inline constexpr records::Field kRequestSender{"sender", 9179, 31, records::kText};
inline constexpr records::Field kRequestSubject{"subject", 9210, 31, records::kText};
inline constexpr records::Field kRequestPages{"pages", 9241, 2, records::kInt16};
inline constexpr records::Field kRequestDate{"date", 9243, 9, records::kText};
// A field added above must be added here too, or code that walks this table will miss it.
inline constexpr records::Field kCoverPageRequestFields[] = {
    kRequestCoverPage, kRequestImageFile, kRequestPartner, kRequestName, kRequestCompany, kRequestStreet,
    kRequestCity, kRequestCounty, kRequestCountry, kRequestPostcode, kRequestComment, kRequestFaxNumber,
    kRequestPhoneNumber, kRequestTelexNumber, kRequestCallback, kRequestCountryCode, kRequestSalutation,
    kRequestCarPhone, kRequestAddressUnused, kRequestFreeText, kRequestSender, kRequestSubject,
    kRequestPages, kRequestDate};

// The request's text for a field name, tried in the rasteriser's order
// ("@To" first); none for a name that is not one of the sixteen.
std::optional<std::string> RequestFieldText(records::ConstBytes request, std::string_view field_name);

}  // namespace cover
