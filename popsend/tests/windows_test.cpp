// Text windows over a foreground screen: placement, the message box, the row
// selector, forms and their field editor, and the foreground cells restored
// exactly after each window closes.
#include "popsend/windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace popsend {
namespace {

namespace fs = std::filesystem;

struct Key {
  uint8_t scan;
  uint8_t ascii;
};
// Keys without a character carry 0 as their ASCII code and are told apart by the scan code.
const Key kEnterKey{0x1C, 13}, kEscKey{0x01, 27}, kTabKey{0x0F, 9}, kDelKey{0x53, 0}, kUpKey{0x48, 0},
    kDownKey{0x50, 0}, kF2Key{0x3C, 0}, kLeftKey{0x4B, 0};
// The scan code is the same for each character, so code tested with these keys has to go by the
// ASCII value.
Key Char(char c) { return Key{0x10, static_cast<uint8_t>(c)}; }

// A test fills keys_ in advance and then calls a window function that reads keys. Each time that
// function waits, the callback delivers one more key. on_key_wait_ runs at the first wait, when
// the window is drawn and no key has been handled, which is the moment to inspect the screen.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::temp_directory_path() / ("windows-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pc");
    machine_ = resident::Machine::Open(path_.string(), true);
    ASSERT_NE(machine_, nullptr);
    rt_ = std::make_unique<Runtime>(*machine_, 0x5000);
    rt_->DetectDisplay();
    windows_ = std::make_unique<Windows>(*rt_);
    // A foreground program's screen: every cell different.
    uint8_t* video = machine_->At(0xB800, 0);
    // The character repeats after 90 cells and the attribute after 7, so a restore that is off by
    // a column or a row shows up in the comparison.
    for (int i = 0; i < 2000; ++i) {
      video[i * 2] = static_cast<uint8_t>('!' + i % 90);
      video[i * 2 + 1] = static_cast<uint8_t>(i % 7 + 1);
    }
    std::memcpy(foreground_, video, sizeof foreground_);
    machine_->SetKeyWait([this] {
      if (on_key_wait_) on_key_wait_();
      // Cleared after one run, so the checks see the first state of the window and not a later
      // one.
      on_key_wait_ = nullptr;
      // False says that no key will come, which keeps a function that reads more keys than planned
      // from waiting for ever.
      if (keys_.empty()) return false;
      const Key k = keys_.front();
      keys_.pop_front();
      machine_->KeyStroke(k.scan, 0, false, k.ascii);
      return true;
    });
  }
  void TearDown() override {
    windows_.reset();
    rt_.reset();
    machine_.reset();
    fs::remove(path_);
  }
  // Compares the 4000 bytes of the page, characters and attributes alike, so a wrong colour left
  // behind also fails.
  bool ForegroundIntact() { return std::memcmp(machine_->At(0xB800, 0), foreground_, sizeof foreground_) == 0; }
  uint8_t Ch(int column, int row) { return static_cast<uint8_t>(rt_->ReadCell(column, row) & 0xFF); }
  uint8_t Attr(int column, int row) { return static_cast<uint8_t>(rt_->ReadCell(column, row) >> 8); }
  std::string Text(int column, int row, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(Ch(column + i, row)));
    return s;
  }

  fs::path path_;
  std::unique_ptr<resident::Machine> machine_;
  std::unique_ptr<Runtime> rt_;
  std::unique_ptr<Windows> windows_;
  uint8_t foreground_[4000];
  std::deque<Key> keys_;
  std::function<void()> on_key_wait_;
};

TEST_F(WindowsTest, WindowsAreClampedAndMovedIn) {
  // The arguments are column, row, height and width. A size beyond the screen is cut to 25 by 80,
  // after which the origin can only be 0, 0. The second window keeps its size and is moved: 80 -
  // 10 = 70 and 25 - 5 = 20.
  TextWindow* big = windows_->Verify(windows_->MakeWindow(70, 20, 30, 90));
  EXPECT_EQ(big->height, 25);
  EXPECT_EQ(big->width, 80);
  EXPECT_EQ(big->column, 0);
  EXPECT_EQ(big->row, 0);
  TextWindow* far = windows_->Verify(windows_->MakeWindow(75, 22, 5, 10));
  EXPECT_EQ(far->column, 70);
  EXPECT_EQ(far->row, 20);
}

