// Where the run-length data runs past a line's end the line count loses the
// extra dots (the check is made once per run), and a page that ends early
// simply ends the decoding: the view shows the rows there are. The panel and
// the view never read outside the page table, the header or the rows that
// were decoded, whatever the file's header says.

#include "dostools/pagepeek/pagepeek.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/drives.h"
#include "platform/graph/graph.h"
#include "platform/screen/video.h"

namespace pagepeek {
namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t DWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The temporary file of the running viewer: removed however the program
// ends (Esc, the run time's error exit, a key source that runs dry).
struct TemporaryFile {
  std::string path;
  dos::Handle writing = 0, reading = 0;  // open handles on it (0: none)
};

TemporaryFile& Temporary() {
  static TemporaryFile file;
  return file;
}
std::string& TemporaryPath() { return Temporary().path; }

void RemoveTemporaryFile() {
  TemporaryFile& t = Temporary();
  // An exit inside a decode or a draw leaves the file open: DOS would not
  // delete it so.
  for (dos::Handle* h : {&t.writing, &t.reading}) {
    if (*h) dos::Close(*h);
    *h = 0;
  }
  if (!t.path.empty()) dos::Delete(t.path);
  t.path.clear();
}

// The run time's error exit: its message and exit code.
[[noreturn]] void RunTimeError(int code) {
  graph::CloseGraph();
  std::printf("Runtime error %d\n", code);
  std::fflush(stdout);
  std::exit(code);
}

void Line(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

}  // namespace

std::string TemporaryName(const dos::DateTime& moment) {
  return dos::TwoDigits(moment.day) + dos::TwoDigits(moment.hour) + dos::TwoDigits(moment.minute) +
         dos::TwoDigits(moment.second) + ".T" + dos::TwoDigits(moment.hundredths);
}

PagePeek::PagePeek(std::string file_name) : file_name_(std::move(file_name)), output_(kBufferSize, 0) {}

PagePeek::~PagePeek() = default;

uint32_t PagePeek::PageOffset(int n) const {
  if (n < 1 || n > kMaxPages) return 0;
  return DWord(table_.data() + 4 * n);
}

bool PagePeek::MakeTemporaryFile() {
  std::string name;
  dos::Handle handle = 0;
  if (dos::CreateStamped(dos::CurrentDirectory(), TemporaryName, handle, name, temp_path_) != dos::kOk) {
    temp_path_.clear();
    return false;
  }
  dos::Close(handle);
  TemporaryPath() = temp_path_;
  // Registered after the DOS layer's state and the path were made, so the
  // exit handler runs before either goes.
  static const bool removed_at_exit = std::atexit(RemoveTemporaryFile) == 0;
  (void)removed_at_exit;
  return true;
}

void PagePeek::FlushOutput() {
  if (output_count_ == 0) return;
  uint16_t written = 0;
  if (dos::Write(temp_, output_.data(), static_cast<uint16_t>(output_count_), written) != dos::kOk ||
      written != output_count_) {
    RunTimeError(kDiskWriteError);
  }
  output_count_ = 0;
}

void PagePeek::Put(uint8_t byte, int times) {
  for (int i = 0; i < times; ++i) {
    output_[output_count_++] = byte;
    pixels_ += 8;
    if (output_count_ == kBufferSize) FlushOutput();
  }
}

bool PagePeek::DecodeChunk(const uint8_t* chunk, size_t count) {
  bool more = true;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = chunk[i];
    int run = 1;
    uint8_t data = c;
    if (c >= 0xC0) {
      run = c & 0x3F;
      if (i + 1 < count) {
        data = chunk[++i];
      } else {
        uint16_t got = 0;
        if (dos::Read(dcx_, &data, 1, got) != dos::kOk) RunTimeError(kDiskReadError);
        if (got == 0) {
          more = false;
          break;
        }
      }
    }
    Put(data, run);
    if (pixels_ >= geometry_.xmax + 1) {
      ++lines_;
      pixels_ = 0;
    }
  }
  FlushOutput();
  return more;
}

