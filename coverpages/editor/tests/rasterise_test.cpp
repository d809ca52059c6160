// Rasterise mode with a partner window in the test: the progress the
// partner is told, the page written through the image library as the
// field's tools read it, and the runs that cannot open their cover page.
#include "coverpages/editor/rasterise.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/cover_page_maker.h"
#include "coverpages/editor/cover_page_request.h"
#include "coverpages/editor/local_servers.h"
#include "platform/ole/tests/olefile_reading.h"
#include "platform/win16/user.h"

namespace cover {
namespace {

namespace fs = std::filesystem;

// Standard error is joined to the output, so a tool's warnings are in the text a test searches or
// prints on failure.
int RunCommand(const std::string& command, std::string* output = nullptr) {
  return ole_test::ShellCommand(command + " 2>&1", output);
}

// The partner: fills the block of the first VMCP it gets, records the rest.
struct Partner {
  // The number RegisterWindowMessage gives. Zero means not yet registered, and PartnerProc tests
  // for it so that message 0 is not taken for the partner's.
  win16::UINT vmcp = 0;
  win16::HWND window = 0;
  // Tells the first message, which brings the block, from the later ones. A test that runs the
  // mode twice must clear it in between.
  bool filled = false;
  std::vector<win16::WPARAM> progress;
  std::string cover_page, image_file;
};
// The window procedure is a plain function and reaches the running test's record through this
// pointer. While it is null, messages go to DefWindowProc.
Partner* partner = nullptr;

// Writes straight into the locked block and takes it to be kCoverPageRequestSize bytes long. The
// paths are read from the partner record at the moment of the call, so a test can change them up
// to the start of the run.
void Fill(uint8_t* block) {
  records::Bytes request{block, kCoverPageRequestSize};
  records::PutText(request, kRequestCoverPage, partner->cover_page);
  records::PutText(request, kRequestImageFile, partner->image_file);
  records::PutInt(request, kRequestPartner, partner->window);
  records::PutText(request, kRequestName, "Jane Smith");
  records::PutText(request, kRequestCompany, "Smith & Sons");
  records::PutText(request, kRequestFaxNumber, "5551234");
  records::PutText(request, kRequestSender, "Olaf Berg");
  records::PutText(request, kRequestSubject, "Quarterly figures");
  records::PutText(request, kRequestFreeText, "First line\r\nSecond line");
  records::PutInt(request, kRequestPages, -1);
  records::PutText(request, kRequestDate, "04.01.27");
}

// wparam has two meanings: a global memory handle in the first message, a progress number in those
// after it.
win16::LRESULT PartnerProc(win16::HWND hwnd, win16::UINT message, win16::WPARAM wparam, win16::LPARAM lparam) {
  if (partner != nullptr && message == partner->vmcp && partner->vmcp != 0) {
    if (!partner->filled) {
      partner->filled = true;
      auto* block = static_cast<uint8_t*>(win16::GlobalLock(static_cast<win16::HGLOBAL>(wparam)));
      Fill(block);
      win16::GlobalUnlock(static_cast<win16::HGLOBAL>(wparam));
    } else {
      partner->progress.push_back(wparam);
    }
    return 0;
  }
  return win16::DefWindowProc(hwnd, message, wparam, lparam);
}

class RasteriseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number and test name keep tests that run side by side out of each other's
    // directory.
    dir_ = fs::temp_directory_path() / ("rasterise_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("WIN16_DESK", "none", 1);
    // The test's directory serves as the Windows directory, so an INI file must be written there
    // before the run that is to read it.
    setenv("WIN16_WINDIR", dir_.c_str(), 1);
    setenv("WIN16_LIBPATH", (fs::path(VELMIRA_BIN) / ".." / "lib").c_str(), 1);
    setenv("WIN16_LOG", (dir_ / "win16.log").c_str(), 1);
    // The fixture is built anew for each test, but a window class stays registered in the process,
    // so it is registered once.
    static bool registered = false;
    if (!registered) {
      win16::WNDCLASS wc;
      wc.lpfnWndProc = PartnerProc;
      wc.lpszClassName = "RasterisePartner";
      win16::RegisterClass(&wc);
      registered = true;
    }
    partner_.vmcp = win16::RegisterWindowMessage("VMCP");
    partner_.window = win16::CreateWindow("RasterisePartner", "partner", 0, 0, 0, 10, 10, 0, 0, 0, nullptr);
    partner_.cover_page = (dir_ / "COVER.VCP").string();
    partner_.image_file = (dir_ / "PAGE.TIF").string();
    // Set after CreateWindow, so messages sent while the window is being made still find a null
    // pointer and get the default handling.
    partner = &partner_;
    InstallLocalServers();
  }
  void TearDown() override {
    partner = nullptr;
    win16::DestroyWindow(partner_.window);
    // A test may have put in a factory of its own; clearing it here keeps it from the next test.
    ole::SetObjectFactory(nullptr);
    fs::remove_all(dir_);
  }
  // The ASSERT macros need a void function, and a failure here ends this function alone: the
  // calling test still goes on to its run.
  void MakeCover() {
    std::string error;
    std::vector<CoverPagePiece> pieces;
    // @To stands in two places, so a run that filled a name only where it first occurs would be
    // caught.
    for (const char* piece : {"100,150,@To", "100,250,@Company", "100,350,@Pages", "100,450,@Text", "500,450,@To"}) {
      CoverPagePiece p;
      ASSERT_TRUE(ParsePiece(piece, true, p)) << piece;
      pieces.push_back(p);
    }
    CoverPagePiece text;
    ASSERT_TRUE(ParsePiece("100,50,Cover Sheet", false, text));
    pieces.push_back(text);
    ASSERT_TRUE(MakeCoverPage(partner_.cover_page, pieces, error)) << error;
  }
  // The text tesseract reads in the page's dots (x, y) to (x + w, y + h).
  std::string Read(const std::string& image, int x, int y, int w, int h) {
    std::string crop = (dir_ / "crop.png").string(), text;
    std::string geometry = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
    // The [0] takes the first image of the file, and +repage drops the offset that a crop
    // otherwise keeps.
    EXPECT_EQ(RunCommand("convert '" + image + "[0]' -crop " + geometry + " +repage '" + crop + "'"), 0);
    // Mode 7 reads the crop as a single line of text, so the rectangle must not reach into a
    // neighbouring line.
    RunCommand("tesseract '" + crop + "' - --psm 7 2>/dev/null", &text);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\f')) text.pop_back();
    return text;
  }

