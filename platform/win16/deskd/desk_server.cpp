/*
 * Serves every client of the session from one poll loop, with its tables of windows, names, atoms,
 * memory blocks and clipboard formats touched by that one thread. A packet goes to Handle, which
 * answers it or passes the screen, memory and clipboard operations on to their own handlers.
 * Ownership is by task number, given to a connection when it is accepted. A failed send or receive
 * merely marks the client dead; a sweep at the end of the turn removes it and Drop clears up what
 * it held. Input from the screen reaches the loop through a pipe. A window must be shown, then
 * given a surface, before a frame of it can be presented.
 */
#include "platform/win16/deskd/desk_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win16/desk_protocol.h"
#include "platform/win16/display_internal.h"

namespace win16::desk {
namespace {

// Window handles run from 0x1000 to 0xFFFE. That is 0xEFFF numbers for at most 0xE000 windows, so
// the search for a free one always ends.
constexpr uint16_t kFirstWindow = 0x1000;
constexpr uint16_t kBroadcast = 0xFFFF;
constexpr size_t kWindowLimit = 0xE000;
// Tasks start above 0 because 0 means "nobody" in clip_open_ and clip_owner_task_.
constexpr uint16_t kFirstTask = 0x0100;
// Shareable blocks use the top slots of the 12-bit slot numbers of global
// memory handles; the processes' own blocks never do.
constexpr uint16_t kFirstSharedSlot = 0xE00;
// The shared slots 0xE00 to 0xFFF make 512, which is also the most blocks that can live at once.
constexpr uint16_t kSlotCount = 0x1000;
// The generation fills the top four bits of a handle and runs from 1 to 15. As it is never 0, no
// block's handle can be 0, the value that stands for a failure or a promise.
constexpr uint8_t kGenerationLimit = 16;
constexpr uint32_t kBlockLimit = 16u * 1024 * 1024 - 64u * 1024;
// Both name tables number entries from here by index. The last index, 0x3FFF, gives 0xFFFF, so the
// limit keeps numbers within 16 bits.
constexpr uint16_t kFirstName = 0xC000;
constexpr size_t kNameLimit = 0x4000;

// The handler does nothing but set this flag. The signal also interrupts poll, and the loop then
// tests the flag before it waits again.
volatile sig_atomic_t g_stop = 0;
void OnStop(int) { g_stop = 1; }

// One connection. The object stays in clients_ after `dead` is set, since handlers and loops still
// hold references to it; only the sweep in Run takes it out.
struct Client {
  int fd = -1;
  uint16_t task = 0;
  int64_t pid = 0;
  bool dead = false;
  // Set once kHello has been answered; until then TellHookers leaves the client out, so no
  // kHookers packet comes before that answer.
  bool welcomed = false;
  bool message_hook = false;  // has a system-wide message hook
  // Starts at -1, which equals neither 0 nor 1, so the first notice is always sent.
  int told_hookers = -1;      // what it was last told of the others' hooks
};

// kNewWindow fills the first four fields by position, so their order matters. A new window starts
// as not shown.
struct WindowEntry {
  uint16_t owner = 0;
  bool top = false;
  std::string cls;
  std::string title;
  bool shown = false;          // top-level and shown, at `place` (screen coordinates)
  // Left, top, right, bottom; the right and bottom edges lie outside the window.
  int16_t place[4] = {0, 0, 0, 0};
};

// A memory block, kept as long as a task holds it or a clipboard format refers to it. The desk
// keeps its own descriptor open for that whole time, to hand to each process that opens the block.
struct Block {
  int fd = -1;
  uint32_t size = 0;
  // A set, not a count: a task that opens a block twice holds it once, and one release ends its
  // hold.
  std::set<uint16_t> holders;  // tasks
  int clipboard = 0;           // formats of the clipboard that hold it
};

// Outlives the blocks that use the slot, so the generation carries on from one block to the next.
struct Slot {
  uint8_t generation = 1;
  bool live = false;
};

// An atom's number is its index, so entries are never erased from the table, only emptied and used
// again.
struct NamedEntry {
  std::string name;  // empty: a free atom slot
  int users = 0;
};

// Ignores case, so "Edit" and "EDIT" are one name. The comparison ends at the first zero byte.
bool SameName(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

class Server {
 public:
  // Each shared slot starts out free, in rising order, so the first block gets slot 0xE00.
  explicit Server(const ServerOptions& options) : options_(options) {
    for (uint16_t s = kFirstSharedSlot; s < kSlotCount; ++s) free_slots_.push_back(s);
  }

  int Run();

 private:
  // Null for an unknown task and also for a client marked dead but not yet swept, so callers treat
  // both as gone.
  Client* ByTask(uint16_t task) {
    for (auto& c : clients_) {
      if (c->task == task && !c->dead) return c.get();
    }
    return nullptr;
  }

  // Never removes the client itself: the caller may be walking clients_ or still be using the
  // reference. Whoever needs to know whether the packet went out looks at `dead` afterwards.
  void Send(Client& c, const Packet& p) {
    if (c.dead) return;
    if (!SendPacket(c.fd, p)) c.dead = true;
  }

  // The client matches answers to its requests by this sequence number.
  Packet ReplyTo(const Packet& request) {
    Packet p;
    p.op = Op::kReply;
    p.seq = request.seq;
    return p;
  }

  void Handle(Client& c, const Packet& in);
  void HandleScreen(Client& c, Packet& in);
  void ForgetSurface(uint16_t h);
  void ScreenEvents();
  void HandleMemory(Client& c, const Packet& in);
  void HandleClipboard(Client& c, const Packet& in);
  void Drop(Client& c);
  void TellHookers();
  void Release(uint16_t handle, uint16_t task);
  void FreeIfUnused(uint16_t handle);
  uint16_t NewTask();
  uint16_t NewWindowHandle();

  ServerOptions options_;
  std::vector<std::unique_ptr<Client>> clients_;
  std::map<uint16_t, WindowEntry> windows_;
  std::vector<uint16_t> window_order_;  // newest first
  std::vector<uint16_t> stacking_;      // shown top-level windows, the front one first
  // Takes the handle out before putting it in front, so a window is listed once at most. A handle
  // not yet listed is simply added.
  void Raise(uint16_t h) {
    stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), h), stacking_.end());
    stacking_.insert(stacking_.begin(), h);
  }
  uint16_t next_window_ = kFirstWindow;
  uint16_t next_task_ = kFirstTask;
  // Registered names are never removed, so a number stays valid as long as the desk runs.
  std::vector<std::string> names_;
  std::vector<NamedEntry> atoms_;
  std::map<uint16_t, Block> blocks_;
  Slot slots_[kSlotCount];
  // Freed slots join at the back and new blocks take from the front, which puts off the reuse of a
  // slot as long as possible.
  std::deque<uint16_t> free_slots_;
  // Sent messages under way: (caller task, caller seq) -> the window's owner.
  std::map<std::pair<uint16_t, uint32_t>, uint16_t> calls_;
  uint16_t clip_open_ = 0;  // the task that has the clipboard open
  uint16_t clip_open_window_ = 0;  // the window it was opened with
  // format -> block handle; 0: rendered by the owner when first asked for
  std::map<uint16_t, uint16_t> clip_data_;
  std::vector<uint16_t> clip_order_;  // the formats in the order they were set
  // The task is kept beside the window because the right to render and the clean-up in Drop go by
  // task, and the clipboard may have been opened with window 0.
  uint16_t clip_owner_ = 0, clip_owner_task_ = 0;  // who emptied it last

