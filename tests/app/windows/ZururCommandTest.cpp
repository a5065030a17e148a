// The calibration command on a test thread through a sink of the test's
// own: groups of rendered chart views, the profile file it writes, appends
// or refuses, and the failures it reports.

#include "app/windows/ZururCommand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/shell/ParentNode.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "app/windows/CalibrationSink.h"
#include "app/windows/ChartCalibration.h"
#include "app/windows/ParallelImages.h"
#include "app/windows/ZururFacade.h"
#include "calibration/profiles/LensProfileWriter.h"
#include "calibration/profiles/TCameraProfiles.h"
#include "dng/foundation/dng_exception.h"
#include "tests/app/shell/FreshUserFolders.h"
#include "tests/app/windows/ProfileLockHolder.h"
#include "tests/app/windows/QuietSink.h"
#include "tests/support/RunProgram.h"
#include "tools/chart_render/HoldOutSets.h"
#include "tools/chart_render/TexturedScenes.h"
#include "xmp/XMP.hpp"

namespace kst {
namespace {

namespace fs = std::filesystem;

// Drives the calibration command over node trees built in memory and judges it by its traces: the
// errors and progress posts kept here, the corners left on the nodes, the captured log and the
// profiles on disk. The sink works both ways: a test first loads it with save answers, an append
// answer and a stop condition, then starts the run and reads the recorded lists once the run is
// over. The fixture supplies rendered views through an image loader, while the tests without it
// check naming and scaling helpers directly or read real files. The write function is a static
// setting, so a test that replaces it must put it back.
class TestSink : public CalibrationSink {
 public:
  void PostStatus(int32_t code, double value, const Tarvo::CString&) override {
    // The run reaches this from its own thread. This is the same mutex that GetStatusLock hands
    // out, and it is recursive so that a caller already holding it can still post without
    // deadlocking.
    std::lock_guard lock(fLock);
    posts.push_back({code, value});
  }
  void SetError(const Tarvo::CString& text) override {
    std::lock_guard lock(fLock);
    errors.push_back(text.ToUTF8String());
    // Ties the two lists together in time: an error recorded with 5 here came after posts[4] and
    // before posts[5], which lets a test check what was on show just before a failure.
    postsBeforeError.push_back(posts.size());
  }
  // Two independent triggers. With stopAfterImages at 1 the stop begins once a second image has
  // been shown; with stopAtAsk at 4 the first three asks get no and the fourth and later ones get
  // yes. The defaults of -1 and 0 switch both off. A stop stays requested once it has begun,
  // because both counters only grow.
  bool IsStopRequested() override {
    ++asks;
    return (stopAfterImages >= 0 && imagesShown > stopAfterImages) || (stopAtAsk > 0 && asks >= stopAtAsk);
  }
  void SetCurrentImage(ParentNode*) override { ++imagesShown; }
  std::recursive_mutex& GetStatusLock() override { return fLock; }
  // Each call uses up one prepared folder and accepts the proposed file name. With no answer left
  // it returns false, so a run that asks more often than the test planned gives up instead of
  // looping. The count goes up before that check, so refused asks are counted too.
  bool AskSaveLocation(const std::string& proposed, std::string& folder, std::string& name) override {
    ++saveAsked;
    if (saveAnswers.empty()) return false;
    folder = saveAnswers.front();
    saveAnswers.erase(saveAnswers.begin());
    name = proposed;
    return true;
  }
  int32_t AskAppend(const Tarvo::CString& question) override {
    questions.push_back(question.ToUTF8String());
    return appendAnswer;
  }

  std::vector<std::pair<int32_t, double>> posts;
  std::vector<std::string> errors, questions;
  std::vector<std::size_t> postsBeforeError;  // posts.size() at each error
  std::vector<std::string> saveAnswers;
  int saveAsked = 0;
  // With 1 an existing profile is replaced, as the first grouping test shows.
  int32_t appendAnswer = 0;
  int stopAfterImages = -1, imagesShown = 0;
  int stopAtAsk = 0, asks = 0;  // the ask from which on a stop is requested; 0: none

 private:
  std::recursive_mutex fLock;
};

// Takes the place of the profile writer's write call: -1 with errno set, as POSIX write reports an
// I/O error, without needing a broken disk.
ssize_t FailingWrite(int, const void*, size_t) {
  errno = EIO;
  return -1;
}

class ZururCommandTest : public ::testing::Test {
 protected:
  // The views are rendered once and shared by the tests of the suite, so nothing may draw on them;
  // the loader hands out clones for that reason.
  static void SetUpTestSuite() {
    SXMPMeta::Initialize();
    sets_ = chart_render::holdout_sets();
    views_ = chart_render::render_set(sets_[0]);
  }
  static void TearDownTestSuite() { SXMPMeta::Terminate(); }

  void SetUp() override {
    // Each test gets a folder named after itself and emptied first. Checks such as "the folder is
    // empty" or "one profile in the file" would otherwise see results of an earlier run.
    dir_ = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "zurur-command" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    root_ = std::make_unique<ParentNode>("Base", ParentNode::kGroup, ExifData());
    // Stands between the command and the disk: RuntimeValue1 picks the view and RuntimeValue2 the
    // damage. Any result other than 0 counts as a failed read, also for an index past the last
    // view. The lambda needs no capture because views_ is static.
    command_.SetImageLoader([](ParentNode& node, cv::Mat& image) -> int32_t {
      const size_t i = size_t(node.RuntimeValue1);
      if (i >= views_.size() || node.RuntimeValue2 == 3) return 7;
      // A plain cv::Mat assignment would share the pixels, and the grey fills below would then
      // spoil the view for the tests that follow.
      image = views_[i].image.clone();
      // RuntimeValue2: 1 hides the chart's right half, 2 the whole chart,
      // 3 makes the image unreadable.
      if (node.RuntimeValue2 == 1) image.colRange(image.cols / 2, image.cols).setTo(cv::Scalar::all(120));
      if (node.RuntimeValue2 == 2) image.setTo(cv::Scalar::all(120));
      return 0;
    });
    inputs_.profileFolder = dir_.string();
    inputs_.promptForLocation = false;
    inputs_.creator = "Ilse Varrow";
  }

