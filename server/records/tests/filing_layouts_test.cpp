// The layouts of docs.dat, folder files, history.dat and m_receiv.dat:
// field tables without gaps, the records as bytes at their documented
// offsets, and the create descriptions.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "server/records/document_record.h"
#include "server/records/folder_entry.h"
#include "server/records/history_record.h"
#include "server/records/receive_record.h"
#include "server/records/tests/queue_fixture.h"

namespace records::test {
namespace {

TEST(FilingLayouts, FieldsFillEachRecordInOrder) {
  struct Layout {
    const char* name;
    std::span<const Field> fields;
    uint32_t length;
  } layouts[] = {
      {"DocumentRecord", kDocumentRecordFields, 566},
      {"FolderEntryRecord", kFolderEntryFields, 317},
      {"HistoryRecord", kHistoryRecordFields, 215},
      {"ReceiveRecord", kReceiveRecordFields, 136},
  };
  for (const Layout& layout : layouts) {
    std::string problem;
    EXPECT_TRUE(CheckLayout(layout.fields, layout.length, &problem)) << layout.name << ": " << problem;
    uint32_t next = 0;
    for (const Field& field : layout.fields) {
      EXPECT_EQ(field.offset, next) << layout.name << "." << field.name;
      next = field.offset + field.width;
    }
    EXPECT_EQ(next, layout.length) << layout.name;
  }
}

const dos::DateTime kMoment{2001, 9, 8, 7, 6, 5, 43};

server::DeviceResult FullResult() {
  server::DeviceResult r;
  r.time = "01:02:03";
  r.status = "Complete";
  r.company = "A company name of thirty chars";
  r.subject = "Subject";
  r.recipient = "Bert Sund";
  r.fax_number = "0049301234";
  r.pages = 12;
  r.remote_id = "+49 30 1234";
  r.duration = 3700;
  r.hard_copy = 1;
  r.cover_used = 2;
  r.result_code = -1;
  r.reserved = 99;
  r.attachment_count = 1;
  r.attachments = {"ATT1.TXT", "", "", "", "ATT5.PCX"};
  r.kind = 1;
  r.api_job = 1;
  r.document = "S0001001.TIF";
  r.cover_page = "COVER.CVR";
  r.owner = "Twentycharacteruser!";
  r.entry_id = "0000002A";
  return r;
}

TEST(FilingLayouts, FolderEntryBytes) {
  const std::vector<uint8_t> r = EncodeFolderEntry(FullResult(), kMoment);
  ASSERT_EQ(r.size(), 317u);
  EXPECT_EQ(r[0], 8);
  EXPECT_EQ(r[1], 9);
  EXPECT_EQ(Le16At(r, 2), 2001);
  EXPECT_EQ(BytesAt(r, 4, 9), std::string("07:06:05\0", 9));
  // The company keeps its first 20 characters.
  EXPECT_EQ(BytesAt(r, 13, 21), std::string("A company name of th\0", 21));
  EXPECT_EQ(BytesAt(r, 34, 8), std::string("Subject\0", 8));
  EXPECT_EQ(BytesAt(r, 65, 10), std::string("Bert Sund\0", 10));
  EXPECT_EQ(BytesAt(r, 98, 11), std::string("0049301234\0", 11));
  EXPECT_EQ(Le16At(r, 146), 12);
  EXPECT_EQ(BytesAt(r, 148, 12), std::string("+49 30 1234\0", 12));
  EXPECT_EQ(Le16At(r, 179), 3700);
  EXPECT_EQ(Le16At(r, 181), 1);
  EXPECT_EQ(Le16At(r, 183), 2);
  EXPECT_EQ(Le16At(r, 185), -1);
  EXPECT_EQ(Le16At(r, 187), 0);
  EXPECT_EQ(Le16At(r, 189), 1);
  EXPECT_EQ(BytesAt(r, 191, 9), std::string("ATT1.TXT\0", 9));
  EXPECT_EQ(BytesAt(r, 243, 9), std::string("ATT5.PCX\0", 9));
  EXPECT_EQ(Le16At(r, 256), 1);
  EXPECT_EQ(Le16At(r, 258), 1);
  EXPECT_EQ(BytesAt(r, 260, 13), std::string("S0001001.TIF\0", 13));
  EXPECT_EQ(BytesAt(r, 273, 10), std::string("COVER.CVR\0", 10));
  // An owner of 20 characters fills its field without a terminator.
  EXPECT_EQ(BytesAt(r, 286, 20), "Twentycharacteruser!");
  EXPECT_EQ(BytesAt(r, 306, 9), std::string("0000002A\0", 9));
  EXPECT_EQ(Le16At(r, 315), 0);
}

TEST(FilingLayouts, HistoryBytes) {
  EventForm event;
  event.owner = "Anna";
  event.recipient = "Bert Sund";
  event.sender_name = "Anna Berg";
  event.company = "Sund AB";
  event.document = "S0001001.TIF";
  const std::vector<uint8_t> r = EncodeHistory(FullResult(), event, kMoment);
  ASSERT_EQ(r.size(), 215u);
  EXPECT_EQ(BytesAt(r, 0, 4), std::string("\x08\x09\xD1\x07", 4));
  EXPECT_EQ(BytesAt(r, 4, 9), std::string("07:06:05\0", 9));
  EXPECT_EQ(BytesAt(r, 13, 9), std::string("Complete\0", 9));
  EXPECT_EQ(BytesAt(r, 34, 11), std::string("0049301234\0", 11));
  EXPECT_EQ(Le16At(r, 82), 3700);
  EXPECT_EQ(BytesAt(r, 84, 5), std::string("Anna\0", 5));
  EXPECT_EQ(BytesAt(r, 105, 10), std::string("Bert Sund\0", 10));
  EXPECT_EQ(BytesAt(r, 138, 10), std::string("Anna Berg\0", 10));
  EXPECT_EQ(BytesAt(r, 171, 8), std::string("Sund AB\0", 8));
  EXPECT_EQ(Le16At(r, 204), 12);
  // The document's first eight characters, not terminated.
  EXPECT_EQ(BytesAt(r, 206, 9), std::string("S0001001\0", 9));
}

TEST(FilingLayouts, ReceiveBytes) {
  server::ReceivedFax fax;
  fax.connect_seconds = 40;
  fax.connect_minutes = 1;
  fax.connect_hours = 1;
  fax.pages = 70000;
  fax.error_count = 3;
  fax.remote_id = "+49 30 1234";
  fax.file_type = 2;
  fax.path = "F:\\FaxIn\\A0042001.DCX";
  fax.board_status = 8;
  fax.transfer_type = 1;
  const std::vector<uint8_t> r = EncodeReceive(fax, kMoment);
  ASSERT_EQ(r.size(), 136u);
  EXPECT_EQ(BytesAt(r, 0, 4), std::string("\x08\x09\xD1\x07", 4));
  EXPECT_EQ(BytesAt(r, 4, 9), std::string("07:06:05\0", 9));
  EXPECT_EQ(Le16At(r, 13), 0);
  EXPECT_EQ(Le16At(r, 15), 40);
  EXPECT_EQ(Le16At(r, 17), 1);
  EXPECT_EQ(Le16At(r, 19), 1);
  EXPECT_EQ(BytesAt(r, 21, 4), std::string("\x70\x11\x01\x00", 4));
  EXPECT_EQ(Le16At(r, 25), 3);
  EXPECT_EQ(BytesAt(r, 27, 12), std::string("+49 30 1234\0", 12));
  EXPECT_EQ(Le16At(r, 49), 2);
  EXPECT_EQ(BytesAt(r, 51, 22), std::string("F:\\FaxIn\\A0042001.DCX\0", 22));
  EXPECT_EQ(Le16At(r, 132), 8);
  EXPECT_EQ(Le16At(r, 134), 1);
}

// The descriptions as the file description bytes carry them.
TEST(FilingLayouts, CreateSpecs) {
  struct Segment {
    uint16_t position, length, flags;
    uint8_t type;
  };
  struct Spec {
    const char* name;
    FileSpec file_spec;
    uint16_t record_length, keys;
    std::vector<Segment> segments;
  } descriptions[] = {
      {"docs.dat", DocumentFileSpec(), 566, 1, {{1, 13, 0x100, 11}}},
      {"history.dat", HistoryFileSpec(), 215, 1, {{1, 4, 0x112, 3}, {5, 9, 0x102, 11}}},
      {"m_receiv.dat", ReceiveFileSpec(), 136, 1, {{1, 4, 0x112, 3}, {5, 9, 0x102, 11}}},
      {"folder", FolderFileSpec(), 317, 2, {{1, 4, 0x110, 3}, {5, 9, 0x100, 11}, {307, 9, 0x103, 11}}},
  };
  for (const Spec& s : descriptions) {
    const std::vector<uint8_t> bytes = EncodeCreateSpec(s.file_spec);
    ASSERT_EQ(bytes.size(), 16 + 16 * s.segments.size()) << s.name;
    EXPECT_EQ(Le16At(bytes, 0), s.record_length) << s.name;
    EXPECT_EQ(Le16At(bytes, 2), 2048) << s.name;
    EXPECT_EQ(Le16At(bytes, 4), s.keys) << s.name;
    for (size_t i = 0; i < s.segments.size(); ++i) {
      const size_t o = 16 + 16 * i;
      EXPECT_EQ(Le16At(bytes, o), s.segments[i].position) << s.name << " segment " << i;
      EXPECT_EQ(Le16At(bytes, o + 2), s.segments[i].length) << s.name << " segment " << i;
      EXPECT_EQ(Le16At(bytes, o + 4), s.segments[i].flags) << s.name << " segment " << i;
      EXPECT_EQ(bytes[o + 10], s.segments[i].type) << s.name << " segment " << i;
    }
    FileSpec decoded;
    EXPECT_EQ(DecodeCreateSpec(bytes, decoded), kSuccess) << s.name;
  }
}

}  // namespace
}  // namespace records::test
