// The static image: its size from the interior and the frame, and the
// picture centred unscaled in the look of the pane's state.
#include <gtest/gtest.h>

#include "framework/widgets/CStaticImage.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::WidgetTest;

using StaticImageTest = WidgetTest;

TEST_F(StaticImageTest, ThePictureIsCentredUnscaledInTheInterior) {
  Load(
      "CPane() { CStaticImage(view_id: 'a', icon: 'DiscloseChevronDown.png');"
      " CStaticImage(view_id: 'b', icon: 'SliderUpButtonSm.png', frame_size: 3, interior_width: 40);"
      " CStaticImage(view_id: 'c', icon: 'Dial.png'); CStaticImage(view_id: 'd'); }");
  const struct {
    const char* id;
    CPointL size, offset;  // the offset from the interior's corner
  } cases[] = {
      {"a", {32, 32}, {7, 8}},    // 17 x 16: 15 / 2 and 16 / 2
      {"b", {46, 38}, {16, 10}},  // 7 x 11 in 40 x 32 inside a 3-pixel band
      {"c", {32, 32}, {-2, -2}},  // 36 x 36 overhangs on both sides
  };
  for (const auto& c : cases) {
    const CStaticImage* s = Find<CStaticImage>(c.id);
    ASSERT_NE(s, nullptr) << c.id;
    EXPECT_EQ(s->CView::GetFrameSize(), c.size) << c.id;
    CRectL interior;
    s->GetInterior(interior, 0);
    const CRectL r = s->GetImageRect();
    EXPECT_EQ((CPointL{r.left - interior.left, r.top - interior.top}), c.offset) << c.id;
    EXPECT_EQ((CPointL{r.right - r.left, r.bottom - r.top}),
              (CPointL{s->GetImage().GetFirstImage().GetWidth(), s->GetImage().GetFirstImage().GetHeight()}))
        << c.id;
  }
  const CStaticImage* b = Find<CStaticImage>("b");
  EXPECT_EQ(b->GetMinSize(), (CPointL{7 + 6, 11 + 6}));
  EXPECT_EQ(Find<CStaticImage>("d")->CView::GetFrameSize(), (CPointL{32, 32}))
      << "no image, no frame: the bare interior";
}

TEST_F(StaticImageTest, ADisabledPaneShowsTheDisabledPicture) {
  Load("CPane() { CStaticImage(view_id: 'a', icon: 'Dial.png'); }");
  CStaticImage* s = Find<CStaticImage>("a");
  EXPECT_EQ(s->GetShownPicture().GetPixmap(), s->GetImage().GetFirstImage().GetPixmap());
  s->Disable();
  EXPECT_EQ(s->GetShownPicture().GetPixmap(), s->GetImage().GetDisabledImage().GetPixmap());
  EXPECT_NE(s->GetShownPicture().GetPixmap(), s->GetImage().GetFirstImage().GetPixmap());
  s->SetImage(CStateImage("DialHub.png"), true);
  EXPECT_EQ(s->GetImageRect().right - s->GetImageRect().left, 3);
}

}  // namespace
}  // namespace Tarvo
