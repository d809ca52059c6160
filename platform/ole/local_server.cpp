/*
 * Runs an OLE object in another program's process, and serves one from this process.
 * StartLocalServer finds the program in the registry, starts it with the number of a hidden site
 * window and waits until the server's window announces itself there; the RemoteObject it returns
 * turns object calls into messages to that window. In the server, ServeEmbedding makes the object
 * and ServerProc answers those messages, while RemoteSite sends the object's notices back to the
 * site. Larger arguments and results travel as shareable blocks: the sender frees an argument, and
 * a result belongs to the side that asked.
 */
#include "platform/ole/local_server.h"

#include "platform/ole/data_transfer.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fields/record_layout.h"
#include "platform/win16/desk.h"
#include "platform/win16/modules.h"
#include "platform/win16/registry.h"
#include "platform/win16/user.h"

namespace ole {

using win16::HGLOBAL;
using win16::HWND;
using win16::LPARAM;
using win16::LRESULT;
using win16::UINT;
using win16::WPARAM;

namespace {

constexpr int kStartSeconds = 20;

// The message ranges a wait for a server serves: everything but the
// keyboard and the mouse (client and non-client). The container's own input
// waits in its queue meanwhile, as in the calls' modal loop, so a key typed
// while a server starts reaches the program later through its accelerators
// (Ctrl+V pastes, it is not typed as a character), and a quit waits too.
constexpr std::pair<win16::UINT, win16::UINT> kAllButInput[] = {
    {0x0000, win16::WM_NCMOUSEMOVE - 1},
    {win16::WM_NCMOUSEMOVE + 0x0A, win16::WM_KEYFIRST - 1},
    {win16::WM_KEYLAST + 1, win16::WM_MOUSEFIRST - 1},
    {win16::WM_MOUSELAST + 1, 0xFFFF},
};

// The ranges are tried in order, so a message from a lower range is taken before an earlier one
// from a higher range. False can still leave input in the queue.
bool PeekAllButInput(win16::MSG* m) {
  for (const auto& [first, last] : kAllButInput) {
    if (win16::PeekMessage(m, 0, first, last, win16::PM_REMOVE)) return true;
  }
  return false;
}

// Sent by the server to the container's site window, with the server's window in wparam.
UINT ReadyMessage() { return win16::RegisterWindowMessage("OleServerReady"); }
// Container to server: wparam is the operation, lparam a plain number or a block, depending on the
// operation.
UINT CallMessage() { return win16::RegisterWindowMessage("OleCall"); }
UINT SiteMessage() { return win16::RegisterWindowMessage("OleSiteCall"); }

// The block of kCallActivateInPlace: the container's windows, the object's
// place and the view's visible part in screen coordinates, then the
// container's accelerators (kAccelEntrySize bytes each).
constexpr records::Field kSiteView{"view", 0, 2, records::kUInt16};
constexpr records::Field kSiteFrame{"frame", 2, 2, records::kUInt16};
constexpr records::Field kSitePosLeft{"position.left", 4, 2, records::kInt16};
constexpr records::Field kSitePosTop{"position.top", 6, 2, records::kInt16};
constexpr records::Field kSitePosRight{"position.right", 8, 2, records::kInt16};
constexpr records::Field kSitePosBottom{"position.bottom", 10, 2, records::kInt16};
constexpr records::Field kSiteClipLeft{"clip.left", 12, 2, records::kInt16};
constexpr records::Field kSiteClipTop{"clip.top", 14, 2, records::kInt16};
constexpr records::Field kSiteClipRight{"clip.right", 16, 2, records::kInt16};
constexpr records::Field kSiteClipBottom{"clip.bottom", 18, 2, records::kInt16};
constexpr records::Field kSiteAccelCount{"accelerators", 20, 2, records::kUInt16};
// The header ends after the count at 20 + 2; three accelerators make a block of 22 + 3 * 5 = 37
// bytes.
constexpr size_t kSiteHeaderSize = 22;
constexpr records::Field kAccelFlags{"flags", 0, 1, records::kUInt8};
constexpr records::Field kAccelKey{"key", 1, 2, records::kUInt16};
constexpr records::Field kAccelCommand{"command", 3, 2, records::kUInt16};
constexpr size_t kAccelEntrySize = 5;
constexpr size_t kMaxAccelerators = 256;

// Writes left, top, right and bottom, two bytes each, upwards from at. SiteBytes passes only the
// offset of the left edge, so the four fields of a rectangle must stay adjacent and in this order,
// and GetRect must match.
void PutRect(records::Bytes b, size_t at, const win16::RECT& r) {
  records::PutLe16(b, at, static_cast<uint16_t>(r.left));
  records::PutLe16(b, at + 2, static_cast<uint16_t>(r.top));
  records::PutLe16(b, at + 4, static_cast<uint16_t>(r.right));
  records::PutLe16(b, at + 6, static_cast<uint16_t>(r.bottom));
}

// Each edge is widened through int16_t so that its sign survives: 0xFFF6 reads as -10, not 65526.
win16::RECT GetRect(records::ConstBytes b, size_t at) {
  win16::RECT r;
  r.left = static_cast<int16_t>(records::Le16(b, at));
  r.top = static_cast<int16_t>(records::Le16(b, at + 2));
  r.right = static_cast<int16_t>(records::Le16(b, at + 4));
  r.bottom = static_cast<int16_t>(records::Le16(b, at + 6));
  return r;
}

std::vector<uint8_t> SiteBytes(const InPlaceFrameInfo& info) {
  const size_t count = std::min(info.accelerators.size(), kMaxAccelerators);
  std::vector<uint8_t> bytes(kSiteHeaderSize + count * kAccelEntrySize);
  records::Bytes b(bytes);
  records::PutInt(b, kSiteView, info.view);
  records::PutInt(b, kSiteFrame, info.frame);
  PutRect(b, kSitePosLeft.offset, info.position);
  PutRect(b, kSiteClipLeft.offset, info.clip);
  records::PutInt(b, kSiteAccelCount, static_cast<int64_t>(count));
  for (size_t i = 0; i < count; ++i) {
    records::Bytes entry = b.subspan(kSiteHeaderSize + i * kAccelEntrySize, kAccelEntrySize);
    records::PutInt(entry, kAccelFlags, info.accelerators[i].flags);
    records::PutInt(entry, kAccelKey, info.accelerators[i].key);
    records::PutInt(entry, kAccelCommand, info.accelerators[i].command);
  }
  return bytes;
}

// False for a block shorter than its header or its entries, or with more than 256 accelerators.
// The windows and rectangles may be filled in by then, so info is of use only when this returns
// true.
bool SiteFromBytes(const std::vector<uint8_t>& bytes, InPlaceFrameInfo* info) {
  if (bytes.size() < kSiteHeaderSize) return false;
  records::ConstBytes b(bytes);
  info->view = static_cast<HWND>(records::GetInt(b, kSiteView));
  info->frame = static_cast<HWND>(records::GetInt(b, kSiteFrame));
  info->position = GetRect(b, kSitePosLeft.offset);
  info->clip = GetRect(b, kSiteClipLeft.offset);
  const size_t count = static_cast<size_t>(records::GetInt(b, kSiteAccelCount));
  // The count comes from the block, so it is checked before the loop reads by it: a count of 3
  // needs 37 bytes. A longer block passes.
  if (count > kMaxAccelerators || bytes.size() < kSiteHeaderSize + count * kAccelEntrySize) return false;
  info->accelerators.clear();
  for (size_t i = 0; i < count; ++i) {
    records::ConstBytes entry = b.subspan(kSiteHeaderSize + i * kAccelEntrySize, kAccelEntrySize);
    info->accelerators.push_back(win16::AccelEntry{static_cast<uint8_t>(records::GetInt(entry, kAccelFlags)),
                                                   static_cast<win16::WORD>(records::GetInt(entry, kAccelKey)),
                                                   static_cast<win16::WORD>(records::GetInt(entry, kAccelCommand))});
  }
  return true;
}

// Takes over the block: the bytes are copied out and the block is freed. 0 gives no bytes, which
// the RemoteObject calls take as failure.
std::vector<uint8_t> TakeBytes(HGLOBAL block) {
  std::vector<uint8_t> bytes = BlockBytes(block);
  if (block != 0) win16::GlobalFree(block);
  return bytes;
}

// ----------------------------------------------------------------- container side

struct Waiting {
  HWND server = 0;
  int seconds = 0;
};
// Keyed by site window; an entry lives only while StartLocalServer waits. A map keeps references
// valid when a dispatched message starts another server meanwhile.
std::map<HWND, Waiting>& Waits() {
  static std::map<HWND, Waiting> waits;
  return waits;
}

class RemoteObject;
std::map<HWND, RemoteObject*>& Sites() {
  static std::map<HWND, RemoteObject*> sites;
  return sites;
}
LRESULT SiteCall(RemoteObject* object, WPARAM op, LPARAM lparam);

LRESULT SiteProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == SiteMessage()) {
    auto site = Sites().find(hwnd);
    return site == Sites().end() ? static_cast<LRESULT>(E_FAIL) : SiteCall(site->second, wparam, lparam);
  }
  auto wait = Waits().find(hwnd);
  if (wait != Waits().end() && message == ReadyMessage()) {
    wait->second.server = static_cast<HWND>(wparam);
    // A sent message does not end GetMessage's wait: a posted one does.
    win16::PostMessage(hwnd, win16::WM_NULL, 0, 0);
    return 1;
  }
  if (wait != Waits().end() && message == win16::WM_TIMER) {
    ++wait->second.seconds;
    return 0;
  }
  return win16::DefWindowProc(hwnd, message, wparam, lparam);
}

