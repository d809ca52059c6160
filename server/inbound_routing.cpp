#include "server/inbound_routing.h"

#include <algorithm>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "server/console.h"
#include "server/device_dispatch.h"
#include "server/hex_text.h"
#include "server/job_control.h"
#include "server/job_files.h"
#include "server/kill_points.h"
#include "server/line_slot.h"
#include "server/outgoing.h"
#include "server/records/doc_tracking.h"
#include "server/records/document_record.h"
#include "server/records/filing.h"
#include "server/records/record_manager.h"
#include "server/records/routing_records.h"
#include "server/reports.h"
#include "server/server_log.h"
#include "server/server_config.h"
#include "server/server_settings.h"

namespace server {
namespace {

using records::RecordFile;

constexpr int16_t kBoardPrinted = 8;

// Set by DeliverReceived when a user got the fax through a mail gateway:
// the gateway's status file names the fax in FaxIn\, which must stay.
bool g_delivered_by_mail = false;

// Set by DeliverReceived when a delivery failed for a reason of the moment
// (a copy or a record that could not be written): the fax is not filed,
// and stays with the device to be routed again.
bool g_delivery_failed = false;

// The name this routing has copied into Docs\ already: every delivery of
// one fax shares that one copy.
std::string g_docs_copy;

// Deliveries of this routing into Docs\ that are filed (now or before).
int g_docs_deliveries = 0;

bool NamesNone(std::string_view text) { return text.find("None") != std::string_view::npos; }

// The last 12 characters of a received fax's path: its name in FaxIn\.
std::string ReceivedName(const ReceivedFax& received) {
  const std::string& path = received.path;
  return path.size() > 12 ? path.substr(path.size() - 12) : path;
}

// One get equal with wait lock on USERS.DAT by key_number, between its own
// open and close.
bool FindUser(std::string_view key_text, int16_t key_number, std::string_view open_context,
              std::string_view close_context, UserForm& user) {
  records::PositionBlock block{};
  const std::string path = Settings().root + "INI\\" + "USERS.DAT";
  std::vector<uint8_t> key(256, 0);
  std::copy_n(path.begin(), std::min<size_t>(path.size(), key.size() - 1), key.begin());
  std::vector<uint8_t> data(dosclient::kUserRecordLength, 0);
  const std::string owner = records::OwnerName();
  std::copy_n(owner.begin(), std::min<size_t>(owner.size(), data.size() - 1), data.begin());
  uint16_t length = dosclient::kUserRecordLength;
  if (LogRecordStatus(open_context, records::RecordManagerCall(records::kOpOpen, block, data.data(), length,
                                                               key.data(), 0, static_cast<uint16_t>(key.size()))))
    return false;

  std::fill(key.begin(), key.end(), 0);
  key_text = key_text.substr(0, 20);
  std::copy(key_text.begin(), key_text.end(), key.begin());
  std::fill(data.begin(), data.end(), 0);
  length = dosclient::kUserRecordLength;
  const uint16_t status = records::RecordManagerCall(records::kOpGetEqual + records::kWaitLock, block, data.data(),
                                                     length, key.data(), key_number,
                                                     static_cast<uint16_t>(key.size()));
  const bool found = status == records::kSuccess;
  if (found) user = dosclient::DecodeUserRecord(records::ConstBytes(data.data(), length));
  else if (status != records::kKeyNotFound) LogRecordStatus(open_context, status);

  length = 0;
  LogRecordStatus(close_context, records::RecordManagerCall(records::kOpClose, block, data.data(), length,
                                                            key.data(), 0, static_cast<uint16_t>(key.size())));
  return found;
}

// The whole content of a file, or false when it cannot be read.
bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
  bytes.clear();
  dos::Handle handle = 0;
  if (dos::Open(path, dos::kRead | dos::kDenyNone, handle) != dos::kOk) return false;
  std::vector<uint8_t> block(16384);
  bool ok = true;
  for (;;) {
    uint32_t read = 0;
    if (dos::ReadAll(handle, block.data(), static_cast<uint32_t>(block.size()), read) != dos::kOk) {
      ok = false;
      break;
    }
    if (read == 0) break;
    bytes.insert(bytes.end(), block.begin(), block.begin() + read);
  }
  dos::Close(handle);
  return ok;
}

// True when the page series of target holds exactly the pages of source.
bool SameSeries(const std::string& source, const std::string& target) {
  for (int k = 1; k <= 999; ++k) {
    const std::string from = PagePath(source, k), to = PagePath(target, k);
    if (from.empty() || to.empty()) return false;
    const bool more = dos::Exists(from);
    if (more != dos::Exists(to)) return false;
    if (!more) return k > 1;
    std::vector<uint8_t> a, b;
    if (!ReadWhole(from, a) || !ReadWhole(to, b) || a != b) return false;
  }
  return true;
}

// The fax's pages from FaxIn\ into Docs\ under its name, once per routing:
// a series there that holds these pages already (a delivery made before
// the server stopped) is kept. A copy cut short is removed again. 0, or the
// result of the failed copy.
int CopyIntoDocs(const std::string& name, const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return dos::kFileNotFound;
  if (g_docs_copy == name) return dos::kOk;
  if (!SameSeries(source, target)) {
    const int copied = CopyPageSeries(source, target, false);
    if (copied != dos::kOk) {
      for (int k = 1; k <= 999; ++k) {
        const std::string page = PagePath(target, k);
        dos::SetAttributes(page, dos::kAttrArchive);
        if (page.empty() || dos::Delete(page) != dos::kOk) break;
      }
      return copied;
    }
  }
  g_docs_copy = name;
  return dos::kOk;
}

// True when the folder that FileResult would file a received fax into (the
// user's "Incoming" folder, else his "Default" folder) holds it already.
bool FiledBefore(const DeviceResult& result, const records::EventForm& form, dos::DateTime& stamp) {
  for (const std::string& path : {dos::JoinPlainName(Settings().root + "Folders\\", form.folder_id + ".DAT"),
                                  DefaultFolderPath(form.user_number)}) {
    if (path.empty() || !records::FolderOpen(path)) continue;
    const bool held = records::FolderHoldsReceived(result, stamp);
    records::FolderClose();
    return held;
  }
  return false;
}

// The line whose own settings route the fax: on the Gamma Fax board the
// board line it arrived on (each board line is one of the server's lines),
// on the other devices the line that took it.
int ArrivalLine(const ReceivedFax& received, int line) {
  const ServerSettings& s = Settings();
  if (s.device_kind != kDeviceGammaFax || received.routing_number <= 0 || received.routing_number == line)
    return line;
  if (received.routing_number > s.FaxLines) {
    PrintLine("Received on board line " + std::to_string(received.routing_number) +
              ", which is not configured: routed by line " + std::to_string(line));
    return line;
  }
  return received.routing_number;
}

}  // namespace

