// The CAS side of the device dispatch, second half: the walk of a driver's
// log queue for the finished task of a line, the receive queue and the move
// of received files into "FaxIn\", the cheap test for a changed queue, the
// CAS error texts, and the line states of the three CAS kinds.
//
// As in cas_submit.h, every call goes to the current line's driver
// (CurrentLine().mplx).
#pragma once

#include <cstdint>
#include <string>

#include "server/device_result.h"
#include "server/records/event_record.h"

namespace server {

// The queue numbers of the CAS functions.
inline constexpr uint8_t kCasTaskQueue = 0, kCasReceiveQueue = 1, kCasLogQueue = 2;

// Function 05h with CX = status (-1 any): the first entry's event handle,
// or -1. Function 06h: the next one, or -1.
int16_t CasFindFirst(int16_t status, uint8_t queue);
int16_t CasFindNext(uint8_t queue);
// Function 08h: 0, or the CAS error code (AX).
int16_t CasDeleteEntry(int16_t handle, uint8_t queue);

// Walks the log queue for line's task (its task handle): entries of other
// lines are passed, entries of no line are deleted (and the walk starts
// again). When the task is found and its control file is a fax send event,
// fills result (time, status, pages, remote id, duration, result code,
// entry id) and key, and answers true. The log entry stays until a later
// walk finds no line holding it.
bool CasFinishedTask(int line, DeviceResult& result, records::EventKey& key);

// Looks in the current line's task queue and log queue for the task whose
// control file names the event (its date, time, owner and entry id, as
// CasSubmitTask writes them); handle receives it. True when found.
// kUnknown when the driver did not answer the whole walk.
enum class TaskSearch { kFound, kNone, kUnknown };
// Tells whether the event of key is out under line's claim. The server's
// queue sets it; the walk over finished tasks keeps such an event's entry
// for its take-back instead of deleting it as nobody's.
using LeftOutCheck = bool (*)(const records::EventKey& key, int line);
void SetLeftOutCheck(LeftOutCheck check);

TaskSearch CasFindTask(const records::EventForm& form, int16_t& handle);

// Takes an entry of the receive queue (the first one, but an entry whose fax
// could not be filed comes after the others): a received fax is moved into
// "FaxIn\" (CasMoveReceived) and described in fax, and the entry stays
// until CasReceiveDone; a failed reception is deleted from the receive and
// the log queue at once. An entry moved into "FaxIn\" before is handed
// over again as it is (fax.recovered), or deleted when its file is gone
// there (it was routed). True when fax.path names a received file.
bool CasReceiveQueue(ReceivedFax& fax);

// After the routing: a filed fax's entry is deleted from the receive and
// the log queue; one not filed stays and is handed over again.
void CasReceiveDone(const ReceivedFax& fax, bool filed);

// True when the current line's driver holds a fax that could not be filed.
bool CasReceiveLeft();

// Moves the first received file of the entry to root + "FaxIn\" +
// ReceiveLetter + the next free Master.nr number (NextFreeReceiveNumber) +
// "001.DCX" (function 14h), by way of the CAS directory and a copy when the
// driver cannot move it there. The full path of the file in "FaxIn\", or
// empty (no free number: said once on the console).
std::string CasMoveReceived(int16_t handle);

// The text of a failed CAS call's AX: ", CLASS:" class + name + ", SUBCODE:" subcode.
std::string CasErrorText(int16_t ax);

// True when queue q (0-2) of the current line's driver changed since the
// last ask (function 11h; the counts are remembered once per queue for all
// lines). Always true when no driver answered at start-up or q is not a
// queue.
bool CasQueueChanged(int q);
// The remembered counts back to zero (start-up).
void ClearQueueCounts();

// Line state, receiving flag, page counters and percentage of line i, from
// function 10h (CAS), E3h (Faxination) or, for Brooktrout, from 10h only
// when the line has a task out and the log queue changed. Nothing when no
// driver answered at start-up.
void CasLineStatus(int i);
void FaxinationLineState(int i);
void BrooktroutLineState(int i);

}  // namespace server
