#include "server/records/event_queue.h"

#include <chrono>
#include <memory>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "server/charset.h"
#include "server/console.h"
#include "server/records/filing.h"
#include "server/server_log.h"
#include "server/server_settings.h"

namespace records {
namespace {

// A duplicate key is stored again with the next hundredth, so 100 tries
// walk every hundredth of the event's minute once.
constexpr int kDuplicateTries = 100;
// Full minutes an append moves past before it gives up.
constexpr int kFullMinutes = 60;

// A moment stored by the server (insert mode 0, retry) that meets a
// duplicate moves on by a second, at most this many times (an hour).
constexpr int kMomentTries = 3600;

// Calls that failed for the file itself (not a missing record, a duplicate
// or a lock) with no write getting through between them, before the file is
// closed and opened again: an open that went bad (a file made read-only and
// writable again) is dropped. While the failures go on, it is opened again
// at most every kReopenPause, and said once.
constexpr int kFailuresBeforeReopen = 3;
constexpr std::chrono::seconds kReopenPause{10};

struct EventFile {
  PositionBlock block{};
  std::array<uint8_t, kEventRecordLength> buffer{};
  std::array<uint8_t, 256> key{};
  bool open = false;
  int failures = 0;
  bool failing = false;  // opened again for failures, and no write got through since
  std::chrono::steady_clock::time_point checked{};   // when the path was last looked at
  std::chrono::steady_clock::time_point reopened{};  // the last open again for failures
};

bool FileTrouble(uint16_t status) {
  switch (status) {
    case kSuccess: case kKeyNotFound: case kDuplicateKey: case kEndOfFile: case kDeadlock: case kConflict:
    case kRecordInUse: case kFileInUse:
      return false;
    default:
      return true;
  }
}

EventFile& File() {
  static EventFile file;
  return file;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The refused time text with its last two characters, the hundredths,
// moved on by one (99 wraps to 00); a text that does not end in two digits
// gets the current hundredths there.
std::string FreshTime(std::string refused) {
  const size_t n = refused.size();
  if (n >= 2 && IsDigit(refused[n - 2]) && IsDigit(refused[n - 1])) {
    const int next = ((refused[n - 2] - '0') * 10 + (refused[n - 1] - '0') + 1) % 100;
    refused.replace(n - 2, 2, dos::TwoDigits(next));
    return refused;
  }
  const std::string cc = dos::TwoDigits(dos::Now().hundredths);
  if (n < 2) return (refused + cc).substr(0, 8);
  refused.replace(n - 2, 2, cc);
  return refused;
}

// The refused record's moment moved to the next minute, with the
// hundredths at 99 so that the next fresh time is that minute's first
// hundredth. The date follows at midnight.
void NextMinute() {
  Bytes r(File().buffer);
  const std::string time = GetText(r, kEventSendTime);
  const Date date = GetDate(r, kEventDate);
  dos::DateTime moment;
  moment.day = date.day;
  moment.month = date.month;
  moment.year = date.year;
  const auto part = [&](size_t at) {
    return at + 2 <= time.size() && IsDigit(time[at]) && IsDigit(time[at + 1]) ? (time[at] - '0') * 10 + (time[at + 1] - '0')
                                                                              : 0;
  };
  moment.hour = part(0);
  moment.minute = part(3);
  moment = dos::AddSeconds(moment, 60);
  PutDate(r, kEventDate, {moment.day, moment.month, moment.year});
  PutText(r, kEventSendTime, dos::TwoDigits(moment.hour) + ":" + dos::TwoDigits(moment.minute) + ":99");
}

}  // namespace

bool OpenEventFile() {
  EventFile& file = File();
  if (file.open) {
    // At most once a second: is the open file still the one at the path
    // (a copy put in its place, a file deleted and made anew), and did the
    // open go bad? Either way the file is opened again.
    const auto now = std::chrono::steady_clock::now();
    std::string why;
    bool said = false;
    if (file.failures >= kFailuresBeforeReopen && now - file.reopened >= kReopenPause) {
      why = "after repeated failures";
      said = file.failing;
      file.failing = true;
      file.reopened = now;
    } else if (now - file.checked >= std::chrono::seconds(1)) {
      file.checked = now;
      bool same = true;
      if (FileStillAtPath(file.block, same) == kSuccess && !same) why = "replaced at its path";
    }
    if (why.empty()) return true;
    uint16_t length = 0;
    RecordManagerCall(kOpClose, file.block, file.buffer.data(), length, file.key.data(), 0);
    file.block = PositionBlock{};
    file.open = false;
    file.failures = 0;
    const bool reopened = OpenEventFile();
    if (reopened && !said) server::ShowAndLog("event.dat reopened (" + why + ")");
    return reopened;
  }
  file.open = OpenWithCreation(file.block, OwnRoot() + "INI\\" + "event.dat", EventFileSpec(),
                               {"Open EventFile", "Create EventFile", "Create Open EventFile"});
  return file.open;
}

bool CloseEventFile(bool reopen) {
  EventFile& file = File();
  if (file.open) {
    const uint16_t status = EventFileCall(kOpClose);
    if (server::LogRecordStatus("Close EventFile", status)) return false;
    file.open = false;
    file.block = PositionBlock{};
  }
  return reopen ? OpenEventFile() : true;
}

void PutEventFields(const EventForm& form, Bytes r) {
  PutText(r, kEventOwner, form.owner);
  PutInt(r, kEventKind, form.kind);
  PutInt(r, kEventUserNumber, form.user_number);
  PutText(r, kEventFaxNumber, form.fax_number);
  PutText(r, kEventSubject, form.subject);
  PutInt(r, kEventTransferType, form.transfer_type);
  PutInt(r, kEventCoverUsed, form.cover_used);
  PutInt(r, kEventTextBody, form.text_body);
  PutText(r, kEventDocument, form.document);
  PutText(r, kEventGroupName, form.group_name);
  PutInt(r, kEventAttachmentCount, form.attachment_count);
  for (int i = 0; i < kEventAttachments; ++i) PutText(r, kEventAttachment[i], form.attachments[i]);
  PutInt(r, kEventHardCopy, form.hard_copy);
  PutText(r, kEventStatus, form.status);
  PutText(r, kEventRecipient, form.recipient);
  PutText(r, kEventSenderName, form.sender_name);
  PutText(r, kEventFolderName, form.folder_name);
  PutText(r, kEventFolderId, form.folder_id);
  PutInt(r, kEventReserved402, form.reserved_402);
  PutText(r, kEventCoverPage, form.cover_page);
  PutInt(r, kEventRetryCount, form.retry_count);
  PutInt(r, kEventSavedOrder, form.saved_order);
  PutInt(r, kEventSlaveNumber, form.slave_number);
  PutInt(r, kEventApiJob, form.api_job);
  PutText(r, kEventEntryId, form.entry_id);
  PutInt(r, kEventState, form.state);
  PutInt(r, kEventReady, form.ready);
  PutText(r, kEventCompany, form.company);
}

void StoreEvent(const EventForm& form, int mode) {
  Bytes r(File().buffer);
  const std::string refused = GetText(r, kEventSendTime);
  const Date refused_date = GetDate(r, kEventDate);
  std::fill(r.begin(), r.end(), 0);

  PutInt(r, kEventQueueOrder, form.queue_order);
  // After a duplicate the refused moment goes on, its date with it (a full
  // minute may have moved it past midnight).
  PutDate(r, kEventDate, mode == kEventDuplicate ? refused_date : EventDateOf(form.date));
  if (mode == kEventDuplicate)
    PutText(r, kEventSendTime, FreshTime(refused));
  else
    PutText(r, kEventSendTime, (form.time + ":" + dos::TwoDigits(dos::Now().hundredths)).substr(0, 8));

  PutEventFields(form, r);
  PutInt(r, kEventMailJob, form.mail_job);
}

void LoadEvent(EventForm& form) { DecodeEvent(ConstBytes(File().buffer), form); }

void DecodeEvent(ConstBytes r, EventForm& form) {
  form = EventForm{};
  form.queue_order = static_cast<int16_t>(GetInt(r, kEventQueueOrder));
  form.date = EventDateText(GetDate(r, kEventDate));
  form.time = GetText(r, kEventSendTime);
  form.kind = static_cast<int16_t>(GetInt(r, kEventKind));
  form.owner = GetText(r, kEventOwner);
  form.user_number = static_cast<int16_t>(GetInt(r, kEventUserNumber));
  form.fax_number = GetText(r, kEventFaxNumber);
  form.second_number = GetText(r, kEventSecondNumber);
  form.subject = GetText(r, kEventSubject);
  form.transfer_type = static_cast<int16_t>(GetInt(r, kEventTransferType));
  form.cover_used = static_cast<int16_t>(GetInt(r, kEventCoverUsed));
  form.text_body = static_cast<int16_t>(GetInt(r, kEventTextBody));
  form.document = GetText(r, kEventDocument);
  form.group_name = GetText(r, kEventGroupName);
  form.attachment_count = static_cast<int16_t>(GetInt(r, kEventAttachmentCount));
  for (int i = 0; i < kEventAttachments; ++i) form.attachments[i] = GetText(r, kEventAttachment[i]);
  form.hard_copy = static_cast<int16_t>(GetInt(r, kEventHardCopy));
  form.status = GetText(r, kEventStatus);
  form.recipient = GetText(r, kEventRecipient);
  form.sender_name = GetText(r, kEventSenderName);
  form.folder_name = GetText(r, kEventFolderName);
  form.folder_id = GetText(r, kEventFolderId);
  form.reserved_402 = static_cast<int16_t>(GetInt(r, kEventReserved402));
  form.cover_page = GetText(r, kEventCoverPage);
  form.retry_count = static_cast<uint8_t>(GetInt(r, kEventRetryCount));
  form.saved_order = static_cast<uint8_t>(GetInt(r, kEventSavedOrder));
  form.slave_number = static_cast<int16_t>(GetInt(r, kEventSlaveNumber));
  form.api_job = static_cast<int16_t>(GetInt(r, kEventApiJob));
  form.reserved_423 = GetText(r, kEventReserved423);
  form.entry_id = GetText(r, kEventEntryId);
  form.state = static_cast<int16_t>(GetInt(r, kEventState));
  form.ready = static_cast<int16_t>(GetInt(r, kEventReady));
  form.company = GetText(r, kEventCompany);
  form.mail_job = static_cast<int16_t>(GetInt(r, kEventMailJob));
}

bool FindEvent(std::string_view context, const EventKey& key) {
  EventFile& file = File();
  file.key.fill(0);
  const std::array<uint8_t, kEventKeyLength> bytes = EventKeyBytes(key);
  std::memcpy(file.key.data(), bytes.data(), bytes.size());
  const uint16_t status = EventFileCall(kOpGetEqual + kWaitLock, 0);
  if (status != kSuccess) {
    server::LogRecordStatus("Find Event " + std::string(context), status);
    return false;
  }
  return true;
}

bool PeekEvent(const EventKey& key) {
  EventFile& file = File();
  file.key.fill(0);
  const std::array<uint8_t, kEventKeyLength> bytes = EventKeyBytes(key);
  std::memcpy(file.key.data(), bytes.data(), bytes.size());
  return EventFileCall(kOpGetEqual, 0) == kSuccess;
}

bool UpdateEvent(EventForm& form, int mode) {
  if (mode != kEventInsert && mode != kEventUpdate && mode != kEventRetry) return false;
  Bytes r(File().buffer);

  const bool was_sending = GetText(r, kEventStatus) == StatusWords[kStatusSending];
  PutInt(r, kEventSlaveNumber, form.slave_number);
  PutText(r, kEventStatus, form.status);
  PutText(r, kEventDocument, form.document);
  PutText(r, kEventCoverPage, form.cover_page);
  PutInt(r, kEventRetryCount, form.retry_count);
  PutInt(r, kEventSavedOrder, form.saved_order);
  PutInt(r, kEventState, form.state);
  PutInt(r, kEventReady, form.ready);
  PutInt(r, kEventAttachmentCount, form.attachment_count);
  PutInt(r, kEventKind, form.kind);

  if (form.status == StatusWords[kStatusRetry]) {
    // The saved byte is the order's low byte: read back as signed, so that
    // an order below zero returns as itself.
    PutInt(r, kEventQueueOrder, static_cast<int8_t>(GetInt(r, kEventSavedOrder)));
  } else if (form.status == StatusWords[kStatusSending]) {
    // An event that is already "Sending" (its server stopped while it was
    // out) holds order 0 and its real order in saved_order: keep that.
    if (!was_sending) PutInt(r, kEventSavedOrder, GetInt(r, kEventQueueOrder) & 0xFF);
    PutInt(r, kEventQueueOrder, 0);
  }

  uint16_t status = kSuccess;
  if (mode == kEventUpdate) {
    status = EventFileCall(kOpUpdate, 0);
    // A claim for sending gives the event order 0, which changes its key:
    // another event of the owner with the same moment may hold that key
    // (two events retried in one second keep their orders apart, not their
    // moments). The time moves on past it as an append's does.
    for (int minutes = 0; status == kDuplicateKey && minutes <= kFullMinutes; ++minutes) {
      if (minutes > 0) NextMinute();
      for (int tries = 0; status == kDuplicateKey && tries < kDuplicateTries; ++tries) {
        PutText(r, kEventSendTime, FreshTime(GetText(r, kEventSendTime)));
        status = EventFileCall(kOpUpdate, 0);
      }
    }
    server::LogRecordStatus("EVENT Update", status);
  } else {
    // The moment is part of key 0: another event of the owner with the same
    // order may hold it already (a burst of retries in one second). A
    // duplicate moves the moment on by a second, as an append moves on its
    // hundredths, so the retry count is always stored.
    const dos::DateTime now = dos::Now();
    dos::DateTime moment = mode == kEventRetry ? RetryMoment(now, server::Settings().Delay) : now;
    status = kDuplicateKey;
    for (int tries = 0; tries < kMomentTries && status == kDuplicateKey; ++tries) {
      PutText(r, kEventSendTime, TimeOfDayText(moment));
      if (mode == kEventRetry) PutDate(r, kEventDate, {moment.day, moment.month, moment.year});
      status = EventFileCall(mode == kEventInsert ? kOpInsert : kOpUpdate, 0);
      moment = dos::AddSeconds(moment, 1);
    }
    server::LogRecordStatus(mode == kEventInsert ? "EVENT AppEND" : "EVENT Retry ", status);
  }
  if (status != kSuccess) return false;
  form.queue_order = static_cast<int16_t>(GetInt(r, kEventQueueOrder));
  form.saved_order = static_cast<uint8_t>(GetInt(r, kEventSavedOrder));
  form.date = EventDateText(GetDate(r, kEventDate));
  form.time = GetText(r, kEventSendTime);
  return true;
}

bool AppendEvent(EventForm& form, uint16_t* answer, const std::function<void(const EventKey&)>& before_insert) {
  const auto insert = [&] {
    if (before_insert) {
      EventForm stored;
      LoadEvent(stored);
      before_insert(KeyOf(stored));
    }
    return EventFileCall(kOpInsert, 0);
  };
  StoreEvent(form, kEventInsert);
  uint16_t status = insert();
  // Within the minute the hundredths move on, 100 tries walk each once; a
  // full minute gives way to the next one's hundredths, at most an hour on.
  for (int minutes = 0; status == kDuplicateKey && minutes <= kFullMinutes; ++minutes) {
    if (minutes > 0) NextMinute();
    for (int tries = 0; status == kDuplicateKey && tries < kDuplicateTries; ++tries) {
      StoreEvent(form, kEventDuplicate);
      status = insert();
    }
  }
  if (answer != nullptr) *answer = status;
  if (status != kSuccess) {
    server::LogRecordStatus("EVENT AppEND", status);
    return false;
  }
  form.date = EventDateText(GetDate(File().buffer, kEventDate));
  form.time = GetText(File().buffer, kEventSendTime);
  return true;
}

void ShowEvent(const EventForm& form) {
  const bool debug = server::Settings().debug;
  if (debug) {
    server::WriteText("Pri");
    server::WriteNumber(form.queue_order, 2);
    server::WriteText(" ");
  }
  server::WriteText(server::ToDosText(form.date + " " + form.time + " " + form.owner + " " + form.fax_number +
                                      " " + " " + form.status + " "));
  if (debug) {
    server::WriteText("retry ");
    server::WriteNumber(form.retry_count, 2);
    server::WriteText("state ");
    server::WriteNumber(form.state, 2);
    server::WriteText("conv.");
    server::WriteNumber(form.ready, 2);
    server::WriteText(" ");
    server::WriteText("slavenr");
    server::WriteNumber(form.slave_number, 2);
  }
  server::PrintLine("");
}

dos::DateTime RetryMoment(const dos::DateTime& now, int delay_minutes) {
  return dos::AddSeconds(now, static_cast<int64_t>(delay_minutes) * 60);
}

uint16_t EventFileCall(uint16_t operation, int16_t key_number) {
  EventFile& file = File();
  // The engine answers into a copy, so that a failed get leaves the record
  // buffer as it was.
  std::array<uint8_t, kEventRecordLength> data = file.buffer;
  uint16_t length = kEventRecordLength;
  const uint16_t status = RecordManagerCall(operation, file.block, data.data(), length, file.key.data(),
                                            key_number, static_cast<uint16_t>(file.key.size()));
  if (status == kSuccess && length == kEventRecordLength) file.buffer = data;
  const uint16_t base = operation % 100;
  if (FileTrouble(status)) {
    ++file.failures;
  } else if (status == kSuccess && (base == kOpInsert || base == kOpUpdate || base == kOpDelete)) {
    file.failures = 0;
    file.failing = false;
  }
  return status;
}

ConstBytes EventBuffer() { return ConstBytes(File().buffer); }

uint16_t EventFileCallAt(uint16_t operation, ConstBytes key, int16_t key_number) {
  EventFile& file = File();
  file.key.fill(0);
  std::memcpy(file.key.data(), key.data(), std::min(key.size(), file.key.size()));
  return EventFileCall(operation, key_number);
}

const PositionBlock& EventFileBlock() { return File().block; }

}  // namespace records
