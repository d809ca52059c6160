#include "platform/ole/data_transfer.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/win16/cursor.h"
#include "platform/win16/desk.h"
#include "platform/win16/desk_client.h"
#include "platform/win16/metafile.h"

namespace ole {

using win16::HGLOBAL;
using win16::HWND;
using win16::LPARAM;
using win16::LRESULT;
using win16::UINT;
using win16::WPARAM;

namespace {

constexpr win16::HINSTANCE kOleInstance = 0x0500;
constexpr char kSiteClass[] = "OleDataSite";

enum DataCallOp : uint16_t {
  kDataFormats = 1,  // returns a block of (format 16 bits, aspect 32 bits) pairs
  kDataGet = 2,      // lParam: MAKELONG(format, aspect); returns the rendered block or 0
};

UINT DataCallMessage() { return win16::RegisterWindowMessage("OleDataCall"); }

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// ----------------------------------------------------------------- sites

std::map<HWND, std::shared_ptr<DataObject>>& Sites() {
  static auto* sites = new std::map<HWND, std::shared_ptr<DataObject>>;
  return *sites;
}

// What the clipboard's site does besides answering readers (set by the
// clipboard part below).
LRESULT ClipboardSiteMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, bool* handled);

LRESULT SiteProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  bool handled = false;
  LRESULT clip = ClipboardSiteMessage(hwnd, message, wparam, lparam, &handled);
  if (handled) return clip;
  if (message != DataCallMessage()) return win16::DefWindowProc(hwnd, message, wparam, lparam);
  auto it = Sites().find(hwnd);
  if (it == Sites().end()) return 0;
  std::shared_ptr<DataObject> object = it->second;  // held while it renders
  if (wparam == kDataFormats) {
    std::vector<uint8_t> list;
    for (const FORMATETC& f : object->Formats()) {
      list.push_back(static_cast<uint8_t>(f.cfFormat));
      list.push_back(static_cast<uint8_t>(f.cfFormat >> 8));
      Put32(list, f.dwAspect);
    }
    return list.empty() ? 0 : SharedBlock(list.data(), list.size());
  }
  if (wparam == kDataGet) {
    const FORMATETC f{win16::LOWORD(static_cast<win16::DWORD>(lparam)), win16::HIWORD(static_cast<win16::DWORD>(lparam))};
    HGLOBAL block = object->GetData(f);
    if (block == 0 || win16::IsDeskGlobal(block) || !win16::DeskOn()) return block;
    // A block of this process alone: the reader gets a shareable copy.
    HGLOBAL shared = CopyDataBlock(f.cfFormat, block);
    FreeDataBlock(f.cfFormat, block);
    return shared;
  }
  return 0;
}

// A data object of another process, read through its site.
class SiteProxy : public DataObject {
 public:
  explicit SiteProxy(HWND site) : site_(site) {}
  std::vector<FORMATETC> Formats() override {
    std::vector<FORMATETC> formats;
    if (!win16::IsWindow(site_)) return formats;
    HGLOBAL block = static_cast<HGLOBAL>(win16::SendMessage(site_, DataCallMessage(), kDataFormats, 0));
    std::vector<uint8_t> list = BlockBytes(block);
    if (block != 0) win16::GlobalFree(block);
    for (size_t at = 0; at + 6 <= list.size(); at += 6)
      formats.push_back({static_cast<uint16_t>(list[at] | list[at + 1] << 8), Get32(&list[at + 2])});
    return formats;
  }
  HGLOBAL GetData(const FORMATETC& f) override {
    if (!win16::IsWindow(site_) || f.dwAspect > 0xFFFF) return 0;
    return static_cast<HGLOBAL>(
        win16::SendMessage(site_, DataCallMessage(), kDataGet, win16::MAKELPARAM(f.cfFormat, static_cast<uint16_t>(f.dwAspect))));
  }

 private:
  HWND site_;
};

