// The driver's pieces: the landscape turn, the page buffer, the counter
// file, and the job escapes with this test as the client (one process, no
// desk), through a printer context as a program opens one.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "faxdrv/fax_page.h"
#include "faxdrv/kxfax.h"
#include "faxdrv/tests/print_fixture.h"
#include "platform/win16/atoms.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/modules.h"
#include "platform/win16/print_dialog.h"
#include "platform/win16/printing.h"
#include "platform/win16/user.h"

namespace print_test {
namespace {

using namespace win16;

// Reads one dot, with the leftmost in the highest bit: x = 10 is bit 5 of byte 1. The stride is in
// bytes.
bool Dot(const uint8_t* rows, size_t stride, int x, int y) {
  return (rows[static_cast<size_t>(y) * stride + x / 8] >> (7 - x % 8)) & 1;
}

// Compares each dot with its mirror across the diagonal. Both sides are multiples of 32 dots, so
// the strides of 296 and 216 bytes equal the padded row lengths RotatePage works out. The fixed
// seed gives the same page on each run.
TEST(RotatePage, EveryDotOfARowBecomesTheSameDotOfAColumn) {
  const int w = 2368, h = 1728;  // 296 bytes a row, the padded page's 1728 rows
  const size_t in_stride = w / 8, out_stride = h / 8;
  std::vector<uint8_t> rows(in_stride * h);
  std::mt19937 random(7);
  for (uint8_t& b : rows) b = static_cast<uint8_t>(random());
  uint8_t header[48];
  faxdrv::FillFaxPageDib(header, w, h);
  const HGLOBAL turned = faxdrv::RotatePage(rows.data(), header);
  ASSERT_NE(turned, 0);
  const auto* out = static_cast<const uint8_t*>(GlobalLock(turned));
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (Dot(rows.data(), in_stride, x, y) != Dot(out, out_stride, y, x)) ++wrong;
  EXPECT_EQ(wrong, 0);
  records::ConstBytes hb(header, 48);
  // The header has to describe the turned page, so width and height have changed places.
  EXPECT_EQ(records::GetInt(hb, faxdrv::fax_page_dib::kWidth), h);
  EXPECT_EQ(records::GetInt(hb, faxdrv::fax_page_dib::kHeight), w);
  GlobalUnlock(turned);
  GlobalFree(turned);
}

// Sets up an empty portrait page in the driver's shared state, without a job or a printer context.
// The block is left locked because AppendBandRow writes through write_pointer.
class PageBuffer : public ::testing::Test {
 protected:
  void SetUp() override {
    faxdrv::JobState& j = faxdrv::Driver().job;
    j = faxdrv::JobState{};
    j.buffer = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0x8000);
    j.write_pointer = static_cast<uint8_t*>(GlobalLock(j.buffer));
    j.buffer_size = 0x8000;
    faxdrv::Driver().band_orientation = 0;
  }
  void TearDown() override { GlobalFree(faxdrv::Driver().job.buffer); }
};

TEST_F(PageBuffer, APortraitRowIsItsFirst207BytesThenWhiteTo216) {
  // An A4 scan line: 1654 dots in 208 bytes, the dots past the width white.
  std::vector<uint8_t> line(208, 0x00);
  line[206] = 0x03;  // dots 1648-1653 black, the two that complete the byte white
  line[207] = 0xFF;
  EXPECT_EQ(faxdrv::AppendBandRow(nullptr, line.data(), 207), 216u);
  const auto* row = static_cast<const uint8_t*>(GlobalLock(faxdrv::Driver().job.buffer));
  EXPECT_EQ(std::vector<uint8_t>(row, row + 207), std::vector<uint8_t>(line.begin(), line.begin() + 207));
  // Nine white bytes: one rounds 207 up to 208, and eight form the margin up to 216.
  EXPECT_EQ(std::vector<uint8_t>(row + 207, row + 216), std::vector<uint8_t>(9, 0xFF));
  EXPECT_EQ(faxdrv::Driver().job.scan_lines, 1u);
}

// Checks both sides of the limit. With 215 bytes left, a row of 216 would end at 0x8001, so the
// buffer goes from 0x8000 to 0x10000.
TEST_F(PageBuffer, TheBufferGrowsByAStepOnlyWhenTheRowWouldNotFit) {
  faxdrv::JobState& j = faxdrv::Driver().job;
  const std::vector<uint8_t> line(216, 0x55);
  j.bytes_used = 0x8000 - 216;  // the row fills the buffer exactly
  // The pointer has to be moved along with bytes_used, since AppendBandRow recomputes it only when
  // the buffer grows.
  j.write_pointer = static_cast<uint8_t*>(GlobalLock(j.buffer)) + j.bytes_used;
  faxdrv::AppendBandRow(nullptr, line.data(), 207);
  EXPECT_EQ(j.buffer_size, 0x8000u);
  j.bytes_used = 0x8000 - 215;  // one byte more than fits
  j.write_pointer = static_cast<uint8_t*>(GlobalLock(j.buffer)) + j.bytes_used;
  faxdrv::AppendBandRow(nullptr, line.data(), 207);
  EXPECT_EQ(j.buffer_size, 0x10000u);
  EXPECT_EQ(GlobalSize(j.buffer), 0x10000u);
}

// Gives the driver the counter file's path directly, so that NextDocumentNumber can be tested
// without the client's handshake.
class CounterFile : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    std::strcpy(faxdrv::Driver().counter_file_path, "F:\\VELMIRA\\CABINETS\\Anna.$NR");
  }
  void SetWord(unsigned value) {
    // The counter is a word at offset 1026, low byte first: 0xFFFE is stored as FE FF. The file
    // must already be at least 1028 bytes long.
    std::string c = ReadFile(Counter());
    c[1026] = static_cast<char>(value & 0xFF);
    c[1027] = static_cast<char>(value >> 8);
    WriteFile(Counter(), c);
  }
};

