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

#include "platform/ole/ole_types.h"
#include "platform/ole/storage.h"
#include "platform/win16/gdi.h"
#include "platform/win16/user.h"

namespace ole {

constexpr HRESULT DV_E_FORMATETC = static_cast<HRESULT>(0x80040064);
constexpr int32_t OLEIVERB_HIDE = -3;

constexpr uint32_t DVASPECT_CONTENT = 1;
constexpr uint32_t DVASPECT_THUMBNAIL = 2;
constexpr uint32_t DVASPECT_ICON = 4;

struct SIZEL {
  int32_t cx = 0;
  int32_t cy = 0;
  bool operator==(const SIZEL&) const = default;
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
