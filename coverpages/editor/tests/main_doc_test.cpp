// The cover page document: its file as the field's tools read it, opening
// in the editor's and the rasteriser's modes, the item geometry, and the
// loader fed with damaged bytes.
#include "coverpages/editor/main_doc.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/main_view.h"
#include "platform/ole/tests/olefile_reading.h"
#include "platform/win16/gdi.h"

namespace cover {
namespace {

namespace fs = std::filesystem;
using ole_test::OleFileElements;
using ole_test::ShellCommand;
using ole_test::Unhex;
using winfw::CRect;

// An object held in the test's process: an extent it reports (or not), its
// native data, and a black rectangle as its picture.
class PageObject : public ole::OleObject {
 public:
  PageObject(ole::CLSID clsid, ole::SIZEL extent) : clsid_(clsid), extent_(extent) {}
  ole::CLSID GetClassId() const override { return clsid_; }
  // With tells_ false the call fails and size is left untouched, which stands for a server that
  // cannot give its extent. UpdateExtent must then report no change.
  ole::HRESULT GetExtent(uint32_t, ole::SIZEL& size) override {
    if (!tells_) return ole::E_FAIL;
    size = extent_;
    return ole::S_OK;
  }
  // Puts one small stream into the item's storage. Its six bytes come back as 6e6174697665 when
  // the saved file is read, and its name is the one element found in a pasted item's storage.
  ole::HRESULT Save(ole::Storage& storage) override {
    std::shared_ptr<ole::Stream> stream;
    ole::HRESULT hr = storage.CreateStream("\001Native", ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, stream);
    if (ole::FAILED(hr)) return hr;
    return stream->Write("native", 6, nullptr);
  }
  // Fills the whole rectangle it is given, so the black dots of the thumbnail show exactly where
  // an item was drawn. The old brush goes back into the context before returning.
  ole::HRESULT Draw(win16::HDC dc, const win16::RECT& r, uint32_t) override {
    win16::HGDIOBJ old = win16::SelectObject(dc, win16::GetStockObject(win16::BLACK_BRUSH));
    win16::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    win16::SelectObject(dc, old);
    return ole::S_OK;
  }
  ole::CLSID clsid_;
  ole::SIZEL extent_;
  bool tells_ = true;
};

// Extents are in hundredths of a millimetre and the page counts 100 units to the inch, so 4030 x
// 560 becomes 159 x 22 units (4030 * 100 / 2540 = 158.7) and 6000 x 600 becomes 236 x 24.
ole::SIZEL DefaultExtent(const ole::CLSID& clsid) {
  return clsid == CLSID_PageSlot ? ole::SIZEL{4030, 560} : ole::SIZEL{6000, 600};
}

class MainDocTest : public ::testing::Test {
 protected:
  // The directory name carries the process id and the test's name, so tests running side by side
  // do not share files. What an earlier run left under the same name is removed first.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("pagedesk_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = (dir_ / "win16.log").string();
    setenv("WIN16_LOG", log_.c_str(), 1);
    // The factory serves every object the test creates or loads and looks only at the class, not
    // at the storage. It is global state, so TearDown has to take it out again.
    ole::SetObjectFactory([](const ole::CLSID& clsid, std::shared_ptr<ole::Storage>, bool,
                             std::shared_ptr<ole::OleObject>& object) {
      object = std::make_shared<PageObject>(clsid, DefaultExtent(clsid));
      return ole::S_OK;
    });
  }
  void TearDown() override {
    ole::SetObjectFactory(nullptr);
    unsetenv("WIN16_LOG");
    fs::remove_all(dir_);
  }
  // Reads the log as it stands now; if nothing has been logged yet and the file is missing, the
  // result is an empty string.
  std::string Log() {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Uses EXPECT_TRUE because a fatal ASSERT can only stand in a function returning void. The item
  // comes back even when its object could not be made.
  CCPItem* AddItem(CMainDoc& doc, const ole::CLSID& clsid, CRect rect) {
    CCPItem* item = doc.CreateItem(rect);
    EXPECT_TRUE(item->CreateNewItem(clsid));
    return item;
  }
  std::string Path(const char* name) { return (dir_ / name).string(); }

  fs::path dir_;
  std::string log_;
};

// Little-endian pieces of the expected bytes, written out here from the
// file's layout rather than by the document's writer.
struct Bytes : std::vector<uint8_t> {
  // Low byte first: 0x5651 is written as 51 56.
  Bytes& u16(uint16_t v) { push_back(v & 0xFF); push_back(v >> 8); return *this; }
  Bytes& u32(uint32_t v) { u16(v & 0xFFFF); return u16(v >> 16); }
  // Writes no terminating zero, so the caller gives the length ahead of the text.
  Bytes& text(const char* t) { while (*t) push_back(static_cast<uint8_t>(*t++)); return *this; }
  // One item's record is 32 bytes long. Negative coordinates go out in two's complement, so a top
  // of -100 becomes 9C FF.
  Bytes& item(uint32_t number, int16_t l, int16_t t, int16_t r, int16_t b, int16_t cx, int16_t cy) {
    u32(0x00000100).u32(number).u32(1).u16(0).u32(1);  // version, number, advise aspects, flag, draw aspect
    return u16(0x5500).u16(l).u16(t).u16(r).u16(b).u16(cx).u16(cy);
  }
};

TEST_F(MainDocTest, SavedFileAsTheFieldsToolsReadIt) {
  {
    CMainDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    CMainView view;
    doc.AddView(&view);
    view.OnInitialUpdate();
    ASSERT_EQ(doc.document_view, &view);
    AddItem(doc, CLSID_PageNote, CRect(100, -100, 300, -200));
    // The field starts as an empty rectangle and gets its size from UpdateExtent: 200 + 159 = 359
    // for the right side and -300 - 22 = -322 for the bottom, as y falls going down the page.
    CCPItem* field = AddItem(doc, CLSID_PageSlot, CRect(200, -300, 200, -300));
    ASSERT_TRUE(field->UpdateExtent());
    ASSERT_TRUE(doc.OnSaveDocument(Path("PAGE.VCP").c_str()));
    // The view is destroyed before the document, being declared after it, so it is detached while
    // both still exist. The end of the block then closes the document before the file is read from
    // outside.
    doc.RemoveView(&view);
  }
  auto elements = OleFileElements(Path("PAGE.VCP"));
  EXPECT_EQ(elements["<root>"], "1A1D9141-EA47-101A-BB57-0298DFEFEA9D");
  EXPECT_EQ(elements["Embedding 1"], "A2482540-0F5D-101B-BB57-00608CC0BA93");
  EXPECT_EQ(elements["Embedding 2"], "5ED193E0-EFFB-101A-BB57-0298DFEFEA9D");
  EXPECT_EQ(elements["Embedding 1/\001Native"], "6e6174697665");

  Bytes expected;
  // The stream opens with the signature and a 32-bit count of the items.
  expected.u16(0x5651).u32(2);
  // The first object of a class brings a class record: the new-class tag FFFF, a schema number,
  // the name's length and the name. Its extent is 0, 0 because UpdateExtent was never called on
  // this item.
  expected.u16(0xFFFF).u16(0).u16(7).text("CCPItem").item(1, 100, -100, 300, -200, 0, 0);
  // Later objects of the same class only refer back to it: the high bit marks a class reference
  // and 1 is the index of the class stored first.
  expected.u16(0x8001).item(2, 200, -300, 359, -322, 4030, 560);
  EXPECT_EQ(Unhex(elements["Contents"]), static_cast<std::vector<uint8_t>&>(expected));

  // The thumbnail: a bitmap file of 96 by 96 dots, one bit each.
  std::vector<uint8_t> isa = Unhex(elements["=isa"]);
  // The parts are a 14-byte file header, 40 bytes of bitmap header with two 4-byte colours, and 96
  // rows of 96 / 8 = 12 bytes. The assertion must stop the test here if the size is wrong, since
  // the checks below index into the data.
  ASSERT_EQ(isa.size(), 14u + 48 + 1152);
  Bytes header;
  header.u16(0x4D42).u32(14 + 48 + 1152).u32(0).u32(62);
  // The comparison ends with the image size, 38 bytes in; the resolution and colour count fields
  // that follow are not checked.
  header.u32(40).u32(96).u32(96).u16(1).u16(1).u32(0).u32(1152);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), isa.begin()));
  // Colour 0 black, colour 1 white.
  EXPECT_EQ(std::vector<uint8_t>(isa.begin() + 54, isa.begin() + 62), (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 0}));
  // At 10 % the text item covers dots 10-29 across and 10-19 down; the rest is white.
  auto black = [&](int x, int y) {
    size_t row = static_cast<size_t>(95 - y);  // bottom-up rows
    // The leftmost dot is the highest bit of its byte, and a clear bit means colour 0, black. For
    // (15, 15) the row is 80, the byte 62 + 960 + 1 = 1023 and the mask 0x01.
    return (isa[62 + row * 12 + static_cast<size_t>(x / 8)] & (0x80 >> (x % 8))) == 0;
  };
  EXPECT_TRUE(black(15, 15));
  EXPECT_TRUE(black(10, 10));
  EXPECT_FALSE(black(9, 15));
  // The far edges fall on dots 30 across and 20 down; this probe and the next stand one dot beyond
  // them, so rounding at the edge does not matter.
  EXPECT_FALSE(black(31, 15));
  EXPECT_FALSE(black(15, 21));
  EXPECT_FALSE(black(60, 60));

  std::string list;
  ShellCommand("gsf list '" + Path("PAGE.VCP") + "'", &list);
  for (const char* name : {"Contents", "=isa", "Embedding 1", "Embedding 2"}) {
    EXPECT_NE(list.find(name), std::string::npos) << name << "\n" << list;
  }
}

