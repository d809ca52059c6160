// DOS attributes of host files (internal to platform/dos).
//
// Read-only is a host file without any write permission bit. Hidden, system
// and archive are one byte in the extended attribute user.dos.attrib; a file
// without it reads as archive (every file DOS has written carries the bit),
// a directory as nothing. Where the file system keeps no extended attributes,
// hidden and system are not kept and files read as archive.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

namespace dos {

inline bool IsReadOnlyMode(mode_t mode) { return (mode & 0222) == 0; }

// The attribute byte of a host entry whose stat is at hand.
uint8_t HostAttributes(const std::string& host, const struct stat& st);

// Stores hidden, system and archive of attributes for the host entry; the
// default (archive only for a file, nothing for a directory) removes the
// extended attribute. Silently keeps nothing where the file system cannot.
void StoreExtendedAttributes(const std::string& host, bool directory, uint8_t attributes);

// Mode with every write bit removed, or with a write bit added for each class
// that may read (masked by the process umask).
mode_t ReadOnlyMode(mode_t mode);
mode_t WritableMode(mode_t mode);

}  // namespace dos
