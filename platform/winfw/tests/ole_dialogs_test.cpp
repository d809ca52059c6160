// The OLE dialogs on the null display, answered by typed keys: Insert
// Object over the registration database's insertable classes, the update
// of a document's links, and the link's own calls behind the Links dialog.
#include "platform/winfw/ole_dialogs.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/ole/local_server.h"
#include "platform/win16/metafile.h"
#include "platform/win16/modules.h"
#include "platform/win16/registry.h"

namespace winfw {
namespace {

namespace fs = std::filesystem;
using namespace win16;

const ole::CLSID kNote = *ole::CLSID::FromString("{A2482540-0F5D-101B-BB57-00608CC0BA93}");
const ole::CLSID kSlot = *ole::CLSID::FromString("{5ED193E0-EFFB-101A-BB57-0298DFEFEA9D}");
// The text form is 38 characters with its braces, the length the first test gives when it writes
// this class to the registry.
const ole::CLSID kHidden = *ole::CLSID::FromString("{11111111-2222-3333-4444-555555555555}");

class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("DIALOGS") {}
};

// An object of the class with a fixed extent.
class Plain : public ole::OleObject {
 public:
  explicit Plain(ole::CLSID clsid) : clsid_(clsid) {}
  ole::CLSID GetClassId() const override { return clsid_; }
  ole::HRESULT GetExtent(uint32_t, ole::SIZEL& size) override {
    size = {1000, 500};
    return ole::S_OK;
  }
  // The class id is all that is stored; the object has no data of its own.
  ole::HRESULT Save(ole::Storage& storage) override { return storage.SetClass(clsid_); }
  ole::HRESULT Draw(HDC, const RECT&, uint32_t) override { return ole::S_OK; }

 private:
  ole::CLSID clsid_;
};

class OleDialogsTest : public ::testing::Test {
 protected:
  // Runs once for each suite, and LinkedItems inherits it, so it can run twice in a process. The
  // static keeps a single application object through both.
  static void SetUpTestSuite() {
    static TestApp app;
    AfxWinInit(RegisterModule("DIALOGS", nullptr, 0));
  }
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    dir_ = fs::temp_directory_path() / ("ole_dialogs_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    setenv("WIN16_WINDIR", dir_.c_str(), 1);
    setenv("WIN16_LOG", (dir_ / "win16.log").c_str(), 1);
    // Any class asked for yields a Plain of that class; the storage and the flag are ignored. This
    // has to be in place before a test creates an item.
    ole::SetObjectFactory([](const ole::CLSID& clsid, std::shared_ptr<ole::Storage>, bool,
                             std::shared_ptr<ole::OleObject>& object) {
      object = std::make_shared<Plain>(clsid);
      return ole::S_OK;
    });
    document_.EnableCompoundFile();
    ASSERT_TRUE(document_.OnNewDocument());
  }
  void TearDown() override {
    // The factory is set for the whole process, so it is taken back here and does not outlast the
    // test.
    ole::SetObjectFactory(nullptr);
    fs::remove_all(dir_);
  }
  // A log that was never written reads as an empty string.
  std::string Log() const {
    std::ifstream in(dir_ / "win16.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Queues a press and a release for each key. Tests call it before DoModal, which does not return
  // until the dialog ends, so the keys must already be waiting.
  static void Type(std::initializer_list<WORD> keys) {
    for (WORD k : keys) {
      PostKeyInput(k, 0, true);
      PostKeyInput(k, 0, false);
    }
  }

  fs::path dir_;
  COleDocument document_;
};

// The classes are registered in the opposite order to the one expected, so the list's order can't
// come from registration.
TEST_F(OleDialogsTest, InsertObjectListsTheInsertableClassesByNameAndMakesTheChosenOne) {
  ole::RegisterLocalServer(kSlot, "PAGESLOT.EXE", "CoverPageField", "Velmira Cover Page Field");
  ole::RegisterLocalServer(kNote, "PAGENOTE.EXE", "PageNote.Document", "PageNote Document");
  // A class that is registered but not insertable stays out.
  RegSetValue(HKEY_CLASSES_ROOT, "Hidden.Thing\\CLSID", REG_SZ, kHidden.ToString().c_str(), 38);
  const std::vector<InsertableClass> classes = InsertableClasses();
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0].name, "PageNote Document");
  EXPECT_EQ(classes[1].name, "Velmira Cover Page Field");

