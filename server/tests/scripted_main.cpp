// velmirag with the scripted test device in place of the configured fax
// device: the script file is named by VELMIRA_TEST_DEVICE. Test code only.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "server/server_loop.h"
#include "server/startup.h"
#include "server/tests/scripted_device.h"

int main(int argc, char** argv) {
  const char* script = std::getenv("VELMIRA_TEST_DEVICE");
  if (script == nullptr || !server::test::LoadDeviceScript(script)) {
    std::fprintf(stderr, "velmirag-scripted: VELMIRA_TEST_DEVICE names no readable script\n");
    return 2;
  }
  server::test::InstallScriptedDevice();
  server::SetServerLoop(&server::ServerLoop);
  server::ServerMain(std::vector<std::string>(argv + 1, argv + argc));
}
