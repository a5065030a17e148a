// The automatic choice among fitted candidates scored on the same held-out
// points.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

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
  // The scores behind a choice: the means (NaN for a failed candidate) and
  // the lowest, which the choice need not be.
  const auto scores = RectiPatternCalibration::ScoreCandidates(
      {Residuals(2), Candidate(0.0, 0.05, 4), Candidate(-0.001, 0.05, 5)}, {1, 3, 7});
  ASSERT_EQ(scores.means.size(), 3u);
  EXPECT_TRUE(std::isnan(scores.means[0]));
  EXPECT_LT(scores.means[2], scores.means[1]);
  EXPECT_EQ(scores.best, 2);
  EXPECT_EQ(scores.chosen, 1);
  EXPECT_EQ(RectiPatternCalibration::ScoreCandidates({Residuals(2)}, {1}).best, -1);
}

// `base` worse by `shift` at every point, give or take `spread` in turn:
// paired with it, shift / spread times the square root of the points'
// count standard errors.
Residuals Shifted(const Residuals& base, double shift, double spread) {
  Residuals r = base;
  for (auto& pass : r)
    for (size_t k = 0; k < pass.size(); ++k) pass[k] += shift + (k % 2 ? spread : -spread);
  return r;
}

TEST(ModelChoiceTest, FieldTestWeighsTheNextRadialTermAndSmallBoardsDecentring) {
  // A search with square pixels: one, two and three radial terms with a
  // free and a held centre, then the decentring models with three and two
  // radial terms.
  const std::vector<std::array<int, 3>> combinations{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1},
                                                     {2, 0, 1}, {2, 1, 1}, {3, 0, 1}, {4, 0, 1}};
  const std::vector<int> parameters{3, 1, 4, 2, 5, 3, 7, 6};
  const Residuals even = Candidate(0.0, 0.0, 1), far = Candidate(0.5, 0.0, 1), worse = Shifted(even, 0.01, 0.001);
  // 1.5 standard errors behind over the 600 points.
  const Residuals behind = Shifted(even, 1.5 * 0.01 / std::sqrt(600.0), 0.01);
  struct Case {
    const char* what;
    std::vector<Residuals> residuals;
    double significance;
    std::vector<size_t> plain, decentring;
  };
  const Case cases[] = {
      // All alike: the fewest terms, a held centre, and two radial terms
      // about the same centre, never the free centre's.
      {"all alike", std::vector<Residuals>(8, even), 2, {1, 3}, {1, 3, 7}},
      // The held centre clearly worse; two radial terms too.
      {"two radial terms worse", {even, far, worse, far, worse, far, even, even}, 2, {0}, {0, 7}},
      // Small boards' decentring is weighed with two radial terms: a third
      // is weighed over those alone.
      {"decentring only with three radial terms", {even, far, worse, far, worse, far, even, worse}, 2, {0}, {0}},
      // Decentring with two radial terms chosen: the third is weighed, at
      // the choice's own margin.
      {"decentring chosen", {far, far, far, far, far, far, even, even}, 2, {7, 6}, {7, 6}},
      {"decentring chosen, a third term behind", {far, far, far, far, far, far, behind, even}, 2, {7, 6}, {7, 6}},
      {"a third term behind at the narrow margin", {far, far, far, far, far, far, behind, even}, 1, {7}, {7}},
      // Behind by more than the narrow margin and less than the usual one.
      {"two radial terms 1.5 errors behind", {even, far, behind, far, worse, far, worse, worse}, 2, {0, 2}, {0, 2}},
      {"the same at the narrow margin", {even, far, behind, far, worse, far, worse, worse}, 1, {0}, {0}},
      // Two radial terms chosen: no third is weighed.
      {"two radial terms chosen", {Shifted(even, 0.05, 0.01), far, even, far, even, far, even, even}, 2, {2}, {2, 7}},
      {"every fit failed", std::vector<Residuals>(8, Residuals(2)), 2, {}, {}},
  };
  for (const Case& c : cases) {
    const auto scores = RectiPatternCalibration::ScoreCandidates(c.residuals, parameters, c.significance);
    for (bool decentring : {false, true})
      EXPECT_EQ(RectiPatternCalibration::FieldCandidates(c.residuals, parameters, combinations, scores, c.significance,
                                                         decentring),
                decentring ? c.decentring : c.plain)
          << c.what << (decentring ? " with decentring" : "");
  }
  // Corners known to lean alike in every view keep the held-out choice's
  // radial terms; small boards' decentring is weighed as before.
  const Case& alike = cases[0];
  const auto scores = RectiPatternCalibration::ScoreCandidates(alike.residuals, parameters, alike.significance);
  EXPECT_EQ(RectiPatternCalibration::FieldCandidates(alike.residuals, parameters, combinations, scores,
                                                     alike.significance, false, false),
            (std::vector<size_t>{1}));
  EXPECT_EQ(RectiPatternCalibration::FieldCandidates(alike.residuals, parameters, combinations, scores,
                                                     alike.significance, true, false),
            (std::vector<size_t>{1, 7}));
}

