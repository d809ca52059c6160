// Cover pages made by vcpmake: the objects' class ids and native data as
// olefile reads them, and the objects read back and asked for their names.
#include "coverpages/editor/cover_page_maker.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/editor/cover_field_name.h"
#include "coverpages/editor/local_servers.h"
#include "coverpages/editor/main_doc.h"
#include "coverpages/fieldserver/page_slot_doc.h"
#include "platform/ole/tests/olefile_reading.h"
#include "platform/win16/desk.h"

namespace cover {
namespace {

namespace fs = std::filesystem;
using ole_test::Hex;

int RunCommand(const std::string& command, std::string* output = nullptr) {
  return ole_test::ShellCommand(command + " 2>&1", output);
}
std::map<std::string, std::string> Elements(const std::string& path) {
  int status = -1;
  auto elements = ole_test::OleFileElements(path, &status);
  EXPECT_EQ(status, 0);
  return elements;
}

class CoverPageMakerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vcpmake_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "COVER.VCP").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string path_;
};

TEST_F(CoverPageMakerTest, OneTextAndSixteenFields) {
  std::string command = std::string(VELMIRA_BIN) + "/vcpmake '" + path_ + "' -t '100,50,Dear Sir\\nSee below'";
  for (size_t i = 0; i < kCoverFieldNames.size(); ++i) {
    command += " -f 100," + std::to_string(150 + 40 * i) + "," + std::string(kCoverFieldNames[i].name);
  }
  std::string output;
  ASSERT_EQ(RunCommand(command, &output), 0) << output;

  auto elements = Elements(path_);
  EXPECT_EQ(elements["Embedding 1"], "A2482540-0F5D-101B-BB57-00608CC0BA93");
  for (int n = 2; n <= 17; ++n) {
    EXPECT_EQ(elements["Embedding " + std::to_string(n)], "5ED193E0-EFFB-101A-BB57-0298DFEFEA9D") << n;
  }
  EXPECT_EQ(elements.count("Embedding 18"), 0u);
  EXPECT_EQ(elements.count("=isa"), 1u);

  // The text's native data: the font, the text, the box (50 + 1 + 19 + 8
  // bytes); the box is the item's 236 by 24 units on a 96 dpi screen.
  std::string font("\xF4\xFF\0\0\0\0\0\0\x90\x01\0\0\0\0\x04\0\x02\x22", 18);
  font += std::string("Arial") + std::string(27, '\0');
  std::string text = "\x13" "Dear Sir\r\nSee below";
  std::string box("\0\0\0\0\xE3\0\x17\0", 8);
  EXPECT_EQ(elements["Embedding 1/Contents"], Hex(font + text + box));
  // Each field's: its name, its list index, an empty extra text.
  EXPECT_EQ(elements["Embedding 2/Contents"], Hex(std::string("\x05@From\0\0\0", 9)));
  EXPECT_EQ(elements["Embedding 11/Contents"], Hex(std::string("\x04@Zip\x09\0\0", 8)));
  EXPECT_EQ(elements["Embedding 17/Contents"], Hex(std::string("\x08@Subject\x0F\0\0", 12)));

  // The document's record of the text: 6000 by 600 HIMETRIC made 236 by 24
  // units at (100, -50); of the first field 4030 by 560, 159 by 22.
  std::string contents = elements["Contents"];
  EXPECT_EQ(contents.substr(0, 12), "515611000000");
  EXPECT_NE(contents.find(Hex(std::string("\x00\x55\x64\x00\xCE\xFF\x50\x01\xB6\xFF\x70\x17\x58\x02", 14))),
            std::string::npos) << contents;
  EXPECT_NE(contents.find(Hex(std::string("\x00\x55\x64\x00\x6A\xFF\x03\x01\x54\xFF\xBE\x0F\x30\x02", 14))),
            std::string::npos) << contents;

  // Read back in the rasteriser's mode, each field renders its name.
  InstallLocalServers();
  CMainDoc doc;
  doc.StorageOpenMode = 0x00010020;
  ASSERT_TRUE(doc.OnOpenDocument(path_.c_str()));
  ASSERT_EQ(doc.GetItemCount(), 17);
  win16::UINT velmira = win16::RegisterClipboardFormat(kVelmiraFormat);
  POSITION position = doc.GetStartPosition();
  doc.GetNextClientItem(position);  // the text
  for (const CoverFieldName& field : kCoverFieldNames) {
    auto* item = static_cast<CCPItem*>(doc.GetNextClientItem(position));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->GetClassID(), CLSID_PageSlot);
    auto* object = dynamic_cast<winfw::CServerObject*>(item->GetObject());
    ASSERT_NE(object, nullptr);
    win16::HGLOBAL block = object->RenderGlobalData(velmira);
    ASSERT_NE(block, 0);
    EXPECT_EQ(win16::GlobalSize(block), 256u);
    const char* name = static_cast<const char*>(win16::GlobalLock(block));
    EXPECT_EQ(std::string(name, strnlen(name, 256)), field.name);
    win16::GlobalUnlock(block);
    win16::GlobalFree(block);
  }
  ole::SetObjectFactory(nullptr);
}

TEST_F(CoverPageMakerTest, RefusesBadPieces) {
  for (const char* arguments : {"-t 10,20", "-f 10,20,@Nobody", "-f 10,20,@from", "-t x,20,Hi", "-t 10,2000,Hi", "-q 1,2,3"}) {
    std::string output;
    EXPECT_EQ(RunCommand(std::string(VELMIRA_BIN) + "/vcpmake '" + path_ + "' " + arguments, &output), 2) << arguments;
    EXPECT_FALSE(fs::exists(path_)) << arguments;
  }
  EXPECT_EQ(RunCommand(std::string(VELMIRA_BIN) + "/vcpmake --help"), 0);
}

}  // namespace
}  // namespace cover