  ExifData Camera() const {
    ExifData e;
    // These values decide the profile's file name. "Cam X" and "Lens 1-S" in a raw group give "Cam
    // X (Lens 1 ) - RAW.lcp", with the space before the bracket, and the tests look for exactly
    // that name.
    e.Make = "Maker";
    e.Model = "Cam X";
    e.Lens = "Lens 1-S";
    e.LensInfo = "24 24 2.8 2.8";
    return e;
  }

  // A group of `count` ticked views (from `first`) below the root.
  ParentNode* AddGroup(const std::string& name, size_t count, size_t first = 0) {
    auto* group = new ParentNode(Tarvo::CString::FromUTF8(name), ParentNode::kGroup, Camera());
    Setting& s = group->Setting;
    s = Setting(Setting::BuiltInDefaults{});
    // The settings count squares while the rendered set counts inner corners, and a board has one
    // more square than corners in each direction.
    s.NumberInRow = sets_[0].camera.columns + 1;
    s.NumberInColumn = sets_[0].camera.rows + 1;
    s.PhysicalDimension = 72;
    s.VignettingModel = false;
    for (size_t i = 0; i < count; ++i) {
      ExifData e = Camera();
      // No such file is created; the path matters for its ending, which makes the group count as
      // raw, and for the text of a read failure. The pixels come from the loader.
      e.FilePath = Tarvo::CString::FromUTF8((dir_ / ("view" + std::to_string(first + i) + ".DNG")).string());
      auto* image = new ParentNode(Tarvo::CString::FromUTF8("view" + std::to_string(first + i)), ParentNode::kImage, e);
      image->CheckState = ParentNode::kTicked;
      // Links the node to its rendered view: a group of 3 starting at first = 1 shows views 1, 2
      // and 3.
      image->RuntimeValue1 = int32_t(first + i);
      group->Children.push_back(image);
      image->Parent = group;
    }
    root_->Children.push_back(group);
    group->Parent = root_.get();
    return group;
  }

  // The run on a thread of its own, as the pane's worker would.
  void RunCommand(TestSink& sink) {
    // An exception that leaves a thread's function ends the whole program, so a dng_exception is
    // caught here and turned into a "cancel" error. A test that expects no errors therefore also
    // shows that none got out. After the join the sink can be read without its lock.
    std::thread worker([&] {
      try {
        command_.Run(sink, root_.get(), inputs_);
      } catch (const dng_exception& e) {
        sink.SetError(Tarvo::CString::FromUTF8("cancel " + std::to_string(e.ErrorCode())));
      }
    });
    worker.join();
  }

  // Parses the file with the program's own reader and returns the number of profiles, or -1 when
  // the text is no profile packet. The reader is one shared instance whose list is filled by the
  // read, so its lock is held until the count has been taken.
  static long ProfilesIn(const fs::path& file) {
    const std::string text = kestrin_test::Slurp(file.string());
    TCameraProfiles* profiles = TCameraProfiles::Instance();
    auto lock = profiles->Lock();
    if (!profiles->ReadFromPacket(text.data(), text.size())) return -1;
    return long(profiles->CurrentList().size());
  }

