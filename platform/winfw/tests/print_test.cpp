// A view printed through the class library to the fax printer, as a
// Windows program prints: its pages become fax pages that libtiff reads and
// tesseract reads back; the preview shows the very pages the printer gets;
// print setup's choice is kept for the next job.
#include <gtest/gtest.h>

#include <cstring>

#include "faxdrv/tests/print_fixture.h"
#include "platform/win16/fonts.h"
#include "platform/win16/global_memory.h"
#include "platform/win16/printing.h"
#include "platform/winfw/afx_document.h"
#include "platform/winfw/print_preview.h"
#include "platform/winfw/view_print.h"

namespace print_test {
namespace {

using namespace win16;

// A view of `pages` pages (0: it does not say), each with its number in
// large letters, counting the printing calls it gets.
class PagesView : public winfw::CView {
 public:
  explicit PagesView(UINT pages) : pages_(pages) {}
  BOOL OnPreparePrinting(winfw::CPrintInfo* info) override {
    // With 0 the page range in info stays as the caller made it, which is the case where the view
    // gives no count.
    if (pages_ != 0) info->SetMaxPage(pages_);
    return DoPreparePrinting(info);
  }
  void OnBeginPrinting(HDC, winfw::CPrintInfo*) override { ++began; }
  void OnEndPrinting(HDC, winfw::CPrintInfo*) override { ++ended; }
  void OnPrint(HDC dc, winfw::CPrintInfo* info) override {
    // Recorded before the base call below, because OnDraw takes the number it writes from
    // printed.back().
    printed.push_back(info->m_nCurPage);
    // With no job box open nothing is logged, so box_texts can end up shorter than printed.
    if (const HWND box = winfw::PrintingBoxWindow(); box != 0) {
      char page[32] = "", printer[64] = "";
      ::win16::GetWindowText(::win16::GetDlgItem(box, 102), page, sizeof page);
      ::win16::GetWindowText(::win16::GetDlgItem(box, 101), printer, sizeof printer);
      box_texts.push_back(std::string(page) + " " + printer);
      // Posted, not sent: the press waits in the queue while this page is still drawn, and takes
      // effect once the job reads its messages. With cancel_at 1 in a three-page view, printed
      // ends as {1}.
      if (cancel_at == info->m_nCurPage) ::win16::PostMessage(box, WM_COMMAND, IDCANCEL, 0);
    }
    draw_area = info->m_rectDraw;
    CView::OnPrint(dc, info);
  }
  void OnDraw(HDC dc) override {
    Rectangle(dc, 150, 250, 1500, 500);
    // Zeroed first, so that each field not set here asks for the default.
    LOGFONT font{};
    // A negative height asks for the height of the characters themselves, without the internal
    // leading.
    font.lfHeight = -100;
    std::strcpy(font.lfFaceName, "Arial");
    const HFONT big = CreateFontIndirect(&font);
    const HGDIOBJ old = SelectObject(dc, big);
    // The view can also be painted as an ordinary window before any page is printed. printed is
    // then empty, back() would be undefined, and the text reads "Page 0 of cover".
    const std::string text = "Page " + std::to_string(printed.empty() ? 0 : printed.back()) + " of cover";
    TextOut(dc, 200, 300, text.c_str(), static_cast<int16_t>(text.size()));
    // The font has to leave the DC before it is deleted, since a GDI object must not be deleted
    // while selected.
    SelectObject(dc, old);
    DeleteObject(big);
  }

  int began = 0, ended = 0;
  // Page numbers start at 1, so 0 never matches and the job runs to its end.
  UINT cancel_at = 0;  // the page after which the job's Cancel is pressed
  std::vector<UINT> printed;
  std::vector<std::string> box_texts;  // the print job's box while each page printed
  // Overwritten by each page, so after a job it holds the last page's rectangle.
  winfw::CRect draw_area;

 private:
  UINT pages_;
};

class ViewPrinting : public PrintFixture {
 protected:
  void SetUp() override {
    PrintFixture::SetUp();
    winfw::AfxWinInit(0x0500);
  }
  void TearDown() override {
    // Print setup and print jobs can leave these global blocks with app_. They are freed before
    // the base fixture is torn down, and a test that frees them itself must zero them, or they
    // would be freed twice.
    if (app_.m_hDevMode != 0) GlobalFree(app_.m_hDevMode);
    if (app_.m_hDevNames != 0) GlobalFree(app_.m_hDevNames);
    app_.m_hDevMode = app_.m_hDevNames = 0;
    PrintFixture::TearDown();
  }
  // The fax pages in the Docs folder, in name order.
  std::vector<std::string> FaxPages() const {
    std::vector<std::string> pages;
    for (const auto& entry : fs::directory_iterator(Docs())) {
      if (entry.path().extension() == ".01f") pages.push_back(entry.path().string());
    }
    // A directory iterator gives no promised order. The tests match pages[i] to page i + 1, so the
    // names have to be sorted.
    std::sort(pages.begin(), pages.end());
    return pages;
  }

