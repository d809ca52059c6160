// The three-dimensional controls' calls: a program registers with them,
// asks for its dialogs to be subclassed automatically (or subclasses a
// dialog or control itself) and unregisters when it ends. Their look (grey
// faces, sunken edits) is the controls' painting; it asks Ctl3dLook whether
// a window is to have it.
#pragma once

#include "platform/win16/user.h"

namespace win16 {

BOOL Ctl3dRegister(HINSTANCE instance);
// While a registered program subclasses automatically, every dialog of the
// process has the look (message boxes and common dialogs too).
BOOL Ctl3dAutoSubclass(HINSTANCE instance);
// The look for one dialog (and its controls) or one control.
constexpr WORD CTL3D_ALL = 0xFFFF;
BOOL Ctl3dSubclassDlg(HWND dialog, WORD controls);
BOOL Ctl3dSubclassCtl(HWND control);
// Ends the registration (and the automatic subclassing) of the instance;
// FALSE when it was not registered.
BOOL Ctl3dUnregister(HINSTANCE instance);
BOOL Ctl3dEnabled();
BOOL Ctl3dColorChange();
WORD Ctl3dGetVer();  // 2.20: major version in the high byte

// Whether the window has the look: a control or dialog subclassed itself, a
// control of such a dialog, or a dialog (class "#32770") or its control
// while a program of this process is registered with automatic subclassing.
bool Ctl3dLook(HWND hwnd);

}  // namespace win16
