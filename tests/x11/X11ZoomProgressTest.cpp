// The zoom panel, progress bars and the progress dialog on a display: a
// framed window with a zoom panel (its field opening its menu on another
// program's click) and a half-filled bar whose highlight the screen shows
// 100 pixels wide, then a progress dialog above its disabled owner that
// Escape cancels without closing; both kept as PNG files to look at (the
// first with the drawn scroll bars' themed looks beside them).
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "framework/controls/CCustomScrollbar.h"
#include "framework/controls/CMenu.h"
#include "framework/controls/CProgressBar.h"
#include "framework/controls/CProgressDialog.h"
#include "framework/controls/CZoomPanel.h"
#include "framework/core/process/CProcess.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CScroller.h"
#include "framework/windows/CWindow.h"
#include "platform/WinGdi.h"
#include "platform/WinUser.h"
#include "tests/x11/X11Programs.h"

namespace x11_zoom_progress_test {

namespace {

using namespace Tarvo;
using x11_test::PumpFor;
using x11_test::PumpUntil;
using x11_test::Xdotool;

std::string At(int v) { return std::to_string(v); }

CWindowDescription Document(const CRectL& content) {
  CWindowDescription d;
  d.kind = kWin_Document;
  d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
  d.placement = CWindowPlacement(kWinState_Normal, content);
  return d;
}

// How many pixels of one screen row have the colour (a COLORREF).
int CountOnScreen(int x, int y, int width, COLORREF colour) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), 1, AllPlanes, ZPixmap);
  int n = 0;
  const unsigned long want = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
  for (int i = 0; image && i < width; ++i) n += (XGetPixel(image, i, 0) & 0xFFFFFF) == want ? 1 : 0;
  if (image) XDestroyImage(image);
  XCloseDisplay(display);
  return n;
}

TEST(X11ZoomProgress, ZoomPanelAndProgressBarsInAFramedWindow) {
  ASSERT_FALSE(KestrinIsHeadless());
  CProcess process;
  InstallWidgets();
  CWindow window(Document(CRectL{220, 200, 540, 330}));
  auto* panel = new CZoomPanel(&window, CRectL{20, 20, 133, 38}, 0, 0, CObjID("x/zoom"), false);
  panel->SetZoom(0.0625);
  CMenu menu(CObjID::FromNumber(16001), 0);
  new CCommandItem(&menu, u"100%", {}, CObjID::FromNumber(0x8001), 0);
  panel->SetMenu(&menu);
  auto* half = new CProgressBar(&window, CRectL{20, 60, 220, 75}, 0, 0, CObjID("x/half"), false);
  auto* busy = new CProgressBar(&window, CRectL{20, 90, 220, 105}, 0, 0, CObjID("x/busy"), false);
  // The drawn scroll bars in their two themed looks, for the eye.
  new CCustomScrollbar(&window, CRectL{290, 10, 305, 120}, 0, 0, CObjID("x/themed"), kScrollbarStyle_Tolvek,
                       kControlOrient_Vertical, 30, 0, 100, 25, true);
  new CCustomScrollbar(&window, CRectL{20, 115, 220, 124}, 0, 0, CObjID("x/mini"), kScrollbarStyle_TolvekMini,
                       kControlOrient_Horizontal, 60, 0, 100, 25, true);
  window.BeginExecution();
  window.SetTitle(CString("kestrin zoom panel test"));
  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin zoom panel test", window.GetHandle()));
  half->SetValue(0.5, true);
  busy->SetValue(-1, true);
  PumpFor(300);

  POINT bar{20, 67};
  ClientToScreen(window.GetHandle(), &bar);
  EXPECT_EQ(CountOnScreen(bar.x, bar.y, 200, GetSysColor(COLOR_HIGHLIGHT)), 100);
  POINT stripes{20, 97};
  ClientToScreen(window.GetHandle(), &stripes);
  const int striped = CountOnScreen(stripes.x, stripes.y, 200, GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_GT(striped, 50);
  EXPECT_LT(striped, 150);
  EXPECT_EQ(panel->GetZoomText().ToUTF8String(), "6.3%");
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "zoom_panel.png"));

  // Another program's click on the field opens the menu above it; Escape
  // closes it again.
  POINT field{20 + 60, 29};
  ClientToScreen(window.GetHandle(), &field);
  ASSERT_TRUE(Xdotool({"mousemove", "--sync", At(field.x), At(field.y)}));
  // The menu runs its own loop inside the click; another program's
  // Escape ends it.
  const DWORD thread = GetCurrentThreadId();
  std::thread user([thread] {
    x11_test::WaitForShownPopups(thread, 1);
    Xdotool({"key", "Escape"});
  });
  ASSERT_TRUE(Xdotool({"click", "1"}));
  const bool opened = PumpUntil([&] { return menu.ClosedSince(0.0); }, 5);
  user.join();
  EXPECT_TRUE(opened);
  EXPECT_EQ(panel->GetArrowState() & CZoomPanel::kArrow_Pressed, 0u);
  panel->SetMenu(nullptr);
  window.EndExecution();
  PumpFor(50);
}

TEST(X11ZoomProgress, ProgressDialogOverItsDisabledOwner) {
  ASSERT_FALSE(KestrinIsHeadless());
  CProcess process;
  InstallWidgets();
  CWindow owner(Document(CRectL{120, 120, 620, 420}));
  owner.BeginExecution();
  owner.SetTitle(CString("kestrin progress owner"));
  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin progress owner", owner.GetHandle()));
  CProgressDialog dialog(&owner, CString("Converting lens files"), CString("Lens 2 of 5: 24-70 mm"), 0.0, true, true);
  dialog.SetProgress(2, 5);
  ASSERT_TRUE(dialog.IsRunning());
  ASSERT_TRUE(x11_test::ActivateByTitle("Converting lens files", dialog.GetHandle()));
  EXPECT_FALSE(IsWindowEnabled(owner.GetHandle()));
  PumpFor(400);
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(dialog.GetHandle(), "progress_dialog.png"));

  ASSERT_TRUE(Xdotool({"key", "Escape"}));
  EXPECT_TRUE(PumpUntil([&] { return dialog.IsCancelled(); }));
  EXPECT_TRUE(dialog.IsRunning());
  EXPECT_TRUE(IsWindowVisible(dialog.GetHandle()));
  dialog.EndProgress();
  EXPECT_TRUE(IsWindowEnabled(owner.GetHandle()));
  owner.EndExecution();
  PumpFor(50);
}

}  // namespace

}  // namespace x11_zoom_progress_test
