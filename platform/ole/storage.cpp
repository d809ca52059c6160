/*
 * Keeps a compound file as a tree of nodes in memory: opening parses the whole file, streams and
 * storages work on the nodes, and saving writes a complete new file. A direct storage works on its
 * base tree itself, while a transacted one works on a clone that Commit carries back. Every open
 * element holds its parent alive and is listed in it, which stops a second open of the same
 * element. Changes mark storages dirty up to the nearest transacted one. A direct root with a file
 * is written when its last user lets go, a transacted one only by Commit.
 */
#include "platform/ole/storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"

namespace ole {

// The open file behind a root storage. The handle stays open for the storage's life, so the DOS
// sharing mode stays in force although the content is already in memory. Zero means no open file,
// which the destructor relies on.
struct Storage::FileOpen {
  std::string dos_path;   // as resolved, "C:\TMP\A.VCP"
  std::string host_path;
  dos::Handle handle = 0;
  uint8_t dos_mode = 0;
  ~FileOpen() {
    if (handle != 0) dos::Close(handle);
  }
};

namespace {

// Write-only access is opened as read and write. The sharing bits are passed to DOS unshifted, so
// exclusive goes through as 0x10; no sharing bits at all are taken as deny none.
uint8_t DosModeOf(uint32_t mode) {
  uint32_t access = mode & kAccessMask;
  uint8_t dos_access = access == STGM_READ ? dos::kRead : dos::kReadWrite;
  uint32_t share = mode & kShareMask;
  if (share == 0) share = STGM_SHARE_DENY_NONE;
  return static_cast<uint8_t>(dos_access | share);
}

// wants_write tells whether the caller meant to change the file; only then can the read-only
// attribute explain a refused access.
HRESULT FromDosError(uint16_t error, std::string_view path, bool wants_write) {
  switch (error) {
    case dos::kFileNotFound: return STG_E_FILENOTFOUND;
    case dos::kPathNotFound:
    case dos::kInvalidDrive: return STG_E_PATHNOTFOUND;
    case dos::kInvalidName: return STG_E_INVALIDNAME;
    case dos::kAccessDenied: {
      // DOS answers 5 both for a refused share and for a read-only file.
      uint8_t attributes = 0;
      if (wants_write && dos::GetAttributes(path, attributes) == 0 &&
          (attributes & dos::kAttrReadOnly)) {
        return STG_E_ACCESSDENIED;
      }
      return STG_E_SHAREVIOLATION;
    }
    case dos::kSharingViolation: return STG_E_SHAREVIOLATION;
    default: return STG_E_ACCESSDENIED;
  }
}

// Access value 3 is no mode. The sharing mask 0x70 also lets through 0x50, 0x60 and 0x70, which
// name no sharing mode and are refused here.
HRESULT CheckRootMode(uint32_t mode) {
  uint32_t share = mode & kShareMask;
  if ((mode & kAccessMask) == 3 || (share != 0 && share != STGM_SHARE_DENY_NONE &&
                                    share != STGM_SHARE_DENY_READ &&
                                    share != STGM_SHARE_DENY_WRITE && share != STGM_SHARE_EXCLUSIVE)) {
    return STG_E_INVALIDFLAG;
  }
  return S_OK;
}

// Starts from the beginning wherever the handle stood, and treats a short read as a fault. An
// empty file succeeds with no bytes and is left for the parser to judge.
HRESULT ReadWholeFile(dos::Handle handle, std::vector<uint8_t>& bytes) {
  uint32_t size = 0, position = 0, read = 0;
  if (dos::FileSize(handle, size) != 0 || dos::Seek(handle, 0, dos::kSeekSet, position) != 0) {
    return STG_E_READFAULT;
  }
  bytes.resize(size);
  if (size > 0 && (dos::ReadAll(handle, bytes.data(), size, read) != 0 || read != size)) {
    return STG_E_READFAULT;
  }
  return S_OK;
}

// Gives the path without its last separator: "C:\TMP\A.VCP" gives "C:\TMP" and "C:\A.VCP" gives
// "C:", so callers add the separator again before a name.
std::string DirectoryOf(const std::string& path, char separator) {
  size_t slash = path.rfind(separator);
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Three fixed characters and five random ones fill the eight of a DOS name, since ReplaceFile also
// opens the file through its DOS path. A name may already exist, so MakeWholeFile tries again on a
// clash.
std::string FreshName() {
  static std::mt19937 random{std::random_device{}()};
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string name = "~VC";
  for (int i = 0; i < 5; ++i) name += kDigits[random() % 36];
  return name + ".TMP";
}

// Goes on after partial writes and interrupted calls. The fsync puts the bytes on disk before the
// file is given its name, and its failure counts like a failed write.
bool WriteAllTo(int fd, const std::vector<uint8_t>& bytes, int& error) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    error = errno;
    return false;
  }
  return true;
}

// Makes a whole file of bytes in host_dir under a fresh "~VC" name that did
// not exist before; the name appears only once every byte is on disk where
// the file system can make an unnamed file.
HRESULT MakeWholeFile(const std::string& host_dir, const std::vector<uint8_t>& bytes,
                      mode_t permissions, std::string& name) {
  int error = 0;
  int fd = ::open(host_dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, permissions);
  if (fd >= 0) {
    // The fchmod that follows sets the exact permissions, because open lets the process umask take
    // bits away.
    bool ok = WriteAllTo(fd, bytes, error);
    ::fchmod(fd, permissions);
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    for (int attempt = 0; ok && attempt < 100; ++attempt) {
      name = FreshName();
      std::string target = host_dir + "/" + name;
      // Gives the unnamed file its name through its entry in /proc. linkat does not replace an
      // existing name, so a clash shows as EEXIST and another name is tried; other errors end the
      // loop.
      if (::linkat(AT_FDCWD, proc, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        ::close(fd);
        return S_OK;
      }
      if (errno != EEXIST) {
        error = errno;
        break;
      }
    }
    ::close(fd);
    return error == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
  }
  // No unnamed files here: a named one, removed again if it cannot be made whole.
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = FreshName();
    std::string target = host_dir + "/" + name;
    // O_EXCL makes the check for an existing name and the creation one step, so no other file can
    // be overwritten.
    fd = ::open(target.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, permissions);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return STG_E_WRITEFAULT;
    }
    bool ok = WriteAllTo(fd, bytes, error);
    ::close(fd);
    if (ok) return S_OK;
    ::unlink(target.c_str());
    return error == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
  }
  return STG_E_WRITEFAULT;
}