  static inline std::vector<chart_render::HoldOutSet> sets_;
  static inline std::vector<chart_render::Render> views_;
  kestrin_test::FreshUserFolders user_;
  fs::path dir_;
  // Members are destroyed in reverse order, so the command goes before the tree it ran on, and the
  // fresh user folders outlast both.
  std::unique_ptr<ParentNode> root_;
  ZururCommand command_;
  ZururCommand::RunInputs inputs_;
};

// Checks how pane settings become numbers for detection: window sizes, square size in points and
// the raw flag.
TEST(ZururCommandParams, WindowsSquareSizeAndRaw) {
  struct Window {
    int32_t screen, block, refine;
  };
  // Each expected window is odd, which gives it a centre pixel: 30 becomes 31 and 12 becomes 13,
  // while 5 is odd already and stays.
  for (const Window& w : {Window{30, 31, 11}, Window{12, 13, 7}, Window{5, 5, 3}}) {
    // No row expects a block of 21, so a call that left the block size untouched would fail.
    int32_t block = 21, refine = 11;
    ZururCommand::DetectionWindows(w.screen, block, refine);
    EXPECT_EQ(block, w.block) << w.screen;
    EXPECT_EQ(refine, w.refine) << w.screen;
  }
  Setting s{Setting::BuiltInDefaults{}};
  s.PhysicalDimension = 1;
  s.PhysicalDimensionUnit = kUnitInches;
  // One inch is 72 points. Below, 10 mm is 10 / 25.4 * 72 = 28.35 points, which comes out as the
  // whole number 28.
  EXPECT_EQ(ZururCommand::PrepareParams(s, {}).squareSize, 72);
  s.PhysicalDimension = 10;
  s.PhysicalDimensionUnit = kUnitMillimetres;
  EXPECT_EQ(ZururCommand::PrepareParams(s, {}).squareSize, 28);

  ParentNode dng("a", ParentNode::kImage, ExifData()), upper("b", ParentNode::kImage, ExifData()),
      jpeg("c", ParentNode::kImage, ExifData());
  dng.Path = "/x/a.dng";
  upper.Path = "/x/b.DNG";
  jpeg.Path = "/x/c.jpg";
  // The ending is matched in either case, and a single JPEG among the images is enough to make the
  // group not raw.
  EXPECT_TRUE(ZururCommand::PrepareParams(s, {&dng, &upper}).raw);
  EXPECT_FALSE(ZururCommand::PrepareParams(s, {&dng, &jpeg}).raw);
}

TEST(ZururCommandParams, ProfileFileNames) {
  struct Case {
    const char *make, *model, *lensInfo, *lens, *camera, *lensName;
    bool raw;
    const char* name;
  };
  // The rows fix the order of choice. The camera part is the typed name, else the model, else the
  // make, else "Profile"; the lens part in brackets is left out when no lens is known. Characters
  // such as / and : are dropped rather than replaced, so "Zoom: A/B" becomes "Zoom AB".
  for (const Case& c :
       {Case{"Maker", "Cam/1 Pro", "", "", "", "", false, "Cam1 Pro.lcp"},
        Case{"Maker", "", "", "", "", "", true, "Maker - RAW.lcp"}, Case{"", "", "", "", "", "", false, "Profile.lcp"},
        Case{"M", "Cam X", "24 70 4 4", "Lens 1-S", "", "", true, "Cam X (Lens 1 ) - RAW.lcp"},
        Case{"M", "Cam X", "24 70 4 4", "Zoom: A/B", "", "", false, "Cam X (Zoom AB).lcp"},
        // The lens model alone names the lens, and a raw group says so.
        Case{"M", "Cam X", "", "Prime 35", "", "", true, "Cam X (Prime 35) - RAW.lcp"},
        // The names typed into the settings pane come first.
        Case{"", "", "", "", "Ferrent Q3", "Fixed 28mm", false, "Ferrent Q3 (Fixed 28mm).lcp"},
        Case{"M", "Cam X", "", "Prime 35", "My/Body", "My Lens", true, "MyBody (My Lens) - RAW.lcp"}}) {
    ExifData e;
    e.Make = c.make;
    e.Model = c.model;
    e.LensInfo = c.lensInfo;
    e.Lens = c.lens;
    Setting names{Setting::BuiltInDefaults{}};
    names.CameraName = c.camera;
    names.LensName = c.lensName;
    EXPECT_EQ(ZururCommand::ProfileFileName(e, e, names, c.raw), c.name);
  }
  // Code 9 has no reason text, so the title stands alone without a dangling "because"; code 8 has
  // one and gets the full sentence.
  EXPECT_EQ(ZururCommand::FailureText("Title", 9).ToUTF8String(), "Title");
  EXPECT_EQ(ZururCommand::FailureText("Title", 8).ToUTF8String(), "Title because file writing errors occurred.");
}

TEST(ZururFacadeVignette, ScalingAmountsAndBase) {
  // The expected values are the first terms of (1 - 0.5x + 0.1x^2)^0.9 as a series. The x term is
  // 0.9 * -0.5 = -0.45. The x^2 term is 0.9 * 0.1 - 0.045 * 0.25 = 0.07875. The x^3 term is 0.0045
  // - 0.0020625 = 0.0024375, so the third coefficient becomes nonzero although it started at 0.
  double k[3] = {-0.5, 0.1, 0};
  ZururFacade::ScaleVignetteParams(k, 0.9f);
  EXPECT_NEAR(k[0], -0.45, 1e-6);
  EXPECT_NEAR(k[1], 0.07875, 1e-6);
  EXPECT_NEAR(k[2], 0.0024375, 1e-6);
  // The amount runs in a straight line from the base at the smallest f-number to 1 at the largest:
  // 5.6 lies (5.6 - 2.8) / (8 - 2.8) = 0.53846 of the way, giving 0.9 + 0.1 * 0.53846 = 0.95385.
  const std::vector<float> a = ZururFacade::VignetteAmounts({2.8f, 5.6f, 8.0f}, 0.9f);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_NEAR(a[0], 0.9, 1e-5);
  EXPECT_NEAR(a[1], 0.95385, 1e-5);
  EXPECT_NEAR(a[2], 1.0, 1e-5);
  // With equal f-numbers the span is zero and there is no line to follow, so each amount is the
  // base.
  for (float f : ZururFacade::VignetteAmounts({4, 4}, 0.9f)) EXPECT_FLOAT_EQ(f, 0.9f);
  EXPECT_FLOAT_EQ(ZururFacade::BaseVignetteAmount("0.75"), 0.75f);
  // Negative, non-numeric and empty text falls back to 0.9, and so does a number with something
  // after it: "0.5x" is not read as 0.5.
  for (const char* text : {"-1", "abc", "", "0.5x"})
    EXPECT_FLOAT_EQ(ZururFacade::BaseVignetteAmount(text), 0.9f) << text;
}

TEST(ZururFacadeBatch, ErrorListNamesAndSavedText) {
  ZururFacade::ErrorList list;
  std::string expected;
  // Five names more than the list shows: the first 30 appear one to a line, and the rest shrink to
  // a single "..." without a line break.
  for (int i = 0; i < 35; ++i) {
    list.Add("design" + std::to_string(i) + ".txt");
    if (i < 30) expected += "design" + std::to_string(i) + ".txt\n";
  }
  EXPECT_EQ(list.Text(), expected + "...");
  ZururFacade::ErrorList few;
  // An empty name leaves no blank line in the text.
  few.Add("");
  few.Add("a.txt");
  EXPECT_EQ(few.Text(), "a.txt\n");
  EXPECT_EQ(ZururFacade::ConversionFileName("Cam/1: Pro", "Lens|2"), "Cam1 Pro (Lens2) - RAW.lcp");

  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "zurur-facade-save";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::string error;
  ASSERT_TRUE(ZururFacade::SaveProfileTextTo(dir.string(), "p.lcp", "first", error)) << error;
  // The second save must fail while the first text survives whole, so a failed save may not have
  // cut the old file short. The hook is taken out before the last check, so the empty file name is
  // refused for its own sake.
  LensProfileWriter::SetWriteFunctionForTesting(FailingWrite);
  EXPECT_FALSE(ZururFacade::SaveProfileTextTo(dir.string(), "p.lcp", "second", error));
  LensProfileWriter::SetWriteFunctionForTesting(nullptr);
  EXPECT_EQ(kestrin_test::Slurp((dir / "p.lcp").string()), "first");
  EXPECT_FALSE(ZururFacade::SaveProfileTextTo(dir.string(), "", "x", error));
}

TEST_F(ZururCommandTest, GroupsOfOneCameraGoToOneFileTheSecondAppendedSilently) {
  AddGroup("Focus Distance Group - 1", 3);
  AddGroup("Focus Distance Group - 2", 3, 1);
  inputs_.promptForLocation = true;
  TestSink sink;
  // One answer for each group, since the location is asked for per group even when both land in
  // the same file.
  sink.saveAnswers = {dir_.string(), dir_.string()};
  RunCommand(sink);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  const fs::path file = dir_ / "Cam X (Lens 1 ) - RAW.lcp";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(ProfilesIn(file), 2);
  EXPECT_TRUE(sink.questions.empty());  // the second continued the first's write
  EXPECT_EQ(command_.LastWrittenFile(), file.string());
  // Without vignetting nothing is sampled, and the fit still completes.
  EXPECT_EQ(command_.Calibration()->Calibration()->runState, PatternCalibration::kStateFitted);
  // 0.05 under code 1 is the first post of the vignetting stage, as the vignetting test below
  // shows; its absence means the stage was skipped.
  for (const auto& [code, value] : sink.posts) EXPECT_FALSE(code == 1 && value == 0.05);
  // The corners went into the nodes, whole patterns unmarked.
  for (ParentNode* group : root_->Children)
    for (ParentNode* image : group->Children) {
      EXPECT_EQ(image->Corners.outline.size(), 4u);
      EXPECT_FALSE(image->IsDetectionFailed());
    }

  // After a new project the same file asks; "replace" keeps one profile.
  command_.ForgetLastWrite();
  // The list holds plain pointers and clearing it frees nothing, so the groups are deleted first.
  for (ParentNode* group : root_->Children) delete group;
  root_->Children.clear();
  AddGroup("Focus Distance Group - 1", 3);
  TestSink again;
  again.saveAnswers = {dir_.string()};
  again.appendAnswer = 1;
  RunCommand(again);
  ASSERT_EQ(again.questions.size(), 1u);
  EXPECT_NE(again.questions[0].find("already exists.\nDo you want to append"), std::string::npos);
  // The file held two profiles before this run. Appending would have given three, so one shows
  // that the answer replaced them all.
  EXPECT_EQ(ProfilesIn(file), 1);
}

TEST_F(ZururCommandTest, TwoImagesEndTheRunWithReasonThree) {
  AddGroup("Focus Distance Group - 1", 2);
  // This group has enough images, yet the single error and the empty folder show that it produced
  // nothing: too few images end the whole run, unlike a failed save, after which the next group
  // still runs.
  AddGroup("Focus Distance Group - 2", 3);
  TestSink sink;
  testing::internal::CaptureStderr();
  RunCommand(sink);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(sink.errors.size(), 1u);
  // rfind with position 0 tests whether the text starts with the phrase.
  EXPECT_EQ(sink.errors[0].rfind("Generate lens profile failed because a minimum of three images", 0), 0u);
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_TRUE(command_.IsAborted());
  // The progress is emptied (status 2) before the failure shows, and the
  // log says the run failed: nobody stopped it.
  ASSERT_GE(sink.postsBeforeError[0], 1u);
  EXPECT_EQ(sink.posts[sink.postsBeforeError[0] - 1], (std::pair<int32_t, double>{2, 0.0}));
  EXPECT_NE(log.find("profile generation ended: failed"), std::string::npos) << log;
}

TEST_F(ZururCommandTest, StopDuringDetectionWritesNothingAndSaysNothing) {
  AddGroup("Focus Distance Group - 1", 3);
  TestSink sink;
  // The stop comes with the second image shown, in the middle of detection.
  sink.stopAfterImages = 1;
  testing::internal::CaptureStderr();
  RunCommand(sink);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_NE(log.find("profile generation ended: stopped"), std::string::npos) << log;
}

// A photograph that takes seconds to search (a fine texture over a steep
// gradient) is left as soon as Stop comes, with the images after it unread.
TEST_F(ZururCommandTest, AStopEndsTheSearchOfAnImage) {
  AddGroup("Focus Distance Group - 1", 3);
  int loads = 0;
  command_.SetImageLoader([&loads](ParentNode&, cv::Mat& image) -> int32_t {
    ++loads;
    image = chart_render::textured_scene(chart_render::Scene::kRawFrameGradient, 640, 480);
    return 0;
  });
  // With several threads the order of asks and loads would vary, and the counts below rest on a
  // fixed order.
  command_.SetImageThreads(1);
  TestSink sink;
  // Asked before the search starts and before each image is read: the
  // fourth ask comes from the first image's search, or else before the
  // third image is read.
  sink.stopAtAsk = 4;
  testing::internal::CaptureStderr();
  RunCommand(sink);
  const std::string log = testing::internal::GetCapturedStderr();
  // Tells the two sources of the fourth ask apart. If the search did not ask, the four asks would
  // be one at the start and one before each of three images, and two images would have been read
  // by then.
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_TRUE(fs::is_empty(dir_));
  EXPECT_NE(log.find("profile generation ended: stopped"), std::string::npos) << log;
}

TEST_F(ZururCommandTest, AFailedWriteIsReportedAndTheNextGroupStillRuns) {
  AddGroup("Focus Distance Group - 1", 3);
  AddGroup("Focus Distance Group - 2", 3);
  // A missing parent folder makes both saves fail for a plain reason, and two errors show that the
  // second group was still worked through.
  inputs_.profileFolder = (dir_ / "no such folder").string();
  TestSink sink;
  RunCommand(sink);
  ASSERT_EQ(sink.errors.size(), 2u);
  for (const std::string& e : sink.errors)
    EXPECT_EQ(e, "Cam X (Lens 1 ) - RAW.lcp saving failed,  because file writing errors occurred.");
  EXPECT_TRUE(command_.LastWrittenFile().empty());
}

// While another program holds the profile file's append lock, the save
// waits for it and, not given it, reports the failure and writes nothing;
// once the lock is free the same save writes the profile.
TEST_F(ZururCommandTest, ASaveWaitsForAnotherWriterOfItsFileAndFailsCleanlyWithoutTheLock) {
  AddGroup("Focus Distance Group - 1", 3);
  const fs::path file = dir_ / "Cam X (Lens 1 ) - RAW.lcp";
  {
    // The lock is held for this block only. The closing brace releases it, and the run after it
    // then succeeds with the same command and nodes.
    kestrin_test::ProfileLockHolder holder(file.string());
    ASSERT_TRUE(holder.Held());
    TestSink sink;
    testing::internal::CaptureStderr();
    RunCommand(sink);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_EQ(sink.errors[0], "Cam X (Lens 1 ) - RAW.lcp saving failed,  because file writing errors occurred.");
    EXPECT_NE(log.find(file.string()), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(file));
  }
  TestSink sink;
  RunCommand(sink);
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  EXPECT_EQ(ProfilesIn(file), 1);
}

TEST_F(ZururCommandTest, AForeignFileIsReplacedWithoutPromptingAndRefusedWithIt) {
  AddGroup("Focus Distance Group - 1", 3);
  const fs::path file = dir_ / "Cam X (Lens 1 ) - RAW.lcp";
  // The stream is a temporary and closes at the end of the statement, so the text is on disk
  // before the run looks at it.
  std::ofstream(file) << "not a profile";
  {
    TestSink sink;
    // A single answer: the first ask gets the folder with the foreign file, the second finds no
    // answer left and is refused. This part has to come before the run without prompting, which
    // overwrites the file.
    sink.saveAnswers = {dir_.string()};
    inputs_.promptForLocation = true;
    RunCommand(sink);
    ASSERT_EQ(sink.errors.size(), 1u);
    EXPECT_NE(sink.errors[0].find("already exists, but it is inconsistent"), std::string::npos);
    EXPECT_EQ(sink.saveAsked, 2);  // asked again, then given up
    EXPECT_EQ(kestrin_test::Slurp(file.string()), "not a profile");
  }
  TestSink sink;
  inputs_.promptForLocation = false;
  RunCommand(sink);
  EXPECT_TRUE(sink.errors.empty());
  EXPECT_EQ(ProfilesIn(file), 1);
}

TEST_F(ZururCommandTest, VignettingIsFittedBetweenItsProgressPosts) {
  AddGroup("Focus Distance Group - 1", 4)->Setting.VignettingModel = true;
  TestSink sink;
  RunCommand(sink);
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  const auto fitting = std::find(sink.posts.begin(), sink.posts.end(), std::pair<int32_t, double>(2, 1.0));
  // Must stop the test when the post is missing, because fitting + 1 past the end would be
  // invalid.
  ASSERT_NE(fitting, sink.posts.end());
  // With four images, image i posts i / 4 of one half: 0, 0.125, 0.25 and 0.375. The drop from
  // 0.05 back to 0 is expected, and the three posts of 0.9 belong to three candidate counts.
  const std::vector<std::pair<int32_t, double>> after(fitting + 1, sink.posts.end());
  // Sampling moves through each image's half share, the automatic choice
  // posts once per candidate count, then the final fit.
  EXPECT_EQ(
      after,
      (std::vector<std::pair<int32_t, double>>{
          {1, 0.05}, {1, 0}, {1, 0.125}, {1, 0.25}, {1, 0.375}, {1, 0.9}, {1, 0.9}, {1, 0.9}, {1, 0.95}, {1, 1.0}}));
  // Detection never shows more than 99 %.
  for (auto it = sink.posts.begin(); it != fitting; ++it) EXPECT_LE(it->second, 0.99);
  EXPECT_EQ(command_.Calibration()->Calibration()->runState, PatternCalibration::kStateFitted);
  EXPECT_TRUE(fs::exists(dir_ / "Cam X (Lens 1 ) - RAW.lcp"));
}

// Whether a written profile file carries chromatic models (the reader
// fills missing ones from the geometric model, so the text tells).
bool HoldsChromaticModels(const fs::path& file) {
  return kestrin_test::Slurp(file.string()).find("ChromaticRedGreenModel") != std::string::npos;
}

TEST_F(ZururCommandTest, AFailedChromaticFitIsReportedAndTheProfileIsWrittenWithoutIt) {
  AddGroup("Focus Distance Group - 1", 3)->Setting.ChromaticModel = true;
  const fs::path file = dir_ / "Cam X (Lens 1 ) - RAW.lcp";
  TestSink fitted;
  // The control run with the real steps. It shows that this group does yield chromatic models, so
  // their absence later can only come from the failed step.
  RunCommand(fitted);
  ASSERT_TRUE(fitted.errors.empty()) << fitted.errors.front();
  EXPECT_TRUE(HoldsChromaticModels(file));
  fs::remove(file);

  command_.ForgetLastWrite();
  // Only mode 1, the chromatic fit, is made to fail with code 4; the other modes run the real
  // calibration. The empty second entry leaves the vignetting step as it is.
  command_.SetFitSteps(
      {[](RectiPatternCalibration& run, int32_t mode) { return mode == 1 ? 4 : run.Calibrate(mode, false); }, {}});
  TestSink sink;
  RunCommand(sink);
  command_.SetFitSteps({});
  const std::string expected =
      ZururCommand::FailureText(Tarvo::CString("The chromatic aberration model optimization failed"), 4).ToUTF8String();
  EXPECT_EQ(expected.rfind("The chromatic aberration model optimization failed because ", 0), 0u) << expected;
  // A longer text than the prefix means that code 4 really supplied a reason.
  EXPECT_GT(expected.size(), std::string("The chromatic aberration model optimization failed because ").size());
  // Said after the profile is written, which it names first.
  EXPECT_EQ(sink.errors, std::vector<std::string>{"The profile was saved as '" + file.string() + "'.\n\n" + expected});
  ASSERT_EQ(ProfilesIn(file), 1);
  EXPECT_FALSE(HoldsChromaticModels(file));
  EXPECT_EQ(command_.Calibration()->Calibration()->runState, PatternCalibration::kStateFitted);
}

TEST_F(ZururCommandTest, OnlyAVignetteResidualAboveOneTenthWarns) {
  // The two values sit on either side of the limit: 0.1 itself is still accepted, and 0.1001 is
  // the first to warn.
  for (const float residual : {0.1f, 0.1001f}) {
    SCOPED_TRACE(residual);
    // The fixture is set up once for both passes, so each pass clears the groups, the last written
    // file and the fit steps by hand; the profile is removed at the end of the pass so that the
    // count of 1 holds again.
    for (ParentNode* node : root_->Children) delete node;
    root_->Children.clear();
    AddGroup("Focus Distance Group - 1", 3)->Setting.VignettingModel = true;
    command_.ForgetLastWrite();
    command_.SetFitSteps({{}, [residual](PatternCalibration& run) {
                            // The replaced fit has to fill in both sides, the run's own vignetting
                            // fields and the returned result, with the same residual.
                            run.vignette.Coefficients()[0] = -0.2f;
                            run.vignetteError = residual;
                            run.vignetteFitted = 1;
                            VignettingFitResult result;
                            result.parameters = 1;
                            result.error = residual;
                            return result;
                          }});
    TestSink sink;
    RunCommand(sink);
    command_.SetFitSteps({});
    if (residual == 0.1f) {
      EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
    } else {
      ASSERT_EQ(sink.errors.size(), 1u);
      const std::string written =
          "The profile was saved as '" + (dir_ / "Cam X (Lens 1 ) - RAW.lcp").string() + "'.\n\n";
      EXPECT_EQ(sink.errors[0].rfind(written + "The vignetting model has been successfully generated -- but it does "
                                               "not seem to fit the image data well.",
                                     0),
                0u)
          << sink.errors[0];
    }
    // A warning only: the profile is written.
    EXPECT_EQ(ProfilesIn(dir_ / "Cam X (Lens 1 ) - RAW.lcp"), 1);
    fs::remove(dir_ / "Cam X (Lens 1 ) - RAW.lcp");
  }
}

TEST_F(ZururCommandTest, AWriteThatFailsMidwayLeavesThePreviousProfileWhole) {
  AddGroup("Focus Distance Group - 1", 3);
  TestSink first;
  RunCommand(first);
  const fs::path file = dir_ / "Cam X (Lens 1 ) - RAW.lcp";
  ASSERT_EQ(ProfilesIn(file), 1);
  const std::string before = kestrin_test::Slurp(file.string());
  const std::string written = command_.LastWrittenFile();

  LensProfileWriter::SetWriteFunctionForTesting(FailingWrite);
  TestSink second;
  // The command still remembers its first write, so this save would add to the existing file. It
  // must fail with the old bytes unchanged and the remembered path kept.
  RunCommand(second);
  LensProfileWriter::SetWriteFunctionForTesting(nullptr);
  ASSERT_EQ(second.errors.size(), 1u);
  EXPECT_NE(second.errors[0].find(" saving failed,  because file writing errors occurred."), std::string::npos);
  EXPECT_EQ(kestrin_test::Slurp(file.string()), before);
  EXPECT_EQ(command_.LastWrittenFile(), written);
  // Nothing is left beside it.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) files += entry.is_regular_file() ? 1 : 0;
  // One file means that the failed save left no partial or temporary file in the folder.
  EXPECT_EQ(files, 1u);
}

TEST_F(ZururCommandTest, ImagesAreReadOnSeveralThreadsAndJoinInImageOrder) {
  // hardware_concurrency may also return 0 when the number is unknown, and the test is skipped
  // then too.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one hardware thread";
  ParentNode* group = AddGroup("Focus Distance Group - 1", views_.size());
  std::mutex lock;
  int reading = 0, most = 0;
  command_.SetImageLoader([&](ParentNode& node, cv::Mat& image) -> int32_t {
    {
      std::lock_guard<std::mutex> guard(lock);
      most = std::max(most, ++reading);
    }
    // Keeps each load open long enough for a second thread to start its own, so that the overlap
    // shows in the highest count.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    image = views_[size_t(node.RuntimeValue1)].image.clone();
    std::lock_guard<std::mutex> guard(lock);
    --reading;
    return 0;
  });
  TestSink sink;
  RunCommand(sink);
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  EXPECT_GE(most, 2);
  EXPECT_TRUE(fs::exists(dir_ / "Cam X (Lens 1 ) - RAW.lcp"));
  // Each image's own corners, whatever thread found them, refined as the
  // run refines them (DNG names: linear raw samples).
  ASSERT_NE(command_.Calibration(), nullptr);
  const bool linear = command_.Calibration()->Options().linear;
  EXPECT_TRUE(linear);
  for (size_t i = 0; i < group->Children.size(); ++i) {
    CornerSet alone;
    // Repeats the detection alone with the values the run uses: 72 points to a square and windows
    // of 31 and 11. The comparison below is exact, so a corner mixed up between images or refined
    // in another way would show.
    ASSERT_TRUE(DetectChartCorners(views_[i].image, sets_[0].camera.columns, sets_[0].camera.rows, 72, 31, 11, alone,
                                   nullptr, linear));
    ASSERT_EQ(group->Children[i]->Corners.corners.size(), alone.corners.size()) << i;
    EXPECT_EQ(group->Children[i]->Corners.corners[0].x, alone.corners[0].x) << i;
  }
}

TEST_F(ZururCommandTest, PartialAndEmptyFindsAreMarkedAndAnUnreadableImageEndsTheRun) {
  ParentNode* group = AddGroup("Focus Distance Group - 1", 5);
  // Three whole views stay, just the minimum a fit needs, so the run succeeds although two images
  // are marked as failed.
  group->Children[3]->RuntimeValue2 = 1;
  group->Children[4]->RuntimeValue2 = 2;
  TestSink sink;
  RunCommand(sink);
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  EXPECT_TRUE(fs::exists(dir_ / "Cam X (Lens 1 ) - RAW.lcp"));
  for (size_t i : {3, 4}) {
    const ParentNode* marked = group->Children[i];
    EXPECT_TRUE(marked->IsDetectionFailed()) << i;
    // The half-hidden chart keeps the corners that were found and the hidden one has none; neither
    // gets an outline, which is kept for whole patterns.
    EXPECT_EQ(marked->Corners.corners.empty(), i == 4) << i;
    EXPECT_TRUE(marked->Corners.outline.empty()) << i;
    EXPECT_TRUE(marked->Corners.extraPoints.empty()) << i;  // no chart positions either
  }

  // The third image cannot be read: the first two keep their corners.
  fs::remove(dir_ / "Cam X (Lens 1 ) - RAW.lcp");
  for (ParentNode* node : root_->Children) delete node;
  root_->Children.clear();
  group = AddGroup("Focus Distance Group - 1", 4);
  group->Children[2]->RuntimeValue2 = 3;
  AddGroup("Focus Distance Group - 2", 3);
  TestSink unreadable;
  RunCommand(unreadable);
  ASSERT_EQ(unreadable.errors.size(), 1u);
  // The loader's code gives the general reason, and the ending comes from looking at the path,
  // which was never created on disk.
  EXPECT_EQ(unreadable.errors[0], "Detect corners failed because file reading errors occurred.\n'" +
                                      (dir_ / "view2.DNG").string() + "': there is no such file");
  EXPECT_TRUE(group->Children[2]->IsDetectionFailed());
  for (size_t i : {0, 1}) EXPECT_EQ(group->Children[i]->Corners.outline.size(), 4u) << i;
  // This view is readable, but it stands after the one that failed, so no corners are stored for
  // it.
  EXPECT_TRUE(group->Children[3]->Corners.corners.empty());
  EXPECT_TRUE(root_->Children[1]->Children[0]->Corners.corners.empty());  // no later group ran
  EXPECT_TRUE(fs::is_empty(dir_));
}

// A project names files that are no photograph, or one that became a FIFO
// after it was added: the run reads them without blocking, ends, and names
// the file with why.
// A group under `root` of three sample charts with their chart settings,
// vignetting off.
ParentNode* AddSampleChartGroup(ParentNode& root) {
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  auto* group = new ParentNode("Group", ParentNode::kGroup, ExifData());
  group->Setting = Setting(Setting::BuiltInDefaults{});
  // Squares again: 10 by 7 squares have 9 by 6 inner corners.
  group->Setting.NumberInRow = 10;
  group->Setting.NumberInColumn = 7;
  group->Setting.PhysicalDimension = 72;
  group->Setting.VignettingModel = false;
  // Linked both ways, as the nodes expect: the parent's list and the child's pointer back.
  root.Children.push_back(group);
  group->Parent = &root;
  for (const char* name : {"left01.jpg", "left02.jpg", "left03.jpg"})
    AddTickedImage(group, (charts / name).string(), ExifData());
  return group;
}

TEST(ZururCommandFiles, AFileThatIsNoPhotographEndsTheRunNamingItAndWhy) {
  kestrin_test::FreshUserFolders user;
  SXMPMeta::Initialize();
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "zurur-command-files";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path charts = fs::path(KESTRIN_SOURCE_DIR) / "tests/data/charts";
  struct Case {
    const char* what;
    // A function rather than a path, so that each file is made just before its own run and removed
    // after it.
    std::function<std::string()> make;  // the file's path, made
    std::string why;
  };
  const Case cases[] = {
      {"a FIFO",
       [&] {
         const fs::path p = dir / "pipe.jpg";
         // Opening a FIFO for reading normally waits for a writer, and none exists here, so a run
         // that opened it plainly would hang rather than fail.
         EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
         return p.string();
       },
       "it is a FIFO (named pipe), not a file"},
      {"a folder",
       [&] {
         fs::create_directories(dir / "folder.jpg");
         return (dir / "folder.jpg").string();
       },
       "it is a folder, not a file"},
      {"a device", [] { return std::string("/dev/zero"); }, "it is a device, not a file"},
      {"an empty file",
       [&] {
         std::ofstream(dir / "empty.jpg").flush();
         return (dir / "empty.jpg").string();
       },
       "it is empty"},
      {"a photograph swapped for a FIFO after it was added",
       [&] {
         const fs::path p = dir / "swapped.jpg";
         fs::copy_file(charts / "left04.jpg", p);
         fs::remove(p);
         EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
         return p.string();
       },
       "it is a FIFO (named pipe), not a file"},
      {"a JPEG whose frame declares 65535 x 65535 in a few kilobytes",
       [&] {
         std::string jpeg = kestrin_test::Slurp((charts / "left04.jpg").string());
         // FF C0 marks a baseline JPEG frame. After the two marker bytes come two of length and
         // one of precision, so height and width are the four bytes at offset 5; all FF makes both
         // 65535 while the file stays small.
         const size_t frame = jpeg.find("\xFF\xC0");
         EXPECT_NE(frame, std::string::npos);
         jpeg.replace(frame + 5, 4, "\xFF\xFF\xFF\xFF");
         std::ofstream(dir / "huge.jpg", std::ios::binary) << jpeg;
         return (dir / "huge.jpg").string();
       },
       // The window bounds one decode by the machine's memory, not the
       // bound on images held at once.
       "it needs 36863 MB, more than the memory bound of " +
           std::to_string(kst::SingleImageReadBound(uint64_t(400) << 20) >> 20) + " MB"},
  };
  for (const Case& c : cases) {
    ParentNode root("Base", ParentNode::kGroup, ExifData());
    ParentNode* group = AddSampleChartGroup(root);
    const std::string path = c.make();
    // Added after three good charts, so the one error can only come from this file, and it is the
    // last child that must be marked.
    AddTickedImage(group, path, ExifData());
    ZururCommand command;
    QuietSink sink;
    RunCommandQuietly(command, root, dir.string(), sink);
    ASSERT_EQ(sink.errors.size(), 1u) << c.what;
    EXPECT_EQ(sink.errors[0], "Detect corners failed because file reading errors occurred.\n'" + path + "': " + c.why)
        << c.what;
    EXPECT_TRUE(group->Children.back()->IsDetectionFailed()) << c.what;
    // The device is the machine's own and must not be removed; only what the case itself made is
    // deleted.
    if (path.rfind("/dev/", 0) != 0) fs::remove_all(path);
  }
  for (const auto& entry : fs::directory_iterator(dir)) EXPECT_NE(entry.path().extension(), ".lcp");
  SXMPMeta::Terminate();
}

// An image whose header tells another size than the group's stays out of
// the fits unread, as a decoded one of that size would, and the run goes on.
TEST(ZururCommandFiles, AnImageOfAnotherSizeIsLeftOutFromItsHeader) {
  kestrin_test::FreshUserFolders user;
  SXMPMeta::Initialize();
  const fs::path dir = fs::path(KESTRIN_BINARY_DIR) / "test-output" / "zurur-command-other-size";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // cv::Mat takes rows first, so this is a valid TIFF 80 wide and 60 high. It could be decoded
  // without trouble, which leaves its size as the reason to leave it out.
  ASSERT_TRUE(cv::imwrite((dir / "other.tif").string(), cv::Mat(60, 80, CV_8UC3, cv::Scalar(90, 120, 150))));
  ParentNode root("Base", ParentNode::kGroup, ExifData());
  ParentNode* group = AddSampleChartGroup(root);
  AddTickedImage(group, (dir / "other.tif").string(), ExifData());
  // The counter runs on across tests in the same process, so only the difference counts: 3 for the
  // sample charts and none for the small image.
  const uint64_t decodes = CalibrationImageDecodes();
  ZururCommand command;
  QuietSink sink;
  RunCommandQuietly(command, root, dir.string(), sink);
  EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
  EXPECT_EQ(CalibrationImageDecodes() - decodes, 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(group->Children[i]->IsDetectionFailed()) << i;
  EXPECT_TRUE(group->Children.back()->IsDetectionFailed());
  SXMPMeta::Terminate();
}

}  // namespace
}  // namespace kst
