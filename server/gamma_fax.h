// The Gamma Fax device kind: the fax lines driven through the board's queue
// tool BRDQ.EXE, started as a child program for every exchange, with request
// files of one BoardJobRecord and a send list of page files in the board's
// directory (GFAX). Received faxes come as TIFF page files, converted with
// PGCONV.EXE (/TIFF4) or repaired with TIFFMEND; printing runs PGPRINT.EXE.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_clock.h"
#include "server/device_result.h"
#include "server/gamma_record.h"
#include "server/records/event_record.h"

namespace server {

// "TTTTDDDD.Gxx": the packed DOS time and date in hexadecimal, ".G", and
// the second and third of the four hexadecimal digits of the hundredths.
std::string GammaStampName(const dos::DateTime& moment);

// The board's directory (GFAX, ending in "\"), set by GammaCheck.
const std::string& GammaDirectory();
// The station number that stands for the sender name on this device kind
// (GAMMA_STATION; "+1-555-0100" when unset).
const std::string& GammaStationNumber();

// The request file exchange: both answer false when the file cannot be
// created (written) or opened or closed (read), writing the console lines of
// a failed write, read or close.
bool GammaWriteRequest(std::string_view path, const gamma_record::Record& record);
bool GammaReadRequest(std::string_view path, gamma_record::Record& record, uint16_t& io_error);

bool GammaCheck();
bool GammaSubmit(records::EventForm& form, int line, int16_t& task_handle);
// The finished job of line's key (its LineSlot), read from the board; the
// board keeps it until GammaTaskEnded.
bool GammaGetStatus(int line, DeviceResult& result, records::EventKey& key);
// Line's task is over (its result filed or retried): the board lets go of
// its finished job.
void GammaTaskEnded(int line);
// Whether the board holds the event's job (queued, running or finished):
// kUnknown when the tool could not be asked.
enum class GammaTask { kHeld, kNotHeld, kUnknown };
GammaTask GammaFindTask(const records::EventForm& form);
// Stops line's job: true when it will not be sent (taken off the queue, or
// stopped before the far end had it).
bool GammaCancel(int line);
// The first fax of the board's receive queue, converted into "FaxIn\";
// the board keeps its pages until GammaReceiveDone.
bool GammaReceive(ReceivedFax& received);
// After the routing: a filed fax's pages leave the board.
void GammaReceiveDone(const ReceivedFax& received, bool filed);
// The first fax of the board's receive queue into record; taken off the
// queue when it names pages.
bool GammaReadFirst(gamma_record::Record& record);
// The received page files (path names page 001) into "FaxIn\" under the
// receive number; path becomes the first page there. The board's pages
// stay.
bool ConvertReceivedTiff(std::string& path, int16_t board_status, const std::string& number);
void DeleteBoardPages(std::string_view first_page);
bool GammaPrint(std::string_view path);
int16_t GammaPageCount(std::string_view document);
void GammaLineStates(int line);

// The send list line of one file of the event (entry 0 the body, 1 to 5 the
// attachments, 98 and 99 the covers), empty for none. Files are made
// read-only.
std::string GammaListEntry(const records::EventForm& form, int entry);
// The path under which a file goes on the send list (kind: body 1,
// attachments 2 to 6, cover in "Docs\" 7, cover in "FaxOut\" 8).
std::string GammaFilePath(const records::EventForm& form, std::string_view directory, std::string_view name,
                          int kind);

}  // namespace server
