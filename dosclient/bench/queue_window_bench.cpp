// The event queue window over a large queue: the milliseconds from making
// the window to its first drawn rows over 10,000 queued events (ListEvents
// and the list's first page), and of one action (Hold, then Restart) on the
// last row, each carried out on the stored event and patched into the
// list. Headless; the tree goes to CLIENT_BENCH_DIR (default: TMPDIR or
// /tmp). With no argument over 10,000 and 100,000 events, with how much
// longer the window takes to open at 100,000 (linear growth: 10). Not a
// test: run build/.../bin/queue_window_bench [events] by hand.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dosclient/client_events.h"
#include "dosclient/client_state.h"
#include "dosclient/queue_window.h"
#include "dosclient/record_calls.h"
#include "dosclient/record_status.h"
#include "platform/dos/dos_clock.h"
#include "platform/dos/drives.h"
#include "platform/screen/video.h"
#include "platform/tui/views.h"

namespace dosclient {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

class App : public tui::TApplication {
 public:
  App() { InitScreenViews(); }
};

std::string MakeQueue(int n) {
  const char* base = getenv("CLIENT_BENCH_DIR");
  if (base == nullptr) base = getenv("TMPDIR");
  const std::string dir = std::string(base ? base : "/tmp") + "/queue-window-bench-" + std::to_string(getpid());
  std::filesystem::remove_all(dir);
  for (const char* sub : {"INI", "Docs", "Folders"}) std::filesystem::create_directories(dir + "/" + sub);
  setenv("DOS_DRIVES", ("B=" + dir).c_str(), 1);
  dos::ReloadDrives();
  records::PositionBlock events{};
  OpenClientEventFile(events, "B:\\");
  for (int k = 0; k < n; ++k) {
    records::EventForm form;
    form.queue_order = static_cast<int16_t>(1 + k % 3);
    form.date = dos::TwoDigits(1 + k % 28) + "/12/26";
    form.time = dos::TwoDigits(k / 6000 % 24) + ":" + dos::TwoDigits(k / 100 % 60) + ":" + dos::TwoDigits(k % 100);
    form.owner = "User" + std::to_string(k % 10);
    form.fax_number = "555" + std::to_string(100000 + k);
    form.status = std::string(kWaitingWord);
    form.document = "I" + std::to_string(10000 + k).substr(1) + "001.001";
    form.state = 1;
    EventBytes record{};
    StoreClientEvent(form, record, 0);
    KeyBytes key;
    RecordCall(records::kOpInsert, events, record.data(), records::kEventRecordLength, key);
  }
  CloseRecordFile(events, "close");
  return dir;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median time to open, or -1 when something failed.
double Run(int n) {
  const std::string dir = MakeQueue(n);
  setenv("DOS_SCREEN", "headless", 1);
  unsetenv("DOS_SCREEN_KEYS");
  SetWarningBoxHandler([](std::string_view text) { std::fprintf(stderr, "warning: %.*s\n", static_cast<int>(text.size()), text.data()); });
  ClientState& client = Client();
  client.root = "B:\\";
  client.current_user.queue_level = 2;
  auto app = std::make_unique<App>();
  std::vector<double> open, hold, restart;
  for (int round = 0; round < 5; ++round) {
    const Clock::time_point start = Clock::now();
    auto* window = new TEventQueueDialog();
    tui::TProgram::deskTop->Insert(window);
    app->Redraw();  // Insert and DrawView only ask for the paint
    open.push_back(Ms(start));
    if (window->Rows().Count() != n) {
      std::fprintf(stderr, "the window lists %d rows of %d\n", window->Rows().Count(), n);
      return -1;
    }
    // The last row is the signed-in user's.
    client.user_id = RowOwner(window->Rows().Text(n - 1));
    tui::TEvent end;
    end.what = tui::evKeyDown;
    end.keyDown.keyCode = tui::kbCtrlPgDn;
    window->HandleEvent(end);
    for (uint16_t command : {kCmHold, kCmRestart}) {
      const std::string before = window->Rows().Text(n - 1);
      const Clock::time_point at = Clock::now();
      tui::TEvent action;
      action.what = tui::evCommand;
      action.message.command = command;
      window->HandleEvent(action);
      app->Redraw();
      (command == kCmHold ? hold : restart).push_back(Ms(at));
      if (window->Rows().Text(n - 1) == before) {
        std::fprintf(stderr, "the action changed nothing on %s\n", before.c_str());
        return -1;
      }
    }
    tui::TProgram::deskTop->Remove(window);
    delete window;
  }
  app.reset();
  screen::Shutdown();
  std::printf("queue window over %d events (median of 5)\n", n);
  std::printf("  open to first drawn rows  %8.1f ms\n", Median(open));
  std::printf("  Hold on the last row      %8.1f ms\n", Median(hold));
  std::printf("  Restart on the last row   %8.1f ms\n", Median(restart));
  std::filesystem::remove_all(dir);
  return Median(open);
}

}  // namespace
}  // namespace dosclient

int main(int argc, char** argv) {
  if (argc > 1) return dosclient::Run(std::atoi(argv[1])) < 0 ? 1 : 0;
  const double small = dosclient::Run(10000), large = dosclient::Run(100000);
  if (small < 0 || large < 0) return 1;
  std::printf("row\t1 list growth\tqueue window open, 100,000 events\t%.1f ms\tthe same, 10,000\t%.1f ms\t%.1f\t<= 12\n",
              large, small, small > 0 ? large / small : 0.0);
  return 0;
}
