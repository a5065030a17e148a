// The sliders on a display: every themed-slider style and size, both
// orientations, a tick mark, colour fills, a disabled slider, the angle
// dial, a static image, flyout popups and a popup slider whose popup another program's
// click opens. Kept as PNG files for a person to look at.
#include <gtest/gtest.h>

#include "framework/core/process/CProcess.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/widgets/CPopupSlider.h"
#include "framework/widgets/CSliderPopup.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "tests/x11/X11Programs.h"

namespace x11_slider_gallery_test {

namespace {

using namespace Tarvo;
using x11_test::PumpFor;
using x11_test::PumpUntil;

// Loads a window full of sliders from a layout string, takes its picture, then opens a popup
// slider with a real click and takes pictures of the window and the popup. The window class gives
// a fixed frame and takes value messages; its contents come from kSliders through LoadPaneLayout.
// Widgets are installed before the text is loaded, the slider is looked up after it, and the title
// is set before the window is activated by that title. For the pictures, the test checks that
// writing them succeeded, not what they show.
class SliderGalleryWindow : public CWindow {
 public:
  SliderGalleryWindow() : CWindow(Describe()) {}
  // Answers true to every value message without reading it, so a slider's change leaves no trace
  // in this window.
  bool HandleValue(const CValueMessage&) override { return true; }

 private:
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
    // The corners 160,140 and 600,460 make an area 440 wide and 320 high.
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{160, 140, 600, 460});
    return d;
  }
};

// The pieces join into a single string, so braces and semicolons must balance across lines. The
// root row has four children: a column 240 wide, two upright sliders and a column 60 wide. The id
// 's/popup' is looked up by the test and must stay the same in both places. Values are read
// against each slider's own maximum: 50 of 200 puts 's/block' at a quarter, 150 of 200 puts
// 's/sabre' at three quarters.
const char* const kSliders =
    "CPane(view_id: 's/root', view_options: kView_Target, placement: place_row, spacing: 12, margin: 10) {"
    " CPane(placement: place_column, spacing: 8, width: 240) {"
    "  CKelboSlider(view_id: 's/std', slider_maximum: 100, slider_value: 30);"
    "  CKelboSlider(view_id: 's/down', slider_maximum: 100, slider_value: 60, control_orient: kControlOrient_Down,"
    "   slider_ticks: kTicks_OneLoc, slider_tick_loc: 50);"
    "  CKelboSlider(view_id: 's/large', slider_maximum: 100, slider_value: 70, control_size: kControlSize_Large);"
    "  CKelboSlider(view_id: 's/block', slider_maximum: 200, slider_value: 50, slider_style: kSlider_Block,"
    "   slider_fill: kSliderFill_GradientRGB, color1_r: 255, color1_g: 0, color1_b: 0, color2_r: 0, color2_g: 0,"
    "   color2_b: 255);"
    "  CKelboSlider(view_id: 's/sabre', slider_maximum: 200, slider_value: 150, slider_style: kSlider_Sabrel,"
    "   slider_fill: kSliderFill_GradientHSV, color1_h: 0, color1_s: 255, color1_v: 255, color2_h: 255,"
    "   color2_s: 255, color2_v: 255);"
    "  CKelboSlider(view_id: 's/grey', slider_maximum: 100, slider_value: 40, slider_fill: kSliderFill_GradientRGB,"
    "   color1_r: 0, color1_g: 0, color1_b: 0);"
    "  CKelboSlider(view_id: 's/off', slider_maximum: 100, slider_value: 80, view_options: kView_Disabled,"
    "   slider_fill: kSliderFill_SolidRGB, color1_r: 0, color1_g: 160, color1_b: 0);"
    "  CPopupSlider(view_id: 's/popup', slider_maximum: 100, slider_value: 25, icon: 'ZoomPlus.png'); }"
    " CKelboSlider(view_id: 's/vert', slider_maximum: 100, slider_value: 20, control_orient: kControlOrient_Vertical);"
    " CKelboSlider(view_id: 's/right', slider_maximum: 100, slider_value: 80, control_orient: kControlOrient_Right,"
    "  slider_style: kSlider_Block);"
    " CPane(placement: place_column, spacing: 8, width: 60) {"
    "  CAngleSlider(view_id: 's/dial', slider_maximum: 360, slider_value: 45);"
    "  CAngleSlider(view_id: 's/both', slider_maximum: 360, slider_value: 120,"
    "   angle_slider_bidirectional: true, width: 48, height: 48);"
    "  CStaticImage(view_id: 's/image', icon: 'Dial.png', frame_style: 1, frame_size: 2);"
    "  CFlyoutPopup(view_id: 's/flyout'); CFlyoutPopup(view_id: 's/flyout1', control_size: 1); } }";

TEST(X11SliderGallery, EverySliderStyleTheDialAndAnOpenPopup) {
  ASSERT_FALSE(KestrinIsHeadless());
  CProcess process;
  InstallWidgets();
  {
    // The inner block destroys the window while the process object, declared outside it, still
    // exists.
    SliderGalleryWindow window;
    ASSERT_NE(LoadPaneLayout(CLayoutSource::Text(kSliders), &window), nullptr);
    // The cast gives null both for a missing id and for a view of another class, so the next check
    // catches either mistake in the layout.
    auto* popup = dynamic_cast<CPopupSlider*>(window.FindSubViewByID(CObjID("s/popup"), true));
    ASSERT_NE(popup, nullptr);
    window.BeginExecution();
    window.SetTitle(CString("kestrin slider gallery"));
    ASSERT_TRUE(x11_test::ActivateByTitle("kestrin slider gallery", window.GetHandle()));
    PumpFor(300);
    EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "slider_gallery.png"));

    // A quick click on the popup slider leaves its popup open below it.
    CPointL centre{popup->GetFrameWidth() / 2, popup->GetFrameHeight() / 2};
    // Converts the point in place, from the slider's own coordinates to the window's;
    // ClientToScreen then takes it to the screen, where the click is aimed. Leaving out either
    // step would send the click elsewhere.
    popup->LocalToPort(centre);
    POINT at{centre.x, centre.y};
    ClientToScreen(window.GetHandle(), &at);
    ASSERT_TRUE(x11_test::ClickAt(at.x, at.y));
    // GetPopup is tested before IsOpen because the wait may begin before there is a popup.
    EXPECT_TRUE(PumpUntil([&] { return popup->GetPopup() && popup->GetPopup()->IsOpen(); }, 5));
    PumpFor(300);
    EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "slider_gallery_popup.png"));
    // The expectation above lets the test go on after a failed wait, so a null popup has to stop
    // it here, before its handle is asked for.
    ASSERT_NE(popup->GetPopup(), nullptr);
    EXPECT_TRUE(x11_test::WriteFramedWindowPng(popup->GetPopup()->GetHandle(), "slider_gallery_popup_window.png"));
    // Popups are closed while the slider and window they belong to are still alive.
    CPopup::CloseAll(false);
    window.EndExecution();
    PumpFor(50);
  }
}

}  // namespace

}  // namespace x11_slider_gallery_test
