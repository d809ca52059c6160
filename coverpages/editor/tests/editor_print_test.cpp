// A cover page printed from the editor to the fax printer, as a person
// prints it: File Print gives one fax page that libtiff reads without error
// and tesseract reads the page's texts from; Print Preview shows that page.
#include <gtest/gtest.h>

#include "coverpages/editor/cover_page_maker.h"
#include "coverpages/editor/editor_app.h"
#include "coverpages/editor/editor_ids.h"
#include "faxdrv/tests/print_fixture.h"
#include "platform/winfw/frames.h"
#include "platform/winfw/print_preview.h"
#include "platform/winfw/view_print.h"

namespace print_test {
namespace {

using namespace win16;
namespace ids = cover::ids;

// Drives the editor inside the test process by sending menu commands to its main window, then
// checks what each leaves behind: the fax file and its recognised text, the preview window, or the
// chosen printer's handle. Each test starts from a freshly made cover page with two texts, and
// StartEditor must come before Command, which needs the main window. The printing test also calls
// StartClient first.
class EditorPrinting : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    std::string error;
    ASSERT_TRUE(cover::MakeCoverPage(kCoverPage,
                                     {{false, 100, 100, "Quarterly figures"}, {false, 100, 300, "Please call back"}},
                                     error))
        << error;
  }
  // The editor is taken down before the base fixture it runs on. The window goes first, and its
  // pointer is cleared before ExitInstance; a test that never started the editor skips all this.
  void TearDown() override {
    if (app_) {
      if (app_->m_pMainWnd != nullptr) app_->m_pMainWnd->DestroyWindow();
      app_->m_pMainWnd = nullptr;
      app_->ExitInstance();
      app_.reset();
    }
    PrintFixture::TearDown();
  }
  void StartEditor() {
    app_ = std::make_unique<cover::CEditorApp>(kCoverPage);
    app_->local_servers = true;
    winfw::AfxWinInit(cover::EditorInstance());
    ASSERT_TRUE(app_->InitInstance());
  }
  // SendMessage returns only after the command has been handled, so a test can check the result on
  // its next line.
  void Command(UINT id) { SendMessage(app_->m_pMainWnd->m_hWnd, WM_COMMAND, id, 0); }

  static constexpr const char* kCoverPage = "F:\\VELMIRA\\LETTER.VCP";
  std::unique_ptr<cover::CEditorApp> app_;
};

TEST_F(EditorPrinting, FilePrintGivesAFaxPageWithTheCoverPagesTexts) {
  StartClient();
  StartEditor();
  Command(ids::ID_FILE_PRINT);
  EXPECT_TRUE(IsWindowEnabled(app_->m_pMainWnd->m_hWnd)) << "input again once the job's box has gone";
  const std::string page = Docs() + "S0010001.01f";
  ASSERT_TRUE(fs::exists(page)) << Log();
  EXPECT_FALSE(fs::exists(Docs() + "S0010002.01f")) << "a cover page is one page";
  int code = 0;
  // With -D tiffinfo reads the image data too, not just the tags, and its error output is captured
  // with the rest. Searching for "rror" below matches both "Error" and "error".
  const std::string info = Capture("tiffinfo -D '" + page + "' 2>&1", &code);
  EXPECT_EQ(code, 0) << info;
  EXPECT_EQ(info.find("rror"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: 1728"), std::string::npos) << info;
  const std::string text = Capture("tesseract '" + page + "' - --psm 6 2>/dev/null");
  EXPECT_NE(text.find("Quarterly figures"), std::string::npos) << text;
  EXPECT_NE(text.find("Please call back"), std::string::npos) << text;
}

TEST_F(EditorPrinting, PrintPreviewShowsTheOnePageUntilEscape) {
  StartEditor();
  Command(ids::ID_FILE_PRINT_PREVIEW);
  winfw::CPreviewWnd* preview = winfw::CPreviewWnd::Current();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->page(), 1u);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(preview->m_hWnd, static_cast<int16_t>(winfw::AFX_ID_PREVIEW_NEXT))));
  EXPECT_FALSE(IsWindowEnabled(app_->m_pMainWnd->m_hWnd));
  // Something of the page is black: the texts.
  const auto& dib = preview->page_dib();
  size_t black = 0;
  // Counts bytes, not pixels, from byte 48 on: 0xFE and 0x00 each add one. The reference belongs
  // to the preview, so this must come before Escape closes it.
  for (size_t i = 48; i < dib.size(); ++i) black += dib[i] != 0xFF;
  EXPECT_GT(black, 100u);
  SendMessage(preview->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(winfw::CPreviewWnd::Current(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(app_->m_pMainWnd->m_hWnd));
}

TEST_F(EditorPrinting, PrintSetupChoosesThePrinterOfTheNextJobs) {
  StartEditor();
  EXPECT_EQ(app_->m_hDevNames, 0);
  Command(ids::ID_FILE_PRINT_SETUP);
  EXPECT_NE(Log().find("PrintDlg"), std::string::npos) << Log();
  ASSERT_NE(app_->m_hDevNames, 0) << "the choice is the application's";
  winfw::CPrintDialog kept(0);
  // The handle is only lent to this dialog object and is taken back before the object is
  // destroyed, so that the application remains its holder.
  kept.m_pd.hDevNames = app_->m_hDevNames;
  EXPECT_EQ(kept.GetDeviceName(), "Velmira");
  kept.m_pd.hDevNames = 0;
}

}  // namespace
}  // namespace print_test
