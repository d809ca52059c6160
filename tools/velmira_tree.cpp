// velmira-tree: makes shared trees for tests, the demo and an operator's
// first server, and prints the system's files. See tools/README.md.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/record_table.h"
#include "tools/tree_description.h"
#include "tools/tree_make.h"

namespace {

constexpr const char* kUsage =
    "usage: velmira-tree make ROOT [DESCRIPTION]\n"
    "           makes the shared tree's folders under ROOT, then the servers of\n"
    "           INI\\FSERV30.DAT and the users the description names (again on an\n"
    "           existing tree: it updates them, or changes nothing on a mistake)\n"
    "       velmira-tree dump FILE [LAYOUT|hex]\n"
    "           prints a record file (event.dat, history.dat, folder files,\n"
    "           m_receiv.dat, docs.dat, FSERV30.DAT, USERS.DAT) or a plain file\n"
    "           (Master.nr, <user>.$NR, <user>.CFG, STATS.<n>) field by field\n"
    "       velmira-tree layouts\n"
    "           the record layouts dump knows\n"
    "  ROOT and FILE are host paths, or DOS paths through DOS_DRIVES. The owner\n"
    "  name of USERS.DAT and FSERV30.DAT is RECORDS_OWNER (default PLOVEK).\n"
    "  Exit codes: 0 done, 1 failed (the reason on standard error), 2 usage.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Fail(const std::string& error) {
  std::fprintf(stderr, "velmira-tree: %s\n", error.c_str());
  return 1;
}

int Make(const std::string& root_given, const char* description_path) {
  tools::TreeDescription description;
  std::string error;
  if (description_path != nullptr) {
    std::ifstream file(description_path, std::ios::binary);
    if (!file) return Fail(std::string(description_path) + ": cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    if (!tools::ParseDescription(text.str(), description, error))
      return Fail(std::string(description_path) + ": " + error);
  }
  const std::string root = tools::TreeRoot(root_given);
  if (!tools::WriteDescription(root, description, error)) return Fail(error);
  std::error_code unknown;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", unknown);
  if (!unknown && !tools::LinkPrograms(root, self.parent_path().string(), error)) return Fail(error);
  return 0;
}

int Dump(const std::string& path, const char* layout) {
  std::string out, error;
  const bool ok = tools::PrintRecordFile(path, layout != nullptr ? layout : "", out, error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  return ok ? 0 : Fail(error);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args[0] == "make" && (args.size() == 2 || args.size() == 3))
    return Make(args[1], args.size() == 3 ? argv[3] : nullptr);
  if (args[0] == "dump" && (args.size() == 2 || args.size() == 3))
    return Dump(args[1], args.size() == 3 ? argv[3] : nullptr);
  if (args[0] == "layouts" && args.size() == 1) {
    for (const tools::TableLayout& layout : tools::KnownLayouts())
      std::printf("%s  %s  %u bytes\n", layout.name.c_str(),
                  layout.file_name.empty() ? "(by record length)" : layout.file_name.c_str(), layout.record_length);
    return 0;
  }
  return Usage();
}
