// EventRecord: the 504-byte record of INI\event.dat, the fax queue that the
// server, the DOS client and the Windows client share, with its keys, the
// file description the server makes the file with, the status words, and the
// in-memory forms EventForm and EventKey.
//
// Key 0 (queue_order, date, send_time, owner) is the sending order: lowest
// queue_order first, then the oldest moment, then the owner. Key 1
// (document) finds every event that shares a body.
//
// Stored years are full years. A two-digit year text yy stands for 19yy when
// yy >= 80 and 20yy otherwise (dos::FullYear); the date text of a form holds
// the last two digits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "server/records/create_spec.h"
#include "platform/fields/record_layout.h"

namespace records {

inline constexpr uint32_t kEventRecordLength = 504;
inline constexpr uint32_t kEventKeyLength = 36;  // key 0: 2 + 4 + 9 + 21
inline constexpr int kEventAttachments = 5;

inline constexpr Field kEventQueueOrder{"queue_order", 0, 2, kInt16};
inline constexpr Field kEventDate{"date", 2, 4, kDate};  // day 2, month 3, year 4-5
inline constexpr Field kEventSendTime{"send_time", 6, 9, kText};
inline constexpr Field kEventOwner{"owner", 15, 21, kText};
inline constexpr Field kEventKind{"kind", 36, 2, kInt16};
inline constexpr Field kEventUserNumber{"user_number", 38, 2, kInt16};
inline constexpr Field kEventFaxNumber{"fax_number", 40, 48, kText};
inline constexpr Field kEventSecondNumber{"second_number", 88, 48, kText};
inline constexpr Field kEventSubject{"subject", 136, 31, kText};
inline constexpr Field kEventTransferType{"transfer_type", 167, 2, kInt16};
inline constexpr Field kEventCoverUsed{"cover_used", 169, 2, kInt16};
inline constexpr Field kEventTextBody{"text_body", 171, 2, kInt16};
inline constexpr Field kEventDocument{"document", 173, 13, kText};
inline constexpr Field kEventGroupName{"group_name", 186, 21, kText};
inline constexpr Field kEventAttachmentCount{"attachment_count", 207, 2, kInt16};
inline constexpr Field kEventAttachment[kEventAttachments] = {
    {"attachment_1", 209, 13, kText}, {"attachment_2", 222, 13, kText},
    {"attachment_3", 235, 13, kText}, {"attachment_4", 248, 13, kText},
    {"attachment_5", 261, 13, kText},
};
inline constexpr Field kEventHardCopy{"hard_copy", 274, 2, kInt16};
inline constexpr Field kEventStatus{"status", 276, 21, kText};
inline constexpr Field kEventRecipient{"recipient", 297, 33, kText};
inline constexpr Field kEventSenderName{"sender_name", 330, 33, kText};
inline constexpr Field kEventFolderName{"folder_name", 363, 26, kText};
inline constexpr Field kEventFolderId{"folder_id", 389, 13, kText};
inline constexpr Field kEventReserved402{"reserved_402", 402, 2, kInt16};
inline constexpr Field kEventCoverPage{"cover_page", 404, 13, kText};
inline constexpr Field kEventRetryCount{"retry_count", 417, 1, kUInt8};
inline constexpr Field kEventSavedOrder{"saved_order", 418, 1, kUInt8};
inline constexpr Field kEventSlaveNumber{"slave_number", 419, 2, kInt16};
inline constexpr Field kEventApiJob{"api_job", 421, 2, kInt16};
inline constexpr Field kEventReserved423{"reserved_423", 423, 33, kText};
inline constexpr Field kEventEntryId{"entry_id", 456, 9, kText};
inline constexpr Field kEventState{"state", 465, 2, kInt16};
inline constexpr Field kEventReady{"ready", 467, 2, kInt16};
inline constexpr Field kEventCompany{"company", 469, 33, kText};
inline constexpr Field kEventMailJob{"mail_job", 502, 2, kInt16};

inline constexpr Field kEventRecordFields[] = {
    kEventQueueOrder,    kEventDate,         kEventSendTime,    kEventOwner,
    kEventKind,          kEventUserNumber,   kEventFaxNumber,   kEventSecondNumber,
    kEventSubject,       kEventTransferType, kEventCoverUsed,   kEventTextBody,
    kEventDocument,      kEventGroupName,    kEventAttachmentCount,
    kEventAttachment[0], kEventAttachment[1], kEventAttachment[2], kEventAttachment[3],
    kEventAttachment[4], kEventHardCopy,     kEventStatus,      kEventRecipient,
    kEventSenderName,    kEventFolderName,   kEventFolderId,    kEventReserved402,
    kEventCoverPage,     kEventRetryCount,   kEventSavedOrder,  kEventSlaveNumber,
    kEventApiJob,        kEventReserved423,  kEventEntryId,     kEventState,
    kEventReady,         kEventCompany,      kEventMailJob,
};

// The event.dat file description: record 504, page 2048; key 0 unique and modifiable:
// queue_order (position 1, 2, integer), date (3, 4, date), send_time (7, 9,
// zero-terminated), owner (16, 21, zero-terminated); key 1 duplicates and
// modifiable: document (174, 13, zero-terminated).
FileSpec EventFileSpec();
// The same as the 96 bytes handed to create (operation 14).
std::vector<uint8_t> EventCreateSpec();

// The server's status words, in the order of its table.
enum StatusIndex : int {
  kStatusSending = 0,
  kStatusAccepted = 1,
  kStatusRetry = 2,
  kStatusHold = 3,
  kStatusError = 4,
  kStatusWaiting = 5,
  kStatusComplete = 6,
  kStatusReceived = 7,
  kStatusAborted = 8,
  kStatusUserNotRegistrated = 9,
  kStatusNumberToLong = 10,
  kStatusConnect = 11,
  kStatusConverted = 12,
  kStatusConvert = 13,
  kStatusConverting = 14,
  kStatusReady = 15,
};
inline constexpr std::array<std::string_view, 16> StatusWords = {
    "Sending",  "Accepted", "Retry",    "Hold",    "Error",
    "Waiting",  "Complete", "Received", "Aborted", "User not registrated",
    "Number to long", "Connect", "Converted", "Convert", "Converting",
    "Ready",
};
// The DOS client's word for a priority event (it pads its words with blanks
// to 10 characters; the server compares words exactly).
inline constexpr std::string_view kPriorityWord = "Priority";
// The device result text at hand-over; never an event status.
inline constexpr std::string_view kToFaxcardText = "TO FAXCARD";

// An event in memory. Texts hold at most the lengths noted; longer texts are
// cut when stored.
struct EventForm {
  int16_t queue_order = 0;
  std::string date;           // 8: dd/mm/yy
  std::string time;           // 8: hh:mm, or hh:mm:cc / hh:mm:ss as stored
  int16_t kind = 0;
  std::string owner;          // 20
  int16_t user_number = 0;
  std::string fax_number;     // 47
  std::string second_number;  // 47
  std::string subject;        // 30
  int16_t transfer_type = 0;
  int16_t cover_used = 0;
  int16_t text_body = 0;
  std::string document;       // 12
  std::string group_name;     // 20
  int16_t attachment_count = 0;
  std::array<std::string, kEventAttachments> attachments;  // 12 each
  int16_t hard_copy = 0;
  std::string status;         // 20
  std::string recipient;      // 32
  std::string sender_name;    // 32
  std::string folder_name;    // 25
  std::string folder_id;      // 12
  int16_t reserved_402 = 0;
  std::string cover_page;     // 12
  uint8_t retry_count = 0;
  uint8_t saved_order = 0;
  int16_t slave_number = 0;
  int16_t api_job = 0;
  std::string reserved_423;   // 32
  std::string entry_id;       // 8
  int16_t state = 0;
  int16_t ready = 0;
  std::string company;        // 32
  int16_t mail_job = 0;
  bool operator==(const EventForm&) const = default;
};

// Names one event of event.dat by key 0.
struct EventKey {
  int16_t queue_order = 0;
  std::string date;   // dd/mm/yy
  std::string time;   // the stored time text
  std::string owner;
  bool operator==(const EventKey&) const = default;
};

EventKey KeyOf(const EventForm& form);

// Day, month and full year of a date text dd/mm/yy: characters 1-2, 4-5 and
// 7-8 (the last two digits of a longer year); a part that is not a number
// reads 0.
Date EventDateOf(std::string_view date_text);
// dd/mm/yy of a stored date: two digits each, the year's last two.
std::string EventDateText(const Date& date);

// hh:mm:ss of a moment, the time text of records stamped by the server.
std::string TimeOfDayText(const dos::DateTime& moment);

// The 36 bytes of key 0 for an EventKey, as get equal expects them.
std::array<uint8_t, kEventKeyLength> EventKeyBytes(const EventKey& key);

}  // namespace records
