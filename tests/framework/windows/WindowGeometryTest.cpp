// A window's geometry: content and frame rectangles, moving and sizing,
// keeping on screen, size limits, the zoomed rectangle, centring, full
// screen, the placement saved on hiding, and the move and resize notices.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CWindow.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;

// A document window's frame: 4-pixel borders and a 22-pixel caption.
const CRectL kOutsets{-4, -26, 4, 4};

// Records the value messages that reach it.
class Recorder : public CMessenger {
 public:
  bool HandleValue(const CValueMessage& m) override {
    notices.emplace_back(m.GetID(), m.GetValue());
    return true;
  }
  std::vector<std::pair<CObjID, std::uintptr_t>> notices;
};

class FramedWindow : public CWindow {
 public:
  explicit FramedWindow(const CRectL& content, CMessenger* super = nullptr, CPointL maxSize = {2147483647, 2147483647})
      : CWindow(Describe(content, super)), fMaxSize(maxSize) {
    CreateNative();
    Show();
  }
  CPointL GetMaxSize() const override { return fMaxSize; }
  CRectL Content() const {
    CRectL r;
    GetContentRect(r);
    return r;
  }
  CRectL Frame() const {
    CRectL r;
    GetWindowFrame(r);
    return r;
  }

 private:
  static CWindowDescription Describe(const CRectL& content, CMessenger* super) {
    CWindowDescription d;
    d.super = super;
    d.kind = kWin_Document;
    d.features = kWin_CanClose | kWin_CanMove | kWin_CanSize | kWin_CanZoom | kWin_CanMinimize;
    d.placement = CWindowPlacement(kWinState_Normal, content);
    return d;
  }
  CPointL fMaxSize;
};

class WindowGeometryTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // Two monitors side by side, the primary with a task bar at the bottom.
    const RECT monitors[] = {{0, 0, 1000, 800}, {1000, 0, 1800, 600}};
    const RECT work[] = {{0, 0, 1000, 760}, {1000, 0, 1800, 600}};
    KestrinHeadlessSetMonitors(monitors, work, 2);
  }
};

