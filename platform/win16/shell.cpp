// Dropped files. The drop block's layout is the one Windows 3.1 programs
// read; it is written and read through a field table.
#include "platform/win16/shell.h"

#include <string>
#include <vector>

#include "platform/fields/record_layout.h"
#include "platform/win16/global_memory.h"

namespace win16 {

namespace {

constexpr size_t kHeaderBytes = 8;
constexpr records::Field kPFiles{"pFiles", 0, 2, records::kUInt16};
constexpr records::Field kPtX{"pt.x", 2, 2, records::kInt16};
constexpr records::Field kPtY{"pt.y", 4, 2, records::kInt16};
constexpr records::Field kFNC{"fNC", 6, 2, records::kUInt16};

// The names of a drop block; false for a block that is none.
bool Names(HDROP drop, std::vector<std::string>* names, POINT* point, bool* non_client) {
  const DWORD size = GlobalSize(drop);
  const auto* p = static_cast<const uint8_t*>(size < kHeaderBytes ? nullptr : GlobalLock(drop));
  if (p == nullptr) return false;
  const records::ConstBytes b(p, size);
  const size_t first = static_cast<size_t>(records::GetInt(b, kPFiles));
  if (point != nullptr) *point = POINT{static_cast<int16_t>(records::GetInt(b, kPtX)), static_cast<int16_t>(records::GetInt(b, kPtY))};
  if (non_client != nullptr) *non_client = records::GetInt(b, kFNC) != 0;
  for (size_t at = first; at < size && p[at] != 0;) {
    size_t end = at;
    while (end < size && p[end] != 0) ++end;
    names->emplace_back(reinterpret_cast<const char*>(p + at), end - at);
    at = end + 1;
  }
  GlobalUnlock(drop);
  return first >= kHeaderBytes;
}

}  // namespace

void DragAcceptFiles(HWND hwnd, BOOL accept) {
  if (!IsWindow(hwnd)) return;
  const LONG ex = GetWindowLong(hwnd, GWL_EXSTYLE);
  SetWindowLong(hwnd, GWL_EXSTYLE, accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG>(WS_EX_ACCEPTFILES)));
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  std::vector<std::string> names;
  if (!Names(drop, &names, nullptr, nullptr)) return 0;
  if (index == 0xFFFF) return static_cast<UINT>(names.size());
  if (index >= names.size()) return 0;
  const std::string& name = names[index];
  if (buffer == nullptr || size == 0) return static_cast<UINT>(name.size());
  const size_t n = std::min<size_t>(name.size(), size - 1);
  name.copy(buffer, n);
  buffer[n] = '\0';
  return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
  std::vector<std::string> names;
  bool non_client = false;
  POINT at;
  if (!Names(drop, &names, &at, &non_client)) return 0;
  if (point != nullptr) *point = at;
  return non_client ? 0 : 1;
}

void DragFinish(HDROP drop) { GlobalFree(drop); }

BOOL PostDropFiles(HWND hwnd, const char* const* files, size_t count, POINT point) {
  if (files == nullptr || count == 0) return 0;
  HWND target = hwnd;
  POINT screen = point;
  ClientToScreen(hwnd, &screen);
  while (target != 0 && !(GetWindowLong(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
    target = (GetWindowLong(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : 0;
  if (target == 0) return 0;
  POINT local = screen;
  ScreenToClient(target, &local);
  RECT client;
  GetClientRect(target, &client);
  const bool non_client = local.x < 0 || local.y < 0 || local.x >= client.right || local.y >= client.bottom;
  size_t size = kHeaderBytes + 1;
  for (size_t i = 0; i < count; ++i) size += std::string(files[i]).size() + 1;
  const HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, static_cast<DWORD>(size));
  auto* p = static_cast<uint8_t*>(drop == 0 ? nullptr : GlobalLock(drop));
  if (p == nullptr) {
    if (drop != 0) GlobalFree(drop);
    return 0;
  }
  const records::Bytes b(p, size);
  records::PutInt(b, kPFiles, kHeaderBytes);
  records::PutInt(b, kPtX, local.x);
  records::PutInt(b, kPtY, local.y);
  records::PutInt(b, kFNC, non_client ? 1 : 0);
  size_t at = kHeaderBytes;
  for (size_t i = 0; i < count; ++i) {
    const std::string name = files[i];
    name.copy(reinterpret_cast<char*>(p + at), name.size());
    at += name.size() + 1;
  }
  GlobalUnlock(drop);
  if (!PostMessage(target, WM_DROPFILES, drop, 0)) {
    GlobalFree(drop);
    return 0;
  }
  return 1;
}

}  // namespace win16
