// The device dispatch: the operations through which the rest of the server
// drives its fax lines without asking which device kind is configured
// (Settings().device_kind). Each forwards to the CAS side (kinds 1, 3, 4) or
// to the Gamma Fax side (kind 2); kind 0 does nothing and answers false or
// 0. Line numbers are 1 to 32; the line is the current one (SetLineContext)
// when an operation is called.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/device_result.h"
#include "server/records/event_record.h"

namespace server {

// A device's result code in words for an operator: "Error:-1123 no answer:
// cannot get through to the remote unit" for a CAS code, "Error:-1 refused
// by the device" for the refusal (or abort) code -1, "Error:" + the code
// alone for a board's status (cas_codes false).
std::string ResultCodeWords(int16_t code, bool cas_codes = true);

// True when the configured device can serve the server: for the CAS kinds,
// when at least one line's CAS driver answers (CasDriverCheck); for Gamma
// Fax, when the board's directory is set (GammaCheck).
bool DevicePresent();

// True when line may take an event from the queue now: its device answers.
// A line whose driver is gone takes nothing, so that a dead line does not
// spend a try of every due event on each pass.
bool DeviceLineReady(int line);

// Hands the event to the device as a send job on line; task_handle receives
// the device's answer (the task's handle, or its refusal code, 0 or below).
// True when the job was accepted. Each submission owns a job list file (its
// name in line's LineSlot) naming what goes when the job is finished for
// good; a refused submission removes the files of that try at once.
bool DeviceSubmit(records::EventForm& form, int line, int16_t& task_handle);

// True when the last DeviceSubmit that failed got no answer at all: the
// device may hold the task.
bool DeviceSubmitUnanswered();

// After a try that will be retried: removes what the job list file names
// except the event's body and its cover page as stored in form (they are
// sent again), then the list file. RemoveJobFiles removes everything once
// the job is finished.
void RemoveTryFiles(std::string_view list_file, const records::EventForm& form);

// True when the device still holds the task of the event (claimed by line
// and left "Sending" by a server that stopped): queued, running or
// finished. task_handle receives its handle. A restarted server takes such
// a task back in place of sending the fax once more.
// kUnknown: the device did not answer (the task must not be sent again
// until it does).
enum class HeldTask { kHeld, kNotHeld, kUnknown };
HeldTask DeviceFindTask(const records::EventForm& form, int line, int16_t& task_handle);

// Asks the device to cancel line's task (queued or running). True when it
// was cancelled and will not be sent; false when the device could not stop
// it (it has finished, or the device does not answer).
bool DeviceCancel(int line);

// True when line's task has finished: result and key (the event's key 0,
// queue_order 0) describe it. The device keeps the result (a server stopped
// while it files it reads it again) until DeviceTaskEnded.
bool DeviceStatus(int line, DeviceResult& result, records::EventKey& key);

// Line's finished task has been filed or retried: the device may let go of
// its result. (The CAS side clears its log queue by its own walk.)
void DeviceTaskEnded(int line);

// True when a received fax was taken from line's device into received: its
// pages are in "FaxIn\", and the device keeps it until DeviceReceiveDone.
bool DeviceReceive(ReceivedFax& received, int line);

// After the routing of a fax DeviceReceive gave: filed, the device lets go
// of it (its queue entry, the board's page files); not filed, the device
// keeps it and hands it over again later (CAS: on a later poll, after the
// faxes behind it; the board: when it puts it back on its queue).
void DeviceReceiveDone(const ReceivedFax& received, bool filed, int line);

// Prints the fax file at path on the current line's printer (the CAS kinds:
// HardCopy).
void DevicePrint(std::string_view path);

// Pages of the event's body and attachments.
int16_t DevicePageCount(const records::EventForm& form);

// The line's device state into its LineSlot (state, receiving flag, page
// counters, percentage) for the status panel.
void UpdateLineState(int line);

// A device that stands in for the configured one: every dispatch operation
// goes to it while it is installed. For tests, which drive the server with
// a scripted device; the shipped program never installs one.
struct DeviceTable {
  bool (*present)();
  bool (*submit)(records::EventForm& form, int line, int16_t& task_handle);
  bool (*status)(int line, DeviceResult& result, records::EventKey& key);
  bool (*receive)(ReceivedFax& received, int line);
  void (*print)(std::string_view path);
  int16_t (*page_count)(const records::EventForm& form);
  void (*update_line_state)(int line);
  bool (*line_ready)(int line) = nullptr;  // nullptr: every line is ready
  bool (*find_task)(const records::EventForm& form, int line, int16_t& task_handle) = nullptr;  // nullptr: none
  bool (*cancel)(int line) = nullptr;  // nullptr: every task is cancelled
  void (*receive_done)(const ReceivedFax& received, bool filed, int line) = nullptr;  // nullptr: nothing
};
// Installs table (nullptr: back to the configured device). The table must
// stay alive while it is installed.
void SetDeviceTable(const DeviceTable* table);

}  // namespace server
