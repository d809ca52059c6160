// The client stand-in as ROWBOX's owner: it loads the library, makes a window
// with two list controls over lists of any length (keys made on demand, a
// million as easily as ten), answers and logs every callback, and drives the
// lists with a script of keys, clicks and drags on the null display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "clientlibs/rowbox/rowbox.h"
#include "platform/win16/user.h"

namespace kx {

struct ListShape {
  uint32_t count = 100;
  bool multiple = false;
  int16_t rows = 10;  // the pane's height in rows
  int16_t row_height = 16;
};

class RowBoxHost {
 public:
  static constexpr win16::UINT kListA = 101, kListB = 102;

  RowBoxHost() = default;
  RowBoxHost(const RowBoxHost&) = delete;
  RowBoxHost& operator=(const RowBoxHost&) = delete;
  ~RowBoxHost();

  // Loads the library and makes the window and its two lists (A on the left,
  // B on the right); false (with `error`) when that fails.
  bool Start(const std::string& library_path, const ListShape& a, const ListShape& b,
             std::string* error);
  // Lets rows of A be dragged onto B.
  void EnableDrag();

  // Runs a script on list A (the focus): characters are typed; {UP} {DOWN}
  // {PGUP} {PGDN} {HOME} {END} {LEFT} {RIGHT} {ENTER} {ESC} {TAB} {BS}
  // {SPACE} are keys; the prefixes ^ and + hold Ctrl and Shift; {CLICK L r},
  // {DBLCLICK L r} and {RCLICK L r} click row r of list L (A or B);
  // {DRAG A r B s} presses on row r of A, moves away and releases over row s
  // of B; {DRAGOFF A r} releases over the window's empty part; {PRESS A r}
  // presses and releases without moving. A type-ahead box that opens takes
  // the following keys; one still open when the script ends is closed.
  void RunScript(const std::string& script);
  // Runs the queue until the lists' window is closed (on a screen).
  void RunUntilClosed();
  bool on_screen() const { return on_screen_; }

  // The owner's callback log: "A 110 5 0" (list, code, the key's item or 0,
  // the parameter), RBC_FIND with its text, RBC_DROP with the keys the owner
  // read back; one line each.
  std::vector<std::string>& log() { return log_; }
  size_t draws() const { return draws_; }
  win16::HWND main_window() const { return main_; }
  win16::HWND list(char which) const { return which == 'B' ? list_b_ : list_a_; }
  win16::HWND pane(char which) const;
  // The selected items of a list (RBGETSELITEMS), in the order selected, or
  // its current item (RBGETCURSEL) in a single-selection list.
  std::vector<uint32_t> Selected(char which);
  // The cursor the library showed last while a drag ran (0 for none).
  const std::vector<win16::HCURSOR>& cursors_seen() const { return cursors_seen_; }
  win16::HINSTANCE library() const { return library_; }

  // Called by the window procedure and the callbacks.
  intptr_t Data(win16::WORD id, uint32_t code, rowbox::ListKey* key, intptr_t param);
  void Draw(win16::WORD id, rowbox::ListKey* key, win16::HDC dc, win16::RECT row,
            win16::BOOL selected, win16::WORD action);
  void Idle(win16::HWND box);

 private:
  struct Token {
    bool ctrl = false, shift = false;
    std::string name;  // a key's name, a command, or one character
    std::vector<std::string> args;
  };
  std::vector<Token> Parse(const std::string& script) const;
  void Post(const Token& token);
  void Pump();
  void PostClick(char which, int row, win16::UINT down, win16::UINT up);
  const ListShape& Shape(win16::WORD id) const { return id == kListB ? shape_b_ : shape_a_; }

  win16::HINSTANCE library_ = 0;
  win16::HWND main_ = 0, list_a_ = 0, list_b_ = 0;
  ListShape shape_a_, shape_b_;
  rowbox::ListKey answer_;
  std::vector<std::string> log_;
  size_t draws_ = 0;
  std::vector<Token> script_;
  size_t next_ = 0;
  std::vector<win16::HCURSOR> cursors_seen_;

  decltype(&CREATEQUENLORLISTBOX) create_ = nullptr;
  decltype(&RBGETSELITEMS) get_sel_items_ = nullptr;
  decltype(&RBGETCURSEL) get_cur_sel_ = nullptr;
  decltype(&RBENABLEDRAGDROP) enable_drag_ = nullptr;
  bool on_screen_ = false;
};

// `kx /ROWBOX LIBRARY [/COUNT=n] [/MULTI] [/ROWS=n] [/DRAG] SCRIPT`: runs the
// script on list A and prints the owner's log and each list's selection;
// returns the exit code.
int RunRowBox(const std::vector<std::string>& args, std::string* out);

}  // namespace kx
