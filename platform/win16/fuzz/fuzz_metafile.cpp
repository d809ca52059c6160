// Outside bytes as a metafile (a file, the clipboard, an OLE presentation)
// played into a small page, and as a drop block read back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/win16/gdi.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/metafile.h"
#include "platform/win16/shell.h"

namespace {

win16::HGLOBAL Block(const uint8_t* data, size_t size) {
  const win16::HGLOBAL h = win16::GlobalAlloc(win16::GMEM_MOVEABLE, static_cast<win16::DWORD>(size));
  if (h == 0) return 0;
  if (size > 0) std::memcpy(win16::GlobalLock(h), data, size);
  win16::GlobalUnlock(h);
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace win16;
  if (size > 1 << 20) return 0;
  static const HDC dc = [] {
    const HDC d = CreateCompatibleDC(0);
    SelectObject(d, CreateBitmap(64, 64, 1, 1, nullptr));
    return d;
  }();
  const HGLOBAL h = Block(data, size);
  if (h == 0) return 0;
  PlayMetaFile(dc, h);
  const RECT r{0, 0, 32, 32};
  PlayMetaFileInRect(dc, h, &r);
  char name[80];
  const UINT n = DragQueryFile(h, 0xFFFF, nullptr, 0);
  for (UINT i = 0; i < n && i < 8; ++i) DragQueryFile(h, i, name, sizeof name);
  POINT p;
  DragQueryPoint(h, &p);
  GlobalFree(h);
  return 0;
}
