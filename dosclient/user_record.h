// The user list INI\USERS.DAT and its UserRecord (457 bytes), shared by the
// DOS client, the fax server, the pop-up sender and the Windows client.
//
// The password is kept in plain text because the server and the Windows
// client read that field as it stands. It is never printed or logged.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fields/record_layout.h"
#include "server/records/record_manager.h"

namespace dosclient {

inline constexpr uint16_t kUserRecordLength = 457;

// The layout of a UserRecord.
inline constexpr records::Field kUserId{"user_id", 0, 21, records::kText};              // key 0
inline constexpr records::Field kServerText{"server_text", 21, 81, records::kText};
inline constexpr records::Field kUserName{"user_name", 102, 33, records::kText};
inline constexpr records::Field kPassword{"password", 135, 9, records::kText};
inline constexpr records::Field kCoverPage{"cover_page", 144, 13, records::kText};
inline constexpr records::Field kDefaultPhonebook{"default_phonebook", 157, 2, records::kInt16};
inline constexpr records::Field kUserWords[5] = {
    {"word_159", 159, 2, records::kInt16}, {"word_161", 161, 2, records::kInt16},
    {"word_163", 163, 2, records::kInt16}, {"word_165", 165, 2, records::kInt16},
    {"word_167", 167, 2, records::kInt16}};
inline constexpr records::Field kQueueLevel{"queue_level", 169, 2, records::kInt16};
inline constexpr records::Field kBarredPrefix{"barred_prefix", 171, 8, records::kText};
inline constexpr records::Field kUserNumber{"user_number", 179, 2, records::kInt16};
inline constexpr records::Field kRoutingId{"routing_id", 181, 21, records::kText};      // key 1
inline constexpr records::Field kInboundMail{"inbound_mail", 202, 1, records::kUInt8};
inline constexpr records::Field kUserRest{"rest", 203, 254, records::kBytes};

inline constexpr records::Field kUserRecordFields[] = {
    kUserId, kServerText, kUserName, kPassword, kCoverPage, kDefaultPhonebook,
    kUserWords[0], kUserWords[1], kUserWords[2], kUserWords[3], kUserWords[4],
    kQueueLevel, kBarredPrefix, kUserNumber, kRoutingId, kInboundMail, kUserRest};

// The in-memory form. Texts are ISO 8859-1 as stored; each is cut to its
// field (user_id 20, server_text 80, user_name 32, password 8, cover_page
// 12, barred_prefix 7, routing_id 20 characters) when encoded.
struct UserRecord {
  std::string user_id;        // first letter upper case, the rest lower; names the user's files
  std::string server_text;    // read by the fax server; the client keeps it
  std::string user_name;      // becomes the sender_name of the user's events
  std::string password;       // empty: no password
  std::string cover_page;
  int16_t default_phonebook = 0;  // 0 private book, 1 public book
  std::array<int16_t, 5> words{};  // kept unchanged
  int16_t queue_level = 0;         // 2 for a new user
  std::string barred_prefix;       // the send dialog refuses numbers that begin with it
  int16_t user_number = 0;         // unique, 0-4095 (three hexadecimal digits)
  std::string routing_id;          // key 1, for the server's inbound routing
  uint8_t inbound_mail = 0;        // 1: receives faxes through a mail gateway
  std::array<uint8_t, 254> rest{};
  bool operator==(const UserRecord&) const = default;
};

std::vector<uint8_t> EncodeUserRecord(const UserRecord& user);
// Reads every field; a short buffer reads as zero past its end.
UserRecord DecodeUserRecord(records::ConstBytes record);

// The file description of USERS.DAT (64 bytes): record length 457, page size
// 2048, two keys: 0 user_id (unique, not modifiable), 1 routing_id
// (duplicates, modifiable), both zero-terminated strings.
std::vector<uint8_t> UserFileSpec();

// root (ending in "\") + "INI\USERS.DAT".
std::string UserFilePath(std::string_view root);

// Takes the owner name USERS.DAT is opened with from the record manager's
// setting. Without a call the setting is read at the first open.
void SetOwnerName();

// Opens USERS.DAT on block with the owner name, creating the file with its
// keys when it is missing; failures are shown through ShowRecordStatus.
bool OpenUserFile(records::PositionBlock& block, std::string_view root);

// Operation 15 (stat) on the open file: true when it answers 0 and the
// record length is expected.
bool CheckRecordLength(records::PositionBlock& block, uint16_t expected, std::string_view label);

// The start-up probe: the user file can be opened (or made) and its records
// are 457 bytes long.
bool CheckUserFile(std::string_view root);

// Finds the record of user.user_id (key 0, with a wait lock held until the
// close) and copies it into user. address_book, when given, becomes
// "Phone.dat" for the public book or user_id + ".Dat" for the private one.
// False when the user is not stored (the caller treats the user as new).
bool LoadUserRecord(std::string_view root, UserRecord& user, std::string* address_book = nullptr);

// Writes the client's fields (user_id, user_name, password, cover_page,
// default_phonebook and the five words) over the stored record, every other
// byte as stored; is_new inserts instead, with a fresh user_number (in user
// too) and queue_level 2. An update takes user_number from the stored record.
bool SaveUserRecord(std::string_view root, UserRecord& user, bool is_new);

// Appends every stored user_id in key-0 order; a failing read ends the
// list. True when the file could not be opened or closed (the close's
// report), false otherwise.
bool ListUsers(std::string_view root, std::vector<std::string>& users);

// Inserts user as it stands (every field the caller's), creating USERS.DAT
// with its keys when missing; shows nothing. Answers the first status that
// is not 0 (5 when the user_id is stored already), else 0. For the tools
// that stand in for the Windows client's administration.
uint16_t InsertUserRecord(std::string_view root, const UserRecord& user);

}  // namespace dosclient
