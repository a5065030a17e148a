#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_area_task.h"
#include "raw/pipe/wz_area_task_thread.h"
#include "raw/pipe/wz_message_queue.h"
#include "tests/dng/foundation/DngTestSupport.h"
#include "tests/raw/pipe/PipeTestStages.h"

namespace {

using raw_pipe_test::ThreadLimit;

// Records where and on which thread each tile ran; a hook may fail a tile.
class RecordingTask : public dng_area_task {
 public:
  explicit RecordingTask(uint32 maxThreads = 8) { fMaxThreads = maxThreads; }
  void Start(uint32 threads, const dng_int_point&, dng_memory_allocator*, dng_abort_sniffer*) override {
    fStartThreads = threads;
  }
  void Finish(uint32 threads) override { fFinishThreads = threads; }
  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) override {
    fActive.fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(fLock);
      fThreads.insert(std::this_thread::get_id());
      fIndices.insert(threadIndex);
      fTiles.push_back(tile);
    }
    struct Leave {
      std::atomic<int>& n;
      ~Leave() { n.fetch_sub(1); }
    } leave{fActive};
    if (onTile) onTile(threadIndex, tile, sniffer);
  }
  std::function<void(uint32, const dng_int_rect&, dng_abort_sniffer*)> onTile;
  std::mutex fLock;
  std::set<std::thread::id> fThreads;
  std::set<uint32> fIndices;
  std::vector<dng_int_rect> fTiles;
  std::atomic<int> fActive{0};
  uint32 fStartThreads = 0, fFinishThreads = 0;
};

TEST(AreaTaskThreads, StripsFollowTheWorkerCountAndMinimumArea) {
  RecordingTask task;
  struct Case {
    dng_int_rect area;
    uint32 workers;
    uint32 width, count;
  } cases[] = {
      {dng_int_rect(0, 0, 1000, 1000), 4, 256, 4},  // 256, 256, 256, 232
      {dng_int_rect(0, 0, 100, 1000), 8, 656, 2},   // at least 65536 / 100 columns
      {dng_int_rect(0, 0, 100000, 8), 8, 8, 1},     // one strip
      {dng_int_rect(0, 0, 1000, 1003), 8, 128, 8},
  };
  for (const Case& c : cases) {
    const wz_area_strips s = wz_area_task_strips(task, c.area, c.workers);
    EXPECT_EQ(s.width, c.width) << c.area.r;
    EXPECT_EQ(s.count, c.count) << c.area.r;
  }
}

TEST(AreaTaskThreads, WorkersTakeVerticalStripsWhileTheCallerCoordinates) {
  ThreadLimit limit(4);
  RecordingTask task;
  MPPerformAreaTask(task, dng_int_rect(0, 0, 1000, 1000), nullptr, nullptr, nullptr);
  EXPECT_EQ(task.fStartThreads, 4u);
  EXPECT_EQ(task.fFinishThreads, 4u);
  EXPECT_EQ(task.fThreads.size(), 4u);
  EXPECT_EQ(task.fThreads.count(std::this_thread::get_id()), 0u);
  EXPECT_EQ(task.fIndices, (std::set<uint32>{0, 1, 2, 3}));
  std::set<int32> lefts;
  uint64 pixels = 0;
  for (const dng_int_rect& t : task.fTiles) {
    lefts.insert(t.l);
    pixels += uint64(t.Width()) * t.Height();
  }
  EXPECT_EQ(pixels, 1000000u);
  for (int32 edge : {0, 256, 512, 768}) EXPECT_EQ(lefts.count(edge), 1u) << edge;
}

