// The three-dimensional controls' registrations: which windows get the
// look after register, automatic subclassing, subclassing by hand and
// unregister.
#include <gtest/gtest.h>

#include "platform/win16/ctl3d.h"
#include "platform/win16/dialogs.h"

namespace {

using namespace win16;

BOOL Quiet(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

const DialogItem kItems[] = {{"edit", "", 100, WS_VISIBLE | WS_TABSTOP, 4, 4, 60, 12}};
const DialogTemplate kDialog{WS_POPUP, 0, 0, 80, 30, "3D", kItems, 1};

TEST(Ctl3d, RegisterSubclassAutomaticallyAndUnregister) {
  constexpr HINSTANCE kApp = 0x40;
  const HWND before = CreateDialogIndirectParam(kApp, &kDialog, 0, Quiet, 0);
  EXPECT_FALSE(Ctl3dLook(before));
  EXPECT_FALSE(Ctl3dAutoSubclass(kApp));  // not registered yet
  EXPECT_TRUE(Ctl3dRegister(kApp));
  EXPECT_FALSE(Ctl3dLook(before));  // registered, but nothing subclassed
  ASSERT_TRUE(Ctl3dAutoSubclass(kApp));
  const HWND dialog = CreateDialogIndirectParam(kApp, &kDialog, 0, Quiet, 0);
  EXPECT_TRUE(Ctl3dLook(dialog));
  EXPECT_TRUE(Ctl3dLook(GetDlgItem(dialog, 100)));
  EXPECT_TRUE(Ctl3dUnregister(kApp));
  EXPECT_FALSE(Ctl3dUnregister(kApp));
  EXPECT_FALSE(Ctl3dLook(dialog));
  // By hand, for one dialog and its controls.
  EXPECT_TRUE(Ctl3dSubclassDlg(dialog, CTL3D_ALL));
  EXPECT_TRUE(Ctl3dLook(GetDlgItem(dialog, 100)));
  EXPECT_FALSE(Ctl3dLook(before));
  EXPECT_EQ(Ctl3dGetVer(), 0x0220);
  DestroyWindow(dialog);
  DestroyWindow(before);
  EXPECT_FALSE(Ctl3dLook(dialog));
}

}  // namespace
