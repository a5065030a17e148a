// The SSE2 overlay against the reference kernels: every SSE2 slot runs on
// copies of the same inputs (special values, every count to 67, several
// strides, every placement, buffers that end at an inaccessible page) and
// must give the reference's bytes, except for the differences each slot
// documents, which the oracles below apply to the reference's result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "KernelHarness.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace sse2_overlay_test {

namespace {

// Looks the kernel up by slot, independent of what is installed in the table. The cast is
// unchecked, so the caller must name the signature that belongs to the slot; the same holds for
// Fast.
template <typename Kernel>
Kernel Ref(unsigned slot) {
  return reinterpret_cast<Kernel>(ZelvReferenceKernel(slot));
}
template <typename Kernel>
Kernel Fast(unsigned slot) {
  return reinterpret_cast<Kernel>(ZelvFastKernel(slot));
}

std::vector<uint8_t> FloatBytes(const std::vector<float>& v) { return Bytes(v.data(), v.size() * 4); }

}  // namespace

TEST(SSE2Overlay, EverySSE2SlotHasItsOwnFormAndTheRestKeepTheReference) {
  // Each slot listed here is also compared with the reference in one of the tests below. A slot
  // that gains an SSE2 form needs both an entry here and such a comparison, or the loop below
  // fails on its changed pointer.
  const unsigned sse2[] = {3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  16,  19,  20,
                           21,  24,  25,  48,  50,  52,  64,  76,  78,  80,  92,  101, 102, 105,
                           111, 113, 138, 139, 140, 141, 142, 143, 147, 148, 149, 166};
  std::vector<bool> isFast(kZelvKernelSlotCount, false);
  for (unsigned s : sse2) {
    isFast[s] = true;
    EXPECT_NE(ZelvFastKernel(s), ZelvReferenceKernel(s)) << s;
  }
  for (unsigned s = 0; s < kZelvKernelSlotCount; ++s) {
    EXPECT_NE(ZelvReferenceKernel(s), nullptr) << s;
    // A slot without its own form must return the very same pointer, so installing the overlay
    // leaves it unchanged.
    if (!isFast[s]) {
      EXPECT_EQ(ZelvFastKernel(s), ZelvReferenceKernel(s)) << s;
    }
  }
  // Slots 19 and 20 share one SSE2 function, as do 24 and 25, while 21 has its own.
  EXPECT_EQ(ZelvFastKernel(19), ZelvFastKernel(20));
  EXPECT_EQ(ZelvFastKernel(24), ZelvFastKernel(25));
  EXPECT_NE(ZelvFastKernel(19), ZelvFastKernel(21));

  // Installing: the whole overlay, one slot alone, and back to reference.
  ZelvInstallKernels(true);
  for (unsigned s = 0; s < kZelvKernelSlotCount; ++s) EXPECT_EQ(ZelvKernelEntry(s), ZelvFastKernel(s)) << s;
  ZelvInstallKernels(false);
  // Installed on top of a full reference table, so exactly one entry may differ from the
  // reference.
  ZelvInstallSingleKernel(140, true);
  for (unsigned s = 0; s < kZelvKernelSlotCount; ++s)
    EXPECT_EQ(ZelvKernelEntry(s), s == 140 ? ZelvFastKernel(s) : ZelvReferenceKernel(s)) << s;
  // Leaves the whole table on the reference kernels, so tests that run later in the same process
  // and call through the table do not inherit the overlay.
  ZelvInstallSingleKernel(140, false);
  EXPECT_EQ(ZelvKernelEntry(140), ZelvReferenceKernel(140));
}

