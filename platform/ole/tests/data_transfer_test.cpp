// Data transfer: the OLE clipboard and drag and drop between this process
// and ole_peer through the desk, object descriptors and links read from
// outside, and the objects made from data.
#include "platform/ole/data_transfer.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/win16/deskd/tests/peer_process.h"
#include "platform/win16/desk.h"
#include "platform/win16/gdi.h"
#include "platform/win16/metafile.h"

namespace ole {
namespace {

namespace fs = std::filesystem;
using namespace win16;
using desk_test::Peer;

// Every test of the program works through a desk of its own.
const std::string g_dir = [] {
  // mkdtemp fills in the X's in place, so the template has to be a writable array and not a string
  // literal.
  char tmpl[] = "/tmp/ole_desk_test.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  // This runs while the statics are initialised, ahead of main, so the variables are set before a
  // test body can reach the desk. The final 1 overwrites values inherited from the caller's
  // environment, which could otherwise name a different desk.
  setenv("WIN16_DESK", (dir + "/desk.sock").c_str(), 1);
  setenv("WIN16_DESK_PROGRAM", (std::string(VELMIRA_BIN) + "/win16desk").c_str(), 1);
  // Removed at exit, after the statics have gone: its own copy of the name.
  static const std::string* const removed = new std::string(dir);
  // atexit takes a plain function pointer, so the lambda can capture nothing and reaches the name
  // through the static pointer. The error_code form of remove_all reports failure without
  // throwing, since an exception leaving an exit handler would end the program through
  // std::terminate.
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(*removed, ec);
  });
  return dir;
}();

// Allocates one byte more than the text for its terminating zero. The block belongs to whoever
// receives it; in this process TakeText is the matching consumer.
HGLOBAL TextBlock(const std::string& text) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, static_cast<DWORD>(text.size() + 1));
  std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

// Consumes the block: it is freed here, so the caller must not use the handle again. A null handle
// gives "-", the same answer the peer's paste gives. The length is bounded by GlobalSize, so a
// block without a terminating zero is not read past its end.
std::string TakeText(HGLOBAL block) {
  if (block == 0) return "-";
  const char* p = static_cast<const char*>(GlobalLock(block));
  std::string text(p, strnlen(p, GlobalSize(block)));
  GlobalUnlock(block);
  GlobalFree(block);
  return text;
}

// Asks for exactly the size of the bytes and appends nothing, so input cut short by a test reaches
// the reader still cut short.
HGLOBAL BytesBlock(const std::vector<uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes.size()));
  if (!bytes.empty()) std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// Registering a name again gives the number it already has, so offers, requests and the peer agree
// on a format by name alone.
uint16_t Format(const char* name) { return static_cast<uint16_t>(RegisterClipboardFormat(name)); }

// Offers blocks it was given, counting its renderings.
class Offer : public DataObject {
 public:
  void Add(FORMATETC f, std::function<HGLOBAL()> render) { formats_.emplace_back(f, std::move(render)); }
  std::vector<FORMATETC> Formats() override {
    std::vector<FORMATETC> list;
    for (auto& [f, render] : formats_) list.push_back(f);
    return list;
  }
  // The first entry equal to the request wins, in the order of the Add calls. A request that
  // matches nothing answers 0 and leaves the counter alone, so renders counts just the calls that
  // went on to make data.
  HGLOBAL GetData(const FORMATETC& want) override {
    for (auto& [f, render] : formats_)
      if (f == want) {
        ++renders;
        return render();
      }
    return 0;
  }
  int renders = 0;

 private:
  std::vector<std::pair<FORMATETC, std::function<HGLOBAL()>>> formats_;
};

std::shared_ptr<Offer> TextOffer(const std::string& text) {
  auto offer = std::make_shared<Offer>();
  // The lambda keeps its own copy of the text and makes a new block at each call, so a taker can
  // free what it got and ask again.
  offer->Add({Format("PeerText"), DVASPECT_CONTENT}, [text] { return TextBlock(text); });
  return offer;
}