// ----------------------------------------------------------------- clipboard

struct Clip {
  HWND site = 0;                        // this process's site on the clipboard
  std::shared_ptr<DataObject> object;   // what it holds
  bool flushing = false;
};
Clip& C() {
  static auto* clip = new Clip;
  return *clip;
}

UINT SiteFormat() { return win16::RegisterClipboardFormat("OleClipboardSite"); }

void LetGo() {
  Clip& c = C();
  if (c.site != 0) UnshareDataObject(c.site);
  c.site = 0;
  c.object.reset();
}

void RenderInto(DataObject& object, const FORMATETC& f) {
  HGLOBAL block = object.GetData(f);
  if (block != 0 && win16::SetClipboardData(f.cfFormat, block) == 0) FreeDataBlock(f.cfFormat, block);
}

LRESULT ClipboardSiteMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM, bool* handled) {
  Clip& c = C();
  if (hwnd != c.site || !c.object) return 0;
  switch (message) {
    case win16::WM_RENDERFORMAT:
      *handled = true;
      RenderInto(*c.object, FORMATETC{static_cast<uint16_t>(wparam), DVASPECT_CONTENT});
      return 0;
    case win16::WM_RENDERALLFORMATS: {
      *handled = true;
      if (!win16::OpenClipboard(hwnd)) return 0;
      std::shared_ptr<DataObject> object = c.object;
      for (const FORMATETC& f : object->Formats()) {
        if (f.dwAspect != DVASPECT_CONTENT) continue;
        bool promised = win16::IsClipboardFormatAvailable(f.cfFormat);
        if (promised) RenderInto(*object, f);
      }
      win16::CloseClipboard();
      return 0;
    }
    case win16::WM_DESTROYCLIPBOARD:
      *handled = true;
      // Another owner emptied the clipboard: the object is no longer on it.
      if (!c.flushing) {
        std::shared_ptr<DataObject> keep = c.object;
        const HWND site = c.site;
        c.site = 0;
        c.object.reset();
        // The site goes once this message is done with it.
        win16::PostMessage(site, win16::WM_CLOSE, 0, 0);
        Sites().erase(site);
      }
      return 0;
    default:
      return 0;
  }
}

// What the clipboard holds when no source answers: its formats, content only.
class ClipboardData : public DataObject {
 public:
  std::vector<FORMATETC> Formats() override {
    std::vector<FORMATETC> formats;
    if (auto source = Source()) return source->Formats();
    if (!win16::OpenClipboard(0)) return formats;
    for (UINT f = win16::EnumClipboardFormats(0); f != 0; f = win16::EnumClipboardFormats(f))
      if (f != SiteFormat()) formats.push_back({static_cast<uint16_t>(f), DVASPECT_CONTENT});
    win16::CloseClipboard();
    return formats;
  }
  HGLOBAL GetData(const FORMATETC& f) override {
    if (auto source = Source()) return source->GetData(f);
    if (f.dwAspect != DVASPECT_CONTENT || f.cfFormat == SiteFormat() || !win16::OpenClipboard(0)) return 0;
    HGLOBAL held = win16::GetClipboardData(f.cfFormat);
    HGLOBAL copy = held != 0 ? CopyDataBlock(f.cfFormat, held) : 0;
    win16::CloseClipboard();
    return copy;
  }

 private:
  // The source itself while its site answers.
  std::shared_ptr<DataObject> Source() {
    if (!win16::OpenClipboard(0)) return nullptr;
    HGLOBAL named = win16::GetClipboardData(SiteFormat());
    std::vector<uint8_t> bytes = BlockBytes(named);
    win16::CloseClipboard();
    if (bytes.size() < 2) return nullptr;
    const HWND site = static_cast<HWND>(bytes[0] | bytes[1] << 8);
    return win16::IsWindow(site) ? DataObjectOfSite(site) : nullptr;
  }
};

}  // namespace

