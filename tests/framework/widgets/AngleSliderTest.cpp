// The angle dial: values wrap or pin, angles come from the pointer's
// direction, and presses report like the linear slider.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "framework/widgets/CAngleSlider.h"
#include "framework/widgets/CCustomSlider.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::PumpWaiting;
using test::WidgetTest;

class AngleSliderTest : public WidgetTest {
 protected:
  CAngleSlider* Dial(std::uint32_t options, double range, double value, double minimum, double maximum) {
    auto* d = new CAngleSlider(window.get(), CRectL{20, 20, 56, 56}, 0, 0, CObjID("d"), options, 0, range,
                               CNumber(value), CNumber(minimum), CNumber(maximum));
    window->UpdateNow();
    PumpWaiting();
    return d;
  }
  // The local point 12 pixels from the centre in the direction `degrees`.
  static CPointL Toward(const CAngleSlider* d, double degrees) {
    const CRectL b = d->GetFrame();
    const double t = degrees * std::numbers::pi / 180;
    return CPointL{b.left + (b.right - b.left) / 2 + static_cast<std::int32_t>(std::lround(std::cos(t) * 12)),
                   b.top + (b.bottom - b.top) / 2 - static_cast<std::int32_t>(std::lround(std::sin(t) * 12))};
  }
  std::vector<std::uint32_t> Kinds() const {
    std::vector<std::uint32_t> kinds;
    for (const auto& v : window->values) kinds.push_back(static_cast<const CValueMessage*>(v.second)->GetValue());
    return kinds;
  }
};

TEST_F(AngleSliderTest, DirectionsGiveAnglesCounterClockwiseFromTheRight) {
  CAngleSlider* d = Dial(kAngleSlider_Default, 360, 0, 0, 360);
  EXPECT_NEAR(d->AngleOfPoint(Toward(d, 0)), 0, 1e-9);
  EXPECT_NEAR(d->AngleOfPoint(Toward(d, 90)), 90, 1e-9);
  EXPECT_NEAR(d->AngleOfPoint(Toward(d, 180)), 180, 1e-9);
  CAngleSlider* cw = Dial(kAngleSlider_CW, 360, 0, 0, 360);
  EXPECT_NEAR(cw->AngleOfPoint(Toward(cw, 90)), 270, 1e-9) << "clockwise, straight above is 270";
  // A 270-degree arc: the gap's nearer end wins.
  CAngleSlider* arc = Dial(kAngleSlider_Default, 270, 0, 0, 270);
  EXPECT_EQ(arc->AngleOfPoint(Toward(arc, 300)), 270);
  EXPECT_EQ(arc->AngleOfPoint(Toward(arc, 330)), 0);
  EXPECT_EQ(arc->PinAngle(315), 270) << "half way goes to the end";
  EXPECT_EQ(arc->AngleToValue(135), CNumber(135.0));
}

TEST_F(AngleSliderTest, ValuesWrapAroundTheRangeUnlessPinned) {
  CAngleSlider* d = Dial(kAngleSlider_Default, 360, 350, 0, 360);
  const struct { double in, out; } cases[] = {{370, 10}, {-90, 270}, {360, 360}, {720, 0}, {15, 15}};
  for (const auto& c : cases) EXPECT_EQ(d->NormalizeValue(CNumber(c.in)), CNumber(c.out)) << c.in;
  EXPECT_TRUE(d->Increment(CNumber(30.0)));
  EXPECT_EQ(d->GetValue(), CNumber(20.0));
  EXPECT_TRUE(d->Decrement(CNumber(30.0)));
  EXPECT_EQ(d->GetValue(), CNumber(350.0));
  CAngleSlider* pinned = Dial(kAngleSlider_PinValue, 360, 350, 0, 360);
  EXPECT_TRUE(pinned->Increment(CNumber(30.0)));
  EXPECT_EQ(pinned->GetValue(), CNumber(360.0));
  EXPECT_FALSE(pinned->Increment(CNumber(30.0)));
  ASSERT_EQ(window->values.size(), 3u);
  const auto* step = dynamic_cast<const CValMsg<CNumber>*>(window->values[0].second);
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(step->GetChangeKind(), 3u);
  EXPECT_EQ(step->GetNew(), CNumber(20.0));
  EXPECT_EQ(step->GetPrevious(), CNumber(350.0));
}

TEST_F(AngleSliderTest, TheBidirectionalPointerIsADiameter) {
  CAngleSlider* d = Dial(kAngleSlider_BiDirectional, 360, 90, 0, 360);
  CPointL from, tip;
  d->GetPointerLine(from, tip);
  const CRectL b = d->GetFrame();
  EXPECT_EQ(tip, (CPointL{b.left + 18, b.top + 18 - 17})) << "the radius is half the width less one";
  EXPECT_EQ(from, (CPointL{b.left + 18, b.top + 18 + 17}));
  CAngleSlider* plain = Dial(kAngleSlider_Default, 360, 90, 0, 360);
  plain->GetPointerLine(from, tip);
  EXPECT_EQ(from, (CPointL{b.left + 18, b.top + 18}));
}

TEST_F(AngleSliderTest, APressPointsTheDialAndReports) {
  CAngleSlider* d = Dial(kAngleSlider_Default, 360, 45, 0, 360);
  Click(d, Toward(d, 90));
  EXPECT_NEAR(d->GetValue().GetDouble(), 90, 1e-9);
  EXPECT_EQ(Kinds(), (std::vector<std::uint32_t>{6, 7, 2, 8}));
  EXPECT_EQ(d->GetSliderState() & ~std::uint32_t{CCustomSlider::kState_Hot}, 0u);
  for (auto& v : window->values) delete v.second;
  window->values.clear();
  // Once pressed, the value follows the direction even far outside.
  Drag(d, Toward(d, 0), {Toward(d, 180), CPointL{18, 18 + 60}});
  EXPECT_NEAR(d->GetValue().GetDouble(), 270, 1e-9);
  EXPECT_EQ(Kinds(), (std::vector<std::uint32_t>{6, 7, 7, 7, 2, 8}));
  d->Disable();
  Click(d, Toward(d, 0));
  EXPECT_NEAR(d->GetValue().GetDouble(), 270, 1e-9) << "a disabled dial ignores presses";
}

TEST_F(AngleSliderTest, LayoutsSetTheOptionsAndTheSize) {
  Load(
      "CPane() { CAngleSlider(view_id: 'a', slider_maximum: 360, angle_slider_options: kAngleSlider_CW,"
      " angle_slider_pin_value: true, angle_range: 400, angle_offset: 450); }");
  const CAngleSlider* a = Find<CAngleSlider>("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetFrameSize(), (CPointL{36, 36}));
  EXPECT_EQ(a->GetDialOptions(), kAngleSlider_CW | kAngleSlider_PinValue);
  double start = 0, end = 0;
  a->GetAngleRange(start, end);
  EXPECT_EQ(end, 360) << "the arc is at most a full turn";
  // Clockwise, right of the centre is 0 on the screen; less the offset of
  // 450, that is 90, it lies at 270 on the dial.
  EXPECT_NEAR(a->AngleOfPoint(Toward(a, 0)), 270, 1e-9);
}

}  // namespace
}  // namespace Tarvo
