// Address groups: Addrbks\Groups.Dat (GroupRecord, 313 bytes), public groups
// and each user's private ones, and one member file per group
// (GroupMemberRecord, 376 bytes), whose members are copies of address
// entries. The member file's name is taken from the clock when the group is
// made and created exclusively.
#pragma once

#include <string>
#include <string_view>

#include "dosclient/address_book.h"
#include "platform/fields/record_layout.h"
#include "platform/tui/objects.h"
#include "server/records/record_manager.h"

namespace dosclient {

inline constexpr uint16_t kGroupRecordLength = 313;
inline constexpr records::Field kGroupStamp{"stamp", 0, 8, records::kBytes};          // key 0
inline constexpr records::Field kGroupFile{"group_file", 8, 13, records::kText};      // key 1
inline constexpr records::Field kGroupName{"group_name", 21, 33, records::kText};      // key 2
inline constexpr records::Field kGroupOwnerNumber{"owner_number", 54, 2, records::kInt16};
inline constexpr records::Field kGroupPrivate{"private_group", 56, 2, records::kInt16};
inline constexpr records::Field kGroupUnused{"unused", 58, 255, records::kBytes};
inline constexpr records::Field kGroupRecordFields[] = {kGroupStamp,       kGroupFile,    kGroupName,
                                                        kGroupOwnerNumber, kGroupPrivate, kGroupUnused};

inline constexpr uint16_t kMemberRecordLength = 376;
inline constexpr records::Field kMemberStamp{"stamp", 0, 8, records::kBytes};  // key 0
inline constexpr records::Field kMemberName{"name", 8, 33, records::kText};    // key 1 with the company
inline constexpr records::Field kMemberCompany{"company", 41, 33, records::kText};  // key 2
inline constexpr records::Field kMemberFaxNumber{"fax_number", 74, 48, records::kText};
inline constexpr records::Field kMemberUnused{"unused", 122, 254, records::kBytes};
inline constexpr records::Field kMemberRecordFields[] = {kMemberStamp, kMemberName, kMemberCompany,
                                                         kMemberFaxNumber, kMemberUnused};

// The file descriptions as the client creates them (collating table appended).
std::vector<uint8_t> GroupFileSpec();
std::vector<uint8_t> MemberFileSpec();

// group_name at 1, the stamp bytes at 40-47.
std::string GroupListLine(std::string_view name, const RecordStamp& stamp);
// name at 1, company at 33, fax number at 70 (one blank after it).
std::string MemberListLine(records::ConstBytes member);
// A member record from a member or address line (its stamp is not taken).
std::vector<uint8_t> MemberFromLine(std::string_view line);

bool OpenGroups(records::PositionBlock& block, std::string_view root);
// With private_groups: the user's own private groups; else every public one.
bool ListGroups(std::string_view root, int user_number, bool private_groups, tui::TStringCollection& lines);
// Makes the member file and inserts the group; name becomes its list line.
bool InsertGroup(std::string_view root, int user_number, std::string& name, bool private_group);
// The member file of the group with this stamp; empty when not found or no
// plain 8.3 name.
std::string FindGroupFile(std::string_view root, const RecordStamp& stamp);
bool DeleteGroup(std::string_view root, const RecordStamp& stamp);

// Member files by name (a plain 8.3 name inside Addrbks\, else refused).
bool OpenGroupMembers(records::PositionBlock& block, std::string_view root, std::string_view file);
bool CheckGroupMembers(std::string_view root, std::string_view file);
bool ResetGroupMembers(std::string_view root, std::string_view file);
bool ListGroupMembers(std::string_view root, std::string_view file, tui::TStringCollection& lines);
// A group's new member list is written whole under a name of its own (the
// member file's name with "$" as its last character) and then put in place
// of the member file in one step: a save cut short leaves the old members,
// never a part of the new ones. OpenNewGroupMembers opens that file empty
// (one left by a save cut short is dropped); PutNewGroupMembers, after it
// was closed, puts it in place.
bool OpenNewGroupMembers(records::PositionBlock& block, std::string_view root, std::string_view file);
bool PutNewGroupMembers(std::string_view root, std::string_view file);
// On an open member file: a fresh stamp for a duplicate stamp (a later one
// each time); a duplicate name and company is shown and refused.
bool InsertGroupMember(records::PositionBlock& block, int user_number, std::vector<uint8_t>& member);
bool FirstGroupMember(records::PositionBlock& block, std::vector<uint8_t>& member);
bool NextGroupMember(records::PositionBlock& block, std::vector<uint8_t>& member);
bool CloseGroupMembers(records::PositionBlock& block);

}  // namespace dosclient
