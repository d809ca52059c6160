#include "clientlibs/kx/rowbox_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win16/cursor.h"
#include "platform/win16/display.h"
#include "platform/win16/fonts.h"
#include "platform/win16/gdi.h"
#include "platform/win16/modules.h"

using namespace win16;
using rowbox::ListKey;

namespace kx {
namespace {

constexpr HINSTANCE kHostInstance = 0x0301;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr WORD VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;

RowBoxHost* g_host = nullptr;  // the callbacks' host: one at a time
HHOOK g_message_hook = 0;

// Item n's key: n in the first part, 1 in the second (so no key is zero).
ListKey KeyOf(uint32_t n) {
  ListKey key;
  for (int i = 0; i < 4; ++i) key.bytes[i] = static_cast<uint8_t>(n >> (8 * i));
  key.bytes[4] = 1;
  return key;
}

uint32_t ItemOf(const ListKey& key) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n |= static_cast<uint32_t>(key.bytes[i]) << (8 * i);
  return n;
}

intptr_t DataProc(WORD id, uint32_t code, ListKey* key, intptr_t param) {
  return g_host ? g_host->Data(id, code, key, param) : 0;
}

void DrawProc(WORD id, ListKey* key, HDC dc, RECT row, BOOL selected, WORD action) {
  if (g_host) g_host->Draw(id, key, dc, row, selected, action);
}

LRESULT HostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_ENTERIDLE && g_host) {
    g_host->Idle(static_cast<HWND>(lparam));
    return 0;
  }
  if (message == WM_CLOSE && g_host && g_host->on_screen()) {  // closed on a screen: the run ends
    ShowWindow(hwnd, SW_HIDE);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, message, wparam, lparam);
}

// Sees each message taken from the queue, the drag loop's included: the
// cursor shown when a mouse message is taken is the one its move left.
std::vector<HCURSOR>* g_cursor_log = nullptr;
LRESULT MessageHook(int16_t code, WPARAM wparam, LPARAM lparam) {
  const auto* msg = reinterpret_cast<const MSG*>(lparam);
  if (code >= 0 && g_cursor_log && msg && msg->message >= WM_MOUSEFIRST &&
      msg->message <= WM_MOUSELAST)
    g_cursor_log->push_back(GetCursor());
  return CallNextHookEx(g_message_hook, code, wparam, lparam);
}

WORD KeyNamed(const std::string& name) {
  static const struct {
    const char* name;
    WORD vk;
  } kKeys[] = {{"UP", VK_UP},       {"DOWN", VK_DOWN},     {"PGUP", VK_PRIOR},
               {"PGDN", VK_NEXT},   {"HOME", VK_HOME},     {"END", VK_END},
               {"LEFT", VK_LEFT},   {"RIGHT", VK_RIGHT},   {"ENTER", VK_RETURN},
               {"ESC", VK_ESCAPE},  {"TAB", VK_TAB},       {"BS", VK_BACK},
               {"SPACE", VK_SPACE}};
  for (const auto& k : kKeys)
    if (name == k.name) return k.vk;
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'a' && c <= 'z') return static_cast<WORD>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<WORD>(c);
    if (c == ' ') return VK_SPACE;
  }
  return 0;
}

void PostKey(WORD vk, bool down) { PostKeyInput(vk, 0, down); }

}  // namespace

RowBoxHost::~RowBoxHost() {
  if (g_message_hook) UnhookWindowsHookEx(g_message_hook);
  g_message_hook = 0;
  g_cursor_log = nullptr;
  if (main_ != 0) DestroyWindow(main_);
  if (library_ >= 32) FreeLibrary(library_);
  if (g_host == this) g_host = nullptr;
}

