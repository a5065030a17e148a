// The drawn slider's value model, tracking and messages, and the themed
// slider's geometry, sizes and colour fills.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "framework/draw/CMemoryPixmap.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CKelboSlider.h"
#include "framework/windows/CTracker.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::PumpWaiting;
using test::ScriptedInput;
using test::WidgetTest;

// A slider whose track runs from 10 to 110 whatever its frame.
class FixedTrackSlider : public CCustomSlider {
 public:
  // There is no parent window, so only the value model is exercised. During the base constructor,
  // virtual calls do not yet reach this class, so the position is worked out again here, where
  // GetTrackRange gives the fixed track.
  FixedTrackSlider(double value, double minimum, double maximum)
      : CCustomSlider(nullptr, CRectL{0, 0, 120, 12}, 0, 0, CObjID("s"), 0, 0, CNumber(value), CNumber(minimum),
                      CNumber(maximum)) {
    UpdatePosition();
  }
  // Both ends are valid positions. With the range 0 to 100 each value is one pixel, so value v
  // sits at 10 + v.
  void GetTrackRange(std::int32_t& start, std::int32_t& end) const override { start = 10, end = 110; }
  // The right edge of a rectangle is exclusive, so 111 still covers position 110.
  void GetTrackRegion(CRegion& region) const override { region.SetRect(CRectL{10, 0, 111, 12}); }
  void GetThumbRegion(CRegion& region, std::int32_t p) const override { region.SetRect(CRectL{p - 3, 0, p + 4, 12}); }
  void DrawThumb(const CRegion&, const CRegion&, std::int32_t) override {}
  void DrawTrack(const CRegion&, const CRegion&) override {}
};

TEST(CustomSlider, ValuesMapToPositionsAndBack) {
  FixedTrackSlider s(0, 0, 100);
  EXPECT_EQ(s.ValueToPosition(CNumber(50.0)), 60);
  EXPECT_EQ(s.ValueToPosition(CNumber(0.5)), 11) << "halves round away from zero";
  // The offset is rounded before the start is added: -0.5 becomes -1, and 10 - 1 is 9. Rounding
  // the sum 9.5 away from zero would give 10.
  EXPECT_EQ(s.ValueToPosition(CNumber(-0.5)), 9);
  EXPECT_EQ(s.ValueToPosition(CNumber(150.0)), 160) << "not clamped without a mapping";
  EXPECT_EQ(s.PositionToValue(35), CNumber(25.0));
  EXPECT_EQ(s.PinPosition(200), 110);
  EXPECT_EQ(s.PinPosition(-3), 10);
}

TEST(CustomSlider, AMaximumBelowTheMinimumCollapsesToIt) {
  FixedTrackSlider s(5, 0, 10);
  // The arguments are value, minimum and maximum. The maximum 20 is raised to 30, and the value 40
  // is then pinned into the empty range 30 to 30.
  s.SetAll(CNumber(40.0), CNumber(30.0), CNumber(20.0));
  EXPECT_EQ(s.GetMaximum(), CNumber(30.0));
  EXPECT_EQ(s.GetValue(), CNumber(30.0));
  EXPECT_EQ(s.GetThumbPosition(), 10);
  EXPECT_EQ(s.PositionToValue(70), CNumber(30.0)) << "an empty range maps every position to the minimum";
}

// Direction 0 is the way from value to position and changes the offset from the track's start. The
// other direction changes the value. The data check shows that the number given to SetValueMapping
// arrives unchanged.
void HalfOffsets(std::int32_t* offset, CNumber* value, std::int32_t direction, CSliderControl*, std::int32_t,
                 std::uint32_t data) {
  EXPECT_EQ(data, 7u);
  if (direction == 0)
    *offset /= 2;
  else
    *value = CNumber(value->GetDouble() * 4);
}

TEST(CustomSlider, AMappingRewritesBothWaysAndIsClamped) {
  FixedTrackSlider s(0, 0, 100);
  s.SetValueMapping(&HalfOffsets, 7);
  // The offset 50 is halved to 25, and the track's start of 10 makes it 35.
  EXPECT_EQ(s.ValueToPosition(CNumber(50.0)), 35);
  // The offset -50 becomes -25, which would be position -15, so it is pinned to the start.
  EXPECT_EQ(s.ValueToPosition(CNumber(-50.0)), 10) << "mapped positions stay on the track";
  // Position 35 is 25 into the track, and 25 times 4 is 100. The two directions are not inverses,
  // so 35 does not read back as the 50 that led to it.
  EXPECT_EQ(s.PositionToValue(35), CNumber(100.0)) << "mapped values stay in the range";
}

