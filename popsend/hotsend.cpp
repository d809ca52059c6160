#include "popsend/hotsend.h"

#include <cctype>
#include <cstring>

#include "dosclient/user_settings.h"
#include "popsend/capture_state.h"

namespace popsend {
namespace {

using resident::FarPtr;
using resident::Regs;

constexpr uint16_t kCodeParagraph = 0x10;
constexpr uint16_t kDataParagraph = 0x30;
constexpr uint16_t kHeapParagraph = 0x180;
constexpr uint16_t kDescriptor = 0x0600;
constexpr uint16_t kSettingsArea = 0x0F00;
constexpr uint16_t kSettingsBytes = 262;
constexpr uint16_t kFormScratchParagraph = 0x101;  // data + 1010h
// The code, and the data segment grown to 64 KB with the stack on top.
constexpr uint16_t kWantedParagraphs = kDataParagraph + 0x1000;
static_assert(kProgramParagraphs == kHeapParagraph + 0x200 + 0x10);  // heap, then 256 bytes of stack

// The escape-coded writer's attribute table for the start-up messages.
constexpr uint8_t kMessageAttributes[16] = {0x07, 0x0F, 0x0B, 0x0E, 0x0C, 0x0A, 0x07, 0x07,
                                            0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};

}  // namespace

HotSend::HotSend(resident::Machine& machine, uint16_t psp) : m_(machine), psp_(psp) {}

HotSend::~HotSend() = default;

bool HotSend::Environment(const std::string& name, std::string& value) const {
  const uint16_t env = m_.Peek16(psp_, 0x2C);
  if (env == 0) return false;
  // Entries by their whole name: NETUSERID= is not USERID=.
  uint16_t at = 0;
  // Each entry ends in a zero byte and an empty entry ends the block. The guard bounds the walk
  // when that end is absent.
  for (int guard = 0; guard < 512 && m_.Peek8(env, at) != 0; ++guard) {
    std::string entry;
    while (m_.Peek8(env, at) != 0 && entry.size() < 1024) entry.push_back(static_cast<char>(m_.Peek8(env, at++)));
    ++at;
    const size_t eq = entry.find('=');
    // The text before the first '=' is compared with the whole name, case included. An entry with
    // nothing after '=' still counts as found and gives an empty value.
    if (eq != std::string::npos && entry.compare(0, eq, name) == 0) {
      value = entry.substr(eq + 1);
      return true;
    }
  }
  return false;
}

void HotSend::End(int code) {
  Regs r;
  r.set_ah(0x4C);
  r.set_al(static_cast<uint8_t>(code));
  m_.Interrupt(0x21, r);
}

int HotSend::Start() {
  // 1. The program's block: the code and one data segment of at most 64 KB
  // with the stack above the data; when DOS cannot give that, the largest
  // block it offers, as long as 256 bytes of stack remain above the data.
  Regs resize;
  resize.set_ah(0x4A);
  resize.es = psp_;
  resize.bx = kWantedParagraphs;
  m_.Interrupt(0x21, resize);
  if (resize.carry) {
    const uint16_t largest = resize.bx;
    resize = Regs{};
    resize.set_ah(0x4A);
    resize.es = psp_;
    resize.bx = largest;
    m_.Interrupt(0x21, resize);
    if (resize.carry || largest < kProgramParagraphs) {
      End(1);
      return 1;
    }
  }
  // 2. The command tail.
  const uint8_t length = m_.Peek8(psp_, 0x80) & 0x7F;
  command_tail_.clear();
  for (uint16_t i = 0; i < length; ++i) command_tail_.push_back(static_cast<char>(m_.Peek8(psp_, static_cast<uint16_t>(0x81 + i))));
  // 3 and 4. The signature in the header, the title in the PSP, Ctrl-Break
  // checking off, the DOS-busy pointer, the display, the kernel's break and
  // error handlers.
  kernel_ = std::make_unique<Kernel>(m_, psp_);
  char title[32] = "Velmira for DOS";
  for (uint16_t i = 0; i < 32; ++i) m_.Poke8(psp_, static_cast<uint16_t>(0x5C + i), static_cast<uint8_t>(title[i]));
  Regs brk;
  brk.ax = 0x3301;
  brk.dx = 0;
  m_.Interrupt(0x21, brk);
  runtime_ = std::make_unique<Runtime>(m_, static_cast<uint16_t>(psp_ + kHeapParagraph));
  runtime_->DetectDisplay();
  if (echo_) runtime_->SetEcho(echo_);
  windows_ = std::make_unique<Windows>(*runtime_);

  const int code = HotSendMain();

  // 6. After the main part.
  m_.Poke8(kernel_->code_segment(), header::kBusy.offset, 0x7F);
  Regs free_env;
  free_env.set_ah(0x49);
  free_env.es = m_.Peek16(psp_, 0x2C);
  if (free_env.es) m_.Interrupt(0x21, free_env);
  m_.Poke16(psp_, 0x2C, 0);
  if (code != 0) {
    m_.Poke16(kernel_->code_segment(), 0, 0);
    kernel_->RestoreVectors();
    End(code);
    return code;
  }
  // 7. Going resident: the saved vectors of this moment, busy 0, and DOS
  // keeps exactly the program's paragraphs.
  kernel_->GoResident();
  Regs tsr;
  tsr.ax = 0x3100;
  tsr.dx = kProgramParagraphs;
  m_.Interrupt(0x21, tsr);
  return 0;
}

int HotSend::HotSendMain() {
  Runtime& rt = *runtime_;
  if (FindResidentCopy() != 0) {
    // The first dash alone decides. " -R" and " -remove" both unload, while " -x -R" gives the
    // "already present" message.
    const size_t dash = command_tail_.find('-');
    const bool unload = dash != std::string::npos && dash + 1 < command_tail_.size() &&
                        (command_tail_[dash + 1] == 'r' || command_tail_[dash + 1] == 'R');
    uint8_t positions[4] = {};
    if (unload) {
      rt.ShowCoded(UnloadResident() ? "HOTSEND has been unloaded." : "HOTSEND could not be removed from memory.",
                   kMessageAttributes, positions);
    } else {
      rt.ShowCoded("HOTSEND already present.  Use HOTSEND -R to Unload", kMessageAttributes, positions);
    }
    rt.PlaceCursor();
    return 1;
  }
  uint8_t positions[4] = {};
  std::string user_id;
  if (!Environment("USERID", user_id)) {
    rt.ShowCoded("Error: missing USERID=<NetID>", kMessageAttributes, positions);
    return 1;
  }
  user_id = user_id.substr(0, 15);
  std::string root;
  if (!Environment("VELMIRA", root)) {
    rt.ShowCoded("Error: missing VELMIRA=<path>", kMessageAttributes, positions);
    return 1;
  }
  root = root.substr(0, 255);
  std::string spool;
  spool_close_ = 38;
  if (Environment("SPOOLCLOSE", spool)) {
    int v = 0;
    // At most three leading digits count: "120" and "1200" both give 120. Text without a leading
    // digit, or a value of 0, keeps the default of 38.
    for (size_t i = 0; i < 3 && i < spool.size() && std::isdigit(static_cast<unsigned char>(spool[i])); ++i)
      v = v * 10 + (spool[i] - '0');
    if (v != 0) spool_close_ = static_cast<uint16_t>(v);
  }
  rt.ScreenPrintf("Spooler timout is %d\n", {static_cast<int>(spool_close_)});

  const std::string path = root + "\\ini\\" + user_id + ".cfg";
  const uint16_t data = kernel_->data_segment();
  // Clearing first means that a config file shorter than the area leaves zeros in the remaining
  // fields instead of old memory contents.
  std::memset(m_.At(data, kSettingsArea), 0, kSettingsBytes);
  const uint16_t handle = rt.DosOpenReadWrite(path);
  if (rt.dos_error()) {
    rt.ScreenPrintf("Error: unable to read config file [%s]\n", {path.c_str()});
    return 1;
  }
  rt.DosRead(handle, data, kSettingsArea, kSettingsBytes);
  rt.DosClose(handle);
  records::Bytes area(m_.At(data, kSettingsArea), kSettingsBytes);
  std::string stored_id = records::GetText(area, dosclient::kSettingsUserId);
  // The first letter keeps its case and the rest become lower case, so "JDOE" turns into "Jdoe".
  // The result goes back into the area as well, so both the area and settings_ hold the same form.
  for (size_t i = 1; i < stored_id.size(); ++i) stored_id[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(stored_id[i])));
  records::PutText(area, dosclient::kSettingsUserId, stored_id);

