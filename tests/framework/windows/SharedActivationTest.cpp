// Floating windows and their owner look active together: activation moves
// among the thread's windows through WM_ACTIVATE, and enabling the owner
// enables its floating windows.
#include <gtest/gtest.h>

#include "framework/windows/CWindow.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using SharedActivationTest = HeadlessTest;

// Makes an 80 x 80 window at the given x. The positions used, 20, 200 and 400, keep the three
// windows from overlapping. The super is the owner of a floating window and null for the
// documents.
CWindowDescription Describe(std::int32_t kind, CMessenger* super, int x) {
  CWindowDescription d;
  d.kind = kind;
  d.super = super;
  d.placement = CWindowPlacement(kWinState_Normal, CRectL{x, 20, x + 80, 100});
  return d;
}

struct Windows {
  CWindow document{Describe(kWin_Document, nullptr, 20)};
  CWindow other{Describe(kWin_Document, nullptr, 400)};
  CWindow* palette = nullptr;
  Windows() {
    document.BeginExecution();
    other.BeginExecution();
    // The palette comes after its owner has begun executing, since its parent handle is the
    // owner's window handle.
    palette = new CWindow(Describe(kWin_Palette, &document, 200));
    palette->BeginExecution();
    // Opening three windows moves the activation about; those messages are handled before a test
    // looks at any state.
    HeadlessTest::Drain();
  }
  // The palette ends and is deleted while its owner still exists. The two documents are members
  // and are destroyed after this body.
  ~Windows() {
    palette->EndExecution();
    delete palette;
    other.EndExecution();
    document.EndExecution();
  }
};

TEST_F(SharedActivationTest, FloatingWindowsShareTheirOwnersActivation) {
  Windows w;
  ASSERT_EQ(w.palette->GetParentHandle(), w.document.GetHandle());
  ASSERT_NE(w.palette->GetWindowState() & CWindow::kWS_Floating, 0u);
  struct Case {
    const char* name;
    int activated;  // 0 the document, 1 the other window, 2 the palette
    bool document, palette, other;
  };
  // The cases run in order on the same three windows, so each starts from the activation the one
  // before left behind. The last one needs the palette to be the active window.
  const Case cases[] = {
      {"the owner brings its palette along", 0, true, true, false},
      {"another window takes both away", 1, false, false, true},
      {"the owner again", 0, true, true, false},
      {"the palette keeps its owner active", 2, true, true, false},
      {"another window from the palette", 1, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWindow* const targets[] = {&w.document, &w.other, w.palette};
    CWindow* target = targets[c.activated];
    // The real system call is used, so the windows learn of the change through their own
    // activation messages.
    SetActiveWindow(target->GetHandle());
    Drain();
    EXPECT_EQ(w.document.IsViewActive(), c.document);
    EXPECT_EQ(w.palette->IsViewActive(), c.palette);
    EXPECT_EQ(w.other.IsViewActive(), c.other);
  }
}

TEST_F(SharedActivationTest, ShareActivationRules) {
  Windows w;
  CWindow& doc = w.document;
  CWindow& pal = *w.palette;
  CWindow& other = w.other;
  // A record names the activated window, then the deactivated one, then whether this is the
  // activation half. Null stands for a window of another program. On activation the activated
  // window and its owner or palette become active; on deactivation a window stays active if the
  // activated one is in its own group.
  struct Case {
    const char* name;
    CActivationRecord record;
    CWindow* window;
    bool before, after;
  };
  const Case cases[] = {
      // Activation.
      {"activated window", {&doc, &other, true}, &doc, false, true},
      {"palette of the activated owner", {&doc, &other, true}, &pal, false, true},
      {"owner of an activated palette", {&pal, &other, true}, &doc, false, true},
      {"the deactivated one is left alone", {&doc, &pal, true}, &pal, true, true},
      {"an unrelated window is left alone", {&doc, nullptr, true}, &other, false, false},
      // Deactivation.
      {"owner deactivated for its own palette", {&pal, &doc, false}, &doc, true, true},
      {"palette deactivated for its owner", {&doc, &pal, false}, &pal, true, true},
      {"owner deactivated for another window", {&other, &doc, false}, &doc, true, false},
      {"palette follows its deactivated owner", {&other, &doc, false}, &pal, true, false},
      {"owner follows its deactivated palette", {&other, &pal, false}, &doc, true, false},
      {"deactivated for a window of another program", {nullptr, &doc, false}, &doc, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is set directly before each call, so these cases, unlike those above, do not
    // depend on their order. Just the one window is asked to apply the record.
    c.window->SetViewActive(c.before);
    c.window->ShareActivation(c.record);
    EXPECT_EQ(c.window->IsViewActive(), c.after);
  }
}

TEST_F(SharedActivationTest, DisablingTheOwnerDisablesItsFloatingWindows) {
  Windows w;
  EnableWindow(w.document.GetHandle(), FALSE);
  // Disabling passes from the owner to the palette it owns; the other document is no part of that
  // group and stays enabled.
  EXPECT_FALSE(IsWindowEnabled(w.palette->GetHandle()));
  EXPECT_TRUE(IsWindowEnabled(w.other.GetHandle()));
  EnableWindow(w.document.GetHandle(), TRUE);
  EXPECT_TRUE(IsWindowEnabled(w.palette->GetHandle()));

  // Activated while disabled (a helper program's dialog over it closed
  // first), the owner looks inactive until it is enabled again, then
  // active with its palette.
  SetActiveWindow(w.other.GetHandle());
  HeadlessTest::Drain();
  EnableWindow(w.document.GetHandle(), FALSE);
  // The disabled document is made active but holds back its active look. Enabling it later is
  // enough to show it, with no further activation call.
  SetActiveWindow(w.document.GetHandle());
  HeadlessTest::Drain();
  EXPECT_FALSE(w.document.IsViewActive());
  EnableWindow(w.document.GetHandle(), TRUE);
  HeadlessTest::Drain();
  EXPECT_TRUE(w.document.IsViewActive());
  EXPECT_TRUE(w.palette->IsViewActive());
  EXPECT_FALSE(w.other.IsViewActive());
}

}  // namespace
}  // namespace Tarvo
