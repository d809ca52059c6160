// The routing tables of FaxIn\Inbound\ and the mail users of INI\VMMail.dat.
// The Windows client writes Groups.dat, the member files, CSIGROUP.dat and
// VMMail.dat; the server reads them and keeps RCSI.DAT, the list of remote
// station ids it has met, from which the client builds CSIGROUP.dat. The
// file descriptions below are the ones the server (RCSI.DAT) and the tree
// tool (the others) create the files with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fields/record_layout.h"
#include "server/records/create_spec.h"

namespace records {

// RoutingGroupRecord, 64 bytes, FaxIn\Inbound\Groups.dat.
inline constexpr uint32_t kRoutingGroupLength = 64;
inline constexpr Field kGroupRoutingCode{"routing_code", 0, 51, kText};  // key 0
inline constexpr Field kGroupFile{"group_file", 51, 13, kText};
inline constexpr Field kRoutingGroupFields[] = {kGroupRoutingCode, kGroupFile};

// RoutingMemberRecord, 23 bytes, one per member in a group's member file.
inline constexpr uint32_t kRoutingMemberLength = 23;
inline constexpr Field kMemberUserId{"user_id", 0, 23, kText};  // key 0; up to 20 characters used
inline constexpr Field kRoutingMemberFields[] = {kMemberUserId};

// CsiRouteRecord, 113 bytes, FaxIn\Inbound\CSIGROUP.dat. A group or user
// text that contains "None" names none.
inline constexpr uint32_t kCsiRouteLength = 113;
inline constexpr Field kCsiRemoteId{"remote_id", 0, 22, kText};  // key 0
inline constexpr Field kCsiPrintPort{"print_port", 22, 2, kInt16};  // 0 none, else port index + 1
inline constexpr Field kCsiPrintType{"print_type", 24, 2, kInt16};  // 0 PCL, 1 PostScript
inline constexpr Field kCsiGroup{"group", 26, 51, kText};
inline constexpr Field kCsiGroupFile{"group_file", 77, 15, kText};
inline constexpr Field kCsiUser{"user", 92, 21, kText};
inline constexpr Field kCsiRouteFields[] = {kCsiRemoteId, kCsiPrintPort, kCsiPrintType,
                                            kCsiGroup,    kCsiGroupFile, kCsiUser};

// RemoteCsiRecord, 362 bytes, FaxIn\Inbound\RCSI.DAT: one remote station id;
// the rest stays zero.
inline constexpr uint32_t kRemoteCsiLength = 362;
inline constexpr Field kRcsiRemoteId{"remote_id", 0, 22, kText};  // key 0
inline constexpr Field kRcsiRest{"rest", 22, 340, kBytes};
inline constexpr Field kRemoteCsiFields[] = {kRcsiRemoteId, kRcsiRest};

// MailUserRecord, 1574 bytes, INI\VMMail.dat; the same layout is the
// in-memory mail record of a job.
inline constexpr uint32_t kMailUserLength = 1574;
inline constexpr Field kMailReserved0{"reserved_0", 0, 8, kBytes};
inline constexpr Field kMailUserName{"user_name", 8, 21, kText};   // key 1
inline constexpr Field kMailAddress{"address", 29, 255, kText};    // key 2: the lines joined
inline constexpr Field kMailLineM{"line_m", 284, 255, kText};
inline constexpr Field kMailLineP{"line_p", 539, 255, kText};
inline constexpr Field kMailLineD{"line_d", 794, 255, kText};
inline constexpr Field kMailLineL{"line_l", 1049, 255, kText};
inline constexpr Field kMailCoverPage{"cover_page", 1304, 13, kText};
inline constexpr Field kMailKind{"mail_kind", 1317, 2, kInt16};    // 1 MSM, 2 CCM, 3 WPO, 4 MHS, 5 NOT
inline constexpr Field kMailReserved1319{"reserved_1319", 1319, 255, kBytes};
inline constexpr Field kMailUserFields[] = {kMailReserved0, kMailUserName, kMailAddress, kMailLineM,
                                            kMailLineP,     kMailLineD,    kMailLineL,   kMailCoverPage,
                                            kMailKind,      kMailReserved1319};

// RCSI.DAT: page 2048, one key: position 1, length 22, modifiable, a
// zero-terminated string, no duplicates.
FileSpec RemoteCsiFileSpec();
// Groups.dat (key 0 the routing code), a member file (key 0 the user id,
// duplicates), CSIGROUP.dat (key 0 the remote id): page 2048, zero-terminated
// string keys over their whole fields.
FileSpec RoutingGroupFileSpec();
FileSpec RoutingMemberFileSpec();
FileSpec CsiRouteFileSpec();
// VMMail.dat: key 0 the reserved bytes (duplicates), key 1 user_name, key 2
// address (duplicates), the two as zero-terminated strings.
FileSpec MailUserFileSpec();

}  // namespace records
