// The three-dimensional controls' registrations: which instances are
// registered and subclass automatically, and which windows were subclassed
// by hand. Windows that are gone drop out of the set when asked about.
#include "platform/win16/ctl3d.h"

#include <strings.h>

#include <map>
#include <set>

namespace win16 {

namespace {

struct Registration {
  bool automatic = false;
};

std::map<HINSTANCE, Registration>& Registered() {
  static auto* registered = new std::map<HINSTANCE, Registration>;
  return *registered;
}

std::set<HWND>& Subclassed() {
  static auto* subclassed = new std::set<HWND>;
  return *subclassed;
}

bool IsDialog(HWND hwnd) {
  char name[16] = "";
  return GetClassName(hwnd, name, sizeof name) > 0 && strcasecmp(name, "#32770") == 0;
}

bool Automatic() {
  for (const auto& [instance, r] : Registered())
    if (r.automatic) return true;
  return false;
}

}  // namespace

BOOL Ctl3dRegister(HINSTANCE instance) {
  Registered()[instance];
  return 1;
}

BOOL Ctl3dAutoSubclass(HINSTANCE instance) {
  auto it = Registered().find(instance);
  if (it == Registered().end()) return 0;
  it->second.automatic = true;
  return 1;
}

BOOL Ctl3dSubclassDlg(HWND dialog, WORD) {
  if (!IsWindow(dialog)) return 0;
  Subclassed().insert(dialog);
  return 1;
}

BOOL Ctl3dSubclassCtl(HWND control) {
  if (!IsWindow(control)) return 0;
  Subclassed().insert(control);
  return 1;
}

BOOL Ctl3dUnregister(HINSTANCE instance) { return Registered().erase(instance) > 0 ? 1 : 0; }

BOOL Ctl3dEnabled() { return 1; }
BOOL Ctl3dColorChange() { return 1; }
WORD Ctl3dGetVer() { return 0x0220; }

bool Ctl3dLook(HWND hwnd) {
  auto& subclassed = Subclassed();
  for (auto it = subclassed.begin(); it != subclassed.end();) it = IsWindow(*it) ? std::next(it) : subclassed.erase(it);
  if (!IsWindow(hwnd)) return false;
  const HWND parent = (GetWindowLong(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : 0;
  if (subclassed.count(hwnd) || (parent != 0 && subclassed.count(parent))) return true;
  return Automatic() && (IsDialog(hwnd) || (parent != 0 && IsDialog(parent)));
}

}  // namespace win16