HGLOBAL SharedBlock(const void* bytes, size_t size) {
  HGLOBAL block = win16::GlobalAlloc(win16::GMEM_MOVEABLE | win16::GMEM_DDESHARE, static_cast<win16::DWORD>(size));
  if (block == 0) return 0;
  if (size > 0) std::memcpy(win16::GlobalLock(block), bytes, size);
  win16::GlobalUnlock(block);
  return block;
}

std::vector<uint8_t> BlockBytes(HGLOBAL block) {
  std::vector<uint8_t> bytes;
  if (block == 0) return bytes;
  const auto* data = static_cast<const uint8_t*>(win16::GlobalLock(block));
  if (data != nullptr) bytes.assign(data, data + win16::GlobalSize(block));
  win16::GlobalUnlock(block);
  return bytes;
}

bool DataObject::Offers(const FORMATETC& format) {
  std::vector<FORMATETC> formats = Formats();
  return std::find(formats.begin(), formats.end(), format) != formats.end();
}

HGLOBAL CopyDataBlock(uint16_t format, HGLOBAL block) {
  if (block == 0) return 0;
  if (format == win16::CF_METAFILEPICT) {
    win16::METAFILEPICT picture;
    if (!win16::ReadMetaFilePict(block, &picture)) return 0;
    if (picture.hMF != 0) {
      picture.hMF = win16::CopyMetaFile(picture.hMF, nullptr);
      if (picture.hMF == 0) return 0;
    }
    HGLOBAL copy = win16::MetaFilePictBlock(picture);
    if (copy == 0 && picture.hMF != 0) win16::DeleteMetaFile(picture.hMF);
    return copy;
  }
  std::vector<uint8_t> bytes = BlockBytes(block);
  return SharedBlock(bytes.data(), bytes.size());
}

void FreeDataBlock(uint16_t format, HGLOBAL block) {
  if (block == 0) return;
  if (format == win16::CF_METAFILEPICT) {
    win16::METAFILEPICT picture;
    if (win16::ReadMetaFilePict(block, &picture) && picture.hMF != 0) win16::DeleteMetaFile(picture.hMF);
  }
  win16::GlobalFree(block);
}

HWND CreateLayerWindow(const char* class_name, win16::WNDPROC proc) {
  win16::WNDCLASS wc;
  if (!win16::GetClassInfo(kOleInstance, class_name, &wc)) {
    wc = win16::WNDCLASS{};
    wc.lpfnWndProc = proc;
    wc.hInstance = kOleInstance;
    wc.lpszClassName = class_name;
    if (win16::RegisterClass(&wc) == 0) return 0;
  }
  return win16::CreateWindow(class_name, "", 0, 0, 0, 1, 1, 0, 0, kOleInstance, nullptr);
}

HWND ShareDataObject(std::shared_ptr<DataObject> object) {
  if (!object) return 0;
  HWND site = CreateLayerWindow(kSiteClass, SiteProc);
  if (site != 0) Sites()[site] = std::move(object);
  return site;
}

void UnshareDataObject(HWND site) {
  auto it = Sites().find(site);
  if (it == Sites().end()) return;
  std::shared_ptr<DataObject> keep = std::move(it->second);
  Sites().erase(it);
  win16::DestroyWindow(site);
}

std::shared_ptr<DataObject> DataObjectOfSite(HWND site) {
  auto it = Sites().find(site);
  if (it != Sites().end()) return it->second;
  if (site == 0 || !win16::IsWindow(site)) return nullptr;
  return std::make_shared<SiteProxy>(site);
}

uint16_t EmbedSourceFormat() { return static_cast<uint16_t>(win16::RegisterClipboardFormat("Embed Source")); }
uint16_t ObjectDescriptorFormat() { return static_cast<uint16_t>(win16::RegisterClipboardFormat("Object Descriptor")); }
uint16_t LinkSourceFormat() { return static_cast<uint16_t>(win16::RegisterClipboardFormat("Link Source")); }
uint16_t LinkSrcDescriptorFormat() {
  return static_cast<uint16_t>(win16::RegisterClipboardFormat("Link Source Descriptor"));
}

