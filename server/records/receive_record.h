// ReceiveRecord: the 136-byte record of FaxIn\m_receiv.dat, one received
// fax that no routing rule claimed (shown with the status "Received").
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "server/device_result.h"
#include "server/records/create_spec.h"
#include "platform/fields/record_layout.h"

namespace records {

inline constexpr uint32_t kReceiveRecordLength = 136;

inline constexpr Field kRecvDate{"date", 0, 4, kDate};
inline constexpr Field kRecvTime{"time", 4, 9, kText};
inline constexpr Field kRecvReserved13{"reserved_13", 13, 2, kInt16};
inline constexpr Field kRecvConnectSeconds{"connect_seconds", 15, 2, kInt16};
inline constexpr Field kRecvConnectMinutes{"connect_minutes", 17, 2, kInt16};
inline constexpr Field kRecvConnectHours{"connect_hours", 19, 2, kInt16};
inline constexpr Field kRecvPages{"pages", 21, 4, kInt32};
inline constexpr Field kRecvErrorCount{"error_count", 25, 2, kInt16};
inline constexpr Field kRecvRemoteId{"remote_id", 27, 22, kText};
inline constexpr Field kRecvFileType{"file_type", 49, 2, kInt16};
inline constexpr Field kRecvPath{"path", 51, 81, kText};
inline constexpr Field kRecvBoardStatus{"board_status", 132, 2, kInt16};
inline constexpr Field kRecvTransferType{"transfer_type", 134, 2, kInt16};

inline constexpr Field kReceiveRecordFields[] = {
    kRecvDate,        kRecvTime,       kRecvReserved13,  kRecvConnectSeconds,
    kRecvConnectMinutes, kRecvConnectHours, kRecvPages,  kRecvErrorCount,
    kRecvRemoteId,    kRecvFileType,   kRecvPath,        kRecvBoardStatus,
    kRecvTransferType,
};

// m_receiv.dat: record 136, page 2048, key 0 as history.dat's.
FileSpec ReceiveFileSpec();

// The record of a received fax, stamped with the moment of the insert.
std::vector<uint8_t> EncodeReceive(const server::ReceivedFax& received,
                                   const dos::DateTime& inserted);

}  // namespace records
