// device_bench: faxes per minute through one fax server with two CAS lines
// that call each other, with the line-speed time model at 0, and the
// server's CPU time per fax.
//
//   device_bench [FAXES] [TICK_MS] [PTIME]   (defaults: 100 faxes, 1000 ms, 1)
//
// FAXES one-page text faxes are queued before the server starts, half of
// them for line 1 to send to line 2's number and half the other way round
// ("%C" line codes), so both lines send and receive all the time. The
// server runs with PTIME 1 unless told otherwise: a pass on every tick, the
// fastest its loop polls (the server's default is 5); TICK_MS is the tick's
// wait (VELMIRA_TICK_MS; 1000 is the server's own). The run ends when every fax is filed in the sender's folder and
// kept on the receiving side; the figures then go to standard output.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/faxnet/network.h"
#include "server/records/folder_entry.h"
#include "server/records/receive_record.h"
#include "tools/fax_support.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string g_dir;

pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (std::freopen(output.c_str(), "a", stdout) != nullptr) dup2(fileno(stdout), 2);
    if (chdir(g_dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  const int faxes = argc > 1 ? std::atoi(argv[1]) : 100;
  const int tick_ms = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int ptime = argc > 3 ? std::atoi(argv[3]) : 1;
  if (faxes < 1 || tick_ms < 0 || ptime < 1) {
    std::fprintf(stderr, "usage: device_bench [FAXES] [TICK_MS] [PTIME]\n");
    return 2;
  }
  char pattern[] = "/tmp/velmira-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  g_dir = pattern;
  const std::string bin = VELMIRA_BIN, tree = g_dir + "/tree";
  mkdir((g_dir + "/net").c_str(), 0777);
  setenv("DOS_DRIVES", ("F=" + g_dir).c_str(), 1);
  setenv("FAXNET_DIR", (g_dir + "/net").c_str(), 1);
  setenv("FAXNET_TIMESCALE", "0", 1);
  setenv("CAS_SOCKET", (g_dir + "/cas.sock").c_str(), 1);
  setenv("DOS_SCREEN", "headless", 1);
  setenv("SERVERID", "1", 1);
  setenv("VELMIRA", tree.c_str(), 1);
  setenv("COMSPEC", "F:\\COMMAND.COM", 1);
  setenv("PTIME", std::to_string(ptime).c_str(), 1);
  setenv("VELMIRA_TICK_MS", std::to_string(tick_ms).c_str(), 1);
  unsetenv("CAS_STEP");
  dos::ReloadDrives();

  Write(g_dir + "/tree.desc",
        "user Anna\n  name \"Anna Berg\"\n  number 1\n"
        "server 1\n  lines 2\n  device cas\n  delay 0\n  retries 3\n"
        "  line 1\n    mplx 203\n    lx_type both\n"
        "  line 2\n    mplx 204\n    lx_type both\n");
  if (std::system(("'" + bin + "/velmira-tree' make '" + tree + "' '" + g_dir + "/tree.desc' >/dev/null").c_str()) != 0)
    return 1;
  Write(g_dir + "/casd.cfg",
        "203 F:\\CAS1\\ 5551001 \"+1 555 1001\" \"One\" 14400\n"
        "204 F:\\CAS2\\ 5551002 \"+1 555 1002\" \"Two\" 14400\n");
  Write(g_dir + "/page.txt", "A one-page fax for the benchmark.\r\n");
  for (int n = 0; n < faxes; ++n) {
    e2e::FaxRequest request;
    request.root = tree;
    request.user = "Anna";
    request.number = n % 2 == 0 ? "5551002%C01" : "5551001%C02";
    request.file = g_dir + "/page.txt";
    e2e::QueuedFax queued;
    std::string error;
    if (!e2e::QueueFax(request, queued, &error)) {
      std::fprintf(stderr, "device_bench: %s\n", error.c_str());
      return 1;
    }
  }

  const pid_t casd = Spawn({bin + "/casd", g_dir + "/casd.cfg"}, g_dir + "/casd.log");
  for (int i = 0; i < 500 && !std::filesystem::exists(g_dir + "/cas.sock"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string fifo = g_dir + "/keys";
  mkfifo(fifo.c_str(), 0600);
  const int keys = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
  setenv("DOS_SCREEN_FIFO", fifo.c_str(), 1);

  const auto start = Clock::now();
  const pid_t server = Spawn({bin + "/velmirag"}, g_dir + "/server.out");
  const std::string folder = e2e::DosRoot(tree) + "Folders\\00101000.DAT";
  const std::string received = e2e::DosRoot(tree) + "FaxIn\\m_receiv.dat";
  size_t filed = 0, kept = 0;
  const auto limit = start + std::chrono::seconds(static_cast<int64_t>(faxes) * ptime * (tick_ms + 100) / 100 + 60);
  while (Clock::now() < limit) {
    filed = e2e::ReadRecords(folder, records::kFolderEntryLength).size();
    kept = e2e::ReadRecords(received, records::kReceiveRecordLength).size();
    if (filed >= static_cast<size_t>(faxes) && kept >= static_cast<size_t>(faxes)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();

  (void)!write(keys, "Esc\n", 4);
  rusage server_usage{}, casd_usage{};
  int status = 0;
  for (int i = 0; i < 1000 && wait4(server, &status, WNOHANG, &server_usage) != server; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(casd, SIGTERM);
  wait4(casd, &status, 0, &casd_usage);

  const double server_cpu = Seconds(server_usage.ru_utime) + Seconds(server_usage.ru_stime);
  const double casd_cpu = Seconds(casd_usage.ru_utime) + Seconds(casd_usage.ru_stime);
  const int page_seconds = faxnet::PageSeconds(14400);
  std::printf("faxes: %d one-page text faxes, two lines calling each other, time model 0\n", faxes);
  std::printf("loop: PTIME %d, tick %d ms\n", ptime, tick_ms);
  std::printf("filed: %zu sent, %zu received, in %.1f s\n", filed, kept, wall);
  std::printf("throughput: %.1f faxes per minute\n", filed * 60.0 / wall);
  std::printf("server CPU: %.3f s in all, %.1f ms per fax\n", server_cpu, server_cpu * 1000.0 / faxes);
  std::printf("casd CPU: %.3f s in all, %.1f ms per fax\n", casd_cpu, casd_cpu * 1000.0 / faxes);
  std::printf("one page at 14400 bit/s: %d s on the line (%.0f times the server's CPU per fax)\n", page_seconds,
              page_seconds / (server_cpu / faxes));
  if (filed >= static_cast<size_t>(faxes) && kept >= static_cast<size_t>(faxes)) std::filesystem::remove_all(g_dir);
  return filed >= static_cast<size_t>(faxes) ? 0 : 1;
}
