// VELMIRAG, the fax server.
#include <string>
#include <vector>

#include "server/server_loop.h"
#include "server/startup.h"

int main(int argc, char** argv) {
  server::SetServerLoop(&server::ServerLoop);
  server::ServerMain(std::vector<std::string>(argv + 1, argv + argc));
}