  // The screen: the one X connection of the session, opened when a client
  // first asks, and the frames of the windows shown on it.
  struct Surface {
    // Covers `size` bytes and belongs to this entry: it is unmapped when a new surface replaces it
    // or in ForgetSurface.
    uint8_t* map = nullptr;  // the client's frame memory (null until it sends one)
    size_t size = 0;
    win16::DisplayFrame last;  // the frame last put, put again on an expose
  };
  std::unique_ptr<win16::DisplayBackend> screen_;
  std::map<uint16_t, Surface> surfaces_;  // windows shown on the screen
  // The loop polls and reads [0]; the backend's callback writes to [1]. Both are -1 while there is
  // no screen.
  int wake_[2] = {-1, -1};                // the screen's reader thread: input is there
};

// Does nothing for a window that was never shown, so kWindowGone and Drop can call it for any
// window.
void Server::ForgetSurface(uint16_t h) {
  auto it = surfaces_.find(h);
  if (it == surfaces_.end()) return;
  if (screen_ != nullptr) screen_->Forget(h);
  if (it->second.map != nullptr) ::munmap(it->second.map, it->second.size);
  surfaces_.erase(it);
}

// The screen's requests. Only the window's owner may show, move or draw it.
void Server::HandleScreen(Client& c, Packet& in) {
  PacketReader r(in);
  Packet out = ReplyTo(in);
  PacketWriter w(&out);
  if (in.op == Op::kScreenOpen) {
    const std::string display = r.Str();
    std::string error;
    // The first successful open decides the display. Later requests find the screen there and are
    // answered with ok, whatever name they give.
    if (screen_ == nullptr && r.ok()) {
      // Non-blocking at both ends: the draining read in ScreenEvents stops when the pipe is empty,
      // and the writer never waits on a full one.
      if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = "cannot make a pipe";
      } else {
        // The callback captures the descriptor by value, so it reads nothing of the Server from
        // another thread.
        const int wake = wake_[1];
        screen_ = win16::MakeX11Display(
            [wake] {
              // The byte's value means nothing. Only an interrupted write is tried again; if the
              // pipe is full, enough bytes are waiting to wake the loop.
              const char byte = 0;
              while (::write(wake, &byte, 1) < 0 && errno == EINTR) {
              }
            },
            &error, display);
        // Back to -1, so that Run neither polls nor closes the old numbers and a later kScreenOpen
        // can start afresh.
        if (screen_ == nullptr) {
          ::close(wake_[0]);
          ::close(wake_[1]);
          wake_[0] = wake_[1] = -1;
        }
      }
    }
    w.U8(screen_ != nullptr ? 1 : 0).Str(screen_ != nullptr ? "" : error);
    Send(c, out);
    return;
  }
  // Answered even without a screen, because the client waits for the reply.
  if (in.op == Op::kScreenSync) {
    if (screen_ != nullptr) screen_->Sync();
    Send(c, out);
    return;
  }
  const uint16_t h = r.U16();
  auto window = windows_.find(h);
  // A child window is refused as well: only top-level windows have a place on the screen.
  const bool mine = r.ok() && window != windows_.end() && window->second.owner == c.task &&
                    window->second.top;
  // This one has an answer, so it must reply with 0 on refusal, ahead of the silent return below
  // that serves the requests without one.
  if (in.op == Op::kScreenWindow) {
    w.U32(mine && screen_ != nullptr ? screen_->NativeWindow(h) : 0);
    Send(c, out);
    return;
  }
  // The descriptor is this function's to close from here on. Run has already closed those that
  // came with any operation but kScreenSurface.
  const int fd = in.fd;
  in.fd = -1;
  if (!mine || screen_ == nullptr) {
    if (fd >= 0) ::close(fd);
    return;
  }
  // Separate statements keep the reads in the packet's order. The casts restore the sign: 0xFFF6
  // becomes -10, a window partly off the left or top edge.
  auto place = [&r] {
    win16::RECT where;
    where.left = static_cast<int16_t>(r.U16());
    where.top = static_cast<int16_t>(r.U16());
    where.right = static_cast<int16_t>(r.U16());
    where.bottom = static_cast<int16_t>(r.U16());
    return where;
  };
  switch (in.op) {
    case Op::kScreenShow: {
      const win16::RECT where = place();
      const std::string title = r.Str();
      if (!r.ok()) return;
      // Makes an empty entry if there is none; kScreenSurface and kScreenPresent ignore a window
      // without one. Showing a window again keeps its memory and last frame.
      surfaces_[h];
      screen_->Show(h, where, title);
      return;
    }
    case Op::kScreenHide:
      screen_->Hide(h);
      return;
    case Op::kScreenPlace: {
      const win16::RECT where = place();
      if (r.ok()) screen_->Place(h, where);
      return;
    }
    case Op::kScreenTitle: {
      const std::string title = r.Str();
      if (r.ok()) screen_->Retitle(h, title);
      return;
    }
    case Op::kScreenActivate:
      // stacking_ lists shown windows only, so one that kTopPlace has not reported as shown must
      // not get in here.
      if (window->second.shown) Raise(h);
      screen_->Activate(h);
      return;
    case Op::kScreenForget:
      ForgetSurface(h);
      return;
    case Op::kScreenSurface: {
      const uint32_t size = r.U32();
      auto it = surfaces_.find(h);
      // Stays MAP_FAILED if any test below fails, so that all failures meet at one exit after the
      // descriptor is closed.
      void* map = MAP_FAILED;
      // A memfd of at least the size it claims (a smaller one would fault
      // when read past its end).
      struct stat st{};
      if (r.ok() && it != surfaces_.end() && fd >= 0 && size > 0 && ::fstat(fd, &st) == 0 &&
          static_cast<uint64_t>(st.st_size) >= size)
        map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
      // A mapping outlives its descriptor, so this can be closed whether or not the mapping was
      // made.
      if (fd >= 0) ::close(fd);
      if (map == MAP_FAILED) return;
      // The old memory goes only now that the new mapping exists; a failed request leaves the
      // window with the surface it had.
      if (it->second.map != nullptr) ::munmap(it->second.map, it->second.size);
      it->second.map = static_cast<uint8_t*>(map);
      it->second.size = size;
      return;
    }
    case Op::kScreenPresent: {
      const int width = r.U16();
      const int height = r.U16();
      const int stride = r.U16();
      auto it = surfaces_.find(h);
      // The frame must lie wholly inside the mapped memory. At 640 by 480 the stride must be at
      // least 2560, and 2560 * 480 needs 1,228,800 bytes. The width limit 0x3FFF is the widest row
      // whose four bytes a pixel, 65532, fit the 16-bit stride.
      if (!r.ok() || it == surfaces_.end() || it->second.map == nullptr || width <= 0 ||
          height <= 0 || width > 0x3FFF || height > 0x7FFF || stride < width * 4 ||
          static_cast<size_t>(stride) * height > it->second.size)
        return;
      win16::DisplayFrame& f = it->second.last;
      f.width = width;
      f.height = height;
      f.stride = stride;
      // A copy, because the client goes on drawing in the shared memory. An expose can then repeat
      // this frame without asking the client.
      f.bits.assign(it->second.map, it->second.map + static_cast<size_t>(stride) * height);
      screen_->Present(h, f);
      return;
    }
    default:
      return;
  }
}

