/*
 * Gives 16-bit Windows programs their file calls by passing them to the DOS file layer and turning
 * DOS error codes into Windows return values. Handles opened here are the DOS handle numbers
 * themselves, recorded in one mutex-guarded set; reads, writes, seeks and closes refuse a number
 * that is not in it. Names are resolved to full DOS paths before OpenFile and the temporary-name
 * code use them. A file must therefore be opened or created through these calls before its handle
 * is of use here.
 */
#include "platform/win16/files.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/dos/dos_env.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"

namespace win16 {
namespace {

struct OpenSet {
  std::mutex mutex;
  std::set<HFILE> handles;
};

// Allocated once and not destroyed, so the set stays usable by code that still closes files while
// static objects are torn down at exit.
OpenSet& Opened() {
  static OpenSet* set = new OpenSet;
  return *set;
}

// Records a freshly opened DOS handle as one that the calls here accept; the number itself is
// unchanged.
HFILE Adopt(dos::Handle handle) {
  OpenSet& s = Opened();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.handles.insert(static_cast<HFILE>(handle));
  return static_cast<HFILE>(handle);
}

bool Known(HFILE file) {
  OpenSet& s = Opened();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.handles.count(file) != 0;
}

// The DOS open-mode byte of an OF_ style: access and sharing only.
uint8_t DosMode(UINT style) {
  // Access 3 names no DOS access mode and is read as read-write: style 0x1043 gives access 2 and
  // sharing 0x40, so 0x42, with the OF_CREATE bit dropped.
  const uint8_t access = style & 3;
  return static_cast<uint8_t>((access == 3 ? OF_READWRITE : access) | (style & 0x70));
}

// A colon counts too, so "C:A.TXT" is not a bare name and OpenFile does not search for it.
bool HasDirectory(const std::string& name) {
  return name.find_first_of("\\/:") != std::string::npos;
}

std::string Join(const std::string& directory, const std::string& name) {
  // A root such as "C:\" already ends in the separator; a second one is not added.
  if (!directory.empty() && directory.back() == '\\') return directory + name;
  return directory + "\\" + name;
}

// The full DOS form of a name, or empty when it does not resolve.
std::string FullName(const std::string& name, uint16_t& error) {
  dos::ResolvedPath r;
  error = dos::ResolvePath(name, r);
  return error == 0 ? r.dos : std::string();
}

UINT CopyOut(const std::string& text, char* buffer, UINT size) {
  // The size must leave room for the terminator. "C:\WINDOWS" has 10 characters: a size of 10
  // writes nothing and returns 11, the size needed, while a size of 11 copies and returns 10.
  if (buffer == nullptr || size <= text.size()) return static_cast<UINT>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<UINT>(text.size());
}

}  // namespace

std::string WindowsDirectory() {
  // Read from the environment on every call, so a change takes effect without a reload.
  std::string configured = dos::GetEnv("WIN16_WINDIR");
  if (configured.empty()) configured = "C:\\WINDOWS";
  dos::ResolvedPath r;
  if (dos::ResolvePath(configured, r) != 0) return configured;
  // The loop stops at three characters, so that the root "C:\" keeps its backslash and does not
  // become the drive-relative "C:".
  std::string d = r.dos;
  while (d.size() > 3 && d.back() == '\\') d.pop_back();
  return d;
}

UINT GetWindowsDirectory(char* buffer, UINT size) { return CopyOut(WindowsDirectory(), buffer, size); }

UINT GetSystemDirectory(char* buffer, UINT size) {
  return CopyOut(Join(WindowsDirectory(), "SYSTEM"), buffer, size);
}

HFILE _lopen(const char* path, int mode) {
  if (path == nullptr) return HFILE_ERROR;
  dos::Handle handle = 0;
  if (dos::Open(path, DosMode(static_cast<UINT>(mode)), handle) != 0) return HFILE_ERROR;
  return Adopt(handle);
}

HFILE _lcreat(const char* path, int attribute) {
  // The range test must come before the table below is indexed with the attribute.
  if (path == nullptr || attribute < 0 || attribute > 3) return HFILE_ERROR;
  static const uint8_t kAttributes[] = {0, dos::kAttrReadOnly, dos::kAttrHidden, dos::kAttrSystem};
  dos::Handle handle = 0;
  if (dos::Create(path, kAttributes[attribute], handle) != 0) return HFILE_ERROR;
  return Adopt(handle);
}

UINT _lread(HFILE file, void* buffer, UINT count) {
  if (!Known(file) || (buffer == nullptr && count > 0)) return kReadError;
  uint32_t read = 0;
  if (dos::ReadAll(static_cast<dos::Handle>(file), buffer, count, read) != 0) return kReadError;
  return static_cast<UINT>(read);
}

UINT _lwrite(HFILE file, const void* buffer, UINT count) {
  if (!Known(file) || (buffer == nullptr && count > 0)) return kReadError;
  uint16_t written = 0;
  // A zero count goes to dos::Write itself rather than WriteAll, because the empty write has an
  // effect of its own: it sets the file's end.
  if (count == 0) {
    return dos::Write(static_cast<dos::Handle>(file), buffer, 0, written) == 0 ? 0 : kReadError;
  }
  uint32_t all = 0;
  if (dos::WriteAll(static_cast<dos::Handle>(file), buffer, count, all) != 0) return kReadError;
  return static_cast<UINT>(all);
}

LONG _llseek(HFILE file, LONG offset, int origin) {
  if (!Known(file) || origin < SEEK_SET_ORIGIN || origin > SEEK_END_ORIGIN) return HFILE_ERROR;
  const auto handle = static_cast<dos::Handle>(file);
  // Find the target first, so that a position a 32-bit offset cannot name
  // leaves the file where it was.
  int64_t base = 0;
  if (origin != SEEK_SET_ORIGIN) {
    uint32_t here = 0;
    if (dos::Seek(handle, 0, dos::kSeekCurrent, here) != 0) return HFILE_ERROR;
    base = here;
    if (origin == SEEK_END_ORIGIN) {
      uint32_t end = 0;
      if (dos::Seek(handle, 0, dos::kSeekEnd, end) != 0) return HFILE_ERROR;
      // Finding the end moved the file, so go back before the range check. From position 100 in a
      // 1000-byte file, an offset of -1200 from the end gives target -200: the call fails and the
      // position is still 100.
      dos::Seek(handle, static_cast<int32_t>(here), dos::kSeekSet, here);
      base = end;
    }
  }
  const int64_t target = base + offset;
  if (target < 0 || target > LONG_MAX) return HFILE_ERROR;
  uint32_t position = 0;
  if (dos::Seek(handle, static_cast<int32_t>(target), dos::kSeekSet, position) != 0) return HFILE_ERROR;
  return static_cast<LONG>(position);
}

HFILE _lclose(HFILE file) {
  {
    OpenSet& s = Opened();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The erase is both the check and the claim: of two closes of one handle, a single one gets
    // past it. It comes before dos::Close because DOS may give the number out again once closed,
    // and a later erase could drop the new file's entry.
    if (s.handles.erase(file) == 0) return HFILE_ERROR;
  }
  dos::Close(static_cast<dos::Handle>(file));
  return 0;
}

HFILE OpenFile(const char* path, OFSTRUCT& info, UINT style) {
  std::string name;
  // A reopen ignores `path` and must not clear `info`, whose name, date and time are its input.
  if (style & OF_REOPEN) {
    name = info.path;
  } else {
    info = OFSTRUCT{};
    if (path == nullptr) {
      info.error = dos::kFileNotFound;
      return HFILE_ERROR;
    }
    name = path;
  }
  uint16_t error = 0;
  std::string full = FullName(name, error);
  // A bare name of a file to open is looked for in the current directory,
  // then in the Windows directory and its SYSTEM folder.
  if (!(style & (OF_CREATE | OF_PARSE | OF_REOPEN)) && !HasDirectory(name) &&
      (full.empty() || !dos::Exists(full))) {
    // OF_DELETE and OF_EXIST search here as well. When neither directory has the file, `full` and
    // `error` keep their values from the first attempt, and the failure is reported for that name.
    for (const std::string& directory : {WindowsDirectory(), Join(WindowsDirectory(), "SYSTEM")}) {
      uint16_t e = 0;
      const std::string candidate = FullName(Join(directory, name), e);
      if (!candidate.empty() && dos::Exists(candidate)) {
        full = candidate;
        error = 0;
        break;
      }
    }
  }
  if (full.empty()) {
    info.error = error;
    return HFILE_ERROR;
  }
  // Kept for OF_VERIFY, since GetFileTime below overwrites both fields.
  const uint16_t old_date = info.date, old_time = info.time;
  info.path = full;
  // The actions are tested in order: parsing wins over deleting, and deleting over creating or
  // opening.
  if (style & OF_PARSE) return 0;
  if (style & OF_DELETE) {
    info.error = dos::Delete(full);
    return info.error == 0 ? 1 : HFILE_ERROR;
  }
  dos::Handle handle = 0;
  info.error = (style & OF_CREATE) ? dos::Create(full, 0, handle)
                                   : dos::Open(full, DosMode(style), handle);
  if (info.error != 0) return HFILE_ERROR;
  dos::GetFileTime(handle, info.date, info.time);
  // A changed stamp means this is no longer the file the caller had, and it is reported as not
  // found.
  if ((style & OF_VERIFY) && (style & OF_REOPEN) && (info.date != old_date || info.time != old_time)) {
    dos::Close(handle);
    info.error = dos::kFileNotFound;
    return HFILE_ERROR;
  }
  // Closed before Adopt, so a mere test leaves nothing in the open set.
  if (style & OF_EXIST) {
    dos::Close(handle);
    return 1;
  }
  return Adopt(handle);
}

UINT GetTempFileName(uint8_t drive, const char* prefix, UINT unique, char* buffer) {
  std::string directory;
  // The low seven bits hold the drive letter: 0xC3 is the flag plus 'C' and gives "C:\", while
  // 0x80 alone takes the current drive.
  if (drive & TF_FORCEDRIVE) {
    const char letter = static_cast<char>(drive & 0x7F);
    directory = std::string(1, letter == 0 ? dos::CurrentDrive() : letter) + ":\\";
  } else {
    directory = dos::GetEnv("TEMP");
    if (directory.empty()) directory = WindowsDirectory();
  }
  uint16_t error = 0;
  const std::string folder = FullName(directory, error);
  if (folder.empty()) return 0;
  std::string stem = "~";
  // At most three prefix characters follow the "~", which keeps the name to eight: "REPORT" with
  // number 0x1A gives "~REP001A.TMP".
  for (const char* p = prefix; p != nullptr && *p != '\0' && stem.size() < 4; ++p) stem += *p;
  auto make = [&](UINT number) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(number));
    return Join(folder, stem + digits + ".TMP");
  };
  if (unique != 0) {
    const std::string name = make(unique);
    // No size is passed in, so the caller's buffer must hold the whole path and its terminator.
    if (buffer != nullptr) std::memcpy(buffer, name.c_str(), name.size() + 1);
    return unique;
  }
  // A free number: start from the clock's low word and take the next one
  // while the name exists, creating the file exclusively so that two
  // programs never get the same name.
  static std::atomic<UINT> next{static_cast<UINT>(std::chrono::steady_clock::now().time_since_epoch().count())};
  for (int attempt = 0; attempt < 0x10000; ++attempt) {
    UINT number = next++;
    // Zero is skipped because the caller reads it as failure.
    if (number == 0) number = next++;
    const std::string name = make(number);
    dos::Handle handle = 0;
    const uint16_t e = dos::CreateNew(name, 0, handle);
    // A taken name moves on to the next number; another error, such as a missing folder, would
    // meet every number and ends the search.
    if (e == dos::kFileExists) continue;
    if (e != 0) return 0;
    dos::Close(handle);
    if (buffer != nullptr) std::memcpy(buffer, name.c_str(), name.size() + 1);
    return number;
  }
  return 0;
}

void ReloadFileSettings() { dos::ReloadDrives(); }

// Counts adopted handles; the brief opens of OF_EXIST and GetTempFileName do not enter the set.
int OpenFileCount() {
  OpenSet& s = Opened();
  std::lock_guard<std::mutex> lock(s.mutex);
  return static_cast<int>(s.handles.size());
}

}  // namespace win16
