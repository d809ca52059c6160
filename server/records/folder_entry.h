// FolderEntryRecord: the 317-byte record of a folder file
// Folders\<folder id>.DAT, one filed fax. The DOS client creates a folder
// file with its folder; the server only opens existing ones and inserts.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "server/device_result.h"
#include "server/records/create_spec.h"
#include "platform/fields/record_layout.h"

namespace records {

inline constexpr uint32_t kFolderEntryLength = 317;
inline constexpr int kFolderAttachments = 5;

inline constexpr Field kEntryDate{"date", 0, 4, kDate};
inline constexpr Field kEntryTime{"time", 4, 9, kText};
inline constexpr Field kEntryCompany{"company", 13, 21, kText};  // at most 20 characters
inline constexpr Field kEntrySubject{"subject", 34, 31, kText};
inline constexpr Field kEntryRecipient{"recipient", 65, 33, kText};
inline constexpr Field kEntryFaxNumber{"fax_number", 98, 48, kText};
inline constexpr Field kEntryPages{"pages", 146, 2, kInt16};
inline constexpr Field kEntryRemoteId{"remote_id", 148, 31, kText};
inline constexpr Field kEntryDuration{"duration", 179, 2, kInt16};
inline constexpr Field kEntryHardCopy{"hard_copy", 181, 2, kInt16};
inline constexpr Field kEntryCoverUsed{"cover_used", 183, 2, kInt16};
inline constexpr Field kEntryResultCode{"result_code", 185, 2, kInt16};
inline constexpr Field kEntryReserved187{"reserved_187", 187, 2, kInt16};
inline constexpr Field kEntryAttachmentCount{"attachment_count", 189, 2, kInt16};
inline constexpr Field kEntryAttachment[kFolderAttachments] = {
    {"attachment_1", 191, 13, kText}, {"attachment_2", 204, 13, kText},
    {"attachment_3", 217, 13, kText}, {"attachment_4", 230, 13, kText},
    {"attachment_5", 243, 13, kText},
};
inline constexpr Field kEntryKind{"kind", 256, 2, kInt16};
inline constexpr Field kEntryApiJob{"api_job", 258, 2, kInt16};
inline constexpr Field kEntryDocument{"document", 260, 13, kText};
inline constexpr Field kEntryCoverPage{"cover_page", 273, 13, kText};
inline constexpr Field kEntryOwner{"owner", 286, 20, kFixedText};
inline constexpr Field kEntryEntryId{"entry_id", 306, 9, kText};
inline constexpr Field kEntryReserved315{"reserved_315", 315, 2, kInt16};

inline constexpr Field kFolderEntryFields[] = {
    kEntryDate,          kEntryTime,          kEntryCompany,       kEntrySubject,
    kEntryRecipient,     kEntryFaxNumber,     kEntryPages,         kEntryRemoteId,
    kEntryDuration,      kEntryHardCopy,      kEntryCoverUsed,     kEntryResultCode,
    kEntryReserved187,   kEntryAttachmentCount, kEntryAttachment[0], kEntryAttachment[1],
    kEntryAttachment[2], kEntryAttachment[3], kEntryAttachment[4], kEntryKind,
    kEntryApiJob,        kEntryDocument,      kEntryCoverPage,     kEntryOwner,
    kEntryEntryId,       kEntryReserved315,
};

// A folder file as the DOS client creates it: record 317, page 2048; key 0
// date (position 1, 4, date) + time (5, 9, zero-terminated), unique, not
// modifiable; key 1 entry_id (307, 9, zero-terminated), duplicates,
// modifiable. The server never creates one; tests and tools do.
FileSpec FolderFileSpec();

// The record of a filed fax: the result's fields (after the event's fields
// were filled in, FillResult) in their places, stamped with the filing
// moment; the company keeps its first 20 characters.
std::vector<uint8_t> EncodeFolderEntry(const server::DeviceResult& result,
                                       const dos::DateTime& filed);

}  // namespace records
