// The record manager engine behind RecordManagerCall.
//
// Each open gets a slot in a process-wide table; the caller's position block
// names the slot (a tag, the slot number and the slot's generation, so a
// block kept after its close answers 3). The slot holds the position: the key
// the last get used, the current record's id, its ordered key and its bytes.
// Get next and get previous go on from (ordered key, id), so they work after
// the current record was deleted, here or by another program. Update and
// delete act on the current record only while it still holds the bytes this
// block read (else 80): another program's change is never overwritten unseen.
//
// The single-record lock: a get with +100 (wait) or +200 (no wait) finds the
// record, locks it, and finds it again; when the second find gives another
// record (the first was changed or deleted meanwhile), it lets go and starts
// over, so the record returned is the one locked, read after the lock. The
// lock is held until an update or delete of it succeeds, an unlock, a close,
// or any other operation on the same position block. An update or delete of a
// record this block has not locked takes the lock for the write alone and
// answers 84 when someone else holds it.

#include "server/records/record_manager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <random>
#include <string_view>

#include <sodium.h>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/drives.h"
#include "server/records/create_spec.h"
#include "server/records/key_codec.h"
#include "server/records/record_store.h"

namespace records {
namespace {

constexpr uint8_t kTag[4] = {'V', 'R', 'M', 1};

struct OpenFile {
  std::unique_ptr<RecordFile> file;
  uint32_t generation = 0;
  bool read_only = false;
  bool owner_given = false;      // opened with the owner name of an owned file
  int key = -1;                  // key of the current position; -1 before the first get
  int64_t id = 0;                // current record
  std::string ordered;           // its ordered key (for `key`)
  std::vector<uint8_t> data;     // its bytes as this block last read or wrote them
  bool has_record = false;       // false before a get and after a delete
  int64_t locked = 0;            // record held with a single-record lock, 0 none
  uint64_t open_id = 0;          // unique in this program
  uint64_t own_writes = 0;       // writes committed through this block
  bool keep_writes = false;      // since the first GetFileChanges
  std::deque<RecordWrite> writes;  // the last kKeptWrites of them
  StoredRecord spare;            // buffers a get reads into
};

// A committed write, kept for OwnWritesSince once asked for.
void Wrote(OpenFile& f, std::vector<uint8_t> before, std::vector<uint8_t> after) {
  ++f.own_writes;
  if (!f.keep_writes) return;
  f.writes.push_back(RecordWrite{std::move(before), std::move(after)});
  if (f.writes.size() > kKeptWrites) f.writes.pop_front();
}

struct Slots {
  std::vector<std::unique_ptr<OpenFile>> open;
  std::vector<uint32_t> generation;
};

Slots& Table() {
  static Slots slots;
  return slots;
}

// What the caller handed in, bounded by the lengths it gave.
struct Buffers {
  uint8_t* data;
  uint16_t& data_length;
  uint8_t* key;
  uint16_t key_length;
};

// RECORDS_ENGINE, read at the first call and by ReloadRecordSettings.
int g_engine_absent = -1;

bool EngineAbsent() {
  if (g_engine_absent < 0) {
    const char* value = std::getenv("RECORDS_ENGINE");
    g_engine_absent = value != nullptr && strcasecmp(value, "absent") == 0;
  }
  return g_engine_absent != 0;
}

OpenFile* Lookup(const PositionBlock& block) {
  if (std::memcmp(block.data(), kTag, sizeof kTag) != 0) return nullptr;
  ConstBytes bytes(block);
  uint32_t slot = Le32(bytes, 4);
  Slots& table = Table();
  if (slot >= table.open.size() || !table.open[slot]) return nullptr;
  if (table.open[slot]->generation != Le32(bytes, 8)) return nullptr;
  return table.open[slot].get();
}

void Release(OpenFile& f) {
  if (f.locked != 0) f.file->UnlockRecord(f.locked);
  f.locked = 0;
}

void CloseSlot(PositionBlock& block) {
  OpenFile* f = Lookup(block);
  if (f == nullptr) return;
  Release(*f);
  Slots& table = Table();
  uint32_t slot = Le32(ConstBytes(block), 4);
  table.open[slot].reset();
  ++table.generation[slot];
  block.fill(0);
}

// Text up to the first zero, within the bytes given.
std::string ZeroTerminated(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr) return "";
  const uint8_t* end = std::find(bytes, bytes + size, 0);
  return std::string(reinterpret_cast<const char*>(bytes), end - bytes);
}

uint16_t HostPath(const Buffers& b, std::string& host) {
  std::string path = ZeroTerminated(b.key, b.key_length);
  if (path.empty()) return kInvalidFileName;
  dos::ResolvedPath resolved;
  uint16_t error = dos::ResolvePath(path, resolved);
  if (error == dos::kPathNotFound) return kFileNotFound;
  if (error != dos::kOk || resolved.device) return kInvalidFileName;
  host = resolved.host;
  return kSuccess;
}

// The owner name is kept as libsodium's Argon2id string (crypto_pwhash_str:
// its own salt and costs inside) in the hash, with no separate salt. Files
// written before keep a SHA-256 of salt + name; they still open, and are
// given the new form when they are next opened for writing.
constexpr char kArgonPrefix[] = "$argon2id$";
// Costs of a new hash: two passes over 8 MiB, a few milliseconds, since
// every program opens the owned files often.
constexpr unsigned long long kOwnerOpsLimit = 2;
constexpr size_t kOwnerMemLimit = size_t{8} << 20;

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool IsArgonHash(const std::vector<uint8_t>& hash) {
  const size_t n = sizeof kArgonPrefix - 1;
  return hash.size() > n && std::memcmp(hash.data(), kArgonPrefix, n) == 0;
}

std::vector<uint8_t> NewOwnerHash(const std::string& name) {
  char text[crypto_pwhash_STRBYTES] = {};
  if (!SodiumReady() || crypto_pwhash_str(text, name.data(), name.size(), kOwnerOpsLimit, kOwnerMemLimit) != 0)
    return {};
  return std::vector<uint8_t>(text, text + std::strlen(text));
}

// Whether the name opens the file; old_form tells that the file keeps the
// older hash.
bool OwnerMatches(const OwnerHash& owner, const std::string& name, bool& old_form) {
  old_form = false;
  if (name.empty() || !SodiumReady()) return false;
  if (IsArgonHash(owner.hash)) {
    // A program opens the same files again and again: a pair verified once
    // is not worked out again.
    static std::vector<std::pair<std::vector<uint8_t>, std::string>> verified;
    for (const auto& [hash, known] : verified)
      if (hash == owner.hash && known == name) return true;
    const std::string text(owner.hash.begin(), owner.hash.end());
    if (crypto_pwhash_str_verify(text.c_str(), name.data(), name.size()) != 0) return false;
    if (verified.size() >= 16) verified.erase(verified.begin());
    verified.emplace_back(owner.hash, name);
    return true;
  }
  old_form = true;
  crypto_hash_sha256_state state;
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_init(&state);
  crypto_hash_sha256_update(&state, owner.salt.data(), owner.salt.size());
  crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(name.data()), name.size());
  crypto_hash_sha256_final(&state, digest);
  return owner.hash.size() == sizeof digest && sodium_memcmp(owner.hash.data(), digest, sizeof digest) == 0;
}

