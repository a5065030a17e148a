// The image preview in a headless window over real chart files, with the
// application's draw thread: a quick read then the full one after half a
// second on the headless clock, no re-read of the shown image, reads never
// queued in full for images passed over, the zoom ladder and the fit, the
// centred draw area, the tools of Space, Ctrl and Alt, and a thousand
// random switches while reads and draws run.
#include "app/windows/ImagePreview.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ParentNode.h"
#include "app/windows/DrawThread.h"
#include "framework/core/messaging/CBroadcaster.h"
#include "framework/core/process/CTimer.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CTool.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "tests/app/windows/PreviewFixture.h"
#include "tests/app/windows/PreviewImages.h"

namespace {

using kestrin_test::PreviewFixture;
using kst::ImagePreview;
using kst::ParentNode;
using Tarvo::CRectL;

// Drives ImagePreview by hand and checks what it queued, read and drew. SetImage queues a quick
// read and starts the timer for the full one; tests move the clock with Advance, and a result
// reaches the preview when finished reads are handed back, as happens within WaitForReads. Tests
// wait for the read and then draw before they look at the fitted scale or the enabled tool bar,
// since both follow from the draw. Read counts run on through a fixture's life, so waits name
// totals, not increments.
TEST(ImagePreviewZoom, TheLadderStepsAndStopsAtItsEnds) {
  // A start between steps goes to its neighbours: 0.3 gives 1/3 in and 0.25 out. The top step,
  // 4.0, stays put going in; 5.0, above the ladder, also stays going in but drops to 4.0 going
  // out. Below the ladder 0.001 mirrors that, with 0.005 going in.
  const struct {
    double from, in, out;
  } cases[] = {
      {0.01, 0.025, 0.005}, {0.3, 1.0 / 3.0, 0.25}, {4.0, 4.0, 3.0},       {0.005, 0.01, 0.005},
      {5.0, 5.0, 4.0},      {0.001, 0.005, 0.001},  {1.0, 2.0, 2.0 / 3.0},
  };
  for (const auto& c : cases) {
    // Exact comparison, so the ladder must hold 1.0 / 3.0 and 2.0 / 3.0 as computed, not as
    // rounded decimals.
    EXPECT_EQ(ImagePreview::NextZoomInStep(c.from), c.in) << c.from;
    EXPECT_EQ(ImagePreview::NextZoomOutStep(c.from), c.out) << c.from;
  }
}

// The image files are shared by the whole suite, while each test gets its own fixture, so read
// counts start afresh and tests must leave the files unchanged.
class ImagePreviewTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    images_ = new kestrin_test::PreviewImages();
    std::filesystem::copy_file(*images_ / "chart.dng", *images_ / "second.dng");
    std::filesystem::copy_file(*images_ / "chart.dng", *images_ / "third.dng");
  }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(images_->Made());
    // The expected scales rest on this size: a 512 x 384 image fits 600 x 450 at 600/512 = 450/384
    // = 1.171875, with no border.
    fixture_ = std::make_unique<PreviewFixture>(*images_, CRectL{0, 0, 600, 450});
  }
  void TearDown() override { fixture_.reset(); }
  ImagePreview& Preview() { return fixture_->Preview(); }

  static kestrin_test::PreviewImages* images_;
  std::unique_ptr<PreviewFixture> fixture_;
};
kestrin_test::PreviewImages* ImagePreviewTest::images_ = nullptr;

