// The editor's dialogs on the null display: File Open's preview of a cover
// page's thumbnail (against a StretchDIBits of the stream's bitmap as
// olefile reads it, compared by ImageMagick), its failure messages, the
// about box's machine texts and the big icon button's picture.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "coverpages/editor/about_box.h"
#include "coverpages/editor/cover_page_maker.h"
#include "coverpages/editor/editor_app.h"
#include "coverpages/editor/editor_ids.h"
#include "coverpages/editor/preview_open_dlg.h"
#include "coverpages/editor/splash_box.h"
#include "coverpages/editor/tests/editor_test_support.h"
#include "coverpages/editor/thumbnail_preview.h"
#include "platform/dos/drives.h"
#include "platform/ole/storage.h"
#include "platform/ole/tests/olefile_reading.h"
#include "platform/win16/gdi.h"
#include "platform/win16/kernel_odds.h"
#include "platform/win16/menus.h"
#include "platform/win16/modules.h"
#include "platform/win16/resources.h"

namespace cover {
namespace {

namespace fs = std::filesystem;
using namespace win16;
using test::ReadAll;
using test::WriteAll;

// The tests share one application object but have a directory and a log each. No main frame is
// started: the dialogs are run directly.
class EditorDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A static local is built once and lives until the process ends, so it outlasts every dialog
    // of the suite. InitInstance is not called on it here.
    static CEditorApp app("");
    winfw::AfxWinInit(EditorInstance());
  }
  void SetUp() override {
    dir_ = test::ShortTempDir("pd");
    log_ = (dir_ / "win16.log").string();
    setenv("WIN16_LOG", log_.c_str(), 1);
  }
  void TearDown() override {
    // The open dialog went into the test's directory, which goes now.
    fs::current_path(fs::temp_directory_path());
    // The drives are read again after the process has left the directory and before the directory
    // is removed.
    dos::ReloadDrives();
    unsetenv("WIN16_LOG");
    fs::remove_all(dir_);
  }
  std::string Log() const { return ReadAll(log_); }

  // A compound file holding a stream "=isa" of these bytes (or no such stream).
  void MakeStorage(const fs::path& path, const std::string* thumbnail) {
    // The file is opened for exclusive use, so it has to be closed before a dialog reads it; that
    // happens when this pointer goes at the return. A failed ASSERT in here leaves only this
    // helper, and the calling test runs on.
    std::shared_ptr<ole::Storage> storage;
    ASSERT_TRUE(ole::SUCCEEDED(ole::StgCreateDocfile(path.string(), ole::STGM_CREATE | ole::STGM_READWRITE |
                                                                          ole::STGM_SHARE_EXCLUSIVE, storage)));
    std::shared_ptr<ole::Stream> stream;
    // Without a thumbnail the file still gets a stream of another name. It is then a sound
    // compound file that lacks just "=isa", which is a different case from a file that is no
    // compound file.
    const std::string name = thumbnail != nullptr ? "=isa" : "Contents";
    const std::string bytes = thumbnail != nullptr ? *thumbnail : std::string("x");
    ASSERT_TRUE(ole::SUCCEEDED(storage->CreateStream(
        name, ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE, stream)));
    ASSERT_TRUE(ole::SUCCEEDED(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr)));
    stream.reset();
    ASSERT_TRUE(ole::SUCCEEDED(storage->Commit()));
  }

  fs::path dir_;
  std::string log_;
};