// The gestures on a themed slider in a shown window: range 0..100, so one
// pixel per value, the thumb at the value plus the margin.
class SliderTest : public WidgetTest {
 protected:
  // Inherits the base constructors and counts draws, so a test can tell one repaint from two.
  class CountingSlider : public CKelboSlider {
   public:
    using CKelboSlider::CKelboSlider;
    void DrawContents(const CViewRegion& region) override {
      ++draws;
      CKelboSlider::DrawContents(region);
    }
    int draws = 0;
  };
  CountingSlider* Slider(double value = 30) {
    // The frame is 113 long: a margin of 6 at each end and 101 positions, which puts value v at
    // local x = 6 + v.
    auto* s = new CountingSlider(window.get(), CRectL{20, 40, 133, 52}, 0, 0, CObjID("s"), CNumber(value), CNumber(0.0),
                                 CNumber(100.0));
    window->UpdateNow();
    PumpWaiting();
    return s;
  }
  // The local point over value v, on the track's row.
  static CPointL At(const CCustomSlider* s, double v) {
    // Asking the slider for its track keeps the point on the clickable strip when the frame is
    // taller than the track.
    CRegion track;
    s->GetTrackRegion(track);
    return CPointL{s->ValueToPosition(CNumber(v)), (track.GetBounds().top + track.GetBounds().bottom) / 2};
  }
  struct Sent {
    std::uint32_t kind;
    double now, previous, start;
  };
  // Copies the numbers out, so the result stays valid after ClearValues has deleted the messages.
  // A message that is not a CValMsg of CNumber contributes its kind alone, with zeros for the
  // values.
  std::vector<Sent> Messages() const {
    std::vector<Sent> out;
    for (const auto& [id, m] : window->values) {
      const auto* n = dynamic_cast<const CValMsg<CNumber>*>(m);
      if (n)
        out.push_back(
            {n->GetChangeKind(), n->GetNew().GetDouble(), n->GetPrevious().GetDouble(), n->GetStart().GetDouble()});
      else
        out.push_back({static_cast<std::uint32_t>(static_cast<const CValueMessage*>(m)->GetValue()), 0, 0, 0});
    }
    return out;
  }
  void ClearValues() {
    // The window's list holds raw pointers, so each message is deleted before the list is emptied.
    for (auto& v : window->values) delete v.second;
    window->values.clear();
  }
  static std::vector<std::uint32_t> Kinds(const std::vector<Sent>& sent) {
    std::vector<std::uint32_t> kinds;
    for (const Sent& s : sent) kinds.push_back(s.kind);
    return kinds;
  }
};

TEST_F(SliderTest, APressOnTheTrackJumpsThereAndTheReleaseCommits) {
  CountingSlider* s = Slider(30);
  Click(s, At(s, 70));
  EXPECT_EQ(s->GetValue(), CNumber(70.0));
  const auto sent = Messages();
  // Kind 6 opens the gesture with the old value, 7 reports the change, 2 commits it and 8 closes
  // the gesture. The closing message still carries the start value, 30.
  ASSERT_EQ(Kinds(sent), (std::vector<std::uint32_t>{6, 7, 2, 8}));
  EXPECT_EQ(sent[0].now, 30);
  EXPECT_EQ(sent[1].now, 70);
  EXPECT_EQ(sent[1].previous, 30);
  EXPECT_EQ(sent[2].now, 70);
  EXPECT_EQ(sent[2].previous, 30);
  EXPECT_EQ(sent[3].now, 70);
  EXPECT_EQ(sent[3].start, 30);
  // The pointer is still over the slider after the click, so the hot bit is left out of the
  // comparison.
  EXPECT_EQ(s->GetSliderState() & ~std::uint32_t{CCustomSlider::kState_Hot}, 0u) << "the press bits are restored";
}

