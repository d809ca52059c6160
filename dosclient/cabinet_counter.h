// The CabinetCounterFile Cabinets\<user_id>.$NR: one 1032-byte record of
// 258 slots of two 16-bit little-endian words. Slots 0-255 are the folder
// slots of the user's cabinet (in_use, and the number of faxes filed into
// the folder); the counter word of slot 256 (byte 1026) is the last
// document number given out.
//
// Each operation is one exclusive read-modify-write of the whole record
// (server/counter_error.h: mode 92h, retried for a bounded wait), so the DOS
// clients of every workstation, the fax servers and the printer driver
// never hand out a number or a slot twice.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/counter_error.h"
#include "server/master_counter.h"
#include "platform/fields/record_layout.h"

namespace dosclient {

inline constexpr uint32_t kCabinetCounterSize = 1032;
inline constexpr int kCabinetSlots = 258;
inline constexpr int kFolderSlots = 256;   // 0-255: a FolderId holds two hexadecimal digits
inline constexpr int kDocumentSlot = 256;  // its counter word is the document number

// The two words of slot k: in_use at 4k, counter at 4k + 2.
constexpr records::Field InUseField(int slot) {
  return {"in_use", static_cast<uint32_t>(4 * slot), 2, records::kUInt16};
}
constexpr records::Field CounterField(int slot) {
  return {"counter", static_cast<uint32_t>(4 * slot + 2), 2, records::kUInt16};
}
inline constexpr records::Field kDocumentNumber = CounterField(kDocumentSlot);  // byte 1026

struct CabinetSlot {
  uint16_t in_use = 0;   // 1: taken by a folder
  uint16_t counter = 0;  // faxes filed into the folder
  bool operator==(const CabinetSlot&) const = default;
};

struct CabinetCounterFile {
  std::array<CabinetSlot, kCabinetSlots> slots{};
  bool operator==(const CabinetCounterFile&) const = default;
};

std::vector<uint8_t> EncodeCabinetCounter(const CabinetCounterFile& file);
CabinetCounterFile DecodeCabinetCounter(records::ConstBytes record);

// root (ending in "\") + "Cabinets\" + user_id + ".$NR".
std::string CabinetCounterPath(std::string_view root, std::string_view user_id);

// One exclusive read-modify-write of the file at path. change edits the
// record and answers whether it is to be written back. create_missing makes
// a missing file as one zero record first (an exclusive create: two programs
// that both find it missing never wipe each other's slots). Answers 0, or
// the I/O result of the failing step (kFileNotFound at the open when the
// file is missing and not made, kReadPastEnd for a short file,
// kDiskWriteError for a short write); then nothing was written, and no
// number or slot may be handed out.
uint16_t UpdateCabinetCounter(std::string_view path, bool create_missing,
                              const std::function<bool(CabinetCounterFile&)>& change,
                              server::CounterStep& step,
                              int wait_seconds = server::CounterWaitSeconds());

// The operations of the client on the signed-in user's file. A missing
// file (except for AllocateFolderSlot, which makes it) ends the client with
// "Fatal Error Opening " + path; any other failure with
// "Fatal Error in Name.$NR file:=>" + the I/O error; exit code 1 both.

// The lowest free folder slot (both words 0), now taken (1, 0); nullopt
// when all 256 are taken.
std::optional<int> AllocateFolderSlot(std::string_view root, std::string_view user_id);
// The slot's counter before it is raised by one, as three hexadecimal digits.
std::string TakeFilingNumber(std::string_view root, std::string_view user_id, int slot);
// Sets both words of the slot to 0; a slot outside 0-255 is left alone.
void FreeFolderSlot(std::string_view root, std::string_view user_id, int slot);

// Whose fatal lines a failing NextDocumentNumber prints: the client's, or
// the fax server's ("Fatal Error in Name.$NR file " + result).
enum class CounterReporter : uint8_t { kClient, kServer };

// The next document number (the word at byte 1026 plus one, modulo 65536)
// as four hexadecimal digits.
std::string NextDocumentNumber(std::string_view root, std::string_view user_id,
                               CounterReporter reporter = CounterReporter::kClient);

}  // namespace dosclient
