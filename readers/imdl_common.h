// The skeleton shared by the three reader plug-ins: module state (instance,
// last error, row work buffer), the image block's common head, the common
// entry points and the steps of the others that every reader takes alike.
//
// Each plug-in links this code once and defines `kReader`, which names it and
// carries its texts; the plug-in's module state is therefore its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>

#include "platform/win16/files.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/modules.h"
#include "platform/win16/types.h"
#include "platform/imgx/imdl.h"

namespace imdl {

using win16::HFILE;
using win16::HGLOBAL;
using win16::HINSTANCE;

// What a reader tells the skeleton about itself.
struct ReaderIdentity {
  const char* module_name;              // "IRDTIFF"
  const char* version_text;             // IMDLGET_VER
  const win16::StringResource* strings; // its string table
  size_t string_count;
  uint16_t heap_size;                   // local heap of the library; 0 refuses to load
  uint32_t row_buffer_at_load;          // bytes of the row work buffer made at load, 0 for none
  uint32_t signature;                   // marks this reader's image blocks
  bool (*load)();                       // the reader's own load work, or null
};

extern const ReaderIdentity kReader;  // defined by each reader

// Last-error numbers: the string table's text numbers.
enum ImdlError : uint16_t {
  kErrCannotOpen = 1,
  kErrRead = 2,
  kErrNoMemory = 3,
  kErrBadHandle = 4,
  kErrEndOfFile = 5,
  kErrPrint = 6,
  kErrBadHeader = 7,
  kErrVersion = 8,      // IRDTIFF: byte order; IRDPCX, IRDBMP: unsupported version
  kErrRows = 9,         // IRDTIFF: rows do not decode
  kErrOption10 = 10,    // IRDTIFF: bits per sample; IRDBMP: compressed images
  kErrCompression = 11,
  kErrPhotometric = 12,
  kErrPlanar = 13,
  kErrPredictor = 14,
  kErrNoPage = 15,
};

// Module-wide state of the plug-in.
struct ModuleState {
  HINSTANCE instance = 0;
  uint16_t last_error = 0;
  HGLOBAL row_buffer = 0;
  uint8_t* row_memory = nullptr;  // the row buffer, locked for the life of the library
};
ModuleState& Module();

// Sets the last error and returns `result`.
int16_t Fail(uint16_t error, int16_t result);

// The library entry: refuses (0) with a heap size of 0; otherwise keeps the
// instance, makes the row work buffer and runs the reader's own load work.
int16_t LibMain(HINSTANCE instance, uint16_t heap_size);

// The row work buffer with room for at least `bytes` (grown to bytes + 2 when
// smaller); null with last error 3 when it cannot grow.
uint8_t* RowBuffer(uint32_t bytes);

// The head of every image block.
struct ImdlHead {
  uint32_t signature;   // kReader.signature
  HGLOBAL name_block;   // zero-terminated file name
  HFILE file;           // -1 while closed by IMDLCLOSE_KEEP
};

// Locks an image block for the length of one entry point; false when the
// handle names no image block of this reader.
template <typename Record>
class ImageLock {
 public:
  explicit ImageLock(HGLOBAL handle) : handle_(handle) {
    void* p = win16::GlobalLock(handle);
    if (p == nullptr) return;
    uint32_t signature = 0;
    if (win16::GlobalSize(handle) >= sizeof(Record)) std::memcpy(&signature, p, sizeof signature);
    if (signature != kReader.signature) {
      win16::GlobalUnlock(handle);
      return;
    }
    record_ = std::launder(static_cast<Record*>(p));
  }
  ~ImageLock() {
    if (record_ != nullptr) win16::GlobalUnlock(handle_);
  }
  ImageLock(const ImageLock&) = delete;
  ImageLock& operator=(const ImageLock&) = delete;

  explicit operator bool() const { return record_ != nullptr; }
  Record* operator->() const { return record_; }
  Record& operator*() const { return *record_; }
  // After the block has been freed: nothing left to unlock.
  void Forget() { record_ = nullptr; }