TEST_F(MainDocTest, NewDocumentWithoutViewHoldsSignatureAndZeroCount) {
  CMainDoc doc;
  ASSERT_TRUE(doc.OnNewDocument());
  ASSERT_TRUE(doc.OnSaveDocument(Path("EMPTY.VCP").c_str()));
  auto elements = OleFileElements(Path("EMPTY.VCP"));
  // Two bytes of signature and four of count, with nothing after them.
  EXPECT_EQ(elements["Contents"], "515600000000");
  EXPECT_EQ(elements.count("=isa"), 0u);  // no view to draw a thumbnail through
}

TEST_F(MainDocTest, OpensInBothModesKeepingItemsAndRefusesWhatItCannotRead) {
  {
    CMainDoc doc;
    doc.OnNewDocument();
    CCPItem* item = AddItem(doc, CLSID_PageSlot, CRect(10, -20, 30, -40));
    // Set by hand, so that the extent read back below can only have come from the file.
    item->server_extent = {4030, 560};
    ASSERT_TRUE(doc.OnSaveDocument(Path("PAGE.VCP").c_str()));
  }
  // Each mode gets a document of its own, which is gone before the next one opens the file; a page
  // still held open would be refused.
  for (uint32_t mode : {0x00010022u, 0x00010020u}) {
    CMainDoc doc;
    doc.StorageOpenMode = mode;
    ASSERT_TRUE(doc.OnOpenDocument(Path("PAGE.VCP").c_str())) << std::hex << mode << "\n" << Log();
    ASSERT_EQ(doc.GetItemCount(), 1);
    POSITION position = doc.GetStartPosition();
    auto* item = static_cast<CCPItem*>(doc.GetNextClientItem(position));
    EXPECT_EQ(item->item_rect.left, 10);
    EXPECT_EQ(item->item_rect.bottom, -40);
    EXPECT_EQ(item->server_extent, (ServerExtent{4030, 560}));
    EXPECT_EQ(item->item_view, nullptr);
    // Reading the items in must not count as a change to the page.
    EXPECT_FALSE(doc.IsModified());
  }

  // Another program's file, a file that is not a compound file, a missing
  // file and a page held by an editor elsewhere: the one message, an empty page.
  {
    std::shared_ptr<ole::Storage> root;
    ASSERT_EQ(ole::StgCreateDocfile(Path("OTHER.VCP"), ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, root), ole::S_OK);
    std::shared_ptr<ole::Stream> stream;
    root->CreateStream("Contents", ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, stream);
    // The signature differs from a page's in its first byte, 52 instead of 51. The length is
    // passed explicitly because the data contains zeros.
    stream->Write("\x52\x56\0\0\0\0", 6, nullptr);
    stream.reset();
    root->Commit();
  }
  std::ofstream(Path("TEXT.VCP")) << "Dear Sir, this is a letter and no cover page at all.";
  // Stays open through the loop below, and so makes PAGE.VCP, a sound file, the case of a page in
  // use.
  CMainDoc holder;
  ASSERT_TRUE(holder.OnOpenDocument(Path("PAGE.VCP").c_str()));
  for (const char* name : {"OTHER.VCP", "TEXT.VCP", "NONE.VCP", "PAGE.VCP"}) {
    // A message logged for the previous name would otherwise satisfy the check for this one.
    fs::remove(log_);
    CMainDoc doc;
    doc.StorageOpenMode = 0x00010020;
    EXPECT_FALSE(doc.OnOpenDocument(Path(name).c_str())) << name;
    EXPECT_EQ(doc.GetItemCount(), 0) << name;
    EXPECT_EQ(doc.m_lpRootStg, nullptr) << name;
    EXPECT_NE(Log().find("This Cover Page is in use elsewhere"), std::string::npos) << name;
  }
}

