// casctl: a small client of the CAS driver for operators, tests and the demo.
// Its usage text (kUsage) lists the commands.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cas/cas.h"
#include "platform/cas/cas_error.h"
#include "platform/cas/cas_layout.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"

namespace {

namespace hdr = cas::header;
namespace ftr = cas::file_record;

constexpr const char* kUsage =
    "usage: casctl [-m MUX] COMMAND\n"
    "  list               the entries of the task, receive and log queues\n"
    "  show QUEUE HANDLE  the fields of one entry's control file (QUEUE 0 task,\n"
    "                     1 receive, 2 log; HANDLE as list shows it)\n"
    "  status             the line's external data block, current event and queues\n"
    "  step | tick        make a driver in step mode (CAS_STEP=1) do its work\n"
    "  stop               ends the casd process\n"
    "  ping               answers whether a casd process listens\n"
    "  MUX: the line's multiplex number, CBh by default (203, CBh or 0xCB).\n"
    "  Settings: CAS_SOCKET (the driver's socket), DOS_DRIVES (maps the drives\n"
    "  of the CAS directories to host directories).\n";

int UsageError(const std::string& why) {
  std::fprintf(stderr, "casctl: %s\n%s", why.c_str(), kUsage);
  return 2;
}

// Why the control file at the DOS path could not be read, in words.
std::string Unreadable(const std::string& dos_path) {
  if (dos_path.empty()) return "control file cannot be read";
  if (dos::HostPathOf(dos_path).empty())
    return "control file " + dos_path + " cannot be read: its drive is not mapped by DOS_DRIVES";
  return "control file " + dos_path + " (" + dos::HostPathOf(dos_path) + ", by DOS_DRIVES) cannot be read";
}

int ParseMux(const char* s) {
  std::string t = s;
  int base = 10;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    t = t.substr(2);
    base = 16;
  } else if (!t.empty() && (t.back() == 'h' || t.back() == 'H')) {
    t.pop_back();
    base = 16;
  }
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, base);
  return (end != t.c_str() && *end == '\0' && v >= 1 && v <= 255) ? static_cast<int>(v) : -1;
}

cas::Registers Call(uint8_t mux, uint8_t fn) {
  cas::Registers r;
  r.SetAx(mux, fn);
  return r;
}

bool ReadControl(uint8_t mux, uint16_t handle, uint8_t queue, std::vector<uint8_t>& bytes) {
  cas::Registers r = Call(mux, 0x07);
  r.bx = handle;
  r.cx = 0;
  r.SetDx(0, queue);
  cas::Int2F(r);
  if (r.ax != 0) return false;
  const dos::Handle h = r.bx;
  uint32_t size = 0;
  dos::FileSize(h, size);
  bytes.assign(size, 0);
  uint32_t got = 0;
  dos::ReadAll(h, bytes.data(), size, got);
  dos::Close(h);
  bytes.resize(got);
  return bytes.size() >= cas::kHeaderSize;
}

void PrintEntry(uint8_t mux, uint16_t handle, uint8_t queue) {
  std::vector<uint8_t> b;
  if (!ReadControl(mux, handle, queue, b)) {
    std::printf("  %5u  (%s)\n", handle, Unreadable(cas::LastOpenedPath()).c_str());
    return;
  }
  const records::ConstBytes h(b.data(), b.size());
  const size_t first = static_cast<size_t>(records::GetInt(h, hdr::kFirstFileOffset));
  std::string path;
  if (first + cas::kFileRecordSize <= b.size())
    path = records::GetText(records::ConstBytes(b.data() + first, cas::kFileRecordSize), ftr::kPath);
  const int16_t status = static_cast<int16_t>(records::GetInt(h, hdr::kEventStatus));
  std::printf("  %5u  %-7s status %6d  pages %3u  %-20s  remote \"%s\"  %s%s\n", handle,
              records::GetInt(h, hdr::kEventType) == 1 ? "receive" : "send", static_cast<int>(status),
              static_cast<unsigned>(records::GetInt(h, hdr::kPagesSent)),
              records::GetText(h, hdr::kPhoneNumber).c_str(), records::GetText(h, hdr::kRemoteId).c_str(),
              path.c_str(), status < 0 ? ("  (" + cas::ErrorWords(status) + ")").c_str() : "");
}

int List(uint8_t mux) {
  static const char* kNames[] = {"task queue", "receive queue", "log queue"};
  cas::Registers probe = Call(mux, 0x00);
  cas::Int2F(probe);
  if (probe.al() != 0xFF) {
    std::fprintf(stderr, "casctl: no CAS driver on %02Xh (is casd running on %s, CAS_SOCKET?)\n", mux,
                 cas::DriverSocketPath().c_str());
    return 1;
  }
  for (uint8_t q = 0; q < 3; ++q) {
    std::printf("%s:\n", kNames[q]);
    cas::Registers r = Call(mux, 0x05);
    r.cx = 0xFFFF;
    r.SetDx(0, q);
    cas::Int2F(r);
    while (r.ax == 0) {
      PrintEntry(mux, r.bx, q);
      r = Call(mux, 0x06);
      r.SetDx(0, q);
      cas::Int2F(r);
    }
  }
  return 0;
}