// Where a tile comes out the same on any thread, a worker held up on its
// first tile leaves the rest of its strip to the others: every tile still runs
// once, and the tiles are those of the strips as cut. A task that does not
// say so keeps each strip on its own thread.
TEST(AreaTaskThreads, IdleWorkersTakeTheTilesAHeldUpWorkerLeft) {
  ThreadLimit limit(4);
  struct MovableTask : RecordingTask {
    bool TilesMayChangeThreads() const override { return true; }
  };
  const dng_int_rect area(0, 0, 1000, 1000);
  using Ran = std::vector<std::pair<uint32, dng_int_rect>>;
  auto record = [](RecordingTask& task, Ran& ran, std::mutex& lock) {
    task.onTile = [&ran, &lock](uint32 index, const dng_int_rect& tile, dng_abort_sniffer*) {
      std::lock_guard<std::mutex> guard(lock);
      ran.emplace_back(index, tile);
    };
  };
  auto byPlace = [](Ran ran) {
    std::vector<std::pair<int32, int32>> places;
    for (const auto& [index, tile] : ran) places.emplace_back(tile.t, tile.l);
    std::sort(places.begin(), places.end());
    return places;
  };
  std::mutex lock;
  RecordingTask fixed;
  Ran fixedRan;
  record(fixed, fixedRan, lock);
  MPPerformAreaTask(fixed, area, nullptr, nullptr, nullptr);
  for (const auto& [index, tile] : fixedRan) EXPECT_EQ(index, uint32(tile.l / 256)) << tile.t << " " << tile.l;

  MovableTask task;
  Ran ran;
  std::atomic<size_t> done{0};
  task.onTile = [&](uint32 index, const dng_int_rect& tile, dng_abort_sniffer*) {
    if (tile.t == 0 && tile.l == 0) {
      // Bounded, so that a pool that leaves tiles behind fails the counts below instead of hanging.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (done.load() + 1 < fixedRan.size() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    std::lock_guard<std::mutex> guard(lock);
    ran.emplace_back(index, tile);
    ++done;
  };
  MPPerformAreaTask(task, area, nullptr, nullptr, nullptr);
  EXPECT_EQ(byPlace(ran), byPlace(fixedRan));
  // The first tile waits for every other one, so it ends last however the
  // workers started: a strip's rest left to its held-up worker would have
  // waited on it (on a loaded machine another worker may even take that
  // tile before the strip's own worker starts).
  ASSERT_FALSE(ran.empty());
  EXPECT_EQ(ran.back().second.t, 0);
  EXPECT_EQ(ran.back().second.l, 0);
  EXPECT_EQ(task.fFinishThreads, 4u);
}

// A caller timing its own work by its thread's clock would miss what the
// workers did; their time is credited to the caller, and to it alone.
TEST(AreaTaskThreads, TheWorkersProcessorTimeIsCreditedToTheCaller) {
  ThreadLimit limit(4);
  RecordingTask task;
  std::mutex lock;
  std::map<std::thread::id, double> seen;  // each worker's clock after its latest tile
  task.onTile = [&](uint32, const dng_int_rect&, dng_abort_sniffer*) {
    volatile double sink = 0;
    for (int i = 0; i < 200000; ++i) sink = sink + i * 1e-9;
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    std::lock_guard<std::mutex> guard(lock);
    double& latest = seen[std::this_thread::get_id()];
    latest = std::max(latest, double(t.tv_sec) + 1e-9 * double(t.tv_nsec));
  };
  const double before = wz_area_task_worker_seconds();
  MPPerformAreaTask(task, dng_int_rect(0, 0, 1000, 1000), nullptr, nullptr, nullptr);
  double least = 0;
  for (const auto& [id, seconds] : seen) least += seconds;
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_GT(least, 0);
  EXPECT_GE(wz_area_task_worker_seconds() - before, least);
  double other = -1;
  std::thread([&] { other = wz_area_task_worker_seconds(); }).join();
  EXPECT_EQ(other, 0);
}

TEST(AreaTaskThreads, SmallOrSingleThreadWorkStaysOnTheCaller) {
  struct Case {
    dng_int_rect area;
    uint32 maxThreads, limit;
  } cases[] = {
      {dng_int_rect(0, 0, 256, 256), 8, 8},    // exactly the minimum area
      {dng_int_rect(0, 0, 100000, 8), 8, 8},   // one strip
      {dng_int_rect(0, 0, 2000, 2000), 1, 8},  // the task wants one thread
      {dng_int_rect(0, 0, 2000, 2000), 8, 1},  // one processor
  };
  for (const Case& c : cases) {
    ThreadLimit limit(c.limit);
    RecordingTask task(c.maxThreads);
    MPPerformAreaTask(task, c.area, nullptr, nullptr, nullptr);
    EXPECT_EQ(task.fThreads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(task.fFinishThreads, 1u);
  }
}

TEST(AreaTaskThreads, FirstErrorWinsAndOtherFailuresKeepTheirKind) {
  ThreadLimit limit(2);
  {
    // Strip 0 fails at once; strip 1 fails with another code once its
    // sniffer shows that strip 0's code is stored.
    RecordingTask task;
    task.onTile = [&](uint32, const dng_int_rect& tile, dng_abort_sniffer* sniffer) {
      if (tile.l == 0) dng_throw_exception(dng_error_bad_format);
      try {
        for (;;) {
          dng_sniff_for_abort(sniffer);
          std::this_thread::yield();
        }
      } catch (const dng_exception&) {
        dng_throw_exception(dng_error_read_failure);
      }
    };
    EXPECT_EQ(DngErrorOf([&] { MPPerformAreaTask(task, dng_int_rect(0, 0, 1000, 1000), nullptr, nullptr, nullptr); }),
              dng_error_bad_format);
    EXPECT_EQ(task.fFinishThreads, 0u);
  }
  struct Case {
    std::function<void()> fail;
    int32 code;
  } cases[] = {{[] { throw std::bad_alloc(); }, dng_error_memory_full},
               {[] { throw std::runtime_error("stray"); }, dng_error_program}};
  for (const Case& c : cases) {
    RecordingTask task;
    task.onTile = [&](uint32, const dng_int_rect&, dng_abort_sniffer*) { c.fail(); };
    EXPECT_EQ(DngErrorOf([&] { MPPerformAreaTask(task, dng_int_rect(0, 0, 1000, 1000), nullptr, nullptr, nullptr); }),
              c.code);
  }
}

// The caller's sniffer cancels while workers run; the run throws only once
// no worker is inside a tile any more.
TEST(AreaTaskThreads, CancelThrowsUserCancelAfterEveryWorkerStopped) {
  ThreadLimit limit(8);
  struct Cancel : dng_abort_sniffer {
    std::atomic<bool> go{false};
    std::thread::id caller = std::this_thread::get_id();
    bool calledElsewhere = false;
    void Sniff() override {
      if (std::this_thread::get_id() != caller) calledElsewhere = true;
      if (go) dng_throw_exception(dng_error_user_cancel);
    }
  } cancel;
  RecordingTask task;
  std::atomic<int> started{0};
  task.onTile = [&](uint32, const dng_int_rect&, dng_abort_sniffer* sniffer) {
    if (started.fetch_add(1) == 6) cancel.go = true;
    // Long tiles that poll now and then, as pipe stages do.
    for (int i = 0; i < 20; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      dng_sniff_for_abort(sniffer);
    }
  };
  EXPECT_EQ(DngErrorOf([&] { MPPerformAreaTask(task, dng_int_rect(0, 0, 2000, 4000), nullptr, &cancel, nullptr); }),
            dng_error_user_cancel);
  EXPECT_EQ(task.fActive.load(), 0);
  EXPECT_FALSE(cancel.calledElsewhere);
  const size_t tiles = task.fTiles.size();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(task.fTiles.size(), tiles);
  EXPECT_LT(tiles, 128u);  // 8 strips of 16 tiles: the rest never started
}

TEST(AreaTaskThreads, WorkersReachTheCallerThroughTheRendezvous) {
  ThreadLimit limit(4);
  struct Handler : wz_message_handler {
    std::vector<std::pair<uint32, uint32>> seen;
    std::set<std::thread::id> threads;
    void Handle(uint32 message, uint32 parameter) override {
      seen.emplace_back(message, parameter);
      threads.insert(std::this_thread::get_id());
      if (message == 3) throw std::runtime_error("a handler's failure is its own");
    }
  } handler;
  wz_message_queue queue(&handler);
  RecordingTask task;
  std::atomic<uint32> sent{0};
  task.onTile = [&](uint32 index, const dng_int_rect&, dng_abort_sniffer*) {
    if (sent.fetch_add(1) < 8) {
      queue.SendMessage(index, 1);
      queue.PostMessage(3, 2);
    }
  };
  MPPerformAreaTask(task, dng_int_rect(0, 0, 1000, 1000), nullptr, nullptr, &queue);
  EXPECT_EQ(handler.seen.size(), 16u);
  EXPECT_EQ(handler.threads, std::set<std::thread::id>{std::this_thread::get_id()});
  EXPECT_EQ(task.fFinishThreads, 4u);
}

TEST(MessageQueue, OwnerSendsDirectlyAndClosingReleasesSenders) {
  wz_message_queue lonely;
  lonely.SendMessage(1, 2);  // no handler: nothing happens
  lonely.PostMessage(1, 2);
  EXPECT_EQ(lonely.QueuedCount(), 0u);

  bool released = false;
  std::thread sender;
  {
    wz_message_queue queue;
    sender = std::thread([&] {
      queue.PostMessage(7, 7);
      queue.PostMessage(8, 8);  // still queued when the queue goes: freed then
      queue.SendMessage(5, 6);  // released then
      released = true;
    });
    uint32 message = 0, parameter = 0;
    wz_main_thread_rendezvous::message_type* object = nullptr;
    ASSERT_TRUE(queue.GetMessage(message, parameter, object, nullptr));
    EXPECT_EQ(message, 7u);
    queue.MessageDone(object);
    while (queue.QueuedCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sender.join();
  EXPECT_TRUE(released);
}

TEST(Threads, WorkersGetALargeNamedStack) {
  struct Probe : wz_thread {
    Probe() : wz_thread("wz_area_task") {}
    ~Probe() override { Wait(); }
    void Run() override {
      pthread_attr_t attr;
      pthread_getattr_np(pthread_self(), &attr);
      size_t size = 0;
      pthread_attr_getstacksize(&attr, &size);
      pthread_attr_destroy(&attr);
      stack = size;
      char buffer[32] = {};
      pthread_getname_np(pthread_self(), buffer, sizeof(buffer));
      name = buffer;
    }
    size_t stack = 0;
    std::string name;
  } probe;
  probe.Start(0x8000);  // the size an older design asked for
  probe.Wait();
  EXPECT_GE(probe.stack, size_t(1) << 20);
  EXPECT_EQ(probe.name, "wz_area_task");
}

TEST(Threads, ProcessorCountsAndTheThreadLimit) {
  const uint32 logical = wz_processor_count(true), physical = wz_processor_count(false);
  EXPECT_GE(physical, 1u);
  EXPECT_LE(physical, logical);
  EXPECT_EQ(wz_thread_limit(), std::clamp(physical, 1u, 8u));
  {
    ThreadLimit limit(20);
    EXPECT_EQ(wz_thread_limit(), 8u);
  }
  EXPECT_EQ(wz_thread_limit(), std::clamp(physical, 1u, 8u));
}

TEST(Threads, SleepRoundsToWholeMillisecondsOfAtLeastOne) {
  struct Case {
    double seconds;
    int ms;
  } cases[] = {{0.0, 1}, {0.0014, 1}, {0.0016, 2}, {-5.0, 1}};
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    wz_sleep_seconds(c.seconds);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.ms)) << c.seconds;
  }
}

}  // namespace