HGLOBAL MakeObjectDescriptor(const ObjectDescriptor& d) {
  std::vector<uint8_t> out;
  const uint32_t type_at = d.full_type_name.empty() ? 0 : kObjectDescriptorHead;
  const uint32_t source_at =
      d.source_of_copy.empty() ? 0 : kObjectDescriptorHead + (type_at != 0 ? d.full_type_name.size() + 1 : 0);
  const size_t total = kObjectDescriptorHead + (type_at != 0 ? d.full_type_name.size() + 1 : 0) +
                       (source_at != 0 ? d.source_of_copy.size() + 1 : 0);
  Put32(out, static_cast<uint32_t>(total));
  out.insert(out.end(), d.clsid.bytes.begin(), d.clsid.bytes.end());
  Put32(out, d.draw_aspect);
  Put32(out, static_cast<uint32_t>(d.size.cx));
  Put32(out, static_cast<uint32_t>(d.size.cy));
  Put32(out, static_cast<uint32_t>(d.offset_x));
  Put32(out, static_cast<uint32_t>(d.offset_y));
  Put32(out, d.status);
  Put32(out, type_at);
  Put32(out, source_at);
  if (type_at != 0) out.insert(out.end(), d.full_type_name.c_str(), d.full_type_name.c_str() + d.full_type_name.size() + 1);
  if (source_at != 0) out.insert(out.end(), d.source_of_copy.c_str(), d.source_of_copy.c_str() + d.source_of_copy.size() + 1);
  return SharedBlock(out.data(), out.size());
}

