// IMGX, the image library as the Windows programs load it: a module whose
// writing entry points are called by ordinal.
//
//   2  IMGXOPTIONS(text)                          options handle, 0 on error
//   5  IMGXFREEOPTIONS(options)
//   6  IMGXOPENIMAGE(path, header, options, work) image handle, 0 on error
//   7  IMGXWRITEROWS(image, rows, first, work)    rows added below the others
//   8  IMGXCLOSEIMAGE(image, work)                the file put in place
//   9  IMGXREPORTERROR(owner)                     the last error in a box
//  16  IMGXWRITEDIB(path, 0, 0, dib, options, focus, 0, mode)  1 = written
//
// Handles are small numbers of this process's tables. The 16-byte work
// area of the caller holds the image handle from the open to the close, so
// a close with another image's work area is refused. An error is kept until
// the next call that fails and shown by ordinal 9 (also at a close that
// fails, which no caller looks at), naming the file.
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/imgx/image_writer.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/modules.h"
#include "platform/win16/user.h"

using namespace win16;

namespace {

struct Library {
  std::recursive_mutex mutex;
  std::map<WORD, imgx::WriteOptions> options;
  std::map<WORD, std::unique_ptr<imgx::PageFile>> images;
  std::map<WORD, imgx::DibLayout> layouts;
  WORD next_options = 1, next_image = 1;
  std::string last_error;
};

// The module's tables, destroyed (open images discarded) when it is unloaded.
Library& L() {
  static Library library;
  return library;
}

WORD NextFree(WORD& next, auto& table) {
  for (int tries = 0; tries < 0xFFFF; ++tries) {
    const WORD h = next++;
    if (next == 0) next = 1;
    if (h != 0 && table.count(h) == 0) return h;
  }
  return 0;
}

void Fail(const std::string& path, const std::string& why) {
  L().last_error = path.empty() ? why : "Cannot write " + path + ": " + why;
}

constexpr UINT kStopIcon = 0x0010;

// The options of a handle; null (the error kept) for one that is not valid.
const imgx::WriteOptions* OptionsOf(WORD options, const std::string& path) {
  auto o = L().options.find(options);
  if (o != L().options.end()) return &o->second;
  Fail(path, "the options handle is not valid");
  return nullptr;
}

}  // namespace

extern "C" {

WORD IMGXOPTIONS(const char* text) {
  Library& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mutex);
  imgx::WriteOptions options;
  std::string error;
  if (text == nullptr || !imgx::ParseWriteOptions(text, options, &error)) {
    Fail("", text == nullptr ? "no options" : error);
    return 0;
  }
  const WORD h = NextFree(l.next_options, l.options);
  if (h != 0) l.options[h] = options;
  return h;
}

void IMGXFREEOPTIONS(WORD options) {
  Library& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mutex);
  l.options.erase(options);
}

WORD IMGXOPENIMAGE(const char* path, const void* header, WORD options, void* work) {
  Library& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mutex);
  const std::string name = path == nullptr ? "" : path;
  const imgx::WriteOptions* o = OptionsOf(options, name);
  if (o == nullptr) return 0;
  imgx::DibLayout layout;
  std::string error;
  if (!imgx::ReadDibHeader(static_cast<const uint8_t*>(header), header == nullptr ? 0 : 48, layout, &error)) {
    Fail(name, error);
    return 0;
  }
  auto file = std::make_unique<imgx::PageFile>();
  if (name.empty() || !file->Open(name, *o, &error)) {
    Fail(name, name.empty() ? "no file name" : error);
    return 0;
  }
  const WORD h = NextFree(l.next_image, l.images);
  if (h == 0) {
    Fail(name, "too many images are open");
    return 0;
  }
  l.images[h] = std::move(file);
  l.layouts[h] = layout;
  if (work != nullptr) {
    std::memset(work, 0, 16);
    std::memcpy(work, &h, sizeof h);
  }
  return h;
}

