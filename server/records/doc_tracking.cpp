#include "server/records/doc_tracking.h"

#include <array>
#include <string>

#include "platform/dos/dos_file.h"
#include "server/console.h"
#include "server/records/document_record.h"
#include "server/records/filing.h"
#include "server/records/record_manager.h"
#include "server/server_log.h"
#include "server/server_settings.h"

namespace records {
namespace {

constexpr size_t kDocumentNameLength = 12;

struct DocumentFile {
  PositionBlock block{};
  std::array<uint8_t, kDocumentRecordLength> buffer{};
  std::array<uint8_t, 256> key{};
};

DocumentFile& File() {
  static DocumentFile file;
  return file;
}

// An operation on docs.dat's block; a get answers into the record buffer
// only when it succeeds.
uint16_t Call(uint16_t operation) {
  DocumentFile& file = File();
  std::array<uint8_t, kDocumentRecordLength> data = file.buffer;
  uint16_t length = kDocumentRecordLength;
  const uint16_t status = RecordManagerCall(operation, file.block, data.data(), length, file.key.data(), 0,
                                            static_cast<uint16_t>(file.key.size()));
  if (status == kSuccess && length == kDocumentRecordLength) file.buffer = data;
  return status;
}

// Get equal with wait lock on the name.
uint16_t FindDocument(std::string_view name) {
  DocumentFile& file = File();
  file.key.fill(0);
  Bytes key(file.key);
  PutText(key, kDocName, name.substr(0, kDocumentNameLength));
  return Call(kOpGetEqual + kWaitLock);
}

void CloseDocumentFile() {
  server::LogRecordStatus("DocTrack close 1", Call(kOpClose));
  File().block = PositionBlock{};
}


}  // namespace

bool OpenDocumentFile() {
  return OpenWithCreation(File().block, server::Settings().root + "Docs\\" + "docs.dat", DocumentFileSpec(),
                          {"DockTrack 1", "Document tracking 1", "Document tracking 3"});
}

bool DocTrackInsert(const EventForm& event) {
  if (!OpenDocumentFile()) return false;
  bool counted = false;
  DocumentFile& file = File();
  Bytes r(file.buffer);
  // Two programs may count a new document at once: the one whose insert
  // meets the other's record counts on that record instead.
  for (int attempt = 0; attempt < 2; ++attempt) {
    uint16_t status = FindDocument(event.document);
    if (status == kSuccess) {
      PutInt(r, kDocUseCount, GetInt(r, kDocUseCount) + 1);
      counted = !server::LogRecordStatus("DocTrack Insert", Call(kOpUpdate));
      break;
    }
    if (status != kKeyNotFound) {
      server::LogRecordStatus("DocTrack Insert", status);
      break;
    }
    file.buffer.fill(0);
    PutText(r, kDocName, event.document);
    PutText(r, kDocNameAgain, event.document);
    PutText(r, kDocOwner, event.owner);
    PutInt(r, kDocUseCount, 1);
    PutInt(r, kDocOutcome, kOutcomeCounted);
    status = Call(kOpInsert);
    if (status == kDuplicateKey && attempt == 0) continue;
    counted = !server::LogRecordStatus("DocTrack Insert", status);
    break;
  }
  CloseDocumentFile();
  return counted;
}

bool DocTrackSetUses(std::string_view name, int64_t uses) {
  if (!OpenDocumentFile()) return false;
  uint16_t status = FindDocument(name.substr(0, kDocumentNameLength));
  if (status == kSuccess) {
    PutInt(File().buffer, kDocUseCount, uses);
    status = Call(kOpUpdate);
  }
  const bool written = !server::LogRecordStatus("DocTrack Insert", status);
  CloseDocumentFile();
  return written;
}

void DocTrackUpdate(const EventForm& event, int16_t outcome) {
  if (event.mail_job == 1) return;
  if (!OpenDocumentFile()) return;
  const std::string& name = event.cover_used == 2 ? event.cover_page : event.document;
  uint16_t status = FindDocument(name);
  if (status == kSuccess) {
    PutInt(File().buffer, kDocOutcome, outcome);
    status = Call(kOpUpdate);
    if (status == kSuccess && server::Settings().debug)
      server::PrintLine("Update OK To:> Document tracking database");
  }
  server::LogRecordStatus("DocTrack Update", status);
  CloseDocumentFile();
}

bool DocTrackOutcome(std::string_view name, int16_t& outcome) {
  if (!OpenDocumentFile()) return false;
  DocumentFile& file = File();
  file.key.fill(0);
  Bytes key(file.key);
  PutText(key, kDocName, name.substr(0, kDocumentNameLength));
  const bool found = Call(kOpGetEqual) == kSuccess;
  if (found) outcome = static_cast<int16_t>(GetInt(ConstBytes(file.buffer), kDocOutcome));
  CloseDocumentFile();
  return found;
}

bool DocTrackDeleteEqual(std::string_view name) {
  name = name.substr(0, kDocumentNameLength);
  if (!OpenDocumentFile()) return false;
  bool counted = false;
  uint16_t status = FindDocument(name);
  if (status == kSuccess) {
    Bytes r(File().buffer);
    const int64_t uses = GetInt(r, kDocUseCount) - 1;
    PutInt(r, kDocUseCount, uses);
    if (uses <= 0) {
      DeletePageFiles(name);
      status = Call(kOpDelete);
      server::LogRecordStatus("Doctrack Delete 1", status);
    } else {
      status = Call(kOpUpdate);
      server::LogRecordStatus("Doctrack Delete 2", status);
    }
    counted = status == kSuccess;
  } else {
    server::LogRecordStatus("Doctrack Delete Equal", status);
  }
  CloseDocumentFile();
  return counted;
}

void DeletePageFiles(std::string_view name) {
  const std::string docs = server::Settings().root + "Docs\\";
  for (int page = 1;; ++page) {
    const std::string page_name = DocumentName(name, page);
    if (page_name.empty()) return;
    const std::string path = docs + page_name;
    // Page files are read-only while a device may read them.
    dos::SetAttributes(path, dos::kAttrArchive);
    if (dos::Delete(path) != 0) return;
  }
}

}  // namespace records
