#include "server/child_programs.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/dos/critical_error.h"
#include "platform/dos/dos_attrib.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/screen/codepage.h"
#include "platform/screen/keyboard.h"
#include "platform/screen/video.h"
#include "server/console.h"
#include "server/counter_error.h"
#include "server/line_slot.h"
#include "server/server_settings.h"

namespace server {

namespace {

constexpr uint32_t kSwapBlock = 2048;
constexpr size_t kRootNameLimit = 80;

uint32_t g_swap_size = 0;
int g_exit_code = 0;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

bool NamesBoardTool(std::string_view program) { return Upper(program).find("BRDQ.EXE") != std::string::npos; }

// The file name and extension of a DOS path.
std::string FileNameOf(std::string_view path) {
  const size_t cut = path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

void PutText(std::string& image, std::string_view text) {
  const uint32_t n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) image += static_cast<char>((n >> (8 * i)) & 0xFF);
  image += text;
}

void PutNumber(std::string& image, long value) { PutText(image, std::to_string(value)); }

// What the server holds in memory that a swapped run must find again: its
// settings and the state of its lines.
std::string StateImage() {
  const ServerSettings& s = Settings();
  std::string image = "VMSWAP1";
  for (const std::string* text :
       {&s.root, &s.server_id_value, &s.server_id, &s.command_processor, &s.job_directory,
        &s.run_directory, &s.drive_list, &s.converter_program, &s.converter_directory,
        &s.version_text, &s.receive_file, &s.history_file, &s.docs_file})
    PutText(image, *text);
  for (long number : {long{s.server_number}, long{s.FaxLines}, long{s.Retries}, long{s.Delay},
                      long{s.device_kind}, long{s.converter_type}, long{s.poll_period},
                      long{s.detect_value}, long{s.local}, long{s.api}, long{s.hard_copy},
                      long{s.swap}, long{s.log}, long{s.tiff4}, long{s.debug}, long{s.date_order}})
    PutNumber(image, number);
  for (int k = 1; k <= kMaxLines; ++k) {
    const LineSlot& line = Line(k);
    for (const std::string* text : {&line.entry_id, &line.date, &line.time, &line.owner,
                                    &line.cas_directory, &line.list_file})
      PutText(image, *text);
    for (long number : {long{line.ready}, long{line.mplx}, long{line.line_state},
                        long{line.task_handle}, long{line.pages_done}, long{line.pages_total}})
      PutNumber(image, number);
  }
  return image;
}

uint32_t RoundToBlock(size_t size) {
  return static_cast<uint32_t>((size + kSwapBlock - 1) / kSwapBlock * kSwapBlock);
}

// The memory image: the state, zero-filled to the swap size.
std::string SwapImage() {
  std::string image = StateImage();
  if (g_swap_size < image.size()) g_swap_size = RoundToBlock(image.size() + kSwapBlock);
  image.resize(g_swap_size, '\0');
  return image;
}

bool WriteImage(dos::Handle handle, const std::string& image) {
  for (size_t done = 0; done < image.size(); done += kSwapBlock) {
    const uint16_t count = static_cast<uint16_t>(std::min<size_t>(kSwapBlock, image.size() - done));
    uint16_t written = 0;
    if (dos::Write(handle, image.data() + done, count, written) != 0 || written != count) return false;
  }
  return dos::Commit(handle) == 0;
}

bool ReadImageBack(dos::Handle handle, const std::string& image) {
  uint32_t position = 0;
  if (dos::Seek(handle, 0, dos::kSeekSet, position) != 0) return false;
  std::string read_back(image.size(), '\0');
  for (size_t done = 0; done < image.size(); done += kSwapBlock) {
    const uint16_t count = static_cast<uint16_t>(std::min<size_t>(kSwapBlock, image.size() - done));
    uint16_t read = 0;
    if (dos::Read(handle, read_back.data() + done, count, read) != 0 || read != count) return false;
  }
  return read_back == image;
}

// The server cannot go on without its image: the framed message and the end.
[[noreturn]] void CannotReload() {
  // The frame is code page 437's double line, shown as the terminal's text.
  const std::string top = screen::DosToUtf8("\xC9" + std::string(50, '\xCD') + "\xBB");
  const std::string bottom = screen::DosToUtf8("\xC8" + std::string(50, '\xCD') + "\xBC");
  const std::string side = screen::DosToUtf8("\xBA");
  auto row = [&side](std::string text) {
    text.resize(50, ' ');
    return side + text + side + "\n";
  };
  FatalLine("\n\n" + top + "\n" + row(" SWAP : Stored program cannot be reloaded back") +
                row("        into memory.") + row("        Program execution is terminated.") + bottom + "\n",
            1);
}

// Waits for Enter on the server's keyboard. A headless server has no one to
// answer: it goes on at once.
void WaitForEnter() {
  if (screen::IsHeadless()) return;
  while (screen::ReadKey() != '\r') {
  }
}

}  // namespace

int ChildExitCode() { return g_exit_code; }

uint32_t SwapSize() { return g_swap_size; }

void SwapInit() { g_swap_size = RoundToBlock(StateImage().size() + kSwapBlock); }

uint8_t SwapExec(std::string_view program, std::string_view arguments) {
  g_exit_code = 0;
  std::string root = Settings().root.substr(0, kRootNameLimit);
  dos::Handle handle = 0;
  std::string temp_name;
  if (dos::CreateUnique(root, dos::kAttrHidden, handle, temp_name) != 0) {
    PrintLine("Problem creating temp file");
    WaitForEnter();
    return kSwapImageNotWritten;
  }
  const std::string image = SwapImage();
  uint8_t result = kSwapOk;
  if (!WriteImage(handle, image)) {
    result = kSwapImageNotWritten;
  } else {
    int exit_code = 0;
    const uint16_t error = dos::Execute(program, arguments, exit_code);
    if (error != 0) result = static_cast<uint8_t>(error);
    g_exit_code = exit_code;
    if (!ReadImageBack(handle, image)) {
      dos::Close(handle);
      CannotReload();
    }
  }
  dos::Close(handle);
  dos::Delete(temp_name);
  return result;
}

uint8_t SwapRun(std::string_view command) {
  size_t end = 0;
  while (end < command.size() && std::string_view("\0\t -/<>|", 8).find(command[end]) == std::string_view::npos)
    ++end;
  size_t rest = end;
  while (rest < command.size() && (command[rest] == ' ' || command[rest] == '\t')) ++rest;
  return SwapExec(command.substr(0, end), command.substr(rest));
}

bool RunChild(std::string_view program, std::string_view arguments, bool save_screen, bool swap,
              int& exit_code) {
  const ServerSettings& settings = Settings();
  std::string path(program);
  if (!settings.run_directory.empty()) path = settings.run_directory + FileNameOf(program);

  uint16_t dos_error = 0;
  uint8_t swap_error = 0;
  if (save_screen) SaveScreen();
  if (settings.swap && !NamesBoardTool(path)) swap = true;
  if (swap) {
    const dos::CriticalErrorRoutine old = dos::SetCriticalErrorVector(CriticalErrorHandler);
    swap_error = SwapRun(path + " " + std::string(arguments));
    dos::SetCriticalErrorVector(old);
  } else {
    if (NamesBoardTool(path)) {
      const std::string found = dos::ResolveProgram(FileNameOf(path), true);
      if (!found.empty()) {
        const std::string dos_found = dos::DosPathOfHost(found);
        path = dos_found.empty() ? found : dos_found;
      }
    }
    const dos::CriticalErrorRoutine old = dos::SetCriticalErrorVector(CriticalErrorHandler);
    int code = 0;
    dos_error = dos::Execute(path, arguments, code);
    g_exit_code = code;
    dos::SetCriticalErrorVector(old);
  }
  exit_code = g_exit_code;
  if (save_screen) RestoreScreen();

  if (dos_error == 0 && swap_error == 0) return true;
  if (dos_error != 0)
    PrintLine("DOSERROR=" + std::to_string(dos_error) + "Child Exit CODE=" + std::to_string(exit_code));
  else
    PrintLine("SwapERROR=" + std::to_string(swap_error));
  return false;
}

}  // namespace server
