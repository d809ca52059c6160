// hotsend: the pop-up sender. Started in a terminal it becomes the session's
// PC with HOTSEND resident in it and runs the user's shell under it; started
// again inside that session it has the session run that start ("-R" unloads
// the resident copy; after an unload a start loads HOTSEND again).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/resident/host.h"
#include "platform/resident/machine.h"
#include "platform/resident/session_dir.h"
#include "popsend/hotsend.h"
#include "popsend/session_copies.h"

namespace {

const char kUsage[] =
    "usage: hotsend [-R]\n"
    "  Makes this terminal a session with the pop-up sender resident in it and\n"
    "  runs your shell ($SHELL) under it. Ctrl+Shift+<your hot key> (F12 where\n"
    "  the terminal cannot tell Ctrl+Shift) arms a capture; what a program of\n"
    "  the session then prints on LPT1 (DOS_LPT1, RESIDENT_LPT1) is captured\n"
    "  and, SPOOLCLOSE ticks after the last output, sent from the form.\n"
    "  Inside the session: hotsend says the copy is present; hotsend -R unloads\n"
    "  it, and hotsend loads it again (with the settings of that start).\n"
    "  Needs USERID and VELMIRA (and reads SPOOLCLOSE).\n";

std::vector<std::string> DosEnvironment() {
  std::vector<std::string> env;
  for (const char* name : {"USERID", "VELMIRA", "SPOOLCLOSE", "COMSPEC"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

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
    // A start inside the session: the session's host runs it.
    auto m = resident::Machine::Open(image, false);
    if (!m) {
      std::fprintf(stderr, "hotsend: the session %s cannot be opened\n", image);
      return 1;
    }
    int code = 1;
    std::string console;
    if (!popsend::StartThroughSession(*m, tail, DosEnvironment(), code, console)) {
      std::fputs("hotsend: the session does not answer; HOTSEND is not loaded\n", stderr);
      return 1;
    }
    std::fputs(console.c_str(), stdout);
    return code;
  }

  resident::SessionDirectory dir(popsend::CleanUpDeadSession);
  if (dir.path().empty()) {
    std::fputs("hotsend: cannot make the session's directory\n", stderr);
    return 1;
  }
  const std::string image = dir.image();
  auto m = resident::Machine::Open(image, true);
  if (!m) {
    std::fprintf(stderr, "hotsend: cannot make the session image %s\n", image.c_str());
    return 1;
  }
  if (!m->ServeSession(dir.path() + "/hotsend.sock", popsend::kSessionLoader.segment,
                       popsend::kSessionLoaderParagraphs)) {
    std::fprintf(stderr, "hotsend: cannot open the session socket in %s\n", dir.path().c_str());
    return 1;
  }
  popsend::SessionCopies copies(*m);
  copies.ServeLoader();
  const uint16_t psp = m->LoadProgram("C:\\HOTSEND.EXE", tail, DosEnvironment(), 0x1000);
  std::string banner;
  const int code = psp ? copies.Start(psp, banner) : 1;
  if (code != 0) {
    std::fputs(banner.c_str(), stdout);
    return code;
  }
  resident::SessionHost host(*m, dir.path(), copies.resident()->hot_key_scan());
  host.Write(banner);
  if (!host.StartShell({}, image)) {
    std::fprintf(stderr, "hotsend: cannot start the shell\n");
    return 1;
  }
  // The session lasts as long as the shell. A start in the session may have
  // unloaded the copy or loaded another: the pop-up key is the present
  // copy's, and none while no copy is in memory.
  const int shell_code = host.Run([&] {
    popsend::HotSend* copy = copies.resident();
    host.set_pop_up_scan(copy ? copy->hot_key_scan() : -1);
    return true;
  });
  copies.EndSession();
  m->StopServing();
  return shell_code;
}
