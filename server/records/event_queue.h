// The server's access to the event queue INI\event.dat: one position block,
// an open flag and one 504-byte record buffer that holds the record last
// read, locked or stored. The file is opened at first use (root + "INI\" +
// "event.dat", made with the EventRecord file description when it is missing) and kept
// open until the server quits, so every drive of the drive list shares it.
//
// Every record-manager status goes through server::LogRecordStatus with the
// call site's context text. A failed insert, update or find leaves the
// record buffer as it is; the caller decides what follows.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/dos/dos_clock.h"
#include "server/records/event_record.h"
#include "platform/fields/record_layout.h"
#include "server/records/record_manager.h"

namespace records {

// Modes of StoreEvent and UpdateEvent.
enum EventMode : int {
  kEventInsert = 0,     // StoreEvent: a new event; UpdateEvent: insert
  kEventUpdate = 1,     // UpdateEvent: update the record last read or locked
  kEventRetry = 2,      // UpdateEvent: update with the retry moment
  kEventDuplicate = 5,  // StoreEvent: the insert just met a duplicate key
};

// True when event.dat is open; opens it (creating it when missing) on first
// use. A failed open is reported ("Open EventFile") and tried again next time.
bool OpenEventFile();

// Closes event.dat ("Close EventFile"); with reopen, opens it again and
// answers that. False when the close failed (the file stays open).
bool CloseEventFile(bool reopen);

// Fills the record buffer from the form. Mode 0: the stored time is the
// form's time text + ":" + the current hundredths, cut to 8 characters (a
// form holding a full hh:mm:cc keeps it). Mode 5: the date and time of the
// record just refused with its hundredths moved on by one, so each call
// gives a fresh key. second_number and reserved_423 are stored as zeros.
void StoreEvent(const EventForm& form, int mode);

// Stores the form's fields into an event record's bytes: all but the key's
// queue order, date and time, the second number, the reserved bytes and
// the mail job, which each writer fills its own way.
void PutEventFields(const EventForm& form, Bytes record);

// Fills the form, cleared first, from the record buffer.
void LoadEvent(EventForm& form);
// The same from any EventRecord's bytes (another program's read of event.dat).
void DecodeEvent(ConstBytes record, EventForm& form);

// Get equal with wait lock on key 0: the event that key names is read into
// the record buffer and stays locked until the next operation on the file.
// A failure is reported as "Find Event " + context and answers false.
bool FindEvent(std::string_view context, const EventKey& key);
// The same without a lock and without a report: false when no event has
// that key (or the file cannot be read).
bool PeekEvent(const EventKey& key);

// Writes the form's changeable fields (slave_number, status, document,
// cover_page, retry_count, saved_order, state, ready, attachment_count,
// kind) into the record buffer and stores it: mode 0 inserts ("EVENT
// AppEND"), 1 updates ("EVENT Update"), 2 updates with the retry moment
// ("EVENT Retry "); other modes do nothing and answer false. Modes 0 and 2
// stamp the time now as hh:mm:ss; mode 2 moves date and time on by the
// server's Delay (RetryMoment). Status "Sending" keeps the stored order in
// saved_order (an event stored as "Sending" already keeps the saved order
// it has) and stores queue_order 0; "Retry" puts the saved order back, read
// as a signed byte so that orders below zero survive.
// The form's date, time, queue_order and saved_order are set to what was
// stored. True when the record manager answered 0.
bool UpdateEvent(EventForm& form, int mode);

// Stores a new event (StoreEvent, insert on key 0). A duplicate key is
// stored again with the next hundredth of the minute; when all 100 of the
// minute are taken (a burst from one user), with the next minute's first
// free hundredth, at most an hour on. A final failure is reported ("EVENT
// AppEND") and answers false; answer, when given, receives the record
// manager's last status. On success the form's date and time texts are the
// stored ones, so KeyOf(form) names the event. before_insert, when given,
// is told the key of every insert just before it is tried (the last one it
// is told names the event when the append succeeds).
bool AppendEvent(EventForm& form, uint16_t* answer = nullptr,
                 const std::function<void(const EventKey&)>& before_insert = {});

// One console line about the event; with debug dumps on, also its order,
// retry count, state, ready flag and claim.
void ShowEvent(const EventForm& form);

// The moment of a retry: now plus delay_minutes, carried into hours, days,
// months and years.
dos::DateTime RetryMoment(const dos::DateTime& now, int delay_minutes);

// Direct use of the open file for the walks of the queue (get first 12, get
// next 6, delete 4, unlock 27 ...): the operation on event.dat's position
// block with the record buffer as data and the file's own key buffer.
// Answers the record manager's status; the caller reports it. Closing goes
// through CloseEventFile, which keeps the open flag.
uint16_t EventFileCall(uint16_t operation, int16_t key_number = 0);

// The record buffer (504 bytes).
ConstBytes EventBuffer();

// For the queue walk of the server's pass: a get (5, 8 ...) on key 0 (or
// key_number) with the key given in its stored form (36 bytes for key 0, 13
// for key 1) into the record buffer, as EventFileCall; and event.dat's
// position block, to ask the record manager what changed in the file
// (GetFileChanges).
uint16_t EventFileCallAt(uint16_t operation, ConstBytes key, int16_t key_number = 0);
const PositionBlock& EventFileBlock();

}  // namespace records
