// casd: the resident CAS driver stand-in. Started before the fax server,
// it serves the fax lines of its configuration (the file named by the
// argument, else CAS_CONFIG) until SIGTERM, SIGINT or a STOP command.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cas/cas_wire.h"
#include "platform/cas/casd/casd_host.h"

int main(int argc, char** argv) {
  std::string config;
  if (argc > 1) config = argv[1];
  if (config.empty())
    if (const char* env = std::getenv("CAS_CONFIG")) config = env;
  if (config.empty() || argc > 2 || (argc > 1 && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: casd [configuration file]   (or CAS_CONFIG)\n");
    return 2;
  }
  std::vector<casd::LineConfig> lines;
  std::string error;
  if (!casd::LoadConfig(config, lines, &error)) {
    std::fprintf(stderr, "casd: %s\n", error.c_str());
    return 1;
  }
  const char* step = std::getenv("CAS_STEP");
  const bool step_mode = step != nullptr && std::strcmp(step, "1") == 0;
  casd::Host::InstallSignalHandlers();
  casd::Host host;
  const std::string socket = cas::wire::SocketPath();
  if (!host.Start(lines, socket, step_mode, &error)) {
    std::fprintf(stderr, "casd: %s\n", error.c_str());
    return 1;
  }
  std::string served;
  for (const casd::LineConfig& l : lines) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%02Xh", served.empty() ? "" : " ", l.multiplex);
    served += buf;
  }
  std::printf("casd: serving %s on %s%s\n", served.c_str(), socket.c_str(), step_mode ? " (step mode)" : "");
  std::fflush(stdout);
  host.Run();
  std::printf("casd: stopped\n");
  return 0;
}
