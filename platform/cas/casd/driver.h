// One CAS driver: the fax line of one multiplex number, its task, receive
// and log queues, and the transmission in progress.
//
// Queues. Every event has a 15-bit handle (1-32767) and a control file; it
// belongs to one or more queues. A submitted task is in the task queue
// until it has run, then in the log queue under the same handle. A
// received fax is in the receive queue and the log queue at once. An event
// leaves a queue by function 08h; when it has left all, its control file
// is deleted. Entries are ordered by the event's date and time, then by
// arrival. The queues are kept in CASQUEUE.DAT in the CAS directory
// (rewritten on every change), so a driver that is restarted keeps them.
//
// A send runs in steps: its pages are made off the request loop (on a
// worker thread, so that a large body never keeps the driver from
// answering for its other lines), dialling (status 2), the connection
// (status 3), one step per page, the end. Function 08h on the task queue
// cancels a task that waits or runs: a call in progress is hung up. In real time each step takes its time on the
// line scaled by FAXNET_TIMESCALE; Work(true) runs all pending work to the
// end at once, Tick() moves on by one step.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <utility>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/cas/cas_wire.h"
#include "platform/cas/casd/casd_config.h"
#include "platform/cas/casd/task_file.h"
#include "platform/faxnet/network.h"

namespace casd {

struct Event {
  uint16_t handle = 0;
  std::string path;  // DOS path of the control file
  bool task = false, receive = false, log = false;
  int64_t when = 0;  // seconds since 1 January 1980 (the event's date and time)
  uint64_t seq = 0;
  int16_t status = 1;
  std::string arrival;  // a received fax: the delivery it was taken from
  bool InQueue(uint8_t queue) const;
};

class Driver {
 public:
  explicit Driver(const LineConfig& config);
  ~Driver();
  Driver(const Driver&) = delete;
  Driver& operator=(const Driver&) = delete;

  // Loads the queues and registers the line's number in the network.
  bool Start(std::string* error);
  // Unregisters the line and ends a transmission in progress (it is sent
  // again from the start when the driver runs again).
  void Shutdown();

  // One CAS function (AL) with its registers; E3h is answered by the host.
  cas::wire::Reply Call(const cas::wire::Request& request);

  // Does the work that is due: takes faxes that arrived, starts the next
  // task, moves the transmission on. all: everything at once, regardless
  // of time. True when anything happened.
  bool Work(bool all);
  // Moves on by one step, regardless of time. True when anything happened.
  bool Tick();
  // Milliseconds until timed work is due (at most max_ms).
  int WaitMs(int max_ms) const;

  // Line state for function E3h: 0 idle, 1 sending, 2 receiving.
  int LineState() const;
  const LineConfig& Config() const { return config_; }

 private:
  using Clock = std::chrono::steady_clock;

  struct Cursor {
    bool valid = false;
    bool reverse = false;
    bool any_status = true;
    int16_t status = 0;
    int64_t when = 0;
    uint64_t seq = 0;
  };

  struct Transmission {
    uint16_t handle = 0;
    TaskFile task;
    PreparedFax fax;
    std::unique_ptr<faxnet::Call> call;
    faxnet::LineLock own_lock;
    enum Phase { kPreparing, kDialling, kSending } phase = kPreparing;
    // The worker making the pages: its answer and pages, taken into fax
    // when it is done (nothing reads fax before).
    std::future<std::pair<int16_t, PreparedFax>> prepared;
    int pages_sent = 0;
    int16_t status = 2;
    Clock::time_point deadline;
  };

  // CAS functions.
  cas::wire::Reply Submit(const cas::wire::Request& r);
  cas::wire::Reply FindFirst(const cas::wire::Request& r);
  cas::wire::Reply FindNext(const cas::wire::Request& r);
  cas::wire::Reply OpenFile(const cas::wire::Request& r);
  cas::wire::Reply DeleteFile(const cas::wire::Request& r);
  cas::wire::Reply EventStatus(const cas::wire::Request& r);
  cas::wire::Reply QueueStatus(const cas::wire::Request& r);
  cas::wire::Reply MoveReceived(const cas::wire::Request& r);
  cas::wire::Reply ExternalData(const cas::wire::Request& r);

  // Queue walks.
  std::vector<const Event*> Ordered(uint8_t queue, bool reverse) const;
  Event* Find(uint16_t handle, uint8_t queue);
  uint16_t NewHandle();
  void Forget(uint16_t handle);  // deletes the event's control file
  bool Save();  // false when the queue file could not be written
  void Load();
  // The deliveries this line has taken (ARRIVED.IDS in its directory).
  void RememberTaken(const std::string& id);
  // The name of a task's delivery, the same for every send of the task.
  std::string DeliveryId(uint16_t handle) const;
  // Deliveries of sends the log records but that were still held when the
  // driver stopped.
  void ReleaseLoggedDeliveries();
  void LoadTaken();

  // Work.
  bool TakeArrivals();
  bool StartNextTask(bool ignore_time);
  void Advance();
  // With wait, until the pages of the task being prepared are made (step
  // mode, and the work that is done all at once).
  void WaitForPages(bool wait);
  void Finish(int16_t status);
  std::vector<uint8_t> StatusArea() const;
  void FillResults(std::vector<uint8_t>& bytes, bool live) const;
  int ConnectSeconds() const;

  std::string HostPath(const std::string& dos_path) const;
  void Note(const std::string& text) const;
  // A failure that may repeat on every poll (a full disk): logged the first
  // time, then counted until another failure or Recovered logs the count.
  void NoteFailure(const std::string& text);
  void Recovered();

  LineConfig config_;
  faxnet::LineInfo line_;
  bool registered_ = false;
  std::map<uint16_t, Event> events_;
  std::map<uint16_t, Clock::time_point> due_;
  Cursor cursors_[3];
  uint16_t next_handle_ = 1;
  uint64_t next_seq_ = 1;
  uint16_t changes_[3] = {0, 0, 0};
  uint16_t sends_ok_ = 0, sends_failed_ = 0, faxes_received_ = 0;
  std::unique_ptr<Transmission> current_;
  std::set<std::string> taken_;
  std::string failure_;  // the failure being counted
  long failure_repeats_ = 0;
  // Workers of cancelled tasks that are still making pages.
  std::vector<std::future<std::pair<int16_t, PreparedFax>>> abandoned_;
};

// Seconds since 1 January 1980 of a packed DOS date and time.
int64_t DosSeconds(uint16_t date, uint16_t time);
// Now, in the same measure.
int64_t NowSeconds();

}  // namespace casd