  // Down to the second and Enter.
  Type({VK_DOWN, VK_RETURN});
  // The selection starts on entry 0, PageNote; Down moves it to entry 1, which is kSlot, and Enter
  // accepts it.
  COleInsertDialog dialog;
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.GetSelectionType(), COleInsertDialog::createNewItem);
  EXPECT_EQ(dialog.GetClassID(), kSlot);
  auto* item = new COleClientItem(&document_);
  ASSERT_TRUE(dialog.CreateItem(item));
  EXPECT_EQ(item->GetClassID(), kSlot);
  EXPECT_EQ(item->GetType(), COleClientItem::OT_EMBEDDED);

  // Nobody there: cancelled, and the log says what was on show.
  COleInsertDialog unanswered;
  EXPECT_EQ(unanswered.DoModal(), IDCANCEL);
  // The entry logged is the first one, so a new dialog does not start from the class chosen in the
  // previous one.
  EXPECT_NE(Log().find("Insert Object: PageNote Document -> Cancel"), std::string::npos) << Log();
}

TEST_F(OleDialogsTest, ConvertGivesTheItemAnotherClassAndChangeIconItsIconicPicture) {
  ole::RegisterLocalServer(kSlot, "PAGESLOT.EXE", "CoverPageField", "Velmira Cover Page Field");
  ole::RegisterLocalServer(kNote, "PAGENOTE.EXE", "PageNote.Document", "PageNote Document");
  auto* item = new COleClientItem(&document_);
  ASSERT_TRUE(item->CreateNewItem(kSlot));
  // The list opens on the item's own class; Up takes the one above it.
  Type({VK_UP, VK_RETURN});
  COleConvertDialog convert(item);
  ASSERT_EQ(convert.DoModal(), IDOK);
  EXPECT_EQ(convert.GetSelectionType(), COleConvertDialog::convertItem);
  ASSERT_TRUE(convert.DoConvert(item));
  EXPECT_EQ(item->GetClassID(), kNote);
  // Enter on the class it already has converts nothing.
  Type({VK_RETURN});
  COleConvertDialog same(item);
  ASSERT_EQ(same.DoModal(), IDOK);
  EXPECT_EQ(same.GetSelectionType(), COleConvertDialog::noConversion);

  EXPECT_EQ(item->GetIconicMetafile(), 0);
  Type({VK_RETURN});
  // The label offered is the registered name of the item's present class, which the conversion
  // above changed from kSlot to kNote.
  COleChangeIconDialog icon(item);
  ASSERT_EQ(icon.DoModal(), IDOK);
  EXPECT_EQ(std::string(icon.GetLabel()), "PageNote Document");
  ASSERT_TRUE(icon.DoChangeIcon(item));
  METAFILEPICT picture;
  ASSERT_TRUE(ReadMetaFilePict(item->GetIconicMetafile(), &picture));
  EXPECT_NE(picture.hMF, 0);
  EXPECT_GT(picture.xExt, 0);
}