TEST_F(MainDocTest, ItemsPastedAtOnePlaceMoveApart) {
  CMainDoc doc;
  doc.OnNewDocument();
  CCPItem* items[3];
  for (CCPItem*& item : items) {
    item = AddItem(doc, CLSID_PageNote, CRect(200, -200, 400, -260));
    // Each item is adjusted before the next is made, so it meets the earlier ones at their final
    // places: the second steps from 200, -200 to 210, -210, and the third goes on to 220, -220.
    doc.AdjustItemPosition(item);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i]->item_rect.left, 200 + 10 * i);
    EXPECT_EQ(items[i]->item_rect.top, -200 - 10 * i);
    EXPECT_EQ(items[i]->item_rect.right, 400 + 10 * i);
    EXPECT_EQ(items[i]->item_rect.bottom, -260 - 10 * i);
  }
}

// A side with a known old extent is scaled by new over old: 100 units wide with 4030 going to 8060
// becomes 200. A side whose old extent is 0 is converted directly: 2540 gives 100 units.
TEST_F(MainDocTest, UpdateExtentSizesAnewThenScales) {
  CMainDoc doc;
  doc.OnNewDocument();
  struct Case {
    const char* what;
    CRect rect;
    ServerExtent old_extent;
    ole::SIZEL reported;
    // The last flag is UpdateExtent's result, which tells whether the extent changed, not the
    // rectangle: an item active in place returns true and still keeps its rectangle.
    bool tells, in_place, changed;
    CRect expected;
  } cases[] = {
      {"first extent", CRect(200, -200, 200, -200), {0, 0}, {4030, 560}, true, false, true, CRect(200, -200, 359, -222)},
      {"extent doubled scales", CRect(10, -20, 110, -70), {4030, 560}, {8060, 1120}, true, false, true, CRect(10, -20, 210, -120)},
      {"same extent", CRect(10, -20, 110, -70), {4030, 560}, {4030, 560}, true, false, false, CRect(10, -20, 110, -70)},
      {"server cannot tell", CRect(10, -20, 110, -70), {4030, 560}, {1, 1}, false, false, false, CRect(10, -20, 110, -70)},
      {"active in place keeps its rectangle", CRect(10, -20, 110, -70), {4030, 560}, {8060, 1120}, true, true, true, CRect(10, -20, 110, -70)},
      // A stored extent with one side 0: that side is sized anew, never divided by.
      {"old width 0", CRect(10, -20, 110, -70), {0, 560}, {2540, 1120}, true, false, true, CRect(10, -20, 110, -120)},
      {"old height 0", CRect(10, -20, 110, -70), {4030, 0}, {8060, 2540}, true, false, true, CRect(10, -20, 210, -120)},
  };
  for (const Case& c : cases) {
    CCPItem* item = AddItem(doc, CLSID_PageSlot, c.rect);
    item->server_extent = c.old_extent;
    auto* object = static_cast<PageObject*>(item->GetObject());
    // Replaces the extent the factory chose, after the object was made, so that each case controls
    // both the stored and the reported value.
    object->extent_ = c.reported;
    object->tells_ = c.tells;
    if (c.in_place) item->OnActivate();
    EXPECT_EQ(item->UpdateExtent(), c.changed) << c.what;
    const CRect& r = item->item_rect;
    EXPECT_TRUE(r.left == c.expected.left && r.top == c.expected.top && r.right == c.expected.right &&
                r.bottom == c.expected.bottom)
        << c.what << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST_F(MainDocTest, ClipboardDataCarriesTheItemsOwnArchive) {
  CMainDoc doc;
  doc.OnNewDocument();
  CCPItem* item = AddItem(doc, CLSID_PageNote, CRect(100, -100, 336, -124));
  item->server_extent = {6000, 600};
  std::unique_ptr<winfw::COleDataSource> source(item->OnGetClipboardData(false, nullptr, nullptr));
  ASSERT_TRUE(source->IsDataAvailable(CMainDoc::velmira_format));
  ASSERT_TRUE(source->IsDataAvailable(CMainDoc::embed_source_format));
  win16::HGLOBAL block = source->GetGlobalData(CMainDoc::velmira_format);
  ASSERT_NE(block, 0);
  // The block's size is a whole number of 4096-byte steps, so it says nothing about where the
  // record ends.
  EXPECT_EQ(win16::GlobalSize(block) % 4096, 0u);
  // The record without a class record: the version mark comes first.
  const auto* bytes = static_cast<const uint8_t*>(win16::GlobalLock(block));
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), (std::vector<uint8_t>{0, 1, 0, 0, 1, 0, 0, 0}));
  win16::GlobalUnlock(block);

  // Read back as a pasted item reads it: the same place, the object's data.
  winfw::CSharedFile memory;
  memory.SetHandle(block, false);
  winfw::CArchive ar(&memory, winfw::CArchive::load);
  // Makes the item read its object's data out of the archive itself; this item has no document
  // whose file could supply a storage.
  ar.m_bForceFlat = true;
  CCPItem pasted;
  // Called directly rather than through the archive's object reading, because the data holds no
  // class record to name the type.
  pasted.Serialize(ar);
  EXPECT_EQ(pasted.item_rect.right, 336);
  EXPECT_EQ(pasted.item_rect.bottom, -124);
  EXPECT_EQ(pasted.server_extent, (ServerExtent{6000, 600}));
  ASSERT_NE(pasted.GetStorage(), nullptr);
  EXPECT_EQ(pasted.GetClassID(), CLSID_PageNote);
  std::vector<ole::STATSTG> elements;
  pasted.GetStorage()->EnumElements(elements);
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].name, "\001Native");
  win16::GlobalFree(block);
}