// The screen's input: an expose puts the window's last frame again; the rest
// goes to the process that owns the window.
void Server::ScreenEvents() {
  // Emptied before the events are taken: a byte written after this wakes the loop again, so an
  // event that arrives in between is not left lying.
  char drain[64];
  while (::read(wake_[0], drain, sizeof drain) > 0) {
  }
  std::vector<win16::DisplayEvent> events;
  screen_->TakeEvents(&events);
  for (const win16::DisplayEvent& e : events) {
    if (e.kind == win16::DisplayEvent::kExpose) {
      auto it = surfaces_.find(e.top);
      // A width of 0 means no frame has been presented yet, so there is nothing to repeat.
      if (it != surfaces_.end() && it->second.last.width > 0) screen_->Present(e.top, it->second.last);
      continue;
    }
    auto window = windows_.find(e.top);
    // The window may have gone while its event was waiting.
    if (window == windows_.end()) continue;
    Client* owner = ByTask(window->second.owner);
    if (owner == nullptr) continue;
    Packet p;
    win16::WriteScreenEvent(&p, e);
    Send(*owner, p);
  }
}

// Counts on from the last number instead of taking the lowest free one, so the number of an ended
// client is not soon given to another. After 0xFFF0 it starts again at 0x0100 and passes over
// tasks in use.
uint16_t Server::NewTask() {
  for (;;) {
    const uint16_t t = next_task_;
    next_task_ = next_task_ >= 0xFFF0 ? kFirstTask : static_cast<uint16_t>(next_task_ + 1);
    if (ByTask(t) == nullptr) return t;
  }
}

// Returns 0 when the table is full; kNewWindow passes that on as its failure answer.
uint16_t Server::NewWindowHandle() {
  if (windows_.size() >= kWindowLimit) return 0;
  for (;;) {
    const uint16_t h = next_window_;
    // 0xFFFE is the last handle given out, so 0xFFFF never names a window.
    next_window_ = next_window_ >= kBroadcast - 1 ? kFirstWindow
                                                  : static_cast<uint16_t>(next_window_ + 1);
    if (windows_.count(h) == 0) return h;
  }
}

