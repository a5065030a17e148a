// The preview's and the strip's reads on a real worker thread: what they
// hand over and report, files that are missing or unreadable, images whose
// lens corrections were removed going through the image import's reader,
// and cancelled reads that change nothing.
#include "app/windows/ImageReadTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/windows/BackgroundThread.h"
#include "app/windows/DrawThread.h"
#include "app/windows/ThumbnailReadTask.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_negative_cache.h"
#include "tests/app/windows/PreviewImages.h"

namespace {

using kst::BackgroundTaskRef;
using kst::BackgroundThread;

struct Preview : kst::PreviewReadTarget {
  std::atomic<int> handed{0};
  uint32_t width = 0;
  std::string path;
  std::vector<int32_t> states;
  void SetImageData(std::shared_ptr<wz_negative> image, const std::string& from) override {
    ++handed;
    width = image && image->Stage3Image() ? image->Stage3Image()->Bounds().Width() : 0;
    path = from;
  }
  void ReadFinished(int32_t state) override { states.push_back(state); }
};

struct Strip : kst::ThumbnailReadTarget {
  std::vector<std::string> done, failed;
  void OnReadDone(std::shared_ptr<wz_negative> image, const Tarvo::CString& path) override {
    if (image) done.push_back(path.ToUTF8String());
  }
  void OnReadFailed(const Tarvo::CString& path) override { failed.push_back(path.ToUTF8String()); }
};

// Runs the task on a worker and hands it back as the main window does.
void RunAndHandBack(BackgroundThread& thread, const BackgroundTaskRef& task) {
  thread.Queue(task, false);
  for (int i = 0; i < 20000 && !task->IsDone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(task->IsDone());
  thread.HandBackFinishedTasks();
}

class ImageReadTaskTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    images_ = new kestrin_test::PreviewImages();
    // A plain TIFF under a DNG name: the engine's readers take it, the
    // image import's DNG reader does not.
    std::filesystem::copy_file(*images_ / "chart.tif", *images_ / "renamed.dng");
  }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  static kestrin_test::PreviewImages* images_;
};
kestrin_test::PreviewImages* ImageReadTaskTest::images_ = nullptr;

TEST_F(ImageReadTaskTest, PreviewAndFullReadsHandOverTheImageOrFail) {
  ASSERT_TRUE(images_->Made());
  const struct {
    const char* name;
    bool full, correctionsRemoved;
    int handed;
    int32_t state;
  } cases[] = {
      {"chart.dng", false, false, 1, kst::kReadStateDone},
      {"chart.dng", true, false, 1, kst::kReadStateDone},
      {"chart.tif", false, false, 1, kst::kReadStateDone},
      {"missing.dng", false, false, 0, kst::kReadStateFailed},
      {"broken.nef", true, false, 0, kst::kReadStateFailed},
      // Removed corrections: the import's reader of the file's type reads
      // it, and refuses a file that is not what its name says.
      {"chart.dng", true, true, 1, kst::kReadStateDone},
      {"renamed.dng", false, false, 1, kst::kReadStateDone},
      {"renamed.dng", false, true, 0, kst::kReadStateFailed},
  };
  BackgroundThread thread;
  for (const auto& c : cases) {
    Preview preview;
    const std::string path = *images_ / c.name;
    BackgroundTaskRef task;
    if (c.full)
      task = std::make_shared<kst::FullReadTask>(&preview, path, nullptr, c.correctionsRemoved);
    else
      task = std::make_shared<kst::PreviewReadTask>(&preview, path, nullptr, c.correctionsRemoved);
    RunAndHandBack(thread, task);
    EXPECT_EQ(preview.handed.load(), c.handed) << c.name << " " << c.full << c.correctionsRemoved;
    EXPECT_EQ(preview.states, std::vector<int32_t>{c.state}) << c.name << " " << c.full << c.correctionsRemoved;
    if (c.handed) {
      EXPECT_EQ(preview.path, path);
      EXPECT_GT(preview.width, 0u);
    }
  }
}

