#include "server/cas_submit.h"

#include <algorithm>
#include <cctype>

#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/dos/text_file.h"
#include "server/cas_control_file.h"
#include "server/cas_queues.h"
#include "server/charset.h"
#include "server/console.h"
#include "server/counter_error.h"
#include "server/fax_codes.h"
#include "server/job_files.h"
#include "server/line_slot.h"
#include "server/master_counter.h"
#include "server/server_settings.h"
#include "server/stamp_names.h"
#include "server/text_util.h"

namespace server {
namespace {

namespace hdr = cas_file::header;
namespace rec = cas_file::file_record;
namespace ext = cas_file::external_data;

constexpr uint32_t kDcxIdentification = 0x3ADE68B1;
constexpr size_t kDcxHeaderBytes = 4100;
constexpr size_t kMaxDirectory = 80;
constexpr size_t kMaxSubmitPath = 79;
constexpr uint32_t kMaxTextBody = 64u << 20;
constexpr int kTextColumns = 80, kTextLines = 66;

std::array<uint8_t, 256> g_external_data{};
std::string g_sender_name;
bool g_installed = false;

dos::Handle g_job_list = 0;
bool g_job_list_open = false;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool BeginsWithC(std::string_view name) { return !name.empty() && (name[0] == 'C' || name[0] == 'c'); }

// A write error while a control file is built ends the server as the run
// time does, with the I/O result as the exit code.
bool g_unanswered = false;

[[noreturn]] void RunTimeIoError(uint16_t result) {
  FatalLine("Runtime error " + std::to_string(result), result > 255 ? 255 : result);
}

// The external data block of the current line's driver: its CAS directory
// into slot, its sender name into the server's.
void ReadExternalData(LineSlot& slot) {
  g_external_data.fill(' ');
  cas::Registers r = CasRegisters(0x0E);
  r.ds_dx = g_external_data.data();
  r.ds_dx_size = g_external_data.size();
  cas::Int2F(r);
  const records::ConstBytes block(g_external_data.data(), g_external_data.size());
  slot.cas_directory = records::GetText(block, ext::kCasDirectory).substr(0, kMaxDirectory);
  g_sender_name = records::GetText(block, ext::kSenderName);
}

// Pages of a text as the driver lays it out: a line ends at LF or CR LF
// (a CR alone returns to the first column), a line longer than 80 columns
// goes on on the next one, a page holds 66 lines, a form feed starts a new
// page unless the page has just filled, Ctrl-Z ends the text, an empty
// text gives one page.
uint16_t TextPageCount(std::string_view text) {
  int pages = 0, line = 0, column = 0;
  bool open = false, full = false;
  auto touch = [&] {
    if (open) return;
    full = false;
    open = true;
    ++pages;
    line = 0;
    column = 0;
  };
  auto new_line = [&] {
    touch();
    column = 0;
    if (++line >= kTextLines) {
      open = false;
      full = true;
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == 26) break;
    switch (c) {
      case '\n': new_line(); break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') {
          new_line();
          ++i;
        } else {
          column = 0;
        }
        break;
      case '\f':
        if (!open && full) {
          full = false;
        } else {
          touch();
          open = false;
        }
        break;
      case '\t':
        if (column >= kTextColumns) new_line();
        touch();
        column = std::min(kTextColumns, (column / 8 + 1) * 8);
        break;
      case '\b':
        if (column > 0) --column;
        break;
      default:
        if (c < 0x20) break;
        if (column >= kTextColumns) new_line();
        touch();
        ++column;
        break;
    }
  }
  return static_cast<uint16_t>(std::clamp(pages, 1, 65535));
}

}  // namespace

cas::Registers CasRegisters(uint8_t al) {
  cas::Registers r;
  r.SetAx(static_cast<uint8_t>(CurrentLine().mplx & 0xFF), al);
  return r;
}

std::array<uint8_t, 256>& CasExternalData() { return g_external_data; }
const std::string& CasSenderName() { return g_sender_name; }
bool CasDriverInstalled() { return g_installed; }

bool CasDriverAnswers() {
  cas::Registers r = CasRegisters(0x00);
  cas::Int2F(r);
  return r.al() == 0xFF;
}

bool CasDriverCheck() {
  bool any = false;
  for (int k = 1; k <= Settings().FaxLines; ++k) {
    LineSlot& slot = Line(k);
    CurrentLine().mplx = slot.mplx != 0 ? slot.mplx : kDefaultMultiplex;
    if (!CasDriverAnswers()) {
      PrintLine("!!!!!!No CAS driver Installed, please correct");
      continue;
    }
    ReadExternalData(slot);
    any = true;
  }
  // The lines above name no place: when no line's driver answered, say
  // where the driver process was looked for.
  if (!any && Settings().FaxLines > 0) {
    PrintLine("No CAS driver process answers on the socket that CAS_SOCKET names:");
    PrintLine("  " + cas::DriverSocketPath());
  }
  return any;
}