// Stands in the container for an object in the server's process. It owns the site window from
// construction on, holds the client site without owning it, and forgets the server's window once
// that has gone or Close has run.
class RemoteObject : public OleObject {
 public:
  RemoteObject(const CLSID& clsid, HWND site, HWND server) : clsid_(clsid), site_(site), server_(server) {
    Sites()[site_] = this;
  }
  ~RemoteObject() override {
    // The server is closed while the site is still registered, because closing the object may send
    // calls back to it. Only then is the site taken out of the map and destroyed.
    Close();
    Sites().erase(site_);
    win16::DestroyWindow(site_);
  }
  void SetClientSite(ClientSite* site) override { client_ = site; }
  ClientSite* client() const { return client_; }
  HRESULT ActivateInPlace(const InPlaceFrameInfo& info, HWND* window) override {
    std::vector<uint8_t> bytes = SiteBytes(info);
    HGLOBAL block = SharedBlock(bytes.data(), bytes.size());
    if (block == 0) return E_OUTOFMEMORY;
    // The server answers with the object's window, or 0 when it could not activate. It copies the
    // block while handling the message, so the block can be freed right after.
    const HWND answer = Alive() ? static_cast<HWND>(win16::SendMessage(server_, CallMessage(), kCallActivateInPlace, block)) : 0;
    win16::GlobalFree(block);
    if (answer == 0) return E_FAIL;
    *window = answer;
    return S_OK;
  }
  HRESULT SetObjectRects(const win16::RECT& position, const win16::RECT& clip) override {
    uint8_t bytes[16];
    PutRect(records::Bytes(bytes), 0, position);
    PutRect(records::Bytes(bytes), 8, clip);
    HGLOBAL block = SharedBlock(bytes, sizeof bytes);
    if (block == 0) return E_OUTOFMEMORY;
    const auto hr = Alive() ? static_cast<HRESULT>(win16::SendMessage(server_, CallMessage(), kCallSetObjectRects, block))
                            : RPC_E_SERVER_DIED;
    win16::GlobalFree(block);
    // Checked again after the call: a server that dies during it leaves an answer of 0, which
    // would read as S_OK.
    return Answer(hr);
  }
  HRESULT UIDeactivate() override { return Answer(static_cast<HRESULT>(Call(kCallUIDeactivate, 0))); }
  HRESULT InPlaceDeactivate() override { return Answer(static_cast<HRESULT>(Call(kCallInPlaceDeactivate, 0))); }
  HRESULT GetCommandPrompt(win16::UINT id, std::string* text) override {
    std::vector<uint8_t> bytes = TakeBytes(Call(kCallGetCommandPrompt, static_cast<LPARAM>(id)));
    if (bytes.empty()) return E_FAIL;
    text->assign(bytes.begin(), bytes.end());
    return S_OK;
  }
  HRESULT GetInPlaceMenu(std::vector<MenuEntry>* menu) override {
    std::vector<uint8_t> bytes = TakeBytes(Call(kCallGetInPlaceMenu, 0));
    return !bytes.empty() && MenuFromBytes(bytes.data(), bytes.size(), menu) ? S_OK : E_FAIL;
  }
  CLSID GetClassId() const override { return clsid_; }
  HRESULT GetExtent(uint32_t aspect, SIZEL& size) override {
    std::vector<uint8_t> bytes = TakeBytes(Call(kCallGetExtent, aspect));
    if (bytes.size() < 8) return E_FAIL;
    int32_t cx, cy;
    std::memcpy(&cx, bytes.data(), 4);
    std::memcpy(&cy, bytes.data() + 4, 4);
    size = SIZEL{cx, cy};
    return S_OK;
  }
  HRESULT Save(Storage& storage) override {
    std::vector<uint8_t> bytes = TakeBytes(Call(kCallSave, 0));
    // No bytes means either that the server could not save or that it has gone; another look at
    // its window tells the two apart.
    if (bytes.empty()) return Alive() ? E_FAIL : RPC_E_SERVER_DIED;
    std::shared_ptr<Storage> saved;
    HRESULT hr = StgOpenStorageOnBytes(bytes, STGM_READ | STGM_SHARE_EXCLUSIVE, saved);
    if (SUCCEEDED(hr)) hr = saved->CopyTo(storage);
    // The server saved into a storage of its own, which names no class: the
    // object's storage keeps naming its server, or the object could not be
    // loaded again from the file.
    return FAILED(hr) ? hr : storage.SetClass(GetClassId());
  }
  HRESULT Draw(win16::HDC dc, const win16::RECT& bounds, uint32_t) override {
    HGLOBAL block = Call(kCallPicture, 0);
    win16::METAFILEPICT picture;
    bool ok = block != 0 && win16::ReadMetaFilePict(block, &picture) && picture.hMF != 0;
    // The block and the metafile are separate things: freeing the block leaves hMF usable for
    // playing, and it is deleted afterwards.
    if (block != 0) win16::GlobalFree(block);
    if (!ok) return E_FAIL;
    win16::BOOL played = win16::PlayMetaFileInRect(dc, picture.hMF, &bounds);
    win16::DeleteMetaFile(picture.hMF);
    return played ? S_OK : E_FAIL;
  }
  HRESULT GetData(uint16_t format, uint16_t& global) override {
    global = Call(kCallGetData, format);
    return global != 0 ? S_OK : DV_E_FORMATETC;
  }
  HRESULT DoVerb(int32_t verb) override { return Answer(static_cast<HRESULT>(Call(kCallDoVerb, static_cast<LPARAM>(verb)))); }
  // A second call does nothing, as server_ is 0 by then, so an explicit Close and the destructor's
  // do not clash.
  void Close() override {
    if (server_ != 0 && win16::IsWindow(server_)) win16::SendMessage(server_, CallMessage(), kCallClose, 0);
    server_ = 0;
  }
  // Without a storage the server gets 0 and begins a new object. Otherwise the whole storage
  // travels as compound file bytes, a copy, so what the server changes comes back only through
  // Save.
  HRESULT Load(std::shared_ptr<Storage> storage) {
    HGLOBAL block = 0;
    if (storage) {
      std::vector<uint8_t> bytes;
      if (HRESULT hr = storage->ToBytes(bytes); FAILED(hr)) return hr;
      block = SharedBlock(bytes.data(), bytes.size());
      if (block == 0) return E_OUTOFMEMORY;
    }
    auto hr = static_cast<HRESULT>(win16::SendMessage(server_, CallMessage(), kCallLoad, block));
    if (block != 0) win16::GlobalFree(block);
    return hr;
  }