bool RowBoxHost::Start(const std::string& library_path, const ListShape& a, const ListShape& b,
                       std::string* error) {
  library_ = LoadLibrary(library_path.c_str());
  if (library_ < 32) {
    *error = "cannot load " + library_path + " (error " + std::to_string(library_) + ")";
    return false;
  }
  create_ = reinterpret_cast<decltype(create_)>(GetProcAddress(library_, "CREATEQUENLORLISTBOX"));
  get_sel_items_ = reinterpret_cast<decltype(get_sel_items_)>(GetProcAddress(library_, "RBGETSELITEMS"));
  get_cur_sel_ = reinterpret_cast<decltype(get_cur_sel_)>(GetProcAddress(library_, MAKEINTRESOURCE(16)));
  enable_drag_ = reinterpret_cast<decltype(enable_drag_)>(GetProcAddress(library_, "RBENABLEDRAGDROP"));
  if (!create_ || !get_sel_items_ || !get_cur_sel_ || !enable_drag_) {
    *error = library_path + " lacks an entry point of ROWBOX";
    return false;
  }
  g_host = this;
  shape_a_ = a;
  shape_b_ = b;
  WNDCLASS wc;
  if (!GetClassInfo(kHostInstance, "KxLists", &wc)) {
    wc = WNDCLASS{};
    wc.lpfnWndProc = HostProc;
    wc.hInstance = kHostInstance;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "KxLists";
    RegisterClass(&wc);
  }
  main_ = CreateWindow("KxLists", "Lists", WS_VISIBLE, 0, 0, 420, 400, 0, 0, kHostInstance, nullptr);
  if (main_ == 0) {
    *error = "cannot make the lists' window";
    return false;
  }
  list_a_ = create_(main_, kListA, WS_VISIBLE | WS_TABSTOP | WS_BORDER, a.row_height, a.multiple,
                    DataProc, DrawProc);
  list_b_ = create_(main_, kListB, WS_VISIBLE | WS_TABSTOP | WS_BORDER, b.row_height, b.multiple,
                    DataProc, DrawProc);
  if (list_a_ == 0 || list_b_ == 0) {
    *error = "cannot make the list controls";
    return false;
  }
  MoveWindow(list_a_, 10, 10, 190, static_cast<int16_t>(a.rows * a.row_height), 1);
  MoveWindow(list_b_, 210, 10, 190, static_cast<int16_t>(b.rows * b.row_height), 1);
  SetFocus(list_a_);
  g_cursor_log = &cursors_seen_;
  g_message_hook = SetWindowsHookEx(WH_GETMESSAGE, MessageHook, 0, 0);
  Pump();
  return true;
}

void RowBoxHost::EnableDrag() { enable_drag_(list_a_, list_b_, 1); }

