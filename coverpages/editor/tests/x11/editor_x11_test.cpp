// The cover page editor as a person uses it on an X display: started with
// its splash, a static text inserted, typed in place and saved, a text
// edited in place after a double click with the menus merged, a cover page
// shown as the null display draws it and read back at two zooms, an object
// resized with the mouse, File Open's thumbnail preview and File Print to
// the fax printer; what it shows is read back from screenshots and what it
// saves with olefile.
#include "coverpages/editor/tests/x11/editor_fixture.h"

namespace {

using namespace editor_x11;

// The splash shows at the start with its text and goes after 2.5 s without
// input, or at once at a key.
TEST_F(EditorOnX, TheSplashGoesAfterItsTimeOrAtAKey) {
  using Clock = std::chrono::steady_clock;
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key ? "a key" : "no input");
    const auto started = Clock::now();
    const pid_t editor = session_->Launch("pagedesk");
    uint32_t splash = 0;
    ASSERT_TRUE(WaitUntil([&] { return (splash = Splash()) != 0; })) << session_->Log();
    const uint32_t main = WaitWindow(kEditorTitle);
    ASSERT_NE(main, 0u);
    const auto sent = Clock::now();
    if (key) {
      Keys(main, "a");
    } else {
      // Read while it stays (the picture is taken at once; reading it takes longer).
      const xvfb::Picture shot = SettledShot(splash);
      const Box all{0, 0, shot.width, shot.height};
      EXPECT_NE(ReadText(splash, all, session_->dir().string(), false).find("Cover page editor Version 1.1"),
                std::string::npos);
    }
    ASSERT_TRUE(WaitUntil([&] { return Splash() == 0; }, 15));
    if (key) {
      // Well inside the 2.5 s the splash stays without input (counted from
      // before it showed), with room for a loaded machine's delays.
      EXPECT_LT(std::chrono::duration<double>(Clock::now() - sent).count(), 2.0);
    } else {
      EXPECT_GE(std::chrono::duration<double>(Clock::now() - started).count(), 2.5);
    }
    session_->End(editor);
    ASSERT_TRUE(WaitUntil([&] { return WindowsTitled(kEditorTitle).empty(); }, 10));
  }
}

// File New (the page the editor opens with), Insert Static Text, the text
// typed into the object active in place, Esc and Save: the object's native
// data holds the text.
TEST_F(EditorOnX, AStaticTextTypedInPlaceIsSaved) {
  session_->EditorProfile(true, false);
  const uint32_t window = StartEditor();
  ASSERT_NE(window, 0u) << session_->Log();
  const auto before = WindowsTitled(".*");
  Keys(window, "alt+i s");  // Insert, Static Text
  ASSERT_NE(NewWindow(before), 0u) << "no in-place frame";
  Type(0, "Hello Fax");
  Keys(0, "Escape");
  const std::string cover = Path("typed.vcp");
  ASSERT_TRUE(SaveAs(window, Dos(cover), cover));
  const auto items = Items(cover);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].clsid, kPageNote);
  EXPECT_EQ(items[0].text, "Hello Fax");
  // Inserted at (200, -200), as big as the object's extent (6000 by 600 HIMETRIC).
  EXPECT_EQ(items[0].rect.left, 200);
  EXPECT_EQ(items[0].rect.top, -200);
  EXPECT_EQ(items[0].rect.width(), 236);
  EXPECT_EQ(items[0].rect.height(), -24);
  // The page opens again with the text on it (a copy: the editor holds the file).
  fs::copy_file(cover, Path("again.vcp"));
  const xvfb::Picture again = ViewOnTheNullDisplay(*session_, Dos(Path("again.vcp")));
  const Point at = ViewMap{}.Client(200, -200), end = ViewMap{}.Client(436, -224);
  EXPECT_EQ(ReadPictureText(again, Box{at.x - 2, at.y - 2, end.x + 2, end.y + 2}, session_->dir().string()),
            "Hello Fax");
}