// Call this after each drop of a holder or a clipboard count. It may erase the block, so the
// caller must not use an iterator to it afterwards.
void Server::FreeIfUnused(uint16_t handle) {
  auto it = blocks_.find(handle);
  if (it == blocks_.end() || !it->second.holders.empty() || it->second.clipboard > 0) return;
  ::close(it->second.fd);
  blocks_.erase(it);
  const uint16_t slot = handle & 0x0FFF;
  Slot& s = slots_[slot];
  s.live = false;
  // Gives the slot's next block another handle, so an old one is not found: slot 0xE00 yields
  // 0x1E00, then 0x2E00, up to 0xFE00, and then 0x1E00 again.
  s.generation = static_cast<uint8_t>(s.generation + 1 >= kGenerationLimit ? 1 : s.generation + 1);
  free_slots_.push_back(slot);
}

void Server::Release(uint16_t handle, uint16_t task) {
  auto it = blocks_.find(handle);
  if (it == blocks_.end()) return;
  it->second.holders.erase(task);
  FreeIfUnused(handle);
}

// Fields are read in the order the client wrote them, and r.ok() is asked after the last one, so
// one test covers them all. Requests with an answer get one even when they fail, since the client
// waits for it; the others are dropped without a word.
void Server::Handle(Client& c, const Packet& in) {
  PacketReader r(in);
  Packet out = ReplyTo(in);
  PacketWriter w(&out);
  switch (in.op) {
    case Op::kHello:
      c.pid = r.I64();
      w.U16(c.task);
      Send(c, out);
      c.welcomed = true;
      TellHookers();
      return;
    case Op::kMessageHook:
      c.message_hook = r.U8() != 0;
      TellHookers();
      return;
    case Op::kHookCopy:
      // The packet goes on as it came, to each other live client with a hook; the sender does not
      // get its own copy back.
      for (auto& other : clients_) {
        if (other.get() != &c && other->message_hook && !other->dead) {
          Packet copy = in;
          copy.fd = -1;
          Send(*other, copy);
        }
      }
      return;
    case Op::kNewWindow: {
      const bool top = r.U8() != 0;
      std::string cls = r.Str();
      std::string title = r.Str();
      // A short packet uses up no handle.
      const uint16_t h = r.ok() ? NewWindowHandle() : 0;
      if (h != 0) {
        windows_[h] = WindowEntry{c.task, top, std::move(cls), std::move(title)};
        window_order_.insert(window_order_.begin(), h);
      }
      w.U16(h);
      Send(c, out);
      return;
    }
    case Op::kWindowText: {
      const uint16_t h = r.U16();
      std::string title = r.Str();
      auto it = windows_.find(h);
      if (r.ok() && it != windows_.end() && it->second.owner == c.task)
        it->second.title = std::move(title);
      return;
    }
    case Op::kWindowGone: {
      const uint16_t h = r.U16();
      auto it = windows_.find(h);
      if (it != windows_.end() && it->second.owner == c.task) {
        // The surface and both order lists must go along with the entry. A handle left in
        // window_order_ would make windows_[h] in kFindWindow create an empty window.
        ForgetSurface(h);
        windows_.erase(it);
        window_order_.erase(std::remove(window_order_.begin(), window_order_.end(), h),
                            window_order_.end());
        stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), h), stacking_.end());
      }
      return;
    }
    case Op::kTopPlace: {
      const uint16_t h = r.U16();
      const bool shown = r.U8() != 0;
      const bool raise = r.U8() != 0;
      int16_t place[4];
      for (int16_t& v : place) v = static_cast<int16_t>(r.U16());
      auto it = windows_.find(h);
      // All fields have been read by now, so a packet cut short changes nothing.
      if (!r.ok() || it == windows_.end() || it->second.owner != c.task || !it->second.top) return;
      it->second.shown = shown;
      std::copy(place, place + 4, it->second.place);
      if (!shown) {
        // Hiding gives up the place in the stack; when shown again the window comes in at the
        // front.
        stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), h), stacking_.end());
      } else if (raise || std::find(stacking_.begin(), stacking_.end(), h) == stacking_.end()) {
        // A newly shown window goes to the front even without `raise`; one already listed moves
        // only when asked to.
        Raise(h);
      }
      return;
    }
    case Op::kTopWindowAt: {
      const auto x = static_cast<int16_t>(r.U16());
      const auto y = static_cast<int16_t>(r.U16());
      uint16_t found = 0, task = 0;
      // Front to back, so the first hit is the window seen at that point. With left 10 and right
      // 110, x = 109 is inside and x = 110 is not.
      for (uint16_t h : stacking_) {
        auto it = windows_.find(h);
        if (!r.ok() || it == windows_.end() || !it->second.shown) continue;
        const int16_t* p = it->second.place;
        if (x >= p[0] && x < p[2] && y >= p[1] && y < p[3]) {
          found = h;
          task = it->second.owner;
          break;
        }
      }
      w.U16(found).U16(task);
      Send(c, out);
      return;
    }
    case Op::kFindWindow: {
      // A flag byte goes before each name: 0 matches anything. This keeps "any title" apart from a
      // search for an empty title.
      const bool any_class = r.U8() == 0;
      const std::string cls = r.Str();
      const bool any_title = r.U8() == 0;
      const std::string title = r.Str();
      uint16_t found = 0;
      // Newest first, so of several matches the window made last is found.
      for (uint16_t h : window_order_) {
        const WindowEntry& e = windows_[h];
        if (!e.top) continue;
        if (!any_class && !SameName(e.cls, cls)) continue;
        if (!any_title && !SameName(e.title, title)) continue;
        found = h;
        break;
      }
      w.U16(r.ok() ? found : 0);
      Send(c, out);
      return;
    }
    case Op::kWindowInfo: {
      auto it = windows_.find(r.U16());
      w.U8(it != windows_.end() ? 1 : 0);
      w.U16(it != windows_.end() ? it->second.owner : 0);
      w.U8(it != windows_.end() && it->second.top ? 1 : 0);
      Send(c, out);
      return;
    }
    case Op::kTopWindows: {
      std::vector<uint16_t> top;
      for (uint16_t h : window_order_) {
        if (windows_[h].top) top.push_back(h);
      }
      w.U32(static_cast<uint32_t>(top.size()));
      for (uint16_t h : top) w.U16(h);
      Send(c, out);
      return;
    }
    case Op::kPost: {
      const uint16_t h = r.U16();
      const uint16_t message = r.U16();
      const uint16_t wparam = r.U16();
      const int64_t lparam = r.I64();
      auto it = windows_.find(h);
      // Null when the window is unknown, the packet is short or the owner is dead; all three
      // answer 0.
      Client* owner = it != windows_.end() && r.ok() ? ByTask(it->second.owner) : nullptr;
      if (owner != nullptr) {
        Packet post;
        post.op = Op::kPosted;
        PacketWriter(&post).U16(h).U16(message).U16(wparam).I64(lparam);
        Send(*owner, post);
      }
      // `dead` is looked at again because the Send above may just have failed.
      w.U8(owner != nullptr && !owner->dead ? 1 : 0);
      Send(c, out);
      return;
    }
    case Op::kSend: {
      const uint16_t h = r.U16();
      const uint16_t message = r.U16();
      const uint16_t wparam = r.U16();
      const int64_t lparam = r.I64();
      const std::string data = r.Str();
      auto it = windows_.find(h);
      Client* owner = it != windows_.end() && r.ok() ? ByTask(it->second.owner) : nullptr;
      // A window of the caller's own is not called through the desk; that request gets the failed
      // result below.
      if (owner != nullptr && owner != &c) {
        Packet call;
        call.op = Op::kCall;
        PacketWriter(&call).U16(c.task).U32(in.seq).U16(h).U16(message).U16(wparam).I64(lparam).Str(
            data);
        Send(*owner, call);
        if (!owner->dead) {
          // Noted only once the call has gone out. The caller gets nothing yet: its kResult comes
          // from kAnswer, or from Drop if the owner ends first.
          calls_[{c.task, in.seq}] = owner->task;
          return;
        }
      }
      Packet result;
      result.op = Op::kResult;
      result.seq = in.seq;
      PacketWriter(&result).U8(0).I64(0).Str("");
      Send(c, result);
      return;
    }
    case Op::kAnswer: {
      const uint16_t caller = r.U16();
      const uint32_t seq = r.U32();
      const uint8_t served = r.U8();
      const int64_t value = r.I64();
      const std::string data = r.Str();
      auto it = calls_.find({caller, seq});
      // Only the task that was called may answer, and only once, since the entry is erased next.
      if (!r.ok() || it == calls_.end() || it->second != c.task) return;
      calls_.erase(it);
      // The caller may have died meanwhile; the answer is then dropped.
      if (Client* to = ByTask(caller)) {
        Packet result;
        result.op = Op::kResult;
        result.seq = seq;
        PacketWriter(&result).U8(served != 0 ? 1 : 0).I64(value).Str(data);
        Send(*to, result);
      }
      return;
    }
    case Op::kRegister: {
      const std::string name = r.Str();
      uint16_t number = 0;
      if (r.ok() && !name.empty() && name.size() <= 255) {
        // The first name gets 0xC000 and the third 0xC002. Asking again in another case returns
        // the same number.
        for (size_t i = 0; i < names_.size() && number == 0; ++i) {
          if (SameName(names_[i], name)) number = static_cast<uint16_t>(kFirstName + i);
        }
        // A full table leaves the number 0, the same answer as for an empty or overlong name.
        if (number == 0 && names_.size() < kNameLimit) {
          names_.push_back(name);
          number = static_cast<uint16_t>(kFirstName + names_.size() - 1);
        }
      }
      w.U16(number);
      Send(c, out);
      return;
    }
    case Op::kAtomAdd:
    case Op::kAtomFind: {
      const std::string name = r.Str();
      uint16_t atom = 0;
      if (r.ok() && !name.empty() && name.size() <= 255) {
        for (size_t i = 0; i < atoms_.size(); ++i) {
          if (atoms_[i].users > 0 && SameName(atoms_[i].name, name)) {
            // Each add counts a user, and the atom lasts until as many deletes have come.
            if (in.op == Op::kAtomAdd) ++atoms_[i].users;
            atom = static_cast<uint16_t>(kFirstName + i);
            break;
          }
        }
        if (atom == 0 && in.op == Op::kAtomAdd) {
          // An emptied entry is used before the table grows. Entries in use never move, as their
          // index is their number.
          auto slot = std::find_if(atoms_.begin(), atoms_.end(),
                                   [](const NamedEntry& e) { return e.users == 0; });
          if (slot == atoms_.end() && atoms_.size() < kNameLimit) {
            atoms_.emplace_back();
            slot = atoms_.end() - 1;
          }
          if (slot != atoms_.end()) {
            slot->name = name;
            slot->users = 1;
            atom = static_cast<uint16_t>(kFirstName + (slot - atoms_.begin()));
          }
        }
      }
      w.U16(atom);
      Send(c, out);
      return;
    }
    case Op::kAtomDelete: {
      const uint16_t atom = r.U16();
      // Wraps to a huge value for an atom below 0xC000, hence the test of `atom` itself beside the
      // range test.
      const size_t i = static_cast<size_t>(atom) - kFirstName;
      // The answer is 0 on success and the atom itself when there was none to delete.
      uint16_t answer = atom;
      if (atom >= kFirstName && i < atoms_.size() && atoms_[i].users > 0) {
        if (--atoms_[i].users == 0) atoms_[i].name.clear();
        answer = 0;
      }
      w.U16(answer);
      Send(c, out);
      return;
    }
    case Op::kAtomName: {
      const uint16_t atom = r.U16();
      const size_t i = static_cast<size_t>(atom) - kFirstName;
      const bool found = atom >= kFirstName && i < atoms_.size() && atoms_[i].users > 0;
      w.U8(found ? 1 : 0).Str(found ? atoms_[i].name : "");
      Send(c, out);
      return;
    }
    case Op::kStats: {
      size_t live = 0;
      // Clients marked dead but not yet swept are not counted.
      for (auto& cl : clients_) live += cl->dead ? 0 : 1;
      w.U32(static_cast<uint32_t>(live))
          .U32(static_cast<uint32_t>(windows_.size()))
          .U32(static_cast<uint32_t>(blocks_.size()))
          .U32(static_cast<uint32_t>(calls_.size()));
      Send(c, out);
      return;
    }
    default:
      break;
  }
  // These range tests rest on the order of the Op values: a new operation must stand within its
  // group to reach the right handler. The copy is needed because HandleScreen takes the descriptor
  // out of the packet.
  if (in.op >= Op::kScreenOpen && in.op <= Op::kScreenWindow) {
    Packet copy = in;
    return HandleScreen(c, copy);
  }
  if (in.op >= Op::kMemAlloc && in.op <= Op::kMemSize) return HandleMemory(c, in);
  if (in.op >= Op::kClipOpen && in.op <= Op::kClipOwner) return HandleClipboard(c, in);
  // An operation the desk does not know: a client of another make. It gets an
  // empty answer rather than a hang.
  Send(c, out);
}

