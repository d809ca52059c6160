// The Gamma Fax board stand-in: one board with up to eight fax lines on the
// simulated telephone network, run by the resident process gammad, and the
// queue the board's tools (BRDQ.EXE) exchange with it, kept as files in the
// board's directory (GFAX):
//
//   GFAX\BOARD\SEND\<n>.JOB   send jobs, one 516-byte BoardJobRecord each
//   GFAX\BOARD\RUN\<n>.JOB    the job a line is sending
//   GFAX\BOARD\DONE\<n>.STA   finished jobs: the record with the results,
//                             kept until the server has filed them (/DELSTAT)
//   GFAX\BOARD\STOP\<n>.JOB   a cancel's request to stop the running job
//   GFAX\BOARD\CANCELLED\<n>.JOB  queued jobs a cancel took off the queue
//   GFAX\BOARD\RECV\<n>.RCV   received faxes, oldest first: the reply record
//   GFAX\BOARD\STATES         the lines' states, one 16-bit word per line
//   GFAX\LINE<k>\F<nnnn><ppp>.TIF  received pages, one TIFF file per page
//
// Every queue file is written under a temporary name and renamed, so that a
// tool or the board killed at any moment leaves either the whole entry or
// none. Received page files stay until the server has copied them (the
// queue entry goes with DELETECURRENT, the files with the server's delete).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/faxnet/bitmap.h"

namespace gammafax {

constexpr size_t kRecordSize = 516;
using Record = std::array<uint8_t, kRecordSize>;

// Record offsets the board and its tools use.
namespace at {
constexpr size_t kKey = 16;  // date, time, owner, entry id: 32 bytes
constexpr size_t kKeySize = 32;
constexpr size_t kDialText = 78;
constexpr size_t kModemId = 102;
constexpr size_t kTransfer = 136;
constexpr size_t kSendList = 228;
constexpr size_t kReceivedPath = 362;
constexpr size_t kRemoteId = 442;
constexpr size_t kPagesSent = 500;
constexpr size_t kPagesReceived = 502;
constexpr size_t kConnectSeconds = 504;
constexpr size_t kStatus = 514;
}  // namespace at

// Line states in STATES and LSTAT.BIN.
constexpr uint16_t kStateIdle = 16;
constexpr uint16_t kStateSending = 17;
constexpr uint16_t kStateReceiving = 18;

// Send results at kStatus.
constexpr uint16_t kSendComplete = 0;
constexpr uint16_t kSendBusy = 1;
constexpr uint16_t kSendNoAnswer = 2;
constexpr uint16_t kSendFailed = 3;
constexpr uint16_t kSendNoPages = 4;
constexpr uint16_t kSendStopped = 5;  // stopped by a cancel before the far end had the fax

// A running job asked to stop: the file BOARD\STOP\<entry name>, which the
// line sending it looks for before each page. A cancel waits this long for
// the line to stop.
std::string StopRequestPath(const std::string& board, const std::string& running_entry);
constexpr int kStopWaitMilliseconds = 10000;

uint16_t Get16(const Record& r, size_t offset);
void Put16(Record& r, size_t offset, uint16_t value);
std::string GetText(const Record& r, size_t offset, size_t width);
void PutText(Record& r, size_t offset, size_t width, std::string_view text);

// The board's directory: GFAX as a host path (DOS paths resolved), ending
// in "/"; empty when GFAX is not set.
std::string HostBoardDirectory();
// The host path of a DOS path (or a host path as it is).
std::string HostPath(std::string_view path);
// The DOS form of a host path under a mapped drive (for the records).
std::string DosPath(const std::string& host);

bool ReadRecord(const std::string& host_path, Record& r);
// Written under a temporary name in the same directory, then renamed.
bool WriteRecordAtomically(const std::string& host_path, const Record& r);

// Queue entries of a folder of the board, oldest (lowest number) first.
std::vector<std::string> Entries(const std::string& board, const char* folder);
// A fresh entry number for the board (kept in BOARD\NEXT, under a lock).
uint32_t NextNumber(const std::string& board);
std::string EntryPath(const std::string& board, const char* folder, uint32_t n, const char* extension);

// The pages of a file to send: a TIFF file (every page), DCX or PCX, or
// else plain text set on pages.
bool LoadPages(const std::string& host_path, std::vector<faxnet::Bitmap>& pages, std::string* error);

// A TIFF fax file of the pages: Group 3 one-dimensional with an end-of-line
// code per row (compression 3) or Group 4 (compression 4), min-is-white, the
// pages' resolutions; written under a temporary name and renamed.
bool WriteFaxTiff(const std::string& host_path, const std::vector<faxnet::Bitmap>& pages, int compression = 3);

// The same a page at a time: AddPage codes each page as it comes (the
// page's memory is borrowed during the call and given back as it was), Save
// writes the file (false with no page).
class FaxTiffWriter {
 public:
  explicit FaxTiffWriter(int compression = 3) : compression_(compression) {}
  void AddPage(faxnet::Bitmap& page);
  bool Save(const std::string& host_path) const;

 private:
  int compression_;
  std::vector<uint8_t> file_;
  std::vector<faxnet::Bitmap> one_ = std::vector<faxnet::Bitmap>(1);
};

// Whether the file begins as a TIFF file does ("II" or "MM").
bool IsTiffFile(const std::string& host_path);

// Each page of a TIFF file in turn, as LoadPages reads it (the page given is
// valid during the call only); false when the first page cannot be read.
bool EachTiffPage(const std::string& host_path, const std::function<void(faxnet::Bitmap&)>& take);

}  // namespace gammafax
