/*
 * Runs one cover page through the editor with a window that is never shown. The request file is
 * read and checked first, then the window is made, the editor started and messages dispatched
 * until the run is done. In between the window procedure does the work: it fills the editor's
 * block, logs what follows and decides when to stop. It reaches the run's data through g_run,
 * which points at a local of RunCoverPartner and is set only while that function starts the editor
 * and waits.
 */
#include "clientlibs/kx/cover_partner.h"

#include <cstdio>
#include <fstream>
#include <map>

#include "coverpages/editor/cover_page_request.h"
#include "platform/dos/dos_file.h"
#include "platform/win16/desk.h"
#include "platform/win16/modules.h"
#include "platform/win16/user.h"

using namespace win16;

namespace kx {
namespace {

constexpr HINSTANCE kPartnerInstance = 0x0300;
constexpr int kGiveUpSeconds = 120;

struct CoverRun {
  UINT vmcp = 0;
  HWND window = 0;
  bool filled = false;
  bool done = false;
  int seconds = 0;
  HINSTANCE editor = 0;  // the editor's instance, from WinExec
  std::map<std::string, std::string> values;
  std::string log;
};
CoverRun* g_run = nullptr;

void FillRequest(uint8_t* block) {
  records::Bytes request{block, cover::kCoverPageRequestSize};
  for (const records::Field& field : cover::kCoverPageRequestFields) {
    // Fields the request file does not name are skipped, so the editor's block keeps what it held
    // there.
    auto value = g_run->values.find(std::string(field.name));
    if (value == g_run->values.end()) continue;
    if (field.type == records::kText) {
      records::PutText(request, field, value->second);
    } else if (field.type == records::kInt16) {
      records::PutInt(request, field, std::atoi(value->second.c_str()));
    }
  }
  // Written after the loop and refused as a key by ReadRequest, so the partner's window handle
  // cannot come from the request file.
  records::PutInt(request, cover::kRequestPartner, g_run->window);
}

LRESULT CoverProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // The test against 0 matters because vmcp is 0 when registration fails, and WM_NULL, also 0,
  // would then pass for a VMCP.
  if (g_run != nullptr && message == g_run->vmcp && message != 0) {
    if (!g_run->filled) {
      // The first VMCP is the editor's broadcast with its request block.
      g_run->filled = true;
      auto* block = static_cast<uint8_t*>(GlobalLock(static_cast<HGLOBAL>(wparam)));
      if (block != nullptr) {
        FillRequest(block);
        GlobalUnlock(static_cast<HGLOBAL>(wparam));
        g_run->log += "VMCP request filled\n";
      } else {
        g_run->log += "VMCP request block cannot be locked\n";
      }
    } else {
      g_run->log += "VMCP " + std::to_string(wparam) + "\n";
      // In later messages wparam is a number, not a handle; 2 ends the run.
      if (wparam == 2) {
        g_run->done = true;
        PostQuitMessage(0);
      }
    }
    return 0;
  }
  // An editor that ended without its last message (killed, or gone for a
  // fault) finishes nothing more: the run is not waited for any longer.
  if (g_run != nullptr && message == WM_TIMER &&
      (++g_run->seconds >= kGiveUpSeconds || GetModuleUsage(g_run->editor) == 0)) {
    g_run->log += "the editor did not finish\n";
    g_run->done = true;
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

bool ReadRequest(const std::string& path, std::map<std::string, std::string>& values, std::string* out) {
  std::ifstream in(path);
  if (!in) {
    *out = "kx: cannot read " + path + "\n";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested before trimming, so a comment needs its ';' in the first column.
    if (line.empty() || line[0] == ';') continue;
    size_t equals = line.find('=');
    auto trim = [](std::string s) {
      size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
      return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    std::string key = trim(line.substr(0, equals == std::string::npos ? line.size() : equals));
    bool known = false;
    for (const records::Field& field : cover::kCoverPageRequestFields) {
      known = known || (key == field.name && key != "partner_window" && key != "unused");
    }
    if (equals == std::string::npos || !known) {
      *out = "kx: not a request line: " + line + "\n";
      return false;
    }
    std::string value, raw = trim(line.substr(equals + 1));
    for (size_t i = 0; i < raw.size(); ++i) {
      // "a\nb" typed with a backslash becomes a, CR, LF, b; a backslash before any other character
      // stays as it is.
      if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
        value += "\r\n";
        ++i;
      } else {
        value += raw[i];
      }
    }
    // A field given twice keeps its last value.
    values[key] = value;
  }
  return true;
}

}  // namespace

int RunCoverPartner(const std::vector<std::string>& args, std::string* out) {
  if (args.size() != 2) {
    *out = "usage: kx /COVER REQUEST\n";
    return 2;
  }
  CoverRun run;
  if (!ReadRequest(args[1], run.values, out)) return 2;
  WNDCLASS wc;
  if (!GetClassInfo(kPartnerInstance, "KxCover", &wc)) {
    wc = WNDCLASS{};
    wc.lpfnWndProc = CoverProc;
    wc.hInstance = kPartnerInstance;
    wc.lpszClassName = "KxCover";
    RegisterClass(&wc);
  }
  run.vmcp = RegisterWindowMessage("VMCP");
  run.window = CreateWindow("KxCover", "KX cover page", 0, 0, 0, 10, 10, 0, 0, kPartnerInstance, nullptr);
  if (run.window == 0) {
    *out = "kx: cannot make the partner window\n";
    return 1;
  }
  // Set before WinExec, so that a VMCP delivered while the editor starts already finds the run.
  g_run = &run;
  run.editor = static_cast<HINSTANCE>(WinExec("PAGEDESK.EXE /Embedding", SW_HIDE));
  // WinExec reports failure with values below 32; from 32 on the value is an instance handle.
  if (run.editor < 32) {
    g_run = nullptr;
    DestroyWindow(run.window);
    *out = "kx: cannot start PAGEDESK.EXE\n";
    return 1;
  }
  SetTimer(run.window, 1, 1000, nullptr);
  MSG m;
  while (!run.done && GetMessage(&m, 0, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  g_run = nullptr;
  DestroyWindow(run.window);
  *out = run.log;
  // The exit code rests on the image file alone, not on how the wait ended; a request without
  // image_file_path gives 1.
  const std::string image = run.values.count("image_file_path") ? run.values["image_file_path"] : "";
  return !image.empty() && dos::Exists(image) ? 0 : 1;
}

}  // namespace kx