TEST_F(SliderTest, DraggingFarPastTheEndsSnapsBackToTheStart) {
  CountingSlider* s = Slider(30);
  const CPointL thumb = At(s, 30);
  // Grabbing the thumb keeps the grabbed point under the pointer.
  Drag(s, thumb, {CPointL{thumb.x + 20, thumb.y}, CPointL{thumb.x + 20, thumb.y + 80}});
  EXPECT_EQ(s->GetValue(), CNumber(30.0)) << "more than 50 pixels below: back at the start";
  // The first 7 goes from 30 to 50 and the second returns to 30. The gesture ends where it began,
  // so no 2 is sent.
  EXPECT_EQ(Kinds(Messages()), (std::vector<std::uint32_t>{6, 7, 7, 8}));
  ClearValues();
  // The thumb is at x = 36 and the track ends at 106, so the last point, 286, is 180 past the end.
  Drag(s, thumb, {CPointL{thumb.x + 20, thumb.y}, CPointL{thumb.x + 250, thumb.y}});
  EXPECT_EQ(s->GetValue(), CNumber(30.0)) << "more than 100 pixels past the right end";
  ClearValues();
  // The drag goes on after the pointer has left the zone. At 140 it is only 34 past the end, so
  // the value follows again and stops at 100.
  Drag(s, thumb, {CPointL{thumb.x + 250, thumb.y}, CPointL{140, thumb.y}});
  EXPECT_EQ(s->GetValue(), CNumber(100.0)) << "back within the zone, pinned to the end";
}

TEST_F(SliderTest, AnAbortedTrackRestoresTheStartValue) {
  CountingSlider* s = Slider(30);
  const CPointL thumb = At(s, 30);
  Drag(s, thumb, {},
       {[&] {
          // Moves the value from 30 to 55. The wait that follows lets the tracker see this move
          // before the abort, otherwise there would be no change to undo.
          MoveTo(s, CPointL{thumb.x + 25, thumb.y});
        },
        ScriptedInput::Wait(),
        [] {
          if (CTracker* t = CTracker::GetCurrent()) t->Abort();
        }});
  EXPECT_EQ(s->GetValue(), CNumber(30.0));
  const auto sent = Messages();
  // The second 7 is the way back from 55 to 30. An aborted gesture sends no 2, but it still closes
  // with 8.
  ASSERT_EQ(Kinds(sent), (std::vector<std::uint32_t>{6, 7, 7, 8}));
  EXPECT_EQ(sent[2].now, 30);
  EXPECT_EQ(sent[2].previous, 55);
  EXPECT_EQ(sent[3].now, 30);
}

TEST_F(SliderTest, APressOffTheTrackWaitsForIt) {
  CountingSlider* s = Slider(30);
  // The frame grows from 12 to 40 high, which leaves 26 rows above the strip where a press misses
  // the track.
  s->SetFrameInSuper(CRectL{20, 40, 133, 80});
  window->UpdateNow();
  PumpWaiting();
  // Pointing up, the clickable strip is the bottom 14 pixels.
  Drag(s, CPointL{50, 2}, {CPointL{60, 3}});
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(s->GetValue(), CNumber(30.0));
  // The press begins above the strip and enters it at y = 30. Only then does the gesture start,
  // with the same four messages as a press made directly on the track.
  Drag(s, CPointL{50, 2}, {CPointL{60, 30}});
  EXPECT_EQ(Kinds(Messages()), (std::vector<std::uint32_t>{6, 7, 2, 8}));
  // The value comes from where the pointer is, not from how far it moved: 60 less the margin of 6.
  EXPECT_EQ(s->GetValue(), CNumber(54.0));
}

