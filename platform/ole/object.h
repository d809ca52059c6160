// An embedded object as its container sees it.
//
// The container (a client item) holds the object through this interface;
// the object model behind it (a server process reached over the call
// channel, or an object held in the container's own process) is the
// implementer's. Aspects: 1 content, 4 icon.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ole/ole_types.h"
#include "platform/ole/storage.h"
#include "platform/win16/gdi.h"
#include "platform/win16/menus.h"
#include "platform/win16/resources.h"
#include "platform/win16/user.h"

namespace ole {

constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
constexpr int32_t OLEIVERB_PRIMARY = 0;
constexpr int32_t OLEIVERB_SHOW = -1;
constexpr int32_t OLEIVERB_OPEN = -2;
constexpr int32_t OLEIVERB_HIDE = -3;
constexpr int32_t OLEIVERB_UIACTIVATE = -4;
constexpr int32_t OLEIVERB_INPLACEACTIVATE = -5;

constexpr uint32_t DVASPECT_CONTENT = 1;
constexpr uint32_t DVASPECT_THUMBNAIL = 2;
constexpr uint32_t DVASPECT_ICON = 4;

struct SIZEL {
  int32_t cx = 0;
  int32_t cy = 0;
  bool operator==(const SIZEL&) const = default;
};

// What the container tells an object it activates in place. The object's
// window is a top-level window of its own kept over `position`, showing
// only what lies inside `clip` (the container's view); both are in screen
// coordinates.
struct InPlaceFrameInfo {
  win16::HWND view = 0;   // the container's window the object lies in
  win16::HWND frame = 0;  // the container's top-level frame: merged menus, commands
  win16::RECT position;
  win16::RECT clip;
  // The container's accelerators while the object is active in place: a
  // key the object's window gets that one of these names goes to `frame`
  // as its command.
  std::vector<win16::AccelEntry> accelerators;
};

// One item of a menu as it crosses between processes: a command, a
// separator (MF_SEPARATOR) or a pop-up (MF_POPUP) with its items.
struct MenuEntry {
  win16::UINT flags = 0;
  win16::UINT id = 0;
  std::string text;
  std::vector<MenuEntry> items;
};

// Reads a menu bar or pop-up into entries, and makes a menu of this
// process from them (0 when it cannot be made).
std::vector<MenuEntry> DescribeMenu(win16::HMENU menu);
win16::HMENU BuildMenu(const std::vector<MenuEntry>& entries, bool popup);
// The entries as bytes and back; a short or garbled block gives false.
std::vector<uint8_t> MenuBytes(const std::vector<MenuEntry>& entries);
bool MenuFromBytes(const uint8_t* bytes, size_t size, std::vector<MenuEntry>* entries);

// The container's side of an object, which the object calls back: to be
// saved into its storage, to say its data or its place changed, and that
// its in-place activation or its own window ended.
class ClientSite {
 public:
  virtual ~ClientSite() = default;
  // The container saves the object into the object's storage now.
  virtual HRESULT SaveObject() = 0;
  virtual void OnDataChange(uint32_t aspect) = 0;
  // The object asks for a new place (screen coordinates).
  virtual void OnPosRectChange(const win16::RECT& position) = 0;
  virtual void OnUIDeactivate() = 0;
  virtual void OnInPlaceDeactivate() = 0;
  // The object's own window (the open verb) was shown or closed.
  virtual void OnShowWindow(bool shown) = 0;
};

class OleObject {
 public:
  virtual ~OleObject() = default;
  virtual CLSID GetClassId() const = 0;
  // The object's size in HIMETRIC for the aspect; a failure when it cannot tell.
  virtual HRESULT GetExtent(uint32_t aspect, SIZEL& size) = 0;
  // Writes the object's own data into its storage (native data, presentation).
  virtual HRESULT Save(Storage& storage) = 0;
  // Draws the object's presentation into the rectangle (logical units of dc).
  virtual HRESULT Draw(win16::HDC dc, const win16::RECT& bounds, uint32_t aspect) = 0;
  // Ends the object's running state (saving it if it changed).
  virtual void Close() {}
  // Runs a verb (OLEIVERB_HIDE -3 runs it without showing it).
  virtual HRESULT DoVerb(int32_t verb) { (void)verb; return S_OK; }
  // Keeps the object running (lock) until unlocked; with
  // last_unlock_closes the last unlock closes it.
  virtual HRESULT LockRunning(bool lock, bool last_unlock_closes) {
    (void)lock, (void)last_unlock_closes;
    return S_OK;
  }
  // The data object's rendering of a registered format as global memory:
  // S_OK with a block the caller frees, or a failure when the object does
  // not offer the format.
  virtual HRESULT GetData(uint16_t format, uint16_t& global) {
    (void)format;
    global = 0;
    return DV_E_FORMATETC;
  }

  // The container the object calls back (null: none).
  virtual void SetClientSite(ClientSite* site) { (void)site; }
  // In-place activation: the object makes its window over the container's
  // and takes the keyboard; *window is that window. E_NOTIMPL for an object
  // that is not activated in place.
  virtual HRESULT ActivateInPlace(const InPlaceFrameInfo& info, win16::HWND* window) {
    (void)info, (void)window;
    return E_NOTIMPL;
  }
  // The object's new place and the visible part of the container (screen).
  virtual HRESULT SetObjectRects(const win16::RECT& position, const win16::RECT& clip) {
    (void)position, (void)clip;
    return E_NOTIMPL;
  }
  // Ends the object's menus and keyboard (its window stays).
  virtual HRESULT UIDeactivate() { return E_NOTIMPL; }
  // Ends the activation: the object's window goes.
  virtual HRESULT InPlaceDeactivate() { return E_NOTIMPL; }
  // The object's menu while it is active in place, with its current item
  // states: its groups parted by separators at the top level (edit, object,
  // help), as the container merges them with its own.
  virtual HRESULT GetInPlaceMenu(std::vector<MenuEntry>* menu) {
    (void)menu;
    return E_NOTIMPL;
  }
  // The prompt of a command of that menu, for the container's status bar.
  virtual HRESULT GetCommandPrompt(win16::UINT id, std::string* text) {
    (void)id, (void)text;
    return E_NOTIMPL;
  }
};

}  // namespace ole

namespace ole {

constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154);

// Makes objects for containers: a new object of the class kept in storage,
// or (create false) the object whose data the storage already holds. The
// object model installs the one factory of the process; without one, every
// class answers REGDB_E_CLASSNOTREG.
using ObjectFactory = std::function<HRESULT(const CLSID& clsid, std::shared_ptr<Storage> storage,
                                            bool create, std::shared_ptr<OleObject>& object)>;
void SetObjectFactory(ObjectFactory factory);

// A new object of the class, its data to be kept in storage.
HRESULT OleCreate(const CLSID& clsid, std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object);
// The object whose data storage holds (its class id says which class).
HRESULT OleLoad(std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object);

}  // namespace ole
