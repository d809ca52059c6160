// Create-unique and clock-made names, alone and from eight processes at once.
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>

#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/tests/dos_fixture.h"

namespace {

using dos_test::DosTree;

class UniqueTest : public DosTree {};

// The server's received-file maker: DDhhmmss.Tcc.
std::string ServerStamp(const dos::DateTime& t) {
  return dos::TwoDigits(t.day) + dos::TwoDigits(t.hour) + dos::TwoDigits(t.minute) + dos::TwoDigits(t.second) +
         ".T" + dos::TwoDigits(t.hundredths);
}

TEST_F(UniqueTest, CreateUniqueMakesAnEightCharacterNameInTheGivenDirectory) {
  MakeDir("Velmira");
  for (const char* dir : {"F:\\VELMIRA", "F:\\VELMIRA\\"}) {
    dos::Handle h = 0;
    std::string path;
    ASSERT_EQ(dos::CreateUnique(dir, dos::kAttrHidden, h, path), dos::kOk);
    ASSERT_EQ(path.rfind("F:\\VELMIRA\\", 0), 0u) << path;
    std::string name = path.substr(11);
    EXPECT_EQ(name.size(), 8u);
    EXPECT_TRUE(dos::IsPlainName(name)) << name;
    uint16_t n = 0;
    EXPECT_EQ(dos::Write(h, "swap", 4, n), dos::kOk);
    dos::Close(h);
    EXPECT_EQ(Slurp(Host("Velmira/" + name)), "swap");
  }
  dos::Handle h = 0;
  std::string path;
  EXPECT_EQ(dos::CreateUnique("F:\\NODIR", 0, h, path), dos::kPathNotFound);
}

TEST_F(UniqueTest, AStampedNameThatExistsMovesOnByAHundredth) {
  MakeDir("FaxIn");
  MakeFile("FaxIn/26101557.T99", "old");
  MakeFile("FaxIn/26101558.t00", "old");  // lower case is the same DOS name
  // The maker names the k-th moment it is offered after a fixed moment, so
  // the names it gives are known; the moments must follow each other by one
  // hundredth.
  dos::DateTime fixed;
  fixed.day = 26;
  fixed.hour = 10;
  fixed.minute = 15;
  fixed.second = 57;
  fixed.hundredths = 99;
  std::vector<dos::DateTime> moments;
  auto maker = [&](const dos::DateTime& t) {
    moments.push_back(t);
    return ServerStamp(dos::AddHundredths(fixed, static_cast<int64_t>(moments.size()) - 1));
  };
  dos::Handle h = 0;
  std::string name, path;
  ASSERT_EQ(dos::CreateStamped("F:\\FAXIN", maker, h, name, path), dos::kOk);
  dos::Close(h);
  EXPECT_EQ(name, "26101558.T01");
  EXPECT_EQ(path, "F:\\FAXIN\\26101558.T01");
  ASSERT_EQ(moments.size(), 3u);
  for (size_t i = 1; i < moments.size(); ++i) {
    dos::DateTime next = dos::AddHundredths(moments[i - 1], 1);
    EXPECT_EQ(dos::PackDateTime(moments[i]), dos::PackDateTime(next));
    EXPECT_EQ(moments[i].hundredths, next.hundredths);
  }
  EXPECT_EQ(Slurp(Host("FaxIn/26101557.T99")), "old");
  EXPECT_EQ(Slurp(Host("FaxIn/26101558.t00")), "old");
  EXPECT_TRUE(HostExists("FaxIn/26101558.T01"));

  auto bad = [](const dos::DateTime&) { return std::string("..\\X"); };
  EXPECT_EQ(dos::CreateStamped("F:\\FAXIN", bad, h, name, path), dos::kInvalidName);
  auto stuck = [](const dos::DateTime&) { return std::string("26101557.T99"); };
  EXPECT_EQ(dos::CreateStamped("F:\\FAXIN", stuck, h, name, path), dos::kCannotMake);

  // A failure names the path that was tried.
  auto once = [](const dos::DateTime&) { return std::string("26101559.T00"); };
  path.clear();
  EXPECT_EQ(dos::CreateStamped("F:\\NOWHERE", once, h, name, path), dos::kPathNotFound);
  EXPECT_EQ(path, "F:\\NOWHERE\\26101559.T00");
}

TEST_F(UniqueTest, MovingOnCarriesThroughTheSecond) {
  dos::DateTime t;
  t.day = 5;
  t.hour = 9;
  t.minute = 7;
  t.second = 3;
  t.hundredths = 99;
  EXPECT_EQ(ServerStamp(dos::AddHundredths(t, 1)), "05090704.T00");
}

// The calendar under the carries: month ends, leap days, year ends, both
// ways, with the weekday; and seconds since 1980 as the CAS driver counts.
TEST(Calendar, CarriesWeekdaysAndSecondsSince1980) {
  const auto at = [](int year, int month, int day, int hour, int minute, int second, int hundredths) {
    dos::DateTime t;
    t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
    t.hundredths = hundredths;
    return t;
  };
  const auto text = [](const dos::DateTime& t) {
    char out[40];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d.%02d w%d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, t.hundredths, t.day_of_week);
    return std::string(out);
  };
  EXPECT_EQ(text(dos::AddHundredths(at(2024, 2, 28, 23, 59, 59, 99), 1)), "2024-02-29 00:00:00.00 w4");
  EXPECT_EQ(text(dos::AddHundredths(at(2023, 2, 28, 23, 59, 59, 99), 1)), "2023-03-01 00:00:00.00 w3");
  EXPECT_EQ(text(dos::AddHundredths(at(2026, 12, 31, 23, 59, 30, 0), 3000)), "2027-01-01 00:00:00.00 w5");
  EXPECT_EQ(text(dos::AddHundredths(at(2027, 1, 1, 0, 0, 0, 0), -1)), "2026-12-31 23:59:59.99 w4");
  EXPECT_EQ(text(dos::AddSeconds(at(2000, 2, 28, 12, 0, 0, 0), 86400)), "2000-02-29 12:00:00.00 w2");
  EXPECT_EQ(dos::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(dos::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(dos::DaysInMonth(2026, 4), 30);
  EXPECT_EQ(dos::DayOfWeek(2026, 12, 26), 6);
  EXPECT_EQ(dos::SecondsSince1980(at(1980, 1, 1, 0, 0, 0, 0)), 0);
  EXPECT_EQ(dos::SecondsSince1980(at(1980, 1, 2, 0, 0, 1, 50)), 86401);
  EXPECT_EQ(dos::SecondsSince1980(at(2026, 12, 26, 10, 15, 57, 0)), 1482747357);
}

TEST_F(UniqueTest, EightProcessesNeverShareAName) {
  constexpr int kProcesses = 8;
  constexpr int kEach = 200;
  MakeDir("FaxOut");
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(gate[1]);
      char c;
      if (read(gate[0], &c, 1) != 0) _exit(3);  // wait until the parent opens the gate
      std::FILE* log = std::fopen(Host("names." + std::to_string(p)).c_str(), "w");
      if (log == nullptr) _exit(4);
      for (int i = 0; i < kEach; ++i) {
        dos::Handle h = 0;
        std::string path, name;
        if (dos::CreateUnique("F:\\FAXOUT\\", 0, h, path) != dos::kOk) _exit(5);
        std::fprintf(log, "%s\n", path.c_str());
        dos::Close(h);
        if (dos::CreateStamped("F:\\FaxOut", ServerStamp, h, name, path) != dos::kOk) _exit(6);
        std::fprintf(log, "%s\n", path.c_str());
        dos::Close(h);
      }
      std::fclose(log);
      _exit(0);
    }
    children.push_back(pid);
  }
  close(gate[0]);
  close(gate[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }

  std::set<std::string> recorded;
  size_t lines = 0;
  for (int p = 0; p < kProcesses; ++p) {
    std::ifstream in(Host("names." + std::to_string(p)));
    std::string line;
    while (std::getline(in, line)) {
      ++lines;
      recorded.insert(line.substr(line.rfind('\\') + 1));
    }
  }
  EXPECT_EQ(lines, size_t{kProcesses * kEach * 2});
  EXPECT_EQ(recorded.size(), lines) << "two processes were handed the same name";

  std::set<std::string> on_disk;
  DIR* d = opendir(Host("FaxOut").c_str());
  ASSERT_NE(d, nullptr);
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") on_disk.insert(n);
  }
  closedir(d);
  EXPECT_EQ(on_disk, recorded);
}

}  // namespace