// The number wraps from 0xFFFF to 0 and both are valid results, so success is told by the return
// value alone.
TEST_F(CounterFile, EveryWordBecomesTheNextNumberAndNoneMeansFailure) {
  struct Case {
    unsigned stored, next;
  };
  for (const Case c : {Case{0x000F, 0x0010}, Case{0xFFFE, 0xFFFF}, Case{0xFFFF, 0x0000}}) {
    SetWord(c.stored);
    // The starting value 1 is none of the expected numbers, so a call that leaves the number
    // untouched is noticed.
    WORD number = 1;
    EXPECT_TRUE(faxdrv::NextDocumentNumber(number)) << c.stored;
    EXPECT_EQ(number, c.next);
  }
  EXPECT_EQ(Log().find("MessageBox"), std::string::npos) << Log();
}

// 1000 bytes end before the counter at offset 1026. The call must fail with the login message and
// must not lengthen or rewrite the file.
TEST_F(CounterFile, AShortFileFailsTheJobAndStaysAsItWas) {
  const std::string shortened = ReadFile(Counter()).substr(0, 1000);
  WriteFile(Counter(), shortened);
  WORD number = 0;
  EXPECT_FALSE(faxdrv::NextDocumentNumber(number));
  EXPECT_EQ(ReadFile(Counter()), shortened);
  EXPECT_NE(Log().find("Please login and configure Velmira"), std::string::npos);
}

// This test plays the client: its window of class KXClass answers the
// driver's messages.
struct TestClient {
  // Shared by all tests in the process, so a test that changes the name has to put it back.
  static inline std::string user_name = "Anna";
  static inline std::vector<std::string> handed;
  // Registered message numbers are known only at run time, so they are compared one by one instead
  // of in a switch.
  static LRESULT Proc(HWND hwnd, UINT m, WPARAM w, LPARAM l) {
    // 31 is 0x1F, which matches the extension .01f of the page names expected below.
    if (m == RegisterWindowMessage("KXGETUSER")) return 31;
    if (m == RegisterWindowMessage("KXGETUSERNAME")) return GlobalAddAtom(user_name.c_str());
    if (m == RegisterWindowMessage("KXIIDEV2")) {
      char name[32] = {};
      GlobalGetAtomName(static_cast<ATOM>(w), name, sizeof name);
      handed.push_back(name);
      // The name arrives as a global atom, and the receiver deletes it after reading. Otherwise it
      // would stay in the atom table.
      GlobalDeleteAtom(static_cast<ATOM>(w));
      return 0;
    }
    return DefWindowProc(hwnd, m, w, l);
  }
};

