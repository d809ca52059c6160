// Document tracking: use counts in docs.dat, the outcome word, and the page
// files that go when the last use lets go.
#include "server/records/doc_tracking.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "server/records/document_record.h"
#include "server/records/tests/queue_fixture.h"

namespace records::test {
namespace {

TEST(DocumentName, NamesPageFilesFromTheFirstPage) {
  struct Case {
    const char* first;
    int page;
    const char* expected;
  } cases[] = {
      {"S0001001.TIF", 1, "S0001001.TIF"},
      {"S0001001.TIF", 12, "S0001012.TIF"},
      {"S0001001.TIF", 999, "S0001999.TIF"},
      {"#0042001.DCX", 2, "#0042002.DCX"},
      {"I01A3001", 3, "I01A3003"},
      {"T1234007.TIF", 1, "T1234001.TIF"},
      {"S0001001.TIF", 0, ""},
      {"S0001001.TIF", 1000, ""},
      {"AB.TIF", 1, ""},
      {"..\\INI\\X.DAT", 1, ""},
      {"S0001001.TIFF", 1, ""},
      {"", 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DocumentName(c.first, c.page), c.expected) << c.first << " " << c.page;
}

class DocTracking : public QueueTree {
 protected:
  static EventForm Event(const std::string& document, const std::string& owner = "Anna") {
    EventForm event;
    event.document = document;
    event.owner = owner;
    return event;
  }

  // The record of a document in docs.dat, or an empty vector.
  static std::vector<uint8_t> Record(const std::string& name) {
    for (const std::vector<uint8_t>& r : ReadAll("F:\\Docs\\docs.dat", kDocumentRecordLength))
      if (GetText(r, kDocName) == name) return r;
    return {};
  }

  void MakePages(const std::string& prefix, int from, int to, const std::string& extension = ".TIF") {
    for (int k = from; k <= to; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "%s%03d%s", prefix.c_str(), k, extension.c_str());
      std::ofstream(Host("Docs/" + std::string(name))) << "page";
    }
  }

  // The names a DOS directory walk sees (the engine's lock files are dot
  // names).
  std::set<std::string> DocsFolder() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Host("Docs")))
      if (entry.path().filename().string()[0] != '.') names.insert(entry.path().filename().string());
    return names;
  }
};

// Counted by three events, let go by three: the pages 001 to 012 go with the
// last, read-only ones too; the page after a gap, other documents and the
// file itself stay.
TEST_F(DocTracking, PagesGoWhenTheLastUseLetsGo) {
  MakePages("S0001", 1, 12);
  MakePages("S0001", 14, 14);
  MakePages("S0002", 1, 2);
  for (int k : {1, 7, 12}) {
    char name[16];
    std::snprintf(name, sizeof name, "S0001%03d.TIF", k);
    ASSERT_EQ(dos::SetAttributes("F:\\Docs\\" + std::string(name), dos::kAttrReadOnly), 0);
  }
  ASSERT_FALSE(std::filesystem::exists(Host("Docs/docs.dat")));

  DocTrackInsert(Event("S0001001.TIF", "Anna"));
  DocTrackInsert(Event("S0001001.TIF", "Bert"));
  DocTrackInsert(Event("S0001001.TIF", "Carl"));
  std::vector<uint8_t> r = Record("S0001001.TIF");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(Le16At(r, 303), 3);
  EXPECT_EQ(Le16At(r, 310), 1);
  EXPECT_EQ(BytesAt(r, 0, 13), std::string("S0001001.TIF\0", 13));
  EXPECT_EQ(BytesAt(r, 13, 13), std::string("S0001001.TIF\0", 13));
  EXPECT_EQ(BytesAt(r, 269, 5), std::string("Anna\0", 5));

  EXPECT_TRUE(DocTrackDeleteEqual("S0001001.TIF"));
  EXPECT_TRUE(DocTrackDeleteEqual("S0001001.TIF"));
  EXPECT_EQ(Le16At(Record("S0001001.TIF"), 303), 1);
  EXPECT_EQ(DocsFolder().size(), 16u);  // 13 pages of S0001, 2 of S0002, docs.dat

  EXPECT_TRUE(DocTrackDeleteEqual("S0001001.TIF"));
  EXPECT_TRUE(Record("S0001001.TIF").empty());
  EXPECT_EQ(DocsFolder(),
            (std::set<std::string>{"docs.dat", "S0001014.TIF", "S0002001.TIF", "S0002002.TIF"}));
  EXPECT_EQ(Log(), "");
}

// A document without its record is not counted, and is reported under its
// context on the console and in the log, as is an outcome with nowhere to go.
TEST_F(DocTracking, UnknownDocumentIsNotCountedAndIsReported) {
  MakePages("S0003", 1, 1);
  EXPECT_FALSE(DocTrackDeleteEqual("S0003001.TIF"));
  EXPECT_TRUE(std::filesystem::exists(Host("Docs/S0003001.TIF")));
  EXPECT_TRUE(ScreenShows("Doctrack Delete Equal:B-ERROR=:4")) << Log();
  EXPECT_NE(Log().find(":Doctrack Delete Equal:B-ERROR=4\r\n"), std::string::npos) << Log();
  DocTrackUpdate(Event("S0009001.TIF"), kOutcomeFiled);
  EXPECT_TRUE(ScreenShows("DocTrack Update:B-ERROR=:4"));
  EXPECT_NE(Log().find(":DocTrack Update:B-ERROR=4\r\n"), std::string::npos) << Log();
}

// The outcome lands on the document, or on the cover page for cover_used
// 2; a mail job writes nothing.
TEST_F(DocTracking, UpdateWritesTheOutcome) {
  DocTrackInsert(Event("S0001001.TIF"));
  DocTrackInsert(Event("C0001001.TXT"));
  EventForm event = Event("S0001001.TIF");
  DocTrackUpdate(event, kOutcomeFiled);
  EXPECT_EQ(Le16At(Record("S0001001.TIF"), 310), 0);

  event.cover_used = 2;
  event.cover_page = "C0001001.TXT";
  DocTrackUpdate(event, kOutcomeError);
  EXPECT_EQ(Le16At(Record("C0001001.TXT"), 310), -1);
  EXPECT_EQ(Le16At(Record("S0001001.TIF"), 310), 0);

  EventForm mail = Event("S0001001.TIF");
  mail.mail_job = 1;
  DocTrackUpdate(mail, kOutcomeError);
  EXPECT_EQ(Le16At(Record("S0001001.TIF"), 310), 0);
  EXPECT_EQ(Le16At(Record("S0001001.TIF"), 303), 1);
  EXPECT_EQ(Log(), "");
}

// Four programs count the same new documents at once (docs.dat missing at
// the start): no use is lost.
TEST_F(DocTracking, CountsOfManyProgramsAddUp) {
  constexpr int kPrograms = 4, kDocuments = 20;
  auto name = [](int d) {
    char text[16];
    std::snprintf(text, sizeof text, "S00%02d001.TIF", d);
    return std::string(text);
  };
  std::vector<pid_t> children;
  for (int p = 0; p < kPrograms; ++p) {
    const pid_t pid = fork();
    if (pid == 0) {
      for (int d = 0; d < kDocuments; ++d) DocTrackInsert(Event(name(d)));
      _exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const auto records = ReadAll("F:\\Docs\\docs.dat", kDocumentRecordLength);
  ASSERT_EQ(records.size(), size_t{kDocuments});
  for (const auto& r : records) EXPECT_EQ(Le16At(r, 303), kPrograms) << GetText(r, kDocName);
  EXPECT_EQ(Log(), "");
}

}  // namespace
}  // namespace records::test
