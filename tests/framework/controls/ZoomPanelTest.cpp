// The zoom panel in a headless window: its text, sizes from code and from a
// layout, its buttons' commands, the menu its field pops up (and the click
// that closed it, which must not open it again), and its classic field.
#include <gtest/gtest.h>

#include "HeadlessControlWindow.h"
#include "framework/controls/CMenu.h"
#include "framework/controls/CProgressBar.h"
#include "framework/controls/CZoomPanel.h"
#include "framework/layout/CLayoutContext.h"

namespace Tarvo {
namespace {

using test::WidgetWindowTest;

class ZoomPanelTest : public WidgetWindowTest {
 protected:
  CZoomPanel* Panel(bool inGap) {
    const CPointL size{GetZoomPanelWidth(inGap), GetZoomPanelHeight(inGap)};
    return new CZoomPanel(window.get(), CRectL{40, 60, 40 + size.x, 60 + size.y}, 0, 0, CObjID("t/zoom"), inGap);
  }
  // A press as the view input hands it to the panel (local coordinates).
  static CInputSample Press(const CPointL& at, double seconds) {
    return CInputSample(at, CKeyModifiers(), CTimeStamp(seconds), PrimaryButtonID(), PrimaryButtonID());
  }
  static double Seconds() { return GetTickCount64() / 1000.0; }
};

TEST_F(ZoomPanelTest, ZoomShowsAsAPercentageToOneDecimal) {
  CZoomPanel* panel = Panel(false);
  const struct {
    double zoom;
    const char* text;
  } cases[] = {{1.0, "100%"}, {0.0625, "6.3%"}, {1.0 / 3.0, "33.3%"}, {4.0, "400%"}, {0.125, "12.5%"}};
  for (const auto& c : cases) {
    panel->SetZoom(c.zoom);
    EXPECT_EQ(panel->GetZoomText().ToUTF8String(), c.text) << c.zoom;
  }
  // The current zoom again changes nothing and draws nothing.
  Settle();
  CRegion invalid;
  panel->SetZoom(0.125);
  window->GetInvalidRegion(invalid);
  EXPECT_TRUE(invalid.IsEmpty());
  panel->SetZoom(2.0);
  window->GetInvalidRegion(invalid);
  EXPECT_FALSE(invalid.IsEmpty());
}

TEST_F(ZoomPanelTest, DefaultSizesInAndOutOfTheScrollGap) {
  EXPECT_EQ(Panel(true)->GetMinSize(), (CPointL{112, 16}));
  EXPECT_EQ(Panel(false)->GetMinSize(), (CPointL{113, 18}));
  ASSERT_NE(LoadPaneLayout(CLayoutSource::Text("CPane() {"
                                               " CZoomPanel(view_id: 'z/gap', in_scroll_gap: true);"
                                               " CZoomPanel(view_id: 'z/plain');"
                                               " CZoomPanel(view_id: 'z/wide', width: kZoomPanel_DefaultWidth + 20);"
                                               " CProgressBar(view_id: 'z/bar', progress_auto_hide: true);"
                                               "}"),
                           window.get()),
            nullptr);
  const auto size = [&](const char* id) {
    auto* panel = dynamic_cast<CZoomPanel*>(window->FindSubViewByID(CObjID(id), true));
    return panel ? panel->GetFrameSize() : CPointL{-1, -1};
  };
  EXPECT_EQ(size("z/gap"), (CPointL{112, 16}));
  EXPECT_EQ(size("z/plain"), (CPointL{113, 18}));
  EXPECT_EQ(size("z/wide"), (CPointL{132, 18}));
  auto* bar = dynamic_cast<CProgressBar*>(window->FindSubViewByID(CObjID("z/bar"), true));
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsAutoHide());
}

TEST_F(ZoomPanelTest, ButtonsSendTheirOwnCommands) {
  CZoomPanel* panel = Panel(false);
  ASSERT_NE(panel->GetDecButton(), nullptr);
  ASSERT_NE(panel->GetIncButton(), nullptr);
  EXPECT_EQ(panel->GetDecButton()->GetFrameInSuper(), (CRectL{0, 0, 19, 18}));
  EXPECT_EQ(panel->GetIncButton()->GetFrameInSuper(), (CRectL{19, 0, 38, 18}));
  EXPECT_EQ(panel->GetFieldRect(), (CRectL{38, 0, 113, 18}));
  EXPECT_EQ(panel->GetArrowRect(), (CRectL{94, 0, 113, 18}));
  Settle();
  for (const auto& [x, id] : {std::pair{50, CZoomPanel::DecButtonID()}, std::pair{69, CZoomPanel::IncButtonID()}}) {
    POINT p{x, 68};
    ClientToScreen(window->GetHandle(), &p);
    KestrinHeadlessMouseMove(p.x, p.y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    test::PumpWaiting();
    ASSERT_FALSE(window->commands.empty());
    EXPECT_EQ(window->commands.back(), id);
  }
  EXPECT_EQ(window->commands.size(), 2u);
}

TEST_F(ZoomPanelTest, TheFieldPopsUpTheMenuButNotWithTheClickThatClosedIt) {
  CZoomPanel* panel = Panel(false);
  CMenu menu(CObjID::FromNumber(16001), 0);
  new CCommandItem(&menu, u"100%", {}, CObjID::FromNumber(0x8001), 0);
  // Without a menu, or outside the field, a press does nothing.
  panel->PressPrimary(Press(CPointL{60, 9}, Seconds()));
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  panel->SetMenu(&menu);
  panel->PressPrimary(Press(CPointL{10, 9}, Seconds()));
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());

  KestrinHeadlessQueuePopupMenuAnswer(0);
  panel->PressPrimary(Press(CPointL{100, 9}, Seconds()));
  auto calls = KestrinHeadlessTakePopupMenus();
  ASSERT_EQ(calls.size(), 1u);
  // Upwards from the field's top-left corner.
  EXPECT_TRUE(calls[0].flags & TPM_BOTTOMALIGN);
  POINT corner{40 + 38, 60 - 1};
  ClientToScreen(window->GetHandle(), &corner);
  EXPECT_EQ(calls[0].x, corner.x);
  EXPECT_EQ(calls[0].y, corner.y);
  EXPECT_EQ(panel->GetArrowState() & CZoomPanel::kArrow_Pressed, 0u);

  // The press that closed the menu comes in after it closed, stamped no
  // later than the closing: it does not reopen the menu.
  panel->PressPrimary(Press(CPointL{100, 9}, Seconds()));
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  KestrinHeadlessAdvanceClock(20);
  KestrinHeadlessQueuePopupMenuAnswer(0);
  panel->PressPrimary(Press(CPointL{100, 9}, Seconds()));
  EXPECT_EQ(KestrinHeadlessTakePopupMenus().size(), 1u);

  // Disabled, it stays shut.
  panel->Disable();
  KestrinHeadlessAdvanceClock(20);
  panel->PressPrimary(Press(CPointL{100, 9}, Seconds()));
  EXPECT_TRUE(KestrinHeadlessTakePopupMenus().empty());
  panel->SetMenu(nullptr);
}

TEST_F(ZoomPanelTest, HoverAndTheClassicField) {
  CZoomPanel* panel = Panel(false);
  panel->UpdateArrowHover(CPointL{100, 5});
  EXPECT_EQ(panel->GetArrowState(), std::uint32_t{CZoomPanel::kArrow_Hot});
  panel->UpdateArrowHover(CPointL{113, 5});  // the right edge is outside
  EXPECT_EQ(panel->GetArrowState(), 0u);
  panel->SetArrowState(0xFFFFFFFF, false);
  EXPECT_EQ(panel->GetArrowState(), 6u);
  panel->MouseLeave();
  EXPECT_EQ(panel->GetArrowState(), std::uint32_t{CZoomPanel::kArrow_Pressed});
  panel->SetArrowState(0, false);
  Settle();
  // The sunken text frame: shadow at the top, black inside it, the window
  // colour within.
  EXPECT_EQ(window->Pixel(40 + 50, 60), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(window->Pixel(40 + 50, 61), RGB(0, 0, 0));
  EXPECT_EQ(window->Pixel(40 + 50, 62), GetSysColor(COLOR_WINDOW));
  // Disabled: button face within, framed in the shadow colour.
  panel->Disable();
  Settle();
  EXPECT_EQ(window->Pixel(40 + 50, 61), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(window->Pixel(40 + 50, 62), GetSysColor(COLOR_BTNFACE));
}

}  // namespace
}  // namespace Tarvo
