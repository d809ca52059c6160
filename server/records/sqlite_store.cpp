// The SQLite backend: one database per record-manager file.
//
// Schema (the same in README.md):
//   PRAGMA application_id = 0x56524D31 ('VRM1'); PRAGMA user_version = 1;
//   page size from the file description (2048); rollback journal (never WAL: the
//   tree may lie on a network file system, where WAL's shared memory fails).
//   CREATE TABLE file_spec(record_length INTEGER, page_size INTEGER,
//       key_count INTEGER, file_flags INTEGER, create_spec BLOB,
//       owner_salt BLOB, owner_hash BLOB, owner_mode INTEGER);   -- one row
//   CREATE TABLE records(id INTEGER PRIMARY KEY, data BLOB,
//       key0 BLOB, key1 BLOB, ...);                               -- one per key
//   CREATE [UNIQUE] INDEX records_key<n> ON records(key<n>);
//   CREATE TABLE writes(seq INTEGER PRIMARY KEY, record INTEGER, before_key BLOB)
//       and its triggers on records (WriteListSchema): the list of writes.
// data holds the exact record bytes; key<n> the ordered form of key n
// (key_codec.h), which SQLite compares with memcmp. A new record's id is
// above every id in the file, so equal keys of a duplicates index come in
// insertion order (the index ends in the id). create_spec is the description as
// the engine read it, with the collating table when a key uses one.
//
// Atomicity between programs: each operation is one statement or one
// BEGIN IMMEDIATE ... COMMIT transaction; a write takes the write lock at
// its start, so two writers never deadlock on lock upgrades. SQLite's busy
// handler retries a lock held elsewhere for RECORDS_BUSY_TIMEOUT; after that
// the operation answers 85. Statements are prepared once per open file and
// reset right after each use, so no read lock outlives its operation (a
// program waiting for a record lock must not block the holder's update).
//
// A new file is built under a dot name in the same folder and linked into
// place, so other programs see either no file or a complete one, and a
// create never replaces a file that appeared meanwhile.
//
// Read-ahead: a walk (get first, next, previous, last, greater, less ...)
// reads a run of neighbouring records in key order in one read transaction
// and answers the following finds from that run while the file is unchanged
// since. Unchanged is decided at every find, exactly: on a local file system
// by the database header's change counter (bytes 24-27, which every commit
// moves on, written before any other page of a commit), read from a mapping
// of the file without a lock; elsewhere (a network file system, whose unlocked reads may
// be stale) by PRAGMA data_version, which runs a read transaction of its
// own. A write through this connection drops the run. No transaction is held
// between finds, so other programs' writes are never blocked, and a change
// committed before a find is seen by it. RECORDS_READ_AHEAD: "off" reads
// every record on its own as before, "locked" always checks with
// PRAGMA data_version.

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sqlite3.h>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/records/record_lock.h"
#include "server/records/record_manager.h"
#include "server/records/record_store.h"

namespace records {
namespace {

constexpr int kApplicationId = 0x56524D31;
constexpr int kSchemaVersion = 1;
constexpr int kDefaultBusyTimeoutMs = 30000;

int BusyTimeoutMs() {
  const char* text = std::getenv("RECORDS_BUSY_TIMEOUT");
  if (text == nullptr || *text == 0) return kDefaultBusyTimeoutMs;
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (*end != 0 || value < 0 || value > 3600000) return kDefaultBusyTimeoutMs;
  return static_cast<int>(value);
}

// How a file's read-ahead run is checked for changes.
enum class ChangeCheck { kNone, kHeader, kDataVersion };

ChangeCheck ReadAheadSetting() {
  const char* text = std::getenv("RECORDS_READ_AHEAD");
  if (text != nullptr && strcasecmp(text, "off") == 0) return ChangeCheck::kNone;
  if (text != nullptr && strcasecmp(text, "locked") == 0) return ChangeCheck::kDataVersion;
  return ChangeCheck::kHeader;
}

// File systems whose reads see every write of this machine at once, without
// a lock: the header check is exact there.
bool LocalFileSystem(int fd) {
  struct statfs info;
  if (fstatfs(fd, &info) != 0) return false;
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // xfs
    case 0x9123683EUL:  // btrfs
    case 0x01021994UL:  // tmpfs
    case 0x858458F6UL:  // ramfs
    case 0x2FC12FC1UL:  // zfs
    case 0xF2F52010UL:  // f2fs
      return true;
    default:
      return false;
  }
}

// The header check reads the counter through a read-only shared mapping of
// the file's first page, which shows every write on this machine as it
// happens, without a system call. A file cut to nothing under the mapping
// raises SIGBUS on that read: the guard turns it into "changed", and the
// engine then finds what SQLite makes of the file. Any other SIGBUS goes to
// the handler that was there before.
thread_local sigjmp_buf* t_header_guard = nullptr;
struct sigaction g_previous_bus;

void OnBusError(int signal, siginfo_t* info, void* context) {
  if (t_header_guard != nullptr) siglongjmp(*t_header_guard, 1);
  // Not a header read: the previous handler, or the default action when the
  // faulting instruction runs again.
  if (g_previous_bus.sa_flags & SA_SIGINFO) {
    if (g_previous_bus.sa_sigaction != nullptr) return g_previous_bus.sa_sigaction(signal, info, context);
  } else if (g_previous_bus.sa_handler != SIG_DFL && g_previous_bus.sa_handler != SIG_IGN) {
    return g_previous_bus.sa_handler(signal);
  }
  sigaction(SIGBUS, &g_previous_bus, nullptr);
}

void GuardHeaderReads() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;  // not blocked after the jump out
    sigemptyset(&action.sa_mask);
    return sigaction(SIGBUS, &action, &g_previous_bus) == 0;
  }();
  (void)installed;
}

