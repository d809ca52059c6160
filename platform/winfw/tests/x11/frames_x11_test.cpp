// A main frame with its tool bar, status bar and a document window on an X
// server of the test's own: the screenshot equals the null display's
// picture of the same frame pixel for pixel, and tesseract reads the
// status bar's message and the document's title and text in its window;
// a click on a tool bar button carries out its command.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/resources.h"
#include "platform/win16/tests/xvfb_fixture.h"
#include "platform/winfw/control_bars.h"
#include "platform/winfw/doc_template.h"
#include "platform/winfw/tests/pump.h"

WIN16_RESOURCE_SCRIPT(frames_x11);

namespace {

using namespace winfw;
using win16::RECT;

class PageDoc : public CDocument {
  DECLARE_DYNCREATE(PageDoc)
};
IMPLEMENT_DYNCREATE(PageDoc, CDocument)

// Draws a line of large text, so the picture has something to read.
class PageView : public CView {
  DECLARE_DYNCREATE(PageView)
 public:
  void OnDraw(win16::HDC dc) override {
    const win16::HFONT font = win16::CreateFont(-28, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    const win16::HFONT old = win16::SelectFont(dc, font);
    win16::TextOut(dc, 12, 12, "Cover page", 10);
    win16::SelectFont(dc, old);
    win16::DeleteFont(font);
  }
};
IMPLEMENT_DYNCREATE(PageView, CView)

class BarFrame : public CMDIFrameWnd {
 public:
  int OnCreate(win16::CREATESTRUCT* cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
    static const UINT kButtons[] = {ID_FILE_NEW, ID_SEPARATOR, 100, 101, ID_SEPARATOR, ID_APP_EXIT};
    static const UINT kPanes[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (!tool_bar.Create(this) || !tool_bar.LoadBitmap(2) || !tool_bar.SetButtons(kButtons, 6)) return -1;
    if (!status_bar.Create(this) || !status_bar.SetIndicators(kPanes, 4)) return -1;
    return 0;
  }
  CToolBar tool_bar;
  CStatusBar status_bar;
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(BarFrame, CMDIFrameWnd)
  ON_WM_CREATE()
END_MESSAGE_MAP()

class FramesApp : public CWinApp {
 public:
  FramesApp() : CWinApp("Frames") {}
  void OnView() {}
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(FramesApp, CWinApp)
  ON_COMMAND(ID_FILE_NEW, OnFileNew)
  ON_COMMAND(100, OnView)
END_MESSAGE_MAP()

FramesApp g_app;

// The queue, the idle update of the bars, and what that queued.
void Pump() {
  winfw_test::PumpQueued(g_app);
  g_app.OnIdle(0);
  winfw_test::PumpQueued(g_app);
}

// The frame, its bars and one document window, shown and painted.
BarFrame* MakeScene() {
  static const win16::HINSTANCE instance = win16::RegisterModule("FRAMESX", win16_resources_frames_x11);
  AfxWinInit(instance);
  g_app.AddDocTemplate(new CMultiDocTemplate(3, RUNTIME_CLASS(PageDoc), RUNTIME_CLASS(CMDIChildWnd),
                                             RUNTIME_CLASS(PageView)));
  auto* frame = new BarFrame;
  if (!frame->LoadFrame(2)) return nullptr;
  g_app.m_pMainWnd = frame;
  frame->MoveWindow(20, 20, 480, 340);
  frame->ShowWindow(win16::SW_SHOW);
  g_app.OnFileNew();
  // The document's title shows in its window's caption.
  if (CMDIChildWnd* child = frame->MDIGetActive()) child->GetActiveDocument()->SetTitle("Fax Cover");
  Pump();
  return frame;
}

TEST(FramesOnX11, AFrameWithItsBarsAndADocumentWindowLooksAsOnTheNullDisplay) {
  const xvfb::Picture expected = xvfb::OnTheNullDisplay([] {
    win16::DisplayFrame f;
    if (BarFrame* frame = MakeScene()) win16::ComposeWindow(frame->m_hWnd, &f);
    return f;
  });
  ASSERT_GT(xvfb::BlackPixels(expected), 1000u);
  xvfb::Server server;
  XVFB_START_OR_SKIP(server);
  BarFrame* frame = MakeScene();
  ASSERT_NE(frame, nullptr);
  ASSERT_STREQ(win16::DisplayName(), "x11");
  Pump();
  win16::DisplayFlush();
  const uint32_t window = win16::DisplayNativeWindow(frame->m_hWnd);
  ASSERT_NE(window, 0u);
  EXPECT_EQ(xvfb::Difference(expected, xvfb::Screenshot(window)), "");

  if (!xvfb::OnPath("tesseract")) GTEST_SKIP() << "tesseract is not installed (package tesseract-ocr)";
  RECT w, pane;
  frame->GetWindowRect(&w);
  const std::string shot = testing::TempDir() + "/frame-" + std::to_string(getpid()) + ".png";
  // The status bar's message pane.
  frame->status_bar.GetWindowRect(&pane);
  RECT message;
  frame->status_bar.GetItemRect(0, &message);
  ASSERT_TRUE(xvfb::ScaledScreenshot(window, shot, pane.left - w.left + message.left + 1,
                                     pane.top - w.top + message.top + 1, message.right - message.left - 2,
                                     message.bottom - message.top - 2));
  EXPECT_NE(xvfb::Ocr(shot, true).find("Ready"), std::string::npos) << xvfb::Ocr(shot, true);
  // The document window: its view's text, and its title in its caption
  // (light on the caption's dark blue, so the picture is turned over).
  CMDIChildWnd* child = frame->MDIGetActive();
  ASSERT_NE(child, nullptr);
  RECT c, view;
  child->GetWindowRect(&c);
  child->GetActiveView()->GetWindowRect(&view);
  ASSERT_TRUE(xvfb::ScaledScreenshot(window, shot, view.left - w.left, view.top - w.top, view.right - view.left,
                                     view.bottom - view.top));
  EXPECT_NE(xvfb::Ocr(shot).find("Cover page"), std::string::npos) << xvfb::Ocr(shot);
  const int caption = win16::GetSystemMetrics(win16::SM_CYCAPTION);
  ASSERT_TRUE(xvfb::ScaledScreenshot(window, shot, c.left - w.left + 2 * caption, c.top - w.top + 4,
                                     c.right - c.left - 5 * caption, caption - 4));
  ASSERT_EQ(std::system(("convert " + shot + " -negate -shave 20 -bordercolor white -border 20 " + shot).c_str()), 0);
  EXPECT_NE(xvfb::Ocr(shot, true).find("Fax Cover"), std::string::npos) << xvfb::Ocr(shot, true);
  // A click on the tool bar's New button makes a second document window.
  RECT tool, button;
  frame->tool_bar.GetWindowRect(&tool);
  frame->tool_bar.GetItemRect(0, &button);
  const int x = tool.left - w.left + (button.left + button.right) / 2, y = tool.top - w.top + (button.top + button.bottom) / 2;
  ASSERT_EQ(std::system(("xdotool mousemove --sync --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                         std::to_string(y) + " click 1 >/dev/null 2>&1")
                            .c_str()),
            0);
  EXPECT_TRUE(xvfb::PumpUntil([] { Pump(); }, [&] {
    CMDIChildWnd* active = frame->MDIGetActive();
    return active != nullptr && active != child;
  }));
  frame->DestroyWindow();
}

}  // namespace
