// Outgoing events: the server's side of the fax queue. A free sending line
// walks event.dat by key 0, retires events whose tries are used up, takes
// the first event that is due for this server and line, claims it under the
// record lock and hands it to the device; when the device reports the task
// finished, the event is finished (reports, hard copy, delete, filing) or
// put back as "Retry".
//
// Claims: an event being sent holds 10 x server + line in slave_number and
// keeps it until it is finished; only that server's same line takes it
// again, also after the server stopped in the middle of a send. The claim
// is tested on the record read under the lock, so two servers never send
// one event.
#pragma once

#include <cstdint>
#include <string>

#include "server/device_result.h"
#include "server/records/event_record.h"
#include "server/reports.h"

namespace server {

// Walks the queue from its first event; true when an event was handed to
// the device on line, which form then holds.
bool PickEvent(records::EventForm& form, int line);

// The free lines' walks share what they read of the queue while the file is
// exactly as they read it (on by default); off, every walk reads the whole
// queue from the file, as a comparison for tests and benchmarks.
void SetSharedQueueWalk(bool shared);

// The conversion step's walk by key 0 from the first event, over the same
// shared view as the lines' walks: within the view it goes straight to the
// next body SelectForConversion would accept, past the view's end it reads
// on from the file. The record manager's status; on success the record
// buffer holds the event.
uint16_t ConversionWalkFirst();
uint16_t ConversionWalkNext();

// True when the event has been tried more often than Retries allows: it is
// then finished as "Error". An event out on another line is left to it.
bool CheckRetries(records::EventForm& form, int line);

// True when the event may be sent now on line: its moment has passed, its
// fax number's line and server codes (if any) name this line and server,
// it is not held (state below 20), its pages are ready, and no other line
// has claimed it.
bool IsEventDue(const records::EventForm& form, int line);

// Locks the event, claims it ("Sending", slave_number 10 x server + line,
// queue_order 0), makes its cover page and submits it to the device. True
// when the device accepted it; a refusal is a failed try (RetryEvent).
bool DeliverFax(records::EventForm& form, int line);

// True after a DeliverFax that left its event out under the line's claim
// without knowing whether the device holds its task (a take-back or a
// submission the device did not answer). The line then takes no other
// event until the doubt is settled: a new task would make the old one's
// finished entry look like nobody's.
bool LineInDoubt();

// Notes an event whose abort at a quit the device did not confirm: after
// the restart, the line that takes it back finishes it as "Aborted" when the
// device holds no task of it (it was cancelled late), and takes the task
// back when the device still has it.
void NoteAbortUnconfirmed(const std::string& entry_id, const std::string& date, const std::string& time,
                          const std::string& owner);

// True when the event of key is out under line's claim ("Sending"), read
// without a lock: a device entry of its task is that event's, not a stray.
bool EventLeftOut(const records::EventKey& key, int line);

// After a device result: finished (FinishEvent), or "Retry" with one more
// try counted and the moment moved on by Delay minutes.
void RetryEvent(records::EventForm& form, DeviceResult& result, int line);

// True when the event is finished: the result is "Complete" or "Aborted",
// or its tries are used up. A finished event gets its reports and hard copy
// (as the line is configured), is deleted, and is filed.
bool FinishEvent(records::EventForm& form, DeviceResult& result, int line);

// Files a finished fax: a FolderEntryRecord in the event's folder, or in
// the user's "Error" folder for any result but "Complete" (and, for a
// received fax, "Received"), falling back to the user's "Default" folder; a
// history record when the line keeps history; for a mail job, the status
// back to the mail user. count_document: a sent fax, whose outcome is
// written on the document's use record; a received fax passes false.
// True when a folder entry holds the fax (or, for a mail job, its status
// went back); false when no folder took it.
bool FileResult(DeviceResult& result, const records::EventForm& form, bool count_document, int line);

// The report of a finished fax: the event's fields with the result's
// pages, time, remote id and duration (split into hours, minutes, seconds).
ReportData MakeReportData(const records::EventForm& form, const DeviceResult& result);

// The event's fields into the result, before it is filed.
void FillResult(DeviceResult& result, const records::EventForm& form);

// The printer port (0 LPT1, 1 LPT2, 2 LPT3) and print mode (0 PCL, 1
// PostScript) of a line's printing into the line context; other values
// keep what is there.
void PrintSettingsByIndex(int16_t pport, int16_t ptype);

// Now as hh:mm:ss.
std::string ResultTimeText();

// The user's standard folder files: root + "Folders\" + the user number in
// three hexadecimal digits + "00000.DAT" ("Error") or "01000.DAT"
// ("Default").
std::string ErrorFolderPath(int16_t user_number);
std::string DefaultFolderPath(int16_t user_number);

}  // namespace server
