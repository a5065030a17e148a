// Scale and zoom panes: fitting, the mappings between content and view,
// the zoom ladder and its limits, and a zoom pane driven by injected input
// (Ctrl- and Alt-clicks, Alt with the wheel, space-drags and zoom
// rectangles), with a golden picture of a zoomed pane.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/controls/CScrollBar.h"
#include "framework/core/messaging/CNumber.h"
#include "framework/draw/CSystemCursor.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/windows/CScroller.h"
#include "framework/windows/CZoomPane.h"
#include "tests/framework/windows/ScriptedInput.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace zoom_pane_test {
namespace {

using test::HeadlessTest;
using test::Screenshot;
using test::ScriptedInput;
using test::TestWindow;

// Tolerance for factors that come out of a division or a sum, such as 580.0 / 3000.0; zooms that
// are a plain ladder value are compared with EXPECT_DOUBLE_EQ instead.
constexpr double kEps = 1e-9;

// A zoom pane over a checkerboard of 50-unit cells, counting its hooks.
class CheckerPane : public CZoomPane {
 public:
  // The limits can be passed because two tests need a floor far below the default: 0.001 lets the
  // ladder's own ends and the limit derived from the content size become visible.
  CheckerPane(CView* super, const CRectL& frame, std::int32_t w, std::int32_t h, double zoom = 1.0,
              double zoomMin = kDefaultZoomMin, double zoomMax = kDefaultZoomMax)
      : CZoomPane(super, frame, kBind_Scrollable, kView_DrawParts, w, h, CObjID(), zoom, zoomMin, zoomMax) {}
  void DrawContents(const CViewRegion& region) override {
    // The base draws first, so the cells painted below land on top of whatever it puts down.
    CZoomPane::DrawContents(region);
    const CRectL& c = GetContent();
    for (int y = c.top; y < c.bottom; y += 50)
      for (int x = c.left; x < c.right; x += 50) {
        // Cells whose column and row numbers add up to an even number stay unpainted: (0, 0) gives
        // 0 and is skipped, (50, 0) gives 1 and is filled, (50, 50) gives 2 and is skipped.
        if (((x + y) / 50) % 2 == 0) continue;
        // The right and bottom cells are cut at the content's edge, which matters for a content
        // whose size is not a multiple of 50.
        const CRectL cell{x, y, std::min(x + 50, c.right), std::min(y + 50, c.bottom)};
        // Neighbouring cells hand the same edge value to the same snapping function, so at a
        // fractional zoom the shared edge should land on one pixel column, without a gap or an
        // overlap. The golden picture depends on this choice of snapping.
        GetPort()->FillRect(ContentRectToView(cell, &SnapNearest), CFillTool(CColor(0x3060C0u), 0));
      }
  }
  void OnScaleChanged() override {
    // This hook still runs the base's work before counting; the two overrides below replace the
    // base's version and do nothing but count.
    CZoomPane::OnScaleChanged();
    ++scaleChanges;
  }
  void OnZoomChanged() override { ++zoomChanges; }
  void PlainClick(const CInputSample&) override { ++plainClicks; }
  // These are set after the base constructor has run, and virtual calls made during that
  // constructor do not reach the overrides above. Hook calls from building the base are therefore
  // not in the counts, but calls from later setup are, so a test compares against a value it read
  // beforehand.
  int scaleChanges = 0, zoomChanges = 0, plainClicks = 0;
};

class ZoomPaneTest : public HeadlessTest {
 protected:
  void TearDown() override {
    // A script must not outlive its test, so it is stopped before the base fixture takes its own
    // state down. Press stops its script itself; this covers a test that ends by another way.
    ScriptedInput::Stop();
    HeadlessTest::TearDown();
  }
  static POINT Screen(const CView& view, CPointL local) {
    // The conversion changes the point in place. `local` is a copy, so the caller's point keeps
    // its view coordinates.
    view.LocalToScreen(local);
    return POINT{local.x, local.y};
  }
  // Presses the primary button at a screen point, playing `steps` while a
  // tracker runs (the last step should release); without steps the button
  // is released right after the press.
  static void Press(POINT at, std::vector<ScriptedInput::Step> steps = {}) {
    // The pointer is moved and the move dispatched before the button goes down, so the press is
    // delivered at the wanted point and not at the one left by an earlier step.
    KestrinHeadlessMouseMove(at.x, at.y);
    Pump();
    // The script has to be in place before the press: a tracker started by it runs its own loop
    // inside the next Pump, and nothing after that Pump would execute until the button is
    // released. Without a releasing step the tracker would keep waiting.
    if (!steps.empty()) ScriptedInput::Play(std::move(steps));
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Pump();
    // Sent in both cases. Without steps this is the real release; with steps the script has
    // already let go, and this leaves the button up whatever the script did.
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Pump();
    ScriptedInput::Stop();
  }
  static ScriptedInput::Step Release() {
    return [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); };
  }
  static ScriptedInput::Step Move(POINT p) {
    // The point is captured by value, since the step is played after this function has returned.
    return [p] { KestrinHeadlessMouseMove(p.x, p.y); };
  }
  static void Key(UINT key, bool down) {
    // The key stays down until a second call with `down` false, so each test must pair the two, or
    // the modifier would colour the presses that follow. Pumping here makes the key state known
    // before the next mouse message.
    KestrinHeadlessKey(key, down ? TRUE : FALSE);
    Pump();
  }
};