void Server::HandleMemory(Client& c, const Packet& in) {
  PacketReader r(in);
  Packet out = ReplyTo(in);
  PacketWriter w(&out);
  switch (in.op) {
    case Op::kMemAlloc: {
      const uint32_t size = r.U32();
      r.U16();  // flags: every shareable block is alike here
      uint16_t handle = 0;
      int fd = -1;
      if (r.ok() && size <= kBlockLimit && !free_slots_.empty()) {
        fd = ::memfd_create("win16-global", MFD_CLOEXEC);
        // A file of length 0 cannot be mapped, so an empty block gets one byte, while its recorded
        // size stays 0.
        if (fd >= 0 && ::ftruncate(fd, size == 0 ? 1 : size) != 0) {
          ::close(fd);
          fd = -1;
        }
      }
      if (fd >= 0) {
        // A slot is taken only after the memory exists, so a failed allocation uses none up.
        const uint16_t slot = free_slots_.front();
        free_slots_.pop_front();
        slots_[slot].live = true;
        // Generation 1 and slot 0xE00 give 0x1E00.
        handle = static_cast<uint16_t>((slots_[slot].generation << 12) | slot);
        Block& b = blocks_[handle];
        b.fd = fd;
        b.size = size;
        b.holders.insert(c.task);
      }
      w.U16(handle).U32(size);
      // Sent along with the answer but still the desk's; the block's entry closes it in
      // FreeIfUnused. On failure it is -1 and the handle is 0.
      out.fd = fd;
      Send(c, out);
      return;
    }
    case Op::kMemOpen: {
      const uint16_t handle = r.U16();
      auto it = blocks_.find(handle);
      if (it == blocks_.end()) {
        w.U8(0).U32(0);
      } else {
        // The hold is taken before the answer goes out. If that send fails, the client is dropped
        // and Drop releases the hold again.
        it->second.holders.insert(c.task);
        w.U8(1).U32(it->second.size);
        out.fd = it->second.fd;
      }
      Send(c, out);
      return;
    }
    case Op::kMemRelease: {
      const uint16_t handle = r.U16();
      auto it = blocks_.find(handle);
      // A task can give up only its own hold, and a second release answers 0.
      const bool held = it != blocks_.end() && it->second.holders.count(c.task) > 0;
      if (held) Release(handle, c.task);
      w.U8(held ? 1 : 0);
      Send(c, out);
      return;
    }
    case Op::kMemResize: {
      const uint16_t handle = r.U16();
      const uint32_t size = r.U32();
      auto it = blocks_.find(handle);
      bool ok = r.ok() && it != blocks_.end() && size <= kBlockLimit &&
                ::ftruncate(it->second.fd, size == 0 ? 1 : size) == 0;
      // Recorded only after the file itself has changed, so the two agree when ftruncate fails.
      if (ok) it->second.size = size;
      w.U8(ok ? 1 : 0);
      Send(c, out);
      return;
    }
    case Op::kMemSize: {
      auto it = blocks_.find(r.U16());
      // 0 is the answer for an unknown handle as well as for an empty block.
      w.U32(it == blocks_.end() ? 0 : it->second.size);
      Send(c, out);
      return;
    }
    default:
      return;
  }
}

