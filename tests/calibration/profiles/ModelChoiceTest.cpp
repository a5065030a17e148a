// The automatic choice among fitted candidates scored on the same held-out
// points.

#include <gtest/gtest.h>

#include <random>

#include "calibration/profiles/RectiPatternCalibration.h"

namespace {

using Residuals = RectiPatternCalibration::HeldOutResiduals;

// Two passes of n held-out distances around `level`, with per-point noise
// shared by every candidate (the same corners) and a candidate's own jitter.
Residuals Candidate(double level, double ownJitter, unsigned seed, size_t n = 300) {
  std::mt19937 shared(1), own(seed);
  std::normal_distribution<double> common(0, 0.05), jitter(0, ownJitter);
  Residuals r(2);
  for (auto& pass : r)
    for (size_t k = 0; k < n; ++k) pass.push_back(std::abs(0.2 + common(shared)) + level + jitter(own));
  return r;
}

TEST(ModelChoiceTest, PairedComparisonOnTheSameHeldOutPoints) {
  // A 1.6 % lower residual, consistent over the points: the richer model.
  EXPECT_EQ(RectiPatternCalibration::ChooseCandidate({Candidate(0.0, 0.001, 2), Candidate(-0.0035, 0.001, 3)}, {3, 7}),
            1);
  // Lower only by chance (its own noise swamps the gain): the simpler.
  EXPECT_EQ(RectiPatternCalibration::ChooseCandidate({Candidate(0.0, 0.05, 4), Candidate(-0.001, 0.05, 5)}, {3, 7}), 0);
  // Simpler and clearly worse loses; equal counts go to the lower mean.
  EXPECT_EQ(RectiPatternCalibration::ChooseCandidate({Candidate(0.05, 0.01, 6), Candidate(0.0, 0.01, 7)}, {3, 4}), 1);
  EXPECT_EQ(RectiPatternCalibration::ChooseCandidate({Candidate(0.01, 0.0, 8), Candidate(0.0, 0.0, 9)}, {4, 4}), 1);
  // A candidate whose fits all failed is never chosen; none at all: -1.
  EXPECT_EQ(RectiPatternCalibration::ChooseCandidate({Residuals(2), Candidate(0.0, 0.01, 10)}, {1, 5}), 1);
  EXPECT_EQ(RectiPatternCalibration::ChooseCandidate({Residuals(2)}, {1}), -1);
  // A pass that failed for one candidate is left out of the pairing.
  Residuals partial = Candidate(0.0, 0.001, 11);
  partial[1].clear();
  EXPECT_EQ(RectiPatternCalibration::ChooseCandidate({partial, Candidate(-0.0035, 0.001, 12)}, {3, 7}), 1);
}

}  // namespace
