/*
 * Lets an archive use an OLE stream as its file by passing each call to stream_, which OpenStream
 * or CreateStream must fill first. Those two report failure by returning false; reading, writing
 * and seeking throw a file exception instead.
 */
#include "platform/winfw/ole_stream_file.h"

namespace winfw {
namespace {

// Always returns false, so the callers' "succeeded or Fail" expression both records the error and
// yields the result. A null error is allowed.
bool Fail(ole::HRESULT hr, CFileException* error) {
  if (error != nullptr) *error = CFileException(CFileException::CauseOfScode(hr), hr);
  return false;
}

}  // namespace

bool COleStreamFile::OpenStream(ole::Storage& storage, const char* name, uint32_t mode,
                                CFileException* error) {
  ole::HRESULT hr = storage.OpenStream(name, mode, stream_);
  return ole::SUCCEEDED(hr) || Fail(hr, error);
}

bool COleStreamFile::CreateStream(ole::Storage& storage, const char* name, uint32_t mode,
                                  CFileException* error) {
  ole::HRESULT hr = storage.CreateStream(name, mode, stream_);
  return ole::SUCCEEDED(hr) || Fail(hr, error);
}

unsigned COleStreamFile::Read(void* buffer, unsigned count) {
  if (!stream_) AfxThrowFileException(CFileException::invalidFile);
  uint32_t read = 0;
  ole::HRESULT hr = stream_->Read(buffer, count, &read);
  if (ole::FAILED(hr)) AfxThrowFileException(CFileException::CauseOfScode(hr), hr);
  return read;
}

void COleStreamFile::Write(const void* buffer, unsigned count) {
  if (!stream_) AfxThrowFileException(CFileException::invalidFile);
  uint32_t written = 0;
  ole::HRESULT hr = stream_->Write(buffer, count, &written);
  if (ole::FAILED(hr)) AfxThrowFileException(CFileException::CauseOfScode(hr), hr);
  // A stream can report success yet take fewer bytes than asked; that is treated as a full disk.
  if (written != count) AfxThrowFileException(CFileException::diskFull);
}

long COleStreamFile::Seek(long offset, unsigned from) {
  if (!stream_) AfxThrowFileException(CFileException::invalidFile);
  uint64_t position = 0;
  // The file constants for begin, current and end have the same values, 0 to 2, as the stream's
  // origins, so a cast suffices.
  ole::HRESULT hr = stream_->Seek(offset, static_cast<ole::StreamSeek>(from), &position);
  if (ole::FAILED(hr)) AfxThrowFileException(CFileException::badSeek, hr);
  return static_cast<long>(position);
}

uint32_t COleStreamFile::GetLength() const { return stream_ ? static_cast<uint32_t>(stream_->Size()) : 0; }

uint32_t COleStreamFile::GetPosition() const {
  if (!stream_) return 0;
  uint64_t position = 0;
  stream_->Seek(0, ole::STREAM_SEEK_CUR, &position);
  return static_cast<uint32_t>(position);
}

}  // namespace winfw
