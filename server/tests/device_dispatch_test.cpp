// The device dispatch on the CAS kinds: the start-up check of the drivers,
// which lines may take an event, the page count of an event, and what a
// try that will be retried leaves behind.
#include "server/device_dispatch.h"

#include "server/cas_submit.h"
#include "server/console.h"
#include "server/tests/device_fixture.h"

namespace server::test {
namespace {

class DeviceDispatch : public CasLines {
 public:
  void SetUp() override {
    CasLines::SetUp();
    LoadServer();
    root_ = Settings().root;
  }
  std::string Docs(const std::string& name) const { return HostOf(root_ + "Docs\\" + name); }
  std::string root_;
};

constexpr const char kNoDriver[] = "!!!!!!No CAS driver Installed, please correct";

TEST_F(DeviceDispatch, TheDriversAnswerAtStartUp) {
  ClearScreen();
  CasInstalled();
  EXPECT_FALSE(DevicePresent());
  // No driver process at all: where it was looked for, and the setting.
  EXPECT_EQ(ScreenRows(), (std::vector<std::string>{kNoDriver, kNoDriver,
                                                    "No CAS driver process answers on the socket that CAS_SOCKET names:",
                                                    "  " + cas::DriverSocketPath()}));

  // Only line 2's driver is there: the server can work, line 1 cannot.
  StartCasd("204 F:\\CAS2\\ 5551002 \"+1 555 1002\" \"Velmira Two\" 14400\n");
  ClearScreen();
  EXPECT_TRUE(DevicePresent());
  EXPECT_EQ(ScreenRows(), std::vector<std::string>{kNoDriver});
  EXPECT_EQ(Line(1).cas_directory, "");
  EXPECT_EQ(Line(2).cas_directory, "F:\\CAS2\\");
  EXPECT_EQ(CasSenderName(), "Velmira Two");
  for (int line : {1, 2}) SetLineContext(line);
  SetLineContext(1);
  EXPECT_FALSE(DeviceLineReady(1));
  SetLineContext(2);
  EXPECT_TRUE(DeviceLineReady(2));

  // Line 1's driver comes later: the line may take events, with its
  // directory asked for then.
  StopCasd();
  StartCasd();
  SetLineContext(1);
  EXPECT_TRUE(DeviceLineReady(1));
  EXPECT_EQ(Line(1).cas_directory, "F:\\CAS1\\");
  EXPECT_EQ(CurrentLine().cas_directory, "F:\\CAS1\\");

  // The Gamma Fax board is absent while GFAX does not name its directory.
  unsetenv("GFAX");
  Settings().device_kind = kDeviceGammaFax;
  EXPECT_FALSE(DevicePresent());
  for (int16_t kind : {kDeviceNone}) {
    Settings().device_kind = kind;
    EXPECT_FALSE(DevicePresent());
    EXPECT_FALSE(DeviceLineReady(1));
    records::EventForm form;
    int16_t handle = 5;
    EXPECT_FALSE(DeviceSubmit(form, 1, handle));
    EXPECT_EQ(handle, 0);
  }
}

TEST_F(DeviceDispatch, PageCountsOfTheBodyAndAttachments) {
  Settings().device_kind = kDeviceCas;
  ASSERT_EQ(system(("convert -size 1728x40 xc:white xc:black xc:white -monochrome DCX:'" + Docs("S0001001.001") + "'")
                       .c_str()),
            0);
  ASSERT_EQ(system(("convert -size 1728x40 xc:black -monochrome PCX:'" + Docs("S0002001.001") + "'").c_str()), 0);
  std::string seventy, page_and_feed;
  for (int k = 0; k < 70; ++k) seventy += "line\r\n";
  for (int k = 0; k < 66; ++k) page_and_feed += "line\r\n";
  page_and_feed += "\f";
  WriteHostFile(Docs("I0001001.001"), seventy);
  WriteHostFile(Docs("I0002001.001"), page_and_feed);
  WriteHostFile(Docs("I0003001.001"), std::string(81, 'x') + "\f\fend\x1Amore\f\f");
  WriteHostFile(Docs("I0004001.001"), "");
  const struct {
    std::string document;
    int16_t attachments;
    int16_t pages;
  } cases[] = {
      {"S0001001.001", 2, 5},  // a DCX file of three pages
      {"S0002001.001", 0, 1},  // a PCX file
      {"I0001001.001", 0, 2},  // 70 lines of text
      {"I0002001.001", 1, 2},  // a full page and a form feed: one page
      {"I0003001.001", 0, 3},  // a wrapped line, two form feeds, then the end of the text
      {"I0004001.001", 0, 1},  // an empty text is one blank page
      {"C0001001.001", 3, 0},  // no body: nothing counts
      {"I0009001.001", 2, 2},  // a missing body
      {"..\\INI\\USERS.DAT", 0, 0},
  };
  for (const auto& c : cases) {
    records::EventForm form;
    form.document = c.document;
    form.attachment_count = c.attachments;
    EXPECT_EQ(DevicePageCount(form), c.pages) << c.document;
  }
  EXPECT_EQ(DcxPageCount(root_ + "Docs\\S0001001.001"), 3);
}

TEST_F(DeviceDispatch, ARetriedTryKeepsTheBodyAndTheStoredCover) {
  records::EventForm form;
  form.document = "I0001001.001";
  form.cover_page = "#0012001.001";
  const std::vector<std::string> files = {"Docs/I0001001.001", "Docs/I0001002.001", "Docs/#0012001.001",
                                          "Docs/#0013001.001", "Docs/#0013002.001", "LOCAL/S0001001.DCX",
                                          "LOCAL/S0001002.DCX"};
  std::filesystem::create_directory(tree_ + "/LOCAL");
  for (const std::string& f : files) {
    WriteHostFile(tree_ + "/" + f, "x");
    dos::SetAttributes(root_ + f, dos::kAttrReadOnly);
  }
  WriteHostFile(tree_ + "/26101557.T00", root_ + "Docs\\I0001001.001\r\n" + root_ + "docs\\#0012001.001\r\n" +
                                             root_ + "Docs\\#0013001.001\r\n" + root_ + "LOCAL\\S0001001.DCX\r\n");
  RemoveTryFiles("26101557.T00", form);
  for (const std::string& f : files) {
    const bool kept = f.find("I000") != std::string::npos || f.find("#0012") != std::string::npos;
    EXPECT_EQ(std::filesystem::exists(tree_ + "/" + f), kept) << f;
  }
  EXPECT_FALSE(std::filesystem::exists(tree_ + "/26101557.T00"));
}

}  // namespace
}  // namespace server::test