TEST(ModelChoiceTest, CandidatesScoredForTheFieldAloneAreNeverTheHeldOutChoice) {
  // The search of whole colours' small boards: the decentring model with
  // two radial terms last, scored for the field test only.
  const std::vector<std::array<int, 3>> combinations{{0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1},
                                                     {2, 0, 1}, {2, 1, 1}, {3, 0, 1}, {4, 0, 1}};
  const std::vector<int> parameters{3, 1, 4, 2, 5, 3, 7, 6};
  const Residuals even = Candidate(0.0, 0.0, 1), lower = Shifted(even, -0.01, 0.001);
  const Residuals behind = Shifted(even, 1.5 * 0.01 / std::sqrt(600.0), 0.01);
  const Residuals ahead = Shifted(even, -0.5 * 0.01 / std::sqrt(600.0), 0.01);
  std::vector<Residuals> failed(8, Residuals(2));
  failed[7] = even;
  struct Case {
    const char* what;
    Residuals decentring;
    std::vector<Residuals> residuals;  // all `even` but the last when empty
    size_t choosable;
    int best, chosen;
    std::vector<size_t> field;
    // Weighed without the held-out lead (the clear field bar's), and
    // whether it has that lead.
    std::vector<size_t> unled;
    bool leads;
  };
  const Case cases[] = {
      // Clearly the lowest: chosen where it may be, weighed in the field
      // where it is scored for that alone.
      {"every candidate choosable", lower, {}, SIZE_MAX, 7, 7, {7}, {7}, false},
      {"decentring for the field alone", lower, {}, 7, 0, 1, {1, 3, 7}, {1, 3, 7}, true},
      // Ahead by less than the narrow margin: weighed where it may be
      // chosen, not where the held-out corners are all it has to lead on,
      // unless it is to clear the field's higher bar.
      {"decentring a little ahead", ahead, {}, SIZE_MAX, 7, 1, {1, 3, 7}, {1, 3, 7}, false},
      {"decentring a little ahead, for the field alone", ahead, {}, 7, 0, 1, {1, 3}, {1, 3, 7}, false},
      // Behind the choosable best by more than the narrow margin: never.
      {"decentring behind", behind, {}, 7, 0, 1, {1, 3}, {1, 3}, false},
      // Only it fitted: nothing to choose, nothing to weigh it against.
      {"only decentring fitted", even, failed, 7, -1, -1, {}, {}, false},
  };
  for (const Case& c : cases) {
    std::vector<Residuals> residuals = c.residuals;
    if (residuals.empty()) {
      residuals.assign(7, even);
      residuals.push_back(c.decentring);
    }
    const auto scores = RectiPatternCalibration::ScoreCandidates(residuals, parameters, 2, c.choosable);
    EXPECT_EQ(scores.best, c.best) << c.what;
    EXPECT_EQ(scores.chosen, c.chosen) << c.what;
    ASSERT_EQ(scores.means.size(), 8u) << c.what;
    EXPECT_TRUE(std::isfinite(scores.means[7])) << c.what;
    EXPECT_EQ(RectiPatternCalibration::FieldCandidates(residuals, parameters, combinations, scores, 2, true), c.field)
        << c.what;
    EXPECT_EQ(
        RectiPatternCalibration::FieldCandidates(residuals, parameters, combinations, scores, 2, true, true, true),
        c.unled)
        << c.what << " without the lead";
    EXPECT_EQ(RectiPatternCalibration::FieldOnlyLeads(residuals, scores, 7), c.leads) << c.what;
  }
}

