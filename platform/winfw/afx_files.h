// Files of the class library that archives read and write: the base CFile
// contract, memory files and shareable memory files. Streams of compound
// files are in ole_stream_file.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win16/global_memory.h"
#include "platform/winfw/afx_exceptions.h"

namespace winfw {

class CFile : public CObject {
 public:
  enum OpenFlags : unsigned {
    modeRead = 0x0000, modeWrite = 0x0001, modeReadWrite = 0x0002,
    shareExclusive = 0x0010, shareDenyWrite = 0x0020, shareDenyRead = 0x0030, shareDenyNone = 0x0040,
    modeCreate = 0x1000,
  };
  enum SeekPosition : unsigned { begin = 0, current = 1, end = 2 };

  // Reads up to count bytes; fewer only at the end of the file.
  virtual unsigned Read(void* buffer, unsigned count) = 0;
  // Writes all of it or throws CFileException.
  virtual void Write(const void* buffer, unsigned count) = 0;
  virtual long Seek(long offset, unsigned from) = 0;
  virtual uint32_t GetLength() const = 0;
  virtual uint32_t GetPosition() const = 0;
  virtual void Flush() {}
  virtual void Close() {}
  // Closes without reporting errors (after a failure).
  virtual void Abort() { Close(); }
};

// A file in memory that grows by grow_bytes at a time.
class CMemFile : public CFile {
 public:
  explicit CMemFile(unsigned grow_bytes = 1024) : grow_bytes_(grow_bytes ? grow_bytes : 1024) {}
  // A file over existing bytes (read from the start).
  CMemFile(const uint8_t* bytes, unsigned size) : data_(bytes, bytes + size), size_(size) {}

  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  long Seek(long offset, unsigned from) override;
  uint32_t GetLength() const override { return size_; }
  uint32_t GetPosition() const override { return position_; }
  // The bytes written so far; the file is empty afterwards.
  std::vector<uint8_t> Detach();
  // Room the file holds now (a multiple of the grow size once grown).
  size_t GetBufferSize() const { return data_.size(); }

 private:
  std::vector<uint8_t> data_;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  unsigned grow_bytes_ = 1024;
};

// A memory file in a global block (shareable by default) that grows by
// grow_bytes; Detach hands the block to the caller, who frees it.
class CSharedFile : public CFile {
 public:
  explicit CSharedFile(win16::UINT alloc_flags = win16::GMEM_DDESHARE | win16::GMEM_MOVEABLE,
                       unsigned grow_bytes = 4096);
  ~CSharedFile() override;
  CSharedFile(const CSharedFile&) = delete;
  CSharedFile& operator=(const CSharedFile&) = delete;

  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  long Seek(long offset, unsigned from) override;
  uint32_t GetLength() const override { return size_; }
  uint32_t GetPosition() const override { return position_; }
  // Reads an existing block (the caller keeps it unless allow_grow).
  void SetHandle(win16::HGLOBAL memory, bool allow_grow = true);
  win16::HGLOBAL Detach();

 private:
  win16::HGLOBAL memory_ = 0;
  win16::UINT alloc_flags_;
  unsigned grow_bytes_;
  uint32_t size_ = 0;
  uint32_t position_ = 0;
  uint32_t capacity_ = 0;
  bool own_ = true;
};

}  // namespace winfw
