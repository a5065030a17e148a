// The widgets that open menus from a press: the tabbed frame's option
// flyout and the icon drop-down button, neither reopening the menu with the
// click that closed it; and the icon button's centred icon.
#include <gtest/gtest.h>

#include "framework/controls/CMenu.h"
#include "framework/widgets/CIconButton.h"
#include "framework/widgets/CTabbedFrame.h"
#include "framework/widgets/CTabbedPane.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

// Opens menus by handing input samples straight to the press methods of a tabbed frame and an icon
// drop-down button, then compares the recorded popup calls with the expected screen corner. Each
// sample carries the current time, from which a press right after the menu closed can be told as
// the closing one. Taking the recorded popup calls also empties the record, so every check sees
// just the calls made since the last one.
class MenuButtonsTest : public test::WidgetTest {
 protected:
  static CInputSample Press(const CPointL& at) {
    // GetTickCount64 counts milliseconds; dividing by 1000.0 gives seconds and keeps the fraction.
    return CInputSample(at, CKeyModifiers(), CTimeStamp(GetTickCount64() / 1000.0), PrimaryButtonID(),
                        PrimaryButtonID());
  }
};

TEST_F(MenuButtonsTest, TheFlyoutOpensTheCurrentPagesOptionMenuOnce) {
  Load(
      "CPane() { CTabbedFrame(view_id: 'frame', width: 300, height: 80, case_id: 'a') {"
      "  CTabbedPane(view_id: 'a', title: 'One'); CTabbedPane(view_id: 'b', title: 'Two'); } }");
  auto* frame = Find<CTabbedFrame>("frame");
  ASSERT_NE(frame, nullptr);
  CMenu menu(CObjID::FromNumber(16002), 0);
  new CCommandItem(&menu, u"Reset", {}, CObjID::FromNumber(0x8002), 0);
  CRectL flyout;
  frame->GetFlyoutRect(flyout);
  const CPointL in{flyout.left + 5, flyout.top + 8};
  // Without an option menu the flyout does nothing.
  frame->PressPrimary(Press(in));
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  // Tab 1 is page a, which case_id makes the current page.
  frame->GetTab(1)->SetOptionMenu(&menu);
  frame->TrackFlyoutHot(in);
  EXPECT_EQ(frame->GetFlyoutState(), std::uint32_t{CTabbedFrame::kFlyout_Hot});
  // The answer must be queued before the press, because the menu opens and closes within that
  // call. 0 stands for a menu left without a choice.
  KestrinHeadlessQueuePopupMenuAnswer(0);
  frame->PressPrimary(Press(in));
  auto calls = KestrinHeadlessTakePopupMenus();
  ASSERT_EQ(calls.size(), 1u);
  CPointL corner{flyout.left + 1, flyout.bottom};
  // The corner goes from the frame's own coordinates to the window's and then to the screen's, in
  // which the popup call is recorded.
  frame->LocalToPort(corner);
  POINT screen{corner.x, corner.y};
  ClientToScreen(window->GetHandle(), &screen);
  EXPECT_EQ(calls[0].x, screen.x);
  EXPECT_EQ(calls[0].y, screen.y - 1);  // the menu's own lift onto the edge
  EXPECT_EQ(frame->GetFlyoutState(), 0u) << "neither pressed nor hot once the menu closed";
  // The press that closed the menu does not open it again.
  frame->PressPrimary(Press(in));
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  EXPECT_TRUE(window->values.empty()) << "the flyout switches no page";
  // The menu is a local of this test while the window lives on until TearDown, so the page has to
  // let go of it first.
  frame->GetTab(1)->SetOptionMenu(nullptr);
}

TEST_F(MenuButtonsTest, TheDropDownOpensItsMenuAtItsBottomLeftAndLosesItsHotLook) {
  Load(
      "CPane() { CIconButtonDropDown(view_id: 'drop', icon: 'ZoomPlus.png', width: 40, height: 23);"
      " CIconButton(view_id: 'icon', icon: 'ZoomPlus.png', icon_offset: 3, icon_offset_x: -1); }");
  auto* drop = Find<CIconButtonDropDown>("drop");
  auto* icon = Find<CIconButton>("icon");
  ASSERT_TRUE(drop && icon);
  // icon_offset is the vertical shift and icon_offset_x the horizontal one, so 3 and -1 give the
  // point (-1, 3).
  EXPECT_EQ(icon->GetIconOffset(), (CPointL{-1, 3}));
  EXPECT_EQ(icon->GetFrameSize(), (CPointL{26, 23})) << "sized as a CButton";
  // This makes 21 x 23, so the 26 x 23 frame has 5 columns to spare and no rows.
  EXPECT_EQ(icon->GetMinSize(), (CPointL{17 + 4, 18 + 5})) << "the icon and the graphic's insets";
  drop->PressPrimary(Press(CPointL{10, 10}));
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty()) << "no menu: presses do nothing";
  CMenu menu(CObjID::FromNumber(16003), 0);
  new CCommandItem(&menu, u"Fit", {}, CObjID::FromNumber(0x8003), 0);
  drop->SetMenu(&menu);
  // The button is made hot first, so that the check after the menu can see the look go.
  drop->MouseEnter(CPointL{10, 10});
  EXPECT_NE(drop->GetFlags() & CCustomButton::kFlag_Hot, 0u);
  KestrinHeadlessQueuePopupMenuAnswer(0);
  // Here the context press opens the menu. The primary press further down still counts as the
  // closing click, although it comes through the other method.
  drop->PressContext(Press(CPointL{10, 10}));
  auto calls = KestrinHeadlessTakePopupMenus();
  ASSERT_EQ(calls.size(), 1u);
  CPointL corner{0, drop->GetFrameHeight()};
  drop->LocalToPort(corner);
  POINT screen{corner.x, corner.y};
  ClientToScreen(window->GetHandle(), &screen);
  EXPECT_EQ(calls[0].x, screen.x);
  EXPECT_EQ(calls[0].y, screen.y - 1);  // the menu's own lift onto the edge
  EXPECT_EQ(drop->GetFlags() & (CCustomButton::kFlag_Hot | CCustomButton::kFlag_Pressed), 0u);
  drop->PressPrimary(Press(CPointL{10, 10}));
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty()) << "the closing click";
  EXPECT_TRUE(window->commands.empty()) << "the drop-down sends no click of its own";
  drop->SetMenu(nullptr);
}

}  // namespace
}  // namespace Tarvo