std::vector<std::string> AllKeys(const FileSpec& file_spec, ConstBytes record) {
  std::vector<std::string> keys;
  for (size_t k = 0; k < file_spec.keys.size(); ++k) keys.push_back(OrderedRecordKey(file_spec, k, record));
  return keys;
}

void Place(OpenFile& f, int key, int64_t id, std::string ordered, std::vector<uint8_t> data) {
  f.key = key;
  f.id = id;
  f.ordered = std::move(ordered);
  f.data = std::move(data);
  f.has_record = true;
}

uint16_t Open(PositionBlock& block, Buffers& b, int16_t mode) {
  CloseSlot(block);  // a block opened again lets go of its earlier file
  if (mode > 0 || mode < kOpenExclusive) return kInvalidOperation;
  std::string host;
  if (uint16_t status = HostPath(b, host)) return status;
  bool read_only = mode == kOpenReadOnly;
  std::unique_ptr<RecordFile> file;
  if (uint16_t status = SqliteRecordStore().Open(host, read_only, mode == kOpenExclusive, file)) return status;

  bool owner_given = false;
  const OwnerHash& owner = file->owner();
  if (owner.set) {
    std::string given = ZeroTerminated(b.data, b.data_length);
    bool old_form = false;
    owner_given = OwnerMatches(owner, given, old_form);
    if (!owner_given) {
      if (owner.mode != kOwnerReadOnlyWithout) return kInvalidOwner;
      read_only = true;
    } else if (old_form && !read_only) {
      // The older hash is replaced while the file is open for writing;
      // should that fail, the file keeps it and still opens.
      OwnerHash renewed;
      renewed.set = true;
      renewed.mode = owner.mode;
      renewed.hash = NewOwnerHash(given);
      if (!renewed.hash.empty()) file->SetOwner(renewed);
    }
  }

  Slots& table = Table();
  size_t slot = 0;
  while (slot < table.open.size() && table.open[slot]) ++slot;
  if (slot == table.open.size()) {
    table.open.emplace_back();
    table.generation.push_back(1);
  }
  static uint64_t opens = 0;
  auto f = std::make_unique<OpenFile>();
  f->open_id = ++opens;
  f->file = std::move(file);
  f->generation = table.generation[slot];
  f->read_only = read_only;
  f->owner_given = owner_given;
  table.open[slot] = std::move(f);

  block.fill(0);
  std::memcpy(block.data(), kTag, sizeof kTag);
  PutLe32(Bytes(block), 4, static_cast<uint32_t>(slot));
  PutLe32(Bytes(block), 8, table.generation[slot]);
  return kSuccess;
}

