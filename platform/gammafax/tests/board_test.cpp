// The board's programs and queue: PGCONV's TIFF output read by libtiff,
// PGPRINT's PostScript rendered by Ghostscript and its PCL raster, BRDQ's
// exchanges, and a board killed in the middle of a job.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/ccitt/tests/fax_fixture.h"
#include "platform/dos/drives.h"
#include "platform/faxnet/text_pages.h"
#include "platform/gammafax/board.h"
#include "platform/gammafax/board_process.h"
#include "platform/gammafax/brdq.h"
#include "platform/gammafax/tools.h"

namespace gammafax {
namespace {

namespace fs = std::filesystem;
using fax_fixture::Page;

class Board : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fax_fixture::TempDir("gammafax-test");
    setenv("DOS_DRIVES", ("F=" + dir_).c_str(), 1);
    setenv("GFAX", "F:\\GFAX", 1);
    setenv("DOS_LPT1", (dir_ + "/lpt1.out").c_str(), 1);
    dos::ReloadDrives();
    fs::create_directories(dir_ + "/GFAX");
    board_ = HostBoardDirectory();
  }
  void TearDown() override { if (!HasFailure()) fax_fixture::RemoveTree(dir_); }
  int Brdq(const std::string& file, const std::string& command) {
    return BrdqMain({file, command}, stderr);
  }
  static Page FromBitmap(const faxnet::Bitmap& b) {
    Page p;
    p.width = b.width;
    p.height = b.height;
    for (int y = 0; y < b.height; ++y) p.bits.insert(p.bits.end(), b.Row(y), b.Row(y) + b.stride);
    return p;
  }
  std::string dir_, board_;
};

TEST_F(Board, PgconvWritesTextAndReceivedPagesAsTiff) {
  const std::string text = std::string(70, 'x') + "\r\nsecond line\r\n" + std::string(80, '\n') + "page two\r\n";
  { std::ofstream(dir_ + "/BODY.TXT") << text; }
  ASSERT_EQ(PgconvMain({"-q1", "F:\\BODY.TXT", "F:\\BODY.TIF"}, stderr), 0);
  const auto pages = faxnet::RenderText(text, true);
  ASSERT_EQ(pages.size(), 2u);
  Page got;
  ASSERT_TRUE(fax_fixture::DecodeWithLibtiff(dir_ + "/BODY.TIF", got));  // the first page
  EXPECT_TRUE(got == FromBitmap(pages[0]));
  ASSERT_TRUE(fax_fixture::DecodeWithMagick(dir_ + "/BODY.TIF", 1, got));
  EXPECT_TRUE(got == FromBitmap(pages[1]));
  EXPECT_NE(fax_fixture::Output("tiffinfo '" + dir_ + "/BODY.TIF' 2>&1").find("Group 3 Options: (0 = 0x0)"),
            std::string::npos);

  // -q0: the received page files of a fax, 001 and 002, into one Group 4 file.
  const Page a = fax_fixture::MakePage(1728, 80, 1), b = fax_fixture::MakePage(1728, 60, 2);
  ASSERT_TRUE(fax_fixture::MakeTiff(a, dir_, "R0001001.TIF", "g3:1d"));
  ASSERT_TRUE(fax_fixture::MakeTiff(b, dir_, "R0001002.TIF", "g3:2d"));
  ASSERT_EQ(PgconvMain({"-q0", "F:\\R0001001.TIF", "F:\\T0001001.TIF"}, stderr), 0);
  const std::string info = fax_fixture::Output("tiffinfo '" + dir_ + "/T0001001.TIF' 2>&1");
  EXPECT_NE(info.find("CCITT Group 4"), std::string::npos) << info;
  ASSERT_TRUE(fax_fixture::DecodeWithMagick(dir_ + "/T0001001.TIF", 0, got));
  EXPECT_TRUE(got == a);
  ASSERT_TRUE(fax_fixture::DecodeWithMagick(dir_ + "/T0001001.TIF", 1, got));
  EXPECT_TRUE(got == b);
  // -q1 on a TIFF file: every page, here uncompressed in strips of 16 rows.
  ASSERT_TRUE(fax_fixture::MakeTiff(a, dir_, "A.TIF", "none", false, 16));
  ASSERT_TRUE(fax_fixture::MakeTiff(b, dir_, "B.TIF", "none", false, 16));
  ASSERT_EQ(fax_fixture::Output("cd '" + dir_ + "' && tiffcp A.TIF B.TIF TWO.TIF && echo ok"), "ok\n");
  ASSERT_EQ(PgconvMain({"-q1", "F:\\TWO.TIF", "F:\\TWOG3.TIF"}, stderr), 0);
  EXPECT_EQ(fax_fixture::Output("tiffinfo -D '" + dir_ + "/TWOG3.TIF' 2>&1 | grep -ci error"), "0\n");
  ASSERT_TRUE(fax_fixture::DecodeWithLibtiff(dir_ + "/TWOG3.TIF", got));
  EXPECT_TRUE(got == a);
  ASSERT_TRUE(fax_fixture::DecodeWithMagick(dir_ + "/TWOG3.TIF", 1, got));
  EXPECT_TRUE(got == b);
  EXPECT_EQ(PgconvMain({"-q1", "F:\\MISSING.TIF", "F:\\X.TIF"}, stderr), 2);
  EXPECT_EQ(PgconvMain({"-q0", "F:\\MISSING.TIF", "F:\\X.TIF"}, stderr), 2);
  EXPECT_EQ(PgconvMain({"-q9", "a", "b"}, stderr), 1);
}