TEST_F(ImagePreviewTest, AQuickReadThenTheFullOneAfterHalfASecond) {
  ParentNode* chart = fixture_->Image("chart.dng", 512, 384);
  Preview().SetImage(chart);
  EXPECT_EQ(Preview().GetState(), kst::kReadStatePending);
  EXPECT_EQ(Preview().PreviewReadsQueued(), 1);
  EXPECT_TRUE(Preview().IsFullReadTimerRunning());
  EXPECT_EQ(Preview().GetShownFileName(), "chart.dng");
  EXPECT_FALSE(Preview().IsToolBarEnabled());
  ASSERT_TRUE(fixture_->WaitForReads(1));
  EXPECT_EQ(Preview().GetState(), kst::kReadStateDone);
  EXPECT_NE(Preview().GetImageData(), nullptr);
  EXPECT_EQ(Preview().GetImagePath(), *images_ / "chart.dng");

  // The image shown, with its data, is not read again.
  Preview().SetImage(chart);
  EXPECT_EQ(Preview().PreviewReadsQueued(), 1);

  fixture_->Advance(499);
  EXPECT_EQ(Preview().FullReadsQueued(), 0);
  fixture_->Advance(1);
  EXPECT_EQ(Preview().FullReadsQueued(), 1);
  EXPECT_EQ(Preview().GetState(), kst::kReadStatePending);
  EXPECT_FALSE(Preview().IsFullReadTimerRunning());  // once per image
  ASSERT_TRUE(fixture_->WaitForReads(2));
  EXPECT_EQ(Preview().GetState(), kst::kReadStateDone);

  // Drawn: fitted (no zoom chosen yet), centred, the tool bar enabled.
  Preview().DrawSelfNow();
  EXPECT_TRUE(Preview().IsToolBarEnabled());
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 450.0 / 384.0);
  EXPECT_EQ(Preview().OverlaysUnderLock(), 0);
}

TEST_F(ImagePreviewTest, SwitchingFasterThanHalfASecondQueuesNoFullReadForImagesPassedOver) {
  ParentNode* images[] = {fixture_->Image("chart.dng", 512, 384), fixture_->Image("second.dng", 512, 384),
                          fixture_->Image("third.dng", 512, 384)};
  for (ParentNode* image : images) {
    Preview().SetImage(image);
    // Each image stays for 300 + 199 = 499 ms. The loop runs the clock to 1497 ms in all, so a
    // timer not restarted by SetImage would have queued a full read.
    fixture_->Advance(300);
    fixture_->Advance(199);
  }
  EXPECT_EQ(Preview().PreviewReadsQueued(), 3);
  EXPECT_EQ(Preview().FullReadsQueued(), 0);
  fixture_->Advance(1);
  EXPECT_EQ(Preview().FullReadsQueued(), 1);
  fixture_->Advance(2000);
  EXPECT_EQ(Preview().FullReadsQueued(), 1);
  // Asks for two reads although four were queued, three quick and one full, so the test does not
  // rely on the quick reads of images passed over being finished.
  ASSERT_TRUE(fixture_->WaitForReads(2));
  EXPECT_EQ(Preview().GetImagePath(), *images_ / "third.dng");
}

TEST_F(ImagePreviewTest, GroupsOtherSendersAndMissingFiles) {
  ParentNode* chart = fixture_->Image("chart.dng", 512, 384);
  // Calls the handler directly with a null broadcaster, so the preview can judge the sender only
  // by the ID inside the broadcast. The node travels as an integer value.
  auto say = [&](const char* what, const char* from, ParentNode* node) {
    Preview().HandleBroadcast(
        Tarvo::CBroadcast(Tarvo::CObjID(what), Tarvo::CObjID(from), reinterpret_cast<std::intptr_t>(node)), nullptr);
  };
  say("Project/Messaging/ActiveImageChanged", "Project/BrowserWindow/CustomSet", chart);
  EXPECT_EQ(Preview().GetImageNode(), nullptr);  // only the strip is heard
  say("Project/Messaging/ThumbnailActiveImageInitialized", "Project/BrowserWindow/Thumbnail", chart);
  EXPECT_EQ(Preview().GetImageNode(), chart);
  ASSERT_TRUE(fixture_->WaitForReads(1));

  // A group node leaves the preview as it is.
  say("Project/Messaging/ActiveImageChanged", "Project/BrowserWindow/Thumbnail", fixture_->Group());
  EXPECT_EQ(Preview().GetImageNode(), chart);
  EXPECT_NE(Preview().GetImageData(), nullptr);

  // A missing file: failed at once, no read, the name still shown.
  ParentNode* gone = fixture_->Image("gone.dng", 512, 384);
  Preview().SetImage(gone);
  EXPECT_EQ(Preview().GetState(), kst::kReadStateFailed);
  // Still the one read of chart.dng. Its data is dropped, so the earlier image does not stay
  // behind the new name.
  EXPECT_EQ(Preview().PreviewReadsQueued(), 1);
  EXPECT_EQ(Preview().GetImageData(), nullptr);
  EXPECT_EQ(Preview().GetShownFileName(), "gone.dng");
  Preview().DrawSelfNow();
  EXPECT_FALSE(Preview().IsToolBarEnabled());

  // An unreadable file fails when its read is handed back.
  ParentNode* broken = fixture_->Image("broken.nef", 100, 100);
  Preview().SetImage(broken);
  // Two in all: chart.dng and this one. The missing file added none, and a failed read counts as
  // finished.
  ASSERT_TRUE(fixture_->WaitForReads(2));
  EXPECT_EQ(Preview().GetState(), kst::kReadStateFailed);

  say("Project/Messaging/ActiveImageChanged", "Project/BrowserWindow/Thumbnail", nullptr);
  EXPECT_EQ(Preview().GetState(), kst::kReadStateNone);
  EXPECT_EQ(Preview().GetImageNode(), nullptr);
  EXPECT_EQ(Preview().GetShownFileName(), "");
}