// A double click on a text object activates it in place: PAGENOTE's frame
// lies over the object in the editor's window, the menu bar holds the
// editor's File and Window with the server's Edit and Help, typed keys reach
// the object, and Esc ends the editing with the text saved into the page.
TEST_F(EditorOnX, ADoubleClickEditsATextInPlaceWithMergedMenus) {
  session_->EditorProfile(true, false);
  const std::string cover = Path("INPLACE.VCP");
  Make(cover, {"-t", "200,200,Before"});
  const uint32_t window = StartEditor(Dos(cover));
  ASSERT_NE(window, 0u) << session_->Log();
  const ViewMap map = Locate(window);
  const Point win = ShotOrigin(window);
  const Box bars{0, 0, map.origin.x - win.x + 600, map.origin.y - win.y};
  const std::string menus = ReadText(window, bars, session_->dir().string(), false);
  EXPECT_NE(menus.find("Insert"), std::string::npos) << menus;

  const auto before = WindowsTitled(".*");
  DoubleClick(map.Screen(220, -210));
  const uint32_t frame = NewWindow(before);
  ASSERT_NE(frame, 0u) << "no in-place frame";
  const Box place = Geometry(frame);
  const Point corner = map.Screen(200, -200);
  EXPECT_NEAR(place.left, corner.x, 8);
  EXPECT_NEAR(place.top, corner.y, 8);
  SettledShot(window);
  const std::string merged = ReadText(window, bars, session_->dir().string(), false);
  for (const char* menu : {"File", "Edit", "Window", "Help"}) EXPECT_NE(merged.find(menu), std::string::npos) << merged;
  for (const char* menu : {"Insert", "View", "Object"}) EXPECT_EQ(merged.find(menu), std::string::npos) << merged;

  Keys(0, "End");
  Type(0, " and after");
  Keys(0, "Escape");
  ASSERT_TRUE(WaitUntil([&] { return WindowsTitled(".*").size() == before.size(); })) << "the frame stays";
  ASSERT_TRUE(Save(window, cover));
  const auto items = Items(cover);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "Before and after");
  EXPECT_EQ(items[0].clsid, kPageNote);
}

// A cover page on the screen: the view is the null display's picture of the
// same page; zoomed out once (90 %) and in once (110 %) its texts are read
// back where the zoom puts them (in a zoom mode a page inch is the zoom's
// number of dots).
TEST_F(EditorOnX, ThePageOnTheScreenIsTheNullDisplaysAndReadsAtEachZoom) {
  session_->EditorProfile(true, false);
  const std::string cover = Path("SHOWN.VCP");
  Make(cover, {"-t", "200,200,Hello Fax", "-t", "200,100,Second Line", "-f", "200,300,@Company"});
  const uint32_t window = StartEditor(Dos(cover));
  ASSERT_NE(window, 0u) << session_->Log();
  const ViewMap map = Locate(window);
  const xvfb::Picture shown = SettledShot(window);
  // A copy: the editor on the screen holds its file open, denying writers.
  fs::copy_file(cover, Path("COPY.VCP"));
  const xvfb::Picture expected = ViewOnTheNullDisplay(*session_, Dos(Path("COPY.VCP")));
  ASSERT_GT(expected.width, 100);
  const Point win = ShotOrigin(window);
  const Box view{map.origin.x - win.x, map.origin.y - win.y, map.origin.x - win.x + expected.width,
                 map.origin.y - win.y + expected.height};
  EXPECT_EQ(AbsoluteError(Crop(shown, view), expected, session_->dir().string()), 0);

  // Zoom Out once, then Normal and Zoom In once, from the View menu.
  const std::string dir = session_->dir().string();
  for (const auto& [commands, dots] : {std::pair{std::vector<std::string>{"Zoom Out"}, 90},
                                        std::pair{std::vector<std::string>{"Normal", "Zoom In"}, 110}}) {
    SCOPED_TRACE(dots);
    for (const std::string& command : commands) {
      const xvfb::Picture before = SettledShot(window);
      ASSERT_TRUE(ChooseMenu(window, "View", command, dir)) << command;
      ASSERT_GT(SettledShot(window, &before).width, 0) << "not repainted";
    }
    ViewMap zoomed = map;
    zoomed.dots = dots;
    for (const auto& [y, text] : {std::pair{-200, "Hello Fax"}, std::pair{-100, "Second Line"}}) {
      const Point at = zoomed.Screen(200, y), end = zoomed.Screen(436, y - 24);
      const Box part{at.x - win.x - 2, at.y - win.y - 2, end.x - win.x + 2, end.y - win.y + 2};
      EXPECT_EQ(ReadText(window, part, session_->dir().string()), text);
    }
  }
}

