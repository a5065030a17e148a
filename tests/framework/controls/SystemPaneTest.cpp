// The system pane in a headless window: its plain native child follows the
// pane, its hooks hear activation, Tab and the loss of the target (but not
// a Tab step into its own sub-views), and the edit commands stop at it
// while it is the target.
#include <gtest/gtest.h>

#include <vector>

#include "HeadlessControlWindow.h"
#include "framework/controls/CMenu.h"
#include "framework/controls/CSystemPane.h"

namespace Tarvo {
namespace {

using test::ControlWindowTest;

// What the hooks report. They are plain functions, so each one finds its Heard through the data
// word it was registered with, cast back from an integer to a pointer. The record must therefore
// stay at one address while a hook can still fire.
struct Heard {
  int resigned = 0;
  std::vector<bool> activations;
  std::vector<bool> tabs;
};

void OnActivation(bool active, std::uintptr_t data) { reinterpret_cast<Heard*>(data)->activations.push_back(active); }
void OnResign(std::uintptr_t data) { ++reinterpret_cast<Heard*>(data)->resigned; }
bool OnTabFocus(bool forward, std::uintptr_t data) {
  reinterpret_cast<Heard*>(data)->tabs.push_back(forward);
  return true;
}
bool AlwaysTabStop(std::uintptr_t) { return true; }

class SystemPaneTest : public ControlWindowTest {
 protected:
  // The frame is 200 by 100 at (20, 30) in the window, and the geometry checks below rely on these
  // numbers. Flags are 0, so the pane is no tab stop by itself.
  CSystemPane* Pane() {
    auto* pane = new CSystemPane(window.get(), CRectL{20, 30, 220, 130}, 0, 0, CObjID("t/system"));
    pane->SetActivationHook(&OnActivation, reinterpret_cast<std::uintptr_t>(&heard));
    pane->SetResignHook(&OnResign, reinterpret_cast<std::uintptr_t>(&heard));
    pane->SetTabFocusHook(&OnTabFocus, reinterpret_cast<std::uintptr_t>(&heard));
    return pane;
  }
  // The super decides the role: a stop placed in the pane counts as its own sub-view, one placed
  // in the window as an outsider.
  static CPane* TabStop(CView* super, const CRectL& frame, const char* id) {
    return new CPane(super, frame, kView_Target | kView_TabStop, 0, CObjID(id));
  }
  Heard heard;
};

TEST_F(SystemPaneTest, ItsNativeChildFollowsThePane) {
  CSystemPane* pane = Pane();
  const HWND child = pane->GetNativeHandle();
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(CSystemPane::IsSystemPaneWindow(child));
  EXPECT_EQ(CSystemPane::FromHandle(child), pane);
  EXPECT_EQ(CSystemControl::FromHandle(child), nullptr);  // no control
  EXPECT_FALSE(CSystemPane::IsSystemPaneWindow(window->GetHandle()));
  EXPECT_EQ(GetParent(child), window->GetHandle());
  EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_CLIPCHILDREN);
  RECT r{};
  GetWindowRect(child, &r);
  POINT origin{0, 0};
  // GetWindowRect answers in screen coordinates. Subtracting the client origin makes the checks
  // independent of where the window stands.
  ClientToScreen(window->GetHandle(), &origin);
  EXPECT_EQ(r.left - origin.x, 20);
  EXPECT_EQ(r.bottom - r.top, 100);
  EXPECT_TRUE(IsWindowVisible(child));
  pane->Hide();
  EXPECT_FALSE(IsWindowVisible(child));
  pane->Show();
  pane->Disable();
  EXPECT_FALSE(IsWindowEnabled(child));
  pane->Enable();
  EXPECT_TRUE(IsWindowEnabled(child));
  // Drops whatever was heard up to here, so the list holds just the two calls that follow.
  heard.activations.clear();
  pane->DeactivateView();
  pane->ActivateView();
  EXPECT_EQ(heard.activations, (std::vector<bool>{false, true}));
  // Another program's window placed inside moves with the pane.
  const HWND guest =
      CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 5, 5, 50, 20, child, nullptr, nullptr, nullptr);
  // The pane moves 40 to the right. The guest sits 5 inside the child, so its left edge lands at
  // 60 + 5 = 65. The window itself stays put, which keeps the origin taken earlier valid.
  pane->SetFrameInSuper(CRectL{60, 30, 260, 130});
  GetWindowRect(guest, &r);
  EXPECT_EQ(r.left - origin.x, 65);
  // Destroying a native window destroys its children as well, so the guest goes with the child.
  delete pane;
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(guest));
}

TEST_F(SystemPaneTest, TabbingIntoItsOwnSubViewsSkipsTheResignHook) {
  CSystemPane* pane = Pane();
  CPane* inner = TabStop(pane, CRectL{10, 10, 60, 30}, "t/inner");
  CPane* elsewhere = TabStop(window.get(), CRectL{300, 30, 350, 50}, "t/elsewhere");
  EXPECT_FALSE(pane->IsTabStop());
  pane->SetTabStopHook(&AlwaysTabStop, 0);
  EXPECT_TRUE(pane->IsTabStop());

  pane->TakeTab(true);
  EXPECT_EQ(CMessenger::GetCurrentTarget(), static_cast<CMessenger*>(pane));
  EXPECT_EQ(heard.tabs, (std::vector<bool>{true}));
  // Becoming the target leaves the keyboard focus where it was.
  EXPECT_NE(GetFocus(), pane->GetNativeHandle());

  EXPECT_TRUE(pane->TabToFirst(true));
  EXPECT_EQ(CMessenger::GetCurrentTarget(), static_cast<CMessenger*>(inner));
  EXPECT_EQ(heard.resigned, 0);

  // The target is brought back from the inner stop first, so that the next step really leaves the
  // pane for a view outside it. That raises the count from 0 to 1.
  pane->BecomeTarget(false);
  EXPECT_TRUE(elsewhere->BecomeTarget(false));
  EXPECT_EQ(heard.resigned, 1);
  // Without a tab stop inside, there is nowhere to go.
  inner->Hide();
  EXPECT_FALSE(pane->TabToFirst(false));
}

TEST_F(SystemPaneTest, EditCommandsStopAtItWhileItIsTheTarget) {
  CSystemPane* pane = Pane();
  const CCommandMessage copy(nullptr, CObjID("tarvo/command/copy"));
  const CCommandMessage other(nullptr, CObjID("t/other"));
  // The dispatch returns true whoever takes the command, so only the window's list tells whether
  // it got past the pane.
  EXPECT_TRUE(pane->DispatchCommand(copy));
  EXPECT_EQ(window->commands.size(), 1u);  // not the target: the window had it
  ASSERT_TRUE(pane->BecomeTarget(false));
  window->commands.clear();
  EXPECT_TRUE(pane->DispatchCommand(copy));
  EXPECT_TRUE(window->commands.empty());
  // The pane is still the target here, yet a command that is no edit command passes on to the
  // window.
  EXPECT_TRUE(pane->DispatchCommand(other));
  EXPECT_EQ(window->commands.size(), 1u);

  CMenu menu(CObjID::FromNumber(16001), 0);
  auto* item = new CCommandItem(&menu, u"Copy", {}, CObjID::FromNumber(0x8020), 0);
  // Enabled beforehand, so the disabled state checked at the end can only come from the dispatch.
  item->SetEnabled(true);
  EXPECT_TRUE(pane->DispatchMenu(CMenuMessage(CObjID("tarvo/command/copy"), item, &menu, 0, false)));
  EXPECT_FALSE(item->IsEnabled());
}

}  // namespace
}  // namespace Tarvo
