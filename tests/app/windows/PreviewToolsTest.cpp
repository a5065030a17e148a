// The preview's tools driven by injected presses and drags over a chart in
// a headless window: the zoom tool's clicks, drags and multi-clicks, its
// cursors and the substitutions of Ctrl and Alt, the ruler's drags, the
// lengths it measures and where they go, the corner overlay checked by
// pixel colour, and the tool bar's zoom menu, buttons and file name.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/ParentNode.h"
#include "app/windows/ImagePreview.h"
#include "app/windows/ImagePreviewTool.h"
#include "app/windows/PreviewTools.h"
#include "app/windows/PreviewTrackers.h"
#include "framework/controls/CZoomPanel.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/widgets/CToolButton.h"
#include "tests/app/windows/PreviewFixture.h"
#include "tests/app/windows/PreviewImages.h"
#include "tests/framework/windows/ScriptedInput.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace {

using kestrin_test::PreviewFixture;
using kst::ImagePreview;
using kst::ParentNode;
using Tarvo::CPointL;
using Tarvo::CRectL;
using Tarvo::test::ScriptedInput;
using M = Tarvo::CKeyModifiers;

CPointL P(int32_t x, int32_t y) { return CPointL{x, y}; }

TEST(PreviewRuler, LengthsAreImagePixelsInSinglePrecision) {
  const struct {
    CPointL start, end;
    double scale;
    int32_t length;
  } cases[] = {
      {{10, 10}, {210, 10}, 0.5, 400}, {{10, 10}, {210, 10}, 2.0, 100}, {{0, 0}, {100, 0}, 1.0 / 3.0, 300},
      {{5, 5}, {5, 5}, 1.0, 0},        {{0, 0}, {30, 40}, 1.0, 50},     {{0, 0}, {3, 4}, 0.1, 50},
      {{0, 0}, {100, 0}, 0.0, 0},  // no scale measures nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImagePreview::MeasuredLengthOf(c.start, c.end, c.scale), c.length) << c.scale << " " << c.end.x;
}

TEST(PreviewRuler, ALineLeavingTheImageEndsOnItsEdgeTopFirst) {
  const CRectL image(0, 0, 100, 80);
  const struct {
    CPointL start, end;
    bool found;
    CPointL at;
  } cases[] = {
      {{50, 40}, {50, -40}, true, {50, 0}},     // straight up
      {{50, 40}, {50, 200}, true, {50, 80}},    // down
      {{50, 40}, {-50, 40}, true, {0, 40}},     // left
      {{50, 40}, {250, 40}, true, {100, 40}},   // right
      {{90, 10}, {130, -30}, true, {100, 0}},   // through the corner: the top edge is tried first
      {{50, 40}, {60, 50}, false, {0, 0}},      // never leaves
      {{200, 200}, {300, 300}, false, {0, 0}},  // never meets
      {{50, 0}, {50, -10}, false, {0, 0}},      // the crossing is the start itself
  };
  for (const auto& c : cases) {
    CPointL at{0, 0};
    EXPECT_EQ(kst::MeasureRuler::ClipToRect(image, c.start, c.end, at), c.found) << c.end.x << "," << c.end.y;
    if (c.found) {
      EXPECT_EQ(at, c.at) << c.end.x << "," << c.end.y;
    }
  }
  // Far-away points do not overflow.
  CPointL at;
  EXPECT_TRUE(kst::MeasureRuler::ClipToRect(image, {50, 40}, {50, -2000000000}, at));
  EXPECT_EQ(at, P(50, 0));
}

TEST(PreviewZoomTracker, TheRectangleGrowsFromThePressWithinTheImage) {
  const CRectL image(0, 0, 100, 80);
  EXPECT_EQ(kst::ZoomTracker::RectOf({10, 10}, {14, 12}, image), CRectL(10, 10, 15, 13));
  EXPECT_EQ(kst::ZoomTracker::RectOf({14, 12}, {10, 10}, image), CRectL(10, 10, 15, 13));
  EXPECT_EQ(kst::ZoomTracker::RectOf({90, 70}, {200, 200}, image), CRectL(90, 70, 100, 80));
  EXPECT_TRUE(kst::ZoomTracker::RectOf({200, 200}, {300, 300}, image).IsEmpty());
}

// What a measurement would do, recorded.
class RecordingTarget : public kst::RulerValueTarget {
 public:
  bool IsGenerating() const override { return generating; }
  bool PromptPreferred() const override { return prompt; }
  bool ApplyPreferred() const override { return apply; }
  CPointL OwnerPosition() const override { return P(30, 20); }
  void RunRulerPrompt(const CPointL& position, int32_t length) override {
    prompts.push_back(position);
    lengths.push_back(length);
  }
  void SetScreenDimension(double length) override { dimensions.push_back(length); }
  void RefuseMeasurement(const char* message) override { refusals.push_back(message); }

  bool generating = false, prompt = false, apply = false;
  std::vector<CPointL> prompts;
  std::vector<int32_t> lengths;
  std::vector<double> dimensions;
  std::vector<std::string> refusals;
};

class PreviewToolsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { images_ = new kestrin_test::PreviewImages(); }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(images_->Made());
    fixture_ = std::make_unique<PreviewFixture>(*images_, CRectL{0, 0, 600, 450});
    tools_ = std::make_unique<kst::ToolSet>();
    Preview().SetToolSet(tools_.get());
    Preview().SetRulerTarget(&target_);
    chart_ = fixture_->Image("chart.dng", 512, 384);
    Preview().SetImage(chart_);
    ASSERT_TRUE(fixture_->WaitForReads(1));
    Preview().DrawSelfNow();
    ASSERT_TRUE(Preview().IsToolBarEnabled());
    // The scripted drags play on timers of the real clock.
    KestrinHeadlessUseSystemClock();
  }
  void TearDown() override {
    ScriptedInput::Stop();
    Preview().SetToolSet(nullptr);
    Preview().SetRulerTarget(nullptr);
    fixture_.reset();
    tools_.reset();
  }
  ImagePreview& Preview() { return fixture_->Preview(); }
  void Select(const char* id) { tools_->SelectToolByID(Tarvo::CObjID(id)); }
  // At scale 1 the 512 x 384 image lies at (0, 0) of the preview's own
  // coordinates, its visible frame around it.
  void AtScaleOne() {
    Preview().ZoomTo(1.0, nullptr, true);
    Preview().DrawSelfNow();
    ASSERT_EQ(Preview().GetImageRect(), CRectL(0, 0, 512, 384));
  }
  CPointL Screen(CPointL local) {
    Preview().LocalToScreen(local);
    return local;
  }
  // Presses at a local point, moves through `path` and releases, the keys
  // held throughout.
  void Drag(CPointL from, std::vector<CPointL> path, std::vector<UINT> keys = {}) {
    for (UINT k : keys) KestrinHeadlessKey(k, TRUE);
    const CPointL s = Screen(from);
    KestrinHeadlessMouseMove(s.x, s.y);
    Tarvo::test::HeadlessTest::Pump();
    std::vector<ScriptedInput::Step> steps;
    for (CPointL p : path) {
      const CPointL q = Screen(p);
      steps.push_back([q] { KestrinHeadlessMouseMove(q.x, q.y); });
    }
    steps.push_back([] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); });
    ScriptedInput::Play(std::move(steps));
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Tarvo::test::HeadlessTest::Pump();
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Tarvo::test::HeadlessTest::Pump();
    ScriptedInput::Stop();
    for (UINT k : keys) KestrinHeadlessKey(k, FALSE);
    Tarvo::test::HeadlessTest::Pump();
  }
  void Click(CPointL at, std::vector<UINT> keys = {}) { Drag(at, {}, std::move(keys)); }

  static kestrin_test::PreviewImages* images_;
  std::unique_ptr<PreviewFixture> fixture_;
  std::unique_ptr<kst::ToolSet> tools_;
  RecordingTarget target_;
  ParentNode* chart_ = nullptr;
};
kestrin_test::PreviewImages* PreviewToolsTest::images_ = nullptr;