// A window at (100, 100) with a 200 x 140 zoom pane at (20, 20) over
// 400 x 300 content units.
struct ZoomLayout {
  // Declared before `pane` because members are built in this order and the pane's initialiser
  // passes the window's address as its parent. Nothing here deletes the pane; it goes away with
  // the window, as the pointer-count test relies on.
  TestWindow window{100, 100, 240, 180};
  CheckerPane* pane;
  explicit ZoomLayout(double zoom = 1.0, std::int32_t w = 400, std::int32_t h = 300)
      : pane(new CheckerPane(&window, CRectL{20, 20, 220, 160}, w, h, zoom)) {
    // Execution begins after the pane has been attached, and the first messages are then drained
    // so that a test starts from a settled window. The destructor ends execution before the window
    // member is destroyed.
    window.BeginExecution();
    ZoomPaneTest_Pump();
  }
  ~ZoomLayout() { window.EndExecution(); }
  static void ZoomPaneTest_Pump() {
    MSG msg{};
    // The count bounds the loop: a message that keeps posting another one, or a paint that is
    // never satisfied, ends the drain after 10000 rounds instead of hanging the test.
    for (int i = 0; i < 10000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&msg);
  }
  // The content point shown at the frame's centre.
  CPointL CentreContent() const { return pane->ViewToContent(pane->GetFrame().PointAt(0.5, 0.5), &SnapFloor); }
};

TEST_F(ZoomPaneTest, FitScalesKeepTheAspectAndTheCushion) {
  struct Case {
    const char* name;
    std::int32_t w, h, cushion;
    double expected;
  };
  // The factor is the smaller of the two axis ratios, with the cushion taken off both sides of the
  // frame first. For the second row that is min(780 / 4000, 580 / 3000) = min(0.195, 0.1933), so
  // the height decides. For the last row min(800 / 200, 600 / 100) gives 4.
  const Case cases[] = {
      {"4000 x 3000 in 800 x 600", 4000, 3000, 0, 0.2},
      {"with a cushion of 10", 4000, 3000, 10, 580.0 / 3000.0},
      {"a tall content fits its height", 1000, 6000, 0, 0.1},
      {"a small content is enlarged", 200, 100, 0, 4.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow window(0, 0, 900, 700);
    auto* pane = new CheckerPane(&window, CRectL{0, 0, 800, 600}, c.w, c.h);
    pane->SetFitCushion(c.cushion);
    // The calculation is checked before it is applied: both queries must agree with the table
    // while the pane still stands at its starting zoom of 1.
    EXPECT_NEAR(pane->ComputeFitScale().x, c.expected, kEps);
    EXPECT_NEAR(pane->GetFitZoom(), c.expected, kEps);
    pane->FitScale(false);
    EXPECT_NEAR(pane->GetZoom(), c.expected, kEps);
    EXPECT_NEAR(pane->GetScale().y, c.expected, kEps);
    // The bounds are the content times the factor, to the nearest pixel.
    EXPECT_EQ(pane->GetBounds().right, NearestInt(c.w * c.expected));
    // With the cushion of 10 the sizes are 4000 * 0.19333 = 773.3, rounded to 773, and 3000 *
    // 0.19333 = 580.
    EXPECT_EQ(pane->GetBounds().bottom, NearestInt(c.h * c.expected));
    // Without enlarging, a small content comes back to 1 from below, and
    // stays where it is from above.
    pane->FitScale(true);
    // The pane already stands at the fit, so the call leaves it alone, even at the enlarged 4.0 of
    // the last row.
    EXPECT_NEAR(pane->GetZoom(), c.expected, kEps);
    pane->SetScalePair(CScalePair{0.1, 0.1});
    pane->FitScale(true);
    // From 0.1 the 200 x 100 content stops at 1.0 although its fit is 4.0, while the cushioned one
    // goes to its fit of 0.1933, which is below 1.
    EXPECT_NEAR(pane->GetZoom(), std::min(c.expected, 1.0), kEps);
  }
}

TEST_F(ZoomPaneTest, TheZoomLadder) {
  TestWindow window(0, 0, 300, 300);
  // 4000 units wide with a limit of 0.001: the ladder's own ends show.
  auto* wide = new CheckerPane(&window, CRectL{0, 0, 200, 200}, 4000, 4000, 1.0, 0.001, 16.0);
  auto* plain = new CheckerPane(&window, CRectL{0, 0, 200, 200}, 400, 300);
  struct Case {
    CZoomPane* pane;
    bool in;
    double from, to;
  };
  // A start between two rungs goes to the nearest rung in the asked direction: 0.7 inward gives
  // 1.0, 0.07 outward gives 0.0625. A start already at or past the end in that direction is
  // returned unchanged, so 20.0 inward stays 20.0 and is not pulled back to 16.0, and 0.001
  // outward stays where it is on the plain pane.
  const Case cases[] = {
      {plain, true, 1.0, 2.0},        {plain, true, 0.7, 1.0},       {plain, true, 12.0, 16.0},
      {plain, true, 16.0, 16.0},      {plain, true, 20.0, 20.0},     {plain, true, 0.3, 1.0 / 3.0},
      {plain, false, 1.0, 2.0 / 3.0}, {plain, false, 16.0, 12.0},    {plain, false, 0.001, 0.001},
      {plain, false, 0.0625, 0.0625}, {plain, false, 0.07, 0.0625},  {wide, false, 0.003, 0.001},
      {wide, true, 0.0001, 0.001},    {wide, false, 0.5, 1.0 / 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.in ? "in from " : "out from ") << c.from);
    EXPECT_DOUBLE_EQ(c.in ? c.pane->NextZoomIn(c.from) : c.pane->NextZoomOut(c.from), c.to);
  }
  // The limits: one content pixel at least, at most 32000 view pixels.
  EXPECT_DOUBLE_EQ(plain->GetMinZoom(), 0.0625);
  // Here the constructor's limits win: 32000 / 400 would allow 80, and one view pixel would allow
  // 1 / 300, so 16 and 0.0625 are the tighter values.
  EXPECT_DOUBLE_EQ(plain->GetMaxZoom(), 16.0);
  EXPECT_DOUBLE_EQ(wide->GetMinZoom(), 0.001);
  // Here the size wins: 32000 / 4000 = 8, which is less than the 16 that was passed in.
  EXPECT_DOUBLE_EQ(wide->GetMaxZoom(), 8.0);
  auto* narrow = new CheckerPane(&window, CRectL{0, 0, 200, 200}, 10, 10, 1.0, 0.001, 16.0);
  narrow->SetZoom(0.01, nullptr);
  // The lower limit from the content size: 10 units need a zoom of 0.1 to cover one pixel, so the
  // requested 0.01 is raised even though the constructor allowed 0.001.
  EXPECT_DOUBLE_EQ(narrow->GetZoom(), 0.1);
  EXPECT_EQ(narrow->GetBounds().right, 1);
  wide->SetZoom(100.0, nullptr);
  EXPECT_DOUBLE_EQ(wide->GetZoom(), 8.0);
  EXPECT_EQ(wide->GetBounds().right, 32000);
  // The rung after 8 is 10, which lies above this pane's limit, so a step inward leaves the zoom
  // at 8.
  wide->ZoomIn(nullptr);
  EXPECT_DOUBLE_EQ(wide->GetZoom(), 8.0);
}