// Opens the preview dialog on the test's directory, checks Preview and
// selects `file` in the file list; keeps what the preview area showed
// right after the selection was drawn.
class PreviewRun : public CPreviewOpenDlg {
 public:
  PreviewRun(const fs::path& directory, std::string file, bool check = true)
      : CPreviewOpenDlg("vcp", "*.vcp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "*.vcp|*.vcp||", nullptr),
        directory_(directory.string()),
        file_(std::move(file)),
        check_(check) {
    // The structure keeps a bare pointer, so it must point into the member, which lives as long as
    // the dialog. The base class is constructed before directory_, which is why this is set in the
    // body.
    m_ofn.lpstrInitialDir = directory_.c_str();
  }
  // Queues the user's actions while the dialog is being set up; the dialog's own loop handles them
  // afterwards in the order posted. The click on Preview therefore takes effect before the
  // selection arrives.
  winfw::BOOL OnInitDialog() override {
    const HWND list = ::win16::GetDlgItem(m_hWnd, lst1);
    const HWND box = ::win16::GetDlgItem(m_hWnd, ids::IDC_PREVIEW);
    if (check_) {
      ::win16::SendMessage(box, BM_SETCHECK, 1, 0);
      ::win16::PostMessage(m_hWnd, WM_COMMAND, ids::IDC_PREVIEW, MAKELPARAM(box, BN_CLICKED));
    }
    // A file that is not in the list posts nothing. The tests notice this by their check that
    // notices is 1.
    const auto count = ::win16::SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      char name[64] = "";
      ::win16::SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name));
      // LB_SETCURSEL moves the selection without notifying the parent, so the LBN_SELCHANGE that a
      // user's click would cause is posted as well.
      if (file_ == name) {
        ::win16::SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
        ::win16::PostMessage(m_hWnd, WM_COMMAND, lst1, MAKELPARAM(list, LBN_SELCHANGE));
      }
    }
    return 1;
  }
  // Wraps the dialog's own handler between two pictures of the preview area. The first must be
  // taken before the base call, since that call does the drawing.
  void OnLBSelChangedNotify(winfw::UINT list, winfw::UINT item, winfw::UINT code) override {
    const HWND area = ::win16::GetDlgItem(m_hWnd, ids::IDC_PREVIEW_AREA);
    const std::string before = BitmapToPpm(WindowSurface(area));
    CPreviewOpenDlg::OnLBSelChangedNotify(list, item, code);
    ++notices;
    shown = BitmapToPpm(WindowSurface(area));
    changed = shown != before;
    RECT client;
    ::win16::GetClientRect(area, &client);
    // A client rectangle starts at (0, 0), so its right and bottom are the width and height. They
    // are kept because the window is gone once DoModal returns.
    area_width = client.right;
    area_height = client.bottom;
    area_dc = ::win16::GetDC(area);
  }

  // Tells a preview that drew nothing from a selection that never arrived: changed is false in
  // both cases, so it means something only when notices is 1.
  int notices = 0;
  bool changed = false;
  // The area as PPM text, taken after the handler's drawing.
  std::string shown;
  int16_t area_width = 0, area_height = 0;
  HDC area_dc = 0;

 private:
  std::string directory_, file_;
  bool check_;
};

TEST_F(EditorDialogs, PreviewDrawsTheThumbnailStretchedOverTheArea) {
  std::string error;
  const fs::path cover = dir_ / "letter.vcp";
  ASSERT_TRUE(MakeCoverPage(cover.string(), {{false, 100, 100, "Dear Sir"}, {true, 100, 400, "@To"}}, error)) << error;
  // Read-only on disk: the preview only reads.
  ::chmod(cover.c_str(), 0444);

  PreviewRun run(dir_, "letter.vcp");
  EXPECT_EQ(run.DoModal(), IDCANCEL);
  ASSERT_EQ(run.notices, 1);
  EXPECT_TRUE(run.preview);
  ASSERT_GT(run.area_width, 0);

  // The stream's bitmap as olefile reads it, drawn by StretchDIBits over a
  // bitmap of the area's size and kind.
  int status = -1;
  auto elements = ole_test::OleFileElements(cover.string(), &status);
  ASSERT_EQ(status, 0);
  const auto isa = ole_test::Unhex(elements["=isa"]);
  // A one-bit bitmap file has 14 bytes of file header, 40 of info header and two colours of 4
  // bytes, 62 in all. Anything longer has picture bits too.
  ASSERT_GT(isa.size(), 62u);
  const std::vector<uint8_t> packed(isa.begin() + 14, isa.end());  // header, colours, bits
  const auto* info = reinterpret_cast<const BITMAPINFO*>(packed.data());
  // The offset of the bits is stored low byte first and counts from the start of the file. As
  // packed lacks the 14-byte file header, 14 is taken off below: an offset of 62 becomes 48. The
  // last byte is widened before its shift, which could overflow an int.
  const uint32_t bits_at = isa[10] | (isa[11] << 8) | (isa[12] << 16) | (static_cast<uint32_t>(isa[13]) << 24);
  ASSERT_EQ(info->bmiHeader.biBitCount, 1);
  const HDC memory = CreateCompatibleDC(run.area_dc);
  // Made from the area's device context, not from memory: a new memory context holds a monochrome
  // bitmap, and a bitmap compatible with it would be monochrome too.
  const HBITMAP expected = CreateCompatibleBitmap(run.area_dc, run.area_width, run.area_height);
  const HGDIOBJ old = SelectObject(memory, expected);
  StretchDIBits(memory, 0, 0, run.area_width, run.area_height, 0, 0, static_cast<int16_t>(info->bmiHeader.biWidth),
                static_cast<int16_t>(info->bmiHeader.biHeight), packed.data() + bits_at - 14, info, DIB_RGB_COLORS, SRCCOPY);
  // The bitmap is taken out of the context before its pixels are read and before it is deleted.
  SelectObject(memory, old);
  DeleteDC(memory);
  WriteAll(dir_ / "ours.ppm", BitmapToPpm(expected));
  DeleteObject(expected);
  WriteAll(dir_ / "shown.ppm", run.shown);
  std::string out;
  // AE counts the pixels that differ. compare prints the count on standard error, hence the
  // redirection, and null: throws the difference picture away.
  const int code = ole_test::ShellCommand("compare -metric AE '" + (dir_ / "ours.ppm").string() + "' '" +
                                              (dir_ / "shown.ppm").string() + "' null: 2>&1",
                                          &out);
  EXPECT_EQ(code, 0) << out;
  // A count of differing pixels starts with the digit 0 only when it is zero.
  EXPECT_EQ(out.substr(0, 1), "0") << out;
  EXPECT_EQ(Log().find("Error"), std::string::npos) << Log();
}

