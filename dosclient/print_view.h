// Printing and viewing the documents of filed faxes (the page files in
// Docs\): the kind of a document by its first bytes, then the tool for it.
// TIFF files go to the outside programs PGPRINT.EXE and PGSHOW.EXE, DCX files
// to the print unit shared with the server and to PAGEPEEK.EXE, anything
// else is plain text, printed line by line on the user's port or shown in
// the ASCII viewer. Outside programs run with the screen saved, the
// terminal handed over and the screen put back afterwards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tui/views.h"

namespace dosclient {

enum class DocumentKind { kTiff, kDcx, kText };

// "II" or "MM" is TIFF, the DCX mark (3ADE68B1h, little-endian) is DCX,
// anything else (also fewer than four bytes) is text.
DocumentKind KindOfFirstBytes(const uint8_t* bytes, size_t count);

// The print option text (PRNP, or "-m3"/"-m17" by the printer type) and
// the port text ("LPT1" at first); both stay from one command to the next.
struct PrintTexts {
  std::string options;
  std::string port = "LPT1";
};
PrintTexts& PrintSettings();

// The port text from the printer port setting 0-3; any other value keeps it.
void SetPortFromSetting(int setting);

// How long the kind test waits for a document that another workstation
// holds open: tries, and milliseconds between two.
inline constexpr int kDocumentOpenTries = 50;
inline constexpr int kDocumentOpenPauseMs = 100;

// The kind test: the document's first four bytes, with the attribute
// discipline of page files (archive before the open, read-only after). A
// missing file, a name that is not a plain DOS name, or a file that stays
// held past the tries ends with a warning box; the answer is then empty.
std::optional<DocumentKind> TestDocumentKind(std::string_view name, bool printing);

// Prints one document of Docs\ (the caller sets the port text). Answers
// true only when the print was handed on whole (the outside printer ended
// well, the print unit printed, every text line reached the port).
bool PrintDocument(std::string_view name);

// Shows one document: an outside viewer, or the ASCII viewer run modally
// by the calling window.
void ViewDocument(std::string_view name, tui::TGroup* caller);

// Runs root + program on root + "Docs\" + name (PGSHOW.EXE gets "-r0 -i1"
// first). False when it could not be started ("Not enough memory to run").
bool RunViewer(std::string_view program, std::string_view name);

// The client's entry into the print unit: the DCX file at path (and the
// files of its numbered series) printed by the option and port texts and
// the printer type setting. True when printed.
bool PrintDcxFile(std::string_view path);

// The screen as an outside program finds it and gets it back: the segment
// of the mode, the 4000 bytes, the cursor and the mode. The cursor address
// registers 14 and 15 go into the client's saved cursor bytes
// (ClientState::cursor_high, cursor_low), which the start-up fills first.
struct SavedScreen {
  uint16_t segment = 0xB800;
  std::array<uint8_t, 4000> bytes{};
  int column = 0, row = 0;
  int mode = 3;
};
SavedScreen& SavedScreenState();
void SaveScreen();
void RestoreScreen();

// Runs an outside program (a DOS program name from the tree and its
// arguments, passed as they are) with the framework's screen handed over.
// Answers the DOS error of the start (0 when it ran); exit_code gets its
// exit code.
uint16_t RunOutsideProgram(std::string_view program, const std::vector<std::string>& arguments, int& exit_code);

// The text print's two ends: EndTextPrint writes a form feed and a line end
// to the printer device and closes it (true when the device was open and
// took both); CloseTextSource closes the text file being printed.
bool EndTextPrint();
void CloseTextSource();

}  // namespace dosclient
