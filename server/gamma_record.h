// BoardJobRecord: the 516-byte request and reply record exchanged with the
// Gamma Fax board's queue tool, as a field table. Integers little-endian,
// texts zero-terminated unless said otherwise; bytes the table does not name
// keep what the tool put there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/fields/record_layout.h"

namespace server::gamma_record {

using records::Field;

inline constexpr size_t kSize = 516;
using Record = std::array<uint8_t, kSize>;

inline constexpr Field kDate{"date", 16, 8, records::kFixedText};
inline constexpr Field kReceiveText{"receive_text", 16, 32, records::kText};  // "D=" sub-address in replies
inline constexpr Field kTime{"time", 24, 8, records::kFixedText};
inline constexpr Field kOwner{"owner", 32, 8, records::kFixedText};
inline constexpr Field kEntryId{"entry_id", 40, 8, records::kFixedText};
inline constexpr Field kZero48{"zero_48", 48, 2, records::kUInt16};
inline constexpr Field kOne58{"one_58", 58, 2, records::kUInt16};
inline constexpr Field kZero74{"zero_74", 74, 2, records::kUInt16};
inline constexpr Field kZero76{"zero_76", 76, 2, records::kUInt16};
inline constexpr Field kDialText{"dial_text", 78, 22, records::kText};
inline constexpr Field kSpeed{"speed", 100, 2, records::kUInt16};
inline constexpr Field kModemId{"modem_id", 102, 34, records::kText};
inline constexpr Field kTransfer{"transfer", 136, 2, records::kUInt16};  // 0 a fax, 1 a file transfer
inline constexpr Field kDestination{"destination", 196, 21, records::kText};
inline constexpr Field kThree222{"three_222", 222, 2, records::kUInt16};
inline constexpr Field kDetect{"detect", 226, 2, records::kUInt16};
inline constexpr Field kSendList{"send_list", 228, 66, records::kText};
inline constexpr Field kOne294{"one_294", 294, 2, records::kUInt16};
inline constexpr Field kReceivedPath{"received_path", 362, 72, records::kText};
inline constexpr Field kZero434{"zero_434", 434, 2, records::kUInt16};
inline constexpr Field kRemoteId{"remote_id", 442, 58, records::kText};
inline constexpr Field kPagesSent{"pages_sent", 500, 2, records::kUInt16};
inline constexpr Field kPagesReceived{"pages_received", 502, 2, records::kUInt16};
inline constexpr Field kConnectSeconds{"connect_seconds", 504, 2, records::kUInt16};
inline constexpr Field kStatus{"status", 514, 2, records::kUInt16};

}  // namespace server::gamma_record
