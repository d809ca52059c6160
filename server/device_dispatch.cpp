#include "server/device_dispatch.h"

#include <algorithm>
#include <string>

#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/cas/cas_error.h"
#include "platform/dos/text_file.h"
#include "server/cas_queues.h"
#include "server/cas_submit.h"
#include "server/gamma_fax.h"
#include "server/hard_copy.h"
#include "server/job_files.h"
#include "server/line_slot.h"
#include "server/server_settings.h"
#include "server/text_util.h"

namespace server {
namespace {

const DeviceTable*& Installed() {
  static const DeviceTable* table = nullptr;
  return table;
}

bool CasKind() {
  const int16_t kind = Settings().device_kind;
  return kind == kDeviceCas || kind == kDeviceFaxination || kind == kDeviceBrooktrout;
}

bool GammaKind() { return Settings().device_kind == kDeviceGammaFax; }

bool BeginsWithC(std::string_view name) { return !name.empty() && (name[0] == 'C' || name[0] == 'c'); }

// The paths under which a file of the event's may appear in a job list.
bool IsKept(const std::string& path, const records::EventForm& form) {
  const std::string upper = UpperCase(path);
  for (const std::string& name : {form.document, form.cover_page}) {
    if (name.empty()) continue;
    for (const char* directory : {"Docs\\", "FaxOut\\"})
      if (UpperCase(dos::JoinPlainName(Settings().root + directory, name)) == upper) return true;
  }
  return false;
}

}  // namespace

void SetDeviceTable(const DeviceTable* table) { Installed() = table; }

std::string ResultCodeWords(int16_t code, bool cas_codes) {
  std::string text = "Error:" + std::to_string(code);
  if (code == -1) return text + " refused by the device";
  if (cas_codes && code < 0) text += " " + cas::ErrorWords(code);
  return text;
}

bool DevicePresent() {
  if (const DeviceTable* t = Installed()) return t->present();
  if (GammaKind()) return GammaCheck();
  return CasKind() && CasDriverCheck();
}

bool DeviceLineReady(int line) {
  if (const DeviceTable* t = Installed()) return t->line_ready == nullptr || t->line_ready(line);
  if (GammaKind()) return true;
  return CasKind() && CasLineAnswers(line);
}

bool DeviceSubmit(records::EventForm& form, int line, int16_t& task_handle) {
  if (const DeviceTable* t = Installed()) return t->submit(form, line, task_handle);
  if (!CasKind() && !GammaKind()) {
    task_handle = 0;
    return false;
  }
  OpenJobList(line);
  const bool accepted = GammaKind() ? GammaSubmit(form, line, task_handle) : CasSubmitTask(form, line, task_handle);
  CloseJobList();
  if (!accepted) RemoveTryFiles(Line(line).list_file, form);
  return accepted;
}

bool DeviceSubmitUnanswered() { return Installed() == nullptr && CasKind() && CasSubmitUnanswered(); }

void RemoveTryFiles(std::string_view list_file, const records::EventForm& form) {
  RemoveListedFiles(list_file, [&form](const std::string& path) { return IsKept(path, form); });
}

HeldTask DeviceFindTask(const records::EventForm& form, int line, int16_t& task_handle) {
  task_handle = 0;
  if (const DeviceTable* t = Installed())
    return t->find_task != nullptr && t->find_task(form, line, task_handle) ? HeldTask::kHeld : HeldTask::kNotHeld;
  if (GammaKind()) {
    switch (GammaFindTask(form)) {
      case GammaTask::kHeld: return HeldTask::kHeld;
      case GammaTask::kNotHeld: return HeldTask::kNotHeld;
      default: return HeldTask::kUnknown;
    }
  }
  if (!CasKind()) return HeldTask::kNotHeld;
  switch (CasFindTask(form, task_handle)) {
    case TaskSearch::kFound: return HeldTask::kHeld;
    case TaskSearch::kNone: return HeldTask::kNotHeld;
    default: return HeldTask::kUnknown;
  }
}

bool DeviceCancel(int line) {
  if (const DeviceTable* t = Installed()) return t->cancel == nullptr || t->cancel(line);
  if (GammaKind()) return GammaCancel(line);
  if (!CasKind()) return true;
  return CasDeleteEntry(Line(line).task_handle, kCasTaskQueue) == 0;
}

void DeviceTaskEnded(int line) {
  if (Installed() == nullptr && GammaKind()) GammaTaskEnded(line);
}

bool DeviceStatus(int line, DeviceResult& result, records::EventKey& key) {
  if (const DeviceTable* t = Installed()) return t->status(line, result, key);
  if (GammaKind()) return GammaGetStatus(line, result, key);
  return CasKind() && CasFinishedTask(line, result, key);
}

bool DeviceReceive(ReceivedFax& received, int line) {
  if (const DeviceTable* t = Installed()) return t->receive(received, line);
  if (GammaKind()) return GammaReceive(received);
  // A fax left with the driver is asked for again on every poll, also when
  // the queue has not changed.
  if (!CasKind()) return false;
  const bool changed = CasQueueChanged(kCasReceiveQueue);
  return (changed || CasReceiveLeft()) && CasReceiveQueue(received);
}

void DeviceReceiveDone(const ReceivedFax& received, bool filed, int line) {
  if (const DeviceTable* t = Installed()) {
    if (t->receive_done != nullptr) t->receive_done(received, filed, line);
    return;
  }
  if (GammaKind()) GammaReceiveDone(received, filed);
  if (CasKind()) CasReceiveDone(received, filed);
}

void DevicePrint(std::string_view path) {
  if (const DeviceTable* t = Installed()) {
    t->print(path);
    return;
  }
  if (GammaKind()) GammaPrint(path);
  if (CasKind()) HardCopy(path);
}

int16_t DevicePageCount(const records::EventForm& form) {
  if (const DeviceTable* t = Installed()) return t->page_count(form);
  if (GammaKind()) return GammaPageCount(form.document);
  if (!CasKind() || BeginsWithC(form.document)) return 0;
  const std::string body = dos::JoinPlainName(Settings().root + "Docs\\", form.document);
  const int pages = (body.empty() ? 0 : BodyPageCount(body)) +
                    std::clamp<int>(form.attachment_count, 0, records::kEventAttachments);
  return static_cast<int16_t>(std::min(pages, 32767));
}

void UpdateLineState(int line) {
  if (const DeviceTable* t = Installed()) {
    t->update_line_state(line);
    return;
  }
  switch (Settings().device_kind) {
    case kDeviceCas: CasLineStatus(line); break;
    case kDeviceFaxination: FaxinationLineState(line); break;
    case kDeviceBrooktrout: BrooktroutLineState(line); break;
    case kDeviceGammaFax: GammaLineStates(line); break;
    default: break;
  }
}

}  // namespace server
