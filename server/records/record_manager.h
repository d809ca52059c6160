// RecordManagerCall: the one call through which programs reach the record
// manager's files.
//
//   records::PositionBlock events{};
//   char path[] = "F:\\VELMIRA\\INI\\event.dat";
//   uint8_t record[504];
//   uint16_t length = sizeof record;
//   uint16_t status = records::RecordManagerCall(0, events, record, length, path, 0);
//
// The engine is linked into the calling program; each record-manager file is
// an SQLite database (see README.md in this folder). Settings:
//   RECORDS_ENGINE=absent      every call answers 20, as when the record
//                              manager is not loaded
//   RECORDS_OWNER              the owner name programs open owned files with
//                              (default PLOVEK); see OwnerName()
//   RECORDS_BUSY_TIMEOUT       milliseconds an operation waits for another
//                              program's file lock before it answers 85
//                              (default 30000)
//
// The engine is single-threaded, like the programs that call it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace records {

// Owned by the caller for as long as the file is open; its content is the
// engine's. A zero-filled block is a closed one.
using PositionBlock = std::array<uint8_t, 128>;

enum Operation : uint16_t {
  kOpOpen = 0,               // key buffer: DOS path; key number: mode; data: owner name
  kOpClose = 1,
  kOpInsert = 2,
  kOpUpdate = 3,             // the record last read or locked
  kOpDelete = 4,             // the record last read or locked
  kOpGetEqual = 5,
  kOpGetNext = 6,
  kOpGetPrevious = 7,
  kOpGetGreater = 8,
  kOpGetGreaterOrEqual = 9,
  kOpGetLess = 10,
  kOpGetLessOrEqual = 11,
  kOpGetFirst = 12,
  kOpGetLast = 13,
  kOpCreate = 14,            // key buffer: DOS path; data: file description; key number 0 or -1
  kOpStat = 15,
  kOpVersion = 26,
  kOpUnlock = 27,
  kOpSetOwner = 29,          // data and key buffer: owner name; key number: owner mode
  kOpClearOwner = 30,
  // Added to a get: a single-record lock, held until the update, delete,
  // unlock or next operation on the same position block.
  kWaitLock = 100,
  kNoWaitLock = 200,
};

// Open modes (the key number of an open).
enum OpenMode : int16_t {
  kOpenNormal = 0,
  kOpenAccelerated = -1,
  kOpenReadOnly = -2,
  kOpenVerify = -3,
  kOpenExclusive = -4,
};

// Owner modes (the key number of set owner): whether a program that opens
// the file without the owner name may read it.
enum OwnerMode : int16_t {
  kOwnerRequiredAlways = 0,
  kOwnerReadOnlyWithout = 1,
};

enum Status : uint16_t {
  kSuccess = 0,
  kInvalidOperation = 1,
  kIoError = 2,
  kFileNotOpen = 3,
  kKeyNotFound = 4,
  kDuplicateKey = 5,
  kInvalidKeyNumber = 6,
  kDifferentKeyNumber = 7,  // a get next or previous on another key than the last get
  kInvalidPositioning = 8,  // no current record
  kEndOfFile = 9,
  kModifiableKeyValue = 10, // an update changes a key that is not modifiable
  kInvalidFileName = 11,
  kFileNotFound = 12,       // also: a folder on the way of an open or create is missing
  kDiskFull = 18,
  kNotLoaded = 20,          // the record manager is absent (RECORDS_ENGINE=absent)
  kKeyBufferTooShort = 21,
  kDataBufferTooShort = 22,
  kPageSizeError = 24,
  kCreateIoError = 25,      // the host refused to make the file
  kNumberOfKeys = 26,
  kInvalidKeyPosition = 27,
  kInvalidRecordLength = 28,
  kInvalidKeyLength = 29,
  kNotRecordManagerFile = 30,
  kAccessDenied = 46,       // writing a file opened read-only; a file the host refuses
  kExtendedKeyType = 49,    // a key type or key flag the engine does not know
  kOwnerAlreadySet = 50,
  kInvalidOwner = 51,       // an owned file opened without its owner name
  kFileExists = 59,         // create over an existing file of another file description
  kDeadlock = 78,           // the record is locked through another position block of this program
  kConflict = 80,           // the record changed since this position block read it
  kRecordInUse = 84,        // locked by another position block or program
  kFileInUse = 85,          // another program holds the file (lock or exclusive open)
};