TEST_F(WindowGeometryTest, ContentAndFrameRectangles) {
  FramedWindow w(CRectL{100, 100, 400, 300});
  CRectL outsets;
  w.GetFrameOutsets(outsets);
  EXPECT_EQ(outsets, kOutsets);
  EXPECT_EQ(w.Content(), (CRectL{100, 100, 400, 300}));
  EXPECT_EQ(w.Frame(), (CRectL{96, 74, 404, 304}));
  CRectL screen;
  w.GetScreenFrame(screen);
  EXPECT_EQ(screen, w.Frame());
  CPointL size;
  w.GetWindowSize(size);
  EXPECT_EQ(size, (CPointL{308, 230}));
  w.GetContentSize(size);
  EXPECT_EQ(size, (CPointL{300, 200}));
  EXPECT_EQ(w.GetFrameSize(), (CPointL{300, 200}));
  EXPECT_EQ(w.ContentToOuter(CPointL{5, 6}), (CPointL{105, 106}));
  EXPECT_EQ(w.OuterToContent(CRectL{100, 100, 110, 120}), (CRectL{0, 0, 10, 20}));

  struct Case {
    const char* name;
    std::function<void(FramedWindow&)> act;
    CRectL content;
  };
  const Case cases[] = {
      {"a zero width does nothing", [](FramedWindow& x) { x.SetContentSize(0, 50); }, CRectL{100, 100, 400, 300}},
      {"no change does nothing", [](FramedWindow& x) { x.ResizeContentBy(0, 0); }, CRectL{100, 100, 400, 300}},
      {"content size", [](FramedWindow& x) { x.SetContentSize(200, 150); }, CRectL{100, 100, 300, 250}},
      {"grow", [](FramedWindow& x) { x.ResizeContentBy(10, -20); }, CRectL{100, 100, 410, 280}},
      {"edges",
       [](FramedWindow& x) {
         x.MoveContentEdgesBy(CRectL{-10, 5, 10, 0});
       },
       CRectL{90, 105, 410, 300}},
      {"content to a point",
       [](FramedWindow& x) {
         x.MoveContentTo(CPointL{50, 60});
       },
       CRectL{50, 60, 350, 260}},
      // The frame's top-left goes to the point.
      {"window to a point",
       [](FramedWindow& x) {
         x.MoveWindowTo(CPointL{50, 60});
       },
       CRectL{54, 86, 354, 286}},
      {"by a delta",
       [](FramedWindow& x) {
         x.MoveContentBy(CPointL{-5, 7});
       },
       CRectL{95, 107, 395, 307}},
      {"a frame",
       [](FramedWindow& x) {
         x.SetWindowFrame(CRectL{0, 0, 208, 130});
       },
       CRectL{4, 26, 204, 126}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w.SetContentRect(CRectL{100, 100, 400, 300});
    c.act(w);
    EXPECT_EQ(w.Content(), c.content);
    // The view follows the client area.
    EXPECT_EQ(w.GetFrameSize(), (CPointL{c.content.right - c.content.left, c.content.bottom - c.content.top}));
  }
}

// Panes made before the window opens keep the places given in its content:
// a strip bound to the bottom and across stays there, and a window that
// opens at another size moves them by that difference only.
TEST_F(WindowGeometryTest, PanesMadeBeforeOpeningKeepTheirPlaces) {
  const struct {
    CRectL placed, opened;
    CRectL strip;  // in the window's coordinates once open
  } cases[] = {
      {{60, 80, 660, 600}, {60, 80, 660, 600}, {0, 490, 600, 520}},
      {{60, 80, 660, 600}, {60, 80, 760, 640}, {0, 530, 700, 560}},
  };
  for (const auto& c : cases) {
    CWindowDescription d;
    d.kind = kWin_Document;
    d.features = kWin_CanClose | kWin_CanMove | kWin_CanSize;
    d.placement = CWindowPlacement(kWinState_Normal, c.placed);
    CWindow w(d);
    EXPECT_EQ(w.GetFrameWidth(), 600);
    EXPECT_EQ(w.GetFrameHeight(), 520);
    auto* strip = new test::SolidPane(&w, CRectL{0, 490, 600, 520}, 0x808080, kBind_XSizeable | kBind_FixedBottom);
    w.CreateNative();
    w.SetContentRect(c.opened);
    w.Show();
    const CPointL at = strip->GetSuperOffset();
    EXPECT_EQ((CRectL{at.x, at.y, at.x + strip->GetFrameWidth(), at.y + strip->GetFrameHeight()}), c.strip)
        << c.opened.right;
  }
}

TEST_F(WindowGeometryTest, MinimisedAndMaximisedWindowsKeepTheirRestoredPlace) {
  FramedWindow w(CRectL{100, 100, 400, 300});
  w.Minimize();
  ASSERT_TRUE(IsIconic(w.GetHandle()));
  EXPECT_TRUE(w.IsWindowMinimized());
  CRectL outsets;
  w.GetFrameOutsets(outsets);
  EXPECT_EQ(outsets, kOutsets);  // as before it was minimised
  w.Hide();
  EXPECT_EQ(w.GetPlacement().state, kWinState_Minimized);
  EXPECT_EQ(w.GetPlacement().last, (CRectL{100, 100, 400, 300}));
  w.ShowRestored();
  w.Show();
  EXPECT_EQ(w.Content(), (CRectL{100, 100, 400, 300}));

  w.Maximize();
  ASSERT_TRUE(w.IsWindowMaximized());
  w.Hide();
  EXPECT_EQ(w.GetPlacement().state, kWinState_Maximized);
  EXPECT_EQ(w.GetPlacement().last, (CRectL{100, 100, 400, 300}));
  EXPECT_EQ(w.GetPlacement().user, (CRectL{100, 100, 400, 300}));
  w.Show();
  EXPECT_TRUE(IsZoomed(w.GetHandle()));
  // A window hidden while restored and hidden again keeps its last save.
  w.ShowRestored();
  w.Hide();
  const CWindowPlacement saved = w.GetPlacement();
  w.SavePlacement();
  EXPECT_EQ(w.GetPlacement(), saved);

  // A window maximises on the monitor that holds most of it.
  FramedWindow second(CRectL{900, 100, 1300, 300});
  second.Maximize();
  CRectL frame;
  second.GetScreenFrame(frame);
  EXPECT_EQ(frame, (CRectL{1000, 0, 1800, 600}));
}

TEST_F(WindowGeometryTest, KeepOnScreen) {
  struct Case {
    const char* name;
    CRectL content;
    bool shrink;
    CRectL expected;
  };
  const Case cases[] = {
      {"inside stays", CRectL{100, 100, 400, 300}, false, CRectL{100, 100, 400, 300}},
      {"inside the second monitor stays", CRectL{1100, 100, 1400, 300}, false, CRectL{1100, 100, 1400, 300}},
      {"across both monitors stays", CRectL{800, 100, 1100, 300}, false, CRectL{800, 100, 1100, 300}},
      // The frame's right edge meets the work area's right edge (1800).
      {"over the right edge", CRectL{1600, 100, 1900, 300}, false, CRectL{1496, 100, 1796, 300}},
      {"too tall, no shrinking: aligned at the top", CRectL{100, 100, 400, 1000}, false, CRectL{100, 26, 400, 926}},
      {"too tall, shrunk to the work area", CRectL{100, 100, 400, 1000}, true, CRectL{100, 26, 400, 756}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedWindow w(c.content);
    w.KeepOnScreen(c.shrink);
    EXPECT_EQ(w.Content(), c.expected);
  }
  // Never below the smallest content plus the frame.
  const RECT tiny[] = {{0, 0, 10, 12}};
  KestrinHeadlessSetMonitors(tiny, nullptr, 1);
  FramedWindow w(CRectL{0, 30, 100, 100});
  w.KeepOnScreen(true);
  EXPECT_EQ(w.GetFrameSize(), (CPointL{16, 16}));
}

TEST_F(WindowGeometryTest, ClampToSizeLimitsRaisesATinyWindow) {
  FramedWindow w(CRectL{100, 100, 110, 400});
  w.ClampToSizeLimits();
  EXPECT_EQ(w.Content(), (CRectL{100, 100, 116, 400}));
  FramedWindow limited(CRectL{100, 100, 500, 400}, nullptr, CPointL{300, 250});
  limited.ClampToSizeLimits();
  EXPECT_EQ(limited.Content(), (CRectL{100, 100, 400, 350}));
}

TEST_F(WindowGeometryTest, ZoomedContentRectangle) {
  // The area is the work area less 2-pixel margins and the frame:
  // (6, 28)..(994, 754).
  struct Case {
    const char* name;
    CRectL content;
    CRectL zoomed;
    bool already;
  };
  const Case cases[] = {
      {"fits where it is", CRectL{100, 100, 150, 150}, CRectL{100, 100, 400, 350}, false},
      {"moved back into the area", CRectL{800, 600, 850, 650}, CRectL{694, 504, 994, 754}, false},
      {"already zoomed", CRectL{100, 100, 400, 350}, CRectL{100, 100, 400, 350}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FramedWindow w(c.content, nullptr, CPointL{300, 250});
    CRectL zoomed;
    EXPECT_EQ(w.GetZoomedContentRect(zoomed), c.already);
    EXPECT_EQ(zoomed, c.zoomed);
  }
  FramedWindow big(CRectL{100, 100, 150, 150});
  CRectL zoomed;
  big.GetZoomedContentRect(zoomed);
  EXPECT_EQ(zoomed, (CRectL{100, 100, 1088, 826}).Offset(-94, -72));
}

TEST_F(WindowGeometryTest, CentringAndPlacingInTheWorkArea) {
  FramedWindow owner(CRectL{200, 200, 600, 500});
  FramedWindow w(CRectL{0, 0, 200, 100}, &owner);
  // The frame is 208 x 130; the content's top-left goes to the point.
  w.Center(1);
  EXPECT_EQ(w.Content(), (CRectL{396, 315, 596, 415}));
  w.Center(2);  // over the owner's frame (196, 174)..(604, 504)
  EXPECT_EQ(w.Content(), (CRectL{296, 274, 496, 374}));
  w.Center(7);
  EXPECT_EQ(w.Content(), (CRectL{296, 274, 496, 374}));
  w.PlaceInWorkArea(0.5, 0.33);  // free space 792 x 630: frame at (396, 208)
  EXPECT_EQ(w.Frame(), (CRectL{396, 208, 604, 338}));
  w.PlaceInWorkArea(1.0, 1.0);
  EXPECT_EQ(w.Frame(), (CRectL{792, 630, 1000, 760}));
}

TEST_F(WindowGeometryTest, FullScreenCoversTheMonitorAndSurvivesHiding) {
  CDesktop* desktop = CDesktop::Get(true);
  ASSERT_NE(desktop, nullptr);
  desktop->SetApplicationActive(true);
  FramedWindow w(CRectL{100, 100, 400, 300});
  w.EnterFullScreen(true);
  EXPECT_TRUE(w.IsFullScreen());
  EXPECT_EQ(w.Content(), (CRectL{0, 0, 1000, 800}));  // the bounds, not the work area
  EXPECT_TRUE(desktop->IsZoomed());
  EXPECT_TRUE(desktop->GetZoomMode());
  w.EnterFullScreen(true);  // a second time changes nothing
  EXPECT_EQ(w.GetFullScreenRestore(), (CRectL{100, 100, 400, 300}));
  // Zoom mode holds only while the application is in front.
  KestrinSystemDeactivate();
  EXPECT_FALSE(desktop->GetZoomMode());
  EXPECT_TRUE(desktop->IsZoomed());
  KestrinSystemActivate(w.GetHandle());
  EXPECT_TRUE(desktop->GetZoomMode());

  w.Hide();
  EXPECT_FALSE(w.IsFullScreen());
  EXPECT_FALSE(desktop->IsZoomed());
  EXPECT_EQ(w.GetPlacement().state, kWinState_FullScreen);
  EXPECT_EQ(w.GetPlacement().last, (CRectL{0, 0, 1000, 800}));
  EXPECT_EQ(w.GetPlacement().user, (CRectL{100, 100, 400, 300}));
  w.Show();
  EXPECT_TRUE(w.IsFullScreen());
  EXPECT_EQ(w.Content(), (CRectL{0, 0, 1000, 800}));

  // A programmatic move leaves full screen first.
  w.MoveContentTo(CPointL{10, 10});
  EXPECT_FALSE(w.IsFullScreen());
  EXPECT_FALSE(desktop->IsZoomed());
  EXPECT_EQ(w.Content(), (CRectL{10, 10, 310, 210}));

  // On the second monitor the desktop does not zoom.
  w.SetContentRect(CRectL{1100, 100, 1300, 200});
  w.ToggleFullScreen(true);
  EXPECT_EQ(w.Content(), (CRectL{1000, 0, 1800, 600}));
  EXPECT_FALSE(desktop->IsZoomed());
  w.ToggleFullScreen(true);
  EXPECT_EQ(w.Content(), (CRectL{1100, 100, 1300, 200}));
}

TEST_F(WindowGeometryTest, MoveAndResizeNotices) {
  Recorder recorder;
  FramedWindow w(CRectL{100, 100, 400, 300}, &recorder);
  const CObjID move("Tarvo/Message/WindowMove"), resize("Tarvo/Message/WindowResize");
  using Notices = std::vector<std::pair<CObjID, std::uintptr_t>>;
  recorder.notices.clear();
  w.MoveContentTo(CPointL{120, 100});
  EXPECT_EQ(recorder.notices, (Notices{{move, 6}, {move, 7}, {move, 8}, {move, 2}}));
  recorder.notices.clear();
  w.SetResizing(true);
  w.SetResizing(true);
  w.SetResizing(false);
  w.SetMoving(false);
  EXPECT_EQ(recorder.notices, (Notices{{resize, 6}, {resize, 8}, {resize, 2}}));
  // Inside the system's size-and-move loop each change is a step.
  recorder.notices.clear();
  SendMessageW(w.GetHandle(), 0x0231, 0, 0);  // WM_ENTERSIZEMOVE
  MoveWindow(w.GetHandle(), 200, 100, 308, 230, TRUE);
  MoveWindow(w.GetHandle(), 210, 100, 308, 230, TRUE);
  SendMessageW(w.GetHandle(), 0x0232, 0, 0);  // WM_EXITSIZEMOVE
  EXPECT_EQ(recorder.notices, (Notices{{move, 6}, {move, 7}, {move, 8}, {move, 2}}));
  // A hidden window tells nobody.
  w.Hide();
  recorder.notices.clear();
  w.MoveContentTo(CPointL{0, 0});
  EXPECT_TRUE(recorder.notices.empty());
}

}  // namespace
}  // namespace Tarvo
