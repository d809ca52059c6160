// The pop-up sender's text windows: framed windows that save and restore
// the screen under them (with their shadow), coloured text, a message box
// with one or two buttons, a row selector for lists, and forms of
// template-based input fields with per-field checks and function-key
// handlers. Everything is drawn into the session's display memory over
// whatever the foreground program shows.
//
// Window records, their save buffers and form fields are blocks of the run
// time's 8 KB window heap, as the resident program keeps them; a handle is
// the heap address of the window's record. The save buffer's cells live in
// the heap block itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "popsend/runtime.h"

namespace popsend {

// Key codes of ReadKey: the ASCII code, or 80h + (scan code AND 7Fh).
namespace key {
inline constexpr int kBackspace = 8, kTab = 9, kCtrlEnter = 10, kEnter = 13, kEsc = 27, kShiftTab = 143;
inline constexpr int kF1 = 187, kF2 = 188, kF3 = 189, kF4 = 190, kF10 = 196;
inline constexpr int kHome = 199, kUp = 200, kPgUp = 201, kLeft = 203, kRight = 205, kEnd = 207, kDown = 208,
                     kPgDn = 209, kIns = 210, kDel = 211;
}  // namespace key

struct FormField {
  std::string templ;     // each "_" an input position
  bool protect = false;  // not editable
  char* buffer = nullptr;  // one character per "_", zero-terminated after them
  char type = 'a';       // "a" any character, "A" letters made upper case
  int row = 0, column = 0;
  std::function<void(char*)> f1;
  std::string identifier;
  std::function<int(char*)> check;  // 0 accept
  std::function<void(char*, char*, char*)> f3;
  uint16_t block = 0;  // its heap block
};

struct TextWindow {
  uint16_t handle = 0;  // heap address of the record
  bool shown = false, hidden = false;
  uint16_t save = 0;  // heap address of the save buffer
  std::string title;
  int column = 0, row = 0, width = 0, height = 0;
  int cursor_row = 0, selected_row = 1, cursor_column = 0;
  int border_style = 0;
  uint8_t border_attr = 0x0F, title_attr = 0x0F, field_attr = 0x70, text_attr = 0x0F, saved_text_attr = 0x0F;
  std::vector<FormField*> fields;
};

class Windows {
 public:
  explicit Windows(Runtime& runtime);
  ~Windows();

  // Chooses the display segment from the current video mode (B000h in mode
  // 7, else B800h); a pop-up calls it when it starts.
  void ChooseDisplay();

  // 0 when the window heap has no room ("Out of memory error in est
  // window." is shown).
  uint16_t MakeWindow(int column, int row, int height, int width);
  // which: 0 border, 1 title, 2 field/highlight, 3 text, 4 all four.
  void SetWindowAttr(uint16_t window, int which, int background, int foreground, int intensity);
  void SetBorderStyle(uint16_t window, int style);
  void SetTitle(uint16_t window, const std::string& title);
  void DisplayWindow(uint16_t window);
  void DrawShadow(uint16_t window);
  void RemoveWindow(uint16_t window);
  void WindowPrint(uint16_t window, int column, int row, const std::string& text);
  void WindowPutChar(uint16_t window, uint8_t ch);
  void SetWindowCursor(uint16_t window, int column, int row);
  void ScrollInterior(uint16_t window, bool up);

  // 0 first button, 1 second, 2 Esc. Kinds 1 (OK, CANCEL) and 4 (YES, NO)
  // have two buttons, every other kind one "OK".
  int MessageWindow(const std::string& text, int kind);
  // The selected row, 0 for Esc, or 201 (PgUp) or 209 (PgDn).
  int SelectRow(uint16_t window, int first, const char* letters);

  FormField* AddField(uint16_t window, int row, int column, const std::string& templ, char* buffer, char type);
  void FreeFields(uint16_t window);
  void ShowFields(uint16_t window);
  int RunForm(uint16_t window);
  int EditField(uint16_t window, FormField* field);
  int ReadKey();

  // The window behind a handle (0: the newest), or nullptr after the fatal
  // "error in verifing window - verify wnd" was shown.
  TextWindow* Verify(uint16_t window);
  int count() const { return static_cast<int>(list_.size()); }
  bool monochrome() const { return monochrome_; }
  Runtime& runtime() { return rt_; }

 private:
  void DrawFrame(TextWindow& w);
  void WriteField(TextWindow& w, const FormField& f);
  void PutInterior(TextWindow& w, int column, int row, uint8_t ch, uint8_t attr);
  void MoveCursor(TextWindow& w);

  Runtime& rt_;
  std::vector<std::unique_ptr<TextWindow>> list_;  // in creation order
  bool monochrome_ = false;
};

}  // namespace popsend
