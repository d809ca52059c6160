// The CAS task control file as the fax server writes it and reads it back,
// the status area of function 10h and the external data block of function
// 0Eh, as field tables.
//
// A control file is a 383-byte header, then (for a CAS form cover only) the
// cover text block, then one 128-byte file record per file to send. Bytes
// 68 to 106 of the header are the application part: the event's key 0 and
// entry id, which the server reads back from the driver's log queue to find
// the line and the event again. Fields no table names are zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fields/record_layout.h"

namespace server::cas_file {

using records::Field;

inline constexpr size_t kHeaderSize = 383;
inline constexpr size_t kFileRecordSize = 128;
inline constexpr size_t kStatusAreaSize = 511;
inline constexpr size_t kExternalDataSize = 256;

namespace header {
inline constexpr Field kEventType{"event_type", 0, 1, records::kUInt8};  // 0 send, 1 receive
inline constexpr Field kTransferType{"transfer_type", 1, 1, records::kUInt8};
inline constexpr Field kEventStatus{"event_status", 2, 2, records::kInt16};
inline constexpr Field kTime{"time", 4, 2, records::kUInt16};  // DOS packed time
inline constexpr Field kDate{"date", 6, 2, records::kUInt16};  // DOS packed date
inline constexpr Field kFileCount{"file_count", 8, 2, records::kUInt16};
inline constexpr Field kFirstFileOffset{"first_file_offset", 10, 2, records::kUInt16};
inline constexpr Field kDialString{"dial_string", 12, 47, records::kText};
// The application part.
inline constexpr Field kQueueOrder{"queue_order", 68, 2, records::kInt16};
inline constexpr Field kDateText{"date_text", 71, 8, records::kFixedText};
inline constexpr Field kTimeText{"time_text", 80, 8, records::kFixedText};
inline constexpr Field kOwner{"owner", 89, 9, records::kText};
inline constexpr Field kEntryId{"entry_id", 98, 9, records::kText};
// Filled by the driver.
inline constexpr Field kConnectSeconds{"connect_seconds", 124, 1, records::kUInt8};
inline constexpr Field kConnectMinutes{"connect_minutes", 125, 1, records::kUInt8};
inline constexpr Field kConnectHours{"connect_hours", 126, 1, records::kUInt8};
inline constexpr Field kPages{"pages", 127, 4, records::kInt32};
inline constexpr Field kPagesSent{"pages_sent", 131, 1, records::kUInt8};
inline constexpr Field kErrorCount{"error_count", 138, 2, records::kInt16};
inline constexpr Field kRemoteId{"remote_id", 218, 21, records::kText};
// Written by the server again.
inline constexpr Field kRecipient{"recipient", 239, 32, records::kFixedText};
inline constexpr Field kSenderName{"sender_name", 271, 32, records::kFixedText};
inline constexpr Field kLogoPath{"logo_path", 303, 80, records::kText};

inline constexpr Field kFields[] = {
    kEventType,  kTransferType,   kEventStatus,    kTime,          kDate,      kFileCount,
    kFirstFileOffset, kDialString, kQueueOrder,    kDateText,      kTimeText,  kOwner,
    kEntryId,    kConnectSeconds, kConnectMinutes, kConnectHours,  kPages,     kPagesSent,
    kErrorCount, kRemoteId,       kRecipient,      kSenderName,    kLogoPath,
};
}  // namespace header

namespace file_record {
inline constexpr Field kFileType{"file_type", 0, 1, records::kUInt8};  // 0 text, 1 PCX, 2 DCX
inline constexpr Field kFileStatus{"file_status", 2, 1, records::kUInt8};  // 2 or more: moved (function 14h)
inline constexpr Field kPath{"path", 15, 80, records::kText};
inline constexpr Field kPageLength{"page_length", 96, 1, records::kUInt8};  // 255: pages end at form feeds

inline constexpr Field kFields[] = {kFileType, kFileStatus, kPath, kPageLength};

inline constexpr uint8_t kText = 0, kPcx = 1, kDcx = 2;
inline constexpr uint8_t kMoved = 2;
}  // namespace file_record

// Function 10h fills the header of the line's current event and then the
// file record of the file being sent. Besides the header's event type and
// status the server reads the page counters in full and, of the record, the
// bytes already sent and the file's size.
namespace status_area {
inline constexpr Field kPagesTotal{"pages_total", 127, 4, records::kUInt32};
inline constexpr Field kPagesDone{"pages_done", 131, 4, records::kUInt32};
inline constexpr Field kBytesSent{"bytes_sent", kHeaderSize + 3, 4, records::kUInt32};
inline constexpr Field kFileSize{"file_size", kHeaderSize + 7, 4, records::kUInt32};
}  // namespace status_area

// The two texts of the external data block the server takes, each
// zero-terminated.
namespace external_data {
inline constexpr Field kCasDirectory{"cas_directory", 2, 126, records::kText};
inline constexpr Field kSenderName{"sender_name", 128, 128, records::kText};

inline constexpr Field kFields[] = {kCasDirectory, kSenderName};
}  // namespace external_data

}  // namespace server::cas_file
