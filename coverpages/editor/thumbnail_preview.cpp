/*
 * Turns the "=isa" stream of a cover page file into one block of global memory that the preview
 * can draw. Both headers are read and every size is compared before memory is taken; the block is
 * then allocated for header and colours and grown to take the bits. The caller owns the handle
 * that comes back. The message is filled when opening or allocating fails, while a picture that
 * doesn't fit the checks gives 0 with the message left empty.
 */
#include "coverpages/editor/thumbnail_preview.h"

#include <cstring>
#include <vector>

#include "coverpages/editor/cover_file_layout.h"
#include "faxdrv/fax_page.h"
#include "platform/ole/storage.h"
#include "platform/win16/global_memory.h"

namespace cover {

namespace dib = faxdrv::fax_page_dib;

namespace {

// A stream read can succeed and still deliver fewer bytes at the end of the stream, so the count
// is compared as well as the result.
bool ReadExactly(ole::Stream& stream, void* buffer, uint32_t count) {
  uint32_t read = 0;
  return ole::SUCCEEDED(stream.Read(buffer, count, &read)) && read == count;
}

}  // namespace

win16::HGLOBAL LoadCoverThumbnail(const char* dos_path, std::string* message) {
  message->clear();
  if (ole::StgIsStorageFile(dos_path) != ole::S_OK) return 0;
  std::shared_ptr<ole::Storage> storage;
  if (ole::FAILED(ole::StgOpenStorage(dos_path, ole::STGM_TRANSACTED | ole::STGM_READ | ole::STGM_SHARE_DENY_NONE,
                                      storage))) {
    *message = "Error opening storage";
    return 0;
  }
  // Opened with the storage's own access: read-write inside a read-only
  // storage would always be refused.
  std::shared_ptr<ole::Stream> stream;
  if (ole::FAILED(storage->OpenStream("=isa", ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, stream))) {
    *message = "Error opening stream";
    return 0;
  }
  const uint64_t length = stream->Size();
  uint8_t file_header[kThumbFileHeaderSize];
  uint8_t header[40];
  if (!ReadExactly(*stream, file_header, sizeof file_header) || !ReadExactly(*stream, header, sizeof header) ||
      records::GetInt(file_header, kThumbType) != kBitmapFileType ||
      records::GetInt(header, dib::kHeaderSize) != 40) {
    return 0;
  }
  int64_t colours = records::GetInt(header, dib::kClrUsed);
  // Zero in a one-bit bitmap header means the full table of two colours. The 2 is written back so
  // that the header copied into the block agrees with the colours behind it.
  if (colours == 0) {
    colours = 2;
    records::PutInt(header, dib::kClrUsed, 2);
  }
  const int64_t width = records::GetInt(header, dib::kWidth), height = records::GetInt(header, dib::kHeight);
  const int64_t bits = records::GetInt(header, dib::kBitCount);
  const int64_t image_size = records::GetInt(header, dib::kSizeImage);
  // A negative height marks a bitmap stored top row first; its size is the same, and the header
  // keeps the sign.
  const int64_t rows = height < 0 ? -height : height;
  // Rows are padded to four bytes: 100 pixels at one bit give (100 + 31) / 32 * 4 = 16 bytes a
  // row.
  const int64_t needed = (width * bits + 31) / 32 * 4 * rows;
  const uint32_t bits_offset = static_cast<uint32_t>(records::GetInt(file_header, kThumbBitsOffset));
  const uint64_t after_colours = kThumbFileHeaderSize + 40 + static_cast<uint64_t>(colours) * 4;
  // An offset of zero means that the bits follow the colours directly.
  const uint64_t bits_at = bits_offset != 0 ? bits_offset : after_colours;
  // Only the one-bit picture that saving stores is drawn: its two colours
  // and every row of its bits must be in the stream.
  if (bits != 1 || colours > 2 || width <= 0 || width > 4096 || rows == 0 || rows > 4096 || image_size < needed ||
      after_colours > length || bits_at + static_cast<uint64_t>(image_size) > length) {
    return 0;
  }
  const uint32_t head = 40 + static_cast<uint32_t>(colours) * 4;
  win16::HGLOBAL block = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_ZEROINIT, head);
  if (block == 0) {
    *message = "Not enough memory for thumbnail";
    return 0;
  }
  auto* bytes = static_cast<uint8_t*>(win16::GlobalLock(block));
  std::memcpy(bytes, header, 40);
  bool ok = ReadExactly(*stream, bytes + 40, head - 40);
  // The block is unlocked before it grows, since growing may move it; the address is fetched again
  // afterwards.
  win16::GlobalUnlock(block);
  // Without an offset no seek is needed: reading the colours left the stream where the bits begin.
  if (ok && bits_offset != 0) ok = ole::SUCCEEDED(stream->Seek(bits_offset, ole::STREAM_SEEK_SET, nullptr));
  win16::HGLOBAL grown = ok ? win16::GlobalReAlloc(block, head + static_cast<uint32_t>(image_size), win16::GMEM_MOVEABLE) : 0;
  if (ok && grown == 0) {
    // A failed reallocation leaves the old block allocated, so it is freed here.
    win16::GlobalFree(block);
    *message = "Not enough memory for thumbnail 2";
    return 0;
  }
  if (ok) {
    block = grown;
    bytes = static_cast<uint8_t*>(win16::GlobalLock(block));
    ok = ReadExactly(*stream, bytes + head, static_cast<uint32_t>(image_size));
    win16::GlobalUnlock(block);
  }
  if (!ok) {
    win16::GlobalFree(block);
    return 0;
  }
  return block;
}

}  // namespace cover