// A linked item whose file holds a picture of the width under "Embedding 1".
class LinkedItems : public OleDialogsTest {
 protected:
  // Writing a name again replaces the file, which is how the tests change a link's source. Both
  // storages are transacted: the inner one commits into the root, and only the root's commit
  // reaches the file, so that order matters.
  std::string WriteFile(const char* name, int16_t cx) {
    const std::string path = (dir_ / name).string();
    std::shared_ptr<ole::Storage> root, item;
    EXPECT_EQ(ole::StgCreateDocfile(path, ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_TRANSACTED, root),
              ole::S_OK);
    EXPECT_EQ(root->CreateStorage("Embedding 1", ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE | ole::STGM_TRANSACTED, item),
              ole::S_OK);
    struct PictureOffer : ole::DataObject {
      int16_t cx;
      std::vector<ole::FORMATETC> Formats() override { return {{CF_METAFILEPICT, ole::DVASPECT_CONTENT}}; }
      HGLOBAL GetData(const ole::FORMATETC&) override {
        HDC dc = CreateMetaFile(nullptr);
        Rectangle(dc, 0, 0, 10, 10);
        return MetaFilePictBlock({MM_ANISOTROPIC, cx, 500, CloseMetaFile(dc)});
      }
    } offer;
    offer.cx = cx;
    std::shared_ptr<ole::OleObject> picture;
    EXPECT_EQ(ole::OleCreateStaticFromData(offer, item, picture), ole::S_OK);
    item->Commit();
    item.reset();
    root->Commit();
    return path;
  }
  // Makes the link as a paste would, from a data object that offers only a link source. The item
  // name must match the storage WriteFile creates.
  COleClientItem* Link(const std::string& path) {
    struct LinkOffer : ole::DataObject {
      ole::LinkSource link;
      std::vector<ole::FORMATETC> Formats() override { return {{ole::LinkSourceFormat(), ole::DVASPECT_CONTENT}}; }
      HGLOBAL GetData(const ole::FORMATETC&) override { return ole::MakeLinkSource(link); }
    };
    auto offer = std::make_shared<LinkOffer>();
    offer->link = {ole::CLSID_StaticMetafile, path, "Embedding 1"};
    COleDataObject data;
    data.Attach(offer);
    auto* item = new COleClientItem(&document_);
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_TRUE(item->CreateLinkFromData(&data));
    return item;
  }
  // An item without an extent gives -1, which matches none of the widths the tests write.
  static int32_t Width(COleClientItem* item) {
    CSize size;
    return item->GetExtent(&size) ? size.cx : -1;
  }
};

TEST_F(LinkedItems, TheUpdateDialogUpdatesEveryLinkAndSaysWhenOneFailed) {
  COleClientItem* a = Link(WriteFile("A.VCP", 1000));
  COleClientItem* b = Link(WriteFile("B.VCP", 2000));
  new COleClientItem(&document_);  // a blank item: no link, not counted
  WriteFile("A.VCP", 3000);
  WriteFile("B.VCP", 4000);
  // Both sources have changed since the links were made at 1000 and 2000, so widths of 3000 and
  // 4000 can only come from this update.
  COleUpdateDialog all(&document_);
  EXPECT_EQ(all.Count(), 2);
  EXPECT_EQ(all.DoModal(), IDOK);
  EXPECT_EQ(Width(a), 3000);
  EXPECT_EQ(Width(b), 4000);

  fs::remove(dir_ / "B.VCP");
  WriteFile("A.VCP", 5000);
  COleUpdateDialog again(&document_);
  // The missing B.VCP turns the result into IDCANCEL, yet A still goes to 5000: one failed link
  // does not keep the other from being updated.
  EXPECT_EQ(again.DoModal(), IDCANCEL);
  EXPECT_EQ(Width(a), 5000);
  EXPECT_FALSE(b->IsLinkUpToDate());
}

TEST_F(LinkedItems, ALinkFollowsANewSourceAndBreaksIntoAPictureOfWhatItShows) {
  COleClientItem* item = Link(WriteFile("A.VCP", 1000));
  ASSERT_EQ(item->GetType(), COleClientItem::OT_LINK);
  ole::LinkSource link;
  ASSERT_TRUE(item->GetLinkSource(&link));
  // Only the path changes; the item name stays "Embedding 1", which C.VCP also holds. The new
  // width shows with no separate update call.
  link.path = WriteFile("C.VCP", 1500);
  ASSERT_TRUE(item->SetLinkSource(link));
  EXPECT_EQ(Width(item), 1500);

  // The source is deleted after the freeze, so the 1500 read afterwards has to come from what the
  // item itself keeps.
  ASSERT_TRUE(item->FreezeLink());
  EXPECT_EQ(item->GetType(), COleClientItem::OT_STATIC);
  fs::remove(dir_ / "C.VCP");
  EXPECT_EQ(Width(item), 1500);
  // It saves with the document as any item does.
  const std::string path = (dir_ / "DOC.VCP").string();
  ASSERT_TRUE(document_.OnSaveDocument(path.c_str()));
}

}  // namespace
}  // namespace winfw
