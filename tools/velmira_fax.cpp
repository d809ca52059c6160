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
//       the records of a record file of the tree, field by field
//
// ROOT and FILE are host paths (or DOS paths, read through DOS_DRIVES).
// Exit codes: 0 done, 1 failed (the reason on standard error), 2 usage.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos/dos_env.h"
#include "tools/fax_support.h"
#include "tools/record_table.h"

namespace {

constexpr const char* kUsage =
    "usage: velmira-fax send ROOT USER NUMBER FILE [--subject TEXT] [--recipient TEXT]\n"
    "                        [--company TEXT] [--job-file] [--convert] [--cover NAME]\n"
    "           queues FILE (a text, or a DCX file) as a fax from USER to NUMBER, as\n"
    "           the DOS client does: the document into Docs\\, a \"Waiting\" event\n"
    "           due now in INI\\event.dat, filed into the user's Default folder;\n"
    "           --convert: FILE (PostScript or PCL) waits in FaxOut\\ for the server's\n"
    "           converter; --cover NAME: a generated cover page from INI\\NAME\n"
    "       velmira-fax show FILE\n"
    "           the records of event.dat, history.dat, a folder file, m_receiv.dat,\n"
    "           docs.dat, FSERV30.DAT or USERS.DAT, field by field (empty fields left out)\n"
    "  ROOT and FILE are host paths, or DOS paths through DOS_DRIVES. NUMBER is\n"
    "  dialled as it stands, after the line's prefix (FSERV30.DAT).\n"
    "  Exit codes: 0 done, 1 failed (the reason on standard error), 2 usage.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int UsageError(const std::string& why) {
  std::fprintf(stderr, "velmira-fax: %s\n", why.c_str());
  return Usage();
}

int Send(const std::vector<std::string>& args) {
  if (args.size() < 4) return UsageError("send needs ROOT, USER, NUMBER and FILE");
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
      return UsageError("unknown option " + a);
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
  if (args.size() != 1) return UsageError("show needs one FILE");
  std::string out, error;
  const bool ok = tools::PrintRecordFile(args[0], "", out, error, true);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!ok) {
    std::fprintf(stderr, "velmira-fax: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Record-manager reports of the queue routines go to a screen nobody sees.
  if (dos::GetEnv("DOS_SCREEN").empty()) setenv("DOS_SCREEN", "headless", 1);
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string command = args[0];
  args.erase(args.begin());
  if (command == "send") return Send(args);
  if (command == "show") return Show(args);
  return UsageError("unknown command " + command);
}
