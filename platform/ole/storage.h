// Storages and streams of compound files, with the open modes documents use.
//
// A root storage is one open of a DOS file: the open's access and sharing
// come from the storage mode (read, write or read/write; deny none, deny
// write, deny read or exclusive) and hold, through the DOS sharing layer,
// against every other open of the file in any process for as long as the
// storage lives. The whole file is read at open into an element tree
// (compound_file.h).
//
// Transacted storages (the root or any sub-storage opened with
// STGM_TRANSACTED) work on a copy of their tree: changes reach the level
// above only at Commit, and Revert drops them. A direct storage changes its
// parent's tree at once; a direct root writes its file at each Commit and
// when it is released.
//
// Writing the file never touches the old bytes: the whole new file is made
// as an unnamed file in the same directory, flushed, given a name, opened
// with the storage's own access and sharing, and renamed over the old file;
// only then is the old open closed. A program killed at any moment leaves
// either the old file or the new one under the name (and at most a whole new
// file under a "~VC" name beside it), and no other program can slip an open
// between the two locks.
//
// Elements inside a storage are opened exclusively (STGM_SHARE_EXCLUSIVE,
// anything else answers STG_E_INVALIDFLAG) and one at a time: a second open
// of an element that is open answers STG_E_ACCESSDENIED. An element cannot
// be opened with more access than its storage has (STG_E_ACCESSDENIED).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ole/compound_file.h"
#include "platform/ole/ole_types.h"

namespace ole {

enum StgType : uint32_t { STGTY_STORAGE = 1, STGTY_STREAM = 2 };
enum StreamSeek : uint32_t { STREAM_SEEK_SET = 0, STREAM_SEEK_CUR = 1, STREAM_SEEK_END = 2 };

struct STATSTG {
  std::string name;
  StgType type = STGTY_STREAM;
  uint64_t size = 0;
  uint32_t mode = 0;  // the mode this element was opened with (Stat of an open element)
  CLSID clsid;
};

class Storage;

class Stream {
 public:
  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Reads up to count bytes from the seek position; read is what was read
  // (0 at the end, S_OK).
  HRESULT Read(void* buffer, uint32_t count, uint32_t* read);
  // Writes at the seek position, growing the stream; STG_E_ACCESSDENIED on a
  // stream opened for reading.
  HRESULT Write(const void* buffer, uint32_t count, uint32_t* written);
  HRESULT Seek(int64_t offset, StreamSeek origin, uint64_t* position);
  HRESULT SetSize(uint64_t size);
  HRESULT Stat(STATSTG& stat) const;
  uint64_t Size() const;
  // Copies count bytes from this stream's position to the destination's.
  HRESULT CopyTo(Stream& destination, uint64_t count, uint64_t* copied);

 private:
  friend class Storage;
  Stream(std::shared_ptr<Storage> parent, std::shared_ptr<ElementNode> node, uint32_t mode);

  std::shared_ptr<Storage> parent_;
  std::shared_ptr<ElementNode> node_;
  uint32_t mode_;
  uint64_t position_ = 0;
};

class Storage : public std::enable_shared_from_this<Storage> {
 public:
  ~Storage();
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;
  struct FileOpen;  // the DOS open behind a root

  HRESULT CreateStream(std::string_view name, uint32_t mode, std::shared_ptr<Stream>& stream);
  HRESULT OpenStream(std::string_view name, uint32_t mode, std::shared_ptr<Stream>& stream);
  HRESULT CreateStorage(std::string_view name, uint32_t mode, std::shared_ptr<Storage>& storage);
  HRESULT OpenStorage(std::string_view name, uint32_t mode, std::shared_ptr<Storage>& storage);
  HRESULT DestroyElement(std::string_view name);
  HRESULT RenameElement(std::string_view from, std::string_view to);
  HRESULT EnumElements(std::vector<STATSTG>& elements) const;
  // Copies every element of this storage (and its class id) into the
  // destination, replacing elements of the same names.
  HRESULT CopyTo(Storage& destination) const;
  HRESULT SetClass(const CLSID& clsid);
  HRESULT Stat(STATSTG& stat) const;
  // Makes this storage's changes part of the level above (for a root: the
  // file). STGC_ONLYIFCURRENT answers STG_E_NOTCURRENT when the file has been
  // replaced by another open since this one read it.
  HRESULT Commit(uint32_t flags = STGC_DEFAULT);
  HRESULT Revert();

  // The storage as the bytes of a compound file of its own (its elements
  // and class id at the root), for objects kept in flat form.
  HRESULT ToBytes(std::vector<uint8_t>& bytes) const;

  uint32_t mode() const { return mode_; }
  bool IsRoot() const { return parent_ == nullptr; }

 private:
  friend class Stream;
  friend HRESULT StgCreateDocfile(std::string_view, uint32_t, std::shared_ptr<Storage>&);
  friend HRESULT StgOpenStorage(std::string_view, uint32_t, std::shared_ptr<Storage>&);
  friend HRESULT StgCreateStorageInMemory(std::shared_ptr<Storage>&);
  friend HRESULT StgOpenStorageOnBytes(const std::vector<uint8_t>&, uint32_t, std::shared_ptr<Storage>&);

  Storage(std::shared_ptr<Storage> parent, std::shared_ptr<ElementNode> base, uint32_t mode);
  bool CanWrite() const { return (mode_ & kAccessMask) != STGM_READ; }
  HRESULT CheckChildMode(uint32_t mode) const;
  // A new child in the tree (replacing one of the name with STGM_CREATE).
  HRESULT NewElement(std::string_view name, uint32_t mode, bool is_storage, std::shared_ptr<ElementNode>& node);
  // Marks this storage and the direct ones above it as changed.
  void Touch();
  HRESULT WriteFile();
  void Opened(const ElementNode* node) { open_.push_back(node); }
  void Closed(const ElementNode* node);
  bool IsOpen(const ElementNode* node) const;

  std::shared_ptr<Storage> parent_;      // null for a root
  std::shared_ptr<ElementNode> base_;    // the node in the level above (a root: the file's tree)
  std::shared_ptr<ElementNode> tree_;    // what this storage shows: base_ or its working copy
  uint32_t mode_;
  std::unique_ptr<FileOpen> file_;       // roots only
  std::vector<const ElementNode*> open_; // children open now
  bool dirty_ = false;                   // a direct root with changes not yet written
};

// Creates a compound file (STGM_CREATE replaces an existing one; without it
// an existing file answers STG_E_FILEALREADYEXISTS). The empty file is
// written at once, so the name is held from the start.
HRESULT StgCreateDocfile(std::string_view dos_path, uint32_t mode, std::shared_ptr<Storage>& storage);
// Opens a compound file. A missing file answers STG_E_FILENOTFOUND (or
// STG_E_PATHNOTFOUND), a refused share STG_E_SHAREVIOLATION, a read-only
// file opened for writing STG_E_ACCESSDENIED, bytes that are no compound
// file STG_E_FILEALREADYEXISTS.
HRESULT StgOpenStorage(std::string_view dos_path, uint32_t mode, std::shared_ptr<Storage>& storage);
// A storage in memory, read/write, that belongs to no file.
HRESULT StgCreateStorageInMemory(std::shared_ptr<Storage>& storage);
// A storage in memory holding the tree of a compound file's bytes.
HRESULT StgOpenStorageOnBytes(const std::vector<uint8_t>& bytes, uint32_t mode,
                              std::shared_ptr<Storage>& storage);
// S_OK when the file is a compound file, S_FALSE when it is not.
HRESULT StgIsStorageFile(std::string_view dos_path);

}  // namespace ole