 private:
  // Whether the server is still there: a killed server's window goes with
  // its process, and a message sent to it answers 0 as if it had worked.
  bool Alive() {
    // The handle is dropped at the first failed look, so a later window that gets the same number
    // is not taken for the server.
    if (server_ != 0 && !win16::IsWindow(server_)) server_ = 0;
    return server_ != 0;
  }
  // An HRESULT the server answered, or that it has gone.
  HRESULT Answer(HRESULT hr) { return Alive() ? hr : RPC_E_SERVER_DIED; }
  // 0 when the server has gone. A block in the answer is the caller's to free.
  HGLOBAL Call(OleCallOp op, LPARAM parameter) {
    if (!Alive()) return 0;
    return static_cast<HGLOBAL>(win16::SendMessage(server_, CallMessage(), op, parameter));
  }

  CLSID clsid_;
  HWND site_;
  HWND server_;
  ClientSite* client_ = nullptr;
};

// Runs in the container when the server's object has something to say. Without a client site the
// calls fail. A block in lparam stays the server's and is only copied here.
LRESULT SiteCall(RemoteObject* object, WPARAM op, LPARAM lparam) {
  ClientSite* client = object->client();
  if (client == nullptr) return static_cast<LRESULT>(E_FAIL);
  switch (op) {
    case kSiteSaveObject:
      return static_cast<LRESULT>(client->SaveObject());
    case kSiteDataChange:
      client->OnDataChange(static_cast<uint32_t>(lparam));
      return S_OK;
    case kSitePosRectChange: {
      std::vector<uint8_t> bytes = BlockBytes(static_cast<HGLOBAL>(lparam));
      if (bytes.size() < 8) return static_cast<LRESULT>(E_FAIL);
      client->OnPosRectChange(GetRect(records::ConstBytes(bytes), 0));
      return S_OK;
    }
    case kSiteUIDeactivate:
      client->OnUIDeactivate();
      return S_OK;
    case kSiteInPlaceDeactivate:
      client->OnInPlaceDeactivate();
      return S_OK;
    case kSiteShowWindow:
      client->OnShowWindow(lparam != 0);
      return S_OK;
    default:
      return static_cast<LRESULT>(E_NOTIMPL);
  }
}

