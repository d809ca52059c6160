#include "platform/dos/dos_attrib.h"

#include <sys/xattr.h>

#include "platform/dos/dos_file.h"

namespace dos {
namespace {

constexpr const char* kAttribName = "user.dos.attrib";
constexpr uint8_t kStoredBits = kAttrHidden | kAttrSystem | kAttrArchive;

mode_t ProcessUmask() {
  // Read once: umask can only be read by setting it.
  static const mode_t mask = [] {
    mode_t m = umask(022);
    umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

uint8_t HostAttributes(const std::string& host, const struct stat& st) {
  bool directory = S_ISDIR(st.st_mode);
  uint8_t attributes = directory ? kAttrDirectory : kAttrArchive;
  unsigned char stored = 0;
  if (getxattr(host.c_str(), kAttribName, &stored, 1) == 1) {
    attributes = static_cast<uint8_t>((attributes & ~kStoredBits) | (stored & kStoredBits));
  }
  if (!directory && IsReadOnlyMode(st.st_mode)) attributes |= kAttrReadOnly;
  return attributes;
}

void StoreExtendedAttributes(const std::string& host, bool directory, uint8_t attributes) {
  unsigned char value = attributes & kStoredBits;
  unsigned char default_value = directory ? 0 : kAttrArchive;
  if (value == default_value) {
    removexattr(host.c_str(), kAttribName);  // ENODATA / ENOTSUP: nothing was kept
    return;
  }
  setxattr(host.c_str(), kAttribName, &value, 1, 0);  // ENOTSUP: not kept
}

mode_t ReadOnlyMode(mode_t mode) { return mode & ~static_cast<mode_t>(0222); }

mode_t WritableMode(mode_t mode) {
  mode_t add = ((mode & 0444) >> 1) & ~ProcessUmask();
  if (add == 0) add = 0200;
  return mode | add;
}

}  // namespace dos
