// Frame panes and scrollers: frame geometry and layout readers, the parts a
// scroller makes, bars that follow the scroll pane and auto-hide, injected
// input (arrows, trough, thumb, wheel, paging keys) scrolling the pane, and
// a golden picture of a scroller in a window.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/controls/CScrollBar.h"
#include "framework/core/messaging/CNumber.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/layout/LayoutFrameReaders.h"
#include "framework/windows/CFramePane.h"
#include "framework/windows/CMouseWait.h"
#include "framework/windows/CScrollPane.h"
#include "framework/windows/CScroller.h"
#include "framework/windows/CSizeBox.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using test::Screenshot;
using test::TestWindow;

// Gives a rectangle as "left,top,right,bottom", so that the tables below can hold expected
// rectangles as text and a failed check prints them readably. An empty string then serves as "no
// such part".
std::string Str(const CRectL& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// A scroll pane whose contents are a 20-pixel checkerboard over its bounds.
class CheckerPane : public CScrollPane {
 public:
  using CScrollPane::CScrollPane;
  void DrawContents(const CViewRegion& region) override {
    // The white fill covers just the region asked for, while the squares are laid out from the
    // corner of the bounds, not of the region. A partial redraw therefore continues the pattern
    // already on screen instead of starting a new one.
    CSystemPort* port = GetPort();
    port->FillRegion(region.GetRegion(), CFillTool(CColor(0xFFFFFF), 0));
    // Squares keep their full 20 pixels, so bounds that are no multiple of 20 get squares reaching
    // past the right or bottom edge: at a width of 150 the last column runs from 140 to 160. The
    // golden picture uses 400 x 300, which divides evenly.
    for (std::int32_t y = fBounds.top; y < fBounds.bottom; y += 20)
      for (std::int32_t x = fBounds.left; x < fBounds.right; x += 20)
        if (((x - fBounds.left) / 20 + (y - fBounds.top) / 20) % 2 == 0)
          port->FillRect(CRectL(x, y, x + 20, y + 20), CFillTool(CColor(0x3060A0), 0));
  }
};

// Steps a drag runs while its loop idles (moves, then the release).
std::vector<std::function<void()>> g_dragSteps;

// A plain bar whose drags play the steps above; the scrollers of the
// input tests make their bars through the maker below, drawn rather than
// native so that the drags run through the framework's tracking loop.
class ScriptedBar : public CScrollBar {
 public:
  using CScrollBar::CScrollBar;
  // Plays one step for each idle call, so the tracking loop can handle the injected move before
  // the release arrives.
  bool TrackIdle(CViewTracker*, const CTimeStamp&) override {
    if (!g_dragSteps.empty()) {
      // The step is copied and taken off the list before it runs. Running it in place would leave
      // it at the front if it led back into an idle call, and it would play twice.
      auto step = g_dragSteps.front();
      g_dragSteps.erase(g_dragSteps.begin());
      step();
    }
    return true;
  }
};

class ScriptedBarMaker : public CCustomScrollbarMaker {
 public:
  // Puts a drawn, scripted bar in the place of the scroller's own. The unnamed integer is ignored
  // and the numeric values start at zero; the scroller fills in the range and page when it follows
  // its pane, which the input test relies on when it compares bar values with the scroll position.
  CPane* MakeScrollbar(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                       std::int32_t, std::int32_t orientation) override {
    return new ScriptedBar(super, frame, options, binding, id, orientation, 0, 0, 0, 0, false);
  }
};

// ------------------------------------------------------------ frames

TEST(FramePaneGeometry, BandsCentreTheFrameAndGiveTheInterior) {
  // Each size is the whole distance from bounds to interior, and the band lies within it. For the
  // primary group the size is 7 and the band 2 thick: of the spare 5, 3 go outside and 2 inside,
  // giving edges at 3, 5 and 7. A size of 0 still leaves room for the band, so the 3D frame has
  // its interior at 1.
  const CRectL b(0, 0, 100, 80);
  struct Case {
    std::int32_t kind;
    CRectL size;
    const char *outer, *inner, *interior;
  } cases[] = {
      {kFramePrimaryGroup, CRectL(7), "3,3,97,77", "5,5,95,75", "7,7,93,73"},
      {kFrameIn3D, CRectL(0), "0,0,100,80", "1,1,99,79", "1,1,99,79"},
      {kFrameEmpty, CRectL(0), "0,0,100,80", "0,0,100,80", "0,0,100,80"},
      // An odd spare: 3 - 1 = 2 splits 1/1; 4 - 1 = 3 puts 2 inside.
      {kFrameSolidDark, CRectL(3, 4, 3, 4), "1,2,99,78", "2,3,98,77", "3,4,97,76"},
      {kDividerTop, CRectL(0), "0,0,100,80", "0,2,100,80", "0,2,100,80"},
  };
  for (const Case& c : cases) {
    const CFrameRects r = ComputeFrameRects(b, c.kind, c.size);
    EXPECT_EQ(Str(r.outer), c.outer) << c.kind;
    EXPECT_EQ(Str(r.inner), c.inner) << c.kind;
    EXPECT_EQ(Str(r.interior), c.interior) << c.kind;
  }
}

TEST(FramePaneGeometry, FrameSizeKeysFallBackSideAxisWhole) {
  CLayoutItem item("CFramePane");
  // The most specific key wins: the left side takes its own 9, the right side falls back to the 5
  // for its axis, and top and bottom, with neither, take the general 3.
  item.Set("frame_size", 3).Set("frame_size_x", 5).Set("frame_size_left", 9);
  EXPECT_EQ(Str(ReadFrameSize(item, CRectL(0))), "9,3,5,3");
  // With no key at all the default comes back unchanged, each side keeping its own value.
  CLayoutItem none("CFramePane");
  EXPECT_EQ(Str(ReadFrameSize(none, CRectL(1, 2, 3, 4))), "1,2,3,4");
}

TEST(FramePaneGeometry, InteriorKindsAndInsets) {
  CFramePane pane(nullptr, CRectL(0, 0, 100, 80), CRectL(7), 0, kBind_Fixed, CObjID(), kFramePrimaryGroup);
  // The insert strips run along the full side, corners included, so the top strip (0,0,100,7) and
  // the left strip (0,0,7,80) share the 7 x 7 corner. An unknown kind, here 99, answers with the
  // frame's interior.
  struct Case {
    std::int32_t kind;
    const char* rect;
  } cases[] = {{kInterior_FrameInterior, "7,7,93,73"},      {kInterior_FrameInsertTop, "0,0,100,7"},
               {kInterior_FrameInsertLeft, "0,0,7,80"},     {kInterior_FrameInsertBottom, "0,73,100,80"},
               {kInterior_FrameInsertRight, "93,0,100,80"}, {99, "7,7,93,73"}};
  for (const Case& c : cases) {
    CRectL r;
    pane.GetInteriorRect(r, c.kind);
    EXPECT_EQ(Str(r), c.rect) << c.kind;
  }
  CRectL insets;
  pane.GetFrameInsets(insets);
  EXPECT_EQ(Str(insets), "7,7,7,7");
  // The pane was made with no option flags, so the target state comes from the frame pane itself.
  EXPECT_TRUE(pane.GetState() & CView::kState_Target);
}

TEST(FramePaneGeometry, BuildersCompleteSizeAndMargins) {
  RegisterFrameworkBuilders();
  CLayoutContext context;
  {
    CLayoutItem item("CFramePane");
    item.Set("frame_style", kFramePrimaryGroup).Set("frame_size_y", 6).Set("margin_width", 1);
    // The results are read back from the item itself, so the context works on this object and not
    // on a copy. It has to be given the next item before the next builder runs.
    context.SetItem(item);
    GetFramePaneBuilder().AdjustSize(nullptr, context);
    // No horizontal frame size is set, so the width falls back to the band of the style, 2 on each
    // side. The height uses the given 6 twice.
    EXPECT_EQ(item.width, 4);
    EXPECT_EQ(item.height, 12);
    EXPECT_EQ(item.marginLeft, kLayoutUnset);  // "margin_width" is set
    EXPECT_EQ(item.marginTop, 6);
    EXPECT_EQ(item.marginBottom, 6);
  }
  {
    // A horizontal bar with gaps 10 and 20: both bands + 64 + 30.
    CLayoutItem item("CScroller");
    item.Set("scroller_attributes", kScroller_XBar).Set("frame_size", 3);
    item.Set("scroller_gap_left", 10).Set("scroller_gap_right", 20);
    context.SetItem(item);
    GetScrollerBuilder().AdjustSize(nullptr, context);
    EXPECT_EQ(item.width, 3 + 3 + 64 + 30);
    EXPECT_EQ(item.height, 3 + 3 + 16);
    // The bottom margin adds the 16 of the horizontal bar to the frame's 3. The right margin stays
    // at 3 because there is no vertical bar.
    EXPECT_EQ(item.marginBottom, 3 + 16);
    EXPECT_EQ(item.marginRight, 3);
  }
}

// ------------------------------------------------------------ scroller parts

TEST(ScrollerParts, AttributesDecideBarsAndCorner) {
  // The insets leave 2..218 by 2..158 for the parts, and bars are 16 thick. With both bars each
  // stops short of the corner, at 218 - 16 = 202 across and 158 - 16 = 142 down. A single bar runs
  // the full length and makes no corner.
  struct Case {
    std::uint32_t attributes;
    const char *h, *v, *corner;
    bool filler;
  } cases[] = {
      {kScroller_AllControls, "2,142,202,158", "202,2,218,142", "202,142,218,158", false},
      {kScroller_XBar | kScroller_YBar, "2,142,202,158", "202,2,218,142", "202,142,218,158", true},
      {kScroller_XBar, "2,142,218,158", "", "", false},
      {kScroller_YBar, "", "202,2,218,158", "", false},
      {kScroller_NoControls, "", "", "", false},
  };
  for (const Case& c : cases) {
    // The getters return the control interface, so the frame is reached by a cast across to the
    // view. A null bar stays null through the cast and gives the empty string that the table uses
    // for a missing bar.
    const auto frameOf = [](CScrollbarControl* bar) {
      auto* view = dynamic_cast<CView*>(bar);
      return view ? Str(view->GetFrameInSuper()) : std::string();
    };
    // The well frame (insets 2) puts the bars 2 in from the bounds.
    CScroller well(nullptr, CRectL(0, 0, 220, 160), 0, kBind_Fixed, CObjID(), CRectL(0),
                   c.attributes | kScroller_WellFrame, kFrameEmpty, kScrollbarStyle_Default);
    // The constructor was given the empty frame kind; the well attribute overrides it.
    EXPECT_EQ(well.GetFrameKind(), kFrameScrollerWell);
    EXPECT_EQ(frameOf(well.GetHorizontalBar()), c.h) << c.attributes;
    EXPECT_EQ(frameOf(well.GetVerticalBar()), c.v) << c.attributes;
    CSizeBox* box = well.GetSizeBox();
    EXPECT_EQ(box ? Str(box->GetFrameInSuper()) : std::string(), c.corner) << c.attributes;
    // Two bars make a corner even without the size box attribute, but then it only fills the
    // space. Rows without a corner do not check their filler value.
    if (box) {
      EXPECT_EQ(box->IsSizeFiller(), c.filler);
    }
  }
}

TEST(ScrollerParts, GapsShortenBarsAndGapInteriors) {
  // The gaps shorten the bars and leave the pane alone. The horizontal bar runs from 0 + 10 to 204
  // - 30 = 174, the vertical one from 0 + 20 to 144 - 40 = 104, while the pane keeps 0,0,204,144.
  // Each gap interior is the strip between a bar's end and where the bar would have ended without
  // the gap.
  CScroller s(nullptr, CRectL(0, 0, 220, 160), 0, kBind_Fixed, CObjID(), CRectL(10, 20, 30, 40), kScroller_AllControls,
              kFrameEmpty, kScrollbarStyle_Default);
  EXPECT_EQ(Str(dynamic_cast<CView*>(s.GetHorizontalBar())->GetFrameInSuper()), "10,144,174,160");
  EXPECT_EQ(Str(dynamic_cast<CView*>(s.GetVerticalBar())->GetFrameInSuper()), "204,20,220,104");
  struct Case {
    std::int32_t kind;
    const char* rect;
  } cases[] = {{kInterior_ScrollerGapLeft, "0,144,10,160"},
               {kInterior_ScrollerGapTop, "204,0,220,20"},
               {kInterior_ScrollerGapRight, "174,144,204,160"},
               {kInterior_ScrollerGapBottom, "204,104,220,144"},
               {kInterior_ScrollerPane, "0,0,204,144"}};
  for (const Case& c : cases) {
    CRectL r;
    s.GetInteriorRect(r, c.kind);
    EXPECT_EQ(Str(r), c.rect) << c.kind;
  }
}

TEST(ScrollerParts, BarThicknessFollowsStyle) {
  // The thickness is checked both in the metrics and on a bar really made, since the scroller has
  // to lay out its parts with the same number. The unknown style 77 falls back to 16.
  struct Case {
    std::int32_t style, thickness;
  } cases[] = {{0, 16}, {1, 16}, {2, 15}, {3, 9}, {77, 16}};
  for (const Case& c : cases) {
    EXPECT_EQ(GetScrollbarMetrics(c.style).thickness, c.thickness);
    CScroller s(nullptr, CRectL(0, 0, 100, 100), 0, kBind_Fixed, CObjID(), CRectL(0), kScroller_YBar, kFrameEmpty,
                c.style);
    EXPECT_EQ(dynamic_cast<CView*>(s.GetVerticalBar())->GetFrameWidth(), c.thickness);
  }
}

TEST(ScrollerParts, LayoutDefaultsGiveAllControls) {
  // An item with a place and a size but no scroller keys gives both bars and a working size box,
  // not a filler.
  CLayoutItem item("CScroller");
  item.width = 120;
  item.height = 90;
  item.left = item.top = 0;
  CScroller s(nullptr, item);
  EXPECT_EQ(s.GetAttributes(), kScroller_AllControls);
  EXPECT_NE(s.GetHorizontalBar(), nullptr);
  EXPECT_NE(s.GetVerticalBar(), nullptr);
  ASSERT_NE(s.GetSizeBox(), nullptr);
  EXPECT_FALSE(s.GetSizeBox()->IsSizeFiller());
  CLayoutItem off("CScroller");
  off.Set("scroller_size_box", "false").Set("scroller_well_frame", "true");
  // Keys change single bits of the default passed in: the size box bit goes, the well frame bit
  // comes, and the two bars, not mentioned in the item, stay as the remaining 3.
  EXPECT_EQ(ReadScrollerAttributes(off, kScroller_AllControls, 0, 0), std::uint32_t(3 | kScroller_WellFrame));
}

// ------------------------------------------------------------ a scroller in a window

// A window at (100, 100), 240 x 180, with a well-framed scroller at
// (10, 10), 220 x 160, around a 400 x 300 checkerboard in a 200 x 140 pane.
struct ScrollerWindow {
  explicit ScrollerWindow(std::uint32_t attributes = kScroller_AllControls | kScroller_WellFrame,
                          std::int32_t contentW = 400, std::int32_t contentH = 300,
                          std::int32_t barStyle = kScrollbarStyle_Default) {
    // The scroller comes first because the pane takes its frame from the scroller's pane interior.
    // Neither pointer is deleted in this struct; both views are made inside the window's view
    // tree.
    scroller = new CScroller(&window, CRectL(10, 10, 230, 170), 0, kBind_Fixed, CObjID(), CRectL(0), attributes,
                             kFrameEmpty, barStyle);
    CRectL r;
    scroller->GetInteriorRect(r, kInterior_ScrollerPane);
    // Nothing here hands the pane to the scroller: making it as the scroller's child is enough for
    // GetScrollPane to return it and for the bars to take their range from it.
    pane = new CheckerPane(scroller, r, kView_Target | kView_Bullseye, kBind_Sizeable | kBind_Scrollable, contentW,
                           contentH, CObjID("content"));
  }
  // Gives the bar as the concrete class, for its value and increments, or null when the attributes
  // left that bar out.
  CScrollBar* H() const { return dynamic_cast<CScrollBar*>(scroller->GetHorizontalBar()); }
  CScrollBar* V() const { return dynamic_cast<CScrollBar*>(scroller->GetVerticalBar()); }
  TestWindow window{100, 100, 240, 180, 0xE0E0E0, kWin_CanTarget};
  CScroller* scroller = nullptr;
  CheckerPane* pane = nullptr;
};

class ScrollerInputTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    // A fixed clock that the helpers move on themselves keeps the timing of clicks independent of
    // how fast the test runs.
    KestrinHeadlessSetClock(10000);
  }
  // Window client coordinates; the window's client lies at (100, 100).
  static void Click(int x, int y) {
    KestrinHeadlessAdvanceClock(1000);  // never a double click
    KestrinHeadlessMouseMove(100 + x, 100 + y);
    // Press and release are both injected before messages are pumped, so the tracking that the
    // press starts finds the release waiting. An arrow then steps once, by 16, instead of
    // repeating.
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Pump();
  }
  // A press, then (inside the drag's loop) a move and the release.
  static void Drag(int x, int y, int dx, int dy) {
    KestrinHeadlessAdvanceClock(1000);
    // The steps must be in place before the press, because Pump stays inside the drag's loop until
    // the release, which is itself one of the steps. The move captures its coordinates by value
    // and is measured from the press point.
    g_dragSteps = {[=] { KestrinHeadlessMouseMove(100 + x + dx, 100 + y + dy); },
                   [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }};
    KestrinHeadlessMouseMove(100 + x, 100 + y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Pump();
    // Steps left over mean that the press started no tracking loop. They are cleared even so, to
    // keep them out of the next drag.
    EXPECT_TRUE(g_dragSteps.empty());
    g_dragSteps.clear();
  }
  // Window client coordinates; the window's client lies at (100, 100).
  static void Wheel(int x, int y, int notches, UINT heldKey = 0) { WheelAt(100 + x, 100 + y, notches, heldKey); }
};

