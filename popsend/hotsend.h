// HOTSEND's start-up: the settings and the environment, the banner, the
// kernel's events and hooks, going resident; and a second start that finds
// the resident copy by its signature and, with "-R", removes it.
//
// The program's memory, from its PSP P (the block DOS gave it):
//   P+10h   code: the ResidentHeader, the handlers' entry points
//   P+30h   data: the kernel (0000h-05FFh), the CaptureDescriptor and its
//           buffer (0600h), the settings area (0F00h), the form's scratch
//           (1010h)
//   P+180h  the 8 KB window heap and the run time's scratch
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/resident/machine.h"
#include "popsend/capture.h"
#include "popsend/kernel.h"
#include "popsend/runtime.h"
#include "popsend/send_form.h"
#include "popsend/windows.h"

namespace popsend {

inline constexpr uint16_t kProgramParagraphs = 0x390;

class HotSend {
 public:
  // The program as DOS started it at psp in machine.
  HotSend(resident::Machine& machine, uint16_t psp);
  ~HotSend();

  // The whole start-up: 0 when the program went resident (DOS function 31h
  // was made), else the exit code it ended with (4Ch made).
  int Start();

  // The start-up's console text also goes to echo (see Runtime::SetEcho).
  void SetEcho(std::function<void(uint8_t)> echo) { echo_ = std::move(echo); }

  // 0 = go resident, 1 = end.
  int HotSendMain();
  // Version of the copy found (0 = none).
  uint16_t FindResidentCopy();
  // 1 = removed, 0 = refused.
  int UnloadResident();

  Kernel& kernel() { return *kernel_; }
  Runtime& runtime() { return *runtime_; }
  Windows& windows() { return *windows_; }
  Capture* capture() { return capture_.get(); }
  SendForm* form() { return form_.get(); }
  uint16_t spool_close() const { return spool_close_; }
  const SendSettings& settings() const { return settings_; }
  uint16_t psp() const { return psp_; }
  uint8_t hot_key_scan() const { return hot_key_scan_; }

 private:
  // The value of an environment variable of the program's block, looked up
  // by its whole name at the start of an entry; false when missing.
  bool Environment(const std::string& name, std::string& value) const;
  void End(int code);

  resident::Machine& m_;
  uint16_t psp_;
  std::unique_ptr<Kernel> kernel_;
  std::unique_ptr<Runtime> runtime_;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<SendForm> form_;
  std::unique_ptr<Capture> capture_;
  SendSettings settings_;
  uint16_t spool_close_ = 38;
  uint8_t hot_key_scan_ = 0;
  std::function<void(uint8_t)> echo_;
  std::string command_tail_;
  uint16_t found_data_ = 0, found_code_ = 0;
};

}  // namespace popsend
