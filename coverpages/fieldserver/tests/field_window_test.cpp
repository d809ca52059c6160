// A field object opened in the server's own window: its caption is the
// title alone, its menu the embedding menu, and a name chosen there is
// saved into the container by File Update.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "coverpages/editor/cover_class_ids.h"
#include "coverpages/fieldserver/field_view.h"
#include "coverpages/fieldserver/slot_app.h"
#include "platform/win16/menus.h"
#include "platform/winfw/doc_template.h"

// Supplies win16_resources_pageslot, which the test registers as the module's resources.
WIN16_RESOURCE_SCRIPT(pageslot);

namespace pageslot {
namespace {

class App : public winfw::CWinApp {
 public:
  App() : CWinApp("Cover Page Addressbook Fields") {}
};

// Stands in for the container and only counts its calls: SaveObject reports success without
// writing anything, so the test sees how often a save was asked for, not what was stored.
class Saves : public ole::ClientSite {
 public:
  ole::HRESULT SaveObject() override {
    ++saves;
    return ole::S_OK;
  }
  void OnDataChange(uint32_t) override { ++changes; }
  void OnPosRectChange(const win16::RECT&) override {}
  void OnUIDeactivate() override {}
  void OnInPlaceDeactivate() override {}
  void OnShowWindow(bool) override {}
  int saves = 0, changes = 0;
};

TEST(FieldWindow, TheOwnWindowShowsTheTitleAloneAndUpdateSavesTheChoice) {
  // Set before the module is registered and any window is made, and removed again at the end so
  // that later tests in the process do not inherit it.
  setenv("WIN16_DESK", "none", 1);
  static App app;
  static const win16::HINSTANCE instance = win16::RegisterModule("PAGESLOT", win16_resources_pageslot);
  winfw::AfxWinInit(instance);
  winfw::CSingleDocTemplate docs(2, RUNTIME_CLASS(CPageslotDoc), RUNTIME_CLASS(CMainFrame), RUNTIME_CLASS(CFields));
  // 5 is the menu for the server's own window and 4 the one for in-place editing; the open verb
  // below therefore shows menu 5.
  docs.SetServerInfo(5, 4, RUNTIME_CLASS(CInPlaceFrame));
  auto* document = static_cast<CPageslotDoc*>(docs.CreateNewDocument());
  ASSERT_NE(document, nullptr);
  ASSERT_TRUE(document->OnNewDocument());
  // The unique_ptr handed to the server object owns the document, so closing its frame must not
  // delete it a second time.
  document->m_bAutoDelete = false;
  std::shared_ptr<ole::Storage> storage;
  ASSERT_EQ(ole::StgCreateStorageInMemory(storage), ole::S_OK);
  // Declared outside the inner block so that it outlives the server object, which is given its
  // address.
  Saves site;
  {
    winfw::CServerObject object(cover::CLSID_PageSlot, std::unique_ptr<winfw::COleServerDoc>(document), storage);
    object.SetClientSite(&site);
    ASSERT_EQ(object.DoVerb(ole::OLEIVERB_OPEN), ole::S_OK);
    winfw::CFrameWnd* frame = document->m_pOpenFrame;
    ASSERT_NE(frame, nullptr);
    char caption[128] = {};
    win16::GetWindowText(frame->m_hWnd, caption, sizeof caption);
    EXPECT_STREQ(caption, "Cover Page Addressbook Fields");
    const win16::HMENU bar = win16::GetMenu(frame->m_hWnd);
    ASSERT_EQ(win16::GetMenuItemCount(bar), 1);
    const win16::HMENU file = win16::GetSubMenu(bar, 0);
    EXPECT_EQ(win16::GetMenuItemID(file, 0), 57609);
    EXPECT_EQ(win16::GetMenuItemID(file, 2), 57665);

    // "@Date", chosen in the list, and File Update.
    const win16::HWND list = win16::GetDlgItem(frame->GetActiveView()->m_hWnd, 1003);
    ASSERT_NE(list, 0);
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE that a
    // user's choice would cause is sent by hand afterwards.
    win16::SendMessage(list, win16::CB_SETCURSEL, 14, 0);
    win16::SendMessage(frame->GetActiveView()->m_hWnd, win16::WM_COMMAND, 1003,
                       win16::MAKELPARAM(list, win16::CBN_SELCHANGE));
    EXPECT_EQ(document->field_name, "@Date");
    EXPECT_EQ(document->field_index, 14);
    EXPECT_GE(site.changes, 1);
    // The loop after this empties the message queue, so that work the command leaves queued is
    // done before the saves are counted.
    ASSERT_TRUE(win16::ChooseMenuCommand(frame->m_hWnd, 57609));
    win16::MSG msg;
    while (win16::PeekMessage(&msg, 0, 0, 0, win16::PM_REMOVE)) win16::DispatchMessage(&msg);
    EXPECT_EQ(site.saves, 1);
    EXPECT_FALSE(document->IsModified());
    // Update with nothing changed saves all the same: the command marks the object changed first.
    ASSERT_TRUE(win16::ChooseMenuCommand(frame->m_hWnd, 57609));
    while (win16::PeekMessage(&msg, 0, 0, 0, win16::PM_REMOVE)) win16::DispatchMessage(&msg);
    EXPECT_EQ(site.saves, 2);
  }
  unsetenv("WIN16_DESK");
}

}  // namespace
}  // namespace pageslot
