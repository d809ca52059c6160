// HOTSEND's small run time: display detection, text output at an output
// position with teletype rules, the formatted-output engine, the
// escape-coded writer, retrace-synchronised display writes, the first-fit
// window heap, string helpers and the DOS file wrappers with the DOS error.
//
// Everything writes the session's display memory and calls the BIOS and
// DOS through the machine's interrupts, as the resident program does; none
// of it allocates host memory on its output paths, so it is safe inside an
// interrupt handler.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/resident/machine.h"

namespace popsend {

// One argument of the formatted output: an integer (16-bit unless the
// conversion says "l"), a text, or where "%n" stores its count.
struct FormatArg {
  enum Kind { kInt, kText, kCount } kind = kInt;
  int32_t value = 0;
  const char* text = nullptr;
  int* count = nullptr;

  FormatArg(int v) : kind(kInt), value(v) {}                 // NOLINT: as printf takes them
  FormatArg(long v) : kind(kInt), value(static_cast<int32_t>(v)) {}  // NOLINT
  FormatArg(unsigned v) : kind(kInt), value(static_cast<int32_t>(v)) {}  // NOLINT
  FormatArg(const char* t) : kind(kText), text(t) {}        // NOLINT
  FormatArg(int* n) : kind(kCount), count(n) {}             // NOLINT
};
using FormatArgs = std::initializer_list<FormatArg>;

// The display state of the run time.
struct Display {
  uint16_t segment = 0xB800;
  uint16_t page_start = 0;  // bytes
  int columns = 80;
  int rows = 25;
  int column = 0;  // the output position
  int row = 0;
  uint8_t attribute = 0x07;
  uint8_t mode = 3;
  uint8_t page = 0;
  uint16_t status_port = 0x3DA;
  bool retrace = false;
};

class Runtime {
 public:
  // heap_segment: where the 8192-byte window heap lies in the image.
  Runtime(resident::Machine& machine, uint16_t heap_segment);

  // Once at start-up: the display from the BIOS, the output position from
  // the BIOS cursor, the retrace decision.
  void DetectDisplay();
  // Every character the text output writes at the output position (and its
  // line ends) is also handed to echo: a program's console text for a host
  // that shows it elsewhere than in the PC's video memory.
  void SetEcho(std::function<void(uint8_t)> echo) { echo_ = std::move(echo); }
  Display& display() { return display_; }
  resident::Machine& machine() { return m_; }

  // --- text at the output position ---------------------------------------
  void PutChar(uint8_t ch);
  void PutText(std::string_view text, int n);
  void FillRun(uint8_t ch, int n);
  void ClearScreen();
  void PlaceCursor();
  void SetCursorAt(int column, int row);
  void SaveCursor();
  void RestoreCursor();
  void ShowError(std::string_view text);
  // Characters written, or -1 for a bad format.
  int ScreenPrintf(const char* format, FormatArgs args);
  // The same into buffer (zero-terminated); -1 for a bad format, the buffer
  // then holding the text up to that point.
  int FormatText(std::string& buffer, const char* format, FormatArgs args);
  // The escape-coded writer; attributes: 16 attributes; positions: where
  // "p" escapes store (column, row) pairs, advancing.
  void ShowCoded(std::string_view text, const uint8_t* attributes, uint8_t* positions);

  // Cell writes, synchronised with the horizontal retrace when the display
  // needs it.
  void WriteCell(int column, int row, uint8_t ch, uint8_t attr);
  void WriteAttr(int column, int row, uint8_t attr);
  uint16_t ReadCell(int column, int row);
  void WriteCellWord(int column, int row, uint16_t cell);
  void ScrollScreenUp();

  // --- the window heap ------------------------------------------------------
  // Offsets in the heap segment; 0 is never a block's data.
  uint16_t HeapAlloc(uint16_t n);
  void HeapFree(uint16_t pointer);
  uint16_t heap_segment() const { return heap_; }
  // (in use, length in words) of each block, for tests.
  std::vector<std::pair<bool, uint16_t>> HeapBlocks() const;

  // --- DOS wrappers: AX, with the DOS error word set on failure ------------
  uint16_t dos_error() const { return dos_error_; }
  uint16_t DosOpenReadWrite(std::string_view name);
  uint16_t DosOpen(std::string_view name, uint8_t mode);
  uint16_t DosCreate(std::string_view name, uint16_t attribute);
  // name: the directory; answers the handle and leaves the full name made.
  uint16_t DosCreateUnique(std::string& name, uint16_t attribute);
  uint16_t DosClose(uint16_t handle);
  uint16_t DosRead(uint16_t handle, uint16_t buffer_segment, uint16_t buffer_offset, uint16_t count);
  uint16_t DosWrite(uint16_t handle, uint16_t buffer_segment, uint16_t buffer_offset, uint16_t count);
  uint16_t DosSeek(uint16_t handle, uint8_t method, int32_t offset, uint32_t& position);
  uint16_t DosDelete(std::string_view name);
  uint16_t DosRename(std::string_view from, std::string_view to);
  // A software interrupt with a full register block.
  void SoftwareInterrupt(int number, resident::Regs& regs);

 private:
  uint32_t CellOffset(int column, int row) const;
  void WaitRetrace();
  uint16_t PutName(std::string_view name);  // into the scratch area; answers its offset
  uint16_t DosCall(resident::Regs& r);
  uint16_t DosTransfer(uint8_t function, uint16_t handle, uint16_t segment, uint16_t offset, uint16_t count);

  resident::Machine& m_;
  uint16_t heap_;
  Display display_;
  int cursor_nesting_ = -1;
  uint16_t saved_shape_ = 0;
  uint16_t saved_position_ = 0;
  uint16_t dos_error_ = 0;
  std::function<void(uint8_t)> echo_;
};

// The string helpers of the run time, on zero-terminated texts in a buffer.
namespace str {
size_t Length(const char* s);
void Copy(char* to, const char* from);
void CopyPadded(char* to, const char* from, size_t n);  // at most n, zero-padded to n
void Append(char* to, const char* from);
void AppendN(char* to, const char* from, size_t n);
int Position(const char* s, char c);  // 1-based, 0 when absent
void LowerCase(char* s);              // A-Z only
// The offset of needle in block, or -1.
long Search(const uint8_t* block, size_t size, const uint8_t* needle, size_t needle_size);
}  // namespace str

}  // namespace popsend