void CasInstalled() {
  cas::Registers r;
  r.SetAx(static_cast<uint8_t>(kDefaultMultiplex), 0x00);
  cas::Int2F(r);
  g_installed = r.al() == 0xFF;
  ClearQueueCounts();
}

bool CasLineAnswers(int k) {
  LineSlot& slot = Line(k);
  CurrentLine().mplx = slot.mplx != 0 ? slot.mplx : kDefaultMultiplex;
  if (!CasDriverAnswers()) return false;
  if (slot.cas_directory.empty()) {
    ReadExternalData(slot);
    CurrentLine().cas_directory = slot.cas_directory;
  }
  return !slot.cas_directory.empty();
}

uint32_t CasTimeStamp(const dos::DateTime& now) {
  dos::DateTime t = now;
  if (Settings().FaxLines > 1) t = dos::AddSeconds(t, t.second < 55 ? 5 : 60 - t.second);
  return static_cast<uint32_t>(dos::PackDate(t)) << 16 | dos::PackTime(t);
}

bool CasSubmitUnanswered() { return g_unanswered; }

uint32_t CasTimeStamp() { return CasTimeStamp(dos::Now()); }

uint16_t DcxPageCount(std::string_view path) {
  dos::SetAttributes(path, dos::kAttrArchive);
  dos::Handle file;
  if (dos::Open(path, dos::kRead, file) != 0) return 0;
  std::vector<uint8_t> head(kDcxHeaderBytes, 0);
  uint32_t read = 0;
  dos::ReadAll(file, head.data(), static_cast<uint32_t>(head.size()), read);
  dos::Close(file);
  const records::ConstBytes bytes(head.data(), head.size());
  uint16_t pages = 0;
  for (size_t at = 4; at + 4 <= head.size() && records::Le32(bytes, at) != 0; at += 4) ++pages;
  return pages;
}

uint16_t BodyPageCount(std::string_view path) {
  dos::Handle file;
  if (dos::Open(path, dos::kRead, file) != 0) return 0;
  uint8_t first[4] = {0, 0, 0, 0};
  uint16_t got = 0;
  dos::Read(file, first, sizeof first, got);
  if (got == 4 && records::Le32(records::ConstBytes(first, 4), 0) == kDcxIdentification) {
    dos::Close(file);
    return DcxPageCount(path);
  }
  // A PCX header: manufacturer 10, a version up to 5, run-length encoding.
  if (got >= 3 && first[0] == 10 && first[1] <= 5 && first[2] == 1) {
    dos::Close(file);
    return 1;
  }
  uint32_t size = 0, position = 0, read = 0;
  dos::FileSize(file, size);
  std::string text(std::min<uint32_t>(size, kMaxTextBody), '\0');
  dos::Seek(file, 0, dos::kSeekSet, position);
  dos::ReadAll(file, text.data(), static_cast<uint32_t>(text.size()), read);
  dos::Close(file);
  text.resize(read);
  return TextPageCount(text);
}

uint16_t OpenJobList(int k) {
  std::string name, path;
  const uint16_t result = CreateServerStampName(Settings().root, g_job_list, name, path);
  g_job_list_open = result == 0;
  Line(k).list_file = g_job_list_open ? name.substr(0, 12) : std::string();
  return result;
}

void JobListEntry(std::string_view path) {
  if (!g_job_list_open) return;
  const std::string line = std::string(path) + "\r\n";
  uint32_t written = 0;
  dos::WriteAll(g_job_list, line.data(), static_cast<uint32_t>(line.size()), written);
}

void CloseJobList() {
  if (!g_job_list_open) return;
  dos::Close(g_job_list);
  g_job_list_open = false;
}

