#include "server/device_dispatch.h"

namespace server {
namespace {

const DeviceTable*& Installed() {
  static const DeviceTable* table = nullptr;
  return table;
}

}  // namespace

void SetDeviceTable(const DeviceTable* table) { Installed() = table; }

// Until the device sides are built, every kind answers as "no device".

bool DevicePresent() {
  if (const DeviceTable* t = Installed()) return t->present();
  return false;
}

bool DeviceSubmit(records::EventForm& form, int line, int16_t& task_handle) {
  if (const DeviceTable* t = Installed()) return t->submit(form, line, task_handle);
  task_handle = 0;
  return false;
}

bool DeviceStatus(int line, DeviceResult& result, records::EventKey& key) {
  if (const DeviceTable* t = Installed()) return t->status(line, result, key);
  return false;
}

bool DeviceReceive(ReceivedFax& received, int line) {
  if (const DeviceTable* t = Installed()) return t->receive(received, line);
  return false;
}

void DevicePrint(std::string_view path) {
  if (const DeviceTable* t = Installed()) t->print(path);
}

int16_t DevicePageCount(const records::EventForm& form) {
  if (const DeviceTable* t = Installed()) return t->page_count(form);
  return 0;
}

void UpdateLineState(int line) {
  if (const DeviceTable* t = Installed()) t->update_line_state(line);
}

}  // namespace server
