// The address books Addrbks\Phone.dat (public) and Addrbks\<user_id>.Dat
// (private): what the sign-up checks, that each opens (created with its
// keys when missing) and holds 730-byte AddressRecords.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/records/record_manager.h"

namespace dosclient {

inline constexpr uint16_t kAddressRecordLength = 730;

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
