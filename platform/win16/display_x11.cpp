// The X11 display through xcb: one X window per shown top-level window, its
// composed colour frame put as a ZPixmap in the root visual's format (the
// pixel's bits by the visual's masks, at the depth's bits a pixel) through a
// shared memory segment when the server takes one (MIT-SHM 1.2, a memfd),
// else with PutImage in bands; keys through xkbcommon's copy of the server's
// keymap, as virtual keys and PC scan codes.
//
// All xcb calls but one are made on the program's thread. A reader thread only
// watches the connection and wakes a waiting GetMessage; the events themselves
// are read on the program's thread when USER pumps the display.
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/win16/display_internal.h"

namespace win16 {
namespace {

// The virtual key of a key by the symbol on its first level (the key without
// Shift), 0 for keys that have none.
WORD VirtualKey(xkb_keysym_t sym) {
  if (sym >= XKB_KEY_a && sym <= XKB_KEY_z) return static_cast<WORD>('A' + (sym - XKB_KEY_a));
  if (sym >= XKB_KEY_A && sym <= XKB_KEY_Z) return static_cast<WORD>(sym);
  if (sym >= XKB_KEY_0 && sym <= XKB_KEY_9) return static_cast<WORD>(sym);
  if (sym >= XKB_KEY_F1 && sym <= XKB_KEY_F12) return static_cast<WORD>(0x70 + (sym - XKB_KEY_F1));
  if (sym >= XKB_KEY_KP_0 && sym <= XKB_KEY_KP_9) return static_cast<WORD>(0x60 + (sym - XKB_KEY_KP_0));
  switch (sym) {
    case XKB_KEY_BackSpace: return 0x08;
    case XKB_KEY_Tab: case XKB_KEY_ISO_Left_Tab: return 0x09;
    case XKB_KEY_Return: case XKB_KEY_KP_Enter: return 0x0D;
    case XKB_KEY_Shift_L: case XKB_KEY_Shift_R: return 0x10;
    case XKB_KEY_Control_L: case XKB_KEY_Control_R: return 0x11;
    case XKB_KEY_Alt_L: case XKB_KEY_Alt_R: case XKB_KEY_Meta_L: return 0x12;
    case XKB_KEY_Pause: return 0x13;
    case XKB_KEY_Caps_Lock: return 0x14;
    case XKB_KEY_Escape: return 0x1B;
    case XKB_KEY_space: return 0x20;
    case XKB_KEY_Prior: return 0x21;
    case XKB_KEY_Next: return 0x22;
    case XKB_KEY_End: return 0x23;
    case XKB_KEY_Home: return 0x24;
    case XKB_KEY_Left: return 0x25;
    case XKB_KEY_Up: return 0x26;
    case XKB_KEY_Right: return 0x27;
    case XKB_KEY_Down: return 0x28;
    case XKB_KEY_Insert: return 0x2D;
    case XKB_KEY_Delete: return 0x2E;
    case XKB_KEY_KP_Multiply: return 0x6A;
    case XKB_KEY_KP_Add: return 0x6B;
    case XKB_KEY_KP_Subtract: return 0x6D;
    case XKB_KEY_KP_Decimal: return 0x6E;
    case XKB_KEY_KP_Divide: return 0x6F;
    case XKB_KEY_Num_Lock: return 0x90;
    case XKB_KEY_Scroll_Lock: return 0x91;
    case XKB_KEY_semicolon: return 0xBA;
    case XKB_KEY_equal: return 0xBB;
    case XKB_KEY_comma: return 0xBC;
    case XKB_KEY_minus: return 0xBD;
    case XKB_KEY_period: return 0xBE;
    case XKB_KEY_slash: return 0xBF;
    case XKB_KEY_grave: return 0xC0;
    case XKB_KEY_bracketleft: return 0xDB;
    case XKB_KEY_backslash: return 0xDC;
    case XKB_KEY_bracketright: return 0xDD;
    case XKB_KEY_apostrophe: return 0xDE;
  }
  return 0;
}

// The PC keyboard's scan code of an X key code. X servers on Linux number keys
// as the kernel does plus 8, and the kernel's numbers 1-88 are the PC
// keyboard's own; the keys of the extended block have their PC codes (the
// extended prefix is not kept).
uint8_t ScanCode(xcb_keycode_t keycode) {
  const int code = keycode - 8;
  if (code >= 1 && code <= 88) return static_cast<uint8_t>(code);
  switch (code) {
    case 96: return 0x1C;   // keypad Enter
    case 97: return 0x1D;   // right Ctrl
    case 98: return 0x35;   // keypad /
    case 100: return 0x38;  // right Alt
    case 102: return 0x47;  // Home
    case 103: return 0x48;  // Up
    case 104: return 0x49;  // Page Up
    case 105: return 0x4B;  // Left
    case 106: return 0x4D;  // Right
    case 107: return 0x4F;  // End
    case 108: return 0x50;  // Down
    case 109: return 0x51;  // Page Down
    case 110: return 0x52;  // Insert
    case 111: return 0x53;  // Delete
  }
  return 0;
}

class X11Display final : public DisplayBackend {
 public:
  X11Display(xcb_connection_t* c, xcb_screen_t* screen, std::function<void()> wake)
      : c_(c), screen_(screen), wake_(std::move(wake)) {}

