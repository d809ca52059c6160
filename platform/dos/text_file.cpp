// Text files of the run-time library.
//
// Reset opens for reading (compatibility sharing; a read-only file may be
// read), Rewrite creates, Append opens an existing file for reading and
// writing, drops a Ctrl-Z that ends its last 128 bytes (and what follows it)
// and writes at the end. Writes are buffered and reach the file at 4096
// bytes and at Close; a write that stores fewer bytes answers 101 (disk write
// error), as the run-time library does.

#include "platform/dos/text_file.h"

namespace dos {
namespace {

constexpr size_t kBufferSize = 4096;
constexpr char kCtrlZ = 26;

}  // namespace

TextFile::~TextFile() {
  if (open_) Close();
}

void TextFile::Assign(std::string_view path) {
  if (open_) Close();
  path_ = std::string(path);
  result_ = kOk;
}

uint16_t TextFile::Begin(bool writing) {
  if (open_) Close();
  buffer_.clear();
  pos_ = 0;
  eof_ = false;
  writing_ = writing;
  appending_ = false;
  result_ = path_.empty() ? kFileNotAssigned : kOk;
  return result_;
}

uint16_t TextFile::Reset() {
  if (Begin(false) != kOk) return result_;
  result_ = Open(path_, kRead | kShareCompat, handle_);
  open_ = result_ == kOk;
  return result_;
}

uint16_t TextFile::Rewrite() {
  if (Begin(true) != kOk) return result_;
  result_ = Create(path_, 0, handle_);
  open_ = result_ == kOk;
  return result_;
}

uint16_t TextFile::Append() {
  if (Begin(true) != kOk) return result_;
  result_ = Open(path_, kReadWrite | kShareCompat, handle_);
  if (result_ != kOk) return result_;
  open_ = true;
  appending_ = true;
  uint32_t size = 0;
  if ((result_ = FileSize(handle_, size)) != kOk) return result_;
  uint32_t tail = size < 128 ? size : 128;
  uint32_t position = 0;
  char last[128];
  uint16_t got = 0;
  if ((result_ = Seek(handle_, static_cast<int32_t>(size - tail), kSeekSet, position)) != kOk) return result_;
  if ((result_ = dos::Read(handle_, last, static_cast<uint16_t>(tail), got)) != kOk) return result_;
  uint32_t end = size;
  for (uint16_t i = 0; i < got; ++i) {
    if (last[i] == kCtrlZ) {
      end = size - tail + i;
      break;
    }
  }
  if ((result_ = Seek(handle_, static_cast<int32_t>(end), kSeekSet, position)) != kOk) return result_;
  if (end < size) {
    uint16_t written = 0;
    result_ = dos::Write(handle_, last, 0, written);  // truncates at the Ctrl-Z
  }
  return result_;
}

uint16_t TextFile::Flush() {
  if (buffer_.empty()) return kOk;
  uint32_t written = 0;
  uint32_t size = static_cast<uint32_t>(buffer_.size());
  uint16_t e = appending_ ? AppendAll(handle_, buffer_.data(), size, written)
                          : WriteAll(handle_, buffer_.data(), size, written);
  buffer_.clear();
  if (e == kDiskFull || (e == kOk && written < size)) return kDiskWriteError;
  return e;
}

uint16_t TextFile::Close() {
  if (!open_) return result_ = kFileNotOpen;
  uint16_t e = writing_ ? Flush() : uint16_t{kOk};
  uint16_t closed = dos::Close(handle_);
  open_ = false;
  buffer_.clear();
  pos_ = 0;
  return result_ = e != kOk ? e : closed;
}

uint16_t TextFile::Fill() {
  buffer_.erase(0, pos_);
  pos_ = 0;
  char chunk[kBufferSize];
  uint16_t got = 0;
  uint16_t e = dos::Read(handle_, chunk, sizeof chunk, got);
  if (e != kOk) return e;
  if (got == 0) eof_ = true;
  buffer_.append(chunk, got);
  return kOk;
}

bool TextFile::Eof() {
  if (!open_) {
    result_ = kFileNotOpen;
    return true;
  }
  if (writing_) {
    result_ = kFileNotOpenForInput;
    return true;
  }
  result_ = kOk;
  if (pos_ >= buffer_.size() && !eof_) result_ = Fill();
  if (pos_ >= buffer_.size()) return true;
  return buffer_[pos_] == kCtrlZ;
}

bool TextFile::ReadLine(std::string& line) {
  line.clear();
  if (!open_) {
    result_ = kFileNotOpen;
    return false;
  }
  if (writing_) {
    result_ = kFileNotOpenForInput;
    return false;
  }
  result_ = kOk;
  bool any = false;
  for (;;) {
    if (pos_ >= buffer_.size()) {
      if (eof_) return any;
      if ((result_ = Fill()) != kOk) return false;
      continue;
    }
    char c = buffer_[pos_];
    if (c == kCtrlZ) {
      eof_ = true;
      buffer_.erase(pos_);  // nothing after the Ctrl-Z is read
      return any;
    }
    ++pos_;
    if (c == '\n') return true;
    if (c == '\r') {
      // CR LF is one line end; the LF may come with the next block.
      if (pos_ >= buffer_.size() && !eof_ && (result_ = Fill()) != kOk) return true;
      if (pos_ < buffer_.size() && buffer_[pos_] == '\n') ++pos_;
      return true;
    }
    line += c;
    any = true;
  }
}

uint16_t TextFile::Write(std::string_view text) {
  if (!open_) return result_ = kFileNotOpen;
  if (!writing_) return result_ = kFileNotOpenForOutput;
  buffer_.append(text);
  result_ = buffer_.size() >= kBufferSize ? Flush() : uint16_t{kOk};
  return result_;
}

uint16_t TextFile::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  return Write(line);
}

}  // namespace dos
