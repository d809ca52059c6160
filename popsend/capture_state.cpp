#include "popsend/capture_state.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/dos_file.h"
#include "popsend/kernel.h"

namespace popsend::capture_state {

void Begin(resident::Machine& m, uint16_t data, const std::string& body_path) {
  std::memset(m.At(data, kBodyPath), 0, kBodyPathBytes);
  std::memcpy(m.At(data, kBodyPath), body_path.data(), std::min<size_t>(body_path.size(), kBodyPathBytes - 1));
  m.Poke8(data, kJobState, 0);
  m.Poke16(data, kInProgress, 1);
}

void End(resident::Machine& m, uint16_t data) {
  m.Poke16(data, kInProgress, 0);
  m.Poke8(data, kJobState, 0);
}

void SetJobState(resident::Machine& m, uint16_t data, uint8_t state) { m.Poke8(data, kJobState, state); }

bool DropUnsent(resident::Machine& m, uint16_t data) {
  if (m.Peek16(data, kInProgress) == 0) return false;
  std::string body;
  for (uint16_t i = 0; i < kBodyPathBytes - 1; ++i) {
    const uint8_t c = m.Peek8(data, static_cast<uint16_t>(kBodyPath + i));
    if (c == 0) break;
    body.push_back(static_cast<char>(c));
  }
  const uint8_t job_state = m.Peek8(data, kJobState);
  End(m, data);
  if (body.empty()) return false;
  const std::string temporary = body + ".$$$";
  const bool half_job = dos::Exists(temporary);
  // Once the job file was being renamed and the half-written one is gone,
  // the rename happened: the job (and the body with it) is the server's.
  if (job_state == 1 && !half_job) return false;
  bool removed = false;
  if (half_job) removed = dos::Delete(temporary) == dos::kOk;
  if (dos::Exists(body + ".CTL")) return removed;
  return dos::Delete(body) == dos::kOk || removed;
}

bool IsCopyAt(const resident::Machine& m, uint16_t segment) {
  if (m.Peek8(segment, 0) != 'R' || m.Peek8(segment, 1) != 'T') return false;
  if (m.Peek8(segment, 2) != 'K' || m.Peek8(segment, 3) != 'X' || m.Peek8(segment, 4) != 'I' ||
      m.Peek8(segment, 5) != 'I')
    return false;
  return static_cast<uint16_t>(m.Peek16(segment, header::kHotKeySegment.offset) + 8) == segment;
}

uint16_t FindCopy(const resident::Machine& m) {
  for (uint32_t seg = 0x201; seg <= 0xEFDF; ++seg)
    if (IsCopyAt(m, static_cast<uint16_t>(seg))) return static_cast<uint16_t>(seg);
  return 0;
}

}  // namespace popsend::capture_state