TEST_F(Board, PgprintPrintsThroughThePrintUnit) {
  const Page page = fax_fixture::MakePage(1728, 200, 5);
  ASSERT_TRUE(fax_fixture::MakeTiff(page, dir_, "F.TIF", "g4", false, 0, 200));
  ASSERT_EQ(PgprintMain({"-m17", "F:\\F.TIF", "LPT1"}, stderr), 0);
  // PostScript: the page of 100 rows per inch as 400 rows of 1632 dots,
  // which Ghostscript renders.
  const std::string out = dir_ + "/lpt1.out";
  const std::string ps = fax_fixture::Output("cat '" + out + "'");
  const size_t mask = ps.find(" 1632 400 S_IMAGEMASK\r\n");
  ASSERT_NE(mask, std::string::npos) << ps.substr(0, 2000);
  // The first image row is the page's first row, black dots as 1 bits.
  std::string hex;
  for (int i = 0; i < 204; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02X", page.row(0)[i]);
    hex += b;
  }
  EXPECT_EQ(ps.substr(mask + 23, 408), hex);
  EXPECT_EQ(ps.substr(mask + 23 + 408, 408), hex);  // and again: the row twice
  EXPECT_EQ(fax_fixture::Run("gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw -r100 -sOutputFile=/dev/null '" + out + "'"), 0);
  fs::remove(out);
  ASSERT_EQ(PgprintMain({"-m3", "-s1", "-x1", "F:\\F.TIF", "LPT1"}, stderr), 0);
  EXPECT_NE(fax_fixture::Output("cat '" + out + "'").find("\x1B*t150R"), std::string::npos);
  EXPECT_EQ(PgprintMain({"-m17", "F:\\NONE.TIF", "LPT1"}, stderr), 2);
  EXPECT_EQ(PgprintMain({"-m17", "F:\\F.TIF"}, stderr), 1);
}

