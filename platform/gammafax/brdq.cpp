#include "platform/gammafax/brdq.h"

#include <cstring>
#include <filesystem>
#include <fstream>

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
    if (!ReadRecord(file, r)) return 3;
    for (const std::string& done : Entries(board, "DONE")) {
      Record d{};
      if (!ReadRecord(done, d) || !SameKey(d, r)) continue;
      if (!WriteRecordAtomically(file, d)) return 3;
      std::error_code ec;
      fs::remove(done, ec);
      return 0;
    }
    return 5;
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