  settings_.root_dir = records::GetText(area, dosclient::kRootDir);
  settings_.user_id = stored_id;
  settings_.fax_type = static_cast<int>(records::GetInt(area, dosclient::kFaxType));
  settings_.cover_default = records::GetInt(area, dosclient::kCoverDefault) == 1;
  settings_.priority_default = records::GetInt(area, dosclient::kPriorityDefault) == 1;
  const int hot_char = static_cast<int>(records::GetInt(area, dosclient::kHotkeyChar) & 0xFF);
  const auto hot_scan = static_cast<uint8_t>(records::GetInt(area, dosclient::kHotkeyScan) & 0xFF);

  rt.ScreenPrintf("HOTSEND - Velmira 3.01\n", {});
  rt.ScreenPrintf("To invoke <Ctrl-Shift+%c>\n", {hot_char});
  rt.ScreenPrintf("To remove from memory <HOTSEND -r>\n", {});

  // Capture takes the form by reference, so the form is built first. The member order in the class
  // also destroys the capture before the form, the windows and the kernel.
  form_ = std::make_unique<SendForm>(*windows_, settings_, static_cast<uint16_t>(data + kFormScratchParagraph));
  capture_ = std::make_unique<Capture>(*kernel_, *windows_, *form_, kDescriptor, spool_close_);
  capture_->set_printer_mask(1);
  capture_->Install(hot_scan);
  hot_key_scan_ = hot_scan;
  // The handlers' stack covers 0100h to 04FFh of the data segment, above the kernel's cells and
  // below the descriptor at 0600h.
  kernel_->SetKernelStack(0x100, 1024);
  return 0;
}

