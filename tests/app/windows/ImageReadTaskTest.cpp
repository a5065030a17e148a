// The preview's and the strip's reads on a real worker thread: what they
// hand over and report, files that are missing or unreadable, images whose
// lens corrections were removed going through the image import's reader,
// and cancelled reads that change nothing.
#include "app/windows/ImageReadTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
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

std::vector<uint16_t> Stage3Samples(const wz_negative& negative) {
  const dng_image* image = negative.Stage3Image();
  if (!image) return {};
  std::vector<uint16_t> values(size_t(image->Width()) * image->Height() * image->Planes());
  dng_pixel_buffer buffer;
  buffer.fArea = image->Bounds();
  buffer.fPlanes = image->Planes();
  buffer.fColStep = int32(image->Planes());
  buffer.fRowStep = int32(image->Width() * image->Planes());
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fData = values.data();
  image->Get(buffer);
  return values;
}

// The strip's, the preview's and the full read, as the read tasks make them.
struct AppRead {
  uint32_t preferred;
  bool digest;
  uint32_t buffer;
};
const AppRead kAppReads[] = {{kst::ThumbnailReadTask::kPreferredSize, true, kst::kThumbnailReadStreamBuffer},
                             {kst::PreviewReadTask::kPreferredSize, true, kst::kImageReadStreamBuffer},
                             {0, false, kst::kImageReadStreamBuffer}};

std::shared_ptr<wz_negative> ReadAsTheApp(const std::string& path, const AppRead& r) {
  return kst::ReadImageFile(nullptr, nullptr, path, r.preferred, r.digest, r.buffer);
}

int MakeDng(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> command{kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/support/write_dng.py",
                                   "--cfa", path};
  command.insert(command.end(), args.begin(), args.end());
  return kestrin_test::RunProgram(command);
}

int EditDng(const std::string& path, const std::vector<std::string>& edit) {
  std::vector<std::string> command{kestrin_test::kSystemPython, KESTRIN_SOURCE_DIR "/tests/support/edit_dng.py", path};
  command.insert(command.end(), edit.begin(), edit.end());
  return kestrin_test::RunProgram(command);
}

// The strip's, the preview's and the full read of a raw file, each made
// twice with the negative disk cache running: the second is served from the
// cache with the same stage-3 image.
TEST_F(ImageReadTaskTest, SecondReadsOfARawFileAreServedFromTheNegativeCache) {
  ASSERT_TRUE(images_->Made());
  const std::string raw = *images_ / "mosaic.dng";
  ASSERT_EQ(MakeDng(raw, {"600", "400"}), 0);
  kestrin_test::TempFolder folder{"kestrin-read-cache"};
  wz_negative_cache cache(folder.Path().string(), 1.0);
  wz_install_negative_cache(&cache);
  for (const auto& r : kAppReads) {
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
    EXPECT_TRUE(Stage3Samples(*first) == Stage3Samples(*second));
  }
  wz_install_negative_cache(nullptr);
}

// Raw files edited after the cache holds them, each as a user's tool might
// (a copy under another name, in place with the time put back, an edited
// copy saved over it, a tag of the header, a byte past the first 16 MiB,
// another file of the same raw-data identifier): every read of the edited
// file, through each of the application's reads, is read from the file,
// holds what the file holds now, and is served that on the next start.
TEST_F(ImageReadTaskTest, AnEditedRawFileIsNeverServedWhatItHeldBefore) {
  kestrin_test::TempFolder files{"kestrin-edited-raw"};
  kestrin_test::TempFolder folder{"kestrin-edited-cache"};
  const std::string a = files / "a.dng", b = files / "b.dng";
  const std::string id = "00112233445566778899aabbccddeeff";
  const struct {
    const char* what;
    std::vector<std::string> make;
    std::string edited;  // the file read after the edit
    std::function<int()> edit;
  } cases[] = {
      {"a green sample in a copy",
       {"600", "400"},
       b,
       [&] {
         std::filesystem::copy_file(a, b);
         return EditDng(b, {"sample", "101", "100", "65535"});
       }},
      {"a green sample in place, the time put back",
       {"600", "400"},
       a,
       [&] {
         return EditDng(a, {"sample", "101", "100", "65535"});
       }},
      {"an edited copy renamed over it, its time put back",
       {"600", "400"},
       a,
       [&] {
         std::filesystem::copy_file(a, b);
         const int edited = EditDng(b, {"sample", "101", "100", "65535"});
         std::filesystem::last_write_time(b, std::filesystem::last_write_time(a));
         std::filesystem::rename(b, a);
         return edited;
       }},
      {"the white level in place",
       {"600", "400", "65535"},
       a,
       [&] {
         return EditDng(a, {"tag", "50717", "20000"});
       }},
      // 3000 x 2900 16-bit samples: 17.4 MB.
      {"a byte past 16 MiB",
       {"3000", "2900"},
       a,
       [&] {
         return EditDng(a, {"byte", "17000001", "255"});
       }},
      {"another file of the same identifier and size",
       {"600", "400", "65535", id},
       b,
       [&] {
         return MakeDng(b, {"400", "300", "65535", id});
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(a);
    std::filesystem::remove(b);
    ASSERT_EQ(MakeDng(a, c.make), 0);
    wz_negative_cache cache(folder.Path().string(), 1.0);
    wz_install_negative_cache(&cache);
    std::vector<uint16_t> held;  // the full read's before the edit
    for (const AppRead& r : kAppReads) {
      ReadAsTheApp(a, r);
      const uint64 before = wz_negative_cache_served_reads();
      const std::shared_ptr<wz_negative> served = ReadAsTheApp(a, r);
      ASSERT_TRUE(served->CameFromNegativeCache());
      EXPECT_EQ(wz_negative_cache_served_reads(), before + 1);
      held = Stage3Samples(*served);
    }
    ASSERT_EQ(c.edit(), 0);
    for (const AppRead& r : kAppReads) {
      SCOPED_TRACE(r.preferred);
      wz_install_negative_cache(nullptr);
      const std::vector<uint16_t> holds = Stage3Samples(*ReadAsTheApp(c.edited, r));
      ASSERT_FALSE(holds.empty());
      // The edit shows in the full read's pixels.
      if (r.preferred == 0) {
        EXPECT_FALSE(holds == held);
      }
      wz_install_negative_cache(&cache);
      for (bool served : {false, true}) {
        const uint64 before = wz_negative_cache_served_reads();
        const std::shared_ptr<wz_negative> read = ReadAsTheApp(c.edited, r);
        EXPECT_EQ(read->CameFromNegativeCache(), served);
        EXPECT_EQ(wz_negative_cache_served_reads(), before + (served ? 1 : 0));
        EXPECT_TRUE(Stage3Samples(*read) == holds);
      }
    }
    wz_install_negative_cache(nullptr);
  }
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

}  // namespace