TEST_F(ImagePreviewTest, ZoomStepsKeepTheLimitsAndFitHoldsUntilAZoomIsChosen) {
  ParentNode* chart = fixture_->Image("chart.dng", 512, 384);
  Preview().SetImage(chart);
  ASSERT_TRUE(fixture_->WaitForReads(1));
  Preview().DrawSelfNow();
  const double fit = Preview().GetScale();
  EXPECT_DOUBLE_EQ(fit, 450.0 / 384.0);

  const struct {
    const char* step;
    double from, to;
  } cases[] = {
      {"in", 0.01, 0.025}, {"out", 0.3, 0.25}, {"in", 0.3, 1.0 / 3.0}, {"in", 4.0, 4.0}, {"out", 0.005, 0.005},
  };
  for (const auto& c : cases) {
    // ZoomTo takes the start as given even when it is no step of the ladder, such as 0.3; the
    // assertion makes sure the step is measured from there.
    Preview().ZoomTo(c.from, nullptr, true);
    ASSERT_DOUBLE_EQ(Preview().GetScale(), c.from);
    if (std::string(c.step) == "in")
      Preview().ZoomIn(nullptr, true);
    else
      Preview().ZoomOut(nullptr, true);
    EXPECT_DOUBLE_EQ(Preview().GetScale(), c.to) << c.step << " from " << c.from;
    EXPECT_EQ(chart->Zoom, Preview().GetScale());
  }
  Preview().ZoomTo(10.0, nullptr, true);
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 4.0);

  // A chosen zoom holds through redraws; Fit in View fits again.
  Preview().ZoomTo(0.5, nullptr, true);
  EXPECT_FALSE(Preview().GetFitInView());
  Preview().DrawSelfNow();
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 0.5);
  Preview().SetFitInView(true, nullptr);
  Preview().DrawSelfNow();
  EXPECT_DOUBLE_EQ(Preview().GetScale(), fit);
}

