#include "server/gamma_fax.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos/dos_env.h"
#include "platform/dos/dos_file.h"
#include "platform/dos/text_file.h"
#include "platform/dos/drives.h"
#include "server/cas_submit.h"
#include "server/charset.h"
#include "server/child_programs.h"
#include "server/console.h"
#include "server/counter_error.h"
#include "server/fax_codes.h"
#include "server/job_files.h"
#include "server/line_slot.h"
#include "server/master_counter.h"
#include "server/server_settings.h"

namespace server {

namespace rec = gamma_record;

namespace {

std::string g_directory;
std::string g_station;

constexpr size_t kMaxDialText = 19;
constexpr size_t kMaxFaxInTries = 100;
constexpr int kBrdqNoResult = 5;  // the tool's answer: no such job

std::span<uint8_t> Bytes(rec::Record& r) { return {r.data(), r.size()}; }
std::span<const uint8_t> Bytes(const rec::Record& r) { return {r.data(), r.size()}; }

std::string Hex4(unsigned v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", v & 0xFFFF);
  return buf;
}

std::string Three(int k) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", k % 1000);
  return buf;
}

std::string Tool() { return Settings().root + "BRDQ.EXE"; }

// One run of the queue tool: true when it ran and ended with 0.
bool RunTool(const std::string& arguments, int& exit_code) {
  return RunChild(Tool(), arguments, false, false, exit_code) && exit_code == 0;
}

// A request file in the root under a fresh GammaStampName (the name moves
// on by one hundredth while it is taken), created and closed again.
std::string NewRequestPath() {
  dos::Handle h = 0;
  std::string name, path;
  if (dos::CreateStamped(Settings().root, GammaStampName, h, name, path) != 0)
    return Settings().root + GammaStampName(dos::Now());
  dos::Close(h);
  return path;
}

// Page k of a first page's path: its last seven characters ("001.TIF")
// replaced by k in three digits and ".TIF".
std::string GammaPagePath(std::string_view first_page, int k) {
  std::string p(first_page);
  if (p.size() < 7) return p;
  return p.substr(0, p.size() - 7) + Three(k) + ".TIF";
}

bool CanOpen(std::string_view path) {
  dos::Handle h = 0;
  if (dos::Open(path, dos::kRead | dos::kDenyNone, h) != 0) return false;
  dos::Close(h);
  return true;
}

std::string BlankPadded(std::string_view text, size_t width) {
  std::string s(text.substr(0, std::min(text.size(), width)));
  s.resize(width, ' ');
  return s;
}

std::string FaxInName(char letter, const std::string& number) {
  return Settings().root + "FaxIn\\" + std::string(1, letter) + number + "001.TIF";
}

// A fresh receive number for "FaxIn\": a number whose fax (under the
// receive letter, or "T" for the Group 4 copy) is still in "FaxIn\" or
// delivered in "Docs\" is passed, so that no received fax replaces
// another. Empty when none is free.
std::string NewFaxInNumber() {
  const ServerSettings& s = Settings();
  return NextFreeReceiveNumber(s.root, s.server_id, s.ReceiveLetter);
}

// The hand-over note of a board fax: root + "FaxIn\" + the receive letter
// + its number + "000.BRD", one line naming the board's page 001. It lives
// from the fax's conversion into "FaxIn\" until the board's pages are
// deleted, so a fax the board hands over again is converted under the same
// number and its routing knows what was filed before.
std::string NotePath(const std::string& number) {
  const ServerSettings& s = Settings();
  return s.root + "FaxIn\\" + std::string(1, s.ReceiveLetter) + number + "000.BRD";
}

std::string NoteText(const std::string& path) {
  dos::TextFile note;
  note.Assign(path);
  std::string line;
  if (note.Reset() != 0) return line;
  note.ReadLine(line);
  note.Close();
  return line;
}

// The number of the note that names the board's page 001; notes whose
// board pages are gone (their fax was filed) are removed on the way.
bool FindNote(const std::string& first_page, std::string& number) {
  const ServerSettings& s = Settings();
  std::vector<std::string> names;
  dos::FindData f;
  for (uint16_t r = dos::FindFirst(s.root + "FaxIn\\" + std::string(1, s.ReceiveLetter) + "????000.BRD",
                                   dos::kAttrArchive, f);
       r == 0; r = dos::FindNext(f))
    names.push_back(f.name);
  for (const std::string& name : names) {
    const std::string path = s.root + "FaxIn\\" + name;
    const std::string named = NoteText(path);
    if (named == first_page && name.size() >= 5) {
      number = name.substr(1, 4);
      return true;
    }
    if (named.empty() || !dos::Exists(named)) dos::Delete(path);
  }
  return false;
}

bool WriteNote(const std::string& number, const std::string& first_page) {
  dos::TextFile note;
  note.Assign(NotePath(number));
  if (note.Rewrite() != 0) return false;
  note.WriteLine(first_page);
  return note.Close() == 0;
}

void DeletePages(const std::string& first_page) {
  for (int k = 1; k < 1000; ++k) {
    const std::string page = GammaPagePath(first_page, k);
    dos::SetAttributes(page, dos::kAttrArchive);
    if (dos::Delete(page) != 0) break;
  }
}

// hh:mm:ss of a moment.
std::string ClockText(const dos::DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

}  // namespace

std::string GammaStampName(const dos::DateTime& moment) {
  const std::string hundredths = Hex4(static_cast<unsigned>(moment.hundredths));
  return Hex4(dos::PackTime(moment)) + Hex4(dos::PackDate(moment)) + ".G" + hundredths.substr(1, 2);
}

const std::string& GammaDirectory() { return g_directory; }

const std::string& GammaStationNumber() {
  if (g_station.empty()) {
    g_station = dos::GetEnv("GAMMA_STATION");
    if (g_station.empty()) g_station = "+1-555-0100";
  }
  return g_station;
}

bool GammaWriteRequest(std::string_view path, const rec::Record& record) {
  dos::Handle h = 0;
  if (dos::Create(path, 0, h) != 0) return false;
  uint32_t written = 0;
  const uint16_t error = dos::WriteAll(h, record.data(), rec::kSize, written);
  if (error != 0) PrintLine("Write:" + std::to_string(error));
  dos::Close(h);
  return true;
}

bool GammaReadRequest(std::string_view path, rec::Record& record, uint16_t& io_error) {
  dos::Handle h = 0;
  io_error = dos::Open(path, dos::kReadWrite | dos::kDenyNone, h);
  if (io_error != 0) return false;
  uint32_t got = 0;
  const uint16_t error = dos::ReadAll(h, record.data(), rec::kSize, got);
  if (error != 0 || got < rec::kSize) {
    PrintLine("Read " + std::string(path) + " Error#" + std::to_string(error != 0 ? error : static_cast<uint16_t>(dos::kReadPastEnd)));
  }
  io_error = dos::Close(h);
  if (io_error != 0) {
    PrintLine("Close " + std::string(path) + " Error#" + std::to_string(io_error));
    return false;
  }
  return true;
}

bool GammaCheck() {
  std::string dir = dos::GetEnv("GFAX");
  if (dir.empty()) {
    PrintLine("Please use SET GFAX=C:\\FAX or the correct path for the GAMMACARD");
    return false;
  }
  if (dir.back() != '\\') dir += '\\';
  g_directory = dir;
  for (int k = 1; k <= kMaxLines; ++k) Line(k).cas_directory = dir;
  GammaStationNumber();
  return true;
}

std::string GammaFilePath(const records::EventForm& form, std::string_view directory, std::string_view name,
                          int kind) {
  const ServerSettings& s = Settings();
  if (name.empty()) return std::string();
  if (kind == 1 && (name[0] == 'C' || name[0] == 'c')) return std::string();
  const std::string source = std::string(directory) + std::string(name);
  if (kind == 1 && (name[0] == 'T' || name[0] == 't')) {
    std::string number;
    std::string target;
    for (size_t tries = 0; tries < kMaxFaxInTries; ++tries) {
      target = s.root + std::string(1, s.ServerLetter) + NextReceiveNumber(s.root, s.server_id) + "001.TIF";
      if (!dos::Exists(target)) break;
    }
    JobListEntry(target);
    int code = 0;
    RunChild(s.root + "PGCONV.EXE", " -q1 " + source + " " + target, true, true, code);
    return target;
  }
  if (s.local) {
    std::string target;
    for (size_t tries = 0; tries < kMaxFaxInTries; ++tries) {
      target = std::string("c:\\") + s.ServerLetter + NextReceiveNumber(s.root, s.server_id) +
               (kind == 8 ? "001.CAS" : "001.TIF");
      if (!dos::Exists(target)) break;
    }
    // A page file stands for its numbered series: every page goes.
    const int result = CopyPageSeries(source, target);
    if (kind == 8) JobListEntry(source);
    JobListEntry(target);
    ReportCopyResult(result == dos::kOk || result == 2 || result == 3 ? result : 2, source + " " + target);
    return target;
  }
  if (form.api_job == 0 || ((kind == 7 || kind == 8) && form.cover_used != 2)) JobListEntry(source);
  return source;
}

std::string GammaListEntry(const records::EventForm& form, int entry) {
  const std::string& root = Settings().root;
  std::string path;
  if (form.mail_job != 0 && form.mail_job != 1) return path;
  const bool mail = form.mail_job == 1;
  if (entry == 0 && mail) {
    path = form.document.empty() ? std::string() : root + "FaxOut\\" + form.document;
  } else if (entry == 0) {
    path = GammaFilePath(form, root + "Docs\\", form.document, 1);
  } else if (entry >= 1 && entry <= 5) {
    path = GammaFilePath(form, root + (mail ? "FaxOut\\" : "Attach\\"), form.attachments[entry - 1], entry + 1);
  } else if (entry == 98) {
    path = GammaFilePath(form, root + "FaxOut\\", form.cover_page, 8);
  } else if (entry == 99) {
    path = GammaFilePath(form, root + "Docs\\", form.cover_page, 7);
  }
  if (path.empty()) return path;
  dos::SetAttributes(path, dos::kAttrReadOnly);
  return path + " -VR=1 -MB=0 -MT=0 -PL=69";
}

bool GammaSubmit(records::EventForm& form, int line, int16_t& task_handle) {
  const ServerSettings& s = Settings();
  task_handle = 0;
  int code = 0;
  const std::string request = NewRequestPath();
  if (!RunChild(Tool(), request + " /I", false, false, code)) {
    PrintLine("Not possible to run " + Tool() + " /I ");
    dos::Delete(request);
    return false;
  }
  if (code != 0) {
    PrintLine("Error requesting an Init rec #" + std::to_string(code));
    dos::Delete(request);
    return false;
  }
  rec::Record r{};
  uint16_t io_error = 0;
  if (!GammaReadRequest(request, r, io_error)) {
    PrintLine("Not able to read Init Rec " + request + " Error#" + std::to_string(io_error));
    return false;
  }
  dos::Delete(request);

  std::string number = form.fax_number;
  ParseFaxCodes(number);
  const std::string dial = CurrentLine().prefix + DialNumber(number);
  if (DialNumber(number).empty()) {
    PrintLine("Incorrect phone number " + form.fax_number);
    return false;
  }
  std::string dial_text = dial;
  if (dial.size() > kMaxDialText) {
    dos::Handle h = 0;
    std::string name, path;
    if (dos::CreateStamped(g_directory, GammaStampName, h, name, path) == 0) {
      dos::Close(h);
      dos::TextFile f;
      f.Assign(path);
      if (f.Rewrite() == 0) {
        f.WriteLine(dial);
        f.Close();
      }
      JobListEntry(path);
      dial_text = "@" + path;
    }
  }

  // The send list first, so that its name goes into the record.
  dos::Handle h = 0;
  std::string list_name, list_path;
  const bool list_made = dos::CreateStamped(g_directory, GammaStampName, h, list_name, list_path) == 0;
  if (list_made) dos::Close(h);

  auto span = Bytes(r);
  std::memset(r.data() + 16, ' ', 32);
  records::PutInt(span, rec::kZero48, 0);
  std::memcpy(r.data() + 16, BlankPadded(form.date, 8).data(), 8);
  std::memcpy(r.data() + 24, BlankPadded(form.time, 8).data(), 8);
  std::memcpy(r.data() + 32, BlankPadded(form.owner, 8).data(), 8);
  std::memcpy(r.data() + 40, BlankPadded(form.entry_id, 8).data(), 8);
  records::PutInt(span, rec::kOne58, 1);
  records::PutInt(span, rec::kZero74, 0);
  records::PutInt(span, rec::kZero76, 0);
  records::PutText(span, rec::kDialText, dial_text);
  records::PutInt(span, rec::kSpeed, 9600);
  const std::string& line_code = CurrentFaxCodes().line_code;
  records::PutText(span, rec::kModemId, "GFAX1." + (line_code.empty() ? std::to_string(line) : line_code));
  records::PutInt(span, rec::kTransfer, 0);
  records::PutText(span, rec::kDestination, ToDosText(form.recipient.substr(0, 20)));
  records::PutInt(span, rec::kThree222, 3);
  records::PutInt(span, rec::kDetect, static_cast<uint16_t>(s.detect_value));
  records::PutText(span, rec::kSendList, list_path);
  records::PutInt(span, rec::kOne294, 1);
  records::PutInt(span, rec::kZero434, 0);

  if (list_made) {
    JobListEntry(list_path);
    dos::TextFile list;
    list.Assign(list_path);
    if (list.Rewrite() == 0) {
      std::vector<int> entries;
      if (!form.cover_page.empty()) {
        if (form.cover_used == 1) entries.push_back(form.cover_page[0] == '#' ? 99 : 98);
        else if (form.cover_used == 2) entries.push_back(99);
      }
      const int attachments = std::clamp<int>(form.attachment_count, 0, records::kEventAttachments);
      for (int k = 0; k <= attachments; ++k) entries.push_back(k);
      for (const int e : entries) {
        const std::string entry = GammaListEntry(form, e);
        if (!entry.empty()) list.WriteLine(entry);
      }
      list.Close();
    }
  }

  const std::string send = NewRequestPath();
  if (!GammaWriteRequest(send, r)) return false;
  const bool ran = RunChild(Tool(), send + " /S", false, false, code);
  dos::Delete(send);
  if (!ran) return false;
  if (code == 0) return true;
  task_handle = static_cast<int16_t>(code);
  PrintLine("Transmitt Error" + std::to_string(code));
  return false;
}

namespace {

// A zeroed request naming a job by its key: date, time, owner and entry id
// in bytes 16 to 47, blank-padded, as the send request carries them.
rec::Record KeyRequest(std::string_view date, std::string_view time, std::string_view owner,
                       std::string_view entry_id) {
  rec::Record r{};
  std::memset(r.data() + 16, ' ', 32);
  std::memcpy(r.data() + 16, BlankPadded(date, 8).data(), 8);
  std::memcpy(r.data() + 24, BlankPadded(time, 8).data(), 8);
  std::memcpy(r.data() + 32, BlankPadded(owner, 8).data(), 8);
  std::memcpy(r.data() + 40, BlankPadded(entry_id, 8).data(), 8);
  return r;
}

rec::Record LineKeyRequest(int line) {
  const LineSlot& slot = Line(line);
  return KeyRequest(slot.date, slot.time, slot.owner, slot.entry_id);
}

// One exchange about a job named by its key: the tool's exit code, or -1
// when the request could not be written or the tool not run.
int KeyExchange(const rec::Record& r, const char* command) {
  const std::string request = NewRequestPath();
  if (!GammaWriteRequest(request, r)) return -1;
  int code = 0;
  const bool ran = RunChild(Tool(), request + " " + command, false, false, code);
  dos::Delete(request);
  return ran ? code : -1;
}

}  // namespace

GammaTask GammaFindTask(const records::EventForm& form) {
  switch (KeyExchange(KeyRequest(form.date, form.time, form.owner, form.entry_id), "/FIND")) {
    case 0: return GammaTask::kHeld;
    case kBrdqNoResult: return GammaTask::kNotHeld;
    default: return GammaTask::kUnknown;
  }
}

bool GammaCancel(int line) { return KeyExchange(LineKeyRequest(line), "/CANCEL") == 0; }

void GammaTaskEnded(int line) { KeyExchange(LineKeyRequest(line), "/DELSTAT"); }

bool GammaGetStatus(int line, DeviceResult& result, records::EventKey& key) {
  result = DeviceResult{};
  key = records::EventKey{};
  rec::Record r = LineKeyRequest(line);
  const std::string request = NewRequestPath();
  if (!GammaWriteRequest(request, r)) return false;
  int code = 0;
  uint16_t io_error = 0;
  bool ok = RunTool(request + " /GETSTAT", code) && GammaReadRequest(request, r, io_error);
  if (ok) {
    auto span = Bytes(std::as_const(r));
    result.time = ClockText(dos::Now());
    const int16_t status = static_cast<int16_t>(records::GetInt(span, rec::kStatus));
    result.status = status == 0 ? "Complete" : "Error";
    result.result_code = status;
    result.pages = static_cast<int16_t>(records::GetInt(span, rec::kPagesSent));
    result.remote_id = records::GetText(span, rec::kRemoteId).substr(0, kResultRemoteIdLength);
    result.duration = static_cast<int16_t>(records::GetInt(span, rec::kConnectSeconds));
    key.queue_order = 0;
    key.date = std::string(reinterpret_cast<const char*>(r.data() + 16), 8);
    key.time = std::string(reinterpret_cast<const char*>(r.data() + 24), 8);
    const std::string owner(reinterpret_cast<const char*>(r.data() + 32), 8);
    key.owner = owner.substr(0, owner.find(' '));
    result.entry_id = std::string(reinterpret_cast<const char*>(r.data() + 40), 8);
  }
  dos::Delete(request);
  return ok;
}

bool GammaReadFirst(rec::Record& record) {
  const std::string request = NewRequestPath();
  int code = 0;
  if (!RunTool(request + " READFIRST", code)) {
    dos::Delete(request);
    return false;
  }
  uint16_t io_error = 0;
  if (!GammaReadRequest(request, record, io_error)) EndProgram(1);
  const bool named = records::GetInt(Bytes(std::as_const(record)), rec::kPagesReceived) != 0;
  if (named) {
    // The board keeps the fax's files: DELETECURRENT takes only the queue
    // entry, and the files go once they are copied into "FaxIn\".
    if (!RunTool(request + " DELETECURRENT", code) && code != 0)
      PrintLine("Error Delete from receive Queue:" + std::to_string(code));
  }
  dos::Delete(request);
  return named;
}

bool GammaReceive(ReceivedFax& fax) {
  fax = ReceivedFax{};
  rec::Record r{};
  if (!GammaReadFirst(r)) return false;
  auto span = Bytes(std::as_const(r));
  fax.time = ClockText(dos::Now());
  const int s = static_cast<int>(records::GetInt(span, rec::kConnectSeconds));
  fax.connect_hours = static_cast<int16_t>(s / 3600);
  fax.connect_minutes = static_cast<int16_t>(s / 60 - fax.connect_hours * 60);
  fax.connect_seconds = static_cast<int16_t>(s - fax.connect_minutes * 60 - fax.connect_hours * 3600);
  fax.pages = static_cast<int32_t>(records::GetInt(span, rec::kPagesReceived));
  fax.remote_id = records::GetText(span, rec::kRemoteId).substr(0, 21);
  fax.file_type = 3;
  fax.path = records::GetText(span, rec::kReceivedPath).substr(0, 80);
  fax.board_status = static_cast<int16_t>(records::GetInt(span, rec::kStatus));
  fax.transfer_type = fax.board_status;
  const std::string text = records::GetText(span, rec::kReceiveText);
  if (text.find("D=") != std::string::npos && text.size() > 8) {
    fax.subaddress = text.substr(8);
    PrintLine(fax.subaddress);
  }
  const std::string modem = records::GetText(span, rec::kModemId);
  if (!modem.empty()) PrintLine("MODEM_ID=" + modem);
  fax.routing_number = 1;
  for (int k = 2; k <= 8; ++k)
    if (fax.path.find("LINE" + std::to_string(k)) != std::string::npos) fax.routing_number = static_cast<int16_t>(k);
  const int transfer = static_cast<int>(records::GetInt(span, rec::kTransfer));
  if (transfer == 0) {
    if (fax.pages <= 0) {
      PrintLine("Received # of Pages =" + std::to_string(fax.pages));
      return false;
    }
    // The board's pages stay until the fax is filed (GammaReceiveDone); a
    // fax the board hands over again finds its note and number.
    fax.device_path = fax.path;
    std::string number;
    fax.recovered = FindNote(fax.path, number);
    if (!dos::Exists(fax.path)) return false;
    if (!fax.recovered) {
      number = NewFaxInNumber();
      if (number.empty()) {
        PrintLine("No free receive number in " + Settings().root + "FaxIn\\ and " + Settings().root +
                  "Docs\\: the fax stays on the board");
        return false;
      }
      if (!WriteNote(number, fax.path)) {
        dos::Delete(NotePath(number));
        PrintLine("Not possible to receive, Error =" + NotePath(number));
        return false;
      }
    }
    return ConvertReceivedTiff(fax.path, fax.board_status, number);
  }
  if (transfer == 1) {
    fax.remote_id = "File:" + fax.remote_id.substr(0, 16);
    return true;
  }
  return false;
}

void GammaReceiveDone(const ReceivedFax& fax, bool filed) {
  if (!filed || fax.device_path.empty()) return;
  DeleteBoardPages(fax.device_path);
  std::string number;
  if (FindNote(fax.device_path, number)) dos::Delete(NotePath(number));
}

void DeleteBoardPages(std::string_view first_page) {
  for (int k = 1; k < 1000; ++k)
    if (dos::Delete(GammaPagePath(first_page, k)) != 0) break;
}

bool ConvertReceivedTiff(std::string& path, int16_t board_status, const std::string& number) {
  const ServerSettings& s = Settings();
  if (board_status != 0) board_status = 8;
  int code = 0;
  // What a conversion of this number made before (cut short, or of a fax
  // the board hands over again) is made anew.
  DeletePages(FaxInName('T', number));
  DeletePages(FaxInName(s.ReceiveLetter, number));
  if (s.tiff4) {
    const std::string target = FaxInName('T', number);
    const bool ran = RunChild(s.root + "PGCONV.EXE", " -q0 " + path + " " + target, true, true, code);
    if (ran && CanOpen(target)) {
      path = target;
      return true;
    }
    if (!ran) PrintLine("Convertion to TIFF 4 not possible");
  }
  const std::string target = FaxInName(s.ReceiveLetter, number);
  SetPageAttributes(path, dos::kAttrArchive);
  const bool ran = RunChild(s.command_processor, " /C " + s.root + "tiffmend.exe " + path + " " + target, false,
                            s.swap, code);
  if (ran && code == 0) {
    if (!CanOpen(target)) return false;
    path = target;
    return true;
  }
  PrintLine("Problem with error correction program TIFFMEND (err " + std::to_string(code) + ")");
  PrintLine("Using alternate method");
  // What the failed run wrote under this fax's fresh number (pages 001 ...
  // up to where it stopped) goes first: the copies take those names.
  for (int k = 1; k < 1000; ++k) {
    const std::string partial = GammaPagePath(target, k);
    dos::SetAttributes(partial, dos::kAttrArchive);
    if (dos::Delete(partial) != 0) break;
  }
  int copied = 0;
  for (int k = 1; k < 1000; ++k) {
    const std::string source = GammaPagePath(path, k);
    const std::string page_target = GammaPagePath(target, k);
    dos::SetAttributes(source, 0);
    dos::Handle in = 0;
    if (dos::Open(source, dos::kRead | dos::kDenyWrite, in) != 0) break;
    dos::Handle out = 0;
    if (const uint16_t error = dos::CreateNew(page_target, 0, out); error != 0) {
      PrintLine("Not possible to receive, Error =" + std::to_string(error));
      dos::Close(in);
      break;
    }
    uint8_t block[1024];
    bool ok = true;
    for (;;) {
      uint16_t got = 0;
      if (dos::Read(in, block, sizeof block, got) != 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      uint16_t written = 0;
      if (dos::Write(out, block, got, written) != 0 || written != got) {
        ok = false;
        break;
      }
    }
    dos::Close(out);
    dos::Close(in);
    if (!ok) {
      // The page stays on the board; the copy is not kept half written.
      dos::Delete(page_target);
      break;
    }
    ++copied;
  }
  path = target;
  return copied > 0;
}

bool GammaPrint(std::string_view file) {
  const LineContext& line = CurrentLine();
  const std::string mode = line.rprnp.empty() ? line.print_mode : line.rprnp;
  int code = 0;
  return RunChild(Settings().root + "PGPRINT.EXE", mode + " " + std::string(file) + " " + line.printer_port, true,
                  Settings().swap, code);
}

int16_t GammaPageCount(std::string_view document) {
  const std::string name(document.substr(0, std::min<size_t>(document.size(), 12)));
  std::string pattern = name.substr(0, std::min<size_t>(name.size(), 6)) + "??";
  if (name.size() > 8) pattern += name.substr(8);
  dos::FindData f;
  int16_t count = 0;
  for (uint16_t r = dos::FindFirst(Settings().root + "Docs\\" + pattern, dos::kAttrArchive, f); r == 0;
       r = dos::FindNext(f)) {
    ++count;
  }
  return count;
}

void GammaLineStates(int line) {
  if (line != 1) return;
  const std::string lstat = g_directory + "LSTAT.BIN";
  int code = 0;
  if (!RunTool(lstat + " /CPSTATES", code)) return;
  dos::Handle h = 0;
  if (dos::Open(lstat, dos::kRead | dos::kDenyNone, h) != 0) return;
  for (int k = 1; k <= 8; ++k) {
    uint8_t w[2];
    uint16_t got = 0;
    if (dos::Read(h, w, 2, got) != 0 || got < 2) break;
    const int16_t value = static_cast<int16_t>(w[0] | (w[1] << 8));
    LineSlot& slot = Line(k);
    slot.line_state = 0;
    slot.receiving = 0;
    slot.pages_done = slot.pages_total = 0;
    slot.percent = 0;
    if (value == 16) slot.line_state = 0;
    else if (value == 17) slot.line_state = 3;
    else if (value == 18) {
      slot.line_state = 4;
      slot.receiving = 1;
    } else {
      slot.line_state = value;
    }
  }
  dos::Close(h);
}

}  // namespace server