// Bytes 24-27 of a mapped header, big-endian; false when the read faulted.
bool MappedCounter(const volatile uint8_t* header, uint32_t& counter) {
  sigjmp_buf guard;
  if (sigsetjmp(guard, 0) != 0) {
    t_header_guard = nullptr;
    return false;
  }
  t_header_guard = &guard;
  std::atomic_signal_fence(std::memory_order_seq_cst);  // the guard is up before the reads
  const uint32_t value = static_cast<uint32_t>(header[24]) << 24 | static_cast<uint32_t>(header[25]) << 16 |
                         static_cast<uint32_t>(header[26]) << 8 | header[27];
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_header_guard = nullptr;
  counter = value;
  return true;
}

// The page cache of each open file, up to 16 MiB (SQLite allocates it as
// pages are read).
constexpr const char* kCacheSizePragma = "PRAGMA cache_size = -16384";

// The list of writes: one row per insert, update and delete of a record,
// numbered in commit order, written by triggers in the transaction of the
// write, so that every writer lists its writes, this engine or any other
// program that writes the file through SQLite. before_key is key 0 of the
// record before (NULL for an insert). Every 256th write, those older than
// the last kLoggedWrites leave the list.
std::string WriteListSchema() {
  return "CREATE TABLE IF NOT EXISTS writes(seq INTEGER PRIMARY KEY, record INTEGER NOT NULL, before_key BLOB);"
         "CREATE TRIGGER IF NOT EXISTS writes_insert AFTER INSERT ON records"
         " BEGIN INSERT INTO writes(record, before_key) VALUES(NEW.id, NULL); END;"
         "CREATE TRIGGER IF NOT EXISTS writes_update AFTER UPDATE ON records"
         " BEGIN INSERT INTO writes(record, before_key) VALUES(NEW.id, OLD.key0); END;"
         "CREATE TRIGGER IF NOT EXISTS writes_delete AFTER DELETE ON records"
         " BEGIN INSERT INTO writes(record, before_key) VALUES(OLD.id, OLD.key0); END;"
         "CREATE TRIGGER IF NOT EXISTS writes_trim AFTER INSERT ON writes WHEN NEW.seq % 256 = 0"
         " BEGIN DELETE FROM writes WHERE seq <= NEW.seq - " + std::to_string(kLoggedWrites) + "; END;";
}

// The first and the largest run a walk reads ahead.
constexpr size_t kFirstRun = 16;
constexpr size_t kLongestRun = 1024;

uint16_t StatusOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
      return kSuccess;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return kFileInUse;
    case SQLITE_FULL:
      return kDiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return kAccessDenied;
    case SQLITE_CONSTRAINT:
      return kDuplicateKey;
    default:
      return kIoError;
  }
}

// Statuses of a failed open or prepare on a file that may not be ours.
uint16_t OpenStatusOf(int rc) {
  uint16_t status = StatusOf(rc);
  if (status == kFileInUse || status == kAccessDenied) return status;
  return kNotRecordManagerFile;
}

// Resets a statement when the operation that stepped it ends.
class Use {
 public:
  explicit Use(sqlite3_stmt* statement) : statement_(statement) {}
  ~Use() { sqlite3_reset(statement_); }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;

 private:
  sqlite3_stmt* statement_;
};

void BindBlob(sqlite3_stmt* statement, int index, const void* bytes, size_t size) {
  sqlite3_bind_blob64(statement, index, size ? bytes : "", size, SQLITE_STATIC);
}

std::string KeyColumn(size_t key) { return "key" + std::to_string(key); }

// Find statements per key.
enum FindKind { kFindFirst, kFindLast, kFindEqual, kFindGreater, kFindGreaterOrEqual, kFindLess,
                kFindLessOrEqual, kFindEqualAfter, kFindEqualBefore, kFindKinds };

// limit: 1 for a single find, ?3 for a run.
std::string FindSql(size_t key, int kind, bool run) {
  std::string k = KeyColumn(key);
  std::string sql = "SELECT id, data, " + k + " FROM records ";
  const std::string limit = run ? " LIMIT ?3" : " LIMIT 1";
  const std::string up = " ORDER BY " + k + ", id" + limit;
  const std::string down = " ORDER BY " + k + " DESC, id DESC" + limit;
  switch (kind) {
    case kFindFirst: return sql + up;
    case kFindLast: return sql + down;
    case kFindEqual: return sql + "WHERE " + k + " = ?1" + up;
    case kFindGreater: return sql + "WHERE " + k + " > ?1" + up;
    case kFindGreaterOrEqual: return sql + "WHERE " + k + " >= ?1" + up;
    case kFindLess: return sql + "WHERE " + k + " < ?1" + down;
    case kFindLessOrEqual: return sql + "WHERE " + k + " <= ?1" + down;
    case kFindEqualAfter: return sql + "WHERE " + k + " = ?1 AND id > ?2 ORDER BY id" + limit;
    default: return sql + "WHERE " + k + " = ?1 AND id < ?2 ORDER BY id DESC" + limit;
  }
}

// A run of records read ahead: neighbours in the order of one key, from one
// read transaction. from_start: no record lies before the first; to_end: none
// after the last.
struct ReadAhead {
  bool valid = false;
  size_t key = 0;
  std::vector<StoredRecord> records;  // ascending by (key, id)
  bool from_start = false;
  bool to_end = false;
  uint32_t counter = 0;       // header change counter when read
  int64_t data_version = 0;   // PRAGMA data_version when read
  size_t last = 0;            // index answered last, where a walk goes on
};

bool Before(const StoredRecord& r, std::string_view key, int64_t id) {
  int c = std::string_view(r.key).compare(key);
  return c < 0 || (c == 0 && r.id < id);
}