// A resize handle dragged past the right limit stops at 760 client units,
// which at the screen's 96 dots per inch is page x 792; the left edge and
// the height stay.
TEST_F(EditorOnX, AResizeStopsAtTheRightLimit) {
  session_->EditorProfile(true, false);
  const std::string cover = Path("WIDE.VCP");
  Make(cover, {"-t", "380,300,Wide"});
  const uint32_t window = StartEditor(Dos(cover));
  ASSERT_NE(window, 0u) << session_->Log();
  const ViewMap map = Locate(window);
  // The right-hand handle lies at page x 616; a press there selects the
  // object and, on the handle the selection then has, resizes it.
  const Point handle = map.Screen(616, -312);
  ASSERT_TRUE(Drag({handle.x - 2, handle.y}, {799, handle.y}));
  ASSERT_TRUE(Save(window, cover));
  const auto items = Items(cover);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].rect.left, 380);
  EXPECT_EQ(items[0].rect.right, 792);
  EXPECT_EQ(items[0].rect.top, -300);
  EXPECT_EQ(items[0].rect.bottom, -324);
}

// Rectangles whose top and left sides are pure black lines at least
// `least` dots long (a sunken list box's inner border) or, with `closed`,
// whose four sides are (a black frame); left to right.
std::vector<Box> BlackFrames(const xvfb::Picture& p, int least, bool closed_only) {
  auto black = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < p.width && y < p.height && p.rgb[static_cast<size_t>(y) * p.width + x] == 0;
  };
  std::vector<Box> frames;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      if (!black(x, y) || black(x - 1, y) || black(x, y - 1)) continue;
      int w = 0, h = 0;
      while (black(x + w, y)) ++w;
      while (black(x, y + h)) ++h;
      if (w < least || h < least) continue;
      bool closed = true;
      for (int i = 0; i < w && closed; ++i) closed = black(x + i, y + h - 1);
      for (int i = 0; i < h && closed; ++i) closed = black(x + w - 1, y + i);
      if (closed || !closed_only) frames.push_back(Box{x, y, x + w, y + h});
    }
  std::sort(frames.begin(), frames.end(), [](const Box& a, const Box& b) { return a.left < b.left; });
  return frames;
}

