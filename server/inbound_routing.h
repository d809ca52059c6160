// Inbound routing: a received fax goes to the users, folders and printers
// that the routing rules name, or is kept as unrouted.
//
// The rules: by the remote station's id (CSIGROUP.dat, with RCSI.DAT
// listing every id met), by the sub-address dialled with the fax (the
// users' routing ids) and by the receiving line's own settings
// (confirmation page, printer, a user, a group of Groups.dat). Each user
// who gets the fax finds a copy in Docs\ and an entry in his "Incoming"
// folder, or, for a user who receives through a mail gateway, a status
// file. A fax that no rule claims stays in FaxIn\ and is listed in
// m_receiv.dat; one routed to users (none of them by mail) leaves FaxIn\.
#pragma once

#include <string>
#include <string_view>

#include "dosclient/user_record.h"
#include "server/device_result.h"

namespace server {

// The server's form of a user of USERS.DAT.
using UserForm = dosclient::UserRecord;

// Finds the user by user id (key 0, the id cut to 20 characters) or by
// routing id (key 1; an empty routing id finds nobody) into user. Each
// opens USERS.DAT with the owner name, reads under the wait lock and closes
// again; record-manager failures other than "not found" are reported.
bool FindUserById(std::string_view user_id, UserForm& user);
bool FindUserByRoutingId(std::string_view routing_id, UserForm& user);

// Routes one fax received on line (on the Gamma Fax board, by the settings
// of the board line it arrived on). True when the fax is filed: every
// delivery it got is written, and a fax no rule routed is listed in
// m_receiv.dat. False leaves it in FaxIn\ for the device to hand over
// again; a fax handed over again (received.recovered) gets only what its
// earlier routing did not write, and is not printed again.
bool RouteReceived(const ReceivedFax& received, int line);

// The three rules; each answers whether it routed the fax to a user.
bool RouteByCsi(ReceivedFax& received, int line);
bool RouteByDid(ReceivedFax& received, int line);
bool RouteByLine(ReceivedFax& received, int line);

// Lists the remote id in RCSI.DAT (creating the file); an id already listed
// stays listed once.
void RememberRemoteCsi(std::string_view remote_id);

// The member file of a routing group of Groups.dat; empty when not found.
std::string LookupRoutingGroup(std::string_view routing_code);

// Delivers the fax to one user, or to every member of a group's member file
// (the answer is the last member's).
bool RouteToUser(ReceivedFax& received, std::string_view user_id, std::string_view route_text, int line);
bool RouteToGroup(ReceivedFax& received, std::string_view group_file, std::string_view route_text, int line);

// Delivers the fax to the user: a copy in Docs\ (every page; one copy for
// all deliveries of the fax) filed in his "Incoming" folder, or for a mail
// user a status file to the gateway (which sets the delivered-by-mail flag
// of this routing).
bool DeliverReceived(ReceivedFax& received, const UserForm& user, std::string_view route_text, int line);

// Prints the fax on the printer port index (0 LPT1 ...) in the printer type
// (0 PCL, 1 PostScript); the line's print settings are kept.
void PrintReceived(ReceivedFax& received, int16_t port_index, int16_t printer_type);

// Deletes root + "FaxIn\" + the page-k names of name, k = 1, 2, ..., until
// a delete fails.
void DeleteReceivedPages(std::string_view name);

}  // namespace server
