// The server's fax lines in memory: one LineSlot per line, 32 of them for
// lines 1 to 32 (lines 1 to 8 are configured from the LineConfig blocks of
// the server's record), and the line context: the values of the line that
// is being served, set by SetLineContext before each line's turn and read
// by the device and printing code.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace server {

inline constexpr int kMaxLines = 32;
inline constexpr int16_t kDefaultMultiplex = 203;  // CBh

struct LineSlot {
  uint8_t ready = 0;          // 1: the line can take a new task; 0: a task is out on it
  std::string entry_id;       // the event on the line (its EventKey and entry id)
  std::string date;
  std::string time;
  std::string owner;
  int16_t mplx = 0;           // CAS multiplex number
  int16_t lx_type = 0;        // 1 receives, 2 sends
  std::string cas_directory;  // the CAS driver's directory for this line (up to 80)
  std::string prefix;         // up to 80
  std::string rprnp;          // up to 50
  std::string rgroup;         // up to 32, "None" = none
  std::string ruser;          // up to 32, "None" = none
  int16_t reserved = 0;
  int16_t incoming = 0;
  int16_t outgoing = 0;
  int16_t pport = 0;
  int16_t ptype = 0;          // 0 PCL, 1 PostScript
  std::string list_file;      // the task's job list file (up to 12)
  char drive = 0;             // drive letter of the tree the line's event came from
  int16_t line_state = 0;     // 0 idle, 1 waiting, 2 dialling, 3 sending, < 0 an error
  int16_t receiving = 0;
  int32_t pages_done = 0;
  int32_t pages_total = 0;
  int16_t percent = 0;
  int16_t task_handle = 0;
  // The result of the line's last finished task, drawn beside "On hook"
  // until the line's next call starts: its status word and device code.
  std::string last_status;    // empty: nothing to show
  int16_t last_code = 0;
};

// Line k (1 to 32). A number outside that range gives a scratch slot that
// belongs to no line, so a bad line number never reaches past the table.
LineSlot& Line(int k);
// Every slot cleared.
void ClearLines();

struct LineContext {
  int16_t mplx = kDefaultMultiplex;
  std::string cas_directory;
  std::string prefix;
  std::string rprnp;
  std::string printer_port = "LPT1";      // "LPT1", "LPT2" or "LPT3"
  std::string print_mode = "-m3 -s1 -x1";  // PCL; "-m17" for PostScript
  int16_t print_mode_number = 1;           // 1 PCL, 5 PostScript
};

// The context of the line being served.
LineContext& CurrentLine();

// Makes line k current: multiplex number (203 when the line has none), CAS
// directory, prefix and print option text from its slot; pport 1-3 gives
// the port text, ptype 0 or 1 the print mode; other values keep the last.
void SetLineContext(int k);

}  // namespace server
