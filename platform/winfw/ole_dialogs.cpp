/*
 * Runs the modal boxes for inserting, pasting, linking, updating, converting and re-iconing
 * embedded objects. The shared base opens a box from an in-memory template and routes its
 * messages, through a map from window to dialog object, to OnInit, OnCommand and Describe.
 * OnCommand returning true closes the box with the result it set. In most boxes it first copies
 * the controls into members, because the windows are gone once DoModal returns; the caller then
 * applies the choice with CreateItem, DoChangeIcon or DoConvert. The Links and Update Links boxes
 * work on the document's items while they are open.
 */
#include "platform/winfw/ole_dialogs.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/win16/commdlg_internal.h"
#include "platform/win16/controls.h"
#include "platform/win16/dialogs.h"
#include "platform/win16/gdi.h"
#include "platform/win16/metafile.h"
#include "platform/win16/registry.h"
#include "platform/win16/strings.h"

namespace winfw {

using win16::DialogItem;
using win16::DialogTemplate;

namespace {

constexpr win16::LONG kBox = win16::WS_POPUP | win16::WS_CAPTION | win16::WS_SYSMENU | win16::DS_MODALFRAME;
constexpr win16::LONG kShown = win16::WS_VISIBLE;
constexpr win16::LONG kTab = win16::WS_VISIBLE | win16::WS_TABSTOP;
// LBS_NOTIFY makes the lists report selection changes and double clicks, which OnCommand relies
// on. There is no sort style: lines stay in the order added, so a line number can serve as an
// index into the vector the list was filled from.
constexpr win16::LONG kList = kTab | win16::WS_BORDER | win16::WS_VSCROLL | win16::LBS_NOTIFY;

// An entry lives from WM_INITDIALOG to WM_DESTROY. The map itself is not destroyed, so it stays
// usable while static objects are torn down at exit.
std::map<HWND, COleDialog*>& Open() {
  static auto* open = new std::map<HWND, COleDialog*>;
  return *open;
}

// Text beyond 259 characters is cut off.
std::string ItemText(HWND dialog, WORD id) {
  char text[260] = "";
  win16::GetWindowText(win16::GetDlgItem(dialog, id), text, sizeof text);
  return text;
}

bool Checked(HWND dialog, WORD id) { return win16::SendDlgItemMessage(dialog, id, win16::BM_GETCHECK, 0, 0) != 0; }
void Check(HWND dialog, WORD id, bool on) { win16::SendDlgItemMessage(dialog, id, win16::BM_SETCHECK, on ? 1 : 0, 0); }

// The result is narrowed to a signed 16-bit number so that "no selection" comes out negative:
// 0xFFFF would be 65535 as a plain int, but becomes -1 here. Callers test for less than zero.
int ListSelection(HWND dialog, WORD list) {
  return static_cast<int>(static_cast<int16_t>(win16::SendDlgItemMessage(dialog, list, win16::LB_GETCURSEL, 0, 0)));
}

void AddLine(HWND dialog, WORD list, const std::string& text) {
  win16::SendDlgItemMessage(dialog, list, win16::LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

std::string SelectedLine(HWND dialog, WORD list) {
  const int at = ListSelection(dialog, list);
  if (at < 0) return "";
  char text[260] = "";
  win16::SendDlgItemMessage(dialog, list, win16::LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  return text;
}

// Reads the key's unnamed value. A missing key and an empty value both give "", so callers cannot
// tell them apart.
std::string RegistryText(const std::string& key) {
  char text[260] = {};
  win16::LONG size = sizeof text;
  if (win16::RegQueryValue(win16::HKEY_CLASSES_ROOT, key.c_str(), text, &size) != win16::ERROR_SUCCESS) return "";
  return text;
}

// The items of the document, links alone or all.
std::vector<COleClientItem*> Items(COleDocument* document, bool links, bool embeddings) {
  std::vector<COleClientItem*> items;
  if (document == nullptr) return items;
  POSITION position = document->GetStartPosition();
  while (COleClientItem* item = document->GetNextClientItem(position)) {
    const auto type = item->GetType();
    // Static pictures and items of unknown type match neither flag and are left out.
    if ((links && type == COleClientItem::OT_LINK) || (embeddings && type == COleClientItem::OT_EMBEDDED))
      items.push_back(item);
  }
  return items;
}

}  // namespace

// ----------------------------------------------------------------- the dialogs' base

int COleDialog::DoModal() {
  // Without a parent the active window owns the box, so that window is the one disabled while it
  // runs.
  const HWND parent = m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : win16::GetActiveWindow();
  const int16_t result =
      win16::DialogBoxIndirectParam(AfxGetInstanceHandle(), &Template(), parent, DialogProc, reinterpret_cast<LPARAM>(this));
  // Drops entries that WM_DESTROY did not remove. One left behind would keep pointing at this
  // object after it is gone, and a later window could get the same handle.
  for (auto it = Open().begin(); it != Open().end();) it = it->second == this ? Open().erase(it) : std::next(it);
  // Anything but OK, a failure to open the box included, counts as Cancel, so callers have two
  // results to handle.
  return result == win16::IDOK ? win16::IDOK : win16::IDCANCEL;
}

// The dialog object arrives in lparam of WM_INITDIALOG and is found through the map afterwards.
// Messages that come before it, or after the entry is removed, find no entry and get the default
// handling.
BOOL COleDialog::DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == win16::WM_INITDIALOG) {
    auto* self = reinterpret_cast<COleDialog*>(lparam);
    if (self == nullptr) return 1;
    // Registered before OnInit, so that a command caused by filling the controls already finds its
    // dialog.
    Open()[dialog] = self;
    self->OnInit(dialog);
    win16::CancelWhenNobodyIsThere(dialog);
    // Each dialog puts the focus where its user starts.
    return win16::GetFocus() != 0 && win16::IsChild(dialog, win16::GetFocus()) ? 0 : 1;
  }
  auto it = Open().find(dialog);
  if (it == Open().end()) return 0;
  COleDialog* self = it->second;
  // Describe is passed as a function, so it reads the controls at the moment it is called. A true
  // result means the message has been dealt with and goes no further.
  if (win16::NobodyIsThere(dialog, message, wparam, [self, dialog] { return self->Describe(dialog); })) return 1;
  if (message == win16::WM_DESTROY) {
    Open().erase(dialog);
    return 0;
  }
  if (message != win16::WM_COMMAND) return 0;
  int result = win16::IDCANCEL;
  const WORD id = static_cast<WORD>(wparam);
  // The 16-bit layout of WM_COMMAND: the control's id is in wparam and the notification code in
  // the high word of lparam. A double click in a list (code 2) thus comes with lparam 0x0002hhhh,
  // where hhhh is the list's handle.
  const WORD code = win16::HIWORD(static_cast<win16::DWORD>(lparam));
  if (self->OnCommand(dialog, id, code, &result)) {
    win16::EndDialog(dialog, static_cast<int16_t>(result));
    return 1;
  }
  // A Cancel that OnCommand did not take still closes the box. Esc and the system menu's Close
  // arrive as the same command.
  return id == win16::IDCANCEL ? (win16::EndDialog(dialog, win16::IDCANCEL), 1) : 0;
}

// Walks the top-level keys of the class registry and takes those that have an Insertable subkey
// and a readable CLSID. The Insert Object and Convert boxes fill their lists from the result, line
// for line.
std::vector<InsertableClass> InsertableClasses() {
  std::vector<InsertableClass> classes;
  char name[260];
  for (win16::DWORD i = 0; win16::RegEnumKey(win16::HKEY_CLASSES_ROOT, i, name, sizeof name) == win16::ERROR_SUCCESS; ++i) {
    const std::string prog_id = name;
    win16::HKEY insertable = 0;
    if (win16::RegOpenKey(win16::HKEY_CLASSES_ROOT, (prog_id + "\\Insertable").c_str(), &insertable) !=
        win16::ERROR_SUCCESS)
      continue;
    win16::RegCloseKey(insertable);
    const auto clsid = ole::CLSID::FromString(RegistryText(prog_id + "\\CLSID"));
    // A class that cannot be named by a CLSID could not be created, so it is not offered.
    if (!clsid) continue;
    std::string type = RegistryText(prog_id);
    // The key's own value is the name shown to the user; without one the key's name stands in.
    classes.push_back({*clsid, prog_id, type.empty() ? prog_id : type});
  }
  // The comparison is by character code, so capitals sort before small letters: "Zebra" comes
  // before "apple".
  std::sort(classes.begin(), classes.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return classes;
}

// ----------------------------------------------------------------- Insert Object

namespace {

enum : WORD { kNew = 2100, kFromFile = 2101, kTypes = 2102, kFile = 2103, kLink = 2104, kAsIcon = 2105 };
// The order of the entries is the tab order, and a label's underlined letter moves the focus to
// the control after it, so a label has to stay directly before its list or edit field. Labels that
// the code does not address share the id 0xFFFF.
const DialogItem kInsertItems[] = {
    {"button", "Create &New", kNew, kTab | win16::BS_AUTORADIOBUTTON, 6, 10, 64, 10},
    {"button", "Create from &File", kFromFile, kTab | win16::BS_AUTORADIOBUTTON, 6, 24, 70, 10},
    {"static", "Object &Type:", 0xFFFF, kShown, 82, 4, 100, 9},
    {"listbox", "", kTypes, kList, 82, 14, 120, 70},
    {"static", "F&ile:", 0xFFFF, kShown, 82, 88, 30, 9},
    {"edit", "", kFile, kTab | win16::WS_BORDER | win16::ES_AUTOHSCROLL, 82, 98, 120, 12},
    {"button", "&Link", kLink, kTab | win16::BS_AUTOCHECKBOX, 82, 114, 60, 10},
    {"button", "&Display As Icon", kAsIcon, kTab | win16::BS_AUTOCHECKBOX, 6, 114, 70, 10},
    {"button", "OK", win16::IDOK, kTab | win16::BS_DEFPUSHBUTTON, 210, 6, 50, 14},
    {"button", "Cancel", win16::IDCANCEL, kTab | win16::BS_PUSHBUTTON, 210, 24, 50, 14},
};
const DialogTemplate kInsertTemplate{kBox, 20, 20, 268, 132, "Insert Object", kInsertItems,
                                     sizeof kInsertItems / sizeof kInsertItems[0]};

}  // namespace

COleInsertDialog::COleInsertDialog(win16::DWORD flags, CWnd* parent) : COleDialog(parent), flags_(flags) {}

const DialogTemplate& COleInsertDialog::Template() const { return kInsertTemplate; }

// Line n of the list is classes_[n], which OnCommand depends on when it turns the selection back
// into a class.
void COleInsertDialog::OnInit(HWND dialog) {
  classes_ = InsertableClasses();
  for (const InsertableClass& c : classes_) AddLine(dialog, kTypes, c.name);
  // With no classes registered there is no selection, and OK for a new object then does nothing.
  if (!classes_.empty()) win16::SendDlgItemMessage(dialog, kTypes, win16::LB_SETCURSEL, 0, 0);
  const bool from_file = (flags_ & IOF_SELECTCREATEFROMFILE) != 0;
  Check(dialog, from_file ? kFromFile : kNew, true);
  Check(dialog, kLink, (flags_ & IOF_CHECKLINK) != 0);
  Check(dialog, kAsIcon, (flags_ & IOF_CHECKDISPLAYASICON) != 0);
  // The focus set here makes DialogProc tell the dialog manager to leave it; otherwise the first
  // control in tab order would get it.
  win16::SetFocus(win16::GetDlgItem(dialog, from_file ? kFile : kTypes));
}

// OK copies the controls into path_, icon_, selection_ and clsid_ for CreateItem. Returning false
// keeps the box open, which is how incomplete input is turned down.
bool COleInsertDialog::OnCommand(HWND dialog, WORD id, WORD code, int* result) {
  // A double click on a class carries on below as if OK had been pressed.
  if (id == kTypes && code == win16::LBN_DBLCLK) id = win16::IDOK;
  if (id == kNew || id == kFromFile) {
    // Both buttons are set explicitly, so exactly one is checked however the dialog manager groups
    // them.
    Check(dialog, kNew, id == kNew);
    Check(dialog, kFromFile, id == kFromFile);
    return false;
  }
  if (id == win16::IDCANCEL) {
    *result = win16::IDCANCEL;
    return true;
  }
  if (id != win16::IDOK) return false;
  const bool from_file = Checked(dialog, kFromFile);
  path_ = ItemText(dialog, kFile);
  icon_ = Checked(dialog, kAsIcon);
  if (from_file) {
    if (path_.empty()) {
      win16::MessageBox(dialog, "Enter the name of a file.", "Insert Object", win16::MB_OK);
      return false;
    }
    selection_ = Checked(dialog, kLink) ? linkToFile : insertFromFile;
    // A compound file names its class; another file goes to the chosen class.
    std::shared_ptr<ole::Storage> file;
    ole::STATSTG stat;
    // Opening fails for a file that is not a compound file, and a compound file may carry a null
    // class. Both cases fall through to the class selected in the list. The file is opened for
    // reading without denying others access, so one in use elsewhere can still be examined.
    if (ole::SUCCEEDED(ole::StgOpenStorage(path_, ole::STGM_TRANSACTED | ole::STGM_READ | ole::STGM_SHARE_DENY_NONE, file)) &&
        ole::SUCCEEDED(file->Stat(stat)) && !stat.clsid.IsNull()) {
      clsid_ = stat.clsid;
    } else if (const int at = ListSelection(dialog, kTypes); at >= 0 && static_cast<size_t>(at) < classes_.size()) {
      // If nothing is selected either, clsid_ keeps the value it had and the box still closes with
      // OK.
      clsid_ = classes_[static_cast<size_t>(at)].clsid;
    }
  } else {
    const int at = ListSelection(dialog, kTypes);
    // A new object needs a class, so OK without a selection is ignored.
    if (at < 0 || static_cast<size_t>(at) >= classes_.size()) return false;
    selection_ = createNewItem;
    clsid_ = classes_[static_cast<size_t>(at)].clsid;
  }
  *result = win16::IDOK;
  return true;
}

std::string COleInsertDialog::Describe(HWND dialog) const {
  return "Insert Object: " + (Checked(dialog, kFromFile) ? ItemText(dialog, kFile) : SelectedLine(dialog, kTypes));
}

// Meant to be called after DoModal returned IDOK, since it works from the members OnCommand
// filled. Returns 0 for a null item or when the item could not be made.
BOOL COleInsertDialog::CreateItem(COleClientItem* item) {
  if (item == nullptr) return 0;
  BOOL made = 0;
  switch (selection_) {
    case createNewItem:
      made = item->CreateNewItem(clsid_) ? 1 : 0;
      break;
    case insertFromFile:
      made = item->CreateFromFile(path_.c_str(), clsid_);
      break;
    case linkToFile: {
      // A link to the whole file, through the same path as a pasted link.
      struct LinkOffer : ole::DataObject {
        ole::LinkSource link;
        // Link Source is the sole format offered, so the item can make nothing but a link from it.
        std::vector<ole::FORMATETC> Formats() override { return {{ole::LinkSourceFormat(), ole::DVASPECT_CONTENT}}; }
        win16::HGLOBAL GetData(const ole::FORMATETC& f) override {
          return f.cfFormat == ole::LinkSourceFormat() ? ole::MakeLinkSource(link) : 0;
        }
      };
      auto offer = std::make_shared<LinkOffer>();
      // The empty last field is the item within the file; left empty, the link names no part of
      // it.
      offer->link = ole::LinkSource{clsid_, path_, ""};
      COleDataObject data;
      // The data object shares the offer, which therefore lives until CreateLinkFromData has read
      // it.
      data.Attach(offer);
      made = item->CreateLinkFromData(&data);
      break;
    }
  }
  // The aspect is set once there is an object; a failed item keeps the aspect it had.
  if (made) item->SetDrawAspect(GetDrawAspect());
  return made;
}

// ----------------------------------------------------------------- Paste Special

namespace {

enum : WORD { kPaste = 2200, kPasteLink = 2201, kAs = 2202, kResult = 2203, kPasteIcon = 2204, kSource = 2205 };
const DialogItem kPasteItems[] = {
    {"static", "Source:", 0xFFFF, kShown, 6, 4, 30, 9},
    {"static", "", kSource, kShown, 38, 4, 170, 9},
    {"button", "&Paste", kPaste, kTab | win16::BS_AUTORADIOBUTTON, 6, 22, 50, 10},
    {"button", "Paste &Link", kPasteLink, kTab | win16::BS_AUTORADIOBUTTON, 6, 36, 50, 10},
    {"static", "&As:", 0xFFFF, kShown, 62, 14, 30, 9},
    {"listbox", "", kAs, kList, 62, 24, 146, 60},
    {"button", "&Display As Icon", kPasteIcon, kTab | win16::BS_AUTOCHECKBOX, 62, 88, 80, 10},
    {"static", "", kResult, kShown, 6, 102, 202, 18},
    {"button", "OK", win16::IDOK, kTab | win16::BS_DEFPUSHBUTTON, 216, 6, 50, 14},
    {"button", "Cancel", win16::IDCANCEL, kTab | win16::BS_PUSHBUTTON, 216, 24, 50, 14},
};
const DialogTemplate kPasteTemplate{kBox, 20, 20, 274, 124, "Paste Special", kPasteItems,
                                    sizeof kPasteItems / sizeof kPasteItems[0]};

}  // namespace

COlePasteSpecialDialog::COlePasteSpecialDialog(win16::DWORD flags, COleDataObject* data, CWnd* parent)
    : COleDialog(parent), flags_(flags), data_(data) {
  // Without data from the caller the dialog attaches to the clipboard itself and points data_ at
  // its own member. Data that the caller passes must stay alive until CreateItem has run, as it is
  // read again there.
  if (data_ == nullptr) {
    own_data_.AttachClipboard();
    data_ = &own_data_;
  }
}

COlePasteSpecialDialog::~COlePasteSpecialDialog() = default;

// The string resource holds the list's name and the explanation, parted by a line break:
// "Picture\nInserts a picture." gives the name "Picture" and the result text "Inserts a picture.".
// Without a break the result text is empty. The format is added for the content aspect.
void COlePasteSpecialDialog::AddFormat(win16::UINT format, win16::DWORD, win16::UINT name_id, BOOL, BOOL link) {
  char text[256] = "";
  win16::LoadString(AfxGetResourceHandle(), name_id, text, sizeof text);
  std::string name = text, result;
  if (const size_t nl = name.find('\n'); nl != std::string::npos) {
    result = name.substr(nl + 1);
    name.erase(nl);
  }
  AddFormat(ole::FORMATETC{static_cast<uint16_t>(format), ole::DVASPECT_CONTENT}, name, result, link);
}

// Formats have to be added before DoModal, as the list is filled from entries_ when the box opens.
// The order of the calls is the order of the lines.
void COlePasteSpecialDialog::AddFormat(const ole::FORMATETC& format, const std::string& name, const std::string& result,
                                       BOOL link) {
  entries_.push_back({format, name, result, link != 0});
}

// Adds entries whether or not the data offers them; FillList later shows those that can be used.
void COlePasteSpecialDialog::AddStandardFormats(BOOL link) {
  // The object's own name where the data describes it.
  std::string type = "Object";
  // The block is a copy made for this call, so it is freed here whether or not it could be read.
  // An unreadable descriptor or an empty name leaves "Object".
  if (win16::HGLOBAL block = data_->GetGlobalData(ole::ObjectDescriptorFormat())) {
    ole::ObjectDescriptor descriptor;
    if (ole::ReadObjectDescriptor(block, &descriptor) && !descriptor.full_type_name.empty())
      type = descriptor.full_type_name;
    win16::GlobalFree(block);
  }
  AddFormat({ole::EmbedSourceFormat(), ole::DVASPECT_CONTENT}, type,
            "Inserts the contents of the clipboard into your document as " + type + ".", 0);
  if (link)
    AddFormat({ole::LinkSourceFormat(), ole::DVASPECT_CONTENT}, type,
              "Inserts a picture of the clipboard contents into your document, linked to its source.", 1);
  AddFormat({win16::CF_METAFILEPICT, ole::DVASPECT_CONTENT}, "Picture",
            "Inserts the contents of the clipboard into your document as a picture.", 0);
}

const DialogTemplate& COlePasteSpecialDialog::Template() const { return kPasteTemplate; }

void COlePasteSpecialDialog::FillList(HWND dialog) {
  win16::SendDlgItemMessage(dialog, kAs, win16::LB_RESETCONTENT, 0, 0);
  listed_.clear();
  const bool link = Checked(dialog, kPasteLink);
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    // Linking needs a link source, whatever format the entry names.
    const bool offered = link ? e.link && data_->IsDataAvailable(ole::LinkSourceFormat())
                              : !e.link && data_->IsDataAvailable(e.format.cfFormat, &e.format);
    if (!offered) continue;
    listed_.push_back(static_cast<int>(i));
    AddLine(dialog, kAs, e.name);
  }
  if (!listed_.empty()) win16::SendDlgItemMessage(dialog, kAs, win16::LB_SETCURSEL, 0, 0);
  // An empty list gives -1 here, which clears the explanation left from the other mode.
  const int at = ListSelection(dialog, kAs);
  win16::SetWindowText(win16::GetDlgItem(dialog, kResult),
                       at >= 0 ? entries_[static_cast<size_t>(listed_[static_cast<size_t>(at)])].result.c_str() : "");
  // With nothing to paste in this mode OK is greyed; switching the mode fills the list again and
  // can bring it back.
  win16::EnableWindow(win16::GetDlgItem(dialog, win16::IDOK), listed_.empty() ? 0 : 1);
}

void COlePasteSpecialDialog::OnInit(HWND dialog) {
  bool any_link = false;
  for (const Entry& e : entries_) any_link = any_link || e.link;
  // Paste Link needs both an entry the program added for linking and a link source in the data.
  const bool can_link = any_link && data_->IsDataAvailable(ole::LinkSourceFormat());
  win16::EnableWindow(win16::GetDlgItem(dialog, kPasteLink), can_link ? 1 : 0);
  // A request to start with Paste Link falls back to Paste when linking is not possible, so a
  // disabled button is not the one checked.
  Check(dialog, (flags_ & PSF_SELECTPASTELINK) && can_link ? kPasteLink : kPaste, true);
  Check(dialog, kPasteIcon, (flags_ & PSF_CHECKDISPLAYASICON) != 0);
  std::string source = "Unknown";
  if (win16::HGLOBAL block = data_->GetGlobalData(ole::ObjectDescriptorFormat())) {
    ole::ObjectDescriptor descriptor;
    if (ole::ReadObjectDescriptor(block, &descriptor) && !descriptor.source_of_copy.empty())
      source = descriptor.source_of_copy;
    win16::GlobalFree(block);
  }
  win16::SetWindowText(win16::GetDlgItem(dialog, kSource), source.c_str());
  // Has to follow the setting of the radio buttons, because FillList reads them to choose which
  // entries to show.
  FillList(dialog);
  win16::SetFocus(win16::GetDlgItem(dialog, kAs));
}

bool COlePasteSpecialDialog::OnCommand(HWND dialog, WORD id, WORD code, int* result) {
  // The two modes show different entries, so the list is filled again and the selection returns to
  // the first line.
  if (id == kPaste || id == kPasteLink) {
    Check(dialog, kPaste, id == kPaste);
    Check(dialog, kPasteLink, id == kPasteLink);
    FillList(dialog);
    return false;
  }
  // Keeps the explanation in step with the user's selection. FillList sets the text itself,
  // because selecting a line by message sends no such notification.
  if (id == kAs && code == win16::LBN_SELCHANGE) {
    const int at = ListSelection(dialog, kAs);
    if (at >= 0)
      win16::SetWindowText(win16::GetDlgItem(dialog, kResult),
                           entries_[static_cast<size_t>(listed_[static_cast<size_t>(at)])].result.c_str());
    return false;
  }
  if (id == kAs && code == win16::LBN_DBLCLK) id = win16::IDOK;
  if (id == win16::IDCANCEL) {
    *result = win16::IDCANCEL;
    return true;
  }
  if (id != win16::IDOK) return false;
  const int at = ListSelection(dialog, kAs);
  if (at < 0 || static_cast<size_t>(at) >= listed_.size()) return false;
  // Stores the index into entries_, not the line number, so it does not depend on which lines the
  // list showed.
  chosen_ = listed_[static_cast<size_t>(at)];
  link_chosen_ = Checked(dialog, kPasteLink);
  icon_ = Checked(dialog, kPasteIcon);
  *result = win16::IDOK;
  return true;
}

std::string COlePasteSpecialDialog::Describe(HWND dialog) const {
  return std::string("Paste Special ") + (Checked(dialog, kPasteLink) ? "Link" : "Paste") + ": " +
         SelectedLine(dialog, kAs);
}

// The link choice is tested before the format, since a link entry may name any format. Before an
// entry has been accepted with OK the answer is pasteOther.
COlePasteSpecialDialog::Selection COlePasteSpecialDialog::GetSelectionType() const {
  if (chosen_ < 0) return pasteOther;
  if (link_chosen_) return pasteLink;
  const uint16_t format = entries_[static_cast<size_t>(chosen_)].format.cfFormat;
  if (format == ole::EmbedSourceFormat()) return pasteNormal;
  if (format == win16::CF_METAFILEPICT) return pasteStatic;
  return pasteOther;
}

// Together with pasteOther this tells the caller which format to fetch and paste itself; 0 means
// nothing was chosen.
win16::UINT COlePasteSpecialDialog::GetSelectedFormat() const {
  return chosen_ < 0 ? 0 : entries_[static_cast<size_t>(chosen_)].format.cfFormat;
}

// Makes objects, links and pictures from the same data the box showed. For pasteOther it makes
// nothing and returns 0, and the caller has to handle that format.
BOOL COlePasteSpecialDialog::CreateItem(COleClientItem* item) {
  if (item == nullptr) return 0;
  BOOL made = 0;
  switch (GetSelectionType()) {
    case pasteLink:
      made = item->CreateLinkFromData(data_);
      break;
    case pasteNormal:
      made = item->CreateFromData(data_);
      break;
    case pasteStatic:
      made = item->CreateStaticFromData(data_);
      break;
    default:
      return 0;
  }
  if (made) item->SetDrawAspect(GetDrawAspect());
  return made;
}

// ----------------------------------------------------------------- Links

namespace {

enum : WORD { kLinks = 2300, kUpdateNow = 2301, kChangeSource = 2302, kBreakLink = 2303, kNewSource = 2304 };
const DialogItem kLinksItems[] = {
    {"static", "&Links:", 0xFFFF, kShown, 6, 4, 60, 9},
    {"listbox", "", kLinks, kList, 6, 14, 200, 70},
    {"static", "&Source:", 0xFFFF, kShown, 6, 88, 40, 9},
    {"edit", "", kNewSource, kTab | win16::WS_BORDER | win16::ES_AUTOHSCROLL, 6, 98, 200, 12},
    {"button", "Close", win16::IDOK, kTab | win16::BS_DEFPUSHBUTTON, 214, 6, 64, 14},
    {"button", "&Update Now", kUpdateNow, kTab | win16::BS_PUSHBUTTON, 214, 24, 64, 14},
    {"button", "&Change Source", kChangeSource, kTab | win16::BS_PUSHBUTTON, 214, 42, 64, 14},
    {"button", "&Break Link", kBreakLink, kTab | win16::BS_PUSHBUTTON, 214, 60, 64, 14},
};
const DialogTemplate kLinksTemplate{kBox, 20, 20, 286, 118, "Links", kLinksItems,
                                    sizeof kLinksItems / sizeof kLinksItems[0]};

}  // namespace

COleLinksDialog::COleLinksDialog(COleDocument* document, CWnd* parent) : COleDialog(parent), document_(document) {}

const DialogTemplate& COleLinksDialog::Template() const { return kLinksTemplate; }

void COleLinksDialog::Fill(HWND dialog) {
  const int keep = std::max(ListSelection(dialog, kLinks), 0);
  win16::SendDlgItemMessage(dialog, kLinks, win16::LB_RESETCONTENT, 0, 0);
  links_ = Items(document_, true, false);
  for (COleClientItem* item : links_) {
    ole::LinkSource link;
    item->GetLinkSource(&link);
    // A line reads as the path, then "!" and the item if the link names one, then the mark when
    // the link is not up to date, for example "a.doc!Part1  (unavailable)".
    AddLine(dialog, kLinks,
            link.path + (link.item.empty() ? "" : "!" + link.item) + (item->IsLinkUpToDate() ? "" : "  (unavailable)"));
  }
  if (!links_.empty())
    win16::SendDlgItemMessage(dialog, kLinks, win16::LB_SETCURSEL,
                              static_cast<WPARAM>(std::min<int>(keep, static_cast<int>(links_.size()) - 1)), 0);
}

// links_ holds plain pointers to the document's items, which must stay in the document while the
// box is open. No selection gives null, and the commands check for it.
COleClientItem* COleLinksDialog::Selected(HWND dialog) const {
  const int at = ListSelection(dialog, kLinks);
  return at >= 0 && static_cast<size_t>(at) < links_.size() ? links_[static_cast<size_t>(at)] : nullptr;
}

void COleLinksDialog::OnInit(HWND dialog) {
  Fill(dialog);
  win16::SetFocus(win16::GetDlgItem(dialog, kLinks));
}

bool COleLinksDialog::OnCommand(HWND dialog, WORD id, WORD, int* result) {
  COleClientItem* item = Selected(dialog);
  switch (id) {
    case win16::IDOK:
    // Cancel answers like Close: the commands have already changed the items, so there is nothing
    // left to take back.
    case win16::IDCANCEL:
      *result = win16::IDOK;
      return true;
    case kUpdateNow:
      if (item != nullptr && !item->UpdateLink())
        win16::MessageBox(dialog, "The link source is not available.", "Links", win16::MB_OK);
      Fill(dialog);
      return false;
    // The present source is read first and its path alone replaced, so the link keeps its class
    // and its item within the file. With no selection or no path typed the command does nothing.
    case kChangeSource: {
      ole::LinkSource link;
      const std::string path = ItemText(dialog, kNewSource);
      if (item == nullptr || path.empty() || !item->GetLinkSource(&link)) return false;
      link.path = path;
      if (!item->SetLinkSource(link))
        win16::MessageBox(dialog, "The link source is not available.", "Links", win16::MB_OK);
      // The document is marked as changed even after the message above.
      if (document_ != nullptr) document_->SetModifiedFlag();
      Fill(dialog);
      return false;
    }
    case kBreakLink:
      // The second branch is also reached with nothing selected, which is why it tests item again;
      // the document is marked as changed when a link was in fact broken. That item is then a
      // static picture, so Fill no longer lists it.
      if (item != nullptr && !item->FreezeLink())
        win16::MessageBox(dialog, "The link could not be broken.", "Links", win16::MB_OK);
      else if (item != nullptr && document_ != nullptr)
        document_->SetModifiedFlag();
      Fill(dialog);
      return false;
    default:
      return false;
  }
}

std::string COleLinksDialog::Describe(HWND dialog) const { return "Links: " + SelectedLine(dialog, kLinks); }

// ----------------------------------------------------------------- update links

namespace {

enum : WORD { kProgress = 2500 };
const DialogItem kUpdateItems[] = {
    {"static", "Updating links...", 0xFFFF, kShown, 6, 6, 150, 9},
    {"static", "", kProgress, kShown, 6, 20, 150, 9},
    {"button", "Stop", win16::IDCANCEL, kTab | win16::BS_DEFPUSHBUTTON, 60, 36, 50, 14},
};
const DialogTemplate kUpdateTemplate{kBox, 40, 40, 164, 56, "Update Links", kUpdateItems,
                                     sizeof kUpdateItems / sizeof kUpdateItems[0]};
constexpr WORD kUpdateNext = 0x7FF0;  // posted to itself: the next item

}  // namespace

// The items are gathered here, not when the box opens, so none of them may be deleted before
// DoModal has returned. The second argument is ignored.
COleUpdateDialog::COleUpdateDialog(COleDocument* document, BOOL, BOOL update_links, BOOL update_embeddings, CWnd* parent)
    : COleDialog(parent), items_(Items(document, update_links != 0, update_embeddings != 0)) {}

int COleUpdateDialog::DoModal() {
  // With nothing to update no box appears, and the answer is success.
  if (items_.empty()) return win16::IDOK;
  const int result = COleDialog::DoModal();
  // Stopped early, or by the null display's nobody: what is left is updated
  // only when the dialog went through.
  return result == win16::IDOK && !failed_ ? win16::IDOK : win16::IDCANCEL;
}

const DialogTemplate& COleUpdateDialog::Template() const { return kUpdateTemplate; }

// Resetting the count and the failure mark lets the same object be run more than once.
void COleUpdateDialog::OnInit(HWND dialog) {
  done_ = 0;
  failed_ = false;
  // Each item in its own turn of the queue, so Stop is heard between them.
  win16::PostMessage(dialog, win16::WM_COMMAND, kUpdateNext, 0);
}

// Updates one item for each kUpdateNext. With two items the first message shows "1 of 2" and posts
// another; the second shows "2 of 2" and closes the box.
bool COleUpdateDialog::OnCommand(HWND dialog, WORD id, WORD, int* result) {
  if (id == win16::IDCANCEL) {
    *result = win16::IDCANCEL;
    return true;
  }
  if (id != kUpdateNext) return false;
  if (done_ < items_.size()) {
    // A failure is remembered and the remaining items are still updated; DoModal turns the mark
    // into IDCANCEL at the end.
    if (!items_[done_]->UpdateLink()) failed_ = true;
    ++done_;
    const std::string progress = std::to_string(done_) + " of " + std::to_string(items_.size());
    win16::SetWindowText(win16::GetDlgItem(dialog, kProgress), progress.c_str());
  }
  if (done_ < items_.size()) {
    // Posted rather than sent: a sent message would run the next item inside this one, and a click
    // on Stop would wait until the last was done.
    win16::PostMessage(dialog, win16::WM_COMMAND, kUpdateNext, 0);
    return false;
  }
  *result = win16::IDOK;
  return true;
}

std::string COleUpdateDialog::Describe(HWND dialog) const { return "Update Links: " + ItemText(dialog, kProgress); }

// ----------------------------------------------------------------- Change Icon

namespace {

enum : WORD { kCurrent = 2400, kDefault = 2401, kLabel = 2402 };
const DialogItem kIconItems[] = {
    {"button", "&Current", kCurrent, kTab | win16::BS_AUTORADIOBUTTON, 6, 8, 60, 10},
    {"button", "&Default", kDefault, kTab | win16::BS_AUTORADIOBUTTON, 6, 22, 60, 10},
    {"static", "&Label:", 0xFFFF, kShown, 6, 40, 30, 9},
    {"edit", "", kLabel, kTab | win16::WS_BORDER | win16::ES_AUTOHSCROLL, 38, 38, 120, 12},
    {"button", "OK", win16::IDOK, kTab | win16::BS_DEFPUSHBUTTON, 166, 6, 50, 14},
    {"button", "Cancel", win16::IDCANCEL, kTab | win16::BS_PUSHBUTTON, 166, 24, 50, 14},
};
const DialogTemplate kIconTemplate{kBox, 20, 20, 224, 58, "Change Icon", kIconItems,
                                   sizeof kIconItems / sizeof kIconItems[0]};

// An icon picture: a framed square with the class's initial, the label below.
win16::HGLOBAL IconPicture(const std::string& label, const std::string& type) {
  win16::HDC dc = win16::CreateMetaFile(nullptr);
  if (dc == 0) return 0;
  // The picture is drawn in its own units and stretched to whatever rectangle it is played into,
  // so the coordinates below hold for any size.
  win16::SetMapMode(dc, win16::MM_ANISOTROPIC);
  win16::SetWindowOrg(dc, 0, 0);
  // The window of 64 by 48 units matches the extent given further down: 64 / 96 inch * 2540 is
  // about 1693 and 48 / 96 * 2540 is 1270. A change of one needs a change of the other. The
  // 32-unit square starts at 16, which centres it.
  win16::SetWindowExt(dc, 64, 48);
  win16::Rectangle(dc, 16, 0, 48, 32);
  const std::string initial = type.empty() ? "?" : type.substr(0, 1);
  win16::TextOut(dc, 28, 8, initial.c_str(), static_cast<int16_t>(initial.size()));
  win16::TextOut(dc, 0, 34, label.c_str(), static_cast<int16_t>(label.size()));
  win16::HMETAFILE metafile = win16::CloseMetaFile(dc);
  if (metafile == 0) return 0;
  // 64 by 48 dots of a 96 dpi screen, in HIMETRIC.
  win16::HGLOBAL block = win16::MetaFilePictBlock({win16::MM_ANISOTROPIC, 1693, 1270, metafile});
  // Without a block there is nothing to carry the metafile, so it is deleted here; otherwise it
  // goes out with the block.
  if (block == 0) win16::DeleteMetaFile(metafile);
  return block;
}

}  // namespace

COleChangeIconDialog::COleChangeIconDialog(COleClientItem* item, win16::DWORD, CWnd* parent)
    : COleDialog(parent), item_(item) {}

const DialogTemplate& COleChangeIconDialog::Template() const { return kIconTemplate; }

// The label starts as the short name of the item's class, so pressing OK at once gives an icon
// under that name.
void COleChangeIconDialog::OnInit(HWND dialog) {
  CString type;
  if (item_ != nullptr) item_->GetUserType(COleClientItem::USERCLASSTYPE_SHORT, type);
  Check(dialog, item_ != nullptr && item_->GetIconicMetafile() != 0 ? kCurrent : kDefault, true);
  win16::SetWindowText(win16::GetDlgItem(dialog, kLabel), type);
  win16::SetFocus(win16::GetDlgItem(dialog, kLabel));
}

bool COleChangeIconDialog::OnCommand(HWND dialog, WORD id, WORD, int* result) {
  if (id == kCurrent || id == kDefault) {
    Check(dialog, kCurrent, id == kCurrent);
    Check(dialog, kDefault, id == kDefault);
    return false;
  }
  if (id != win16::IDOK && id != win16::IDCANCEL) return false;
  // The label is stored for Cancel too; the caller tells the two apart by what DoModal returns.
  label_ = ItemText(dialog, kLabel);
  *result = id;
  return true;
}

std::string COleChangeIconDialog::Describe(HWND dialog) const { return "Change Icon: " + ItemText(dialog, kLabel); }

// Draws an icon from the label stored when the box closed and the initial of the item's short
// class name. If the picture cannot be made the item keeps the one it had and 0 is returned.
BOOL COleChangeIconDialog::DoChangeIcon(COleClientItem* item) {
  if (item == nullptr) return 0;
  CString type;
  item->GetUserType(COleClientItem::USERCLASSTYPE_SHORT, type);
  win16::HGLOBAL picture = IconPicture(label_, static_cast<const char*>(type));
  if (picture == 0) return 0;
  item->SetIconicMetafile(picture);
  // Told after the picture is in place, so a handler that redraws the item finds the new icon.
  item->OnChange(COleClientItem::OLE_CHANGED_ASPECT, ole::DVASPECT_ICON);
  return 1;
}

// ----------------------------------------------------------------- Convert

namespace {

enum : WORD { kConvertTo = 2600, kActivateAs = 2601, kClasses = 2602, kConvertIcon = 2603 };
const DialogItem kConvertItems[] = {
    {"button", "&Convert to:", kConvertTo, kTab | win16::BS_AUTORADIOBUTTON, 6, 8, 60, 10},
    {"button", "&Activate as:", kActivateAs, kTab | win16::BS_AUTORADIOBUTTON, 6, 22, 60, 10},
    {"listbox", "", kClasses, kList, 70, 8, 130, 60},
    {"button", "&Display As Icon", kConvertIcon, kTab | win16::BS_AUTOCHECKBOX, 6, 72, 80, 10},
    {"button", "OK", win16::IDOK, kTab | win16::BS_DEFPUSHBUTTON, 208, 6, 50, 14},
    {"button", "Cancel", win16::IDCANCEL, kTab | win16::BS_PUSHBUTTON, 208, 24, 50, 14},
};
const DialogTemplate kConvertTemplate{kBox, 20, 20, 266, 88, "Convert", kConvertItems,
                                      sizeof kConvertItems / sizeof kConvertItems[0]};

}  // namespace

COleConvertDialog::COleConvertDialog(COleClientItem* item, win16::DWORD, const ole::CLSID* clsid, CWnd* parent)
    : COleDialog(parent), item_(item) {
  // A class passed by the caller takes precedence over the item's own. It is the class the choice
  // is compared with, so it decides what counts as no conversion.
  if (clsid != nullptr) clsid_ = *clsid;
  else if (item != nullptr) clsid_ = item->GetClassID();
}

const DialogTemplate& COleConvertDialog::Template() const { return kConvertTemplate; }

void COleConvertDialog::OnInit(HWND dialog) {
  classes_ = InsertableClasses();
  // If the object's class is not among the insertable ones, the first line is selected instead.
  int current = 0;
  for (size_t i = 0; i < classes_.size(); ++i) {
    AddLine(dialog, kClasses, classes_[i].name);
    if (classes_[i].clsid == clsid_) current = static_cast<int>(i);
  }
  win16::SendDlgItemMessage(dialog, kClasses, win16::LB_SETCURSEL, static_cast<WPARAM>(current), 0);
  Check(dialog, kConvertTo, true);
  Check(dialog, kConvertIcon, item_ != nullptr && item_->GetDrawAspect() == ole::DVASPECT_ICON);
  win16::SetFocus(win16::GetDlgItem(dialog, kClasses));
}

bool COleConvertDialog::OnCommand(HWND dialog, WORD id, WORD code, int* result) {
  if (id == kConvertTo || id == kActivateAs) {
    Check(dialog, kConvertTo, id == kConvertTo);
    Check(dialog, kActivateAs, id == kActivateAs);
    return false;
  }
  if (id == kClasses && code == win16::LBN_DBLCLK) id = win16::IDOK;
  if (id == win16::IDCANCEL) {
    *result = win16::IDCANCEL;
    return true;
  }
  if (id != win16::IDOK) return false;
  const int at = ListSelection(dialog, kClasses);
  if (at < 0 || static_cast<size_t>(at) >= classes_.size()) return false;
  const ole::CLSID chosen = classes_[static_cast<size_t>(at)].clsid;
  icon_ = Checked(dialog, kConvertIcon);
  // The same class again means no conversion, even with "Activate as" checked. The comparison
  // needs the old clsid_, so this line has to come before the one that overwrites it.
  selection_ = chosen == clsid_ ? noConversion : Checked(dialog, kActivateAs) ? activateAs : convertItem;
  clsid_ = chosen;
  *result = win16::IDOK;
  return true;
}

std::string COleConvertDialog::Describe(HWND dialog) const { return "Convert: " + SelectedLine(dialog, kClasses); }

// Works from what OnCommand stored, so it belongs after a DoModal that returned IDOK. The aspect
// is applied first, so a change of "Display As Icon" takes effect even when the class stays the
// same.
BOOL COleConvertDialog::DoConvert(COleClientItem* item) {
  if (item == nullptr) return 0;
  item->SetDrawAspect(icon_ ? ole::DVASPECT_ICON : ole::DVASPECT_CONTENT);
  if (selection_ == noConversion) return 1;
  // The key is built from the item's present class, so it has to be written before ConvertTo gives
  // the item the new one. The setting is stored in the registry and so goes beyond this item and
  // this document.
  if (selection_ == activateAs) {
    // Objects of the item's class run as the chosen class from now on.
    const std::string key = "CLSID\\" + item->GetClassID().ToString() + "\\TreatAs";
    const std::string value = clsid_.ToString();
    win16::RegSetValue(win16::HKEY_CLASSES_ROOT, key.c_str(), win16::REG_SZ, value.c_str(),
                       static_cast<win16::DWORD>(value.size()));
  }
  // Both remaining choices convert this item; "Activate as" differs by the registry entry written
  // above.
  return item->ConvertTo(clsid_);
}

}  // namespace winfw