TEST(SSE2Overlay, FloatOperationsMatchTheReference) {
  // Parameters: a matrix with offsets, curve tables with their guard
  // entries, gammas inside and outside the table range, a tail threshold
  // below the table's end and at it.
  ZelvMatrixParams m;
  const float mm[9] = {0.4124f, 0.3576f, 0.1805f, -0.2126f, 0.7152f, 0.0722f, 0.0193f, -0.1192f, 0.9505f};
  std::copy(mm, mm + 9, m.m);
  m.offset[0] = 0.01f, m.offset[1] = -0.02f, m.offset[2] = 0.5f;
  m.factor[0] = 0.9f, m.factor[1] = 1.7f, m.factor[2] = -0.3f;
  // Room for indices -1 to 2049: 2049 table entries plus one guard at each end, 2051 floats in
  // all.
  std::vector<float> storage(2048 + 3);
  float* table = storage.data() + 1;
  // The min repeats the last value, so table[2049] equals table[2048], which is 1.0. An
  // interpolation that reads the entry after the last one therefore still gets a sensible
  // neighbour.
  for (int i = 0; i <= 2049; ++i) table[i] = std::pow(std::min(i, 2048) / 2048.0f, 1.0f / 2.2f);
  table[-1] = table[0];
  ZelvParametricCurve inRange{2.2f, 1, 0, 0, 0, 0, 0, 0}, outside{2.6f, 1, 0, 0, 0, 0, 0, 0};
  ZelvCurveTail tail{0.45f, 1.0f, 0.01f, -0.02f};
  std::vector<ZelvCurveParams> curves;
  // Two thresholds times two curves give four parameter sets. Each holds pointers to the locals
  // above, which must stay alive until the kernels have run.
  for (uint32_t threshold : {1800u, 2048u})
    for (const ZelvParametricCurve* c : {&inRange, &outside}) {
      ZelvCurveParams p;
      p.channel = 1;
      p.table = table;
      p.curve = c;
      p.threshold = threshold;
      p.tail = &tail;
      curves.push_back(p);
    }

  struct Case {
    unsigned slot;
    const void* params;
  };
  std::vector<Case> cases;
  // Slots 3 to 10 take matrix parameters; the slots in the next loop take curve parameters. The
  // void pointer hides the difference, so a slot paired with the wrong kind would misread its
  // parameters.
  for (unsigned s = 3; s <= 10; ++s) cases.push_back({s, &m});
  // Stores addresses of elements of curves, so that vector must not grow from here on.
  for (unsigned s : {11u, 12u, 13u, 16u})
    for (const ZelvCurveParams& c : curves) cases.push_back({s, &c});

  for (const Case& c : cases) {
    const ZelvFloatOpKernel ref = Ref<ZelvFloatOpKernel>(c.slot), fast = Fast<ZelvFloatOpKernel>(c.slot);
    for (uint32_t stride : {3u, 4u, 5u, 8u})
      for (uint32_t count : Counts())
        for (int place : Placements(count, false)) {
          // The seed depends on count and stride, so the combinations do not all replay the same
          // prefix of values.
          const std::vector<float> in = MixedFloats(size_t(count) * stride, count * 131 + stride);
          // Both regions get the same placement and the same bytes. The kernels work in place, so
          // each needs its own copy.
          RegionPair r(in.size() * 4, place);
          r.Fill(FloatBytes(in));
          ref(r.a.as<float>(), count, stride, c.params);
          fast(r.b.as<float>(), count, stride, c.params);
          // Matrix forms on stride-4 rows clear the fourth float of each pixel.
          if (c.slot <= 5 && stride == 4)
            for (uint32_t i = 0; i < count; ++i) r.a.as<float>()[4 * i + 3] = 0.0f;
          // The helper returns a description of the first mismatch, and an empty string means
          // equal. Comparing the whole region also covers the floats between pixels, which the
          // kernels must treat alike.
          ASSERT_EQ(FirstFloatDifference(r.a.data(), r.b.data(), r.a.size()), "")
              << "slot " << c.slot << " stride " << stride << " count " << count << " place " << place;
        }
  }
}

