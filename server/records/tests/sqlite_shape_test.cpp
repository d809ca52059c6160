// The files are plain SQLite databases that the sqlite3 command shows.

#include <cstdio>

#include "server/records/tests/records_fixture.h"

namespace records::test {
namespace {

std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

class SqliteShapeTest : public TreeTest {};

TEST_F(SqliteShapeTest, Sqlite3ShowsPageSizeJournalAndRecords) {
  const std::string path = "F:\\INI\\event.dat";
  ASSERT_EQ(CreateFile(path, EventSpec()), 0);
  PositionBlock pb{};
  ASSERT_EQ(OpenFile(pb, path), 0);
  std::vector<uint8_t> key(255);
  std::vector<uint8_t> first = EventBytes({2, 24, 12, 1999, "23:55:07", "Anna", "D001"});
  std::vector<uint8_t> second = EventBytes({-1, 1, 1, 2000, "00:00:01", "Bob", "D002"});
  ASSERT_EQ(Call(kOpInsert, pb, first, key), 0);
  ASSERT_EQ(Call(kOpInsert, pb, second, key), 0);
  CloseFile(pb);

  std::string db = root_ + "/INI/event.dat";
  std::string out = RunCommand("sqlite3 -batch -noheader '" + db +
                        "' 'PRAGMA page_size;' 'PRAGMA journal_mode;' 'PRAGMA integrity_check;'"
                        " 'SELECT id, length(data), hex(data) FROM records ORDER BY key0;' 2>&1");
  auto hex = [](const std::vector<uint8_t>& bytes) {
    std::string h;
    for (uint8_t b : bytes) h += "0123456789ABCDEF"[b >> 4], h += "0123456789ABCDEF"[b & 15];
    return h;
  };
  EXPECT_EQ(out, "2048\ndelete\nok\n2|504|" + hex(second) + "\n1|504|" + hex(first) + "\n");

  // The texts of a record read back as they were stored.
  out = RunCommand("sqlite3 -batch -noheader '" + db + "' \"SELECT CAST(substr(data, 16, 4) AS TEXT) FROM records"
            " ORDER BY key1;\" 2>&1");
  EXPECT_EQ(out, "Anna\nBob\n");
}

}  // namespace
}  // namespace records::test
