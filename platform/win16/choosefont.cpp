// The font dialog: faces from EnumFontFamilies, four styles, the usual
// point sizes, the effects and the sixteen colours; the result written into
// the caller's LOGFONT.
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win16/commdlg.h"
#include "platform/win16/commdlg_internal.h"
#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/font_families.h"
#include "platform/win16/gdi.h"

namespace win16 {

namespace {

// Init indexes this by italic (1) plus bold (2), so the order matters; Accept looks for the words
// Bold and Italic in the chosen entry.
const char* const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
const int16_t kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
struct Colour {
  const char* name;
  COLORREF rgb;
};
// The names are both the list's entries and the keys by which Accept finds the colour again, so
// each must be unique.
const Colour kColours[] = {{"Black", RGB(0, 0, 0)},         {"Maroon", RGB(128, 0, 0)},
                           {"Green", RGB(0, 128, 0)},       {"Olive", RGB(128, 128, 0)},
                           {"Navy", RGB(0, 0, 128)},        {"Purple", RGB(128, 0, 128)},
                           {"Teal", RGB(0, 128, 128)},      {"Gray", RGB(128, 128, 128)},
                           {"Silver", RGB(192, 192, 192)},  {"Red", RGB(255, 0, 0)},
                           {"Lime", RGB(0, 255, 0)},        {"Yellow", RGB(255, 255, 0)},
                           {"Blue", RGB(0, 0, 255)},        {"Fuchsia", RGB(255, 0, 255)},
                           {"Aqua", RGB(0, 255, 255)},      {"White", RGB(255, 255, 255)}};

// Links each open dialog to its caller's structure, which it doesn't own. The map is allocated
// once and not freed, so no destructor runs at exit.
std::map<HWND, CHOOSEFONT*>& Open() {
  static auto* open = new std::map<HWND, CHOOSEFONT*>;
  return *open;
}
// Carries the structure from ChooseFont to WM_INITDIALOG, as the dialog is created with 0 for its
// parameter.
CHOOSEFONT* g_starting = nullptr;

struct Faces {
  std::vector<std::string> names;
  bool truetype_only;
};

int16_t AddFace(const LOGFONT* lf, const TEXTMETRIC*, int16_t type, LPARAM data) {
  auto* faces = reinterpret_cast<Faces*>(data);
  if (!faces->truetype_only || type == TRUETYPE_FONTTYPE) faces->names.emplace_back(lf->lfFaceName);
  // A nonzero result keeps the enumeration going, also past a face that was left out.
  return 1;
}

int DotsPerInch(const CHOOSEFONT& cf) {
  // The printer's resolution counts only with both the flag and a DC; otherwise a temporary memory
  // DC gives the screen's.
  if ((cf.Flags & CF_PRINTERFONTS) && cf.hDC != 0) return GetDeviceCaps(cf.hDC, LOGPIXELSY);
  const HDC screen = CreateCompatibleDC(0);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  DeleteDC(screen);
  return dpi;
}

// Picks the entry that equals the text exactly, case included. Without a match the combo box keeps
// what it had.
void Select(HWND dialog, int16_t id, const char* text) {
  const HWND combo = GetDlgItem(dialog, id);
  const auto count = SendMessage(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char item[64] = "";
    SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    if (std::strcmp(item, text) == 0) {
      SendMessage(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      SetWindowText(combo, item);
      return;
    }
  }
}

std::string Chosen(HWND dialog, int16_t id) {
  const HWND combo = GetDlgItem(dialog, id);
  char text[64] = "";
  const auto index = SendMessage(combo, CB_GETCURSEL, 0, 0);
  // A negative index means nothing is selected in the list, and the text of the box itself is
  // taken instead.
  if (index >= 0) SendMessage(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  else GetWindowText(combo, text, sizeof text);
  return text;
}

BOOL Init(HWND dialog, CHOOSEFONT& cf) {
  // Entered before anything else, since FontDialogProc ignores messages for a dialog that isn't in
  // the map.
  Open()[dialog] = &cf;
  Faces faces{{}, (cf.Flags & CF_TTONLY) != 0};
  EnumFontFamilies((cf.Flags & CF_PRINTERFONTS) ? cf.hDC : 0, nullptr, AddFace, reinterpret_cast<LPARAM>(&faces));
  const HWND face = GetDlgItem(dialog, cmb1), style = GetDlgItem(dialog, cmb2), size = GetDlgItem(dialog, cmb3);
  for (const std::string& f : faces.names) SendMessage(face, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f.c_str()));
  for (const char* s : kStyles) SendMessage(style, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (int16_t s : kSizes) SendMessage(size, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(s).c_str()));
  const bool effects = (cf.Flags & CF_EFFECTS) != 0;
  if (HWND colours = GetDlgItem(dialog, cmb4)) {
    for (const Colour& c : kColours) SendMessage(colours, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.name));
    for (const Colour& c : kColours)
      if (c.rgb == (cf.rgbColors & 0xFFFFFF)) Select(dialog, cmb4, c.name);
    if (!effects) ShowWindow(colours, SW_HIDE);
  }
  for (int16_t box : {chx1, chx2})
    if (!effects) ShowWindow(GetDlgItem(dialog, box), SW_HIDE);
  // The starting font: the caller's, or 10-point Arial.
  std::string start_face = "Arial";
  int points = 10;
  int style_index = 0;
  if ((cf.Flags & CF_INITTOLOGFONTSTRUCT) && cf.lpLogFont != nullptr) {
    const LOGFONT& lf = *cf.lpLogFont;
    if (lf.lfFaceName[0] != '\0') start_face = lf.lfFaceName;
    // Dots to points, rounded by adding half the resolution: a height of -13 at 96 dpi gives (936
    // + 48) / 96 = 10. The sign is dropped, and a height of 0 keeps the 10 points.
    if (lf.lfHeight != 0) points = (std::abs(lf.lfHeight) * 72 + DotsPerInch(cf) / 2) / DotsPerInch(cf);
    // Bold italic gives 1 + 2 = 3, the last entry of kStyles.
    style_index = (lf.lfItalic ? 1 : 0) + (lf.lfWeight >= 700 ? 2 : 0);
    if (effects) {
      SendDlgItemMessage(dialog, chx1, BM_SETCHECK, lf.lfStrikeOut ? 1 : 0, 0);
      SendDlgItemMessage(dialog, chx2, BM_SETCHECK, lf.lfUnderline ? 1 : 0, 0);
    }
  }
  Select(dialog, cmb1, start_face.c_str());
  Select(dialog, cmb2, kStyles[style_index]);
  // The text is set first so that a size not in the list, such as 13, still appears; Select then
  // marks the entry if there is one.
  SetWindowText(size, std::to_string(points).c_str());
  Select(dialog, cmb3, std::to_string(points).c_str());
  CancelWhenNobodyIsThere(dialog);
  // The hook runs last and finds the dialog filled in, so it can change what was set; its answer
  // becomes the result of WM_INITDIALOG.
  if ((cf.Flags & CF_ENABLEHOOK) && cf.lpfnHook != nullptr)
    return cf.lpfnHook(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&cf)) ? 1 : 0;
  return 1;
}

void Accept(HWND dialog, CHOOSEFONT& cf) {
  const std::string face = Chosen(dialog, cmb1), style = Chosen(dialog, cmb2);
  char size_text[16] = "";
  GetWindowText(GetDlgItem(dialog, cmb3), size_text, sizeof size_text);
  char* end = nullptr;
  const long points = std::strtol(size_text, &end, 10);
  // The whole text must be a number: empty text and "12a" are refused along with 0 and 128. The
  // dialog stays open, and nothing of the caller's has been changed yet.
  if (face.empty() || end == size_text || *end != '\0' || points < 1 || points > 127) {
    MessageBox(dialog, "Size must be between 1 and 127 points.", "Font", MB_OK);
    return;
  }
  if (cf.lpLogFont != nullptr) {
    LOGFONT lf;
    std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
    lf.lfWeight = style.find("Bold") != std::string::npos ? 700 : 400;
    lf.lfItalic = style.find("Italic") != std::string::npos ? 1 : 0;
    const int dpi = DotsPerInch(cf);
    // Points to dots, rounded with half of 72: 10 points at 96 dpi is (960 + 36) / 72 = 13, stored
    // as -13. Negative asks for the character height, without internal leading.
    lf.lfHeight = static_cast<int16_t>(-((points * dpi + 36) / 72));
    lf.lfOutPrecision = 3;
    lf.lfClipPrecision = 2;
    lf.lfQuality = 1;
    if (cf.Flags & CF_EFFECTS) {
      lf.lfStrikeOut = SendDlgItemMessage(dialog, chx1, BM_GETCHECK, 0, 0) ? 1 : 0;
      lf.lfUnderline = SendDlgItemMessage(dialog, chx2, BM_GETCHECK, 0, 0) ? 1 : 0;
      const std::string colour = Chosen(dialog, cmb4);
      // Without a matching name the caller's colour stays as it was.
      for (const Colour& c : kColours)
        if (colour == c.name) cf.rgbColors = c.rgb;
    }
    *cf.lpLogFont = lf;
  }
  // In tenths of a point: 12 points is stored as 120.
  cf.iPointSize = static_cast<int16_t>(points * 10);
  EndDialog(dialog, IDOK);
}

BOOL FontDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    CHOOSEFONT* cf = g_starting;
    g_starting = nullptr;
    return cf == nullptr ? 1 : Init(dialog, *cf);
  }
  // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no entry and get the
  // default handling.
  auto it = Open().find(dialog);
  if (it == Open().end()) return 0;
  CHOOSEFONT& cf = *it->second;
  // The hook sees each message first, and a nonzero answer ends the handling here, even for OK and
  // Cancel.
  if ((cf.Flags & CF_ENABLEHOOK) && cf.lpfnHook != nullptr && cf.lpfnHook(dialog, message, wparam, lparam)) return 1;
  if (NobodyIsThere(dialog, message, wparam, [&] { return "ChooseFont Font: " + Chosen(dialog, cmb1) + " " + Chosen(dialog, cmb3); }))
    return 1;
  if (message == WM_DESTROY) {
    Open().erase(dialog);
    return 0;
  }
  if (message != WM_COMMAND) return 0;
  if (wparam == IDOK) Accept(dialog, cf);
  else if (wparam == IDCANCEL) EndDialog(dialog, IDCANCEL);
  else return 0;
  return 1;
}