TEST_F(ScrollerInputTest, BarsFollowTheContent) {
  ScrollerWindow w;
  EXPECT_EQ(Str(w.pane->GetFrameInSuper()), "2,2,202,142");
  EXPECT_EQ(w.scroller->GetScrollPane(), w.pane);
  // The maximum is how far the contents can scroll, contents less visible size: 400 - 200 = 200
  // across and 300 - 140 = 160 down. The page is the visible size.
  EXPECT_EQ(w.H()->GetMaximum(), CNumber(200));
  EXPECT_EQ(w.H()->GetPage(), CNumber(200));
  EXPECT_EQ(w.V()->GetMaximum(), CNumber(160));
  EXPECT_EQ(w.V()->GetPage(), CNumber(140));
  EXPECT_EQ(w.V()->GetButtonIncrement(), CNumber(16));
  // A page step is the visible 140 less one arrow step of 16, so a strip of the old view stays in
  // sight.
  EXPECT_EQ(w.V()->GetPageIncrement(), CNumber(124));
  // New contents: the range follows.
  w.pane->SetBounds(CRectL(0, 0, 500, 200), false);
  // The pane's frame is unchanged, so only the contents count: 500 - 200 = 300 across, 200 - 140 =
  // 60 down.
  EXPECT_EQ(w.H()->GetMaximum(), CNumber(300));
  EXPECT_EQ(w.V()->GetMaximum(), CNumber(60));
  // A programmatic notifying scroll moves the bar.
  w.pane->ScrollTo(CPointL{50, 20}, true, false);
  EXPECT_EQ(w.H()->GetValue(), CNumber(50));
  EXPECT_EQ(w.V()->GetValue(), CNumber(20));
}

