// A field object chosen in place from a container in another process, and
// the field server started on its own.
#include "platform/winfw/tests/inplace_container.h"

#include <algorithm>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/fieldserver/field_view.h"
#include "platform/win16/registry.h"

namespace inplace_test {
namespace {

class FieldInPlace : public InPlaceContainer {
 protected:
  // An item whose stored FieldObjectData is `contents`.
  Item* StoredItem(const std::string& contents) {
    std::shared_ptr<ole::Storage> storage;
    std::shared_ptr<ole::Stream> stream;
    if (ole::FAILED(ole::StgCreateStorageInMemory(storage)) || ole::FAILED(storage->SetClass(cover::CLSID_PageSlot)) ||
        ole::FAILED(storage->CreateStream("Contents", ole::STGM_CREATE | ole::STGM_READWRITE | ole::STGM_SHARE_EXCLUSIVE,
                                          stream)))
      return nullptr;
    uint32_t written = 0;
    stream->Write(contents.data(), static_cast<uint32_t>(contents.size()), &written);
    stream.reset();
    auto* item = new Item(&document_);
    if (!item->Load(storage)) {
      delete item;
      return nullptr;
    }
    frame_.item = item;
    return item;
  }

  // Activates the item in place, presses Down `downs` times in the list,
  // ends the editing with Esc and closes the object (saving it).
  void ChooseBelow(Item* item, int downs) {
    ASSERT_TRUE(item->DoVerb(ole::OLEIVERB_PRIMARY, view_));
    const win16::HWND window = item->GetInPlaceWindow();
    ASSERT_NE(window, 0);
    for (int i = 0; i < downs; ++i) Key(window, win16::VK_DOWN);
    Key(window, win16::VK_ESCAPE);
    ASSERT_TRUE(PumpUntil([&] { return !item->IsInPlaceActive(); }));
    item->Close();
  }
};

TEST_F(FieldInPlace, ChoosingZipStoresIndexNine) {
  Item* item = NewItem(cover::CLSID_PageSlot);
  ASSERT_NE(item, nullptr);
  // A new field shows "@From", the first entry; nine entries down is "@Zip".
  ChooseBelow(item, 9);
  EXPECT_EQ(item->Contents(), std::string("\x04@Zip\x09\x00\x00", 8));
  // The container was told of each choice, so its picture followed.
  EXPECT_GE(std::count(item->changes.begin(), item->changes.end(), winfw::COleClientItem::OLE_CHANGED), 9);
}

TEST_F(FieldInPlace, AStoredNameOutsideTheListShowsTheFirstEntryAndStays) {
  Item* item = StoredItem(std::string("\x04@Foo\x03\x00\x00", 8));
  ASSERT_NE(item, nullptr);
  // Nothing chosen: the stored name and index stay.
  ChooseBelow(item, 0);
  EXPECT_EQ(item->Contents(), std::string("\x04@Foo\x03\x00\x00", 8));
  // One down from the entry shown (the first) is the second, "@To"; the
  // list of this second activation is filled as the first one's was.
  ChooseBelow(item, 1);
  EXPECT_EQ(item->Contents(), std::string("\x03@To\x01\x00\x00", 7));
}

TEST_F(FieldInPlace, AStoredNameSelectsTheFirstEntryItBegins) {
  // "@c" begins "@Company" and "@City" and "@Country" and "@Comment": the first is "@Company" (2).
  Item* item = StoredItem(std::string("\x02@c\xFF\xFF\x00", 6));
  ASSERT_NE(item, nullptr);
  ChooseBelow(item, 1);
  EXPECT_EQ(item->Contents(), std::string("\x0A@FaxNumber\x03\x00\x00", 14));
}

TEST(FieldEntries, FirstEntryBeginningWithIgnoresCase) {
  const std::vector<std::string> names = {"@From", "@To", "@Company", "@City"};
  EXPECT_EQ(pageslot::FirstEntryBeginningWith(names, "@city"), 3);
  EXPECT_EQ(pageslot::FirstEntryBeginningWith(names, "@C"), 2);
  EXPECT_EQ(pageslot::FirstEntryBeginningWith(names, ""), 0);
  EXPECT_EQ(pageslot::FirstEntryBeginningWith(names, "@Nowhere"), 0);
  EXPECT_EQ(pageslot::FirstEntryBeginningWith(names, "@Tomorrow"), 0);
}

TEST_F(FieldInPlace, AloneItRegistersItselfAndEnds) {
  std::string output;
  EXPECT_EQ(ole_test::ShellCommand(std::string(VELMIRA_BIN) + "/pageslot 2>&1", &output), 1) << output;
  EXPECT_NE(Log().find("MessageBox Cover Page Addressbook Fields: This server can only be run from a container "
                       "application."),
            std::string::npos)
      << Log();
  char value[260] = {};
  win16::LONG size = sizeof value;
  ASSERT_EQ(win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, "CLSID\\{5ED193E0-EFFB-101A-BB57-0298DFEFEA9D}\\LocalServer",
                                 value, &size),
            win16::ERROR_SUCCESS);
  EXPECT_STREQ(value, "PAGESLOT.EXE");
  size = sizeof value;
  ASSERT_EQ(win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, "CoverPageField\\CLSID", value, &size), win16::ERROR_SUCCESS);
  EXPECT_STREQ(value, "{5ED193E0-EFFB-101A-BB57-0298DFEFEA9D}");
  // Insertable, edited in place by its first verb.
  size = sizeof value;
  ASSERT_EQ(win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, "CLSID\\{5ED193E0-EFFB-101A-BB57-0298DFEFEA9D}\\Verb\\0",
                                 value, &size),
            win16::ERROR_SUCCESS);
  EXPECT_STREQ(value, "&Edit,0,2");
  win16::HKEY insertable = 0;
  EXPECT_EQ(win16::RegOpenKey(win16::HKEY_CLASSES_ROOT, "CoverPageField\\Insertable", &insertable), win16::ERROR_SUCCESS);
  win16::RegCloseKey(insertable);
}

// A server whose desk cannot be reached has no channel to a container:
// string 100, and it ends.
TEST(ServerStart, WithoutTheDeskItSaysOleFailedAndEnds) {
  const std::string log = (fs::temp_directory_path() / ("ole_init_" + std::to_string(getpid()) + ".log")).string();
  fs::remove(log);
  std::string output;
  EXPECT_EQ(ole_test::ShellCommand("WIN16_DESK=/nonexistent/desk.sock WIN16_DESK_PROGRAM=/nonexistent/desk WIN16_LOG='" +
                                       log + "' " + VELMIRA_BIN + "/pageslot -Embedding 77 2>&1",
                                   &output),
            1)
      << output;
  std::string logged;
  ole_test::ShellCommand("cat '" + log + "'", &logged);
  EXPECT_NE(logged.find("MessageBox Cover Page Addressbook Fields: OLE 2.0 initialization failed.  Make sure that "
                        "the OLE libraries are the correct version."),
            std::string::npos)
      << logged;
  fs::remove(log);
}

}  // namespace
}  // namespace inplace_test