void Server::HandleClipboard(Client& c, const Packet& in) {
  PacketReader r(in);
  Packet out = ReplyTo(in);
  PacketWriter w(&out);
  // False for everyone while the clipboard is closed, since no task has the number 0.
  const bool mine = clip_open_ == c.task;
  switch (in.op) {
    case Op::kClipOpen: {
      const uint16_t window = r.U16();
      // Refused while anyone has it open, the same task included.
      const bool ok = clip_open_ == 0;
      if (ok) {
        clip_open_ = c.task;
        clip_open_window_ = window;
      }
      w.U8(ok ? 1 : 0);
      break;
    }
    case Op::kClipClose:
      // Closing leaves the data and the owner as they are.
      if (mine) clip_open_ = 0;
      w.U8(mine ? 1 : 0);
      break;
    case Op::kClipEmpty:
      if (mine) {
        // The window the clipboard was opened with owns what comes next.
        clip_owner_ = clip_open_window_;
        clip_owner_task_ = c.task;
        clip_order_.clear();
        std::map<uint16_t, uint16_t> old;
        // The table is emptied first and the old entries are worked off from the side. A promise
        // has handle 0, which is no block, so it is passed over; a block that some task still
        // holds survives.
        old.swap(clip_data_);
        for (auto& [format, handle] : old) {
          auto it = blocks_.find(handle);
          if (it == blocks_.end()) continue;
          --it->second.clipboard;
          FreeIfUnused(handle);
        }
      }
      w.U8(mine ? 1 : 0);
      break;
    case Op::kClipSet: {
      const uint16_t format = r.U16();
      const uint16_t handle = r.U16();
      auto it = blocks_.find(handle);
      // The owner renders a promised format while another has it open.
      auto promised = clip_data_.find(format);
      // Lets the owner's task fill its own promise without having the clipboard open. Once the
      // format has a block this no longer applies.
      const bool rendering = c.task == clip_owner_task_ && promised != clip_data_.end() && promised->second == 0;
      // A block must exist to be set, and a promise, handle 0, is taken only from the task that
      // has the clipboard open.
      const bool ok = (mine || rendering) && r.ok() && format != 0 && (it != blocks_.end() || (handle == 0 && mine));
      // A format set again keeps its first place in the order.
      if (ok && std::find(clip_order_.begin(), clip_order_.end(), format) == clip_order_.end())
        clip_order_.push_back(format);
      if (ok && handle == 0) {
        // A promise: the owner is asked for the data when it is wanted.
        if (promised != clip_data_.end() && promised->second != 0) {
          auto ob = blocks_.find(promised->second);
          if (ob != blocks_.end()) {
            --ob->second.clipboard;
            FreeIfUnused(promised->second);
          }
        }
        clip_data_[format] = 0;
      } else if (ok) {
        // The block is the clipboard's now: the setter's hold passes to it.
        ++it->second.clipboard;
        it->second.holders.erase(c.task);
        // The new block was counted above before the old one is let go. Setting the same block
        // twice takes its count from 1 to 2 and back to 1, never through 0, where it could be
        // freed. An old promise has no block to release.
        auto old = clip_data_.find(format);
        if (old != clip_data_.end() && old->second != handle) {
          auto ob = blocks_.find(old->second);
          if (ob != blocks_.end()) {
            --ob->second.clipboard;
            FreeIfUnused(old->second);
          }
        } else if (old != clip_data_.end()) {
          --it->second.clipboard;  // the same block again
        }
        clip_data_[format] = handle;
      }
      w.U8(ok ? 1 : 0);
      break;
    }
    case Op::kClipGet: {
      auto it = clip_data_.find(r.U16());
      // 0 can mean not open, not there or promised; kClipHas tells a promise from a missing
      // format.
      w.U16(mine && it != clip_data_.end() ? it->second : 0);
      break;
    }
    case Op::kClipHas:
      // A promise counts as present, and the clipboard need not be open to ask.
      w.U8(clip_data_.count(r.U16()) > 0 ? 1 : 0);
      break;
    case Op::kClipEnum: {
      const uint16_t after = r.U16();
      // With formats 7 and 3 set in that order, 0 gives 7, 7 gives 3 and 3 gives 0. A format that
      // is not there also gives 0.
      auto at = after == 0 ? clip_order_.begin() : std::find(clip_order_.begin(), clip_order_.end(), after);
      if (after != 0 && at != clip_order_.end()) ++at;
      w.U16(at == clip_order_.end() ? 0 : *at);
      break;
    }
    case Op::kClipOwner:
      // An owner that is dead but not yet swept is reported as none.
      w.U16(clip_owner_task_ != 0 && ByTask(clip_owner_task_) != nullptr ? clip_owner_ : 0);
      break;
    default:
      return;
  }
  Send(c, out);
}

