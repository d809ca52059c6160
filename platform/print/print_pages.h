// The print unit for raster hard copies: fax files (DCX, or a single PCX
// page) sent to a printer port as PCL raster graphics or as a PostScript
// program. The server's hard copies, the DOS client's prints and the board's
// PGPRINT stand-in all use it.
//
// Printer commands and PostScript text go through the DOS printer device
// ("LPT1".."LPT3") opened as a file; raster bytes (the PCL rows with their
// row commands, the PostScript hexadecimal digits) through the BIOS printer
// call, which joins the open job in order. In the fax image a 1 bit is white;
// the printers get 1 bits for black.
//
// PCL at 150 dpi: each group of four source bytes (32 dots) becomes three
// bytes by dropping the first of every four dots, and every fourth row is
// left out, so a 1728 x 2200 page prints as 1650 rows of 162 bytes. An
// all-white row costs the row command for one byte and one zero byte.
// PostScript at 200 dpi: every row, as 204 bytes (1632 dots) of upper-case
// hexadecimal digits, under an imagemask of the page's height.
//
// A printer that cannot be opened or does not take a character is tried
// again, but only for a bounded time (wait_seconds): then the print is given
// up with a console line, so a printer that is off never stops the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace print {

enum class Language { kPcl, kPostScript };

// Where the progress and error lines go (the caller's console).
struct Console {
  void (*write_text)(std::string_view text) = nullptr;  // no line end
  void (*goto_column)(int column) = nullptr;
  void (*print_line)(std::string_view text) = nullptr;  // text and a line end
};

// VELMIRA_PRINT_WAIT: whole seconds a print waits for a printer (unset or
// not a number: 30).
int PrintWaitSeconds();

// Prints the fax file and the files that follow it in its numbered series
// (the name with its second- and third-last characters replaced by the page
// number 02, 03 ...; a name that does not exist ends the print) on printer
// 0-2. The files are read-only afterwards. Answers false when the print was
// given up or nothing could be printed.
bool PrintPages(std::string_view file, Language language, int resolution, int printer, bool show_progress,
                const Console& console, int wait_seconds = PrintWaitSeconds());

// The print state of one job on an open printer device: the page start and
// end, the rows and the row rules. PrintPages drives it; tests use it for
// the row rules.
class RasterPrinter {
 public:
  // device: the open DOS handle of the printer device of printer 0-2.
  RasterPrinter(Language language, int resolution, int printer, uint16_t device, bool show_progress,
                const Console& console, int wait_seconds);
  // Starts a page width dots wide and height rows high (PCL: reset, page
  // and resolution; PostScript: the prolog and the image call).
  void StartPage(int width, int height, bool first);
  // Feeds rows of the page (black set, packed eight dots a byte, stride
  // bytes apart), counting rows done and printing those not skipped.
  void DecodeBlock(const uint8_t* rows, int stride, int row_count);
  // Sends bytes 1 to n of the row buffer (PCL raw, PostScript as hex).
  void PrintRow(size_t n);
  // Ends the page (PCL: raster end, form feed, reset; PostScript: white
  // rows up to the height, "showpage" and Ctrl-D).
  void EndPage(bool last);
  bool given_up() const { return given_up_; }
  long rows_done() const { return rows_done_; }
  long rows_printed() const { return rows_printed_; }
  void ResetRowsDone() { rows_done_ = 0; }

 private:
  void StartRow();
  void Text(std::string_view text);
  void Line(std::string_view text);
  void Raster(const uint8_t* bytes, size_t count);

  Language language_;
  int resolution_;
  int printer_;
  uint16_t device_;
  bool show_progress_;
  Console console_;
  int wait_seconds_;
  std::vector<uint8_t> row_;  // the row buffer: row command and data
  size_t pcl_row_length_ = 0;
  int skip_modulus_ = 32000;
  bool blank_ = true;
  long rows_done_ = 0;
  long rows_printed_ = 0;
  int height_ = 0;
  bool given_up_ = false;
  long waited_ms_ = 0;
};

}  // namespace print
