// kx /COVER with the editor as a program of its own: the request block, the
// VMCP messages and the image file cross between the two processes through
// the desk.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ole/tests/olefile_reading.h"

namespace {

namespace fs = std::filesystem;

int RunCommand(const std::string& command, std::string* output) {
  return ole_test::ShellCommand(command + " 2>&1", output);
}

class CoverPartnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kxcover_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string bin = VELMIRA_BIN;
    env_ = "WIN16_DESK='" + (dir_ / "desk.sock").string() + "' WIN16_DESK_PROGRAM='" + bin + "/win16desk'" +
           " WIN16_WINDIR='" + dir_.string() + "' WIN16_LIBPATH='" + bin + "/../lib' DOS_PATH='" + bin + "'" +
           " WIN16_LOG='" + (dir_ / "win16.log").string() + "' ";
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Request(const std::string& cover, const std::string& image) {
    std::string path = (dir_ / "REQUEST.TXT").string();
    std::ofstream(path) << "cover_page_path = " << cover << "\nimage_file_path = " << image
                        << "\nname = Jane Smith\nfax_number = 5551234\npages = 3\n";
    return path;
  }
  fs::path dir_;
  std::string env_;
};

TEST_F(CoverPartnerTest, TheEditorFillsACoverPageForThePartner) {
  const std::string bin = VELMIRA_BIN, cover = (dir_ / "COVER.VCP").string(), image = (dir_ / "PAGE.TIF").string();
  std::string output;
  ASSERT_EQ(RunCommand(bin + "/vcpmake '" + cover + "' -t 100,50,Cover -f 100,150,@To -f 100,250,@Pages", &output), 0)
      << output;
  ASSERT_EQ(RunCommand(env_ + bin + "/kx /COVER '" + Request(cover, image) + "'", &output), 0) << output;
  EXPECT_EQ(output, "VMCP request filled\nVMCP 1\nVMCP 1\nVMCP 1\nVMCP 2\n");
  ASSERT_EQ(RunCommand("tiffinfo -D '" + image + "'", &output), 0) << output;
  EXPECT_NE(output.find("Image Width: 1728 Image Length: 2200"), std::string::npos) << output;
}

TEST_F(CoverPartnerTest, AMissingCoverPageGivesNoFile) {
  const std::string bin = VELMIRA_BIN, image = (dir_ / "PAGE.TIF").string();
  std::string output;
  EXPECT_EQ(RunCommand(env_ + bin + "/kx /COVER '" + Request((dir_ / "NONE.VCP").string(), image) + "'", &output), 1);
  EXPECT_EQ(output, "VMCP request filled\nVMCP 1\nVMCP 2\n");
  EXPECT_FALSE(fs::exists(image));
}

}  // namespace