// Call this whenever a hook or the set of clients changes. With a hook in A alone, B is told 1 and
// A is told 0, as its own hook does not count; a client whose answer is unchanged hears nothing.
void Server::TellHookers() {
  for (auto& c : clients_) {
    if (!c->welcomed || c->dead) continue;
    bool others = false;
    for (auto& other : clients_) {
      others = others || (other != c && other->message_hook && !other->dead);
    }
    if (c->told_hookers == (others ? 1 : 0)) continue;
    c->told_hookers = others ? 1 : 0;
    Packet p;
    p.op = Op::kHookers;
    PacketWriter(&p).U8(others ? 1 : 0);
    Send(*c, p);
  }
}

// The client must already be out of clients_, so that ByTask and TellHookers do not meet it. The
// sends in here may mark other clients dead, which is why the caller sweeps again.
void Server::Drop(Client& c) {
  const uint16_t task = c.task;
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (it->second.owner == task) {
      const uint16_t h = it->first;
      ForgetSurface(h);  // its X window goes with it
      window_order_.erase(std::remove(window_order_.begin(), window_order_.end(), h),
                          window_order_.end());
      stacking_.erase(std::remove(stacking_.begin(), stacking_.end(), h), stacking_.end());
      it = windows_.erase(it);
    } else {
      ++it;
    }
  }
  // Collected first, because Release may erase from blocks_ and upset a walk over it.
  std::vector<uint16_t> held;
  for (auto& [handle, b] : blocks_) {
    if (b.holders.count(task)) held.push_back(handle);
  }
  for (uint16_t h : held) Release(h, task);
  // Otherwise a client that ended with the clipboard open would keep all others out.
  if (clip_open_ == task) clip_open_ = 0;
  if (clip_owner_task_ == task) {
    // Its promises cannot be kept any more.
    for (auto it = clip_data_.begin(); it != clip_data_.end();) {
      if (it->second == 0) {
        clip_order_.erase(std::remove(clip_order_.begin(), clip_order_.end(), it->first), clip_order_.end());
        it = clip_data_.erase(it);
      } else {
        ++it;
      }
    }
    // Formats with a block stay available; they just have no owner any more.
    clip_owner_ = 0;
    clip_owner_task_ = 0;
  }
  // Calls to the ended client are answered as failed; its own calls need no
  // answer any more.
  for (auto it = calls_.begin(); it != calls_.end();) {
    // Copies of the key, since the erase below destroys it before the result is sent.
    const auto [caller, seq] = it->first;
    if (caller == task) {
      it = calls_.erase(it);
    } else if (it->second == task) {
      it = calls_.erase(it);
      if (Client* to = ByTask(caller)) {
        Packet result;
        result.op = Op::kResult;
        result.seq = seq;
        PacketWriter(&result).U8(0).I64(0).Str("");
        Send(*to, result);
      }
    } else {
      ++it;
    }
  }
  ::close(c.fd);
  c.fd = -1;
  // The remaining clients may have lost the last hook other than their own.
  if (c.message_hook) TellHookers();
}

