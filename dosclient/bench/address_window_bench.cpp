// The address book window over a public book of 10,000 entries, on the
// headless screen: milliseconds from making the window to its first drawn
// rows, and to reach an entry from the keyboard (the list has no search by
// typed letters: Page Down to the entry half way, then End), each figure
// with the screen painted. Run with no argument, over 10,000 and 100,000
// entries, with how much longer the window takes to open at 100,000 (linear
// growth: 10). Not a test: run build/.../bin/address_window_bench
// [entries] by hand. The tree goes to CLIENT_BENCH_DIR (default: TMPDIR or
// /tmp).
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "dosclient/address_book.h"
#include "dosclient/address_window.h"
#include "dosclient/client_state.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "platform/dos/drives.h"
#include "platform/screen/video.h"
#include "platform/tui/dialogs.h"

namespace dosclient {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

class BenchApp : public tui::TApplication {
 public:
  BenchApp() { InitScreenViews(); }
};

std::string Name(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "Name %05d", k);
  return name;
}

// The window's opening time, or -1 when it failed.
double Run(int entries) {
  const char* base = getenv("CLIENT_BENCH_DIR");
  if (base == nullptr) base = getenv("TMPDIR");
  const std::string dir = std::string(base ? base : "/tmp") + "/address-bench-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  for (const char* sub : {"INI", "Addrbks"}) std::filesystem::create_directories(dir + "/" + sub);
  setenv("DOS_DRIVES", ("B=" + dir).c_str(), 1);
  setenv("DOS_SCREEN", "headless", 1);
  unsetenv("DOS_SCREEN_KEYS");
  dos::ReloadDrives();
  SetWarningBoxHandler([](std::string_view) {});
  ClientState& client = Client();
  client.root = "B:\\";
  client.user_id = "Bench";
  client.address_book = "Phone.dat";
  client.current_user.default_phonebook = 1;

  // The book, in one open: entries of ten companies, stamps of user 1.
  records::PositionBlock book{};
  if (!OpenAddressBook(book, client.root, client.address_book)) return -1;
  for (int k = 0; k < entries; ++k) {
    AddressEntry entry;
    entry.name = Name(k);
    entry.company = "Company " + std::to_string(k % 10);
    entry.fax_number = "555" + std::to_string(100000 + k);
    std::vector<uint8_t> record(kAddressRecordLength, 0);
    EncodeAddress(entry, record, true);
    const uint8_t stamp[8] = {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k >> 16),
                              0, 0, 0, 1, 0};
    std::copy(stamp, stamp + 8, record.begin());
    KeyBytes key;
    if (RecordCall(records::kOpInsert, book, record.data(), kAddressRecordLength, key) != 0) return -1;
  }
  CloseRecordFile(book, "close");

  auto* app = new BenchApp();
  const Clock::time_point opened = Clock::now();
  auto* window = new TAddressBookDialog(true);
  tui::TProgram::deskTop->Insert(window);
  app->Redraw();  // Insert only asks for the paint
  const double first_rows = Ms(opened);
  const bool drawn = window->entries->Count() == entries;

  // Page Down until the entry half way is the focused row.
  const std::string wanted = Name(entries / 2);
  const Clock::time_point walking = Clock::now();
  int keys = 0;
  while (window->list->focused < entries - 1 &&
         window->entries->Text(window->list->focused).compare(0, wanted.size(), wanted) < 0) {
    tui::TEvent event;
    event.what = tui::evKeyDown;
    event.keyDown.keyCode = tui::kbPgDn;
    window->list->HandleEvent(event);
    app->Redraw();
    ++keys;
  }
  const double half_way = Ms(walking);
  const Clock::time_point ending = Clock::now();
  tui::TEvent end;
  end.what = tui::evKeyDown;
  end.keyDown.keyCode = tui::kbEnd;
  window->list->HandleEvent(end);
  app->Redraw();
  const double to_end = Ms(ending);
  std::printf("entries %d (all listed: %s)\n", entries, drawn ? "yes" : "no");
  std::printf("window made and first rows drawn: %.1f ms\n", first_rows);
  std::printf("Page Down to %s: %d keys, %.2f ms (%.3f ms a key)\n", wanted.c_str(), keys, half_way,
              keys ? half_way / keys : 0.0);
  std::printf("End to the last entry: %.3f ms\n", to_end);
  tui::TProgram::deskTop->Remove(window);
  delete window;
  delete app;
  screen::Shutdown();
  std::filesystem::remove_all(dir);
  return drawn ? first_rows : -1;
}

}  // namespace
}  // namespace dosclient

int main(int argc, char** argv) {
  if (argc > 1) return dosclient::Run(std::atoi(argv[1])) < 0 ? 1 : 0;
  const double small = dosclient::Run(10000), large = dosclient::Run(100000);
  if (small < 0 || large < 0) return 1;
  std::printf("row\t1 list growth\taddress book window, 100,000 entries\t%.1f ms\tthe same, 10,000\t%.1f ms\t%.1f\t<= 12\n",
              large, small, small > 0 ? large / small : 0.0);
  return 0;
}