// ----------------------------------------------------------------- server side

ServedObject* g_served = nullptr;
HWND g_container = 0;
HWND g_server_window = 0;
// Owns the object; g_served points at it and is cleared first, so ServerProc stops answering
// before the object is destroyed.
std::unique_ptr<ServedObject> g_served_object;

// The container as the object's client site: each call a message to the
// container's site window, which it serves while this process waits.
class RemoteSite : public ClientSite {
 public:
  HRESULT SaveObject() override { return Send(kSiteSaveObject, 0); }
  void OnDataChange(uint32_t aspect) override { Send(kSiteDataChange, aspect); }
  void OnPosRectChange(const win16::RECT& position) override {
    uint8_t bytes[8];
    PutRect(records::Bytes(bytes), 0, position);
    HGLOBAL block = SharedBlock(bytes, sizeof bytes);
    if (block == 0) return;
    Send(kSitePosRectChange, block);
    win16::GlobalFree(block);
  }
  void OnUIDeactivate() override { Send(kSiteUIDeactivate, 0); }
  void OnInPlaceDeactivate() override { Send(kSiteInPlaceDeactivate, 0); }
  void OnShowWindow(bool shown) override { Send(kSiteShowWindow, shown ? 1 : 0); }

 private:
  static HRESULT Send(OleSiteOp op, LPARAM parameter) {
    // A container that has gone makes this fail at once rather than read the 0 of a lost message
    // as S_OK.
    if (g_container == 0 || !win16::IsWindow(g_container)) return E_FAIL;
    return static_cast<HRESULT>(win16::SendMessage(g_container, SiteMessage(), op, parameter));
  }
};
RemoteSite g_site;