TEST_F(EditorDialogs, PreviewFailuresAndFilesItDoesNotDraw) {
  // A stream of another depth than one bit, made by ImageMagick.
  ASSERT_EQ(ole_test::ShellCommand("convert -size 96x96 xc:white -fill black -draw 'rectangle 10,10 60,60' "
                                   "-fill red -draw 'circle 70,70 80,80' -type palette BMP3:'" + (dir_ / "deep.bmp").string() + "'"),
            0);
  const std::string deep = ReadAll(dir_ / "deep.bmp");
  // Byte 28 is the low byte of the bit depth: 14 bytes of file header, then offset 14 in the info
  // header. This makes sure that ImageMagick did not write a one-bit file, which the preview would
  // draw.
  ASSERT_NE(deep[28], 1);
  MakeStorage(dir_ / "deep.vcp", &deep);
  MakeStorage(dir_ / "nothumb.vcp", nullptr);
  WriteAll(dir_ / "notole.vcp", "these bytes are no compound file\n");

  // Only the missing stream is reported to the user. A file that is no compound file and a
  // thumbnail of another depth are passed over silently.
  struct Case {
    const char* file;
    const char* message;  // in WIN16_LOG, or null for none
  } cases[] = {
      {"nothumb.vcp", "Error opening stream"},
      {"notole.vcp", nullptr},
      {"deep.vcp", nullptr},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty log; otherwise the message of the first would be found again
    // in the cases that expect none.
    fs::remove(log_);
    PreviewRun run(dir_, c.file);
    run.DoModal();
    ASSERT_EQ(run.notices, 1) << c.file;
    // Whether or not there is a message, the preview area must look as it did before the
    // selection.
    EXPECT_FALSE(run.changed) << c.file;
    if (c.message != nullptr) {
      EXPECT_NE(Log().find(c.message), std::string::npos) << c.file << ": " << Log();
    } else {
      EXPECT_EQ(Log().find("Error"), std::string::npos) << c.file << ": " << Log();
    }
  }
}

TEST_F(EditorDialogs, PreviewIsOffUntilChecked) {
  std::string error;
  ASSERT_TRUE(MakeCoverPage((dir_ / "letter.vcp").string(), {{false, 100, 100, "Dear Sir"}}, error)) << error;
  PreviewRun run(dir_, "letter.vcp", false);
  EXPECT_FALSE(run.preview);
  run.DoModal();
  // The selection did reach the dialog, so the unchanged area below is due to the box being
  // unchecked.
  ASSERT_EQ(run.notices, 1);
  EXPECT_FALSE(run.changed);
}