TEST_F(ImagePreviewTest, AnImageSmallerThanTheViewIsCentredOnGrey) {
  ParentNode* chart = fixture_->Image("chart.dng", 512, 384);
  Preview().SetImage(chart);
  ASSERT_TRUE(fixture_->WaitForReads(1));
  Preview().ZoomTo(0.5, nullptr, true);
  Preview().DrawSelfNow();
  // 256 x 192 in the middle of 600 x 450: the view's visible frame lies
  // around the image, in the image's coordinates.
  const CRectL frame = Preview().GetFrame();
  const CRectL image = Preview().GetImageRect();
  // Half of 512 x 384 is 256 x 192. The borders are (600 - 256) / 2 = 172 and (450 - 192) / 2 =
  // 129, so the frame runs from -172 to 428 across and from -129 to 321 down.
  EXPECT_EQ(image, CRectL(0, 0, 256, 192));
  EXPECT_EQ(frame, CRectL(-172, -129, 428, 321));
  const kst::PreviewDrawArea whole = Preview().ComputeDrawArea(frame);
  EXPECT_TRUE(whole.visible);
  EXPECT_EQ(whole.destination, image);
  EXPECT_EQ(whole.source, CRectL(0, 0, 256, 192));
  // Starts at -172 + 400 = 228 and -129 + 300 = 171 and runs past the image, so it is cut at 256
  // and 192, leaving 28 x 21. Source equals destination even at half scale, so both are in scaled
  // units, not the file's pixels.
  const kst::PreviewDrawArea part =
      Preview().ComputeDrawArea(CRectL(frame.left + 400, frame.top + 300, frame.right, frame.bottom));
  EXPECT_EQ(part.destination, CRectL(228, 171, 256, 192));
  EXPECT_EQ(part.source, CRectL(228, 171, 256, 192));
  EXPECT_EQ(part.size, CRectL(0, 0, 28, 21));
  const kst::PreviewDrawArea missed =
      Preview().ComputeDrawArea(CRectL(frame.left, frame.top, frame.left + 50, frame.top + 50));
  EXPECT_FALSE(missed.visible);
  EXPECT_EQ(Preview().GetImageRect(), image);  // worked out again, never shifted twice
}

// A tool that counts what reaches it.
class CountingTool : public Tarvo::CTool {
 public:
  CountingTool(Tarvo::CToolGroup* group, const char* id) : CTool(group, nullptr, Tarvo::CObjID(id)) {}
  void ToolPressPrimary(Tarvo::CView*, const Tarvo::CInputSample& sample) override {
    ++presses;
    lastModifiers = sample.modifiers.GetBits();
  }
  int presses = 0;
  uint32_t lastModifiers = 0;
};

TEST_F(ImagePreviewTest, SpaceCtrlAndAltSubstituteTheToolsOnlyWhileAnImageIsShown) {
  Tarvo::CToolSet tools(Tarvo::CObjID("Test/Tools"));
  auto group = std::make_unique<Tarvo::CToolGroup>(&tools, Tarvo::CObjID("Test/Tools/Preview"));
  auto rulerTool = std::make_unique<CountingTool>(group.get(), "Project/Tool/Ruler");
  auto zoomTool = std::make_unique<CountingTool>(group.get(), "Project/Tool/Zoom");
  auto handTool = std::make_unique<CountingTool>(group.get(), "Project/Tool/Hand");
  CountingTool *ruler = rulerTool.get(), *zoom = zoomTool.get(), *hand = handTool.get();
  tools.SetCurrentTool(ruler);
  Preview().SetToolSet(&tools);
  using M = Tarvo::CKeyModifiers;
  // Space with Control picks the zoom tool and passes only Space on; Space with Option picks it
  // too and passes both. Space with Shift picks the hand and passes just Shift. Option without
  // Space substitutes nothing.
  const struct {
    uint32_t held;
    CountingTool* tool;
    uint32_t passed;
  } cases[] = {
      {M::kSpace | M::kControl | M::kCtrlKey, zoom, M::kSpace},  // zoom in
      {M::kSpace | M::kOption, zoom, M::kSpace | M::kOption},    // zoom out
      {M::kSpace | M::kShift, hand, M::kShift},
      {0, ruler, 0},
      {M::kOption, ruler, M::kOption},
  };
  auto press = [&](uint32_t held) {
    Preview().PressPrimary(Tarvo::CInputSample(Tarvo::CPointL{300, 200}, M(held), Tarvo::CTimeStamp::Now(),
                                               Tarvo::PrimaryButtonID(), Tarvo::MouseDownID()));
  };
  // No image: the clicks go nowhere.
  press(0);
  EXPECT_EQ(ruler->presses, 0);

  Preview().SetImage(fixture_->Image("chart.dng", 512, 384));
  ASSERT_TRUE(fixture_->WaitForReads(1));
  Preview().DrawSelfNow();
  ASSERT_TRUE(Preview().IsToolBarEnabled());
  for (const auto& c : cases) {
    const int before = c.tool->presses;
    press(c.held);
    EXPECT_EQ(c.tool->presses, before + 1) << c.held;
    EXPECT_EQ(c.tool->lastModifiers, c.passed) << c.held;
  }
  // The set is a local and dies before the fixture's preview, so the preview must let go of it
  // here.
  Preview().SetToolSet(nullptr);
}