TEST_F(ScrollerInputTest, InjectedInputScrollsThePane) {
  // The vertical bar spans client (212..228, 12..152): arrows of 16, a track
  // of 108 with a thumb of 50 (140 of 300 visible).
  struct Case {
    // Half of the thumb's free travel, 29 of 108 - 50 = 58, scrolls half of the 160 range, hence
    // 80. One wheel notch makes three arrow steps, 48; five would make 240 and are held at 160.
    // Every expected point is measured from an unscrolled pane.
    const char* name;
    std::function<void()> act;
    CPointL expected;
  } cases[] = {
      {"down arrow", [] { Click(220, 145); }, {0, 16}},
      {"up arrow at the top", [] { Click(220, 15); }, {0, 0}},
      {"trough below the thumb", [] { Click(220, 112); }, {0, 124}},
      {"right arrow", [] { Click(205, 160); }, {16, 0}},
      {"thumb dragged 29 of 58", [] { Drag(220, 40, 0, 29); }, {0, 80}},
      {"thumb dragged far", [] { Drag(220, 40, 0, 500); }, {0, 160}},
      {"wheel over the pane", [] { Wheel(100, 70, 1); }, {0, 48}},
      {"wheel over a bar", [] { Wheel(220, 80, 1); }, {0, 48}},
      {"wheel past the end", [] { Wheel(100, 70, 5); }, {0, 160}},
      {"shift wheel", [] { Wheel(100, 70, 1, VK_SHIFT); }, {48, 0}},
      {"ctrl wheel pages", [] { Wheel(100, 70, 1, VK_CONTROL); }, {0, 124}},
      {"page down key", [] { PressKey(VK_NEXT); }, {0, 124}},
      {"end key: both ends", [] { PressKey(VK_END); }, {200, 160}},
  };
  // Style 1 bars come from the scripted maker; they look and act as plain.
  ScriptedBarMaker maker;
  CCustomScrollbarMaker::Install(&maker);
  for (const Case& c : cases) {
    // A new window for each case puts the pane back at 0,0, so no case depends on the one before.
    // The outline style is what sends the making of the bars to the installed maker.
    ScrollerWindow w(kScroller_AllControls | kScroller_WellFrame, 400, 300, kScrollbarStyle_Outline);
    w.window.BeginExecution();
    Pump();
    // The paging keys go to the target, so the pane has to be it before a key is pressed. The
    // mouse cases find their view by position.
    ASSERT_TRUE(w.pane->BecomeTarget(true));
    c.act();
    EXPECT_EQ(w.pane->GetScrollPosition(), c.expected) << c.name;
    // The bars show where the pane is.
    EXPECT_EQ(w.H()->GetValue().ToInt32(), c.expected.x) << c.name;
    EXPECT_EQ(w.V()->GetValue().ToInt32(), c.expected.y) << c.name;
    w.window.EndExecution();
  }
  // The maker is a local object; left installed, it would be used by later scrollers after it is
  // gone.
  CCustomScrollbarMaker::Install(nullptr);
}