// The about box's texts once it is up, then OK.
class AboutRun : public CAboutBox {
 public:
  // The base call comes first because it fills in the texts read here. OK is posted, not sent, so
  // the dialog closes from its own loop after this returns, and DoModal gives IDOK.
  winfw::BOOL OnInitDialog() override {
    CAboutBox::OnInitDialog();
    // The order of the ids fixes the order in texts: 0 is memory, 1 the coprocessor and 2 the disk
    // space.
    for (int16_t id : {ids::IDC_FREE_MEMORY, ids::IDC_COPROCESSOR, ids::IDC_DISK_SPACE}) {
      char text[80] = "";
      ::win16::GetWindowText(::win16::GetDlgItem(m_hWnd, id), text, sizeof text);
      texts.push_back(text);
    }
    RECT button;
    ::win16::GetWindowRect(::win16::GetDlgItem(m_hWnd, ids::IDC_ICON_BUTTON), &button);
    button_width = button.right - button.left;
    button_height = button.bottom - button.top;
    ::win16::PostMessage(m_hWnd, WM_COMMAND, IDOK, 0);
    return 1;
  }
  std::vector<std::string> texts;
  int button_width = 0, button_height = 0;
};

TEST_F(EditorDialogs, AboutBoxTellsMemoryCoprocessorAndDiskSpace) {
  for (const char* fpu : {"1", "0"}) {
    // Set before the dialog is made, so each round shows the text for its own value.
    setenv("WIN16_80X87", fpu, 1);
    AboutRun about;
    EXPECT_EQ(about.DoModal(), IDOK);
    ASSERT_EQ(about.texts.size(), 3u);
    unsigned long kb = 0;
    ASSERT_EQ(std::sscanf(about.texts[0].c_str(), "%lu KB Free", &kb), 1) << about.texts[0];
    // Free memory moves between the dialog and this check, so a tenth plus 1024 KB is allowed:
    // with 100000 KB free, a difference of up to 11024 KB passes.
    EXPECT_NEAR(static_cast<double>(kb), GetFreeSpace(0) / 1024.0, GetFreeSpace(0) / 1024.0 / 10 + 1024);
    EXPECT_EQ(about.texts[1], std::string(fpu) == "1" ? "Present" : "Not present");
    dos::DiskFree disk;
    ASSERT_EQ(dos::GetDiskFree(0, disk), 0);
    // The first factor is a double, so the whole product is computed in floating point and cannot
    // overflow an integer on a large disk.
    const double free_kb = double(disk.avail_clusters) * disk.sectors_per_cluster * disk.bytes_per_sector / 1024;
    ASSERT_EQ(std::sscanf(about.texts[2].c_str(), "%lu KB Free", &kb), 1) << about.texts[2];
    // Other programs may write to the disk meanwhile, so one percent plus 1024 KB is allowed.
    EXPECT_NEAR(static_cast<double>(kb), free_kb, free_kb / 100 + 1024);
    // With icons 32 pixels wide this is 2 * 32 + 8 = 72.
    EXPECT_EQ(about.button_width, 2 * GetSystemMetrics(SM_CXICON) + 8);
    EXPECT_EQ(about.button_height, 2 * GetSystemMetrics(SM_CYICON) + 8);
  }
  unsetenv("WIN16_80X87");
}

TEST_F(EditorDialogs, DiskSpaceOfADriveThatCannotBeAsked) {
  // Drive C is mapped to a directory that does not exist, and Q is not mapped at all. Both must
  // give an error before the dialog is tried.
  setenv("DOS_DRIVES", ("C=" + dir_.string() + "/gone").c_str(), 1);
  dos::ReloadDrives();
  dos::DiskFree disk;
  EXPECT_NE(dos::GetDiskFree('C', disk), 0);
  EXPECT_NE(dos::GetDiskFree('Q', disk), 0);
  AboutRun about;
  about.DoModal();
  ASSERT_EQ(about.texts.size(), 3u);
  EXPECT_EQ(about.texts[2], "Unavailable");
  // TearDown reloads the drives after this, so the mapping does not reach the next test.
  unsetenv("DOS_DRIVES");
}

