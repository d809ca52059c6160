// The telephone network that the fax lines share: a directory on the host.
//
//   FAXNET_DIR/faxnet.cfg          numbers that are busy, do not answer, fail
//   FAXNET_DIR/lines/<n>.line      a registered line: station id, speed, pid
//   FAXNET_DIR/lines/<n>.lock      held (flock) while line <n> is in a call
//   FAXNET_DIR/lines/<n>.call      progress of a call coming in to line <n>
//   FAXNET_DIR/inbox/<n>/          faxes delivered to line <n>
//
// A number is the digits (and '*') of a dial string up to its first '#' or
// '%'; other dial characters (blanks, '-', ',', 'W', 'P', 'T', brackets,
// '+', '.') are skipped. What follows is the number data the receiver gets:
// "#" and digits (a sub-address or routing code), "%C" and two characters
// (a line code), as the dial string carries them.
//
// A fax is delivered atomically: its DCX file and then its description
// (<id>.fax, key=value lines) are each written under a temporary name and
// renamed, and a receiver looks only at descriptions, so it never sees half
// a fax. A registration whose process is gone counts as unregistered, and a
// lock is released by the kernel when its holder dies, so a killed line
// neither answers nor stays busy.
//
// Time: one page is kNominalPageBits long on the line, so it takes
// kNominalPageBits / speed seconds (24 s at 9600 bits per second); the
// drivers scale their waits by FAXNET_TIMESCALE (0: no waiting at all).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/faxnet/pcx.h"

namespace faxnet {

constexpr int kNominalPageBits = 230400;
constexpr int kDefaultSpeed = 9600;

// FAXNET_DIR, else "velmira/faxnet" in the user's runtime directory
// (XDG_RUNTIME_DIR, else /tmp/velmira-<uid>). Created when missing.
std::string Directory();
// FAXNET_TIMESCALE: a factor for every wait of a transmission; default 1.
double TimeScale();

int PageSeconds(int speed);
int ConnectSeconds(int pages, int speed);

struct DialString {
  std::string number;  // digits and '*'
  std::string codes;   // from the first '#' or '%' on, unchanged
};
DialString SplitDialString(std::string_view dial);

enum class Behaviour { kAnswer, kBusy, kNoAnswer, kFail };

struct NumberConfig {
  Behaviour behaviour = Behaviour::kAnswer;
  int fail_after = 0;       // kFail: pages that get through before the line drops
  bool configured = false;  // the number has a line in faxnet.cfg
  std::string station_id;   // "answer" lines: the station id of that machine
};
// The configuration of a number in faxnet.cfg:
//   ; comment           # comment
//   5551003 busy
//   5551004 noanswer
//   5551005 fail 1
//   5559000 answer "+1 555 9000"   (a fax machine outside: faxes to it are
//                                   delivered to its inbox, which no line takes)
NumberConfig LookUpNumber(std::string_view number);

struct LineInfo {
  std::string number;      // as registered (digits)
  std::string station_id;  // sent to the other end (at most 20 characters)
  int speed = kDefaultSpeed;
  long pid = 0;
};

// Registers a line under its number for this process. Fails when another
// live process has registered the number.
bool RegisterLine(const LineInfo& line, std::string* error);
void UnregisterLine(std::string_view number);
// A registered line whose process is alive.
bool FindLine(std::string_view number, LineInfo& out);

// The lock of a line, held while it is in a call (sending or receiving).
class LineLock {
 public:
  LineLock() = default;
  ~LineLock();
  LineLock(const LineLock&) = delete;
  LineLock& operator=(const LineLock&) = delete;
  bool TryLock(std::string_view number);
  void Release();
  bool Held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

enum class DialResult { kConnected, kBusy, kNoAnswer };

// One call from a line to a number; hangs up when destroyed.
class Call {
 public:
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // Dials dial_string from the caller's line (whose own lock the caller
  // holds). transfer_type is that of the fax (0 fine, 1 normal).
  static DialResult Dial(const LineInfo& caller, std::string_view dial_string, int transfer_type,
                         std::unique_ptr<Call>& call);

  const std::string& RemoteId() const { return remote_id_; }
  // Bits per second of the connection: the slower of the two lines.
  int Speed() const { return speed_; }
  // Pages that get through before the line drops, or -1.
  int FailAfter() const { return fail_after_; }

  // Tells the receiving line how far the call has come.
  void Progress(int pages_done, int pages_total);
  // Hands the pages that got through to the receiver with the call's final
  // status (0, or the CAS error of a failed reception). A call that got no
  // page through delivers nothing. False when the delivery could not be
  // written.
  // delivery_id, when given, names the delivery for good (letters, digits
  // and "-"): a sender that delivers one task again after a restart gives
  // the same id, and the receiver takes it only once (see TakenBefore).
  // With hold, the delivery stays out of the receiver's sight until
  // ReleaseDelivery: a sender that must first record the send can do so
  // without the receiver taking a fax the sender may send once more.
  bool Deliver(const std::vector<Bytes>& pcx_pages, int status, int connect_seconds,
               std::string_view delivery_id = {}, bool hold = false);

 private:
  Call() = default;
  std::string number_;
  std::string dial_;
  std::string caller_id_;
  std::string caller_number_;
  std::string remote_id_;
  int speed_ = kDefaultSpeed;
  int fail_after_ = -1;
  int transfer_type_ = 0;
  bool registered_ = false;
  LineLock remote_lock_;
};

struct Arrival {
  std::string id;
  std::string dcx_path;   // host path of the delivered DCX
  std::string meta_path;  // host path of its description
  std::string remote_id;  // the sender's station id
  std::string number_data;
  std::string caller_number;
  int pages = 0;
  int connect_seconds = 0;
  int status = 0;
  int transfer_type = 0;
};

// Faxes delivered to a number and not yet taken, oldest first. A
// description that cannot be read, or whose DCX is missing, is left out.
std::vector<Arrival> PendingArrivals(std::string_view number);
// Forgets an arrival once its DCX has been taken away (removes what is left).
void RemoveArrival(const Arrival& arrival);

// Makes a held delivery to number (a dial string) visible to the receiver;
// nothing when there is none of that id.
void ReleaseDelivery(std::string_view number, std::string_view delivery_id);

struct Incoming {
  std::string remote_id;
  int pages_done = 0;
  int pages_total = 0;
  int transfer_type = 0;
};
// A call coming in to the number right now.
bool IncomingCall(std::string_view number, Incoming& out);

}  // namespace faxnet
