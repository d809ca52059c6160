#include "dosclient/client_events.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/fields/record_layout.h"
#include "server/records/event_queue.h"
#include "server/records/document_record.h"

namespace dosclient {
namespace {

using namespace records;

// A duplicate key is tried again with the next hundredth: 100 tries walk
// every hundredth of the event's second once.
constexpr int kInsertTries = 100;

std::string EventPath(std::string_view root) { return std::string(root) + "INI\\" + "event.dat"; }
std::string DocsPath(std::string_view root) { return std::string(root) + "Docs\\" + "docs.dat"; }

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The value of a decimal text as the record manager's callers read it:
// leading blanks skipped, a sign, digits up to the first other character.
int ValueOf(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000; ++i) value = value * 10 + (text[i] - '0');
  return negative ? -value : value;
}

std::string Columns(std::string_view row, size_t first, size_t last) {
  if (row.size() < first) return {};
  return std::string(row.substr(first - 1, last - first + 1));
}

uint16_t Call(uint16_t operation, PositionBlock& block, EventBytes& record, KeyBytes& key) {
  return RecordCall(operation, block, record.data(), kEventRecordLength, key, 0);
}

// Walks from the first event; visit answers true to stop. Get first is
// reported with first_label (when not empty); get next is not reported.
template <typename Visit>
void WalkEvents(PositionBlock& block, EventBytes& record, std::string_view first_label, Visit visit) {
  KeyBytes key;
  uint16_t status = Call(kOpGetFirst, block, record, key);
  if (status != kSuccess) {
    if (!first_label.empty()) ShowRecordStatus(first_label, status);
    return;
  }
  while (status == kSuccess) {
    if (visit()) return;
    status = Call(kOpGetNext, block, record, key);
  }
}

}  // namespace

void OtherCentury(KeyBytes& key, size_t year_offset) {
  const int year = key.bytes[year_offset] | key.bytes[year_offset + 1] << 8;
  const int other = year >= 2000 ? year - 100 : year + 100;
  key.bytes[year_offset] = static_cast<uint8_t>(other & 0xFF);
  key.bytes[year_offset + 1] = static_cast<uint8_t>(other >> 8);
}

void StoreClientEvent(const EventForm& form, EventBytes& record, int hundredths) {
  Bytes r(record);
  std::fill(r.begin(), r.end(), 0);
  PutInt(r, kEventQueueOrder, form.queue_order);
  PutDate(r, kEventDate, EventDateOf(form.date));
  if (form.time.size() >= 8)
    PutText(r, kEventSendTime, form.time.substr(0, 8));
  else
    PutText(r, kEventSendTime, (form.time + ":" + dos::TwoDigits(hundredths)).substr(0, 8));
  PutEventFields(form, r);
  PutText(r, kEventSecondNumber, form.second_number);
  PutText(r, kEventReserved423, form.reserved_423);
  PutInt(r, kEventMailJob, 0);
}

void LoadClientEvent(const EventBytes& record, EventForm& form) {
  // The retry count and saved order word (count low, order high) is the
  // server's two bytes: one decoding serves both.
  DecodeEvent(ConstBytes(record), form);
}

bool OpenClientEventFile(PositionBlock& block, std::string_view root) {
  return OpenOrCreate(block, EventPath(root), kEventRecordLength, EventCreateSpec(), "Open EventFile", "EVENT 12",
                      "EVENT 13");
}

bool InsertEvent(std::string_view root, EventForm& form) {
  // The document is counted before its event exists, and the count given
  // back when the event is not stored: a program that ends between the two
  // leaves one use too many (the pages stay), never one too few.
  if (!AddDocumentUse(root, form)) return false;
  PositionBlock block{};
  if (!OpenClientEventFile(block, root)) {
    ReleaseDocument(root, form.document);
    return false;
  }
  EventBytes record{};
  // A refused key is tried again with the next hundredths, also for a form
  // that came with a full time text.
  EventForm working = form;
  int hundredths = dos::Now().hundredths;
  uint16_t status = kDuplicateKey;
  for (int attempt = 0; attempt < kInsertTries && status == kDuplicateKey; ++attempt) {
    StoreClientEvent(working, record, hundredths);
    KeyBytes key;
    status = Call(kOpInsert, block, record, key);
    if (status == kDuplicateKey) {
      const std::string stored = GetText(ConstBytes(record), kEventSendTime);
      if (stored.size() == 8 && stored[6] >= '0' && stored[6] <= '9' && stored[7] >= '0' && stored[7] <= '9')
        hundredths = ((stored[6] - '0') * 10 + (stored[7] - '0') + 1) % 100;
      working.time = stored.substr(0, 5);
    }
  }
  if (status == kSuccess) {
    form.time = GetText(ConstBytes(record), kEventSendTime);
  } else if (status == kDuplicateKey) {
    WarningBox("The event could not be given a key of its own; try again");
  } else {
    ShowRecordStatus("Insert Event", status);
  }
  CloseRecordFile(block, "Close EventFile");
  if (status != kSuccess) ReleaseDocument(root, form.document);
  return status == kSuccess;
}