TEST(SSE2Overlay, GridInterpolationMatchesTheReference) {
  struct Grid {
    uint32_t inputs, outputs;
    uint32_t points[4];
  };
  // Sizes differ between axes in several grids, so mixing up two axis strides would change the
  // result. The output counts cover one, three, four and more than four channels.
  const Grid grids[] = {{3, 1, {2, 2, 2}},    {3, 3, {17, 17, 17}}, {3, 4, {3, 5, 4}},
                        {3, 5, {4, 3, 2}},    {3, 8, {2, 3, 2}},    {4, 1, {2, 2, 2, 2}},
                        {4, 3, {5, 5, 5, 5}}, {4, 4, {3, 2, 4, 2}}, {4, 6, {2, 3, 2, 3}}};
  std::mt19937 rng(7);
  for (const Grid& g : grids) {
    // The grid has one entry per output at each node: 4 outputs on 3 x 5 x 4 points make 240
    // words.
    size_t entries = g.outputs;
    for (uint32_t k = 0; k < g.inputs; ++k) entries *= g.points[k];
    // The grid ends at an inaccessible page: a pass that loaded four
    // entries past the last node's outputs would fault.
    GuardedBuffer grid(entries * 2);
    // Every seventh entry is the largest word, which brings full-scale values next to arbitrary
    // ones.
    for (size_t i = 0; i < entries; ++i) grid.as<uint16_t>()[i] = i % 7 == 0 ? 65535 : uint16_t(rng());
    ZelvGridParams p;
    p.inputs = g.inputs;
    p.outputs = g.outputs;
    std::copy(g.points, g.points + g.inputs, p.points);
    p.grid16 = grid.as<uint16_t>();
    for (unsigned slot : {19u, 20u, 21u, 24u, 25u}) {
      // Slots 19 to 21 take three inputs, 24 and 25 take four; other pairings are skipped.
      if ((slot < 24) != (g.inputs == 3)) continue;
      const ZelvFloatOpKernel ref = Ref<ZelvFloatOpKernel>(slot), fast = Fast<ZelvFloatOpKernel>(slot);
      for (uint32_t stride : {3u, 4u, 5u, 8u}) {
        // A stride must hold a pixel's inputs. One below the output count still runs, for example
        // 8 outputs at stride 3.
        if (stride < g.inputs) continue;
        for (uint32_t count : Counts())
          for (int place : Placements(count, false)) {
            // The last pixel holds its inputs and its outputs, nothing more.
            const size_t floats = count ? size_t(count - 1) * stride + std::max(g.inputs, g.outputs) : 0;
            const std::vector<float> in = MixedFloats(floats, count * 7 + stride);
            // With 3 outputs, stride 4 and 2 pixels the region holds 4 + 3 = 7 floats, so a kernel
            // that stored a fourth float for the last pixel would write past the end.
            RegionPair r(floats * 4, place);
            r.Fill(FloatBytes(in));
            ref(r.a.as<float>(), count, stride, &p);
            fast(r.b.as<float>(), count, stride, &p);
            ASSERT_EQ(FirstFloatDifference(r.a.data(), r.b.data(), r.a.size()), "")
                << "slot " << slot << " outputs " << g.outputs << " stride " << stride << " count " << count;
          }
      }
    }
  }
}

TEST(SSE2Overlay, UnpackAndPackMatchTheReference) {
  // Unpack: source words at every byte placement, float chunks of strides
  // 4, 5 and 8 (the kernels write four floats per pixel).
  struct Unpack {
    unsigned slot, words;
  };
  // Words are counted per pixel: slot 48 reads a single word, the others four.
  for (const Unpack& u : {Unpack{48, 1}, Unpack{50, 4}, Unpack{52, 4}, Unpack{64, 4}}) {
    const ZelvUnpackKernel ref = Ref<ZelvUnpackKernel>(u.slot), fast = Fast<ZelvUnpackKernel>(u.slot);
    for (uint32_t stride : {4u, 5u, 8u})
      for (uint32_t count : Counts())
        for (int place : Placements(count, true)) {
          const std::vector<uint16_t> words = MixedWords(size_t(count) * u.words, count + u.slot);
          Region src(words.size() * 2, place);
          // An empty vector may have a null data pointer, which memcpy must not be given even for
          // zero bytes.
          if (count) std::memcpy(src.data(), words.data(), words.size() * 2);
          // The mask keeps the float side on a 4-byte boundary while the words take any byte
          // offset: place 7 becomes 4. A negative place is passed on as it is.
          const int dstPlace = place < 0 ? -1 : place & 12;
          RegionPair dst(size_t(count) * stride * 4, dstPlace);
          // Starting both chunks from the same floats makes the gaps comparable: at stride 8 the
          // floats after the fourth must be left alike by both kernels.
          dst.Fill(FloatBytes(MixedFloats(size_t(count) * stride, 3)));
          ref(src.data(), dst.a.as<float>(), count, stride, nullptr);
          fast(src.data(), dst.b.as<float>(), count, stride, nullptr);
          ASSERT_EQ(FirstDifference(dst.a.data(), dst.b.data(), dst.a.size()), "")
              << "slot " << u.slot << " stride " << stride << " count " << count << " place " << place;
        }
  }
  // Pack: float chunks of every stride the kernel reads, destination words
  // at every byte placement.
  struct Pack {
    unsigned slot, reads, words;
  };
  // The reads column is the number of floats a kernel may load per pixel, and words the number it
  // stores. Slots 78 and 92 read three floats but fill four-word pixels.
  for (const Pack& k : {Pack{76, 1, 1}, Pack{78, 3, 4}, Pack{80, 4, 4}, Pack{92, 3, 4}}) {
    const ZelvPackKernel ref = Ref<ZelvPackKernel>(k.slot), fast = Fast<ZelvPackKernel>(k.slot);
    for (uint32_t stride : {1u, 3u, 4u, 5u, 8u}) {
      if (stride < k.reads) continue;
      for (uint32_t count : Counts())
        for (int place : Placements(count, true)) {
          // The source stops after the last float the kernel may read: 3 pixels at stride 4 with 3
          // reads give 11 floats, so a four-float load on the last pixel would run past the end.
          const size_t floats = count ? size_t(count - 1) * stride + k.reads : 0;
          const std::vector<float> in = MixedFloats(floats, count * 3 + stride);
          Region src(floats * 4, place < 0 ? -1 : place & 12);
          if (floats) std::memcpy(src.data(), in.data(), floats * 4);
          RegionPair dst(size_t(count) * k.words * 2, place);
          // Known starting words show up a filler word that one kernel writes and the other leaves
          // alone.
          dst.Fill(Bytes(MixedWords(size_t(count) * k.words, 5).data(), size_t(count) * k.words * 2));
          ref(dst.a.data(), src.as<float>(), count, stride, nullptr);
          fast(dst.b.data(), src.as<float>(), count, stride, nullptr);
          ASSERT_EQ(FirstDifference(dst.a.data(), dst.b.data(), dst.a.size()), "")
              << "slot " << k.slot << " stride " << stride << " count " << count << " place " << place;
        }
    }
  }
}

