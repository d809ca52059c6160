#include "server/outgoing.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/dos/text_file.h"
#include "server/charset.h"
#include "server/console.h"
#include "server/conversion.h"
#include "server/conversion_step.h"
#include "server/cover_pages.h"
#include "server/device_dispatch.h"
#include "server/fax_codes.h"
#include "server/hex_text.h"
#include "server/job_control.h"
#include "server/kill_points.h"
#include "server/line_slot.h"
#include "server/records/doc_tracking.h"
#include "server/records/document_record.h"
#include "server/records/event_queue.h"
#include "server/records/filing.h"
#include "server/records/key_codec.h"
#include "server/records/record_manager.h"
#include "server/reports.h"
#include "server/server_log.h"
#include "server/server_settings.h"
#include "server/text_util.h"

namespace server {
namespace {

using records::EventForm;
using records::StatusWords;

std::string_view Word(records::StatusIndex index) { return StatusWords[index]; }

// Set when a retry has stored an event under a new key (its new moment and
// restored order): the walk's position moved with it, so a Get Next from
// there would pass over the events between the old key and the new one.
bool g_walk_moved = false;

// The value of a two-digit part of a date or time text; 0 when it is no
// number.
int PartOf(std::string_view text, size_t at) {
  if (at + 2 > text.size()) return 0;
  int16_t value = 0;
  return DecimalValue(text.substr(at, 2), value) ? value : 0;
}

// The value of a line or server code, or -1 when it is no number.
int CodeValue(const std::string& code) {
  int16_t value = 0;
  return DecimalValue(code, value) ? value : -1;
}

int16_t OwnClaim(int line) { return static_cast<int16_t>(10 * Settings().server_number + line); }

// A file of "Docs\" named by a record; empty when the name is no plain name.
std::string DocsPath(std::string_view name) { return dos::JoinPlainName(Settings().root + "Docs\\", name); }

std::string Blank(const std::string& text) { return text.empty() ? " " : text; }

// The cover page of a fax whose event asks for one: the cover fields, then
// a CAS form or a converted text cover, whose name replaces the template's
// in the form. A cover that cannot be made leaves the form as it is.
void MakeCover(EventForm& form, int16_t pages) {
  // A converted cover of an earlier try ("#" and its master number) is kept.
  if (!form.cover_page.empty() && form.cover_page[0] == '#') return;
  CoverFields& fields = CurrentCoverFields();
  fields.page_count_text = std::to_string(pages).substr(0, 3);
  fields.subject = Blank(form.subject);
  fields.recipient = Blank(form.recipient);
  fields.sender_name = Blank(form.sender_name);
  fields.company = Blank(form.company);
  fields.template_name = UpperCase(form.cover_page).substr(0, 12);
  std::string name;
  if (fields.template_name.find(".CAS") != std::string::npos) {
    name = MakeCasCover(form.document);
  } else {
    name = MakeTextCover();
    int16_t cover_pages = 0;
    if (!name.empty() && !MakeConvert(form.owner, form.user_number, true, cover_pages, name)) name.clear();
  }
  if (!name.empty()) form.cover_page = name.substr(0, 12);
}

}  // namespace

ReportData MakeReportData(const EventForm& form, const DeviceResult& result) {
  ReportData data;
  data.from = form.sender_name;
  data.recipient = form.recipient;
  data.company = form.company;
  data.subject = form.subject;
  data.fax_number = form.fax_number;
  data.pages = result.pages;
  data.quality = "Fine";
  data.date = form.date;
  data.time = result.time;
  const int duration = std::max<int>(result.duration, 0);
  data.hours = static_cast<int16_t>(duration / 3600);
  data.minutes = static_cast<int16_t>(duration % 3600 / 60);
  data.seconds = static_cast<int16_t>(duration % 60);
  data.retries = form.retry_count;
  data.cover_page = form.cover_page;
  data.remote_id = result.remote_id;
  data.cover_text_file = form.document;
  data.attachments = form.attachments;
  data.folder = form.folder_name;
  data.job_number = form.entry_id;
  return data;
}

namespace {

// Reports and hard copy of a completed fax, as the line's outgoing bits and
// the event ask.
void PrintFinished(const EventForm& form, const DeviceResult& result, int line) {
  const LineSlot& slot = Line(line);
  if (result.status != Word(records::kStatusComplete)) return;
  ReportData data = MakeReportData(form, result);
  if (slot.outgoing & kOutgoingReport) TransmissionReport(data, 'O');
  if (!(slot.outgoing & kOutgoingHardCopy) || !(form.hard_copy == 1 || Settings().hard_copy)) return;
  const char first = form.document.empty() ? 0 : form.document[0];
  if ((first == 'C' || first == 'I') && form.cover_used != 2) {
    CoverPageReport(data);
    return;
  }
  if (form.cover_used == 2) {
    if (const std::string path = DocsPath(form.cover_page); !path.empty()) DevicePrint(path);
  } else if (form.cover_used == 1) {
    if (!data.cover_text_file.empty()) data.cover_text_file[0] = 'C';
    CoverPageReport(data);
  }
  if (first != 'C') {
    if (const std::string path = DocsPath(form.document); !path.empty()) DevicePrint(path);
  }
}

// Files nothing more for a mail job than its status back to the mail user.
void ReturnMailStatus(const DeviceResult& result, const EventForm& form) {
  if (!FindMailRec(form.owner, 1)) {
    PrintLine("E-Mail user not registrated");
  } else if (WriteStatusBack(result, form, 0)) {
    PrintLine("Status returned via E-mail to " + MailFirstAddress());
  } else {
    PrintLine("Not possible to deliver status via E-Mail");
  }
}

// The moment of an event's date and time texts (seconds 0).
dos::DateTime MomentAt(std::string_view date, std::string_view time) {
  dos::DateTime moment;
  moment.day = PartOf(date, 0);
  moment.month = PartOf(date, 3);
  moment.year = dos::FullYear(PartOf(date, 6));
  moment.hour = PartOf(time, 0);
  moment.minute = PartOf(time, 3);
  moment.second = 0;
  return moment;
}

// The same, packed.
uint32_t MomentOf(std::string_view date, std::string_view time) { return dos::PackDateTime(MomentAt(date, time)); }

uint32_t PackedNow() { return dos::PackDateTime(dos::Now()); }

// IsEventDue's conditions, each over what it reads of the event.
bool CodesAllow(bool line_coded, int line_code, bool server_coded, int server_code, int line) {
  if (line_coded && line_code != line) return false;
  if (server_coded && server_code != Settings().server_number) return false;
  return true;
}

bool StateAllows(int16_t state, int16_t ready, int16_t slave_number, int line) {
  if (state >= 20 || ready != 1) return false;
  if (slave_number >= 10 && slave_number != OwnClaim(line)) return false;
  return true;
}

// CheckRetries' condition. An event out on another line (of a server whose
// Retries may be higher) is that line's to finish: retired here, a fax sent
// there would be filed as failed.
bool TriedTooOften(uint8_t retry_count, int16_t slave_number, int line) {
  if (retry_count <= Settings().Retries) return false;
  return !(slave_number >= 10 && slave_number != OwnClaim(line));
}

// IsEventDue without its console line.
bool Due(const EventForm& form, int line) {
  if (MomentOf(form.date, form.time) >= PackedNow()) return false;

  std::string number = form.fax_number;
  ParseFaxCodes(number);
  const FaxCodes& codes = CurrentFaxCodes();
  if (!CodesAllow(!codes.line_code.empty(), CodeValue(codes.line_code), !codes.server_code.empty(),
                  CodeValue(codes.server_code), line))
    return false;
  return StateAllows(form.state, form.ready, form.slave_number, line);
}

// --- the pass's shared walk of the queue -------------------------------------
//
// Every free line of a pass walks the queue from its first event (PickEvent).
// At 10,000 waiting events most of each walk reads events no line can take
// yet, and every line, and every drive of the drive list, reads them again.
// The walks therefore share what they read: QueueView holds, for the queue
// from its first event up to the last one any walk has read, what decides
// whether a line may act on an event (CheckRetries' and IsEventDue's
// conditions). A walk still reads every event it acts on from the file, and
// reads on past the view's end as before; within the view it goes straight
// from one event to the next one this line may act on, which is where a
// walk over the same records would stop next.
//
// The view is used only while it is exactly the file: before every use the
// record manager is asked what changed (GetFileChanges). Changes committed
// by other programs or position blocks are applied to it from the file's
// list of committed writes (WritesSince); the server's own writes through
// event.dat's position block (claims, retries, deletes, new events from job
// files, conversions) from the record manager's list of them. When a list
// does not reach back far enough, the view is discarded. The clock is read at every use, so an
// event whose moment comes is seen as a per-line walk would see it. A pass
// in which nothing changed walks nothing from the file.

// What CheckRetries and IsEventDue read of an event.
struct EventFacts {
  std::array<uint8_t, records::kEventKeyLength> key;  // key 0 as stored, to find the event again
  uint32_t moment = 0;
  bool line_coded = false;
  int line_code = -1;
  bool server_coded = false;
  int server_code = -1;
  int16_t state = 0;
  int16_t ready = 0;
  int16_t slave_number = 0;
  uint8_t retry_count = 0;
  bool awaits_conversion = false;  // AwaitsConversion: a conversion step may take it once its moment allows
};

const records::FileSpec& EventSpec() {
  static const records::FileSpec file_layout = records::EventFileSpec();
  return file_layout;
}

std::string OrderedKeyOf(records::ConstBytes record) { return records::OrderedRecordKey(EventSpec(), 0, record); }

// The facts of a stored event, read as LoadEvent reads the fields.
EventFacts FactsOf(records::ConstBytes r) {
  EventFacts facts;
  // Key 0's segments are the record's first 36 bytes, in order.
  std::copy(r.begin(), r.begin() + records::kEventKeyLength, facts.key.begin());
  facts.moment = MomentOf(records::EventDateText(records::GetDate(r, records::kEventDate)),
                          records::GetText(r, records::kEventSendTime));
  // The codes as IsEventDue parses them, leaving the process-wide results
  // of the last parse as they were.
  const FaxCodes kept = CurrentFaxCodes();
  std::string number = records::GetText(r, records::kEventFaxNumber);
  ParseFaxCodes(number);
  const FaxCodes& codes = CurrentFaxCodes();
  facts.line_coded = !codes.line_code.empty();
  facts.line_code = CodeValue(codes.line_code);
  facts.server_coded = !codes.server_code.empty();
  facts.server_code = CodeValue(codes.server_code);
  CurrentFaxCodes() = kept;
  facts.state = static_cast<int16_t>(records::GetInt(r, records::kEventState));
  facts.ready = static_cast<int16_t>(records::GetInt(r, records::kEventReady));
  facts.slave_number = static_cast<int16_t>(records::GetInt(r, records::kEventSlaveNumber));
  facts.retry_count = static_cast<uint8_t>(records::GetInt(r, records::kEventRetryCount));
  // Only a body not yet converted can be one; the rest is not decoded.
  if (facts.ready == 0 && records::GetInt(r, records::kEventKind) == 1) {
    EventForm form;
    records::DecodeEvent(r, form);
    facts.awaits_conversion = AwaitsConversion(form);
  }
  return facts;
}

// True when a line's walk would do something with the event: retire it
// (CheckRetries) or try to deliver it (IsEventDue).
bool MayAct(const EventFacts& f, int line, uint32_t now) {
  if (TriedTooOften(f.retry_count, f.slave_number, line)) return true;
  return f.moment < now && CodesAllow(f.line_coded, f.line_code, f.server_coded, f.server_code, line) &&
         StateAllows(f.state, f.ready, f.slave_number, line);
}

class QueueView {
 public:
  // Brings the view up to the file, or discards it; true when it may be
  // used. Asked before every use and before a walk's first read.
  bool Check() {
    records::FileChanges now;
    if (records::GetFileChanges(records::EventFileBlock(), now) != records::kSuccess) {
      valid_ = false;
      return false;
    }
    if (!valid_ || now.open_id != seen_.open_id) {
      Reset(now);
      return false;
    }
    if (now.others != seen_.others) {
      // Another program's writes, read from the file's list of writes
      // since the last one the view holds (the list also holds this
      // server's own writes, which apply again without harm). Without the
      // list, or with some of them gone from it, the view starts again.
      std::vector<records::CommittedWrite> writes;
      records::FileChanges listed;
      int64_t logged = 0;
      if (logged_ < 0 || !records::WritesSince(records::EventFileBlock(), logged_, writes, listed, logged)) {
        Reset(now);
        return false;
      }
      for (const records::CommittedWrite& write : writes) Apply(write);
      seen_ = listed;
      seen_.own = now.own;  // every own write so far was committed before the list was read
      logged_ = logged;
      return started_;
    }
    if (now.own != seen_.own) {
      std::vector<records::RecordWrite> writes;
      if (!records::OwnWritesSince(records::EventFileBlock(), seen_.own, writes)) {
        Reset(now);
        return false;
      }
      for (const records::RecordWrite& write : writes) Apply(write);
      seen_ = now;
    }
    return started_;
  }