bool FindUserById(std::string_view user_id, UserForm& user) {
  return FindUser(user_id, 0, "User 1", "User close 1", user);
}

bool FindUserByRoutingId(std::string_view routing_id, UserForm& user) {
  if (routing_id.empty()) return false;
  return FindUser(routing_id, 1, "User T30", "UserT30 close 1", user);
}

bool RouteReceived(const ReceivedFax& fax, int line) {
  ReceivedFax received = fax;
  bool unrouted = true;
  g_delivered_by_mail = false;
  g_delivery_failed = false;
  g_docs_copy.clear();
  g_docs_deliveries = 0;
  const int route_line = ArrivalLine(received, line);
  if (route_line != line) SetLineContext(route_line);
  const ServerSettings& s = Settings();
  if (s.csi_routing) unrouted = !RouteByCsi(received, route_line);
  // The sub-address decides over the station id: a fax routed by its CSI
  // whose sub-address finds nobody is also kept as unrouted.
  if (s.did_routing) unrouted = !RouteByDid(received, route_line);
  if (received.routing_number != 0 && RouteByLine(received, route_line)) unrouted = false;
  // A fax is filed when every delivery it got is written, and, when no rule
  // routed it, once m_receiv.dat lists it; until then it stays
  // in FaxIn\ and with the device.
  bool filed = false;
  if (g_delivery_failed) {
    filed = false;
  } else if (unrouted) {
    filed = records::InsertMasterReceive(received, route_line);
  } else {
    // A filing cut short may have counted a use whose entry it did not
    // write: the uses of a fax taken again are its deliveries.
    if (received.recovered && g_docs_deliveries > 0)
      records::DocTrackSetUses(ReceivedName(received), g_docs_deliveries);
    if (!g_delivered_by_mail) DeleteReceivedPages(ReceivedName(received));
    filed = true;
  }
  if (route_line != line) SetLineContext(line);
  return filed;
}

void RememberRemoteCsi(std::string_view remote_id) {
  if (!records::OpenRemoteCsiFile()) return;
  records::Bytes record = records::RecordBuffer(RecordFile::kRemoteCsi);
  std::fill(record.begin(), record.end(), 0);
  records::PutText(record, records::kRcsiRemoteId, remote_id);
  // A remote id already listed answers "duplicate key", which is no fault.
  records::RecordFileCall(RecordFile::kRemoteCsi, records::kOpInsert);
  records::CloseRecordFile(RecordFile::kRemoteCsi);
}

