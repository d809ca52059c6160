// The storage under the record manager: a narrow interface, so that another
// backend (a database server for installations on several machines) can take
// the SQLite files' place without touching the engine above.
//
// The engine owns the operations, positions, key forms and owner checks; a
// backend stores records with their ordered keys (key_codec.h), finds them in
// key order, keeps each operation atomic between programs, and holds the
// single-record locks. Statuses are the record manager's (record_manager.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "server/records/create_spec.h"
#include "server/records/record_manager.h"
#include "platform/fields/record_layout.h"

namespace records {

enum class Seek {
  kFirst,
  kLast,
  kEqual,           // the first of equal keys (in insertion order)
  kGreater,
  kGreaterOrEqual,
  kLess,
  kLessOrEqual,
  kNext,            // after (key, id) in key order
  kPrevious,        // before (key, id)
};

struct StoredRecord {
  int64_t id = 0;             // the record's id: stable while the record lives
  std::vector<uint8_t> data;  // record_length bytes
  std::string key;            // ordered form of the key the record was found by
};

// Salted hash of a file's owner name.
struct OwnerHash {
  bool set = false;
  int16_t mode = 0;           // OwnerMode
  std::vector<uint8_t> salt;
  std::vector<uint8_t> hash;
};

class RecordFile {
 public:
  virtual ~RecordFile() = default;
  virtual const FileSpec& file_spec() const = 0;
  virtual const OwnerHash& owner() const = 0;

  // Finds by key `key`: `ordered` is the sought key (kEqual ... kLessOrEqual)
  // or, with `id`, the reference record (kNext, kPrevious). 0, 4 (kEqual
  // found nothing) or 9 (nothing in that direction). With `take`, a record
  // the backend holds in memory may be handed over rather than copied (out's
  // buffers go to the backend in exchange), so the caller must not ask for
  // the same record again with `take` while it holds it.
  virtual uint16_t Find(size_t key, Seek how, std::string_view ordered, int64_t id,
                        StoredRecord& out, bool take = false) = 0;
  // keys: the ordered form of every key of the record.
  virtual uint16_t Insert(const std::vector<uint8_t>& record, const std::vector<std::string>& keys,
                          int64_t& id) = 0;
  // Replaces the record only while it still holds `old_record` (else 80).
  virtual uint16_t Update(int64_t id, const std::vector<uint8_t>& old_record,
                          const std::vector<uint8_t>& record, const std::vector<std::string>& keys) = 0;
  virtual uint16_t Delete(int64_t id, const std::vector<uint8_t>& old_record) = 0;
  // Number of records and, per key, of distinct key values.
  virtual uint16_t Count(uint32_t& records, std::vector<uint32_t>& key_values) = 0;
  virtual uint16_t SetOwner(const OwnerHash& owner) = 0;

  // A number that moves on whenever another connection to the file (another
  // program, or another open in this one) has committed a change; this
  // open's own writes leave it. Read in a read transaction of its own, so a
  // change committed before the call is always counted.
  virtual uint16_t OthersChanges(int64_t& version) = 0;

  // The file's list of committed writes (a table of its own, written in
  // the same transaction as each insert, update and delete): the number of
  // the last one, -1 when the file has no list; and the writes after
  // `since` with `others` and the last number, in one read transaction
  // (kEndOfFile when some of them are no longer kept, or there is no list).
  virtual uint16_t LastWrite(int64_t& logged) = 0;
  virtual uint16_t WritesSince(int64_t since, std::vector<CommittedWrite>& writes, int64_t& others,
                               int64_t& logged) = 0;

  // Single-record locks, between every program and position block: 0, 84
  // (held elsewhere, no wait) or 78 (held through another position block of
  // this program, where waiting would never end).
  virtual uint16_t LockRecord(int64_t id, bool wait) = 0;
  virtual void UnlockRecord(int64_t id) = 0;

  // False when the path this file was opened by names another file now, or
  // none (the file was replaced or deleted under the open).
  virtual bool StillAtPath() const { return true; }
};

class RecordStore {
 public:
  virtual ~RecordStore() = default;
  // Creates the file at host_path. An existing file is never replaced: one
  // with the same file description answers 0 (unless keep_existing_fails), any other 59.
  virtual uint16_t Create(const std::string& host_path, const FileSpec& file_spec, bool keep_existing_fails) = 0;
  // Opens a file: 12 missing, 30 not a record-manager file, 46 refused by the
  // host, 85 held exclusively by another program (or, for exclusive, open
  // elsewhere).
  virtual uint16_t Open(const std::string& host_path, bool read_only, bool exclusive,
                        std::unique_ptr<RecordFile>& out) = 0;
};

// The SQLite backend (sqlite_store.cpp).
RecordStore& SqliteRecordStore();

}  // namespace records