std::vector<uint8_t> WriteCoverForm(std::string_view name, std::string& logo) {
  const std::string& root = Settings().root;
  std::vector<uint8_t> block;
  logo.clear();
  const std::string path = dos::JoinPlainName(root + "FaxOut\\", name);
  dos::TextFile form;
  form.Assign(path);
  if (!path.empty() && form.Reset() == 0) {
    bool logo_found = false;
    std::string line;
    while (form.ReadLine(line)) {
      if (line == "\x1A") continue;
      if (!logo_found && (Contains(line, ".P") || Contains(line, ".p"))) {
        logo_found = true;
        logo = line;
        continue;
      }
      const std::string text = ToDosText(line);
      block.insert(block.end(), text.begin(), text.end());
      block.push_back('\r');
      block.push_back('\n');
    }
    block.push_back(0);
    form.Close();
    dos::Delete(path);
  }
  // The logo must be a file of INI\; anything else gives the standard one.
  const size_t first = logo.find_first_not_of(' ');
  const std::string trimmed = first == std::string::npos ? std::string() : TrimRight(logo.substr(first));
  const std::string logo_path = dos::JoinPlainName(root + "INI\\", trimmed);
  if (logo_path.empty() || dos::SetAttributes(logo_path, dos::kAttrReadOnly) != 0)
    logo = "COVER.PCX";
  else
    logo = trimmed;
  return block;
}

void WriteFileRecord(const records::EventForm& E, int entry, std::vector<uint8_t>& out) {
  const ServerSettings& s = Settings();
  const bool mail = E.mail_job == 1;
  std::string directory, name;
  if (entry == 0) {
    if (E.document.empty() || BeginsWithC(E.document)) return;
    directory = mail ? "FaxOut\\" : "Docs\\";
    name = E.document;
  } else if (entry >= 1 && entry <= records::kEventAttachments) {
    directory = mail ? "FaxOut\\" : "Attach\\";
    name = E.attachments[entry - 1];
  } else if (entry == 99) {
    directory = mail ? "FaxOut\\" : "Docs\\";
    name = E.cover_page;
  } else {
    return;
  }
  name = name.substr(0, 12);
  // A name from the record that is not a plain file name names no file:
  // the record stays empty and the driver refuses the task.
  const std::string source = dos::JoinPlainName(s.root + directory, name);
  std::string path;
  if (!s.local) {
    path = source;
    if (!path.empty() && ((entry == 0 && E.api_job == 0) || (entry == 99 && E.cover_used != 2))) JobListEntry(path);
  } else {
    path = "C:\\" + std::string(1, s.ServerLetter) + NextReceiveNumber(s.root, s.server_id) + "001.DCX";
    JobListEntry(path);
    ReportCopyResult(source.empty() ? dos::kFileNotFound : CopyPageSeries(source, path), source.empty() ? name : source);
  }
  if (!path.empty()) dos::SetAttributes(path, dos::kAttrReadOnly);

  // The extension tells PCX, DCX and FAX files; the three hexadecimal
  // digits of a document name's user number (".D05", ".F3A") tell nothing.
  // Converted documents (the server letter) and generated covers ("#") are
  // DCX files.
  const std::string extension = name.find('.') == std::string::npos ? std::string() : name.substr(name.find('.'));
  const bool user_number = extension.size() == 4 && std::all_of(extension.begin() + 1, extension.end(), [](char c) {
                             return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                           });
  const std::string typed = user_number ? name.substr(0, name.find('.')) : name;
  uint8_t type = rec::kText;
  if (Contains(typed, ".P") || Contains(typed, ".p")) type = rec::kPcx;
  if (Contains(typed, ".D") || Contains(typed, ".d") || Contains(typed, ".F") || Contains(typed, ".f") ||
      (!name.empty() && (name[0] == s.ServerLetter || name[0] == '#')) || E.cover_used == 2)
    type = rec::kDcx;

  std::vector<uint8_t> record(cas_file::kFileRecordSize, 0);
  const records::Bytes r(record.data(), record.size());
  records::PutInt(r, rec::kFileType, type);
  records::PutText(r, rec::kPath, path);
  records::PutInt(r, rec::kPageLength, 255);
  out.insert(out.end(), record.begin(), record.end());
}

