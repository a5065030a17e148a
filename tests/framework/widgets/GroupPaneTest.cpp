// Native radio buttons in group panes: exclusive choice with one value
// message, arrow-key navigation that wraps, mnemonics, Tab stops, Space
// over a zoom pane; and the frame insert's margin and gap.
#include <gtest/gtest.h>

#include "framework/controls/CButtonControls.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/process/CPlatformDesktopHost.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutKeyReaders.h"
#include "framework/widgets/CFrameInsert.h"
#include "framework/widgets/CGroupPane.h"
#include "framework/widgets/CRadioButton.h"
#include "framework/windows/CZoomPane.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

// Drives a group pane with two radio buttons and one check button through simulated native mouse
// and keyboard input, then compares on states, the target and the messages the window recorded.
// SetUp loads the layout and finds the widgets by ID. ClickNative and Key inject the input and
// pump the waiting messages, so a test can read the result straight afterwards. The window's
// values and commands lists grow over a test, so expected counts are running totals unless the
// test clears them. Two tests load further layouts of their own.
class GroupPaneTest : public test::WidgetTest {
 protected:
  // The target's focus goes to the native windows, as in the program.
  void BeforeWindow() override { SetDesktopHost(&GetPlatformDesktopHost()); }
  void SetUp() override {
    WidgetTest::SetUp();
    // persp starts on, so the group has a value before the first click. Its label carries a
    // mnemonic, while the doubled ampersand in the other radio label is there to give none.
    Load(
        "CPane(view_options: kView_Target) { CGroupPane(view_id: 'lens', width: 200, view_options: kView_Target) {"
        "  CRadioButton(view_id: 'persp', button_label: '&Perspective', button_value: kOn);"
        "  CRadioButton(view_id: 'fish', button_label: 'Fish&&eye');"
        "  CCheckButton(view_id: 'box', button_label: 'Option'); } }");
    group = Find<CGroupPane>("lens");
    persp = Find<CRadioButton>("persp");
    fish = Find<CRadioButton>("fish");
    box = Find<CCheckButton>("box");
    // A fatal failure in SetUp makes gtest skip the test body, so the tests use these four
    // pointers unchecked.
    ASSERT_TRUE(group && persp && fish && box);
  }
  void TearDown() override {
    WidgetTest::TearDown();
    // The platform host stays set until the base has torn down; the reset then keeps it from
    // carrying over into later tests.
    SetDesktopHost(nullptr);
  }
  static void ClickNative(HWND control) {
    // The clock moves on before each click, so two clicks on the same spot do not carry the same
    // time.
    KestrinHeadlessAdvanceClock(1000);
    POINT p{4, 4};
    // The simulated mouse takes screen positions, while (4, 4) is relative to the control's client
    // area.
    ClientToScreen(control, &p);
    KestrinHeadlessMouseMove(p.x, p.y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    test::PumpWaiting();
  }
  static void Key(UINT key) {
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    test::PumpWaiting();
  }
  // Gives null both for an index past the recorded messages and for a message of another type, so
  // callers assert on it before reading.
  const CValMsg<CObjID>* GroupMessage(std::size_t i) const {
    return i < window->values.size() ? dynamic_cast<const CValMsg<CObjID>*>(window->values[i].second) : nullptr;
  }
  CGroupPane* group = nullptr;
  CRadioButton* persp = nullptr;
  CRadioButton* fish = nullptr;
  CCheckButton* box = nullptr;
};

TEST_F(GroupPaneTest, AClickChoosesExclusivelyWithOneValueMessage) {
  EXPECT_EQ(group->GetValue(), CObjID("persp"));
  ClickNative(fish->GetControlHandle());
  EXPECT_TRUE(fish->IsOn());
  EXPECT_FALSE(persp->IsOn());
  EXPECT_EQ(group->GetValue(), CObjID("fish"));
  ASSERT_EQ(window->values.size(), 1u);
  const CValMsg<CObjID>* m = GroupMessage(0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetID(), CObjID("lens"));
  // The message carries the choice twice: as the number 2, fish being the second radio button, and
  // as its ID.
  EXPECT_EQ(m->GetValue(), 2u);
  EXPECT_EQ(m->GetTyped(), CObjID("fish"));
  // After a single change the previous value and the start value are the same button.
  EXPECT_EQ(m->GetPrevious(), CObjID("persp"));
  EXPECT_EQ(m->GetStart(), CObjID("persp"));
  // The radio's command goes on up: the group never consumes it.
  EXPECT_EQ(window->commands, std::vector<CObjID>{CObjID("fish")});
  ClickNative(fish->GetControlHandle());
  EXPECT_EQ(window->values.size(), 1u) << "the chosen one again changes nothing";
  EXPECT_TRUE(fish->IsOn());
  // Check buttons are no members.
  EXPECT_FALSE(box->IsOn());
  // An ID that no button has turns both radio buttons off and leaves the group with the default
  // CObjID as its value.
  group->SetValue(CObjID("nobody"));
  EXPECT_FALSE(fish->IsOn());
  EXPECT_FALSE(persp->IsOn());
  EXPECT_EQ(group->GetValue(), CObjID());
  EXPECT_EQ(window->values.size(), 1u) << "SetValue sends nothing";
}

TEST_F(GroupPaneTest, OutsideAGroupARadioClickOnlyCommands) {
  Load("CPane() { CRadioButton(view_id: 'lone', button_label: 'Alone'); }");
  auto* lone = Find<CRadioButton>("lone");
  ASSERT_NE(lone, nullptr);
  ClickNative(lone->GetControlHandle());
  EXPECT_FALSE(lone->IsOn()) << "not automatic";
  EXPECT_EQ(window->commands, std::vector<CObjID>{CObjID("lone")});
  // The click left the button off; an explicit SetValue turns it on.
  lone->SetValue(EButtonValue::kOn);
  EXPECT_TRUE(lone->IsOn());
  EXPECT_EQ(lone->GetMinSize().y, 15);
  // The expected width is 21 pixels plus the label measured in the control font, so the check
  // holds whatever font is in use.
  EXPECT_EQ(lone->GetMinSize().x, 21 + MeasureLabelWidth(ReadControlFont(CLayoutItem("CPane")), CString("Alone")));
}

// The stops run persp, fish, box. Down and Right step forward, Up and Left step back: from persp,
// Down reaches fish, Right box, Down persp again, Up box and Left fish.
TEST_F(GroupPaneTest, ArrowsMoveTheTargetAmongTheButtonsAndWrap) {
  ClickNative(persp->GetControlHandle());  // the chosen one: focus only
  ASSERT_TRUE(persp->IsTarget());
  Key(VK_DOWN);
  EXPECT_TRUE(fish->IsTarget());
  Key(VK_RIGHT);
  EXPECT_TRUE(box->IsTarget()) << "check buttons are stops";
  Key(VK_DOWN);
  EXPECT_TRUE(persp->IsTarget()) << "from the last stop to the first";
  Key(VK_UP);
  EXPECT_TRUE(box->IsTarget());
  Key(VK_LEFT);
  EXPECT_TRUE(fish->IsTarget());
  // This covers the opening click as well, because clicking the button that is already on sends no
  // value message.
  EXPECT_TRUE(window->values.empty()) << "moving the target chooses nothing";
}

TEST_F(GroupPaneTest, LabelsGiveMnemonicsAndUncheckedRadiosNoTabStop) {
  // The letter after the single ampersand comes back in lower case.
  EXPECT_EQ(persp->GetKeyEquivalent(), 'p');
  EXPECT_EQ(fish->GetKeyEquivalent(), 0) << "a doubled ampersand is no mnemonic";
  EXPECT_TRUE(persp->IsTabStop());
  EXPECT_FALSE(fish->IsTabStop());
  fish->SetValue(EButtonValue::kOn);
  EXPECT_TRUE(fish->IsTabStop());
  // Turning fish on directly leaves the tab stop bit of persp set; the mask keeps its other state
  // bits out of the comparison.
  EXPECT_EQ(persp->GetState() & (CView::kState_TabStop), CView::kState_TabStop);
}

TEST_F(GroupPaneTest, SpaceOverAZoomPaneDoesNotPressTheFocusedButton) {
  ClickNative(persp->GetControlHandle());
  ASSERT_TRUE(persp->IsTarget());
  // Drops whatever the focusing click recorded, so the checks below see the Space presses alone.
  window->commands.clear();
  auto* zoom = new CZoomPane(window.get(), CRectL{250, 100, 350, 200}, 0, 0, 100, 100, CObjID());
  // Calling MouseEnter directly makes the pane count as holding the mouse without a simulated
  // move.
  zoom->MouseEnter(CPointL{300, 150});
  ASSERT_EQ(CZoomPane::CountPanesWithMouse(), 1);
  Key(VK_SPACE);
  EXPECT_TRUE(window->commands.empty());
  // The same key works again once the mouse has left, which shows that the zoom pane and not a
  // lost focus held the press back.
  zoom->MouseLeave();
  Key(VK_SPACE);
  EXPECT_EQ(window->commands, std::vector<CObjID>{CObjID("persp")});
}

TEST_F(GroupPaneTest, AFrameInsertWidensItsSideOfTheMarginAndCutsTheLine) {
  Load(
      "CPane() {"
      " CFramePane(view_id: 'f1', frame_style: 1, frame_size_top: 10, width: 200, height: 80) {"
      "  CFrameInsert(view_id: 'i1', vertical: align_top, height: 18, width: 60) {"
      "   CPane(view_id: 't1', width: 30, height: 14); } }"
      " CFramePane(view_id: 'f2', frame_style: 1, frame_size_top: 24, width: 200, height: 80) {"
      "  CFrameInsert(view_id: 'i2', vertical: align_top, height: 18, width: 60); } }");
  auto* f1 = Find<CFramePane>("f1");
  auto* f2 = Find<CFramePane>("f2");
  auto* insert = Find<CFrameInsert>("i1");
  ASSERT_TRUE(f1 && f2 && insert);
  CRectL size;
  f1->GetFrameSize(size);
  // The top margin is the larger of the frame's own size and the insert's height: max(10, 18) = 18
  // here and max(24, 18) = 24 for f2.
  EXPECT_EQ(size.top, 18);
  f2->GetFrameSize(size);
  EXPECT_EQ(size.top, 24);
  EXPECT_EQ(insert->GetSide(), kInsertSide_Top);
  // The gap: 2 pixels around the visible text, and nothing else.
  CRegion outer, inner;
  insert->GetInsertRegions(outer, inner);
  const CPane* text = Find<CPane>("t1");
  ASSERT_NE(text, nullptr);
  CRectL t = text->GetFrameInSuper();
  const CRectL b = insert->GetBounds();
  // The gap is cut off at the insert's bounds. Text starting at the left edge gets no gap there,
  // since max(b.left, b.left - 2) is b.left.
  EXPECT_EQ(inner.GetBounds(), (CRectL{std::max(b.left, t.left - 2), std::max(b.top, t.top - 2),
                                       std::min(b.right, t.right + 2), std::min(b.bottom, t.bottom + 2)}));
  EXPECT_FALSE(outer.Contains(CPointL{t.left, t.top}));
  // Five pixels past the text is beyond the 2-pixel gap, so the outer region takes in that point
  // again.
  EXPECT_TRUE(outer.Contains(CPointL{t.right + 5, t.top}));
}

}  // namespace
}  // namespace Tarvo