TEST(SSE2Overlay, RunMergingMatchesTheReference) {
  const ZelvCompressKernel refC = Ref<ZelvCompressKernel>(101), fastC = Fast<ZelvCompressKernel>(101);
  const ZelvExpandKernel refE = Ref<ZelvExpandKernel>(102), fastE = Fast<ZelvExpandKernel>(102);
  std::mt19937 rng(11);
  const std::vector<float> special = SpecialFloats();
  for (uint32_t stride : {3u, 4u, 8u})
    for (uint32_t count : {0u, 1u, 2u, 3u, 5u, 17u, 67u, 300u, 512u}) {
      // Runs of random length, with +0/-0 and NaN neighbours.
      std::vector<float> in(size_t(count) * stride);
      // Pixels differ only in component 1, so the comparison must look at that component to find a
      // run's end. At count 300 the whole input is one run, longer than the 256 pixels that one
      // run byte can describe.
      for (uint32_t i = 0; i < count;) {
        const uint32_t len = count == 300 ? 300 : 1 + rng() % 6;
        const float v = special[rng() % special.size()];
        for (uint32_t j = 0; j < len && i < count; ++j, ++i)
          for (uint32_t c = 0; c < stride; ++c) in[size_t(i) * stride + c] = c == 1 ? v : float(c);
      }
      for (int place : Placements(count, false)) {
        RegionPair r(in.size() * 4, place);
        r.Fill(FloatBytes(in));
        // One byte per run. The largest count is 512 and a run has at least one pixel, so 512
        // entries suffice.
        uint8_t runsA[512] = {}, runsB[512] = {};
        const uint32_t ma = refC(r.a.as<float>(), runsA, count, stride);
        const uint32_t mb = fastC(r.b.as<float>(), runsB, count, stride);
        ASSERT_EQ(ma, mb) << count;
        // Only the first ma bytes are run lengths, so the rest of the arrays is not compared.
        ASSERT_EQ(FirstDifference(runsA, runsB, ma), "");
        // Compression works in place, and the whole region is compared, so even the leftover
        // pixels after the merged ones must match.
        ASSERT_EQ(FirstDifference(r.a.data(), r.b.data(), r.a.size()), "") << count << " " << stride;
        refE(r.a.as<float>(), runsA, ma, count, stride);
        fastE(r.b.as<float>(), runsB, mb, count, stride);
        ASSERT_EQ(FirstDifference(r.a.data(), r.b.data(), r.a.size()), "") << count << " " << stride;
        // Expansion must restore the input bit for bit. Merging +0 with -0 would give both the
        // same sign and fail here.
        ASSERT_EQ(FirstDifference(r.a.data(), in.data(), r.a.size()), "") << count << " " << stride;
      }
    }
  // 300 equal pixels make runs of 256 and 44.
  std::vector<float> same(300 * 4, 0.5f);
  uint8_t runs[512];
  EXPECT_EQ(fastC(same.data(), runs, 300, 4), 2u);
  // A run byte holds the length minus one, so 255 stands for 256 pixels and 43 for 44.
  EXPECT_EQ(runs[0], 255);
  EXPECT_EQ(runs[1], 43);
}

namespace {

// Sizes are bytes per pixel. CheckLayout uses them to size its destination, so a wrong entry would
// leave the kernels too little room or bytes they never write.
struct Layout {
  unsigned slot, srcSize, dstSize;
};

uint32_t Clamp15(uint32_t w) { return w > 32768 ? 32768 : w; }
// The negated comparison also sends NaN to 0, which a plain x <= 0 test would let through.
float ClampUnit(float x) { return !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x); }