TEST_F(ZoomPaneTest, ClicksWithCtrlAndAltStepAlongTheLadderToItsLimits) {
  ZoomLayout l;
  CheckerPane* pane = l.pane;
  struct Step {
    UINT key;
    double zoom;
  };
  // Ctrl steps in (the press is tracked: a click), Alt out, both out.
  const Step steps[] = {
      {VK_CONTROL, 2.0},  {VK_CONTROL, 3.0},  {VK_CONTROL, 4.0},    {VK_CONTROL, 6.0},  {VK_CONTROL, 8.0},
      {VK_CONTROL, 10.0}, {VK_CONTROL, 12.0}, {VK_CONTROL, 16.0},   {VK_CONTROL, 16.0}, {VK_MENU, 12.0},
      {VK_MENU, 10.0},    {VK_MENU, 8.0},     {VK_MENU, 6.0},       {VK_MENU, 4.0},     {VK_MENU, 3.0},
      {VK_MENU, 2.0},     {VK_MENU, 1.0},     {VK_MENU, 2.0 / 3.0}, {VK_MENU, 0.5},     {VK_MENU, 1.0 / 3.0},
      {VK_MENU, 0.25},    {VK_MENU, 0.125},   {VK_MENU, 0.0625},    {VK_MENU, 0.0625},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.key == VK_CONTROL ? "Ctrl to " : "Alt to ") << s.zoom);
    Key(s.key, true);
    // Worked out anew for each step: view coordinates include the scroll position, so the frame's
    // centre is a different view point after every zoom that scrolls.
    const CPointL local = pane->GetFrame().PointAt(0.5, 0.5);
    // A Ctrl press starts a tracker that may become a rectangle, so the release has to come from
    // the script. An Alt press zooms at once and needs no steps.
    if (s.key == VK_CONTROL)
      Press(Screen(*pane, local), {Release()});
    else
      Press(Screen(*pane, local));
    Key(s.key, false);
    EXPECT_DOUBLE_EQ(pane->GetZoom(), s.zoom);
    EXPECT_DOUBLE_EQ(pane->GetScale().x, s.zoom);
  }
  // None of the clicks with a modifier, including those at the limits that left the zoom alone,
  // was passed on as a plain click.
  EXPECT_EQ(pane->plainClicks, 0);
  // Without a modifier the press is a plain one.
  Press(Screen(*pane, CPointL{5, 5}));
  EXPECT_EQ(pane->plainClicks, 1);
}

