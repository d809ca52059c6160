// The file dialog. Its state (the OPENFILENAME, the directory shown, the
// pattern) lives beside the dialog window while it runs; the lists are
// filled from the DOS layer's find calls, so the names are those DOS
// programs see in the same directory.
#include "platform/win16/commdlg.h"
#include "platform/win16/commdlg_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos_file.h"
#include "platform/dos/drives.h"
#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/display.h"
#include "platform/win16/modules.h"
#include "platform/win16/resources.h"
#include "platform/win16/user_internal.h"

namespace win16 {

namespace {

// Runs the modal Open and Save As dialogs over DOS directories and writes the chosen path into the
// caller's OPENFILENAME. FileDialogBox checks the structure, picks a template and passes a
// FileDialog on its own stack to the dialog procedure through g_starting; Init then enters it in
// Open(), where later messages find it. Commands lead to Accept, which ends the dialog with a
// file, or to GoTo, which changes the directory and has Fill rebuild the lists. g_error keeps the
// reason of the last failure. A second pair of functions cancels a dialog when the display is the
// "null" one.
DWORD g_error = 0;

// One run of the dialog. It lives on the stack of FileDialogBox, and Open() holds only a pointer
// to it; ofn belongs to the caller and is written to while the dialog runs.
struct FileDialog {
  OPENFILENAME* ofn = nullptr;
  bool save = false;
  std::string directory;  // DOS path without a final "\" (unless a root): "C:\SRV\FAX"
  std::string pattern;    // "*.vcp" or "*.bmp;*.pcx"
  // For "C:\SRV\FAX" this is 3: "c:\", "srv" and "fax". Items from this index on are
  // subdirectories.
  int levels = 0;         // items of the directory list that are the path's levels
  // Where the program was before the dialog, with its drive, for going back to.
  std::string old_directory;
  // Stays 0 until Init has run, which tells FileDialogBox whether there is anything to restore.
  char old_drive = 0;
};

std::map<HWND, FileDialog*>& Open() {
  static auto* open = new std::map<HWND, FileDialog*>;
  return *open;
}
FileDialog* g_starting = nullptr;  // the state of the dialog being made

// A control that is not there is passed over, since a caller's own template may leave some out.
void SetDlgItemText(HWND dialog, int16_t id, const char* text) {
  if (HWND control = GetDlgItem(dialog, id)) SetWindowText(control, text);
}

void GetDlgItemText(HWND dialog, int16_t id, char* buffer, int size) {
  // Makes the result an empty string when the control is missing.
  buffer[0] = '\0';
  if (HWND control = GetDlgItem(dialog, id)) GetWindowText(control, buffer, size);
}

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 0x7F
  // may have.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The directory must not be empty, as back() is called on it. A root such as "C:\" already ends in
// the separator and gets no second one.
std::string Join(const std::string& directory, const std::string& name) {
  return directory.back() == '\\' ? directory + name : directory + "\\" + name;
}

bool IsDirectory(const std::string& path) {
  uint8_t attributes = 0;
  return dos::GetAttributes(path, attributes) == 0 && (attributes & 0x10) != 0;
}

// The names of a directory that match the pattern (several split by ";"):
// files, or subdirectories ("." and ".." left out).
std::vector<std::string> Names(const std::string& directory, const std::string& pattern, bool directories) {
  std::vector<std::string> out;
  size_t at = 0;
  // For "*.bmp;*.pcx" the first round takes 0 to 5 and sets at to 6; the second finds no ";",
  // takes 6 to 11 and sets at to 12, past the size of 11, which ends the loop.
  while (at <= pattern.size()) {
    const size_t end = std::min(pattern.find(';', at), pattern.size());
    std::string one = pattern.substr(at, end - at);
    // A part of blanks only becomes empty here: find_first_not_of gives npos, and erase then takes
    // everything. The part is skipped below.
    one.erase(0, one.find_first_not_of(' '));
    one.erase(one.find_last_not_of(' ') + 1);
    at = end + 1;
    if (one.empty()) continue;
    dos::FindData data;
    const uint8_t mask = directories ? 0x10 : 0x01;
    // A DOS find with the directory bit in its mask returns plain files too, so the attributes of
    // each result are checked again.
    for (uint16_t e = dos::FindFirst(Join(directory, one), mask, data); e == 0; e = dos::FindNext(data)) {
      const bool is_dir = (data.attributes & 0x10) != 0;
      if (is_dir != directories || data.name == "." || data.name == "..") continue;
      out.push_back(Lower(data.name));
    }
  }
  // Two patterns can match the same file. std::unique only drops neighbours, so the sorting has to
  // come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Rebuilds every list from d.directory and d.pattern. d.levels is set even when there is no
// directory list, and it must match the items added here, because a double click is read against
// it.
void Fill(HWND dialog, FileDialog& d) {
  const HWND files = GetDlgItem(dialog, lst1), dirs = GetDlgItem(dialog, lst2);
  if (files != 0) {
    SendMessage(files, LB_RESETCONTENT, 0, 0);
    for (const std::string& n : Names(d.directory, d.pattern, false))
      SendMessage(files, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  }
  // The path's levels from the root, then the subdirectories.
  std::vector<std::string> levels{Lower(d.directory.substr(0, 3))};
  // The first three characters are the root. For "C:\SRV\FAX" the loop then takes 3 to 6 ("srv")
  // and 7 to 10 ("fax"); a plain root has nothing left and adds no further level.
  for (size_t at = 3; at < d.directory.size();) {
    const size_t end = std::min(d.directory.find('\\', at), d.directory.size());
    levels.push_back(Lower(d.directory.substr(at, end - at)));
    at = end + 1;
  }
  d.levels = static_cast<int>(levels.size());
  if (dirs != 0) {
    SendMessage(dirs, LB_RESETCONTENT, 0, 0);
    for (const std::string& l : levels) SendMessage(dirs, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(l.c_str()));
    for (const std::string& n : Names(d.directory, "*.*", true))
      SendMessage(dirs, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    // Marks the directory now shown, the last of the levels.
    SendMessage(dirs, LB_SETCURSEL, static_cast<WPARAM>(d.levels - 1), 0);
  }
  if (HWND path = GetDlgItem(dialog, stc1)) SetWindowText(path, Lower(d.directory).c_str());
  if (HWND drives = GetDlgItem(dialog, cmb2)) {
    SendMessage(drives, CB_RESETCONTENT, 0, 0);
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
      if (dos::DriveRoot(drive).empty()) continue;
      const std::string name = std::string(1, static_cast<char>(std::tolower(drive))) + ":";
      const auto index = SendMessage(drives, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      // The index is the one CB_ADDSTRING gave, so it holds even if the list orders its items.
      // CB_SETCURSEL sends no CBN_SELCHANGE, so this does not lead back into the drive case of
      // FileDialogProc.
      if (drive == d.directory[0]) SendMessage(drives, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
  }
}

// Makes `path` (a DOS directory) the one shown; false when it is none.
bool GoTo(HWND dialog, FileDialog& d, const std::string& path) {
  dos::ResolvedPath r;
  // Everything is checked before anything is changed, so after a failure the dialog still shows
  // the old directory.
  if (dos::ResolvePath(path, r) != 0 || r.device || !IsDirectory(r.dos)) return false;
  // Takes off a final separator but keeps it on a root, as the rest of the code expects of
  // d.directory.
  d.directory = r.dos.size() > 3 && r.dos.back() == '\\' ? r.dos.substr(0, r.dos.size() - 1) : r.dos;
  // This moves the program's own DOS drive and directory, not just the dialog's view, which is why
  // Init notes the old ones before its first call.
  dos::SetCurrentDrive(d.directory[0]);
  dos::ChangeDirectory(d.directory);
  Fill(dialog, d);
  return true;
}

// The filter's patterns, in order.
std::vector<std::pair<std::string, std::string>> Filters(const OPENFILENAME& ofn) {
  std::vector<std::pair<std::string, std::string>> out;
  // The filter is a run of zero-terminated strings in pairs, ended by an empty one:
  // "Bitmaps\0*.bmp\0\0" gives one pair. Each text must have its pattern, or the walk would step
  // over the end. A null filter gives no pairs.
  for (const char* p = ofn.lpstrFilter; p != nullptr && *p != '\0';) {
    std::string text = p;
    p += text.size() + 1;
    std::string pattern = p;
    p += pattern.size() + 1;
    out.emplace_back(text, pattern);
  }
  return out;
}

std::string Caption(HWND dialog) {
  char caption[80] = "";
  GetWindowText(dialog, caption, sizeof caption);
  return caption;
}

void Report(HWND dialog, const std::string& text) { MessageBox(dialog, text.c_str(), Caption(dialog).c_str(), MB_OK); }

// OK: a pattern lists, a directory opens, a file name ends the dialog.
void Accept(HWND dialog, FileDialog& d) {
  char typed[260] = "";
  GetDlgItemText(dialog, edt1, typed, sizeof typed);
  std::string text = typed;
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  if (text.empty()) return;
  // Text with a drive or a leading separator is used as typed. Other text is taken from the
  // directory shown: "a.vcp" in "C:\SRV" becomes "C:\SRV\a.vcp".
  const bool absolute = text.size() >= 2 && (text[1] == ':' || text[0] == '\\');
  std::string path = absolute ? text : Join(d.directory, text);
  if (text.find_first_of("*?") != std::string::npos) {
    const size_t cut = path.find_last_of('\\');
    // A separator at position 2 belongs to the root and is kept: "C:\*.bmp" goes to "C:\", while
    // "C:\SRV\*.bmp" goes to "C:\SRV". The pattern is changed only after this has worked.
    if (cut != std::string::npos && !GoTo(dialog, d, path.substr(0, cut == 2 ? 3 : cut))) {
      Report(dialog, text + "\nPath does not exist.\nPlease verify the correct path was given.");
      return;
    }
    d.pattern = path.substr(cut + 1);
    SetDlgItemText(dialog, edt1, d.pattern.c_str());
    // GoTo filled the lists with the old pattern, so they are filled again with the new one.
    Fill(dialog, d);
    return;
  }
  if (IsDirectory(path)) {
    GoTo(dialog, d, path);
    // The pattern takes the place of the directory's name, so that another OK lists again and does
    // not open it a second time.
    SetDlgItemText(dialog, edt1, d.pattern.c_str());
    return;
  }
  OPENFILENAME& ofn = *d.ofn;
  dos::ResolvedPath r;
  if (dos::ResolvePath(path, r) != 0) {
    Report(dialog, text + "\nPath does not exist.\nPlease verify the correct path was given.");
    return;
  }
  std::string full = r.dos;
  const size_t name_at = full.find_last_of('\\') + 1;
  // Only a name without any dot gets the default extension: "REPORT" with "vcp" becomes
  // "REPORT.vcp", while "REPORT." stays as it is. The checks below then see the complete name.
  if (full.find('.', name_at) == std::string::npos && ofn.lpstrDefExt != nullptr && *ofn.lpstrDefExt != '\0')
    full += "." + std::string(ofn.lpstrDefExt);
  if (!dos::IsPlainName(full.substr(name_at))) {
    Report(dialog, full.substr(name_at) + "\nThe filename is not valid.");
    return;
  }
  const bool exists = dos::Exists(full);
  if (!d.save && (ofn.Flags & OFN_FILEMUSTEXIST) && !exists) {
    Report(dialog, Lower(full.substr(name_at)) + "\nFile not found.\nPlease verify the correct filename was given.");
    return;
  }
  if (d.save && (ofn.Flags & OFN_OVERWRITEPROMPT) && exists) {
    char caption[80] = "";
    GetWindowText(dialog, caption, sizeof caption);
    const std::string q = Lower(full) + " already exists.\nDo you want to replace it?";
    if (MessageBox(dialog, q.c_str(), caption, MB_YESNO) != IDYES) return;
  }
  full = Lower(full);
  // The buffer must hold the terminating zero as well, hence the + 1.
  if (ofn.lpstrFile == nullptr || ofn.nMaxFile < full.size() + 1) {
    g_error = FNERR_BUFFERTOOSMALL;
    if (ofn.lpstrFile != nullptr && ofn.nMaxFile >= 2) {
      // The size needed goes into the first two bytes, low byte first: a path of 19 characters
      // leaves 20 and 0. The dialog then ends as if cancelled, and g_error tells the caller the
      // difference.
      ofn.lpstrFile[0] = static_cast<char>((full.size() + 1) & 0xFF);
      ofn.lpstrFile[1] = static_cast<char>((full.size() + 1) >> 8);
    }
    EndDialog(dialog, IDCANCEL);
    return;
  }
  std::strcpy(ofn.lpstrFile, full.c_str());
  // Both offsets count from the start of the path. "c:\srv\fax\a.vcp" gives 11 for the name and 13
  // for the extension; without a dot the second points at the terminating zero.
  ofn.nFileOffset = static_cast<UINT>(name_at);
  const size_t dot = full.find('.', name_at);
  ofn.nFileExtension = static_cast<UINT>(dot == std::string::npos ? full.size() : dot + 1);
  if (ofn.lpstrFileTitle != nullptr && ofn.nMaxFileTitle > 0) {
    std::strncpy(ofn.lpstrFileTitle, full.c_str() + name_at, ofn.nMaxFileTitle - 1);
    // std::strncpy writes no zero when it cuts a name short, so the last byte is set by hand.
    ofn.lpstrFileTitle[ofn.nMaxFileTitle - 1] = '\0';
  }
  if (HWND box = GetDlgItem(dialog, chx1)) {
    if (SendMessage(box, BM_GETCHECK, 0, 0)) ofn.Flags |= OFN_READONLY;
    else ofn.Flags &= ~OFN_READONLY;
  }
  // The hook is asked last, when the structure is already filled in, so it can look at the result.
  // A nonzero answer keeps the dialog open.
  if ((ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook != nullptr &&
      ofn.lpfnHook(dialog, RegisterWindowMessage(FILEOKSTRING), 0, reinterpret_cast<LPARAM>(&ofn)) != 0)
    return;
  EndDialog(dialog, IDOK);
}

BOOL Init(HWND dialog, FileDialog& d) {
  OPENFILENAME& ofn = *d.ofn;
  // Entered first, because FileDialogProc ignores messages for a dialog it cannot find here, and
  // filling the controls may already send some.
  Open()[dialog] = &d;
  if (ofn.lpstrTitle != nullptr) SetWindowText(dialog, ofn.lpstrTitle);
  // The types, and the one chosen.
  const auto filters = Filters(ofn);
  if (HWND types = GetDlgItem(dialog, cmb1)) {
    for (const auto& [text, pattern] : filters) SendMessage(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // nFilterIndex counts from 1: 2 selects item 1. Zero or a number past the end falls back to
    // the first filter, and the pattern below is picked by the same rule.
    if (!filters.empty())
      SendMessage(types, CB_SETCURSEL, ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= filters.size() ? ofn.nFilterIndex - 1 : 0, 0);
  }
  d.pattern = filters.empty() ? "*.*" : filters[ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= filters.size() ? ofn.nFilterIndex - 1 : 0].second;
  // The first name: a pattern or a file name, perhaps with a directory.
  std::string first = ofn.lpstrFile != nullptr ? ofn.lpstrFile : "";
  std::string start = ofn.lpstrInitialDir != nullptr ? ofn.lpstrInitialDir : "";
  const size_t cut = first.find_last_of("\\:");
  if (cut != std::string::npos) {
    // The directory in the file name counts only when lpstrInitialDir gives none. "C:\SRV\*.vcp"
    // splits into "C:\SRV" and "*.vcp"; "C:*.vcp" keeps its colon and gives "C:".
    if (start.empty()) start = first.substr(0, first[cut] == ':' ? cut + 1 : cut);
    first = first.substr(cut + 1);
  }
  if (first.find_first_of("*?") != std::string::npos) d.pattern = first;
  // Has to be noted before the first GoTo, which changes both.
  d.old_drive = dos::CurrentDrive();
  d.old_directory = std::string(1, d.old_drive) + ":" + dos::CurrentDirectory(d.old_drive);
  // A start directory that cannot be opened is no error; the dialog then shows the current one.
  if (start.empty() || !GoTo(dialog, d, start)) GoTo(dialog, d, d.old_directory);
  SetDlgItemText(dialog, edt1, first.empty() ? d.pattern.c_str() : first.c_str());
  SendDlgItemMessage(dialog, edt1, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
  if (HWND box = GetDlgItem(dialog, chx1)) {
    SendMessage(box, BM_SETCHECK, (ofn.Flags & OFN_READONLY) ? 1 : 0, 0);
    if (ofn.Flags & OFN_HIDEREADONLY) ShowWindow(box, SW_HIDE);
  }
  if (HWND help = GetDlgItem(dialog, pshHelp))
    if (!(ofn.Flags & OFN_SHOWHELP)) ShowWindow(help, SW_HIDE);
  SetFocus(GetDlgItem(dialog, edt1));
  // The hook gets its WM_INITDIALOG after the controls are filled, so what it changes stays.
  if ((ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook != nullptr)
    ofn.lpfnHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&ofn));
  CancelWhenNobodyIsThere(dialog);
  return 0;  // the focus is set
}

BOOL FileDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Taken and cleared at once, so that another dialog made during Init cannot pick up this one's
    // state.
    FileDialog* d = g_starting;
    g_starting = nullptr;
    return d == nullptr ? 1 : Init(dialog, *d);
  }
  auto it = Open().find(dialog);
  // Messages before WM_INITDIALOG or after WM_DESTROY have no state to work with and get the
  // default handling.
  if (it == Open().end()) return 0;
  FileDialog& d = *it->second;
  OPENFILENAME& ofn = *d.ofn;
  // The hook sees each message before the dialog does, and a nonzero answer ends the handling
  // here.
  if ((ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook != nullptr && ofn.lpfnHook(dialog, message, wparam, lparam))
    return 1;
  // The text for the log is built by a function, so the work is done only if the dialog really is
  // cancelled.
  if (NobodyIsThere(dialog, message, wparam, [&] {
        return std::string(d.save ? "GetSaveFileName " : "GetOpenFileName ") + Caption(dialog) + ": " +
               Lower(d.directory);
      }))
    return 1;
  if (message == WM_DESTROY) {
    Open().erase(dialog);
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  const WORD code = HIWORD(lparam);
  switch (wparam) {
    case IDOK: Accept(dialog, d); return 1;
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return 1;
    case pshHelp:
      if (ofn.hwndOwner != 0)
        SendMessage(ofn.hwndOwner, RegisterWindowMessage(HELPMSGSTRING), dialog, reinterpret_cast<LPARAM>(&ofn));
      return 1;
    case lst1: {
      const auto index = SendDlgItemMessage(dialog, lst1, LB_GETCURSEL, 0, 0);
      if (index < 0) return 1;
      if (code == LBN_SELCHANGE) {
        char name[64] = "";
        SendDlgItemMessage(dialog, lst1, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
        SetDlgItemText(dialog, edt1, name);
        // Sent to the dialog itself, which brings it to the hook by the usual way through this
        // procedure.
        SendMessage(dialog, RegisterWindowMessage(LBSELCHSTRING), lst1,
                    MAKELPARAM(static_cast<WORD>(index), CD_LBSELCHANGE));
      } else if (code == LBN_DBLCLK) {
        // Accept reads the edit field and not the list, so this relies on LBN_SELCHANGE having
        // copied the name there.
        Accept(dialog, d);
      }
      return 1;
    }
    case lst2:
      if (code == LBN_DBLCLK) {
        const auto index = SendDlgItemMessage(dialog, lst2, LB_GETCURSEL, 0, 0);
        if (index < 0) return 1;
        std::string target = d.directory.substr(0, 3);
        if (index < d.levels) {
          // A level of the path: the path up to it.
          size_t at = 3;
          // In "C:\SRV\FAX", index 0 skips the loop and leaves "C:\"; index 1 runs it once, finds
          // the separator at 6 and gives "C:\SRV".
          for (int level = 1; level <= index && at < d.directory.size(); ++level) {
            const size_t end = std::min(d.directory.find('\\', at), d.directory.size());
            target = d.directory.substr(0, end);
            at = end + 1;
          }
        } else {
          char name[64] = "";
          SendDlgItemMessage(dialog, lst2, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
          // The list shows names in small letters; the path is put together in capitals again.
          target = Join(d.directory, Upper(name));
        }
        GoTo(dialog, d, target);
      }
      return 1;
    case cmb1:
      if (code == CBN_SELCHANGE) {
        const auto filters = Filters(ofn);
        const auto index = SendDlgItemMessage(dialog, cmb1, CB_GETCURSEL, 0, 0);
        if (index >= 0 && static_cast<size_t>(index) < filters.size()) {
          d.pattern = filters[static_cast<size_t>(index)].second;
          // Counts from 1 again. It is written at once, so the caller finds the last type chosen
          // even after Cancel.
          ofn.nFilterIndex = static_cast<DWORD>(index + 1);
          SetDlgItemText(dialog, edt1, d.pattern.c_str());
          Fill(dialog, d);
        }
      }
      return 1;
    case cmb2:
      if (code == CBN_SELCHANGE) {
        char name[8] = "";
        const auto index = SendDlgItemMessage(dialog, cmb2, CB_GETCURSEL, 0, 0);
        SendDlgItemMessage(dialog, cmb2, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name));
        if (name[0] != '\0') {
          const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
          // DOS keeps a current directory for each drive, and changing drives goes to that one,
          // not to the root.
          if (!GoTo(dialog, d, std::string(1, drive) + ":" + dos::CurrentDirectory(drive)))
            Report(dialog, "Cannot read drive " + std::string(name) + ".");
        }
      }
      return 1;
    default: return 0;
  }
}

// The standard template: dialog units of 2 pixels.
const DialogItem kFileItems[] = {
    {"static", "File &Name:", stc3, WS_VISIBLE | SS_LEFT, 6, 6, 76, 9},
    {"edit", "", edt1, WS_VISIBLE | WS_BORDER | WS_TABSTOP, 6, 16, 90, 12},
    {"listbox", "", lst1, WS_VISIBLE | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 6, 32, 90, 68},
    {"static", "&Directories:", 0xFFFF, WS_VISIBLE | SS_LEFT, 110, 6, 92, 9},
    {"static", "", stc1, WS_VISIBLE | SS_LEFT, 110, 18, 92, 9},
    {"listbox", "", lst2, WS_VISIBLE | LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 110, 32, 92, 68},
    {"static", "List Files of &Type:", stc2, WS_VISIBLE | SS_LEFT, 6, 104, 90, 9},
    {"combobox", "", cmb1, WS_VISIBLE | CBS_DROPDOWNLIST | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 6, 114, 90, 36},
    {"static", "Dri&ves:", stc4, WS_VISIBLE | SS_LEFT, 110, 104, 92, 9},
    {"combobox", "", cmb2, WS_VISIBLE | CBS_DROPDOWNLIST | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 110, 114, 92, 68},
    {"button", "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 208, 6, 50, 14},
    {"button", "Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 208, 24, 50, 14},
    {"button", "&Help", pshHelp, WS_VISIBLE | BS_PUSHBUTTON | WS_GROUP | WS_TABSTOP, 208, 46, 50, 14},
    {"button", "&Read Only", chx1, WS_VISIBLE | BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 208, 68, 50, 12},
};
// The item count comes from the size of the array, so a control added to kFileItems needs no
// change here.
const DialogTemplate kFileTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 36, 24, 264, 134, "Open",
                                   kFileItems, sizeof kFileItems / sizeof kFileItems[0]};

BOOL FileDialogBox(OPENFILENAME* ofn, bool save) {
  g_error = 0;
  // A structure of another size has a different layout, so none of its other fields is read.
  if (ofn == nullptr || ofn->lStructSize != sizeof(OPENFILENAME)) {
    g_error = CDERR_STRUCTSIZE;
    return 0;
  }
  const DialogTemplate* tmpl = &kFileTemplate;
  // A copy, since the caption differs for saving. It is declared out here because tmpl may point
  // to it until the dialog has ended.
  DialogTemplate titled = kFileTemplate;
  if (ofn->Flags & OFN_ENABLETEMPLATE) {
    const Resource* r = FindNamedResource(ofn->hInstance, RT_DIALOG, ofn->lpTemplateName);
    // The size is checked before the data is used as a DialogTemplate.
    if (r == nullptr || r->size != sizeof(DialogTemplate)) {
      g_error = r == nullptr ? CDERR_FINDRESFAILURE : CDERR_NOTEMPLATE;
      return 0;
    }
    tmpl = static_cast<const DialogTemplate*>(r->data);
  } else if (save) {
    titled.caption = "Save As";
    tmpl = &titled;
  }
  FileDialog d;
  d.ofn = ofn;
  d.save = save;
  g_starting = &d;
  // Returns only when the dialog has ended, so d outlives all its messages.
  const int16_t result = DialogBoxIndirectParam(ofn->hInstance, tmpl, ofn->hwndOwner, FileDialogProc, 0);
  // If no dialog was made, nobody has taken the pointer, and it must not outlast d.
  g_starting = nullptr;
  // A hook that answers WM_DESTROY itself keeps FileDialogProc from erasing the entry, which would
  // then point to a d that is gone.
  for (auto it = Open().begin(); it != Open().end();) it = it->second == &d ? Open().erase(it) : std::next(it);
  // Applies after OK as well as after Cancel; the path handed back is a full one and does not
  // depend on the current directory.
  if ((ofn->Flags & OFN_NOCHANGEDIR) && d.old_drive != 0) {
    dos::SetCurrentDrive(d.old_drive);
    dos::ChangeDirectory(d.old_directory);
  }
  return result == IDOK ? 1 : 0;
}

}  // namespace

// Each dialog run's own number rides in wParam, so that a message left for
// a dialog that has gone cannot end a later one with the same handle.
std::map<HWND, WPARAM>& Runs() {
  static auto* runs = new std::map<HWND, WPARAM>;
  return *runs;
}

void CancelWhenNobodyIsThere(HWND dialog) {
  static WPARAM next = 0;
  if (std::string(DisplayName()) != "null") return;
  next = static_cast<WPARAM>(next + 1);
  Runs()[dialog] = next;
  // Posted, not sent, so that it is handled in the dialog's own message loop and Init can finish
  // first.
  PostMessage(dialog, RegisterWindowMessage("commdlg_NobodyThere"), next, 0);
}

// True means the message was this one and is dealt with, even when it belongs to an earlier run
// and nothing is done.
bool NobodyIsThere(HWND dialog, UINT message, WPARAM wparam, const std::function<std::string()>& what) {
  static const UINT kNobody = RegisterWindowMessage("commdlg_NobodyThere");
  static int rounds = 0;
  if (message != kNobody) return false;
  auto run = Runs().find(dialog);
  if (run == Runs().end() || run->second != wparam) return true;
  // Whatever is still queued goes first (a typed key's character comes
  // after the key); then nobody is left to answer.
  MSG next;
  // Posting the message again puts it behind what is waiting. The count stops this after 999
  // rounds, so a program that keeps its queue filled cannot hold the dialog open for ever.
  if (PeekMessage(&next, 0, 0, 0, PM_NOREMOVE) && ++rounds < 1000) {
    PostMessage(dialog, kNobody, wparam, 0);
    return true;
  }
  rounds = 0;
  // The run is forgotten before the dialog ends, so another copy of the message finds no entry and
  // does nothing.
  Runs().erase(run);
  WriteLog(what() + " -> Cancel");
  EndDialog(dialog, IDCANCEL);
  return true;
}

BOOL GetOpenFileName(OPENFILENAME* ofn) { return FileDialogBox(ofn, false); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return FileDialogBox(ofn, true); }
// Zero after a plain Cancel. The value lasts until the next file dialog starts, which clears it.
DWORD CommDlgExtendedError() { return g_error; }

}  // namespace win16