uint16_t Create(Buffers& b, int16_t mode) {
  std::string host;
  if (uint16_t status = HostPath(b, host)) return status;
  if (b.data == nullptr) return kDataBufferTooShort;
  FileSpec file_spec;
  if (uint16_t status = DecodeCreateSpec(ConstBytes(b.data, b.data_length), file_spec)) return status;
  return SqliteRecordStore().Create(host, file_spec, mode == -1);
}

uint16_t Version(Buffers& b) {
  if (b.data == nullptr || b.data_length < 5) return kDataBufferTooShort;
  Bytes out(b.data, 5);
  PutLe16(out, 0, kEngineVersion);
  PutLe16(out, 2, kEngineRevision);
  out[4] = 'N';
  b.data_length = 5;
  return kSuccess;
}

// Copies a found record and its key to the caller.
void Deliver(const OpenFile& f, Buffers& b, int key) {
  const FileSpec& file_spec = f.file->file_spec();
  std::memcpy(b.data, f.data.data(), file_spec.record_length);
  b.data_length = file_spec.record_length;
  if (b.key != nullptr) {
    // The key's segments one after another, as ExtractKey lays them out.
    size_t at = 0;
    for (const KeySegment& segment : file_spec.keys[static_cast<size_t>(key)].segments) {
      if (at >= b.key_length) break;
      const size_t n = std::min<size_t>(segment.length, b.key_length - at);
      std::memcpy(b.key + at, f.data.data() + segment.position - 1, n);
      at += n;
    }
  }
}

uint16_t Get(OpenFile& f, uint16_t base, uint16_t bias, Buffers& b, int16_t key) {
  const FileSpec& file_spec = f.file->file_spec();
  if (key < 0 || static_cast<size_t>(key) >= file_spec.keys.size()) return kInvalidKeyNumber;
  if (b.data == nullptr || b.data_length < file_spec.record_length) return kDataBufferTooShort;

  Seek how = Seek::kFirst;
  std::string sought;
  // The key sought from: the caller's, or the current record's (which stays
  // in place until the record found takes its place below).
  std::string_view ordered;
  int64_t id = 0;
  switch (base) {
    case kOpGetFirst: how = Seek::kFirst; break;
    case kOpGetLast: how = Seek::kLast; break;
    case kOpGetNext:
    case kOpGetPrevious:
      if (f.key < 0) return kInvalidPositioning;
      if (f.key != key) return kDifferentKeyNumber;
      how = base == kOpGetNext ? Seek::kNext : Seek::kPrevious;
      ordered = f.ordered;
      id = f.id;
      break;
    default: {
      size_t length = file_spec.keys[key].length();
      if (b.key == nullptr || b.key_length < length) return kKeyBufferTooShort;
      sought = OrderedKey(file_spec, key, ConstBytes(b.key, length));
      ordered = sought;
      how = base == kOpGetEqual             ? Seek::kEqual
            : base == kOpGetGreater         ? Seek::kGreater
            : base == kOpGetGreaterOrEqual  ? Seek::kGreaterOrEqual
            : base == kOpGetLess            ? Seek::kLess
                                            : Seek::kLessOrEqual;
    }
  }

  // Found into the block's spare record, whose buffers the current record's
  // trade places with below, so that a walk reuses them call after call.
  StoredRecord& found = f.spare;
  // Without a lock the record found is taken from the read-ahead as it
  // stands; with one it is found again after the lock, so it stays there.
  if (uint16_t status = f.file->Find(key, how, ordered, id, found, bias == 0)) return status;
  if (bias != 0) {
    for (;;) {
      if (uint16_t status = f.file->LockRecord(found.id, bias == kWaitLock)) return status;
      StoredRecord again;
      uint16_t status = f.file->Find(key, how, ordered, id, again);
      if (status == kSuccess && again.id == found.id) {
        found = std::move(again);
        f.locked = found.id;
        break;
      }
      f.file->UnlockRecord(found.id);
      if (status != kSuccess) return status;
      found = std::move(again);
    }
  }
  f.key = key;
  f.id = found.id;
  std::swap(f.ordered, found.key);
  std::swap(f.data, found.data);
  f.has_record = true;
  Deliver(f, b, key);
  return kSuccess;
}