TEST_F(WindowsTest, TheMessageBoxIsDrawnAsLaidOutAndTheForegroundComesBackExactly) {
  // 34 characters and two border columns make the box 36 wide, so its right edge is 25 + 36 - 1 =
  // 60 and the shadow begins at 61.
  const std::string text(34, 'M');
  bool looked = false;
  on_key_wait_ = [&] {
    looked = true;
    // The box: 36 wide at column 25, row 12, single frame in 01h, the text
    // in 0Bh, its shadow, and the focused button with a double frame.
    EXPECT_EQ(Ch(25, 12), 0xDA);
    EXPECT_EQ(Ch(60, 12), 0xBF);
    EXPECT_EQ(Attr(25, 12), 0x01);
    EXPECT_EQ(Text(26, 13, 34), text);
    EXPECT_EQ(Attr(26, 13), 0x0B);
    EXPECT_EQ(Attr(61, 13), 0x07) << "shadow right";
    EXPECT_EQ(Attr(27, 19), 0x07) << "shadow below";
    EXPECT_EQ(Ch(27, 15), 0xC9);
    EXPECT_EQ(Text(28, 16, 2), "OK");
    EXPECT_EQ(Attr(28, 16), 0x13);
    // The second button of kind 1 at 15 + width.
    EXPECT_EQ(Ch(51, 15), 0xDA);
    EXPECT_EQ(Text(52, 16, 6), "CANCEL");
    EXPECT_EQ(Attr(52, 16), 0x34);
  };
  keys_ = {kEscKey};
  EXPECT_EQ(windows_->MessageWindow(text, 1), 2);
  // The checks of the drawing sit in the callback. Without this flag the test would pass unnoticed
  // if the callback never ran.
  EXPECT_TRUE(looked);
  EXPECT_TRUE(ForegroundIntact());
  EXPECT_EQ(windows_->count(), 0);
}

TEST_F(WindowsTest, AShortMessageMakesABoxThirtyWideAndTabMovesTheFocus) {
  on_key_wait_ = [&] {
    EXPECT_EQ(Ch(54, 12), 0xBF) << "25 + 30 - 1";
  };
  keys_ = {kTabKey, kEnterKey};
  // Enter returns the focused button counted from 0, so one Tab gives 1 and none gives 0.
  EXPECT_EQ(windows_->MessageWindow("Sent.", 4), 1);
  keys_ = {kEnterKey};
  EXPECT_EQ(windows_->MessageWindow("Sent.", 0), 0);
  EXPECT_TRUE(ForegroundIntact());
}

TEST_F(WindowsTest, TheRowSelectorWrapsAndPicksByLetter) {
  const uint16_t w = windows_->MakeWindow(10, 5, 6, 20);
  windows_->DisplayWindow(w);
  windows_->WindowPrint(w, 0, 0, "Anna\nBert\nCarl");
  // Rows count from 1. The window has room for four rows inside, but the wrap goes by the three
  // that were written.
  keys_ = {kUpKey, kEnterKey};
  EXPECT_EQ(windows_->SelectRow(w, 1, nullptr), 3) << "up from row 1 goes to the last written row";
  keys_ = {kDownKey, kDownKey, kDownKey, kEnterKey};
  EXPECT_EQ(windows_->SelectRow(w, 1, nullptr), 1);
  keys_ = {Char('c')};
  // The letter is looked up in the string regardless of case, and its place there is the row. It
  // picks at once, without Enter.
  EXPECT_EQ(windows_->SelectRow(w, 1, "ABC"), 3);
  keys_ = {kEscKey};
  // Esc returns 0, which cannot be mistaken for a row.
  EXPECT_EQ(windows_->SelectRow(w, 2, nullptr), 0);
  windows_->RemoveWindow(w);
  EXPECT_TRUE(ForegroundIntact());
}

TEST_F(WindowsTest, FormsMoveOnAtTheLastPositionAndDelPadsWithABlank) {
  const uint16_t w = windows_->MakeWindow(5, 3, 8, 40);
  windows_->DisplayWindow(w);
  char number[6] = {};
  char name[9] = {};
  // The underscores give the field's length: five here, so the buffer needs six bytes with its
  // terminator.
  windows_->AddField(w, 0, 0, "Fax: _____", number, 'a');
  FormField* f = windows_->AddField(w, 1, 0, "To: ________", name, 'A');
  int checks = 0;
  // A result other than 0 refuses the field and keeps the cursor in it. The first Enter is
  // therefore refused and the second leaves the field, going round to the number.
  f->check = [&](char*) { return checks++ == 0 ? 1 : 0; };  // refuse once
  // Five characters fill the number and move to the name; "ab" typed there
  // (made upper case), Del after it, Enter refused once, Enter again, then
  // F2 ends the form on the number field.
  keys_ = {Char('5'), Char('5'), Char('5'), Char('1'), Char('2'), Char('a'), Char('b'),
           kDelKey,   kEnterKey, kEnterKey, kF2Key};
  EXPECT_EQ(windows_->RunForm(w), key::kF2);
  EXPECT_STREQ(number, "55512");
  // The comparison takes eight bytes because the unused positions hold zeros, at which a string
  // comparison would stop. Del moved the rest to the left and put a blank in the last position.
  EXPECT_EQ(std::string(name, 8), std::string("AB\0\0\0\0\0 ", 8));
  EXPECT_EQ(checks, 2);
  // The window stands at column 5, row 3 and has a border, so its inner row 1 is screen row 5 and
  // its inner column 0 is column 6. The zero bytes appear as blanks.
  EXPECT_EQ(Text(6, 5, 12), "To: AB      ");
  windows_->RemoveWindow(w);
  EXPECT_TRUE(ForegroundIntact());
}