LRESULT ServerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == win16::WM_TIMER) {
    // Looks once a second for the container: when its window has gone, for instance because it was
    // killed, nobody would send kCallClose, so the server ends its own loop.
    if (!win16::IsWindow(g_container)) win16::PostQuitMessage(0);
    return 0;
  }
  if (message != CallMessage() || g_served == nullptr) return win16::DefWindowProc(hwnd, message, wparam, lparam);
  switch (wparam) {
    case kCallLoad: {
      std::shared_ptr<Storage> storage;
      if (lparam != 0) {
        const std::vector<uint8_t> bytes = BlockBytes(static_cast<HGLOBAL>(lparam));
        if (HRESULT hr = StgOpenStorageOnBytes(bytes, STGM_TRANSACTED | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, storage);
            FAILED(hr)) {
          return static_cast<uint32_t>(hr);
        }
      }
      const HRESULT hr = g_served->Load(storage);
      if (SUCCEEDED(hr)) g_served->object().SetClientSite(&g_site);
      return static_cast<uint32_t>(hr);
    }
    case kCallGetExtent: {
      SIZEL size;
      if (FAILED(g_served->object().GetExtent(static_cast<uint32_t>(lparam), size))) return 0;
      int32_t pair[2] = {size.cx, size.cy};
      return SharedBlock(pair, sizeof pair);
    }
    case kCallSave: {
      std::shared_ptr<Storage> storage;
      std::vector<uint8_t> bytes;
      // The object saves into a temporary storage in memory, whose bytes are sent. If any step
      // fails the answer is 0, and the container's Save reports it.
      if (FAILED(StgCreateStorageInMemory(storage)) || FAILED(g_served->object().Save(*storage)) ||
          FAILED(storage->ToBytes(bytes))) {
        return 0;
      }
      return SharedBlock(bytes.data(), bytes.size());
    }
    case kCallPicture: {
      win16::METAFILEPICT picture = g_served->Picture();
      // Block and metafile both pass to the container, which frees them in Draw.
      return picture.hMF == 0 ? 0 : win16::MetaFilePictBlock(picture);
    }
    case kCallGetData: {
      // The rendering may be the server's own memory: the container gets a
      // shareable copy.
      uint16_t block = 0;
      if (FAILED(g_served->object().GetData(static_cast<uint16_t>(lparam), block)) || block == 0) return 0;
      std::vector<uint8_t> bytes = TakeBytes(block);
      return SharedBlock(bytes.data(), bytes.size());
    }
    case kCallDoVerb:
      return static_cast<uint32_t>(g_served->object().DoVerb(static_cast<int32_t>(lparam)));
    case kCallActivateInPlace: {
      InPlaceFrameInfo info;
      if (lparam == 0 || !SiteFromBytes(BlockBytes(static_cast<HGLOBAL>(lparam)), &info)) return 0;
      HWND window = 0;
      return SUCCEEDED(g_served->object().ActivateInPlace(info, &window)) ? window : 0;
    }
    case kCallSetObjectRects: {
      std::vector<uint8_t> bytes = lparam != 0 ? BlockBytes(static_cast<HGLOBAL>(lparam)) : std::vector<uint8_t>{};
      if (bytes.size() < 16) return static_cast<uint32_t>(E_FAIL);
      records::ConstBytes b(bytes);
      return static_cast<uint32_t>(g_served->object().SetObjectRects(GetRect(b, 0), GetRect(b, 8)));
    }
    case kCallUIDeactivate:
      return static_cast<uint32_t>(g_served->object().UIDeactivate());
    case kCallInPlaceDeactivate:
      return static_cast<uint32_t>(g_served->object().InPlaceDeactivate());
    case kCallGetInPlaceMenu: {
      std::vector<MenuEntry> menu;
      if (FAILED(g_served->object().GetInPlaceMenu(&menu))) return 0;
      std::vector<uint8_t> bytes = MenuBytes(menu);
      return SharedBlock(bytes.data(), bytes.size());
    }
    case kCallGetCommandPrompt: {
      std::string text;
      if (FAILED(g_served->object().GetCommandPrompt(static_cast<win16::UINT>(lparam), &text)) || text.empty()) return 0;
      return SharedBlock(text.data(), std::min<size_t>(text.size(), 1024));
    }
    case kCallClose:
      g_served->object().Close();
      // The quit only ends the message loop later, so the container still gets its answer to this
      // call.
      win16::PostQuitMessage(0);
      return S_OK;
    default:
      return static_cast<uint32_t>(E_NOTIMPL);
  }
}

}  // namespace