  // A get first answered: the view starts with the queue's first event.
  void Start(uint16_t status) {
    if (!valid_ || started_) return;
    if (status == records::kEndOfFile) {
      started_ = complete_ = true;
    } else if (status == records::kSuccess) {
      started_ = true;
      Extend(OrderedKeyOf(records::EventBuffer()));
    }
  }

  bool Covers(const std::string& ordered) const { return started_ && (complete_ || ordered <= last_); }

  // The record buffer holds the event read after the view's last one, whose
  // key is `ordered`.
  void Extend(std::string ordered) {
    if (!started_ || Covers(ordered)) return;
    EventFacts facts = FactsOf(records::EventBuffer());
    last_raw_ = facts.key;
    last_ = ordered;
    // In key order after every event held: placed at the end.
    Place(ordered, facts, placed_at_);
    if (facts.awaits_conversion) awaiting_conversion_.emplace_hint(awaiting_conversion_.end(), ordered);
    entries_.emplace_hint(entries_.end(), std::move(ordered), std::move(facts));
  }

  // A get after the view's last event found none.
  void ReachedEnd() {
    if (started_) complete_ = true;
  }

  bool Complete() const { return complete_; }
  const std::array<uint8_t, records::kEventKeyLength>& LastKey() const { return last_raw_; }

