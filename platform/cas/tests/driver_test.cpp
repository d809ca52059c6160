// The CAS driver in process: what the fax server passes and reads back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <memory>

#include "platform/cas/cas_error.h"
#include "platform/cas/casd/casd_host.h"
#include "platform/cas/casd/casd_log.h"
#include "platform/cas/tests/cas_fixture.h"
#include "platform/faxnet/network.h"
#include "platform/faxnet/pcx.h"
#include "platform/faxnet/text_pages.h"

namespace {

using namespace cas_test;
using cas::wire::Reply;
using cas::wire::Request;
namespace hdr = cas::header;
namespace ftr = cas::file_record;
namespace err = cas::error;

constexpr uint8_t kA = 0xCB, kB = 0xCC;

class Driver : public CasTree {
 protected:
  void SetUp() override {
    CasTree::SetUp();
    StartHost();
    PutDocument("C:\\Docs\\BODY.TXT", "Page one of the body\r\n\fPage two\r\n");
  }
  void TearDown() override {
    host_.reset();
    CasTree::TearDown();
  }
  void StartHost() {
    host_.reset();
    std::vector<casd::LineConfig> lines;
    std::string error;
    ASSERT_TRUE(casd::ParseConfig(kTwoLines, lines, &error)) << error;
    for (auto& l : lines) ASSERT_TRUE(casd::ResolveCasDirectory(l, &error)) << error;
    host_ = std::make_unique<casd::Host>();
    ASSERT_TRUE(host_->Start(lines, root_ + "/cas.sock", true, &error)) << error;
  }

  Reply Call(uint8_t mux, uint8_t al, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0,
             const std::string& payload = "", uint16_t buffer = 0) {
    Request r;
    r.ah = mux;
    r.al = al;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.buffer_size = buffer;
    r.payload.assign(payload.begin(), payload.end());
    return host_->Handle(r);
  }
  void Control(const char* what) {
    Request r;
    r.kind = cas::wire::kControl;
    r.payload.assign(what, what + std::strlen(what));
    host_->Handle(r);
  }
  int16_t Submit(const TaskSpec& t, const std::string& name = "26101557.T03") {
    return static_cast<int16_t>(Call(kA, 0x01, 0, 0, 0, WriteTask(t, name)).ax);
  }
  // Handles of a queue, walked by 05h/06h as the server walks it.
  std::vector<uint16_t> Walk(uint8_t mux, uint8_t queue, uint16_t status = 0xFFFF) {
    std::vector<uint16_t> out;
    Reply r = Call(mux, 0x05, 0, status, queue);
    while (r.ax == 0) {
      out.push_back(r.bx);
      r = Call(mux, 0x06, 0, 0, queue);
    }
    return out;
  }
  // The control file of a queue entry, by the path function 07h gives.
  std::vector<uint8_t> Entry(uint8_t mux, uint8_t queue, uint16_t handle) {
    const Reply r = Call(mux, 0x07, handle, 0, queue);
    if (r.ax != 0) return {};
    return ControlFile(std::string(r.payload.begin(), r.payload.end()));
  }
  static int64_t Int(const std::vector<uint8_t>& b, const records::Field& f, size_t base = 0) {
    return records::GetInt(records::ConstBytes(b.data() + base, b.size() - base), f);
  }
  static std::string Text(const std::vector<uint8_t>& b, const records::Field& f, size_t base = 0) {
    return records::GetText(records::ConstBytes(b.data() + base, b.size() - base), f);
  }