// Gives a test a top-level window at the screen's origin, 200 by 150, with a child view filling
// its client area to act as the drag's source. Other windows in these tests are put clear of that
// rectangle (the peer at x 300, a second local window at y 300), so a screen point picks out one
// of them.
class OleDeskTest : public ::testing::Test {
 protected:
  // A window class is registered once for the process, so this belongs to the suite and not to the
  // setup of a single test.
  static void SetUpTestSuite() {
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "OleTest";
    RegisterClass(&wc);
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing desk shows up here
    // and not as a string of odd failures later.
    ASSERT_TRUE(DeskConnected());
    top_ = CreateWindow("OleTest", "tester", WS_VISIBLE, 0, 0, 200, 150, 0, 0, 0, nullptr);
    ASSERT_NE(top_, 0);
    RECT client;
    GetClientRect(top_, &client);
    view_ = CreateWindow("OleTest", "", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom, top_, 0, 0, nullptr);
  }
  void TearDown() override {
    // Destroying the top window destroys its child too, so view_ needs no call of its own.
    DestroyWindow(top_);
    desk_test::Pump();
  }

  // Posts the drag's input as the user gives it: the keys held, a move
  // inside the source, moves to each screen point, then the release (or
  // Esc) at the last; and runs the drag.
  HRESULT Drag(std::shared_ptr<DataObject> data, uint32_t ok, std::vector<POINT> to, uint32_t* effect,
               std::vector<WORD> keys = {}, bool escape = false) {
    SetCapture(view_);  // the pressing window holds the mouse
    // The whole gesture is queued before DoDragDrop is called, because that call does not return
    // until it has read the end of the drag. The keys go first so that the moves after them are
    // judged with the keys already down.
    for (WORD k : keys) PostKeyInput(k, 0, true);
    PostMouseInput(view_, WM_MOUSEMOVE, 10, 10);
    for (POINT p : to) {
      // Mouse input is posted in view_'s client coordinates even for points over other windows, so
      // they may lie far outside its client area. The loop variable is a copy, which leaves the
      // caller's list in screen coordinates.
      ScreenToClient(view_, &p);
      PostMouseInput(view_, WM_MOUSEMOVE, p.x, p.y);
    }
    // The list must hold at least one point: the release happens where the last move ended.
    POINT last = to.back();
    ScreenToClient(view_, &last);
    if (escape) PostKeyInput(VK_ESCAPE, 1, true);
    else PostMouseInput(view_, WM_LBUTTONUP, last.x, last.y);
    DropSource source;
    const HRESULT hr = DoDragDrop(std::move(data), &source, ok, effect);
    // The keys are let go once the drag is over. Left down, Ctrl or Shift would change the effect
    // chosen in the next drag.
    for (WORD k : keys) PostKeyInput(k, 0, false);
    if (escape) PostKeyInput(VK_ESCAPE, 1, false);
    desk_test::Pump();
    ReleaseCapture();
    return hr;
  }

  HWND top_ = 0, view_ = 0;
};

TEST_F(OleDeskTest, TheClipboardCrossesRenderedWhenFirstAskedAndOutlivesItsSourceOnceFlushed) {
  Peer peer("peer", "", "ole_peer");
  auto offer = TextOffer("from the test");
  ASSERT_EQ(OleSetClipboard(offer), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(offer.get()), S_OK);
  EXPECT_EQ(offer->renders, 0);  // promised, not rendered
  EXPECT_EQ(peer.Ask("paste PeerText"), "from the test");
  EXPECT_EQ(offer->renders, 1);
  // The offer has no such format, so the peer gets a null block and prints it as "-".
  EXPECT_EQ(peer.Ask("paste Other"), "-");

  // Flushing turns the promise into data held by the clipboard itself. The offer is then no longer
  // current, and the paste after the reset has to succeed without the test's reference to it.
  ASSERT_EQ(OleFlushClipboard(), S_OK);
  EXPECT_EQ(OleIsCurrentClipboard(offer.get()), S_FALSE);
  offer.reset();
  EXPECT_EQ(peer.Ask("paste PeerText"), "from the test");

  // The other way: the peer's object is read while it lives, then it lets
  // go when this process puts something else there.
  EXPECT_EQ(peer.Ask("copy PeerText from the peer"), "0");
  std::shared_ptr<DataObject> clipboard;
  ASSERT_EQ(OleGetClipboard(clipboard), S_OK);
  EXPECT_TRUE(clipboard->Offers({Format("PeerText"), DVASPECT_CONTENT}));
  EXPECT_EQ(TakeText(clipboard->GetData({Format("PeerText"), DVASPECT_CONTENT})), "from the peer");
  // Asking whether the format is offered did not make the peer render it; the one rendering is
  // that of GetData.
  EXPECT_EQ(peer.Ask("renders"), "1");
  ASSERT_EQ(OleSetClipboard(TextOffer("mine again")), S_OK);
  EXPECT_EQ(peer.Ask("paste PeerText"), "mine again");
  // This object was fetched while the peer's data was on the clipboard, yet it now gives the new
  // text: it reads what the clipboard holds at the time of the call, not a snapshot.
  EXPECT_EQ(TakeText(clipboard->GetData({Format("PeerText"), DVASPECT_CONTENT})), "mine again");
}