class SqliteFile final : public RecordFile {
 public:
  // header_fd: the database file opened for reading its header, or -1.
  SqliteFile(sqlite3* db, FileSpec file_spec, OwnerHash owner, std::unique_ptr<LockFile> lock, int header_fd,
             ChangeCheck check)
      : db_(db), spec_(std::move(file_spec)), owner_(std::move(owner)), lock_(std::move(lock)),
        find_(spec_.keys.size()), run_find_(spec_.keys.size()), header_fd_(header_fd), check_(check) {
    if (check_ == ChangeCheck::kHeader) {
      map_length_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
      void* map = mmap(nullptr, map_length_, PROT_READ, MAP_SHARED, header_fd_, 0);
      if (map == MAP_FAILED) {
        check_ = ChangeCheck::kDataVersion;
      } else {
        header_ = static_cast<const volatile uint8_t*>(map);
        GuardHeaderReads();
      }
    }
  }

  ~SqliteFile() override {
    for (auto* table : {&find_, &run_find_})
      for (auto& per_key : *table)
        for (sqlite3_stmt* s : per_key) sqlite3_finalize(s);
    for (sqlite3_stmt* s : {begin_, commit_, rollback_, insert_, update_, delete_, read_begin_, data_version_,
                            log_range_, log_since_, record_by_id_})
      sqlite3_finalize(s);
    sqlite3_close_v2(db_);
    if (header_ != nullptr) munmap(const_cast<uint8_t*>(header_), map_length_);
    // Closed after the connection, with no transaction open anywhere in
    // this program (each operation ends its own), so the close cannot drop
    // a lock SQLite holds on the file.
    if (header_fd_ >= 0) close(header_fd_);
  }

  // The file the open found at host_path, to tell later whether the path
  // still names it.
  void RememberIdentity(const std::string& host_path) {
    path_ = host_path;
    struct stat st{};
    if (stat(host_path.c_str(), &st) == 0) {
      device_ = st.st_dev;
      inode_ = st.st_ino;
    }
  }

  bool StillAtPath() const override {
    struct stat st{};
    if (path_.empty()) return true;
    return stat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_;
  }

