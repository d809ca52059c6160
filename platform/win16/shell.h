// Files dropped on a window (the shell's drag and drop of file names).
//
// A window that accepts files (DragAcceptFiles: WS_EX_ACCEPTFILES) gets
// WM_DROPFILES with wParam a drop handle: a shareable global block in the
// Windows 3.1 layout (offset of the names, the point, whether it lies in
// the non-client area; then the DOS names, each zero-terminated, an empty
// one last), read with DragQueryFile and DragQueryPoint and freed by
// DragFinish. A file dropped on a child that does not accept files goes to
// the nearest ancestor that does.
#pragma once

#include "platform/win16/user.h"

namespace win16 {

using HDROP = uint16_t;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;

void DragAcceptFiles(HWND hwnd, BOOL accept);
// With index 0xFFFF the number of files; otherwise copies the index-th name
// (cut to size - 1) and answers its length, or with a null buffer the
// length alone; 0 for a bad handle or index.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
// The point of the drop in the client coordinates of the window that got
// it; TRUE when it lies in the client area.
BOOL DragQueryPoint(HDROP drop, POINT* point);
void DragFinish(HDROP drop);

// Null display input: drops the files at the point (client coordinates of
// hwnd) as a person dragging them from a file manager does: posts
// WM_DROPFILES to hwnd or its nearest ancestor that accepts files. FALSE when
// none does (nothing is posted) or the list is empty.
BOOL PostDropFiles(HWND hwnd, const char* const* files, size_t count, POINT point);

}  // namespace win16