// Each label stands directly before its combo box, because the label's underlined letter moves the
// focus to the next control that can take it.
const DialogItem kFontItems[] = {
    {"static", "&Font:", 0xFFFF, WS_VISIBLE, 6, 3, 40, 9},
    {"combobox", "", cmb1, WS_VISIBLE | CBS_SIMPLE | WS_VSCROLL | WS_TABSTOP, 6, 13, 94, 54},
    {"static", "Font St&yle:", 0xFFFF, WS_VISIBLE, 108, 3, 44, 9},
    {"combobox", "", cmb2, WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 108, 13, 64, 54},
    {"static", "&Size:", 0xFFFF, WS_VISIBLE, 179, 3, 30, 9},
    {"combobox", "", cmb3, WS_VISIBLE | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 179, 13, 32, 54},
    {"button", "OK", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 218, 6, 40, 14},
    {"button", "Cancel", IDCANCEL, WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 218, 23, 40, 14},
    {"button", "Effects", 0xFFFF, WS_VISIBLE | BS_GROUPBOX, 6, 72, 84, 64},
    {"button", "Stri&keout", chx1, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 10, 82, 49, 10},
    {"button", "&Underline", chx2, WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 10, 94, 51, 10},
    {"static", "&Color:", 0xFFFF, WS_VISIBLE, 10, 107, 30, 9},
    {"combobox", "", cmb4, WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 10, 117, 74, 100},
    {"static", "AaBbYyZz", 1092, WS_VISIBLE | SS_CENTER, 98, 82, 116, 42},
};
const DialogTemplate kFontTemplate{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 13, 54, 264, 147, "Font",
                                   kFontItems, sizeof kFontItems / sizeof kFontItems[0]};

}  // namespace

BOOL ChooseFont(CHOOSEFONT* cf) {
  // The size field must match exactly, so a caller has to fill it in before the call; otherwise no
  // dialog opens and the result is 0.
  if (cf == nullptr || cf->lStructSize != sizeof(CHOOSEFONT)) return 0;
  g_starting = cf;
  const int16_t result = DialogBoxIndirectParam(cf->hInstance, &kFontTemplate, cf->hwndOwner, FontDialogProc, 0);
  g_starting = nullptr;
  // Removes any entry still pointing at the caller's structure, which may be gone once this
  // returns; erase hands back the next iterator, so the loop can go on.
  for (auto it = Open().begin(); it != Open().end();) it = it->second == cf ? Open().erase(it) : std::next(it);
  return result == IDOK ? 1 : 0;
}

}  // namespace win16
