// Tab docks on a display: a framed window holding a stack of three docks,
// the middle one collapsed to its bar and grip, kept as a PNG file.
#include <gtest/gtest.h>

#include <memory>

#include "framework/core/process/CProcess.h"
#include "framework/widgets/CTabDock.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CWindow.h"
#include "tests/framework/widgets/TabDockHost.h"
#include "tests/x11/X11Programs.h"

namespace x11_tab_dock_test {

namespace {

using namespace Tarvo;
using x11_test::PumpFor;

// Shows a stack of three tab docks in a real window, collapses the middle one and writes a picture
// of the result. The host's entries are added first, the enclosure is built over window and host,
// and Fill comes before a dock is fetched from the stack.
class DockWindow : public CWindow {
 public:
  DockWindow() : CWindow(Describe()) {}

 private:
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{200, 160, 520, 560});
    return d;
  }
};

TEST(X11TabDock, AStackOfDocksShowsItsTabsBarsAndGrips) {
  ASSERT_FALSE(KestrinIsHeadless());
  CProcess process;
  InstallWidgets();
  test::TestHost host;
  // The second argument takes the values 0, 1 and 2, matching the three passed to Fill; value 0
  // has three entries, told apart by the third argument.
  host.Add(0, 0, 0, 120);
  host.Add(0, 0, 1, 120, 10, 100000, false);
  host.Add(0, 0, 2, 120, 10, 100000, false);
  host.Add(0, 1, 0, 80);
  host.Add(0, 2, 0, 90);
  DockWindow window;
  // The window's area is 320 by 400, so this rectangle of 304 by 384 leaves 8 on each side.
  auto enclosure = std::make_unique<test::TestEnclosure>(&window, &host, CRectL{8, 8, 312, 392}, false, 0);
  enclosure->Fill(3);
  // Docks count from 0, so 1 is the middle of three.
  enclosure->GetStack()->GetDockAt(1)->Collapse();
  window.BeginExecution();
  window.SetTitle(CString("kestrin tab docks"));
  ASSERT_TRUE(x11_test::ActivateByTitle("kestrin tab docks", window.GetHandle()));
  PumpFor(300);
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "tab_docks.png"));
  // The enclosure was given pointers to window and host, so it goes first, while both still exist.
  enclosure.reset();
  window.EndExecution();
  PumpFor(50);
}

}  // namespace

}  // namespace x11_tab_dock_test