// The splash box's icon button: the icon doubled inside a black frame with
// a dark grey shadow along the right and the bottom.
TEST_F(EditorDialogs, IconButtonDrawsTheIconDoubledInAFrameWithAShadow) {
  CSplashBox splash;
  ASSERT_TRUE(splash.Create(nullptr));
  splash.ShowWindow(SW_SHOWNORMAL);
  const HWND button = ::win16::GetDlgItem(splash.m_hWnd, ids::IDC_ICON_BUTTON);
  // Marks the whole button as needing paint; UpdateWindow then paints it at once, without a
  // message loop, so the surface can be read on the next lines.
  InvalidateRect(button, nullptr, 1);
  UpdateWindow(button);
  const HBITMAP surface = WindowSurface(button);
  ASSERT_NE(surface, 0);
  const HDC dc = CreateCompatibleDC(0);
  const HGDIOBJ old = SelectObject(dc, surface);
  // The expected size, from which the points at the right and bottom are counted back. With a 32
  // pixel icon w is 72, and the right shadow is looked for at x = 70.
  const int16_t w = static_cast<int16_t>(2 * GetSystemMetrics(SM_CXICON) + 8);
  const int16_t h = static_cast<int16_t>(2 * GetSystemMetrics(SM_CYICON) + 8);
  const COLORREF black = RGB(0, 0, 0), grey = RGB(64, 64, 64), white = RGB(255, 255, 255);
  // Single points stand for each part of the picture. An icon pixel (column, row) starts at (2 + 2
  // * column, 2 + 2 * row), so column 5 of row 1 is looked for at (12, 4).
  struct Dot {
    int16_t x, y;
    COLORREF colour;
    const char* what;
  } dots[] = {
      {0, 20, black, "frame, left"},
      {20, static_cast<int16_t>(h - 5), black, "frame, bottom"},
      {static_cast<int16_t>(w - 2), 30, grey, "shadow, right"},
      {30, static_cast<int16_t>(h - 2), grey, "shadow, bottom"},
      {static_cast<int16_t>(w - 2), 1, GetPixel(dc, static_cast<int16_t>(w - 2), 1), "behind the shadow's start"},
      // Icon row 1, columns 5-20 black; row 8 column 10 white; doubled from (2, 2).
      {static_cast<int16_t>(2 + 2 * 5), static_cast<int16_t>(2 + 2 * 1), black, "icon top edge"},
      {static_cast<int16_t>(2 + 2 * 10 + 1), static_cast<int16_t>(2 + 2 * 8 + 1), white, "icon inside"},
      {static_cast<int16_t>(2 + 2 * 5), static_cast<int16_t>(2 + 2 * 12), black, "icon left edge"},
  };
  // The mask keeps the three colour bytes and drops the top byte of the COLORREF, which is no part
  // of the colour.
  for (const Dot& d : dots) EXPECT_EQ(GetPixel(dc, d.x, d.y) & 0xFFFFFF, d.colour & 0xFFFFFF) << d.what;
  EXPECT_NE(GetPixel(dc, 2, 30) & 0xFFFFFF, grey) << "no shadow on the left";
  // The surface is only taken out of the context, not deleted, for the button's window still uses
  // it.
  SelectObject(dc, old);
  DeleteDC(dc);
  splash.DestroyWindow();
}

