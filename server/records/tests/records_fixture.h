// Test helpers: a temporary tree on drive F:, record-manager calls with
// buffers, the event.dat file description written byte by byte as callers write it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/fields/record_layout.h"
#include "server/records/record_manager.h"
#include "tests/support/child_process.h"

namespace records::test {

// A fresh host directory as drive F:, with an INI folder.
class TreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/records-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    std::filesystem::create_directory(root_ + "/INI");
    setenv("DOS_DRIVES", ("F=" + root_).c_str(), 1);
    unsetenv("RECORDS_ENGINE");
    records::ReloadRecordSettings();
    unsetenv("RECORDS_BUSY_TIMEOUT");
    dos::ReloadDrives();
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::string root_;
};

// One call with a data buffer and a key buffer held as vectors.
inline uint16_t Call(uint16_t op, PositionBlock& pb, std::vector<uint8_t>& data, std::vector<uint8_t>& key,
                     int16_t key_number = 0) {
  uint16_t length = static_cast<uint16_t>(data.size());
  uint16_t status = RecordManagerCall(op, pb, data.data(), length, key.data(), key_number,
                                      static_cast<uint16_t>(key.size()));
  data.resize(length);
  return status;
}

inline std::vector<uint8_t> PathKey(const std::string& dos_path) {
  std::vector<uint8_t> key(dos_path.begin(), dos_path.end());
  key.resize(255, 0);
  return key;
}

// Create (14) then open (0) with an owner name or none.
inline uint16_t CreateFile(const std::string& path, std::vector<uint8_t> file_spec, int16_t mode = 0) {
  PositionBlock unused{};
  std::vector<uint8_t> key = PathKey(path);
  return Call(kOpCreate, unused, file_spec, key, mode);
}

inline uint16_t OpenFile(PositionBlock& pb, const std::string& path, const std::string& owner = "",
                         int16_t mode = 0) {
  std::vector<uint8_t> data(owner.begin(), owner.end());
  data.push_back(0);
  std::vector<uint8_t> key = PathKey(path);
  return Call(kOpOpen, pb, data, key, mode);
}

inline void CloseFile(PositionBlock& pb) {
  std::vector<uint8_t> none, key(255);
  Call(kOpClose, pb, none, key);
}

// A file description header and segments written at their documented offsets.
struct SpecSegment {
  uint16_t position, length, flags;
  uint8_t type;
};
inline std::vector<uint8_t> SpecBytes(uint16_t record_length, uint16_t keys, std::vector<SpecSegment> segments,
                                      size_t total = 0) {
  std::vector<uint8_t> file_spec(16 + 16 * segments.size());
  PutLe16(file_spec, 0, record_length);
  PutLe16(file_spec, 2, 2048);
  PutLe16(file_spec, 4, keys);
  for (size_t i = 0; i < segments.size(); ++i) {
    size_t o = 16 + 16 * i;
    PutLe16(file_spec, o, segments[i].position);
    PutLe16(file_spec, o + 2, segments[i].length);
    PutLe16(file_spec, o + 4, segments[i].flags);
    file_spec[o + 10] = segments[i].type;
  }
  if (total > file_spec.size()) file_spec.resize(total, 0);
  return file_spec;
}

// The 96-byte file description of INI\event.dat: key 0 queue_order, date, send_time,
// owner (unique, modifiable); key 1 document (duplicates, modifiable).
inline std::vector<uint8_t> EventSpec() {
  return SpecBytes(504, 2, {{1, 2, 0x112, 1}, {3, 4, 0x112, 3}, {7, 9, 0x112, 11}, {16, 21, 0x102, 11},
                            {174, 13, 0x103, 11}});
}

inline constexpr Field kQueueOrder{"queue_order", 0, 2, kInt16};
inline constexpr Field kDateField{"date", 2, 4, kDate};
inline constexpr Field kSendTime{"send_time", 6, 9, kText};
inline constexpr Field kOwner{"owner", 15, 21, kText};
inline constexpr Field kDocument{"document", 173, 13, kText};
inline constexpr Field kCounter{"reserved_423", 423, 4, kInt32};  // a free field the tests count in

struct Event {
  int order;
  int day, month, year;
  const char* time;
  const char* owner;
  const char* document = "DOC";
};

inline std::vector<uint8_t> EventBytes(const Event& e) {
  std::vector<uint8_t> r(504, 0);
  PutInt(r, kQueueOrder, e.order);
  PutDate(r, kDateField, {e.day, e.month, e.year});
  PutText(r, kSendTime, e.time);
  PutText(r, kOwner, e.owner);
  PutText(r, kDocument, e.document);
  return r;
}

// Key 0 in the caller's form (36 bytes), as FindEvent builds it.
inline std::vector<uint8_t> EventKey(const Event& e) {
  std::vector<uint8_t> r = EventBytes(e);
  r.resize(36);
  r.resize(255, 0);
  return r;
}

using test_support::ExitCode;
using test_support::Fork;

}  // namespace records::test
