// PAGEPEEK: shows one page of a DCX fax file at a time on the graphics
// screen. The chosen page's run-length data is decoded into a temporary file
// of raw rows (DDhhmmss.Tcc in the current directory, named from the clock at
// start), from which the view reads the 400 rows it shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dostools/pagepeek/page_view.h"
#include "platform/dos/dos_file.h"

namespace pagepeek {

inline constexpr size_t kPageTableSize = 4100;
inline constexpr size_t kPcxHeaderBytes = 128;
inline constexpr size_t kChunkSize = 20480;
inline constexpr int kMaxPages = 1024;
inline constexpr uint32_t kDcxMagic = 0x3ADE68B1;

// Exit codes of the run time's error exit.
inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;

// The temporary file's name for a moment: DDhhmmss.Tcc.
std::string TemporaryName(const dos::DateTime& moment);

class PagePeek {
 public:
  // file_name: the DCX file as the command line gives it.
  explicit PagePeek(std::string file_name);
  ~PagePeek();
  PagePeek(const PagePeek&) = delete;
  PagePeek& operator=(const PagePeek&) = delete;

  // The whole program after the argument: graphics, the pages, clean-up.
  // Answers the exit code.
  int Run();

  // Makes the temporary file's name (and reserves the file).
  bool MakeTemporaryFile();
  // Decodes page n into the temporary file and draws the panel.
  void DecodePage(int n);
  // The key loop on the current page; answers the last command.
  uint8_t KeyLoop();
  void DrawView();
  // Moves the view as the key loop does for a movement command.
  void Move(uint8_t command) { MoveView(command, geometry_, view_); }

  int page() const { return page_; }
  const View& view() const { return view_; }
  const PageGeometry& geometry() const { return geometry_; }
  const std::string& temporary_path() const { return temp_path_; }
  // Offset of page n (1 to 1024) in the page table; 0 when there is none.
  uint32_t PageOffset(int n) const;

 private:
  // Decodes one chunk; false when the page's data ended inside it.
  bool DecodeChunk(const uint8_t* chunk, size_t count);
  void Put(uint8_t byte, int times);
  void FlushOutput();

  std::string file_name_;
  std::string temp_path_;
  int page_ = 1;
  std::array<uint8_t, kPageTableSize> table_{};
  std::array<uint8_t, kPcxHeaderBytes> header_{};
  PageGeometry geometry_;
  std::vector<uint8_t> chunk_;
  std::vector<uint8_t> output_;
  size_t output_count_ = 0;
  int32_t lines_ = 0;
  int32_t pixels_ = 0;
  View view_;
  dos::Handle dcx_ = 0;
  dos::Handle temp_ = 0;
};

// The program: PAGEPEEK [file]. Answers the exit code.
int PagePeekMain(int argc, char** argv);

}  // namespace pagepeek