// The stored contents stream with bytes changed, cut or added at random:
// the loader refuses or reads it, and never reads past the stream.
// FUZZ_SEED replays a run.
TEST_F(MainDocTest, LoaderTakesDamagedContentsWithoutHarm) {
  {
    CMainDoc doc;
    doc.OnNewDocument();
    AddItem(doc, CLSID_PageNote, CRect(100, -100, 300, -200));
    AddItem(doc, CLSID_PageSlot, CRect(100, -300, 300, -330));
    ASSERT_TRUE(doc.OnSaveDocument(Path("PAGE.VCP").c_str()));
  }
  std::shared_ptr<ole::Storage> file;
  ASSERT_EQ(ole::StgOpenStorage(Path("PAGE.VCP"), 0x00010020, file), ole::S_OK);
  std::vector<uint8_t> good;
  // The whole file is kept in memory, so every round can start from the same undamaged storage
  // with both embeddings in place.
  ASSERT_EQ(file->ToBytes(good), ole::S_OK);
  std::vector<uint8_t> contents;
  {
    std::shared_ptr<ole::Stream> stream;
    ASSERT_EQ(file->OpenStream("Contents", ole::STGM_READ | ole::STGM_SHARE_EXCLUSIVE, stream), ole::S_OK);
    contents.resize(stream->Size());
    stream->Read(contents.data(), static_cast<uint32_t>(contents.size()), nullptr);
  }
  const char* given = std::getenv("FUZZ_SEED");
  unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
  // Printed on every run, so that a failure found with a random seed can be repeated.
  std::printf("fuzz seed %u (FUZZ_SEED=%u replays it)\n", seed, seed);
  std::mt19937 random(seed);
  int loaded = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = contents;
    // The stream is 85 bytes long (6 for the head, 45 for the first item, 34 for the second), so
    // rounds 0 to 84 try each shorter length, starting with an empty stream. The random changes
    // take the rounds after that.
    if (round < static_cast<int>(contents.size())) {
      bad.resize(static_cast<size_t>(round));  // every cut first
    } else {
      int changes = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < changes; ++i) {
        // Taken from the current size, since an insertion may have lengthened the data. Bytes are
        // only replaced or added here, so the size is never 0.
        size_t at = random() % bad.size();
        switch (random() % 3) {
          case 0: bad[at] = static_cast<uint8_t>(random()); break;
          // All ones and all zeros reach the extremes of counts, tags and signs far more often
          // than random bytes would.
          case 1: bad[at] = (random() % 2) ? 0xFF : 0x00; break;
          default: bad.insert(bad.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
        }
      }
    }
    CMainDoc doc;
    ASSERT_EQ(ole::StgOpenStorageOnBytes(good, ole::STGM_TRANSACTED | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, doc.m_lpRootStg), ole::S_OK);
    {
      // The block closes the stream, which was opened for exclusive use, before the loader opens
      // it.
      std::shared_ptr<ole::Stream> stream;
      ASSERT_EQ(doc.m_lpRootStg->CreateStream("Contents", ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, stream), ole::S_OK);
      stream->Write(bad.data(), static_cast<uint32_t>(bad.size()), nullptr);
    }
    try {
      doc.LoadFromStorage();
      ++loaded;
      EXPECT_LE(doc.GetItemCount(), 2);
    } catch (winfw::CException&) {
      EXPECT_EQ(doc.GetItemCount(), 0) << "round " << round;
    }
  }
  // Guards against a loader that refuses everything, which would pass all the rounds above.
  EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace cover
