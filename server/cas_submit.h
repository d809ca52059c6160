// The CAS side of the device dispatch, first half: the start-up check of
// the lines' CAS drivers, the per-line job list file, and the submission of
// a send job (the task control file and function 01h).
//
// Every call goes to the current line's driver: AH is CurrentLine().mplx,
// which the main loop sets (SetLineContext) before it serves a line.
//
// Names made from the clock (job list files, control files) are created
// exclusively, so two lines that submit within the same hundredth of a
// second never share a file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cas/cas.h"
#include "server/records/event_record.h"

namespace server {

// Registers for CAS function al on the current line's multiplex number.
cas::Registers CasRegisters(uint8_t al);

// The server-wide CAS state: the external data block (256 bytes, zeros at
// start-up), the sender name taken from it, and whether a driver answered
// function 00h on the default multiplex number at start-up.
std::array<uint8_t, 256>& CasExternalData();
const std::string& CasSenderName();
bool CasDriverInstalled();

// Function 00h on the current multiplex number: true when a driver answers.
bool CasDriverAnswers();

// For each line 1 to FaxLines: function 00h; when a driver answers, 0Eh
// gives the line's CAS directory (kept in its LineSlot) and the sender
// name; when none answers, "!!!!!!No CAS driver Installed, please correct".
// True when at least one line's driver answered.
bool CasDriverCheck();

// Once at start-up: the installed flag from function 00h on the default
// multiplex number, and the remembered queue counts cleared.
void CasInstalled();

// Whether line k may take an event now: its driver answers function 00h
// and its CAS directory is known (fetched with 0Eh when the driver was not
// there at start-up). Makes line k's multiplex number current.
bool CasLineAnswers(int k);

// True when the last submission got no answer from the driver (it may
// hold the task nonetheless).
bool CasSubmitUnanswered();

// The submission moment: DOS packed time in the low word, date in the high
// word. With more than one fax line the time moves on by 5 seconds, or to
// the start of the next minute from second 55 on.
uint32_t CasTimeStamp();
uint32_t CasTimeStamp(const dos::DateTime& now);

// Pages of a DCX file: the 32-bit page offsets from the second word of its
// header up to the first zero (at most 1024). 0 when the file cannot be
// opened. Sets the file's attributes to archive first.
uint16_t DcxPageCount(std::string_view path);

// Pages a body file gives on the fax: a DCX file's page count, 1 for a
// PCX file, and for any other file (plain text) the pages of 66 lines of
// 80 columns that the driver puts it on.
uint16_t BodyPageCount(std::string_view path);

// The job list file of a submission: a new root-directory file under a
// clock-made name, kept in line k's LineSlot. Entries are full paths, one a
// line. The file exists from OpenJobList to its removal after the task.
uint16_t OpenJobList(int k);
void JobListEntry(std::string_view path);
void CloseJobList();

// The cover text block of a CAS form cover from root + "FaxOut\" + name:
// every line except the end-of-file mark and the first line naming a PCX
// logo, in code page 861, each with CR LF, then one zero byte; nothing at
// all when the form cannot be opened. The form copy is deleted. logo
// receives the logo file name, "COVER.PCX" when root + "INI\" + it does not
// exist.
std::vector<uint8_t> WriteCoverForm(std::string_view name, std::string& logo);

// The file record of entry 0 (body), 1-5 (attachments) or 99 (cover) of E,
// appended to records; nothing for a body that is empty or begins with
// "C". Enters the path in the job list as the rules say, makes /LOCAL
// copies, and sets the file read-only.
void WriteFileRecord(const records::EventForm& E, int entry, std::vector<uint8_t>& records);

// Writes E's control file in the current CAS directory and hands it to the
// current line's driver (function 01h). handle receives AX of the call
// (unchanged when the file could not be made or the dial string is empty).
// True when the driver accepted the task; its handle is then kept in line's
// LineSlot.
bool CasSubmitTask(const records::EventForm& E, int line, int16_t& handle);

}  // namespace server