TEST(ImagePreviewSwitching, AThousandRandomStepsWhileReadsAndDrawsRun) {
  kestrin_test::PreviewImages images(96, 72);
  ASSERT_TRUE(images.Made());
  std::filesystem::copy_file(images / "chart.dng", images / "copy.dng");
  PreviewFixture fixture(images, CRectL{0, 0, 160, 120});
  // Mixes good images with one whose read fails and one that is missing and starts no read.
  ParentNode* nodes[] = {fixture.Image("chart.dng", 96, 72), fixture.Image("copy.dng", 96, 72),
                         fixture.Image("chart.tif", 300, 200), fixture.Image("broken.nef", 10, 10),
                         fixture.Image("gone.dng", 96, 72)};
  ImagePreview& preview = fixture.Preview();
  // A fixed seed repeats the same steps in each run; the threads' timing can still vary.
  std::mt19937 random(124);
  for (int step = 0; step < 1000; ++step) {
    // Six falls to the default: a clear one time in eight, otherwise a refit.
    switch (random() % 7) {
      case 0:
      case 1: preview.SetImage(nodes[random() % std::size(nodes)]); break;
      // Moves 0 to 599 ms, so a single step can fall short of the half second or pass it.
      case 2: fixture.Advance(random() % 600); break;
      case 3: preview.GetThread().HandBackFinishedTasks(); break;
      case 4: preview.DrawSelfNow(); break;
      // Gives 0.005 to 3.995, inside the zoom limits.
      case 5: preview.ZoomTo(0.005 + (random() % 400) / 100.0, nullptr, true); break;
      default:
        if (random() % 8 == 0)
          preview.ClearImage();
        else
          preview.SetFitInView(true, nullptr);
        break;
    }
  }
  // Without the clear, nodes[0] might already be shown with its data; SetImage would then queue no
  // read for the wait below.
  preview.ClearImage();
  const int32_t finished = preview.ReadsFinished();
  preview.SetImage(nodes[0]);
  ASSERT_TRUE(fixture.WaitForReads(finished + 1));
  preview.DrawSelfNow();
  EXPECT_EQ(preview.GetImagePath(), images / "chart.dng");
  EXPECT_EQ(preview.OverlaysUnderLock(), 0);
}

}  // namespace

namespace {

TEST_F(ImagePreviewTest, TheSavedImageComesBackFitted) {
  ParentNode* chart = fixture_->Image("chart.dng", 512, 384);
  kst::PreviewWorkSpace saved;
  saved.Attach(&Preview());
  EXPECT_TRUE(saved.IsEmpty());
  Preview().SetImage(chart);
  saved.Collect();
  EXPECT_EQ(saved.Node, chart);
  Preview().ClearImage();
  // True because the preview no longer shows the collected node.
  EXPECT_TRUE(saved.IsModified());
  // Choosing a zoom turns the fit off, so the fit found below was brought back by Apply.
  Preview().ZoomTo(0.25, nullptr, true);
  saved.Apply();
  EXPECT_EQ(Preview().GetImageNode(), chart);
  EXPECT_TRUE(Preview().GetFitInView());
  ASSERT_TRUE(fixture_->WaitForReads(1));
  Preview().DrawSelfNow();
  EXPECT_DOUBLE_EQ(Preview().GetScale(), 450.0 / 384.0);
}

}  // namespace