bool RouteByCsi(ReceivedFax& received, int line) {
  RememberRemoteCsi(received.remote_id);
  if (records::OpenRecordFile(RecordFile::kCsiGroup) != records::kSuccess) return false;
  const uint16_t status = records::FindRecord(RecordFile::kCsiGroup, received.remote_id);
  const std::vector<uint8_t> route(records::RecordBuffer(RecordFile::kCsiGroup).begin(),
                                   records::RecordBuffer(RecordFile::kCsiGroup).end());
  records::CloseRecordFile(RecordFile::kCsiGroup);
  if (status != records::kSuccess) {
    if (status != records::kKeyNotFound) LogRecordStatus("OPEN", status);
    return false;
  }
  bool routed = false;
  const int16_t port = static_cast<int16_t>(records::GetInt(route, records::kCsiPrintPort));
  if (port != 0)
    PrintReceived(received, static_cast<int16_t>(port - 1),
                  static_cast<int16_t>(records::GetInt(route, records::kCsiPrintType)));
  const std::string user = records::GetText(route, records::kCsiUser);
  if (!NamesNone(user)) routed = RouteToUser(received, user, "Routed by CSI", line);
  const std::string group = records::GetText(route, records::kCsiGroup);
  if (!NamesNone(group))
    routed = RouteToGroup(received, records::GetText(route, records::kCsiGroupFile), "Routed by CSI", line);
  return routed;
}

bool RouteByDid(ReceivedFax& received, int line) {
  UserForm user;
  if (!FindUserByRoutingId(received.subaddress, user)) return false;
  return DeliverReceived(received, user, "Routed by DID/DTMF/T30", line);
}

bool RouteByLine(ReceivedFax& received, int line) {
  const LineSlot& slot = Line(line);
  const bool debug = Settings().debug;
  bool routed = false;
  // A fax taken again was printed when it was first taken.
  if ((slot.incoming & kIncomingConfirmation) && !received.recovered) {
    PrintLine("Now Printing Incoming Confirmation");
    ReportData data;
    data.from = received.remote_id;
    data.recipient = "Please deliver to correct receiver";
    data.company = "Incoming Fax";
    data.folder = "Master receive folder";
    data.pages = static_cast<int16_t>(received.pages);
    data.date = received.date;
    data.time = received.time;
    data.retries = 0;
    data.hours = received.connect_hours;
    data.minutes = received.connect_minutes;
    data.seconds = received.connect_seconds;
    data.remote_id = received.remote_id;
    TransmissionReport(data, 'I');
  }
  if (slot.incoming & kIncomingPrint) {
    if (debug) PrintLine("Now Routing by Line=> to Printer");
    PrintReceived(received, slot.pport, slot.ptype);
  }
  if (!NamesNone(slot.ruser)) {
    if (debug) PrintLine("Now Routing by Line=> to User");
    routed = RouteToUser(received, slot.ruser, "Routed by Line", line);
  }
  if (!NamesNone(slot.rgroup)) {
    if (debug) PrintLine("Now Routing by Line=> to Group");
    routed = RouteToGroup(received, LookupRoutingGroup(slot.rgroup), "Routed by Line", line);
  }
  return routed;
}

std::string LookupRoutingGroup(std::string_view routing_code) {
  if (records::OpenRecordFile(RecordFile::kGroups) != records::kSuccess) return {};
  std::string group_file;
  const uint16_t status = records::FindRecord(RecordFile::kGroups, routing_code);
  if (status == records::kSuccess)
    group_file = records::GetText(records::RecordBuffer(RecordFile::kGroups), records::kGroupFile);
  else if (status != records::kKeyNotFound)
    LogRecordStatus("OPEN", status);
  records::CloseRecordFile(RecordFile::kGroups);
  return group_file;
}

bool RouteToUser(ReceivedFax& received, std::string_view user_id, std::string_view route_text, int line) {
  UserForm user;
  if (!FindUserById(user_id.substr(0, 20), user)) return false;
  return DeliverReceived(received, user, route_text, line);
}