// Runs whole print jobs through a printer context, with a window of class KXClass in the same
// process standing in for the client.
class DriverJob : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    setenv("WIN16_DESK", "none", 1);
    // The list is static and would still hold the names handed over in an earlier test.
    TestClient::handed.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = TestClient::Proc;
    wc.lpszClassName = "KXClass";
    RegisterClass(&wc);
    client_ = CreateWindow("KXClass", "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0, 0, nullptr);
    ASSERT_NE(client_, 0);
  }
  void TearDown() override {
    // The context is closed while the client window still exists, and the fixture is taken down
    // last.
    if (dc_ != 0) DeleteDC(dc_);
    if (client_ != 0) DestroyWindow(client_);
    PrintFixture::TearDown();
  }
  void Open() {
    dc_ = CreateDC("VELMIRA", "Velmira", "FAX:", nullptr);
    ASSERT_NE(dc_, 0);
  }
  // Paints a black bar 300 dots wide and 50 high, so that the page has something on it.
  void Mark(int y) {
    RECT r{100, static_cast<int16_t>(y), 400, static_cast<int16_t>(y + 50)};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  // Dispatches the messages that are waiting. A posted message reaches TestClient::Proc only this
  // way, so tests call it before looking at the handed list.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  std::vector<std::string> DocFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(Docs())) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted for comparison.
    std::sort(names.begin(), names.end());
    return names;
  }
  HWND client_ = 0;
  HDC dc_ = 0;
};

// Two kinds of bad input must make StartDoc return -1, and neither may spoil the job after it.
TEST_F(DriverJob, UserNamesThatNameNoFileAndDirectoriesTooLongForThePathsAreRefused) {
  TestClient::user_name = "Anna:Lind";  // no file name part
  Open();
  EXPECT_EQ(StartDoc(dc_, nullptr), -1);
  EXPECT_NE(Log().find("Please login and configure Velmira"), std::string::npos);
  // Fixed, the next job runs the handshake again and prints.
  TestClient::user_name = "Anna";
  WriteFile(dir_ + "/win/KX2.INI", "[Quenlor]\nQuenlorDirectory=F:\\" + std::string(130, 'D') + "\nFaxTypePCX=0\n");
  EXPECT_EQ(StartDoc(dc_, nullptr), -1);
  SetFaxType(0);
  EXPECT_GT(StartDoc(dc_, nullptr), 0);
  EXPECT_GT(EndDoc(dc_), 0);
}

// Prints the same two pages for each fax type. Type 0 gives one TIFF file per page; types 1 and 2
// give a single DCX file with both pages. The type is also the fifth character of the name, as in
// S0012001.
TEST_F(DriverJob, TheFaxTypeOfTheHandshakeNamesTheFilesAndChoosesTheWriter) {
  struct Case {
    int type;
    std::vector<std::string> files;
    std::string format;
  };
  const Case cases[] = {{0, {"S0010001.01f", "S0010002.01f"}, "TIFF"},
                        {1, {"S0011001.01f"}, "DCX"},
                        {2, {"S0012001.01f"}, "DCX"}};
  for (const Case& c : cases) {
    SetFaxType(c.type);
    if (dc_ != 0) DeleteDC(dc_);
    Open();
    // The whole directory is compared below, so the files of the case before must be gone.
    for (const std::string& f : DocFiles()) fs::remove(Docs() + f);
    ASSERT_GT(StartDoc(dc_, nullptr), 0);
    Mark(100);
    ASSERT_GT(EndPage(dc_), 0);
    Mark(600);
    ASSERT_GT(EndPage(dc_), 0);
    ASSERT_GT(EndDoc(dc_), 0);
    EXPECT_EQ(DocFiles(), c.files) << c.type;
    // identify prints the format once per image in the file, so "DCX DCX " shows that both pages
    // are in it.
    const std::string formats = Capture("identify -format '%m ' " + Docs() + c.files[0]);
    EXPECT_EQ(formats, c.format == "DCX" ? "DCX DCX " : "TIFF ") << c.type;
    // Each job is a fresh load of the driver, which asks the client again.
  }
}

// The page is already rendered when the client disappears, so the driver must report the failure
// and keep the fax file.
TEST_F(DriverJob, EndDocWithTheClientGoneKeepsThePageAndSaysSo) {
  Open();
  ASSERT_GT(StartDoc(dc_, nullptr), 0);
  Mark(100);
  ASSERT_GT(EndPage(dc_), 0);
  DestroyWindow(client_);
  // Cleared so that TearDown does not destroy the window a second time.
  client_ = 0;
  EXPECT_EQ(EndDoc(dc_), -1);
  EXPECT_NE(Log().find("The Velmira client is not running: the fax S0010001.01f is kept"), std::string::npos)
      << Log();
  EXPECT_EQ(DocFiles(), std::vector<std::string>{"S0010001.01f"});
  // With nobody left to receive the name, its atom must not stay behind in the global table.
  EXPECT_EQ(GlobalFindAtom("S0010001.01f"), 0);
}

