#include "platform/ole/object.h"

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
  STATSTG stat;
  storage->Stat(stat);
  if (!Factory()) return REGDB_E_CLASSNOTREG;
  return Factory()(stat.clsid, storage, false, object);
}

}  // namespace ole
