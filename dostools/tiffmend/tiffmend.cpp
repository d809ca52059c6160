#include "dostools/tiffmend/tiffmend.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dos/dos_file.h"
#include "platform/imgkit/imgkit.h"

namespace tiffmend {

namespace {

constexpr uint32_t kStructureGiven = 9846;
constexpr uint32_t kWorkGiven = 1024;
constexpr uint16_t kLineGiven = 1024;  // the longest line: 8,192 dots

struct Buffer {
  size_t allocated;
  uint32_t given;
  void* p = nullptr;
};

// Writes the page number as two digits at `at`, leaving the characters after
// them (the dot and the extension) in place.
void PutNumber(std::string& name, int at, int number) {
  name[static_cast<size_t>(at)] = static_cast<char>('0' + number / 10);
  name[static_cast<size_t>(at) + 1] = static_cast<char>('0' + number % 10);
}

}  // namespace

int NumberPosition(const std::string& name) {
  const size_t dot = name.rfind('.');
  const size_t slash = name.find_last_of("\\/:");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return -1;
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (dot < start + 3) return -1;
  return static_cast<int>(dot) - 2;
}

int CopyOne(const std::string& input, const std::string& output, void* in_structure, void* in_work,
            void* out_structure, void* out_work, void* line_buffer) {
  using namespace imgkit;
  Image* in = MakeImage(in_structure, kStructureGiven, in_work, kWorkGiven);
  if (in == nullptr) return kUsage;
  Image* out = MakeImage(out_structure, kStructureGiven, out_work, kWorkGiven);
  if (out == nullptr) return kOutputStructure;
  if (OpenFile(in, input) != kOk) return kNoInput;
  if (OpenPage(in, 0) != kOk) return kNoInputPage;
  if (CreateFile(out, output, kCreateOverwrite) != kOk) return kNoOutput;
  if (CreatePage(out) != kOk) return kNoOutputPage;
  if (SetAttribute(out, kAttrPageType, 1, kTypeGroup3OneD) != kOk) return kNoOutputType;
  for (const int attribute : {kAttrLineBytes, kAttrXResolution, kAttrYResolution}) {
    uint16_t value = 0;
    GetAttribute(in, attribute, 1, &value);
    SetAttribute(out, attribute, 1, value);
  }
  auto* line = static_cast<uint8_t*>(line_buffer);
  std::memset(line, 0, kLineGiven);
  bool at_end = false;
  for (;;) {
    uint16_t length = 0;
    const int16_t r = ReadLine(in, line, kLineGiven, &length);
    if (r == kEndOfPage) {
      at_end = true;
      break;
    }
    // A line that did not decode cleanly is written as the kit placed it.
    if (WriteLine(out, line, length) != kOk) break;
  }
  if (!at_end) return kWriteFailed;
  Close(in);
  if (Close(out) != kOk) return kWriteFailed;
  return kDone;
}

int Main(const std::vector<std::string>& args, std::FILE* out) {
  Buffer buffers[] = {{11894, kStructureGiven}, {1025, kWorkGiven}, {9847, kStructureGiven},
                      {1025, kWorkGiven}, {1025, kLineGiven}};
  bool failed = imgkit::StructureSize() > kStructureGiven;
  for (Buffer& b : buffers) {
    if (failed) break;
    b.p = ::operator new(b.allocated, std::align_val_t{16}, std::nothrow);
    if (b.p == nullptr) failed = true;
    else std::memset(b.p, 0, b.given);
  }
  auto release = [&] {
    for (Buffer& b : buffers) {
      if (b.p != nullptr) ::operator delete(b.p, std::align_val_t{16});
      b.p = nullptr;
    }
  };
  if (failed) {
    release();
    std::fprintf(out, "Out of memory\n");
    return kOutOfMemory;
  }
  if (args.size() != 2) {
    std::fprintf(out,
                 "Usage is TIFFMEND <input file> <output file>\n"
                 "   This program will copy tiff file ignoring compression errors\n"
                 "   The output file will be a TIFF-3-1d type file\n");
    release();
    // --help asks for this text; any other count but two is the usage error.
    return args.size() == 1 && args[0] == "--help" ? 0 : kUsage;
  }
  std::string input = args[0];
  std::string output = args[1];
  const int in_at = NumberPosition(input);
  const int out_at = NumberPosition(output);
  int number = in_at >= 0 ? std::atoi(input.c_str() + in_at) : 0;
  if (out_at < 0) number = 0;
  if (number < 0 || number > 99) number = 0;
  int result = kDone;
  for (;;) {
    result = CopyOne(input, output, buffers[0].p, buffers[1].p, buffers[2].p, buffers[3].p, buffers[4].p);
    if (result != kDone || number == 0) break;
    ++number;
    if (number > 99) {
      // A page numbered 100 (the digit before the two is the hundreds) is a
      // page this run cannot name: the series is not complete.
      std::string next = input;
      if (in_at > 0 && next[static_cast<size_t>(in_at) - 1] == '0') {
        next[static_cast<size_t>(in_at) - 1] = '1';
        PutNumber(next, in_at, 0);
        if (dos::Exists(next)) result = kPagesLeft;
      }
      number = 0;
      break;
    }
    PutNumber(input, in_at, number);
    PutNumber(output, out_at, number);
  }
  // The series has ended where its next page file does not exist. One that
  // is there but cannot be opened (empty, damaged) is a failure: its caller
  // must keep the pages, the later ones included.
  if (result == kNoInput && number > 1 && !dos::Exists(input)) result = kDone;
  // The image structures end with the run (files a failed copy left open
  // close with them).
  for (const int i : {0, 2}) {
    auto* im = static_cast<imgkit::Image*>(buffers[i].p);
    if (im != nullptr) imgkit::Close(im);
  }
  release();
  return result;
}

}  // namespace tiffmend
