// DOS error codes as the DOS calls return them (AX after a failed call, or
// the run-time library's I/O result). Every call of platform/dos reports
// failure with one of these; 0 is success.
#pragma once

#include <cstdint>

namespace dos {

enum DosError : uint16_t {
  kOk = 0,
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kInvalidAccess = 12,
  kInvalidData = 13,
  kInvalidDrive = 15,
  kCurrentDirectory = 16,  // attempt to remove the current directory
  kNotSameDevice = 17,
  kNoMoreFiles = 18,
  kWriteFault = 29,
  kReadFault = 30,
  kGeneralFailure = 31,
  kSharingViolation = 32,
  kLockViolation = 33,
  kDiskFull = 39,          // reported by writes that store fewer bytes
  kFileExists = 80,
  kCannotMake = 82,
  kInvalidParameter = 87,
  kInvalidName = 123,      // a name that is not a plain DOS name
  // Run-time library I/O results (Turbo Pascal's IOResult numbers).
  kReadPastEnd = 100,
  kDiskWriteError = 101,
  kFileNotAssigned = 102,
  kFileNotOpen = 103,
  kFileNotOpenForInput = 104,
  kFileNotOpenForOutput = 105,
  kNetworkConnectionLost = 162,
};

}  // namespace dos