uint16_t HotSend::FindResidentCopy() {
  const uint16_t own_code = static_cast<uint16_t>(psp_ + kCodeParagraph);
  auto look = [&](uint16_t from, uint16_t to) -> uint16_t {
    for (uint32_t seg = from; seg >= to && seg > 0; --seg) {
      const auto s = static_cast<uint16_t>(seg);
      if (!capture_state::IsCopyAt(m_, s)) continue;
      found_code_ = s;
      found_data_ = m_.Peek16(s, header::kDataSegment.offset);
      return m_.Peek16(s, header::kVersion.offset);
    }
    return 0;
  };
  uint16_t v = 0;
  if (own_code >= 0xC011) {
    if (!(v = look(psp_, 0xC001))) v = look(0x8001, 0x201);
  } else {
    if (!(v = look(psp_, 0x201))) v = look(0xEFDF, 0xC001);
  }
  return v;
}

int HotSend::UnloadResident() {
  if (!found_code_) return 0;
  m_.Interrupt(0x28);
  if (m_.Peek8(found_code_, header::kBusy.offset) != 0) return 0;
  // Every hooked vector must still point into the copy.
  const uint16_t head_cell = m_.Peek16(found_code_, header::kHookListHead.offset);
  std::vector<std::pair<int, FarPtr>> restore;
  uint16_t record = m_.Peek16(found_data_, head_cell);
  for (int guard = 0; record != 0 && guard < 16; ++guard) {
    const int number = m_.Peek16(found_data_, static_cast<uint16_t>(record + hook_record::kInterrupt.offset));
    if (m_.GetVector(number).segment != found_code_) return 0;
    restore.emplace_back(number, FarPtr{m_.Peek16(found_data_, static_cast<uint16_t>(record + hook_record::kPreviousOffset.offset)),
                                        m_.Peek16(found_data_, static_cast<uint16_t>(record + hook_record::kPreviousSegment.offset))});
    record = m_.Peek16(found_data_, static_cast<uint16_t>(record + hook_record::kNext.offset));
  }
  const FarPtr video_save = m_.PeekFar(resident::kBiosDataSegment, kVideoSavePointer);
  const uint16_t copy_psp = static_cast<uint16_t>(found_code_ - kCodeParagraph);
  if (video_save.segment >= copy_psp && video_save.segment < copy_psp + kProgramParagraphs)
    m_.PokeFar(resident::kBiosDataSegment, kVideoSavePointer, m_.PeekFar(found_data_, kSavedVideoSave));
  for (const auto& [number, previous] : restore) m_.SetVector(number, previous);
  // The copy's open files, in its own PSP.
  Regs get;
  get.set_ah(0x51);
  m_.Interrupt(0x21, get);
  const uint16_t own = get.bx;
  kernel_->SetCurrentPsp(copy_psp);
  for (uint16_t h = 0; h < 20; ++h) {
    if (m_.Peek8(copy_psp, static_cast<uint16_t>(0x18 + h)) == 0xFF) continue;
    Regs close;
    close.set_ah(0x3E);
    close.bx = h;
    m_.Interrupt(0x21, close);
    m_.Poke8(copy_psp, static_cast<uint16_t>(0x18 + h), 0xFF);
  }
  kernel_->SetCurrentPsp(own);
  // A capture the copy had armed is dropped with it: its body would be
  // nobody's.
  capture_state::DropUnsent(m_, found_data_);
  m_.Poke16(found_code_, 0, 0x0100);
  const uint16_t env = m_.Peek16(copy_psp, 0x2C);
  if (env) {
    const uint16_t mcb = static_cast<uint16_t>(env - 1);
    if ((m_.Peek8(mcb, 0) == 'M' || m_.Peek8(mcb, 0) == 'Z') && m_.Peek16(mcb, 1) == copy_psp) m_.Free(env);
  }
  m_.Free(copy_psp);
  return 1;
}

}  // namespace popsend
