// The desktop service: the monitor list (primary first), unions and
// regions, the monitor that best holds a rectangle, the modal and nested
// counts, and the zoom mode that follows the application's activation.
#include <gtest/gtest.h>

#include <vector>

#include "framework/draw/CRegion.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CRectOps.h"
#include "framework/windows/CWindow.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;

class DesktopTest : public HeadlessTest {
 protected:
  // Monitors given left to right; `primary` is the index of the primary one.
  static void SetMonitors(const std::vector<RECT>& monitors, int primary, const std::vector<RECT>& work = {}) {
    KestrinHeadlessSetMonitorsWithPrimary(monitors.data(), work.empty() ? nullptr : work.data(), int(monitors.size()),
                                          primary);
  }
};

// Records the menu updates it asks for.
class CountingDesktop : public CDesktop {
 public:
  void UpdateMenus(bool, bool) override { ++menuUpdates; }
  void OnFirstModal() override { ++firsts; }
  void OnLastModal() override { ++lasts; }
  int menuUpdates = 0, firsts = 0, lasts = 0;
};

TEST_F(DesktopTest, ThePrimaryMonitorIsListedFirst) {
  SetMonitors({RECT{-1280, 0, 0, 1024}, RECT{0, 0, 1920, 1080}, RECT{1920, 0, 3200, 800}}, 1,
              {RECT{-1280, 0, 0, 1024}, RECT{0, 0, 1920, 1040}, RECT{1920, 0, 3200, 800}});
  CDesktop desktop;
  ASSERT_EQ(desktop.GetMonitorCount(), 3);
  EXPECT_TRUE(desktop.GetMonitor(0)->IsPrimary());
  EXPECT_EQ(desktop.GetMonitor(0)->GetBounds(), (CRectL{0, 0, 1920, 1080}));
  EXPECT_EQ(desktop.GetMonitor(0)->GetWorkArea(), (CRectL{0, 0, 1920, 1040}));
  // The others keep the system's order.
  EXPECT_EQ(desktop.GetMonitor(1)->GetBounds().left, -1280);
  EXPECT_EQ(desktop.GetMonitor(2)->GetBounds().left, 1920);
  EXPECT_EQ(desktop.GetMainMonitor(), desktop.GetMonitor(0));
  EXPECT_EQ(desktop.GetMonitorForNumber(5), desktop.GetMainMonitor());
  EXPECT_EQ(desktop.GetMonitor(0)->GetDepth(), 32);
  EXPECT_TRUE(desktop.GetMonitor(0)->IsColor());
  std::string name;
  desktop.GetMonitor(1)->GetDeviceName(name);
  EXPECT_EQ(name.rfind("\\\\.\\DISPLAY", 0), 0u);

  CRectL r;
  desktop.GetBounds(r);
  EXPECT_EQ(r, (CRectL{-1280, 0, 3200, 1080}));
  desktop.GetWorkArea(r);
  EXPECT_EQ(r, (CRectL{-1280, 0, 3200, 1040}));
  desktop.GetAvailableArea(r);
  EXPECT_EQ(r, (CRectL{-1280, 0, 3200, 1040}));
  // The region leaves out what no monitor covers.
  CRegion region;
  desktop.GetBoundsRegion(region);
  EXPECT_TRUE(region.Contains(CPointL{-10, 1000}));
  EXPECT_FALSE(region.Contains(CPointL{2000, 900}));
  desktop.GetWorkRegion(region);
  EXPECT_FALSE(region.Contains(CPointL{100, 1050}));
  desktop.GetAvailableRegion(region);
  EXPECT_TRUE(region.Contains(CPointL{100, 1000}));

  // A change of the monitors shows at the next refresh.
  SetMonitors({RECT{0, 0, 800, 600}}, 0);
  EXPECT_EQ(desktop.GetMonitorCount(), 3);
  desktop.Refresh();
  EXPECT_EQ(desktop.GetMonitorCount(), 1);
}

