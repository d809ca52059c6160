// Two figures of the received and the job-file roads, each on a tree of its
// own made by the tree tool (under ROUTING_BENCH_DIR, default TMPDIR or /tmp):
//   intake   1,000 job files (text bodies of a registered user) in FaxOut\,
//            taken by server passes (/API) until every one is a queued event;
//   routing  1,000 received faxes routed by the line to a group of 10 users:
//            10 copies in Docs\, 10 "Incoming" entries and a use count each.
// Each figure is taken on the disk under ROUTING_BENCH_DIR and, for
// reference, in memory (/dev/shm), and stops after ROUTING_BENCH_SECONDS
// (default 30) with the rate of what it did by then: on a slow disk every
// commit waits for the disk. Prints jobs and faxes per second and lines
// "row<TAB>..." for scripts/bench. Not a test: run it by hand.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/drives.h"
#include "server/device_dispatch.h"
#include "server/inbound_routing.h"
#include "server/line_slot.h"
#include "server/records/event_queue.h"
#include "server/records/filing.h"
#include "server/server_loop.h"
#include "server/server_settings.h"
#include "server/startup.h"
#include "server/status_screen.h"
#include "tools/tree_description.h"
#include "tools/tree_make.h"

namespace {

constexpr int kCount = 1000;

bool Yes() { return true; }
bool Refuse(records::EventForm&, int, int16_t&) { return false; }
bool NoStatus(int, server::DeviceResult&, records::EventKey&) { return false; }
bool NoReceive(server::ReceivedFax&, int) { return false; }
void NoPrint(std::string_view) {}
int16_t OnePage(const records::EventForm&) { return 1; }
void Idle(int line) { server::Line(line).line_state = 0; }
const server::DeviceTable kDevice = {&Yes, &Refuse, &NoStatus, &NoReceive, &NoPrint, &OnePage, &Idle};

std::string Base() {
  if (const char* dir = std::getenv("ROUTING_BENCH_DIR")) return dir;
  if (const char* dir = std::getenv("TMPDIR")) return dir;
  return "/tmp";
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A tree on drive F: with the description, and the server's settings from it.
std::string MakeServer(const std::string& host, const std::string& description) {
  setenv("DOS_DRIVES", ("F=" + host).c_str(), 1);
  setenv("DOS_SCREEN", "headless", 1);
  unsetenv("DOS_SCREEN_DUMP");
  dos::ReloadDrives();
  const std::string root = "F:\\tree\\";
  tools::TreeDescription tree;
  std::string error;
  if (!tools::ParseDescription(description, tree, error) || !tools::MakeFolders(root, {1}, error) ||
      !tools::WriteDescription(root, tree, error)) {
    std::fprintf(stderr, "routing_bench: %s\n", error.c_str());
    std::exit(1);
  }
  setenv("VELMIRA", root.c_str(), 1);
  setenv("SERVERID", "1", 1);
  setenv("COMSPEC", "F:\\COMMAND.COM", 1);
  server::ReadEnvironment();
  if (!server::LoadConfiguration()) std::exit(1);
  server::SetPanelRows();
  server::SetDeviceTable(&kDevice);
  return host + "/tree";
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Budget() {
  const char* text = std::getenv("ROUTING_BENCH_SECONDS");
  const double seconds = text != nullptr ? std::atof(text) : 0;
  return seconds > 0 ? seconds : 30;
}

// Jobs (or faxes) a second.
double Intake(const std::string& host, const char* where) {
  const std::string tree = MakeServer(host, "user Anna\n  name \"Anna Berg\"\n  number 1\n"
                                            "server 1\n  line 1\n    lx_type receive\n");
  server::Settings().api = true;
  Write(tree + "/FaxOut/BODY.TXT", "A job file's body.\r\n");
  for (int k = 0; k < kCount; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "J%07d.CTL", k);
    Write(tree + "/FaxOut/" + name,
          "TO:Carl Holm|PHONE:5551234\r\nFROM:anna|SUBJECT:Bench " + std::to_string(k) + "\r\nBDY:BODY.TXT|TXT:\r\n");
  }
  const auto waiting = [&] {
    for (const auto& entry : std::filesystem::directory_iterator(tree + "/FaxOut"))
      if (entry.path().extension() == ".CTL") return true;
    return false;
  };
  const auto start = std::chrono::steady_clock::now();
  int passes = 0;
  while (passes < kCount && waiting() && Seconds(start) < Budget()) {
    server::ServerPass();
    ++passes;
  }
  const double seconds = Seconds(start);
  int left = 0;
  for (const auto& entry : std::filesystem::directory_iterator(tree + "/FaxOut"))
    left += entry.path().extension() == ".CTL";
  const int done = kCount - left;
  std::printf("intake %s: %d of %d job files in %d passes, %.2f s, %.1f jobs/s\n", where, done, kCount, passes,
              seconds, done / seconds);
  records::CloseEventFile(false);
  records::CloseHistoryFile(false);
  return done / seconds;
}

double Routing(const std::string& host, const char* where) {
  std::string description;
  std::string members;
  for (int u = 1; u <= 10; ++u) {
    description += "user U" + std::to_string(u) + "\n  number " + std::to_string(u) + "\n";
    members += "  member U" + std::to_string(u) + "\n";
  }
  description += "server 1\n  line 1\n    lx_type receive\n    rgroup Staff\ngroup Staff\n" + members;
  const std::string tree = MakeServer(host, description);
  server::SetLineContext(1);
  const auto start = std::chrono::steady_clock::now();
  int k = 0;
  for (; k < kCount && Seconds(start) < Budget(); ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "A%04d001.DCX", k);
    Write(tree + "/FaxIn/" + name, "a received fax");
    server::ReceivedFax fax;
    fax.date = "26/12/26";
    fax.time = "10:00:00";
    fax.pages = 1;
    fax.remote_id = "BENCH";
    fax.path = server::Settings().root + "FaxIn\\" + name;
    fax.routing_number = 1;
    server::RouteReceived(fax, 1);
  }
  const double seconds = Seconds(start);
  std::printf("routing %s: %d of %d faxes to a group of 10, %.2f s, %.1f faxes/s\n", where, k, kCount, seconds,
              k / seconds);
  records::CloseHistoryFile(false);
  return k / seconds;
}

}  // namespace

int main() {
  // The disk, and memory for reference.
  struct Place {
    const char* name;
    std::string base;
    double intake = 0, routing = 0;
  } places[] = {{"on disk", Base()}, {"in memory", "/dev/shm"}};
  for (Place& place : places) {
    std::string pattern = place.base + "/routing-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "routing_bench: no folder under %s\n", place.base.c_str());
      continue;
    }
    std::filesystem::create_directories(pattern + "/intake");
    std::filesystem::create_directories(pattern + "/routing");
    place.intake = Intake(pattern + "/intake", place.name);
    place.routing = Routing(pattern + "/routing", place.name);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
  }
  const Place& disk = places[0];
  const Place& memory = places[1];
  std::printf("row\t6 benches\trouting_bench intake, %s\t%.1f jobs/s\t%s\t%.1f jobs/s\t%.2f\truns to its end\n",
              disk.name, disk.intake, memory.name, memory.intake, memory.intake > 0 ? disk.intake / memory.intake : 0.0);
  std::printf("row\t6 benches\trouting_bench routing, %s\t%.1f faxes/s\t%s\t%.1f faxes/s\t%.2f\truns to its end\n",
              disk.name, disk.routing, memory.name, memory.routing,
              memory.routing > 0 ? disk.routing / memory.routing : 0.0);
  return 0;
}
