// The widgets of the program's layouts on a display: a gallery layout in a
// framed window (tabbed frame, size bars, tool grid with tool buttons,
// drawn, bevel, disclosure and icon buttons, radio group, system progress)
// kept as PNG files before and after another program drags the vertical
// size bar and clicks the "Advanced" tab.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "framework/core/messaging/CMessage.h"
#include "framework/core/process/CProcess.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/widgets/CSystemProgress.h"
#include "framework/widgets/CTabbedFrame.h"
#include "framework/widgets/CTabbedPane.h"
#include "framework/widgets/CVerticalSizeBar.h"
#include "framework/widgets/InstallWidgets.h"
#include "framework/windows/CTool.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "tests/x11/X11Programs.h"

namespace x11_widget_gallery_test {

namespace {

using namespace Tarvo;
using x11_test::PumpFor;
using x11_test::PumpUntil;
using x11_test::Xdotool;

// Loads a gallery of widgets into a window, then has xdotool drag a size bar and click a tab,
// checking the pane's width, the current page and the number of tab messages. The tool set and its
// tools are made before the layout whose buttons refer to them by id. During the drag a helper
// thread plays the user while the main thread handles the window's messages, and it is joined
// before the result is checked. Points pass from view to window to screen coordinates before they
// are given to xdotool.
std::string At(int v) { return std::to_string(v); }

class GalleryWindow : public CWindow {
 public:
  GalleryWindow() : CWindow(Describe()) {}
  bool HandleValue(const CValueMessage& message) override {
    // Counts messages from the tabbed frame and accepts the rest uncounted.
    if (message.GetID() == CObjID("g/tabs")) ++tabMessages;
    return true;
  }
  // Starts at 0 and is never reset, so a message sent during loading or the drag would count
  // towards the single one the test expects.
  int tabMessages = 0;

