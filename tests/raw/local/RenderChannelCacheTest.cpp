/*
 * Checks two caches for rendered local correction channels, and the small text file that chooses
 * between them, against rendering without a cache. Most tests draw a channel through a cache over
 * a 300 by 420 level, draw it again directly, and compare the two sets of pixels. Counters of
 * rendered tiles then show whether work was reused, since correct pixels alone cannot tell a hit
 * from a fresh render. The threaded tests share one cache and one range source between eight
 * threads, and also cancel a single render to see that the rest still finish. The file tests point
 * the user folder at a temporary one before the file system layer is initialised.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/local/wz_local_correction_channels.h"
#include "raw/local/wz_mask_cache.h"
#include "raw/local/wz_render_channel_cache_impl.h"
#include "raw/pipe/wz_file_system.h"
#include "raw/pipe/wz_image.h"
#include "tests/platform/PlatformTestSupport.h"
#include "tests/raw/local/MaskRenderSupport.h"
#include "tests/support/TempFolder.h"

namespace render_channel_cache_test {

namespace {

using namespace raw_local_test;

// The stream is given the text's exact length, so texts with a zero byte in the middle reach the
// parser whole.
wz_cache_tuning Parse(const std::string& text) {
  dng_stream stream(text.data(), uint32(text.size()));
  return ParseCacheTuning(stream);
}

// The default arguments mirror what the parser leaves when a text names nothing else: 60000000 for
// the budget and both flags off. A table row therefore spells out just what its text changes.
wz_cache_tuning Tuning(uint32 mode, uint32 budget = 60000000, bool logging = false, bool compare = false) {
  wz_cache_tuning t;
  t.fMode = mode;
  t.fBudget = budget;
  t.fLogging = logging;
  t.fCompare = compare;
  return t;
}

TEST(RenderChannelCache, TuningTokens) {
  // Two hundred digits fit no integer type, so the number must be dropped in favour of the default
  // budget without upsetting the parse.
  const std::string longNumber = "tree " + std::string(200, '1');
  // "tree" and fifteen sevens make sixteen tokens. Adding " logging" gives a seventeenth, which is
  // ignored. Cutting the last two characters, " 7", makes logging the sixteenth, and then it
  // counts.
  std::string seventeen = "tree";
  for (int i = 0; i < 15; ++i) seventeen += " 7";
  // Words match whole and in any case: "DiReCt" is direct, while "trees" and "direct2" leave the
  // default mode 2. Zero bytes, tabs and line ends separate tokens like spaces. Numbers may be
  // hexadecimal (0x10 gives 16) and stop at the first foreign character (12abc gives 12); negative
  // ones and those from 2147483648 up leave 60000000 in place. After "channel" neither a number
  // nor "logging" has an effect. The length 19 counts 18 visible and control characters plus the
  // literal's own closing zero.
  const struct {
    std::string text;
    wz_cache_tuning want;
  } cases[] = {
      {"", Tuning(2)},
      {"direct", Tuning(0)},
      {"DiReCt\n", Tuning(0)},
      {"tree 30000000 logging", Tuning(2, 30000000, true)},
      {"channel 30000000", Tuning(1)},
      {"channel\tlogging", Tuning(1)},
      {"trees 5", Tuning(2)},
      {"direct2", Tuning(2)},
      {std::string("tree\0compare\r\n0x10", 19), Tuning(2, 16, false, true)},
      {"tree 0", Tuning(2, 0)},
      {"tree 12abc", Tuning(2, 12)},
      {"tree -5 word", Tuning(2)},
      {"tree 2147483648", Tuning(2)},
      {"tree 99999999999999999999999", Tuning(2)},
      {longNumber, Tuning(2)},
      {seventeen + " logging", Tuning(2, 7)},
      {seventeen.substr(0, seventeen.size() - 2) + " logging", Tuning(2, 7, true)},
  };
  for (const auto& c : cases) {
    // Names the text in a failure, as the four checks below would otherwise not say which row they
    // belong to.
    SCOPED_TRACE(c.text);
    const wz_cache_tuning got = Parse(c.text);
    EXPECT_EQ(got.fMode, c.want.fMode);
    EXPECT_EQ(got.fBudget, c.want.fBudget);
    EXPECT_EQ(got.fLogging, c.want.fLogging);
    EXPECT_EQ(got.fCompare, c.want.fCompare);
  }
}

TEST(RenderChannelCache, TuningFileInTheUsersFolder) {
  kestrin_test::TempFolder temp("kestrin-cache-tuning");
  // Set before the file system layer starts, so that whatever it takes from the environment
  // already leads to the temporary folder.
  kestrin::test::ScopedEnv data("XDG_DATA_HOME", temp.Path().string());
  wz_file_system_initialize();
  // With no file at all the defaults apply, and the default mode builds a wz_mask_cache.
  EXPECT_TRUE(ReadCacheTuning() == wz_cache_tuning());
  EXPECT_NE(dynamic_cast<wz_mask_cache*>(MakeRenderChannelCache().get()), nullptr);
  const std::filesystem::path folder = temp.Path() / "Kestrin/Kelbo/Brenvar";
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so it is flushed and closed at the end of the statement, before the
  // next read. Opening it truncates the file, so each text replaces the one before.
  const auto write = [&](const std::string& text) {
    std::ofstream(folder / "local_corrections_cache_params.txt", std::ios::binary) << text;
  };
  write("direct");
  EXPECT_EQ(ReadCacheTuning().fMode, uint32(wz_channel_cache_direct));
  // Direct mode has no cache object; callers get a null pointer and must be ready for it.
  EXPECT_EQ(MakeRenderChannelCache(), nullptr);
  write("tree 30000000 logging");
  EXPECT_TRUE(ReadCacheTuning() == Tuning(2, 30000000, true));
  write("channel 30000000");
  EXPECT_NE(dynamic_cast<wz_render_channel_cache_impl*>(MakeRenderChannelCache().get()), nullptr);
  // A folder where the file should be reads as no file.
  std::filesystem::remove(folder / "local_corrections_cache_params.txt");
  std::filesystem::create_directory(folder / "local_corrections_cache_params.txt");
  EXPECT_TRUE(ReadCacheTuning() == wz_cache_tuning());
  wz_file_system_terminate();
}

// A negative makes its cache once, in the mode the file gave at that moment,
// and hands the same one to every render; "direct" is remembered as none.
TEST(RenderChannelCache, ANegativeMakesItsCacheOnTheFirstRequest) {
  kestrin_test::TempFolder temp("kestrin-cache-negative");
  kestrin::test::ScopedEnv data("XDG_DATA_HOME", temp.Path().string());
  wz_file_system_initialize();
  const std::filesystem::path folder = temp.Path() / "Kestrin/Kelbo/Brenvar";
  std::filesystem::create_directories(folder);
  const auto write = [&](const std::string& text) {
    std::ofstream(folder / "local_corrections_cache_params.txt", std::ios::binary) << text;
  };
  wz_host host;
  write("channel");
  std::unique_ptr<wz_negative> cached = wz_negative::Make(host);
  // Holding this reference keeps the first cache alive, so an equal pointer later means the same
  // object and not a new one at a reused address.
  const std::shared_ptr<wz_render_channel_cache> first = cached->RenderChannelCache();
  EXPECT_NE(dynamic_cast<wz_render_channel_cache_impl*>(first.get()), nullptr);
  write("direct");
  EXPECT_EQ(cached->RenderChannelCache(), first);
  std::unique_ptr<wz_negative> direct = wz_negative::Make(host);
  EXPECT_EQ(direct->RenderChannelCache(), nullptr);
  // The file now asks for a cache, yet the answer stays null: a null result counts as a decision
  // already made, not as a reason to try again.
  write("tree");
  EXPECT_EQ(direct->RenderChannelCache(), nullptr);
  wz_file_system_terminate();
}

constexpr uint32 kExposure = 0, kToningSaturation = 7;
// Rectangles are given as top, left, bottom, right, so the level has 300 rows and 420 columns.
const dng_int_rect kLevel(0, 0, 300, 420);

wz_local_correction_record Correction(uint32 index, float value, wz_mask_ref mask) {
  wz_local_correction_record c;
  c.SetValue(index, value);
  c.AddMask(std::move(mask));
  return c;
}

// Overlapping paint and gradient corrections, in both lists.
wz_local_correction_lists Corrections(float amount = 1.0f, bool range = false) {
  // Both corrections set both channels, so either channel has to combine a stroke with a ramp. The
  // amount applies to the painted correction alone, which lets a test change the final result
  // while both masks stay as they were. With range set, both dabs consult the colour range source
  // during rendering, and that gives the threaded tests a place to count calls and to throw.
  wz_local_correction_lists lists;
  auto painted =
      Correction(kExposure, 0.6f, Paint({{0.4, 0.3, 0.2f, 0.8f, 0.5f, range}, {0.6, 0.6, 0.15f, 1.0f, 0.2f, range}}));
  painted.SetValue(kToningSaturation, 0.7f);
  painted.SetAmount(amount);
  lists.ListByKind(0).push_back(painted);
  auto graded = Correction(kExposure, -0.4f, Gradient(0.1, 0.2, 0.9, 0.7));
  graded.SetValue(kToningSaturation, 0.5f);
  lists.ListByKind(1).push_back(graded);
  return lists;
}

// Holds the context and allocator that both ways of rendering share, so a difference between
// Direct and Cached comes from the cache and not from the setup.
struct Level {
  wz_local_render_context context{kLevel, 1.4, 1};
  dng_memory_allocator allocator;
  std::vector<float> Direct(const wz_local_correction_lists& lists, uint32 channel, const dng_int_rect& area) {
    // The plane starts at 3.0 so that pixels left unwritten stand out against rendered values when
    // the other path did write them.
    FloatPlanes p(area, 1, 3.0f);
    RenderChannel(channel, area, p.buffer, context, lists, nullptr, allocator);
    return Values(p, area);
  }
  std::vector<float> Cached(wz_render_channel_cache& cache, const wz_local_correction_lists& lists, uint32 channel,
                            const dng_int_rect& area, const wz_color_range_source* range = nullptr) {
    FloatPlanes p(area, 1, 3.0f);
    // The call must report that it drew something, so this helper suits corrections that give a
    // non-zero channel. ConstantTilesCostNothing expects false and therefore calls the cache
    // itself.
    EXPECT_TRUE(cache.RenderChannel(lists, channel, area, p.buffer, context, range, allocator));
    return Values(p, area);
  }
  // Flattens the area row by row. The vectors compare by position, so both sides have to be read
  // over the same area.
  static std::vector<float> Values(const FloatPlanes& p, const dng_int_rect& area) {
    std::vector<float> v;
    for (int32 r = area.t; r < area.b; ++r)
      for (int32 c = area.l; c < area.r; ++c) v.push_back(p.At(r, c));
    return v;
  }
  // The tiles of the cached image, clipped to it.
  std::vector<dng_int_rect> Tiles() {
    // The cached image reaches five pixels past the level on each side, here from (-5, -5) to
    // (305, 425). Tests compare the cache's counters with the number of these tiles, so the border
    // has to match the one the cache uses.
    const dng_int_rect grown(kLevel.t - 5, kLevel.l - 5, kLevel.b + 5, kLevel.r + 5);
    const wz_image probe(grown, 1, ttFloat, allocator);
    // A probe image of the same size and type supplies the tile grid, which saves repeating a tile
    // size here. The walk starts at the grid's corner and goes down and right, so that corner must
    // not lie inside the grown area.
    const dng_int_rect grid = probe.RepeatingTile();
    std::vector<dng_int_rect> tiles;
    for (int32 t = grid.t; t < grown.b; t += int32(grid.Height()))
      for (int32 l = grid.l; l < grown.r; l += int32(grid.Width())) {
        const dng_int_rect tile =
            dng_int_rect_intersection(dng_int_rect(t, l, t + int32(grid.Height()), l + int32(grid.Width())), grown);
        if (!tile.IsEmpty()) tiles.push_back(tile);
      }
    return tiles;
  }
};

// Tiles and a larger area start their gradients' rows at other origins, so
// values agree to single-precision rounding.
void ExpectClose(const std::vector<float>& got, const std::vector<float>& want) {
  // The size check comes first so the loop cannot read past the shorter vector. A failed assertion
  // leaves this helper but not the calling test, and stopping at the first wrong value avoids up
  // to 126000 messages for one bad picture.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-5f) << i;
}

TEST(RenderChannelCache, EqualsDirectRenderingInsideAndPastTheImage) {
  Level level;
  // One cache serves both channels and all four areas, so later areas can be answered from tiles
  // that earlier ones left behind and a mix-up between channels would show.
  wz_render_channel_cache_impl cache;
  const auto lists = Corrections();
  // The whole level, an area reaching past it on all sides, an inner part, and one ending at row
  // -10. The last lies wholly outside even the five-pixel border, so no cached tile can supply it.
  const dng_int_rect areas[] = {kLevel, dng_int_rect(-20, -30, 330, 460), dng_int_rect(97, 133, 181, 250),
                                dng_int_rect(-40, -40, -10, 20)};
  for (uint32 channel : {kExposure, kToningSaturation}) {
    for (const dng_int_rect& area : areas) {
      SCOPED_TRACE(testing::Message() << channel << " " << area.t << "," << area.l);
      ExpectClose(level.Cached(cache, lists, channel, area), level.Direct(lists, channel, area));
    }
  }
}

TEST(RenderChannelCache, SlotsKeepTheLastTwoStatesAndSelectionBypasses) {
  Level level;
  wz_render_channel_cache_impl cache;
  const size_t tiles = level.Tiles().size();
  const auto lists = Corrections();
  level.Cached(cache, lists, kExposure, kLevel);
  EXPECT_EQ(cache.TilesRendered(), tiles);
  // The same state again must be answered entirely from the slot, so the count stands still.
  level.Cached(cache, lists, kExposure, kLevel);
  EXPECT_EQ(cache.TilesRendered(), tiles);
  // A new amount fills the other slot; both states then render nothing.
  const auto changed = Corrections(0.5f);
  ExpectClose(level.Cached(cache, changed, kExposure, kLevel), level.Direct(changed, kExposure, kLevel));
  EXPECT_EQ(cache.TilesRendered(), 2 * tiles);
  // Asking for both states again shows that neither displaced the other. The order matters too:
  // lists becomes the older of the two, and so the one the third state pushes out.
  level.Cached(cache, lists, kExposure, kLevel);
  level.Cached(cache, changed, kExposure, kLevel);
  EXPECT_EQ(cache.TilesRendered(), 2 * tiles);
  // A third state replaces the one used less recently.
  level.Cached(cache, Corrections(0.25f), kExposure, kLevel);
  // This state is checked before lists because it should still be held: the count stays at three
  // times the tiles. Asking for lists first would render it and replace a slot, changing what this
  // step measures.
  level.Cached(cache, changed, kExposure, kLevel);
  EXPECT_EQ(cache.TilesRendered(), 3 * tiles);
  // The first state was dropped, so it is rendered again in full and the count reaches four times
  // the tiles.
  level.Cached(cache, lists, kExposure, kLevel);
  EXPECT_EQ(cache.TilesRendered(), 4 * tiles);
  // With a correction selected the channel is rendered directly without it.
  auto selected = lists;
  selected.SetSelection({1, 0, 0});
  // Exact equality is fair here, as both sides render directly over the same area and start their
  // rows at the same origin.
  EXPECT_EQ(level.Cached(cache, selected, kExposure, kLevel), level.Direct(selected, kExposure, kLevel));
  // Guards the check above: if the selection had no effect on the pixels, the bypass would prove
  // nothing.
  EXPECT_NE(level.Direct(selected, kExposure, kLevel), level.Direct(lists, kExposure, kLevel));
  EXPECT_EQ(cache.TilesRendered(), 4 * tiles);
}

// Counts the range dabs drawn (one call per dab and rendered tile) and can
// fail the first of them with a cancel.
class CountingRange : public wz_color_range_source {
 public:
  wz_range_mask_params RangeFor(const dng_point_real64&, real64) const override { return {}; }
  // Runs on several threads at once through a const interface, hence the mutable atomics.
  // Returning no image gives the same pixels as having no range source, so results can be compared
  // with Direct, which passes none.
  const dng_image* LevelImage(uint32) const override {
    ++calls;
    // The exchange hands false to exactly one caller, so one call throws however many arrive
    // together. When failFirst is off, the flag is not touched.
    if (failFirst && !failed.exchange(true)) ThrowUserCanceled();
    return nullptr;
  }
  static void ThrowUserCanceled() { dng_throw_exception(dng_error_user_cancel); }
  // A plain bool, so it has to be set before the threads start and left alone while they run.
  bool failFirst = false;
  mutable std::atomic<uint32> calls{0};
  mutable std::atomic<bool> failed{false};
};

// Eight threads each ask for every tile, in orders of their own.
void RenderOnThreads(Level& level, wz_render_channel_cache& cache, const wz_local_correction_lists& lists,
                     const CountingRange& range, std::vector<std::vector<float>>& results,
                     std::atomic<uint32>& cancels) {
  const auto tiles = level.Tiles();
  // Sized up front so the vector does not move while threads write to it. Thread t owns the
  // stretch from t * tiles.size(), so no two threads touch the same element. An entry that stays
  // empty marks a request that threw.
  results.assign(8 * tiles.size(), {});
  std::vector<std::thread> threads;
  // The thread number is captured by value because the loop goes on changing it; everything else
  // is shared by reference and must outlive the threads.
  for (size_t t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (size_t k = 0; k < tiles.size(); ++k) {
        // Steps of 5 from a start that differs by thread make the threads collide on some tiles
        // and spread over others. With four tiles, thread 1 goes 3, 0, 1, 2. Each tile is reached
        // only while the tile count has no factor of 5.
        const size_t i = (k * 5 + t * 3) % tiles.size();
        // An exception that escaped a thread's function would end the whole process, so it is
        // caught here and turned into a count.
        try {
          results[t * tiles.size() + i] = level.Cached(cache, lists, kExposure, tiles[i], &range);
        } catch (const dng_exception& e) {
          if (e.ErrorCode() == dng_error_user_cancel) ++cancels;
        }
      }
    });
  // Joining comes before returning because the threads still refer to the local tile list.
  for (auto& thread : threads) thread.join();
}

TEST(RenderChannelCache, ThreadsRenderEachTileOnce) {
  Level level;
  wz_render_channel_cache_impl cache;
  const auto lists = Corrections(1.0f, true);
  CountingRange range;
  std::vector<std::vector<float>> results;
  std::atomic<uint32> cancels{0};
  RenderOnThreads(level, cache, lists, range, results, cancels);
  const auto tiles = level.Tiles();
  // With a single tile all orders would be the same and the test would say little about
  // concurrency.
  ASSERT_GT(tiles.size(), 1u);
  // Eight threads asked for each tile, yet each was rendered once: the other seven requests had to
  // wait for it or find it ready.
  EXPECT_EQ(cache.TilesRendered(), tiles.size());
  EXPECT_EQ(cancels.load(), 0u);
  // The remainder turns a result's index back into its tile: with four tiles, entry 13 is thread
  // 3's answer for tile 1. Exact equality holds because cached and direct rendering cover the same
  // tile from the same origin.
  for (size_t i = 0; i < results.size(); ++i)
    EXPECT_EQ(results[i], level.Direct(lists, kExposure, tiles[i % tiles.size()])) << i;
}

TEST(RenderChannelCache, AFailedTileIsReleasedAndTheFailurePropagates) {
  Level level;
  wz_render_channel_cache_impl cache;
  const auto lists = Corrections(1.0f, true);
  CountingRange range;
  range.failFirst = true;
  std::vector<std::vector<float>> results;
  std::atomic<uint32> cancels{0};
  RenderOnThreads(level, cache, lists, range, results, cancels);
  // Only the thread that was rendering sees the cancel. Threads waiting for that tile must not
  // inherit the failure; one of the later requests renders it instead.
  EXPECT_EQ(cancels.load(), 1u);
  const auto tiles = level.Tiles();
  // The attempt that threw is not counted, so the total matches a run without a failure.
  EXPECT_EQ(cache.TilesRendered(), tiles.size());
  size_t answered = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].empty()) continue;
    ++answered;
    EXPECT_EQ(results[i], level.Direct(lists, kExposure, tiles[i % tiles.size()])) << i;
  }
  // Of the eight answers for each tile, just the cancelled one is absent; nothing hangs and
  // nothing else is lost.
  EXPECT_EQ(answered, results.size() - 1);
  // The slot was given back: a new state can replace either slot.
  level.Cached(cache, Corrections(0.5f), kExposure, kLevel);
  // Two new states need both slots. If the failed render had left its slot marked as in use, one
  // of them could not be stored; as it is, the count grows by one full set of tiles for each.
  level.Cached(cache, Corrections(0.25f), kExposure, kLevel);
  EXPECT_EQ(cache.TilesRendered(), 3 * tiles.size());
}

}  // namespace

namespace {

TEST(RenderChannelCache, TheRendersChannelsGoThroughTheContextsCache) {
  auto cache = std::make_shared<wz_render_channel_cache_impl>();
  // Built with the same arguments as the context in Level, which keeps the direct rendering below
  // comparable.
  auto context = std::make_shared<wz_local_render_context>(kLevel, 1.4, 1);
  context->SetChannelCache(cache);
  const auto lists = Corrections();
  const wz_local_correction_channels channels(lists, context);
  FloatPlanes p(kLevel, 1);
  EXPECT_TRUE(channels.RenderMask(kExposure, kLevel, p.buffer, nullptr));
  Level level;
  // Proves the path taken: direct rendering would give the same picture but leave this counter at
  // zero.
  EXPECT_EQ(cache->TilesRendered(), level.Tiles().size());
  ExpectClose(Level::Values(p, kLevel), level.Direct(lists, kExposure, kLevel));
}

}  // namespace

namespace {

using tree = wz_composite_cache_tree;

TEST(MaskCache, ChosenByTheTuning) {
  auto cache = std::dynamic_pointer_cast<wz_mask_cache>(MakeRenderChannelCache(Tuning(2, 30000000, true)));
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->Holders().Budget(), 30000000u);
  EXPECT_TRUE(cache->Logging());
  // The parser keeps a budget of 0 as it is; the replacement by 20000000 happens when the cache is
  // made.
  cache = std::dynamic_pointer_cast<wz_mask_cache>(MakeRenderChannelCache(Tuning(2, 0)));
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(cache->Holders().Budget(), 20000000u);
}

TEST(MaskCache, EqualsDirectRenderingForSummedAndScreenedChannels) {
  Level level;
  // Compare mode must not alter the pixels, so the whole set of areas is run with it off and on,
  // each time with a fresh cache.
  for (bool compare : {false, true}) {
    wz_mask_cache cache(0, compare, false);
    auto lists = Corrections();
    // Two screened corrections overlap where the stroke meets the ramp.
    const dng_int_rect areas[] = {kLevel, dng_int_rect(-20, -30, 330, 460), dng_int_rect(97, 133, 181, 250),
                                  dng_int_rect(-40, -40, -10, 20)};
    for (uint32 channel : {kExposure, kToningSaturation})
      for (const dng_int_rect& area : areas) {
        SCOPED_TRACE(testing::Message() << compare << " " << channel << " " << area.t << "," << area.l);
        ExpectClose(level.Cached(cache, lists, channel, area), level.Direct(lists, channel, area));
      }
    // Leaving the selected correction out rebuilds the tree without it.
    lists.SetSelection({1, 1, 0});
    ExpectClose(level.Cached(cache, lists, kExposure, kLevel), level.Direct(lists, kExposure, kLevel));
  }
}

TEST(MaskCache, MaskTreesMatchTheMaskList) {
  Level level;
  wz_mask_cache cache(0, false, false);
  wz_holder_cache& holders = cache.Holders();
  // One mask at half value, three masks with a weakened gradient in the middle, and a gradient of
  // value 0 ahead of a paint mask. They cover a lone mask, a longer chain and a mask that adds
  // nothing.
  const std::vector<std::vector<wz_mask_ref>> lists = {
      {Paint({{0.5, 0.5, 0.2f, 1.0f, 0.5f}}, 0.5)},
      {Paint({{0.4, 0.3, 0.2f, 0.8f, 0.5f}}), Gradient(0.1, 0.2, 0.9, 0.7, 0.25),
       Paint({{0.6, 0.6, 0.1f, 1.0f, 0.2f}})},
      {Gradient(0.1, 0.2, 0.9, 0.7, 0.0), Paint({{0.6, 0.6, 0.1f, 1.0f, 0.2f}}, 0.75)},
  };
  for (const auto& masks : lists) {
    // The cached planes start at 7.0, outside the range of a mask, so leftovers cannot pass for
    // output.
    FloatPlanes direct(kLevel, 2), cached(kLevel, 2, 7.0f);
    wz_range_buffer range;
    RenderMaskList(masks, kLevel, direct.buffer, 0, direct.buffer, 1, level.context, nullptr, range, level.allocator,
                   false);
    EXPECT_TRUE(cache.RenderMasks(masks, kLevel, cached.buffer, 0, cached.buffer, 1, level.context, nullptr, range,
                                  level.allocator, false));
    ExpectClose(Level::Values(cached, kLevel), Level::Values(direct, kLevel));
  }
  // A single mask of MaskValue 0.5 is a composite without a right child:
  // half the mask.
  wz_tree_context context{holders, level.context, nullptr, level.allocator};
  auto half = BuildMaskTree(lists[0], 0, 1, context);
  // The kind is checked before the node is moved into the tree below, after which the pointer is
  // empty.
  EXPECT_EQ(half->Kind(), tree::kMaskComposite);
  FloatPlanes mask(kLevel, 1), halved(kLevel, 1);
  wz_range_buffer range;
  RenderMask(*lists[0][0], kLevel, mask.buffer, 0, level.context, nullptr, range, level.allocator);
  EXPECT_TRUE(tree(std::move(half)).EvaluateInto(kLevel, halved.buffer, context));
  // Row 150, column 210 is the middle of the level, where the dab is centred, so the value is not
  // a trivial zero. Multiplying by 0.5 loses no precision, which allows an exact check.
  EXPECT_EQ(halved.At(150, 210), 0.5f * mask.At(150, 210));
  ExpectClose(Level::Values(halved, kLevel), [&] {
    auto v = Level::Values(mask, kLevel);
    for (float& x : v) x *= 0.5f;
    return v;
  }());
}

TEST(MaskCache, NodesAreSharedAndSurviveAmountChanges) {
  Level level;
  wz_mask_cache cache(0, false, false);
  wz_holder_cache& holders = cache.Holders();
  const size_t tiles = level.Tiles().size();
  const auto lists = Corrections();
  level.Cached(cache, lists, kExposure, kLevel);
  // The stroke and the ramp are two mask nodes, each computed once for each tile, while their sum
  // is a single node.
  EXPECT_EQ(holders.TilesComputed(tree::kMask), 2 * tiles);
  EXPECT_EQ(holders.TilesComputed(tree::kCorrectionComposite), tiles);
  // A new amount rebuilds the tree; only the sum is computed again.
  const auto changed = Corrections(0.5f);
  ExpectClose(level.Cached(cache, changed, kExposure, kLevel), level.Direct(changed, kExposure, kLevel));
  // The amount is no part of a mask's identity, so the mask tiles are found again although the
  // tree around them is new.
  EXPECT_EQ(holders.TilesComputed(tree::kMask), 2 * tiles);
  EXPECT_EQ(holders.TilesComputed(tree::kCorrectionComposite), 2 * tiles);
  // Two corrections with equal masks share the mask's holder: one mask,
  // two amounts and their sum.
  wz_mask_cache shared(0, false, false);
  wz_local_correction_lists same;
  const wz_mask_ref stroke = Paint({{0.4, 0.3, 0.2f, 0.8f, 0.5f}});
  same.ListByKind(0).push_back(Correction(kExposure, 0.5f, stroke));
  // The same stroke is built a second time as a separate object, so sharing has to rest on equal
  // content and not on an equal pointer.
  same.ListByKind(1).push_back(Correction(kExposure, 0.25f, Paint({{0.4, 0.3, 0.2f, 0.8f, 0.5f}})));
  ExpectClose(level.Cached(shared, same, kExposure, kLevel), level.Direct(same, kExposure, kLevel));
  EXPECT_EQ(shared.Holders().Holders(), 4u);
  EXPECT_EQ(shared.Holders().TilesComputed(tree::kMask), tiles);
}

TEST(MaskCache, ConstantTilesCostNothing) {
  Level level;
  wz_mask_cache cache(0, false, false);
  wz_local_correction_lists lists;
  // The level lies before the ramp's zero line: 0 everywhere.
  lists.ListByKind(1).push_back(Correction(kExposure, 0.5f, Gradient(2.0, 0.5, 3.0, 0.5)));
  // Prefilled with 5.0 to show that the cache writes the zeros itself even though it returns
  // false.
  FloatPlanes p(kLevel, 1, 5.0f);
  EXPECT_FALSE(cache.RenderChannel(lists, kExposure, kLevel, p.buffer, level.context, nullptr, level.allocator));
  EXPECT_EQ(Level::Values(p, kLevel), std::vector<float>(kLevel.Height() * kLevel.Width(), 0.0f));
  // Nothing is charged for tiles of one value, and the next check shows that they were really
  // computed and not skipped.
  EXPECT_EQ(cache.Holders().Used(), 0u);
  EXPECT_GT(cache.Holders().TilesComputed(tree::kMask), 0u);
}

TEST(MaskCache, ABudgetBelowOneTileStillRendersCorrectly) {
  Level level;
  // A budget of 1 cannot hold any tile, so the cache has to drop tiles that the rendering in
  // progress may still need. The second pass repeats the requests after that has happened.
  wz_mask_cache cache(1, false, false);
  const auto lists = Corrections();
  for (int pass = 0; pass < 2; ++pass)
    for (const dng_int_rect& tile : level.Tiles())
      ExpectClose(level.Cached(cache, lists, kExposure, tile), level.Direct(lists, kExposure, tile));
  // The total may pass the budget, but it stays within three times the first tile's pixel count
  // however many tiles were drawn.
  EXPECT_LE(cache.Holders().Used(), uint64(level.Tiles()[0].Height()) * level.Tiles()[0].Width() * 3);
}

TEST(MaskCache, TheUsedTotalDoesNotWrap) {
  wz_holder_cache holders(0);
  auto holder = holders.FindOrCreateHolder(dng_digest16());
  // Each amount fits in 32 bits but their sum does not: a 32-bit total would wrap from 6000000000
  // to 1705032704. Both the overall total and the holder's own size are checked.
  holders.AddComputed(*holder, 3000000000u);
  holders.AddComputed(*holder, 3000000000u);
  EXPECT_EQ(holders.Used(), 6000000000u);
  EXPECT_EQ(holder->Size(), 6000000000u);
  // An equal digest leads back to the existing holder instead of making a second one.
  EXPECT_EQ(holders.FindOrCreateHolder(dng_digest16()), holder);
}

TEST(MaskCache, ThreadsComputeEachTileOnce) {
  Level level;
  wz_mask_cache cache(0, false, false);
  const auto lists = Corrections(1.0f, true);
  CountingRange range;
  std::vector<std::vector<float>> results;
  std::atomic<uint32> cancels{0};
  RenderOnThreads(level, cache, lists, range, results, cancels);
  const auto tiles = level.Tiles();
  EXPECT_EQ(cancels.load(), 0u);
  // Two masks and one sum for each tile, the same figures as with one thread, although eight
  // threads asked for each tile.
  EXPECT_EQ(cache.Holders().TilesComputed(tree::kMask), 2 * tiles.size());
  EXPECT_EQ(cache.Holders().TilesComputed(tree::kCorrectionComposite), tiles.size());
  for (size_t i = 0; i < results.size(); ++i)
    ExpectClose(results[i], level.Direct(lists, kExposure, tiles[i % tiles.size()]));
}

TEST(MaskCache, AFailedTileIsReleasedAndTheFailurePropagates) {
  Level level;
  wz_mask_cache cache(0, false, false);
  const auto lists = Corrections(1.0f, true);
  CountingRange range;
  range.failFirst = true;
  std::vector<std::vector<float>> results;
  std::atomic<uint32> cancels{0};
  RenderOnThreads(level, cache, lists, range, results, cancels);
  EXPECT_EQ(cancels.load(), 1u);
  const auto tiles = level.Tiles();
  size_t answered = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].empty()) continue;
    ++answered;
    ExpectClose(results[i], level.Direct(lists, kExposure, tiles[i % tiles.size()]));
  }
  EXPECT_EQ(answered, results.size() - 1);
  // The cancelled tile was computed by another request and counted once, so the failure leaves no
  // gap and no extra count.
  EXPECT_EQ(cache.Holders().TilesComputed(tree::kCorrectionComposite), tiles.size());
}

}  // namespace

}  // namespace render_channel_cache_test
