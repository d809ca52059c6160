// What a capture that has not been sent yet leaves in "FAXOUT\", kept in
// the resident data so that whoever finds the copy (its unload, the end of
// its session, the clean-up of a session whose host was killed) can remove
// it: a body without a job file is nobody's once the copy is gone.
//
// In the resident data segment:
//   1410h  16-bit  capture in progress (a body exists for the capture)
//   1412h  8-bit   1 while the job file is being put into place (the
//                  renamed job belongs to the server from that moment)
//   1420h  144     the body's DOS path, zero-terminated
#pragma once

#include <cstdint>
#include <string>

#include "platform/resident/machine.h"

namespace popsend::capture_state {

inline constexpr uint16_t kInProgress = 0x1410;
inline constexpr uint16_t kJobState = 0x1412;
inline constexpr uint16_t kBodyPath = 0x1420;
inline constexpr uint16_t kBodyPathBytes = 144;

// Marks a capture in progress with its body (data: the copy's data segment).
void Begin(resident::Machine& m, uint16_t data, const std::string& body_path);
// The capture is over: its body was sent or removed.
void End(resident::Machine& m, uint16_t data);
void SetJobState(resident::Machine& m, uint16_t data, uint8_t state);

// Removes the body (and a half-written job file beside it) of a capture of
// the copy whose data segment is data that was never handed to the server,
// through the DOS layer of the calling process. A job file already in place
// keeps its body. Answers true when something was removed.
bool DropUnsent(resident::Machine& m, uint16_t data);

// The code segment of a loaded HOTSEND copy at segment, by its resident
// header: "RT", "KXII" and the hot-key segment 8 below it.
bool IsCopyAt(const resident::Machine& m, uint16_t segment);
// The first copy found in the whole image (0 when none).
uint16_t FindCopy(const resident::Machine& m);

}  // namespace popsend::capture_state
