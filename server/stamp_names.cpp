#include "server/stamp_names.h"

namespace server {
namespace {

uint16_t CreateWithMark(std::string_view directory, std::string_view mark, dos::Handle& handle,
                        std::string& name, std::string& full_path) {
  const std::string kept(mark);
  return dos::CreateStamped(
      directory, [&kept](const dos::DateTime& moment) { return StampName(moment, kept); }, handle, name,
      full_path);
}

}  // namespace

std::string StampName(const dos::DateTime& moment, std::string_view mark) {
  std::string name = dos::TwoDigits(moment.day) + dos::TwoDigits(moment.hour) +
                     dos::TwoDigits(moment.minute) + dos::TwoDigits(moment.second);
  name += mark;
  name += dos::TwoDigits(moment.hundredths);
  return name;
}

std::string StampNameP() { return StampName(dos::Now(), ".P"); }
std::string ServerStampName() { return StampName(dos::Now(), ".T"); }
std::string TimeStampName() { return StampName(dos::Now(), ".P"); }

uint16_t CreateStampNameP(std::string_view directory, dos::Handle& handle, std::string& name,
                          std::string& full_path) {
  return CreateWithMark(directory, ".P", handle, name, full_path);
}

uint16_t CreateServerStampName(std::string_view directory, dos::Handle& handle, std::string& name,
                               std::string& full_path) {
  return CreateWithMark(directory, ".T", handle, name, full_path);
}

uint16_t CreateTimeStampName(std::string_view directory, dos::Handle& handle, std::string& name,
                             std::string& full_path) {
  return CreateWithMark(directory, ".P", handle, name, full_path);
}

}  // namespace server
