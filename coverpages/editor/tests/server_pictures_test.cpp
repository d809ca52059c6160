// The text and field objects' pictures: metafiles that wmf2svg reads, with
// the object's text in them, played into the rectangle a container gives.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/fieldserver/page_slot_doc.h"
#include "coverpages/textserver/page_note_doc.h"
#include "faxdrv/fax_page.h"
#include "platform/win16/metafile.h"

namespace cover {
namespace {

namespace fs = std::filesystem;

// Takes the picture through real files, since wmf2svg works on paths. The metafile remains the
// caller's to delete. If no SVG was written the result is empty, and the caller's search for its
// text fails.
std::string Svg(const win16::METAFILEPICT& picture, const fs::path& dir, const char* name) {
  win16::HGLOBAL bits = win16::GetMetaFileBits(picture.hMF);
  const auto* bytes = static_cast<const char*>(win16::GlobalLock(bits));
  fs::path wmf = dir / (std::string(name) + ".wmf"), svg = dir / (std::string(name) + ".svg");
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // converter opens it.
  std::ofstream(wmf, std::ios::binary).write(bytes, win16::GlobalSize(bits));
  win16::GlobalUnlock(bits);
  int rc = std::system(("wmf2svg -o '" + svg.string() + "' '" + wmf.string() + "' >/dev/null 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 0) << name;
  std::ifstream in(svg);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::unique_ptr<pagenote::CPageNoteDoc> CoverSheetNote() {
  auto note = std::make_unique<pagenote::CPageNoteDoc>();
  note->OnNewDocument();
  note->note_text = "Cover Sheet";
  note->text_rect = winfw::CRect(0, 0, 227, 23);
  return note;
}

std::unique_ptr<pageslot::CPageslotDoc> ZipField() {
  auto field = std::make_unique<pageslot::CPageslotDoc>();
  field->OnNewDocument();
  field->ChooseField(9);  // @Zip
  return field;
}

// The server object takes over the document. A test that still needs the document must keep a
// plain pointer from before the move, and use it only while the server object lives.
std::unique_ptr<winfw::CServerObject> Serve(const ole::CLSID& clsid, std::unique_ptr<winfw::COleServerDoc> document) {
  std::shared_ptr<ole::Storage> storage;
  ole::StgCreateStorageInMemory(storage);
  return std::make_unique<winfw::CServerObject>(clsid, std::move(document), storage);
}

TEST(ServerPicturesTest, MetafilesWithTheirTexts) {
  fs::path dir = fs::temp_directory_path() / ("pictures_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    auto note = CoverSheetNote();
    auto served = Serve(CLSID_PageNote, std::move(note));
    winfw::CServerObject& object = *served;
    win16::METAFILEPICT picture = object.GetPicture();
    ASSERT_NE(picture.hMF, 0);
    // The box in HIMETRIC at 96 dpi: 227 by 23 dots, 6006 by 609 (the height negated).
    EXPECT_EQ(picture.xExt, 6006);
    // 23 x 2540 / 96 is 608.5, rounded up to 609; the width, 227 x 2540 / 96, is 6006.04.
    EXPECT_EQ(picture.yExt, -609);
    std::string svg = Svg(picture, dir, "note");
    // The words can be found only if the metafile records them as text and not as a bitmap.
    EXPECT_NE(svg.find("Cover Sheet"), std::string::npos) << svg;
    win16::DeleteMetaFile(picture.hMF);
  }
  {
    auto field = ZipField();
    auto served = Serve(CLSID_PageSlot, std::move(field));
    winfw::CServerObject& object = *served;
    win16::METAFILEPICT picture = object.GetPicture();
    ASSERT_NE(picture.hMF, 0);
    EXPECT_EQ(picture.xExt, 4030);  // the field's extent, not the measured size
    EXPECT_EQ(picture.yExt, 560);
    std::string svg = Svg(picture, dir, "field");
    EXPECT_NE(svg.find("@Zip"), std::string::npos) << svg;

    // Played into an item's rectangle on a 200 dpi page: the name lies inside it.
    std::vector<uint8_t> page(faxdrv::fax_page_dib::kSize + 216 * 400, 0xFF);
    // A row of 1728 one-bit dots is 216 bytes, already a multiple of four as DIB rows must be. The
    // 0xFF fill makes the page white.
    faxdrv::FillFaxPageDib(page.data(), 1728, 400, 216 * 400);
    win16::HDC dc = win16::CreateDC("DIB", nullptr, nullptr, page.data());
    ASSERT_NE(dc, 0);
    // The mode comes first because the fixed mapping modes ignore the extents. 100 units then span
    // 200 dots with y pointing up, so a point at 100,-50 lands on dot 200,100.
    win16::SetMapMode(dc, win16::MM_ANISOTROPIC);
    win16::SetWindowExt(dc, 100, -100);
    win16::SetViewportExt(dc, 200, 200);
    // In hundredths of an inch this is 159 by 22, the field's 4030 by 560 HIMETRIC. On the page it
    // covers dots 200 to 518 across and 100 to 144 down, the bounds tested below.
    win16::RECT rect{100, -50, 259, -72};
    ASSERT_TRUE(object.Draw(dc, rect, ole::DVASPECT_CONTENT) == ole::S_OK);
    win16::DeleteDC(dc);
    int black_inside = 0, black_outside = 0;
    for (int y = 0; y < 400; ++y) {
      const uint8_t* row = page.data() + faxdrv::fax_page_dib::kSize + static_cast<size_t>(399 - y) * 216;
      for (int x = 0; x < 1728; ++x) {
        // A set bit is white, and the highest bit of a byte is its leftmost dot.
        if (row[x / 8] & (0x80 >> (x % 8))) continue;
        bool inside = x >= 200 && x < 518 && y >= 100 && y < 144;
        (inside ? black_inside : black_outside)++;
      }
    }
    // The lower bound keeps a blank picture from passing, as it would also leave nothing outside.
    EXPECT_GT(black_inside, 50);
    EXPECT_EQ(black_outside, 0);
  }
  fs::remove_all(dir);
}

// A one-bit page the width of a fax, 120 lines high, at 200 dpi or at the
// screen's 96 (the resolution a metafile context answers with).
constexpr int kLines = 120;
// Owns both the bitmap and the context that draws into it. The destructor deletes the context, so
// hand a page on by reference: a copy would delete the same one again.
struct Page {
  std::vector<uint8_t> dib = std::vector<uint8_t>(faxdrv::fax_page_dib::kSize + 216 * kLines, 0xFF);
  win16::HDC dc = 0;
  explicit Page(uint32_t dots_per_metre = 0) {
    faxdrv::FillFaxPageDib(dib.data(), 1728, kLines, 216 * kLines);
    // Written low byte first as the header stores them, and before CreateDC so that the context
    // starts with this resolution. Zero keeps what FillFaxPageDib put there.
    if (dots_per_metre != 0)
      for (size_t at : {24u, 28u})  // biXPelsPerMeter, biYPelsPerMeter
        for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(dots_per_metre >> (8 * i));
    dc = win16::CreateDC("DIB", nullptr, nullptr, dib.data());
  }
  ~Page() { win16::DeleteDC(dc); }
  // Counts clear bits, since black is 0: a byte of 0xFF adds nothing and 0x7F adds one.
  int Black() const {
    int n = 0;
    for (size_t i = faxdrv::fax_page_dib::kSize; i < dib.size(); ++i) n += 8 - __builtin_popcount(dib[i]);
    return n;
  }
  // PBM wants the top line first and 1 for black, the reverse of the DIB on both counts, so rows
  // are taken from the end and bits inverted.
  void WritePbm(const fs::path& path) const {
    std::string out = "P4\n1728 " + std::to_string(kLines) + "\n";
    for (int y = 0; y < kLines; ++y) {
      const uint8_t* row = dib.data() + faxdrv::fax_page_dib::kSize + static_cast<size_t>(kLines - 1 - y) * 216;
      for (int i = 0; i < 216; ++i) out += static_cast<char>(~row[i]);
    }
    std::ofstream(path, std::ios::binary) << out;
  }
};

// ImageMagick's count of the dots in which the two pages differ.
std::string DotsApart(const Page& a, const Page& b, const fs::path& dir, const std::string& name) {
  a.WritePbm(dir / (name + "-direct.pbm"));
  b.WritePbm(dir / (name + "-played.pbm"));
  // compare prints its count on standard error, hence the redirection, and null: throws the
  // difference picture away. If the command cannot be started the result is empty, which does not
  // pass for 0.
  const std::string command = "compare -metric AE '" + (dir / (name + "-direct.pbm")).string() + "' '" +
                              (dir / (name + "-played.pbm")).string() + "' null: 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    pclose(pipe);
  }
  return out;
}

// Called for each record until it returns 0. It plays nothing, so the enumeration reads the window
// extent without marking the page; data carries the address of the POINT to fill.
int16_t RecordedWindow(win16::HDC, win16::HANDLETABLE*, const win16::METARECORD* record, int16_t, win16::LPARAM data) {
  if (record->rdFunction != 0x020C || record->rdParm.size() < 2) return 1;  // META_SETWINDOWEXT: y, x
  *reinterpret_cast<win16::POINT*>(data) = {static_cast<int16_t>(record->rdParm[1]), static_cast<int16_t>(record->rdParm[0])};
  return 0;
}

// The server's picture against its drawing straight into a page: played as
// it stands into a page of the resolution it was recorded for, the same
// calls; played into the rectangle its window covers at 200 dpi, as a
// container places it, the server's own drawing on the fax page.
void ExpectPictureDrawsAsTheServer(winfw::CServerObject& object, winfw::COleServerItem& item, const fs::path& dir,
                                   const std::string& name) {
  win16::METAFILEPICT picture = object.GetPicture();
  ASSERT_NE(picture.hMF, 0);
  winfw::CSize size;

  // 3780 dots per metre x 0.0254 is 96 dots per inch.
  Page screen_direct(3780), screen_played(3780);
  ASSERT_TRUE(item.OnDraw(screen_direct.dc, size));
  ASSERT_GT(screen_direct.Black(), 100) << name;  // two blank pages cannot differ
  EXPECT_TRUE(win16::PlayMetaFile(screen_played.dc, picture.hMF));
  EXPECT_EQ(DotsApart(screen_direct, screen_played, dir, name), "0") << name << " played";

  Page direct, in_rect;
  ASSERT_TRUE(item.OnDraw(direct.dc, size));
  // The same drawing covers more dots at 200 dpi than at 96. Equal counts would mean that the
  // server ignores the page's resolution.
  ASSERT_GT(direct.Black(), screen_direct.Black()) << name;
  win16::POINT window{0, 0};
  win16::EnumMetaFile(in_rect.dc, picture.hMF, RecordedWindow, reinterpret_cast<win16::LPARAM>(&window));
  // Still zero if the metafile held no window record, and the rectangle below would then be empty.
  ASSERT_NE(window.x, 0);
  // Adding half the divisor rounds to the nearest dot: a window 227 wide gives 45448 / 96 = 473.
  // The height may be negative, so its size alone is used.
  win16::RECT rect{0, 0, static_cast<int16_t>((window.x * 200 + 48) / 96),
                   static_cast<int16_t>((std::abs(window.y) * 200 + 48) / 96)};
  EXPECT_TRUE(win16::PlayMetaFileInRect(in_rect.dc, picture.hMF, &rect));
  EXPECT_EQ(DotsApart(direct, in_rect, dir, name + "-rect"), "0") << name << " played into its rectangle";
  win16::DeleteMetaFile(picture.hMF);
}

TEST(ServerPicturesTest, PlayedIntoThePageTheyDrawAsTheServerDoes) {
  fs::path dir = fs::temp_directory_path() / ("pictures_ae_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    auto note = CoverSheetNote();
    // Taken before the move below empties note; the document itself lives on inside served.
    pagenote::CPageNoteDoc* document = note.get();
    auto served = Serve(CLSID_PageNote, std::move(note));
    winfw::CServerObject& object = *served;
    ExpectPictureDrawsAsTheServer(object, *document->GetEmbeddedItem(), dir, "note");
  }
  {
    auto field = ZipField();
    pageslot::CPageslotDoc* document = field.get();
    auto served = Serve(CLSID_PageSlot, std::move(field));
    winfw::CServerObject& object = *served;
    ExpectPictureDrawsAsTheServer(object, *document->GetEmbeddedItem(), dir, "field");
  }
  // With PICTURES_KEEP set the PBM pages stay on disk, so a difference can be looked at.
  if (getenv("PICTURES_KEEP") == nullptr) fs::remove_all(dir);
}

}  // namespace
}  // namespace cover
