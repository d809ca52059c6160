#include "readers/imdl_common.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/win16/files.h"
#include "platform/win16/strings.h"
#include "platform/imgx/dib_header.h"

namespace imdl {

using namespace win16;

ModuleState& Module() {
  static ModuleState state;
  return state;
}

int16_t Fail(uint16_t error, int16_t result) {
  Module().last_error = error;
  return result;
}

int16_t BadHandle() { return Fail(kErrBadHandle, kImdlBadHandle); }

int16_t LibMain(HINSTANCE instance, uint16_t heap_size) {
  if (heap_size == 0) return 0;
  ModuleState& m = Module();
  m.instance = instance;
  if (kReader.row_buffer_at_load > 0 && m.row_buffer == 0) {
    m.row_buffer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, kReader.row_buffer_at_load);
    m.row_memory = static_cast<uint8_t*>(GlobalLock(m.row_buffer));
  }
  if (kReader.load != nullptr && !kReader.load()) return 0;
  return 1;
}

uint8_t* RowBuffer(uint32_t bytes) {
  ModuleState& m = Module();
  if (m.row_buffer != 0 && GlobalSize(m.row_buffer) >= bytes) return m.row_memory;
  const DWORD size = bytes + 2;
  if (m.row_buffer == 0) {
    m.row_buffer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, size);
    m.row_memory = m.row_buffer != 0 ? static_cast<uint8_t*>(GlobalLock(m.row_buffer)) : nullptr;
  } else if (GlobalReAlloc(m.row_buffer, size, GMEM_MOVEABLE | GMEM_ZEROINIT) != 0) {
    GlobalUnlock(m.row_buffer);
    m.row_memory = static_cast<uint8_t*>(GlobalLock(m.row_buffer));
  } else {
    Fail(kErrNoMemory, kImdlNoMemory);
    return nullptr;
  }
  if (m.row_memory == nullptr) Fail(kErrNoMemory, kImdlNoMemory);
  return m.row_memory;
}

void ReleaseNewImage(HGLOBAL handle) { GlobalUnlock(handle); }

void DestroyImage(HGLOBAL handle, ImdlHead& head) {
  if (head.file > 0) _lclose(head.file);
  head.file = -1;
  if (head.name_block != 0) GlobalFree(head.name_block);
  head.name_block = 0;
  head.signature = 0;
  GlobalUnlock(handle);
  GlobalFree(handle);
}

int16_t ReopenFile(ImdlHead& head) {
  if (head.file >= 0) return kImdlOk;
  const char* name = static_cast<const char*>(GlobalLock(head.name_block));
  OFSTRUCT info;
  const HFILE file = name != nullptr ? OpenFile(name, info, OF_READ) : HFILE_ERROR;
  if (name != nullptr) GlobalUnlock(head.name_block);
  if (file == HFILE_ERROR) return Fail(kErrCannotOpen, kImdlCannotReopen);
  head.file = file;
  return kImdlOk;
}

void ProgressStep(ImdlProgress* progress, uint16_t bytes_per_row) {
  if (progress == nullptr) return;
  progress->since_last += bytes_per_row;
  if (progress->callback == nullptr || progress->since_last <= progress->step) return;
  int64_t done = static_cast<int64_t>(progress->done) + progress->since_last;
  if (done > progress->total) done = progress->total;
  progress->done = static_cast<int32_t>(done);
  // A total of 0 or less gives 0 percent, and a step of 0 or less calls back
  // after every row, rather than dividing by zero.
  const int64_t percent = progress->total > 0 ? done * 100 / progress->total : 0;
  progress->callback(progress->host_word, static_cast<uint16_t>(percent), progress->host_value);
  progress->since_last = progress->step > 0 ? progress->since_last % progress->step : 0;
}

int32_t ClampToLong(double value) {
  if (!(value == value)) return 0;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

int16_t BuildDibHead(ImdlDibInfo* info, const DibFacts& facts,
                     const std::function<void(uint8_t* header, int colours)>& fill_colours,
                     int pages) {
  if (info == nullptr) return BadHandle();
  uint16_t bit_count;
  int colours;
  if (facts.bits_per_dot <= 1) {
    bit_count = 1;
    colours = 2;
  } else if (facts.bits_per_dot <= 7) {
    bit_count = 4;
    colours = 16;
  } else if (facts.bits_per_dot <= 23) {
    bit_count = 8;
    colours = 256;
  } else {
    bit_count = 24;
    colours = 0;
  }
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kDibHeaderSize + 4u * colours);
  uint8_t* header = block != 0 ? static_cast<uint8_t*>(GlobalLock(block)) : nullptr;
  if (header == nullptr) {
    if (block != 0) GlobalFree(block);
    return Fail(kErrNoMemory, kImdlNoMemory);
  }
  const uint64_t image_size =
      static_cast<uint64_t>(DibStride(static_cast<uint32_t>(facts.width), bit_count)) *
      static_cast<uint32_t>(facts.height);
  Put(header, kBiSize, kDibHeaderSize);
  Put(header, kBiWidth, static_cast<uint32_t>(facts.width));
  Put(header, kBiHeight, static_cast<uint32_t>(facts.height));
  Put(header, kBiPlanes, 1);
  Put(header, kBiBitCount, bit_count);
  Put(header, kBiCompression, 0);
  Put(header, kBiSizeImage, static_cast<uint32_t>(std::min<uint64_t>(image_size, UINT32_MAX)));
  Put(header, kBiXPelsPerMeter, static_cast<uint32_t>(facts.x_dots_per_metre));
  Put(header, kBiYPelsPerMeter, static_cast<uint32_t>(facts.y_dots_per_metre));
  Put(header, kBiClrUsed, static_cast<uint32_t>(colours));
  Put(header, kBiClrImportant, 0);
  if (colours > 0 && fill_colours) fill_colours(header, colours);
  info->bitmap_info = header;
  info->zero = 0;
  info->width = facts.width;
  info->height = facts.height;
  if (pages >= 0) info->pages = static_cast<uint16_t>(pages);
  return kImdlOk;
}

}  // namespace imdl

using namespace imdl;

extern "C" {

int16_t IMDLSET_EXT(int16_t, const char*) { return kImdlOk; }

int16_t IMDLCLOSE_KEEP(HGLOBAL image) {
  ImageLock<ImdlHead> head(image);
  if (!head) return BadHandle();
  if (head->file > 0) win16::_lclose(head->file);
  head->file = -1;
  return kImdlOk;
}

int16_t IMDLRENDER(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { return 0; }

int16_t IMDLERROR_STRING(char* buffer, int16_t size) {
  win16::LoadString(Module().instance, Module().last_error, buffer, size);
  return kImdlOk;
}

const char* IMDLGET_VER() { return kReader.version_text; }

int16_t IMDLIMG_NAME(HGLOBAL image, HGLOBAL* name) {
  ImageLock<ImdlHead> head(image);
  if (!head) return BadHandle();
  if (name != nullptr) *name = head->name_block;
  return kImdlOk;
}

int16_t IMDLESCAPE(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t) { return kImdlUnsupported; }

void WEP(int16_t) {}

}  // extern "C"

namespace {

// Runs when the library is loaded: announce it to the kernel layer, then run
// the library entry with the library's heap size.
__attribute__((constructor)) void LoadReaderModule() {
  const HINSTANCE instance =
      win16::RegisterModule(kReader.module_name, kReader.strings, kReader.string_count);
  if (LibMain(instance, kReader.heap_size) == 0) win16::RefuseModule(instance);
}

}  // namespace