TEST_F(ImageReadTaskTest, ACancelledReadChangesNothing) {
  ASSERT_TRUE(images_->Made());
  // A draw holds the reads at their engine checks until the cancel is made.
  kst::DrawThread draws;
  struct Held : kst::DrawTask {
    std::atomic<bool>& gate;
    std::atomic<bool>& started;
    Held(std::atomic<bool>& g, std::atomic<bool>& s) : gate(g), started(s) {}
    void Draw(dng_abort_sniffer*) override {
      started = true;
      while (!gate.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void Finish() override {}
  };
  std::atomic<bool> gate{false}, started{false};
  draws.Post(std::make_unique<Held>(gate, started));
  while (!started.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  Preview preview;
  BackgroundThread thread;
  auto task = std::make_shared<kst::PreviewReadTask>(&preview, *images_ / "chart.dng", nullptr, false);
  thread.Queue(task, false);
  while (task->State() != kst::BackgroundTask::kRunning) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    gate = true;
  });
  thread.CancelAll();
  opener.join();
  draws.ProcessFinished(nullptr);
  EXPECT_EQ(task->GetError(), dng_error_user_cancel);
  EXPECT_EQ(thread.HandBackFinishedTasks(), 0u);
  EXPECT_EQ(preview.handed.load(), 0);
  EXPECT_TRUE(preview.states.empty());
  // Had its finish run anyway, a cancelled read still changes nothing.
  task->Finish();
  EXPECT_TRUE(preview.states.empty());
}

TEST_F(ImageReadTaskTest, ThumbnailReadsReportReadOrFailed) {
  ASSERT_TRUE(images_->Made());
  BackgroundThread thread;
  Strip strip;
  const std::string good = *images_ / "chart.tif", missing = *images_ / "gone.tif", broken = *images_ / "broken.nef";
  std::vector<std::shared_ptr<kst::ThumbnailReadTask>> tasks;
  for (const std::string& path : {good, missing, broken, *images_ / ""}) {
    auto task = std::make_shared<kst::ThumbnailReadTask>(Tarvo::CString(path.c_str()), &strip, nullptr);
    RunAndHandBack(thread, task);
    tasks.push_back(task);
  }
  EXPECT_EQ(strip.done, std::vector<std::string>{good});
  EXPECT_EQ(strip.failed, (std::vector<std::string>{missing, broken, *images_ / ""}));
  // A missing file or a folder is no error of the read; only the reader's is.
  EXPECT_EQ(tasks[1]->GetError(), 0);
  EXPECT_EQ(tasks[3]->GetError(), 0);
  EXPECT_NE(tasks[2]->GetError(), 0);

  // A read that was cancelled while it ran is reported as failed.
  auto cancelled = std::make_shared<kst::ThumbnailReadTask>(Tarvo::CString(good.c_str()), &strip, nullptr);
  cancelled->SetError(dng_error_user_cancel);
  cancelled->Finish();
  EXPECT_EQ(strip.failed.back(), good);
}

// The strip's, the preview's and the full read of a raw file, each made
// twice with the negative disk cache running: the second is served from the
// cache with the same stage-3 image.
TEST_F(ImageReadTaskTest, SecondReadsOfARawFileAreServedFromTheNegativeCache) {
  ASSERT_TRUE(images_->Made());
  const std::string raw = *images_ / "mosaic.dng";
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/support/write_dng.py",
                                      "--cfa", raw, "600", "400"}),
            0);
  kestrin_test::TempFolder folder{"kestrin-read-cache"};
  wz_negative_cache cache(folder.Path().string(), 1.0);
  wz_install_negative_cache(&cache);
  const auto samples = [](const dng_image& image) {
    std::vector<uint16_t> values(size_t(image.Width()) * image.Height() * image.Planes());
    dng_pixel_buffer buffer;
    buffer.fArea = image.Bounds();
    buffer.fPlanes = image.Planes();
    buffer.fColStep = int32(image.Planes());
    buffer.fRowStep = int32(image.Width() * image.Planes());
    buffer.fPixelType = ttShort;
    buffer.fPixelSize = 2;
    buffer.fData = values.data();
    image.Get(buffer);
    return values;
  };
  const struct {
    uint32_t preferred;
    bool digest;
    uint32_t buffer;
  } reads[] = {{kst::ThumbnailReadTask::kPreferredSize, true, kst::kThumbnailReadStreamBuffer},
               {kst::PreviewReadTask::kPreferredSize, true, kst::kImageReadStreamBuffer},
               {0, false, kst::kImageReadStreamBuffer}};
  for (const auto& r : reads) {
    SCOPED_TRACE(r.preferred);
    const uint64 before = wz_negative_cache_served_reads();
    const std::shared_ptr<wz_negative> first =
        kst::ReadImageFile(nullptr, nullptr, raw, r.preferred, r.digest, r.buffer);
    EXPECT_EQ(wz_negative_cache_served_reads(), before);
    const std::shared_ptr<wz_negative> second =
        kst::ReadImageFile(nullptr, nullptr, raw, r.preferred, r.digest, r.buffer);
    EXPECT_EQ(wz_negative_cache_served_reads(), before + 1);
    ASSERT_TRUE(first->Stage3Image() && second->Stage3Image());
    EXPECT_TRUE(second->CameFromNegativeCache());
    EXPECT_EQ(first->Stage3Image()->Bounds(), second->Stage3Image()->Bounds());
    EXPECT_TRUE(samples(*first->Stage3Image()) == samples(*second->Stage3Image()));
  }
  wz_install_negative_cache(nullptr);
}

}  // namespace