bool RouteToGroup(ReceivedFax& received, std::string_view group_file, std::string_view route_text, int line) {
  // A member file name from a routing table is a plain name in Inbound\;
  // any other answers "file name" and routes nobody.
  if (records::OpenRecordFile(RecordFile::kMembers, group_file) != records::kSuccess) return false;
  // The member ids are read first: each delivery opens other files, and the
  // member file stays open only for its own walk.
  std::vector<std::string> members;
  uint16_t status = records::RecordFileCall(RecordFile::kMembers, records::kOpGetFirst);
  while (status == records::kSuccess) {
    members.push_back(records::GetText(records::RecordBuffer(RecordFile::kMembers), records::kMemberUserId));
    status = records::RecordFileCall(RecordFile::kMembers, records::kOpGetNext);
  }
  if (status != records::kEndOfFile) LogRecordStatus("Group list", status);
  records::CloseRecordFile(RecordFile::kMembers);
  bool routed = false;
  for (const std::string& member : members) routed = RouteToUser(received, member, route_text, line);
  return routed;
}

bool DeliverReceived(ReceivedFax& received, const UserForm& user, std::string_view route_text, int line) {
  const ServerSettings& s = Settings();
  const std::string name = ReceivedName(received);

  records::EventForm form;
  form.document = name;
  form.owner = user.user_id;
  form.subject = std::string(route_text);
  form.recipient = user.user_name;
  form.attachment_count = 0;
  form.kind = 1;
  form.api_job = 1;
  form.user_number = user.user_number;
  form.folder_id = Hex3(static_cast<uint16_t>(user.user_number)) + "02000";

  DeviceResult result;
  result.date = received.date;
  result.time = received.time;
  result.status = std::string(records::StatusWords[records::kStatusReceived]);
  result.pages = static_cast<int16_t>(received.pages & 0xFF);
  result.remote_id = received.remote_id.substr(0, kResultRemoteIdLength);
  const int duration = received.connect_hours * 3600 + received.connect_minutes * 60 + received.connect_seconds;
  result.duration = static_cast<int16_t>(std::clamp(duration, -32768, 32767));
  FillResult(result, form);

  if (user.inbound_mail != 1) {
    // A fax taken again may have reached this user before the server
    // stopped: then only a history record that did not get written is.
    dos::DateTime filed_at;
    if (received.recovered && FiledBefore(result, form, filed_at)) {
      if ((Line(line).outgoing & kOutgoingHistory) && !records::HistoryHolds(result, form, filed_at))
        records::HistoryInsert(result, form);
      ++g_docs_deliveries;
      return true;
    }
    const std::string source = dos::JoinPlainName(s.root + "FaxIn\\", name);
    const std::string target = dos::JoinPlainName(s.root + "Docs\\", name);
    const int copied = CopyIntoDocs(name, source, target);
    if (copied != dos::kOk) {
      // Said when the fax is first taken; it stays with the device, which
      // hands it over again until it is filed.
      if (!received.recovered)
        PrintLine("Failed to deliver File " + s.root + "FaxIn\\" + name + " " + s.root + "Docs\\" + name + " " +
                  std::to_string(copied));
      // A fax that is not in FaxIn\ is nobody's to take again.
      if (dos::Exists(source)) g_delivery_failed = true;
      return false;
    }
    KillPoint("receive-copied");
    // The use is counted before the entry is written: a filing cut short in
    // between keeps the pages for one use too many rather than one too few.
    if (!records::DocTrackInsert(form) || !FileResult(result, form, false, line)) {
      // FileResult released the use when no folder took the entry, and the
      // pages with it when it was the last.
      g_docs_copy.clear();
      g_delivery_failed = true;
      return false;
    }
    ++g_docs_deliveries;
    KillPoint("receive-foldered");
    return true;
  }
  PrintLine("Inbound API E-Mail routing");
  if (FindMailRec(user.user_id, 1) && WriteStatusBack(result, form, 1)) {
    g_delivered_by_mail = true;
    return true;
  }
  PrintLine("Not possible to deliver Inbound fax through API");
  return false;
}

void PrintReceived(ReceivedFax& received, int16_t port_index, int16_t printer_type) {
  LineContext& context = CurrentLine();
  const LineContext kept = context;
  PrintSettingsByIndex(port_index, printer_type);
  if (Settings().debug) PrintLine("TO >" + received.path + ">" + context.printer_port);
  // A fax taken again was printed when it was first taken.
  if (!received.recovered) DevicePrint(received.path);
  received.board_status = kBoardPrinted;
  context.printer_port = kept.printer_port;
  context.print_mode = kept.print_mode;
  context.print_mode_number = kept.print_mode_number;
}

void DeleteReceivedPages(std::string_view name) {
  const std::string directory = Settings().root + "FaxIn\\";
  for (int k = 1; k <= 999; ++k) {
    const std::string page = records::DocumentName(name, k);
    if (page.empty()) return;
    const std::string path = directory + page;
    dos::SetAttributes(path, dos::kAttrArchive);
    if (dos::Delete(path) != dos::kOk) return;
  }
}

}  // namespace server
