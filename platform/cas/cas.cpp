#include "platform/cas/cas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cas/cas_error.h"
#include "platform/cas/cas_wire.h"
#include "platform/dos/dos_file.h"

namespace cas {
namespace {

constexpr size_t kMaxPathBytes = 128;

std::string& LastPath() {
  static std::string path;
  return path;
}

// Functions whose DS:DX carries a zero-terminated text into the driver.
bool PassesPath(uint8_t al) { return al == 0x01 || al == 0x14; }

}  // namespace

void Int2F(Registers& r) {
  wire::Request req;
  req.kind = wire::kInterrupt;
  req.ah = r.ah();
  req.al = r.al();
  req.bx = r.bx;
  req.cx = r.cx;
  req.dx = r.dx;
  req.buffer_size = static_cast<uint16_t>(std::min<size_t>(r.ds_dx_size, 0xFFFF));
  if (PassesPath(r.al()) && r.ds_dx != nullptr) {
    const size_t limit = std::min(r.ds_dx_size, kMaxPathBytes);
    size_t n = 0;
    while (n < limit && r.ds_dx[n] != 0) ++n;
    req.payload.assign(r.ds_dx, r.ds_dx + n);
  }
  wire::Reply rep;
  if (!wire::Exchange(req, rep, wire::CallTimeoutMs()) || !rep.served) return;

  const uint8_t function = r.al();
  r.ax = rep.ax;
  r.bx = rep.bx;
  r.cx = rep.cx;
  r.dx = rep.dx;
  if (function == 0x07) {
    LastPath().clear();
    if (static_cast<int16_t>(rep.ax) != 0) return;
    const std::string path(rep.payload.begin(), rep.payload.end());
    LastPath() = path;
    dos::Handle h = 0;
    const uint16_t err = dos::Open(path, dos::kRead | dos::kDenyNone, h);
    if (err != dos::kOk) {
      r.ax = static_cast<uint16_t>(DosFailure(err));
      return;
    }
    r.bx = h;
    return;
  }
  if (!PassesPath(function) && r.ds_dx != nullptr && !rep.payload.empty()) {
    std::memcpy(r.ds_dx, rep.payload.data(), std::min(r.ds_dx_size, rep.payload.size()));
  }
}

std::string ErrorWords(int16_t code) {
  if (code == 0) return "done";
  if (code > 0) return "in progress (" + std::to_string(code) + ")";
  switch (code) {
    case error::kUnknownCommand: return "unknown command";
    case error::kBadEventHandle: return "no such event";
    case error::kFindNextBeforeFirst: return "find next before find first";
    case error::kNoMoreEvents: return "no more events";
    case error::kInvalidQueue: return "no such queue";
    case error::kBadControlFile: return "bad control file";
    case error::kBoardBusy: return "the line is busy with another event";
    case error::kInvalidParameter: return "invalid parameter";
    case error::kUnknownTaskType: return "unknown task type";
    case error::kBadPhoneNumber: return "bad phone number";
    case error::kBadPcxHeader: return "bad PCX header";
    case error::kUnexpectedEof: return "unexpected end of a file to send";
    case error::kTooManyDialRetries: return "busy: the number stayed busy through every dial retry";
    case error::kNoFileToSend: return "no file to send";
    case error::kTooManyPages: return "too many pages";
    case error::kLineDead: return "line dropped during the call";
    case error::kNoAnswer: return "no answer: cannot get through to the remote unit";
    default: break;
  }
  const int e = -code;
  char text[64];
  if ((e >> 8) == 3) {
    std::snprintf(text, sizeof text, "DOS error %d", e & 0xFF);
  } else {
    static const char* const kClasses[] = {"warning", "DOS warning", "error", "DOS error", "fax error"};
    std::snprintf(text, sizeof text, "%s %d:%02Xh", (e >> 8) <= 4 ? kClasses[e >> 8] : "class", e >> 8, e & 0xFF);
  }
  return text;
}

std::string ShortErrorWords(int16_t code) {
  switch (code) {
    case error::kNoAnswer: return "no answer";
    case error::kTooManyDialRetries: return "busy";
    case error::kLineDead: return "line dropped";
    case error::kBadPhoneNumber: return "bad number";
    case error::kNoFileToSend: return "no file";
    case error::kTooManyPages: return "too many pages";
    case error::kBadControlFile: return "bad control file";
    default: break;
  }
  if (code < 0 && ((-code) >> 8) == 3) return "DOS error " + std::to_string((-code) & 0xFF);
  return {};
}

std::string LastOpenedPath() { return LastPath(); }

std::string DriverSocketPath() { return wire::SocketPath(); }

bool DriverControl(std::string_view command, std::string* answer, int timeout_ms) {
  wire::Request req;
  req.kind = wire::kControl;
  req.payload.assign(command.begin(), command.end());
  wire::Reply rep;
  if (!wire::Exchange(req, rep, timeout_ms) || !rep.served) return false;
  if (answer != nullptr) answer->assign(rep.payload.begin(), rep.payload.end());
  return true;
}

}  // namespace cas
