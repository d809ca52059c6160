// Job control files and the mail gateway: the intake of "*.CTL" job files
// (switch /API) and the status files written back to mail users.
//
// A job file is lines of "|"-separated fields, each a key, a colon and a
// value; the first field of a line says what the line is (TO:, FROM:,
// BDY:, U:, M:, P:, D:, L:). Each job file read becomes an event of
// event.dat or is dropped with a console line, and is deleted; a job file
// that its writer still holds open waits for a later pass. While it is
// taken, X.CTL is renamed X.CTA and held open; it is deleted once its event
// is queued, so a server killed in between neither loses the job nor, on
// the next intake, queues it twice. Mail jobs (U:)
// are checked against INI\VMMail.dat, and the gateway gets a JobStatusFile
// ("FaxOut\" for sent, "FaxIn\" for received faxes) with the outcome.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/device_result.h"
#include "server/records/event_record.h"

namespace server {

// Job files taken in one intake step.
inline constexpr int kJobFilesPerPass = 10;

// Result codes of the status file of a mail job that is dropped.
inline constexpr int16_t kMailUserUnknown = -8000;
inline constexpr int16_t kMailUserRemoved = -8001;

// One intake step: at most kJobFilesPerPass job control files from the job
// directory become events.
void ReadJobFiles();

enum class JobFileRead {
  kRead,  // read whole (or not readable at all) and deleted
  kBusy,  // held open by its writer: left for a later pass
};

// Reads and deletes the job file name (in the job directory) into form and
// the mail record; notes: the job said "NOTES:" (its body is used where it
// lies). The form is kind 1, "Waiting", api_job 1. The intake takes its
// job files by the same steps, deleting each only after its event is
// queued.
JobFileRead ParseJobFile(std::string_view name, records::EventForm& form, bool& notes);

// Completes a mail job's event from its mail user; false (with a status file
// to the gateway) when the job is dropped.
bool CheckMailUser(records::EventForm& form);

// Finds the mail user whose user name (key 1) or joined address lines
// (key 2) is key into the mail record; true when found.
bool FindMailRec(std::string_view key, int key_number);

// The mail record (a MailUserRecord): the one last found, or the one the
// last job file described.
std::vector<uint8_t>& MailRecord();

// The first address line ("M:") of the mail record.
std::string MailFirstAddress();

// Writes one JobStatusFile for the mail record; direction 0 for a sent fax,
// 1 for a received one. True when it was created and closed without error.
bool WriteStatusBack(const DeviceResult& result, const records::EventForm& event, int direction);

}  // namespace server