bool ReadObjectDescriptor(HGLOBAL block, ObjectDescriptor* d) {
  const std::vector<uint8_t> bytes = BlockBytes(block);
  if (bytes.size() < kObjectDescriptorHead) return false;
  const uint32_t size = Get32(bytes.data());
  if (size < kObjectDescriptorHead || size > bytes.size()) return false;
  // A text lies wholly inside the descriptor, its terminator included.
  auto text = [&bytes, size](uint32_t at, std::string* out) {
    out->clear();
    if (at == 0) return true;
    if (at < kObjectDescriptorHead || at >= size) return false;
    const auto* begin = bytes.data() + at;
    const auto* end = static_cast<const uint8_t*>(std::memchr(begin, 0, size - at));
    if (end == nullptr) return false;
    out->assign(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
    return true;
  };
  ObjectDescriptor read;
  std::copy(bytes.begin() + 4, bytes.begin() + 20, read.clsid.bytes.begin());
  read.draw_aspect = Get32(&bytes[20]);
  read.size = SIZEL{static_cast<int32_t>(Get32(&bytes[24])), static_cast<int32_t>(Get32(&bytes[28]))};
  read.offset_x = static_cast<int32_t>(Get32(&bytes[32]));
  read.offset_y = static_cast<int32_t>(Get32(&bytes[36]));
  read.status = Get32(&bytes[40]);
  if (!text(Get32(&bytes[44]), &read.full_type_name) || !text(Get32(&bytes[48]), &read.source_of_copy)) return false;
  *d = std::move(read);
  return true;
}

HGLOBAL MakeLinkSource(const LinkSource& link) {
  std::vector<uint8_t> out(link.clsid.bytes.begin(), link.clsid.bytes.end());
  out.insert(out.end(), link.path.c_str(), link.path.c_str() + link.path.size() + 1);
  out.insert(out.end(), link.item.c_str(), link.item.c_str() + link.item.size() + 1);
  return SharedBlock(out.data(), out.size());
}

bool ReadLinkSource(HGLOBAL block, LinkSource* link) {
  const std::vector<uint8_t> bytes = BlockBytes(block);
  if (bytes.size() < 18) return false;
  const auto* path = bytes.data() + 16;
  const auto* path_end = static_cast<const uint8_t*>(std::memchr(path, 0, bytes.size() - 16));
  if (path_end == nullptr || path_end == path) return false;
  const auto* item = path_end + 1;
  const size_t left = static_cast<size_t>(bytes.data() + bytes.size() - item);
  const auto* item_end = left == 0 ? nullptr : static_cast<const uint8_t*>(std::memchr(item, 0, left));
  if (item_end == nullptr) return false;
  std::copy(bytes.begin(), bytes.begin() + 16, link->clsid.bytes.begin());
  link->path.assign(reinterpret_cast<const char*>(path), static_cast<size_t>(path_end - path));
  link->item.assign(reinterpret_cast<const char*>(item), static_cast<size_t>(item_end - item));
  return true;
}

HRESULT OleSetClipboard(std::shared_ptr<DataObject> object) {
  Clip& c = C();
  if (!object) {
    if (c.site == 0) return S_OK;
    // The clipboard keeps what was rendered; the promises and the site go.
    c.flushing = true;
    LetGo();
    c.flushing = false;
    return S_OK;
  }
  std::vector<FORMATETC> formats = object->Formats();
  HWND site = ShareDataObject(object);
  if (site == 0) return E_OUTOFMEMORY;
  if (!win16::OpenClipboard(site)) {
    UnshareDataObject(site);
    return CLIPBRD_E_CANT_OPEN;
  }
  win16::EmptyClipboard();  // the former holder (maybe this process's own site) lets go
  if (c.site != 0 && c.site != site) LetGo();
  c.site = site;
  c.object = object;
  bool ok = true;
  for (const FORMATETC& f : formats) {
    if (f.dwAspect != DVASPECT_CONTENT) continue;
    win16::SetClipboardData(f.cfFormat, 0);
  }
  const uint8_t named[2] = {static_cast<uint8_t>(site), static_cast<uint8_t>(site >> 8)};
  HGLOBAL name_block = SharedBlock(named, sizeof named);
  if (name_block == 0 || win16::SetClipboardData(SiteFormat(), name_block) == 0) {
    if (name_block != 0) win16::GlobalFree(name_block);
    ok = false;
  }
  win16::CloseClipboard();
  return ok ? S_OK : CLIPBRD_E_CANT_SET;
}

HRESULT OleGetClipboard(std::shared_ptr<DataObject>& object) {
  object = std::make_shared<ClipboardData>();
  return S_OK;
}

HRESULT OleFlushClipboard() {
  Clip& c = C();
  if (c.site == 0 || !c.object) return S_OK;
  std::shared_ptr<DataObject> object = c.object;
  const HWND site = c.site;
  // Every content format rendered now, then the clipboard filled anew
  // without the site.
  std::vector<std::pair<uint16_t, HGLOBAL>> rendered;
  for (const FORMATETC& f : object->Formats()) {
    if (f.dwAspect != DVASPECT_CONTENT) continue;
    HGLOBAL block = object->GetData(f);
    if (block != 0) rendered.emplace_back(f.cfFormat, block);
  }
  c.flushing = true;
  const bool open = win16::OpenClipboard(site) != 0;
  if (open) {
    win16::EmptyClipboard();
    for (auto& [format, block] : rendered)
      if (win16::SetClipboardData(format, block) == 0) FreeDataBlock(format, block);
    win16::CloseClipboard();
  } else {
    for (auto& [format, block] : rendered) FreeDataBlock(format, block);
  }
  LetGo();
  c.flushing = false;
  return open ? S_OK : CLIPBRD_E_CANT_OPEN;
}

HRESULT OleIsCurrentClipboard(const DataObject* object) {
  Clip& c = C();
  return object != nullptr && c.object.get() == object && win16::GetClipboardOwner() == c.site ? S_OK : S_FALSE;
}

}  // namespace ole