// The thumbnail stream's picture ("=isa": a bitmap file header, then a
// packed one-bit DIB) stretched by our GDI over width by height dots of a
// window on the null display.
xvfb::Picture StretchedThumbnail(const std::vector<uint8_t>& isa, int width, int height) {
  return xvfb::OnTheNullDisplay([&] {
    using namespace win16;
    DisplayFrame frame;
    if (isa.size() < 14 + 40 + 8) return frame;
    BITMAPINFO info;
    const size_t h = 14;
    info.bmiHeader.biSize = Le32(isa, h);
    info.bmiHeader.biWidth = static_cast<LONG>(Le32(isa, h + 4));
    info.bmiHeader.biHeight = static_cast<LONG>(Le32(isa, h + 8));
    info.bmiHeader.biPlanes = static_cast<WORD>(Le16(isa, h + 12));
    info.bmiHeader.biBitCount = static_cast<WORD>(Le16(isa, h + 14));
    info.bmiHeader.biClrUsed = Le32(isa, h + 32);
    const size_t colours = info.bmiHeader.biClrUsed == 0 ? 2 : info.bmiHeader.biClrUsed;
    for (size_t i = 0; i < colours && i < 2; ++i) {
      const size_t at = h + 40 + 4 * i;
      info.bmiColors[i] = RGBQUAD{isa[at], isa[at + 1], isa[at + 2], 0};
    }
    const uint32_t bits_at = Le32(isa, 10) != 0 ? Le32(isa, 10) : static_cast<uint32_t>(h + 40 + 4 * colours);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = 0x0500;
    wc.lpszClassName = "Thumbnail";
    RegisterClass(&wc);
    const HWND area = CreateWindow("Thumbnail", "", WS_POPUP | WS_VISIBLE, 0, 0, static_cast<int16_t>(width),
                                   static_cast<int16_t>(height), 0, 0, 0x0500, nullptr);
    const HDC dc = GetDC(area);
    StretchDIBits(dc, 0, 0, static_cast<int16_t>(width), static_cast<int16_t>(height), 0, 0,
                  static_cast<int16_t>(info.bmiHeader.biWidth), static_cast<int16_t>(info.bmiHeader.biHeight),
                  isa.data() + bits_at, &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(area, dc);
    ComposeWindow(area, &frame);
    return frame;
  });
}

// File Open with Preview checked: selecting a cover page draws its stored
// thumbnail over the preview area, as StretchDIBits draws it there.
TEST_F(EditorOnX, FileOpenWithPreviewDrawsTheThumbnail) {
  const std::string cover = (session_->dir() / "tree" / "Coverpgs" / "PREVIEW.VCP").string();
  Make(cover, {"-t", "100,100,Thumbnail", "-t", "100,500,Some text", "-f", "100,800,@To"});
  const auto isa = ole_test::Unhex(ole_test::OleFileElements(cover)["=isa"]);
  ASSERT_GT(isa.size(), 62u);
  const uint32_t window = StartEditor();
  ASSERT_NE(window, 0u) << session_->Log();
  Keys(window, "ctrl+o");
  const uint32_t dialog = WaitWindow("^Open$");
  ASSERT_NE(dialog, 0u);
  const xvfb::Picture plain = SettledShot(dialog);
  // Inside the dialog's border: the file list is the leftmost sunken box,
  // the preview area the rightmost black frame.
  std::vector<Box> lists, areas;
  for (const Box& f : BlackFrames(plain, 30, false))
    if (f.width() < plain.width / 2) lists.push_back(f);
  for (const Box& f : BlackFrames(plain, 30, true))
    if (f.width() < plain.width / 2) areas.push_back(f);
  ASSERT_FALSE(lists.empty()) << "no file list";
  ASSERT_FALSE(areas.empty()) << "no preview area";
  const Box list = lists.front(), area = areas.back();
  Keys(dialog, "alt+p");
  const Point at = ShotOrigin(dialog);
  Click({at.x + list.left + 12, at.y + list.top + 6});  // the list's first file
  const xvfb::Picture shown = SettledShot(dialog, &plain);
  const xvfb::Picture expected = StretchedThumbnail(isa, area.width(), area.height());
  ASSERT_EQ(expected.width, area.width());
  EXPECT_GT(xvfb::BlackPixels(expected), 0u);  // the page's objects, at a tenth of their size
  EXPECT_NE(Crop(shown, area).rgb, Crop(plain, area).rgb);
  EXPECT_EQ(AbsoluteError(Crop(shown, area), expected, session_->dir().string()), 0);
}

// File Print to the fax printer (the default printer): the page comes out
// as a fax page in the tree, on which tesseract reads the cover page's texts.
TEST_F(EditorOnX, FilePrintGivesAFaxPageWithTheTexts) {
  const std::string docs = session_->FaxTree();
  ASSERT_FALSE(docs.empty()) << session_->Log();
  const std::string cover = Path("PRINTED.VCP");
  Make(cover, {"-t", "100,100,Printed cover page", "-t", "100,400,Second line here"});
  const uint32_t window = StartEditor(Dos(cover));
  ASSERT_NE(window, 0u) << session_->Log();
  Keys(window, "ctrl+p");
  const uint32_t dialog = WaitWindow("^Print$");
  ASSERT_NE(dialog, 0u);
  Keys(dialog, "Return");
  const std::string page = docs + "/S0010001.01f";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(page); }, 60)) << session_->Log();
  std::string info;
  EXPECT_EQ(ole_test::ShellCommand("tiffinfo -D " + Quote(page) + " 2>&1", &info), 0) << info;
  EXPECT_NE(info.find("Image Width: 1728"), std::string::npos) << info;
  const std::string png = Path("page.png");
  ASSERT_EQ(std::system(("convert " + Quote(page) + " " + Quote(png)).c_str()), 0);
  const std::string text = xvfb::Ocr(png);
  EXPECT_NE(text.find("Printed cover page"), std::string::npos) << text;
  EXPECT_NE(text.find("Second line here"), std::string::npos) << text;
}

}  // namespace
