#include "server/master_counter.h"

#include <array>
#include <cstdio>

#include "platform/dos/dos_file.h"
#include "platform/fields/record_layout.h"

namespace server {
namespace {

constexpr uint32_t kLargestCount = 9999;

// The names a received fax of a number may have: page 001 as the CAS
// drivers give it (DCX) or as the board gives it (TIFF), and the board's
// hand-over note of the number.
constexpr const char* kReceivedEndings[] = {"001.DCX", "001.TIF", "000.BRD"};

uint16_t Fail(dos::Handle handle, CounterStep at, uint16_t result, CounterStep& step) {
  dos::Close(handle);
  step = at;
  return result;
}

}  // namespace

std::string MasterCounterFile(std::string_view root, std::string_view id_text) {
  std::string path(root);
  path += id_text;
  path += "Master.nr";
  return path;
}

uint16_t RaiseMasterCount(std::string_view path, uint32_t& count, CounterStep& step, int wait_seconds) {
  step = CounterStep::kNone;
  dos::Handle handle = 0;
  bool created = false;
  uint16_t result = OpenCounterFile(path, true, handle, created, wait_seconds);
  if (result != dos::kOk) {
    step = CounterStep::kOpen;
    return result;
  }
  std::array<uint8_t, 4> bytes{};
  uint32_t stored = 0;
  if (!created) {
    uint16_t read = 0;
    result = dos::Read(handle, bytes.data(), 4, read);
    if (result == dos::kOk && read < 4) result = dos::kReadPastEnd;
    if (result != dos::kOk) return Fail(handle, CounterStep::kRead, result, step);
    stored = records::Le32(bytes, 0);
  }
  uint32_t next = stored + 1;
  if (stored >= kLargestCount) next = 0;
  uint32_t position = 0;
  result = dos::Seek(handle, 0, dos::kSeekSet, position);
  if (result != dos::kOk) return Fail(handle, CounterStep::kSeek, result, step);
  records::PutLe32(bytes, 0, next);
  uint16_t written = 0;
  result = dos::Write(handle, bytes.data(), 4, written);
  if (result == dos::kOk && written < 4) result = dos::kDiskWriteError;
  if (result != dos::kOk) return Fail(handle, CounterStep::kWrite, result, step);
  result = dos::Close(handle);
  if (result != dos::kOk) {
    step = CounterStep::kClose;
    return result;
  }
  count = next;
  return dos::kOk;
}

std::string NextReceiveNumber(std::string_view root, std::string_view id_text) {
  std::string path = MasterCounterFile(root, id_text);
  uint32_t count = 0;
  CounterStep step = CounterStep::kNone;
  uint16_t result = RaiseMasterCount(path, count, step);
  if (step == CounterStep::kSeek)
    FatalLine("Error#" + std::to_string(result) + "Seek " + path + "\nFatal Error in Name.$NR file " +
                  std::to_string(result),
              1);
  CounterError(result);
  char text[8];
  std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(count));
  return text;
}

std::string NextFreeReceiveNumber(std::string_view root, std::string_view id_text, char letter) {
  const std::string fax_in = std::string(root) + "FaxIn\\";
  const std::string docs = std::string(root) + "Docs\\";
  for (uint32_t tries = 0; tries <= kLargestCount; ++tries) {
    const std::string number = NextReceiveNumber(root, id_text);
    bool used = false;
    for (const std::string& directory : {fax_in, docs})
      for (const char first : {letter, 'T'})
        for (const char* ending : kReceivedEndings)
          used = used || dos::Exists(directory + std::string(1, first) + number + ending);
    if (!used) return number;
  }
  return std::string();
}

}  // namespace server