TEST_F(ZoomPaneTest, AClickZoomsAboutThePressedPoint) {
  struct Case {
    const char* name;
    UINT key;
    CPointL content;  // pressed, from zoom 1 and scroll (0, 0)
    double zoom;
    CPointL centre;  // the content point at the frame's centre afterwards
  };
  // At zoom 2 the point (10, 10) lies at view (20, 20); centring it would need a scroll of (-80,
  // -50), which is held at (0, 0). The frame's centre, view (100, 70), then shows content (50,
  // 35). For Alt, y 100 lies at about 67, above the centre at 70, so the scroll stays 0 and 70 *
  // 1.5 gives 105.
  const Case cases[] = {
      {"Ctrl: in about the point", VK_CONTROL, {150, 100}, 2.0, {150, 100}},
      {"Ctrl near the origin: clamped to the range", VK_CONTROL, {10, 10}, 2.0, {50, 35}},
      // 267 x 200 bounds: x keeps the point within rounding, y is clamped.
      {"Alt: out about the point", VK_MENU, {150, 100}, 2.0 / 3.0, {149, 105}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new layout for each row, because the table's numbers assume zoom 1 and an unscrolled pane.
    ZoomLayout l;
    Key(c.key, true);
    // Taken at zoom 1 with no scroll, so view and content coordinates are still the same here.
    const CPointL local = l.pane->ContentToView(c.content, &SnapFloor);
    if (c.key == VK_CONTROL)
      Press(Screen(*l.pane, local), {Release()});
    else
      Press(Screen(*l.pane, local));
    Key(c.key, false);
    EXPECT_DOUBLE_EQ(l.pane->GetZoom(), c.zoom);
    EXPECT_EQ(l.CentreContent(), c.centre);
  }
}

TEST_F(ZoomPaneTest, ADraggedRectangleZoomsToFillTheFrame) {
  struct Case {
    const char* name;
    CPointL from, to;  // local, from zoom 1
    double zoom;
  };
  // Both end pixels belong to the rectangle, so 100 to 199 is 100 wide. The zoom is the smaller
  // ratio of frame to rectangle: 200 / 50 = 4 against 140 / 10 = 14 for the wide one. Three pixels
  // a side count as a click and take the next rung, 2.0. Five by one would ask for 200 / 5 = 40
  // and ends at the limit of 16.
  const Case cases[] = {
      // 100 x 70 at zoom 1: twice as large fills 200 x 140.
      {"a rectangle of half the frame", {100, 50}, {199, 119}, 2.0},
      {"a wide one is limited by its width", {0, 0}, {49, 9}, 4.0},
      {"3 x 3 pixels is a click", {60, 60}, {62, 62}, 2.0},
      {"5 pixels wide is a rectangle", {60, 60}, {64, 60}, 16.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoomLayout l;
    Key(VK_CONTROL, true);
    // The move is a step of its own with a wait behind it, so the tracker can take up the new
    // corner before the button is released.
    Press(Screen(*l.pane, c.from), {Move(Screen(*l.pane, c.to)), ScriptedInput::Wait(), Release()});
    Key(VK_CONTROL, false);
    EXPECT_NEAR(l.pane->GetZoom(), c.zoom, kEps);
  }
  // The rectangle's centre becomes the frame's centre.
  ZoomLayout l;
  Key(VK_CONTROL, true);
  Press(Screen(*l.pane, CPointL{100, 50}),
        {Move(Screen(*l.pane, CPointL{199, 119})), ScriptedInput::Wait(), Release()});
  Key(VK_CONTROL, false);
  // With the end pixels included the rectangle spans 100 to 200 and 50 to 120, so its centre is
  // (150, 85). It was drawn at zoom 1 without scroll, which makes its view coordinates content
  // coordinates too.
  EXPECT_EQ(l.CentreContent(), (CPointL{150, 85}));
}

TEST_F(ZoomPaneTest, AltWithTheWheelTakesTenthsOfALadderStep) {
  struct Case {
    const char* name;
    std::vector<UINT> keys;
    std::vector<int> deltas;  // wheel messages, 120 a notch (positive: up)
    double zoom;
  };
  // A tenth refers to the whole rung-to-rung distance, here 1 to 2/3 outward and 1 to 2 inward,
  // and not to what is left of it. Two notches down therefore give 1 - 2 * 0.0333 = 0.9333; a
  // tenth of the remaining distance would have given 0.9367. A message counts once however large
  // its delta is, so -600 moves as far as -120.
  const Case cases[] = {
      {"one notch down: a tenth outward", {VK_MENU}, {-120}, 1.0 - (1.0 / 3.0) * 0.1},
      {"two notches down", {VK_MENU}, {-120, -120}, 1.0 - (1.0 / 3.0) * 0.2},
      {"one notch up: a tenth inward", {VK_MENU}, {120}, 1.1},
      {"a big turn is still a tenth", {VK_MENU}, {-600}, 1.0 - (1.0 / 3.0) * 0.1},
      {"ten notches up reach the next step", {VK_MENU}, std::vector<int>(10, 120), 2.0},
      {"with Ctrl: whole steps outward", {VK_MENU, VK_CONTROL}, {-120, -120}, 0.5},
      {"with Ctrl: whole steps inward", {VK_MENU, VK_CONTROL}, {120}, 2.0},
      {"without Alt the wheel scrolls", {}, {-120}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoomLayout l;
    const POINT at = Screen(*l.pane, CPointL{100, 70});
    KestrinHeadlessMouseMove(at.x, at.y);
    Pump();
    // All the keys are held across all the wheel messages, since consecutive notches must add up
    // under one unbroken modifier.
    for (UINT k : c.keys) Key(k, true);
    for (int d : c.deltas) {
      KestrinHeadlessMouseWheel(d);
      Pump();
    }
    for (UINT k : c.keys) Key(k, false);
    EXPECT_NEAR(l.pane->GetZoom(), c.zoom, kEps);
    // The plain notch scrolls three lines of 16 pixels.
    if (c.keys.empty()) {
      EXPECT_EQ(l.pane->GetScrollY(), 48);
    }
  }
}

TEST_F(ZoomPaneTest, TheSpaceBarDragsTheContents) {
  ZoomLayout l(2.0);
  CheckerPane* pane = l.pane;
  // At zoom 2 the bounds are 800 x 600, so from (100, 100) there is room to scroll in every
  // direction and the drag is not cut short by the range.
  pane->ScrollTo(CPointL{100, 100}, false, false);
  Key(VK_SPACE, true);
  const POINT at = Screen(*pane, CPointL{150, 150});
  Press(at, {Move(POINT{at.x - 30, at.y + 20}), ScriptedInput::Wait(), Release()});
  Key(VK_SPACE, false);
  // The contents follow the pointer: 30 to the left raises the horizontal scroll to 130, 20
  // downward lowers the vertical one to 80.
  EXPECT_EQ(pane->GetScrollPosition(), (CPointL{130, 80}));
  EXPECT_DOUBLE_EQ(pane->GetZoom(), 2.0);
  EXPECT_EQ(pane->plainClicks, 0);
  // Without the space bar the same press is plain.
  Press(at);
  EXPECT_EQ(pane->plainClicks, 1);
  EXPECT_EQ(pane->GetScrollPosition(), (CPointL{130, 80}));
}

TEST_F(ZoomPaneTest, InsideAScrollerTheBarsFollowZoomAndPan) {
  TestWindow window(100, 100, 240, 180, 0xE0E0E0, kWin_CanTarget);
  auto* scroller = new CScroller(&window, CRectL(10, 10, 230, 170), 0, kBind_Fixed, CObjID(), CRectL(0),
                                 kScroller_AllControls, kFrameEmpty, kScrollbarStyle_Default);
  CRectL r;
  scroller->GetInteriorRect(r, kInterior_ScrollerPane);
  auto* pane = new CZoomPane(scroller, r, kBind_Sizeable | kBind_Scrollable, 0, 400, 300, CObjID("Test/Zoom/Pane"));
  window.BeginExecution();
  Pump();
  auto* h = dynamic_cast<CScrollBar*>(scroller->GetHorizontalBar());
  auto* v = dynamic_cast<CScrollBar*>(scroller->GetVerticalBar());
  // Both casts must succeed before going on, as the bars are dereferenced further down.
  ASSERT_TRUE(h && v);
  // No call hands the pane to the scroller; being created as its child is enough for it to become
  // the scrolled pane.
  EXPECT_EQ(scroller->GetScrollPane(), pane);
  const CPointL frame = pane->GetFrameSize();
  Key(VK_CONTROL, true);
  Press(Screen(*pane, pane->GetFrame().PointAt(0.5, 0.5)), {Release()});
  Key(VK_CONTROL, false);
  EXPECT_DOUBLE_EQ(pane->GetZoom(), 2.0);
  // A bar runs up to the bounds minus the visible frame, the largest scroll position. At zoom 2
  // the bounds are 800 x 600.
  EXPECT_EQ(h->GetMaximum(), CNumber(800 - frame.x));
  EXPECT_EQ(v->GetMaximum(), CNumber(600 - frame.y));
  EXPECT_EQ(h->GetValue(), CNumber(pane->GetScrollX()));
  // A space-drag moves the bars with the contents.
  const CPointL before = pane->GetScrollPosition();
  Key(VK_SPACE, true);
  const POINT at = Screen(*pane, pane->GetFrame().PointAt(0.5, 0.5));
  Press(at, {Move(POINT{at.x + 40, at.y + 30}), ScriptedInput::Wait(), Release()});
  Key(VK_SPACE, false);
  // Zooming by 2 about the frame's centre left the scroll at about half the frame's size, so 40
  // and 30 can be taken off without reaching zero. Exact differences are expected for that reason.
  EXPECT_EQ(pane->GetScrollPosition(), (CPointL{before.x - 40, before.y - 30}));
  EXPECT_EQ(h->GetValue(), CNumber(before.x - 40));
  EXPECT_EQ(v->GetValue(), CNumber(before.y - 30));
  window.EndExecution();
}

TEST_F(ZoomPaneTest, CursorsFollowTheModifiers) {
  ZoomLayout l;
  struct Case {
    std::uint32_t modifiers;
    std::uint32_t cursor;
  };
  // Alt decides when Ctrl is held as well: the combined row expects the same cursor as Alt alone.
  const Case cases[] = {
      {0, 25004},
      {CKeyModifiers::kOption, 25009},
      {CKeyModifiers::kControl, 25008},
      {CKeyModifiers::kOption | CKeyModifiers::kControl, 25009},
      {CKeyModifiers::kSpace, 25005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cursor);
    // The state is passed in directly, so no key has to be injected. The handles compared must be
    // the same object, which means the lookup has to return a shared cursor and not a new copy.
    l.pane->AdjustCursor(CInputState(CPointL{5, 5}, CKeyModifiers(c.modifiers), CTimeStamp()));
    EXPECT_EQ(GetCursor(), GetSystemCursor(c.cursor).GetHandle());
  }
  l.pane->AdjustCursor2(CInputState());
  EXPECT_EQ(GetCursor(), GetSystemCursor(25046).GetHandle());
}

TEST_F(ZoomPaneTest, ThePointerInsideIsCountedOnceAndForgottenWithThePane) {
  // The count is kept for all zoom panes together, so the test measures changes against the value
  // it finds.
  const std::int32_t before = CZoomPane::CountPanesWithMouse();
  {
    ZoomLayout l;
    const POINT inside = Screen(*l.pane, CPointL{50, 50});
    KestrinHeadlessMouseMove(inside.x, inside.y);
    Pump();
    // A further move within the pane must not count as another entry.
    KestrinHeadlessMouseMove(inside.x + 5, inside.y);
    Pump();
    EXPECT_TRUE(l.pane->IsMouseInside());
    EXPECT_EQ(CZoomPane::CountPanesWithMouse(), before + 1);
    KestrinHeadlessMouseMove(105, 105);  // the window outside the pane
    Pump();
    EXPECT_FALSE(l.pane->IsMouseInside());
    EXPECT_EQ(CZoomPane::CountPanesWithMouse(), before);
    l.pane->MouseLeave();  // a second leave does not go below
    EXPECT_EQ(CZoomPane::CountPanesWithMouse(), before);
    KestrinHeadlessMouseMove(inside.x, inside.y);
    Pump();
    // The pointer is left inside on purpose. The layout is destroyed at the closing brace with no
    // leave in between, and the check after it requires the pane's destruction to take its entry
    // out of the count.
    EXPECT_EQ(CZoomPane::CountPanesWithMouse(), before + 1);
  }
  EXPECT_EQ(CZoomPane::CountPanesWithMouse(), before);
}

TEST_F(ZoomPaneTest, ZoomChangesAndTheirHooks) {
  ZoomLayout l;
  CheckerPane* pane = l.pane;
  // Read after the layout is set up, so hook calls made while it was being built do not matter.
  const int scale0 = pane->scaleChanges, zoom0 = pane->zoomChanges;
  // The current value changes nothing.
  pane->SetZoom(1.0, nullptr);
  EXPECT_EQ(pane->scaleChanges, scale0);
  EXPECT_EQ(pane->zoomChanges, zoom0);
  // Values outside the limits are clamped; a value that is not a number
  // is ignored.
  pane->SetZoom(1000.0, nullptr);
  EXPECT_DOUBLE_EQ(pane->GetZoom(), 16.0);
  pane->SetZoom(std::nan(""), nullptr);
  // The previous zoom survives. Clamping alone would not ensure that, since comparisons with a NaN
  // are false.
  EXPECT_DOUBLE_EQ(pane->GetZoom(), 16.0);
  pane->ZoomActualPixels();
  EXPECT_DOUBLE_EQ(pane->GetZoom(), 1.0);
  EXPECT_EQ(pane->GetBounds(), (CRectL{0, 0, 400, 300}));
  // Fitting: the zoom moves along the ladder, the scale stays the fit.
  pane->FitInView();
  EXPECT_TRUE(pane->IsFitInView());
  // The height decides, as 140 / 300 = 0.467 is less than 200 / 400 = 0.5.
  const double fit = 140.0 / 300.0;
  EXPECT_NEAR(pane->GetScale().x, fit, kEps);
  pane->ZoomIn(nullptr);
  // While fitting, zoom and scale part ways: the step moves the stored zoom from 1 to 2, but what
  // is displayed keeps the fitted scale. Code that wants the size on screen must read the scale
  // here.
  EXPECT_DOUBLE_EQ(pane->GetZoom(), 2.0);
  EXPECT_NEAR(pane->GetScale().x, fit, kEps);
  // Resizing re-fits.
  pane->ResizeFrameBy(CRectL{0, 0, 0, -70});
  // The frame loses 70 of its 140 pixels in height, and the fit follows without another call.
  EXPECT_NEAR(pane->GetScale().x, 70.0 / 300.0, kEps);
  // Choosing a scale ends fitting.
  pane->SetScalePair(CScalePair{0.5, 0.5});
  EXPECT_FALSE(pane->IsFitInView());
  EXPECT_EQ(pane->GetBounds(), (CRectL{0, 0, 200, 150}));
}

TEST_F(ZoomPaneTest, PrintSizeShowsTheContentAtScreenResolution) {
  TestWindow window(0, 0, 300, 300);
  auto* pane = new CZoomPane(&window, CRectL{0, 0, 200, 200}, kBind_Scrollable, 0, 600, 300, CObjID(),
                             CScalePair{1.0, 1.0}, CScalePair{300.0, 300.0}, CScalePair{300.0, 300.0});
  EXPECT_EQ(pane->GetBounds(), (CRectL{0, 0, 600, 300}));
  pane->SetPrintSize(true);
  EXPECT_TRUE(pane->IsPrintSize());
  // Print size puts 72 in the place of the local resolution of 300, so the factor is 72 / 300 =
  // 0.24 and the bounds become 600 * 0.24 = 144 by 300 * 0.24 = 72. The zoom is no part of this
  // and stays 1.
  EXPECT_NEAR(pane->GetFactor().x, 72.0 / 300.0, kEps);
  EXPECT_EQ(pane->GetBounds(), (CRectL{0, 0, 144, 72}));
  EXPECT_DOUBLE_EQ(pane->GetZoom(), 1.0);
  pane->SetPrintSize(false);
  EXPECT_DOUBLE_EQ(pane->GetFactor().x, 1.0);
  EXPECT_EQ(pane->GetBounds(), (CRectL{0, 0, 600, 300}));
}

TEST_F(ZoomPaneTest, ScaleConversionsRoundTrip) {
  TestWindow window(0, 0, 300, 300);
  auto* pane = new CScalePane(&window, CRectL{0, 0, 200, 200}, kBind_Scrollable, 0, 400, 300, CObjID());
  const CPointL points[] = {{0, 0}, {1, 1}, {399, 299}, {123, 45}, {200, 150}};
  // The list mixes whole factors, an exact half and two values with no exact binary form, so
  // rounding errors have a chance to show.
  for (const double scale : {1.0, 2.0, 3.0, 0.5, 1.0 / 3.0, 0.37}) {
    SCOPED_TRACE(scale);
    pane->SetScalePair(CScalePair{scale, scale});
    for (const CPointL& p : points) {
      // Doubles go there and back exactly.
      const CPointD d = pane->ViewToContent(pane->ContentToView(CPointD{double(p.x), double(p.y)}));
      EXPECT_NEAR(d.x, p.x, 1e-9);
      EXPECT_NEAR(d.y, p.y, 1e-9);
      const CRectF rf = pane->SizeRectToContent(pane->ContentRectToSize(CRectF{float(p.x), float(p.y), 400.f, 300.f}));
      // The rectangle holds floats, which carry about seven digits, hence the wider tolerance than
      // for the doubles above.
      EXPECT_NEAR(rf.left, p.x, 1e-3);
      // Integers: view -> content -> view lands within one content unit.
      const CPointL v = pane->ContentToView(p, &SnapFloor);
      const CPointL back = pane->ViewToContent(v, &SnapFloor);
      if (scale >= 1.0) {
        // From scale 1 upward every content unit has at least one view pixel of its own, so
        // flooring both ways returns to the start.
        EXPECT_EQ(back, p);
      } else {
        // Below 1 several units share a pixel and the start cannot be recovered exactly. At 0.37 a
        // pixel covers 2.7 units, so a difference of up to 3 is accepted.
        EXPECT_LE(std::abs(back.x - p.x), NearestInt(1.0 / scale));
        EXPECT_LE(std::abs(back.y - p.y), NearestInt(1.0 / scale));
      }
      CRegion region(CRectL{p.x, p.y, p.x + 10, p.y + 10});
      // Both calls change the region in place, so the second one starts from the first one's
      // result.
      pane->ContentRegionToView(region, &SnapFloor);
      pane->ViewRegionToContent(region, &SnapFloor);
      if (scale >= 1.0) {
        EXPECT_EQ(region.GetBounds(), (CRectL{p.x, p.y, p.x + 10, p.y + 10}));
      }
    }
  }
  // The snapping functions, and a mapping from an empty rectangle.
  const double values[] = {-2.5, -0.5, 0.5, 2.5, 2.4};
  // The halves tell the functions apart: nearest rounds them away from zero, so -2.5 becomes -3
  // and 2.5 becomes 3, whereas truncation moves both towards zero.
  const double floors[] = {-3, -1, 0, 2, 2}, ceilings[] = {-2, -0, 1, 3, 3}, truncs[] = {-2, -0, 0, 2, 2},
               nearests[] = {-3, -1, 1, 3, 2};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(SnapFloor(values[i]), floors[i]);
    EXPECT_EQ(SnapCeiling(values[i]), ceilings[i]);
    EXPECT_EQ(SnapTruncate(values[i]), truncs[i]);
    EXPECT_EQ(SnapNearest(values[i]), nearests[i]);
    EXPECT_EQ(SnapIdentity(values[i]), values[i]);
  }
  // An empty source has no width to divide by; the point then maps to the destination's top left
  // corner.
  EXPECT_EQ(MapPoint(CPointL{7, 9}, CRectL{5, 5, 5, 5}, CRectL{10, 20, 30, 40}, &SnapFloor), (CPointL{10, 20}));
  // A value beyond the range of a 32-bit integer saturates at the largest one.
  EXPECT_EQ(NearestInt(1e12), 2147483647);
  // Fixed point and angles.
  for (const double v : {0.0, 1.5, -2.25, 100.125}) EXPECT_DOUBLE_EQ(FixedToDouble(DoubleToFixed(v)), v);
  // Fixed point has 16 fraction bits. The values in the line above are multiples of 1/8 or
  // coarser, so they survive the round trip exactly.
  EXPECT_EQ(IntToFixed(3), 3 * 65536);
  EXPECT_EQ(IntToFixed(-1), -65536);
  EXPECT_DOUBLE_EQ(RadiansToDegrees(Pi()), 180.0);
  EXPECT_NEAR(DegreesToRadians(RadiansToDegrees(1.25)), 1.25, 1e-12);
}

TEST_F(ZoomPaneTest, ContentAndRectanglesBetweenViewAndContent) {
  TestWindow window(0, 0, 300, 300);
  auto* pane = new CheckerPane(&window, CRectL{0, 0, 200, 140}, 400, 300);
  pane->SetZoom(2.0, nullptr);
  CRectL content, view;
  // Grown by a unit, kept inside the content, and mapped back.
  pane->ViewRectToContentRect(CRectL{10, 10, 30, 30}, content, view);
  // At zoom 2 the view rectangle 10 to 30 is content 5 to 15; a unit more on each side gives 4 to
  // 16, and mapping that back gives 8 to 32. In the second call the growth past the origin is cut
  // off at 0.
  EXPECT_EQ(content, (CRectL{4, 4, 16, 16}));
  EXPECT_EQ(view, (CRectL{8, 8, 32, 32}));
  pane->ViewRectToContentRect(CRectL{-40, -40, 2, 2}, content, view);
  EXPECT_EQ(content, (CRectL{0, 0, 2, 2}));
  // The aspect rectangle: the bounds' proportions within the content
  // while the bounds are larger, else the bounds.
  EXPECT_EQ(pane->GetAspectRect(), (CRectL{0, 0, 400, 300}));
  pane->SetZoom(0.5, nullptr);
  EXPECT_EQ(pane->GetAspectRect(), (CRectL{0, 0, 200, 150}));
}

TEST_F(ZoomPaneTest, BuiltFromALayout) {
  // Registration has to come before the lookups, which search what has been registered.
  RegisterFrameworkBuilders();
  EXPECT_NE(dynamic_cast<CPaneBuilder<CZoomPane>*>(LookupBuilder("CZoomPane")), nullptr);
  EXPECT_NE(dynamic_cast<CPaneBuilder<CScalePane>*>(LookupBuilder("CScalePane")), nullptr);
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;
    CScalePair scale, base, local;
    double zoom, zoomMin, zoomMax;
    CRectL bounds;
    bool fit;
  };
  // The bounds are content * scale * local / base. For the resolutions that is 400 * 72 / 144 =
  // 200 and 300 * 36 / 144 = 75. A key for one axis overrides the common one, and a zoom of 3
  // leaves the bounds alone. The fit takes min(180 / 400, 120 / 300) = 0.4, which makes 160 x 120.
  const Case cases[] = {
      {"defaults", {}, {1, 1}, {72, 72}, {72, 72}, 1.0, 0.0625, 16.0, {0, 0, 400, 300}, false},
      {"scale with an x override",
       {{"scale", "2"}, {"scale_x", "0.5"}},
       {0.5, 2},
       {72, 72},
       {72, 72},
       1.0,
       0.0625,
       16.0,
       {0, 0, 200, 600},
       false},
      {"resolutions",
       {{"base_resolution", "144"}, {"local_resolution_y", "36"}},
       {1, 1},
       {144, 144},
       {72, 36},
       1.0,
       0.0625,
       16.0,
       {0, 0, 200, 75},
       false},
      {"zoom keys, kept apart from the scale",
       {{"zoom", "3"}, {"zoom_min", "0.5"}, {"zoom_max", "4"}},
       {1, 1},
       {72, 72},
       {72, 72},
       3.0,
       0.5,
       4.0,
       {0, 0, 400, 300},
       false},
      {"malformed values take the defaults",
       {{"scale", "big"}, {"base_resolution", "-3"}, {"zoom_min", "0"}, {"zoom_max", "nan"}},
       {1, 1},
       {72, 72},
       {72, 72},
       1.0,
       0.0625,
       16.0,
       {0, 0, 400, 300},
       false},
      {"fit in view with a cushion",
       {{"fit_in_view", "true"}, {"fit_in_view_cushion", "10"}},
       {0.4, 0.4},
       {72, 72},
       {72, 72},
       1.0,
       0.0625,
       16.0,
       {0, 0, 160, 120},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestWindow window(0, 0, 300, 300);
    CLayoutItem item("CZoomPane");
    item.left = 0, item.top = 0, item.width = 200, item.height = 140;
    item.Set("view_binding", kBind_Scrollable);
    item.Set("view_bounds_width", 400);
    item.Set("view_bounds_height", 300);
    for (const auto& [k, v] : c.keys) item.Set(k, v);
    // The pane is built straight from the item, with no builder in between; the table therefore
    // tests how the constructor reads the keys.
    auto* pane = new CZoomPane(&window, item);
    EXPECT_EQ(pane->GetScale(), c.scale);
    EXPECT_EQ(pane->GetBaseResolution(), c.base);
    EXPECT_EQ(pane->GetLocalResolution(), c.local);
    EXPECT_DOUBLE_EQ(pane->GetZoom(), c.zoom);
    EXPECT_DOUBLE_EQ(pane->GetZoomMin(), c.zoomMin);
    EXPECT_DOUBLE_EQ(pane->GetZoomMax(), c.zoomMax);
    EXPECT_EQ(pane->GetBounds(), c.bounds);
    EXPECT_EQ(pane->IsFitInView(), c.fit);
    EXPECT_EQ(pane->GetContent(), (CRectL{0, 0, 400, 300}));
  }
}

TEST_F(ZoomPaneTest, AZoomedPaneMatchesItsGolden) {
  // Left: zoomed in twice about a cell corner; right: zoomed out, so the
  // workspace and the black frame round the bounds show.
  TestWindow window(100, 100, 240, 180, 0xE0E0E0);
  auto* in = new CheckerPane(&window, CRectL{10, 10, 120, 170}, 400, 300);
  auto* out = new CheckerPane(&window, CRectL{130, 10, 230, 170}, 400, 300);
  window.BeginExecution();
  Pump();
  Key(VK_CONTROL, true);
  for (int i = 0; i < 2; ++i) {
    // The corner's view position is looked up before each click, because it moves: content (100,
    // 100) is at view (100, 100) for the first click and at (200, 200) for the second.
    const CPointL local = in->ContentToView(CPointL{100, 100}, &SnapFloor);
    Press(Screen(*in, local), {Release()});
  }
  Key(VK_CONTROL, false);
  Key(VK_MENU, true);
  // Five steps outward go through 2/3, 1/2, 1/3 and 1/4 to 1/8, where the 400 x 300 content is
  // about 50 pixels wide in a frame of 100.
  for (int i = 0; i < 5; ++i) Press(Screen(*out, out->GetFrame().PointAt(0.5, 0.5)));
  Key(VK_MENU, false);
  EXPECT_DOUBLE_EQ(in->GetZoom(), 3.0);
  EXPECT_DOUBLE_EQ(out->GetZoom(), 0.125);
  // All outstanding painting must be finished before the screenshot, or the picture could show the
  // state before the last zoom.
  UpdateWindow(window.GetHandle());
  Pump();
  window.UpdateNow();
  Screenshot shot(window.GetHandle());
  test::ExpectMatchesGolden(shot, "zoomed_panes");
  window.EndExecution();
}

}  // namespace
}  // namespace zoom_pane_test
}  // namespace Tarvo
