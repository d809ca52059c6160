#include "server/outgoing.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/dos/dos_clock.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/console.h"
#include "server/conversion.h"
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

// IsEventDue without its console line.
bool Due(const EventForm& form, int line) {
  const ServerSettings& s = Settings();
  dos::DateTime moment;
  moment.day = PartOf(form.date, 0);
  moment.month = PartOf(form.date, 3);
  moment.year = dos::FullYear(PartOf(form.date, 6));
  moment.hour = PartOf(form.time, 0);
  moment.minute = PartOf(form.time, 3);
  moment.second = 0;
  if (dos::PackDateTime(moment) >= dos::PackDateTime(dos::Now())) return false;

  std::string number = form.fax_number;
  ParseFaxCodes(number);
  const FaxCodes& codes = CurrentFaxCodes();
  if (!codes.line_code.empty() && CodeValue(codes.line_code) != line) return false;
  if (!codes.server_code.empty() && CodeValue(codes.server_code) != s.server_number) return false;

  if (form.state >= 20 || form.ready != 1) return false;
  if (form.slave_number >= 10 && form.slave_number != OwnClaim(line)) return false;
  return true;
}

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

bool PickEvent(EventForm& form, int line) {
  uint16_t status = records::EventFileCall(records::kOpGetFirst, 0);
  if (LogRecordStatus("Pick 26", status)) return false;
  // Events retried in this walk, by their new keys: the walk starts again
  // from the first event after a retry and must not try them twice.
  std::vector<records::EventKey> retried;
  while (status == records::kSuccess) {
    records::LoadEvent(form);
    g_walk_moved = false;
    const bool again = std::find(retried.begin(), retried.end(), records::KeyOf(form)) != retried.end();
    if (!again && !CheckRetries(form, line) && IsEventDue(form, line) && DeliverFax(form, line)) return true;
    if (g_walk_moved) retried.push_back(records::KeyOf(form));
    status = records::EventFileCall(g_walk_moved ? records::kOpGetFirst : records::kOpGetNext, 0);
  }
  if (status != records::kEndOfFile) LogRecordStatus("Pick 26", status);
  return false;
}

bool CheckRetries(EventForm& form, int line) {
  if (form.retry_count <= Settings().Retries) return false;
  // An event out on another line (of a server whose Retries may be higher)
  // is that line's to finish: retired here, a fax sent there would be filed
  // as failed.
  if (form.slave_number >= 10 && form.slave_number != OwnClaim(line)) return false;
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
      Line(line).task_handle = handle;
      PrintLine("Event taken back from the device: " + form.entry_id);
      return true;
    }
    // A device that did not answer may hold it still: asked again later.
    if (held == HeldTask::kUnknown) return false;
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
  if (DeviceSubmitUnanswered() || !DeviceLineReady(line)) return false;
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
  if (form.group_name.empty()) PrintFinished(form, result, line);

  // The fax is filed before its event leaves the queue, so that a server
  // stopped at any moment of the finish leaves the event behind (still
  // "Sending" under this line's claim) and finishes it again after its
  // restart; FileResult recognises what the cut-short finish filed already.
  // The event is read again under the lock first: one that another program
  // has finished or deleted meanwhile is filed by nobody here.
  KillPoint("finish-begun");
  if (records::FindEvent("Finish", records::KeyOf(form))) {
    FillResult(result, form);
    FileResult(result, form, true, line);
    KillPoint("finish-filed");
    LogRecordStatus("EVENT Delete 25", records::EventFileCall(records::kOpDelete, 0));
  }

  context.printer_port = kept.printer_port;
  context.print_mode = kept.print_mode;
  context.print_mode_number = kept.print_mode_number;
  return true;
}

void FileResult(DeviceResult& result, const EventForm& form, bool count_document, int line) {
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
  }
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
