// casctl: a small client of the CAS driver for tests and the demo.
//
//   casctl [-m MUX] list              entries of the task, receive and log queues
//   casctl [-m MUX] show QUEUE HANDLE the fields of one entry's control file
//   casctl [-m MUX] status            the external data block, line and queue state
//   casctl step | tick | stop | ping  commands to the driver process
//
// MUX is the multiplex number (CBh by default): 203, CBh or 0xCB.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cas/cas.h"
#include "platform/cas/cas_layout.h"
#include "platform/dos/dos_file.h"

namespace {

namespace hdr = cas::header;
namespace ftr = cas::file_record;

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
    std::printf("  %5u  (control file cannot be read)\n", handle);
    return;
  }
  const records::ConstBytes h(b.data(), b.size());
  const size_t first = static_cast<size_t>(records::GetInt(h, hdr::kFirstFileOffset));
  std::string path;
  if (first + cas::kFileRecordSize <= b.size())
    path = records::GetText(records::ConstBytes(b.data() + first, cas::kFileRecordSize), ftr::kPath);
  std::printf("  %5u  %-7s status %6d  pages %3u  %-20s  remote \"%s\"  %s\n", handle,
              records::GetInt(h, hdr::kEventType) == 1 ? "receive" : "send",
              static_cast<int>(records::GetInt(h, hdr::kEventStatus)),
              static_cast<unsigned>(records::GetInt(h, hdr::kPagesSent)),
              records::GetText(h, hdr::kPhoneNumber).c_str(), records::GetText(h, hdr::kRemoteId).c_str(),
              path.c_str());
}

int List(uint8_t mux) {
  static const char* kNames[] = {"task queue", "receive queue", "log queue"};
  cas::Registers probe = Call(mux, 0x00);
  cas::Int2F(probe);
  if (probe.al() != 0xFF) {
    std::fprintf(stderr, "casctl: no CAS driver on %02Xh\n", mux);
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
    std::fprintf(stderr, "casctl: no CAS driver on %02Xh\n", mux);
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
  if (i + 1 < argc && std::strcmp(argv[i], "-m") == 0) {
    mux = ParseMux(argv[i + 1]);
    if (mux < 0) {
      std::fprintf(stderr, "casctl: bad multiplex number %s\n", argv[i + 1]);
      return 2;
    }
    i += 2;
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: casctl [-m MUX] list | show QUEUE HANDLE | status | step | tick | stop | ping\n");
    return 2;
  }
  const std::string cmd = argv[i];
  if (cmd == "list") return List(static_cast<uint8_t>(mux));
  if (cmd == "status") return Status(static_cast<uint8_t>(mux));
  if (cmd == "show" && i + 2 < argc) {
    const long q = std::strtol(argv[i + 1], nullptr, 10), h = std::strtol(argv[i + 2], nullptr, 10);
    if (q < 0 || q > 2 || h < 1 || h > 32767) {
      std::fprintf(stderr, "casctl: bad queue or handle\n");
      return 2;
    }
    return Show(static_cast<uint8_t>(mux), static_cast<uint8_t>(q), static_cast<uint16_t>(h));
  }
  if (cmd == "step" || cmd == "tick" || cmd == "stop" || cmd == "ping") {
    std::string upper = cmd;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    std::string answer;
    if (!cas::DriverControl(upper, &answer)) {
      std::fprintf(stderr, "casctl: no CAS driver process answers\n");
      return 1;
    }
    std::printf("%s\n", answer.c_str());
    return 0;
  }
  std::fprintf(stderr, "casctl: unknown command %s\n", cmd.c_str());
  return 2;
}