void IMGXWRITEROWS(WORD image, WORD rows, const void* first, void* /*work*/) {
  Library& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mutex);
  auto it = l.images.find(image);
  if (it == l.images.end() || first == nullptr) return;
  it->second->AddRows(l.layouts[image], static_cast<const uint8_t*>(first), rows);
}

void IMGXCLOSEIMAGE(WORD image, void* work) {
  Library& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mutex);
  auto it = l.images.find(image);
  if (it == l.images.end()) return;
  WORD held = 0;
  if (work != nullptr) std::memcpy(&held, work, sizeof held);
  std::unique_ptr<imgx::PageFile> file = std::move(it->second);
  l.images.erase(it);
  l.layouts.erase(image);
  if (work != nullptr && held != image) {
    Fail(file->dos_path(), "the image was closed with another image's work area");
    MessageBox(GetFocus(), l.last_error.c_str(), "IMGX", MB_OK | kStopIcon);
    return;
  }
  std::string error;
  if (!file->Close(&error)) {
    Fail(file->dos_path(), error);
    MessageBox(GetFocus(), l.last_error.c_str(), "IMGX", MB_OK | kStopIcon);
  }
  if (work != nullptr) std::memset(work, 0, 16);
}

void IMGXREPORTERROR(WORD owner) {
  Library& l = L();
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> lock(l.mutex);
    text = l.last_error.empty() ? "The image library reports no error" : l.last_error;
  }
  MessageBox(owner, text.c_str(), "IMGX", MB_OK | kStopIcon);
}

WORD IMGXWRITEDIB(const char* path, WORD, WORD, HGLOBAL dib, WORD options, HWND /*focus*/, WORD, WORD) {
  Library& l = L();
  std::lock_guard<std::recursive_mutex> lock(l.mutex);
  const std::string name = path == nullptr ? "" : path;
  const imgx::WriteOptions* o = OptionsOf(options, name);
  if (o == nullptr) return 0;
  const DWORD size = GlobalSize(dib);
  auto* bytes = static_cast<const uint8_t*>(GlobalLock(dib));
  if (bytes == nullptr) {
    Fail(name, "the bitmap handle is not valid");
    return 0;
  }
  imgx::DibLayout layout;
  std::string error;
  bool ok = imgx::ReadDibHeader(bytes, size, layout, &error);
  if (ok && layout.header_size + static_cast<size_t>(layout.stride) * layout.height > size) {
    error = "the bitmap is shorter than its header says";
    ok = false;
  }
  imgx::PageFile file;
  if (ok) ok = !name.empty() && file.Open(name, *o, &error);
  if (ok) {
    // A bottom-up bitmap (positive height) is added from its top row down.
    const uint8_t* rows = bytes + layout.header_size;
    if (layout.top_down) {
      file.AddRows(layout, rows, layout.height);
    } else {
      for (int y = layout.height - 1; y >= 0; --y)
        file.AddRows(layout, rows + static_cast<size_t>(y) * layout.stride, 1);
    }
    ok = file.Close(&error);
  }
  GlobalUnlock(dib);
  if (!ok) Fail(name, name.empty() ? "no file name" : error);
  return ok ? 1 : 0;
}

int16_t WEP(int16_t) { return 1; }

}  // extern "C"

namespace {

const ExportOrdinal kOrdinals[] = {
    {2, "IMGXOPTIONS"},   {5, "IMGXFREEOPTIONS"}, {6, "IMGXOPENIMAGE"},   {7, "IMGXWRITEROWS"},
    {8, "IMGXCLOSEIMAGE"}, {9, "IMGXREPORTERROR"}, {16, "IMGXWRITEDIB"},  {1, "WEP"},
};

__attribute__((constructor)) void LoadImgx() {
  const HINSTANCE instance = RegisterModule("IMGX", nullptr, 0);
  RegisterExportOrdinals(instance, kOrdinals, sizeof kOrdinals / sizeof kOrdinals[0]);
}

}  // namespace