HRESULT StartLocalServer(const CLSID& clsid, std::shared_ptr<Storage> storage, bool create,
                         std::shared_ptr<OleObject>& object) {
  char program[260] = {};
  win16::LONG size = sizeof program;
  std::string key = "CLSID\\" + clsid.ToString() + "\\LocalServer";
  if (win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, key.c_str(), program, &size) != win16::ERROR_SUCCESS ||
      program[0] == '\0') {
    return REGDB_E_CLASSNOTREG;
  }
  HWND site = CreateLayerWindow("OleObjectSite", SiteProc);
  if (site == 0) return E_FAIL;
  // Must exist before the program starts, since SiteProc looks here for the ready message. The
  // reference is good until the entry is erased below.
  Waiting& wait = Waits()[site];
  // The site's number goes in decimal, as EmbeddingContainer reads it back: site 1234 gives
  // "-Embedding 1234" after the program.
  std::string command = std::string(program) + " -Embedding " + std::to_string(site);
  HWND server = 0;
  const auto started = static_cast<win16::HINSTANCE>(win16::WinExec(command.c_str(), win16::SW_HIDE));
  if (started >= 32) {
    // Wakes WaitMessage each second, so the time limit and the check on the server's module are
    // looked at even when no other message comes.
    win16::SetTimer(site, 1, 1000, nullptr);
    win16::MSG m;
    bool idle = false;
    // A server that has ended (it failed, or was killed) will not answer:
    // the wait stops at the next second's look.
    while (wait.server == 0 && wait.seconds < kStartSeconds && win16::GetModuleUsage(started) != 0) {
      if (PeekAllButInput(&m)) {
        win16::DispatchMessage(&m);
        idle = false;
        continue;
      }
      // The wait ends at once while held input is queued: a second empty
      // look in a row rests a moment instead of spinning.
      if (idle) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      win16::WaitMessage();
      idle = true;
    }
    win16::KillTimer(site, 1);
    server = wait.server;
  }
  Waits().erase(site);
  if (server == 0) {
    win16::DestroyWindow(site);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  // The remote object owns the site from here: if Load fails, its destructor closes the server and
  // destroys the window.
  auto remote = std::make_shared<RemoteObject>(clsid, site, server);
  HRESULT hr = remote->Load(create ? nullptr : storage);
  if (FAILED(hr)) return hr;
  object = remote;
  return S_OK;
}

