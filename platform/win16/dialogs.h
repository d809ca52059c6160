// Dialogs: windows made from a template (the dialog and its controls), the
// modal loop of DialogBox, EndDialog, and the dialog keys of IsDialogMessage
// (Tab and Shift+Tab between tab stops, Enter for IDOK, Escape for IDCANCEL).
//
// A template is a module's RT_DIALOG resource whose bytes are a
// DialogTemplate, or one given directly (the Indirect calls). Coordinates
// are dialog units of the null display's 8 x 16 system font: x units of a
// quarter character width (2 pixels), y units of an eighth of its height
// (2 pixels).
#pragma once

#include <cstddef>

#include "platform/win16/user.h"

namespace win16 {

using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

struct DialogItem {
  const char* class_name;  // "button", "edit", "static", "listbox" or any registered class
  const char* text;
  WORD id;
  LONG style;  // WS_CHILD is always added
  int16_t x, y, cx, cy;
};

struct DialogTemplate {
  LONG style;
  int16_t x, y, cx, cy;
  const char* caption;
  const DialogItem* items;
  size_t count;
};

constexpr int16_t IDOK = 1, IDCANCEL = 2;
constexpr LONG DS_MODALFRAME = 0x80;

HWND CreateDialogIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent,
                               DLGPROC proc, LPARAM init);
HWND CreateDialog(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc);
// Runs the dialog modally (its parent disabled meanwhile) until EndDialog;
// returns EndDialog's result, or -1 when the dialog cannot be made.
int16_t DialogBoxIndirectParam(HINSTANCE instance, const DialogTemplate* tmpl, HWND parent,
                               DLGPROC proc, LPARAM init);
int16_t DialogBox(HINSTANCE instance, const char* name, HWND parent, DLGPROC proc);
BOOL EndDialog(HWND dialog, int16_t result);
// Handles the dialog keys of a message for the dialog or its controls, and
// dispatches the other messages for them; FALSE when the message is not the
// dialog's.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace win16