uint16_t Insert(OpenFile& f, Buffers& b, int16_t key) {
  const FileSpec& file_spec = f.file->file_spec();
  if (f.read_only) return kAccessDenied;
  if (b.data == nullptr || b.data_length < file_spec.record_length) return kDataBufferTooShort;
  std::vector<uint8_t> record(b.data, b.data + file_spec.record_length);
  std::vector<std::string> keys = AllKeys(file_spec, record);
  int64_t id = 0;
  if (uint16_t status = f.file->Insert(record, keys, id)) return status;
  Wrote(f, {}, record);
  if (key >= 0 && static_cast<size_t>(key) < file_spec.keys.size()) Place(f, key, id, keys[key], std::move(record));
  return kSuccess;
}

// Runs a write on the current record under its lock: the block's own, or
// one taken for this write alone.
template <typename Write>
uint16_t OnCurrent(OpenFile& f, Write write) {
  if (f.read_only) return kAccessDenied;
  if (!f.has_record) return kInvalidPositioning;
  bool own = f.locked == f.id;
  if (!own)
    if (uint16_t status = f.file->LockRecord(f.id, false)) return status;
  uint16_t status = write();
  if (!own || status == kSuccess) f.file->UnlockRecord(f.id);
  if (own && status == kSuccess) f.locked = 0;
  return status;
}

uint16_t Update(OpenFile& f, Buffers& b) {
  const FileSpec& file_spec = f.file->file_spec();
  if (b.data == nullptr || b.data_length < file_spec.record_length) return kDataBufferTooShort;
  std::vector<uint8_t> record(b.data, b.data + file_spec.record_length);
  std::vector<std::string> keys = AllKeys(file_spec, record);
  if (f.has_record)
    for (size_t k = 0; k < file_spec.keys.size(); ++k)
      if (!file_spec.keys[k].modifiable && keys[k] != OrderedRecordKey(file_spec, k, f.data)) return kModifiableKeyValue;
  return OnCurrent(f, [&]() -> uint16_t {
    uint16_t status = f.file->Update(f.id, f.data, record, keys);
    if (status == kSuccess) {
      Wrote(f, f.data, record);
      f.ordered = keys[f.key];
      f.data = std::move(record);
    }
    return status;
  });
}

uint16_t Delete(OpenFile& f) {
  return OnCurrent(f, [&]() -> uint16_t {
    uint16_t status = f.file->Delete(f.id, f.data);
    if (status == kSuccess) {
      f.has_record = false;  // key and id stay: get next goes on from them
      Wrote(f, f.data, {});
    }
    return status;
  });
}

uint16_t Stat(OpenFile& f, Buffers& b) {
  uint32_t records = 0;
  std::vector<uint32_t> values;
  if (uint16_t status = f.file->Count(records, values)) return status;
  std::vector<uint8_t> stat = EncodeStat(f.file->file_spec(), records, values);
  if (b.data == nullptr) return kDataBufferTooShort;
  size_t n = std::min<size_t>(stat.size(), b.data_length);
  std::memcpy(b.data, stat.data(), n);
  b.data_length = static_cast<uint16_t>(n);
  return n == stat.size() ? kSuccess : kDataBufferTooShort;
}

uint16_t SetOwner(OpenFile& f, Buffers& b, int16_t mode) {
  if (f.read_only) return kAccessDenied;
  if (f.file->owner().set) return kOwnerAlreadySet;
  std::string name = ZeroTerminated(b.data, b.data_length);
  if (name.empty() || name != ZeroTerminated(b.key, b.key_length)) return kInvalidOwner;
  if (mode < 0 || mode > 3) return kInvalidOperation;
  OwnerHash owner;
  owner.set = true;
  owner.mode = static_cast<int16_t>(mode & 1);  // modes 2 and 3 ask for encryption too; it is not offered
  owner.hash = NewOwnerHash(name);
  if (owner.hash.empty()) return kIoError;
  uint16_t status = f.file->SetOwner(owner);
  if (status == kSuccess) f.owner_given = true;
  return status;
}