 private:
  static CWindowDescription Describe() {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanTarget | kWin_CanClose | kWin_CanMove;
    // An area of 560 by 320, the size the layout's fixed measures add up to.
    d.placement = CWindowPlacement(kWinState_Normal, CRectL{160, 140, 720, 460});
    return d;
  }
};

// The measures fit the window: 170 + 5 + 385 is 560 across the top row, and 200 + 5 + 115 is 320
// down the root column. Change one and the others must follow. The ids tie the parts together: the
// size bars name the panes on either side, the tool buttons share their ids with the tools made in
// the test, and case_id names the first page.
const char* const kGallery =
    "CPane(view_id: 'g/root', view_options: kView_Target, placement: place_column, spacing: 0) {"
    " CPane(view_id: 'g/top', placement: place_row, spacing: 0, height: 200) {"
    "  CPane(view_id: 'g/left', width: 170, height: 200, placement: place_column, spacing: 6, margin: 8) {"
    "   CToolGrid(view_id: 'g/tools', cell_count_x: 3, cell_count_y: 1, tool_frame: kToolFrame_LDiv, height: 23, "
    "vertical: align_top) {"
    "    CToolButton(view_id: 'g/zoom', tool_set: 'g/set', frame_interior: 0);"
    "    CToolButton(view_id: 'g/hand', tool_set: 'g/set', frame_interior: 1);"
    "    CToolButton(view_id: 'g/ruler', tool_set: 'g/set', frame_interior: 2); }"
    "   CPane(placement: place_row, spacing: 4, height: 27) {"
    "    CButton(view_id: 'g/plain'); CButton(view_id: 'g/bevel', button_style: kButtonStyle_Bevel);"
    "    CButton(view_id: 'g/on', button_style: kButtonStyle_Tool, button_kind: kCheckButton, button_value: kOn);"
    "    CButton(view_id: 'g/disclose', button_style: kButtonStyle_Disclosure); }"
    "   CPane(placement: place_row, spacing: 4, height: 23) {"
    "    CIconButton(view_id: 'g/icon', icon: 'ZoomPlus.png', width: 26, height: 23);"
    "    CIconButtonDropDown(view_id: 'g/drop', icon: 'ZoomMinus.png', width: 40, height: 23); }"
    "   CSystemProgress(view_id: 'g/progress', width: 150);"
    "   CSystemProgress(view_id: 'g/busy', width: 150); }"
    "  CVerticalSizeBar(view_id: 'g/vbar', left_id: 'g/left', right_id: 'g/tabs', left_min: 120, right_min: 200,"
    "   limit_kind: kSizeBar_LimitHard, width: 5, height: 200);"
    "  CTabbedFrame(view_id: 'g/tabs', width: 385, height: 200, case_id: 'g/cal') {"
    "   CTabbedPane(view_id: 'g/cal', title: '$$$/Project/SettingPanel/CalibrationTab/Title=Calibration',"
    "    view_options: kView_Target, width: 360, height: 85) {"
    "    CGroupPane(view_id: 'g/lens', frame_style: 1, frame_size: 8, frame_size_top: 16, view_options: kView_Target,"
    "     width: 220) {"
    "     CFrameInsert(view_id: 'g/insert', frame_interior: kInterior_FrameInsertTop) {"
    "      CStaticText(text: 'Type of lens', left: 8, top: 1, width: 70, height: 14); }"
    "     CRadioButton(view_id: 'g/persp', button_label: '&Perspective lens', button_value: kOn);"
    "     CRadioButton(view_id: 'g/fish', button_label: '&Fisheye lens'); } }"
    "   CTabbedPane(view_id: 'g/adv', title: '$$$/Project/SettingPanel/AdvancedTab/Title=Advanced',"
    "    width: 360, height: 85) {"
    "    CCheckButton(view_id: 'g/check', button_label: 'Estimate the &vignetting'); } } }"
    " CHorizontalSizeBar(view_id: 'g/hbar', top_id: 'g/top', bottom_id: 'g/bottom', width: 560, height: 5);"
    " CPane(view_id: 'g/bottom', width: 560, height: 115); }";

TEST(X11WidgetGallery, TheGalleryLayoutTakesADragAndATabClick) {
  ASSERT_FALSE(KestrinIsHeadless());
  CProcess process;
  InstallWidgets();
  // The set, group and tools are declared outside the inner block, so they outlive the window
  // whose buttons refer to them.
  CToolSet set(CObjID("g/set"));
  CToolGroup group(&set, CObjID("g/group"));
  CTool zoom(&group, "ZoomPlus.png", CObjID("g/zoom"));
  CTool hand(&group, "ZoomMinus.png", CObjID("g/hand"));
  CTool ruler(&group, "ZoomPlus.png", CObjID("g/ruler"));
  // Chosen before the layout is loaded, so the buttons are created with a current tool already in
  // place.
  set.SetCurrentTool(&hand);
  {
    GalleryWindow window;
    ASSERT_NE(LoadPaneLayout(CLayoutSource::Text(kGallery), &window), nullptr);
    auto* tabs = dynamic_cast<CTabbedFrame*>(window.FindSubViewByID(CObjID("g/tabs"), true));
    auto* bar = dynamic_cast<CVerticalSizeBar*>(window.FindSubViewByID(CObjID("g/vbar"), true));
    auto* left = window.FindSubViewByID(CObjID("g/left"), true);
    ASSERT_TRUE(tabs && bar && left);
    // The pages share the frame's interior.
    CRectL page;
    tabs->GetInteriorRect(page, 0);
    // Tabs count from 1, so the loop includes CountTabs itself; the page with index 2 is the
    // "Advanced" one clicked later.
    for (int i = 1; i <= tabs->CountTabs(); ++i) tabs->GetTab(i)->SetFrameInSuper(page);
    dynamic_cast<CProgressBar*>(window.FindSubViewByID(CObjID("g/progress"), true))->SetValue(0.6, false);
    dynamic_cast<CProgressBar*>(window.FindSubViewByID(CObjID("g/busy"), true))->SetValue(-1, false);
    // Page rectangles and progress values are set before the window starts, so the first picture
    // already has them.
    window.BeginExecution();
    window.SetTitle(CString("kestrin widget gallery"));
    ASSERT_TRUE(x11_test::ActivateByTitle("kestrin widget gallery", window.GetHandle()));
    // The wait is given PumpMessages because this thread must go on serving the window, or the
    // window could not paint while the display settles. The waits in the helper thread leave it
    // out, as the main thread does the pumping there.
    EXPECT_TRUE(x11_test::WaitForSettledDisplay(300, 10, x11_test::PumpMessages));
    EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "widget_gallery.png"));