  winfw::CWinApp app_{"PRINTTEST"};
};

TEST_F(ViewPrinting, EachPageOfTheViewBecomesAFaxPage) {
  StartClient();
  PagesView view(2);
  view.OnFilePrint();
  EXPECT_EQ(view.printed, (std::vector<UINT>{1, 2}));
  EXPECT_EQ(view.box_texts, (std::vector<std::string>{"Page 1 on Velmira", "Page 2 on Velmira"}));
  EXPECT_EQ(view.began, 1);
  EXPECT_EQ(view.ended, 1);
  EXPECT_GT(view.draw_area.right, 1600) << "the page's printable area in its units";
  EXPECT_NE(Log().find("PrintDlg"), std::string::npos) << Log();
  const auto pages = FaxPages();
  ASSERT_EQ(pages.size(), 2u);
  for (size_t i = 0; i < pages.size(); ++i) {
    int code = 0;
    // tiffinfo -D decodes the image data too, so damaged strips show up and not just bad tags. Its
    // error stream is merged in for the search below.
    const std::string info = Capture("tiffinfo -D '" + pages[i] + "' 2>&1", &code);
    EXPECT_EQ(code, 0) << info;
    // "rror" without its first letter matches both "Error" and "error".
    EXPECT_EQ(info.find("rror"), std::string::npos) << info;
    EXPECT_NE(info.find("Image Width: 1728"), std::string::npos) << info;
    // Mode 6 has tesseract read the page as one uniform block of text.
    const std::string text = Capture("tesseract '" + pages[i] + "' - --psm 6 2>/dev/null");
    EXPECT_NE(text.find("Page " + std::to_string(i + 1) + " of cover"), std::string::npos) << text;
  }
}

TEST_F(ViewPrinting, CancelInTheJobsBoxLeavesNoPage) {
  StartClient();
  PagesView view(3);
  view.cancel_at = 1;
  view.OnFilePrint();
  EXPECT_EQ(view.printed, (std::vector<UINT>{1}));
  // One entry shows that the job stopped before a second page reached OnPrint. OnEndPrinting must
  // still run once, to balance OnBeginPrinting.
  EXPECT_EQ(view.box_texts, (std::vector<std::string>{"Page 1 on Velmira"}));
  EXPECT_EQ(view.ended, 1);
  EXPECT_TRUE(FaxPages().empty()) << "the aborted job's pages are dropped";
  EXPECT_EQ(winfw::PrintingBoxWindow(), 0);
}

TEST_F(ViewPrinting, AViewThatDoesNotCountItsPagesPrintsOne) {
  StartClient();
  PagesView view(0);
  view.OnFilePrint();
  EXPECT_EQ(view.printed, (std::vector<UINT>{1}));
  EXPECT_EQ(FaxPages().size(), 1u);
}

TEST_F(ViewPrinting, PrintSetupsChoiceIsKeptAndNoPrinterPrintsNothing) {
  app_.OnFilePrintSetup();
  ASSERT_NE(app_.m_hDevNames, 0);
  winfw::CPrintDialog chosen(0);
  PRINTDLG defaults;
  ASSERT_TRUE(app_.GetPrinterDeviceDefaults(&defaults));
  // The dialog's getters read the names out of this block, so lending it the handle is enough and
  // no dialog is opened.
  chosen.m_pd.hDevNames = defaults.hDevNames;
  EXPECT_EQ(chosen.GetDeviceName(), "Velmira");
  EXPECT_EQ(chosen.GetDriverName(), "VELMIRA");
  EXPECT_EQ(chosen.GetPortName(), "FAX:");
  // The handle is taken back out of the dialog before the app's block is freed below.
  chosen.m_pd.hDevNames = 0;

  // Without a printer in WIN.INI, neither a print job nor a preview starts.
  GlobalFree(app_.m_hDevMode);
  GlobalFree(app_.m_hDevNames);
  // Zeroed so that the coming job finds no remembered printer and TearDown does not free the
  // blocks again.
  app_.m_hDevMode = app_.m_hDevNames = 0;
  WriteFile(dir_ + "/win/WIN.INI", "[windows]\n");
  PagesView view(1);
  view.OnFilePrint();
  EXPECT_TRUE(view.printed.empty());
  view.OnFilePrintPreview();
  EXPECT_EQ(winfw::CPreviewWnd::Current(), nullptr);
  EXPECT_NE(Log().find("No default printer is installed."), std::string::npos) << Log();
}

// A window for the view to live in, as a frame holds it.
class Holder {
 public:
  Holder() {
    const char* window_class = winfw::AfxRegisterWndClass(0);
    frame_.CreateEx(0, window_class, "Cover", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 640, 480, 0, 0);
  }
  winfw::CWnd frame_;
};

TEST_F(ViewPrinting, ThePreviewShowsThePagesThePrinterGets) {
  StartClient();
  Holder holder;
  auto* view = new PagesView(2);  // deletes itself with its window
  ASSERT_TRUE(view->Create(winfw::AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 600, 400},
                           &holder.frame_, 1));
  view->OnFilePrintPreview();
  winfw::CPreviewWnd* preview = winfw::CPreviewWnd::Current();
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(IsWindowEnabled(holder.frame_.m_hWnd)) << "the frame takes no input meanwhile";
  EXPECT_EQ(preview->page(), 1u);
  EXPECT_EQ(view->began, 1);

