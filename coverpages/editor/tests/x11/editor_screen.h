// The cover page editor on an X server of the test's own (Xvfb), driven as a
// person drives it: a session directory with the Windows directory
// (WIN.INI with the fax printer, KX2.INI, the servers' registrations in
// REG.DAT), the desk holding the X connection, editors started as programs,
// their windows found by title, the mouse and keys sent with xdotool,
// screenshots read back by tesseract and compared with ImageMagick, and the
// saved cover pages read with olefile.
//
// Page coordinates (0.01 inch, y upward) become screen coordinates through
// a ViewMap: where the view's client area lies on the screen and how many
// dots a page unit is. The origin is found from the grid's dots, which are
// the only pure blue on the editor's screen: a session whose view shows the
// grid (Grid=1 in the editor's profile) can always be located, whatever the
// sizes of the frame's bars.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ole/tests/olefile_reading.h"
#include "platform/win16/tests/xvfb_fixture.h"

extern char** environ;

namespace editor_x11 {

namespace fs = std::filesystem;

struct Point {
  int x = 0;
  int y = 0;
};
struct Box {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

inline std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  return s.substr(i);
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs until `done` holds or `seconds` pass, looking every 20 ms; whether it held.
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// ------------------------------------------------------------------ windows

// The X windows whose title matches the extended regular expression, as
// xdotool lists them (mapped windows only).
inline std::vector<uint32_t> WindowsTitled(const std::string& pattern) {
  std::vector<uint32_t> ids;
  std::istringstream lines(xvfb::Capture("xdotool search --onlyvisible --name " + Quote(pattern) + " 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line))
    if (!Trim(line).empty()) ids.push_back(static_cast<uint32_t>(std::stoul(Trim(line))));
  return ids;
}

// The first window titled so, once it is on the screen; 0 when none came.
inline uint32_t WaitWindow(const std::string& pattern, double seconds = 20) {
  uint32_t id = 0;
  WaitUntil([&] {
    const auto ids = WindowsTitled(pattern);
    if (!ids.empty()) id = ids.front();
    return id != 0;
  }, seconds);
  return id;
}

inline std::string Title(uint32_t window) {
  return Trim(xvfb::Capture("xdotool getwindowname " + std::to_string(window) + " 2>/dev/null"));
}

// Where the window lies on the screen (there is no window manager: the
// window's own place).
inline Box Geometry(uint32_t window) {
  std::map<std::string, int> v;
  std::istringstream lines(xvfb::Capture("xdotool getwindowgeometry --shell " + std::to_string(window) + " 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) v[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
  }
  return Box{v["X"], v["Y"], v["X"] + v["WIDTH"], v["Y"] + v["HEIGHT"]};
}

// The screen point of a screenshot's top-left pixel: a window partly off
// the screen (a maximised frame's borders) is taken from its visible part.
inline Point ShotOrigin(uint32_t window) {
  const Box at = Geometry(window);
  return {std::max(at.left, 0), std::max(at.top, 0)};
}

// ---------------------------------------------------------------- the input

inline bool Xdotool(const std::string& arguments) {
  return std::system(("xdotool " + arguments + " >/dev/null 2>&1").c_str()) == 0;
}
inline std::string At(Point p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

inline bool Click(Point at, int button = 1) {
  return Xdotool("mousemove --sync " + At(at) + " click " + std::to_string(button));
}
// Two presses quicker than the double-click time, at one place.
inline bool DoubleClick(Point at) { return Xdotool("mousemove --sync " + At(at) + " click --repeat 2 --delay 60 1"); }
// Presses the left button at `from`, moves in `steps` steps to `to` (so a
// drag loop that starts when the mouse leaves a small rectangle sees moves
// inside and outside it) and lets go there; `keys` (xdotool names such as
// "ctrl") are held throughout.
inline bool Drag(Point from, Point to, int steps = 8, const std::string& keys = "") {
  std::string command = "mousemove --sync " + At(from) + (keys.empty() ? "" : " keydown " + keys) + " mousedown 1";
  for (int i = 1; i <= steps; ++i) {
    const Point p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
    command += " sleep 0.03 mousemove --sync " + At(p);
  }
  command += " sleep 0.05 mouseup 1" + (keys.empty() ? std::string() : " keyup " + keys);
  return Xdotool(command);
}
// Keys (xdotool's names, "ctrl+s", "Escape", "alt+f") into the window,
// or with 0 into the window that has the screen's focus now (an object's
// in-place frame, a dialog).
inline std::string Focus(uint32_t window) {
  return window == 0 ? std::string() : "windowfocus --sync " + std::to_string(window) + " ";
}
inline bool Keys(uint32_t window, const std::string& keys) { return Xdotool(Focus(window) + "key --delay 40 " + keys); }
inline bool Type(uint32_t window, const std::string& text) {
  return Xdotool(Focus(window) + "type --delay 30 " + Quote(text));
}

// ------------------------------------------------------------------ pictures

inline xvfb::Picture Crop(const xvfb::Picture& p, const Box& b) {
  xvfb::Picture c;
  if (b.left < 0 || b.top < 0 || b.right > p.width || b.bottom > p.height || b.width() <= 0 || b.height() <= 0)
    return c;
  c.width = b.width();
  c.height = b.height();
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) c.rgb.push_back(p.rgb[static_cast<size_t>(y) * p.width + x]);
  return c;
}

inline bool WritePpm(const xvfb::Picture& p, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << p.width << " " << p.height << "\n255\n";
  for (uint32_t v : p.rgb) {
    const char rgb[3] = {static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

// ImageMagick's count of differing pixels (compare -metric AE); -1 when it
// cannot compare them (other sizes, no picture).
inline long AbsoluteError(const xvfb::Picture& a, const xvfb::Picture& b, const std::string& dir) {
  if (a.width == 0 || b.width == 0) return -1;
  const std::string pa = dir + "/ae_a.ppm", pb = dir + "/ae_b.ppm";
  if (!WritePpm(a, pa) || !WritePpm(b, pb)) return -1;
  const std::string out = Trim(xvfb::Capture("compare -metric AE " + Quote(pa) + " " + Quote(pb) + " null: 2>&1"));
  char* end = nullptr;
  const long n = std::strtol(out.c_str(), &end, 10);
  return end == out.c_str() ? -1 : n;
}

// The text tesseract reads in part of the window, the part scaled three
// times (dark on light made black on white; the grid's blue dots made
// white first, so they are not read as specks).
inline std::string ReadText(uint32_t window, const Box& part, const std::string& dir, bool one_line = true) {
  const std::string png = dir + "/ocr.png";
  const std::string crop = "-crop " + std::to_string(part.width()) + "x" + std::to_string(part.height()) + "+" +
                           std::to_string(part.left) + "+" + std::to_string(part.top) + " +repage";
  if (std::system(("xwd -silent -id " + std::to_string(window) + " | convert xwd:- " + crop +
                   " -fill white -opaque '#0000FF' -colorspace gray -threshold 60% -filter Lanczos -resize 300%"
                   " -bordercolor white -border 20 " + Quote(png)).c_str()) != 0)
    return "";
  return Trim(xvfb::Ocr(png, one_line));
}

// The text tesseract reads in part of a picture, scaled three times as ReadText scales.
inline std::string ReadPictureText(const xvfb::Picture& picture, const Box& part, const std::string& dir) {
  const std::string ppm = dir + "/part.ppm", png = dir + "/part.png";
  if (!WritePpm(Crop(picture, part), ppm) ||
      std::system(("convert " + Quote(ppm) + " -fill white -opaque '#0000FF' -colorspace gray -threshold 60%"
                   " -filter Lanczos -resize 300% -bordercolor white -border 20 " + Quote(png)).c_str()) != 0)
    return "";
  return Trim(xvfb::Ocr(png, true));
}

// Where tesseract reads `phrase` (words in a row on one line) in a part of
// the screen, scaled three times: the phrase's centre on the screen, or
// (-1, -1) when it is not read there.
inline Point FindWords(const Box& part, const std::string& phrase, const std::string& dir) {
  const std::string png = dir + "/words.png";
  const std::string crop = std::to_string(part.width()) + "x" + std::to_string(part.height()) + "+" +
                           std::to_string(part.left) + "+" + std::to_string(part.top);
  if (std::system(("xwd -root -silent | convert xwd:- -crop " + crop + " +repage -fill white -opaque '#0000FF'"
                   " -colorspace gray -threshold 60% -filter Lanczos -resize 300% " + Quote(png)).c_str()) != 0)
    return {-1, -1};
  std::vector<std::string> want;
  std::istringstream words(phrase);
  for (std::string w; words >> w;) want.push_back(w);
  struct Word {
    std::string line, text;
    int left, top, width, height;
  };
  std::vector<Word> read;
  std::istringstream rows(xvfb::Capture("tesseract " + Quote(png) + " - tsv 2>/dev/null"));
  std::string row;
  while (std::getline(rows, row)) {
    std::vector<std::string> f;
    std::istringstream cells(row);
    for (std::string c; std::getline(cells, c, '\t');) f.push_back(c);
    if (f.size() < 12 || f[0] != "5") continue;
    read.push_back({f[2] + "/" + f[3] + "/" + f[4], Trim(f[11]), std::atoi(f[6].c_str()), std::atoi(f[7].c_str()),
                    std::atoi(f[8].c_str()), std::atoi(f[9].c_str())});
  }
  for (size_t i = 0; !want.empty() && i + want.size() <= read.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < want.size() && match; ++k)
      match = read[i + k].text == want[k] && read[i + k].line == read[i].line;
    if (!match) continue;
    const Word& first = read[i];
    const Word& last = read[i + want.size() - 1];
    return {part.left + (first.left + last.left + last.width) / 6, part.top + (first.top + first.height / 2) / 3};
  }
  return {-1, -1};
}

// Chooses a command from the window's menu bar with the mouse, as a person
// does: the menu's name clicked on the bar (read by tesseract in the
// window's top strip), then the item in the pop-up that opens.
inline bool ChooseMenu(uint32_t window, const std::string& menu, const std::string& item, const std::string& dir) {
  const Box at = Geometry(window);
  const Box bar{std::max(at.left, 0), std::max(at.top, 0), std::min(at.right, 800), std::max(at.top, 0) + 45};
  const Point name = FindWords(bar, menu, dir);
  if (name.x < 0 || !Click(name)) return false;
  Point choice{-1, -1};
  WaitUntil([&] {
    choice = FindWords(Box{bar.left, bar.top + 30, bar.right, std::min(at.bottom, 600)}, item, dir);
    return choice.x >= 0;
  }, 5);
  return choice.x >= 0 && Click(choice);
}

// Screenshots until two in a row are equal (the program has stopped
// painting) and, with `unlike`, differ from it; the last one, or an empty
// picture when that did not come.
inline xvfb::Picture SettledShot(uint32_t window, const xvfb::Picture* unlike = nullptr, double seconds = 20) {
  xvfb::Picture last = xvfb::Screenshot(window), settled;
  WaitUntil([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    xvfb::Picture now = xvfb::Screenshot(window);
    const bool same = now.width > 0 && now.rgb == last.rgb;
    last = std::move(now);
    if (same && (unlike == nullptr || last.rgb != unlike->rgb)) {
      settled = last;
      return true;
    }
    return false;
  }, seconds);
  return settled;
}

// ----------------------------------------------------------- page geometry

// The view on the screen: the screen point of its client area's (0, 0) and
// the dots per page inch of its mapping (the screen's 96, or the zoom in a
// zoom mode). Page units map as GDI maps them: MulDiv, rounded.
struct ViewMap {
  Point origin;
  int dots = 96;
  // v * num / den rounded half away from zero, as MulDiv rounds.
  static int Scale(int v, int num, int den) {
    long long p = static_cast<long long>(v) * num, d = den;
    if (d < 0) p = -p, d = -d;
    return static_cast<int>((p >= 0 ? p + d / 2 : p - d / 2) / d);
  }
  // Client units of a page point (y upward on the page, downward on the screen).
  Point Client(int page_x, int page_y) const { return {Scale(page_x, dots, 100), Scale(page_y, dots, -100)}; }
  Point Screen(int page_x, int page_y) const {
    const Point c = Client(page_x, page_y);
    return {origin.x + c.x, origin.y + c.y};
  }
};

// Where the view's client area lies in the window's picture, from its grid
// dots (pure blue) and the dots per inch of the view's mapping: the first
// dot column is page x 10, the first row page y -10. False without dots.
inline bool LocateView(const xvfb::Picture& shot, int dots, Point* origin_in_window) {
  int min_x = shot.width, min_y = shot.height;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      if (shot.rgb[static_cast<size_t>(y) * shot.width + x] == 0x0000FF) {
        min_x = std::min(min_x, x);
        min_y = std::min(min_y, y);
      }
  if (min_x == shot.width) return false;
  const Point first = ViewMap{{0, 0}, dots}.Client(10, -10);
  *origin_in_window = {min_x - first.x, min_y - first.y};
  return true;
}

// ------------------------------------------------------------ cover pages

// One item of a saved cover page as olefile reads the file.
struct SavedItem {
  uint32_t number = 0;
  uint32_t aspect = 0;
  Box rect;  // item_rect: left, top, right, bottom in page units (top > bottom)
  int extent_cx = 0, extent_cy = 0;
  std::string clsid;  // of its "Embedding n" storage
  std::string text;   // a text object's TextObjectData text
  std::vector<uint8_t> native;  // the object's "Contents" stream
};

inline int16_t Le16(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? static_cast<int16_t>(b[at] | (b[at + 1] << 8)) : 0;
}
inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return at + 4 <= b.size() ? static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (b[at + 3] << 24))
                            : 0;
}

// The items of the file in stored order; false when olefile cannot read it
// or its contents stream is not a cover page's.
inline bool ReadCoverPage(const std::string& path, std::vector<SavedItem>* items) {
  int status = 0;
  auto elements = ole_test::OleFileElements(path, &status);
  if (status != 0) return false;
  const auto contents = ole_test::Unhex(elements["Contents"]);
  if (contents.size() < 6 || static_cast<uint16_t>(Le16(contents, 0)) != 0x5651) return false;
  const uint32_t count = Le32(contents, 2);
  size_t at = 6;
  items->clear();
  for (uint32_t i = 0; i < count; ++i) {
    // A new-class record before the first item, a class reference before the others.
    if (static_cast<uint16_t>(Le16(contents, at)) == 0xFFFF) {
      at += 6 + static_cast<size_t>(Le16(contents, at + 4));
    } else {
      at += 2;
    }
    if (at + 32 > contents.size()) return false;
    SavedItem item;
    item.number = Le32(contents, at + 4);
    item.aspect = Le32(contents, at + 14);
    if (static_cast<uint16_t>(Le16(contents, at + 18)) != 0x5500) return false;
    item.rect = Box{Le16(contents, at + 20), Le16(contents, at + 22), Le16(contents, at + 24), Le16(contents, at + 26)};
    item.extent_cx = Le16(contents, at + 28);
    item.extent_cy = Le16(contents, at + 30);
    at += 32;
    const std::string storage = "Embedding " + std::to_string(item.number);
    item.clsid = elements[storage];
    for (const auto& [name, hex] : elements) {
      if (name.size() > storage.size() && name.compare(0, storage.size() + 1, storage + "/") == 0 &&
          strcasecmp(name.c_str() + storage.size() + 1, "Contents") == 0)
        item.native = ole_test::Unhex(hex);
    }
    // TextObjectData: the 50-byte font, then the text as an archive string.
    if (item.native.size() > 51) {
      size_t n = item.native[50], text_at = 51;
      if (n == 0xFF) {
        n = static_cast<uint16_t>(Le16(item.native, 51));
        text_at = 53;
      }
      if (text_at + n <= item.native.size())
        item.text.assign(item.native.begin() + static_cast<long>(text_at), item.native.begin() + static_cast<long>(text_at + n));
    }
    items->push_back(item);
  }
  return true;
}

// ---------------------------------------------------------------- a session

// The Windows directory of a session, its desk on the X server and the
// programs started in it; everything it started ends with it.
class Session {
 public:
  explicit Session(const std::string& display) : display_(display) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() /
           ("pagedesk_x11_" + std::to_string(getpid()) + "_" + (info != nullptr ? info->name() : "run"));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "tree" / "Coverpgs");
    bin_ = std::getenv("VELMIRA_BIN") != nullptr ? std::getenv("VELMIRA_BIN") : VELMIRA_BIN;
    std::ofstream(dir_ / "WIN.INI") << "[windows]\ndevice=Velmira,VELMIRA,FAX:\n[devices]\nVelmira=VELMIRA,FAX:\n";
    std::ofstream(dir_ / "KX2.INI") << "[Quenlor]\nQuenlorDirectory=" << (dir_ / "tree").string() << "\n";
    env_ = {{"WIN16_WINDIR", dir_.string()},
            {"WIN16_DESK", (dir_ / "desk.sock").string()},
            {"WIN16_DESK_PROGRAM", bin_ + "/win16desk"},
            {"WIN16_LIBPATH", bin_ + "/../lib"},
            {"WIN16_LOG", (dir_ / "win16.log").string()},
            {"DOS_PATH", bin_},
            {"DISPLAY", display_},
            {"WIN16_DISPLAY", "x11"},
            // Started maximised, as from a program item set to run so: the
            // whole page width on the screen.
            {"WIN16_CMDSHOW", "3"}};
  }
  ~Session() {
    for (auto it = programs_.rbegin(); it != programs_.rend(); ++it) Stop(*it);
    if (desk_ > 0) Stop(desk_);
    if (::testing::Test::HasFailure()) {
      std::fprintf(stderr, "session kept in %s\n", dir_.c_str());
    } else {
      std::error_code ignored;
      fs::remove_all(dir_, ignored);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const fs::path& dir() const { return dir_; }
  const std::string& bin() const { return bin_; }
  void Set(const std::string& name, const std::string& value) { env_[name] = value; }

  // The desk (kept while the session lasts) and the servers' registrations.
  bool Start(std::string* error) {
    std::vector<std::string> desk_env = Environment();
    desk_env.push_back("WIN16_DESK_KEEP=1");
    desk_ = Spawn({bin_ + "/win16desk", (dir_ / "desk.sock").string()}, desk_env);
    if (desk_ <= 0 || !WaitUntil([&] { return fs::exists(dir_ / "desk.sock"); }, 10)) {
      *error = "the desk did not start";
      return false;
    }
    // On the null display: their message ("can only be run from a
    // container") answers itself.
    for (const char* server : {"pagenote", "pageslot"}) {
      if (Run({bin_ + "/" + server}, {"WIN16_DISPLAY=null", "WIN16_DESK=none"}) != 1) {
        *error = std::string(server) + " did not register itself";
        return false;
      }
    }
    return true;
  }

  // A fax tree on drive F: (user Anna, number 31) with the client stand-in
  // running for the fax printer, which writes each printed page into the
  // tree's Docs folder (host path returned); "" when it did not start.
  std::string FaxTree() {
    const fs::path fax = dir_ / "fax";
    fs::create_directories(fax);
    std::ofstream(dir_ / "tree.txt") << "user Anna\n  number 31\n  name \"Anna Berg\"\n  last_document 15\n";
    if (Run({bin_ + "/velmira-tree", "make", (fax / "VELMIRA").string(), (dir_ / "tree.txt").string()}) != 0) return "";
    std::error_code ignored;
    fs::remove(fax / "VELMIRA" / "kx.exe", ignored);
    fs::create_symlink(bin_ + "/kx", fax / "VELMIRA" / "kx.exe");
    std::ofstream(dir_ / "KX2.INI") << "[Quenlor]\nQuenlorDirectory=F:\\VELMIRA\nFaxTypePCX=0\n";
    Set("DOS_DRIVES", "F=" + fax.string());
    Set("VELMIRA", "F:\\VELMIRA\\");
    Set("USERID", "Anna");
    const std::vector<std::string> argv{(fax / "VELMIRA" / "kx.exe").string(), "/HIDE"};
    const pid_t kx = Spawn(argv, Environment());
    if (kx <= 0) return "";
    programs_.push_back(kx);
    if (!WaitUntil([&] { return Log().find("kx: client of Anna (user 31) started") != std::string::npos; })) return "";
    return (fax / "VELMIRA" / "Docs").string();
  }

  // Writes the editor's profile (PAGEDESK.INI, section user).
  void EditorProfile(bool grid, bool snap) {
    std::ofstream(dir_ / "PAGEDESK.INI") << "[user]\nGrid=" << grid << "\nCAS=0\nSnapToGrid=" << snap << "\n";
  }

  // Ends a program the session started.
  void End(pid_t pid) { Stop(pid); }
  // A program of the build, started in the session; ended with the session.
  pid_t Launch(const std::string& program, const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> argv{bin_ + "/" + program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = Spawn(argv, Environment());
    if (pid > 0) programs_.push_back(pid);
    return pid;
  }
  // Runs a program to its end, with `extra` settings over the session's;
  // its exit code (-1 when killed).
  int Run(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env = Environment();
    env.insert(env.begin(), extra.begin(), extra.end());
    const pid_t pid = Spawn(argv, env);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Running(pid_t pid) const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  std::string Log() const {
    std::ifstream in(dir_ / "win16.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  std::vector<std::string> Environment() const {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      const size_t eq = v.find('=');
      if (eq != std::string::npos) all[v.substr(0, eq)] = v.substr(eq + 1);
    }
    for (const auto& [k, v] : env_) all[k] = v;
    all.erase("WIN16_DESK_KEEP");
    std::vector<std::string> list;
    for (const auto& [k, v] : all) list.push_back(k + "=" + v);
    return list;
  }
  pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> a, e;
    for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    for (const auto& s : env) e.push_back(const_cast<char*>(s.c_str()));
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = (dir_ / "programs.out").string();
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }
  static void Stop(pid_t pid) {
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    kill(pid, SIGTERM);
    if (!WaitUntil([&] { return waitpid(pid, nullptr, WNOHANG) != 0; }, 3)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  std::string display_;
  fs::path dir_;
  std::string bin_;
  std::map<std::string, std::string> env_;
  pid_t desk_ = -1;
  std::vector<pid_t> programs_;
};

}  // namespace editor_x11
