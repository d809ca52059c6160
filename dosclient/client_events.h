// The client's access to the fax queue INI\event.dat and the document use
// counts Docs\docs.dat it shares with the fax server and the Windows client:
// new events and the count of their document, the queue as text rows, the
// user's queue actions, the hand-over of a group fax's body, and the page
// files of a document whose last use goes.
//
// Every operation opens the file it needs and closes it again; nothing stays
// open between user actions. Records are the server's EventRecord and
// DocumentRecord field tables; the routines here are the client's own.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "dosclient/record_calls.h"
#include "platform/tui/objects.h"
#include "server/records/event_record.h"
#include "server/records/record_manager.h"

namespace dosclient {

// The client's status words, padded to 10 characters.
inline constexpr std::string_view kWaitingWord = "Waiting   ";
inline constexpr std::string_view kPriorityWord = "Priority  ";
inline constexpr std::string_view kHoldWord = "Hold      ";

// Queue action commands.
inline constexpr uint16_t kCmHold = 1054;
inline constexpr uint16_t kCmPriority = 1055;
inline constexpr uint16_t kCmRestart = 1056;
inline constexpr uint16_t kCmDeleteEvent = 1031;

using EventBytes = std::array<uint8_t, records::kEventRecordLength>;

// Form -> stored record. The date text dd/mm/yy gives the full year by the
// two-digit year rule; a time text of 5 characters (hh:mm) is stored as
// hh:mm:cc with cc the given hundredths, one of 8 characters as it stands.
// mail_job stays 0; retry count and saved order are written as one word.
void StoreClientEvent(const records::EventForm& form, EventBytes& record, int hundredths);
void LoadClientEvent(const EventBytes& record, records::EventForm& form);

// A key whose full year (16-bit, at year_offset) is moved to the other
// century of its two digits (19yy <-> 20yy).
void OtherCentury(KeyBytes& key, size_t year_offset);

// Opens event.dat on block, creating it when missing.
bool OpenClientEventFile(records::PositionBlock& block, std::string_view root);

// A new event with a fresh hundredths value for each duplicate key (a
// bounded number of tries); its document is counted first and given back
// when the event cannot be stored. The
// insert's own status decides the answer; the form's time becomes the
// stored one.
bool InsertEvent(std::string_view root, records::EventForm& form);
bool SubmitEvent(std::string_view root, records::EventForm& form);

// The row of one event: order, date, time, owner, status, fax number.
std::string QueueRow(const records::EventForm& form);

// One QueueRow per event in key-0 order into rows. False when the walk went
// through (the close passed).
bool ListEvents(std::string_view root, tui::TStringCollection& rows);

// The first event whose entry_id begins with the 8 characters of entry_id
// gets kind 1.
bool SetBodyOwner(std::string_view root, std::string_view entry_id);

// Hold, priority, restart or delete on the event the row names. The event is
// read under the lock and the action is decided on that record: an event
// that is "Sending", or whose status is no longer the row's, is refused with
// a message and left unchanged. True when the event was found and the
// action done. queue_level is the signed-in user's. An order change onto a
// key another event holds moves the event's time on (its last two digits)
// until the key is free. stored_row, when given, receives the row of the
// event as stored after a hold, priority or restart.
bool ApplyQueueAction(std::string_view root, std::string_view row, uint16_t command, int queue_level,
                      std::string* stored_row = nullptr);

// Opens docs.dat on block, creating it when missing.
bool OpenDocsFile(records::PositionBlock& block, std::string_view root);

// One more use of the form's document (a new record with 1 when it has none).
bool AddDocumentUse(std::string_view root, const records::EventForm& form);
// The same for a document known by name and owner (folder entries).
bool AddDocumentUse(std::string_view root, std::string_view document, std::string_view owner);

// Where the body of a released document lies: its page files in Docs\, an
// unconverted body in FaxOut\ (the page files when it is not there), or
// one that a server is converting now and that stays for the server.
enum class BodyPlace { kDocs, kFaxOut, kKept };

// One use less; at 0 the record and the body go (where body says). False
// when the document was not found or the write failed.
bool ReleaseDocument(std::string_view root, std::string_view document, BodyPlace body = BodyPlace::kDocs);

// Erases the document's page files in Docs\ (pages 001, 002, ... until one
// cannot be erased); a stamped body (".p" in its name) is the one file of
// that name. Names that are no plain 8.3 names are refused.
void DeletePageFiles(std::string_view root, std::string_view document);

}  // namespace dosclient
