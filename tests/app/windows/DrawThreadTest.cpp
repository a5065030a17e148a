// The draw thread with tasks of the test's own: finished draws painted
// oldest first, a cancel that ends a running draw and lets a waiting UI
// thread go, priority-0 work held while a draw runs, and throwing draws
// and finishes that leave the thread working. Then the preview's draw on a
// real chart: the pyramid level for the scale, and an update that misses
// the image painting the overlays only.
#include "app/windows/DrawThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/ImageReadPixmap.h"
#include "dng/foundation/dng_exception.h"
#include "framework/draw/CMemoryPixmap.h"
#include "tests/app/windows/PreviewImages.h"

namespace draw_thread_test {

namespace {

using kst::DrawTask;
using kst::DrawThread;

// Waits (without a timing assertion) until the condition holds.
template <class Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 20000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

struct Log {
  std::vector<std::string> finished;
  std::atomic<int> deleted{0};
};

// Draws until its gate opens, polling the sniffer as engine work does.
class GatedTask : public DrawTask {
 public:
  GatedTask(Log& log, std::string name, std::atomic<bool>& gate, bool throwInDraw = false, bool throwInFinish = false)
      : fLog(log), fName(std::move(name)), fGate(gate), fThrowInDraw(throwInDraw), fThrowInFinish(throwInFinish) {}
  ~GatedTask() override { ++fLog.deleted; }
  void Draw(dng_abort_sniffer* sniffer) override {
    started = true;
    while (!fGate.load()) {
      dng_sniff_for_abort(sniffer);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (fThrowInDraw) dng_throw_bad_format("a broken draw");
  }
  void Finish() override {
    fLog.finished.push_back(fName);
    if (fThrowInFinish) throw std::runtime_error("a broken finish");
  }
  std::atomic<bool> started{false};

 private:
  Log& fLog;
  std::string fName;
  std::atomic<bool>& fGate;
  bool fThrowInDraw, fThrowInFinish;
};

TEST(DrawThread, FinishedDrawsArePaintedOldestFirst) {
  DrawThread thread;
  EXPECT_EQ(kst::GetDrawThread(), &thread);
  Log log;
  std::atomic<bool> open{true};
  thread.Post(std::make_unique<GatedTask>(log, "first", open));
  thread.Post(std::make_unique<GatedTask>(log, "second", open));
  ASSERT_TRUE(WaitFor([&] { return thread.FinishedCount() == 2; }));
  EXPECT_TRUE(log.finished.empty());  // nothing is painted off the UI thread
  thread.Queue(std::make_unique<GatedTask>(log, "third", open));
  EXPECT_EQ(log.finished, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(thread.PendingCount(), 0u);
  EXPECT_EQ(log.deleted.load(), 3);
}

TEST(DrawThread, CancelEndsTheRunningDrawAndReleasesTheWaitingUIThread) {
  DrawThread thread;
  Log log;
  std::atomic<bool> closed{false};
  auto task = std::make_unique<GatedTask>(log, "running", closed);
  GatedTask* running = task.get();
  thread.Post(std::move(task));
  thread.Post(std::make_unique<GatedTask>(log, "waiting", closed));
  ASSERT_TRUE(WaitFor([&] { return running->started.load(); }));
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    thread.CancelAll();
  });
  thread.ProcessFinished(nullptr);  // returns once the cancel is made
  canceller.join();
  // The running draw stops at its next poll and is deleted unfinished; the
  // waiting one never starts.
  ASSERT_TRUE(WaitFor([&] { return log.deleted.load() == 2; }));
  EXPECT_TRUE(log.finished.empty());
  EXPECT_EQ(thread.PendingCount(), 0u);