  // Prepares the statements every file needs; fails on a foreign schema.
  // A file made before files kept their list of writes is given one when it
  // is opened for writing (should that fail, its writes go unlisted, and
  // programs reading the list read the file instead).
  int Prepare(bool read_only) {
    std::string columns, params, assign;
    for (size_t k = 0; k < spec_.keys.size(); ++k) {
      columns += ", " + KeyColumn(k);
      params += ", ?" + std::to_string(k + 2);
      assign += ", " + KeyColumn(k) + " = ?" + std::to_string(k + 4);
    }
    std::string insert = "INSERT INTO records(data" + columns + ") VALUES(?1" + params + ")";
    std::string update = "UPDATE records SET data = ?1" + assign + " WHERE id = ?2 AND data = ?3";
    int rc;
    if ((rc = PrepareOne("BEGIN IMMEDIATE", &begin_)) != SQLITE_OK) return rc;
    if ((rc = PrepareOne("COMMIT", &commit_)) != SQLITE_OK) return rc;
    if ((rc = PrepareOne("ROLLBACK", &rollback_)) != SQLITE_OK) return rc;
    if ((rc = PrepareOne(insert, &insert_)) != SQLITE_OK) return rc;
    if ((rc = PrepareOne(update, &update_)) != SQLITE_OK) return rc;
    if ((rc = PrepareOne("BEGIN DEFERRED", &read_begin_)) != SQLITE_OK) return rc;
    if ((rc = PrepareOne("PRAGMA data_version", &data_version_)) != SQLITE_OK) return rc;
    if ((rc = PrepareOne("DELETE FROM records WHERE id = ?1 AND data = ?2", &delete_)) != SQLITE_OK) return rc;
    if (!read_only && !LogReady()) {
      const std::string schema = "BEGIN IMMEDIATE;" + WriteListSchema() + "COMMIT;";
      if (sqlite3_exec(db_, schema.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      LogReady();
    }
    return SQLITE_OK;
  }

  const FileSpec& file_spec() const override { return spec_; }
  const OwnerHash& owner() const override { return owner_; }

  uint16_t Find(size_t key, Seek how, std::string_view ordered, int64_t id, StoredRecord& out,
               bool take) override {
    if (check_ == ChangeCheck::kNone) return FindOne(key, how, ordered, id, out);
    if (run_.valid && run_.key == key) {
      if (!Unchanged()) {
        run_.valid = false;
      } else {
        uint16_t status = kSuccess;
        if (FromRun(how, ordered, id, out, take, status)) return status;
      }
    }
    if (how == Seek::kEqual) return FindOne(key, how, ordered, id, out);
    return ReadRun(key, how, ordered, id, out, take);
  }

  uint16_t Insert(const std::vector<uint8_t>& record, const std::vector<std::string>& keys,
                  int64_t& id) override {
    run_.valid = false;
    return Write([&]() -> uint16_t {
      Use use(insert_);
      BindBlob(insert_, 1, record.data(), record.size());
      for (size_t k = 0; k < keys.size(); ++k)
        BindBlob(insert_, static_cast<int>(k + 2), keys[k].data(), keys[k].size());
      int rc = sqlite3_step(insert_);
      if (rc != SQLITE_DONE) return StatusOf(rc);
      id = sqlite3_last_insert_rowid(db_);  // the record's: the trigger's insert into the list leaves it
      return kSuccess;
    });
  }

  uint16_t Update(int64_t id, const std::vector<uint8_t>& old_record, const std::vector<uint8_t>& record,
                  const std::vector<std::string>& keys) override {
    run_.valid = false;
    return Write([&]() -> uint16_t {
      Use use(update_);
      BindBlob(update_, 1, record.data(), record.size());
      sqlite3_bind_int64(update_, 2, id);
      BindBlob(update_, 3, old_record.data(), old_record.size());
      for (size_t k = 0; k < keys.size(); ++k)
        BindBlob(update_, static_cast<int>(k + 4), keys[k].data(), keys[k].size());
      int rc = sqlite3_step(update_);
      if (rc != SQLITE_DONE) return StatusOf(rc);
      return sqlite3_changes(db_) == 1 ? kSuccess : kConflict;
    });
  }

  uint16_t Delete(int64_t id, const std::vector<uint8_t>& old_record) override {
    run_.valid = false;
    return Write([&]() -> uint16_t {
      Use use(delete_);
      sqlite3_bind_int64(delete_, 1, id);
      BindBlob(delete_, 2, old_record.data(), old_record.size());
      int rc = sqlite3_step(delete_);
      if (rc != SQLITE_DONE) return StatusOf(rc);
      return sqlite3_changes(db_) == 1 ? kSuccess : kConflict;
    });
  }

  uint16_t Count(uint32_t& records, std::vector<uint32_t>& key_values) override {
    // One read transaction, so the counts agree with each other.
    std::string sql = "SELECT count(*)";
    for (size_t k = 0; k < spec_.keys.size(); ++k) sql += ", count(DISTINCT " + KeyColumn(k) + ")";
    sql += " FROM records";
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    if (rc != SQLITE_OK) return StatusOf(rc);
    rc = sqlite3_step(statement);
    uint16_t status = rc == SQLITE_ROW ? uint16_t{kSuccess} : StatusOf(rc);
    if (status == kSuccess) {
      records = static_cast<uint32_t>(sqlite3_column_int64(statement, 0));
      key_values.clear();
      for (size_t k = 0; k < spec_.keys.size(); ++k)
        key_values.push_back(static_cast<uint32_t>(sqlite3_column_int64(statement, static_cast<int>(k + 1))));
    }
    sqlite3_finalize(statement);
    return status;
  }

  uint16_t SetOwner(const OwnerHash& owner) override {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, "UPDATE file_spec SET owner_salt = ?1, owner_hash = ?2, owner_mode = ?3", -1,
                                &statement, nullptr);
    if (rc != SQLITE_OK) return StatusOf(rc);
    run_.valid = false;
    uint16_t status = Write([&]() -> uint16_t {
      if (owner.set) {
        BindBlob(statement, 1, owner.salt.data(), owner.salt.size());
        BindBlob(statement, 2, owner.hash.data(), owner.hash.size());
        sqlite3_bind_int(statement, 3, owner.mode);
      }
      return StatusOf(sqlite3_step(statement));
    });
    sqlite3_finalize(statement);
    if (status == kSuccess) owner_ = owner;
    return status;
  }

  uint16_t OthersChanges(int64_t& version) override {
    Use use(data_version_);
    int rc = sqlite3_step(data_version_);
    if (rc != SQLITE_ROW) return StatusOf(rc);
    version = sqlite3_column_int64(data_version_, 0);
    return kSuccess;
  }

  uint16_t LastWrite(int64_t& logged) override {
    logged = -1;
    if (!LogReady()) return kSuccess;
    Use use(log_range_);
    int rc = sqlite3_step(log_range_);
    if (rc != SQLITE_ROW) return StatusOf(rc);
    logged = sqlite3_column_int64(log_range_, 1);  // 0 for an empty list (NULL)
    return kSuccess;
  }

  uint16_t WritesSince(int64_t since, std::vector<CommittedWrite>& writes, int64_t& others,
                       int64_t& logged) override {
    writes.clear();
    if (!LogReady()) return kEndOfFile;
    {
      Use use(read_begin_);
      int rc = sqlite3_step(read_begin_);
      if (rc != SQLITE_DONE) return StatusOf(rc);
    }
    uint16_t status = ReadWritesSince(since, writes, others, logged);
    Use use(commit_);
    if (sqlite3_step(commit_) != SQLITE_DONE) {
      Use undo(rollback_);
      sqlite3_step(rollback_);
      if (status == kSuccess) status = kIoError;
    }
    if (status != kSuccess) writes.clear();
    return status;
  }

  uint16_t LockRecord(int64_t id, bool wait) override { return lock_->LockRecord(id, wait); }
  void UnlockRecord(int64_t id) override { lock_->UnlockRecord(id); }

 private:
  // The list of writes: true when the file has one (its statements
  // prepared), looked for again while it has none.
  bool LogReady() {
    if (log_range_ != nullptr) return true;
    sqlite3_stmt* statements[3] = {};
    const char* const sql[3] = {"SELECT min(seq), max(seq) FROM writes",
                                "SELECT record, before_key FROM writes WHERE seq > ?1 ORDER BY seq",
                                "SELECT data FROM records WHERE id = ?1"};
    for (int i = 0; i < 3; ++i) {
      if (PrepareOne(sql[i], &statements[i]) != SQLITE_OK) {
        for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
        return false;
      }
    }
    log_range_ = statements[0];
    log_since_ = statements[1];
    record_by_id_ = statements[2];
    return true;
  }

  // WritesSince inside its read transaction.
  uint16_t ReadWritesSince(int64_t since, std::vector<CommittedWrite>& writes, int64_t& others, int64_t& logged) {
    {
      Use use(data_version_);
      int rc = sqlite3_step(data_version_);
      if (rc != SQLITE_ROW) return StatusOf(rc);
      others = sqlite3_column_int64(data_version_, 0);
    }
    {
      Use use(log_range_);
      int rc = sqlite3_step(log_range_);
      if (rc != SQLITE_ROW) return StatusOf(rc);
      const bool empty = sqlite3_column_type(log_range_, 1) == SQLITE_NULL;
      const int64_t first = sqlite3_column_int64(log_range_, 0);
      logged = empty ? 0 : sqlite3_column_int64(log_range_, 1);
      if (since > logged || (!empty && since < first - 1) || (empty && since != 0)) return kEndOfFile;
    }
    Use use(log_since_);
    sqlite3_bind_int64(log_since_, 1, since);
    for (;;) {
      int rc = sqlite3_step(log_since_);
      if (rc == SQLITE_DONE) return kSuccess;
      if (rc != SQLITE_ROW) return StatusOf(rc);
      CommittedWrite write;
      if (sqlite3_column_type(log_since_, 1) == SQLITE_BLOB) {
        auto* key = static_cast<const char*>(sqlite3_column_blob(log_since_, 1));
        write.before_key.assign(key, static_cast<size_t>(sqlite3_column_bytes(log_since_, 1)));
      }
      Use by_id(record_by_id_);
      sqlite3_bind_int64(record_by_id_, 1, sqlite3_column_int64(log_since_, 0));
      rc = sqlite3_step(record_by_id_);
      if (rc == SQLITE_ROW) {
        auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(record_by_id_, 0));
        write.now.assign(data, data + sqlite3_column_bytes(record_by_id_, 0));
      } else if (rc != SQLITE_DONE) {
        return StatusOf(rc);
      }
      writes.push_back(std::move(write));
    }
  }