TEST_F(ScrollerInputTest, PagingKeysAndHome) {
  ScrollerWindow w;
  w.window.BeginExecution();
  Pump();
  ASSERT_TRUE(w.pane->BecomeTarget(true));
  PressKey(VK_NEXT);
  PressKey(VK_NEXT);
  // Two pages ask for 124 + 124 = 248, past the maximum of 160. The page up that follows starts
  // from the clamped position, 160 - 124 = 36, not from the 248 asked for.
  EXPECT_EQ(w.pane->GetScrollY(), 160);  // clamped
  PressKey(VK_PRIOR);
  EXPECT_EQ(w.pane->GetScrollY(), 36);
  PressKey(VK_HOME);
  EXPECT_EQ(w.pane->GetScrollPosition(), (CPointL{0, 0}));
  w.window.EndExecution();
}

TEST_F(ScrollerInputTest, BarValuesScrollWithoutEcho) {
  ScrollerWindow w;
  // The message is built by hand and sent as if the bar had moved, which leaves the bar's own
  // value out of it. The pane scrolls by whole pixels and the half goes up, so 12.5 becomes 13.
  const CValMsg<CNumber> half(w.H(), CScroller::HorizontalBarID(), 2, CNumber(12.5));
  EXPECT_TRUE(w.H()->SendValueToSuper(half));
  EXPECT_EQ(w.pane->GetScrollX(), 13);
  // The scroll sent nothing back: the bar keeps what it was given.
  w.H()->SetValue(12.5);
  const CValMsg<CNumber> again(w.H(), CScroller::HorizontalBarID(), 2, CNumber(12.5));
  w.H()->SendValueToSuper(again);
  // A scroller that wrote the pane's position back would leave 13 here. The bar keeps its
  // fraction.
  EXPECT_EQ(w.H()->GetValue(), CNumber(12.5));
  // Values that are no number still count as handled, and NaN scrolls home.
  const CValMsg<CNumber> nan(w.V(), CScroller::VerticalBarID(), 2, CNumber(std::nan("")));
  EXPECT_TRUE(w.V()->SendValueToSuper(nan));
  EXPECT_EQ(w.pane->GetScrollY(), 0);
  // This message has the vertical bar's ID but carries no number, and the scroller still claims
  // it.
  const CValueMessage plain(w.V(), CScroller::VerticalBarID(), 1);
  EXPECT_TRUE(w.scroller->DispatchValue(plain));
}

