// casd: the resident CAS driver stand-in. Started before the fax server,
// it serves the fax lines of its configuration (the file named by the
// argument, else CAS_CONFIG) until SIGTERM, SIGINT or a STOP command. Its
// messages go to its log (casd_log.h); only a failure to start is written
// to standard error.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cas/cas_wire.h"
#include "platform/cas/casd/casd_host.h"
#include "platform/cas/casd/casd_log.h"
#include "platform/dos/help_words.h"

namespace {

constexpr const char* kUsage =
    "usage: casd [CONFIGURATION]   (else the file CAS_CONFIG names)\n"
    "  Serves the fax lines of the configuration on the CAS_SOCKET socket until\n"
    "  `casctl stop`, SIGTERM or SIGINT. One line of the file per fax line:\n"
    "    ; multiplex  CAS directory  number   station id     sender name    speed  [channel]\n"
    "    CBh          F:\\CAS1\\       5551001  \"+1 555 1001\"  \"Velmira Fax\"  9600\n"
    "  Settings: CAS_SOCKET (the socket), CAS_LOG (the log file, \"-\" for standard\n"
    "  error; default casd.log beside the socket), CAS_STEP=1 (work only when\n"
    "  asked), FAXNET_DIR and FAXNET_TIMESCALE (the telephone network), DOS_DRIVES.\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && dos::AsksForHelp(argv[1])) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::string config;
  if (argc > 1) config = argv[1];
  if (config.empty())
    if (const char* env = std::getenv("CAS_CONFIG")) config = env;
  if (config.empty() || argc > 2 || (argc > 1 && argv[1][0] == '-')) {
    std::fputs(kUsage, stderr);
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
  const std::string socket = cas::wire::SocketPath();
  const std::string log = casd::LogPath(socket);
  if (!casd::OpenLog(log, &error)) {
    std::fprintf(stderr, "casd: %s\n", error.c_str());
    return 1;
  }
  casd::Host::InstallSignalHandlers();
  casd::Host host;
  if (!host.Start(lines, socket, step_mode, &error)) {
    std::fprintf(stderr, "casd: %s\n", error.c_str());
    casd::LogLine(error);
    return 1;
  }
  std::string served;
  for (const casd::LineConfig& l : lines) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%s%02Xh", served.empty() ? "" : " ", l.multiplex);
    served += buf;
  }
  casd::LogLine("serving " + served + " on " + socket + (step_mode ? " (step mode)" : ""));
  host.Run();
  casd::LogLine("stopped");
  return 0;
}