// The call. data_length is the size of data_buffer on entry and the length
// of the data returned on exit. key_buffer holds key_length bytes (255 unless
// the caller says less); a get writes the found record's key into it,
// never more than the key's length or key_length.
uint16_t RecordManagerCall(uint16_t operation, PositionBlock& position_block, void* data_buffer,
                           uint16_t& data_length, void* key_buffer, int16_t key_number,
                           uint16_t key_length = 255);

// For a program that keeps its own copy of what it read from a file (the
// server's queue walk): whether the file changed since, and how.
struct FileChanges {
  uint64_t open_id = 0;  // this open of the file; every open gets its own
  int64_t others = 0;    // moves on when another position block or program commits a change
  uint64_t own = 0;      // writes committed through this position block
};
// 0, or 3 when the block is not open, or the file's status. `others` is
// read from the file in a read transaction of its own: a change committed
// by anyone before the call is counted.
uint16_t GetFileChanges(const PositionBlock& position_block, FileChanges& changes);

// Whether the path the block's file was opened by still names that file (it
// was not replaced by another file or deleted). 0, or 3 when the block is not
// open.
uint16_t FileStillAtPath(const PositionBlock& position_block, bool& same);

// A write committed through a position block: the record before (empty for
// an insert) and after (empty for a delete).
struct RecordWrite {
  std::vector<uint8_t> before;
  std::vector<uint8_t> after;
};
// The block's writes after its first `own` ones (as FileChanges counts
// them), oldest first. A block keeps its last kKeptWrites writes from its
// first GetFileChanges on; false when some asked for are no longer kept.
inline constexpr size_t kKeptWrites = 256;
bool OwnWritesSince(const PositionBlock& position_block, uint64_t own, std::vector<RecordWrite>& writes);

// Every file keeps a list of the writes committed to it, by any program or
// position block: the last kLoggedWrites of them, numbered from 1 on. A
// program that keeps its own copy of a file brings it up to date from the
// list instead of reading the whole file again.
inline constexpr int64_t kLoggedWrites = 4096;
struct CommittedWrite {
  std::string before_key;      // key 0 of the record before, in its ordered form (key_codec.h); empty for an insert
  std::vector<uint8_t> now;    // the record as the file holds it now; empty when it is gone
};
// The number of the last write in the file's list (0 before any), or -1
// when the file keeps no list. Answers 0, 3 or the file's status.
uint16_t LastWrite(const PositionBlock& position_block, int64_t& logged);
// The writes after number `since`, oldest first, read in one read
// transaction with the file's `others` (changes; own as GetFileChanges
// counts it) and the number of the last write (logged). False when the file
// keeps no list or some of those writes are no longer in it.
bool WritesSince(const PositionBlock& position_block, int64_t since, std::vector<CommittedWrite>& writes,
                 FileChanges& changes, int64_t& logged);

// After a record file was deleted: removes what the engine may have left
// beside it (a rollback journal of a program killed while writing), so that
// a file made anew under the name starts clean.
void ForgetDeletedFile(std::string_view path);

// RECORDS_ENGINE is read once, at the first call; this reads it again at
// the next (for a program, or a test, that changes its environment).
void ReloadRecordSettings();

// The owner name that programs pass when they open USERS.DAT and
// FSERV30.DAT: RECORDS_OWNER, else "PLOVEK".
std::string OwnerName();

// Version (26) answers this version and revision with platform letter 'N'.
inline constexpr uint16_t kEngineVersion = 1;
inline constexpr uint16_t kEngineRevision = 0;

}  // namespace records