TEST_F(ScrollerInputTest, WithoutAPaneTheBarsRestAtZero) {
  TestWindow window(100, 100, 240, 180);
  auto* s = new CScroller(&window, CRectL(10, 10, 230, 170), 0, kBind_Fixed, CObjID(), CRectL(0), kScroller_AllControls,
                          kFrameEmpty, kScrollbarStyle_Default);
  // Bars exist without a scroll pane, so there is no range to show and the maximum rests at 0. The
  // paging calls below have nothing to move and only need to return.
  s->UpdateScrollBars();
  EXPECT_EQ(s->GetHorizontalBar()->GetMaximum(), CNumber(0));
  s->PageDown();
  s->ScrollEnd();
  const CValMsg<CNumber> v(nullptr, CScroller::VerticalBarID(), 2, CNumber(5));
  // The sender is null, so the bar is recognised by its ID alone. The value counts as handled
  // although nothing scrolls, while the wheel reports that it was not used.
  EXPECT_TRUE(s->DispatchValue(v));
  CInputState state;
  EXPECT_FALSE(s->Wheel(state, 2, 3));
}

TEST_F(ScrollerInputTest, AutoHideGivesTheRoomToThePane) {
  ScrollerWindow w(kScroller_AllControls | kScroller_WellFrame | kScroller_AutoHideScrollBars, 150, 300);
  // The contents fit across: no horizontal bar, the pane 16 taller.
  EXPECT_FALSE(w.H()->IsShown());
  // A hidden bar is kept, not destroyed, so H() still returns it and it can be shown again later.
  // The bar state records which bars are away.
  EXPECT_EQ(w.scroller->GetBarState(), std::uint32_t(CScroller::kBar_XHidden));
  EXPECT_EQ(Str(w.pane->GetFrameInSuper()), "2,2,202,158");
  // The page follows the taller pane: 158 - 2 = 156 instead of 140.
  EXPECT_EQ(w.V()->GetPage(), CNumber(156));
  // The vertical bar is still there, so the corner below it stays too.
  EXPECT_TRUE(w.scroller->GetSizeBox()->IsShown());
  // Wider contents bring it back.
  w.pane->SetBounds(CRectL(0, 0, 400, 300), false);
  EXPECT_TRUE(w.H()->IsShown());
  EXPECT_EQ(Str(w.pane->GetFrameInSuper()), "2,2,202,142");
  // Contents that fit both ways hide both bars and the corner.
  w.pane->SetBounds(CRectL(0, 0, 100, 100), false);
  EXPECT_FALSE(w.H()->IsShown());
  EXPECT_FALSE(w.V()->IsShown());
  EXPECT_FALSE(w.scroller->GetSizeBox()->IsShown());
  // With both bars away the pane fills the whole inside of the well frame, up to 218 and 158.
  EXPECT_EQ(Str(w.pane->GetFrameInSuper()), "2,2,218,158");
  EXPECT_EQ(w.scroller->GetBarState(), std::uint32_t(CScroller::kBar_XHidden | CScroller::kBar_YHidden));
}

TEST_F(ScrollerInputTest, GoldenScrollerWithBars) {
  ScrollerWindow w;
  w.window.BeginExecution();
  Pump();
  // Scrolling before the update puts both thumbs away from their ends. The 30 down is one and a
  // half squares, so the top row shows cut in half and a pane drawn unscrolled would not match.
  w.pane->ScrollTo(CPointL{40, 30}, true, false);
  // The window has to be painted before its picture is taken, so the update is forced and
  // remaining messages are pumped.
  w.window.UpdateNow();
  Pump();
  Screenshot shot(w.window.GetHandle());
  test::ExpectMatchesGolden(shot, "scroller_with_bars");
  w.window.EndExecution();
}

}  // namespace
}  // namespace Tarvo