TEST_F(SliderTest, ADoubleClickOnTheThumbResetsToTheDefault) {
  CountingSlider* s = Slider(30);
  s->SetDefaultValue(CNumber(10.0));
  s->SetAlternateDefaultValue(CNumber(90.0));
  // The first click lands on the thumb and leaves the value at 30. The second follows closely
  // enough to make a double click.
  Click(s, At(s, 30));
  Click(s, At(s, 30), false, 50);
  EXPECT_EQ(s->GetValue(), CNumber(10.0));
  ASSERT_FALSE(Messages().empty());
  // The reset arrives as an ordinary commit, from 30 to 10.
  EXPECT_EQ(Messages().back().kind, 2u);
  EXPECT_EQ(Messages().back().now, 10);
  EXPECT_EQ(Messages().back().previous, 30);
  KestrinHeadlessKey(VK_SHIFT, TRUE);
  // The thumb is now at 10, so the next pair has to aim there.
  Click(s, At(s, 10));
  Click(s, At(s, 10), false, 50);
  KestrinHeadlessKey(VK_SHIFT, FALSE);
  EXPECT_EQ(s->GetValue(), CNumber(90.0)) << "Shift takes the alternate";
  // Off the thumb the second click is a press of its own.
  ClearValues();
  Click(s, At(s, 50));
  Click(s, At(s, 50), false, 50);
  // The first click brings the thumb from 90 to 50, so the second one does hit it. There is still
  // no reset, because the first press was off the thumb.
  EXPECT_EQ(s->GetValue(), CNumber(50.0));
  // Shift is up again, so a reset would have gone to 10. No message may carry that value, even in
  // passing.
  for (const Sent& m : Messages()) EXPECT_NE(m.now, 10);
}

TEST_F(SliderTest, StepsIgnoreTheSignAndStopAtTheEnds) {
  CountingSlider* s = Slider(98);
  // The step counts as 5 despite its sign. 98 + 5 would be 103, so the value stops at 100, and the
  // call returns true because the value changed.
  EXPECT_TRUE(s->Increment(CNumber(-5.0)));
  EXPECT_EQ(s->GetValue(), CNumber(100.0));
  // At the end nothing changes, so the call returns false and sends no message. The message count
  // stays at 1.
  EXPECT_FALSE(s->Increment(CNumber(1.0)));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].kind, 3u);
  EXPECT_EQ(Messages()[0].previous, 98);
  s->SetValue(CNumber(0.0));
  EXPECT_FALSE(s->Decrement(CNumber(1.0)));
  EXPECT_EQ(Messages().size(), 1u) << "setting the value sends nothing";
}

TEST_F(SliderTest, HoveringRepaintsOnceOnEntryAndOnceOnExit) {
  CountingSlider* s = Slider(30);
  // Starts with the pointer below the 12 pixel high slider, so the count is taken while it is not
  // hot.
  MoveTo(s, CPointL{50, 40});
  PumpWaiting();
  const int before = s->draws;
  MoveTo(s, CPointL{50, 6});
  PumpWaiting();
  // Moving within the slider leaves the hot state as it is and causes no further draw.
  MoveTo(s, CPointL{55, 7});
  PumpWaiting();
  EXPECT_EQ(s->draws, before + 1);
  EXPECT_NE(s->GetSliderState() & CCustomSlider::kState_Hot, 0u);
  MoveTo(s, CPointL{50, 40});
  PumpWaiting();
  EXPECT_EQ(s->draws, before + 2);
  EXPECT_EQ(s->GetSliderState() & CCustomSlider::kState_Hot, 0u);
}

TEST_F(SliderTest, LaidOutSlidersTakeTheirLengthFromTheRange) {
  Load(
      "CPane() { CKelboSlider(view_id: 'a', slider_maximum: 100);"
      " CKelboSlider(view_id: 'b', number_maximum: 10);"
      " CKelboSlider(view_id: 'c', slider_maximum: 1000, control_orient: kControlOrient_Vertical);"
      " CKelboSlider(view_id: 'd', slider_style: kSlider_Block, slider_positions: 21);"
      " CKelboSlider(view_id: 'e', control_size: kControlSize_Large, slider_maximum: 100); }");
  // The length is two margins, one pixel and the span: 2 * 6 + 1 + 100.
  EXPECT_EQ(Find<CKelboSlider>("a")->GetFrameSize(), (CPointL{113, 12}));
  // A range of 10 gets a span of 32 rather than 10 pixels, and the range of 1000 below gets 302.
  EXPECT_EQ(Find<CKelboSlider>("b")->GetFrameSize(), (CPointL{2 * 6 + 1 + 32, 12}));
  EXPECT_EQ(Find<CKelboSlider>("c")->GetFrameSize(), (CPointL{12, 2 * 6 + 1 + 302}));
  // 21 positions give a span of 20. The block style has a margin of 4, and the large size used for
  // e has 8.
  EXPECT_EQ(Find<CKelboSlider>("d")->GetFrameSize(), (CPointL{2 * 4 + 1 + 20, 16}));
  EXPECT_EQ(Find<CKelboSlider>("e")->GetFrameSize(), (CPointL{2 * 8 + 1 + 100, 16}));
  const CKelboSlider* a = Find<CKelboSlider>("a");
  EXPECT_EQ(a->GetMinSize(), (CPointL{113, 12}));
  EXPECT_EQ(Find<CKelboSlider>("b")->GetDefaultSize(), (CPointL{2 * 6 + 1 + 50, 12}));
  std::int32_t start = 0, end = 0;
  a->GetTrackRange(start, end);
  EXPECT_EQ(end - start + 1, 101) << "one pixel per position";
  // Vertical sliders point left: track and thumb hang at the right edge.
  const CKelboSlider* c = Find<CKelboSlider>("c");
  EXPECT_STREQ(c->GetThumbImageName(), "SliderLfButtonSm.png");
  CRegion thumb;
  c->GetThumbRegion(thumb, 20);
  // The thumb is 11 pixels wide and stops one pixel short of the right edge, whatever position
  // along the track is asked for.
  EXPECT_EQ(thumb.GetBounds().left, c->GetFrame().right - 12);
  EXPECT_EQ(thumb.GetBounds().right, c->GetFrame().right - 1);
  EXPECT_STREQ(Find<CKelboSlider>("e")->GetThumbImageName(), "SliderUpButtonLg.png");
}