// The keys of the two accelerator tables: each names its command, and the
// in-place table leaves the editing keys to the object's server.
TEST_F(EditorDialogs, AcceleratorTablesGiveTheirCommands) {
  constexpr WORD VK_INSERT = 0x2D, VK_DELETE = 0x2E;
  // A window that notes the id of the last WM_COMMAND it received and then handles the message as
  // usual. It is the target of the accelerators, so the test sees which command a key gave.
  struct Catcher : winfw::CWnd {
    LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam) override {
      if (message == WM_COMMAND) command = static_cast<int>(wparam);
      return winfw::CWnd::WindowProc(message, wparam, lparam);
    }
    int command = 0;
  } catcher;
  ASSERT_TRUE(catcher.CreateEx(0, winfw::AfxRegisterWndClass(0), "", WS_OVERLAPPED, 0, 0, 10, 10, 0, 0));
  const HWND target = catcher.m_hWnd;
  // One key press with its modifiers and the command expected from each table. The editing keys
  // have 0 in the last column, since the in-place table must not take them; the final row, C
  // without Ctrl, must match in neither.
  struct Key {
    WORD vk;
    bool shift, control;
    int main_command;     // from table 2, 0 for none
    int inplace_command;  // from table 104
  } keys[] = {
      {'C', false, true, ids::ID_EDIT_COPY, 0},         {VK_INSERT, false, true, ids::ID_EDIT_COPY, 0},
      {'N', false, true, ids::ID_FILE_NEW, ids::ID_FILE_NEW},
      {'O', false, true, ids::ID_FILE_OPEN, ids::ID_FILE_OPEN},
      {'P', false, true, ids::ID_FILE_PRINT, ids::ID_FILE_PRINT},
      {'S', false, true, ids::ID_FILE_SAVE, ids::ID_FILE_SAVE},
      {'V', false, true, ids::ID_EDIT_PASTE, 0},        {VK_INSERT, true, false, ids::ID_EDIT_PASTE, 0},
      {VK_DELETE, false, false, ids::ID_EDIT_CLEAR, 0}, {VK_DELETE, true, false, ids::ID_EDIT_CUT, 0},
      {'X', false, true, ids::ID_EDIT_CUT, 0},
      {VK_ESCAPE, false, false, ids::ID_CANCEL_EDIT, ids::ID_CANCEL_EDIT},
      {VK_F1, false, false, ids::ID_HELP, ids::ID_HELP},
      {VK_F1, true, false, ids::ID_CONTEXT_HELP, ids::ID_CONTEXT_HELP},
      {'C', false, false, 0, 0},
  };
  const HACCEL main = LoadAccelerators(EditorInstance(), MAKEINTRESOURCE(ids::IDR_MAINFRAME));
  const HACCEL inplace = LoadAccelerators(EditorInstance(), MAKEINTRESOURCE(ids::IDR_INPLACE));
  ASSERT_NE(main, 0);
  ASSERT_NE(inplace, 0);
  for (const Key& k : keys) {
    // Starts with all keys up for each row, so no modifier is carried over from the row before.
    uint8_t state[256] = {};
    if (k.shift) state[VK_SHIFT] = 0x80;
    if (k.control) state[VK_CONTROL] = 0x80;
    SetKeyboardState(state);
    // Both tables are tried under the same keyboard state, as TranslateAccelerator reads Shift and
    // Control from there and not from the message.
    for (const auto& [table, expected] : {std::pair{main, k.main_command}, std::pair{inplace, k.inplace_command}}) {
      MSG msg{};
      msg.hwnd = target;
      msg.message = WM_KEYDOWN;
      msg.wParam = k.vk;
      // Cleared before each try; a key that matches nothing would otherwise seem to give the
      // previous command.
      catcher.command = 0;
      // The return value and the command are checked separately: a key counts as translated
      // exactly when a command is expected. The command is sent during the call, so it is already
      // noted on the next line.
      EXPECT_EQ(TranslateAccelerator(target, table, &msg) != 0, expected != 0) << k.vk << " " << k.shift << k.control;
      EXPECT_EQ(catcher.command, expected) << k.vk << " " << k.shift << k.control;
    }
  }
  // Leaves all keys up, so the last row's state does not affect later tests.
  uint8_t none[256] = {};
  SetKeyboardState(none);
}

// The in-place container's menu: File, then two separators where the
// object's server puts its menus, then Window.
TEST_F(EditorDialogs, InPlaceMenuLeavesRoomForTheServersMenus) {
  const HMENU menu = LoadMenu(EditorInstance(), MAKEINTRESOURCE(ids::IDR_INPLACE));
  ASSERT_NE(menu, 0);
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  char text[32] = "";
  GetMenuString(menu, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&File");
  // Items 1 and 2 are the two separators, with nothing between them: the server's menus are to go
  // around them, so File must stay at 0 and Window at 3.
  EXPECT_NE(GetMenuState(menu, 1, MF_BYPOSITION) & MF_SEPARATOR, 0);
  EXPECT_NE(GetMenuState(menu, 2, MF_BYPOSITION) & MF_SEPARATOR, 0);
  GetMenuString(menu, 3, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&Window");
  // GetSubMenu and GetMenuItemID count positions from 0, so this is the third item of the Window
  // menu.
  EXPECT_EQ(GetMenuItemID(GetSubMenu(menu, 3), 2), ids::ID_WINDOW_TILE_HORZ);
  // The menu was never attached to a window that would destroy it, so the test does.
  DestroyMenu(menu);
}

}  // namespace
}  // namespace cover
