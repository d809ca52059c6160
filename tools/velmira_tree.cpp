// velmira-tree: makes shared trees for tests and the demo, and prints record
// files. See tools/README.md.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/record_table.h"
#include "tools/tree_description.h"
#include "tools/tree_make.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: velmira-tree make ROOT [DESCRIPTION]\n"
               "       velmira-tree dump FILE [LAYOUT|hex]\n"
               "       velmira-tree layouts\n");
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
  std::vector<int> gates;
  for (const auto& server : description.servers) gates.push_back(server.server_number);
  if (gates.empty()) gates.push_back(1);
  const std::string root = tools::TreeRoot(root_given);
  if (!tools::MakeFolders(root, gates, error)) return Fail(error);
  if (!tools::WriteDescription(root, description, error)) return Fail(error);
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
  if (args[0] == "make" && (args.size() == 2 || args.size() == 3))
    return Make(args[1], args.size() == 3 ? argv[3] : nullptr);
  if (args[0] == "dump" && (args.size() == 2 || args.size() == 3))
    return Dump(args[1], args.size() == 3 ? argv[3] : nullptr);
  if (args[0] == "layouts" && args.size() == 1) {
    for (const tools::TableLayout& layout : tools::KnownLayouts())
      std::printf("%s  %s  %u bytes\n", layout.name.c_str(), layout.file_name.c_str(), layout.record_length);
    return 0;
  }
  return Usage();
}