TEST_F(PreviewToolsTest, ZoomClicksStepAboutThePointAndDragsZoomToTheRectangle) {
  Select("Project/Tool/Zoom");
  AtScaleOne();
  // A click at an image point steps in and keeps that point in place.
  const CPointL point{100, 80};
  const CPointL before = Screen(point);
  Click(point);
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 2.0);
  Preview().DrawSelfNow();
  CPointL after{before.x, before.y};
  Preview().ScreenToLocal(after);
  const CRectL image = Preview().GetImageRect();
  EXPECT_NEAR((after.x - image.left) / 2.0, 100, 1) << after.x << " " << image.left;
  EXPECT_NEAR((after.y - image.top) / 2.0, 80, 1) << after.y << " " << image.top;
  // Alt-click: one step out.
  Click(P(150, 120), {VK_MENU});  // apart from the first: not a double click
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 1.0);

  // A 4 x 4 rectangle is a click; 5 x 3 zooms to the rectangle (presses
  // apart, so that none makes a double click).
  AtScaleOne();
  Drag(P(200, 150), {P(202, 152), P(203, 153)});
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 2.0);
  AtScaleOne();
  Drag(P(300, 250), {P(302, 251), P(304, 252)});
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 4.0);  // far beyond the ladder: held at the top
  EXPECT_FALSE(Preview().GetFitInView());
  AtScaleOne();
  Drag(P(100, 100), {P(200, 150), P(300, 200)});
  EXPECT_GT(Preview().GetScale(), 1.0);
  EXPECT_LT(Preview().GetScale(), 4.0);
}

