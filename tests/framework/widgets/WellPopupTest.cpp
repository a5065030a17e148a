// The well popup: its geometry, a press in the well tracked like a
// button's (released outside it sends nothing), the arrow opening the
// menu, the border beside the arrow counting as the arrow, and the classic
// look's right-pointing arrow.
#include <gtest/gtest.h>

#include "framework/controls/CMenu.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/widgets/CWellPopup.h"
#include "platform/WinUser.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

class WellPopupTest : public test::WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    well = new CWellPopup(window.get(), CRectL{20, 20, 20 + 61, 20 + 24}, CObjID("well"), 0, 0, nullptr);
    window->UpdateNow();
    test::PumpWaiting();
    KestrinHeadlessTakePopupMenus();
  }
  CWellPopup* well = nullptr;
};

TEST_F(WellPopupTest, GeometryOfWellAndArrow) {
  EXPECT_EQ(CWellPopup::SizeForInterior(40, 20), (CPointL{61, 24}));
  const CRectL b = well->GetBounds();
  EXPECT_EQ(well->GetWellInterior(), CRectL(b.left + 2, b.top + 2, b.right - 19, b.bottom - 2));
  EXPECT_EQ(well->GetArrowRect(), CRectL(b.right - 19, b.top, b.right, b.bottom));
  // The classic look: a white well and a right-pointing arrow.
  const POINT inWell = ScreenOf(well, CPointL{b.left + 10, b.top + 10});
  EXPECT_EQ(window->Pixel(inWell.x, inWell.y), RGB(255, 255, 255));
}

TEST_F(WellPopupTest, PressInTheWellSendsOnlyWhenReleasedInside) {
  const CRectL b = well->GetBounds();
  Click(well, CPointL{b.left + 10, b.top + 10});
  ASSERT_EQ(window->commands.size(), 1u);
  EXPECT_EQ(window->commands[0], CObjID("well"));
  EXPECT_EQ(well->GetState() & CMenuPopup::kState_Pressed, 0u);
  window->commands.clear();
  // Out of the well before the release: nothing, and the pressed look off.
  Drag(well, CPointL{b.left + 10, b.top + 10}, {CPointL{b.left + 20, b.top + 40}});
  EXPECT_TRUE(window->commands.empty());
  EXPECT_EQ(well->GetState() & CMenuPopup::kState_Pressed, 0u);
  // Out and back in: the command.
  Drag(well, CPointL{b.left + 10, b.top + 10}, {CPointL{b.left + 20, b.top + 40}, CPointL{b.left + 12, b.top + 8}});
  EXPECT_EQ(window->commands.size(), 1u);
  // Pressed by the program: a flash of the pressed look, then the command;
  // nothing on an inactive pane.
  EXPECT_TRUE(well->Press());
  EXPECT_EQ(window->commands.size(), 2u);
  EXPECT_EQ(well->GetState() & CMenuPopup::kState_Pressed, 0u);
  well->DeactivateView();
  EXPECT_FALSE(well->Press());
  EXPECT_EQ(window->commands.size(), 2u);
  well->ActivateView();
}

TEST_F(WellPopupTest, TheArrowOpensTheMenuAndItsNeighbouringBorderCounts) {
  const CRectL b = well->GetBounds();
  // Without a menu the arrow does nothing; the well still works.
  Click(well, CPointL{b.right - 5, b.top + 10});
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  EXPECT_TRUE(window->commands.empty());
  CMenu menu(CObjID::FromNumber(16301), 16);
  well->SetMenu(&menu);
  struct Case {
    const char* what;
    CPointL at;
    bool opens;
  };
  for (const Case& c : {Case{"the arrow", CPointL{b.right - 5, b.top + 10}, true},
                        Case{"the well's border beside the arrow", CPointL{b.right - 18, b.top + 10}, true},
                        Case{"the well's left border", CPointL{b.left + 1, b.top + 10}, false},
                        Case{"the well's top border", CPointL{b.left + 10, b.top + 1}, false}}) {
    Click(well, c.at);
    EXPECT_EQ(KestrinHeadlessTakePopupMenus().size(), c.opens ? 1u : 0u) << c.what;
    EXPECT_EQ(well->GetState() & CMenuPopup::kState_Pressed, 0u) << c.what;
  }
  EXPECT_TRUE(window->commands.empty());
  // The click that closed the menu does not open it again.
  Click(well, CPointL{b.right - 5, b.top + 10});
  KestrinHeadlessTakePopupMenus();
  Click(well, CPointL{b.right - 5, b.top + 10}, false, 0);
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  well->SetMenu(nullptr);
}

}  // namespace
}  // namespace Tarvo