// The differences the layout kernels document, applied to the reference's
// output: paired filler conversion (111, 138), ties to even with the filler
// converted (140, 141), the reciprocal in four-pixel groups (142) and the
// written filler float (143).
void LayoutOracle(unsigned slot, const uint8_t* src, uint8_t* out, uint32_t count) {
  // The source may sit at any byte offset, so words and floats are read and written with memcpy,
  // not through a cast pointer.
  auto word = [&](size_t byte) {
    uint16_t w;
    std::memcpy(&w, src + byte, 2);
    return uint32_t(w);
  };
  auto flt = [&](size_t byte) {
    float f;
    std::memcpy(&f, src + byte, 4);
    return f;
  };
  auto put16 = [&](size_t byte, uint32_t v) {
    const uint16_t w = uint16_t(v);
    std::memcpy(out + byte, &w, 2);
  };
  auto putF = [&](size_t byte, float v) { std::memcpy(out + byte, &v, 4); };
  // The last pixel of an odd count keeps the reference's filler: with 5 pixels only the first 4
  // are rewritten.
  const uint32_t paired = count & ~1u;
  switch (slot) {
    case 111:
      // Rounds to nearest after clamping: 16384 gives (16384 * 255 + 16384) >> 15 = 128, and words
      // of 32768 and above give 255.
      for (uint32_t i = 0; i < paired; ++i) out[4 * i] = uint8_t((Clamp15(word(8 * i)) * 255 + 16384) >> 15);
      break;
    case 138:
      // Widens a byte to the 0 to 32768 range: 255 gives (65535 + 1) >> 1 = 32768 and 1 gives 129.
      for (uint32_t i = 0; i < paired; ++i) put16(8 * i, (src[4 * i] * 257u + 1) >> 1);
      break;
    case 140:
      // Covers all four samples, the filler included. nearbyint follows the current rounding mode,
      // so ties go to even only under the default mode.
      for (uint32_t i = 0; i < 4 * count; ++i) out[i] = uint8_t(std::nearbyint(ClampUnit(flt(4 * i)) * 255.0f));
      break;
    case 141:
      for (uint32_t i = 0; i < 4 * count; ++i) put16(2 * i, uint32_t(std::nearbyint(ClampUnit(flt(4 * i)) * 32768.0f)));
      break;
    case 142: {
      // The result depends on the source address, so the oracle must get the same pointer that the
      // kernels were given, not a copy of the data.
      const uintptr_t a = reinterpret_cast<uintptr_t>(src);
      // These defaults keep the reference's quotient for all pixels when the source is not on a
      // 4-byte boundary.
      uint32_t first = count, body = 0;
      if (a % 4 == 0) {
        // Counts the single pixels before the next 16-byte boundary. An address 4 past one gives
        // 12 / 4 = 3; with 12 pixels the body is then (12 - 3) / 4 * 4 = 8, so pixels 3 to 10 take
        // the product and the rest the quotient.
        first = std::min<uint32_t>(count, uint32_t(((16 - a % 16) % 16) / 4));
        body = (count - first) / 4 * 4;
      }
      for (uint32_t i = first; i < first + body; ++i)
        for (int c = 0; c < 4; ++c) putF(16 * i + 4 * c, float(src[4 * i + c]) * 0.003921568859368563f);
      break;
    }
    case 143:
      for (uint32_t i = 0; i < count; ++i) putF(16 * i, float(Clamp15(word(8 * i))) * (1.0f / 32768.0f));
      break;
    // Slots 105, 113 and 139 have no documented difference and must equal the reference as it
    // stands.
    default: break;
  }
}

// Gives each slot data of its own sample type: floats for 139 to 141, random bytes for 138 and
// 142, words otherwise. Passing 138 is also the way the tests below ask for plain random bytes.
std::vector<uint8_t> LayoutSource(unsigned slot, size_t bytes, uint32_t seed) {
  if (slot >= 139 && slot <= 141) return FloatBytes(MixedFloats(bytes / 4, seed));
  if (slot == 138 || slot == 142) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(bytes);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
  }
  const std::vector<uint16_t> w = MixedWords(bytes / 2, seed);
  return Bytes(w.data(), bytes);
}

const Layout kLayouts[] = {{105, 2, 1},  {111, 8, 4},  {113, 8, 4},  {138, 4, 8}, {139, 16, 4},
                           {140, 16, 4}, {141, 16, 8}, {142, 4, 16}, {143, 8, 16}};