TEST_F(PreviewToolsTest, CursorsSubstitutionsAndMultiClicks) {
  Tarvo::CTool* zoom = tools_->FindToolByID(Tarvo::CObjID("Project/Tool/Zoom"));
  Tarvo::CTool* hand = tools_->FindToolByID(Tarvo::CObjID("Project/Tool/Hand"));
  Tarvo::CTool* ruler = tools_->FindToolByID(Tarvo::CObjID("Project/Tool/Ruler"));
  ASSERT_TRUE(zoom && hand && ruler);
  const struct {
    double scale;
    uint32_t keys;
    uint32_t cursor;
  } cursors[] = {
      {1.0, 0, 25008},          {1.0, M::kOption, 25009},   {4.0, 0, 25010},
      {4.0, M::kOption, 25009}, {0.005, M::kOption, 25010}, {0.005, 0, 25008},
  };
  for (const auto& c : cursors) {
    Preview().ZoomTo(c.scale, nullptr, true);
    EXPECT_EQ(kst::ZoomTool::CursorFor(&Preview(), M(c.keys)), c.cursor) << c.scale << " " << c.keys;
  }
  EXPECT_EQ(kst::ZoomTool::CursorFor(nullptr, M(0)), 25010u);

  const struct {
    Tarvo::CTool* from;
    uint32_t keys;
    Tarvo::CTool* to;
    uint32_t passed;
  } substitutions[] = {
      {zoom, M::kControl | M::kCtrlKey, hand, 0}, {zoom, M::kControl | M::kCtrlKey | M::kOption, hand, 0},
      {zoom, M::kOption, zoom, M::kOption},       {hand, M::kOption, zoom, M::kOption},
      {hand, M::kControl | M::kCtrlKey, zoom, 0}, {ruler, M::kOption | M::kShift, zoom, M::kOption | M::kShift},
      {ruler, M::kShift, ruler, M::kShift},
  };
  for (const auto& s : substitutions) {
    M keys(s.keys);
    EXPECT_EQ(static_cast<kst::PreviewTool*>(s.from)->Resolve(keys), s.to) << s.keys;
    EXPECT_EQ(keys.GetBits(), s.passed) << s.keys;
  }

  // Over the image the ruler shows its own cursor, edges included.
  AtScaleOne();
  EXPECT_EQ(kst::RulerTool::CursorFor(&Preview(), {0, 0}), 2002u);
  EXPECT_EQ(kst::RulerTool::CursorFor(&Preview(), {512, 384}), 2002u);
  EXPECT_EQ(kst::RulerTool::CursorFor(&Preview(), {513, 100}), 25000u);

  // A multi-click steps one fewer than its count (its presses step too);
  // hand and ruler take none.
  const struct {
    const char* tool;
    uint32_t keys, count;
    double scale;
  } clicks[] = {
      {"Project/Tool/Zoom", 0, 2, 2.0},
      {"Project/Tool/Zoom", 0, 3, 3.0},
      {"Project/Tool/Zoom", M::kOption, 2, 2.0 / 3.0},
      {"Project/Tool/Zoom", M::kOption, 3, 0.5},
      {"Project/Tool/Hand", 0, 3, 1.0},
      {"Project/Tool/Ruler", 0, 2, 1.0},
  };
  for (const auto& c : clicks) {
    Select(c.tool);
    AtScaleOne();
    const Tarvo::CInputSample sample(P(100, 100), M(c.keys), Tarvo::CTimeStamp::Now(), Tarvo::PrimaryButtonID(),
                                     Tarvo::MouseDownID());
    EXPECT_TRUE(Preview().MultiClickPrimary(sample, c.count));
    EXPECT_DOUBLE_EQ(Preview().GetScale(), c.scale) << c.tool << " " << c.count << " " << c.keys;
  }
}

