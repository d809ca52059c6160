// Command states of menu items and of windows that stand for a command.
#include "platform/winfw/cmd_ui.h"

#include <string>

#include "platform/win16/controls.h"

namespace winfw {

using namespace win16;

void CCmdUI::Enable(BOOL on) {
  if (m_pMenu != 0) {
    if (m_pSubMenu == 0)
      EnableMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther != nullptr && m_pOther->GetSafeHwnd() != 0) {
    // A window losing its enabled state passes the focus on first, so the
    // keyboard does not end up in a dead window.
    if (!on && win16::GetFocus() == m_pOther->m_hWnd && win16::GetParent(m_pOther->m_hWnd) != 0)
      win16::SetFocus(win16::GetParent(m_pOther->m_hWnd));
    m_pOther->EnableWindow(on);
  }
  m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int check) {
  if (m_pMenu != 0) {
    if (m_pSubMenu == 0) CheckMenuItem(m_pMenu, m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther != nullptr && m_pOther->GetSafeHwnd() != 0) {
    m_pOther->SendMessage(BM_SETCHECK, static_cast<WPARAM>(check));
  }
}

void CCmdUI::SetRadio(BOOL on) { SetCheck(on ? 1 : 0); }

void CCmdUI::SetText(const char* text) {
  if (m_pMenu != 0) {
    if (m_pSubMenu != 0) return;
    const int state = GetMenuState(m_pMenu, m_nIndex, MF_BYPOSITION);
    if (state < 0) return;
    char old[256] = "";
    GetMenuString(m_pMenu, m_nIndex, old, sizeof old, MF_BYPOSITION);
    if (std::string(old) == (text ? text : "")) return;
    const UINT flags = static_cast<UINT>(state) & (MF_GRAYED | MF_DISABLED | MF_CHECKED |
                                                   MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
    RemoveMenu(m_pMenu, m_nIndex, MF_BYPOSITION);
    InsertMenu(m_pMenu, m_nIndex, MF_BYPOSITION | MF_STRING | flags, m_nID, text);
  } else if (m_pOther != nullptr && m_pOther->GetSafeHwnd() != 0) {
    char old[256] = "";
    m_pOther->GetWindowText(old, sizeof old);
    if (std::string(old) != (text ? text : "")) m_pOther->SetWindowText(text);
  }
}

void CCmdUI::DoUpdate(CCmdTarget* target, BOOL disable_if_no_handler) {
  m_bEnableChanged = false;
  const BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  if (!handled && disable_if_no_handler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info;
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
}

namespace {

// Asks a command's state without touching anything: whether it is enabled.
class TestCmdUI : public CCmdUI {
 public:
  void Enable(BOOL on) override {
    enabled = on != 0;
    m_bEnableChanged = true;
  }
  void SetCheck(int) override {}
  void SetText(const char*) override {}
  bool enabled = true;
};

}  // namespace

bool IsCommandEnabled(CCmdTarget* target, UINT id) {
  TestCmdUI state;
  state.m_nID = id;
  target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
  return state.enabled;
}

void UpdateMenuItems(HMENU popup, CCmdTarget* target, BOOL auto_enable) {
  CCmdUI state;
  state.m_pMenu = popup;
  state.m_nIndexMax = static_cast<UINT>(GetMenuItemCount(popup));
  for (state.m_nIndex = 0; state.m_nIndex < state.m_nIndexMax; ++state.m_nIndex) {
    const int id = GetMenuItemID(popup, static_cast<int>(state.m_nIndex));
    if (id == 0) continue;  // a separator
    if (id == -1) {
      // A pop-up: it is enabled and greyed with its first item's command.
      const HMENU sub = GetSubMenu(popup, static_cast<int>(state.m_nIndex));
      const int first = sub != 0 ? GetMenuItemID(sub, 0) : -1;
      if (first <= 0 || static_cast<UINT>(first) >= 0xF000) continue;
      state.m_pSubMenu = sub;
      state.m_nID = static_cast<UINT>(first);
      state.DoUpdate(target, 0);
      state.m_pSubMenu = 0;
      continue;
    }
    if (static_cast<UINT>(id) >= 0xF000) continue;  // system commands, the MDI window list
    state.m_nID = static_cast<UINT>(id);
    state.DoUpdate(target, auto_enable);
    // A handler may have put items in or taken them out (the recent files);
    // it leaves m_nIndex on the last item it looked after.
    state.m_nIndexMax = static_cast<UINT>(GetMenuItemCount(popup));
  }
}

}  // namespace winfw