TEST_F(Board, BrdqQueueExchanges) {
  // /I gives an init record; /S queues what the server built on it.
  const std::string req = dir_ + "/REQ.G01";
  ASSERT_EQ(Brdq("F:\\REQ.G01", "/I"), 0);
  Record r{};
  ASSERT_TRUE(ReadRecord(req, r));
  EXPECT_EQ(Get16(r, 100), 9600);
  EXPECT_EQ(Brdq("F:\\REQ.G01", "/S"), 4);  // no dial text, no send list
  PutText(r, at::kDialText, 22, "5552002");
  PutText(r, at::kSendList, 66, "F:\\GFAX\\LIST");
  std::memcpy(r.data() + at::kKey, "26/12/2614:05:30Anna    00101000", 32);
  ASSERT_TRUE(WriteRecordAtomically(req, r));
  ASSERT_EQ(Brdq("F:\\REQ.G01", "/S"), 0);
  EXPECT_EQ(Entries(board_, "SEND").size(), 1u);
  // No result yet for the job's key.
  EXPECT_EQ(Brdq("F:\\REQ.G01", "/GETSTAT"), 5);

  // The receive queue: READFIRST answers the oldest; DELETECURRENT takes its
  // entry and leaves its files for the server.
  Record empty{};
  ASSERT_TRUE(WriteRecordAtomically(req, empty));
  ASSERT_EQ(Brdq("F:\\REQ.G01", "READFIRST"), 0);
  ASSERT_TRUE(ReadRecord(req, r));
  EXPECT_EQ(Get16(r, at::kPagesReceived), 0);
  fs::create_directories(dir_ + "/GFAX/LINE1");
  { std::ofstream(dir_ + "/GFAX/LINE1/F0001001.TIF") << "page"; }
  { std::ofstream(dir_ + "/GFAX/LINE1/F0003001.TIF") << "page"; }
  for (uint32_t n : {7u, 3u}) {
    Record q{};
    PutText(q, at::kReceivedPath, 72, "F:\\GFAX\\LINE1\\F000" + std::to_string(n) + "001.TIF");
    Put16(q, at::kPagesReceived, 1);
    ASSERT_TRUE(WriteRecordAtomically(EntryPath(board_, "RECV", n, "RCV"), q));
  }
  ASSERT_EQ(Brdq("F:\\REQ.G01", "READFIRST"), 0);
  ASSERT_TRUE(ReadRecord(req, r));
  EXPECT_EQ(GetText(r, at::kReceivedPath, 72), "F:\\GFAX\\LINE1\\F0003001.TIF");
  ASSERT_EQ(Brdq("F:\\REQ.G01", "DELETECURRENT"), 0);
  ASSERT_EQ(Entries(board_, "RECV").size(), 1u);
  EXPECT_NE(Entries(board_, "RECV")[0].find("00000007"), std::string::npos);
  EXPECT_TRUE(fs::exists(dir_ + "/GFAX/LINE1/F0001001.TIF"));
  ASSERT_EQ(Entries(board_, "TAKEN").size(), 1u);

  // A taken fax whose files are still there long after comes back onto the
  // queue (the server ended before it had them); one whose files are gone
  // is forgotten.
  SweepTakenFaxes(board_, 3600);
  EXPECT_EQ(Entries(board_, "TAKEN").size(), 1u);
  SweepTakenFaxes(board_, 0);
  EXPECT_TRUE(Entries(board_, "TAKEN").empty());
  ASSERT_EQ(Entries(board_, "RECV").size(), 2u);
  ASSERT_EQ(Brdq("F:\\REQ.G01", "READFIRST"), 0);
  ASSERT_EQ(Brdq("F:\\REQ.G01", "DELETECURRENT"), 0);
  fs::remove(dir_ + "/GFAX/LINE1/F0003001.TIF");
  SweepTakenFaxes(board_, 0);
  EXPECT_TRUE(Entries(board_, "TAKEN").empty());
  EXPECT_EQ(Entries(board_, "RECV").size(), 1u);

  // Line states: lines the board has not written count as idle.
  ASSERT_EQ(Brdq("F:\\GFAX\\LSTAT.BIN", "/CPSTATES"), 0);
  std::ifstream in(dir_ + "/GFAX/LSTAT.BIN", std::ios::binary);
  const std::string states((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(states.size(), 16u);
  EXPECT_EQ(states[0], 16);
  EXPECT_EQ(Brdq("F:\\REQ.G01", "/BOGUS"), 1);
  unsetenv("GFAX");
  EXPECT_EQ(Brdq("F:\\REQ.G01", "/I"), 2);
}

TEST_F(Board, AJobABoardWasKilledInIsReportedFailedNotSentTwice) {
  Record r{};
  std::memcpy(r.data() + at::kKey, "26/12/2614:05:30Anna    00101000", 32);
  fs::create_directories(board_ + "BOARD/RUN");
  ASSERT_TRUE(WriteRecordAtomically(board_ + "BOARD/RUN/00000004.JOB", r));
  // A half-written queue file (the write before its rename) is no entry.
  { std::ofstream(board_ + "BOARD/RUN/00000005.JOB.new") << "half"; }
  RecoverInterruptedJobs(board_);
  EXPECT_TRUE(Entries(board_, "RUN").empty());
  ASSERT_EQ(Entries(board_, "DONE").size(), 1u);
  Record done{};
  ASSERT_TRUE(ReadRecord(Entries(board_, "DONE")[0], done));
  EXPECT_EQ(Get16(done, at::kStatus), kSendFailed);
  // The server's status request finds it by its key.
  const std::string req = dir_ + "/REQ.G02";
  ASSERT_TRUE(WriteRecordAtomically(req, r));
  ASSERT_EQ(BrdqMain({"F:\\REQ.G02", "/GETSTAT"}, stderr), 0);
  ASSERT_TRUE(ReadRecord(req, done));
  EXPECT_EQ(Get16(done, at::kStatus), kSendFailed);
  // It stays, found by its key, until the server has filed it.
  ASSERT_TRUE(WriteRecordAtomically(req, r));
  EXPECT_EQ(BrdqMain({"F:\\REQ.G02", "/FIND"}, stderr), 0);
  EXPECT_EQ(BrdqMain({"F:\\REQ.G02", "/DELSTAT"}, stderr), 0);
  EXPECT_TRUE(Entries(board_, "DONE").empty());
  EXPECT_EQ(BrdqMain({"F:\\REQ.G02", "/FIND"}, stderr), 5);
}

// A cancel takes a queued job off the send queue; a job the board does not
// hold (finished and filed, or never sent) cannot be cancelled.
TEST_F(Board, BrdqCancelsAQueuedJob) {
  Record r{};
  std::memcpy(r.data() + at::kKey, "26/12/2614:05:30Anna    00101000", 32);
  ASSERT_TRUE(WriteRecordAtomically(EntryPath(board_, "SEND", 8, "JOB"), r));
  const std::string req = dir_ + "/REQ.G03";
  ASSERT_TRUE(WriteRecordAtomically(req, r));
  EXPECT_EQ(BrdqMain({"F:\\REQ.G03", "/FIND"}, stderr), 0);
  EXPECT_EQ(BrdqMain({"F:\\REQ.G03", "/CANCEL"}, stderr), 0);
  EXPECT_TRUE(Entries(board_, "SEND").empty());
  EXPECT_EQ(BrdqMain({"F:\\REQ.G03", "/FIND"}, stderr), 5);
  EXPECT_EQ(BrdqMain({"F:\\REQ.G03", "/CANCEL"}, stderr), 6);
}

}  // namespace
}  // namespace gammafax