std::shared_ptr<ElementNode> NewRootNode() {
  auto root = std::make_shared<ElementNode>();
  root->name = "Root Entry";
  root->is_storage = true;
  return root;
}

// Writes the tree as the file at `file`: a whole new file under a fresh
// name, opened with the storage's own mode, renamed over the old one; the
// old open is closed last.
HRESULT ReplaceFile(Storage::FileOpen& file, const ElementNode& tree) {
  std::vector<uint8_t> bytes;
  HRESULT hr = WriteCompoundFile(tree, bytes);
  if (FAILED(hr)) return hr;
  mode_t permissions = 0644;
  if (file.handle != 0) {
    struct stat info{};
    // The new file takes over the old one's permission bits; the mask drops the file type, which
    // st_mode also holds. Without an old file 0644 stands.
    if (::fstat(dos::HostDescriptor(file.handle), &info) == 0) permissions = info.st_mode & 07777;
  }
  std::string host_dir = DirectoryOf(file.host_path, '/');
  std::string dos_dir = DirectoryOf(file.dos_path, '\\');
  std::string name;
  hr = MakeWholeFile(host_dir, bytes, permissions, name);
  if (FAILED(hr)) return hr;
  std::string temp_host = host_dir + "/" + name;
  dos::Handle fresh = 0;
  // Opened before the rename, so a refusal leaves the old file in place and only the temporary one
  // has to go.
  uint16_t error = dos::Open(dos_dir + "\\" + name, file.dos_mode, fresh);
  if (error != 0) {
    ::unlink(temp_host.c_str());
    return FromDosError(error, dos_dir + "\\" + name, true);
  }
  // rename swaps the name in one step: others opening the path find either the whole old file or
  // the whole new one. The fresh handle stays with the new file under its final name.
  if (::rename(temp_host.c_str(), file.host_path.c_str()) != 0) {
    dos::Close(fresh);
    ::unlink(temp_host.c_str());
    return STG_E_WRITEFAULT;
  }
  if (file.handle != 0) dos::Close(file.handle);
  file.handle = fresh;
  return S_OK;
}

}  // namespace

