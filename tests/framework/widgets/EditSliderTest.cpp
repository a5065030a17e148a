// The edit sliders: what a layout without keys gives, the number field and
// the slider kept in step both ways with every change reaching the owner
// under the control's own identifier, the arrow keys stepping by the
// increments, a label inside focusing and scrubbing its control, and the
// edit popup slider's default width and presses.
#include <gtest/gtest.h>

#include <vector>

#include "framework/controls/CButtonControls.h"
#include "framework/controls/CEditNumber.h"
#include "framework/controls/CStaticText.h"
#include "framework/draw/CRegion.h"
#include "framework/widgets/CEditPopupSlider.h"
#include "framework/widgets/CEditSlider.h"
#include "framework/widgets/CKelboSlider.h"
#include "framework/widgets/CSliderPopup.h"
#include "tests/framework/widgets/WidgetTestSupport.h"

namespace Tarvo {
namespace {

class EditSliderTest : public test::WidgetTest {
 protected:
  struct Sent {
    CObjID id;
    std::uint32_t kind;
    double now;
  };
  std::vector<Sent> Take() {
    std::vector<Sent> out;
    for (auto& [id, m] : window->values) {
      if (const auto* n = dynamic_cast<const CValMsg<CNumber>*>(m))
        out.push_back({id, n->GetChangeKind(), n->GetNew().GetDouble()});
      delete m;
    }
    window->values.clear();
    return out;
  }
  void TearDown() override {
    CPopup::CloseAll(false);
    WidgetTest::TearDown();
  }
  static void Key(UINT key, bool shift = false) {
    if (shift) KestrinHeadlessKey(VK_SHIFT, TRUE);
    KestrinHeadlessKey(key, TRUE);
    KestrinHeadlessKey(key, FALSE);
    if (shift) KestrinHeadlessKey(VK_SHIFT, FALSE);
    test::PumpWaiting();
  }
};

TEST_F(EditSliderTest, WithoutKeysEverythingIsZeroAndTheIncrementsOneAndTen) {
  Load("CPane(view_options: kView_Target) { CEditSlider(view_id: 'plain'); }");
  auto* plain = Find<CEditSlider>("plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetValue(), CNumber(0.0));
  EXPECT_EQ(plain->GetMinimum(), CNumber(0.0));
  EXPECT_EQ(plain->GetMaximum(), CNumber(0.0));
  EXPECT_EQ(plain->GetMinorIncrement(), CNumber(1.0));
  EXPECT_EQ(plain->GetMajorIncrement(), CNumber(10.0));
  ASSERT_TRUE(plain->GetField() && plain->GetSlider());
  EXPECT_EQ(plain->GetField()->GetID(), CEditSlider::EditID());
  EXPECT_EQ(plain->GetSlider()->GetID(), CEditSlider::SliderID());
  // The field's right edge lines up with the end of the slider's track.
  const std::int32_t m = CEditSlider::TrackMargin(0);
  EXPECT_EQ(plain->GetField()->GetFrameInSuper().right, plain->GetBounds().right - m);
  EXPECT_EQ(plain->GetFrameHeight(), CEditSlider::CrossSize(0) + plain->GetField()->GetFrameHeight() + 2);
}

TEST_F(EditSliderTest, FieldAndSliderStayInStepBothWays) {
  Load(
      "CPane(view_options: kView_Target) { CEditSlider(view_id: 'es', slider_minimum: 0, slider_maximum: 100,"
      " slider_value: 30, width: 200) { CStaticText(text: 'Amount', frame_interior: 1, width: 60, height: 14); } }");
  auto* es = Find<CEditSlider>("es");
  ASSERT_NE(es, nullptr);
  CEditNumber* field = es->GetField();
  CKelboSlider* slider = es->GetSlider();
  // The label inside names the edit slider for its hot key and scrubbing.
  CStaticText* label = nullptr;
  for (std::int32_t i = 0; i < es->CountSubViews() && !label; ++i)
    label = dynamic_cast<CStaticText*>(es->GetSubView(i));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetHotkeyID(), CObjID("es"));
  EXPECT_EQ(label->GetScrubID(), CObjID("es"));
  EXPECT_TRUE(es->AcceptsLabelTracking());
  // The field moves the slider without a message from the slider.
  ASSERT_TRUE(es->TakeTarget(true));
  field->SetText(CString("55"), true);
  field->Commit();
  test::PumpWaiting();
  EXPECT_EQ(slider->GetValue(), CNumber(55.0));
  EXPECT_EQ(es->GetValue(), CNumber(55.0));
  for (const Sent& s : Take()) EXPECT_EQ(s.id, CObjID("es")) << "all under the control's name";
  // Up steps the slider, Shift by the major increment, clamped.
  struct Step {
    UINT key;
    bool shift;
    double value;
  };
  for (const Step& s : {Step{VK_UP, false, 56}, Step{VK_UP, true, 66}, Step{VK_DOWN, true, 56}}) {
    Key(s.key, s.shift);
    EXPECT_EQ(es->GetValue(), CNumber(s.value)) << s.key << s.shift;
    EXPECT_EQ(field->GetValue(), CNumber(s.value)) << s.key << s.shift;
    const auto sent = Take();
    ASSERT_EQ(sent.size(), 1u) << s.key << s.shift;
    EXPECT_EQ(sent[0].id, CObjID("es"));
    EXPECT_EQ(sent[0].kind, CCustomSlider::kChange_Step);
  }
  es->SetAll(CNumber(95.0), CNumber(0.0), CNumber(100.0));
  Key(VK_UP, true);
  EXPECT_EQ(es->GetValue(), CNumber(100.0)) << "clamped by the slider";
  Take();
  // Dragging the slider updates the field at every step and reports the
  // drag under the control's name.
  CRegion track;
  slider->GetTrackRegion(track);
  const std::int32_t y = (track.GetBounds().top + track.GetBounds().bottom) / 2;
  const CPointL thumb{slider->ValueToPosition(CNumber(100.0)), y};
  Drag(slider, thumb, {CPointL{slider->ValueToPosition(CNumber(40.0)), y}});
  EXPECT_NEAR(field->GetValue().GetDouble(), es->GetValue().GetDouble(), 0.5) << "shown in the field's format";
  EXPECT_LT(es->GetValue().GetDouble(), 60);
  std::vector<std::uint32_t> kinds;
  for (const Sent& s : Take()) {
    EXPECT_EQ(s.id, CObjID("es"));
    kinds.push_back(s.kind);
  }
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), 6u);
  EXPECT_EQ(kinds.back(), 8u);
  EXPECT_EQ(CMessenger::GetCurrentTarget(), static_cast<CMessenger*>(field)) << "the field takes the keyboard";
}

