// The popup slider: its popup's size, opening and closing by clicks and
// long presses, arrow-key steps and the messages passed on as its own.
#include <gtest/gtest.h>

#include "framework/widgets/CKelboSlider.h"
#include "framework/widgets/CPopupSlider.h"
#include "framework/widgets/CSliderPopup.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

using test::PumpWaiting;
using test::WidgetTest;

// Opens a popup slider from its button with injected clicks, drags and keys, then checks the
// popup's size and place, the button's value and the messages sent. The tests act on the button,
// reach the popup and its inner slider through it, and read what was sent from the window's values
// list. That list and any open popup carry over from one button to the next, so a test that loops
// over several buttons closes the popup after each.
class PopupSliderTest : public WidgetTest {
 protected:
  // The range is 0 to 100 starting at 30, with steps of 1 and 10. The button is 26 wide, so lefts
  // 30 apart leave a gap of 4.
  CPopupSlider* Button(std::int32_t positions = 101, std::int32_t orientation = 0, std::int32_t left = 20) {
    auto* b = new CPopupSlider(window.get(), CRectL{left, 20, left + 26, 43}, 0, 0, CObjID("p"), 0, orientation, 0,
                               CNumber(0.0), 0, positions, CNumber(30.0), CNumber(0.0), CNumber(100.0), CNumber(1.0),
                               CNumber(10.0));
    window->UpdateNow();
    PumpWaiting();
    return b;
  }
  // Pumping after the release lets the key take effect before the caller's next check. A modifier
  // that must stay down cannot go through here, since it would be released at once.
  void Key(UINT key) {
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    PumpWaiting();
  }
  std::vector<std::uint32_t> KindsFrom(CObjID id) const {
    std::vector<std::uint32_t> kinds;
    for (const auto& [from, m] : window->values)
      if (from == id) kinds.push_back(static_cast<const CValueMessage*>(m)->GetValue());
    return kinds;
  }
  void TearDown() override {
    // A test that stops at a failed assertion can leave its popup open, so it is closed before the
    // base class tears down.
    CPopup::CloseAll(false);
    WidgetTest::TearDown();
  }
};

TEST_F(PopupSliderTest, ThePopupHasOnePixelPerPosition) {
  const struct {
    std::int32_t positions, orientation;
    CPointL size;
  } cases[] = {{101, 0, {119, 21}}, {201, 0, {219, 21}}, {201, 2, {21, 219}}};
  std::int32_t left = 20;
  for (const auto& c : cases) {
    CPopupSlider* b = Button(c.positions, c.orientation, left += 30);
    Click(b, CPointL{5, 5});
    ASSERT_NE(b->GetPopup(), nullptr);
    // The popup is 18 longer than the number of positions: 101 gives 119 and 201 gives 219.
    // Orientation 2 swaps width and height.
    EXPECT_EQ(b->GetPopup()->GetPopupSize(), c.size) << c.positions;
    const CKelboSlider* s = b->GetPopup()->GetSlider();
    ASSERT_NE(s, nullptr);
    std::int32_t start = 0, end = 0;
    s->GetTrackRange(start, end);
    EXPECT_EQ(end - start + 1, c.positions);
    CPopup::CloseAll(false);
    PumpWaiting();
  }
}

TEST_F(PopupSliderTest, AQuickClickLeavesThePopupOpenAndASecondClickClosesIt) {
  CPopupSlider* b = Button();
  Click(b, CPointL{5, 5});
  ASSERT_NE(b->GetPopup(), nullptr);
  EXPECT_TRUE(b->GetPopup()->IsOpen());
  EXPECT_NE(b->GetState() & CPopupSlider::kState_Pressed, 0u);
  // Below the button, left edges aligned.
  POINT origin{0, 0}, corner{20, 43};
  ClientToScreen(b->GetPopup()->GetHandle(), &origin);
  ClientToScreen(window->GetHandle(), &corner);
  EXPECT_EQ((CPointL{origin.x, origin.y}), (CPointL{corner.x, corner.y}));
  Click(b, CPointL{5, 5});
  // The popup object outlives its closing, so the button's pointer can still be asked here.
  EXPECT_FALSE(b->GetPopup()->IsOpen()) << "the second click closes without reopening";
  EXPECT_EQ(b->GetState() & CPopupSlider::kState_Pressed, 0u);
  Click(b, CPointL{5, 5});
  EXPECT_TRUE(b->GetPopup()->IsOpen());
}

TEST_F(PopupSliderTest, ArrowsStepByOneAndByTenWithShift) {
  for (std::int32_t orientation : {0, 2}) {  // horizontal, vertical {
    CPopupSlider* b = Button(101, orientation, 20 + 30 * orientation);
    Click(b, CPointL{5, 5});
    ASSERT_TRUE(b->GetPopup() && b->GetPopup()->IsOpen());
    SetFocus(b->GetPopup()->GetHandle());
    Key(VK_RIGHT);
    EXPECT_EQ(b->GetValue(), CNumber(31.0));
    KestrinHeadlessKey(VK_SHIFT, TRUE);
    Key(VK_RIGHT);
    KestrinHeadlessKey(VK_SHIFT, FALSE);
    // 31 plus the large step of 10.
    EXPECT_EQ(b->GetValue(), CNumber(41.0));
    Key(VK_DOWN);
    EXPECT_EQ(b->GetValue(), CNumber(orientation ? 42.0 : 40.0)) << "down increases a vertical slider";
    EXPECT_EQ(KindsFrom(CObjID("p")), (std::vector<std::uint32_t>{3, 3, 3})) << "re-sent as the button's own";
    // Both rounds use the id p in the same window, so leftovers would add to the next round's
    // three. The list holds raw pointers, which clear() alone would not free.
    for (auto& v : window->values) delete v.second;
    window->values.clear();
    // Setting the button's values moves the open popup's slider too.
    b->SetAll(CNumber(70.0), CNumber(0.0), CNumber(100.0));
    EXPECT_EQ(b->GetPopup()->GetSlider()->GetValue(), CNumber(70.0));
    CPopup::CloseAll(false);
    PumpWaiting();
  }
}

TEST_F(PopupSliderTest, ALongPressDragsThePopupsSliderAndTheReleaseClosesIt) {
  CPopupSlider* b = Button();
  // The popup lies below the button; its slider's track starts 3 + 6
  // pixels in from the popup's left, 6 + 11 down.
  Drag(b, CPointL{5, 5}, {CPointL{5, 23 + 14}, CPointL{0 + 3 + 6 + 50, 23 + 14}, CPointL{0 + 3 + 6 + 50, 23 + 14}},
       {[] { Sleep(GetDoubleClickTime() + 100); }});
  // The last point is 59 from the shared left edge. The track starts 9 in, which leaves 50 at one
  // pixel per value.
  EXPECT_EQ(b->GetValue(), CNumber(50.0));
  ASSERT_NE(b->GetPopup(), nullptr);
  EXPECT_FALSE(b->GetPopup()->IsOpen());
  const auto kinds = KindsFrom(CObjID("p"));
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), 6u);
  EXPECT_EQ(kinds.back(), 8u);
}

}  // namespace
}  // namespace Tarvo