TEST_F(PreviewToolsTest, RulerDragsMeasureKeepTheirLineAndStayOnTheImage) {
  Select("Project/Tool/Ruler");
  AtScaleOne();
  target_.apply = true;
  // Within the image: 200 pixels at scale 1.
  Drag({100, 100}, {{200, 100}, {300, 100}});
  EXPECT_EQ(Preview().GetMeasuredLength(), 200);
  EXPECT_EQ(Preview().GetRulerStart(), P(100, 100));
  EXPECT_EQ(Preview().GetRulerEnd(), P(300, 100));
  ASSERT_EQ(target_.dimensions.size(), 1u);
  EXPECT_EQ(target_.dimensions[0], 200.0);

  // A press outside the image starts nothing; a drag of 4 pixels or less
  // keeps the old line.
  Drag({-20, 100}, {{100, 100}, {200, 150}});
  Drag({150, 150}, {{152, 153}, {154, 154}});
  EXPECT_EQ(Preview().GetRulerEnd(), P(300, 100));
  EXPECT_EQ(target_.dimensions.size(), 1u);

  // A drag leaving the image ends on its top edge.
  Drag({100, 50}, {{100, 0}, {100, -60}});
  EXPECT_EQ(Preview().GetRulerStart(), P(100, 50));
  EXPECT_EQ(Preview().GetRulerEnd(), P(100, 0));
  EXPECT_EQ(Preview().GetMeasuredLength(), 50);

  // A zoom step keeps the line on the same image points.
  Drag({100, 100}, {{300, 100}});
  Preview().ZoomTo(2.0, nullptr, true);
  Preview().DrawSelfNow();
  const CRectL image = Preview().GetImageRect();
  ASSERT_EQ(image.right - image.left, 1024);
  const CPointL c{(image.left + image.right) >> 1, (image.top + image.bottom) >> 1};
  EXPECT_EQ(Preview().GetRulerStart(), P(c.x + 2 * (100 - 256), c.y + 2 * (100 - 192)));
  EXPECT_EQ(Preview().GetRulerEnd(), P(c.x + 2 * (300 - 256), c.y + 2 * (100 - 192)));
  // Choosing the hand keeps the line.
  Select("Project/Tool/Hand");
  Preview().DrawSelfNow();
  EXPECT_NE(Preview().GetRulerStart(), P(-1, -1));
  // Another image forgets it.
  Preview().SetImage(fixture_->Image("chart.tif", 300, 200));
  EXPECT_EQ(Preview().GetRulerStart(), P(-1, -1));
}

