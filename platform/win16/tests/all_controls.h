// A dialog with every standard control kind in each of its states, painted
// and composed: the null display's picture that tests check pixel by pixel
// and compare with the X display's. Coordinates are the dialog's client
// area's (dialog units are two pixels).
#pragma once

#include <string>

#include "platform/win16/controls.h"
#include "platform/win16/ctl3d.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/display.h"
#include "platform/win16/gdi.h"
#include "platform/win16/look.h"

namespace all_controls {

using namespace win16;

constexpr HINSTANCE kApp = 0x0500;

enum : WORD {
  kPush = 201, kDefault, kPressed, kDisabledPush, kCheckOff, kCheckOn, kThreeState, kRadioOff,
  kRadioOn, kGroup, kOwnerDrawn, kEdit, kMultiEdit, kLabel, kFrame, kIcon, kList, kSimple,
  kDropDown, kDropList, kVertical, kHorizontal, kFocusCheck
};

inline const DialogItem kItems[] = {
    {"button", "Push", kPush, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 4, 4, 40, 12},
    {"button", "Default", kDefault, BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 48, 4, 40, 12},
    {"button", "Down", kPressed, BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 92, 4, 40, 12},
    {"button", "Off", kDisabledPush, BS_PUSHBUTTON | WS_VISIBLE | WS_DISABLED, 136, 4, 40, 12},
    {"button", "One", kCheckOff, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 4, 20, 40, 10},
    {"button", "Two", kCheckOn, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 48, 20, 40, 10},
    {"button", "Half", kThreeState, BS_AUTO3STATE | WS_VISIBLE | WS_TABSTOP, 92, 20, 40, 10},
    {"button", "Fine", kRadioOff, BS_AUTORADIOBUTTON | WS_VISIBLE | WS_TABSTOP | WS_GROUP, 4, 34, 40, 10},
    {"button", "Std", kRadioOn, BS_AUTORADIOBUTTON | WS_VISIBLE, 48, 34, 40, 10},
    {"button", "Group", kGroup, BS_GROUPBOX | WS_VISIBLE, 136, 18, 44, 30},
    {"button", "", kOwnerDrawn, BS_OWNERDRAW | WS_VISIBLE, 92, 34, 20, 10},
    {"edit", "Fax to Reykjavik", kEdit, WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 4, 50, 80, 12},
    {"edit", "First line\r\nSecond line", kMultiEdit, WS_VISIBLE | WS_BORDER | ES_MULTILINE, 88, 50, 80, 20},
    {"static", "Label", kLabel, SS_LEFT | WS_VISIBLE, 4, 66, 40, 8},
    {"static", "", kFrame, SS_BLACKFRAME | WS_VISIBLE, 48, 66, 20, 10},
    {"static", "#32515", kIcon, SS_ICON | WS_VISIBLE, 172, 50, 16, 16},
    {"listbox", "", kList, LBS_NOTIFY | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 4, 80, 70, 40},
    {"combobox", "", kSimple, CBS_SIMPLE | WS_VISIBLE, 80, 80, 50, 40},
    {"combobox", "", kDropDown, CBS_DROPDOWN | WS_VISIBLE, 136, 80, 50, 40},
    {"combobox", "", kDropList, CBS_DROPDOWNLIST | WS_VISIBLE | WS_TABSTOP, 136, 100, 50, 40},
    {"scrollbar", "", kVertical, SBS_VERT | WS_VISIBLE, 192, 4, 9, 60},
    {"scrollbar", "", kHorizontal, SBS_HORZ | WS_VISIBLE, 4, 124, 100, 9},
    {"button", "Focus", kFocusCheck, BS_AUTOCHECKBOX | WS_VISIBLE | WS_TABSTOP, 110, 124, 40, 10},
};

inline const DialogTemplate kTemplate = {WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 20, 20, 206, 140,
                                         "Every control", kItems, sizeof kItems / sizeof kItems[0]};

// The owner-drawn button is drawn red, with the state it was given kept.
inline UINT g_owner_state = 0xFFFF;

inline BOOL Proc(HWND, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_DRAWITEM) {
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    g_owner_state = d->itemState;
    FillColour(d->hDC, d->rcItem, VgaColour(9));
    return 1;
  }
  return 0;
}

inline HWND Item(HWND dialog, WORD id) { return GetDlgItem(dialog, static_cast<int16_t>(id)); }

// Makes the dialog, puts every control in its state and paints it all.
inline HWND Make(bool three_d) {
  const HWND dialog = CreateDialogIndirectParam(kApp, &kTemplate, 0, Proc, 0);
  if (dialog == 0) return 0;
  if (three_d) Ctl3dSubclassDlg(dialog, CTL3D_ALL);
  SendMessage(Item(dialog, kCheckOn), BM_SETCHECK, 1, 0);
  SendMessage(Item(dialog, kThreeState), BM_SETCHECK, 2, 0);
  SendMessage(Item(dialog, kRadioOn), BM_SETCHECK, 1, 0);
  SendMessage(Item(dialog, kPressed), BM_SETSTATE, 1, 0);
  SendMessage(Item(dialog, kEdit), EM_SETSEL, 0, MAKELPARAM(4, 6));
  for (const char* text : {"Alda", "Bragi", "Dagur", "Edda", "Gunnar", "Helga", "Ingi", "Jon"})
    SendMessage(Item(dialog, kList), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  SendMessage(Item(dialog, kList), LB_SETCURSEL, 1, 0);
  for (WORD combo : {kSimple, kDropDown, kDropList}) {
    for (const char* text : {"Fine", "Standard"})
      SendMessage(Item(dialog, combo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessage(Item(dialog, combo), CB_SETCURSEL, 0, 0);
  }
  SetScrollRange(Item(dialog, kVertical), SB_CTL, 0, 100, 0);
  SetScrollPos(Item(dialog, kVertical), SB_CTL, 50, 1);
  SetScrollRange(Item(dialog, kHorizontal), SB_CTL, 0, 10, 0);
  SetScrollPos(Item(dialog, kHorizontal), SB_CTL, 10, 1);
  SetFocus(Item(dialog, kFocusCheck));
  ShowWindow(dialog, SW_SHOW);
  SetActiveWindow(dialog);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  return dialog;
}

inline DisplayFrame Composed(HWND dialog) {
  DisplayFrame f;
  ComposeWindow(dialog, &f);
  return f;
}

}  // namespace all_controls
