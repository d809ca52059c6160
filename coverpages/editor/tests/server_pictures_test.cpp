// The text and field objects' pictures: metafiles that wmf2svg reads, with
// the object's text in them, played into the rectangle a container gives.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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

std::string Svg(const win16::METAFILEPICT& picture, const fs::path& dir, const char* name) {
  win16::HGLOBAL bits = win16::GetMetaFileBits(picture.hMF);
  const auto* bytes = static_cast<const char*>(win16::GlobalLock(bits));
  fs::path wmf = dir / (std::string(name) + ".wmf"), svg = dir / (std::string(name) + ".svg");
  std::ofstream(wmf, std::ios::binary).write(bytes, win16::GlobalSize(bits));
  win16::GlobalUnlock(bits);
  int rc = std::system(("wmf2svg -o '" + svg.string() + "' '" + wmf.string() + "' >/dev/null 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(rc), 0) << name;
  std::ifstream in(svg);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ServerPicturesTest, MetafilesWithTheirTexts) {
  fs::path dir = fs::temp_directory_path() / ("pictures_" + std::to_string(getpid()));
  fs::create_directories(dir);
  {
    auto note = std::make_unique<pagenote::CPageNoteDoc>();
    note->OnNewDocument();
    note->note_text = "Cover Sheet";
    note->text_rect = winfw::CRect(0, 0, 227, 23);
    std::shared_ptr<ole::Storage> storage;
    ole::StgCreateStorageInMemory(storage);
    winfw::CServerObject object(CLSID_PageNote, std::move(note), storage);
    win16::METAFILEPICT picture = object.GetPicture();
    ASSERT_NE(picture.hMF, 0);
    // The box in HIMETRIC at 96 dpi: 227 by 23 dots, 6006 by 609 (the height negated).
    EXPECT_EQ(picture.xExt, 6006);
    EXPECT_EQ(picture.yExt, -609);
    std::string svg = Svg(picture, dir, "note");
    EXPECT_NE(svg.find("Cover Sheet"), std::string::npos) << svg;
    win16::DeleteMetaFile(picture.hMF);
  }
  {
    auto field = std::make_unique<pageslot::CPageslotDoc>();
    field->OnNewDocument();
    field->ChooseField(9);  // @Zip
    std::shared_ptr<ole::Storage> storage;
    ole::StgCreateStorageInMemory(storage);
    winfw::CServerObject object(CLSID_PageSlot, std::move(field), storage);
    win16::METAFILEPICT picture = object.GetPicture();
    ASSERT_NE(picture.hMF, 0);
    EXPECT_EQ(picture.xExt, 4030);  // the field's extent, not the measured size
    EXPECT_EQ(picture.yExt, 560);
    std::string svg = Svg(picture, dir, "field");
    EXPECT_NE(svg.find("@Zip"), std::string::npos) << svg;

    // Played into an item's rectangle on a 200 dpi page: the name lies inside it.
    std::vector<uint8_t> page(faxdrv::fax_page_dib::kSize + 216 * 400, 0xFF);
    faxdrv::FillFaxPageDib(page.data(), 1728, 400, 216 * 400);
    win16::HDC dc = win16::CreateDC("DIB", nullptr, nullptr, page.data());
    ASSERT_NE(dc, 0);
    win16::SetMapMode(dc, win16::MM_ANISOTROPIC);
    win16::SetWindowExt(dc, 100, -100);
    win16::SetViewportExt(dc, 200, 200);
    win16::RECT rect{100, -50, 259, -72};
    ASSERT_TRUE(object.Draw(dc, rect, ole::DVASPECT_CONTENT) == ole::S_OK);
    win16::DeleteDC(dc);
    int black_inside = 0, black_outside = 0;
    for (int y = 0; y < 400; ++y) {
      const uint8_t* row = page.data() + faxdrv::fax_page_dib::kSize + static_cast<size_t>(399 - y) * 216;
      for (int x = 0; x < 1728; ++x) {
        if (row[x / 8] & (0x80 >> (x % 8))) continue;
        bool inside = x >= 200 && x < 518 && y >= 100 && y < 144;
        (inside ? black_inside : black_outside)++;
      }
    }
    EXPECT_GT(black_inside, 50);
    EXPECT_EQ(black_outside, 0);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace cover
