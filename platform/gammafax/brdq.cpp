#include "platform/gammafax/brdq.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/dos/help_words.h"
#include "platform/gammafax/board.h"

namespace gammafax {

namespace fs = std::filesystem;

namespace {

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool SameKey(const Record& a, const Record& b) {
  return std::memcmp(a.data() + at::kKey, b.data() + at::kKey, at::kKeySize) == 0;
}

// The entry of folder whose job has the key of r; empty when none.
std::string FindEntry(const std::string& board, const char* folder, const Record& r) {
  for (const std::string& entry : Entries(board, folder)) {
    Record e{};
    if (ReadRecord(entry, e) && SameKey(e, r)) return entry;
  }
  return std::string();
}

// A queued job leaves the send queue (renamed away, so that a line taking it
// at the same moment has it or the cancel has it, never both); a running
// one is asked to stop and waited for. 0 when the job will not be sent; 6
// when it has finished, cannot be stopped in time, or is not on the board.
int CancelJob(const std::string& board, const Record& r) {
  if (const std::string queued = FindEntry(board, "SEND", r); !queued.empty()) {
    fs::create_directories(board + "BOARD/CANCELLED");
    std::error_code ec;
    fs::rename(queued, board + "BOARD/CANCELLED/" + fs::path(queued).filename().string(), ec);
    if (!ec) return 0;
  }
  const std::string running = FindEntry(board, "RUN", r);
  if (!running.empty()) {
    const std::string stop = StopRequestPath(board, running);
    fs::create_directories(board + "BOARD/STOP");
    std::ofstream(stop).put('\n');
    for (int waited = 0; waited < kStopWaitMilliseconds && fs::exists(running); waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::error_code ec;
    fs::remove(stop, ec);
  }
  const std::string done = FindEntry(board, "DONE", r);
  Record d{};
  if (!done.empty() && ReadRecord(done, d) && Get16(d, at::kStatus) == kSendStopped) {
    std::error_code ec;
    fs::remove(done, ec);
    return 0;
  }
  return 6;
}

}  // namespace

int BrdqMain(const std::vector<std::string>& args, std::FILE* out) {
  const bool help = args.size() == 1 && dos::AsksForHelp(args[0]);
  if (args.size() != 2) {
    std::fprintf(out, "BRDQ request-file /I | /S | /GETSTAT | READFIRST | DELETECURRENT | /CPSTATES\n");
    return help ? 0 : 1;
  }
  const std::string board = HostBoardDirectory();
  if (board.empty()) {
    std::fprintf(out, "BRDQ: GFAX is not set\n");
    return 2;
  }
  const std::string file = HostPath(args[0]);
  const std::string command = Upper(args[1]);
  if (file.empty()) return 3;
  Record r{};
  if (command == "/I") {
    // The board's defaults: line 1, 9600 bits per second, three tries.
    Put16(r, 58, 1);
    Put16(r, 100, 9600);
    Put16(r, 222, 3);
    Put16(r, 294, 1);
    return WriteRecordAtomically(file, r) ? 0 : 3;
  }
  if (command == "/S") {
    if (!ReadRecord(file, r)) return 3;
    if (GetText(r, at::kDialText, 22).empty() || GetText(r, at::kSendList, 66).empty()) return 4;
    const uint32_t n = NextNumber(board);
    if (n == 0) return 3;
    return WriteRecordAtomically(EntryPath(board, "SEND", n, "JOB"), r) ? 0 : 3;
  }
  if (command == "/GETSTAT") {
    // The finished job stays on the board until /DELSTAT: a server that
    // stops while it files the result reads it again after its restart.
    if (!ReadRecord(file, r)) return 3;
    const std::string done = FindEntry(board, "DONE", r);
    if (done.empty()) return 5;
    Record d{};
    if (!ReadRecord(done, d)) return 3;
    return WriteRecordAtomically(file, d) ? 0 : 3;
  }
  if (command == "/DELSTAT") {
    if (!ReadRecord(file, r)) return 3;
    for (std::string done = FindEntry(board, "DONE", r); !done.empty(); done = FindEntry(board, "DONE", r)) {
      std::error_code ec;
      if (!fs::remove(done, ec)) return 3;
    }
    return 0;
  }
  if (command == "/FIND") {
    // The job of the key anywhere on the board: queued, running or finished.
    if (!ReadRecord(file, r)) return 3;
    for (const char* folder : {"SEND", "RUN", "DONE"})
      if (!FindEntry(board, folder, r).empty()) return 0;
    return 5;
  }
  if (command == "/CANCEL") {
    if (!ReadRecord(file, r)) return 3;
    return CancelJob(board, r);
  }
  if (command == "READFIRST") {
    const auto entries = Entries(board, "RECV");
    if (!entries.empty() && !ReadRecord(entries.front(), r)) return 3;
    return WriteRecordAtomically(file, r) ? 0 : 3;
  }
  if (command == "DELETECURRENT") {
    // The entry READFIRST gave, found by the received path it names, leaves
    // the queue for the taken faxes: its page files stay until the server has
    // copied and deleted them, and a fax whose files are still there long
    // after (a server that ended in the middle) comes back onto the queue.
    if (!ReadRecord(file, r)) return 3;
    const std::string named = GetText(r, at::kReceivedPath, 72);
    for (const std::string& e : Entries(board, "RECV")) {
      Record q{};
      if (!ReadRecord(e, q) || GetText(q, at::kReceivedPath, 72) != named) continue;
      const std::string taken = board + "BOARD/TAKEN/" + fs::path(e).filename().string();
      fs::create_directories(board + "BOARD/TAKEN");
      if (!WriteRecordAtomically(taken, q)) return 3;
      std::error_code ec;
      fs::remove(e, ec);
      return ec ? 3 : 0;
    }
    return 0;
  }
  if (command == "/CPSTATES") {
    std::ifstream in(board + "BOARD/STATES", std::ios::binary);
    std::string states((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (states.size() < 16) states.resize(16, '\0');
    for (size_t i = 0; i + 1 < 16; i += 2) {
      if (states[i] == 0 && states[i + 1] == 0) states[i] = static_cast<char>(kStateIdle);
    }
    const std::string temporary = file + ".new";
    {
      std::ofstream o(temporary, std::ios::binary | std::ios::trunc);
      o.write(states.data(), 16);
      if (!o) return 3;
    }
    std::error_code ec;
    fs::rename(temporary, file, ec);
    return ec ? 3 : 0;
  }
  std::fprintf(out, "BRDQ: unknown command %s\n", args[1].c_str());
  return 1;
}

}  // namespace gammafax
