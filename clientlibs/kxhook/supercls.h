// The superclass module's functions, as the library's exports call them.
#pragma once

#include "platform/win16/user.h"

namespace kxhook {

// Layers a new window class over an existing one and restyles the menu, button, static and edit
// controls that way. RegisterSuperClass sets up the class; its procedure calls SetSuperClassInfo
// on the first message it sees, and after that GetBCWndProc yields the base procedure for messages
// it passes on.
win16::HINSTANCE LibraryInstance();  // hDLL, kept by the library entry

win16::BOOL RegisterSuperClass(win16::WNDCLASS* WndClass, win16::WNDPROC lpfnSCWndProc,
                               int16_t cbClsAdditional, int16_t cbWndAdditional);
win16::LRESULT SetSuperClassInfo(win16::HWND hWnd);
win16::WNDPROC GetBCWndProc(win16::HWND hWnd);
// In this family a non-negative nIndex counts from the superclass's own bytes: 0 over a base with
// 6 class bytes is byte 6. Negative system indexes pass unchanged.
win16::WORD SetSCClassWord(win16::HWND hWnd, int16_t nIndex, win16::WORD wNewWord);
win16::WORD GetSCClassWord(win16::HWND hWnd, int16_t nIndex);
win16::LONG SetSCClassLong(win16::HWND hWnd, int16_t nIndex, win16::LONG dwNewLong);
win16::LONG GetSCClassLong(win16::HWND hWnd, int16_t nIndex);
win16::WORD SetSCWindowWord(win16::HWND hWnd, int16_t nIndex, win16::WORD wNewWord);
win16::WORD GetSCWindowWord(win16::HWND hWnd, int16_t nIndex);
win16::LONG GetSCWindowLong(win16::HWND hWnd, int16_t nIndex);
win16::LONG SetSCWindowLong(win16::HWND hWnd, int16_t nIndex, win16::LONG dwNewLong);
win16::BOOL SuperClassMyMenu(win16::HINSTANCE hInstance);
win16::BOOL SuperClassButton(win16::HINSTANCE hInstance);
win16::BOOL SuperClassStatic(win16::HINSTANCE hInstance);
win16::BOOL SuperClassEdit(win16::HINSTANCE hInstance);
win16::LRESULT SuperMenuProc(win16::HWND, win16::UINT, win16::WPARAM, win16::LPARAM);
win16::LRESULT SuperButtonProc(win16::HWND, win16::UINT, win16::WPARAM, win16::LPARAM);
win16::LRESULT SuperStaticProc(win16::HWND, win16::UINT, win16::WPARAM, win16::LPARAM);
win16::LRESULT SuperEditProc(win16::HWND, win16::UINT, win16::WPARAM, win16::LPARAM);
// Nonzero shrinks hDlg to hWndDefArea and keeps the full size as that window's text, such as
// "00400 00300"; zero restores it.
win16::LRESULT ShowArea(win16::BOOL fShowDefAreaOnly, win16::HWND hDlg, win16::HWND hWndDefArea);
win16::BOOL EnableChildrenInOptionArea(win16::HWND hWnd, win16::LPARAM lParam);

}  // namespace kxhook