// The peer's target picks an effect from the keys and masks it with what the source allows. With
// Ctrl and Shift it wants a link; a source allowing copy and move leaves nothing of that, so the
// last case ends with DROPEFFECT_NONE.
TEST_F(OleDeskTest, ADragReachesTheWindowOfAnotherProcessUnderThePointerWithTheEffectOfTheKeys) {
  struct Case {
    std::vector<WORD> keys;
    uint32_t ok;
    uint32_t effect;
  };
  const Case cases[] = {
      {{}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE},
      {{VK_CONTROL}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY},
      {{VK_CONTROL, VK_SHIFT}, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_LINK},
      // The target wants a link the source does not allow: nothing is dropped.
      {{VK_CONTROL, VK_SHIFT}, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_NONE},
  };
  Peer peer("peer", "", "ole_peer");
  // The peer answers with its child window's handle, so "0" would mean there is no window. The
  // view's client origin is now at screen 300,0, which makes screen point 350,60 client point
  // 50,60, as the expected drops say.
  ASSERT_NE(peer.Ask("place 300 0 200 150"), "0");
  std::string drops;
  for (const Case& c : cases) {
    // Starts at a value no case expects, so the check also proves that the drag wrote the effect,
    // including when it is none.
    uint32_t effect = 99;
    // DRAGDROP_S_DROP is expected even where the effect is none: the result says that the button
    // was released, and the effect says whether something was taken.
    EXPECT_EQ(Drag(TextOffer("dragged"), c.ok, {{320, 40}, {350, 60}}, &effect, c.keys), DRAGDROP_S_DROP);
    EXPECT_EQ(effect, c.effect) << c.keys.size() << " keys";
    if (c.effect != DROPEFFECT_NONE) {
      if (!drops.empty()) drops += ";";
      // The key state expected at the drop has no bit for the left button, which is already up by
      // then. The first case thus adds an entry with keys 0, and the later entries are joined to
      // it by ";" just as the peer joins them.
      const uint32_t keys = c.keys.size() > 1 ? MK_CONTROL | MK_SHIFT : c.keys.empty() ? 0 : MK_CONTROL;
      drops += std::to_string(c.effect) + " " + std::to_string(keys) + " 50,60 dragged";
    }
  }
  EXPECT_EQ(peer.Ask("drops"), drops);
  // Enter, overs, then a drop, or a leave where nothing was dropped.
  EXPECT_EQ(peer.Ask("events"), "eodeodeodeol");
}

