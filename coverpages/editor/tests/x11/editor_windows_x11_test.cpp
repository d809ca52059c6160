// The editor's and its servers' other windows on an X server: each opened
// as a person opens it, its texts read by tesseract and, where the null
// display makes the same window, its picture compared with the null
// display's (ImageMagick's compare).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "coverpages/editor/about_box.h"
#include "coverpages/editor/editor_ids.h"
#include "coverpages/editor/tests/x11/editor_fixture.h"
#include "platform/win16/display.h"
#include "platform/win16/user.h"
#include "platform/winfw/print_preview.h"

namespace editor_x11 {
namespace {

// Chooses a command from the window's menu bar with the mouse: the menu's
// name clicked on the bar, then the item read in the pop-up's own window
// alone (the tool bar's pictures below the bar keep tesseract from reading
// a larger part of the screen).
bool ChooseFromPopup(uint32_t window, const std::string& menu, const std::string& item, const std::string& dir) {
  const Box at = Geometry(window);
  const Box bar{std::max(at.left, 0), std::max(at.top, 0), std::min(at.right, 800), std::max(at.top, 0) + 45};
  const Point name = FindWords(bar, menu, dir);
  const std::vector<uint32_t> before = WindowsTitled(".*");
  if (name.x < 0 || !Click(name)) return false;
  const uint32_t popup = NewWindow(before, 5);
  if (popup == 0) return false;
  SettledShot(popup);
  const Point choice = FindWords(Geometry(popup), item, dir);
  return choice.x >= 0 && Click(choice);
}

// The window's screenshot once `done` holds of it (the program has
// painted what the test waits for), or the last one after `seconds`.
xvfb::Picture ShotOnce(uint32_t window, const std::function<bool(const xvfb::Picture&)>& done, double seconds = 20) {
  xvfb::Picture shot;
  WaitUntil([&] {
    shot = xvfb::Screenshot(window);
    return shot.width > 0 && done(shot);
  }, seconds);
  return shot;
}

// The whole window's texts as tesseract reads them, as a page and then as
// scattered words, with `negate` light and dark swapped first (a focused
// list shows its choice light on dark).
std::string WindowTexts(uint32_t window, const xvfb::Picture& shot, const std::string& dir, bool negate = false) {
  std::string texts = ReadText(window, Box{0, 0, shot.width, shot.height}, dir, false);
  // ReadText leaves its black-on-white picture in ocr.png.
  const std::string picture = dir + (negate ? "/negated.png" : "/ocr.png");
  if (negate) xvfb::Capture("convert " + Quote(dir + "/ocr.png") + " -negate " + Quote(picture));
  return texts + "\n" + xvfb::Capture("tesseract " + Quote(picture) + " - --psm 11 2>/dev/null");
}

// Whether the window has painted something (a window not yet painted is
// all white, and two such screenshots look settled).
bool Painted(const xvfb::Picture& p) { return xvfb::BlackPixels(p) > 0; }

// Where a control lies in its top-level window's picture.
Box PartOf(win16::HWND window, win16::HWND control) {
  win16::RECT outer, inner;
  win16::GetWindowRect(window, &outer);
  win16::GetWindowRect(control, &inner);
  return Box{inner.left - outer.left, inner.top - outer.top, inner.right - outer.left, inner.bottom - outer.top};
}

// The picture with the boxes painted white: parts that show the moment's
// figures (free memory, disk space), which two runs need not share.
xvfb::Picture Without(xvfb::Picture p, const std::vector<Box>& parts) {
  for (const Box& b : parts)
    for (int y = std::max(b.top, 0); y < std::min(b.bottom, p.height); ++y)
      for (int x = std::max(b.left, 0); x < std::min(b.right, p.width); ++x)
        p.rgb[static_cast<size_t>(y) * p.width + x] = 0xFFFFFF;
  return p;
}

std::vector<Box> ReadBoxes(const std::string& path) {
  std::vector<Box> boxes;
  std::ifstream in(path);
  Box b;
  while (in >> b.left >> b.top >> b.right >> b.bottom) boxes.push_back(b);
  return boxes;
}

void WriteBoxes(const std::string& path, const std::vector<Box>& boxes) {
  std::ofstream out(path);
  for (const Box& b : boxes) out << b.left << " " << b.top << " " << b.right << " " << b.bottom << "\n";
}

// The editor started on a cover page of the session made of `objects`
// (vcpmake's options), its view showing the grid; the window (0 when it did
// not start) and where the view lies.
class EditorWindows : public EditorOnX {
 protected:
  uint32_t StartOnPage(const std::string& name, const std::vector<std::string>& objects, ViewMap* map) {
    session_->EditorProfile(true, false);
    Make(Path(name), objects);
    const uint32_t window = StartEditor(Dos(Path(name)));
    if (window != 0) *map = Locate(window);
    return window;
  }
};

// Help About: the box with its caption, version, notice and the machine's
// figures, the program's icon drawn twice its size on the big button; the
// picture is the null display's but for the figures of the moment.
TEST_F(EditorWindows, TheAboutBoxShowsTheVersionTheFiguresAndTheBigIcon) {
  const uint32_t window = StartEditor();
  ASSERT_NE(window, 0u) << session_->Log();
  const std::string dir = session_->dir().string();
  ASSERT_TRUE(ChooseFromPopup(window, "Help", "About", dir));
  const uint32_t box = WaitWindow("^Cover Page Editor\\.$");
  ASSERT_NE(box, 0u);
  const std::string parts = dir + "/about_parts.txt";
  const xvfb::Picture expected = EditorOnTheNullDisplay(*session_, "", [&](cover::CEditorApp& app) {
    win16::DisplayFrame frame;
    cover::CAboutBox about(app.m_pMainWnd);
    if (!about.Create(cover::ids::IDD_ABOUTBOX, app.m_pMainWnd)) return frame;
    about.ShowWindow(win16::SW_SHOW);
    ServeAll(app);
    std::vector<Box> figures;
    for (uint16_t id : {cover::ids::IDC_FREE_MEMORY, cover::ids::IDC_COPROCESSOR, cover::ids::IDC_DISK_SPACE})
      figures.push_back(PartOf(about.m_hWnd, win16::GetDlgItem(about.m_hWnd, static_cast<int16_t>(id))));
    figures.push_back(PartOf(about.m_hWnd, win16::GetDlgItem(about.m_hWnd, cover::ids::IDC_ICON_BUTTON)));
    WriteBoxes(parts, figures);
    win16::ComposeWindow(about.m_hWnd, &frame);
    about.DestroyWindow();
    return frame;
  });
  const std::vector<Box> figures = ReadBoxes(parts);
  ASSERT_EQ(figures.size(), 4u);
  const std::vector<Box> moment(figures.begin(), figures.begin() + 3);
  const xvfb::Picture shot =
      ShotOnce(box, [&](const xvfb::Picture& p) { return Without(p, moment).rgb == Without(expected, moment).rgb; });
  ASSERT_EQ(expected.width, shot.width);
  ASSERT_EQ(expected.height, shot.height);

  const Box whole{0, 0, shot.width, shot.height};
  const std::string texts = ReadText(box, whole, dir, false);
  for (const char* text : {"Cover Page Editor Version 1.1", "Available Memory:", "Math Co-processor:", "Disk Space:",
                           "KB Free"})
    EXPECT_NE(texts.find(text), std::string::npos) << text << " in: " << texts;
  EXPECT_TRUE(texts.find("Present") != std::string::npos || texts.find("Not present") != std::string::npos) << texts;

  // The big button: the icon at twice its size (2 x 32 + 8 square) in a
  // frame, with a dark shadow right and below.
  const Box icon = figures[3];
  EXPECT_EQ(icon.width(), 72);
  EXPECT_EQ(icon.height(), 72);
  EXPECT_GT(xvfb::BlackPixels(Crop(shot, icon)), 0u);
  EXPECT_EQ(AbsoluteError(Without(shot, moment), Without(expected, moment), dir), 0)
      << xvfb::Difference(Without(shot, moment), Without(expected, moment));
  Keys(box, "Return");
  EXPECT_TRUE(WaitUntil([&] { return WindowsTitled("^Cover Page Editor\\.$").empty(); }));
}

// The OLE dialogs the editor's menus open, each read by tesseract (texts
// whose mnemonic's underline it misreads left aside) and closed with Esc:
// Insert Object with the servers' classes, Paste Special of a copied text
// object with the editor's own entry, Change Icon of the selected object.
TEST_F(EditorWindows, TheOleDialogsShowTheirChoices) {
  ViewMap map;
  const uint32_t window = StartOnPage("DIALOGS.VCP", {"-t", "200,200,Hello Fax"}, &map);
  ASSERT_NE(window, 0u) << session_->Log();
  const std::string dir = session_->dir().string();
  struct Case {
    const char* menu;
    const char* item;
    const char* caption;
    std::vector<const char*> texts;
  };
  const Case cases[] = {
      {"Insert", "Object...", "^Insert Object$",
       {"Create New", "Object Type:", "PageNote Document", "Velmira Cover Page Field", "Display As Icon"}},
      {"Edit", "Paste Special...", "^Paste Special$",
       {"Source:", "Paste Link", "PageNote Document", "Picture", "Velmira Cover Page Object"}},
      {"Edit", "Change Icon...", "^Change Icon$", {"Current", "Default", "Label:"}},
  };
  // The text object selected and copied: Paste Special has it to offer.
  ASSERT_TRUE(Click(map.Screen(220, -210)));
  Keys(window, "ctrl+c");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    ASSERT_TRUE(ChooseFromPopup(window, c.menu, c.item, dir));
    const uint32_t dialog = WaitWindow(c.caption);
    ASSERT_NE(dialog, 0u);
    ShotOnce(dialog, Painted);
    const xvfb::Picture shot = SettledShot(dialog);
    const std::string texts = WindowTexts(dialog, shot, dir);
    for (const char* text : c.texts) EXPECT_NE(texts.find(text), std::string::npos) << text << " in: " << texts;
    Keys(dialog, "Escape");
    EXPECT_TRUE(WaitUntil([&] { return WindowsTitled(c.caption).empty(); }));
  }
}

// Each server's own window, opened with Ctrl and a double-click on its
// object: its caption, the embedding menu and the object's text in the edit
// box or the field's name in the drop-down list; File Exit closes it.
TEST_F(EditorWindows, TheServersOwnWindowsShowTheirObjects) {
  ViewMap map;
  const uint32_t window = StartOnPage("OPEN.VCP", {"-t", "200,200,Hello Fax", "-f", "200,300,@Company"}, &map);
  ASSERT_NE(window, 0u) << session_->Log();
  const std::string dir = session_->dir().string();
  struct Case {
    const char* server;
    Point at;  // a page point inside the object
    const char* caption;  // how the caption begins
    std::vector<const char*> texts;
  };
  // The edit box's frame hides the text's first letter from tesseract, and
  // the focus frame around the list's choice the field name's first two.
  // The field server's caption is its title alone; its one menu's name,
  // underlined, is not read.
  const Case cases[] = {
      {"pagenote", {220, -210}, "Pagenote Windows Application", {"File", "Edit", "Help", "ello Fax"}},
      {"pageslot", {220, -310}, "Cover Page Addressbook Fields", {"ompany"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    const std::vector<uint32_t> before = WindowsTitled(".*");
    const Point at = map.Screen(c.at.x, c.at.y);
    ASSERT_TRUE(Xdotool("mousemove --sync " + At(at) + " keydown ctrl click --repeat 2 --delay 60 1 keyup ctrl"));
    const uint32_t own = NewWindow(before);
    ASSERT_NE(own, 0u) << "no window of " << c.server;
    ShotOnce(own, Painted);
    const xvfb::Picture shot = SettledShot(own);
    EXPECT_EQ(Title(own).rfind(c.caption, 0), 0u) << Title(own);
    const std::string texts = WindowTexts(own, shot, dir, true);
    for (const char* text : c.texts) EXPECT_NE(texts.find(text), std::string::npos) << text << " in: " << texts;
    Keys(own, "alt+f x");
    EXPECT_TRUE(WaitUntil([&] { return WindowsTitled(".*").size() == before.size(); })) << "the window stays";
  }
}

// The preview bar's buttons, in their order on the bar.
constexpr win16::UINT kPreviewButtons[] = {winfw::AFX_ID_PREVIEW_PRINT, winfw::AFX_ID_PREVIEW_NEXT, winfw::AFX_ID_PREVIEW_PREV,
                                    winfw::AFX_ID_PREVIEW_ZOOMIN, winfw::AFX_ID_PREVIEW_ZOOMOUT, winfw::AFX_ID_PREVIEW_CLOSE};

// File Print Preview: the preview window with its bar of buttons and the
// one page, as the null display makes it; Close ends it.
TEST_F(EditorWindows, ThePrintPreviewShowsItsBarAndThePage) {
  const std::string cover = Path("PREVIEW.VCP");
  Make(cover, {"-t", "100,100,Quarterly figures", "-t", "100,300,Please call back"});
  const uint32_t window = StartEditor(Dos(cover));
  ASSERT_NE(window, 0u) << session_->Log();
  const std::string dir = session_->dir().string();
  const std::vector<uint32_t> before = WindowsTitled(".*");
  ASSERT_TRUE(ChooseFromPopup(window, "File", "Print Preview", dir));
  const uint32_t preview = NewWindow(before);
  ASSERT_NE(preview, 0u) << "no preview window";
  // A copy of the same name (the caption shows it): the editor on the
  // screen holds its file open, denying writers.
  fs::create_directories(Path("copy"));
  fs::copy_file(cover, Path("copy/PREVIEW.VCP"));
  const std::string bar_file = dir + "/preview_bar.txt";
  const xvfb::Picture expected = EditorOnTheNullDisplay(*session_, Dos(Path("copy/PREVIEW.VCP")), [&](cover::CEditorApp& app) {
    win16::DisplayFrame frame;
    win16::SendMessage(app.m_pMainWnd->m_hWnd, win16::WM_COMMAND, winfw::ID_FILE_PRINT_PREVIEW, 0);
    ServeAll(app);
    if (winfw::CPreviewWnd* open = winfw::CPreviewWnd::Current()) {
      // Inside each button's frame, which tesseract would read as letters.
      std::vector<Box> buttons;
      for (win16::UINT id : kPreviewButtons) {
        const Box b = PartOf(open->m_hWnd, win16::GetDlgItem(open->m_hWnd, static_cast<int16_t>(id)));
        buttons.push_back(Box{b.left + 3, b.top + 3, b.right - 4, b.bottom - 4});
      }
      WriteBoxes(bar_file, buttons);
      win16::ComposeWindow(open->m_hWnd, &frame);
      open->Close();
    }
    return frame;
  });
  ASSERT_GT(expected.width, 0);
  const xvfb::Picture shot = ShotOnce(preview, [&](const xvfb::Picture& p) { return p.rgb == expected.rgb; });
  EXPECT_EQ(AbsoluteError(shot, expected, dir), 0) << xvfb::Difference(shot, expected);
  // The bar's buttons, each read alone, and the caption.
  const std::vector<Box> bar = ReadBoxes(bar_file);
  ASSERT_EQ(bar.size(), std::size(kPreviewButtons));
  const char* const names[] = {"Print...", "Next Page", "Prev Page", "Zoom In", "Zoom Out", "Close"};
  for (size_t i = 0; i < bar.size(); ++i) {
    // The greyed Next Page's last letters are read amiss: its first seven.
    const std::string name = std::string(names[i]).substr(0, 7);
    EXPECT_EQ(ReadText(preview, bar[i], dir, true).substr(0, name.size()), name);
  }
  EXPECT_NE(Title(preview).find("Print Preview"), std::string::npos) << Title(preview);

  // Esc is the preview's, not the accelerator of the frame behind it.
  Keys(preview, "Escape");
  EXPECT_TRUE(WaitUntil([&] { return WindowsTitled(".*").size() == before.size(); })) << "the preview stays";
}

}  // namespace
}  // namespace editor_x11