// Runs both kernels on one source, adjusts the reference's output with LayoutOracle and compares.
// A failed ASSERT here only leaves this function, so the calling loops carry on with their next
// case.
void CheckLayout(const Layout& l, const std::vector<uint8_t>& in, uint32_t count, int srcPlace, int dstPlace) {
  Region src(in.size(), srcPlace);
  if (!in.empty()) std::memcpy(src.data(), in.data(), in.size());
  RegionPair dst(size_t(count) * l.dstSize, dstPlace);
  // Random starting bytes reveal a filler that one kernel skips and the other writes.
  dst.Fill(LayoutSource(138, dst.a.size(), count));
  // Each kernel gets its own seed variable with the same start, and the values left behind must
  // agree too. Sharing one would let the first call affect the second.
  int32_t seedA = 12345 + int32_t(count), seedB = seedA;
  Ref<ZelvLayoutKernel>(l.slot)(src.data(), dst.a.data(), count, &seedA);
  Fast<ZelvLayoutKernel>(l.slot)(src.data(), dst.b.data(), count, &seedB);
  // Must run after the reference, whose output it partly overwrites, and before the comparison.
  LayoutOracle(l.slot, src.data(), dst.a.data(), count);
  ASSERT_EQ(FirstDifference(dst.a.data(), dst.b.data(), dst.a.size()), "")
      << "slot " << l.slot << " count " << count << " places " << srcPlace << " " << dstPlace;
  ASSERT_EQ(seedA, seedB) << l.slot;
}

}  // namespace

TEST(SSE2Overlay, LayoutConversionsMatchTheReference) {
  for (const Layout& l : kLayouts)
    for (uint32_t count : Counts())
      for (int place : Placements(count, true)) {
        const std::vector<uint8_t> in = LayoutSource(l.slot, size_t(count) * l.srcSize, count * 17 + l.slot);
        CheckLayout(l, in, count, place, place);
        // Gives source and destination different alignments: place 4 pairs with 11, and place and
        // 15 - place can never be equal.
        CheckLayout(l, in, count, place, place < 0 ? 3 : 15 - place);
      }
}

TEST(SSE2Overlay, LayoutConversionsOverEveryWordAndByte) {
  // Every 16-bit word in each sample position, every byte likewise.
  std::vector<uint8_t> words(65536 * 8), bytes(256 * 4);
  // Each pixel holds one word four times, so colour and filler positions all see the full range.
  // Copying two bytes of w relies on little-endian order, where they are the low half.
  for (uint32_t w = 0; w < 65536; ++w)
    for (int c = 0; c < 4; ++c) std::memcpy(&words[8 * w + 2 * c], &w, 2);
  for (uint32_t b = 0; b < 256; ++b) std::fill(&bytes[4 * b], &bytes[4 * b + 4], uint8_t(b));
  CheckLayout({105, 2, 1}, std::vector<uint8_t>(words.begin(), words.begin() + 65536 * 2), 65536, -1, -1);
  // Repacks the front of the table to one word per pixel, since slot 105 reads two bytes each. The
  // loop after the check restores the four-word pixels that the other slots need.
  for (uint32_t w = 0; w < 65536; ++w) std::memcpy(&words[2 * w], &w, 2);
  CheckLayout({105, 2, 1}, std::vector<uint8_t>(words.begin(), words.begin() + 65536 * 2), 65536, 0, 0);
  for (uint32_t w = 0; w < 65536; ++w)
    for (int c = 0; c < 4; ++c) std::memcpy(&words[8 * w + 2 * c], &w, 2);
  for (unsigned slot : {111u, 113u, 143u}) {
    const Layout l =
        *std::find_if(std::begin(kLayouts), std::end(kLayouts), [&](const Layout& x) { return x.slot == slot; });
    CheckLayout(l, words, 65536, -1, -1);
    CheckLayout(l, words, 65536, 0, 0);
  }
  for (unsigned slot : {138u, 142u}) {
    const Layout l =
        *std::find_if(std::begin(kLayouts), std::end(kLayouts), [&](const Layout& x) { return x.slot == slot; });
    // Multiples of 4 keep the source where slot 142 may use its four-pixel groups, and vary how
    // many single pixels come before the first group.
    for (int place : {-1, 0, 4, 8, 12}) CheckLayout(l, bytes, 256, place, place);
  }
}

