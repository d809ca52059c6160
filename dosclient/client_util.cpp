#include "dosclient/client_util.h"

#include <array>
#include <cstdio>

#include "platform/dos/dos_file.h"

namespace dosclient {
namespace {

void StandardOutputLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

ConsoleLineHandler g_console_line = &StandardOutputLine;

constexpr uint16_t kCopyBlock = 1024;

}  // namespace

void SetConsoleLineHandler(ConsoleLineHandler handler) {
  g_console_line = handler != nullptr ? handler : &StandardOutputLine;
}

void ConsoleLine(std::string_view text) { g_console_line(text); }

bool CopyFile(std::string_view source, std::string_view destination) {
  dos::SetAttributes(destination, dos::kAttrArchive);  // a missing destination is no error
  dos::Handle from = 0;
  if (dos::Open(source, dos::kRead, from) != dos::kOk) return false;
  dos::Handle to = 0;
  if (dos::Create(destination, 0, to) != dos::kOk) {
    dos::Close(from);
    return false;
  }
  std::array<uint8_t, kCopyBlock> block{};
  bool copied = true;
  for (;;) {
    uint16_t read = 0;
    if (dos::Read(from, block.data(), kCopyBlock, read) != dos::kOk) {
      copied = false;
      break;
    }
    if (read == 0) break;
    uint16_t written = 0;
    if (dos::Write(to, block.data(), read, written) != dos::kOk || written < read) {
      copied = false;
      break;
    }
  }
  dos::Close(to);
  dos::Close(from);
  return copied;
}

bool WriteWholeFile(const std::string& path, const std::string& temporary, const void* data, size_t size) {
  dos::Handle handle = 0;
  if (dos::Create(temporary, 0, handle) != dos::kOk) return false;
  uint32_t written = 0;
  bool sound = dos::WriteAll(handle, data, static_cast<uint32_t>(size), written) == dos::kOk && written == size;
  sound = dos::Commit(handle) == dos::kOk && sound;
  sound = dos::Close(handle) == dos::kOk && sound;
  if (sound && dos::Exists(path)) sound = dos::Delete(path) == dos::kOk;
  if (sound) sound = dos::Rename(temporary, path) == dos::kOk;
  if (!sound) dos::Delete(temporary);
  return sound;
}

}  // namespace dosclient
