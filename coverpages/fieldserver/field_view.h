// The field object's view: a drop-down list of the sixteen field names on
// the form of dialog 102, in place in the container or in the server's own
// window.
#pragma once

#include "coverpages/fieldserver/page_slot_doc.h"
#include "platform/winfw/combo_box.h"
#include "platform/winfw/data_exchange.h"
#include "platform/winfw/views.h"

namespace pageslot {

class CFields : public winfw::CFormView {
  DECLARE_DYNCREATE(CFields)
 public:
  CFields();
  ~CFields() override;
  CPageslotDoc* GetDocument() const { return static_cast<CPageslotDoc*>(m_pDocument); }

  // Control 1003 as the combo box.
  void DoDataExchange(winfw::CDataExchange* dx) override;
  // The list gets the names (once for its combo box) with the document's
  // name selected: the first entry that begins with it, ignoring case, or
  // the first entry. The view is not repainted.
  void OnUpdate(winfw::CView* sender, win16::LPARAM hint, winfw::CObject* hint_object) override;
  // A name chosen: the document takes it, its views and its container's
  // picture follow.
  void OnSelChange();

  winfw::CComboBox m_combo;

 private:
  bool filled_ = false;

  DECLARE_MESSAGE_MAP()
};

// The list index of the first of `names` that begins with `name`, ignoring
// case; 0 when none does.
int FirstEntryBeginningWith(const std::vector<std::string>& names, const std::string& name);

}  // namespace pageslot