// Aborts with page 1 on disk and page 2 collected. The written file must be removed, the second
// page must not appear, and the client must hear nothing.
TEST_F(DriverJob, AbortDocLeavesNoPageOfTheJob) {
  Open();
  ASSERT_GT(StartDoc(dc_, nullptr), 0);
  Mark(100);
  ASSERT_GT(EndPage(dc_), 0);
  Mark(300);
  ASSERT_GT(EndPage(dc_), 0);  // page 1 is written now
  ASSERT_EQ(DocFiles().size(), 1u);
  EXPECT_GT(AbortDoc(dc_), 0);
  EXPECT_TRUE(DocFiles().empty());
  // Without this, a name posted by mistake would still be waiting and the check below would pass.
  Pump();
  EXPECT_TRUE(TestClient::handed.empty());
}

// Ends a one-page job and expects exactly one name at the client.
TEST_F(DriverJob, TheClientIsHandedTheFirstPageOnceTheJobEnds) {
  Open();
  ASSERT_GT(StartDoc(dc_, nullptr), 0);
  Mark(100);
  ASSERT_GT(EndPage(dc_), 0);
  ASSERT_GT(EndDoc(dc_), 0);
  Pump();
  EXPECT_EQ(TestClient::handed, std::vector<std::string>{"S0010001.01f"});
  EXPECT_NE(GetModuleHandle("KXFAX"), 0);
  char name[32] = {};
  // The three papers are those listed in the module's printer description. The context is still
  // open here, so the driver module is loaded as well.
  EXPECT_EQ(DeviceCapabilities("VELMIRA", "Velmira", "FAX:", DC_PAPERS, name, nullptr), 3u);
}

// One PRINTDLG goes through three calls, and its hDevMode and hDevNames carry the settings from
// each call to the next. The test owns both blocks and frees them at the end.
TEST_F(DriverJob, ThePrintDialogsGiveTheFaxPrintersContextWithTheSettingsChosen) {
  PRINTDLG pd;
  pd.Flags = PD_RETURNDEFAULT | PD_RETURNDC;
  ASSERT_TRUE(PrintDlg(&pd));
  ASSERT_NE(pd.hDC, 0);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 1654);
  DeleteDC(pd.hDC);
  const auto* names = static_cast<const char*>(GlobalLock(pd.hDevNames));
  DEVNAMES dn;
  std::memcpy(&dn, names, sizeof dn);
  // The DEVNAMES fields are offsets from the start of the block, so the strings are read relative
  // to names and not to the copy in dn.
  EXPECT_STREQ(names + dn.wDriverOffset, "VELMIRA");
  EXPECT_STREQ(names + dn.wDeviceOffset, "Velmira");
  EXPECT_STREQ(names + dn.wOutputOffset, "FAX:");
  GlobalUnlock(pd.hDevNames);

  // Print Setup with a landscape page chosen (the null display takes the
  // dialog's OK), then Print over the same settings.
  auto* mode = static_cast<DEVMODE*>(GlobalLock(pd.hDevMode));
  // A DEVMODE member counts only when its bit in dmFields is set, so the orientation needs both
  // lines.
  mode->dmFields |= DM_ORIENTATION;
  mode->dmOrientation = DMORIENT_LANDSCAPE;
  GlobalUnlock(pd.hDevMode);
  pd.Flags = PD_PRINTSETUP;
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_NE(Log().find("PrintDlg Print Setup: Velmira on FAX: -> OK"), std::string::npos) << Log();
  pd.Flags = PD_RETURNDC | PD_PAGENUMS;
  pd.nFromPage = 2;
  pd.nToPage = 3;
  pd.nCopies = 1;
  ASSERT_TRUE(PrintDlg(&pd));
  EXPECT_NE(Log().find("PrintDlg Print: Velmira on FAX: -> OK"), std::string::npos);
  EXPECT_EQ(pd.Flags & PD_PAGENUMS, PD_PAGENUMS);
  EXPECT_EQ(pd.nFromPage, 2);
  EXPECT_EQ(pd.nToPage, 3);
  ASSERT_NE(pd.hDC, 0);
  // The landscape page has the sides of the default one exchanged: 2338 dots across and 1654 down.
  EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 2338);
  EXPECT_EQ(GetDeviceCaps(pd.hDC, VERTRES), 1654);
  DeleteDC(pd.hDC);
  GlobalFree(pd.hDevMode);
  GlobalFree(pd.hDevNames);
}

}  // namespace
}  // namespace print_test
