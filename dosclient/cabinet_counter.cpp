#include "dosclient/cabinet_counter.h"

#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/hex_text.h"

namespace dosclient {
namespace {

using server::CounterStep;

uint16_t Fail(dos::Handle handle, CounterStep at, uint16_t result, CounterStep& step) {
  dos::Close(handle);
  step = at;
  return result;
}

// Runs one operation and ends the program on a failure, in the manner of
// the program that asked.
void Run(std::string_view root, std::string_view user_id, bool create_missing,
         const std::function<bool(CabinetCounterFile&)>& change,
         CounterReporter reporter = CounterReporter::kClient) {
  const std::string path = CabinetCounterPath(root, user_id);
  // The user id comes from records and environments: a name that is not a
  // plain file name would lead the path elsewhere, and is not opened.
  if (!dos::IsPlainName(std::string(user_id) + ".$NR")) server::FatalLine("Fatal Error Opening " + path, 1);
  CounterStep step = CounterStep::kNone;
  uint16_t result = UpdateCabinetCounter(path, create_missing, change, step);
  if (result == dos::kOk) return;
  if (step == CounterStep::kOpen && (result == dos::kFileNotFound || result == dos::kInvalidName))
    server::FatalLine("Fatal Error Opening " + path, 1);
  if (reporter == CounterReporter::kServer) server::CounterError(result);
  server::FatalLine("Fatal Error in Name.$NR file:=>" + std::to_string(result), 1);
}

}  // namespace

std::vector<uint8_t> EncodeCabinetCounter(const CabinetCounterFile& file) {
  std::vector<uint8_t> record(kCabinetCounterSize, 0);
  for (int k = 0; k < kCabinetSlots; ++k) {
    records::PutInt(record, InUseField(k), file.slots[k].in_use);
    records::PutInt(record, CounterField(k), file.slots[k].counter);
  }
  return record;
}

CabinetCounterFile DecodeCabinetCounter(records::ConstBytes record) {
  CabinetCounterFile file;
  for (int k = 0; k < kCabinetSlots; ++k) {
    file.slots[k].in_use = static_cast<uint16_t>(records::GetInt(record, InUseField(k)));
    file.slots[k].counter = static_cast<uint16_t>(records::GetInt(record, CounterField(k)));
  }
  return file;
}

std::string CabinetCounterPath(std::string_view root, std::string_view user_id) {
  std::string path(root);
  path += "Cabinets\\";
  path += user_id;
  path += ".$NR";
  return path;
}

uint16_t UpdateCabinetCounter(std::string_view path, bool create_missing,
                              const std::function<bool(CabinetCounterFile&)>& change, CounterStep& step,
                              int wait_seconds) {
  step = CounterStep::kOpen;
  const size_t name_start = path.find_last_of("\\/:") + 1;
  if (!dos::IsPlainName(path.substr(name_start))) return dos::kInvalidName;
  dos::Handle handle = 0;
  bool created = false;
  uint16_t result = server::OpenCounterFile(path, create_missing, handle, created, wait_seconds);
  if (result != dos::kOk) return result;

  std::vector<uint8_t> record(kCabinetCounterSize, 0);
  uint16_t count = 0;
  if (created) {
    result = dos::Write(handle, record.data(), kCabinetCounterSize, count);
    if (result == dos::kOk && count < kCabinetCounterSize) result = dos::kDiskWriteError;
    if (result != dos::kOk) {
      // Leave no empty file behind that every later open would fail to read.
      Fail(handle, CounterStep::kWrite, result, step);
      dos::Delete(path);
      return result;
    }
  } else {
    result = dos::Read(handle, record.data(), kCabinetCounterSize, count);
    if (result == dos::kOk && count < kCabinetCounterSize) result = dos::kReadPastEnd;
    if (result != dos::kOk) return Fail(handle, CounterStep::kRead, result, step);
  }

  CabinetCounterFile file = DecodeCabinetCounter(record);
  if (change(file)) {
    record = EncodeCabinetCounter(file);
    uint32_t position = 0;
    result = dos::Seek(handle, 0, dos::kSeekSet, position);
    if (result != dos::kOk) return Fail(handle, CounterStep::kSeek, result, step);
    result = dos::Write(handle, record.data(), kCabinetCounterSize, count);
    if (result == dos::kOk && count < kCabinetCounterSize) result = dos::kDiskWriteError;
    if (result != dos::kOk) return Fail(handle, CounterStep::kWrite, result, step);
  }
  result = dos::Close(handle);
  step = result == dos::kOk ? CounterStep::kNone : CounterStep::kClose;
  return result;
}

std::optional<int> AllocateFolderSlot(std::string_view root, std::string_view user_id) {
  std::optional<int> slot;
  Run(root, user_id, true, [&](CabinetCounterFile& file) {
    for (int k = 0; k < kFolderSlots; ++k) {
      if (file.slots[k].in_use == 0 && file.slots[k].counter == 0) {
        file.slots[k] = {1, 0};
        slot = k;
        return true;
      }
    }
    return false;
  });
  return slot;
}

std::string TakeFilingNumber(std::string_view root, std::string_view user_id, int slot) {
  if (slot < 0 || slot >= kFolderSlots)
    server::FatalLine("Fatal Error in Name.$NR file:=>" + std::to_string(dos::kInvalidParameter), 1);
  uint16_t taken = 0;
  Run(root, user_id, false, [&](CabinetCounterFile& file) {
    taken = file.slots[slot].counter;
    file.slots[slot].counter = static_cast<uint16_t>(taken + 1);
    return true;
  });
  return server::Hex3(taken);
}

void FreeFolderSlot(std::string_view root, std::string_view user_id, int slot) {
  if (slot < 0 || slot >= kFolderSlots) return;
  Run(root, user_id, false, [&](CabinetCounterFile& file) {
    file.slots[slot] = {0, 0};
    return true;
  });
}

std::string NextDocumentNumber(std::string_view root, std::string_view user_id, CounterReporter reporter) {
  uint16_t number = 0;
  Run(
      root, user_id, false,
      [&](CabinetCounterFile& file) {
        number = static_cast<uint16_t>(file.slots[kDocumentSlot].counter + 1);
        file.slots[kDocumentSlot].counter = number;
        return true;
      },
      reporter);
  return server::Hex4(number);
}

}  // namespace dosclient