TEST_F(DesktopTest, TheBestMonitorForARectangle) {
  // Left (primary, listed second by the system), middle and right, all 100 high.
  SetMonitors({RECT{100, 0, 200, 100}, RECT{0, 0, 100, 100}, RECT{200, 0, 300, 100}}, 1);
  CDesktop desktop;
  CMonitor* left = desktop.GetMonitor(0);
  CMonitor* middle = desktop.GetMonitor(1);
  CMonitor* right = desktop.GetMonitor(2);
  ASSERT_EQ(left->GetBounds().left, 0);
  struct Case {
    const char* name;
    CRectL rect;
    CMonitor* best;
    std::int32_t touching;
  };
  const Case cases[] = {
      {"mostly on the middle one", CRectL{90, 10, 180, 20}, middle, 2},
      {"mostly on the right one", CRectL{190, 10, 290, 20}, right, 2},
      {"an equal split with the primary goes to the primary", CRectL{50, 10, 150, 20}, left, 2},
      {"an equal split without it goes to the one listed first", CRectL{150, 10, 250, 20}, middle, 2},
      {"touching none gives the main monitor", CRectL{400, 400, 500, 500}, left, 0},
      {"a shared edge alone is not touching", CRectL{300, 0, 310, 100}, left, 0},
      {"an empty rectangle touches nothing", CRectL{150, 50, 150, 60}, left, 0},
      {"across all three", CRectL{50, 0, 260, 100}, middle, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(desktop.GetMonitorForRect(c.rect), c.best);
    EXPECT_EQ(desktop.CountMonitorsTouching(c.rect), c.touching);
  }
  // The largest and the deepest among those touched; the same tie rule.
  SetMonitors({RECT{0, 0, 100, 100}, RECT{100, 0, 400, 300}}, 0);
  desktop.Refresh();
  EXPECT_EQ(desktop.GetLargestMonitorTouching(CRectL{90, 10, 101, 20}), desktop.GetMonitor(1));
  EXPECT_EQ(desktop.GetDeepestMonitorTouching(CRectL{90, 10, 101, 20}), desktop.GetMonitor(0));
  EXPECT_EQ(desktop.GetLargestMonitorTouching(CRectL{900, 900, 901, 901}), desktop.GetMainMonitor());
}

TEST_F(DesktopTest, TheFallbackMonitorIsThePrimaryScreen) {
  SetMonitors({RECT{0, 0, 1024, 768}}, 0, {RECT{0, 0, 1024, 740}});
  CMonitor fallback;
  EXPECT_EQ(fallback.GetHandle(), nullptr);
  EXPECT_TRUE(fallback.IsPrimary());
  EXPECT_EQ(fallback.GetBounds(), (CRectL{0, 0, 1024, 768}));
  EXPECT_EQ(fallback.GetWorkArea(), (CRectL{0, 0, 1024, 740}));
  std::string name;
  fallback.GetDeviceName(name);
  EXPECT_EQ(name, "DISPLAY");
  // A handle the system no longer knows is read as the fallback.
  CMonitor gone(reinterpret_cast<HMONITOR>(std::uintptr_t(77)));
  EXPECT_EQ(gone.GetBounds(), (CRectL{0, 0, 1024, 768}));
}

TEST_F(DesktopTest, ModalAndNestedCountsUpdateMenusOnTheirEdgesOnly) {
  CountingDesktop desktop;
  desktop.EndModal();  // at 0: nothing
  EXPECT_EQ(desktop.menuUpdates, 0);
  desktop.BeginModal();
  desktop.BeginModal();
  desktop.EndModal();
  EXPECT_TRUE(desktop.IsModal());
  EXPECT_EQ(desktop.menuUpdates, 1);
  desktop.EndModal();
  EXPECT_FALSE(desktop.IsModal());
  EXPECT_EQ(desktop.menuUpdates, 2);
  EXPECT_EQ(desktop.firsts, 1);
  EXPECT_EQ(desktop.lasts, 1);

  desktop.BeginNested();
  desktop.BeginNested();
  EXPECT_TRUE(desktop.IsNested());
  EXPECT_EQ(desktop.GetModalCount(), 1);
  desktop.EndNested();
  EXPECT_TRUE(desktop.IsModal());
  desktop.EndNested();
  desktop.EndNested();
  EXPECT_FALSE(desktop.IsModal());
  EXPECT_FALSE(desktop.IsNested());
}

// A modal window counts while shown; two shown and one hidden keep the
// desktop modal.
TEST_F(DesktopTest, ShownModalWindowsAreCounted) {
  CDesktop* desktop = CDesktop::Get(true);
  ASSERT_NE(desktop, nullptr);
  const std::int32_t before = desktop->GetModalCount();
  test::TestWindow first(10, 10, 80, 60), second(200, 10, 80, 60);
  first.CreateNative();
  second.CreateNative();
  first.SetModal(true);
  second.SetModal(true);
  first.Show();
  first.Show();
  second.Show();
  EXPECT_EQ(desktop->GetModalCount(), before + 2);
  first.Hide();
  EXPECT_TRUE(desktop->IsModal());
  second.Hide();
  EXPECT_EQ(desktop->GetModalCount(), before);

  // Made modal before its native window existed, a window still counts,
  // and after it is made anew.
  test::TestWindow early(10, 100, 80, 60);
  early.SetModal(true);
  for (int round = 0; round < 2; ++round) {
    early.CreateNative();
    early.Show();
    EXPECT_EQ(desktop->GetModalCount(), before + 1);
    early.Hide();
    early.DestroyNative();
  }
  EXPECT_EQ(desktop->GetModalCount(), before);
}

TEST_F(DesktopTest, ZoomModeFollowsTheApplicationsActivation) {
  test::TestWindow document(10, 10, 200, 150);
  document.CreateNative();
  document.Show();
  CWindowDescription d;
  d.super = &document;
  d.kind = kWin_Palette;
  d.placement = CWindowPlacement(kWinState_Normal, CRectL{300, 10, 360, 80});
  CWindow palette(d);
  palette.CreateNative();
  palette.Show();
  SetActiveWindow(palette.GetHandle());
  ASSERT_EQ(GetActiveWindow(), palette.GetHandle());

  CDesktop desktop;
  desktop.SetApplicationActive(true);
  desktop.BeginZoom(false);
  EXPECT_TRUE(desktop.IsZoomed());
  EXPECT_TRUE(desktop.GetZoomMode());
  EXPECT_FALSE(desktop.GetZoomOption());
  // Deactivation leaves zoom mode and hands activation from the palette to
  // its ordinary owner.
  desktop.SetApplicationActive(false);
  EXPECT_FALSE(desktop.GetZoomMode());
  EXPECT_EQ(GetActiveWindow(), document.GetHandle());
  desktop.SetApplicationActive(true);
  EXPECT_TRUE(desktop.GetZoomMode());
  desktop.ToggleZoom(true);
  EXPECT_FALSE(desktop.IsZoomed());
  EXPECT_FALSE(desktop.GetZoomMode());
  desktop.EndZoom();  // at 0: nothing
  EXPECT_FALSE(desktop.IsZoomed());
  // Zooming while inactive waits for the activation.
  desktop.SetApplicationActive(false);
  desktop.BeginZoom(true);
  EXPECT_FALSE(desktop.GetZoomMode());
  desktop.SetApplicationActive(true);
  EXPECT_TRUE(desktop.GetZoomMode());
  desktop.EndZoom();
}

TEST(RectOpsTest, UnionsIntersectionsAndConstraints) {
  CRectL out;
  EXPECT_TRUE(RectOps::Union(CRectL{0, 0, 10, 10}, CRectL{20, 5, 30, 8}, out));
  EXPECT_EQ(out, (CRectL{0, 0, 30, 10}));
  EXPECT_TRUE(RectOps::Union(CRectL{5, 5, 5, 9}, CRectL{1, 2, 3, 4}, out));
  EXPECT_EQ(out, (CRectL{1, 2, 3, 4}));
  EXPECT_FALSE(RectOps::Union(CRectL{5, 5, 5, 9}, CRectL{7, 7, 6, 8}, out));
  EXPECT_EQ(out, (CRectL{0, 0, 0, 0}));
  EXPECT_FALSE(RectOps::Intersects(CRectL{0, 0, 10, 10}, CRectL{10, 0, 20, 10}));
  EXPECT_DOUBLE_EQ(RectOps::Area(CRectL{-70000, -70000, 70000, 70000}), 140000.0 * 140000.0);
  const CRectL bounds{0, 0, 100, 100};
  struct Case {
    CRectL in, out;
  };
  for (const Case& c :
       {Case{CRectL{90, 10, 120, 20}, CRectL{70, 10, 100, 20}}, Case{CRectL{-5, -5, 10, 10}, CRectL{0, 0, 15, 15}},
        Case{CRectL{50, 50, 200, 60}, CRectL{0, 50, 150, 60}},  // wider: aligned left
        Case{CRectL{10, 10, 20, 20}, CRectL{10, 10, 20, 20}}})
    EXPECT_EQ(RectOps::ConstrainInto(c.in, bounds), c.out);
}

}  // namespace
}  // namespace Tarvo