// A camera of 1500 x 1000 pixels with one radial term, and the same with
// decentring terms (p1, p2) added.
LensModelRecord Lens(double p1 = 0, double p2 = 0, double k1 = 0.02) {
  LensModelRecord r;
  r.focalX = r.focalY = 1320;
  r.centerX = 770;
  r.centerY = 510;
  r.radial1 = k1;
  r.tangential1 = p1;
  r.tangential2 = p2;
  return r;
}

// Eight fits of decentring p2 alternating `spread` around `mean`.
std::vector<LensModelRecord> Scattered(double mean, double spread) {
  std::vector<LensModelRecord> fits;
  for (int g = 0; g < 8; ++g) fits.push_back(Lens(0, mean + (g % 2 ? spread : -spread)));
  return fits;
}

TEST(ModelChoiceTest, FieldChangeAgainstItsSpreadOverTheFits) {
  struct Case {
    const char* what;
    std::vector<LensModelRecord> simple, rich;
    bool richer;
  };
  const std::vector<LensModelRecord> two(2, Lens()), eight(8, Lens());
  const Case cases[] = {
      // Two fits, the chart's halves: both halves' decentring changes the
      // field alike, a term the lens has, whatever the held-out corners say.
      {"the same change in both halves", two, {Lens(-2.4e-4, 6.7e-4), Lens(-2.0e-4, 6.2e-4)}, true},
      // The halves' changes cancel: what they show is their noise.
      {"opposite changes", two, {Lens(-2.4e-4, 6.7e-4), Lens(2.4e-4, -6.7e-4)}, false},
      // A change a sixth of the halves' disagreement is not worth its noise.
      {"a change within its noise", two, {Lens(0, 6e-4), Lens(0, -3e-4)}, false},
      // A mean change 1.2 times its noise's deviation (half the halves'
      // disagreement) and one 1.6 times: the richer bet pays from the
      // square root of 2 up.
      {"a change 1.2 times its noise", two, {Lens(0, 5.5e-4), Lens(0, 0.5e-4)}, false},
      {"a change 1.6 times its noise", two, {Lens(0, 6.5e-4), Lens(0, 1.5e-4)}, true},
      // Eight fits each without one group of views: each has most of the
      // data, so their spread is the noise's over the square root of 7.
      // The same mean change 1.2 and 1.6 times that noise: a spread taken
      // as the noise itself would take both.
      {"eight fits, a change 1.2 times its noise", eight, Scattered(1.2 * std::sqrt(7.0) * 1e-4, 1e-4), false},
      {"eight fits, a change 1.6 times its noise", eight, Scattered(1.6 * std::sqrt(7.0) * 1e-4, 1e-4), true},
      // Fits that agree to the digit leave no noise to weigh.
      {"an identical change", two, {Lens(0, 1e-4), Lens(0, 1e-4)}, true},
      {"no change", {Lens(0, 0, 0.03), Lens()}, {Lens(0, 0, 0.03), Lens()}, false},
  };
  std::vector<std::array<double, 2>> grid;
  for (int i = 1; i < 16; ++i)
    for (int j = 1; j < 12; ++j) grid.push_back({1500.0 * i / 16, 1000.0 * j / 12});
  EXPECT_EQ(RectiPatternCalibration::FieldChangeRatio(two, {Lens(0, 1e-4), Lens(0, 1e-4)}, {}), 0);
  // One fit has no spread to weigh its change by.
  EXPECT_EQ(RectiPatternCalibration::FieldChangeRatio({Lens()}, {Lens(0, 1e-4)}, grid), 0);
  for (const Case& c : cases) {
    const double ratio = RectiPatternCalibration::FieldChangeRatio(c.simple, c.rich, grid);
    EXPECT_EQ(ratio > 1, c.richer) << c.what << ": " << ratio;
  }
}

}  // namespace