// ----------------------------------------------------------------- Stream

Stream::Stream(std::shared_ptr<Storage> parent, std::shared_ptr<ElementNode> node, uint32_t mode)
    : parent_(std::move(parent)), node_(std::move(node)), mode_(mode) {
  // Listed in the parent by node, so that opening, replacing, renaming or destroying the element
  // is refused until this stream is gone.
  parent_->Opened(node_.get());
}

Stream::~Stream() { parent_->Closed(node_.get()); }

// Reading at or past the end is no error: it gives S_OK and fewer bytes. With 10 bytes, position 8
// and a count of 5, it copies 2 and moves to 10. Callers must look at read to notice the end.
HRESULT Stream::Read(void* buffer, uint32_t count, uint32_t* read) {
  uint64_t available = position_ < node_->data.size() ? node_->data.size() - position_ : 0;
  auto n = static_cast<uint32_t>(std::min<uint64_t>(count, available));
  if (n > 0) std::memcpy(buffer, node_->data.data() + position_, n);
  position_ += n;
  if (read != nullptr) *read = n;
  return S_OK;
}

// Works on the shared node at once; the parent is only marked dirty. Zero bytes change nothing,
// not even the size.
HRESULT Stream::Write(const void* buffer, uint32_t count, uint32_t* written) {
  if (written != nullptr) *written = 0;
  if ((mode_ & kAccessMask) == STGM_READ) return STG_E_ACCESSDENIED;
  if (count == 0) return S_OK;
  // Writing past the end fills the gap with zeros: with 4 bytes and position 10, writing 2 makes
  // the size 12 and bytes 4 to 9 zero.
  if (position_ + count > node_->data.size()) node_->data.resize(position_ + count);
  std::memcpy(node_->data.data() + position_, buffer, count);
  position_ += count;
  if (written != nullptr) *written = count;
  parent_->Touch();
  return S_OK;
}

