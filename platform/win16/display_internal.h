// What the display's files share: the backends' constructors.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/win16/desk_protocol.h"
#include "platform/win16/display.h"

namespace win16 {

// The X11 backend on the server `display_name` names (empty: the one DISPLAY
// names); null (with `error`) when there is no server or this build has no
// X11. `wake` is called from the backend's own thread when input arrives, so
// that a waiting GetMessage (or the desk's loop) pumps.
std::unique_ptr<DisplayBackend> MakeX11Display(std::function<void()> wake, std::string* error,
                                               const std::string& display_name = "");

// The backend of a process that works with a desk: the desk holds the X
// connection and the X windows, and the frames go to it through shared
// memory. Null (with `error`) when the desk cannot open the X display.
std::unique_ptr<DisplayBackend> MakeDeskDisplay(std::string* error);

// A display event as the desk sends it to the window's owner (kScreenEvent).
inline void WriteScreenEvent(desk::Packet* p, const DisplayEvent& e) {
  p->op = desk::Op::kScreenEvent;
  desk::PacketWriter(p)
      .U8(static_cast<uint8_t>(e.kind))
      .U16(e.top)
      .U16(static_cast<uint16_t>(e.x))
      .U16(static_cast<uint16_t>(e.y))
      .U16(e.vk)
      .U8(e.scan)
      .U8(e.down ? 1 : 0)
      .U16(static_cast<uint16_t>(e.message))
      .U16(e.buttons)
      .U32(e.time);
}

inline bool ReadScreenEvent(const desk::Packet& p, DisplayEvent* e) {
  desk::PacketReader r(p);
  const uint8_t kind = r.U8();
  e->top = r.U16();
  e->x = static_cast<int16_t>(r.U16());
  e->y = static_cast<int16_t>(r.U16());
  e->vk = r.U16();
  e->scan = r.U8();
  e->down = r.U8() != 0;
  e->message = r.U16();
  e->buttons = r.U16();
  e->time = r.U32();
  if (!r.ok() || kind > DisplayEvent::kClose) return false;
  e->kind = static_cast<DisplayEvent::Kind>(kind);
  return true;
}

}  // namespace win16
