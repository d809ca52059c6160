// The free lines of a pass and its conversion step share one walk of the
// queue: on a table of queues (up to 10,000 events, 8 free lines, several
// passes with finished, failed and refused tries, failed conversions and
// other programs' changes between passes) the lines pick the same events,
// in the same order, and the conversion step tries the same bodies, with
// the same results in event.dat, as when every walk reads the whole file;
// and the first pass picks what the per-line rule says.
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <random>
#include <tuple>

#include "server/outgoing.h"
#include "server/records/key_codec.h"
#include "server/server_loop.h"
#include "server/tests/loop_fixture.h"

namespace server::test {
namespace {

using records::EventForm;

struct QueueCase {
  const char* what;
  unsigned seed;
  int events;
  int due_percent;  // of the events, the share that is due at all
  int passes;
};

// Event i of a queue: mostly waiting for 2079 or held, the rest due since
// 2024 with line and server codes, claims, conversions pending and tries
// used up, in every order.
EventForm GeneratedEvent(std::mt19937& random, int i, int due_percent) {
  EventForm form;
  static const int16_t kOrders[] = {0, 1, 2, 2, 3, 6};
  form.queue_order = kOrders[random() % 6];
  const bool due = static_cast<int>(random() % 100) < due_percent;
  form.date = due ? "0" + std::to_string(1 + random() % 9) + "/01/24" : "01/01/79";
  char time[16];
  std::snprintf(time, sizeof time, "%02u:%02u:%02u", (i / 3600) % 24u, (i / 60) % 60u, i % 60u);
  form.time = time;
  form.kind = 1;
  // An owner of its own: a retry stores the event under the second it was
  // retried in, which two events of one owner and order may share.
  form.owner = "O" + std::to_string(i);
  form.user_number = static_cast<int16_t>(1 + random() % 2);
  switch (random() % 8) {
    case 0: form.fax_number = "555%C0" + std::to_string(1 + random() % 9); break;
    case 1: form.fax_number = random() % 2 ? "%S01555" : "%S02555"; break;
    default: form.fax_number = "555" + std::to_string(1000 + i % 9000); break;
  }
  form.document = "I0001001.001";
  form.status = "Waiting";
  form.folder_id = "00102000";
  char id[16];
  std::snprintf(id, sizeof id, "E%05d", i);
  form.entry_id = id;
  form.state = random() % 10 == 0 ? 110 : 1;
  form.ready = random() % 12 == 0 ? 0 : 1;
  switch (random() % 14) {
    case 0: form.slave_number = 9; break;
    case 1: form.slave_number = static_cast<int16_t>(11 + random() % 8); break;
    case 2: form.slave_number = 21; break;
    default: form.slave_number = 0; break;
  }
  form.retry_count = random() % 15 == 0 ? 4 : 0;
  return form;
}

std::vector<EventForm> GeneratedQueue(const QueueCase& c) {
  std::mt19937 random(c.seed);
  std::vector<EventForm> queue;
  for (int i = 0; i < c.events; ++i) queue.push_back(GeneratedEvent(random, i, c.due_percent));
  return queue;
}

// The per-line rule for one pass of free lines 1 to 8 with a device that
// accepts every job: line k takes the first event in key order that is not
// retired (tries used up, not out on another line), is due on line k and
// was not taken by an earlier line.
std::vector<std::pair<int, std::string>> PerLineRule(std::vector<EventForm> queue, int server, int retries) {
  auto key = [](const EventForm& f) {
    return std::make_tuple(f.queue_order, f.date.substr(6, 2), f.date.substr(3, 2), f.date.substr(0, 2), f.time,
                           f.owner);
  };
  std::sort(queue.begin(), queue.end(), [&](const EventForm& a, const EventForm& b) { return key(a) < key(b); });
  std::vector<bool> gone(queue.size(), false);
  std::vector<std::pair<int, std::string>> picks;
  for (int line = 1; line <= 8; ++line) {
    const int own = 10 * server + line;
    for (size_t i = 0; i < queue.size(); ++i) {
      const EventForm& f = queue[i];
      if (gone[i]) continue;
      const bool claimed_elsewhere = f.slave_number >= 10 && f.slave_number != own;
      if (f.retry_count > retries && !claimed_elsewhere) {
        gone[i] = true;  // retired
        continue;
      }
      const bool past = f.date != "01/01/79";
      std::string line_code, server_code;
      if (const size_t c = f.fax_number.find("%C"); c != std::string::npos) line_code = f.fax_number.substr(c + 2, 2);
      if (const size_t c = f.fax_number.find("%S"); c != std::string::npos) server_code = f.fax_number.substr(c + 2, 2);
      if (!past || f.state >= 20 || f.ready != 1 || claimed_elsewhere) continue;
      if (!line_code.empty() && std::stoi(line_code) != line) continue;
      if (!server_code.empty() && std::stoi(server_code) != server) continue;
      gone[i] = true;
      picks.emplace_back(line, f.entry_id);
      break;
    }
  }
  return picks;
}

class SharedWalk : public LoopTree {
 protected:
  // What a run leaves: the device log and every queued event's state (by
  // entry id).
  struct Outcome {
    std::vector<std::string> device_log;
    std::vector<std::string> queue;
  };