// Returns 0 after a normal end, 1 when another desk holds the lock and 2 when the socket cannot be
// set up.
int Server::Run() {
  const std::string lock_path = options_.socket_path + ".lock";
  // The lock, not the file, marks a running desk: the kernel lets go of it when the process ends
  // in any way, so a file left behind blocks nobody.
  const int lock = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return 2;
  if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ::close(lock);
    return 1;
  }
  // The lock file names the desk that holds it, for whoever must stop it.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(lock, 0) != 0 || ::pwrite(lock, pid.data(), pid.size(), 0) < 0) {
    // Only a convenience: the lock itself is what counts.
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its closing zero byte, so one of exactly the array's size is too long.
  if (options_.socket_path.size() >= sizeof addr.sun_path) {
    ::close(lock);
    return 2;
  }
  std::memcpy(addr.sun_path, options_.socket_path.c_str(), options_.socket_path.size() + 1);
  // Removing an old socket file is right only with the lock held: no other desk can be serving at
  // this path then.
  const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  ::unlink(options_.socket_path.c_str());  // a desk that was killed left it
  // The mode is set before listen, so nobody can connect while the file still has wider
  // permissions.
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::chmod(options_.socket_path.c_str(), 0600) != 0 || ::listen(listener, 64) != 0) {
    if (listener >= 0) ::close(listener);
    ::close(lock);
    return 2;
  }

  struct sigaction sa{};
  sa.sa_handler = OnStop;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  while (!g_stop) {
    // Built anew each turn: the listener at 0, then the clients in the order of clients_, then the
    // pipe if there is one.
    std::vector<pollfd> fds;
    fds.push_back({listener, POLLIN, 0});
    for (auto& c : clients_) fds.push_back({c->fd, POLLIN, 0});
    // Clients are added and removed only after the loop over them, so fds[i] and clients_[i - 1]
    // stay a pair.
    const size_t client_count = clients_.size();
    if (wake_[0] >= 0) fds.push_back({wake_[0], POLLIN, 0});
    // The time limit applies only when nobody is connected and the desk is not to be kept;
    // otherwise poll waits without end.
    const int timeout = clients_.empty() && !options_.keep ? options_.linger_ms : -1;
    const int n = ::poll(fds.data(), fds.size(), timeout);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) {
      if (clients_.empty() && !options_.keep) break;
      continue;
    }
    for (size_t i = 1; i <= client_count; ++i) {
      // A hang-up counts too: the receive then fails and marks the client dead.
      if (fds[i].revents == 0) continue;
      Client& c = *clients_[i - 1];
      // An earlier client's packet in this turn may have led to a failed send to this one.
      if (c.dead) continue;
      // One packet per client and turn, so a busy client does not hold up the rest; poll returns
      // at once for what is still waiting.
      Packet p;
      if (!ReceivePacket(c.fd, &p)) {
        c.dead = true;
        continue;
      }
      // Clients hand the desk no descriptors but their windows' frame memory.
      if (p.fd >= 0 && p.op != Op::kScreenSurface) {
        ::close(p.fd);
        p.fd = -1;
      }
      Handle(c, p);
    }
    // The last entry is the pipe only if the list is longer than the listener and the clients. A
    // pipe made during this turn is polled from the next one on.
    if (fds.size() > client_count + 1 && fds.back().revents != 0 && screen_ != nullptr)
      ScreenEvents();
    if (fds[0].revents & POLLIN) {
      int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      // The session is one user's: the socket is that user's alone, and a
      // peer of another user (root's socket in a shared folder) is refused.
      ucred peer{};
      socklen_t length = sizeof peer;
      if (fd >= 0 && (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
                      peer.uid != ::geteuid())) {
        ::close(fd);
        fd = -1;
      }
      if (fd >= 0) {
        timeval tv{2, 0};  // a client that stops reading is dropped, not waited for
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        auto c = std::make_unique<Client>();
        c->fd = fd;
        // The task is fixed before the first packet, so ownership tests work for any request.
        c->task = NewTask();
        clients_.push_back(std::move(c));
      }
    }
    // Dropping one client may make sends to another fail, so sweep until
    // nothing more is dropped.
    for (bool again = true; again;) {
      again = false;
      for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if ((*it)->dead) {
          // Moved out of the list before Drop runs, yet kept alive for it. The walk then starts
          // over, as the erase made the iterator invalid.
          std::unique_ptr<Client> gone = std::move(*it);
          clients_.erase(it);
          Drop(*gone);
          again = true;
          break;
        }
      }
    }
  }
  ::unlink(options_.socket_path.c_str());
  ::close(listener);
  // The lock is closed last of all, after the socket file has gone, so a desk started meanwhile
  // cannot have its new socket removed by this one.
  for (auto& c : clients_) ::close(c->fd);
  for (auto& [h, b] : blocks_) ::close(b.fd);
  // The backend goes before the pipe that its callback writes to.
  screen_.reset();
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
  ::close(lock);
  return 0;
}

}  // namespace

// Blocks until the desk ends and passes on Run's code, which main turns into its exit status.
int RunServer(const ServerOptions& options) {
  Server server(options);
  return server.Run();
}

}  // namespace win16::desk