  // The first event from `ordered` on (itself included) that the line may
  // act on, or nullptr. Only the events some line may act on now are looked
  // at (active_); the others wait for a change of the record or, when only
  // their moment keeps them, for the clock to pass the earliest such moment.
  const EventFacts* FirstFor(const std::string& ordered, int line, std::string& at) {
    const uint32_t now = PackedNow();
    placed_at_ = now;
    if (earliest_waiting_ < now) Sort(now);
    for (auto it = active_.lower_bound(ordered); it != active_.end(); ++it) {
      const EventFacts& facts = entries_.at(*it);
      if (MayAct(facts, line, now)) {
        at = *it;
        return &facts;
      }
    }
    return nullptr;
  }

  // The first event from `ordered` on that the conversion step may take now
  // (SelectForConversion), or nullptr.
  const EventFacts* FirstToConvert(const std::string& ordered, std::string& at) {
    const uint32_t now = PackedNow();
    for (auto it = awaiting_conversion_.lower_bound(ordered); it != awaiting_conversion_.end(); ++it) {
      const EventFacts& facts = entries_.at(*it);
      // The moment of a failed conversion's retry, as MomentPassed reads it.
      if (facts.retry_count == 0 || facts.moment < now) {
        at = *it;
        return &facts;
      }
    }
    return nullptr;
  }

