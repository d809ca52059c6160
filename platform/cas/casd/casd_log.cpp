#include "platform/cas/casd/casd_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace casd {
namespace {

std::FILE*& Log() {
  static std::FILE* log = nullptr;
  return log;
}

}  // namespace

std::string LogPath(const std::string& socket_path) {
  if (const char* setting = std::getenv("CAS_LOG"); setting != nullptr && *setting) return setting;
  const size_t slash = socket_path.find_last_of('/');
  return (slash == std::string::npos ? std::string(".") : socket_path.substr(0, slash)) + "/casd.log";
}

bool OpenLog(const std::string& path, std::string* error) {
  if (path == "-") return true;
  // The socket's folder (the default place) is made when missing, as the
  // socket's own start would make it.
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    std::error_code ignored;
    std::filesystem::create_directories(path.substr(0, slash), ignored);
  }
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    if (error) *error = "cannot write the log " + path + ": " + std::strerror(errno);
    return false;
  }
  if (Log() != nullptr) std::fclose(Log());
  Log() = file;
  return true;
}

void LogLine(std::string_view text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string line = std::string(stamp) + " casd: ";
  line.append(text);
  line += '\n';
  std::FILE* out = Log() != nullptr ? Log() : stderr;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

}  // namespace casd