TEST_F(OleDeskTest, EscOrNoTakerEndsTheDragWithNothingDropped) {
  Peer peer("peer", "", "ole_peer");
  ASSERT_NE(peer.Ask("place 300 0 200 150"), "0");
  uint32_t effect = 99;
  EXPECT_EQ(Drag(TextOffer("x"), DROPEFFECT_COPY | DROPEFFECT_MOVE, {{350, 60}}, &effect, {}, true),
            DRAGDROP_S_CANCEL);
  // The target had accepted a move on entry, so cancelling has to set the effect back to none.
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  // The margin where the target takes nothing, then no window at all.
  EXPECT_EQ(Drag(TextOffer("x"), DROPEFFECT_COPY | DROPEFFECT_MOVE, {{305, 60}}, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  // The first point is one where the target accepts a move, the second lies outside the windows
  // made here. The earlier acceptance must not survive to the release.
  EXPECT_EQ(Drag(TextOffer("x"), DROPEFFECT_COPY | DROPEFFECT_MOVE, {{350, 60}, {900, 700}}, &effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(peer.Ask("drops"), "-");
  // Three drags, one pair each: Esc, the margin (screen x 305 is client x 5, below the target's
  // limit of 20) and the empty screen each bring an enter followed by a leave.
  EXPECT_EQ(peer.Ask("events"), "elelel");
}

TEST_F(OleDeskTest, AWindowOfTheSameProcessTakesADropAndTheDataComesStraightFromTheSource) {
  struct Recorder : DropTarget {
    // On entry the effect holds what the source allows, on return what the target would do. Copy
    // or move masked with copy leaves copy, which the test expects as the final effect.
    HRESULT DragEnter(std::shared_ptr<DataObject>, uint32_t, POINT, uint32_t* effect) override {
      *effect &= DROPEFFECT_COPY;
      return S_OK;
    }
    HRESULT DragOver(uint32_t, POINT, uint32_t* effect) override {
      *effect &= DROPEFFECT_COPY;
      return S_OK;
    }
    HRESULT DragLeave() override { return S_OK; }
    HRESULT Drop(std::shared_ptr<DataObject> data, uint32_t, POINT p, uint32_t* effect) override {
      text = TakeText(data->GetData({Format("PeerText"), DVASPECT_CONTENT}));
      // The point is kept as it comes, in screen coordinates: the test expects 40,330 although the
      // window itself starts at y 300.
      at = p;
      *effect &= DROPEFFECT_COPY;
      return S_OK;
    }
    std::string text;
    POINT at{0, 0};
  } recorder;
  const HWND other = CreateWindow("OleTest", "other", WS_VISIBLE, 0, 300, 100, 100, 0, 0, 0, nullptr);
  // The target is registered by address, so recorder has to outlive the registration. A window
  // takes one target; a second registration is refused even when it is the same object.
  ASSERT_EQ(RegisterDragDrop(other, &recorder), S_OK);
  EXPECT_EQ(RegisterDragDrop(other, &recorder), DRAGDROP_E_ALREADYREGISTERED);
  auto offer = TextOffer("here");
  uint32_t effect = 0;
  EXPECT_EQ(Drag(offer, DROPEFFECT_COPY | DROPEFFECT_MOVE, {{40, 330}}, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_EQ(recorder.text, "here");
  EXPECT_EQ(recorder.at.x, 40);
  EXPECT_EQ(recorder.at.y, 330);
  // Enter and over cause no rendering; the single one comes from GetData inside Drop.
  EXPECT_EQ(offer->renders, 1);
  // Revoked while both the window and the recorder still exist; the second call shows that nothing
  // stays registered.
  EXPECT_EQ(RevokeDragDrop(other), S_OK);
  EXPECT_EQ(RevokeDragDrop(other), DRAGDROP_E_NOTREGISTERED);
  DestroyWindow(other);
}

// ----------------------------------------------------------------- what comes from outside

std::vector<uint8_t> Descriptor(uint32_t size, uint32_t type_at, uint32_t source_at, const std::string& tail) {
  // Lays the head out by hand at fixed byte offsets, so the tests can make blocks that contradict
  // themselves. Fields not written here stay zero, the class id among them. The text offsets count
  // from the start of the block, and 0 stands for no text.
  std::vector<uint8_t> bytes(kObjectDescriptorHead, 0);
  std::memcpy(&bytes[0], &size, 4);
  const int32_t cx = 2540, cy = 1270, x = 100, y = 200;
  const uint32_t aspect = DVASPECT_ICON;
  std::memcpy(&bytes[20], &aspect, 4);
  std::memcpy(&bytes[24], &cx, 4);
  std::memcpy(&bytes[28], &cy, 4);
  std::memcpy(&bytes[32], &x, 4);
  std::memcpy(&bytes[36], &y, 4);
  std::memcpy(&bytes[44], &type_at, 4);
  std::memcpy(&bytes[48], &source_at, 4);
  // The tail begins at offset kObjectDescriptorHead and is copied as it is, so a text ends in a
  // zero byte just when the caller put one there.
  for (char c : tail) bytes.push_back(static_cast<uint8_t>(c));
  return bytes;
}

TEST(ObjectDescriptor, IsReadOnlyWhenItsSizeAndTextsLieWithinTheBlock) {
  ObjectDescriptor made;
  made.clsid = *CLSID::FromString("{A2482540-0F5D-101B-BB57-00608CC0BA93}");
  made.size = SIZEL{6000, 600};
  made.offset_x = 7;
  // A negative offset shows that the sign survives the trip through the block.
  made.offset_y = -8;
  made.full_type_name = "Cover Page Text";
  made.source_of_copy = "PAGEDESK";
  HGLOBAL block = MakeObjectDescriptor(made);
  ObjectDescriptor read;
  ASSERT_TRUE(ReadObjectDescriptor(block, &read));
  GlobalFree(block);
  EXPECT_EQ(read.clsid, made.clsid);
  EXPECT_EQ(read.size, made.size);
  EXPECT_EQ(read.offset_x, 7);
  EXPECT_EQ(read.offset_y, -8);
  EXPECT_EQ(read.full_type_name, "Cover Page Text");
  EXPECT_EQ(read.source_of_copy, "PAGEDESK");

  const uint32_t head = kObjectDescriptorHead;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  // In the case "a text", "abc" and its zero fill the four bytes from head to head + 4, so the
  // text ends exactly at the declared size and is accepted. In "text without its end" the size is
  // head + 3 and the scan reaches it without meeting a zero. The explicit length 4 keeps the zero
  // in the string, which would otherwise stop at "abc".
  const Case cases[] = {
      {"no texts", Descriptor(head, 0, 0, ""), true},
      {"a text", Descriptor(head + 4, head, 0, std::string("abc\0", 4)), true},
      {"shorter than its head", Descriptor(head, 0, 0, ""), false},
      {"size past the block", Descriptor(head + 100, 0, 0, ""), false},
      {"size below the head", Descriptor(8, 0, 0, ""), false},
      {"text offset past the size", Descriptor(head, head + 10, 0, ""), false},
      {"text offset inside the head", Descriptor(head + 4, 10, 0, std::string("abc\0", 4)), false},
      {"text without its end", Descriptor(head + 3, 0, head, "abc"), false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.bytes;
    // Descriptor builds a full head at least, so this case is cut here. Its size field still
    // claims the full head, and the reader has to compare that with the block.
    if (std::string(c.what) == "shorter than its head") bytes.resize(40);
    HGLOBAL b = BytesBlock(bytes);
    ObjectDescriptor d;
    const bool ok = ReadObjectDescriptor(b, &d);
    GlobalFree(b);
    EXPECT_EQ(ok, c.ok) << c.what;
    if (ok) {
      // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
      // comma inside the braces.
      EXPECT_EQ(d.size, (SIZEL{2540, 1270})) << c.what;
    }
  }
}

TEST(LinkSource, ReadsBackAndRefusesTruncatedBlocks) {
  LinkSource link{*CLSID::FromString("{5ED193E0-EFFB-101A-BB57-0298DFEFEA9D}"), "C:\\COVERPGS\\A.VCP", "Embedding 3"};
  HGLOBAL block = MakeLinkSource(link);
  LinkSource read;
  ASSERT_TRUE(ReadLinkSource(block, &read));
  EXPECT_EQ(read.clsid, link.clsid);
  EXPECT_EQ(read.path, link.path);
  EXPECT_EQ(read.item, link.item);
  // Both ends of the range come from a GlobalLock call, so the block is locked twice and needs the
  // two unlocks below before it is freed.
  std::vector<uint8_t> bytes(static_cast<const uint8_t*>(GlobalLock(block)),
                             static_cast<const uint8_t*>(GlobalLock(block)) + GlobalSize(block));
  GlobalUnlock(block);
  GlobalUnlock(block);
  GlobalFree(block);
  // Ten bytes cannot hold even a 16-byte class id, 17 go just past one, and the last cut drops a
  // single byte, so a check of the beginning alone would not pass. The size_t braces give the list
  // one element type.
  for (size_t cut : {size_t{10}, size_t{17}, bytes.size() - 1}) {
    HGLOBAL b = BytesBlock(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    EXPECT_FALSE(ReadLinkSource(b, &read)) << cut;
    GlobalFree(b);
  }
}

// ----------------------------------------------------------------- objects from data

// A picture of a filled rectangle over the left half of its extent.
HGLOBAL Picture(int16_t cx, int16_t cy) {
  HDC dc = CreateMetaFile(nullptr);
  SetMapMode(dc, MM_ANISOTROPIC);
  // The window is 100 by 100 units and the rectangle stops at x 50, so the left half is filled
  // whatever size the picture is played at.
  SetWindowOrg(dc, 0, 0);
  SetWindowExt(dc, 100, 100);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Rectangle(dc, 0, 0, 50, 100);
  // CloseMetaFile ends the recording and turns the device context into the metafile handle, so dc
  // is not used or deleted afterwards.
  METAFILEPICT picture{MM_ANISOTROPIC, cx, cy, CloseMetaFile(dc)};
  return MetaFilePictBlock(picture);
}

std::shared_ptr<Offer> PictureOffer(int16_t cx, int16_t cy) {
  auto offer = std::make_shared<Offer>();
  offer->Add({CF_METAFILEPICT, DVASPECT_CONTENT}, [cx, cy] { return Picture(cx, cy); });
  return offer;
}

// Black dots of the object drawn into a 40 by 20 white bitmap.
int BlackDots(OleObject& object) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bitmap = CreateBitmap(40, 20, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // A bitmap created without bits has undefined contents, so it is whitened before the drawing is
  // counted.
  PatBlt(dc, 0, 0, 40, 20, WHITENESS);
  const RECT all{0, 0, 40, 20};
  EXPECT_EQ(object.Draw(dc, all, DVASPECT_CONTENT), S_OK);
  int black = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) black += GetPixel(dc, static_cast<int16_t>(x), static_cast<int16_t>(y)) == 0 ? 1 : 0;
  // The first bitmap goes back into the device context before the deletion, because a bitmap must
  // not be deleted while it is selected.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return black;
}

TEST(ObjectsFromData, AStaticPictureKeepsItsExtentAndDrawingThroughItsStorage) {
  std::shared_ptr<Storage> storage;
  ASSERT_EQ(StgCreateStorageInMemory(storage), S_OK);
  std::shared_ptr<OleObject> object;
  ASSERT_EQ(OleCreateStaticFromData(*PictureOffer(2540, 1270), storage, object), S_OK);
  SIZEL size;
  ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, size), S_OK);
  EXPECT_EQ(size, (SIZEL{2540, 1270}));
  // The left half of 40 by 20 dots is 20 columns of 20 rows, 400 black dots.
  EXPECT_EQ(BlackDots(*object), 20 * 20);

  std::vector<uint8_t> bytes;
  ASSERT_EQ(storage->ToBytes(bytes), S_OK);
  std::shared_ptr<Storage> again;
  // The copy is opened for reading alone, so loading and drawing the object must not need write
  // access to its storage.
  ASSERT_EQ(StgOpenStorageOnBytes(bytes, STGM_READ | STGM_SHARE_EXCLUSIVE, again), S_OK);
  std::shared_ptr<OleObject> loaded;
  ASSERT_EQ(OleLoad(again, loaded), S_OK);
  EXPECT_EQ(loaded->GetClassId(), CLSID_StaticMetafile);
  ASSERT_EQ(loaded->GetExtent(DVASPECT_CONTENT, size), S_OK);
  EXPECT_EQ(size, (SIZEL{2540, 1270}));
  EXPECT_EQ(BlackDots(*loaded), 20 * 20);

  // No picture offered: no static object.
  auto none = std::make_shared<Offer>();
  EXPECT_EQ(OleCreateStaticFromData(*none, storage, object), DV_E_FORMATETC);
  EXPECT_EQ(OleCreateFromData(*none, storage, object), DV_E_FORMATETC);
}

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps the directories of test programs running side by side apart.
    dir_ = fs::temp_directory_path() / ("ole_link_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    path_ = (dir_ / "LINKED.VCP").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A file whose storage "Embedding 2" holds a picture of the extent.
  void WriteFile(int16_t cx) {
    // Both levels are transacted, so the order of the commits matters: the item's commit puts the
    // picture into root's tree, and root's commit writes that tree to the file. The other way
    // round, the file would lack the picture. The exclusive open ends when the storages go at
    // return, which lets the link open the file afterwards.
    std::shared_ptr<Storage> root, item;
    ASSERT_EQ(StgCreateDocfile(path_, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, root), S_OK);
    ASSERT_EQ(root->CreateStorage("Embedding 2", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_TRANSACTED, item),
              S_OK);
    std::shared_ptr<OleObject> picture;
    ASSERT_EQ(OleCreateStaticFromData(*PictureOffer(cx, 500), item, picture), S_OK);
    ASSERT_EQ(item->Commit(), S_OK);
    item.reset();
    ASSERT_EQ(root->Commit(), S_OK);
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(LinkTest, ALinkedObjectDrawsTheFilesObjectAndFollowsItsChanges) {
  WriteFile(1000);
  auto offer = std::make_shared<Offer>();
  const LinkSource link{CLSID_StaticMetafile, path_, "Embedding 2"};
  offer->Add({LinkSourceFormat(), DVASPECT_CONTENT}, [link] { return MakeLinkSource(link); });
  std::shared_ptr<Storage> storage;
  ASSERT_EQ(StgCreateStorageInMemory(storage), S_OK);
  std::shared_ptr<OleObject> object;
  ASSERT_EQ(OleCreateLinkFromData(*offer, storage, object), S_OK);
  // A borrowed pointer, valid as long as object holds the link; the cast gives access to Update
  // and UpToDate.
  auto* linked = dynamic_cast<LinkedObject*>(object.get());
  ASSERT_NE(linked, nullptr);
  SIZEL size;
  ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, size), S_OK);
  EXPECT_EQ(size.cx, 1000);
  // The picture is stretched to the bitmap, so the count does not depend on its extent of 1000 by
  // 500.
  EXPECT_EQ(BlackDots(*object), 20 * 20);

  WriteFile(3000);
  ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, size), S_OK);
  EXPECT_EQ(size.cx, 1000);  // until updated
  ASSERT_EQ(linked->Update(), S_OK);
  ASSERT_EQ(object->GetExtent(DVASPECT_CONTENT, size), S_OK);
  EXPECT_EQ(size.cx, 3000);

  // The link is what its storage keeps: loaded again it reads the file.
  std::shared_ptr<OleObject> loaded;
  // A second object is made from the same storage with nothing but the link to go by; being up to
  // date right after the load means that it found and read the file.
  ASSERT_EQ(OleLoad(storage, loaded), S_OK);
  auto* reloaded = dynamic_cast<LinkedObject*>(loaded.get());
  ASSERT_NE(reloaded, nullptr);
  EXPECT_TRUE(reloaded->UpToDate());
  EXPECT_EQ(reloaded->Link().item, "Embedding 2");

  // A file that went: the link stays, not up to date, and says so.
  fs::remove(path_);
  EXPECT_NE(linked->Update(), S_OK);
  EXPECT_FALSE(linked->UpToDate());
  // A missing source does not make the load itself fail. Assigning to loaded drops the earlier
  // object, so reloaded must not be used from here on.
  ASSERT_EQ(OleLoad(storage, loaded), S_OK);
  EXPECT_FALSE(dynamic_cast<LinkedObject*>(loaded.get())->UpToDate());
  // This object has not been able to read the file, and its storage alone does not give it an
  // extent.
  EXPECT_NE(loaded->GetExtent(DVASPECT_CONTENT, size), S_OK);
}

}  // namespace
}  // namespace ole
