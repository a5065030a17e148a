// The drawn progress bar in a headless window: the share of highlight
// pixels, the stored value's limits, stripes that step only after more than
// 0.05 s under the settable clock, and auto-hide.
#include <gtest/gtest.h>

#include <cmath>

#include "HeadlessControlWindow.h"
#include "framework/controls/CProgressBar.h"

namespace Tarvo {
namespace {

using test::ControlWindowTest;

// Counts its bar drawings.
class CountingBar : public CProgressBar {
 public:
  using CProgressBar::CProgressBar;
  void DrawBar(const CViewRegion& region) override {
    ++bars;
    CProgressBar::DrawBar(region);
  }
  int bars = 0;
};

class ProgressBarTest : public ControlWindowTest {
 protected:
  CountingBar* Bar(bool autoHide) {
    return new CountingBar(window.get(), CRectL{20, 20, 220, 35}, 0, 0, CObjID("t/bar"), autoHide);
  }
  COLORREF Highlight() const { return GetSysColor(COLOR_HIGHLIGHT); }
};

TEST_F(ProgressBarTest, ValuesFillTheirShareOfTheBarInTheHighlightColour) {
  CountingBar* bar = Bar(false);
  struct Case {
    double value;
    double stored;
    int highlighted;  // of the 200 pixels of a row
  };
  const Case cases[] = {
      {0.5, 0.5, 100}, {0.0, 0.0, 0}, {0.333, 0.333, 67}, {2.0, 1.0, 200}, {1.0, 1.0, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    bar->SetValue(c.value, true);
    Settle();
    EXPECT_EQ(bar->GetValue(), c.stored);
    EXPECT_EQ(window->CountInRow(27, 20, 220, Highlight()), c.highlighted);
    EXPECT_EQ(window->CountInRow(27, 20, 220, GetSysColor(COLOR_WINDOW)), 200 - c.highlighted);
  }
  // Nothing known of a fraction of nothing: it shows as indeterminate, not
  // as a width computed from NaN.
  bar->SetValue(std::nan(""), true);
  EXPECT_TRUE(bar->IsIndeterminate());
  bar->SetFraction(0, 0, true);
  EXPECT_EQ(bar->GetValue(), 1.0);
  bar->SetFraction(1, 4, true);
  EXPECT_EQ(bar->GetValue(), 0.25);
}

TEST_F(ProgressBarTest, StripesStepOnlyAfterMoreThanFiveHundredthsOfASecond) {
  CountingBar* bar = Bar(false);
  Settle();
  bar->SetValue(-1, true);  // becoming indeterminate draws, without a step
  EXPECT_EQ(bar->GetPhase(), 0u);
  Settle();
  const int first = window->CountInRow(27, 20, 220, Highlight());
  EXPECT_GT(first, 0);
  const COLORREF atStart = window->Pixel(20, 20);

  bar->bars = 0;
  KestrinHeadlessAdvanceClock(50);  // exactly 0.05 s is not enough
  bar->SetValue(-1, true);
  Settle();
  EXPECT_EQ(bar->GetPhase(), 0u);
  EXPECT_EQ(bar->bars, 0);

  KestrinHeadlessAdvanceClock(1);
  bar->SetValue(-1, true);
  Settle();
  EXPECT_EQ(bar->GetPhase(), 1u);
  EXPECT_GE(bar->bars, 1);
  // The stripes moved one pixel: each row's pattern is the previous
  // phase's, rotated by one.
  EXPECT_EQ(window->Pixel(21, 20), atStart);
  // The step starts a new 0.05 s.
  KestrinHeadlessAdvanceClock(30);
  bar->SetValue(-1, true);
  EXPECT_EQ(bar->GetPhase(), 1u);
  KestrinHeadlessAdvanceClock(25);
  bar->SetValue(-1, true);
  EXPECT_EQ(bar->GetPhase(), 2u);

  for (std::uint32_t phase = 0; phase < 8; ++phase)
    EXPECT_EQ(CProgressBar::StripeRow(1, phase), CProgressBar::StripeRow(0, phase + 1)) << phase;
  EXPECT_EQ(CProgressBar::StripeRow(0, 0), 0x87);
  EXPECT_EQ(CProgressBar::StripeRow(1, 0), 0xC3);
}

TEST_F(ProgressBarTest, AutoHideShowsOnlyWhatLiesBehindWhileComplete) {
  CountingBar* bar = Bar(true);
  bar->SetValue(0.9, true);
  Settle();
  EXPECT_EQ(window->CountInRow(27, 20, 220, Highlight()), 180);
  const COLORREF behind = window->Pixel(10, 27);
  bar->SetValue(1.0, true);
  Settle();
  EXPECT_EQ(window->CountInRow(27, 20, 220, Highlight()), 0);
  EXPECT_EQ(window->CountInRow(27, 20, 220, behind), 200);
  bar->SetValue(0.5, true);
  Settle();
  EXPECT_EQ(window->CountInRow(27, 20, 220, Highlight()), 100);
}

}  // namespace
}  // namespace Tarvo