void PagePeek::DecodePage(int n) {
  if (file_name_.empty()) {
    Line("No FileName for reading");
    return;
  }
  table_.fill(0);
  lines_ = 0;
  pixels_ = 0;
  output_count_ = 0;
  if (dos::Open(file_name_, dos::kRead | dos::kDenyNone, dcx_) != dos::kOk) return;
  if (temp_path_.empty() || dos::Create(temp_path_, 0, temp_) != dos::kOk) {
    dos::Close(dcx_);
    return;
  }
  Temporary().writing = temp_;
  const auto close_both = [&] {
    dos::Close(dcx_);
    dos::Close(temp_);
    Temporary().writing = 0;
  };
  uint16_t got = 0;
  if (dos::Read(dcx_, table_.data(), kPageTableSize, got) != dos::kOk) RunTimeError(kDiskReadError);
  if (got < 4 || DWord(table_.data()) != kDcxMagic) {
    table_.fill(0);
    close_both();
    return;
  }
  if (const uint32_t offset = PageOffset(n); offset != 0) {
    uint32_t position = 0;
    if (offset > 0x7FFFFFFF ||
        dos::Seek(dcx_, static_cast<int32_t>(offset), dos::kSeekSet, position) != dos::kOk) {
      RunTimeError(kDiskReadError);
    }
  }
  header_.fill(0);
  if (dos::Read(dcx_, header_.data(), kPcxHeaderBytes, got) != dos::kOk) RunTimeError(kDiskReadError);
  geometry_.xmin = Word(header_.data() + 4);
  geometry_.ymin = Word(header_.data() + 6);
  geometry_.xmax = Word(header_.data() + 8);
  geometry_.ymax = Word(header_.data() + 10);
  geometry_.bytes_per_line = Word(header_.data() + 66);

  DrawPanel(PanelText{n, geometry_.ymax});
  DrawWaitBox(n);
  chunk_.resize(kChunkSize);
  for (;;) {
    if (dos::Read(dcx_, chunk_.data(), kChunkSize, got) != dos::kOk) RunTimeError(kDiskReadError);
    if (got == 0 || !DecodeChunk(chunk_.data(), got) || lines_ >= geometry_.ymax + 1) break;
  }
  close_both();
  PanelViewport();
}

void PagePeek::DrawView() {
  dos::Handle handle = 0;
  if (temp_path_.empty() || dos::Open(temp_path_, dos::kRead, handle) != dos::kOk) {
    Line("Error");
    return;
  }
  Temporary().reading = handle;
  const int64_t width = geometry_.RowBytes();
  const auto read_row = [&](int32_t row, int32_t x0, uint8_t* out, size_t count) -> size_t {
    const int64_t offset = int64_t{row} * width + x0;
    uint32_t position = 0;
    if (offset < 0 || offset > 0x7FFFFFFF) return 0;
    if (dos::Seek(handle, static_cast<int32_t>(offset), dos::kSeekSet, position) != dos::kOk) {
      RunTimeError(kDiskReadError);
    }
    uint16_t got = 0;
    if (dos::Read(handle, out, static_cast<uint16_t>(count), got) != dos::kOk) RunTimeError(kDiskReadError);
    return got;
  };
  pagepeek::DrawView(view_, geometry_, read_row, output_);
  dos::Close(handle);
  Temporary().reading = 0;
}

uint8_t PagePeek::KeyLoop() {
  view_ = View{};
  for (;;) {
    DrawView();
    const uint8_t command = ReadCommand();
    switch (command) {
      case kEsc: return command;
      case kF1: ShowHelp(); break;
      case kCtrlPgDn:
        if (page_ + 1 <= kMaxPages && PageOffset(page_ + 1) != 0) {
          ++page_;
          return command;
        }
        break;
      case kCtrlPgUp:
        if (page_ > 1 && PageOffset(page_ - 1) != 0) --page_;
        return command;
      default: MoveView(command, geometry_, view_); break;
    }
  }
}

int PagePeek::Run() {
  page_ = 1;
  MakeTemporaryFile();
  output_.assign(kBufferSize, 0);
  if (graph::RegisterBGIdriver(graph::EgaVgaDriver) < 0) {
    const std::string message = "EGA/VGA: " + graph::GraphErrorMsg(graph::GraphResult());
    Line(message.c_str());
    RemoveTemporaryFile();
    return 1;
  }
  int driver = graph::Detect, mode = 0;
  graph::InitGraph(driver, mode, "");
  if (const int result = graph::GraphResult(); result != graph::grOk) {
    Line(graph::GraphErrorMsg(result).c_str());
    RemoveTemporaryFile();
    return 1;
  }
  uint8_t command = 0;
  do {
    DecodePage(page_);
    command = KeyLoop();
  } while (command != kEsc);
  RemoveTemporaryFile();
  output_.clear();
  graph::CloseGraph();
  return 0;
}

int PagePeekMain(int argc, char** argv) {
  if (argc < 2) return 0;
  const std::string argument = argv[1];
  if (argument == "--help" || argument == "/?") {
    std::printf("usage: PAGEPEEK file\n  shows the pages of a DCX fax file; Esc Esc ends, F1 shows the keys\n");
    return 0;
  }
  PagePeek viewer(argument.substr(0, 255));
  return viewer.Run();
}

}  // namespace pagepeek
