// What the field's tools say about a compound file, for tests: a shell
// command's output, and olefile's reading of every element.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ole_test {

// Runs the command through the shell; its standard output (add 2>&1 for
// the errors too) and exit code.
inline int ShellCommand(const std::string& command, std::string* output = nullptr) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
  int rc = pclose(pipe);
  if (output != nullptr) *output = text;
  return WEXITSTATUS(rc);
}

// olefile's reading of the file: "<root>" -> the root's class id, a
// storage's path -> its class id, a stream's path -> its bytes in hex.
inline std::map<std::string, std::string> OleFileElements(const std::string& path, int* status = nullptr) {
  std::string tree;
  int rc = ShellCommand("/usr/bin/python3 " OLE_TESTS_DIR "/olefile_tree.py '" + path + "'", &tree);
  if (status != nullptr) *status = rc;
  std::map<std::string, std::string> elements;
  std::istringstream lines(tree);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("root ", 0) == 0 || line == "root") {
      elements["<root>"] = line.size() > 5 ? line.substr(5) : "";
    } else if (line.rfind("storage ", 0) == 0) {
      size_t last = line.rfind(' ');
      elements[line.substr(8, last - 8)] = line.substr(last + 1);
    } else if (line.rfind("stream ", 0) == 0) {
      // stream <path> <size> <hex>: the path may hold spaces.
      size_t hex_at = line.rfind(' ');
      size_t size_at = line.rfind(' ', hex_at - 1);
      elements[line.substr(7, size_at - 7)] = line.substr(hex_at + 1);
    }
  }
  return elements;
}

inline std::vector<uint8_t> Unhex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

}  // namespace ole_test