TEST_F(PreviewToolsTest, AMeasurementGoesWhereThePreferencesSay) {
  AtScaleOne();
  const struct {
    const char* name;
    bool generating, prompt, apply;
    size_t prompts, dimensions, refusals;
  } cases[] = {
      {"prompt", false, true, true, 1, 0, 0},
      {"settings pane", false, false, true, 0, 1, 0},
      {"neither", false, false, false, 0, 0, 0},
      {"generating, prompt", true, true, false, 0, 0, 1},
      {"generating, apply", true, false, true, 0, 0, 1},
      {"generating, neither", true, false, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTarget target;
    target.generating = c.generating;
    target.prompt = c.prompt;
    target.apply = c.apply;
    Preview().SetRulerTarget(&target);
    Preview().ApplyMeasurement({10, 10}, {210, 10});
    EXPECT_EQ(target.prompts.size(), c.prompts);
    EXPECT_EQ(target.dimensions.size(), c.dimensions);
    EXPECT_EQ(target.refusals.size(), c.refusals);
    if (c.prompts) {
      EXPECT_EQ(target.prompts[0], P(430, 90));
      EXPECT_EQ(target.lengths[0], 200);
    }
    if (c.refusals) {
      EXPECT_NE(target.refusals[0].find("Prohibit saving measured value when doing calibration"), std::string::npos);
    }
    EXPECT_NE(Preview().GetRulerStart(), P(-1, -1));  // the line stays in every case
  }
  // A line shorter than the drag threshold is offered nowhere.
  RecordingTarget target;
  target.prompt = target.apply = true;
  Preview().SetRulerTarget(&target);
  Preview().ApplyMeasurement({10, 10}, {10, 10});
  Preview().ApplyMeasurement({10, 10}, {14, 6});
  EXPECT_TRUE(target.prompts.empty());
  EXPECT_TRUE(target.dimensions.empty());
  EXPECT_EQ(Preview().GetMeasuredLength(), 5);
  Preview().SetRulerTarget(&target_);
}

TEST_F(PreviewToolsTest, TheOverlayDrawsCornersModelPositionsAndSamples) {
  AtScaleOne();
  const CPointL corners[] = {{100, 100}, {200, 100}, {300, 100}};
  auto record = [&](bool complete) {
    CornerSet set;
    for (CPointL p : corners) {
      set.corners.push_back({double(p.x), double(p.y), 1});
      set.modelCorners.push_back({double(p.x), double(p.y) + 40, 1});
    }
    if (complete) set.outline.assign(4, HomogeneousPoint{});
    set.samplePositions.push_back({400, 300, 1});
    return set;
  };
  auto shoot = [&](const char* name) {
    Preview().RefreshAll();
    Preview().DrawSelfNow();
    auto shot = std::make_unique<Tarvo::test::Screenshot>(fixture_->Window().GetHandle());
    Tarvo::test::WritePng(*shot, std::filesystem::path(KESTRIN_BINARY_DIR) / "artifacts" / "app" / "windows" /
                                     (std::string(name) + ".png"));
    return shot;
  };
  RECT window{};
  GetWindowRect(fixture_->Window().GetHandle(), &window);
  auto at = [&](const Tarvo::test::Screenshot& shot, CPointL local) {
    const CPointL s = Screen(local);
    return shot.At(s.x - window.left, s.y - window.top);
  };
  constexpr uint32_t kYellow = 0xFFFF00, kRed = 0xFF0000, kCyan = 0x00FFFF, kGreen = 0x00FF00;

  chart_->Corners = record(true);
  auto complete = shoot("preview_overlay_complete");
  // The first corner and the first model position are filled, the others
  // only framed (radius 3 at scale 1); later model positions are joined.
  EXPECT_EQ(at(*complete, {100, 100}), kYellow);
  EXPECT_NE(at(*complete, {200, 100}), kYellow);
  EXPECT_EQ(at(*complete, {204, 100}) == kYellow || at(*complete, {203, 100}) == kYellow, true);
  EXPECT_EQ(at(*complete, {100, 140}), kCyan);
  EXPECT_NE(at(*complete, {201, 141}), kCyan);
  EXPECT_EQ(at(*complete, {101, 141}), kCyan);
  EXPECT_EQ(at(*complete, {200, 120}), kCyan);
  EXPECT_NE(at(*complete, {100, 120}), kCyan);
  EXPECT_TRUE(at(*complete, {406, 300}) == kGreen || at(*complete, {405, 300}) == kGreen);
  int yellowOnPolyline = 0;
  for (int x = 120; x < 180; ++x) yellowOnPolyline += at(*complete, {x, 100}) == kYellow;
  EXPECT_GT(yellowOnPolyline, 10);
  // The filled first circle is 1.4 times larger: 3 pixels below its
  // centre it is still filled, past where the others' rings end.
  EXPECT_EQ(at(*complete, {100, 103}), kYellow);
  EXPECT_NE(at(*complete, {200, 103}), kYellow);

  chart_->Corners = record(false);
  auto incomplete = shoot("preview_overlay_incomplete");
  EXPECT_NE(at(*incomplete, {100, 100}), kRed);
  EXPECT_TRUE(at(*incomplete, {103, 100}) == kRed || at(*incomplete, {102, 100}) == kRed);
  int yellow = 0;
  for (int x = 120; x < 180; ++x) yellow += at(*incomplete, {x, 100}) == kYellow;
  EXPECT_EQ(yellow, 0);
  EXPECT_NE(at(*incomplete, {100, 140}), kCyan);
  chart_->Corners = CornerSet();
}

TEST_F(PreviewToolsTest, TheToolBarsMenuButtonsAndFileName) {
  auto* bar = new kst::ImagePreviewTool(&fixture_->Window(), CRectL{0, 450, 600, 480});
  bar->Initialize();
  bar->SetPreview(&Preview());
  Preview().SetToolBar(bar);
  ASSERT_NE(bar->GetZoomPanel(), nullptr);
  EXPECT_EQ(bar->GetZoomPanel()->GetMenu(), bar->GetZoomMenu());
  EXPECT_EQ(bar->GetZoomMenu()->GetItemCount(), 14u);

  auto command = [&](const char* id) {
    return bar->HandleCommand(Tarvo::CCommandMessage(M(0), Tarvo::CTimeStamp::Now(), Tarvo::CObjID(id)));
  };
  Preview().SetFitInView(true, nullptr);
  EXPECT_TRUE(command("Project/Command/pItem_ZoomRatio_66"));
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 2.0 / 3.0);
  EXPECT_FALSE(Preview().GetFitInView());
  EXPECT_DOUBLE_EQ(bar->GetZoomPanel()->GetZoom(), 2.0 / 3.0);
  EXPECT_TRUE(command("Project/Command/pItem_ZoomRatio_6"));
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 0.0625);
  EXPECT_TRUE(command("Project/Command/ZoomRatioFitView"));
  EXPECT_TRUE(Preview().GetFitInView());

  const struct {
    double from;
    const char* button;
    double to;
  } buttons[] = {{4.0, "Tarvo/ZoomPanel/IncButton", 4.0},
                 {0.005, "Tarvo/ZoomPanel/DecButton", 0.005},
                 {1.0, "Tarvo/ZoomPanel/IncButton", 2.0},
                 {1.0, "Tarvo/ZoomPanel/DecButton", 2.0 / 3.0}};
  for (const auto& b : buttons) {
    Preview().ZoomTo(b.from, nullptr, true);
    EXPECT_TRUE(command(b.button));
    EXPECT_DOUBLE_EQ(Preview().GetScale(), b.to) << b.button << " from " << b.from;
  }
  EXPECT_FALSE(command("Project/Command/SomethingElse"));

  // Its tool buttons stand for the three tools.
  for (const char* tool : {"Project/Tool/Zoom", "Project/Tool/Hand", "Project/Tool/Ruler"}) {
    Tarvo::CToolButton* button = kst::FindToolButton(&fixture_->Window(), Tarvo::CObjID(tool), true);
    ASSERT_NE(button, nullptr) << tool;
    EXPECT_EQ(button->GetTool(), tools_->FindToolByID(Tarvo::CObjID(tool)));
  }

  // The file's leaf name, also for a file that is missing.
  EXPECT_EQ(bar->GetFileName(), "chart.dng");
  Preview().SetImage(fixture_->Image("gone.tif", 300, 200));
  EXPECT_EQ(bar->GetFileName(), "gone.tif");
  Preview().DrawSelfNow();
  EXPECT_FALSE(bar->IsEnabled());
  Preview().ClearImage();
  EXPECT_EQ(bar->GetFileName(), "");
  Preview().SetToolBar(nullptr);
}

}  // namespace
