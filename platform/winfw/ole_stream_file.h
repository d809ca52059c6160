// A class-library file on a stream of a compound file.
#pragma once

#include <memory>

#include "platform/ole/storage.h"
#include "platform/winfw/afx_files.h"

namespace winfw {

class COleStreamFile : public CFile {
 public:
  COleStreamFile() = default;
  explicit COleStreamFile(std::shared_ptr<ole::Stream> stream) : stream_(std::move(stream)) {}

  // Open or create the named stream of storage with the storage mode flags;
  // on failure false, with error filled from the storage's answer.
  bool OpenStream(ole::Storage& storage, const char* name, uint32_t mode, CFileException* error);
  bool CreateStream(ole::Storage& storage, const char* name, uint32_t mode, CFileException* error);
  void Attach(std::shared_ptr<ole::Stream> stream) { stream_ = std::move(stream); }
  std::shared_ptr<ole::Stream> Detach() { return std::move(stream_); }
  ole::Stream* GetStream() const { return stream_.get(); }

  unsigned Read(void* buffer, unsigned count) override;
  void Write(const void* buffer, unsigned count) override;
  long Seek(long offset, unsigned from) override;
  uint32_t GetLength() const override;
  uint32_t GetPosition() const override;
  void Close() override { stream_.reset(); }
  void Abort() override { stream_.reset(); }

 private:
  std::shared_ptr<ole::Stream> stream_;
};

}  // namespace winfw
