// velmira-fax: what a user at a workstation does to the shared tree, for
// the demo and the end-to-end tests.
//
//   velmira-fax send ROOT USER NUMBER FILE [--subject TEXT] [--recipient TEXT]
//                    [--company TEXT] [--job-file] [--convert] [--cover NAME]
//       queues FILE as a fax from USER to NUMBER, as the DOS client does
//       (the document in Docs\, counted in docs.dat, a "Waiting" event due
//       now, filed into the user's Default folder); prints the entry id and
//       the document name; --convert leaves a PostScript or PCL FILE in
//       "FaxOut\" for the server's converter (the event not ready), --cover
//       names a cover template of "INI\"
//   velmira-fax show FILE
//       the records of event.dat, history.dat, m_receiv.dat, docs.dat or a
//       folder file, field by field
//
// ROOT and FILE are host paths (or DOS paths, read through DOS_DRIVES).
// Exit codes: 0 done, 1 failed (the reason on standard error), 2 usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos_env.h"
#include "tools/fax_support.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: velmira-fax send ROOT USER NUMBER FILE [--subject TEXT] [--recipient TEXT]\n"
               "                        [--company TEXT] [--job-file] [--convert] [--cover NAME]\n"
               "       velmira-fax show FILE\n");
  return 2;
}

int Send(const std::vector<std::string>& args) {
  if (args.size() < 4) return Usage();
  e2e::FaxRequest request;
  request.root = args[0];
  request.user = args[1];
  request.number = args[2];
  request.file = args[3];
  for (size_t i = 4; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--job-file") {
      request.job_file = true;
    } else if (a == "--convert") {
      request.convert = true;
    } else if (a == "--cover" && i + 1 < args.size()) {
      request.cover_page = args[++i];
    } else if (i + 1 < args.size() && (a == "--subject" || a == "--recipient" || a == "--company")) {
      (a == "--subject" ? request.subject : a == "--recipient" ? request.recipient : request.company) = args[++i];
    } else {
      return Usage();
    }
  }
  e2e::QueuedFax queued;
  std::string error;
  if (!e2e::QueueFax(request, queued, &error)) {
    std::fprintf(stderr, "velmira-fax: %s\n", error.c_str());
    return 1;
  }
  std::printf("queued %s, document %s\n", queued.entry_id.c_str(), queued.document.c_str());
  return 0;
}

int Show(const std::vector<std::string>& args) {
  if (args.size() != 1) return Usage();
  uint16_t length = 0;
  const auto layout = e2e::LayoutOf(args[0], length);
  const auto rows = e2e::ReadRecords(e2e::DosPath(args[0]), length);
  std::printf("%s: %zu record%s\n", args[0].c_str(), rows.size(), rows.size() == 1 ? "" : "s");
  for (size_t i = 0; i < rows.size(); ++i) {
    std::printf("record %zu\n%s", i + 1,
                e2e::FormatRecord(layout, records::ConstBytes(rows[i].data(), rows[i].size())).c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Record-manager reports of the queue routines go to a screen nobody sees.
  if (dos::GetEnv("DOS_SCREEN").empty()) setenv("DOS_SCREEN", "headless", 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "send") return Send(args);
  if (command == "show") return Show(args);
  return Usage();
}
