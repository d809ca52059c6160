// The readers of a cover page's other bytes fed with damaged copies: the
// thumbnail as the open dialog's preview reads it, and the native data of
// the text and field objects. FUZZ_SEED replays a run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "coverpages/editor/cover_page_maker.h"
#include "coverpages/editor/thumbnail_preview.h"
#include "coverpages/fieldserver/page_slot_doc.h"
#include "coverpages/textserver/page_note_doc.h"
#include "platform/ole/storage.h"
#include "platform/win16/global_memory.h"

namespace cover {
namespace {

namespace fs = std::filesystem;

// Builds a valid cover page, takes the thumbnail stream and the native data of its two objects as
// good samples, and feeds damaged copies to the code that loads them. Damage derives each copy
// from the untouched sample, so faults do not pile up from round to round. The thumbnail is
// damaged in the file itself, because its loader takes a path, while native data goes into a new
// in-memory storage each round. A load may be refused; a crash or an unexpected exception fails
// the test.
std::vector<uint8_t> StreamBytes(ole::Storage& storage, const char* name) {
  std::shared_ptr<ole::Stream> stream;
  EXPECT_EQ(storage.OpenStream(name, ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, stream), ole::S_OK) << name;
  if (!stream) return {};
  std::vector<uint8_t> bytes(stream->Size());
  stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
  return bytes;
}

void PutStream(ole::Storage& storage, const char* name, const std::vector<uint8_t>& bytes) {
  std::shared_ptr<ole::Stream> stream;
  ASSERT_EQ(storage.CreateStream(name, ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, stream), ole::S_OK);
  stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
}

// The first rounds cut the sample to exactly `round` bytes, so round 0 gives an empty stream and
// round 5 the first five bytes. Once `round` reaches the sample's size, one to four random edits
// are made instead: a byte overwritten with a random value, a byte set to 0xFF or 0x00, or a byte
// inserted, which shifts the rest along.
std::vector<uint8_t> Damage(const std::vector<uint8_t>& good, int round, std::mt19937& random) {
  std::vector<uint8_t> bad = good;
  if (round < static_cast<int>(good.size())) {
    bad.resize(static_cast<size_t>(round));
    return bad;
  }
  for (int i = 0, n = 1 + static_cast<int>(random() % 4); i < n && !bad.empty(); ++i) {
    size_t at = random() % bad.size();
    switch (random() % 3) {
      case 0: bad[at] = static_cast<uint8_t>(random()); break;
      case 1: bad[at] = (random() % 2) ? 0xFF : 0x00; break;
      default: bad.insert(bad.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
    }
  }
  return bad;
}

class LoadersFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running at the same time out of each other's
    // directories.
    dir_ = fs::temp_directory_path() / ("loaders_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "COVER.VCP").string();
    std::vector<CoverPagePiece> pieces(2);
    ASSERT_TRUE(ParsePiece("100,50,Cover Sheet", false, pieces[0]));
    ASSERT_TRUE(ParsePiece("100,150,@Company", true, pieces[1]));
    std::string error;
    ASSERT_TRUE(MakeCoverPage(path_, pieces, error)) << error;
    const char* given = std::getenv("FUZZ_SEED");
    // Each test seeds its own generator from this value, so a replay does not depend on which
    // other tests run.
    seed_ = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
    std::printf("fuzz seed %u (FUZZ_SEED=%u replays it)\n", seed_, seed_);
  }
  void TearDown() override {
    ole::SetObjectFactory(nullptr);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string path_;
  unsigned seed_ = 0;
};

TEST_F(LoadersFuzzTest, ThumbnailPreview) {
  std::string message;
  win16::HGLOBAL good = LoadCoverThumbnail(path_.c_str(), &message);
  ASSERT_NE(good, 0) << message;
  EXPECT_EQ(win16::GlobalSize(good), 48u + 1152);
  win16::GlobalFree(good);

  std::vector<uint8_t> isa;
  {
    // The inner block releases the storage before the rounds below open the same file for writing.
    std::shared_ptr<ole::Storage> root;
    ASSERT_EQ(ole::StgOpenStorage(path_, 0x00010020, root), ole::S_OK);
    isa = StreamBytes(*root, "=isa");
  }
  std::mt19937 random(seed_);
  for (int round = 0; round < 300; ++round) {
    {
      std::shared_ptr<ole::Storage> root;
      ASSERT_EQ(ole::StgOpenStorage(path_, 0x00010022, root), ole::S_OK);
      PutStream(*root, "=isa", Damage(isa, round, random));
      // The damaged stream has to be committed and the storage released before the loader opens
      // the file by its path.
      ASSERT_EQ(root->Commit(), ole::S_OK);
    }
    win16::HGLOBAL block = LoadCoverThumbnail(path_.c_str(), &message);
    // A zero handle means the loader refused the data, which is fine here. A block that does come
    // back is the caller's to free.
    if (block != 0) {
      EXPECT_GE(win16::GlobalSize(block), 40u);
      win16::GlobalFree(block);
    }
  }
}

template <typename Document>
void FuzzNativeData(const std::vector<uint8_t>& good, std::mt19937& random) {
  for (int round = 0; round < 2000; ++round) {
    std::shared_ptr<ole::Storage> storage;
    ASSERT_EQ(ole::StgCreateStorageInMemory(storage), ole::S_OK);
    std::vector<uint8_t> bad = Damage(good, round, random);
    PutStream(*storage, "Contents", bad);
    // Declared outside the try block, so a document left half loaded by an exception is still
    // destroyed normally, and that path is exercised too. Only CException counts as a refusal.
    Document document;
    try {
      document.LoadEmbedding(*storage);
    } catch (winfw::CException&) {
    }
  }
}

TEST_F(LoadersFuzzTest, NativeDataOfTextsAndFields) {
  std::shared_ptr<ole::Storage> root, text, field;
  ASSERT_EQ(ole::StgOpenStorage(path_, 0x00010020, root), ole::S_OK);
  ASSERT_EQ(root->OpenStorage("Embedding 1", ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, text), ole::S_OK);
  ASSERT_EQ(root->OpenStorage("Embedding 2", ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, field), ole::S_OK);
  std::vector<uint8_t> note = StreamBytes(*text, "Contents"), slot = StreamBytes(*field, "Contents");
  // The sizes decide where cutting ends: the text's 70 bytes are cut in rounds 0 to 69, the
  // field's 12 bytes in rounds 0 to 11, and the later rounds edit bytes.
  ASSERT_EQ(note.size(), 50u + 12 + 8);
  ASSERT_EQ(slot.size(), 1u + 8 + 2 + 1);
  // Both calls draw from this one generator, so swapping them would change the damage a given seed
  // produces.
  std::mt19937 random(seed_);
  FuzzNativeData<pagenote::CPageNoteDoc>(note, random);
  FuzzNativeData<pageslot::CPageslotDoc>(slot, random);
}

}  // namespace
}  // namespace cover