TEST_F(EditSliderTest, EditPopupSliderWidthAndPresses) {
  Load(
      "CPane(view_options: kView_Target) { CEditPopupSlider(view_id: 'ep', slider_minimum: -100, slider_maximum: 100,"
      " slider_value: 5); }");
  auto* ep = Find<CEditPopupSlider>("ep");
  ASSERT_NE(ep, nullptr);
  // Three digits and a minus sign.
  EXPECT_EQ(ep->GetFrameWidth(), 25 + 4 * MeasureTextWidth(ep->GetField()->GetFont(), CString("0")));
  const CRectL b = ep->GetBounds();
  EXPECT_EQ(ep->GetArrowRect(), CRectL(b.right - 19, b.top, b.right, b.bottom));
  EXPECT_EQ(ep->GetEditRect(), CRectL(b.left + 2, b.top + 2, b.right - 19, b.bottom - 2));
  // A press beside the arrow opens nothing.
  Click(ep, CPointL{b.left + 4, b.top + 4});
  EXPECT_EQ(ep->GetPopup(), nullptr);
  EXPECT_FALSE(ep->IsArrowPressed());
  // Up and Down step the field, which reports under the control's name.
  ASSERT_TRUE(ep->TakeTarget(true));
  Take();
  Key(VK_UP);
  EXPECT_EQ(ep->GetValue(), CNumber(6.0));
  Key(VK_DOWN, true);
  EXPECT_EQ(ep->GetValue(), CNumber(-4.0));
  const auto sent = Take();
  ASSERT_FALSE(sent.empty());
  for (const Sent& s : sent) EXPECT_EQ(s.id, CObjID("ep"));
}

TEST_F(EditSliderTest, TheArrowOpensThePopupBelowAndASecondPressClosesIt) {
  Load(
      "CPane(view_options: kView_Target) { CEditPopupSlider(view_id: 'ep', slider_minimum: 0, slider_maximum: 100,"
      " slider_value: 30, left: 40, top: 20); }");
  auto* ep = Find<CEditPopupSlider>("ep");
  ASSERT_NE(ep, nullptr);
  const CRectL b = ep->GetBounds();
  Click(ep, CPointL{b.right - 5, b.top + 4});
  ASSERT_NE(ep->GetPopup(), nullptr);
  EXPECT_TRUE(ep->GetPopup()->IsOpen());
  EXPECT_TRUE(ep->IsArrowPressed());
  // The popup's top right corner 3 pixels below the field's bottom right.
  RECT popup{};
  GetClientRect(ep->GetPopup()->GetHandle(), &popup);
  MapWindowPoints(ep->GetPopup()->GetHandle(), nullptr, reinterpret_cast<POINT*>(&popup), 2);
  CPointL corner{b.right, b.bottom + 3};
  ep->LocalToPort(corner);
  POINT expected{corner.x, corner.y};
  ClientToScreen(window->GetHandle(), &expected);
  EXPECT_EQ(popup.right, expected.x);
  EXPECT_EQ(popup.top, expected.y);
  EXPECT_EQ(ep->GetPopup()->GetSlider()->GetValue(), CNumber(30.0));
  Click(ep, CPointL{b.right - 5, b.top + 4});
  EXPECT_FALSE(ep->GetPopup()->IsOpen()) << "the second press closes it";
  EXPECT_FALSE(ep->IsArrowPressed());
}

}  // namespace
}  // namespace Tarvo