bool SubmitEvent(std::string_view root, EventForm& form) { return InsertEvent(root, form); }

std::string QueueRow(const EventForm& form) {
  std::string row(256, ' ');
  auto put = [&row](size_t column, std::string_view text) { row.replace(column - 1, text.size(), text); };
  std::string order = std::to_string(form.queue_order);
  if (order.size() == 1) order = "0" + order;
  put(1, order.substr(0, 2));
  put(4, form.date.substr(0, 8));
  put(13, form.time.substr(0, 8));
  put(22, form.owner);
  put(32, form.status);
  put(43, form.fax_number);
  row.resize(43 + form.fax_number.size());
  return row;
}

bool ListEvents(std::string_view root, tui::TStringCollection& rows) {
  PositionBlock block{};
  if (!OpenClientEventFile(block, root)) return false;
  EventBytes record{};
  KeyBytes key;
  uint16_t status = Call(kOpGetFirst, block, record, key);
  if (!ShowRecordStatus("Event getfirst", status) && status == kSuccess) {
    // The rows go into the list together, sorted once.
    std::vector<void*> read;
    while (status == kSuccess) {
      if (tui::LowMemory()) {
        WarningBox("Low Memory ");
        break;
      }
      EventForm form;
      LoadClientEvent(record, form);
      read.push_back(new std::string(QueueRow(form)));
      status = Call(kOpGetNext, block, record, key);
      if (status != kSuccess && status != kEndOfFile) ShowRecordStatus("Event getNext", status);
    }
    rows.InsertAll(std::move(read));
  }
  KeyBytes close_key;
  uint8_t none = 0;
  return !ShowRecordStatus("Close Event file", RecordCall(kOpClose, block, &none, 0, close_key));
}

bool SetBodyOwner(std::string_view root, std::string_view entry_id) {
  PositionBlock block{};
  if (!OpenClientEventFile(block, root)) return false;
  EventBytes record{};
  const std::string wanted(entry_id.substr(0, 8));
  bool given = false;
  WalkEvents(block, record, "EVENT 14", [&] {
    if (GetText(ConstBytes(record), kEventEntryId).compare(0, wanted.size(), wanted) != 0) return false;
    PutInt(Bytes(record), kEventKind, 1);
    KeyBytes key;
    given = !ShowRecordStatus("Update Event File", Call(kOpUpdate, block, record, key));
    return true;
  });
  CloseRecordFile(block, "Close Event file");
  return given;
}

