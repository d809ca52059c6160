// win16desk SOCKET: the desk of the Windows programs that share SOCKET.
// Started by the first program that needs it; WIN16_DESK_KEEP=1 keeps it
// after its last client has gone.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/help_words.h"
#include "platform/win16/deskd/desk_server.h"

int main(int argc, char** argv) {
  const bool help = argc == 2 && dos::AsksForHelp(argv[1]);
  // A word that starts with "-" is an option this program does not have,
  // never a socket to make.
  if (help || argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
    std::fprintf(help ? stdout : stderr,
                 "usage: win16desk SOCKET\n"
                 "The desk of the Windows programs that share SOCKET; the first of them starts\n"
                 "it. It ends when its last client has gone, unless WIN16_DESK_KEEP=1.\n");
    return help ? 0 : 2;
  }
  win16::desk::ServerOptions options;
  options.socket_path = argv[1];
  const char* keep = std::getenv("WIN16_DESK_KEEP");
  options.keep = keep != nullptr && std::strcmp(keep, "1") == 0;
  const int rc = win16::desk::RunServer(options);
  if (rc == 2) std::fprintf(stderr, "win16desk: cannot serve %s\n", argv[1]);
  return rc == 1 ? 0 : rc;
}
