// The resource and command numbers the two object servers' scripts and
// code share.
#pragma once

// Resource scripts name these resources by their numbers.
// Menus: 2 the program alone, 4 while an object is active in place, 5 while
// it is open in the server's own window; 2 is also the document template's
// string and the frames' resources.
#define IDR_SERVER_MAIN 2
#define IDR_SERVER_INPLACE 4
#define IDR_SERVER_EMBEDDED 5
// The form view's dialog and its controls.
#define IDD_SERVER_FORM 102
#define IDC_NOTE_TEXT 1000
#define IDC_FIELD_LIST 1003

// Strings.
#define IDS_OLE_INIT_FAILED 100
#define IDS_CONTAINER_ONLY 101
#define IDS_APP_TITLE 57344

// Commands.
#define IDM_FILE_UPDATE 57609
#define IDM_APP_ABOUT 57664
#define IDM_APP_EXIT 57665
#define IDM_EDIT_UNDO 57643
#define IDM_EDIT_CUT 57635
#define IDM_EDIT_COPY 57634
#define IDM_EDIT_PASTE 57637
#define IDM_NOTE_FONT 32771
