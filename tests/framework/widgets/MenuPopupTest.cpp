// Menu popups: where the menu opens and how it is aligned, hover without a
// menu, the flyout's disabled look, and the classic pop-up arrow graphic.
#include <gtest/gtest.h>

#include "framework/controls/CMenu.h"
#include "framework/widgets/CButtonGraphic.h"
#include "framework/widgets/CMenuPopup.h"
#include "framework/widgets/CPopupGraphic.h"
#include "platform/WinUser.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::PumpWaiting;
using test::WidgetTest;

using MenuPopupPaneTest = WidgetTest;

TEST_F(MenuPopupPaneTest, TheMenuOpensAtTheFractionsWithStrictThresholds) {
  CMenu menu(CObjID::FromNumber(16001), 16);
  auto* pane = new CMenuPopup(window.get(), CRectL{30, 30, 90, 51}, CObjID("m"), 0, 0, &menu);
  window->UpdateNow();
  PumpWaiting();
  // Empties the record, so that each case below counts its own popup call alone.
  KestrinHeadlessTakePopupMenus();
  // Left and top alignment are 0 in the Win32 flags, so base alone means a menu aligned by its top
  // left corner.
  const UINT base = TPM_RETURNCMD | TPM_NONOTIFY;
  // The menu fractions choose the alignment. Exactly 2/3 across still centres and exactly 1/3 down
  // still aligns at the top, while 0.7 gives right and 0.9 bottom.
  const struct {
    double popupX, popupY, menuX, menuY;
    UINT flags;
  } cases[] = {
      {0, 1, 0, 0, base},  // the default: below the pane, left edges aligned
      {0.5, 0, 2.0 / 3.0, 1.0 / 3.0, base | TPM_CENTERALIGN},
      {1, 0.5, 0.7, 0.9, base | TPM_RIGHTALIGN | TPM_BOTTOMALIGN},
      {1.5, -1, 0, 0.5, base | TPM_VCENTERALIGN},  // outside the pane
  };
  for (const auto& c : cases) {
    pane->SetPositions(c.popupX, c.popupY, c.menuX, c.menuY);
    // The click point is the same for every case, so the fractions alone move the menu.
    Click(pane, CPointL{10, 10});
    const auto calls = KestrinHeadlessTakePopupMenus();
    ASSERT_EQ(calls.size(), 1u) << c.popupX;
    EXPECT_EQ(calls[0].flags, c.flags) << c.popupX;
    // The pane is 60 x 21 at (30, 30). For (1, 0.5) that gives x = 30 + 60 = 90 and y = 30 + 10 -
    // 1 = 39, the cast cutting 10.5 to 10; for (1.5, -1) it gives 120 and 8.
    POINT expected{30 + static_cast<int>(60 * c.popupX), 30 + static_cast<int>(21 * c.popupY) - 1};
    ClientToScreen(window->GetHandle(), &expected);
    EXPECT_EQ(calls[0].x, expected.x) << c.popupX;
    EXPECT_EQ(calls[0].y, expected.y) << c.popupX;
    EXPECT_EQ(pane->GetState() & CMenuPopup::kState_Pressed, 0u) << "pressed only while open";
  }
}

TEST_F(MenuPopupPaneTest, WithoutAMenuClicksDoNothingButHoverIsTracked) {
  Load("CPane() { CFlyoutPopup(view_id: 'f'); CFlyoutPopup(view_id: 's', control_size: 1); }");
  CFlyoutPopup* f = Find<CFlyoutPopup>("f");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetFrameSize(), (CPointL{18, 13}));
  EXPECT_EQ(Find<CFlyoutPopup>("s")->GetFrameSize(), (CPointL{14, 7}));
  KestrinHeadlessTakePopupMenus();
  Click(f, CPointL{5, 5});
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  EXPECT_NE(f->GetState() & CMenuPopup::kState_Hover, 0u);
  EXPECT_EQ(f->GetDrawState(), kDrawState_Disabled) << "a flyout without a menu draws disabled";
  window->DeactivateView();
  EXPECT_EQ(f->GetDrawState(), kDrawState_DisabledInactive);
  window->ActivateView();
  CMenu menu(CObjID::FromNumber(16002), 16);
  f->SetMenu(&menu);
  // The pointer has not moved since the click, so the hover tracked without a menu shows as hot as
  // soon as there is one.
  EXPECT_EQ(f->GetDrawState(), kDrawState_Hot);
}

TEST(PopupGraphic, ArrowsPointTheirWayAndShiftWhenPressed) {
  // The rectangle's middle is (15, 10). Unpressed arrows sit one pixel up and left of it at (14,
  // 9), except the right arrow at (15, 9). State 1 adds a pixel both ways: (14 + 1, 9 + 1) = (15,
  // 10). Direction 0 gives the down arrow.
  const struct {
    std::int32_t direction, state;
    const char* name;
    CPointL centre;
  } cases[] = {
      {kPopupDirection_Up, 0, "PopupUpArrowSm.png", {14, 9}},
      {kPopupDirection_Right, 0, "PopupRtArrowSm.png", {15, 9}},
      {kPopupDirection_Left, 0, "PopupLfArrowSm.png", {14, 9}},
      {0, 0, "PopupDnArrowSm.png", {14, 9}},
      {kPopupDirection_Down, 1, "PopupDnArrowSm.png", {15, 10}},
  };
  for (const auto& c : cases) {
    const CPopupGraphic g(CRectL{10, 5, 20, 15}, c.direction, c.state);
    EXPECT_STREQ(g.GetArrowName(), c.name);
    EXPECT_EQ(g.GetArrowCentre(), c.centre) << c.name;
  }
}

}  // namespace
}  // namespace Tarvo
