// Print capture: the hot key arms a capture; the foreground application
// prints as usual; its printer requests for LPT1 are answered here instead
// of by the printer, the bytes collected in a buffer in the resident data and
// appended to a body file in "FAXOUT\"; when no printer output has come for
// SPOOLCLOSE ticks, the body is closed and the send form opens.
//
// It all runs in the printer (17h) and DOS (21h) handlers and in the
// kernel's three events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/fields/record_layout.h"
#include "popsend/kernel.h"
#include "popsend/send_form.h"

namespace popsend {

// CaptureDescriptor, in the resident data.
namespace capture_descriptor {
inline constexpr records::Field kBuffer{"buffer", 0, 2, records::kUInt16};
inline constexpr records::Field kSize{"size", 2, 2, records::kUInt16};
inline constexpr records::Field kThreshold{"threshold", 4, 2, records::kUInt16};
inline constexpr records::Field kCount{"count", 6, 2, records::kUInt16};
inline constexpr records::Field kFlags{"flags", 8, 1, records::kUInt8};
inline constexpr records::Field kStatusReady{"status_ready", 9, 1, records::kUInt8};
inline constexpr records::Field kStatusPrintFull{"status_print_full", 10, 1, records::kUInt8};
inline constexpr records::Field kStatusStatusFull{"status_status_full", 11, 1, records::kUInt8};
inline constexpr int kRecordSize = 12;
inline constexpr uint8_t kArmed = 0x01, kPassThrough = 0x02, kDataSeen = 0x40, kOverflow = 0x80;
}  // namespace capture_descriptor

class Capture {
 public:
  // descriptor: offset in the kernel's data segment of the descriptor,
  // followed by the 2288-byte buffer.
  Capture(Kernel& kernel, Windows& windows, SendForm& form, uint16_t descriptor, uint16_t spool_close);

  // Installs the three events and both handlers into the kernel.
  void Install(uint8_t hot_key_scan);

  void PopUpCapture(uint16_t hot_key);
  void FlushEvent(uint16_t);
  void CloseSpoolEvent(uint16_t);
  int CloseSpool();
  uint16_t FlushCapture();

  void PrinterInterrupt(resident::Regs& regs);
  void DosInterrupt(resident::Regs& regs);

  uint16_t printer_mask() const { return printer_mask_; }
  void set_printer_mask(uint16_t mask) { printer_mask_ = mask; }
  bool in_progress() const { return in_progress_; }
  uint32_t total() const { return total_; }
  uint16_t count() const;
  uint8_t flags() const;
  bool flush_flag() const { return flush_flag_; }

 private:
  void FlushCheck();
  // Steps 2 and on of the printer handler; answers the status for AH.
  void PrinterRequest(resident::Regs& regs, bool from_redrive);
  uint16_t Get(const records::Field& f) const;
  void Put(const records::Field& f, uint16_t value);

  Kernel& k_;
  Windows& w_;
  Runtime& rt_;
  SendForm& form_;
  resident::Machine& m_;
  uint16_t descriptor_;
  uint16_t spool_close_;
  uint16_t printer_mask_ = 1;
  KernelEvent hot_key_, timer_, capture_;
  bool in_progress_ = false;
  uint16_t body_handle_ = 0;
  uint32_t total_ = 0;
  bool write_failed_ = false;
  uint8_t write_state_ = 0;
  uint16_t write_count_ = 0;
  uint16_t swallowed_printer_ = 0;
  bool flush_flag_ = false;
};

}  // namespace popsend