  ~X11Display() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (stop_[1] >= 0) {
      const char byte = 0;
      while (write(stop_[1], &byte, 1) < 0 && errno == EINTR) {
      }
    }
    if (reader_.joinable()) reader_.join();
    for (auto& [hwnd, w] : windows_) Release(&w);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (xkb_ != nullptr) xkb_context_unref(xkb_);
    xcb_disconnect(c_);
    for (int fd : stop_) {
      if (fd >= 0) close(fd);
    }
  }

  bool Start(std::string* error) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    lsb_bytes_ = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    depth_ = screen_->root_depth;
    for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
      if (f.data->depth != depth_) continue;
      bpp_ = f.data->bits_per_pixel;
      pad_ = f.data->scanline_pad;
    }
    for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(screen_); d.rem; xcb_depth_next(&d)) {
      for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
        if (v.data->visual_id != screen_->root_visual) continue;
        masks_[0] = v.data->red_mask;
        masks_[1] = v.data->green_mask;
        masks_[2] = v.data->blue_mask;
        true_colour_ = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                       v.data->_class == XCB_VISUAL_CLASS_DIRECT_COLOR;
      }
    }
    if (!true_colour_ || (bpp_ != 16 && bpp_ != 24 && bpp_ != 32)) {
      *error = "the X server's screen is not a true-colour screen of 16 to 32 bits";
      return false;
    }
    gc_ = xcb_generate_id(c_);
    const uint32_t gc_values[] = {screen_->white_pixel, screen_->black_pixel, 0};
    xcb_create_gc(c_, gc_, screen_->root,
                  XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | XCB_GC_GRAPHICS_EXPOSURES, gc_values);
    wm_protocols_ = Atom("WM_PROTOCOLS");
    wm_delete_ = Atom("WM_DELETE_WINDOW");
    if (std::getenv("WIN16_X11_SHM") == nullptr || std::strcmp(std::getenv("WIN16_X11_SHM"), "0") != 0)
      shm_ = ShmUsable();
    if (!xkb_x11_setup_xkb_extension(c_, XKB_X11_MIN_MAJOR_XKB_VERSION,
                                     XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
                                     nullptr, nullptr)) {
      *error = "the X server has no XKB";
      return false;
    }
    xkb_ = xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES);
    if (xkb_ == nullptr || !LoadKeymap()) {
      *error = "cannot read the X server's keymap";
      return false;
    }
    if (pipe2(stop_, O_CLOEXEC) != 0) {
      *error = "cannot make a pipe";
      return false;
    }
    xcb_flush(c_);
    reader_ = std::thread([this] { Watch(); });
    return true;
  }

  const char* Name() const override { return "x11"; }

  void Show(HWND top, const RECT& where, const std::string& title) override {
    Win& w = windows_[top];
    if (w.id == 0) {
      w.id = xcb_generate_id(c_);
      const uint32_t values[] = {
          screen_->white_pixel,
          XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
              XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
              XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_FOCUS_CHANGE |
              XCB_EVENT_MASK_STRUCTURE_NOTIFY};
      xcb_create_window(c_, XCB_COPY_FROM_PARENT, w.id, screen_->root, where.left, where.top,
                        Side(where.right - where.left), Side(where.bottom - where.top), 0,
                        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                        XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w.id, wm_protocols_, XCB_ATOM_ATOM, 32, 1,
                          &wm_delete_);
      by_id_[w.id] = top;
    }
    SetName(w.id, title);
    Hints(w.id, where);
    Place(top, where);
    xcb_map_window(c_, w.id);
    // A window shown takes the screen's keyboard, as an activated window does.
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, w.id, XCB_CURRENT_TIME);
    xcb_flush(c_);
  }

  void Hide(HWND top) override {
    auto it = windows_.find(top);
    if (it == windows_.end()) return;
    xcb_unmap_window(c_, it->second.id);
    xcb_flush(c_);
  }

  void Place(HWND top, const RECT& where) override {
    auto it = windows_.find(top);
    if (it == windows_.end()) return;
    const uint32_t values[] = {static_cast<uint32_t>(static_cast<int32_t>(where.left)),
                               static_cast<uint32_t>(static_cast<int32_t>(where.top)),
                               Side(where.right - where.left), Side(where.bottom - where.top)};
    xcb_configure_window(c_, it->second.id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(c_);
  }

  void Retitle(HWND top, const std::string& title) override {
    auto it = windows_.find(top);
    if (it == windows_.end()) return;
    SetName(it->second.id, title);
    xcb_flush(c_);
  }

  void Activate(HWND top) override {
    auto it = windows_.find(top);
    if (it == windows_.end()) return;
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c_, it->second.id, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, it->second.id, XCB_CURRENT_TIME);
    xcb_flush(c_);
  }

  void Forget(HWND top) override {
    auto it = windows_.find(top);
    if (it == windows_.end()) return;
    Release(&it->second);
    xcb_destroy_window(c_, it->second.id);
    by_id_.erase(it->second.id);
    windows_.erase(it);
    xcb_flush(c_);
  }

  void Present(HWND top, const DisplayFrame& frame) override {
    auto it = windows_.find(top);
    if (it == windows_.end() || frame.width <= 0 || frame.height <= 0) return;
    Win& w = it->second;
    const size_t row = RowBytes(frame.width);
    const size_t size = row * frame.height;
    if (shm_ && w.shm_size < size) {
      ReleaseShm(&w);
      AttachShm(&w, size);
    }
    if (w.shm != nullptr) {
      // The server may still be reading the segment's last picture.
      if (w.pending) {
        std::free(xcb_get_input_focus_reply(c_, w.done, nullptr));
        w.pending = false;
      }
      Convert(frame, w.shm, row);
      xcb_shm_put_image(c_, w.id, gc_, static_cast<uint16_t>(frame.width),
                        static_cast<uint16_t>(frame.height), 0, 0,
                        static_cast<uint16_t>(frame.width), static_cast<uint16_t>(frame.height), 0,
                        0, depth_, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, w.seg, 0);
      w.done = xcb_get_input_focus(c_);
      w.pending = true;
    } else {
      std::vector<uint8_t> data(size);
      Convert(frame, data.data(), row);
      // PutImage requests stay within the server's request size.
      const size_t limit = static_cast<size_t>(xcb_get_maximum_request_length(c_)) * 4 - 64;
      const int band = static_cast<int>(std::max<size_t>(1, std::min<size_t>(frame.height, limit / row)));
      for (int y = 0; y < frame.height; y += band) {
        const int rows = std::min(band, frame.height - y);
        xcb_put_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, w.id, gc_,
                      static_cast<uint16_t>(frame.width), static_cast<uint16_t>(rows), 0,
                      static_cast<int16_t>(y), 0, depth_, static_cast<uint32_t>(row * rows),
                      data.data() + row * y);
      }
    }
    xcb_flush(c_);
  }

  void TakeEvents(std::vector<DisplayEvent>* events) override {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      Translate(e, events);
      std::free(e);
    }
    if (!lost_ && xcb_connection_has_error(c_)) {
      // The server is gone (or dropped us): every window on it counts as
      // closed, as at the end of a session; nothing is shown from now on.
      lost_ = true;
      for (const auto& [top, w] : windows_) {
        DisplayEvent d;
        d.kind = DisplayEvent::kClose;
        d.top = top;
        events->push_back(d);
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      drained_ = true;
    }
    changed_.notify_all();
  }

  void Sync() override {
    xcb_flush(c_);
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    for (auto& [hwnd, w] : windows_) w.pending = false;
  }

  void Pointer(HWND top, uint16_t glyph) override {
    auto it = windows_.find(top);
    if (it == windows_.end()) return;
    if (cursor_font_ == 0) {
      cursor_font_ = xcb_generate_id(c_);
      xcb_open_font(c_, cursor_font_, 6, "cursor");
    }
    uint32_t& cursor = cursors_[glyph];
    if (cursor == 0) {
      cursor = xcb_generate_id(c_);
      xcb_create_glyph_cursor(c_, cursor, cursor_font_, cursor_font_, glyph, static_cast<uint16_t>(glyph + 1), 0,
                              0, 0, 0xFFFF, 0xFFFF, 0xFFFF);
    }
    xcb_change_window_attributes(c_, it->second.id, XCB_CW_CURSOR, &cursor);
    xcb_flush(c_);
  }

  bool ScreenSize(int* width, int* height) const override {
    *width = screen_->width_in_pixels;
    *height = screen_->height_in_pixels;
    return true;
  }

  uint32_t NativeWindow(HWND top) const override {
    auto it = windows_.find(top);
    return it == windows_.end() ? 0 : it->second.id;
  }

 private:
  struct Win {
    xcb_window_t id = 0;
    uint8_t* shm = nullptr;
    size_t shm_size = 0;
    xcb_shm_seg_t seg = 0;
    bool pending = false;  // a shared-memory put not yet known done
    xcb_get_input_focus_cookie_t done{};
  };

  static uint16_t Side(int n) { return static_cast<uint16_t>(std::max(n, 1)); }

  xcb_atom_t Atom(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r == nullptr ? xcb_atom_t{0} : r->atom;
    std::free(r);
    return atom;
  }

  // The title (Latin-1, as WM_NAME's STRING type is).
  void SetName(xcb_window_t id, const std::string& title) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
  }

  // The place asked for, so that a window manager keeps it (WM_NORMAL_HINTS
  // with the user's position and size).
  void Hints(xcb_window_t id, const RECT& where) {
    uint32_t hints[18] = {};
    hints[0] = 1 | 2;  // USPosition, USSize
    hints[1] = static_cast<uint32_t>(static_cast<int32_t>(where.left));
    hints[2] = static_cast<uint32_t>(static_cast<int32_t>(where.top));
    hints[3] = Side(where.right - where.left);
    hints[4] = Side(where.bottom - where.top);
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  }

  bool ShmUsable() {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c_, &xcb_shm_id);
    if (ext == nullptr || !ext->present) return false;
    xcb_shm_query_version_reply_t* v =
        xcb_shm_query_version_reply(c_, xcb_shm_query_version(c_), nullptr);
    const bool ok = v != nullptr && (v->major_version > 1 ||
                                     (v->major_version == 1 && v->minor_version >= 2));
    std::free(v);
    return ok;
  }

  void AttachShm(Win* w, size_t size) {
    const int fd = memfd_create("win16-surface", MFD_CLOEXEC);
    if (fd < 0) return;
    void* map = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0)
      map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
      close(fd);
      return;
    }
    const xcb_shm_seg_t seg = xcb_generate_id(c_);
    // xcb closes the descriptor once it is sent.
    xcb_generic_error_t* err = xcb_request_check(c_, xcb_shm_attach_fd_checked(c_, seg, fd, 1));
    if (err != nullptr) {
      std::free(err);
      munmap(map, size);
      shm_ = false;  // PutImage from now on
      return;
    }
    w->shm = static_cast<uint8_t*>(map);
    w->shm_size = size;
    w->seg = seg;
  }

  void ReleaseShm(Win* w) {
    if (w->shm == nullptr) return;
    if (w->pending) std::free(xcb_get_input_focus_reply(c_, w->done, nullptr));
    w->pending = false;
    xcb_shm_detach(c_, w->seg);
    munmap(w->shm, w->shm_size);
    w->shm = nullptr;
    w->shm_size = 0;
  }

  void Release(Win* w) { ReleaseShm(w); }

  size_t RowBytes(int width) const {
    return static_cast<size_t>((width * bpp_ + pad_ - 1) / pad_) * pad_ / 8;
  }

  // The frame in the server's ZPixmap layout: each 0xRRGGBB pixel's
  // channels put where the visual's masks say, in the server's byte order.
  void Convert(const DisplayFrame& f, uint8_t* out, size_t row) const {
    const bool direct = bpp_ == 32 && lsb_bytes_ && masks_[0] == 0xFF0000 && masks_[1] == 0xFF00 &&
                        masks_[2] == 0xFF;
    for (int y = 0; y < f.height; ++y) {
      const uint8_t* src = f.bits.data() + static_cast<size_t>(y) * f.stride;
      uint8_t* dst = out + row * y;
      if (direct) {  // the frame's own layout (x8r8g8b8, little-endian)
        std::memcpy(dst, src, static_cast<size_t>(f.width) * 4);
        continue;
      }
      const int bytes = bpp_ / 8;
      for (int x = 0; x < f.width; ++x) {
        uint32_t p;
        std::memcpy(&p, src + static_cast<size_t>(x) * 4, 4);
        const uint32_t v = Channel((p >> 16) & 0xFF, masks_[0]) | Channel((p >> 8) & 0xFF, masks_[1]) |
                           Channel(p & 0xFF, masks_[2]);
        for (int i = 0; i < bytes; ++i)
          dst[x * bytes + i] = static_cast<uint8_t>(v >> (8 * (lsb_bytes_ ? i : bytes - 1 - i)));
      }
    }
  }

  // An 8-bit channel value scaled into a mask's bits.
  static uint32_t Channel(uint32_t value, uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    const uint32_t top = mask >> shift;  // 2^bits - 1
    return ((value * top + 127) / 255) << shift;
  }

  bool LoadKeymap() {
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c_);
    if (device < 0) return false;
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(xkb_, c_, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == nullptr) return false;
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    keymap_ = keymap;
    return true;
  }

  // The MK_ bits of an X state: MK_LBUTTON 1, MK_RBUTTON 2, MK_SHIFT 4,
  // MK_CONTROL 8.
  static WORD Buttons(uint16_t state) {
    WORD keys = 0;
    if (state & XCB_BUTTON_MASK_1) keys |= 0x0001;
    if (state & XCB_BUTTON_MASK_3) keys |= 0x0002;
    if (state & XCB_MOD_MASK_SHIFT) keys |= 0x0004;
    if (state & XCB_MOD_MASK_CONTROL) keys |= 0x0008;
    return keys;
  }

  HWND TopOf(xcb_window_t id) const {
    auto it = by_id_.find(id);
    return it == by_id_.end() ? 0 : it->second;
  }

  void Translate(const xcb_generic_event_t* e, std::vector<DisplayEvent>* out) {
    DisplayEvent d;
    switch (e->response_type & 0x7F) {
      case XCB_KEY_PRESS:
      case XCB_KEY_RELEASE: {
        const auto* k = reinterpret_cast<const xcb_key_press_event_t*>(e);
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(keymap_, k->detail, 0, 0, &syms);
        d.vk = n > 0 ? VirtualKey(syms[0]) : 0;
        if (d.vk == 0) return;
        d.kind = DisplayEvent::kKey;
        d.scan = ScanCode(k->detail);
        d.down = (e->response_type & 0x7F) == XCB_KEY_PRESS;
        d.top = TopOf(k->event);
        break;
      }
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE: {
        const auto* b = reinterpret_cast<const xcb_button_press_event_t*>(e);
        const bool press = (e->response_type & 0x7F) == XCB_BUTTON_PRESS;
        if (b->detail == 1) d.message = press ? WM_LBUTTONDOWN : WM_LBUTTONUP;
        else if (b->detail == 3) d.message = press ? WM_RBUTTONDOWN : WM_RBUTTONUP;
        else return;
        d.kind = DisplayEvent::kButton;
        d.buttons = Buttons(b->state);
        // The state is the one before the event; the message has it after.
        const WORD bit = b->detail == 1 ? 0x0001 : 0x0002;  // MK_LBUTTON, MK_RBUTTON
        d.buttons = press ? (d.buttons | bit) : (d.buttons & ~bit);
        d.top = TopOf(b->event);
        d.time = b->time;
        d.x = b->event_x;
        d.y = b->event_y;
        break;
      }
      case XCB_MOTION_NOTIFY: {
        const auto* m = reinterpret_cast<const xcb_motion_notify_event_t*>(e);
        d.kind = DisplayEvent::kMotion;
        d.buttons = Buttons(m->state);
        d.top = TopOf(m->event);
        d.x = m->event_x;
        d.y = m->event_y;
        break;
      }
      case XCB_EXPOSE: {
        const auto* x = reinterpret_cast<const xcb_expose_event_t*>(e);
        if (x->count != 0) return;  // one repaint for the last of a series
        d.kind = DisplayEvent::kExpose;
        d.top = TopOf(x->window);
        break;
      }
      case XCB_FOCUS_IN: {
        const auto* f = reinterpret_cast<const xcb_focus_in_event_t*>(e);
        if (f->detail == XCB_NOTIFY_DETAIL_POINTER) return;
        d.kind = DisplayEvent::kFocusIn;
        d.top = TopOf(f->event);
        break;
      }
      case XCB_CLIENT_MESSAGE: {
        const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(e);
        if (m->type != wm_protocols_ || m->data.data32[0] != wm_delete_) return;
        d.kind = DisplayEvent::kClose;
        d.top = TopOf(m->window);
        break;
      }
      case XCB_DESTROY_NOTIFY: {
        // Destroyed by someone else (our own are forgotten first): as closed.
        const auto* x = reinterpret_cast<const xcb_destroy_notify_event_t*>(e);
        d.kind = DisplayEvent::kClose;
        d.top = TopOf(x->window);
        if (d.top != 0) {  // shown again, it gets a new X window
          Release(&windows_[d.top]);
          windows_.erase(d.top);
          by_id_.erase(x->window);
        }
        break;
      }
      case XCB_MAPPING_NOTIFY:
        LoadKeymap();  // keys were given new symbols (xdotool does for characters it lacks)
        return;
      default:
        return;  // errors of requests nobody waits for, and the rest
    }
    if (d.kind != DisplayEvent::kKey && d.top == 0) return;
    out->push_back(d);
  }

  // The reader thread: wakes the program when the connection has something
  // to read, then waits until the program has taken it.
  void Watch() {
    pollfd fds[2] = {{xcb_get_file_descriptor(c_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    for (;;) {
      fds[0].revents = fds[1].revents = 0;
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        wake_();
        return;
      }
      if (fds[0].revents & POLLIN) {
        wake_();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(50),
                          [&] { return drained_ || stopping_; });
        drained_ = false;
        if (stopping_) return;
      }
    }
  }

  xcb_connection_t* c_;
  xcb_screen_t* screen_;
  std::function<void()> wake_;
  xcb_gcontext_t gc_ = 0;
  xcb_atom_t wm_protocols_ = 0, wm_delete_ = 0;
  uint32_t cursor_font_ = 0;
  std::map<uint16_t, uint32_t> cursors_;  // glyph -> cursor
  bool lsb_bytes_ = false;
  uint8_t depth_ = 24;
  int bpp_ = 32, pad_ = 32;
  uint32_t masks_[3] = {};
  bool true_colour_ = false;
  bool shm_ = false;
  bool lost_ = false;  // the connection broke
  xkb_context* xkb_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  std::map<HWND, Win> windows_;
  std::map<xcb_window_t, HWND> by_id_;

  int stop_[2] = {-1, -1};
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool drained_ = false;
  bool stopping_ = false;
};

}  // namespace

std::unique_ptr<DisplayBackend> MakeX11Display(std::function<void()> wake, std::string* error,
                                               const std::string& display_name) {
  const char* name = display_name.empty() ? std::getenv("DISPLAY") : display_name.c_str();
  if (name == nullptr || *name == '\0') {
    *error = "DISPLAY is not set";
    return nullptr;
  }
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(name, &screen_number);
  if (c == nullptr || xcb_connection_has_error(c)) {
    if (c != nullptr) xcb_disconnect(c);
    *error = std::string("cannot open the X display ") + name;
    return nullptr;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(c);
    *error = std::string("no screen ") + std::to_string(screen_number) + " on " + name;
    return nullptr;
  }
  auto display = std::make_unique<X11Display>(c, it.data, std::move(wake));
  if (!display->Start(error)) return nullptr;
  return display;
}

}  // namespace win16