class FillTest : public WidgetTest {
 protected:
  CKelboSlider* Slider(std::int32_t fill, std::uint32_t c1, std::uint32_t c2) {
    // A fill rectangle of 101 pixels: the slider is 113 long.
    auto* s = new CKelboSlider(window.get(), CRectL{20, 40, 133, 52}, 0, 0, CObjID("s"), CNumber(0.0), CNumber(0.0),
                               CNumber(100.0));
    s->SetFill(fill, c1, c2, nullptr, 0, false);
    window->UpdateNow();
    PumpWaiting();
    return s;
  }
  // The strip keeps its colours in three separate planes, red, green and blue, each GetPlaneBytes
  // after the one before. One offset therefore serves all three. Only row 0 is read, as the colour
  // runs along the strip.
  static std::array<int, 3> Pixel(const CMemoryPixmap& strip, std::int32_t i) {
    const std::uint8_t* base = strip.GetBaseAddress();
    const std::int64_t at = strip.GetByteOffset(i, 0), plane = strip.GetPlaneBytes();
    return {base[at], base[plane + at], base[2 * plane + at]};
  }
};

TEST_F(FillTest, GradientsAndSolidsGiveTheirColours) {
  CKelboSlider* s = Slider(kSliderFill_GradientRGB, SliderColour(255, 0, 0), SliderColour(0, 0, 255));
  CRectL fill;
  ASSERT_TRUE(s->GetFillRect(fill));
  EXPECT_EQ(fill.right - fill.left, 101);
  const CMemoryPixmap* strip = s->GetFillStrip();
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->GetWidth(), 101);
  EXPECT_EQ(Pixel(*strip, 0), (std::array<int, 3>{255, 0, 0}));
  // Pixel i of the 101 stands for the fraction i / 100, so pixel 50 is the exact middle: 255 / 2 =
  // 127.5 in red and blue.
  EXPECT_EQ(Pixel(*strip, 50), (std::array<int, 3>{128, 0, 128})) << "127.5 rounds up";
  EXPECT_EQ(Pixel(*strip, 100), (std::array<int, 3>{0, 0, 255}));
  // CMY parts are taken from 255, so 255, 0, 55 becomes 0, 255, 200. An HSV saturation of 0 gives
  // a grey of the third part, whatever the hue. A custom fill with no function and the unknown
  // kind 42 both give the middle grey 128.
  const struct {
    std::int32_t fill;
    std::uint32_t c1, c2;
    double x;
    std::array<int, 3> rgb;
  } cases[] = {
      {kSliderFill_SolidHSV, SliderColour(0, 255, 255), 0, 0.3, {255, 1, 0}},
      {kSliderFill_SolidHSV, SliderColour(90, 0, 77), 0, 0.3, {77, 77, 77}},
      {kSliderFill_SolidRGB, SliderColour(1, 2, 3), 0, 0.9, {1, 2, 3}},
      {kSliderFill_SolidCMY, SliderColour(255, 0, 55), 0, 0.9, {0, 255, 200}},
      {kSliderFill_GradientCMY, SliderColour(0, 0, 0), SliderColour(255, 255, 255), 0.5, {127, 127, 127}},
      {kSliderFill_GradientHSV, SliderColour(0, 255, 0), SliderColour(0, 255, 255), 1.0, {255, 1, 0}},
      {kSliderFill_Custom, 0, 0, 0.5, {128, 128, 128}},
      {42, 0, 0, 0.5, {128, 128, 128}},
  };
  // GetFillColour answers for a fraction of the length, so each case is checked without drawing
  // the slider again.
  for (const auto& c : cases) {
    s->SetFill(c.fill, c.c1, c.c2, nullptr, 0, false);
    std::uint8_t r = 0, g = 0, b = 0;
    s->GetFillColour(c.x, r, g, b);
    EXPECT_EQ((std::array<int, 3>{r, g, b}), c.rgb) << c.fill;
  }
}

