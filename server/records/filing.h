// Filing records of the server: folder files, Folders\history.dat (opened
// at first use and kept open until the server quits), FaxIn\m_receiv.dat,
// and the family of routing and mail files. Every file has its own position
// block and record buffer. Statuses are reported through
// server::LogRecordStatus with the call site's context text.
//
// Inserts keyed by the moment (history, received faxes, folder entries)
// that meet a duplicate key take the time again, and when the clock is
// still in the same second, the next second: two records of one second both
// land, and a burst of them never waits for the clock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_clock.h"

#include "server/device_result.h"
#include "server/records/create_spec.h"
#include "server/records/event_record.h"
#include "platform/fields/record_layout.h"
#include "server/records/record_manager.h"

namespace records {

// --- opening with creation ----------------------------------------------------

// The contexts of the three steps of OpenWithCreation.
struct OpenContexts {
  std::string_view open;
  std::string_view create;
  std::string_view reopen;
};

// Opens the record file at path (operation 0, a zeroed owner buffer of the
// record length) into block. When the open answers 12 (no such file), the
// file is created with its file description and opened again; a file that exists is never
// created over. Each failing step is reported with its context; true when
// the file is open.
bool OpenWithCreation(PositionBlock& block, std::string_view path, const FileSpec& file_spec,
                      const OpenContexts& contexts);

// The root on its own drive (the first letter of the drive list): event.dat
// and history.dat are opened there whichever drive is being served.
std::string OwnRoot();

// --- folder files -----------------------------------------------------------

// Opens an existing folder file ("Folder OPEN 1"); true on success. The
// server never creates a folder file.
bool FolderOpen(std::string_view path);
// Inserts the result's folder entry into the open folder file, stamped with
// today's date and the time now (a duplicate takes a fresh time). Answers
// the record manager's status, which the caller reports.
uint16_t FolderInsert(const server::DeviceResult& result);
// True when the open folder file holds the entry of this result already
// (its entry id by key 1, with the same document and fax number): a
// filing that was cut short before its event left the queue. stamp
// receives the entry's date and time. The status is not reported.
bool FolderHolds(const server::DeviceResult& result, dos::DateTime& stamp);
// True when the open folder file holds a received fax's entry for this
// result already (no entry id; the same document, subject and recipient):
// a filing that was cut short. stamp receives the entry's date and time.
bool FolderHoldsReceived(const server::DeviceResult& result, dos::DateTime& stamp);
// Closes the folder file ("FOLDER close 23").
void FolderClose();

// --- history.dat ------------------------------------------------------------

// Opens root + "Folders\" + "history.dat" on first use, creating it when it
// does not exist ("History 4", "History 5", "History 6"); true when open.
bool OpenHistoryFile();
// Closes it ("HISTORY close 18"); with reopen, opens it again and answers
// that. False when the close failed.
bool CloseHistoryFile(bool reopen);
// One history record from the result and the event, stamped now ("HISTORY
// Insert 19"). True when it was stored.
bool HistoryInsert(const server::DeviceResult& result, const EventForm& event);

// True when history.dat holds the record HistoryInsert would write for
// the result and event (same status, owner, document and fax number),
// stamped around near (a stamp may run ahead, see InsertStamped).
bool HistoryHolds(const server::DeviceResult& result, const EventForm& event, const dos::DateTime& near);

// True when history.dat holds, stamped at since or later, the record
// HistoryInsert would write for the result and event (same status, owner,
// document and fax number).
bool HistoryHoldsSince(const server::DeviceResult& result, const EventForm& event, const dos::DateTime& since);

// --- m_receiv.dat -----------------------------------------------------------

// Opens root + "FaxIn\" + "m_receiv.dat", creating it when it does not exist
// ("Receive 7", "RECEIVE 8", "RECEIVE 9").
bool OpenReceiveFile();
// Keeps a received fax that no rule routed ("RECEIV Insert 20"), prints
// DateTimeStamp + " Line " + line + " received fax from CSID " + remote id,
// and writes its history record when the line's incoming has bit value 8.
// Closes the file ("RECEIV close 21"). True when the fax is listed. A fax
// taken before (received.recovered) that the file lists already by its
// path is not listed again.
bool InsertMasterReceive(const server::ReceivedFax& received, int line);
// True when the open m_receiv.dat lists a fax with this path; stamp
// receives the record's date and time.
bool ReceiveHolds(std::string_view path, dos::DateTime& stamp);

// --- routing and mail files -------------------------------------------------

enum class RecordFile : int {
  kGroups,     // root + "FaxIn\Inbound\Groups.dat", 64 bytes (RoutingGroupRecord)
  kMembers,    // root + "FaxIn\Inbound\" + a group's member file, 23 bytes
  kCsiGroup,   // root + "FaxIn\Inbound\CSIGROUP.dat", 113 bytes (CsiRouteRecord)
  kRemoteCsi,  // root + "FaxIn\Inbound\RCSI.DAT", 362 bytes (RemoteCsiRecord)
  kMail,       // root + "INI\VMMail.dat", 1574 bytes (MailUserRecord)
};

// The record length of a file of the family.
uint16_t RecordFileLength(RecordFile file);
// Its DOS path; member_file names the member file of kMembers (a plain 8.3
// name, else the path is empty).
std::string RecordFilePath(RecordFile file, std::string_view member_file = {});

// Open (operation 0, the path as key buffer; "OPEN") and close ("CLOSE").
// A member file name that is no plain 8.3 name answers 11 (file name).
uint16_t OpenRecordFile(RecordFile file, std::string_view member_file = {});
uint16_t CloseRecordFile(RecordFile file);
// Opens RCSI.DAT, creating it with RemoteCsiFileSpec when it does not exist
// ("Group 1", "Group 2", "Group 3"); true when open.
bool OpenRemoteCsiFile();
// Get equal with wait lock (operation 105) on key_number with the key text
// (up to 50 characters; the mail file's keys 1 and 2 up to 255) into the
// file's record buffer. The status is answered, not reported.
uint16_t FindRecord(RecordFile file, std::string_view key, int16_t key_number = 0);
// Any other operation (get first 12, get next 6, insert 2, update 3 ...) on
// the file's block and record buffer, with an empty 51-byte key buffer.
uint16_t RecordFileCall(RecordFile file, uint16_t operation, int16_t key_number = 0);
// The file's record buffer (RecordFileLength bytes): what a get read, what
// an insert or update writes.
Bytes RecordBuffer(RecordFile file);

}  // namespace records