  std::unique_ptr<casd::Host> host_;
};

TEST_F(Driver, ATextFaxGoesFromLineToLineAndBothQueuesSayWhat) {
  TaskSpec t;
  t.dial = "5551002#12%C05";
  t.files = {{0, "C:\\Docs\\BODY.TXT"}};
  const int16_t handle = Submit(t);
  ASSERT_GT(handle, 0);
  const std::vector<uint8_t> written = TaskBytes(t);
  Control("STEP");

  // The sender's log: the entry under the task's handle, its results filled in.
  EXPECT_TRUE(Walk(kA, cas::kTaskQueue).empty());
  ASSERT_EQ(Walk(kA, cas::kLogQueue), std::vector<uint16_t>{static_cast<uint16_t>(handle)});
  const std::vector<uint8_t> log = Entry(kA, cas::kLogQueue, handle);
  ASSERT_EQ(log.size(), written.size());
  EXPECT_EQ(log[0], 0);
  EXPECT_EQ(Int(log, hdr::kEventStatus), 0);
  EXPECT_EQ(log[124] + 60 * log[125] + 3600 * log[126], faxnet::ConnectSeconds(2, 9600));
  EXPECT_EQ(Int(log, hdr::kTotalPages), 2);
  EXPECT_EQ(log[131], 2);
  EXPECT_EQ(Int(log, hdr::kErrorCount), 0);
  EXPECT_EQ(Text(log, hdr::kRemoteId), "+1 555 1002");
  EXPECT_TRUE(std::equal(log.begin() + 68, log.begin() + 107, written.begin() + 68)) << "application part";
  EXPECT_TRUE(std::equal(log.begin() + 239, log.begin() + 383, written.begin() + 239));
  EXPECT_EQ(Int(log, ftr::kPageCount, 383), 2);
  EXPECT_EQ(Text(log, ftr::kPath, 383), "C:\\Docs\\BODY.TXT");

  // The receiver: one entry in its receive queue and the same in its log.
  const std::vector<uint16_t> got = Walk(kB, cas::kReceiveQueue);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(Walk(kB, cas::kLogQueue), got);
  const std::vector<uint8_t> rc = Entry(kB, cas::kReceiveQueue, got[0]);
  ASSERT_EQ(rc.size(), cas::kHeaderSize + cas::kFileRecordSize);
  EXPECT_EQ(rc[0], 1);
  EXPECT_EQ(rc[1], 0);
  EXPECT_EQ(Int(rc, hdr::kEventStatus), 0);
  EXPECT_NE(Int(rc, hdr::kEventDate), 0);
  EXPECT_EQ(Int(rc, hdr::kFileCount), 1);
  EXPECT_EQ(Int(rc, hdr::kFirstFileOffset), 383);
  EXPECT_EQ(Text(rc, hdr::kPhoneNumber), "5551002#12%C05");
  EXPECT_EQ(rc[124] + 60 * rc[125] + 3600 * rc[126], faxnet::ConnectSeconds(2, 9600));
  EXPECT_EQ(Int(rc, hdr::kTotalPages), 2);
  EXPECT_EQ(Int(rc, hdr::kErrorCount), 0);
  EXPECT_EQ(Text(rc, hdr::kRemoteId), "+1 555 1001");
  EXPECT_EQ(rc[383], 2);
  const std::string dcx = Text(rc, ftr::kPath, 383);
  EXPECT_EQ(dcx.rfind("C:\\CAS2\\", 0), 0u) << dcx;

  // The pages that arrived are the pages the sender made, as netpbm reads both.
  const std::string work = MakeTempDir("cas-pages");
  ASSERT_EQ(faxnet_test::SplitDcxWithPython(Host(dcx), work), 2);
  const std::string body = "Page one of the body\r\n\fPage two\r\n";
  const auto sent = faxnet::RenderText(body, true);
  for (int i = 0; i < 2; ++i) {
    WriteFile(work + "/sent.pcx", faxnet::EncodePcx(sent[i]));
    faxnet::Bitmap a, b;
    ASSERT_TRUE(faxnet_test::DecodeWithNetpbm(work + "/sent.pcx", a));
    ASSERT_TRUE(faxnet_test::DecodeWithNetpbm(work + "/page" + std::to_string(i + 1) + ".pcx", b));
    EXPECT_TRUE(faxnet_test::SameBits(a, b)) << "page " << i + 1;
  }
  RemoveTree(work);
}

TEST_F(Driver, CallOutcomesAreLoggedAsTheServerReadsThem) {
  faxnet_test::WriteFile(root_ + "/net/faxnet.cfg",
                         std::vector<uint8_t>{});
  std::string cfg = "5553000 busy\n5553001 noanswer\n5551002 fail 1\n";
  WriteFile(root_ + "/net/faxnet.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end()));
  PutDocument("C:\\Docs\\THREE.TXT", "one\ftwo\fthree");
  const struct {
    const char* dial;
    int16_t status;
    int pages;
    const char* remote;
  } cases[] = {
      {"5553000", err::kTooManyDialRetries, 0, ""},
      {"5553001", err::kNoAnswer, 0, ""},
      {"5559999", err::kNoAnswer, 0, ""},  // nobody there
      {"5551002", err::kLineDead, 1, "+1 555 1002"},
  };
  int n = 0;
  for (const auto& c : cases) {
    TaskSpec t;
    t.dial = c.dial;
    t.files = {{0, "C:\\Docs\\THREE.TXT"}};
    const int16_t handle = Submit(t, "TASK" + std::to_string(n++) + ".T00");
    ASSERT_GT(handle, 0) << c.dial;
    Control("STEP");
    const std::vector<uint8_t> log = Entry(kA, cas::kLogQueue, handle);
    ASSERT_FALSE(log.empty()) << c.dial;
    EXPECT_EQ(Int(log, hdr::kEventStatus), c.status) << c.dial;
    EXPECT_EQ(log[131], c.pages) << c.dial;
    EXPECT_EQ(log[124] + 60 * log[125], faxnet::ConnectSeconds(c.pages, 9600)) << c.dial;
    EXPECT_EQ(Text(log, hdr::kRemoteId), c.remote) << c.dial;
    EXPECT_EQ(Int(log, hdr::kTotalPages), 3) << c.dial;
  }
  // The line that dropped after one page left a failed reception of one page.
  const std::vector<uint16_t> got = Walk(kB, cas::kReceiveQueue);
  ASSERT_EQ(got.size(), 1u);
  const std::vector<uint8_t> rc = Entry(kB, cas::kReceiveQueue, got[0]);
  EXPECT_EQ(Int(rc, hdr::kEventStatus), err::kLineDead);
  EXPECT_EQ(Int(rc, hdr::kTotalPages), 1);
  // 11h, queue 3: one success (none here), four failures.
  const Reply sends = Call(kA, 0x11, 0, 0, 3);
  EXPECT_EQ(sends.ax, 0);
  EXPECT_EQ(sends.bx, 4);
}

TEST_F(Driver, RefusedTasksAnswerCasErrors) {
  TaskSpec good;
  good.files = {{0, "C:\\Docs\\BODY.TXT"}};
  TaskSpec no_dial = good;
  no_dial.dial = "";
  TaskSpec codes_only = good;
  codes_only.dial = "#12";
  TaskSpec missing = good;
  missing.files = {{0, "C:\\Docs\\GONE.TXT"}};
  TaskSpec no_drive = good;
  no_drive.files = {{0, "Q:\\Docs\\BODY.TXT"}};
  TaskSpec receive = good;
  receive.event_type = 1;
  TaskSpec file_transfer = good;
  file_transfer.transfer_type = 2;
  TaskSpec nothing = good;
  nothing.files = {};
  TaskSpec bad_type = good;
  bad_type.files = {{7, "C:\\Docs\\BODY.TXT"}};
  const std::vector<uint8_t> whole = TaskBytes(good);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int16_t ax;
  } cases[] = {
      {"empty dial string", TaskBytes(no_dial), err::kBadPhoneNumber},
      {"codes but no number", TaskBytes(codes_only), err::kBadPhoneNumber},
      {"missing body file", TaskBytes(missing), cas::DosFailure(2)},
      {"body on an unmapped drive", TaskBytes(no_drive), cas::DosFailure(15)},
      {"not a send event", TaskBytes(receive), err::kUnknownTaskType},
      {"file transfer mode", TaskBytes(file_transfer), err::kUnknownTaskType},
      {"no file and no cover", TaskBytes(nothing), err::kNoFileToSend},
      {"unknown file type", TaskBytes(bad_type), err::kBadControlFile},
      {"short control file", std::vector<uint8_t>(100, 0), err::kBadControlFile},
      {"records past the end", std::vector<uint8_t>(whole.begin(), whole.end() - 1), err::kBadControlFile},
  };
  for (const auto& c : cases) {
    WriteFile(Host("C:\\CAS1\\BAD.T00"), c.bytes);
    EXPECT_EQ(static_cast<int16_t>(Call(kA, 0x01, 0, 0, 0, "C:\\CAS1\\BAD.T00").ax), c.ax) << c.what;
  }
  EXPECT_EQ(static_cast<int16_t>(Call(kA, 0x01, 0, 0, 0, "C:\\CAS1\\NONE.T00").ax), cas::DosFailure(2));
  EXPECT_TRUE(Walk(kA, cas::kTaskQueue).empty());
  // An error text as the server makes it: -517 is class 2, subcode 5.
  EXPECT_EQ(cas::CasError(2, 5), -517);
}

TEST_F(Driver, StatusAreaFollowsTheSendStepByStep) {
  PutDocument("C:\\Docs\\THREE.TXT", "one\ftwo\fthree");
  TaskSpec t;
  t.files = {{0, "C:\\Docs\\THREE.TXT"}};
  const int16_t handle = Submit(t);
  ASSERT_GT(handle, 0);
  auto status = [&](uint8_t mux) { return Call(mux, 0x10, 0, 0, 0, "", 511); };
  auto line = [&](uint16_t channel) { return static_cast<int16_t>(Call(kA, 0xE3, 0, channel).ax); };
  EXPECT_NE(status(kA).ax, 0) << "idle before the task starts";
  EXPECT_EQ(line(0), 0);

  Control("TICK");  // dialled
  Reply r = status(kA);
  ASSERT_EQ(r.ax, 0);
  EXPECT_EQ(r.bx, handle);
  ASSERT_EQ(r.payload.size(), 511u);
  EXPECT_EQ(r.payload[0], 0);
  EXPECT_EQ(Int(r.payload, hdr::kEventStatus), 2);
  EXPECT_EQ(line(0), 1);

  Control("TICK");  // connected
  r = status(kA);
  EXPECT_EQ(Int(r.payload, hdr::kEventStatus), 3);
  EXPECT_EQ(Int(r.payload, hdr::kTotalPages), 3);
  EXPECT_EQ(Int(r.payload, hdr::kPagesSent), 0);
  EXPECT_EQ(Text(r.payload, hdr::kRemoteId), "+1 555 1002");
  // The receiving line sees the call coming in.
  const Reply in = status(kB);
  ASSERT_EQ(in.ax, 0);
  EXPECT_EQ(in.payload[0], 1);
  EXPECT_EQ(Int(in.payload, hdr::kEventStatus), 4);
  EXPECT_EQ(Text(in.payload, hdr::kRemoteId), "+1 555 1001");
  EXPECT_EQ(line(1), 2);

  Control("TICK");  // page 1
  r = status(kA);
  EXPECT_EQ(Int(r.payload, hdr::kPagesSent), 1);
  const uint32_t sent = records::Le32(r.payload, 386), size = records::Le32(r.payload, 390);
  EXPECT_EQ(size, 13u);  // "one\ftwo\fthree"
  EXPECT_EQ(sent, 13u / 3);
  EXPECT_EQ(Int(r.payload, ftr::kPagesSent, 383), 1);
  EXPECT_EQ(Int(r.payload, ftr::kPageCount, 383), 3);

  Control("TICK");
  Control("TICK");  // page 3: done
  EXPECT_NE(status(kA).ax, 0);
  EXPECT_EQ(line(0), 0);
  EXPECT_EQ(Walk(kA, cas::kLogQueue).size(), 1u);
  EXPECT_EQ(line(9), err::kInvalidParameter);
}

TEST_F(Driver, QueuesAreWalkedCountedAndDeletedAsTheServerDoes) {
  TaskSpec t;
  t.files = {{0, "C:\\Docs\\BODY.TXT"}};
  std::vector<int16_t> handles;
  for (int i = 0; i < 3; ++i) {
    TaskSpec u = t;
    if (i == 1) u.dial = "5559999";  // fails: no answer
    handles.push_back(Submit(u, "T" + std::to_string(i) + ".T00"));
    ASSERT_GT(handles.back(), 0);
  }
  const Reply before = Call(kA, 0x11, 0, 0, cas::kLogQueue);
  Control("STEP");
  EXPECT_EQ(Walk(kA, cas::kLogQueue), (std::vector<uint16_t>{static_cast<uint16_t>(handles[0]),
                                                              static_cast<uint16_t>(handles[1]),
                                                              static_cast<uint16_t>(handles[2])}));
  EXPECT_EQ(Walk(kA, cas::kLogQueue, 0).size(), 2u) << "only the completed events";
  EXPECT_EQ(Walk(kA, cas::kLogQueue, static_cast<uint16_t>(err::kNoAnswer)),
            std::vector<uint16_t>{static_cast<uint16_t>(handles[1])});
  // Newest first.
  Reply r = Call(kA, 0x05, 0, 0xFFFF, 0x0100 | cas::kLogQueue);
  EXPECT_EQ(r.bx, handles[2]);

  Reply count = Call(kA, 0x11, 0, 0, cas::kLogQueue);
  EXPECT_EQ(count.bx, 3);
  EXPECT_NE(count.ax, before.ax) << "the change count moved";
  ASSERT_EQ(Call(kA, 0x08, handles[1], 0, cas::kLogQueue).ax, 0);
  EXPECT_EQ(Call(kA, 0x11, 0, 0, cas::kLogQueue).bx, 2);
  EXPECT_NE(Call(kA, 0x11, 0, 0, cas::kLogQueue).ax, count.ax);
  EXPECT_EQ(Walk(kA, cas::kLogQueue).size(), 2u);
  EXPECT_TRUE(ControlFile("C:\\CAS1\\T1.T00").empty()) << "an event in no queue loses its control file";

  EXPECT_EQ(static_cast<int16_t>(Call(kA, 0x08, handles[1], 0, cas::kLogQueue).ax), err::kBadEventHandle);
  EXPECT_EQ(static_cast<int16_t>(Call(kA, 0x07, handles[0], 0, cas::kTaskQueue).ax), err::kBadEventHandle);
  EXPECT_EQ(static_cast<int16_t>(Call(kA, 0x05, 0, 0xFFFF, 3).ax), err::kInvalidQueue);
  EXPECT_EQ(static_cast<int16_t>(Call(kA, 0x06, 0, 0, cas::kReceiveQueue).ax), err::kFindNextBeforeFirst);
  EXPECT_EQ(static_cast<int16_t>(Call(kA, 0x05, 0, 0xFFFF, cas::kReceiveQueue).ax), err::kNoMoreEvents);
  EXPECT_EQ(static_cast<int16_t>(Call(kA, 0x42).ax), err::kUnknownCommand);
  // Installed state, and nobody on a multiplex number not configured.
  EXPECT_EQ(Call(kA, 0x00).ax & 0xFF, 0xFF);
  EXPECT_FALSE(Call(0xCD, 0x00).served);
}

TEST_F(Driver, ReceivedFilesMoveWithinADriveButNotAcross) {
  TaskSpec t;
  t.dial = "5551002";
  t.files = {{0, "C:\\Docs\\BODY.TXT"}};
  ASSERT_GT(Submit(t), 0);
  Control("STEP");
  const std::vector<uint16_t> got = Walk(kB, cas::kReceiveQueue);
  ASSERT_EQ(got.size(), 1u);
  const uint16_t h = got[0];
  EXPECT_EQ(Call(kB, 0x11, 0, 0, cas::kReceiveQueue).cx, 1) << "one received file";
  const Reply data = Call(kB, 0x07, h, 1, cas::kReceiveQueue);
  ASSERT_EQ(data.ax, 0);
  const std::string original(data.payload.begin(), data.payload.end());

  // Across drives DOS cannot rename: the server falls back to a move within the drive.
  EXPECT_EQ(static_cast<int16_t>(Call(kB, 0x14, h, 1, 0, "F:\\VELMIRA\\FaxIn\\A0001001.DCX").ax),
            cas::DosFailure(17));
  EXPECT_FALSE(ControlFile(original).empty());
  ASSERT_EQ(Call(kB, 0x14, h, 1, 0, "C:\\CAS2\\26101557.T04").ax, 0);
  EXPECT_TRUE(ControlFile(original).empty());
  EXPECT_EQ(faxnet_test::RunTool("identify -format '%m\\n' '" + Host("C:\\CAS2\\26101557.T04") + "'"),
            "DCX\nDCX\n");
  const std::vector<uint8_t> rc = Entry(kB, cas::kReceiveQueue, h);
  EXPECT_EQ(rc[383 + 2], ftr::kMoved);
  EXPECT_EQ(Text(rc, ftr::kPath, 383), "C:\\CAS2\\26101557.T04");
  EXPECT_NE(static_cast<int16_t>(Call(kB, 0x14, h, 1, 0, "C:\\CAS2\\AGAIN.DCX").ax), 0) << "already moved";
  EXPECT_EQ(Call(kB, 0x11, 0, 0, cas::kReceiveQueue).cx, 0);

  // Deleted from the receive queue, the entry stays in the log until it goes there too.
  ASSERT_EQ(Call(kB, 0x08, h, 0, cas::kReceiveQueue).ax, 0);
  EXPECT_TRUE(Walk(kB, cas::kReceiveQueue).empty());
  ASSERT_EQ(Walk(kB, cas::kLogQueue), std::vector<uint16_t>{h});
  ASSERT_EQ(Call(kB, 0x08, h, 0, cas::kLogQueue).ax, 0);
  EXPECT_TRUE(Walk(kB, cas::kLogQueue).empty());
  EXPECT_FALSE(ControlFile("C:\\CAS2\\26101557.T04").empty()) << "the moved fax is the server's now";
}

// Faxes arriving while the receiving line's directory is full: the driver
// takes none of them half, says so once with a count, and takes every one
// once there is space.
TEST_F(Driver, AFullDirectoryTakesNoFaxHalfAndLogsTheFailureOnce) {
  host_.reset();
  const std::string directory = Host("C:\\CAS2\\");
  mkdir(directory.c_str(), 0777);
  if (std::system(("mount -t tmpfs -o size=256k tmpfs '" + directory + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here";
  struct Unmount {
    std::string path;
    ~Unmount() { std::system(("umount -l '" + path + "'").c_str()); }
  } unmount{directory};
  const std::string log = root_ + "/driver.log";
  std::string error;
  ASSERT_TRUE(casd::OpenLog(log, &error)) << error;
  StartHost();
  std::system(("dd if=/dev/zero of='" + directory + "/BALLAST' bs=4k 2>/dev/null").c_str());

  TaskSpec t;
  t.dial = "5551002";
  t.files = {{0, "C:\\Docs\\BODY.TXT"}};
  constexpr int kFaxes = 3;
  for (int n = 0; n < kFaxes; ++n) {
    ASSERT_GT(Submit(t, "2610155" + std::to_string(n) + ".T03"), 0);
    Control("STEP");
  }
  for (int n = 0; n < 20; ++n) Control("STEP");
  EXPECT_TRUE(Walk(kB, cas::kReceiveQueue).empty());
  const auto whole = [&] {
    std::ifstream in(log);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const auto count = [&](const std::string& text) {
    std::ifstream in(log);
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
  };
  EXPECT_EQ(count("cannot take a received fax"), 1) << whole();

  std::remove((directory + "/BALLAST").c_str());
  Control("STEP");
  EXPECT_EQ(Walk(kB, cas::kReceiveQueue).size(), static_cast<size_t>(kFaxes));
  EXPECT_EQ(count("times"), 1) << whole();
  // Received once each: the handles follow on, none was spent on a failure.
  EXPECT_EQ(Walk(kB, cas::kReceiveQueue), (std::vector<uint16_t>{1, 2, 3}));
}

TEST_F(Driver, ExternalDataBlockNamesTheDirectoryAndTheSender) {
  const Reply r = Call(kB, 0x0E, 0, 0, 0, "", 256);
  ASSERT_EQ(r.ax, 0);
  ASSERT_EQ(r.payload.size(), 256u);
  const records::ConstBytes b(r.payload.data(), r.payload.size());
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 2);
  EXPECT_EQ(records::GetText(b, records::Field{"dir", 2, 68, records::kText}), "C:\\CAS2\\");
  EXPECT_EQ(records::GetText(b, records::Field{"sender", 128, 32, records::kText}), "Velmira Two");
  EXPECT_EQ(records::GetText(b, records::Field{"default", 96, 32, records::kText}), "Velmira Two");
}

TEST_F(Driver, QueuesOutliveTheDriverProcess) {
  TaskSpec t;
  t.files = {{0, "C:\\Docs\\BODY.TXT"}};
  const int16_t sent = Submit(t, "A.T00");
  Control("STEP");
  const int16_t waiting = Submit(t, "B.T00");
  StartHost();
  EXPECT_EQ(Walk(kA, cas::kLogQueue), std::vector<uint16_t>{static_cast<uint16_t>(sent)});
  EXPECT_EQ(Walk(kA, cas::kTaskQueue), std::vector<uint16_t>{static_cast<uint16_t>(waiting)});
  EXPECT_EQ(Walk(kB, cas::kReceiveQueue).size(), 1u);
  EXPECT_NE(Submit(t, "C.T00"), sent) << "handles are not given twice";
  Control("STEP");
  EXPECT_EQ(Walk(kA, cas::kLogQueue).size(), 3u);
  EXPECT_EQ(Walk(kB, cas::kReceiveQueue).size(), 3u);
}

TEST_F(Driver, ImagesAndCoversAreSentPageByPage) {
  const std::string work = MakeTempDir("cas-img");
  const std::string pbm = work + "/in.pbm";
  faxnet_test::RunTool("convert -size 1728x300 xc:white -fill black -draw 'rectangle 100,50 900,250' '" + pbm + "'");
  faxnet_test::RunTool("ppmtopcx '" + pbm + "' > '" + Host("C:\\Docs\\PAGE.PCX") + "' 2>/dev/null");
  const std::string small = work + "/small.pbm";
  faxnet_test::RunTool("convert -size 1000x200 xc:white -fill black -draw 'circle 500,100 500,180' '" + small +
                       "' && convert '" + small + "' '" + small + "' '" + Host("C:\\Docs\\TWO.DCX") + "'");
  faxnet_test::RunTool("convert -size 300x80 xc:white -fill black -draw 'rectangle 0,0 299,20' '" + work +
                       "/logo.pbm' && ppmtopcx '" + work + "/logo.pbm' > '" + Host("C:\\Docs\\LOGO.PCX") +
                       "' 2>/dev/null");
  WriteFile(Host("C:\\Docs\\BROKEN.PCX"), std::vector<uint8_t>(300, 0x41));
  TaskSpec t;
  t.cover_text = "TO: Reykjavik Office\r\nFROM: Velmira One\r\n";
  t.logo = "C:\\Docs\\LOGO.PCX";
  t.files = {{1, "C:\\Docs\\PAGE.PCX"}, {2, "C:\\Docs\\TWO.DCX"}};
  const int16_t handle = Submit(t);
  ASSERT_GT(handle, 0);
  Control("STEP");
  const std::vector<uint8_t> log = Entry(kA, cas::kLogQueue, handle);
  EXPECT_EQ(Int(log, hdr::kEventStatus), 0);
  EXPECT_EQ(log[131], 4) << "cover, PCX, two DCX pages";
  const std::vector<uint16_t> got = Walk(kB, cas::kReceiveQueue);
  ASSERT_EQ(got.size(), 1u);
  const std::string dcx = Text(Entry(kB, cas::kReceiveQueue, got[0]), ftr::kPath, 383);
  ASSERT_EQ(faxnet_test::SplitDcxWithPython(Host(dcx), work), 4);

  // The cover: the logo at the top, the text below it.
  faxnet::Bitmap logo, page;
  ASSERT_TRUE(faxnet_test::DecodeWithNetpbm(Host("C:\\Docs\\LOGO.PCX"), logo));
  const auto cover = faxnet::RenderText(t.cover_text, true, &logo);
  WriteFile(work + "/cover.pcx", faxnet::EncodePcx(cover[0]));
  faxnet::Bitmap want;
  ASSERT_TRUE(faxnet_test::DecodeWithNetpbm(work + "/cover.pcx", want));
  ASSERT_TRUE(faxnet_test::DecodeWithNetpbm(work + "/page1.pcx", page));
  EXPECT_TRUE(faxnet_test::SameBits(page, want));
  EXPECT_TRUE(page.Get(30, 20)) << "logo";
  // The PCX page as it was; the DCX pages made 1728 dots wide.
  ASSERT_TRUE(faxnet_test::DecodeWithNetpbm(Host("C:\\Docs\\PAGE.PCX"), want));
  ASSERT_TRUE(faxnet_test::DecodeWithNetpbm(work + "/page2.pcx", page));
  EXPECT_TRUE(faxnet_test::SameBits(page, want));
  ASSERT_TRUE(faxnet_test::DecodeWithNetpbm(work + "/page3.pcx", page));
  EXPECT_EQ(page.width, 1728);
  EXPECT_EQ(page.height, 200);
  EXPECT_TRUE(page.Get(500, 100));
  EXPECT_FALSE(page.Get(1500, 100));

  // A file that is no image fails the event in the log.
  TaskSpec bad;
  bad.files = {{1, "C:\\Docs\\BROKEN.PCX"}};
  const int16_t h2 = Submit(bad, "BAD.T00");
  ASSERT_GT(h2, 0);
  Control("STEP");
  EXPECT_EQ(Int(Entry(kA, cas::kLogQueue, h2), hdr::kEventStatus), err::kBadPcxHeader);
  RemoveTree(work);
}

}  // namespace