  // The queue written into event.dat in one transaction (a commit per event
  // would take a minute at 10,000).
  void Fill(const std::vector<EventForm>& queue) {
    ASSERT_TRUE(records::OpenEventFile());
    const records::FileSpec file_layout = records::EventFileSpec();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((tree_ + "/INI/event.dat").c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 10000);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO records(data, key0, key1) VALUES(?1, ?2, ?3)", -1, &insert, nullptr),
              SQLITE_OK);
    for (const EventForm& form : queue) {
      records::StoreEvent(form, records::kEventInsert);  // a full hh:mm:cc time is kept
      const records::ConstBytes r = records::EventBuffer();
      const std::string k0 = records::OrderedRecordKey(file_layout, 0, r), k1 = records::OrderedRecordKey(file_layout, 1, r);
      sqlite3_bind_blob(insert, 1, r.data(), static_cast<int>(r.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 2, k0.data(), static_cast<int>(k0.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(insert, 3, k1.data(), static_cast<int>(k1.size()), SQLITE_TRANSIENT);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE) << form.entry_id;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // A fresh tree with the queue, `passes` passes with 8 free lines.
  // Between passes another program makes a held event due, queues a due
  // event at the front and deletes one.
  Outcome Run(const std::string& name, const std::vector<EventForm>& queue, int passes, bool shared) {
    records::CloseEventFile(false);
    records::CloseHistoryFile(false);
    tree_ = dir_ + "/" + name;
    ClearLines();
    Scripted() = ScriptedDevice{};
    Scripted().log_path = dir_ + "/" + name + ".log";
    // Some tries fail (a retry 5 minutes on), some are refused (a failed
    // try at once, and the walk starts again from the first event).
    for (size_t i = 0; i < queue.size(); i += 7) Scripted().results_for[queue[i].entry_id] = {"Error"};
    for (size_t i = 3; i < queue.size(); i += 11) Scripted().results_for[queue[i].entry_id] = {"refuse"};
    InstallScriptedDevice();
    // The conversion step walks the same view: the bodies waiting for
    // conversion are missing from "FaxOut\", so each conversion is a
    // failed try.
    Set("PCL5", "F:\\PCL5");
    StartServer(LoopTreeWith("  retries 3\n  delay 5\n  converter laserfax\n" + SendingLines(8)));
    Fill(queue);
    SetSharedQueueWalk(shared);
    for (int pass = 0; pass < passes; ++pass) {
      ServerPass();
      const int n = static_cast<int>(queue.size());
      ChangeStored(queue[(pass * 37) % n].entry_id, [](records::Bytes r) {
        records::PutInt(r, records::kEventState, 1);
        records::PutDate(r, records::kEventDate, records::Date{2, 1, 2024});
      });
      DeleteStored(queue[(pass * 53 + 5) % n].entry_id);
      EventForm front = queue[0];
      front.entry_id = "F" + std::to_string(pass);
      front.queue_order = 0;
      front.date = "01/01/24";
      front.time = "00:00:0" + std::to_string(pass);
      front.fax_number = "5550000";
      front.owner = "Front";
      front.state = 1;
      front.ready = 1;
      front.slave_number = 0;
      front.retry_count = 0;
      Fill({front});
    }
    SetSharedQueueWalk(true);
    Outcome outcome;
    outcome.device_log = DeviceLog(Scripted().log_path);
    for (const EventForm& f : QueuedEvents())
      outcome.queue.push_back(f.entry_id + " " + f.status + " " + std::to_string(f.slave_number) + " " +
                              std::to_string(f.retry_count) + " " + std::to_string(f.queue_order));
    // Retried events stand in the order of the second they were retried in.
    std::sort(outcome.queue.begin(), outcome.queue.end());
    return outcome;
  }
};

TEST_F(SharedWalk, LinesPickAsPerLineWalksOnATableOfQueues) {
  const QueueCase cases[] = {
      {"40 events, many due", 1, 40, 60, 4},
      {"300 events, some due", 2, 300, 20, 4},
      {"10,000 events, few due", 3, 10000, 1, 3},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<EventForm> queue = GeneratedQueue(c);
    const Outcome each = Run(std::string("each-") + std::to_string(c.seed), queue, c.passes, false);
    const Outcome shared = Run(std::string("shared-") + std::to_string(c.seed), queue, c.passes, true);
    EXPECT_FALSE(shared.device_log.empty());
    EXPECT_EQ(shared.device_log, each.device_log);
    EXPECT_EQ(shared.queue, each.queue);
  }
}

TEST_F(SharedWalk, FirstPassFollowsThePerLineRule) {
  const QueueCase cases[] = {
      {"40 events", 4, 40, 50, 1},
      {"10,000 events", 5, 10000, 1, 1},
  };
  for (const QueueCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<EventForm> queue = GeneratedQueue(c);
    records::CloseEventFile(false);
    tree_ = dir_ + "/rule-" + std::to_string(c.seed);
    ClearLines();
    Scripted() = ScriptedDevice{};
    Scripted().log_path = dir_ + "/rule-" + std::to_string(c.seed) + ".log";
    InstallScriptedDevice();
    StartServer(LoopTreeWith("  retries 3\n" + SendingLines(8)));
    Fill(queue);
    ServerPass();
    std::vector<std::pair<int, std::string>> picked;
    for (const std::string& line : Submissions()) {
      char entry[32] = {};
      int server = 0, on_line = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "submit %d %d %31s", &server, &on_line, entry), 3) << line;
      picked.emplace_back(on_line, entry);
    }
    EXPECT_EQ(picked, PerLineRule(queue, 1, 3));
    EXPECT_GE(picked.size(), 4u);
  }
}

// The shared walk after the server's own writes through event.dat's
// position block, which leave the other programs' change count as it is: a
// new event, an event let go from hold, and an event out on line 3 whose
// tries are used up, each met by the right line.
TEST_F(SharedWalk, OwnWritesReachTheSharedWalk) {
  StartServer(LoopTreeWith("  retries 3\n" + SendingLines(8)));
  std::vector<EventForm> queue;
  for (int i = 0; i < 30; ++i) {
    EventForm form = NewEvent("W" + std::to_string(i));
    form.date = "01/01/79";
    form.time = "10:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00";
    queue.push_back(form);
  }
  EventForm held = NewEvent("H");
  held.time = "09:00:00";
  held.state = 110;
  queue.push_back(held);
  EventForm tried = NewEvent("R");
  tried.date = "01/01/79";
  tried.time = "11:00:00";
  tried.retry_count = 4;
  tried.slave_number = 13;
  queue.push_back(tried);
  Fill(queue);

  // Lines 1 and 2 leave R to line 3, which retires it.
  ServerPass();
  EXPECT_TRUE(Submissions().empty());
  EXPECT_FALSE(Queued("R").has_value());
  EXPECT_TRUE(Queued("H").has_value());

  // A new event, appended by the server itself.
  EventForm fresh = NewEvent("N");
  fresh.time = "09:30";
  ASSERT_TRUE(records::AppendEvent(fresh));
  ServerPass();
  ASSERT_EQ(Submissions().size(), 1u);
  EXPECT_TRUE(Submissions()[0].starts_with("submit 1 1 N ")) << Submissions()[0];

  // H let go from hold through the server's own block.
  ASSERT_TRUE(records::FindEvent("test", records::KeyOf(held)));
  EventForm release;
  records::LoadEvent(release);
  release.state = 1;
  ASSERT_TRUE(records::UpdateEvent(release, records::kEventUpdate));
  ServerPass();
  ASSERT_EQ(Submissions().size(), 2u);
  EXPECT_TRUE(Submissions()[1].starts_with("submit 1 2 H ")) << Submissions()[1];
}

}  // namespace
}  // namespace server::test
