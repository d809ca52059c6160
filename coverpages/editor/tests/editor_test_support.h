// What the editor's tests share: whole files read and written, and a
// temporary directory of 8.3 names (the open dialog goes into it as DOS
// does, and a long name is no DOS name).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace cover::test {

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A fresh directory "<prefix><pid>.<n>" under the temporary directory.
inline std::filesystem::path ShortTempDir(const std::string& prefix) {
  static int runs = 0;
  std::filesystem::path dir = std::filesystem::temp_directory_path() /
                              (prefix + std::to_string(getpid() % 100000) + "." + std::to_string(++runs % 1000));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace cover::test
