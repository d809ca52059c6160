// The in-memory forms that the fax device side hands to the rest of the
// server: DeviceResult, the outcome of one device task, and ReceivedFax, one
// fax that arrived on a line. Neither is ever written as bytes: the filing
// code turns a DeviceResult into a FolderEntryRecord or a HistoryRecord, and
// inbound routing a ReceivedFax into its records, each through its own field
// table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace server {

// The result of one device task, in the shape of a FolderEntryRecord. The
// device side fills time, status, pages, remote_id, duration and
// result_code; the outgoing side sets the status at hand-over and fills the
// event's fields before filing (FillResult). Texts hold at most the lengths
// given.
struct DeviceResult {
  std::string date;          // 8, left empty by the device side
  std::string time;          // 8, hh:mm:ss of the task
  std::string status;        // 20, a status word ("Complete", "Error" ...) or "TO FAXCARD"
  std::string company;       // 20, the event's company (FillResult)
  std::string subject;       // 30
  std::string recipient;     // 32
  std::string fax_number;    // 47
  int16_t pages = 0;         // pages sent or received
  std::string remote_id;     // 30, the remote station's identification
  int16_t duration = 0;      // connect time in seconds
  int16_t hard_copy = 0;
  int16_t cover_used = 0;
  int16_t result_code = 0;   // the device status: 0 complete; -1 refused by the device
  int16_t reserved = 0;
  int16_t attachment_count = 0;
  std::array<std::string, 5> attachments;  // 12 each
  int16_t kind = 0;
  int16_t api_job = 0;
  std::string document;      // 12
  std::string cover_page;    // 12
  std::string owner;         // 20
  std::string entry_id;      // 8
};

// Maximum lengths of the texts above.
inline constexpr size_t kResultTimeLength = 8;
inline constexpr size_t kResultStatusLength = 20;
inline constexpr size_t kResultCompanyLength = 20;
inline constexpr size_t kResultSubjectLength = 30;
inline constexpr size_t kResultRecipientLength = 32;
inline constexpr size_t kResultFaxNumberLength = 47;
inline constexpr size_t kResultRemoteIdLength = 30;
inline constexpr size_t kResultNameLength = 12;
inline constexpr size_t kResultOwnerLength = 20;
inline constexpr size_t kResultEntryIdLength = 8;

// One received fax as the device side hands it to inbound routing.
struct ReceivedFax {
  std::string date;            // 8, dd/mm/yy
  std::string time;            // 8, hh:mm:ss
  int16_t spare = 0;
  int16_t connect_seconds = 0;
  int16_t connect_minutes = 0;
  int16_t connect_hours = 0;
  int32_t pages = 0;
  int16_t error_count = 0;
  std::string remote_id;       // 21
  int16_t file_type = 0;
  std::string path;            // 80, full path of the received file
  int16_t board_status = 0;
  int16_t transfer_type = 0;
  std::string subaddress;      // 21, the routing code found in the received number data
  int16_t routing_number = 0;  // the line the fax arrived on; 0 for none

  // How the device side finds the fax again once it is filed (in memory
  // only): the CAS entry's handle, or the board's first page file.
  int16_t device_handle = 0;
  std::string device_path;
  // True when the fax was taken into "FaxIn\" before (by a server that
  // stopped, or a filing that failed): parts of its filing may be done.
  bool recovered = false;
};

}  // namespace server