TEST(SSE2Overlay, LayoutDifferencesAreThoseDocumented) {
  // Ties: 126.5 / 255 lands on k + 0.5 and goes to the even byte.
  const float tie = 126.5f / 255.0f;
  // Guards the test itself: unless the product is exactly 126.5, there is no tie and the two
  // expectations below would mean nothing.
  ASSERT_EQ(tie * 255.0f, 126.5f);
  alignas(16) float px[4] = {0.0f, tie, 1.0f, std::nextafter(0.0f, 1.0f)};
  uint8_t ref[4], fast[4];
  Ref<ZelvLayoutKernel>(140)(px, ref, 1, nullptr);
  Fast<ZelvLayoutKernel>(140)(px, fast, 1, nullptr);
  // The reference rounds the half up to 127, while the SSE2 form picks the even neighbour 126.
  EXPECT_EQ(ref[1], 127);
  EXPECT_EQ(fast[1], 126);
  EXPECT_EQ(fast[2], 255);
  // 1.0 packs to the word 32768 in slot 141.
  uint16_t words[4];
  Fast<ZelvLayoutKernel>(141)(px, words, 1, nullptr);
  EXPECT_EQ(words[2], 32768);
  // The byte 3 over four aligned pixels takes the reciprocal's next float
  // above the quotient; 0, 128 and 255 come out the same both ways.
  alignas(16) uint8_t bytes[16] = {0, 3, 128, 255, 0, 3, 128, 255, 0, 3, 128, 255, 0, 3, 128, 255};
  alignas(16) float quotient[16], product[16];
  Ref<ZelvLayoutKernel>(142)(bytes, quotient, 4, nullptr);
  Fast<ZelvLayoutKernel>(142)(bytes, product, 4, nullptr);
  EXPECT_EQ(product[1], std::nextafter(quotient[1], 1.0f));
  for (int c : {2, 3}) EXPECT_EQ(product[c], quotient[c]);
}

namespace {

// Source pixels in runs of 1 to 9 equal colours, the filler varying inside a
// run (the run cache compares colour samples only).
std::vector<uint8_t> RunsOfPixels(uint32_t count, uint32_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(size_t(count) * size);
  for (uint32_t i = 0; i < count;) {
    uint8_t px[8];
    for (uint8_t& b : px) b = uint8_t(rng());
    // About one run in five starts as all 0xFF, which brings the top table entries into play.
    if (rng() % 5 == 0) std::memset(px, 0xFF, sizeof px);
    for (uint32_t n = 1 + rng() % 9; n > 0 && i < count; --n, ++i) {
      std::memcpy(&v[size_t(i) * size], px, size);
      // Overwrites the first byte after the copy, so it changes from pixel to pixel while the
      // other bytes stay equal through the run.
      v[size_t(i) * size] = uint8_t(rng());
    }
  }
  return v;
}

// Each output byte (or 16-bit word) at most `tolerance` from the reference.
std::string Within(const uint8_t* a, const uint8_t* b, size_t n, unsigned width, int tolerance) {
  for (size_t i = 0; i < n; i += width) {
    int x = a[i], y = b[i];
    // Joins the bytes low first, so the tolerance applies to the word's value: 0x00FF and 0x0100
    // differ by one, though both of their bytes differ.
    if (width == 2) x |= a[i + 1] << 8, y |= b[i + 1] << 8;
    if (std::abs(x - y) > tolerance)
      return "at " + std::to_string(i) + ": reference " + std::to_string(x) + ", SSE2 " + std::to_string(y);
  }
  return {};
}

}  // namespace

TEST(SSE2Overlay, OptimizedMatrixTransformsMatchTheReference) {
  auto rec = std::make_unique<ZelvMatrixTransformRecord>();
  std::mt19937 rng(17);
  for (int j = 0; j < 3; ++j) {
    // Input entries rise from 0 to 32768; the 4097 output entries map 0 to 4096 onto bytes, for
    // example 2048 to (522240 + 2048) / 4096 = 128.
    for (int i = 0; i < 256; ++i) rec->input[j][i] = uint16_t(std::lround(32768.0 * std::pow(i / 255.0, 2.2)));
    for (int i = 0; i <= 4096; ++i) rec->output[j][i] = uint8_t((i * 255 + 2048) / 4096);
  }
  // Small coefficients keep every product and sum below 2^24, where the
  // float sums are exact; ordinary ones may move a result by one.
  for (int exact = 1; exact >= 0; --exact) {
    for (int i = 0; i < 9; ++i) {
      // With a range of 80 a product is at most 32768 * 80 = 2621440 and three of them 7864320,
      // below 16777216. At 16384 one product can reach 2^29, so the float sums may round.
      const int range = exact ? 80 : 16384;
      rec->m[i] = int16_t(int(rng() % (2 * range + 1)) - range);
    }
    if (!exact) rec->m[0] = rec->m[4] = rec->m[8] = 8192;
    struct Slot {
      unsigned slot, srcSize, dstSize, width;
    };
    // Slot 148 is the one with 16-bit output, so it is compared by words; the other two are
    // compared by bytes.
    for (const Slot& s : {Slot{147, 8, 4, 1}, Slot{148, 4, 8, 2}, Slot{149, 4, 4, 1}}) {
      const ZelvOptimizedKernel ref = Ref<ZelvOptimizedKernel>(s.slot), fast = Fast<ZelvOptimizedKernel>(s.slot);
      for (uint32_t count : Counts())
        for (int place : Placements(count, true)) {
          const std::vector<uint8_t> in = RunsOfPixels(count, s.srcSize, count * 5 + s.slot + exact);
          Region src(in.size(), place);
          if (count) std::memcpy(src.data(), in.data(), in.size());
          // Shifts the destination by 8 bytes against the source, modulo 16: place 3 goes with 11.
          RegionPair dst(size_t(count) * s.dstSize, place < 0 ? -1 : (place + 8) & 15);
          dst.Fill(LayoutSource(138, dst.a.size(), count));
          ref(src.data(), dst.a.data(), count, rec.get());
          fast(src.data(), dst.b.data(), count, rec.get());
          // Slot 148 writes the filler word 0 on every pixel.
          if (s.slot == 148)
            for (uint32_t i = 0; i < count; ++i) dst.a.data()[8 * i] = dst.a.data()[8 * i + 1] = 0;
          // No deviation is allowed in the exact round, and one unit per sample in the other.
          ASSERT_EQ(Within(dst.a.data(), dst.b.data(), dst.a.size(), s.width, exact ? 0 : 1), "")
              << "slot " << s.slot << " count " << count << " place " << place;
        }
    }
  }
}