    // Another program drags the bar 60 pixels to the right.
    const std::int32_t before = left->GetFrameWidth();
    // The bar is laid out 5 wide and 200 high, so 2,100 is its middle.
    CPointL grip{2, 100};
    bar->LocalToPort(grip);
    POINT from{grip.x, grip.y};
    ClientToScreen(window.GetHandle(), &from);
    ASSERT_TRUE(Xdotool({"mousemove", "--sync", At(from.x), At(from.y)}));
    // Sent before the helper thread starts; the window gets to handle the press once PumpUntil
    // below retrieves messages.
    ASSERT_TRUE(Xdotool({"mousedown", "1"}));
    // The bar's drag runs its own loop inside the press, which holds the
    // pointer; each step waits for the screen to show the one before.
    std::thread user([&] {
      // Holds back the moves until the mouse is captured, the sign that the drag has begun, so
      // that they count as part of it.
      x11_test::WaitFor([] { return GetCapture() != nullptr; }, 10);
      Xdotool({"mousemove", "--sync", At(from.x + 30), At(from.y)});
      x11_test::WaitForSettledDisplay(200, 10);
      // Both moves are measured from the starting point, so the drag totals 60 pixels, not 30 +
      // 60.
      Xdotool({"mousemove", "--sync", At(from.x + 60), At(from.y)});
      x11_test::WaitForSettledDisplay(200, 10);
      // The release must come from this thread, since the main thread is inside the bar's drag
      // loop until the button goes up.
      Xdotool({"mouseup", "1"});
    });
    PumpUntil([&] { return left->GetFrameWidth() == before + 60; }, 5);
    // The thread uses this scope's variables by reference, and destroying a std::thread that is
    // still joinable ends the program. Joining ahead of the checks also means the button has been
    // released by then.
    user.join();
    PumpFor(300);
    // From a laid-out width of 170 the left pane grows to 230 and the right side shrinks from 385
    // to 325, so neither minimum, 120 or 200, cuts the drag short.
    EXPECT_EQ(left->GetFrameWidth(), before + 60);

    // A click on the second tab switches the page and says so once.
    tabs->LayoutTabs();
    // Read after LayoutTabs, so the click is aimed at the tabs as they stand after the drag.
    const CRectL second = tabs->GetTab(2)->GetTabRect();
    // Aims 16 pixels in from the tab's right edge and 7 below its top: a tab from 80 to 150 with
    // its top at 0 is clicked at 134,7.
    CPointL onTab{second.right - 16, second.top + 7};
    tabs->LocalToPort(onTab);
    POINT tab{onTab.x, onTab.y};
    ClientToScreen(window.GetHandle(), &tab);
    ASSERT_TRUE(x11_test::ClickAt(tab.x, tab.y));
    EXPECT_TRUE(PumpUntil([&] { return tabs->GetCurrentTabIndex() == 2; }, 5));
    PumpFor(300);
    // The pumping just before gives a repeated message time to arrive, so a second one would fail
    // the check.
    EXPECT_EQ(window.tabMessages, 1);
    EXPECT_TRUE(tabs->GetTab(2)->IsShown());
    // Both pages were given the same rectangle, so the old one has to be hidden for the new one to
    // be seen alone.
    EXPECT_FALSE(tabs->GetTab(1)->IsShown());
    EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "widget_gallery_advanced.png"));
    window.EndExecution();
    PumpFor(50);
  }
}

}  // namespace

}  // namespace x11_widget_gallery_test
