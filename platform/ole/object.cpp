#include "platform/ole/object.h"

#include "platform/ole/data_transfer.h"

namespace ole {
namespace {

ObjectFactory& Factory() {
  static ObjectFactory factory;
  return factory;
}

}  // namespace

void SetObjectFactory(ObjectFactory factory) { Factory() = std::move(factory); }

HRESULT OleCreate(const CLSID& clsid, std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object) {
  if (!Factory()) return REGDB_E_CLASSNOTREG;
  HRESULT hr = Factory()(clsid, storage, true, object);
  if (SUCCEEDED(hr)) storage->SetClass(clsid);
  return hr;
}

HRESULT OleLoad(std::shared_ptr<Storage> storage, std::shared_ptr<OleObject>& object) {
  // Pictures and links are the layer's own objects, whatever their class.
  if (HRESULT hr = LoadStaticOrLink(storage, object); hr != S_FALSE) return hr;
  STATSTG stat;
  storage->Stat(stat);
  if (!Factory()) return REGDB_E_CLASSNOTREG;
  return Factory()(stat.clsid, storage, false, object);
}

}  // namespace ole
