#include "platform/gammafax/board_process.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/dos/dos_clock.h"
#include "platform/faxnet/config_line.h"
#include "platform/faxnet/network.h"
#include "platform/faxnet/pcx.h"
#include "platform/gammafax/board.h"

namespace gammafax {

namespace fs = std::filesystem;

namespace {

std::mutex g_states_mutex;

void SetState(const std::string& board, int line, uint16_t state) {
  std::lock_guard<std::mutex> lock(g_states_mutex);
  const std::string path = board + "BOARD/STATES";
  std::string states;
  {
    std::ifstream in(path, std::ios::binary);
    states.assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  states.resize(16, '\0');
  states[static_cast<size_t>(2 * (line - 1))] = static_cast<char>(state & 0xFF);
  states[static_cast<size_t>(2 * (line - 1) + 1)] = static_cast<char>(state >> 8);
  fs::create_directories(board + "BOARD");
  {
    std::ofstream out(path + ".new", std::ios::binary | std::ios::trunc);
    out.write(states.data(), 16);
  }
  std::error_code ec;
  fs::rename(path + ".new", path, ec);
}

int JobLine(const Record& r) {
  const std::string modem = GetText(r, at::kModemId, 34);
  const size_t dot = modem.find('.');
  if (dot == std::string::npos || dot + 1 >= modem.size()) return 1;
  const char c = modem[dot + 1];
  return c >= '1' && c <= '8' ? c - '0' : 1;
}

void Finish(const std::string& board, const std::string& running, Record& r, uint16_t status, int pages,
            int seconds, const std::string& remote) {
  Put16(r, at::kStatus, status);
  Put16(r, at::kPagesSent, static_cast<uint16_t>(pages));
  Put16(r, at::kConnectSeconds, static_cast<uint16_t>(seconds));
  PutText(r, at::kRemoteId, 58, remote);
  const std::string name = fs::path(running).stem().string();
  const std::string done = board + "BOARD/DONE/" + name + ".STA";
  fs::create_directories(board + "BOARD/DONE");
  if (WriteRecordAtomically(done, r)) {
    std::error_code ec;
    fs::remove(running, ec);
  }
}

// The files a send list line stands for: a file whose name holds page 001
// in the three characters before its extension ("S0001001.001",
// "X0001001.TIF") is the first of a numbered series, and the pages 002,
// 003 ... that exist after it go with it; any other file goes alone.
std::vector<std::string> PageSeries(const std::string& host_path) {
  std::vector<std::string> files = {host_path};
  const size_t slash = host_path.rfind('/');
  const size_t dot = host_path.rfind('.');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  if (dot == std::string::npos || dot < start + 3 || host_path.compare(dot - 3, 3, "001") != 0) return files;
  for (int k = 2; k < 1000; ++k) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", k);
    std::string next = host_path;
    next.replace(dot - 3, 3, number);
    std::error_code ec;
    if (!fs::exists(next, ec)) break;
    files.push_back(next);
  }
  return files;
}

bool SendOne(const std::string& board, const BoardLine& line) {
  for (const std::string& job : Entries(board, "SEND")) {
    Record r{};
    if (!ReadRecord(job, r) || JobLine(r) != line.line) continue;
    fs::create_directories(board + "BOARD/RUN");
    const std::string running = board + "BOARD/RUN/" + fs::path(job).filename().string();
    std::error_code ec;
    fs::rename(job, running, ec);
    if (ec) continue;  // another line took it
    SetState(board, line.line, kStateSending);
    std::string dial = GetText(r, at::kDialText, 22);
    if (!dial.empty() && dial[0] == '@') {
      std::ifstream in(HostPath(dial.substr(1)));
      std::getline(in, dial);
      while (!dial.empty() && (dial.back() == '\r' || dial.back() == '\n')) dial.pop_back();
    }
    std::vector<faxnet::Bitmap> pages;
    std::ifstream list(HostPath(GetText(r, at::kSendList, 66)));
    std::string entry;
    bool loaded = static_cast<bool>(list);
    while (loaded && std::getline(list, entry)) {
      const std::string file = entry.substr(0, entry.find(' '));
      if (file.empty() || file == "\r") continue;
      for (const std::string& page_file : PageSeries(HostPath(file))) {
        std::string error;
        std::vector<faxnet::Bitmap> more;
        if (!LoadPages(page_file, more, &error)) loaded = false;
        for (auto& p : more) pages.push_back(faxnet::FitWidth(p));
      }
    }
    if (!loaded || pages.empty()) {
      Finish(board, running, r, kSendNoPages, 0, 0, "");
      SetState(board, line.line, kStateIdle);
      return true;
    }
    faxnet::LineInfo me;
    me.number = line.number;
    me.station_id = line.station_id;
    me.speed = line.speed;
    me.pid = static_cast<long>(::getpid());
    faxnet::LineLock own;
    own.TryLock(line.number);
    std::unique_ptr<faxnet::Call> call;
    const faxnet::DialResult d = faxnet::Call::Dial(me, dial, 0, call);
    if (d != faxnet::DialResult::kConnected) {
      Finish(board, running, r, d == faxnet::DialResult::kBusy ? kSendBusy : kSendNoAnswer, 0, 0, "");
      SetState(board, line.line, kStateIdle);
      return true;
    }
    std::vector<faxnet::Bytes> pcx;
    for (const auto& p : pages) pcx.push_back(faxnet::EncodePcx(p));
    const int total = static_cast<int>(pcx.size());
    const int fail_after = call->FailAfter();
    int sent = 0;
    call->Progress(0, total);
    // A cancel asks the job to stop: it is looked for before each page, and
    // a stopped call hangs up without handing the far end anything.
    const std::string stop = StopRequestPath(board, running);
    bool stopped = false;
    for (; sent < total; ++sent) {
      if (fail_after >= 0 && sent >= fail_after) break;
      if ((stopped = fs::exists(stop))) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(
          static_cast<int64_t>(faxnet::PageSeconds(call->Speed()) * 1000 * faxnet::TimeScale())));
      call->Progress(sent + 1, total);
    }
    if (stopped || fs::exists(stop)) {
      call.reset();
      Finish(board, running, r, kSendStopped, 0, 0, "");
      SetState(board, line.line, kStateIdle);
      return true;
    }
    const int seconds = faxnet::ConnectSeconds(sent, call->Speed());
    const std::string remote = call->RemoteId();
    std::vector<faxnet::Bytes> got(pcx.begin(), pcx.begin() + sent);
    const bool delivered = call->Deliver(got, sent == total ? 0 : 1, seconds);
    call.reset();
    Finish(board, running, r, delivered && sent == total ? kSendComplete : kSendFailed, sent, seconds, remote);
    SetState(board, line.line, kStateIdle);
    return true;
  }
  return false;
}

std::string Date8(const dos::DateTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", t.day % 100, t.month % 100, t.year % 100);
  return buf;
}

bool TakeArrivals(const std::string& board, const BoardLine& line) {
  bool any = false;
  for (const faxnet::Arrival& a : faxnet::PendingArrivals(line.number)) {
    SetState(board, line.line, kStateReceiving);
    std::ifstream in(a.dcx_path, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<faxnet::ByteView> parts;
    std::vector<faxnet::Bitmap> pages;
    if (faxnet::SplitDcx(data, parts)) {
      for (const auto& p : parts) {
        faxnet::Bitmap b;
        if (faxnet::DecodePcx(p, b)) pages.push_back(b);
      }
    }
    const std::string dir = board + "LINE" + std::to_string(line.line) + "/";
    fs::create_directories(dir);
    // A fresh number whose first page file does not exist yet: no received
    // fax replaces another.
    std::string first;
    uint32_t n = 0;
    for (int tries = 0; tries < 10000; ++tries) {
      n = NextNumber(board);
      char name[32];
      std::snprintf(name, sizeof name, "F%04u001.TIF", n % 10000);
      if (n != 0 && !fs::exists(dir + name)) {
        first = dir + name;
        break;
      }
    }
    if (first.empty()) break;
    bool written = true;
    for (size_t p = 0; p < pages.size() && written; ++p) {
      char name[32];
      std::snprintf(name, sizeof name, "F%04u%03zu.TIF", n % 10000, p + 1);
      written = WriteFaxTiff(dir + name, {pages[p]});
    }
    if (!written) break;
    Record r{};
    // The sub-address dialled with the fax: eight characters holding "D="
    // and then its digits; without one, the date of the reception.
    std::string text = Date8(dos::Now());
    const size_t hash = a.number_data.find('#');
    if (hash != std::string::npos && hash + 1 < a.number_data.size()) text = "DID   D=" + a.number_data.substr(hash + 1);
    PutText(r, at::kKey, 32, text);
    PutText(r, at::kModemId, 34, "GFAX1." + std::to_string(line.line));
    Put16(r, at::kTransfer, 0);
    PutText(r, at::kReceivedPath, 72, DosPath(first));
    PutText(r, at::kRemoteId, 58, a.remote_id);
    Put16(r, at::kPagesReceived, static_cast<uint16_t>(pages.size()));
    Put16(r, at::kConnectSeconds, static_cast<uint16_t>(a.connect_seconds));
    Put16(r, at::kStatus, static_cast<uint16_t>(a.status));
    if (!WriteRecordAtomically(EntryPath(board, "RECV", n, "RCV"), r)) break;
    faxnet::RemoveArrival(a);
    any = true;
  }
  SetState(board, line.line, kStateIdle);
  return any;
}

}  // namespace

bool LoadBoardConfig(const std::string& path, std::vector<BoardLine>& lines, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::string text;
  int number = 0;
  while (std::getline(in, text)) {
    ++number;
    const auto f = faxnet::SplitConfigLine(text);
    if (f.empty()) continue;
    BoardLine l;
    l.line = std::atoi(f[0].c_str());
    if (f.size() < 3 || l.line < 1 || l.line > 8) {
      if (error) *error = path + ":" + std::to_string(number) + ": want: line number \"station id\" [speed]";
      return false;
    }
    l.number = f[1];
    l.station_id = f[2].substr(0, 20);
    if (f.size() > 3) l.speed = std::max(2400, std::atoi(f[3].c_str()));
    lines.push_back(l);
  }
  if (lines.empty() && error) *error = path + ": no lines";
  return !lines.empty();
}

void RecoverInterruptedJobs(const std::string& board) {
  for (const std::string& running : Entries(board, "RUN")) {
    Record r{};
    if (ReadRecord(running, r)) Finish(board, running, r, kSendFailed, 0, 0, "");
  }
}

int RequeueSeconds() {
  const char* v = std::getenv("GAMMA_REQUEUE_SECONDS");
  return v != nullptr && *v != 0 ? std::max(0, std::atoi(v)) : 600;
}

void SweepTakenFaxes(const std::string& board, int requeue_seconds) {
  const auto now = fs::file_time_type::clock::now();
  for (const std::string& taken : Entries(board, "TAKEN")) {
    Record r{};
    if (!ReadRecord(taken, r)) continue;
    const std::string first = HostPath(GetText(r, at::kReceivedPath, 72));
    std::error_code ec;
    if (first.empty() || !fs::exists(first, ec)) {
      fs::remove(taken, ec);
      continue;
    }
    const auto written = fs::last_write_time(taken, ec);
    if (ec || now - written < std::chrono::seconds(requeue_seconds)) continue;
    fs::create_directories(board + "BOARD/RECV");
    fs::rename(taken, board + "BOARD/RECV/" + fs::path(taken).filename().string(), ec);
  }
}

int DoneHours() {
  const char* v = std::getenv("GAMMA_DONE_HOURS");
  return v != nullptr && *v != 0 ? std::max(0, std::atoi(v)) : 24;
}

void SweepDoneJobs(const std::string& board, int hours) {
  const auto now = fs::file_time_type::clock::now();
  for (const std::string& done : Entries(board, "DONE")) {
    std::error_code ec;
    const auto written = fs::last_write_time(done, ec);
    if (!ec && now - written >= std::chrono::hours(hours)) fs::remove(done, ec);
  }
}

bool ServeLine(const std::string& board, const BoardLine& line) {
  if (SendOne(board, line)) return true;
  return TakeArrivals(board, line);
}

bool RunBoard(const std::string& board, const std::vector<BoardLine>& lines, std::atomic<bool>& stop,
              std::string* error) {
  for (const BoardLine& l : lines) {
    faxnet::LineInfo info;
    info.number = l.number;
    info.station_id = l.station_id;
    info.speed = l.speed;
    info.pid = static_cast<long>(::getpid());
    if (!faxnet::RegisterLine(info, error)) return false;
    SetState(board, l.line, kStateIdle);
  }
  RecoverInterruptedJobs(board);
  std::vector<std::thread> threads;
  const int first_line = lines.front().line;
  for (const BoardLine& l : lines) {
    threads.emplace_back([&board, l, &stop, first_line] {
      const int requeue = RequeueSeconds();
      const int done_hours = DoneHours();
      auto swept = std::chrono::steady_clock::now();
      while (!stop.load()) {
        if (l.line == first_line) SweepTakenFaxes(board, requeue);
        if (l.line == first_line && std::chrono::steady_clock::now() - swept > std::chrono::minutes(1)) {
          SweepDoneJobs(board, done_hours);
          swept = std::chrono::steady_clock::now();
        }
        if (!ServeLine(board, l)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const BoardLine& l : lines) faxnet::UnregisterLine(l.number);
  return true;
}

}  // namespace gammafax