  // Each shown page as a BMP file, against the fax page of the same number.
  std::vector<std::string> shown;
  const auto keep = [&] {
    // This refers to the preview's current page, so the bytes must be written out before the page
    // is changed.
    const auto& dib = preview->page_dib();
    const uint32_t size = static_cast<uint32_t>(dib.size() + 14);
    std::string file = "BM";
    // The rest of the 14-byte BMP file header after "BM": file size, reserved zero, and offset of
    // the pixels. For a two-colour bitmap that offset is 14 + 40 for the info header + 2 * 4 for
    // the palette = 62. The values are copied in memory order, which fits the format on a
    // little-endian machine.
    for (uint32_t v : {size, 0u, 62u}) file.append(reinterpret_cast<const char*>(&v), 4);
    file.append(reinterpret_cast<const char*>(dib.data()), dib.size());
    shown.push_back(dir_ + "/shown" + std::to_string(shown.size() + 1) + ".bmp");
    WriteFile(shown.back(), file);
  };
  keep();
  preview->NextPage();
  EXPECT_EQ(preview->page(), 2u);
  keep();
  preview->NextPage();
  EXPECT_EQ(preview->page(), 2u) << "the view has two pages";
  preview->PrevPage();
  EXPECT_EQ(preview->page(), 1u);
  preview->PrevPage();
  EXPECT_EQ(preview->page(), 1u);
  // More steps than there are levels: zoom must stop at 2 here and at 0 on the way back.
  for (int step = 0; step < 4; ++step) preview->ZoomIn();
  EXPECT_EQ(preview->zoom(), 2);
  // A copy, since zooming out changes the preview's own rectangle.
  const winfw::CRect zoomed = preview->page_rect();
  for (int step = 0; step < 4; ++step) preview->ZoomOut();
  EXPECT_EQ(preview->zoom(), 0);
  // Two doublings make the width 4 times the unzoomed one. The tolerance of 4 leaves room for
  // rounding.
  EXPECT_NEAR(zoomed.Width(), 4 * preview->page_rect().Width(), 4) << "two steps double it twice";

  // Print: the preview closes and the job prints both pages.
  SendMessage(preview->m_hWnd, WM_COMMAND, winfw::AFX_ID_PREVIEW_PRINT, 0);
  EXPECT_EQ(winfw::CPreviewWnd::Current(), nullptr);
  EXPECT_TRUE(IsWindowEnabled(holder.frame_.m_hWnd));
  EXPECT_EQ(view->ended, 2) << "the preview's end and the job's";
  const auto pages = FaxPages();
  ASSERT_EQ(pages.size(), 2u);
  for (size_t i = 0; i < pages.size(); ++i) {
    const std::string ours = dir_ + "/ours" + std::to_string(i) + ".pbm";
    const std::string theirs = dir_ + "/theirs" + std::to_string(i) + ".pbm";
    Capture("convert '" + pages[i] + "' " + theirs);
    // The shown page is padded with white, or cropped, to 1728 by the fax page's own height,
    // because a pixel comparison needs two images of the same size.
    Capture("convert '" + shown[i] + "' -background white -extent 1728x" +
            Capture("identify -format %h '" + pages[i] + "'") + " " + ours);
    EXPECT_EQ(Differences(ours, theirs), 0) << "page " << i + 1;
  }
}

TEST_F(ViewPrinting, EscapeClosesThePreview) {
  Holder holder;
  auto* view = new PagesView(1);
  ASSERT_TRUE(view->Create(winfw::AfxRegisterWndClass(0), "", WS_CHILD | WS_VISIBLE, RECT{0, 0, 600, 400},
                           &holder.frame_, 1));
  // Nothing is printed in this test, so it does without StartClient.
  view->OnFilePrintPreview();
  winfw::CPreviewWnd* preview = winfw::CPreviewWnd::Current();
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(preview->m_hWnd, static_cast<int16_t>(winfw::AFX_ID_PREVIEW_NEXT))))
      << "one page: no next page";
  // Sent straight to the preview window, so the key needs neither the focus nor a message loop.
  SendMessage(preview->m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(winfw::CPreviewWnd::Current(), nullptr);
  // The view outlives the preview, as it goes only with its own window, so its counters can still
  // be read here.
  EXPECT_EQ(view->ended, 1);
  EXPECT_TRUE(IsWindowEnabled(holder.frame_.m_hWnd));
}

}  // namespace
}  // namespace print_test
