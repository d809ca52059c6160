// Test helpers for the server's queue and filing records: a temporary tree
// on drive F: (root F:\, with the folders the server files into), the
// server settings pointed at it, a headless screen whose rows a test reads,
// and record-manager walks over a whole file.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/drives.h"
#include "platform/screen/codepage.h"
#include "platform/screen/video.h"
#include "server/line_slot.h"
#include "server/records/event_queue.h"
#include "server/records/filing.h"
#include "server/records/record_manager.h"
#include "server/records/record_walk.h"
#include "server/server_log.h"
#include "server/server_settings.h"

namespace records::test {

class QueueTree : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/queue-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    host_ = pattern;
    for (const char* dir : {"INI", "Docs", "Folders", "FaxIn", "FaxIn/Inbound"})
      std::filesystem::create_directories(host_ + "/" + dir);
    setenv("DOS_DRIVES", ("F=" + host_).c_str(), 1);
    setenv("DOS_SCREEN", "headless", 1);
    setenv("DOS_SCREEN_DUMP", (host_ + "/screen.dump").c_str(), 1);
    unsetenv("RECORDS_ENGINE");
    records::ReloadRecordSettings();
    unsetenv("RECORDS_BUSY_TIMEOUT");
    unsetenv("VELMIRA_STAMP_LEAD");
    dos::ReloadDrives();
    server::Settings() = server::ServerSettings{};
    server::Settings().root = "F:\\";
    server::Settings().drive_list = "F";
    server::Settings().server_number = 1;
    server::ClearLines();
    ASSERT_TRUE(server::OpenServerLog());
  }

  void TearDown() override {
    CloseEventFile(false);
    CloseHistoryFile(false);
    screen::Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(host_, ignored);
  }

  std::string Host(const std::string& relative) const { return host_ + "/" + relative; }

  std::string ReadHost(const std::string& relative) const {
    std::ifstream file(Host(relative), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // What the server log holds (empty when nothing was logged).
  std::string Log() const { return ReadHost("INI/KXGATE.LOG"); }

  // The screen's rows as text, trailing blanks removed.
  static std::vector<std::string> ScreenRows() {
    std::vector<std::string> rows;
    const uint8_t* cells = screen::VideoMemory();
    for (int row = 0; row < screen::kRows; ++row) {
      std::string bytes;
      for (int column = 0; column < screen::kColumns; ++column)
        bytes += static_cast<char>(cells[(row * screen::kColumns + column) * 2]);
      while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
      rows.push_back(screen::DosToUtf8(bytes));
    }
    return rows;
  }
  static bool ScreenShows(const std::string& text) {
    for (const std::string& row : ScreenRows())
      if (row.find(text) != std::string::npos) return true;
    return false;
  }

  std::string host_;
};

// Every record of a record file, in the order of key key_number.
inline std::vector<std::vector<uint8_t>> ReadAll(const std::string& dos_path, uint16_t record_length,
                                                 int16_t key_number = 0) {
  return ReadAllRecords(dos_path, record_length, key_number);
}

// Creates a record file with a file description (operation 14).
inline uint16_t CreateRecordFile(const std::string& dos_path, const FileSpec& file_spec) {
  std::vector<uint8_t> bytes = EncodeCreateSpec(file_spec);
  std::vector<char> key(dos_path.begin(), dos_path.end());
  key.resize(256, 0);
  uint16_t length = static_cast<uint16_t>(bytes.size());
  PositionBlock block{};
  return RecordManagerCall(kOpCreate, block, bytes.data(), length, key.data(), 0, 256);
}

// Inserts one record into a record file (open, insert, close).
inline uint16_t InsertRecord(const std::string& dos_path, std::vector<uint8_t> record) {
  PositionBlock block{};
  std::vector<char> key(dos_path.begin(), dos_path.end());
  key.resize(256, 0);
  std::vector<uint8_t> owner(record.size(), 0);
  uint16_t length = static_cast<uint16_t>(owner.size());
  uint16_t status = RecordManagerCall(kOpOpen, block, owner.data(), length, key.data(), 0, 256);
  if (status != kSuccess) return status;
  length = static_cast<uint16_t>(record.size());
  status = RecordManagerCall(kOpInsert, block, record.data(), length, key.data(), 0, 256);
  length = 0;
  RecordManagerCall(kOpClose, block, owner.data(), length, key.data(), 0, 256);
  return status;
}

// The bytes of a record at [offset, offset + count) as a string, for
// comparisons with literal texts.
inline std::string BytesAt(const std::vector<uint8_t>& record, size_t offset, size_t count) {
  return std::string(reinterpret_cast<const char*>(record.data()) + offset, count);
}

inline int Le16At(const std::vector<uint8_t>& record, size_t offset) {
  return static_cast<int16_t>(record[offset] | record[offset + 1] << 8);
}

}  // namespace records::test
