// The SSE2 row of the bilinear demosaic against the plain per-sample form:
// every pattern period (those the vector path takes and those it leaves),
// every start phase, tap sets reaching both sides and weights whose sums
// overflow 16 bits, over rows of every length around the vector blocks; and
// every pairing of the tap sets a two-phase pattern has its own loops for.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dng/foundation/dng_bilinear_row.h"
#include "dng/foundation/dng_kernel_table.h"

namespace {

TEST(BilinearRow16, VectorFormGivesThePlainSamples) {
  std::mt19937 rng(60);
  constexpr int32 kRowStep = 97, kMargin = 3 * kRowStep;
  std::vector<uint16> source(2 * kMargin + 200);
  for (uint16& s : source) s = uint16(rng() % 4 == 0 ? (rng() % 2 ? 65535 : 0) : rng());
  EXPECT_EQ(gDNGKernelTable.BilinearRow16, &dng_bilinear_row16_sse2);
  for (uint32 patCount : {1u, 2u, 3u, 4u, 6u, 8u}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<uint32> counts(patCount);
      std::vector<std::vector<int32>> offsets(patCount);
      std::vector<std::vector<uint16>> weights(patCount);
      std::vector<const int32*> offsetPtrs(patCount);
      std::vector<const uint16*> weightPtrs(patCount);
      for (uint32 p = 0; p < patCount; ++p) {
        counts[p] = trial == 0 && p == 0 ? 0 : rng() % 9;
        for (uint32 t = 0; t < counts[p]; ++t) {
          offsets[p].push_back(int32(rng() % 5) * kRowStep - 2 * kRowStep + int32(rng() % 5) - 2);
          // Mostly weights that sum to 256; some that push the sum past
          // what 16 bits hold after the shift.
          weights[p].push_back(uint16(trial % 4 == 3 ? rng() % 65536 : 256 / (counts[p] ? counts[p] : 1)));
        }
        offsetPtrs[p] = offsets[p].data();
        weightPtrs[p] = weights[p].data();
      }
      for (uint32 cols = 0; cols <= 60; ++cols) {
        for (uint32 phase = 0; phase < patCount; ++phase) {
          std::vector<uint16> fast(cols + 1, 7), plain(cols + 1, 7);
          const uint16* s = source.data() + kMargin;
          dng_bilinear_row16_sse2(s, fast.data(), cols, phase, patCount, counts.data(), offsetPtrs.data(),
                                  weightPtrs.data(), 0);
          dng_bilinear_row16_reference(s, plain.data(), cols, phase, patCount, counts.data(), offsetPtrs.data(),
                                       weightPtrs.data(), 0);
          ASSERT_EQ(fast, plain) << "period " << patCount << " trial " << trial << " cols " << cols << " phase "
                                 << phase;
        }
      }
      // A position shift leaves the vector path.
      std::vector<uint16> fast(40), plain(40);
      dng_bilinear_row16_sse2(source.data() + kMargin, fast.data(), 40, 0, patCount, counts.data(), offsetPtrs.data(),
                              weightPtrs.data(), 1);
      dng_bilinear_row16_reference(source.data() + kMargin, plain.data(), 40, 0, patCount, counts.data(),
                                   offsetPtrs.data(), weightPtrs.data(), 1);
      ASSERT_EQ(fast, plain);
    }
  }
}

TEST(BilinearRow16, EveryTwoPhaseKindGivesThePlainSamples) {
  std::mt19937 rng(61);
  constexpr int32 kRowStep = 64, kMargin = 2 * kRowStep;
  std::vector<uint16> source(2 * kMargin + 100);
  // Extremes and odd values, so that every rounding of the averages shows.
  for (uint16& s : source) s = uint16(rng() % 3 == 0 ? 65535 - rng() % 2 : rng());
  // Tap sets: none, one, two and four equal taps (the loops without
  // products), and unequal weights and three taps (the general loop).
  const std::vector<std::vector<uint16>> kinds = {{}, {256}, {128, 128}, {64, 64, 64, 64}, {192, 64}, {86, 85, 85}};
  const int32 spots[4] = {-kRowStep, -1, 1, kRowStep};
  for (const auto& w0 : kinds) {
    for (const auto& w1 : kinds) {
      const std::vector<uint16>* w[2] = {&w0, &w1};
      uint32 counts[2];
      std::vector<int32> offsets[2];
      const int32* offsetPtrs[2];
      const uint16* weightPtrs[2];
      for (int p = 0; p < 2; ++p) {
        counts[p] = uint32(w[p]->size());
        for (uint32 t = 0; t < counts[p]; ++t) offsets[p].push_back(spots[(t + p) % 4] + (t >= 4 ? kRowStep : 0));
        offsetPtrs[p] = offsets[p].data();
        weightPtrs[p] = w[p]->data();
      }
      for (uint32 cols : {12u, 19u, 40u, 61u}) {
        for (uint32 phase = 0; phase < 2; ++phase) {
          std::vector<uint16> fast(cols, 7), plain(cols, 7);
          const uint16* s = source.data() + kMargin;
          dng_bilinear_row16_sse2(s, fast.data(), cols, phase, 2, counts, offsetPtrs, weightPtrs, 0);
          dng_bilinear_row16_reference(s, plain.data(), cols, phase, 2, counts, offsetPtrs, weightPtrs, 0);
          ASSERT_EQ(fast, plain) << "taps " << counts[0] << " and " << counts[1] << " cols " << cols << " phase "
                                 << phase;
        }
      }
    }
  }
}

}  // namespace
