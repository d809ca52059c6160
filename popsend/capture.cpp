#include "popsend/capture.h"

#include <cstring>

#include "popsend/capture_state.h"

namespace popsend {
namespace {

namespace cd = capture_descriptor;
using resident::Regs;

constexpr uint16_t kBufferSize = 2288;

}  // namespace

Capture::Capture(Kernel& kernel, Windows& windows, SendForm& form, uint16_t descriptor, uint16_t spool_close)
    : k_(kernel),
      w_(windows),
      rt_(windows.runtime()),
      form_(form),
      m_(kernel.machine()),
      descriptor_(descriptor),
      spool_close_(spool_close) {
  Put(cd::kBuffer, static_cast<uint16_t>(descriptor_ + cd::kRecordSize));
  Put(cd::kSize, kBufferSize);
  Put(cd::kThreshold, 0);
  Put(cd::kCount, 0);
  Put(cd::kFlags, 0);
  Put(cd::kStatusReady, 0x90);
  Put(cd::kStatusPrintFull, 0x11);
  Put(cd::kStatusStatusFull, 0x11);
  form_.set_state_segment(k_.data_segment());
}

uint16_t Capture::Get(const records::Field& f) const {
  return static_cast<uint16_t>(
      records::GetInt(records::ConstBytes(m_.At(k_.data_segment(), descriptor_), cd::kRecordSize), f));
}
void Capture::Put(const records::Field& f, uint16_t value) {
  records::PutInt(records::Bytes(m_.At(k_.data_segment(), descriptor_), cd::kRecordSize), f, value);
}
uint16_t Capture::count() const { return Get(cd::kCount); }
uint8_t Capture::flags() const { return static_cast<uint8_t>(Get(cd::kFlags)); }

void Capture::Install(uint8_t hot_key_scan) {
  hot_key_ = k_.InstallHotKey({static_cast<uint16_t>(hot_key_scan | 0x06 << 8), 0},
                              [this](uint16_t a) { PopUpCapture(a); }, 1024, 0x7F);
  capture_ = k_.InstallCapture([this](uint16_t a) { FlushEvent(a); }, 1024, 0x7F,
                               [this](Regs& r) { DosInterrupt(r); }, [this](Regs& r) { PrinterInterrupt(r); });
  timer_ = k_.InstallTimerEvent([this](uint16_t a) { CloseSpoolEvent(a); }, 1024, 0x7F);
}

// --- the events ----------------------------------------------------------------------

void Capture::PopUpCapture(uint16_t) {
  if (k_.WaitForDos(5) != 0) return;
  // The keyboard interrupt still in service: the key came in a moment when
  // the pop-up would run inside the keyboard handler.
  m_.Out(0x20, 0x0B);
  const uint8_t in_service = m_.In(0x20);
  m_.Out(0x20, 0x0A);
  if (in_service & 0x02) return;
  if (in_progress_) return;
  const uint16_t previous = k_.UseProgramPsp();
  Put(cd::kFlags, static_cast<uint16_t>(flags() | cd::kArmed));
  k_.DisarmTimerEvent();
  Put(cd::kCount, 0);
  total_ = 0;
  write_failed_ = false;
  const std::string body = form_.CreateBodyFile();
  if (!body.empty()) capture_state::Begin(m_, k_.data_segment(), body);
  body_handle_ = body.empty() ? 0 : rt_.DosCreate(body, 0);
  if (body.empty() || rt_.dos_error()) {
    // Not armed; the name DOS made is not left behind.
    if (!body.empty()) rt_.DosDelete(body);
    capture_state::End(m_, k_.data_segment());
    Put(cd::kFlags, 0);
    k_.SetCurrentPsp(previous);
    return;
  }
  w_.ChooseDisplay();
  w_.MessageWindow("Please print the current document.", 0);
  in_progress_ = true;
  k_.SetCurrentPsp(previous);
}

void Capture::FlushEvent(uint16_t) {
  k_.DisarmTimerEvent();
  if (k_.WaitForDos(5) != 0) return;
  const uint16_t previous = k_.UseProgramPsp();
  FlushCapture();
  k_.SetCurrentPsp(previous);
  k_.ArmTimerEvent(spool_close_);
}

uint16_t Capture::FlushCapture() {
  const uint16_t n = count();
  if (n == 0) return 0;
  const uint16_t written = rt_.DosWrite(body_handle_, k_.data_segment(), Get(cd::kBuffer), n);
  // A short or failed write is remembered: the capture is then reported,
  // never sent as a fax with bytes missing.
  if (rt_.dos_error() || written != n) write_failed_ = true;
  total_ += n;
  Put(cd::kCount, 0);
  return written;
}

void Capture::CloseSpoolEvent(uint16_t) {
  if (CloseSpool() == -1) k_.ArmTimerEvent(spool_close_);
}

int Capture::CloseSpool() {
  if (k_.WaitForDos(5) != 0) return -1;
  const uint16_t previous = k_.UseProgramPsp();
  Put(cd::kFlags, 0);
  k_.DisarmTimerEvent();
  FlushCapture();
  rt_.DosClose(body_handle_);
  if (total_ > 0 && !write_failed_ && !(flags() & cd::kOverflow)) {
    form_.Run();
  } else {
    // Nothing captured, or a body that could not be written whole: no fax,
    // and no body left behind without a job.
    if (total_ > 0) w_.MessageWindow("The printed document could not be captured whole.", 0);
    rt_.DosDelete(form_.body_path());
  }
  in_progress_ = false;
  capture_state::End(m_, k_.data_segment());
  k_.SetCurrentPsp(previous);
  return 0;
}

// --- the handlers --------------------------------------------------------------------

void Capture::FlushCheck() {
  if (count() == 0) {
    flush_flag_ = false;
    return;
  }
  k_.DispatchEvent(capture_, 0);
  flush_flag_ = count() > Get(cd::kThreshold);
}

void Capture::PrinterInterrupt(Regs& regs) {
  const uint8_t function = regs.ah();
  if (function == 1 || function > 2) {
    m_.Call(k_.Previous(0x17), regs);
    return;
  }
  PrinterRequest(regs, false);
}

void Capture::PrinterRequest(Regs& regs, bool from_redrive) {
  const uint8_t function = regs.ah();
  const uint16_t printer = regs.dx;
  if (!(flags() & cd::kArmed) || printer > 15 || !(printer_mask_ & (1u << printer))) {
    m_.Call(k_.Previous(0x17), regs);
    return;
  }
  if (!from_redrive) {
    if (write_state_ == 0x41) {
      regs.set_ah(0x90);
      return;
    }
    if (write_state_ == 0x40) {
      write_state_ = 0;
      if (Get(cd::kSize) - count() < write_count_) {
        write_state_ = 0x41;
        swallowed_printer_ = printer;
        regs.set_ah(0x90);
        return;
      }
    }
  }
  const uint16_t n = count();
  if (n >= Get(cd::kSize)) {
    if (function == 2) {
      regs.set_ah(static_cast<uint8_t>(Get(cd::kStatusStatusFull)));
    } else {
      regs.set_ah(static_cast<uint8_t>(Get(cd::kStatusPrintFull)));
      Put(cd::kFlags, static_cast<uint16_t>(flags() | cd::kOverflow));
    }
    flush_flag_ = true;
    return;
  }
  if (function == 0) {
    m_.Poke8(k_.data_segment(), static_cast<uint16_t>(Get(cd::kBuffer) + n), regs.al());
    Put(cd::kCount, static_cast<uint16_t>(n + 1));
    Put(cd::kFlags, static_cast<uint16_t>(flags() | cd::kDataSeen));
  }
  const bool pass = flags() & cd::kPassThrough;
  if (count() > Get(cd::kThreshold)) {
    if (pass) {
      m_.Call(k_.Previous(0x17), regs);
      FlushCheck();
    } else {
      FlushCheck();
      regs.set_ah(static_cast<uint8_t>(Get(cd::kStatusReady)));
    }
    return;
  }
  if (pass) {
    m_.Call(k_.Previous(0x17), regs);
  } else {
    regs.set_ah(0x90);
  }
}

void Capture::DosInterrupt(Regs& regs) {
  write_state_ = 0;
  const resident::FarPtr previous = k_.Previous(0x21);
  if (k_.busy() & 0x80) {
    m_.Interrupt(0x28);
    // The waiting handler ran to its end: the call is taken as any other
    // (a write to the printer larger than the free buffer is then swallowed
    // and re-driven instead of losing what does not fit).
    if (k_.busy() & 0x80) {
      m_.Call(previous, regs);
      return;
    }
  }
  if (k_.busy() != 0) {
    m_.Call(previous, regs);
    return;
  }
  if (regs.ah() == 0x40) {
    write_state_ = 0x40;
    write_count_ = regs.cx;
    const Regs call = regs;
    m_.Call(previous, regs);
    const bool swallowed = write_state_ == 0x41;
    write_state_ = 0;
    if (!swallowed) return;
    // Re-drive: the write's bytes through the printer handler one by one,
    // letting a waiting flush run between them.
    for (uint16_t i = 0; i < call.cx; ++i) {
      Regs p;
      p.set_ah(0x00);
      p.set_al(m_.Peek8(call.ds, static_cast<uint16_t>(call.dx + i)));
      p.dx = swallowed_printer_;
      PrinterRequest(p, true);
      if (k_.busy() == 0) m_.Interrupt(0x28);
    }
    regs.ax = call.cx;
    regs.carry = false;
    return;
  }
  if (flush_flag_) FlushCheck();
  m_.Call(previous, regs);
}

}  // namespace popsend