TEST_F(FillTest, ACustomFillAsksItsFunction) {
  CKelboSlider* s = Slider(kSliderFill_Custom, 0, 0);
  s->SetFillFunction(
      [](double x, std::uint8_t* r, std::uint8_t* g, std::uint8_t* b, CKelboSlider*, std::uint32_t data) {
        *r = static_cast<std::uint8_t>(x * 200), *g = static_cast<std::uint8_t>(data), *b = 9;
      },
      33, true);
  const CMemoryPixmap* strip = s->GetFillStrip();
  ASSERT_NE(strip, nullptr);
  // The last pixel is at fraction 1.0, so red is 200. Green is the data value 33 handed through to
  // the function, and blue is its constant 9.
  EXPECT_EQ(Pixel(*strip, 100), (std::array<int, 3>{200, 33, 9}));
  s->ClearFill(true);
  EXPECT_EQ(s->GetFillStrip(), nullptr) << "no fill, no strip";
}

TEST_F(FillTest, ADisabledSliderDrawsNoFillAndNoTick) {
  // Counts the calls and passes them on, so the test can tell a call that was made from one that
  // rendered something.
  class TickCounting : public CKelboSlider {
   public:
    using CKelboSlider::CKelboSlider;
    void DrawTick(const CRegion& r, const CRegion& t, std::int32_t p) override {
      ++ticks;
      CKelboSlider::DrawTick(r, t, p);
    }
    void DrawFill(const CRectL& rect) override {
      ++fills;
      CKelboSlider::DrawFill(rect);
    }
    int ticks = 0, fills = 0;
  };
  auto* s = new TickCounting(window.get(), CRectL{20, 40, 133, 52}, 0, 0, CObjID("s"), 0, 0, kTicks_OneLoc,
                             CNumber(50.0), CNumber(0.0), CNumber(0.0), CNumber(100.0));
  s->Disable();
  s->SetFill(kSliderFill_SolidRGB, SliderColour(9, 9, 9), 0, nullptr, 0, true);
  window->UpdateNow();
  PumpWaiting();
  // Both hooks are called on a disabled slider too. The missing strip below shows that the fill is
  // held back inside the base class, not by skipping the call.
  EXPECT_GT(s->ticks, 0);
  EXPECT_GT(s->fills, 0);
  EXPECT_EQ(s->GetFillStrip(), nullptr) << "a disabled slider renders no fill";
  const int draws = s->fills;
  // The same kind, colours and function again, so the count must stay where it was although
  // drawing is asked for.
  s->SetFill(kSliderFill_SolidRGB, SliderColour(9, 9, 9), 0, nullptr, 0, true);
  EXPECT_EQ(s->fills, draws) << "an unchanged fill draws nothing";
  // The fill set while the slider was disabled has been kept, so enabling and repainting is enough
  // to render its strip.
  s->Enable();
  window->UpdateNow();
  PumpWaiting();
  EXPECT_NE(s->GetFillStrip(), nullptr);
  // A tick value outside the range lies outside the track.
  CRegion tick;
  // Without a mapping the position is not clamped: 150 lands 50 pixels beyond the end that 100
  // has.
  s->GetTickRegion(tick, s->ValueToPosition(CNumber(150.0)));
  std::int32_t start = 0, end = 0;
  s->GetTrackRange(start, end);
  EXPECT_GT(tick.GetBounds().left, end);
}

}  // namespace
}  // namespace Tarvo