bool ApplyQueueAction(std::string_view root, std::string_view row, uint16_t command, int queue_level,
                      std::string* stored_row) {
  PositionBlock block{};
  if (!OpenClientEventFile(block, root)) return false;
  // Key 0 from the row. The two-digit year of the row is turned back into
  // a full year by the year rule; a record of the other century with the
  // same two digits is looked for next, so the stored year decides.
  EventKey wanted;
  wanted.queue_order = static_cast<int16_t>(ValueOf(Columns(row, 1, 2)));
  wanted.date = Columns(row, 4, 11);
  wanted.time = Columns(row, 13, 20);
  wanted.owner = TrimRight(Columns(row, 22, 31));
  const std::string row_status = TrimRight(Columns(row, 32, 42));
  const std::array<uint8_t, kEventKeyLength> key_bytes = EventKeyBytes(wanted);
  KeyBytes key;
  std::memcpy(key.bytes.data(), key_bytes.data(), key_bytes.size());
  EventBytes record{};
  uint16_t status = Call(kOpGetEqual + kWaitLock, block, record, key);
  if (status == kKeyNotFound) {
    // A record stored with the other century of the same two digits.
    OtherCentury(key, kEventDate.offset + 2);
    status = Call(kOpGetEqual + kWaitLock, block, record, key);
  }
  if (status != kSuccess) {
    ShowRecordStatus("Find Key 16", status);
    CloseRecordFile(block, "Close Event file");
    return false;
  }
  Bytes r(record);
  // Decided on the record as it is now: the server may have claimed or
  // changed it since the list was read.
  const std::string stored_status = GetText(r, kEventStatus);
  const std::string shown_status = TrimRight(stored_status.substr(0, 11));
  if (command == kCmHold || command == kCmPriority || command == kCmRestart || command == kCmDeleteEvent) {
    if (stored_status.rfind(StatusWords[kStatusSending], 0) == 0 || shown_status != row_status) {
      KeyBytes unlock;
      RecordCall(kOpUnlock, block, record.data(), kEventRecordLength, unlock, -1);
      CloseRecordFile(block, "Close Event file");
      WarningBox(stored_status.rfind(StatusWords[kStatusSending], 0) == 0
                     ? "This fax is being sent now"
                     : "This fax has changed since the list was read");
      return false;
    }
  }
  auto set_status = [&r](std::string_view word) {
    std::memcpy(r.data() + kEventStatus.offset, word.data(), word.size());
  };
  // An order change gives the event a new key 0, which another event of
  // the owner with the same date and time may hold already (the server
  // stores its retry moments to the second). The event then moves on by
  // one in the last two digits of its time, as a new event does, so that
  // a held event can always be let go again.
  auto update = [&] {
    KeyBytes update_key;
    uint16_t status = Call(kOpUpdate, block, record, update_key);
    std::string time = GetText(r, kEventSendTime);
    const bool steps = time.size() == 8 && time[6] >= '0' && time[6] <= '9' && time[7] >= '0' && time[7] <= '9';
    const int first = steps ? (time[6] - '0') * 10 + (time[7] - '0') : 0;
    const int wrap = first < 60 ? 60 : 100;  // seconds stay seconds
    for (int step = 1; steps && status == kDuplicateKey && step < wrap; ++step) {
      const int next = (first + step) % wrap;
      time[6] = static_cast<char>('0' + next / 10);
      time[7] = static_cast<char>('0' + next % 10);
      PutText(r, kEventSendTime, time);
      status = Call(kOpUpdate, block, record, update_key);
    }
    return !ShowRecordStatus("Update Event File", status);
  };
  bool done = false;
  std::string released;
  bool body_in_fax_out = false, body_kept = false;
  switch (command) {
    case kCmHold:
      PutInt(r, kEventQueueOrder, GetInt(r, kEventQueueOrder) + 4);
      PutInt(r, kEventState, GetInt(r, kEventState) + 90);
      set_status(kHoldWord);
      done = update();
      break;
    case kCmPriority:
      if (GetInt(r, kEventQueueOrder) >= queue_level) PutInt(r, kEventQueueOrder, GetInt(r, kEventQueueOrder) - 1);
      set_status(kPriorityWord);
      done = update();
      break;
    case kCmRestart:
      PutInt(r, kEventQueueOrder, GetInt(r, kEventQueueOrder) - 4);
      PutInt(r, kEventState, GetInt(r, kEventState) - 90);
      set_status(kWaitingWord);
      done = update();
      break;
    case kCmDeleteEvent: {
      const std::string document = GetText(r, kEventDocument).substr(0, 12);
      // A body not yet converted (PostScript or PCL) lies in FaxOut\; one a
      // server is converting now is that server's to remove.
      body_in_fax_out = GetInt(r, kEventReady) == 0;
      body_kept = stored_status.rfind(StatusWords[kStatusConverting], 0) == 0;
      const bool hands_over =
          !GetText(r, kEventGroupName).empty() && GetInt(r, kEventReady) == 0 && GetInt(r, kEventKind) == 1;
      KeyBytes delete_key;
      done = !ShowRecordStatus("Delete Event", Call(kOpDelete, block, record, delete_key));
      if (done) released = document;
      if (done && hands_over) {
        WalkEvents(block, record, "EVENT 14", [&] {
          if (GetText(ConstBytes(record), kEventDocument) != document) return false;
          PutInt(Bytes(record), kEventKind, 1);
          update();
          return true;
        });
      }
      break;
    }
    default:
      KeyBytes unlock;
      RecordCall(kOpUnlock, block, record.data(), kEventRecordLength, unlock, -1);
      done = true;
      break;
  }
  if (done && stored_row != nullptr && command != kCmDeleteEvent) {
    EventForm stored;
    LoadClientEvent(record, stored);
    *stored_row = QueueRow(stored);
  }
  CloseRecordFile(block, "Close Event file");
  // The document's count goes down once the queue file is closed.
  if (!released.empty()) {
    ReleaseDocument(root, released,
                    body_kept ? BodyPlace::kKept : body_in_fax_out ? BodyPlace::kFaxOut : BodyPlace::kDocs);
  }
  return done;
}