TEST_F(WindowsTest, ProtectedFieldsArePassedOverAsIfRightEndedTheirEdit) {
  const uint16_t w = windows_->MakeWindow(5, 3, 8, 40);
  windows_->DisplayWindow(w);
  char a[3] = {}, b[3] = {}, c[3] = {};
  windows_->AddField(w, 0, 0, "__", a, 'a');
  windows_->AddField(w, 1, 0, "__", b, 'a')->protect = true;
  windows_->AddField(w, 2, 0, "__", c, 'a');
  // Tab leaves the first field, passes the protected one and lands in the third, where x is typed.
  // One Left goes back onto the x. The next leaves the field, bounces off the protected one and
  // returns, so y replaces the x.
  keys_ = {kTabKey, Char('x'), kLeftKey, kLeftKey, Char('y'), kEscKey};
  EXPECT_EQ(windows_->RunForm(w), key::kEsc);
  // Left at the first position of the third field goes back to the
  // protected one, which passes on forward again: the third field once more.
  EXPECT_STREQ(c, "y");
  // Had the second Left gone on to the first field, the y would have landed here.
  EXPECT_STREQ(a, "");
  windows_->RemoveWindow(w);
}

TEST_F(WindowsTest, OpeningAndClosingAFormLeavesTheHeapAsItWas) {
  const auto before = rt_->HeapBlocks();
  for (int i = 0; i < 50; ++i) {
    const uint16_t w = windows_->MakeWindow(2, 2, 20, 76);
    ASSERT_NE(w, 0) << i;
    windows_->DisplayWindow(w);
    char buf[40] = {};
    for (int k = 0; k < 8; ++k) windows_->AddField(w, k, 0, "__________", buf, 'a');
    keys_ = {kEscKey};
    windows_->RunForm(w);
    windows_->RemoveWindow(w);
  }
  // The list holds the used mark and size of each block, so one that was not given back, or free
  // blocks that were not joined again, would make it differ. The test never releases fields
  // itself, so RemoveWindow has to do that.
  EXPECT_EQ(rt_->HeapBlocks(), before);
  EXPECT_TRUE(ForegroundIntact());
}

TEST_F(WindowsTest, OnAMonochromeDisplayTheRequestedColoursAreIgnored) {
  // The mode changes after the fixture's DetectDisplay and the test does not call it again, so the
  // window code itself must take notice of the new mode.
  machine_->Poke8(resident::kBiosDataSegment, resident::kVideoModeByte, 7);
  const uint16_t w = windows_->MakeWindow(5, 3, 5, 20);
  windows_->SetWindowAttr(w, 4, 1, 14, 8);
  TextWindow* p = windows_->Verify(w);
  EXPECT_EQ(p->text_attr, 0x0F);
  EXPECT_EQ(p->border_attr, 0x0F);
  EXPECT_EQ(rt_->display().segment, 0xB000);
  windows_->DisplayWindow(w);
  // Read straight from monochrome memory: row 3, column 5 is cell 245, byte 490, where the
  // window's top left corner belongs.
  EXPECT_EQ(machine_->Peek8(0xB000, (3 * 80 + 5) * 2), 0xDA);
}

TEST_F(WindowsTest, TextWritingTabsLineFeedsAndScrolling) {
  const uint16_t w = windows_->MakeWindow(0, 0, 4, 12);  // interior 10 x 2
  windows_->DisplayWindow(w);
  // Three lines go into two inner rows, so the last line feed scrolls the window's inside by one.
  windows_->WindowPrint(w, 0, 0, "a\tb\nline two\nthree");
  EXPECT_EQ(Text(1, 1, 10), "line two  ") << "the first line scrolled away";
  EXPECT_EQ(Text(1, 2, 10), "three     ");
  windows_->WindowPrint(w, 0, 0, "0123456789XYZ");
  // The row takes ten characters and the XYZ beyond it is dropped, reaching neither the next row
  // nor the border.
  EXPECT_EQ(Text(1, 1, 10), "0123456789") << "no wrap";
  EXPECT_EQ(Ch(11, 1), 0xB3) << "the border stays";
  windows_->RemoveWindow(w);
  EXPECT_TRUE(ForegroundIntact());
  // A window that is shown twice says so and stays as it is.
  const uint16_t v = windows_->MakeWindow(0, 0, 4, 12);
  windows_->DisplayWindow(v);
  windows_->DisplayWindow(v);
  windows_->RemoveWindow(v);
  // A handle that belongs to no window gives a null pointer, so a caller can test for it before
  // using the window.
  EXPECT_EQ(windows_->Verify(0x1234), nullptr);
}

}  // namespace
}  // namespace popsend
