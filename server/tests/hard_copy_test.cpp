// DevicePrint on the CAS kinds: the line's print mode and port choose the
// hard copy's language and printer.
#include "server/hard_copy.h"

#include "platform/faxnet/pcx.h"
#include "server/device_dispatch.h"
#include "server/line_slot.h"
#include "server/tests/server_fixture.h"

namespace server::test {
namespace {

using HardCopyTest = ServerTree;

TEST_F(HardCopyTest, TheLinesPrintModeAndPortChooseTheOutput) {
  Set("DOS_LPT1", dir_ + "/lpt1.out");
  Set("DOS_LPT2", dir_ + "/lpt2.out");
  Settings().device_kind = kDeviceCas;
  faxnet::Bitmap page(1728, 40);
  page.Fill(0, 0, 1728, 1);
  const faxnet::Bytes dcx = faxnet::EncodeDcx({faxnet::EncodePcx(page)});
  WriteHostFile(dir_ + "/FAX.DCX", std::string(dcx.begin(), dcx.end()));

  CurrentLine().print_mode = "-m17";
  CurrentLine().printer_port = "LPT2";
  DevicePrint("F:\\FAX.DCX");
  EXPECT_NE(ReadHostFile(dir_ + "/lpt2.out").find("16 778 580 778 1632 40 S_IMAGEMASK"), std::string::npos);

  CurrentLine().print_mode = "-m3 -s1 -x1";
  CurrentLine().printer_port = "COM1";  // names no port: the last one stays
  DevicePrint("F:\\FAX.DCX");
  const std::string pcl = ReadHostFile(dir_ + "/lpt2.out");
  EXPECT_NE(pcl.find("\x1b*t150R\x1b*r0A\x1b*b162W"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/lpt1.out"));
  const std::vector<std::string> lines = CurrentScreen().Lines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 25), "Post-Printing=>F:\\FAX.DCX");
  EXPECT_EQ(lines[1].substr(0, 23), "HP-Printing=>F:\\FAX.DCX");

  Settings().device_kind = kDeviceNone;
  DevicePrint("F:\\FAX.DCX");
  EXPECT_EQ(ReadHostFile(dir_ + "/lpt2.out"), pcl);
}

}  // namespace
}  // namespace server::test
