// The CAS data layouts: task control files, file transfer records, the
// external data block and the status area, as field tables.
//
// Control file: a 383-byte header, then (for a cover page) the cover text
// up to the first file transfer record, then one 128-byte record per file.
// The status area of function 10h is the header of the current event
// followed by the record of the file being sent (511 bytes in all).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fields/record_layout.h"

namespace cas {

using records::Field;

constexpr size_t kHeaderSize = 383;
constexpr size_t kFileRecordSize = 128;
constexpr size_t kStatusAreaSize = kHeaderSize + kFileRecordSize;
constexpr size_t kExternalDataSize = 256;
constexpr size_t kMaxFileRecords = 32766;

// Control file header.
namespace header {
constexpr Field kEventType{"event_type", 0, 1, records::kUInt8};  // 0 send, 1 receive
constexpr Field kTransferType{"transfer_type", 1, 1, records::kUInt8};  // 0 200x200, 1 200x100, 2 file transfer
constexpr Field kEventStatus{"event_status", 2, 2, records::kInt16};  // 0 done ... 5 aborted, < 0 error
constexpr Field kEventTime{"event_time", 4, 2, records::kUInt16};  // DOS packed time
constexpr Field kEventDate{"event_date", 6, 2, records::kUInt16};  // DOS packed date
constexpr Field kFileCount{"file_count", 8, 2, records::kUInt16};
constexpr Field kFirstFileOffset{"first_file_offset", 10, 2, records::kUInt16};
constexpr Field kPhoneNumber{"phone_number", 12, 47, records::kText};
constexpr Field kApplicationTag{"application_tag", 59, 64, records::kBytes};
constexpr Field kConnectSeconds{"connect_seconds", 124, 1, records::kUInt8};
constexpr Field kConnectMinutes{"connect_minutes", 125, 1, records::kUInt8};
constexpr Field kConnectHours{"connect_hours", 126, 1, records::kUInt8};
constexpr Field kTotalPages{"total_pages", 127, 4, records::kUInt32};
constexpr Field kPagesSent{"pages_sent", 131, 4, records::kUInt32};
constexpr Field kFilesSent{"files_sent", 135, 2, records::kUInt16};
constexpr Field kCoverFlag{"cover_flag", 137, 1, records::kUInt8};
constexpr Field kErrorCount{"error_count", 138, 2, records::kUInt16};
constexpr Field kDeleteFlag{"delete_flag", 140, 1, records::kUInt8};
constexpr Field kRemoteId{"remote_id", 218, 21, records::kText};
constexpr Field kDestinationName{"destination_name", 239, 32, records::kFixedText};
constexpr Field kSenderName{"sender_name", 271, 32, records::kFixedText};
constexpr Field kLogoPath{"logo_path", 303, 80, records::kText};

constexpr Field kFields[] = {kEventType,     kTransferType,  kEventStatus,   kEventTime,   kEventDate,
                             kFileCount,     kFirstFileOffset, kPhoneNumber, kApplicationTag,
                             kConnectSeconds, kConnectMinutes, kConnectHours, kTotalPages,  kPagesSent,
                             kFilesSent,     kCoverFlag,     kErrorCount,    kDeleteFlag,  kRemoteId,
                             kDestinationName, kSenderName,  kLogoPath};
}  // namespace header

// File transfer record.
namespace file_record {
constexpr Field kFileType{"file_type", 0, 1, records::kUInt8};  // 0 text, 1 PCX, 2 DCX
constexpr Field kTextSize{"text_size", 1, 1, records::kUInt8};  // 0 80 x 66
constexpr Field kFileStatus{"file_status", 2, 1, records::kUInt8};  // 0 untouched 1 opened 2 moved 3 deleted
constexpr Field kBytesSent{"bytes_sent", 3, 4, records::kUInt32};
constexpr Field kFileSize{"file_size", 7, 4, records::kUInt32};
constexpr Field kPagesSent{"pages_sent", 11, 2, records::kUInt16};
constexpr Field kPageCount{"page_count", 13, 2, records::kUInt16};
constexpr Field kPath{"path", 15, 80, records::kText};
constexpr Field kPageLengthEighths{"page_length_eighths", 95, 1, records::kUInt8};
constexpr Field kPageLength{"page_length", 96, 1, records::kUInt8};  // 0 11 inches, 255 form feeds

constexpr Field kFields[] = {kFileType, kTextSize, kFileStatus, kBytesSent, kFileSize,
                             kPagesSent, kPageCount, kPath, kPageLengthEighths, kPageLength};

constexpr uint8_t kUntouched = 0, kOpened = 1, kMoved = 2, kDeleted = 3;
}  // namespace file_record

// External data block (function 0Eh). The fax server takes its sender name
// from offset 128, the identification field of the block, whose text runs
// on into the reserved bytes after it; the block also carries the sender
// name where the block keeps the default sender.
namespace external_data {
constexpr Field kMajorVersion{"major_version", 0, 1, records::kUInt8};
constexpr Field kMinorVersion{"minor_version", 1, 1, records::kUInt8};
constexpr Field kCasDirectory{"cas_directory", 2, 68, records::kText};  // ends in "\"
constexpr Field kPhonebook{"phonebook", 70, 13, records::kText};
constexpr Field kLogoFile{"logo_file", 83, 13, records::kText};
constexpr Field kDefaultSender{"default_sender", 96, 32, records::kText};
constexpr Field kSenderName{"sender_name", 128, 32, records::kText};

constexpr Field kFields[] = {kMajorVersion, kMinorVersion, kCasDirectory, kPhonebook,
                             kLogoFile,     kDefaultSender, kSenderName};
}  // namespace external_data

// Status area (function 10h): the header, then the current file's record.
constexpr size_t kStatusFileRecord = kHeaderSize;

// Queues.
constexpr uint8_t kTaskQueue = 0, kReceiveQueue = 1, kLogQueue = 2;

}  // namespace cas
