// Compound files: what the field's tools read from ours, the open modes
// between opens, transactions, and saves killed at random moments.
#include "platform/ole/storage.h"

#include "platform/ole/tests/olefile_reading.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace ole {
namespace {

namespace fs = std::filesystem;

const CLSID kRootClass = *CLSID::FromString("{1A1D9141-EA47-101A-BB57-0298DFEFEA9D}");
const CLSID kNoteClass = *CLSID::FromString("{A2482540-0F5D-101B-BB57-00608CC0BA93}");

std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  int rc = ole_test::ShellCommand(command, &output);
  if (status) *status = rc;
  return output;
}

// olefile's reading as its lines, for comparing whole trees.
std::string OleFileTree(const fs::path& file, int* status = nullptr) {
  return Shell("/usr/bin/python3 " OLE_TESTS_DIR "/olefile_tree.py '" + file.string() + "'", status);
}

class StorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("ole_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "PAGE.VCP").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Write(Storage& storage, const std::string& name, const std::string& text) {
    std::shared_ptr<Stream> stream;
    ASSERT_EQ(storage.CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream), S_OK);
    ASSERT_EQ(stream->Write(text.data(), static_cast<uint32_t>(text.size()), nullptr), S_OK);
  }
  std::string Read(Storage& storage, const std::string& name) {
    std::shared_ptr<Stream> stream;
    if (storage.OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, stream) != S_OK) return "<none>";
    std::string text(stream->Size(), '\0');
    stream->Read(text.data(), static_cast<uint32_t>(text.size()), nullptr);
    return text;
  }
  // A file with a stream, a sub-storage with a class id and a stream in it.
  void MakeSample(const std::string& contents) {
    std::shared_ptr<Storage> root;
    ASSERT_EQ(StgCreateDocfile(path_, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, root), S_OK);
    root->SetClass(kRootClass);
    Write(*root, "Contents", contents);
    std::shared_ptr<Storage> sub;
    ASSERT_EQ(root->CreateStorage("Embedding 1", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, sub), S_OK);
    sub->SetClass(kNoteClass);
    Write(*sub, "\001CompObj", "object");
    ASSERT_EQ(sub->Commit(), S_OK);
    sub.reset();
    ASSERT_EQ(root->Commit(), S_OK);
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(StorageTest, FieldToolsReadTheTreeClassIdsAndBytes) {
  std::string big(5000, 'x');  // beyond the small-block limit: stored in 512-byte sectors
  MakeSample(big);
  int status = -1;
  std::string tree = OleFileTree(path_, &status);
  ASSERT_EQ(status, 0) << tree;
  std::ostringstream expected;
  std::string big_hex;
  for (size_t i = 0; i < big.size(); ++i) big_hex += "78";
  expected << "root 1A1D9141-EA47-101A-BB57-0298DFEFEA9D\n"
           << "stream Contents 5000 " << big_hex << "\n"
           << "storage Embedding 1 A2482540-0F5D-101B-BB57-00608CC0BA93\n"
           << "stream Embedding 1/\001CompObj 6 6f626a656374\n";
  EXPECT_EQ(tree, expected.str());

  std::string list = Shell("gsf list '" + path_ + "'");
  EXPECT_NE(list.find("Contents"), std::string::npos) << list;
  EXPECT_NE(list.find("Embedding 1"), std::string::npos) << list;
  EXPECT_NE(list.find("5000"), std::string::npos) << list;

  // The sector size is 512 (shift 9 at offset 30 of the header).
  std::ifstream in(path_, std::ios::binary);
  char header[32];
  in.read(header, 32);
  EXPECT_EQ(header[30], 9);

  // And our reader gives back what was written, names compared without case.
  std::shared_ptr<Storage> root;
  ASSERT_EQ(StgOpenStorage(path_, STGM_TRANSACTED | STGM_READ | STGM_SHARE_DENY_WRITE, root), S_OK);
  STATSTG stat;
  root->Stat(stat);
  EXPECT_EQ(stat.clsid, kRootClass);
  EXPECT_EQ(Read(*root, "CONTENTS"), big);
  std::shared_ptr<Storage> sub;
  ASSERT_EQ(root->OpenStorage("embedding 1", STGM_READ | STGM_SHARE_EXCLUSIVE, sub), S_OK);
  sub->Stat(stat);
  EXPECT_EQ(stat.clsid, kNoteClass);
  EXPECT_EQ(Read(*sub, "\001CompObj"), "object");
}

// Two opens of one file, judged as DOS judges their access and sharing;
// the same between processes (the DOS layer's locks belong to the open).
TEST_F(StorageTest, OpenModesBetweenOpens) {
  MakeSample("a");
  struct Case {
    uint32_t first, second;
    HRESULT expected;
  } cases[] = {
      // The editor holds the file: rasterise mode is refused, so is a second editor.
      {0x00010022, 0x00010020, STG_E_SHAREVIOLATION},
      {0x00010022, 0x00010022, STG_E_SHAREVIOLATION},
      // Rasterise mode first: a second rasteriser reads, the editor is refused.
      {0x00010020, 0x00010020, S_OK},
      {0x00010020, 0x00010022, STG_E_SHAREVIOLATION},
      {STGM_READ | STGM_SHARE_DENY_NONE, STGM_READWRITE | STGM_SHARE_DENY_NONE, S_OK},
      {STGM_READ | STGM_SHARE_EXCLUSIVE, STGM_READ | STGM_SHARE_DENY_NONE, STG_E_SHAREVIOLATION},
      {STGM_READWRITE | STGM_SHARE_DENY_NONE, STGM_READ | STGM_SHARE_DENY_WRITE, STG_E_SHAREVIOLATION},
  };
  for (const Case& c : cases) {
    std::shared_ptr<Storage> first, second;
    ASSERT_EQ(StgOpenStorage(path_, c.first, first), S_OK);
    EXPECT_EQ(StgOpenStorage(path_, c.second, second), c.expected)
        << std::hex << c.first << " then " << c.second;
  }
}

TEST_F(StorageTest, OpenFailures) {
  std::shared_ptr<Storage> root;
  EXPECT_EQ(StgOpenStorage((dir_ / "NONE.VCP").string(), 0x00010020, root), STG_E_FILENOTFOUND);
  EXPECT_EQ(StgOpenStorage((dir_ / "NO" / "NONE.VCP").string(), 0x00010020, root), STG_E_PATHNOTFOUND);
  std::ofstream(dir_ / "TEXT.VCP") << "not a compound file, a few words of text and more of them";
  EXPECT_EQ(StgOpenStorage((dir_ / "TEXT.VCP").string(), 0x00010020, root), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(StgIsStorageFile((dir_ / "TEXT.VCP").string()), S_FALSE);
  MakeSample("a");
  EXPECT_EQ(StgIsStorageFile(path_), S_OK);
  EXPECT_EQ(StgCreateDocfile(path_, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, root), STG_E_FILEALREADYEXISTS);
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read);
  if (geteuid() != 0) {
    EXPECT_EQ(StgOpenStorage(path_, 0x00010022, root), STG_E_ACCESSDENIED);
  }
}

TEST_F(StorageTest, ElementsOpenExclusivelyAndWithinTheirStoragesAccess) {
  MakeSample("a");
  std::shared_ptr<Storage> root;
  ASSERT_EQ(StgOpenStorage(path_, 0x00010020, root), S_OK);
  std::shared_ptr<Stream> stream, again;
  // Read-write inside a read-only storage is refused; reading is not.
  EXPECT_EQ(root->OpenStream("CONTENTS", STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->OpenStream("Contents", STGM_READ | STGM_SHARE_DENY_WRITE, stream), STG_E_INVALIDFLAG);
  ASSERT_EQ(root->OpenStream("Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, stream), S_OK);
  EXPECT_EQ(root->OpenStream("Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, again), STG_E_ACCESSDENIED);
  EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->CreateStream("=isa", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, again), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->Commit(), STG_E_ACCESSDENIED);
  stream.reset();
  EXPECT_EQ(root->OpenStream("Contents", STGM_READ | STGM_SHARE_EXCLUSIVE, again), S_OK);
  EXPECT_EQ(root->OpenStream("Missing", STGM_READ | STGM_SHARE_EXCLUSIVE, stream), STG_E_FILENOTFOUND);
}

TEST_F(StorageTest, TransactedChangesReachTheFileOnlyAtCommit) {
  MakeSample("old");
  std::shared_ptr<Storage> root;
  ASSERT_EQ(StgOpenStorage(path_, 0x00010022, root), S_OK);
  Write(*root, "Contents", "new");
  {
    // A transacted sub-storage: its change reaches the root at its own commit.
    std::shared_ptr<Storage> sub;
    ASSERT_EQ(root->OpenStorage("Embedding 1", STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, sub), S_OK);
    Write(*sub, "Dropped", "x");
    sub->Revert();
    Write(*sub, "Kept", "y");
    sub->Commit();
  }
  // Not yet in the file.
  EXPECT_NE(OleFileTree(path_).find("stream Contents 3 6f6c64"), std::string::npos);
  ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
  std::string tree = OleFileTree(path_);
  EXPECT_NE(tree.find("stream Contents 3 6e6577"), std::string::npos) << tree;
  EXPECT_NE(tree.find("Embedding 1/Kept"), std::string::npos) << tree;
  EXPECT_EQ(tree.find("Dropped"), std::string::npos) << tree;
  // The commit's new file holds the open's deny-write as the old one did.
  std::shared_ptr<Storage> other;
  EXPECT_EQ(StgOpenStorage(path_, 0x00010020, other), STG_E_SHAREVIOLATION);
  // Changes after a revert are gone; only the commit's file stays.
  Write(*root, "Contents", "later");
  root->Revert();
  EXPECT_EQ(Read(*root, "Contents"), "new");
  root.reset();
  ASSERT_EQ(StgOpenStorage(path_, 0x00010020, other), S_OK);
  EXPECT_EQ(Read(*other, "Contents"), "new");
  // No temporary file is left beside the cover page.
  int files = 0;
  for (auto& entry : fs::directory_iterator(dir_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

// A program saving over and over is killed at random moments; afterwards
// every file in the directory opens in olefile and holds one whole version.
// KILL_TEST_SEED replays a run.
TEST_F(StorageTest, SavesKilledAtRandomMomentsLeaveOldOrNewFile) {
  const char* given = std::getenv("KILL_TEST_SEED");
  unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  std::printf("kill test seed %u (KILL_TEST_SEED=%u replays it)\n", seed, seed);
  std::mt19937 random(seed);
  MakeSample("version 0");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; round < 12 && std::chrono::steady_clock::now() < deadline; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
      close(ready[0]);
      std::shared_ptr<Storage> root;
      if (StgOpenStorage(path_, 0x00010022, root) != S_OK) _exit(3);
      if (write(ready[1], "r", 1) != 1) _exit(4);
      for (int version = 1;; ++version) {
        std::string text = "version " + std::to_string(version) + std::string(version % 3000, 'v');
        std::shared_ptr<Stream> stream;
        root->CreateStream("Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, stream);
        stream->Write(text.data(), static_cast<uint32_t>(text.size()), nullptr);
        stream.reset();
        if (root->Commit() != S_OK) _exit(5);
      }
    }
    close(ready[1]);
    char byte;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    usleep(std::uniform_int_distribution<int>(0, 40000)(random));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "saver ended on its own: " << WEXITSTATUS(status);
    for (auto& entry : fs::directory_iterator(dir_)) {
      int rc = -1;
      std::string tree = OleFileTree(entry.path(), &rc);
      ASSERT_EQ(rc, 0) << entry.path() << " round " << round << ": " << tree;
      // One whole version: the stream's text is "version N" followed by N % 3000 'v's.
      size_t at = tree.find("stream Contents ");
      ASSERT_NE(at, std::string::npos) << tree;
      std::istringstream fields(tree.substr(at + 16));
      size_t size = 0;
      std::string hex;
      fields >> size >> hex;
      std::string text;
      for (size_t i = 0; i + 1 < hex.size(); i += 2) text += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
      ASSERT_EQ(text.size(), size);
      int version = std::atoi(text.c_str() + 8);
      EXPECT_EQ(text, "version " + std::to_string(version) + std::string(version == 0 ? 0 : version % 3000, 'v'))
          << entry.path();
    }
    // A whole new file left under its temporary name is tidied away for the next round.
    for (auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().filename() != "PAGE.VCP") fs::remove(entry.path());
    }
  }
}

}  // namespace
}  // namespace ole