 private:
  HGLOBAL handle_;
  Record* record_ = nullptr;
};

// Last error 4, result 8.
int16_t BadHandle();

// The common steps of IMDLINIT_IMAGE: a zero-filled image block holding a new
// Record, its handle stored through `image_out`, and the name block. On
// failure closes the file, sets last error 3 and returns null (result 6).
// The returned record stays locked until ReleaseNewImage.
template <typename Record>
Record* CreateImage(const char* name, HGLOBAL* image_out, HFILE file, HGLOBAL& handle);
void ReleaseNewImage(HGLOBAL handle);

// IMDLCLOSE_IMAGE's common part: closes the file, frees the name block, then
// unlocks and frees the image block (the lock `record` holds comes off here).
void DestroyImage(HGLOBAL handle, ImdlHead& head);

// Reopens the file by its stored name when IMDLCLOSE_KEEP closed it; result 4
// with last error 1 when that fails.
int16_t ReopenFile(ImdlHead& head);

// The progress step after one row of `bytes_per_row` bytes.
void ProgressStep(ImdlProgress* progress, uint16_t bytes_per_row);

// The facts from which IMDLBUILDDIBHEAD's common steps make the header.
struct DibFacts {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t bits_per_dot = 1;
  int32_t x_dots_per_metre = 0;
  int32_t y_dots_per_metre = 0;
};

// Makes the bitmap information block (header and a colour table that
// `fill_colours(header, colours)` fills) and hands it over through `info`;
// `pages` < 0 leaves the page count alone. Result 1, or 6 with last error 3.
int16_t BuildDibHead(ImdlDibInfo* info, const DibFacts& facts,
                     const std::function<void(uint8_t* header, int colours)>& fill_colours,
                     int pages);

// Cuts a value to what a 32-bit signed header field holds.
int32_t ClampToLong(double value);

template <typename Record>
Record* CreateImage(const char* name, HGLOBAL* image_out, HFILE file, HGLOBAL& handle) {
  static_assert(std::is_trivially_destructible_v<Record>);
  using namespace win16;
  handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE, sizeof(Record));
  void* memory = handle != 0 ? GlobalLock(handle) : nullptr;
  const char* text = name == nullptr ? "" : name;
  const size_t length = std::strlen(text);
  const HGLOBAL name_block =
      memory != nullptr ? GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_DDESHARE,
                                      static_cast<DWORD>(length + 1))
                        : 0;
  void* name_memory = name_block != 0 ? GlobalLock(name_block) : nullptr;
  if (name_memory == nullptr) {
    if (name_block != 0) GlobalFree(name_block);
    if (handle != 0) GlobalFree(handle);
    handle = 0;
    if (file > 0) win16::_lclose(file);
    Fail(kErrNoMemory, kImdlNoMemory);
    return nullptr;
  }
  std::memcpy(name_memory, text, length + 1);
  GlobalUnlock(name_block);
  Record* record = new (memory) Record{};
  record->head.signature = kReader.signature;
  record->head.name_block = name_block;
  record->head.file = file;
  *image_out = handle;
  return record;
}

}  // namespace imdl

// The entry points every reader exports (IMDLSET_PAGE, IMDLGET_PAGE and
// WGETC only where the reader has them).
extern "C" {
int16_t IMDLSET_EXT(int16_t value, const char* text);
int16_t IMDLINIT_IMAGE(const char* name, win16::HGLOBAL* image, win16::HFILE file, int32_t start,
                       int32_t size);
int16_t IMDLCLOSE_IMAGE(win16::HGLOBAL image);
int16_t IMDLOPEN(win16::HGLOBAL image, int16_t unused);
int16_t IMDLCLOSE_KEEP(win16::HGLOBAL image);
int16_t IMDLREAD_ROWS(win16::HGLOBAL image, uint8_t* buffer, uint16_t rows, uint16_t bytes_per_row,
                      uint16_t byte_offset, ImdlProgress* progress);
int16_t IMDLSET_ROW(win16::HGLOBAL image, uint16_t row);
int16_t IMDLBUILDDIBHEAD(win16::HGLOBAL image, ImdlDibInfo* info);
int16_t IMDLPRINT(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
int16_t IMDLRENDER(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
int16_t IMDLERROR_STRING(char* buffer, int16_t size);
const char* IMDLGET_VER();
int16_t IMDLIMG_NAME(win16::HGLOBAL image, win16::HGLOBAL* name);
int16_t IMDLESCAPE(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t);
int16_t IMDLSET_PAGE(win16::HGLOBAL image, int16_t page);
int16_t IMDLGET_PAGE(win16::HGLOBAL image, int16_t* page);
int16_t IMDLVERIFY_IMG(const uint8_t* bytes, int16_t unused);
int16_t WGETC(win16::HFILE file);
void WEP(int16_t value);
}