bool OpenDocsFile(PositionBlock& block, std::string_view root) {
  return OpenOrCreate(block, DocsPath(root), kDocumentRecordLength, EncodeCreateSpec(DocumentFileSpec()),
                      "DockTrack 1", "Document tracking 1", "Document tracking 3");
}

bool AddDocumentUse(std::string_view root, const EventForm& form) {
  return AddDocumentUse(root, form.document, form.owner);
}

bool AddDocumentUse(std::string_view root, std::string_view document, std::string_view owner) {
  PositionBlock block{};
  if (!OpenDocsFile(block, root)) return false;
  std::vector<uint8_t> record(kDocumentRecordLength, 0);
  const std::string name(document.substr(0, 12));
  KeyBytes key(name);
  uint16_t status = RecordCall(kOpGetEqual + kWaitLock, block, record.data(), kDocumentRecordLength, key);
  bool counted = false;
  if (status == kSuccess) {
    PutInt(Bytes(record), kDocUseCount, GetInt(ConstBytes(record), kDocUseCount) + 1);
    KeyBytes update_key(name);
    counted = !ShowRecordStatus("DocTrack Update",
                                RecordCall(kOpUpdate, block, record.data(), kDocumentRecordLength, update_key));
  } else if (status == kKeyNotFound) {
    std::fill(record.begin(), record.end(), 0);
    PutText(Bytes(record), kDocName, name);
    PutText(Bytes(record), kDocNameAgain, name);
    PutText(Bytes(record), kDocOwner, owner);
    PutInt(Bytes(record), kDocUseCount, 1);
    KeyBytes insert_key(name);
    counted = !ShowRecordStatus("DocTrack Insert",
                                RecordCall(kOpInsert, block, record.data(), kDocumentRecordLength, insert_key));
  } else {
    ShowRecordStatus("Doc track Get EQ", status);
  }
  CloseRecordFile(block, "DocTrack close 1");
  return counted;
}

bool ReleaseDocument(std::string_view root, std::string_view document, BodyPlace body) {
  PositionBlock block{};
  if (!OpenDocsFile(block, root)) return false;
  std::vector<uint8_t> record(kDocumentRecordLength, 0);
  const std::string name(document.substr(0, 12));
  KeyBytes key(name);
  uint16_t status = RecordCall(kOpGetEqual + kWaitLock, block, record.data(), kDocumentRecordLength, key);
  bool released = false;
  if (status != kSuccess) {
    ShowRecordStatus("Doctrack Delete Equal", status);
  } else {
    const int64_t count = GetInt(ConstBytes(record), kDocUseCount) - 1;
    KeyBytes write_key(name);
    if (count > 0) {
      PutInt(Bytes(record), kDocUseCount, count);
      released = !ShowRecordStatus("Doctrack Delete 2",
                                   RecordCall(kOpUpdate, block, record.data(), kDocumentRecordLength, write_key));
    } else {
      // The record goes first: a page file left behind by a failure is
      // only space, a record without its pages would be a lost document.
      released = !ShowRecordStatus("Doctrack Delete 1",
                                   RecordCall(kOpDelete, block, record.data(), kDocumentRecordLength, write_key));
      const std::string fax_out = std::string(root) + "FaxOut\\" + name;
      if (released && body == BodyPlace::kFaxOut && dos::IsPlainName(name) && dos::Exists(fax_out)) {
        dos::SetAttributes(fax_out, dos::kAttrArchive);
        dos::Delete(fax_out);
      } else if (released && body != BodyPlace::kKept) {
        DeletePageFiles(root, name);
      }
    }
  }
  CloseRecordFile(block, "DocTrack close 1");
  return released;
}

void DeletePageFiles(std::string_view root, std::string_view document) {
  const std::string docs = std::string(root) + "Docs\\";
  if (!dos::IsPlainName(document)) return;
  if (document.find(".p") != std::string_view::npos || document.find(".P") != std::string_view::npos) {
    const std::string path = docs + std::string(document);
    dos::SetAttributes(path, dos::kAttrArchive);
    dos::Delete(path);
    return;
  }
  for (int page = 1;; ++page) {
    const std::string page_name = DocumentName(document, page);
    if (page_name.empty() || !dos::IsPlainName(page_name)) return;
    const std::string path = docs + page_name;
    dos::SetAttributes(path, dos::kAttrArchive);
    if (dos::Delete(path) != 0) return;
  }
}

}  // namespace dosclient