  void Discard() { valid_ = false; }

 private:
  // Where an event belongs: active_ when some line may act on it at `now`
  // (tries used up, or due but for line, server and claim); else it waits
  // for its moment (earliest_waiting_) or for a change of its record.
  void Place(const std::string& ordered, const EventFacts& f, uint32_t now) {
    if (f.retry_count > Settings().Retries || (f.state < 20 && f.ready == 1 && f.moment < now)) {
      active_.insert(ordered);
      return;
    }
    if (f.state < 20 && f.ready == 1) earliest_waiting_ = std::min(earliest_waiting_, f.moment);
  }

  void Sort(uint32_t now) {
    earliest_waiting_ = UINT32_MAX;
    active_.clear();
    for (const auto& [ordered, facts] : entries_) Place(ordered, facts, now);
  }

  // Placed by the moment of the last use: an earlier moment than now only
  // leaves more events waiting, which the next use sorts again.
  void Put(std::string ordered, EventFacts facts) {
    active_.erase(ordered);
    awaiting_conversion_.erase(ordered);
    Place(ordered, facts, placed_at_);
    if (facts.awaits_conversion) awaiting_conversion_.insert(ordered);
    entries_.insert_or_assign(std::move(ordered), std::move(facts));
  }

  void Remove(const std::string& ordered) {
    entries_.erase(ordered);
    active_.erase(ordered);
    awaiting_conversion_.erase(ordered);
  }

  void Reset(const records::FileChanges& now) {
    entries_.clear();
    active_.clear();
    awaiting_conversion_.clear();
    earliest_waiting_ = UINT32_MAX;
    started_ = complete_ = false;
    last_.clear();
    last_raw_.fill(0);
    seen_ = now;
    // Read after `now`: a write listed by then is one the walks that build
    // the view again read anyway.
    if (records::LastWrite(records::EventFileBlock(), logged_) != records::kSuccess) logged_ = -1;
    valid_ = true;
  }

  // One of the server's own writes: the record before leaves the view, the
  // record after joins it, each where the view holds the queue.
  void Apply(const records::RecordWrite& write) {
    if (write.before.size() == records::kEventRecordLength) {
      const std::string ordered = OrderedKeyOf(write.before);
      if (Covers(ordered)) Remove(ordered);
    }
    if (write.after.size() == records::kEventRecordLength) {
      std::string ordered = OrderedKeyOf(write.after);
      if (Covers(ordered)) Put(std::move(ordered), FactsOf(write.after));
    }
  }

