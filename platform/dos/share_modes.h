// DOS share modes as open-file-description locks (internal to platform/dos).
#pragma once

#include <cstdint>

namespace dos {

// Registers an open of the file behind fd (a fresh descriptor of its own,
// opened for reading) with the DOS open mode's access and sharing, after
// checking it against every other open of the file on this machine or,
// through the file system's locking, on others. read_only_file: the file has
// the read-only attribute. Answers 0, kAccessDenied or kSharingViolation as
// DOS answers for the pair of modes; the registration lasts until fd is
// closed.
uint16_t RegisterShare(int fd, uint8_t mode, bool read_only_file);

// True when some open registered by RegisterShare holds the file (fd is any
// descriptor of it that holds no registration itself).
bool IsOpenElsewhere(int fd);

// Serialises whole appends of print jobs to one file sink: blocks until this
// descriptor holds the append lock (released by closing fd).
void LockForAppend(int fd);

}  // namespace dos
