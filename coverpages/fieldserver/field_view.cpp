/*
 * Links the drop-down list to the document in both directions. An update fills the list and
 * selects the entry for the document's name; a choice by the user goes back as an index to
 * ChooseField, which updates the views again.
 */
#include "coverpages/fieldserver/field_view.h"

#include <strings.h>

#include <string>
#include <vector>

#include "coverpages/editor/cover_field_name.h"
#include "coverpages/textserver/server_resources.h"

namespace pageslot {

using winfw::CFormView;

IMPLEMENT_DYNCREATE(CFields, CFormView)

BEGIN_MESSAGE_MAP(CFields, CFormView)
  ON_CONTROL(win16::CBN_SELCHANGE, IDC_FIELD_LIST, OnSelChange)
END_MESSAGE_MAP()

int FirstEntryBeginningWith(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i) {
    // Only as many characters as the name has are compared, so "@C" finds "@Company", while an
    // empty name matches the first entry.
    if (names[i].size() >= name.size() && strncasecmp(names[i].c_str(), name.c_str(), name.size()) == 0)
      return static_cast<int>(i);
  }
  return 0;
}

CFields::CFields() : CFormView(IDD_SERVER_FORM) {}
CFields::~CFields() = default;

void CFields::DoDataExchange(winfw::CDataExchange* dx) {
  CFormView::DoDataExchange(dx);
  winfw::DDX_Control(dx, IDC_FIELD_LIST, m_combo);
}

void CFields::OnUpdate(winfw::CView*, win16::LPARAM, winfw::CObject*) {
  // Each combo box is filled once: a view made for a later activation of
  // the same object gets the names too.
  if (!filled_) {
    filled_ = true;
    // The list is reached by its control number, so filling it doesn't depend on m_combo being
    // attached.
    const win16::HWND list = win16::GetDlgItem(m_hWnd, IDC_FIELD_LIST);
    std::vector<std::string> names;
    for (const auto& field : cover::kCoverFieldNames) {
      names.emplace_back(field.name);
      win16::SendMessage(list, win16::CB_ADDSTRING, 0, reinterpret_cast<win16::LPARAM>(names.back().c_str()));
    }
    const int at = FirstEntryBeginningWith(names, GetDocument()->field_name.str());
    // Selecting by message sends no CBN_SELCHANGE, so showing an entry leaves the document's
    // stored name and index alone.
    win16::SendMessage(list, win16::CB_SETCURSEL, static_cast<win16::WPARAM>(at), 0);
  }
  UpdateData(0);
}

void CFields::OnSelChange() {
  const int index = m_combo.GetCurSel();
  if (index < 0) return;
  // The list position is used as an index into kCoverFieldNames, so the list must keep the order
  // in which the names were added.
  GetDocument()->ChooseField(index);
}

}  // namespace pageslot