uint16_t ClearOwner(OpenFile& f) {
  if (f.read_only) return kAccessDenied;
  if (!f.file->owner().set) return kSuccess;
  if (!f.owner_given) return kInvalidOwner;
  return f.file->SetOwner(OwnerHash{});
}

}  // namespace

uint16_t RecordManagerCall(uint16_t operation, PositionBlock& position_block, void* data_buffer,
                           uint16_t& data_length, void* key_buffer, int16_t key_number, uint16_t key_length) {
  if (EngineAbsent()) return kNotLoaded;
  uint16_t base = operation % 100;
  uint16_t bias = static_cast<uint16_t>(operation - base);
  bool is_get = base >= kOpGetEqual && base <= kOpGetLast;
  if (bias != 0 && (!is_get || (bias != kWaitLock && bias != kNoWaitLock))) return kInvalidOperation;

  Buffers b{static_cast<uint8_t*>(data_buffer), data_length, static_cast<uint8_t*>(key_buffer),
            key_buffer == nullptr ? uint16_t{0} : key_length};
  switch (base) {
    case kOpOpen: return Open(position_block, b, key_number);
    case kOpCreate: return Create(b, key_number);
    case kOpVersion: return Version(b);
    default: break;
  }

  OpenFile* f = Lookup(position_block);
  if (f == nullptr) return kFileNotOpen;
  if (base != kOpUpdate && base != kOpDelete) Release(*f);
  if (is_get) return Get(*f, base, bias, b, key_number);
  switch (base) {
    case kOpClose: CloseSlot(position_block); return kSuccess;
    case kOpInsert: return Insert(*f, b, key_number);
    case kOpUpdate: return Update(*f, b);
    case kOpDelete: return Delete(*f);
    case kOpStat: return Stat(*f, b);
    case kOpUnlock: return kSuccess;
    case kOpSetOwner: return SetOwner(*f, b, key_number);
    case kOpClearOwner: return ClearOwner(*f);
    default: return kInvalidOperation;
  }
}

uint16_t GetFileChanges(const PositionBlock& position_block, FileChanges& changes) {
  if (EngineAbsent()) return kNotLoaded;
  OpenFile* f = Lookup(position_block);
  if (f == nullptr) return kFileNotOpen;
  int64_t others = 0;
  if (uint16_t status = f->file->OthersChanges(others)) return status;
  f->keep_writes = true;
  changes.open_id = f->open_id;
  changes.others = others;
  changes.own = f->own_writes;
  return kSuccess;
}

uint16_t FileStillAtPath(const PositionBlock& position_block, bool& same) {
  same = true;
  if (EngineAbsent()) return kNotLoaded;
  OpenFile* f = Lookup(position_block);
  if (f == nullptr) return kFileNotOpen;
  same = f->file->StillAtPath();
  return kSuccess;
}

uint16_t LastWrite(const PositionBlock& position_block, int64_t& logged) {
  if (EngineAbsent()) return kNotLoaded;
  OpenFile* f = Lookup(position_block);
  if (f == nullptr) return kFileNotOpen;
  return f->file->LastWrite(logged);
}

bool WritesSince(const PositionBlock& position_block, int64_t since, std::vector<CommittedWrite>& writes,
                 FileChanges& changes, int64_t& logged) {
  writes.clear();
  if (EngineAbsent()) return false;
  OpenFile* f = Lookup(position_block);
  if (f == nullptr || since < 0) return false;
  int64_t others = 0;
  if (f->file->WritesSince(since, writes, others, logged) != kSuccess) return false;
  changes.open_id = f->open_id;
  changes.others = others;
  changes.own = f->own_writes;
  return true;
}

bool OwnWritesSince(const PositionBlock& position_block, uint64_t own, std::vector<RecordWrite>& writes) {
  writes.clear();
  OpenFile* f = Lookup(position_block);
  if (f == nullptr || own > f->own_writes) return false;
  const uint64_t wanted = f->own_writes - own;
  if (wanted > f->writes.size()) return false;
  writes.assign(f->writes.end() - static_cast<std::ptrdiff_t>(wanted), f->writes.end());
  return true;
}

void ForgetDeletedFile(std::string_view path) {
  const std::string host = dos::HostPathOf(path);
  if (host.empty() || ::access(host.c_str(), F_OK) == 0) return;
  ::unlink((host + "-journal").c_str());
}

void ReloadRecordSettings() { g_engine_absent = -1; }

std::string OwnerName() {
  const char* value = std::getenv("RECORDS_OWNER");
  return value != nullptr && *value != 0 ? value : "PLOVEK";
}

}  // namespace records