// Makes everything that can fail first, and changes the globals only when all is there. The ready
// message goes last, because the container may send kCallLoad as soon as it has the window, and
// ServerProc needs g_served by then.
bool BeginServing(uint16_t container, const std::function<std::unique_ptr<ServedObject>()>& make) {
  std::unique_ptr<ServedObject> served = make();
  if (!served) return false;
  HWND window = CreateLayerWindow("OleServerObject", ServerProc);
  if (window == 0) return false;
  if (!win16::IsWindow(container)) {
    win16::DestroyWindow(window);
    return false;
  }
  g_served_object = std::move(served);
  g_served = g_served_object.get();
  g_container = container;
  g_server_window = window;
  win16::SetTimer(window, 1, 1000, nullptr);
  win16::SendMessage(container, ReadyMessage(), window, 0);
  return true;
}

void EndServing() {
  // The order matters: with g_served cleared, messages sent while the window is destroyed get the
  // default answer, and g_container is cleared last so the object's destructor can still reach its
  // site.
  g_served = nullptr;
  if (g_server_window != 0) win16::DestroyWindow(g_server_window);
  g_server_window = 0;
  g_served_object.reset();
  g_container = 0;
}

// 1 when serving could not begin, 0 after the loop ends, which kCallClose or the timer's look for
// the container brings about.
int ServeEmbedding(uint16_t container, const std::function<std::unique_ptr<ServedObject>()>& make) {
  if (!BeginServing(container, make)) return 1;
  win16::MSG m;
  while (win16::GetMessage(&m, 0, 0, 0)) {
    win16::TranslateMessage(&m);
    win16::DispatchMessage(&m);
  }
  EndServing();
  return 0;
}