  fs::path dir_;
  Partner partner_;
};

TEST_F(RasteriseTest, FieldsFilledFromTheRequestOnAGroup3Page) {
  MakeCover();
  RunRasteriseMode();
  // A cover page that opens gives 1 three times before the closing 2; one that cannot be opened
  // gives it once.
  EXPECT_EQ(partner_.progress, (std::vector<win16::WPARAM>{1, 1, 1, 2}));
  std::string info;
  // With -D tiffinfo also decodes the image data, so damaged rows show up as messages in info.
  ASSERT_EQ(RunCommand("tiffinfo -D '" + partner_.image_file + "'", &info), 0) << info;
  EXPECT_NE(info.find("Image Width: 1728 Image Length: 2200"), std::string::npos) << info;
  EXPECT_NE(info.find("CCITT Group 3"), std::string::npos) << info;
  // Leaving off the first letter finds both Error and error.
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  // Each item at (2 x left, -2 x top) in dots.
  EXPECT_EQ(Read(partner_.image_file, 200, 300, 700, 70), "Jane Smith");
  // The second @To was placed at 500,450, which doubled is 1000,900.
  EXPECT_EQ(Read(partner_.image_file, 1000, 900, 600, 70), "Jane Smith");
  EXPECT_EQ(Read(partner_.image_file, 200, 500, 700, 70), "Smith & Sons");
  EXPECT_EQ(Read(partner_.image_file, 200, 700, 300, 70), "-1");
  // The free text's CR LF starts its second line at the item's left edge.
  EXPECT_EQ(Read(partner_.image_file, 200, 900, 700, 64), "First line");
  // Starts at 900 + 64, where the 64-dot crop of the first line ends, so neither crop holds both
  // lines.
  EXPECT_EQ(Read(partner_.image_file, 200, 964, 700, 70), "Second line");
  EXPECT_EQ(Read(partner_.image_file, 200, 100, 700, 70), "Cover Sheet");
}

TEST_F(RasteriseTest, FaxTypePcxWritesADcx) {
  MakeCover();
  std::ofstream(dir_ / "KX2.INI") << "[Quenlor]\r\nFaxTypePCX=1\r\n";
  partner_.image_file = (dir_ / "PAGE.DCX").string();
  RunRasteriseMode();
  std::ifstream in(partner_.image_file, std::ios::binary);
  unsigned char magic[4] = {};
  in.read(reinterpret_cast<char*>(magic), 4);
  // A DCX file begins with this number, low byte first: B1 68 DE 3A. If the file is missing the
  // array stays zero and the check fails.
  EXPECT_EQ(magic[0] | magic[1] << 8 | magic[2] << 16 | magic[3] << 24, 987654321);
  std::string info;
  ASSERT_EQ(RunCommand("identify '" + partner_.image_file + "'", &info), 0) << info;
  EXPECT_NE(info.find("1728x2200"), std::string::npos) << info;
}

TEST_F(RasteriseTest, MissingOrLockedCoverPageTellsOpenAndEndOnly) {
  partner_.cover_page = (dir_ / "NONE.VCP").string();
  RunRasteriseMode();
  EXPECT_EQ(partner_.progress, (std::vector<win16::WPARAM>{1, 2}));
  EXPECT_FALSE(fs::exists(partner_.image_file));

  partner_.cover_page = (dir_ / "COVER.VCP").string();
  MakeCover();
  // Keeps the storage open until the test ends, so the second run meets a cover page that exists
  // but is held.
  std::shared_ptr<ole::Storage> editor;
  ASSERT_EQ(ole::StgOpenStorage(partner_.cover_page, 0x00010022, editor), ole::S_OK);
  // Without this the second run's block handle would be recorded as progress and the block left
  // unfilled.
  partner_.filled = false;
  partner_.progress.clear();
  RunRasteriseMode();
  EXPECT_EQ(partner_.progress, (std::vector<win16::WPARAM>{1, 2}));
  EXPECT_FALSE(fs::exists(partner_.image_file));
  std::ifstream log(dir_ / "win16.log");
  std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("This Cover Page is in use elsewhere"), std::string::npos) << text;
}

