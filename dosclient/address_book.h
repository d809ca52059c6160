// The address books Addrbks\Phone.dat (public) and Addrbks\<user_id>.Dat
// (private) of 730-byte AddressRecords: the open-and-length check of the
// sign-up, the record stamp key, the list line, and the entry operations.
// Texts are stored in ISO 8859-1 and held in code page 861, except the
// numbers (fax, phone, car phone: as typed; the telex number is stored as
// typed and shown converted).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "platform/fields/record_layout.h"
#include "platform/tui/objects.h"
#include "server/records/record_manager.h"

namespace dosclient {

inline constexpr uint16_t kAddressRecordLength = 730;
inline constexpr size_t kStampLength = 8;

inline constexpr records::Field kAddressStamp{"stamp", 0, 8, records::kBytes};  // key 0
inline constexpr records::Field kAddressName{"name", 8, 33, records::kText};
inline constexpr records::Field kAddressCompany{"company", 41, 33, records::kText};  // key 2
inline constexpr records::Field kAddressStreet{"street", 74, 26, records::kText};
inline constexpr records::Field kAddressCity{"city", 100, 26, records::kText};
inline constexpr records::Field kAddressCounty{"county", 126, 21, records::kText};
inline constexpr records::Field kAddressCountry{"country", 147, 21, records::kText};
inline constexpr records::Field kAddressPostcode{"postcode", 168, 11, records::kText};
inline constexpr records::Field kAddressComment{"comment", 179, 51, records::kText};
inline constexpr records::Field kAddressFaxNumber{"fax_number", 230, 48, records::kText};
inline constexpr records::Field kAddressPhoneNumber{"phone_number", 278, 26, records::kText};
inline constexpr records::Field kAddressTelexNumber{"telex_number", 304, 21, records::kText};
inline constexpr records::Field kAddressCallback{"callback", 325, 21, records::kText};
inline constexpr records::Field kAddressCountryCode{"country_code", 346, 13, records::kText};
inline constexpr records::Field kAddressSalutation{"salutation", 359, 31, records::kText};
inline constexpr records::Field kAddressCarPhone{"car_phone", 390, 26, records::kText};
inline constexpr records::Field kAddressUnused{"unused", 416, 314, records::kBytes};
inline constexpr records::Field kAddressRecordFields[] = {
    kAddressStamp,      kAddressName,        kAddressCompany,     kAddressStreet,     kAddressCity,
    kAddressCounty,     kAddressCountry,     kAddressPostcode,    kAddressComment,    kAddressFaxNumber,
    kAddressPhoneNumber, kAddressTelexNumber, kAddressCallback,   kAddressCountryCode, kAddressSalutation,
    kAddressCarPhone,   kAddressUnused};

using RecordStamp = std::array<uint8_t, kStampLength>;

// An address entry in memory (texts in code page 861).
struct AddressEntry {
  std::string company, fax_number, street, city, county, country, postcode, comment, salutation, phone_number,
      car_phone, telex_number, callback, country_code, name;
  RecordStamp stamp{};
  bool operator==(const AddressEntry&) const = default;
};

// The stamp of a record inserted now by user_number: the moment packed as
// DOS file time (time low, date high), its hundredths, the user number, 0.
RecordStamp MakeRecordStamp(const dos::DateTime& moment, int user_number);
// A fresh stamp into the first 8 bytes of record.
void TimeStampKey(records::Bytes record, int user_number);

// Inserts a stamped record of user_number: insert(stamp) stores the record
// under that stamp and answers the record manager's status. The first
// stamp is the moment now; while a duplicate is a clash of the stamp
// (stamp_taken finds a record under it) the next hundredth is tried, and
// past the hundredths of one packed time step (two seconds) the next step,
// so stamps never run out: a stamp given in a later step records a moment
// a little ahead of the insert. A duplicate of another key (the name) ends
// the tries. Answers the last status.
uint16_t InsertUnderFreshStamp(int user_number, const std::function<uint16_t(const RecordStamp&)>& insert,
                               const std::function<bool(const RecordStamp&)>& stamp_taken);
// The moment of the stamp tried after one that clashed.
dos::DateTime NextStampMoment(const dos::DateTime& moment);

// name at 1, company at 33, fax number at 70, the stamp bytes at 120-127.
std::string AddressListLine(const AddressEntry& entry);
// The stamp bytes of an address or group line (at 120 or 40).
RecordStamp StampOfLine(std::string_view line, size_t column);

// Record <-> memory form by the conversion rules.
void EncodeAddress(const AddressEntry& entry, records::Bytes record, bool cut_blanks);
AddressEntry DecodeAddress(records::ConstBytes record);

// The entry operations on the book root + "Addrbks\" + book. Insert gives
// the entry a fresh stamp (written back into entry); a refused insert shows
// "This Name already exist".
bool ListAddresses(std::string_view root, std::string_view book, tui::TStringCollection& lines);

// Walks the open file block from its first record, putting line_of(record)
// into lines ("Low Memory " ends the walk when memory runs short); a
// failing first or next read is shown with its label. The file is left
// open. True when the walk read the file to its end.
bool ListRecordLines(records::PositionBlock& block, uint16_t length, std::string_view first_label,
                     std::string_view next_label, std::string (*line_of)(const std::vector<uint8_t>& record),
                     tui::TStringCollection& lines);
bool FindAddress(std::string_view root, std::string_view book, AddressEntry& entry);
bool InsertAddress(std::string_view root, std::string_view book, int user_number, AddressEntry& entry);
bool UpdateAddress(std::string_view root, std::string_view book, const AddressEntry& entry);
bool DeleteAddress(std::string_view root, std::string_view book, const AddressEntry& entry);

// The book's file description: record 730, page 2048; key 0 the stamp
// (1, 8, integer, unique, modifiable), key 1 name + company + the street's
// first byte (9, 67, string, collating, unique, modifiable), key 2 company
// (42, 33, zero-terminated, collating, duplicates, modifiable); the
// collating table of the run appended.
std::vector<uint8_t> AddressBookSpec();

// root + "Addrbks\" + book.
std::string AddressBookPath(std::string_view root, std::string_view book);

// Opens the current book on block; a missing file is created and opened
// again. False on any other failure (shown).
bool OpenAddressBook(records::PositionBlock& block, std::string_view root, std::string_view book);

// Makes book the current address book of the run, opens it and checks that
// its records are 730 bytes long; the book is closed again afterwards.
bool CheckAddressBook(std::string_view root, std::string_view book);

}  // namespace dosclient