uint16_t EmbeddingContainer(int argc, char** argv) {
  // Stops one word short, since the switch needs a number after it. "/embedding 1234" gives 1234;
  // a following word that is no number gives 0, the same as no switch.
  for (int i = 1; i + 1 < argc; ++i) {
    const char* word = argv[i];
    if ((word[0] == '-' || word[0] == '/') && strcasecmp(word + 1, "Embedding") == 0) {
      return static_cast<uint16_t>(std::strtoul(argv[i + 1], nullptr, 10));
    }
  }
  return 0;
}

namespace {

void SetRegistryValue(const std::string& key, const std::string& value) {
  win16::RegSetValue(win16::HKEY_CLASSES_ROOT, key.c_str(), win16::REG_SZ, value.c_str(),
                     static_cast<win16::DWORD>(value.size()));
}

}  // namespace

// Adds the verbs 0 and 1 and the Insertable marks, but not the LocalServer key that
// StartLocalServer looks up: RegisterLocalServer writes that one.
void RegisterInPlaceServer(const CLSID& clsid, const char* prog_id) {
  const std::string id = clsid.ToString();
  SetRegistryValue("CLSID\\" + id + "\\Insertable", "");
  SetRegistryValue(std::string(prog_id) + "\\Insertable", "");
  SetRegistryValue("CLSID\\" + id + "\\Verb\\0", "&Edit,0,2");
  SetRegistryValue("CLSID\\" + id + "\\Verb\\1", "&Open,0,2");
}

// Class id and prog id point at each other, through ProgID and CLSID, so either leads to the
// other. The program value is the command StartLocalServer runs, with its own arguments appended.
void RegisterLocalServer(const CLSID& clsid, const char* program, const char* prog_id, const char* type_name) {
  auto set = SetRegistryValue;
  const std::string id = clsid.ToString();
  set("CLSID\\" + id, type_name);
  set("CLSID\\" + id + "\\LocalServer", program);
  set("CLSID\\" + id + "\\ProgID", prog_id);
  set(prog_id, type_name);
  set(std::string(prog_id) + "\\CLSID", id);
  // Offered by Insert Object.
  set(std::string(prog_id) + "\\Insertable", "");
  set("CLSID\\" + id + "\\Insertable", "");
}

}  // namespace ole