TEST(SSE2Overlay, CMYKGridTransformMatchesTheReference) {
  auto rec = std::make_unique<ZelvGridTransformRecord>();
  std::mt19937 rng(23);
  // Every 17th entry is a multiple of 4096, the spacing of nine nodes over 0 to 32768, so i = 34
  // gives 8192 and lands on a node with no fraction. From i = 153 the modulo wraps the value back
  // into range: 36864 becomes 4095.
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 256; ++i) rec->input[k][i] = uint16_t(i % 17 == 0 ? (i / 17) * 4096 % 32769 : rng() % 32769);
  // Byte 255 now maps to the top of the range, 32768 / 4096 = 8, the last of nine nodes, with none
  // above it to interpolate towards.
  rec->input[0][255] = 32768;
  // Owns the slices while rec holds bare pointers to them, so it must live until the last kernel
  // call.
  std::vector<std::unique_ptr<GuardedBuffer>> slices;
  for (int i = 0; i < 9; ++i) {
    // Each slice is 2187 bytes in a buffer of its own, three per node, so a four-byte load at the
    // last node would run past the end.
    slices.push_back(std::make_unique<GuardedBuffer>(9 * 9 * 9 * 3));
    for (size_t b = 0; b < 9 * 9 * 9 * 3; ++b) slices.back()->data()[b] = uint8_t(rng());
    rec->slices[i] = slices.back()->data();
  }
  const ZelvOptimizedKernel ref = Ref<ZelvOptimizedKernel>(166), fast = Fast<ZelvOptimizedKernel>(166);
  for (bool repeats : {true, false})
    for (uint32_t count : Counts())
      for (int place : Placements(count, true)) {
        std::vector<uint8_t> in = RunsOfPixels(count, 4, count + 99);
        // Byte 0 becomes the pixel index modulo 256, so neighbouring pixels always differ and the
        // fillers can be compared as well.
        if (!repeats)
          for (uint32_t i = 0; i < count; ++i) in[4 * i] = uint8_t(i), in[4 * i + 1] = uint8_t(i * 7 + 1);
        Region src(in.size(), place);
        if (count) std::memcpy(src.data(), in.data(), in.size());
        // Eight output bytes per pixel, placed at a different offset from the source: place 3 goes
        // with 12.
        RegionPair dst(size_t(count) * 8, place < 0 ? -1 : 15 - place);
        dst.Fill(LayoutSource(138, dst.a.size(), count));
        ref(src.data(), dst.a.data(), count, rec.get());
        fast(src.data(), dst.b.data(), count, rec.get());
        // X, Y and Z are the reference's; a copied group carries the filler
        // words of the group before it, so fillers are compared only when
        // nothing repeats.
        if (repeats)
          for (uint32_t i = 0; i < count; ++i) std::memcpy(dst.a.data() + 8 * i, dst.b.data() + 8 * i, 2);
        ASSERT_EQ(FirstDifference(dst.a.data(), dst.b.data(), dst.a.size()), "")
            << "count " << count << " place " << place << " repeats " << repeats;
      }
}

}  // namespace sse2_overlay_test