  int PrepareOne(const std::string& sql, sqlite3_stmt** out) {
    return sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, out, nullptr);
  }

  // One record, one statement (its own read transaction).
  uint16_t FindOne(size_t key, Seek how, std::string_view ordered, int64_t id, StoredRecord& out) {
    bool duplicates = spec_.keys[key].duplicates;
    switch (how) {
      case Seek::kFirst: return Run(key, kFindFirst, ordered, id, out, kEndOfFile);
      case Seek::kLast: return Run(key, kFindLast, ordered, id, out, kEndOfFile);
      case Seek::kEqual: return Run(key, kFindEqual, ordered, id, out, kKeyNotFound);
      case Seek::kGreater: return Run(key, kFindGreater, ordered, id, out, kEndOfFile);
      case Seek::kGreaterOrEqual: return Run(key, kFindGreaterOrEqual, ordered, id, out, kEndOfFile);
      case Seek::kLess: return Run(key, kFindLess, ordered, id, out, kEndOfFile);
      case Seek::kLessOrEqual: return Run(key, kFindLessOrEqual, ordered, id, out, kEndOfFile);
      case Seek::kNext:
        if (duplicates) {
          uint16_t status = Run(key, kFindEqualAfter, ordered, id, out, kEndOfFile);
          if (status != kEndOfFile) return status;
        }
        return Run(key, kFindGreater, ordered, id, out, kEndOfFile);
      case Seek::kPrevious:
        if (duplicates) {
          uint16_t status = Run(key, kFindEqualBefore, ordered, id, out, kEndOfFile);
          if (status != kEndOfFile) return status;
        }
        return Run(key, kFindLess, ordered, id, out, kEndOfFile);
    }
    return kInvalidOperation;
  }

  uint16_t Run(size_t key, int kind, std::string_view ordered, int64_t id, StoredRecord& out,
               uint16_t not_found) {
    sqlite3_stmt* statement = nullptr;
    if (int rc = Statement(find_, key, kind, false, statement); rc != SQLITE_OK) return StatusOf(rc);
    Use use(statement);
    if (kind != kFindFirst && kind != kFindLast) BindBlob(statement, 1, ordered.data(), ordered.size());
    if (kind == kFindEqualAfter || kind == kFindEqualBefore) sqlite3_bind_int64(statement, 2, id);
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return not_found;
    if (rc != SQLITE_ROW) return StatusOf(rc);
    ReadRow(statement, out);
    if (out.data.size() != spec_.record_length) return kIoError;  // not written by this engine
    return kSuccess;
  }

  int Statement(std::vector<std::array<sqlite3_stmt*, kFindKinds>>& table, size_t key, int kind, bool run,
                sqlite3_stmt*& out) {
    sqlite3_stmt*& statement = table[key][kind];
    if (statement == nullptr) {
      int rc = PrepareOne(FindSql(key, kind, run), &statement);
      if (rc != SQLITE_OK) return rc;
    }
    out = statement;
    return SQLITE_OK;
  }

  static void ReadRow(sqlite3_stmt* statement, StoredRecord& out) {
    out.id = sqlite3_column_int64(statement, 0);
    auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(statement, 1));
    out.data.assign(data, data + sqlite3_column_bytes(statement, 1));
    auto* ordered_key = static_cast<const char*>(sqlite3_column_blob(statement, 2));
    out.key.assign(ordered_key, static_cast<size_t>(sqlite3_column_bytes(statement, 2)));
  }

  // --- read-ahead ---------------------------------------------------------

  // The file's change stamp as the current check reads it; false when it
  // cannot be read.
  bool Stamp(uint32_t& counter, int64_t& data_version) {
    if (check_ == ChangeCheck::kHeader) return MappedCounter(header_, counter);
    Use use(data_version_);
    if (sqlite3_step(data_version_) != SQLITE_ROW) return false;
    data_version = sqlite3_column_int64(data_version_, 0);
    return true;
  }

  bool Unchanged() {
    uint32_t counter = 0;
    int64_t data_version = 0;
    if (!Stamp(counter, data_version)) return false;
    return check_ == ChangeCheck::kHeader ? counter == run_.counter : data_version == run_.data_version;
  }

  // Answers a find from the run when the run holds the answer; false when
  // the answer may lie outside it.
  bool FromRun(Seek how, std::string_view ordered, int64_t id, StoredRecord& out, bool take, uint16_t& status) {
    std::vector<StoredRecord>& r = run_.records;
    const size_t n = r.size();
    auto give = [&](size_t i) {
      // A record whose bytes were handed over is read again.
      if (r[i].data.empty()) return false;
      run_.last = i;
      if (r[i].data.size() != spec_.record_length) {
        status = kIoError;  // not written by this engine
      } else {
        Give(r[i], out, take);
        status = kSuccess;
      }
      return true;
    };
    auto none = [&](uint16_t answer) {
      status = answer;
      return true;
    };
    // First index whose key is not below ordered (lower) or above it (upper).
    auto lower = [&]() {
      return static_cast<size_t>(std::partition_point(r.begin(), r.end(), [&](const StoredRecord& x) {
                                   return std::string_view(x.key) < ordered;
                                 }) - r.begin());
    };
    auto upper = [&]() {
      return static_cast<size_t>(std::partition_point(r.begin(), r.end(), [&](const StoredRecord& x) {
                                   return std::string_view(x.key) <= ordered;
                                 }) - r.begin());
    };
    switch (how) {
      // An empty run tells only that nothing lies on its side of where it
      // was sought: the file is empty only when that side is everything.
      case Seek::kFirst:
        if (!run_.from_start) return false;
        if (n > 0) return give(0);
        return run_.to_end ? none(kEndOfFile) : false;
      case Seek::kLast:
        if (!run_.to_end) return false;
        if (n > 0) return give(n - 1);
        return run_.from_start ? none(kEndOfFile) : false;
      case Seek::kNext:
      case Seek::kPrevious: {
        // The walk's current record: where the last answer was, else sought.
        size_t i = run_.last;
        if (i >= n || r[i].id != id || r[i].key != ordered) {
          i = static_cast<size_t>(std::partition_point(r.begin(), r.end(), [&](const StoredRecord& x) {
                                    return Before(x, ordered, id);
                                  }) - r.begin());
          if (i >= n || r[i].id != id || r[i].key != ordered) return false;
        }
        if (how == Seek::kNext) {
          if (i + 1 < n) return give(i + 1);
          return run_.to_end ? none(kEndOfFile) : false;
        }
        if (i > 0) return give(i - 1);
        return run_.from_start ? none(kEndOfFile) : false;
      }
      case Seek::kEqual: {
        const size_t i = lower();
        if (i == 0 && !run_.from_start) return false;
        if (i < n && r[i].key == ordered) return give(i);
        if (i < n || run_.to_end) return none(kKeyNotFound);
        return false;
      }
      case Seek::kGreater:
      case Seek::kGreaterOrEqual: {
        const size_t i = how == Seek::kGreater ? upper() : lower();
        if (i == 0 && !run_.from_start) return false;
        if (i < n) return give(i);
        return run_.to_end ? none(kEndOfFile) : false;
      }
      case Seek::kLess:
      case Seek::kLessOrEqual: {
        const size_t i = how == Seek::kLess ? lower() : upper();
        if (i == n && !run_.to_end) return false;
        if (i > 0) return give(i - 1);
        return run_.from_start ? none(kEndOfFile) : false;
      }
    }
    return false;
  }

  // Steps a run statement, appending up to `limit` rows.
  int StepRun(size_t key, int kind, std::string_view ordered, int64_t id, size_t limit,
              std::vector<StoredRecord>& rows) {
    sqlite3_stmt* statement = nullptr;
    if (int rc = Statement(run_find_, key, kind, true, statement); rc != SQLITE_OK) return rc;
    Use use(statement);
    if (kind != kFindFirst && kind != kFindLast) BindBlob(statement, 1, ordered.data(), ordered.size());
    if (kind == kFindEqualAfter || kind == kFindEqualBefore) sqlite3_bind_int64(statement, 2, id);
    sqlite3_bind_int64(statement, 3, static_cast<sqlite3_int64>(limit));
    for (;;) {
      int rc = sqlite3_step(statement);
      if (rc == SQLITE_DONE) return SQLITE_OK;
      if (rc != SQLITE_ROW) return rc;
      // A record of an earlier run lends its buffers.
      if (pool_.empty()) {
        rows.emplace_back();
      } else {
        rows.push_back(std::move(pool_.back()));
        pool_.pop_back();
      }
      ReadRow(statement, rows.back());
    }
  }

  // Reads a run for a find that the run could not answer, in one read
  // transaction, and answers from it.
  // A run's record to the caller: copied, or with take its bytes handed
  // over (the run keeps its key and id, and an empty buffer in their place).
  static void Give(StoredRecord& from, StoredRecord& out, bool take) {
    out.id = from.id;
    out.key = from.key;
    if (take) {
      out.data.swap(from.data);
      from.data.clear();
    } else {
      out.data = from.data;
    }
  }

  uint16_t ReadRun(size_t key, Seek how, std::string_view ordered, int64_t id, StoredRecord& out, bool take) {
    const bool walk_on = how == Seek::kNext || how == Seek::kPrevious;
    next_length_ = walk_on ? std::min(next_length_ * 2, kLongestRun) : kFirstRun;
    const size_t limit = next_length_;
    const bool duplicates = spec_.keys[key].duplicates;
    const bool forward = how == Seek::kFirst || how == Seek::kNext || how == Seek::kGreater ||
                         how == Seek::kGreaterOrEqual;
    run_.valid = false;
    run_.key = key;
    for (StoredRecord& record : run_.records) pool_.push_back(std::move(record));
    run_.records.clear();
    run_.last = 0;
    std::string sought(ordered);  // the caller's key may live in the run being replaced

    {
      Use use(read_begin_);
      int rc = sqlite3_step(read_begin_);
      if (rc != SQLITE_DONE) return StatusOf(rc);
    }
    std::vector<StoredRecord>& rows = run_.records;
    int rc = SQLITE_OK;
    switch (how) {
      case Seek::kFirst: rc = StepRun(key, kFindFirst, sought, id, limit, rows); break;
      case Seek::kLast: rc = StepRun(key, kFindLast, sought, id, limit, rows); break;
      case Seek::kGreater: rc = StepRun(key, kFindGreater, sought, id, limit, rows); break;
      case Seek::kGreaterOrEqual: rc = StepRun(key, kFindGreaterOrEqual, sought, id, limit, rows); break;
      case Seek::kLess: rc = StepRun(key, kFindLess, sought, id, limit, rows); break;
      case Seek::kLessOrEqual: rc = StepRun(key, kFindLessOrEqual, sought, id, limit, rows); break;
      case Seek::kNext:
        if (duplicates) rc = StepRun(key, kFindEqualAfter, sought, id, limit, rows);
        if (rc == SQLITE_OK && rows.size() < limit)
          rc = StepRun(key, kFindGreater, sought, id, limit - rows.size(), rows);
        break;
      case Seek::kPrevious:
        if (duplicates) rc = StepRun(key, kFindEqualBefore, sought, id, limit, rows);
        if (rc == SQLITE_OK && rows.size() < limit)
          rc = StepRun(key, kFindLess, sought, id, limit - rows.size(), rows);
        break;
      case Seek::kEqual: break;
    }
    bool stamped = rc == SQLITE_OK && Stamp(run_.counter, run_.data_version);
    {
      Use use(commit_);
      int end = sqlite3_step(commit_);
      if (rc == SQLITE_OK && end != SQLITE_DONE) rc = end;
    }
    if (rc != SQLITE_OK) {
      Use use(rollback_);
      sqlite3_step(rollback_);
      rows.clear();
      return StatusOf(rc);
    }
    const bool whole = rows.size() < limit;  // the run reaches the end in its direction
    if (forward) {
      run_.from_start = how == Seek::kFirst;
      run_.to_end = whole;
    } else {
      std::reverse(rows.begin(), rows.end());
      run_.from_start = whole;
      run_.to_end = how == Seek::kLast;
    }
    if (rows.empty()) {
      run_.valid = stamped;
      return how == Seek::kEqual ? kKeyNotFound : kEndOfFile;
    }
    run_.valid = stamped;
    run_.last = forward ? 0 : rows.size() - 1;
    if (rows[run_.last].data.size() != spec_.record_length) return kIoError;  // not written by this engine
    Give(rows[run_.last], out, take);
    return kSuccess;
  }

  template <typename Body>
  uint16_t Write(Body body) {
    {
      Use use(begin_);
      int rc = sqlite3_step(begin_);
      if (rc != SQLITE_DONE) return StatusOf(rc);
    }
    uint16_t status = body();
    if (status == kSuccess) {
      Use use(commit_);
      int rc = sqlite3_step(commit_);
      if (rc == SQLITE_DONE) return kSuccess;
      status = StatusOf(rc);
    }
    Use use(rollback_);
    sqlite3_step(rollback_);
    return status;
  }

  sqlite3* db_;
  FileSpec spec_;
  OwnerHash owner_;
  std::unique_ptr<LockFile> lock_;
  std::vector<std::array<sqlite3_stmt*, kFindKinds>> find_;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* read_begin_ = nullptr;
  sqlite3_stmt* data_version_ = nullptr;
  sqlite3_stmt* log_range_ = nullptr;  // the list of writes (LogReady)
  sqlite3_stmt* log_since_ = nullptr;
  sqlite3_stmt* record_by_id_ = nullptr;
  std::vector<std::array<sqlite3_stmt*, kFindKinds>> run_find_;
  int header_fd_;
  ChangeCheck check_;
  std::string path_;  // the host path of the open, and what it named then
  dev_t device_ = 0;
  ino_t inode_ = 0;
  const volatile uint8_t* header_ = nullptr;  // the file's first page, mapped
  size_t map_length_ = 0;
  ReadAhead run_;
  std::vector<StoredRecord> pool_;  // records of earlier runs, for their buffers
  size_t next_length_ = kFirstRun;
};

