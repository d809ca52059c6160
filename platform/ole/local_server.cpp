#include "platform/ole/local_server.h"

#include "platform/ole/data_transfer.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <map>
#include <vector>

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

constexpr win16::HINSTANCE kOleInstance = 0x0500;
constexpr int kStartSeconds = 20;

UINT ReadyMessage() { return win16::RegisterWindowMessage("OleServerReady"); }
UINT CallMessage() { return win16::RegisterWindowMessage("OleCall"); }

std::vector<uint8_t> TakeBytes(HGLOBAL block) {
  std::vector<uint8_t> bytes = BlockBytes(block);
  if (block != 0) win16::GlobalFree(block);
  return bytes;
}

bool RegisterOnce(const char* name, win16::WNDPROC proc) {
  win16::WNDCLASS wc;
  if (win16::GetClassInfo(kOleInstance, name, &wc)) return true;
  wc = win16::WNDCLASS{};
  wc.lpfnWndProc = proc;
  wc.hInstance = kOleInstance;
  wc.lpszClassName = name;
  return win16::RegisterClass(&wc) != 0;
}

// ----------------------------------------------------------------- container side

struct Waiting {
  HWND server = 0;
  int seconds = 0;
};
std::map<HWND, Waiting>& Waits() {
  static std::map<HWND, Waiting> waits;
  return waits;
}

LRESULT SiteProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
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

class RemoteObject : public OleObject {
 public:
  RemoteObject(const CLSID& clsid, HWND site, HWND server) : clsid_(clsid), site_(site), server_(server) {}
  ~RemoteObject() override {
    Close();
    win16::DestroyWindow(site_);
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
    if (bytes.empty()) return E_FAIL;
    std::shared_ptr<Storage> saved;
    HRESULT hr = StgOpenStorageOnBytes(bytes, STGM_READ | STGM_SHARE_EXCLUSIVE, saved);
    return FAILED(hr) ? hr : saved->CopyTo(storage);
  }
  HRESULT Draw(win16::HDC dc, const win16::RECT& bounds, uint32_t) override {
    HGLOBAL block = Call(kCallPicture, 0);
    win16::METAFILEPICT picture;
    bool ok = block != 0 && win16::ReadMetaFilePict(block, &picture) && picture.hMF != 0;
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
  HRESULT DoVerb(int32_t verb) override {
    return server_ != 0 ? static_cast<HRESULT>(Call(kCallDoVerb, static_cast<LPARAM>(verb))) : E_FAIL;
  }
  void Close() override {
    if (server_ != 0 && win16::IsWindow(server_)) win16::SendMessage(server_, CallMessage(), kCallClose, 0);
    server_ = 0;
  }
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
  HGLOBAL Call(OleCallOp op, LPARAM parameter) {
    if (server_ == 0) return 0;
    return static_cast<HGLOBAL>(win16::SendMessage(server_, CallMessage(), op, parameter));
  }

  CLSID clsid_;
  HWND site_;
  HWND server_;
};

// ----------------------------------------------------------------- server side

ServedObject* g_served = nullptr;
HWND g_container = 0;

LRESULT ServerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == win16::WM_TIMER) {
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
      return static_cast<uint32_t>(g_served->Load(storage));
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
      if (FAILED(StgCreateStorageInMemory(storage)) || FAILED(g_served->object().Save(*storage)) ||
          FAILED(storage->ToBytes(bytes))) {
        return 0;
      }
      return SharedBlock(bytes.data(), bytes.size());
    }
    case kCallPicture: {
      win16::METAFILEPICT picture = g_served->Picture();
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
    case kCallClose:
      g_served->object().Close();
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
  if (!RegisterOnce("OleObjectSite", SiteProc)) return E_FAIL;
  HWND site = win16::CreateWindow("OleObjectSite", "", 0, 0, 0, 1, 1, 0, 0, kOleInstance, nullptr);
  if (site == 0) return E_FAIL;
  Waiting& wait = Waits()[site];
  std::string command = std::string(program) + " -Embedding " + std::to_string(site);
  HWND server = 0;
  if (win16::WinExec(command.c_str(), win16::SW_HIDE) >= 32) {
    win16::SetTimer(site, 1, 1000, nullptr);
    win16::MSG m;
    while (wait.server == 0 && wait.seconds < kStartSeconds && win16::GetMessage(&m, 0, 0, 0)) {
      win16::TranslateMessage(&m);
      win16::DispatchMessage(&m);
    }
    win16::KillTimer(site, 1);
    server = wait.server;
  }
  Waits().erase(site);
  if (server == 0) {
    win16::DestroyWindow(site);
    return CO_E_SERVER_EXEC_FAILURE;
  }
  auto remote = std::make_shared<RemoteObject>(clsid, site, server);
  HRESULT hr = remote->Load(create ? nullptr : storage);
  if (FAILED(hr)) return hr;
  object = remote;
  return S_OK;
}

int ServeEmbedding(uint16_t container, const std::function<std::unique_ptr<ServedObject>()>& make) {
  std::unique_ptr<ServedObject> served = make();
  if (!served || !RegisterOnce("OleServerObject", ServerProc)) return 1;
  HWND window = win16::CreateWindow("OleServerObject", "", 0, 0, 0, 1, 1, 0, 0, kOleInstance, nullptr);
  if (window == 0 || !win16::IsWindow(container)) return 1;
  g_served = served.get();
  g_container = container;
  win16::SetTimer(window, 1, 1000, nullptr);
  win16::SendMessage(container, ReadyMessage(), window, 0);
  win16::MSG m;
  while (win16::GetMessage(&m, 0, 0, 0)) {
    win16::TranslateMessage(&m);
    win16::DispatchMessage(&m);
  }
  g_served = nullptr;
  win16::DestroyWindow(window);
  return 0;
}

uint16_t EmbeddingContainer(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const char* word = argv[i];
    if ((word[0] == '-' || word[0] == '/') && strcasecmp(word + 1, "Embedding") == 0) {
      return static_cast<uint16_t>(std::strtoul(argv[i + 1], nullptr, 10));
    }
  }
  return 0;
}

void RegisterLocalServer(const CLSID& clsid, const char* program, const char* prog_id, const char* type_name) {
  auto set = [](const std::string& key, const std::string& value) {
    win16::RegSetValue(win16::HKEY_CLASSES_ROOT, key.c_str(), win16::REG_SZ, value.c_str(),
                       static_cast<win16::DWORD>(value.size()));
  };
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
