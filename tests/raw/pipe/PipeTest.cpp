/*
 * Tests the pipe as a whole: it takes stages, chooses tile size, sample kinds, signedness and
 * thread count in Prepare, then drives tiles through the stages in order. Most tests put small
 * probe stages in front of or behind the behaviour in question and watch what reaches them. The
 * order of use is append, optionally fix the tile size, prepare, run; a pipe can be prepared again
 * with other settings. The last tests render a complete chain and compare it with a plain
 * arithmetic model and with itself on another number of threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <chrono>
#include <vector>

#include "PipeTestStages.h"
#include "tests/dng/foundation/DngTestSupport.h"
#include "raw/input/wz_host.h"
#include "raw/pipe/wz_thread.h"

namespace pipe_test {

namespace {

using namespace raw_pipe_test;

// Reports its own destruction through a flag. The flag is held by reference, so it has to be
// declared before the stage or pipe that may set it.
struct Counted : wz_pipe_stage {
  explicit Counted(bool& deleted) : fDeleted(deleted) { fSupports16 = true; }
  ~Counted() override { fDeleted = true; }
  bool& fDeleted;
};

TEST(Pipe, HoldsAHundredStagesAndRefusesTheNext) {
  wz_pipe pipe;
  std::vector<std::unique_ptr<wz_pipe_stage>> kept;
  for (uint32 i = 0; i < 100; ++i) {
    kept.push_back(std::make_unique<wz_pipe_stage>());
    EXPECT_EQ(pipe.AppendStage(kept.back().get(), false), i);
  }
  bool ownedDeleted = false, sharedDeleted = false;
  Counted shared(sharedDeleted);
  // Ownership passes with the call even when the call fails: the pipe deletes the refused stage,
  // otherwise it would leak. A stage passed with false stays the caller's and is left alone.
  EXPECT_EQ(DngErrorOf([&] { pipe.AppendStage(new Counted(ownedDeleted), true); }), 100000);
  EXPECT_TRUE(ownedDeleted);
  EXPECT_EQ(DngErrorOf([&] { pipe.AppendStage(&shared, false); }), 100000);
  EXPECT_FALSE(sharedDeleted);
  EXPECT_EQ(pipe.StageCount(), 100u);
}

TEST(Pipe, OwnedStagesGoWithThePipe) {
  bool owned = false, shared = false;
  Counted sharedStage(shared);
  {
    wz_pipe pipe;
    pipe.AppendStage(new Counted(owned), true);
    pipe.AppendStage(&sharedStage, false);
    // A null stage is refused without taking a place, so the count stays at two.
    EXPECT_EQ(DngErrorOf([&] { pipe.AppendStage(nullptr, false); }), 100000);
    EXPECT_EQ(pipe.StageCount(), 2u);
  }
  EXPECT_TRUE(owned);
  EXPECT_FALSE(shared);
}

// A fixed size of 100 becomes 96, a multiple of 32. The area has 200 rows and 150 columns, which
// takes 3 x 2 = 6 tiles.
TEST(Pipe, OneStageProcessesEveryTileAndNothingElse) {
  dng_host host;
  wz_pipe pipe;
  ProbeStage stage;
  stage.fSupports16 = true;
  stage.fDstPlanes = 1;
  std::vector<dng_int_rect> tiles;
  stage.on16 = [&](wz_pipe&, uint32, wz_pipe_buffer_16& b, const dng_int_rect& a) {
    EXPECT_EQ(b.Area(), a);
    tiles.push_back(a);
  };
  pipe.AppendStage(&stage, false);
  pipe.SetFixedTileSize(100);
  pipe.PrepareAndRun(host, dng_int_rect(0, 0, 200, 150), wz_buffer_16, wz_buffer_none);
  uint64 pixels = 0;
  for (const dng_int_rect& t : tiles) pixels += uint64(t.Width()) * t.Height();
  EXPECT_EQ(pixels, 200u * 150u);
  EXPECT_EQ(tiles.size(), 6u);  // 96-pixel tiles over 200 x 150 (balanced by the tile walker)
}

// The fixed size is cut to a multiple of 32 and held within 32 to 512, then clipped to the area:
// 1000 gives 512, 20 gives 32, and 100 gives 96. It is not shrunk for memory: one 16-bit plane of
// 512 x 512 takes 532,544 bytes, more than the 409,600 the free search allows, and the tile stays
// at 512.
TEST(Pipe, TileSearchStartsAt512AndHonoursAFixedSize) {
  struct Case {
    dng_int_rect area;
    uint32 fixed;
    dng_int_point expected;
  } cases[] = {
      {dng_int_rect(0, 0, 100, 3000), 0, dng_int_point(100, 512)},
      {dng_int_rect(0, 0, 4000, 6000), 1000, dng_int_point(512, 512)},
      {dng_int_rect(0, 0, 4000, 6000), 20, dng_int_point(32, 32)},
      {dng_int_rect(0, 0, 4000, 6000), 100, dng_int_point(96, 96)},
      {dng_int_rect(0, 0, 50, 6000), 100, dng_int_point(50, 96)},
  };
  dng_host host;
  for (const Case& c : cases) {
    wz_pipe pipe;
    SourceStage source(1);
    pipe.AppendStage(&source, false);
    pipe.SetFixedTileSize(c.fixed);
    pipe.Prepare(host, c.area, wz_buffer_16, wz_buffer_none);
    EXPECT_EQ(pipe.MaxTileSize(), c.expected) << c.fixed;
  }
}

TEST(Pipe, TileSearchShrinksUntilBuffersFitOrTilesReach32) {
  dng_host host;
  // Three planes in float: 512 x 512 needs 3 MB a buffer; the search shrinks
  // by 2^-1/4 steps to the first size within 409,600 bytes.
  {
    wz_pipe pipe;
    SourceStage source(3);
    GainStage gain(1.0f, 0.0f, wz_range_any_in_unbounded_out);
    pipe.AppendStage(&source, false);
    pipe.AppendStage(&gain, false);
    pipe.Prepare(host, dng_int_rect(0, 0, 4000, 6000), wz_buffer_16, wz_buffer_none);
    const dng_int_point tile = pipe.MaxTileSize();
    // A float tile of 168 takes 172 x 3 x 168 x 4 + 64 = 346,816 bytes, while 208 would take
    // 529,216. The search stops at its first step that fits, which need not be the largest tile
    // that would: 176 needs 380,224 bytes.
    EXPECT_EQ(tile, dng_int_point(168, 168));
    EXPECT_LE(wz_pipe_buffer_32::BytesNeeded(tile, 3), 409600u);
    EXPECT_GT(wz_pipe_buffer_32::BytesNeeded(dng_int_point(208, 208), 3), 409600u);
  }
  // So many planes that no size fits: the last size whose larger side is at least 32.
  {
    wz_pipe pipe;
    // With 400 planes even a 32 x 32 tile takes 40 x 400 x 32 x 2 + 64 = 1,024,064 bytes. The
    // limit is then exceeded rather than the tile made smaller.
    SourceStage source(400);
    pipe.AppendStage(&source, false);
    pipe.Prepare(host, dng_int_rect(0, 0, 4000, 6000), wz_buffer_16, wz_buffer_none);
    EXPECT_EQ(pipe.MaxTileSize(), dng_int_point(32, 32));
  }
}

TEST(Pipe, ChoosesKindsAndSignednessPerStage) {
  dng_host host;
  wz_pipe pipe;
  SourceStage source;                                         // 16 only, either signedness
  BoxStage box;                                               // 16 only, signed only
  SquareStage square;                                         // both kinds, both signednesses
  GainStage gain(1.0f, 0.0f, wz_range_any_in_unbounded_out);  // float only
  CaptureStage sink(dng_int_rect(0, 0, 64, 64));              // 16 only, unsigned
  for (wz_pipe_stage* s : std::initializer_list<wz_pipe_stage*>{&source, &box, &square, &gain, &sink})
    pipe.AppendStage(s, false);
  pipe.Prepare(host, dng_int_rect(0, 0, 64, 64), wz_buffer_16, wz_buffer_none);
  const uint32 kinds[] = {1, 1, 1, 2, 1};
  // The box accepts signed samples only, and its neighbours that take either coding run signed
  // too. The sign is false for the float stage, and the sink gets the unsigned coding it needs.
  const bool signs[] = {true, true, true, false, false};
  for (uint32 i = 0; i < 5; ++i) {
    EXPECT_EQ(pipe.BufferKind(i), kinds[i]) << i;
    EXPECT_EQ(pipe.IsSigned(i), signs[i]) << i;
  }
  // Asked for float, the two-kind stage follows; one-kind stages keep theirs.
  pipe.Prepare(host, dng_int_rect(0, 0, 64, 64), wz_buffer_32, wz_buffer_none);
  EXPECT_EQ(pipe.BufferKind(2), 2u);
  EXPECT_EQ(pipe.BufferKind(0), 1u);

  wz_pipe empty;
  wz_pipe_stage none;
  empty.AppendStage(&none, false);
  // A stage that supports neither kind leaves nothing to choose, so Prepare itself fails and no
  // run is needed to find out.
  EXPECT_EQ(DngErrorOf([&] { empty.Prepare(host, dng_int_rect(0, 0, 8, 8), 0, 0); }), 100000);
}

// Between a float stage whose output may leave 0..1 and the next, the pipe
// pins only where the next stage asks for pinned input.
TEST(Pipe, PinsFloatDataOnlyForStagesThatNeedIt) {
  struct Case {
    int32 secondMode;
    bool pinned;
  } cases[] = {{0, true}, {2, true}, {1, false}, {3, false}, {4, false}};
  // Modes 0 and 2 ask for pinned input; 1, 3 and 4 take any. An extra pin would not be harmless
  // for those three, as it would destroy values that the stage is meant to see.
  for (const Case& c : cases) {
    dng_host host;
    wz_pipe pipe;
    ProbeStage source, second;
    source.fSupports32 = true;
    source.fDstPlanes = 1;
    source.fRangeMode = wz_range_any_in_unbounded_out;
    source.on32 = [](wz_pipe&, uint32, wz_pipe_buffer_32& b, const dng_int_rect& a) {
      // Values alternate between below 0 and above 1, so both ends of the range are tried. Writing
      // one row is enough because the area is one row high.
      for (int32 col = a.l; col < a.r; ++col) *b.fBuffer.DirtyPixel_T<float>(a.t, col) = col % 2 ? 1.5f : -0.5f;
    };
    second.fSupports32 = true;
    second.fDstPlanes = 1;
    second.fRangeMode = c.secondMode;
    bool sawOutside = false;
    second.on32 = [&](wz_pipe&, uint32, wz_pipe_buffer_32& b, const dng_int_rect& a) {
      for (int32 col = a.l; col < a.r; ++col) {
        const float v = *b.fBuffer.ConstPixel_T<float>(a.t, col);
        if (v < 0.0f || v > 1.0f) sawOutside = true;
      }
    };
    pipe.AppendStage(&source, false);
    pipe.AppendStage(&second, false);
    pipe.PrepareAndRun(host, dng_int_rect(0, 0, 1, 8), wz_buffer_32, wz_buffer_none);
    // The source is mode 4 in all cases, so the second stage's mode alone decides the outcome.
    EXPECT_EQ(sawOutside, !c.pinned) << c.secondMode;
  }
}

// The over-range state travels through stages that pass it on (mode 3)
// and ends at a stage that bounds its output (mode 1).
TEST(Pipe, OverRangeStatePassesThroughModeThreeStages) {
  // The pipe goes by what the modes declare and does not look at samples. With 4 then 3 the doubt
  // survives to the last stage and 2.0 is pinned to 1.0. With 4 then 1 the middle stage promises
  // bounded output, and with 1 then 3 there was no doubt to pass on, so in both the 2.0 arrives
  // untouched.
  struct Case {
    int32 sourceMode, middleMode;
    bool pinnedAtEnd;
  } cases[] = {{4, 3, true}, {4, 1, false}, {1, 3, false}};
  for (const Case& c : cases) {
    dng_host host;
    wz_pipe pipe;
    ProbeStage source, middle, last;
    for (ProbeStage* s : {&source, &middle, &last}) {
      s->fSupports32 = true;
      s->fDstPlanes = 1;
    }
    source.fRangeMode = c.sourceMode;
    middle.fRangeMode = c.middleMode;
    // The last stage wants pinned input, so it is the place where a pin would happen if the state
    // calls for one.
    last.fRangeMode = wz_range_pinned_in_bounded_out;
    // The middle stage writes values outside 0..1 whatever it declares.
    source.on32 = middle.on32 = [](wz_pipe&, uint32, wz_pipe_buffer_32& b, const dng_int_rect& a) {
      for (int32 col = a.l; col < a.r; ++col) *b.fBuffer.DirtyPixel_T<float>(a.t, col) = 2.0f;
    };
    float seen = 0.0f;
    last.on32 = [&](wz_pipe&, uint32, wz_pipe_buffer_32& b, const dng_int_rect& a) {
      seen = *b.fBuffer.ConstPixel_T<float>(a.t, a.l);
    };
    for (ProbeStage* s : {&source, &middle, &last}) pipe.AppendStage(s, false);
    pipe.PrepareAndRun(host, dng_int_rect(0, 0, 1, 4), wz_buffer_32, wz_buffer_none);
    EXPECT_EQ(seen, c.pinnedAtEnd ? 1.0f : 2.0f) << c.sourceMode << " " << c.middleMode;
  }
}

// Eight threads of 21 MB buffers would pass 50 MiB: two remain.
TEST(Pipe, BufferMemoryLimitsTheThreadCount) {
  ThreadLimit limit(8);
  dng_host host;
  wz_pipe pipe;
  SourceStage source(40);
  pipe.AppendStage(&source, false);
  // The size is fixed so that the buffers stay large: 520 x 40 planes x 512 x 2 + 64 = 21,299,264
  // bytes. Two of them fit in 52,428,800 bytes and a third does not.
  pipe.SetFixedTileSize(512);
  pipe.Prepare(host, dng_int_rect(0, 0, 4000, 6000), wz_buffer_16, wz_buffer_none);
  EXPECT_EQ(pipe.ThreadCount(), 2u);
  // Preparing again recomputes the limit. A 32 x 32 tile takes 102,464 bytes, so eight threads
  // need well under 1 MB and all are allowed.
  pipe.SetFixedTileSize(32);
  pipe.Prepare(host, dng_int_rect(0, 0, 4000, 6000), wz_buffer_16, wz_buffer_none);
  EXPECT_EQ(pipe.ThreadCount(), 8u);
}

// A stage whose tile sizes understate what its areas need would have the
// stage before it write past its buffer: refused before anything is written.
TEST(Pipe, AStageWhoseAreasOutgrowTheBuffersIsRefused) {
  // For the 64 x 64 tile the sink asks for, this stage wants a 264 x 264 source area while its
  // tile size still says 64 x 64. Buffers are sized from SrcTileSize and filled by SrcArea, so the
  // two must agree.
  struct Liar : BoxStage {
    dng_int_rect SrcArea(const dng_int_rect& a) override {
      return dng_int_rect(a.t - 100, a.l - 100, a.b + 100, a.r + 100);
    }
    dng_int_point SrcTileSize(const dng_int_point& size, const dng_int_rect&) override { return size; }
  };
  dng_host host;
  wz_pipe pipe;
  SourceStage source;
  Liar liar;
  CaptureStage sink(dng_int_rect(0, 0, 64, 64));
  for (wz_pipe_stage* s : std::initializer_list<wz_pipe_stage*>{&source, &liar, &sink}) pipe.AppendStage(s, false);
  EXPECT_EQ(DngErrorOf([&] { pipe.PrepareAndRun(host, sink.fImage); }), 100000);
  // No tile reached the sink, so the refusal came before any output.
  EXPECT_EQ(sink.fTiles.load(), 0u);
}

TEST(Pipe, ScratchIsHandedOutWithinTheReservation) {
  dng_host host;
  wz_pipe pipe;
  ProbeStage first, second;
  uint32 reserved = 0;
  first.fSupports16 = second.fSupports16 = true;
  first.fDstPlanes = second.fDstPlanes = 1;
  // Scratch is reserved while the pipe prepares and handed out while it runs. The reservation
  // comes back larger than the request, 1088 bytes for 1000.
  first.onPrepare = [&](wz_pipe& p) { reserved = p.ReserveScratch(1000, "first"); };
  int32 overrun = 0;
  void* firstSlice = nullptr;
  first.on16 = [&](wz_pipe& p, uint32 t, wz_pipe_buffer_16&, const dng_int_rect&) {
    firstSlice = p.AcquireScratch(t, 1000, "first");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(firstSlice) % 16, 0u);
    std::memset(firstSlice, 0xAB, 1000);
    // The extra 88 bytes are not for use: once the 1000-byte slice is out, one more byte is
    // refused. The error is caught here so that the run goes on to the second stage.
    overrun = DngErrorOf([&] { p.AcquireScratch(t, 1, "more"); });
  };
  void* secondSlice = nullptr;
  second.on16 = [&](wz_pipe& p, uint32 t, wz_pipe_buffer_16&, const dng_int_rect&) {
    // This stage reserved nothing and lives off the first one's reservation. That works because
    // the stages of a tile run one after another and share the same memory, so a slice is valid
    // only until its stage returns.
    secondSlice = p.AcquireScratch(t, 1000, "second");
  };
  pipe.AppendStage(&first, false);
  pipe.AppendStage(&second, false);
  // The area is a single small tile, so the callbacks run once and the two pointers belong to the
  // same tile.
  pipe.PrepareAndRun(host, dng_int_rect(0, 0, 8, 8), wz_buffer_16, wz_buffer_none);
  EXPECT_EQ(reserved, 1088u);
  EXPECT_EQ(pipe.LargestScratch(), 1088u);
  EXPECT_EQ(overrun, 100000);
  EXPECT_EQ(secondSlice, firstSlice);  // each stage starts again from the tile's count
}

// A cancelling sniffer: user cancel from the n-th poll on.
class CancelAfter : public dng_abort_sniffer {
 public:
  explicit CancelAfter(int polls) : fLeft(polls) {}
  bool IsThreadSafe() override { return true; }
  void Sniff() override {
    // fetch_sub returns the count before the subtraction. Started at 3, three polls pass and the
    // fourth throws; started at 0, the first one throws. The count keeps falling, so later polls
    // throw as well. It is atomic because the class declares itself callable from several threads.
    if (fLeft.fetch_sub(1) <= 0) dng_throw_exception(dng_error_user_cancel);
  }

 private:
  std::atomic<int> fLeft;
};

TEST(Pipe, CancelEndsTheRunAndLeavesThePipeUsable) {
  for (uint32 threads : {1u, 4u}) {
    ThreadLimit limit(threads);
    // On threads the caller's sniffer is polled every 0.1 s: slow tiles make sure a poll comes.
    CancelAfter cancel(threads == 1 ? 3 : 0);
    wz_host host(nullptr, &cancel);
    wz_pipe pipe;
    SourceStage source;
    ProbeStage slow;
    slow.fSupports16 = true;
    slow.fDstPlanes = 3;
    // Atomic because worker threads read it while they process tiles; it is cleared only between
    // the two runs.
    std::atomic<bool> slowTiles{true};
    slow.on16 = [&](wz_pipe&, uint32, wz_pipe_buffer_16&, const dng_int_rect&) {
      if (slowTiles) std::this_thread::sleep_for(std::chrono::milliseconds(40));
    };
    CaptureStage sink(dng_int_rect(0, 0, 600, 800));
    pipe.AppendStage(&source, false);
    pipe.AppendStage(&slow, false);
    pipe.AppendStage(&sink, false);
    EXPECT_EQ(DngErrorOf([&] { pipe.PrepareAndRun(host, sink.fImage); }), 100003) << threads;
    // The exception must not leave the run's state behind: a sniffer pointer kept here could
    // outlast its host, and scratch still counted as used would shrink what the next run can
    // acquire.
    EXPECT_EQ(pipe.ThreadSniffer(0), nullptr);
    EXPECT_EQ(pipe.ScratchUsed(0), 0u);
    // The cancelled run may already have delivered some tiles, so the second run is measured
    // against this count and not against zero.
    const uint32 before = sink.fTiles.load();
    slowTiles = false;
    wz_host quiet;
    pipe.PrepareAndRun(quiet, sink.fImage);
    EXPECT_GT(sink.fTiles.load(), before);
  }
}

// Hides the shared helper of the same name, which is why the call inside is qualified. It also
// checks that the pipe really used the requested number of threads; without that, comparing one
// worker with eight could compare two equal runs.
std::vector<uint16_t> RenderTestPipe(const dng_int_rect& image, uint32 threads) {
  uint32 used = 0;
  std::vector<uint16_t> pixels = raw_pipe_test::RenderTestPipe(image, threads, &used);
  EXPECT_EQ(used, threads);
  return pixels;
}

// Clamps to 0..1 and turns NaN into 0: with NaN all the comparisons are false, so the last branch
// is taken.
double Pinned(double v) { return v > 0.0 && v <= 1.0 ? v : (v > 0.5 ? 1.0 : 0.0); }

TEST(Pipe, ResultIsTheModelsWithinRounding) {
  // The origin is neither zero nor positive throughout, so code that mistakes coordinates for
  // indexes reads the wrong samples.
  const dng_int_rect image(-3, 5, 117, 205);
  const std::vector<uint16_t> out = RenderTestPipe(image, 4);
  double worst = 0.0;
  for (int32 r = image.t; r < image.b; ++r)
    for (int32 c = image.l; c < image.r; ++c)
      for (uint32 p = 0; p < 3; ++p) {
        // The model is gain, pin, 3 x 3 mean, square. A flat sample of half scale gives 0.5 x 1.25
        // - 0.1 = 0.525, squared 0.2756, about code 18063. The pin has to come before the mean:
        // samples below 0.08 or above 0.88 of full scale leave the range and would otherwise pull
        // the mean with them. At the image's edge the mean takes source samples from outside it.
        double sum = 0.0;
        for (int32 dr = -1; dr <= 1; ++dr)
          for (int32 dc = -1; dc <= 1; ++dc) sum += Pinned(SyntheticSample(r + dr, c + dc, p) / 65535.0 * 1.25 - 0.1);
        const double mean = sum / 9.0;
        const double expected = mean * mean * 65535.0;
        const size_t at = (size_t(r - image.t) * image.Width() + size_t(c - image.l)) * 3 + p;
        worst = std::max(worst, std::fabs(out[at] - expected));
      }
  // The tolerance is in 16-bit codes. Squaring can double an error made before it, so rounding on
  // the way shows up enlarged in the output.
  EXPECT_LT(worst, 3.0);
}

// The width of the 6000 x 4000 case, so the same strips of 752 columns cut
// through tiles, at a height the sanitizer build runs in seconds;
// bench/raw/pipe runs the whole image.
TEST(Pipe, OneAndEightWorkersGiveIdenticalBytes) {
  // 240 rows by 6000 columns. Equality to the last bit demands that no sample depends on which
  // worker made it or on the order in which tiles finish.
  const dng_int_rect image(0, 0, 240, 6000);
  const std::vector<uint16_t> one = RenderTestPipe(image, 1);
  const std::vector<uint16_t> eight = RenderTestPipe(image, 8);
  ASSERT_EQ(one.size(), eight.size());
  EXPECT_TRUE(one == eight);
}

}  // namespace

}  // namespace pipe_test