HWND RowBoxHost::pane(char which) const {
  for (HWND c = GetWindow(list(which), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char name[32] = {};
    GetClassName(c, name, sizeof name);
    if (std::strcmp(name, "scrollbar") != 0) return c;
  }
  return 0;
}

std::vector<uint32_t> RowBoxHost::Selected(char which) {
  std::vector<uint32_t> items;
  const ListShape& shape = which == 'B' ? shape_b_ : shape_a_;
  if (!shape.multiple) {
    const ListKey* current = get_cur_sel_(list(which));
    if (current && ItemOf(*current)) items.push_back(ItemOf(*current));
    return items;
  }
  std::vector<ListKey> keys(std::min<uint32_t>(shape.count, 60000));
  const int16_t n = get_sel_items_(list(which), static_cast<WORD>(keys.size()), keys.data());
  for (int16_t i = 0; i < n; ++i) items.push_back(ItemOf(keys[static_cast<size_t>(i)]));
  return items;
}

intptr_t RowBoxHost::Data(WORD id, uint32_t code, ListKey* key, intptr_t param) {
  const ListShape& shape = Shape(id);
  const uint32_t n = key ? ItemOf(*key) : 0;
  char line[160];
  std::snprintf(line, sizeof line, "%c %u %u %ld", id == kListB ? 'B' : 'A', code, n,
                static_cast<long>(code == rowbox::RBC_FIND ? 0 : param));
  std::string entry = line;
  intptr_t answer = 0;
  const auto item = [this, &shape](uint32_t i) -> intptr_t {
    if (i == 0 || i > shape.count) return 0;
    answer_ = KeyOf(i);
    return reinterpret_cast<intptr_t>(&answer_);
  };
  switch (code) {
    case rowbox::RBC_FIRST: answer = item(1); break;
    case rowbox::RBC_LAST: answer = item(shape.count); break;
    case rowbox::RBC_NEXT: answer = item(n + 1); break;
    case rowbox::RBC_PREV: answer = n > 1 ? item(n - 1) : 0; break;
    case rowbox::RBC_ATINDEX: answer = item(static_cast<uint32_t>(param) + 1); break;
    case rowbox::RBC_EXISTS: answer = n >= 1 && n <= shape.count; break;
    case rowbox::RBC_COUNT: answer = static_cast<intptr_t>(shape.count); break;
    case rowbox::RBC_FINDCAPTION: {
      static const char kCaption[] = "Find item";
      answer = reinterpret_cast<intptr_t>(kCaption);
      break;
    }
    case rowbox::RBC_FIND: {
      // Digits find the item of that number; anything else finds nothing.
      const char* text = reinterpret_cast<const char*>(param);
      entry += std::string(" \"") + text + "\"";
      bool digits = *text != '\0';
      for (const char* c = text; *c; ++c) digits = digits && *c >= '0' && *c <= '9';
      answer = digits ? item(static_cast<uint32_t>(std::strtoul(text, nullptr, 10))) : 0;
      break;
    }
    case rowbox::RBC_DROP: {
      // The drop names no keys: the owner reads the source's selection.
      entry += " keys";
      for (uint32_t i : Selected(id == kListB ? 'B' : 'A')) entry += " " + std::to_string(i);
      break;
    }
    default: break;
  }
  log_.push_back(entry);
  return answer;
}

// A row as the client shows one: "Item n" on the window's colour, or in
// the highlight colours when selected.
void RowBoxHost::Draw(WORD, ListKey* key, HDC dc, RECT row, BOOL selected, WORD) {
  ++draws_;
  const HBRUSH back = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  FillRect(dc, &row, back);
  DeleteObject(back);
  if (key == nullptr) return;
  const std::string text = "Item " + std::to_string(ItemOf(*key));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT at{static_cast<int16_t>(row.left + 4), row.top, row.right, row.bottom};
  DrawText(dc, text.c_str(), -1, &at, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

std::vector<RowBoxHost::Token> RowBoxHost::Parse(const std::string& script) const {
  std::vector<Token> tokens;
  Token t;
  for (size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '^') {
      t.ctrl = true;
      continue;
    }
    if (c == '+') {
      t.shift = true;
      continue;
    }
    if (c == '{') {
      const size_t close = script.find('}', i);
      const std::string inside = script.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
      size_t start = 0;
      bool first = true;
      while (start <= inside.size()) {
        size_t space = inside.find(' ', start);
        if (space == std::string::npos) space = inside.size();
        const std::string word = inside.substr(start, space - start);
        if (!word.empty()) {
          if (first)
            t.name = word;
          else
            t.args.push_back(word);
          first = false;
        }
        start = space + 1;
      }
      i = close == std::string::npos ? script.size() : close;
    } else {
      t.name = std::string(1, c);
    }
    tokens.push_back(t);
    t = Token{};
  }
  return tokens;
}

void RowBoxHost::PostClick(char which, int row, UINT down, UINT up) {
  const HWND p = pane(which);
  const ListShape& shape = which == 'B' ? shape_b_ : shape_a_;
  const auto y = static_cast<int16_t>(row * shape.row_height + shape.row_height / 2);
  PostMouseInput(p, down, 20, y);
  if (up) PostMouseInput(p, up, 20, y);
}

void RowBoxHost::Post(const Token& t) {
  if (t.ctrl) PostKey(VK_CONTROL, true);
  if (t.shift) PostKey(VK_SHIFT, true);
  const auto list_arg = [&t](size_t i) { return i < t.args.size() && t.args[i] == "B" ? 'B' : 'A'; };
  const auto row_arg = [&t](size_t i) { return i < t.args.size() ? std::atoi(t.args[i].c_str()) : 0; };
  if (t.name == "CLICK" || t.name == "PRESS") {
    PostClick(list_arg(0), row_arg(1), WM_LBUTTONDOWN, WM_LBUTTONUP);
  } else if (t.name == "DBLCLICK") {
    PostClick(list_arg(0), row_arg(1), WM_LBUTTONDBLCLK, WM_LBUTTONUP);
  } else if (t.name == "RCLICK") {
    PostClick(list_arg(0), row_arg(1), WM_RBUTTONDOWN, WM_RBUTTONUP);
  } else if (t.name == "DRAG" || t.name == "DRAGOFF") {
    const char from = list_arg(0);
    const int row = row_arg(1);
    const ListShape& shape = from == 'B' ? shape_b_ : shape_a_;
    const auto y = static_cast<int16_t>(row * shape.row_height + shape.row_height / 2);
    PostClick(from, row, WM_LBUTTONDOWN, 0);
    PostMouseInput(pane(from), WM_MOUSEMOVE, 20, static_cast<int16_t>(y + 12));  // out of the start
    if (t.name == "DRAG") {
      const char to = list_arg(2);
      const ListShape& target = to == 'B' ? shape_b_ : shape_a_;
      const auto ty = static_cast<int16_t>(row_arg(3) * target.row_height + target.row_height / 2);
      PostMouseInput(pane(to), WM_MOUSEMOVE, 30, ty);
      PostMouseInput(pane(to), WM_LBUTTONUP, 30, ty);
    } else {
      // Below both lists, over the window itself.
      PostMouseInput(main_, WM_MOUSEMOVE, 100, 380);
      PostMouseInput(main_, WM_LBUTTONUP, 100, 380);
    }
  } else if (const WORD vk = KeyNamed(t.name)) {
    PostKey(vk, true);
    PostKey(vk, false);
  }
  if (t.shift) PostKey(VK_SHIFT, false);
  if (t.ctrl) PostKey(VK_CONTROL, false);
}

void RowBoxHost::Pump() {
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

void RowBoxHost::RunScript(const std::string& script) {
  script_ = Parse(script);
  next_ = 0;
  while (next_ < script_.size()) {
    Post(script_[next_++]);
    Pump();
  }
  script_.clear();
  next_ = 0;
}

// On a screen the lists take keys and clicks until their window is closed.
void RowBoxHost::RunUntilClosed() {
  on_screen_ = true;
  MSG m;
  while (GetMessage(&m, 0, 0, 0)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  on_screen_ = false;
}

// A type-ahead box waits for input: it takes the script's next step, or is
// closed when there is none.
void RowBoxHost::Idle(HWND box) {
  if (next_ < script_.size()) {
    Post(script_[next_++]);
    return;
  }
  SendMessage(list_a_, rowbox::WM_RBCLOSEFIND, 0, 0);
  SendMessage(list_b_, rowbox::WM_RBCLOSEFIND, 0, 0);
  if (IsWindow(box)) DestroyWindow(box);
}

int RunRowBox(const std::vector<std::string>& args, std::string* out) {
  if (args.size() < 3 || args[0] != "/ROWBOX") {
    *out = "usage: kx /ROWBOX LIBRARY [/COUNT=n] [/MULTI] [/ROWS=n] [/DRAG] SCRIPT\n";
    return 2;
  }
  ListShape a, b;
  bool drag = false;
  for (size_t i = 2; i + 1 < args.size(); ++i) {
    const std::string& o = args[i];
    if (o.rfind("/COUNT=", 0) == 0) {
      a.count = static_cast<uint32_t>(std::strtoul(o.c_str() + 7, nullptr, 10));
    } else if (o.rfind("/ROWS=", 0) == 0) {
      a.rows = static_cast<int16_t>(std::atoi(o.c_str() + 6));
    } else if (o == "/MULTI") {
      a.multiple = true;
    } else if (o == "/DRAG") {
      drag = true;
    } else {
      *out = "kx: unknown option " + o + "\n";
      return 2;
    }
  }
  b.multiple = true;
  RowBoxHost host;
  std::string error;
  if (!host.Start(args[1], a, b, &error)) {
    *out = "kx: " + error + "\n";
    return 1;
  }
  if (drag) host.EnableDrag();
  host.log().clear();
  host.RunScript(args.back());
  if (std::string(DisplayName()) != "null") host.RunUntilClosed();
  for (const std::string& line : host.log()) *out += line + "\n";
  for (char which : {'A', 'B'}) {
    const std::vector<uint32_t> items = host.Selected(which);
    *out += std::string("selected ") + which + ":";
    for (size_t i = 0; i < items.size() && i < 20; ++i) *out += " " + std::to_string(items[i]);
    if (items.size() > 20) *out += " ... (" + std::to_string(items.size()) + ")";
    *out += "\n";
  }
  char focus[32];
  std::snprintf(focus, sizeof focus, "focus: %d\n", GetDlgCtrlID(GetFocus()));
  *out += focus;
  return 0;
}

}  // namespace kx
