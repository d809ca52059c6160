// Text files as the run-time library of the DOS programs gives them: assign a
// name, then reset (read), rewrite (create) or append; read and write lines
// ending in CR LF; every step leaves an I/O result (the DOS error or one of
// the run-time numbers 100-105) that the caller reads with IoResult().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dos_file.h"

namespace dos {

class TextFile {
 public:
  TextFile() = default;
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  void Assign(std::string_view path);
  const std::string& Name() const { return path_; }

  // Each answers the I/O result and also keeps it for IoResult().
  uint16_t Reset();    // open for reading
  uint16_t Rewrite();  // create or truncate, open for writing
  // Opens for writing at the end (kFileNotFound when missing); a Ctrl-Z in
  // the last 128 bytes ends the text there. Each buffer written lands whole
  // at the end as it is then, also when another program appends meanwhile.
  uint16_t Append();
  uint16_t Close();

  // Reads one line without its line end (CR LF, LF or CR). At the end of the
  // file answers false with an empty line; a Ctrl-Z (26) byte ends the file.
  bool ReadLine(std::string& line);
  bool Eof();
  uint16_t Write(std::string_view text);
  uint16_t WriteLine(std::string_view text);  // text + CR LF

  uint16_t IoResult() const { return result_; }
  bool IsOpen() const { return open_; }

 private:
  // Closes what is open, clears the buffer and answers kFileNotAssigned
  // before any name was assigned.
  uint16_t Begin(bool writing);
  uint16_t Fill();
  uint16_t Flush();

  std::string path_;
  Handle handle_ = 0;
  bool open_ = false;
  bool writing_ = false;
  bool appending_ = false;  // opened by Append: buffers land at the end
  bool eof_ = false;
  uint16_t result_ = 0;
  std::string buffer_;
  size_t pos_ = 0;
};

}  // namespace dos
