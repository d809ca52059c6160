// DOSDESK, the full-screen DOS client.
#include <cstdio>
#include <cstring>

#include "dosclient/fax_app.h"

int main(int argc, char** argv) {
  if (argc > 1) {
    const bool help =
        std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "/?") == 0;
    std::fputs(
        "usage: dosdesk\n"
        "  The Velmira DOS client. Settings: USERID (the network user id, at most 8\n"
        "  characters), VELMIRA (the path of the shared tree), PRNP (print options).\n",
        help ? stdout : stderr);
    return help ? 0 : 2;
  }
  return dosclient::ClientMain();
}