std::vector<uint8_t> ColumnBytes(sqlite3_stmt* statement, int column) {
  auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(statement, column));
  return std::vector<uint8_t>(p, p + sqlite3_column_bytes(statement, column));
}

std::string LockPathOf(const std::string& host_path) {
  std::filesystem::path p(host_path);
  return (p.parent_path() / ("." + p.filename().string() + ".lck")).string();
}

// Builds a new, complete file at path (which must not exist).
uint16_t WriteNewFile(const std::string& path, const FileSpec& file_spec) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc != SQLITE_OK) {
    int error = sqlite3_system_errno(db);
    sqlite3_close_v2(db);
    if (error == ENOENT || error == ENOTDIR) return kFileNotFound;
    if (error == ENOSPC) return kDiskFull;
    return kCreateIoError;
  }
  int page_size = 512;
  while (page_size * 2 <= file_spec.page_size) page_size *= 2;
  std::string schema = "PRAGMA page_size = " + std::to_string(page_size) + ";" +
                       "PRAGMA application_id = " + std::to_string(kApplicationId) + ";" +
                       "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";" +
                       "BEGIN;"
                       "CREATE TABLE file_spec(record_length INTEGER NOT NULL, page_size INTEGER NOT NULL,"
                       " key_count INTEGER NOT NULL, file_flags INTEGER NOT NULL, create_spec BLOB NOT NULL,"
                       " owner_salt BLOB, owner_hash BLOB, owner_mode INTEGER);"
                       "CREATE TABLE records(id INTEGER PRIMARY KEY, data BLOB NOT NULL";
  for (size_t k = 0; k < file_spec.keys.size(); ++k) schema += ", " + KeyColumn(k) + " BLOB NOT NULL";
  schema += ");";
  schema += WriteListSchema();
  for (size_t k = 0; k < file_spec.keys.size(); ++k)
    schema += std::string("CREATE ") + (file_spec.keys[k].duplicates ? "" : "UNIQUE ") + "INDEX records_" +
              KeyColumn(k) + " ON records(" + KeyColumn(k) + ");";
  rc = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* statement = nullptr;
  if (rc == SQLITE_OK)
    rc = sqlite3_prepare_v2(db, "INSERT INTO file_spec VALUES(?1, ?2, ?3, ?4, ?5, NULL, NULL, NULL)", -1,
                            &statement, nullptr);
  if (rc == SQLITE_OK) {
    std::vector<uint8_t> bytes = EncodeCreateSpec(file_spec);
    sqlite3_bind_int(statement, 1, file_spec.record_length);
    sqlite3_bind_int(statement, 2, file_spec.page_size);
    sqlite3_bind_int(statement, 3, static_cast<int>(file_spec.keys.size()));
    sqlite3_bind_int(statement, 4, file_spec.file_flags);
    BindBlob(statement, 5, bytes.data(), bytes.size());
    rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(statement);
  rc = sqlite3_close_v2(db) == SQLITE_OK ? rc : SQLITE_IOERR;
  if (rc == SQLITE_OK) return kSuccess;
  return (rc & 0xff) == SQLITE_FULL ? kDiskFull : kCreateIoError;
}

