// Group 3 one-dimensional coding of ten uncompressed text pages (1728 dots,
// 200 dpi, drawn by Ghostscript) by TIFFMEND (the numbered series) and by
// PGCONV -q1 (one ten-page file), each against `tiffcp -c g3:1d` over the
// same ten pages, the three runs interleaved; medians of the rounds, in
// processor time of the program run. Each
// output is checked first: read by libtiff without error and pixel for
// pixel the input.
//
//   g3_encode_bench [ROUNDS]     (default 9; lines "row<TAB>..." for scripts/bench)
// VELMIRA_BENCH_BIN names another folder of the programs (an older build).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The programs measured: VELMIRA_BENCH_BIN, else this build's.
const std::string kBin = getenv("VELMIRA_BENCH_BIN") ? getenv("VELMIRA_BENCH_BIN") : VELMIRA_BIN;

int Shell(const std::string& command) { return std::system(("(" + command + ") >/dev/null 2>&1").c_str()); }

// Milliseconds of processor time (user and system) of one run of the
// program, or -1 when it failed: on a machine shared with other work the
// processor time varies less than the time on the clock.
double Timed(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  const double ms = 1e3 * (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    1e-3 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The ten pages as PAGE01.TIF ... PAGE10.TIF and as one file ALL.TIF.
bool MakePages(const std::string& dir) {
  std::ofstream ps(dir + "/text.ps");
  ps << "%!PS\n/Courier findfont 10 scalefont setfont\n";
  for (int page = 1; page <= 10; ++page) {
    for (int line = 0; line < 66; ++line)
      ps << "36 " << 760 - 11 * line << " moveto (" << page << "." << line
         << " The quick brown fox jumps over the lazy dog. FAX 0123456789 +-*/ \\(ok\\)) show\n";
    ps << "showpage\n";
  }
  ps.close();
  std::string script = "cd '" + dir +
                       "' && gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r200 -g1728x2200"
                       " -sOutputFile=page%02d.pbm text.ps";
  for (int page = 1; page <= 10; ++page) {
    char name[16];
    std::snprintf(name, sizeof name, "%02d", page);
    script += std::string(" && pamtotiff -miniswhite page") + name + ".pbm > PAGE" + name + ".TIF";
  }
  script += " && tiffcp PAGE??.TIF ALL.TIF";
  return Shell(script) == 0;
}

// The pages of a TIFF file as one PBM stream, through libtiff's tools.
std::string Pixels(const std::string& path) {
  const std::string out = path + ".pbm";
  if (Shell("tifftopnm -byrow '" + path + "' > '" + out + "' 2>/dev/null || true") != 0) return "";
  std::ifstream in(out, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ReadsCleanly(const std::string& path) {
  return Shell("tiffinfo -D '" + path + "' 2>&1 | grep -qi error") != 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char pattern[] = "/tmp/g3-bench-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  if (!MakePages(dir)) {
    std::fprintf(stderr, "g3_encode_bench: the pages could not be made (gs, pamtotiff, tiffcp)\n");
    return 1;
  }
  setenv("DOS_DRIVES", ("F=" + dir).c_str(), 1);
  const std::vector<std::string> tiffmend = {kBin + "/tiffmend", "F:\\PAGE01.TIF", "F:\\MEND01.TIF"};
  const std::vector<std::string> pgconv = {kBin + "/pgconv", "-q1", dir + "/ALL.TIF", dir + "/PGCONV.TIF"};
  std::vector<std::string> tiffcp = {"tiffcp", "-c", "g3:1d"};
  for (int page = 1; page <= 10; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "/PAGE%02d.TIF", page);
    tiffcp.push_back(dir + name);
  }
  tiffcp.push_back(dir + "/TIFFCP.TIF");

  // The outputs first: libtiff reads them without error, pixel for pixel.
  bool same = Timed(tiffmend) >= 0 && Timed(pgconv) >= 0 && Timed(tiffcp) >= 0;
  const std::string want = Pixels(dir + "/ALL.TIF");
  std::string mended;
  for (int page = 1; page <= 10 && same; ++page) {
    char name[32];
    std::snprintf(name, sizeof name, "/MEND%02d.TIF", page);
    same = ReadsCleanly(dir + name);
    mended += Pixels(dir + name);
  }
  same = same && !want.empty() && mended == want && ReadsCleanly(dir + "/PGCONV.TIF") &&
         Pixels(dir + "/PGCONV.TIF") == want && Pixels(dir + "/TIFFCP.TIF") == want;
  if (!same) {
    std::fprintf(stderr, "g3_encode_bench: an output differs from its input or does not read cleanly\n");
    std::filesystem::remove_all(dir);
    return 1;
  }

  std::vector<double> mend_ms, pgconv_ms, tiffcp_ms;
  for (int round = 0; round < rounds; ++round) {
    mend_ms.push_back(Timed(tiffmend));
    tiffcp_ms.push_back(Timed(tiffcp));
    pgconv_ms.push_back(Timed(pgconv));
  }
  const double m = Median(mend_ms), p = Median(pgconv_ms), t = Median(tiffcp_ms);
  std::printf("ten text pages to Group 3 1-D (median of %d interleaved rounds)\n", rounds);
  std::printf("  tiffmend series        %8.1f ms CPU\n  pgconv -q1             %8.1f ms CPU\n  tiffcp -c g3:1d        %8.1f ms CPU\n",
              m, p, t);
  std::printf("row\t2 G3 encoder\ttiffmend, 10 pages\t%.1f ms CPU\ttiffcp -c g3:1d\t%.1f ms CPU\t%.2f\t<= 0.5\n", m, t, m / t);
  std::printf("row\t2 G3 encoder\tpgconv -q1, 10 pages\t%.1f ms CPU\ttiffcp -c g3:1d\t%.1f ms CPU\t%.2f\t<= 0.5\n", p, t, p / t);
  std::filesystem::remove_all(dir);
  return 0;
}