bool CasSubmitTask(const records::EventForm& E, int line, int16_t& handle) {
  const ServerSettings& s = Settings();
  g_unanswered = false;
  const LineContext& context = CurrentLine();

  dos::Handle file;
  std::string name, path;
  if (const uint16_t result = CreateServerStampName(context.cas_directory, file, name, path); result != 0) {
    PrintLine("Error creating ctrl->" + path + ":" + ":" + std::to_string(result));
    return false;
  }

  std::vector<uint8_t> bytes(cas_file::kHeaderSize, 0);
  const records::Bytes h(bytes.data(), bytes.size());
  records::PutInt(h, hdr::kTransferType, E.transfer_type & 0xFF);
  const uint32_t stamp = CasTimeStamp();
  records::PutInt(h, hdr::kTime, stamp & 0xFFFF);
  records::PutInt(h, hdr::kDate, stamp >> 16);
  const bool cas_form = (Contains(E.cover_page, ".CAS") || Contains(E.cover_page, ".cas")) && E.cover_used == 1;
  records::PutInt(h, hdr::kFirstFileOffset, cas_file::kHeaderSize);

  std::string dial = DialNumber(context.prefix + E.fax_number);
  if (s.device_kind == kDeviceFaxination) {
    const FaxCodes& codes = CurrentFaxCodes();
    if (!codes.routing_code.empty()) dial += "#" + codes.routing_code;
    if (!codes.line_code.empty()) {
      const char first = codes.line_code[0];
      if (first >= '1' && first <= '9')
        dial += "%C" + codes.line_code;
      else if (codes.line_code.size() > 1)
        dial += "%C" + codes.line_code.substr(1, 1);
    }
  }
  // A dial string the header cannot hold whole would dial another number.
  if (dial.empty() || dial.size() > hdr::kDialString.width - 1) {
    dos::Close(file);
    // The control file made for the task goes with it, so that refused
    // tasks leave no empty files in the CAS directory.
    dos::Delete(path);
    PrintLine("Incorrect phone number>" + E.fax_number);
    return false;
  }

  records::PutText(h, hdr::kDialString, dial);
  records::PutInt(h, hdr::kQueueOrder, E.queue_order);
  records::PutText(h, hdr::kDateText, E.date);
  records::PutText(h, hdr::kTimeText, E.time);
  records::PutText(h, hdr::kOwner, E.owner);
  records::PutText(h, hdr::kEntryId, E.entry_id);
  records::PutText(h, hdr::kRecipient, ToDosText(E.recipient));
  records::PutText(h, hdr::kSenderName, g_sender_name);

  std::string logo;
  if (cas_form) {
    std::vector<uint8_t> block = WriteCoverForm(E.cover_page, logo);
    // The offset of the first file record is a 16-bit word.
    const size_t room = 0xFFFF - cas_file::kHeaderSize;
    if (block.size() > room) {
      block.resize(room);
      block.back() = 0;
    }
    bytes.insert(bytes.end(), block.begin(), block.end());
    records::PutInt(records::Bytes(bytes.data(), cas_file::kHeaderSize), hdr::kFirstFileOffset,
                    cas_file::kHeaderSize + block.size());
  }

  std::vector<uint8_t> file_records;
  if (!E.cover_page.empty() && E.cover_page[0] == '#' && !cas_form) WriteFileRecord(E, 99, file_records);
  if (E.cover_used == 2) WriteFileRecord(E, 99, file_records);
  WriteFileRecord(E, 0, file_records);
  const int attachments = std::clamp<int>(E.attachment_count, 0, records::kEventAttachments);
  for (int k = 1; k <= attachments; ++k) WriteFileRecord(E, k, file_records);

  const records::Bytes header(bytes.data(), cas_file::kHeaderSize);
  records::PutInt(header, hdr::kFileCount, file_records.size() / cas_file::kFileRecordSize);
  if (cas_form) records::PutText(header, hdr::kLogoPath, s.root + "INI\\" + logo);
  bytes.insert(bytes.end(), file_records.begin(), file_records.end());

  uint32_t written = 0;
  uint16_t result = dos::WriteAll(file, bytes.data(), static_cast<uint32_t>(bytes.size()), written);
  if (result == 0 && written != bytes.size()) result = dos::kDiskWriteError;
  const uint16_t closed = dos::Close(file);
  if (result == 0) result = closed;
  if (result != 0) {
    dos::Delete(path);
    RunTimeIoError(result);
  }

  std::vector<uint8_t> submitted(path.begin(), path.begin() + std::min(path.size(), kMaxSubmitPath));
  submitted.push_back(0);
  cas::Registers r = CasRegisters(0x01);
  r.ds_dx = submitted.data();
  r.ds_dx_size = submitted.size();
  const uint16_t asked = r.ax;
  cas::Int2F(r);
  // Registers that come back as they went: no driver answered, and one that
  // died while it answered may have taken the task all the same.
  g_unanswered = r.ax == asked;
  const int16_t ax = static_cast<int16_t>(r.ax);
  handle = ax;
  if (ax >= 1) {
    Line(line).task_handle = ax;
    if (s.debug) {
      WriteText("Mplx=");
      WriteNumber(context.mplx, 4);
      PrintStatusLine(":CAS Event-task accepted =", ax);
    }
    return true;
  }
  PrintLine("Not accepted by the CAS Error " + CasErrorText(ax));
  if (!g_unanswered) dos::Delete(path);
  return false;
}

}  // namespace server
