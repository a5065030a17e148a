// The application's suspend and resume reaching its windows, and the
// window icons.
#include <gtest/gtest.h>

#include <vector>

#include "framework/windows/CWindow.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using WindowSuspendTest = HeadlessTest;

// Checks that Activate(true) undoes what Deactivate did to a window and nothing more, and that
// icons set on a window arrive as native messages. KindWindow builds a small window of a chosen
// kind and records icon messages in DefaultProc before the base class handles them. The tests call
// the window directly, with no application object in between.
class KindWindow : public CWindow {
 public:
  explicit KindWindow(std::int32_t kind) : CWindow(Describe(kind)) {}
  LRESULT DefaultProc(const CNativeMessage& m) override {
    if (m.message == 0x0080) icons.push_back(m);  // WM_SETICON
    return CWindow::DefaultProc(m);
  }
  std::vector<CNativeMessage> icons;

 private:
  // Static because it runs while the base class is being constructed, before the icons vector
  // exists.
  static CWindowDescription Describe(std::int32_t kind) {
    CWindowDescription d;
    d.kind = kind;
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{20, 20, 120, 100});
    return d;
  }
};

TEST_F(WindowSuspendTest, SuspendSetsAsideAndResumeBringsBack) {
  struct Case {
    const char* name;
    std::int32_t kind;
    bool hiddenWhileSuspended;
    bool inactiveWhileSuspended;
  };
  const Case cases[] = {
      {"document", kWin_Document, false, true},
      {"floating palette", kWin_Palette, true, true},
      {"topmost tool stays", kWin_TopmostTool, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KindWindow window(c.kind);
    window.BeginExecution();
    Drain();
    // Stops the test if the window never showed; otherwise the palette row, which expects a hidden
    // window, could pass without any suspension.
    ASSERT_TRUE(IsWindowVisible(window.GetHandle()));
    window.ActivateView();
    ASSERT_TRUE(window.IsViewActive());
    window.Deactivate();
    Drain();
    EXPECT_EQ(!IsWindowVisible(window.GetHandle()), c.hiddenWhileSuspended);
    EXPECT_EQ(!window.IsViewActive(), c.inactiveWhileSuspended);
    window.Activate(true);
    Drain();
    EXPECT_TRUE(IsWindowVisible(window.GetHandle()));
    EXPECT_TRUE(window.IsViewActive());
    // Both marks must be gone after the resume, whichever of them the kind had set.
    EXPECT_EQ(window.GetWindowState() & (CWindow::kWS_HiddenBySuspend | CWindow::kWS_DeactivatedBySuspend), 0u);
    window.EndExecution();
  }
}

TEST_F(WindowSuspendTest, ResumeLeavesAloneWhatSuspendDidNotTouch) {
  // A window that was inactive and hidden before the suspension stays so.
  KindWindow window(kWin_Palette);
  // Creating the native window does not show it, so the window starts hidden without a call to
  // Hide.
  window.CreateNative();
  window.DeactivateView();
  window.Deactivate();
  window.Activate(true);
  EXPECT_FALSE(IsWindowVisible(window.GetHandle()));
  EXPECT_FALSE(window.IsViewActive());
  window.DestroyNative();
}

TEST_F(WindowSuspendTest, IconsGoToTheNativeWindow) {
  KindWindow window(kWin_Document);
  // Arbitrary handle values, only compared and never drawn.
  const HICON big = reinterpret_cast<HICON>(std::uintptr_t{0x1234});
  const HICON small = reinterpret_cast<HICON>(std::uintptr_t{0x5678});
  window.SetLargeIcon(big);  // no native window yet: nothing to tell
  EXPECT_TRUE(window.icons.empty());
  window.CreateNative();
  window.SetLargeIcon(big);
  window.SetSmallIcon(small);
  // One message for each setter called after creation; the icon set earlier adds none. ASSERT also
  // guards the indexing below.
  ASSERT_EQ(window.icons.size(), 2u);
  EXPECT_EQ(window.icons[0].wParam, 1u);  // ICON_BIG
  EXPECT_EQ(window.icons[0].lParam, reinterpret_cast<LPARAM>(big));
  EXPECT_EQ(window.icons[1].wParam, 0u);  // ICON_SMALL
  EXPECT_EQ(window.icons[1].lParam, reinterpret_cast<LPARAM>(small));
  window.DestroyNative();
}

}  // namespace
}  // namespace Tarvo