// A field object whose "Velmira" block holds its name with no terminator:
// the name is read within the block.
class TightField : public ole::OleObject {
 public:
  // Answers with the field class, so the run treats this object as one of the cover page's fields.
  ole::CLSID GetClassId() const override { return CLSID_PageSlot; }
  ole::HRESULT GetExtent(uint32_t, ole::SIZEL& size) override {
    size = {4030, 560};
    return ole::S_OK;
  }
  ole::HRESULT Save(ole::Storage&) override { return ole::S_OK; }
  ole::HRESULT Draw(win16::HDC, const win16::RECT&, uint32_t) override { return ole::S_OK; }
  ole::HRESULT GetData(uint16_t, uint16_t& global) override {
    // Three bytes for three characters: a reader that looks for a terminator would run past the
    // block. The handle is left to the caller.
    global = win16::GlobalAlloc(win16::GMEM_MOVEABLE, 3);
    std::memcpy(win16::GlobalLock(global), "@To", 3);
    win16::GlobalUnlock(global);
    return ole::S_OK;
  }
};

TEST_F(RasteriseTest, AFieldNameThatFillsItsBlockIsReadWithinIt) {
  MakeCover();
  // Installed after MakeCover, so the cover page is made with the usual servers and only the run
  // meets this factory. The storage is ignored: a field stored under another name also answers
  // @To, and the test therefore reads just an item that was @To from the start.
  ole::SetObjectFactory([](const ole::CLSID& clsid, std::shared_ptr<ole::Storage>, bool,
                           std::shared_ptr<ole::OleObject>& object) -> ole::HRESULT {
    if (clsid != CLSID_PageSlot) return ole::REGDB_E_CLASSNOTREG;
    object = std::make_shared<TightField>();
    return ole::S_OK;
  });
  RunRasteriseMode();
  EXPECT_EQ(Read(partner_.image_file, 200, 300, 700, 70), "Jane Smith");
}

TEST(CoverPageRequestTest, LayoutAndFieldTexts) {
  std::string problem;
  EXPECT_TRUE(records::CheckLayout(kCoverPageRequestFields, kCoverPageRequestSize, &problem)) << problem;
  // The offsets are fixed numbers because the partner fills the same block by position; a field
  // added or widened before these would move them.
  EXPECT_EQ(kRequestName.offset, 522u);
  EXPECT_EQ(kRequestCarPhone.offset, 904u);
  std::vector<uint8_t> block(kCoverPageRequestSize, 0);
  records::PutInt(block, kRequestPages, 0);
  // A zero number is written out as a digit and not taken for an empty field.
  EXPECT_EQ(RequestFieldText(block, "@Pages"), "0");
  // A text that fills its field without a terminator is read to the field's end.
  std::memset(block.data() + kRequestDate.offset, '7', kRequestDate.width);
  // The field is 9 bytes wide, room for a date such as 04.01.27 and its terminator. Filled with
  // sevens it gives all nine.
  EXPECT_EQ(RequestFieldText(block, "@Date"), std::string(9, '7'));
  // Names are matched by case, and an unknown one gives no value, which differs from a known field
  // with empty text.
  EXPECT_EQ(RequestFieldText(block, "@to"), std::nullopt);
}

}  // namespace
}  // namespace cover