  // A write from the file's list: the record before leaves the view by
  // its key, the record as it stands now joins it, each where the view
  // holds the queue. Applied in the list's order this leaves the view as
  // the file is: a key the view still holds after a write is either the
  // key of a record written later (which puts it back) or untouched.
  void Apply(const records::CommittedWrite& write) {
    if (!write.before_key.empty() && Covers(write.before_key)) Remove(write.before_key);
    if (write.now.size() == records::kEventRecordLength) {
      std::string ordered = OrderedKeyOf(write.now);
      if (Covers(ordered)) Put(std::move(ordered), FactsOf(write.now));
    }
  }

  std::map<std::string, EventFacts> entries_;  // by key 0, ordered
  std::set<std::string> active_;                // the keys some line may act on
  std::set<std::string> awaiting_conversion_;   // the keys of bodies a conversion step may take
  uint32_t earliest_waiting_ = UINT32_MAX;      // the earliest moment of the others
  uint32_t placed_at_ = 0;                      // the moment new events are placed by
  bool valid_ = false;                          // seen_ belongs to this content
  bool started_ = false;                        // holds the queue from its first event
  bool complete_ = false;                       // ... to its last
  std::string last_;                            // key of the last event read
  std::array<uint8_t, records::kEventKeyLength> last_raw_{};
  records::FileChanges seen_;
  int64_t logged_ = -1;  // the last write of the file's list the view holds; -1: no list
};

QueueView& View() {
  static QueueView view;
  return view;
}

bool g_shared_walk = true;

// PickEvent's walk: the get first and get next of a walk over the file, that
// skip within the view to the next event this line may act on (or, for the
// conversion step's walk, the next body it may convert).
class QueueWalk {
 public:
  explicit QueueWalk(int line) : line_(line) {}
  static constexpr int kConversion = 0;  // the walk of the conversion step

  uint16_t First() {
    if (!g_shared_walk) return records::EventFileCall(records::kOpGetFirst, 0);
    QueueView& view = View();
    const bool usable = view.Check();  // before the read: what it reads is newer than the check
    const uint16_t status = records::EventFileCall(records::kOpGetFirst, 0);
    if (!usable) {
      view.Start(status);
      return status;
    }
    return status == records::kSuccess ? SkipOn() : status;
  }

  uint16_t Next() {
    if (!g_shared_walk) return records::EventFileCall(records::kOpGetNext, 0);
    QueueView& view = View();
    const uint16_t status = records::EventFileCall(records::kOpGetNext, 0);
    if (status == records::kEndOfFile) view.ReachedEnd();
    if (status != records::kSuccess) return status;
    std::string ordered = OrderedKeyOf(records::EventBuffer());
    if (!view.Covers(ordered)) {
      view.Extend(std::move(ordered));
      return status;
    }
    return view.Check() ? SkipOn() : status;
  }

 private:
  // The record buffer holds an event the view covers: on to the first event
  // from there that this line may act on.
  uint16_t SkipOn() {
    QueueView& view = View();
    const std::string here = OrderedKeyOf(records::EventBuffer());
    std::string at;
    const EventFacts* target =
        line_ == kConversion ? view.FirstToConvert(here, at) : view.FirstFor(here, line_, at);
    if (target != nullptr) {
      if (at == here) return records::kSuccess;
      const uint16_t status = records::EventFileCallAt(records::kOpGetEqual, target->key);
      // Not found though the view holds it: the view is wrong; the walk
      // goes on from the event it has.
      if (status != records::kSuccess) view.Discard();
      return records::kSuccess;
    }
    if (view.Complete()) return records::kEndOfFile;
    const uint16_t status = records::EventFileCallAt(records::kOpGetGreater, view.LastKey());
    if (status == records::kEndOfFile) view.ReachedEnd();
    if (status == records::kSuccess) view.Extend(OrderedKeyOf(records::EventBuffer()));
    return status;
  }

