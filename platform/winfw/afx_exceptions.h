// The class library's exceptions, as operations report their failures:
// thrown by value, caught as CException& at the command handler.
#pragma once

#include <cstdint>

#include "platform/winfw/winfw.h"

namespace winfw {

// The base of the exceptions below, so one handler for CException& catches each of them; a handler
// that needs the cause or code must catch the derived class.
class CException : public CObject {
 public:
  CRuntimeClass* GetRuntimeClass() const override;
};

class CMemoryException : public CException {};
class CUserException : public CException {};
class CNotSupportedException : public CException {};

class CFileException : public CException {
 public:
  // The values follow the order listed, from none as 0 to endOfFile as 14, so a name put in the
  // middle shifts the ones after it. CArchiveException numbers its own causes, where endOfFile is
  // 3.
  enum Cause {
    none, generic, fileNotFound, badPath, tooManyOpenFiles, accessDenied, invalidFile,
    removeCurrentDir, directoryFull, badSeek, hardIO, sharingViolation, lockViolation,
    diskFull, endOfFile,
  };
  explicit CFileException(int cause = none, int32_t os_error = -1) : m_cause(cause), m_lOsError(os_error) {}
  // The cause an OLE storage error stands for.
  static int CauseOfScode(int32_t sc);
  int m_cause;
  int32_t m_lOsError;
};

class CArchiveException : public CException {
 public:
  enum Cause { none, generic, readOnly, endOfFile, writeOnly, badIndex, badClass, badSchema };
  explicit CArchiveException(int cause = none) : m_cause(cause) {}
  int m_cause;
};

class COleException : public CException {
 public:
  explicit COleException(int32_t sc) : m_sc(sc) {}
  int32_t m_sc;
};

// Declared noreturn like the rest, so a caller needs no return after it and the code that follows
// may rely on the tested condition.
[[noreturn]] void AfxThrowMemoryException();
[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowNotSupportedException();
[[noreturn]] void AfxThrowFileException(int cause, int32_t os_error = -1);
[[noreturn]] void AfxThrowArchiveException(int cause);
[[noreturn]] void AfxThrowOleException(int32_t sc);

}  // namespace winfw
