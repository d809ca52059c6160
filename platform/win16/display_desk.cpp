// The display of a process that works with a desk: the desk holds the X
// connection and one X window per shown top-level window of every process.
// Showing, hiding, placing, titling and forgetting a window are messages to
// the desk; a frame is written into a memfd shared with the desk (made once
// per window and made anew when a frame outgrows it), then a small "present"
// message tells the desk to put it. The desk sends the X input of a window
// back to its owner, which routes it as the X11 backend's input is routed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/win16/desk_client.h"
#include "platform/win16/display_internal.h"

namespace win16 {
namespace {

using desk::Op;
using desk::Packet;
using desk::PacketReader;
using desk::PacketWriter;

class DeskDisplay final : public DisplayBackend {
 public:
  ~DeskDisplay() override {
    for (auto& [top, s] : surfaces_) Unmap(&s);
  }

  const char* Name() const override { return "x11"; }

  void Show(HWND top, const RECT& where, const std::string& title) override {
    shown_[top] = true;
    Packet p;
    p.op = Op::kScreenShow;
    Where(&p, top, where).Str(title.substr(0, 1024));
    DeskScreenTell(&p);
  }

  void Hide(HWND top) override { Tell(Op::kScreenHide, top); }

  void Place(HWND top, const RECT& where) override {
    Packet p;
    p.op = Op::kScreenPlace;
    Where(&p, top, where);
    DeskScreenTell(&p);
  }

  void Retitle(HWND top, const std::string& title) override {
    Packet p;
    p.op = Op::kScreenTitle;
    PacketWriter(&p).U16(top).Str(title.substr(0, 1024));
    DeskScreenTell(&p);
  }

  void Activate(HWND top) override { Tell(Op::kScreenActivate, top); }

  void Forget(HWND top) override {
    Tell(Op::kScreenForget, top);
    shown_.erase(top);
    auto it = surfaces_.find(top);
    if (it == surfaces_.end()) return;
    Unmap(&it->second);
    surfaces_.erase(it);
  }

  void Present(HWND top, const DisplayFrame& frame) override {
    // Rows of 32-bit pixels, their length told in 16 bits.
    if (frame.width <= 0 || frame.height <= 0 || frame.stride > 0xFFFF) return;
    const size_t need = static_cast<size_t>(frame.stride) * frame.height;
    if (frame.bits.size() < need) return;
    Surface& s = surfaces_[top];
    if (s.size < need && !Grow(top, &s, need)) return;
    std::memcpy(s.map, frame.bits.data(), need);
    Packet p;
    p.op = Op::kScreenPresent;
    PacketWriter(&p)
        .U16(top)
        .U16(static_cast<uint16_t>(frame.width))
        .U16(static_cast<uint16_t>(frame.height))
        .U16(static_cast<uint16_t>(frame.stride));
    DeskScreenTell(&p);
  }

  void TakeEvents(std::vector<DisplayEvent>* events) override {
    std::vector<Packet> packets;
    DeskTakeScreenEvents(&packets);
    for (const Packet& p : packets) {
      DisplayEvent e;
      if (ReadScreenEvent(p, &e)) events->push_back(e);
    }
    if (!lost_ && DeskBroken()) {
      // The desk is gone, and the screen with it: every window counts as
      // closed, as when the X server goes.
      lost_ = true;
      for (const auto& [top, on] : shown_) {
        DisplayEvent e;
        e.kind = DisplayEvent::kClose;
        e.top = top;
        events->push_back(e);
      }
    }
  }

  void Sync() override {
    Packet p;
    p.op = Op::kScreenSync;
    Packet answer;
    DeskScreenRequest(&p, &answer);
  }

  bool ScreenSize(int* width, int* height) const override {
    *width = width_;
    *height = height_;
    return width_ > 0 && height_ > 0;
  }

  uint32_t NativeWindow(HWND top) const override {
    Packet p;
    p.op = Op::kScreenWindow;
    PacketWriter(&p).U16(top);
    Packet answer;
    if (!DeskScreenRequest(&p, &answer)) return 0;
    PacketReader r(answer);
    const uint32_t id = r.U32();
    return r.ok() ? id : 0;
  }

 private:
  struct Surface {
    uint8_t* map = nullptr;
    size_t size = 0;
  };

  static PacketWriter Where(Packet* p, HWND top, const RECT& where) {
    PacketWriter w(p);
    w.U16(top)
        .U16(static_cast<uint16_t>(where.left))
        .U16(static_cast<uint16_t>(where.top))
        .U16(static_cast<uint16_t>(where.right))
        .U16(static_cast<uint16_t>(where.bottom));
    return w;
  }

  static void Tell(Op op, HWND top) {
    Packet p;
    p.op = op;
    PacketWriter(&p).U16(top);
    DeskScreenTell(&p);
  }

  static void Unmap(Surface* s) {
    if (s->map != nullptr) ::munmap(s->map, s->size);
    s->map = nullptr;
    s->size = 0;
  }

  // A new memory for the window's frames, at least `need` bytes, handed to
  // the desk (which keeps its own mapping of it).
  static bool Grow(HWND top, Surface* s, size_t need) {
    const size_t size = (need + 4095) / 4096 * 4096;
    const int fd = ::memfd_create("win16-frame", MFD_CLOEXEC);
    if (fd < 0) return false;
    void* map = MAP_FAILED;
    if (::ftruncate(fd, static_cast<off_t>(size)) == 0)
      map = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      ::close(fd);
      return false;
    }
    Unmap(s);
    s->map = static_cast<uint8_t*>(map);
    s->size = size;
    Packet p;
    p.op = Op::kScreenSurface;
    PacketWriter(&p).U16(top).U32(static_cast<uint32_t>(size));
    p.fd = fd;
    DeskScreenTell(&p);
    ::close(fd);
    return true;
  }

  std::map<HWND, bool> shown_;  // windows the desk was asked to show, until forgotten
  std::map<HWND, Surface> surfaces_;
  bool lost_ = false;

 public:
  int width_ = 0, height_ = 0;  // the X screen's, as the desk told
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeDeskDisplay(std::string* error) {
  const char* name = std::getenv("DISPLAY");
  Packet p;
  p.op = Op::kScreenOpen;
  PacketWriter(&p).Str(name != nullptr ? name : "");
  Packet answer;
  if (!DeskScreenRequest(&p, &answer)) {
    *error = "the desk did not answer";
    return nullptr;
  }
  PacketReader r(answer);
  const bool ok = r.U8() != 0;
  const std::string why = r.Str();
  if (!ok || !r.ok()) {
    *error = why.empty() ? "the desk cannot open the X display" : "the desk: " + why;
    return nullptr;
  }
  auto display = std::make_unique<DeskDisplay>();
  const int width = r.U16(), height = r.U16();
  if (r.ok()) {
    display->width_ = width;
    display->height_ = height;
  }
  return display;
}

}  // namespace win16