class SqliteStore final : public RecordStore {
 public:
  uint16_t Open(const std::string& host_path, bool read_only, bool exclusive,
                std::unique_ptr<RecordFile>& out) override {
    sqlite3* db = nullptr;
    int flags = (read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(host_path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
      int error = sqlite3_system_errno(db);
      sqlite3_close_v2(db);
      if (error == ENOENT || error == ENOTDIR) return kFileNotFound;
      if (error == EISDIR) return kNotRecordManagerFile;
      return kAccessDenied;
    }
    sqlite3_busy_timeout(db, BusyTimeoutMs());
    sqlite3_extended_result_codes(db, 1);
    // Pages stay cached between operations while the file is unchanged; a
    // queue of 10,000 events and its index fit.
    sqlite3_exec(db, kCacheSizePragma, nullptr, nullptr, nullptr);

    FileSpec file_spec;
    OwnerHash owner;
    uint16_t status = ReadSpec(db, file_spec, owner);
    if (status != kSuccess) {
      sqlite3_close_v2(db);
      return status;
    }
    std::unique_ptr<LockFile> lock;
    status = LockFile::Open(LockPathOf(host_path), lock);
    if (status == kSuccess) status = lock->LockOpen(exclusive);
    if (status != kSuccess) {
      sqlite3_close_v2(db);
      return status;
    }
    ChangeCheck check = ReadAheadSetting();
    int header_fd = -1;
    if (check == ChangeCheck::kHeader) {
      header_fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
      if (header_fd < 0 || !LocalFileSystem(header_fd)) check = ChangeCheck::kDataVersion;
    }
    auto file = std::make_unique<SqliteFile>(db, std::move(file_spec), std::move(owner), std::move(lock), header_fd,
                                             check);
    rc = file->Prepare(read_only);
    if (rc != SQLITE_OK) return OpenStatusOf(rc);
    file->RememberIdentity(host_path);
    out = std::move(file);
    return kSuccess;
  }

  uint16_t Create(const std::string& host_path, const FileSpec& file_spec, bool keep_existing_fails) override {
    namespace fs = std::filesystem;
    auto existing = [&]() -> uint16_t {
      if (keep_existing_fails) return kFileExists;
      std::unique_ptr<RecordFile> file;
      uint16_t status = Open(host_path, true, false, file);
      if (status == kSuccess) return file->file_spec() == file_spec ? kSuccess : kFileExists;
      return status == kFileInUse ? kFileInUse : kFileExists;
    };
    std::error_code ec;
    if (fs::exists(host_path, ec)) return existing();

    uint8_t random[8];
    sqlite3_randomness(sizeof random, random);
    std::string suffix;
    for (uint8_t b : random) suffix += "0123456789abcdef"[b >> 4], suffix += "0123456789abcdef"[b & 15];
    fs::path target(host_path);
    std::string temp = (target.parent_path() / ("." + target.filename().string() + "." + suffix + ".new")).string();
    uint16_t status = WriteNewFile(temp, file_spec);
    if (status != kSuccess) {
      fs::remove(temp, ec);
      fs::remove(temp + "-journal", ec);
      return status;
    }
    fs::create_hard_link(temp, host_path, ec);
    if (ec == std::errc::file_exists) {
      fs::remove(temp, ec);
      return existing();
    }
    if (ec) {
      // A file system without hard links: a rename, which cannot refuse an
      // existing target, so look once more just before.
      if (fs::exists(host_path, ec)) {
        fs::remove(temp, ec);
        return existing();
      }
      fs::rename(temp, host_path, ec);
      if (ec) {
        fs::remove(temp, ec);
        return kCreateIoError;
      }
      return kSuccess;
    }
    fs::remove(temp, ec);
    return kSuccess;
  }

 private:
  static uint16_t ReadSpec(sqlite3* db, FileSpec& file_spec, OwnerHash& owner) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    bool ours = rc == SQLITE_ROW && sqlite3_column_int(statement, 0) == kApplicationId;
    sqlite3_finalize(statement);
    if (rc != SQLITE_ROW) return OpenStatusOf(rc);
    if (!ours) return kNotRecordManagerFile;

    statement = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT key_count, create_spec, owner_salt, owner_hash, owner_mode FROM file_spec",
                            -1, &statement, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(statement);
    uint16_t status = rc == SQLITE_ROW ? uint16_t{kSuccess} : OpenStatusOf(rc);
    if (status == kSuccess) {
      std::vector<uint8_t> bytes = ColumnBytes(statement, 1);
      if (DecodeCreateSpec(bytes, file_spec) != kSuccess ||
          static_cast<size_t>(sqlite3_column_int(statement, 0)) != file_spec.keys.size())
        status = kNotRecordManagerFile;
      if (sqlite3_column_type(statement, 3) == SQLITE_BLOB) {
        owner.set = true;
        owner.salt = ColumnBytes(statement, 2);
        owner.hash = ColumnBytes(statement, 3);
        owner.mode = static_cast<int16_t>(sqlite3_column_int(statement, 4));
      }
    }
    sqlite3_finalize(statement);
    return status;
  }
};

}  // namespace

RecordStore& SqliteRecordStore() {
  static SqliteStore store;
  return store;
}

}  // namespace records