int Show(uint8_t mux, uint8_t queue, uint16_t handle) {
  std::vector<uint8_t> b;
  if (!ReadControl(mux, handle, queue, b)) {
    if (!cas::LastOpenedPath().empty())
      std::fprintf(stderr, "casctl: entry %u in queue %u: %s\n", handle, queue,
                   Unreadable(cas::LastOpenedPath()).c_str());
    else
      std::fprintf(stderr, "casctl: no entry %u in queue %u\n", handle, queue);
    return 1;
  }
  const records::ConstBytes h(b.data(), b.size());
  for (const records::Field& f : hdr::kFields) {
    if (f.type == records::kBytes) continue;
    if (f.type == records::kText || f.type == records::kFixedText) {
      std::printf("%-18s %3u  \"%s\"\n", std::string(f.name).c_str(), f.offset, records::GetText(h, f).c_str());
    } else {
      std::printf("%-18s %3u  %lld\n", std::string(f.name).c_str(), f.offset,
                  static_cast<long long>(records::GetInt(h, f)));
    }
  }
  const size_t count = static_cast<size_t>(records::GetInt(h, hdr::kFileCount));
  const size_t first = static_cast<size_t>(records::GetInt(h, hdr::kFirstFileOffset));
  for (size_t i = 0; i < count && first + (i + 1) * cas::kFileRecordSize <= b.size(); ++i) {
    const records::ConstBytes r(b.data() + first + i * cas::kFileRecordSize, cas::kFileRecordSize);
    std::printf("file %zu: type %lld status %lld pages %lld/%lld bytes %lld/%lld  %s\n", i + 1,
                static_cast<long long>(records::GetInt(r, ftr::kFileType)),
                static_cast<long long>(records::GetInt(r, ftr::kFileStatus)),
                static_cast<long long>(records::GetInt(r, ftr::kPagesSent)),
                static_cast<long long>(records::GetInt(r, ftr::kPageCount)),
                static_cast<long long>(records::GetInt(r, ftr::kBytesSent)),
                static_cast<long long>(records::GetInt(r, ftr::kFileSize)), records::GetText(r, ftr::kPath).c_str());
  }
  return 0;
}

int Status(uint8_t mux) {
  uint8_t block[cas::kExternalDataSize];
  std::memset(block, ' ', sizeof block);
  cas::Registers r = Call(mux, 0x0E);
  r.ds_dx = block;
  r.ds_dx_size = sizeof block;
  cas::Int2F(r);
  if (r.ax != 0) {
    std::fprintf(stderr, "casctl: no CAS driver on %02Xh (is casd running on %s, CAS_SOCKET?)\n", mux,
                 cas::DriverSocketPath().c_str());
    return 1;
  }
  const records::ConstBytes b(block, sizeof block);
  std::printf("CAS directory \"%s\", sender \"%s\"\n", records::GetText(b, cas::external_data::kCasDirectory).c_str(),
              records::GetText(b, cas::external_data::kSenderName).c_str());
  uint8_t area[cas::kStatusAreaSize] = {};
  r = Call(mux, 0x10);
  r.ds_dx = area;
  r.ds_dx_size = sizeof area;
  cas::Int2F(r);
  const records::ConstBytes a(area, sizeof area);
  if (r.ax == 0) {
    std::printf("current event %u: type %lld status %lld pages %lld of %lld\n", r.bx,
                static_cast<long long>(records::GetInt(a, hdr::kEventType)),
                static_cast<long long>(records::GetInt(a, hdr::kEventStatus)),
                static_cast<long long>(records::GetInt(a, hdr::kPagesSent)),
                static_cast<long long>(records::GetInt(a, hdr::kTotalPages)));
  } else {
    std::printf("line idle\n");
  }
  for (uint8_t q = 0; q < 3; ++q) {
    r = Call(mux, 0x11);
    r.SetDx(0, q);
    cas::Int2F(r);
    std::printf("queue %u: %u entries, %u changes\n", q, r.bx, r.ax);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int mux = cas::kDefaultMultiplex;
  int i = 1;
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "/?") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (i < argc && std::strcmp(argv[i], "-m") == 0) {
    if (i + 1 >= argc) return UsageError("-m needs a multiplex number");
    mux = ParseMux(argv[i + 1]);
    if (mux < 0) return UsageError(std::string("bad multiplex number ") + argv[i + 1]);
    i += 2;
  }
  if (i >= argc) return UsageError("no command given");
  const std::string cmd = argv[i];
  const int rest = argc - i - 1;
  const auto no_arguments = [&]() { return rest == 0 ? 0 : UsageError(cmd + " takes no arguments"); };
  if (cmd == "list") return no_arguments() != 0 ? 2 : List(static_cast<uint8_t>(mux));
  if (cmd == "status") return no_arguments() != 0 ? 2 : Status(static_cast<uint8_t>(mux));
  if (cmd == "show") {
    if (rest != 2) return UsageError("show needs a QUEUE (0, 1 or 2) and a HANDLE");
    char* end_q = nullptr;
    char* end_h = nullptr;
    const long q = std::strtol(argv[i + 1], &end_q, 10), h = std::strtol(argv[i + 2], &end_h, 10);
    if (*end_q != '\0' || *end_h != '\0' || q < 0 || q > 2 || h < 1 || h > 32767)
      return UsageError("bad queue or handle: QUEUE is 0, 1 or 2, HANDLE 1 to 32767");
    return Show(static_cast<uint8_t>(mux), static_cast<uint8_t>(q), static_cast<uint16_t>(h));
  }
  if (cmd == "step" || cmd == "tick" || cmd == "stop" || cmd == "ping") {
    if (no_arguments() != 0) return 2;
    std::string upper = cmd;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    std::string answer;
    if (!cas::DriverControl(upper, &answer)) {
      std::fprintf(stderr, "casctl: no CAS driver process answers on %s (CAS_SOCKET)\n",
                   cas::DriverSocketPath().c_str());
      return 1;
    }
    std::printf("%s\n", answer.c_str());
    return 0;
  }
  return UsageError("unknown command " + cmd);
}
