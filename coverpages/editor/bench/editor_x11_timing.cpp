// How quickly the cover page editor answers on an X server: the time from
// starting `pagedesk COVER` to the first frame on the screen that shows the
// page (its grid's dots: the editor's profile must have Grid=1), and the
// time from a mouse press on an object to the screen showing its tracker.
// The press is sent to the editor's X window as the server would send it;
// the screen is read with GetImage as fast as the server answers.
//
//   editor_x11_timing PAGEDESK COVER RUNS X Y
//
// X, Y: the object's place on the screen. The screen is read from the root
// window (a maximised frame lies partly off the screen, where a window's own
// picture cannot be read). The session (DISPLAY, WIN16_WINDIR, the servers' registrations)
// comes from the environment; scripts/editor_timing makes one.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

std::string Name(xcb_connection_t* c, xcb_window_t w) {
  xcb_get_property_reply_t* r =
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
  std::string name;
  if (r != nullptr) {
    name.assign(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
    free(r);
  }
  return name;
}

// The mapped child of the root whose title begins with `prefix`; 0 when none.
xcb_window_t Find(xcb_connection_t* c, xcb_window_t root, const char* prefix) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (tree == nullptr) return 0;
  xcb_window_t found = 0;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, kids[i]), nullptr);
    const bool mapped = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
    free(a);
    if (mapped && Name(c, kids[i]).rfind(prefix, 0) == 0) found = kids[i];
  }
  free(tree);
  return found;
}

// The pixels of part of the screen (32 bits each); empty when it cannot be read.
std::vector<uint32_t> Pixels(xcb_connection_t* c, xcb_window_t w, int x, int y, int width, int height) {
  xcb_get_image_reply_t* r = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, static_cast<int16_t>(x), static_cast<int16_t>(y),
                       static_cast<uint16_t>(width), static_cast<uint16_t>(height), ~0u),
      nullptr);
  std::vector<uint32_t> p;
  if (r != nullptr) {
    const uint8_t* data = xcb_get_image_data(r);
    const int n = xcb_get_image_data_length(r) / 4;
    p.resize(static_cast<size_t>(n));
    std::memcpy(p.data(), data, p.size() * 4);
    free(r);
  }
  return p;
}

// A press or release at screen point (x, y), sent to the window.
void Button(xcb_connection_t* c, xcb_window_t root, xcb_window_t w, uint8_t button, bool press, int x, int y) {
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, root, w, static_cast<int16_t>(x),
                                                                   static_cast<int16_t>(y)), nullptr);
  if (t == nullptr) return;
  const int wx = t->dst_x, wy = t->dst_y;
  free(t);
  xcb_button_press_event_t e{};
  e.response_type = press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE;
  e.detail = button;
  e.time = XCB_CURRENT_TIME;
  e.root = root;
  e.event = w;
  e.root_x = static_cast<int16_t>(x);
  e.root_y = static_cast<int16_t>(y);
  e.event_x = static_cast<int16_t>(wx);
  e.event_y = static_cast<int16_t>(wy);
  e.state = press ? 0 : static_cast<uint16_t>(XCB_BUTTON_MASK_1 << (button - 1));
  e.same_screen = 1;
  xcb_send_event(c, 0, w, press ? XCB_EVENT_MASK_BUTTON_PRESS : XCB_EVENT_MASK_BUTTON_RELEASE,
                 reinterpret_cast<const char*>(&e));
  xcb_flush(c);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: editor_x11_timing PAGEDESK COVER RUNS X Y\n");
    return 2;
  }
  const int runs = std::max(1, std::atoi(argv[3])), ox = std::atoi(argv[4]), oy = std::atoi(argv[5]);
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "editor_x11_timing: no X server\n");
    return 1;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t root = screen->root;
  const int sw = screen->width_in_pixels, sh = screen->height_in_pixels;
  std::vector<double> starts, clicks;
  for (int run = 0; run < runs; ++run) {
    char* args[] = {argv[1], argv[2], nullptr};
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[1], nullptr, nullptr, args, environ) != 0) return 1;
    // The first frame of the editor's window with the grid's dots in it.
    xcb_window_t w = 0;
    double start = -1;
    while (Ms(t0, Clock::now()) < 30000 && start < 0) {
      if (w == 0) w = Find(c, root, "Velmira Cover Page Editor");
      if (w == 0) continue;
      const auto p = Pixels(c, root, 0, 0, sw, sh);
      if (std::any_of(p.begin(), p.end(), [](uint32_t v) { return (v & 0xFFFFFF) == 0x0000FF; }))
        start = Ms(t0, Clock::now());
    }
    if (start < 0) {
      std::fprintf(stderr, "editor_x11_timing: no page on the screen\n");
      kill(pid, SIGKILL);
      return 1;
    }
    starts.push_back(start);
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));  // the splash's time
    // Each round: a right press on empty page space clears the selection;
    // once the screen is still, a left press on the object, timed until the
    // object's part of the screen changes (its tracker).
    for (int round = 0; round < 5; ++round) {
      Button(c, root, w, 3, true, ox + 300, oy + 200);
      Button(c, root, w, 3, false, ox + 300, oy + 200);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      const auto before = Pixels(c, root, ox - 40, oy - 30, 300, 60);
      const auto t1 = Clock::now();
      Button(c, root, w, 1, true, ox, oy);
      double took = -1;
      while (Ms(t1, Clock::now()) < 5000 && took < 0)
        if (Pixels(c, root, ox - 40, oy - 30, 300, 60) != before) took = Ms(t1, Clock::now());
      Button(c, root, w, 1, false, ox, oy);
      if (took >= 0) clicks.push_back(took);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  std::printf("start to first painted page: median %.1f ms, fastest %.1f ms (%zu runs)\n", Median(starts),
              *std::min_element(starts.begin(), starts.end()), starts.size());
  if (!clicks.empty())
    std::printf("press to repainted tracker: median %.1f ms, fastest %.1f ms (%zu presses)\n", Median(clicks),
                *std::min_element(clicks.begin(), clicks.end()), clicks.size());
  xcb_disconnect(c);
  return clicks.empty() ? 1 : 0;
}
