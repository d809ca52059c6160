// A tree with two fax lines (CBh: 5551001 on C:\CAS1\, CCh: 5551002 on
// C:\CAS2\) for the CAS tests, and task control files written as the fax
// server writes them.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/cas/cas_layout.h"
#include "platform/dos/drives.h"
#include "platform/faxnet/tests/tool_helpers.h"

namespace cas_test {

using faxnet_test::MakeTempDir;
using faxnet_test::ReadFile;
using faxnet_test::RemoveTree;
using faxnet_test::WriteFile;

constexpr const char* kTwoLines =
    "; multiplex  directory  number  station  sender  speed\n"
    "CBh C:\\CAS1\\ 5551001 \"+1 555 1001\" \"Velmira One\" 9600\n"
    "0xCC C:\\CAS2\\ 555-1002 \"+1 555 1002\" \"Velmira Two\" 14400\n";

struct TaskSpec {
  std::string dial = "5551002";
  int transfer_type = 0;
  std::vector<std::pair<int, std::string>> files;  // file type, DOS path
  std::string cover_text;
  std::string logo;
  int event_type = 0;
};

class CasTree : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempDir("cas-tree");
    for (const char* d : {"/c", "/c/Docs", "/f", "/f/VELMIRA", "/f/VELMIRA/FaxIn", "/net"})
      mkdir((root_ + d).c_str(), 0777);
    setenv("DOS_DRIVES", ("C=" + root_ + "/c;F=" + root_ + "/f").c_str(), 1);
    dos::ReloadDrives();
    setenv("FAXNET_DIR", (root_ + "/net").c_str(), 1);
    setenv("FAXNET_TIMESCALE", "0", 1);
    setenv("CAS_SOCKET", (root_ + "/cas.sock").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("DOS_DRIVES");
    unsetenv("FAXNET_DIR");
    unsetenv("FAXNET_TIMESCALE");
    unsetenv("CAS_SOCKET");
    dos::ReloadDrives();
    RemoveTree(root_);
  }

  std::string Host(const std::string& dos_path) const { return dos::HostPathOf(dos_path); }

  void PutDocument(const std::string& dos_path, const std::string& text) {
    WriteFile(Host(dos_path), std::vector<uint8_t>(text.begin(), text.end()));
  }

  // A control file as the server's submission writes it: header, cover
  // text block, file records; the application part carries the event key.
  std::vector<uint8_t> TaskBytes(const TaskSpec& t) const {
    namespace hdr = cas::header;
    namespace ftr = cas::file_record;
    std::vector<uint8_t> b(cas::kHeaderSize, 0);
    records::Bytes h(b.data(), b.size());
    records::PutInt(h, hdr::kEventType, t.event_type);
    records::PutInt(h, hdr::kTransferType, t.transfer_type);
    records::PutInt(h, hdr::kFileCount, t.files.size());
    records::PutText(h, hdr::kPhoneNumber, t.dial);
    records::PutLe16(h, 68, 0);
    std::copy_n("26/12/26", 8, b.begin() + 71);
    std::copy_n("10:15:57", 8, b.begin() + 80);
    records::PutText(h, records::Field{"owner", 89, 9, records::kText}, "Anna");
    records::PutText(h, records::Field{"entry_id", 98, 9, records::kText}, "E0000042");
    records::PutText(h, hdr::kDestinationName, "Reykjavik Office");
    records::PutText(h, hdr::kSenderName, "Velmira One");
    records::PutText(h, hdr::kLogoPath, t.logo);
    std::vector<uint8_t> block;
    if (!t.cover_text.empty()) {
      block.assign(t.cover_text.begin(), t.cover_text.end());
      block.push_back(0);
    }
    records::PutInt(h, hdr::kFirstFileOffset, cas::kHeaderSize + block.size());
    b.insert(b.end(), block.begin(), block.end());
    for (const auto& [type, path] : t.files) {
      std::vector<uint8_t> r(cas::kFileRecordSize, 0);
      records::Bytes rec(r.data(), r.size());
      records::PutInt(rec, ftr::kFileType, type);
      records::PutText(rec, ftr::kPath, path);
      records::PutInt(rec, ftr::kPageLength, 255);
      b.insert(b.end(), r.begin(), r.end());
    }
    return b;
  }

  // Writes the control file into the line's CAS directory; answers its DOS path.
  std::string WriteTask(const TaskSpec& t, const std::string& name, const std::string& dir = "C:\\CAS1\\") {
    WriteFile(Host(dir + name), TaskBytes(t));
    return dir + name;
  }

  std::vector<uint8_t> ControlFile(const std::string& dos_path) const { return ReadFile(Host(dos_path)); }

  std::string root_;
};

}  // namespace cas_test