  int line_;
};

}  // namespace

std::string ResultTimeText() {
  const dos::DateTime now = dos::Now();
  return dos::TwoDigits(now.hour) + ":" + dos::TwoDigits(now.minute) + ":" + dos::TwoDigits(now.second);
}

std::string ErrorFolderPath(int16_t user_number) {
  return Settings().root + "Folders\\" + Hex3(static_cast<uint16_t>(user_number)) + "00000.DAT";
}

std::string DefaultFolderPath(int16_t user_number) {
  return Settings().root + "Folders\\" + Hex3(static_cast<uint16_t>(user_number)) + "01000.DAT";
}

namespace {
bool g_line_in_doubt = false;
}  // namespace

bool LineInDoubt() { return g_line_in_doubt; }

bool EventLeftOut(const records::EventKey& key, int line) {
  if (!records::OpenEventFile() || !records::PeekEvent(key)) return false;
  EventForm form;
  records::LoadEvent(form);
  return form.status == Word(records::kStatusSending) && form.slave_number == OwnClaim(line);
}

namespace {

// The events whose abort at a quit the device did not confirm: one line
// each (entry id, date, time, owner) in the server's directory. The driver
// may still carry out the cancel after the server has ended; the restarted
// server then finds no task of the event, and finishes it as aborted
// instead of sending it.
std::string AbortListPath() { return Settings().root + Settings().server_id + "ABORTS.LST"; }

std::string AbortLine(const std::string& entry_id, const std::string& date, const std::string& time,
                      const std::string& owner) {
  return entry_id + " " + date + " " + time + " " + owner;
}

std::vector<std::string> AbortList() {
  std::vector<std::string> lines;
  dos::TextFile list;
  list.Assign(AbortListPath());
  if (list.Reset() != 0) return lines;
  for (std::string line; list.ReadLine(line);)
    if (!line.empty()) lines.push_back(line);
  list.Close();
  return lines;
}

// Takes the event off the list; true when it was there.
bool TakeFromAbortList(const EventForm& form) {
  std::vector<std::string> lines = AbortList();
  const auto found = std::find(lines.begin(), lines.end(), AbortLine(form.entry_id, form.date, form.time, form.owner));
  if (found == lines.end()) return false;
  lines.erase(found);
  if (lines.empty()) {
    dos::Delete(AbortListPath());
    return true;
  }
  dos::TextFile list;
  list.Assign(AbortListPath());
  if (list.Rewrite() == 0) {
    for (const std::string& line : lines) list.WriteLine(line);
    list.Close();
  }
  return true;
}

}  // namespace

void NoteAbortUnconfirmed(const std::string& entry_id, const std::string& date, const std::string& time,
                          const std::string& owner) {
  dos::TextFile list;
  list.Assign(AbortListPath());
  uint16_t result = list.Append();
  if (result == dos::kFileNotFound) result = list.Rewrite();
  if (result != 0) return;
  list.WriteLine(AbortLine(entry_id, date, time, owner));
  list.Close();
}

bool PickEvent(EventForm& form, int line) {
  // The walk by key 0 from the first event, sharing what it reads with the
  // other lines' walks (QueueWalk).
  QueueWalk walk(line);
  uint16_t status = walk.First();
  if (LogRecordStatus("Pick 26", status)) return false;
  // Events retried in this walk, by their new keys: the walk starts again
  // from the first event after a retry and must not try them twice.
  std::vector<records::EventKey> retried;
  while (status == records::kSuccess) {
    records::LoadEvent(form);
    g_walk_moved = false;
    const bool again = std::find(retried.begin(), retried.end(), records::KeyOf(form)) != retried.end();
    if (!again && !CheckRetries(form, line) && IsEventDue(form, line)) {
      g_line_in_doubt = false;
      if (DeliverFax(form, line)) return true;
      if (g_line_in_doubt) return false;
    }
    if (g_walk_moved) retried.push_back(records::KeyOf(form));
    status = g_walk_moved ? walk.First() : walk.Next();
  }
  if (status != records::kEndOfFile) LogRecordStatus("Pick 26", status);
  return false;
}

void SetSharedQueueWalk(bool shared) { g_shared_walk = shared; }

uint16_t ConversionWalkFirst() { return QueueWalk(QueueWalk::kConversion).First(); }
uint16_t ConversionWalkNext() { return QueueWalk(QueueWalk::kConversion).Next(); }

bool CheckRetries(EventForm& form, int line) {
  if (!TriedTooOften(form.retry_count, form.slave_number, line)) return false;
  DeviceResult result;
  result.status = Word(records::kStatusError);
  result.time = ResultTimeText();
  RetryEvent(form, result, line);
  return true;
}

bool IsEventDue(const EventForm& form, int line) {
  if (!Due(form, line)) return false;
  if (Settings().debug) {
    const FaxCodes& codes = CurrentFaxCodes();
    PrintLine("ServerID=" + codes.server_code + " LineNr=" + codes.line_code + " Routing Code =" +
              codes.routing_code);
  }
  return true;
}

bool DeliverFax(EventForm& form, int line) {
  if (!records::FindEvent("DeliverFax", records::KeyOf(form))) return false;
  // The walk read the event without a lock: another server or line may have
  // claimed it since. The record now read under the lock decides.
  EventForm locked;
  records::LoadEvent(locked);
  if (!Due(locked, line)) {
    LogRecordStatus("Unlock DeliverFax", records::EventFileCall(records::kOpUnlock, 0));
    return false;
  }
  // Left "Sending" under this line's claim: the server stopped while the
  // event was out. The device may have it still, or may have sent it.
  const bool left_out = locked.status == Word(records::kStatusSending) && locked.slave_number == OwnClaim(line);
  form = locked;
  form.status = Word(records::kStatusSending);
  form.slave_number = OwnClaim(line);
  form.queue_order = 0;
  // Without the claim stored, the event must not go to the device: another
  // line could take it as well.
  const bool claimed = records::UpdateEvent(form, records::kEventUpdate);
  if (claimed) records::ShowEvent(form);
  LogRecordStatus("Unlock DeliverFax", records::EventFileCall(records::kOpUnlock, 0));
  if (!claimed) return false;
  KillPoint("deliver-claimed");

  // The task of a send that was cut short is taken back as it stands: a
  // task still queued or running goes on, a finished one is read as the
  // try's result at the line's next check. Only a task the device does not
  // know is sent (again).
  if (left_out) {
    int16_t handle = 0;
    const HeldTask held = DeviceFindTask(form, line, handle);
    if (held == HeldTask::kHeld) {
      TakeFromAbortList(form);  // the device went on with it
      Line(line).task_handle = handle;
      PrintLine("Event taken back from the device: " + form.entry_id);
      // The server may have stopped between the hand-over and its history
      // record: the record of this try is written when it is missing.
      if (Line(line).outgoing & kOutgoingHistory) {
        DeviceResult handed;
        handed.status = records::kToFaxcardText;
        handed.fax_number = form.fax_number;
        if (!records::HistoryHoldsSince(handed, form, MomentAt(form.date, form.time)))
          records::HistoryInsert(handed, form);
      }
      return true;
    }
    // A device that did not answer may hold it still: asked again later.
    if (held == HeldTask::kUnknown) {
      g_line_in_doubt = true;
      return false;
    }
    // Aborted at the last quit, and cancelled by the device after all: the
    // fax is finished as aborted, not sent.
    if (TakeFromAbortList(form)) {
      PrintLine("Event aborted at the last quit: " + form.entry_id);
      DeviceResult result;
      result.status = Word(records::kStatusAborted);
      result.result_code = -1;
      result.entry_id = form.entry_id;
      result.time = ResultTimeText();
      RetryEvent(form, result, line);
      return false;
    }
  }

  int16_t pages = DevicePageCount(form);
  if (!form.cover_page.empty() && form.cover_used == 1) {
    ++pages;
    MakeCover(form, pages);
  }

  DeviceResult result;
  if (DeviceSubmit(form, line, result.result_code)) {
    KillPoint("deliver-submitted");
    result.status = records::kToFaxcardText;
    result.fax_number = form.fax_number;
    if (Line(line).outgoing & kOutgoingHistory) records::HistoryInsert(result, form);
    return true;
  }
  // A driver that went away during the submission may have taken the task
  // all the same: the event stays out under the claim, and the next pass
  // asks the driver for it before anything is sent again.
  if (DeviceSubmitUnanswered() || !DeviceLineReady(line)) {
    g_line_in_doubt = true;
    return false;
  }
  result.status = Word(records::kStatusError);
  if (result.result_code == 0) result.result_code = -1;
  result.time = ResultTimeText();
  RetryEvent(form, result, line);
  return false;
}

void RetryEvent(EventForm& form, DeviceResult& result, int line) {
  if (FinishEvent(form, result, line)) return;
  form.status = Word(records::kStatusRetry);
  records::ShowEvent(form);
  ++form.retry_count;
  if (records::UpdateEvent(form, records::kEventRetry)) g_walk_moved = true;
}

bool FinishEvent(EventForm& form, DeviceResult& result, int line) {
  const bool finished = result.status == Word(records::kStatusComplete) ||
                        result.status == Word(records::kStatusAborted) ||
                        form.retry_count >= Settings().Retries;
  if (!finished) return false;

  LineContext& context = CurrentLine();
  const LineContext kept = context;
  const LineSlot& slot = Line(line);
  PrintSettingsByIndex(slot.pport, slot.ptype);

  if (form.cover_used != 2 && !form.cover_page.empty()) {
    if (const std::string path = DocsPath(form.cover_page); !path.empty()) {
      dos::SetAttributes(path, dos::kAttrArchive);
      dos::Delete(path);
    }
  }
  const DeviceResult finished_result = result;

  // The fax is filed before its event leaves the queue, so that a server
  // stopped at any moment of the finish leaves the event behind (still
  // "Sending" under this line's claim) and finishes it again after its
  // restart; FileResult recognises what the cut-short finish filed already.
  // The event is read again under the lock first: one that another program
  // has finished or deleted meanwhile is filed by nobody here.
  KillPoint("finish-begun");
  bool deleted = false;
  if (records::FindEvent("Finish", records::KeyOf(form))) {
    FillResult(result, form);
    FileResult(result, form, true, line);
    KillPoint("finish-filed");
    deleted = !LogRecordStatus("EVENT Delete 25", records::EventFileCall(records::kOpDelete, 0));
    // A fax whose tries are used up says so, and why, where the operator
    // reads: the queue line before it said only "Retry".
    if (deleted && finished_result.status != Word(records::kStatusComplete) &&
        finished_result.status != Word(records::kStatusAborted)) {
      const int tries = form.retry_count + 1;
      PrintLine(ToDosText(form.owner + " " + form.fax_number + "  Failed after " + std::to_string(tries) +
                          (tries == 1 ? " try: " : " tries: ") +
                          ResultCodeWords(finished_result.result_code, Settings().device_kind != kDeviceGammaFax)));
    }
  }
  // Reports and hard copy once the event is off the queue: no event lock is
  // held while a printer is waited for, and a fax is printed once.
  if (deleted && form.group_name.empty()) PrintFinished(form, finished_result, line);

  context.printer_port = kept.printer_port;
  context.print_mode = kept.print_mode;
  context.print_mode_number = kept.print_mode_number;
  return true;
}

bool FileResult(DeviceResult& result, const EventForm& form, bool count_document, int line) {
  bool filed = false;
  // Only a fax that reached its end is a success; a last try that ended in
  // any other state is filed as failed.
  const bool failed = result.status != Word(records::kStatusComplete) &&
                      (count_document || result.status != Word(records::kStatusReceived));
  const std::string target = failed ? ErrorFolderPath(form.user_number)
                                    : dos::JoinPlainName(Settings().root + "Folders\\", form.folder_id + ".DAT");
  if (count_document) records::DocTrackUpdate(form, failed ? records::kOutcomeError : records::kOutcomeFiled);

  if (form.mail_job == 0) {
    std::string path = target;
    bool open = !path.empty() && records::FolderOpen(path);
    if (!open) {
      path = DefaultFolderPath(form.user_number);
      open = records::FolderOpen(path);
    }
    // A sent fax whose finish was cut short (the server stopped after the
    // folder entry and before the event was deleted) is in the folder
    // already, and perhaps in the history: neither is written twice.
    bool filed_before = false;
    dos::DateTime filed_at;
    if (open) {
      filed_before = count_document && records::FolderHolds(result, filed_at);
      uint16_t status = 0;
      if (!filed_before) status = records::FolderInsert(result);
      if (count_document) KillPoint("finish-foldered");
      const bool failed_insert = LogRecordStatus("FOLDER Insert 22" + path, status);
      filed = !failed_insert;
      if (!failed_insert && Settings().debug) PrintLine("AppEND OK To:> Log folder " + path);
      records::FolderClose();
      // A result that no folder entry holds lets go of its document, as when
      // no folder opens, so that its pages do not stay behind unowned.
      if (failed_insert) records::DocTrackDeleteEqual(form.document);
    } else {
      records::DocTrackDeleteEqual(form.document);
    }
    if (Line(line).outgoing & kOutgoingHistory) {
      if (!filed_before || !records::HistoryHolds(result, form, filed_at)) records::HistoryInsert(result, form);
    }
  } else if (form.mail_job == 1) {
    ReturnMailStatus(result, form);
    filed = true;
  }
  return filed;
}

void FillResult(DeviceResult& result, const EventForm& form) {
  result.company = form.company.substr(0, kResultCompanyLength);
  result.subject = form.subject;
  result.recipient = form.recipient;
  result.fax_number = form.fax_number;
  result.hard_copy = form.hard_copy;
  result.cover_used = form.cover_used;
  result.attachment_count = form.attachment_count;
  result.attachments = form.attachments;
  result.kind = form.kind;
  result.api_job = form.api_job;
  result.document = form.document;
  result.cover_page = form.cover_page;
  result.owner = form.owner;
  result.entry_id = form.entry_id;
}

void PrintSettingsByIndex(int16_t pport, int16_t ptype) {
  LineContext& context = CurrentLine();
  if (pport >= 0 && pport <= 2) context.printer_port = "LPT" + std::to_string(pport + 1);
  if (ptype == 0) {
    context.print_mode = "-m3 -s1 -x1";
    context.print_mode_number = 1;
  } else if (ptype == 1) {
    context.print_mode = "-m17";
    context.print_mode_number = 5;
  }
}

}  // namespace server
