// hotsend: the pop-up sender. Started in a terminal it becomes the session's
// PC with HOTSEND resident in it and runs the user's shell under it; started
// again inside that session it finds the resident copy ("-R" unloads it).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/resident/host.h"
#include "platform/resident/machine.h"
#include "popsend/hotsend.h"

namespace {

const char kUsage[] =
    "usage: hotsend [-R]\n"
    "  Makes this terminal a session with the pop-up sender resident in it and\n"
    "  runs your shell ($SHELL) under it. Ctrl+Shift+<your hot key> (F12 where\n"
    "  the terminal cannot tell Ctrl+Shift) arms a capture; what a program of\n"
    "  the session then prints on LPT1 (DOS_LPT1, RESIDENT_LPT1) is captured\n"
    "  and, SPOOLCLOSE ticks after the last output, sent from the form.\n"
    "  Inside the session: hotsend says the copy is present; hotsend -R unloads it.\n"
    "  Needs USERID and VELMIRA (and reads SPOOLCLOSE).\n";

std::vector<std::string> DosEnvironment() {
  std::vector<std::string> env;
  for (const char* name : {"USERID", "VELMIRA", "SPOOLCLOSE", "COMSPEC"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

std::string SessionDirectory() {
  std::string base;
  if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) {
    base = std::string(x) + "/velmira";
  } else {
    base = "/tmp/velmira-" + std::to_string(::getuid());
  }
  ::mkdir(base.c_str(), 0700);
  const std::string dir = base + "/session-" + std::to_string(::getpid());
  ::mkdir(dir.c_str(), 0700);
  return dir;
}

// Collects a start's console text; the messages without a line end get one.
struct Console {
  std::string text;
  void operator()(uint8_t ch) {
    if (ch != '\r') text.push_back(static_cast<char>(ch));
  }
  std::string Lines() const { return text.empty() || text.back() == '\n' ? text : text + "\n"; }
};

}  // namespace

int main(int argc, char** argv) {
  std::string tail;
  // Inside a session the tail is the resident program's to read, "-h" and
  // "/?" included; --help is an answer everywhere.
  const char* session = std::getenv("RESIDENT_SESSION");
  const bool inside = session != nullptr && *session != '\0';
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || (!inside && (!std::strcmp(argv[i], "-h") || !std::strcmp(argv[i], "/?")))) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    tail += std::string(" ") + argv[i];
  }

  if (inside) {
    const char* image = session;
    // A start inside the session: the resident copy is found in the image.
    auto m = resident::Machine::Open(image, false);
    if (!m) {
      std::fprintf(stderr, "hotsend: the session %s cannot be opened\n", image);
      return 1;
    }
    const uint16_t psp = m->LoadProgram("C:\\HOTSEND.EXE", tail, DosEnvironment(), 0x1000);
    if (psp == 0) return 1;
    popsend::HotSend hotsend(*m, psp);
    auto console = std::make_shared<Console>();
    hotsend.SetEcho([console](uint8_t ch) { (*console)(ch); });
    const int code = hotsend.Start();
    std::fputs(console->Lines().c_str(), stdout);
    if (code == 0) {
      // A copy went resident inside a session that had none: it serves from
      // this process until it is unloaded.
      std::fputs("hotsend: resident; unload it with hotsend -R\n", stdout);
    }
    return code;
  }

  const std::string dir = SessionDirectory();
  const std::string image = dir + "/session.pc";
  auto m = resident::Machine::Open(image, true);
  if (!m) {
    std::fprintf(stderr, "hotsend: cannot make the session image %s\n", image.c_str());
    return 1;
  }
  const uint16_t psp = m->LoadProgram("C:\\HOTSEND.EXE", tail, DosEnvironment(), 0x1000);
  popsend::HotSend hotsend(*m, psp);
  auto console = std::make_shared<Console>();
  hotsend.SetEcho([console](uint8_t ch) { (*console)(ch); });
  const int code = hotsend.Start();
  hotsend.runtime().SetEcho(nullptr);
  const std::string banner = console->Lines();
  if (code != 0) {
    std::fputs(banner.c_str(), stdout);
    return code;
  }
  if (!m->ServeSession(dir + "/hotsend.sock", psp, popsend::kProgramParagraphs)) {
    std::fprintf(stderr, "hotsend: cannot open the session socket in %s\n", dir.c_str());
    return 1;
  }
  resident::SessionHost host(*m, dir, hotsend.hot_key_scan());
  host.Write(banner);
  if (!host.StartShell({}, image)) {
    std::fprintf(stderr, "hotsend: cannot start the shell\n");
    return 1;
  }
  // The session lasts as long as the shell; the resident goes with it.
  const int shell_code = host.Run([] { return true; });
  m->StopServing();
  return shell_code;
}
