// The zoom progress strip: its sizes in and out of the scroll gap, the
// parts it lays out, its frame line, and the progress width that only
// panes made afterwards take.
#include <gtest/gtest.h>

#include "framework/controls/CZoomPanel.h"
#include "framework/draw/CColor.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFillTool.h"
#include "framework/widgets/CSystemProgress.h"
#include "framework/widgets/CZoomProgressCombo.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

class ZoomProgressComboTest : public test::WidgetTest {};

TEST_F(ZoomProgressComboTest, SizesPartsAndFrameInAndOutOfTheScrollGap) {
  Load(
      "CPane(view_options: kView_Target, placement: place_column, spacing: 4, margin: 10) {"
      " CZoomProgressCombo(view_id: 'gap', in_scroll_gap: true);"
      " CZoomProgressCombo(view_id: 'out');"
      " CPane(view_id: 'named', width: kZoomCombo_DefaultWidth, height: 5); }");
  struct Case {
    const char* id;
    bool inGap;
    std::int32_t width, height, zoomWidth, frameLeft;
  };
  const COLORREF shadow = GetDrawTools()->GetShadowLine()->GetForeColor().ToColorRef() & 0xFFFFFF;
  for (const Case& c : {Case{"gap", true, 232, 16, 112, -1}, Case{"out", false, 233, 18, 113, 0}}) {
    auto* combo = Find<CZoomProgressCombo>(c.id);
    ASSERT_NE(combo, nullptr) << c.id;
    EXPECT_EQ(combo->GetFrameWidth(), c.width) << c.id;
    EXPECT_EQ(combo->GetFrameHeight(), c.height) << c.id;
    EXPECT_EQ(combo->GetMinSize(), (CPointL{c.width, c.height})) << c.id;
    ASSERT_TRUE(combo->GetZoomPanel() && combo->GetProgress()) << c.id;
    EXPECT_EQ(combo->GetZoomPanel()->IsInScrollGap(), c.inGap) << c.id;
    EXPECT_EQ(combo->GetZoomPanel()->GetFrameWidth(), c.zoomWidth) << c.id;
    EXPECT_EQ(combo->GetProgress()->GetFrameWidth(), 118) << c.id;
    EXPECT_EQ(combo->GetProgress()->GetFrameHeight(), 14) << c.id;
    EXPECT_EQ(combo->GetFrameRect().left, combo->GetBounds().left + c.frameLeft) << c.id;
    // The frame's right line is the shadow line, beside the bar.
    const POINT right = ScreenOf(combo, CPointL{c.width - 1, c.height / 2});
    EXPECT_EQ(window->Pixel(right.x, right.y), shadow) << c.id;
  }
  EXPECT_EQ(window->FindSubViewByID(CObjID("named"), true)->GetFrameWidth(), 232);
  // A new progress width: panes made afterwards only.
  SetZoomProgressWidth(150);
  CPane* later = Load("CZoomProgressCombo(view_id: 'later');");
  SetZoomProgressWidth(120);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(later->GetFrameWidth(), 263);
  EXPECT_EQ(Find<CZoomProgressCombo>("out")->GetMinSize().x, 233);
}

}  // namespace
}  // namespace Tarvo