// A position past the end is allowed and does not grow the stream until something is written
// there. A target before the start is refused and leaves the position as it was.
HRESULT Stream::Seek(int64_t offset, StreamSeek origin, uint64_t* position) {
  int64_t from = origin == STREAM_SEEK_SET ? 0
                 : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(position_)
                                              : static_cast<int64_t>(node_->data.size());
  if (origin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
  if (from + offset < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(from + offset);
  if (position != nullptr) *position = position_;
  return S_OK;
}

// Growing adds zero bytes and shrinking drops the tail. The position is not moved, so it may now
// lie past the end.
HRESULT Stream::SetSize(uint64_t size) {
  if ((mode_ & kAccessMask) == STGM_READ) return STG_E_ACCESSDENIED;
  node_->data.resize(size);
  parent_->Touch();
  return S_OK;
}

uint64_t Stream::Size() const { return node_->data.size(); }

HRESULT Stream::Stat(STATSTG& stat) const {
  stat = STATSTG{node_->name, STGTY_STREAM, node_->data.size(), mode_, CLSID{}};
  return S_OK;
}

// The count is cut to what is left in this stream. The bytes go in at the destination's own
// position, and this position moves on only if the write succeeded.
HRESULT Stream::CopyTo(Stream& destination, uint64_t count, uint64_t* copied) {
  uint64_t available = position_ < node_->data.size() ? node_->data.size() - position_ : 0;
  uint64_t n = std::min(count, available);
  uint32_t written = 0;
  HRESULT hr = destination.Write(node_->data.data() + position_, static_cast<uint32_t>(n), &written);
  if (SUCCEEDED(hr)) position_ += n;
  if (copied != nullptr) *copied = SUCCEEDED(hr) ? n : 0;
  return hr;
}

// ----------------------------------------------------------------- Storage

Storage::Storage(std::shared_ptr<Storage> parent, std::shared_ptr<ElementNode> base, uint32_t mode)
    : parent_(std::move(parent)), base_(std::move(base)), mode_(mode) {
  // A transacted storage changes its own clone; a direct one shares the nodes, so its changes show
  // in the parent's tree at once. What the parent lists as open is the base node, since that is
  // the one in its tree.
  tree_ = (mode_ & STGM_TRANSACTED) ? base_->Clone() : base_;
  if (parent_) parent_->Opened(base_.get());
}

Storage::~Storage() {
  // Only a direct root saves here. Uncommitted changes of a transacted one are dropped with its
  // clone. Children hold their parent, so this runs after the last of them is gone, but nobody
  // receives a write error; callers who need the result must call Commit.
  if (!parent_ && !(mode_ & STGM_TRANSACTED) && dirty_ && file_) WriteFile();
  if (parent_) parent_->Closed(base_.get());
}

// Finding nothing is normal after Revert has emptied the list.
void Storage::Closed(const ElementNode* node) {
  for (auto it = open_.begin(); it != open_.end(); ++it) {
    if (*it == node) {
      open_.erase(it);
      return;
    }
  }
}

bool Storage::IsOpen(const ElementNode* node) const {
  for (const ElementNode* open : open_) {
    if (open == node) return true;
  }
  return false;
}

// Elements are opened exclusively or not at all, and cannot be opened for writing under a storage
// that is not writable itself.
HRESULT Storage::CheckChildMode(uint32_t mode) const {
  if ((mode & kShareMask) != STGM_SHARE_EXCLUSIVE || (mode & kAccessMask) == 3) return STG_E_INVALIDFLAG;
  if ((mode & kAccessMask) != STGM_READ && !CanWrite()) return STG_E_ACCESSDENIED;
  return S_OK;
}

// Shared start of CreateStream and CreateStorage. An existing element gives way only with
// STGM_CREATE and only if it is not open, whichever kind it is, and its content goes with it. It
// is removed before the new node is added, so a name stays unique among the children.
HRESULT Storage::NewElement(std::string_view name, uint32_t mode, bool is_storage,
                            std::shared_ptr<ElementNode>& node) {
  if (!IsValidElementName(name)) return STG_E_INVALIDNAME;
  if (HRESULT hr = CheckChildMode(mode); FAILED(hr)) return hr;
  if ((mode & kAccessMask) == STGM_READ) return STG_E_INVALIDFLAG;
  if (auto existing = tree_->Find(name)) {
    if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    if (IsOpen(existing.get())) return STG_E_ACCESSDENIED;
    tree_->Remove(name);
  }
  node = std::make_shared<ElementNode>();
  node->name = std::string(name);
  node->is_storage = is_storage;
  tree_->children.push_back(node);
  Touch();
  return S_OK;
}

// Stops at the first transacted storage, itself included: what lies above has not changed until
// that one commits, and Commit then calls Touch on the parent.
void Storage::Touch() {
  for (Storage* s = this; s != nullptr; s = s->parent_.get()) {
    s->dirty_ = true;
    if (s->mode_ & STGM_TRANSACTED) break;
  }
}

HRESULT Storage::CreateStream(std::string_view name, uint32_t mode, std::shared_ptr<Stream>& stream) {
  std::shared_ptr<ElementNode> node;
  if (HRESULT hr = NewElement(name, mode, false, node); FAILED(hr)) return hr;
  stream.reset(new Stream(shared_from_this(), node, mode));
  return S_OK;
}

HRESULT Storage::OpenStream(std::string_view name, uint32_t mode, std::shared_ptr<Stream>& stream) {
  if (HRESULT hr = CheckChildMode(mode); FAILED(hr)) return hr;
  auto node = tree_->Find(name);
  // A storage of this name counts as not found, just as OpenStorage ignores a stream.
  if (!node || node->is_storage) return STG_E_FILENOTFOUND;
  if (IsOpen(node.get())) return STG_E_ACCESSDENIED;
  stream.reset(new Stream(shared_from_this(), node, mode));
  return S_OK;
}

HRESULT Storage::CreateStorage(std::string_view name, uint32_t mode, std::shared_ptr<Storage>& storage) {
  std::shared_ptr<ElementNode> node;
  if (HRESULT hr = NewElement(name, mode, true, node); FAILED(hr)) return hr;
  storage.reset(new Storage(shared_from_this(), node, mode));
  return S_OK;
}

HRESULT Storage::OpenStorage(std::string_view name, uint32_t mode, std::shared_ptr<Storage>& storage) {
  if (HRESULT hr = CheckChildMode(mode); FAILED(hr)) return hr;
  auto node = tree_->Find(name);
  if (!node || !node->is_storage) return STG_E_FILENOTFOUND;
  if (IsOpen(node.get())) return STG_E_ACCESSDENIED;
  storage.reset(new Storage(shared_from_this(), node, mode));
  return S_OK;
}

HRESULT Storage::DestroyElement(std::string_view name) {
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  auto node = tree_->Find(name);
  if (!node) return STG_E_FILENOTFOUND;
  if (IsOpen(node.get())) return STG_E_ACCESSDENIED;
  tree_->Remove(name);
  Touch();
  return S_OK;
}

// The new name must be free, and an open element cannot be renamed.
HRESULT Storage::RenameElement(std::string_view from, std::string_view to) {
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  if (!IsValidElementName(to)) return STG_E_INVALIDNAME;
  auto node = tree_->Find(from);
  if (!node) return STG_E_FILENOTFOUND;
  if (tree_->Find(to)) return STG_E_FILEALREADYEXISTS;
  if (IsOpen(node.get())) return STG_E_ACCESSDENIED;
  node->name = std::string(to);
  Touch();
  return S_OK;
}

// Lists the direct children only, not what lies inside nested storages.
HRESULT Storage::EnumElements(std::vector<STATSTG>& elements) const {
  elements.clear();
  for (const auto& child : tree_->children) {
    elements.push_back(STATSTG{child->name, child->is_storage ? STGTY_STORAGE : STGTY_STREAM,
                               child->data.size(), 0, child->clsid});
  }
  return S_OK;
}

// Merges into the destination: elements of the same name are replaced, others there stay, and the
// class is taken over. Children are cloned with all they contain, so later changes on one side do
// not reach the other.
HRESULT Storage::CopyTo(Storage& destination) const {
  if (!destination.CanWrite()) return STG_E_ACCESSDENIED;
  for (const auto& child : tree_->children) {
    auto existing = destination.tree_->Find(child->name);
    if (existing && destination.IsOpen(existing.get())) return STG_E_ACCESSDENIED;
    destination.tree_->Remove(child->name);
    destination.tree_->children.push_back(child->Clone());
  }
  destination.tree_->clsid = tree_->clsid;
  destination.Touch();
  return S_OK;
}

HRESULT Storage::SetClass(const CLSID& clsid) {
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  tree_->clsid = clsid;
  Touch();
  return S_OK;
}

// A root with a file goes by its full DOS path; nested storages and those in memory go by their
// node's name.
HRESULT Storage::Stat(STATSTG& stat) const {
  stat = STATSTG{parent_ ? tree_->name : (file_ ? file_->dos_path : tree_->name), STGTY_STORAGE, 0,
                 mode_, tree_->clsid};
  return S_OK;
}

// Writes the base tree, so a transacted storage must bring its base up to date first. After a
// failure dirty_ stays set.
HRESULT Storage::WriteFile() {
  HRESULT hr = ReplaceFile(*file_, *base_);
  if (SUCCEEDED(hr)) dirty_ = false;
  return hr;
}

// What a commit reaches depends on the storage: a nested transacted one passes its changes to the
// parent's tree but not to disk, a nested direct one has nothing left to do, and a root with a
// file writes it whole.
HRESULT Storage::Commit(uint32_t flags) {
  if (!CanWrite()) return STG_E_ACCESSDENIED;
  if (parent_) {
    if (mode_ & STGM_TRANSACTED) {
      // Copies the clone's content into the existing base node instead of replacing that node,
      // because the parent's tree and its open list both refer to it.
      auto copy = tree_->Clone();
      base_->children = std::move(copy->children);
      base_->clsid = copy->clsid;
      parent_->Touch();
    }
    return S_OK;
  }
  if (!file_) {
    // A storage in memory: the commit is its new base.
    if (mode_ & STGM_TRANSACTED) base_ = tree_->Clone();
    return S_OK;
  }
  // Each save renames a new file over the path, so a different inode under the same name shows
  // that someone else has saved. A path that can no longer be examined counts as not current too.
  if (flags & STGC_ONLYIFCURRENT) {
    // Another open has replaced the file since this one read it.
    struct stat by_name{}, ours{};
    if (::stat(file_->host_path.c_str(), &by_name) != 0 ||
        ::fstat(dos::HostDescriptor(file_->handle), &ours) != 0 || by_name.st_ino != ours.st_ino ||
        by_name.st_dev != ours.st_dev) {
      return STG_E_NOTCURRENT;
    }
  }
  if (mode_ & STGM_TRANSACTED) base_ = tree_->Clone();
  return WriteFile();
}

// A direct storage has nothing to go back to, so this succeeds without doing anything. For a
// transacted one the tree becomes a new clone of the base, that is, the state last committed.
HRESULT Storage::Revert() {
  if (!(mode_ & STGM_TRANSACTED)) return S_OK;
  if (!open_.empty()) {
    // Open elements keep working on the dropped copy; they see no more of this storage.
    open_.clear();
  }
  tree_ = base_->Clone();
  dirty_ = false;
  return S_OK;
}

// ----------------------------------------------------------------- files

HRESULT StgOpenStorage(std::string_view dos_path, uint32_t mode, std::shared_ptr<Storage>& storage) {
  if (HRESULT hr = CheckRootMode(mode); FAILED(hr)) return hr;
  dos::ResolvedPath resolved;
  if (uint16_t error = dos::ResolvePath(dos_path, resolved); error != 0) {
    return FromDosError(error, dos_path, false);
  }
  if (resolved.device) return STG_E_FILENOTFOUND;
  auto file = std::make_unique<Storage::FileOpen>();
  file->dos_path = resolved.dos;
  file->host_path = resolved.host;
  file->dos_mode = DosModeOf(mode);
  bool wants_write = (mode & kAccessMask) != STGM_READ;
  if (uint16_t error = dos::Open(resolved.dos, file->dos_mode, file->handle); error != 0) {
    // Zeroed so that the destructor of FileOpen does not close a handle that was never opened. On
    // the later failures the destructor does close it.
    file->handle = 0;
    return FromDosError(error, resolved.dos, wants_write);
  }
  std::vector<uint8_t> bytes;
  if (HRESULT hr = ReadWholeFile(file->handle, bytes); FAILED(hr)) return hr;
  std::shared_ptr<ElementNode> root;
  if (HRESULT hr = ParseCompoundFile(bytes, root); FAILED(hr)) return hr;
  // No parent marks a root. The file is attached only after parsing succeeded and keeps its handle
  // for sharing and for later saves.
  storage.reset(new Storage(nullptr, root, mode));
  storage->file_ = std::move(file);
  return S_OK;
}

// An empty compound file is written at once, so the file exists before anything is stored. Read
// access is refused, and without STGM_CREATE so is an existing file.
HRESULT StgCreateDocfile(std::string_view dos_path, uint32_t mode, std::shared_ptr<Storage>& storage) {
  if (HRESULT hr = CheckRootMode(mode); FAILED(hr)) return hr;
  if ((mode & kAccessMask) == STGM_READ) return STG_E_INVALIDFLAG;
  dos::ResolvedPath resolved;
  if (uint16_t error = dos::ResolvePath(dos_path, resolved); error != 0) {
    return FromDosError(error, dos_path, true);
  }
  if (resolved.device) return STG_E_ACCESSDENIED;
  auto file = std::make_unique<Storage::FileOpen>();
  file->dos_path = resolved.dos;
  file->host_path = resolved.host;
  file->dos_mode = DosModeOf(mode);
  if (dos::Exists(resolved.dos)) {
    if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    // The old file must be ours to replace under the new open's sharing.
    if (uint16_t error = dos::Open(resolved.dos, file->dos_mode, file->handle); error != 0) {
      file->handle = 0;
      return FromDosError(error, resolved.dos, true);
    }
  }
  auto root = NewRootNode();
  // Closes the handle on the old file, if there was one, and leaves the new one open in its place.
  if (HRESULT hr = ReplaceFile(*file, *root); FAILED(hr)) return hr;
  storage.reset(new Storage(nullptr, root, mode));
  storage->file_ = std::move(file);
  return S_OK;
}

// Direct, writable and without a file, so nothing is saved when it goes; its content lasts as long
// as the storage or an element opened from it.
HRESULT StgCreateStorageInMemory(std::shared_ptr<Storage>& storage) {
  storage.reset(new Storage(nullptr, NewRootNode(), STGM_READWRITE | STGM_SHARE_EXCLUSIVE));
  return S_OK;
}

// The bytes are only parsed: changes stay in the tree and are not written back to them. ToBytes
// gives the changed content.
HRESULT StgOpenStorageOnBytes(const std::vector<uint8_t>& bytes, uint32_t mode,
                              std::shared_ptr<Storage>& storage) {
  if (HRESULT hr = CheckRootMode(mode); FAILED(hr)) return hr;
  std::shared_ptr<ElementNode> root;
  if (HRESULT hr = ParseCompoundFile(bytes, root); FAILED(hr)) return hr;
  storage.reset(new Storage(nullptr, root, mode));
  return S_OK;
}

// Takes the working tree, so changes not yet committed are included. The clone is renamed because
// a nested storage becomes the root of the new file, and its own node must keep its name.
HRESULT Storage::ToBytes(std::vector<uint8_t>& bytes) const {
  auto root = tree_->Clone();
  root->name = "Root Entry";
  return WriteCompoundFile(*root, bytes);
}

// Looks only at the first eight bytes, so S_OK does not promise that the file will parse. A
// shorter file gives S_FALSE, which SUCCEEDED also accepts, so callers must compare with S_OK.
HRESULT StgIsStorageFile(std::string_view dos_path) {
  dos::Handle handle = 0;
  if (uint16_t error = dos::Open(dos_path, dos::kRead | dos::kDenyNone, handle); error != 0) {
    return FromDosError(error, dos_path, false);
  }
  uint8_t signature[8] = {};
  uint16_t read = 0;
  dos::Read(handle, signature, 8, read);
  dos::Close(handle);
  static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  return read == 8 && std::memcmp(signature, kSignature, 8) == 0 ? S_OK : S_FALSE;
}

}  // namespace ole