  // The thread goes on drawing afterwards.
  std::atomic<bool> open{true};
  thread.Queue(std::make_unique<GatedTask>(log, "after", open));
  EXPECT_EQ(log.finished, std::vector<std::string>{"after"});
}

TEST(DrawThread, PriorityZeroWorkWaitsWhileADrawRuns) {
  DrawThread thread;
  Log log;
  std::atomic<bool> gate{false};
  auto task = std::make_unique<GatedTask>(log, "long", gate);
  GatedTask* running = task.get();
  thread.Post(std::move(task));
  ASSERT_TRUE(WaitFor([&] { return running->started.load(); }));

  struct Quiet : dng_abort_sniffer {
    void Sniff() override {}
  } read;
  read.SetPriority(0);
  std::atomic<bool> passed{false};
  std::thread reader([&] {
    dng_sniff_for_abort(&read);
    passed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(passed.load());
  gate = true;
  thread.ProcessFinished(nullptr);
  reader.join();
  EXPECT_TRUE(passed.load());
  EXPECT_EQ(log.finished, std::vector<std::string>{"long"});
}

TEST(DrawThread, ThrowingDrawsAndFinishesLeaveTheThreadWorking) {
  DrawThread thread;
  Log log;
  std::atomic<bool> open{true};
  thread.Queue(std::make_unique<GatedTask>(log, "bad draw", open, true, false));
  thread.Queue(std::make_unique<GatedTask>(log, "bad finish", open, false, true));
  thread.Queue(std::make_unique<GatedTask>(log, "good", open));
  EXPECT_EQ(log.finished, (std::vector<std::string>{"bad finish", "good"}));
  EXPECT_EQ(log.deleted.load(), 3);
  thread.Stop();
  EXPECT_EQ(kst::GetDrawThread(), nullptr);
}

// What the preview's canvas was asked to paint.
struct Canvas : kst::PreviewCanvas {
  std::vector<std::string> calls;
  Tarvo::CRectL pixmapSize, destination, drawn;
  void PaintPixmap(Tarvo::CMemoryPixmap& pixmap, const Tarvo::CRectL& size, const Tarvo::CRectL& where) override {
    calls.push_back("pixmap " + std::to_string(pixmap.GetWidth()) + "x" + std::to_string(pixmap.GetHeight()));
    pixmapSize = size;
    destination = where;
  }
  void PaintOverlays(const Tarvo::CRectL& where) override {
    calls.push_back("overlays");
    drawn = where;
  }
};

class DrawPreviewTaskTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { images_ = new kestrin_test::PreviewImages(); }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  static kestrin_test::PreviewImages* images_;
};
kestrin_test::PreviewImages* DrawPreviewTaskTest::images_ = nullptr;

TEST_F(DrawPreviewTaskTest, LevelFollowsTheScaleAndTheImageOnScreen) {
  ASSERT_TRUE(images_->Made());
  const auto negative = kestrin_test::PreviewImages::Read(*images_ / "chart.dng");
  ASSERT_NE(negative, nullptr);
  // Level 1 is 256 x 192, level 2 128 x 96, level 3 64 x 48.
  const struct {
    double scale;
    Tarvo::CRectL content;
    uint32_t level;
  } cases[] = {
      {0.99, Tarvo::CRectL(0, 0, 100, 75), 0},   // a scale of 0.99 or more: full resolution
      {1.0, Tarvo::CRectL(0, 0, 512, 384), 0},   //
      {0.5, Tarvo::CRectL(0, 0, 256, 192), 0},   // 256 less a sixteenth is short of 256
      {0.45, Tarvo::CRectL(0, 0, 230, 173), 1},  // 240 x 180 still covers it
      {0.2, Tarvo::CRectL(0, 0, 102, 77), 2},    // 120 x 90
      {0.2, Tarvo::CRectL(0, 0, 121, 77), 1},    // 120 is one short in width
      {0.01, Tarvo::CRectL(0, 0, 5, 4), 5},      // the coarsest level there is
  };
  for (const auto& c : cases)
    EXPECT_EQ(kst::ChoosePreviewLevel(*negative, c.scale, c.content), c.level) << c.scale << " " << c.content.right;
}

TEST_F(DrawPreviewTaskTest, DrawsTheVisibleAreaAndPaintsOnlyOverlaysWhenTheUpdateMissesIt) {
  ASSERT_TRUE(images_->Made());
  std::shared_ptr<wz_negative> negative = kestrin_test::PreviewImages::Read(*images_ / "chart.dng");
  ASSERT_NE(negative, nullptr);
  DrawThread thread;

  Canvas shown;
  kst::PreviewDrawArea area;
  area.destination = Tarvo::CRectL(10, 20, 110, 95);
  area.size = Tarvo::CRectL(0, 0, 100, 75);
  area.source = Tarvo::CRectL(0, 0, 100, 75);
  area.visible = true;
  thread.Queue(std::make_unique<kst::DrawPreviewTask>(&shown, negative, area, Tarvo::CRectL(0, 0, 256, 192), 0.5));
  EXPECT_EQ(shown.calls, (std::vector<std::string>{"pixmap 100x75", "overlays"}));
  EXPECT_EQ(shown.destination, area.destination);
  EXPECT_EQ(shown.drawn, area.destination);

  Canvas missed;
  area.visible = false;
  thread.Queue(std::make_unique<kst::DrawPreviewTask>(&missed, negative, area, Tarvo::CRectL(0, 0, 256, 192), 0.5));
  EXPECT_EQ(missed.calls, std::vector<std::string>{"overlays"});

  // The draw keeps the image alive when the preview lets go of it first.
  Canvas late;
  area.visible = true;
  auto task = std::make_unique<kst::DrawPreviewTask>(&late, negative, area, Tarvo::CRectL(0, 0, 512, 384), 1.0);
  negative.reset();
  thread.Queue(std::move(task));
  EXPECT_EQ(late.calls, (std::vector<std::string>{"pixmap 100x75", "overlays"}));
}

TEST(PreviewLevelFrame, PutsTheDefaultCropOnTheContent) {
  const struct {
    const char* what;
    dng_int_rect crop, whole;
    Tarvo::CRectL content, frame;
    int32_t dx, dy;
  } cases[] = {
      {"no crop", dng_int_rect(0, 0, 384, 512), dng_int_rect(0, 0, 384, 512), Tarvo::CRectL(0, 0, 230, 173),
       Tarvo::CRectL(0, 0, 230, 173), 0, 0},
      // A maker's sensor with its recorded image size centred in it.
      {"centred crop", dng_int_rect(242, 328, 1442, 1928), dng_int_rect(0, 0, 1684, 2256),
       Tarvo::CRectL(0, 0, 800, 600), Tarvo::CRectL(0, 0, 1128, 842), 164, 121},
      {"crop at a corner", dng_int_rect(0, 0, 288, 384), dng_int_rect(0, 0, 384, 512), Tarvo::CRectL(0, 0, 192, 144),
       Tarvo::CRectL(0, 0, 256, 192), 0, 0},
      {"empty crop", dng_int_rect(), dng_int_rect(0, 0, 384, 512), Tarvo::CRectL(0, 0, 230, 173),
       Tarvo::CRectL(0, 0, 230, 173), 0, 0},
      {"empty content", dng_int_rect(48, 64, 336, 448), dng_int_rect(0, 0, 384, 512), Tarvo::CRectL(0, 0, 0, 0),
       Tarvo::CRectL(0, 0, 0, 0), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const kst::PreviewLevelFrame frame = kst::WholeLevelFrame(c.crop, c.whole, c.content);
    EXPECT_EQ(frame.content, c.frame);
    EXPECT_EQ(frame.dx, c.dx);
    EXPECT_EQ(frame.dy, c.dy);
  }
}

TEST_F(DrawPreviewTaskTest, ACroppedImageShowsItsCropAtEveryLevelAndInItsThumbnail) {
  ASSERT_TRUE(images_->Made());
  const std::shared_ptr<wz_negative> negative = kestrin_test::PreviewImages::Read(*images_ / "chart.dng");
  ASSERT_NE(negative, nullptr);
  // The 512 x 384 chart's centre, as a raw file's recorded image size.
  const int32_t left = 64, top = 48, width = 384, height = 288;
  negative->SetDefaultCropOrigin(dng_unsigned_rational(left, 1), dng_unsigned_rational(top, 1));
  negative->SetDefaultCropSize(dng_unsigned_rational(width, 1), dng_unsigned_rational(height, 1));
  ASSERT_EQ(negative->CropAreaForLevel(0), dng_int_rect(top, left, top + height, left + width));
  // Each pixel well inside a square shows that square's shade of the crop
  // (12 x 9 squares over the whole chart, the first black).
  const auto expectCrop = [&](const Tarvo::CMemoryPixmap* pixmap, int32_t w, int32_t h) {
    ASSERT_NE(pixmap, nullptr);
    ASSERT_EQ(pixmap->GetWidth(), w);
    ASSERT_EQ(pixmap->GetHeight(), h);
    const double square = 512.0 / 12, margin = 3.0 * width / w;
    int checked = 0, wrong = 0;
    for (int32_t y = 0; y < h; y += 2)
      for (int32_t x = 0; x < w; x += 2) {
        const double X = left + (x + 0.5) * width / w, Y = top + (y + 0.5) * height / h;
        const double fx = std::fmod(X, square), fy = std::fmod(Y, square);
        if (fx < margin || fx > square - margin || fy < margin || fy > square - margin) continue;
        const bool light = (int(X / square) + int(Y / square)) % 2 == 1;
        const uint8_t red = pixmap->GetBaseAddress()[int64_t(y) * pixmap->GetRowBytes() + x];
        ++checked;
        wrong += light != (red > 100);
      }
    EXPECT_GT(checked, 50);
    EXPECT_EQ(wrong, 0);
  };
  const struct {
    double scale;
    uint32_t level;
  } cases[] = {{1.0, 0}, {0.45, 1}, {0.2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const int32_t w = int32_t(std::lround(width * c.scale)), h = int32_t(std::lround(height * c.scale));
    kst::PreviewDrawArea area;
    area.destination = area.size = area.source = Tarvo::CRectL(0, 0, w, h);
    area.visible = true;
    kst::DrawPreviewTask task(nullptr, negative, area, Tarvo::CRectL(0, 0, w, h), c.scale);
    task.Draw(nullptr);
    EXPECT_EQ(task.Level(), c.level);
    expectCrop(task.Pixmap(), w, h);
    // The strip's render of the whole image at that size.
    expectCrop(kst::RenderReadImage(*negative, Tarvo::CRectL(0, 0, w, h), w, h, 0, nullptr).get(), w, h);
  }
  // A part of the preview: the lower right quarter at half size.
  kst::PreviewDrawArea part;
  part.destination = part.size = Tarvo::CRectL(0, 0, 96, 72);
  part.source = Tarvo::CRectL(96, 72, 192, 144);
  part.visible = true;
  kst::DrawPreviewTask task(nullptr, negative, part, Tarvo::CRectL(0, 0, 192, 144), 0.5);
  task.Draw(nullptr);
  const Tarvo::CMemoryPixmap* pixmap = task.Pixmap();
  ASSERT_NE(pixmap, nullptr);
  // Content (100, 100) is crop (200, 200), chart (264, 248): square 6 of
  // row 5, light; (130, 110) is chart (324, 268): square 7 of row 6, light;
  // (120, 100) is chart (304, 248): square 7 of row 5, black.
  const auto red = [&](int32_t x, int32_t y) {
    return pixmap->GetBaseAddress()[int64_t(y - 72) * pixmap->GetRowBytes() + (x - 96)];
  };
  EXPECT_GT(red(100, 100), 100);
  EXPECT_GT(red(130, 110), 100);
  EXPECT_LT(red(120, 100), 30);
}

}  // namespace

namespace {

// A read's sniffer polls at priority 0, as the panes' reads do.
struct ReadSniffer : dng_abort_sniffer {
  ReadSniffer() { SetPriority(0); }
  void Sniff() override {}
};

TEST(DrawPreviewTaskOfARead, ReducedLevelsOfAReadImageAreMadeWhileTheDrawHoldsItsPriority) {
  // Large enough that the engine makes the levels on several workers.
  kestrin_test::PreviewImages images(1200, 900);
  ASSERT_TRUE(images.Made());
  ReadSniffer read;
  std::shared_ptr<wz_negative> negative =
      kst::ReadImageFile(nullptr, &read, images / "chart.dng", 1024, true, kst::kImageReadStreamBuffer);
  ASSERT_NE(negative, nullptr);
  DrawThread thread;
  Canvas shown;
  kst::PreviewDrawArea area;
  area.destination = area.size = area.source = Tarvo::CRectL(0, 0, 240, 180);
  area.visible = true;
  auto task = std::make_unique<kst::DrawPreviewTask>(&shown, negative, area, Tarvo::CRectL(0, 0, 240, 180), 0.2);
  kst::DrawPreviewTask* drawn = task.get();
  thread.Post(std::move(task));
  ASSERT_TRUE(WaitFor([&] { return thread.FinishedCount() == 1; }));
  EXPECT_EQ(drawn->Level(), 2u);
  thread.ProcessFinished(nullptr);
  EXPECT_EQ(shown.calls, (std::vector<std::string>{"pixmap 240x180", "overlays"}));
}

}  // namespace

}  // namespace draw_thread_test
