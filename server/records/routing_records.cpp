#include "server/records/routing_records.h"

namespace records {
namespace {

constexpr uint16_t kZStringKey = kKeyExtendedType | kKeyModifiable;

Key StringKey(const Field& field, bool duplicates) {
  Key key;
  key.duplicates = duplicates;
  key.modifiable = true;
  key.segments = {{static_cast<uint16_t>(field.offset + 1), static_cast<uint16_t>(field.width),
                   static_cast<uint16_t>(kZStringKey | (duplicates ? kKeyDuplicates : 0)), kTypeZString}};
  return key;
}

FileSpec OneKeyFile(uint16_t record_length, const Field& field, bool duplicates) {
  FileSpec file_spec;
  file_spec.record_length = record_length;
  file_spec.page_size = 2048;
  file_spec.keys = {StringKey(field, duplicates)};
  return file_spec;
}

}  // namespace

FileSpec RemoteCsiFileSpec() { return OneKeyFile(kRemoteCsiLength, kRcsiRemoteId, false); }
FileSpec RoutingGroupFileSpec() { return OneKeyFile(kRoutingGroupLength, kGroupRoutingCode, false); }
FileSpec RoutingMemberFileSpec() { return OneKeyFile(kRoutingMemberLength, kMemberUserId, true); }
FileSpec CsiRouteFileSpec() { return OneKeyFile(kCsiRouteLength, kCsiRemoteId, false); }

FileSpec MailUserFileSpec() {
  FileSpec file_spec;
  file_spec.record_length = kMailUserLength;
  file_spec.page_size = 2048;
  Key reserved;
  reserved.duplicates = true;
  reserved.modifiable = true;
  reserved.segments = {{1, 8, kKeyDuplicates | kKeyModifiable, kTypeString}};
  file_spec.keys = {reserved, StringKey(kMailUserName, false), StringKey(kMailAddress, true)};
  return file_spec;
}

}  // namespace records
