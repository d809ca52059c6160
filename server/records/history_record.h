// HistoryRecord: the 215-byte record of Folders\history.dat, one fax handed
// to the device, finished or received, written when the line keeps history.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "server/device_result.h"
#include "server/records/create_spec.h"
#include "server/records/event_record.h"
#include "platform/fields/record_layout.h"

namespace records {

inline constexpr uint32_t kHistoryRecordLength = 215;

inline constexpr Field kHistDate{"date", 0, 4, kDate};
inline constexpr Field kHistTime{"time", 4, 9, kText};
inline constexpr Field kHistStatus{"status", 13, 21, kText};
inline constexpr Field kHistFaxNumber{"fax_number", 34, 48, kText};
inline constexpr Field kHistDuration{"duration", 82, 2, kInt16};
inline constexpr Field kHistOwner{"owner", 84, 21, kText};
inline constexpr Field kHistRecipient{"recipient", 105, 33, kText};
inline constexpr Field kHistSenderName{"sender_name", 138, 33, kText};
inline constexpr Field kHistCompany{"company", 171, 33, kText};
inline constexpr Field kHistPages{"pages", 204, 2, kInt16};
inline constexpr Field kHistDocument{"document", 206, 8, kFixedText};  // not terminated
inline constexpr Field kHistReserved214{"reserved_214", 214, 1, kUInt8};

inline constexpr Field kHistoryRecordFields[] = {
    kHistDate,      kHistTime,      kHistStatus,     kHistFaxNumber,
    kHistDuration,  kHistOwner,     kHistRecipient,  kHistSenderName,
    kHistCompany,   kHistPages,     kHistDocument,   kHistReserved214,
};

// history.dat (and m_receiv.dat, with its own record length): page 2048;
// key 0 date (position 1, 4, date, flags 0x112) + time (5, 9,
// zero-terminated, flags 0x102), unique, modifiable.
FileSpec HistoryFileSpec();

// The record of one history line: the result's status, fax number,
// duration and pages, the event's owner, recipient, sender name, company
// and the first eight characters of its document, stamped with written.
std::vector<uint8_t> EncodeHistory(const server::DeviceResult& result, const EventForm& event,
                                   const dos::DateTime& written);

}  // namespace records
