// The two stitch passes of Phase One backs: their records by model group and
// the opcodes they give a negative.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_noise_profile.h"
#include "raw/formats/wz_phase_one_stitch.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/simd/wz_encodings.h"
#include "tests/support/ErrorCode.h"

namespace {

const std::vector<int32> kRows180 = {3880}, kColumns180 = {2572, 5164, 7756};

TEST(PhaseOneStitch, RecordsFollowTheGroup) {
  const dng_noise_function noise(1e-4, 2e-3);
  struct Case {
    uint32 group;
    real64 bright;
  };
  for (const Case& c : {Case{6, 0.125}, Case{7, 0.125}, Case{8, 0.0078125}}) {
    const auto first = wz_phaseone_stitch_settings(c.group, 0, kRows180, kColumns180);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->fLogMode);
    EXPECT_FALSE(first->fSpatialModels);
    EXPECT_EQ(first->fRowBoundaries, kRows180);
    EXPECT_EQ(first->fColBoundaries, kColumns180);
    EXPECT_EQ(first->fDarkLimit, 0.0);
    EXPECT_EQ(first->fBrightLimit, c.bright) << c.group;
    EXPECT_DOUBLE_EQ(first->fMismatchThreshold->Evaluate(0.01, noise), 2.0 * noise.Evaluate(0.0));
    EXPECT_DOUBLE_EQ(first->fModelThreshold->Evaluate(0.01, noise), noise.Evaluate(0.0));

    const auto second = wz_phaseone_stitch_settings(c.group, 1, kRows180, kColumns180);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->fLogMode);
    EXPECT_TRUE(second->fSpatialModels);
    EXPECT_EQ(second->fDarkLimit, log_encode_unit(0.0));
    EXPECT_EQ(second->fBrightLimit, log_encode_unit(0.95));
    EXPECT_EQ(second->fPerpFilterWidth, 8u);
    // The model threshold has no noise term: at any level it is the 5 %
    // contrast step alone, while the mismatch threshold is at least that.
    for (real64 x : {0.05, 0.3, 0.9}) {
      const real64 step = log_encode_unit(1.05 * log_decode_unit(x)) - x;
      EXPECT_DOUBLE_EQ(second->fModelThreshold->Evaluate(x, noise), step) << x;
      EXPECT_GE(second->fMismatchThreshold->Evaluate(x, noise), step) << x;
    }
  }
  for (uint32 group : {0u, 1u, 5u, 9u})
    EXPECT_EQ(wz_phaseone_stitch_settings(group, 0, kRows180, kColumns180), nullptr);
  EXPECT_EQ(DngErrorOf([] { wz_contrast_noise_threshold(1.0, 2.0); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([] { wz_contrast_noise_threshold(0.5, 0.0); }), dng_error_program);
}

TEST(PhaseOneStitch, OpcodesGoToTheSecondList) {
  wz_host host;
  struct Case {
    uint32 group;
    std::vector<int32> rows, columns;
    uint32 opcodes;
  };
  // A P45+ (group 5) has no seams; binned Credo 40 and 60 backs (groups 6
  // and 7) have no splits; an IQ180 gets both passes.
  for (const Case& c : {Case{5, {2742}, {1820}, 0}, Case{6, {}, {}, 0}, Case{8, kRows180, kColumns180, 2},
                        Case{6, {2742}, {1820, 3660, 5500}, 2}}) {
    wz_negative negative(host);
    wz_add_phaseone_stitch_opcodes(c.columns, negative, c.group, c.rows);
    EXPECT_EQ(negative.OpcodeList2().Count(), c.opcodes) << c.group;
    EXPECT_TRUE(negative.OpcodeList1().IsEmpty());
    EXPECT_TRUE(negative.OpcodeList3().IsEmpty());
  }
}

}  // namespace
