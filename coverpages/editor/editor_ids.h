// The editor's resource and command ids: the class library's standard
// commands it puts on its menus, tool bar and accelerators, and its own.
// The resource script includes this header, so the ids are one list.
#pragma once

#include <cstdint>

namespace cover::ids {

// Resources.
constexpr uint16_t IDR_MAINFRAME = 2;     // main frame menu, accelerators, tool bar bitmap, icon, title
constexpr uint16_t IDR_COVERTYPE = 3;     // the document template: its menu and string
constexpr uint16_t IDR_VIEW_POPUP = 102;  // the view's pop-up menu
constexpr uint16_t IDR_INPLACE = 104;     // menu and accelerators while an object is active in place
constexpr uint16_t IDD_ABOUTBOX = 100;
constexpr uint16_t IDD_SPLASH = 105;
constexpr uint16_t IDD_OPEN_PREVIEW = 1536;

// Controls.
constexpr uint16_t IDC_ICON_BUTTON = 1008;
constexpr uint16_t IDC_FREE_MEMORY = 101;
constexpr uint16_t IDC_COPROCESSOR = 106;
constexpr uint16_t IDC_DISK_SPACE = 107;
constexpr uint16_t IDC_PREVIEW_AREA = 1001;
constexpr uint16_t IDC_PREVIEW = 1002;

// Strings.
constexpr uint16_t IDS_SERVER_BUSY = 101;
constexpr uint16_t IDS_VELMIRA_FORMAT = 102;
constexpr uint16_t IDS_CUT_FAILED = 513, IDS_COPY_FAILED = 514, IDS_PASTE_FAILED = 515,
                   IDS_CREATE_FAILED = 516, IDS_SAVE_INCOMPLETE = 517, IDS_ZERO_SIZE = 518,
                   IDS_OLE_INIT_FAILED = 519;
constexpr uint16_t IDS_UNAVAILABLE = 1008, IDS_MEMORY_FREE = 1009, IDS_NOT_PRESENT = 1010,
                   IDS_PRESENT = 1011, IDS_DISK_FREE = 1012;
constexpr uint16_t AFX_IDS_APP_TITLE = 57344, AFX_IDS_IDLEMESSAGE = 57345;

// The class library's commands.
constexpr uint16_t ID_FILE_NEW = 57600, ID_FILE_OPEN = 57601, ID_FILE_CLOSE = 57602,
                   ID_FILE_SAVE = 57603, ID_FILE_SAVE_AS = 57604, ID_FILE_PRINT_SETUP = 57606,
                   ID_FILE_PRINT = 57607, ID_FILE_PRINT_PREVIEW = 57608, ID_FILE_MRU_FILE1 = 57616,
                   ID_EDIT_CLEAR = 57632, ID_EDIT_CLEAR_ALL = 57633, ID_EDIT_COPY = 57634,
                   ID_EDIT_CUT = 57635, ID_EDIT_PASTE = 57637, ID_EDIT_PASTE_LINK = 57638,
                   ID_EDIT_PASTE_SPECIAL = 57639, ID_WINDOW_NEW = 57648, ID_WINDOW_ARRANGE = 57649,
                   ID_WINDOW_CASCADE = 57650, ID_WINDOW_TILE_HORZ = 57651, ID_WINDOW_TILE_VERT = 57652,
                   ID_APP_ABOUT = 57664, ID_APP_EXIT = 57665, ID_HELP_INDEX = 57666,
                   ID_HELP_USING = 57667, ID_CONTEXT_HELP = 57668, ID_HELP = 57669,
                   ID_DEFAULT_HELP = 57670, ID_OLE_INSERT_NEW = 57856, ID_OLE_EDIT_LINKS = 57857,
                   ID_OLE_EDIT_CHANGE_ICON = 57859, ID_OLE_VERB_FIRST = 57872,
                   ID_VIEW_TOOLBAR = 59392, ID_VIEW_STATUS_BAR = 59393, ID_INDICATOR_CAPS = 59137,
                   ID_INDICATOR_NUM = 59138, ID_INDICATOR_SCRL = 59139, AFX_IDW_PANE_FIRST = 59648;

// The editor's commands.
constexpr uint16_t ID_CANCEL_EDIT = 2002, ID_OBJECT_DISPLAY_CONTENT = 2003,
                   ID_OBJECT_DISPLAY_AS_ICON = 2004, ID_EDIT_CLONE = 2006, ID_OBJECT_RESET_SIZE = 2009,
                   ID_VIEW_GRID = 2012, ID_VIEW_CAS = 2013, ID_INSERT_ADDRESS_FIELD = 2018, ID_VIEW_ZOOM_OUT = 2020,
                   ID_VIEW_ZOOM_IN = 2021, ID_VIEW_ZOOM_NORMAL = 2022, ID_VIEW_SNAP_TO_GRID = 2023,
                   ID_INSERT_STATIC_TEXT = 2024, ID_OBJECT_SEND_TO_BACK = 2025;

}  // namespace cover::ids
