/*
 * Fits a plane-to-image homography to point pairs and compares it with a known transform, an exact
 * four-point case and inputs that have no solution. A fixture owns the coordinates and hands the
 * fit pointers to them with one usable flag per pair. The fit starts from a record, overwrites its
 * parameters on success and must leave them alone on the failures compared here.
 */
#include "calibration/models/solver/fit_image_plane.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

using namespace kelbo_pmt;

namespace {

using pt = std::array<double, 2>;

// Applies the row-major 3 by 3 matrix h to (x, y, 1) and divides by the third component w, which
// must not be zero.
pt map_point(const double* h, const pt& p) {
  const double w = h[6] * p[0] + h[7] * p[1] + h[8];
  return {(h[0] * p[0] + h[1] * p[1] + h[2]) / w, (h[3] * p[0] + h[4] * p[1] + h[5]) / w};
}

struct fixture {
  std::vector<pt> image, chart;
  std::vector<const double*> pi, pc;
  std::vector<bool> usable;
  // The pointers refer to the elements of image and chart, and growing either vector may move
  // them, so call this after the last point is added. It also switches every flag back on.
  void refresh() {
    pi.clear();
    pc.clear();
    for (auto& p : image) pi.push_back(p.data());
    for (auto& p : chart) pc.push_back(p.data());
    usable.assign(image.size(), true);
  }
};

const double kTruth[9] = {120, 8, 300, -5, 110, 200, 0.001, 0.0004, 1};
const double kStart[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace

TEST(PlanarFit, RecoversHomographyFromGrid) {
  fixture f;
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      f.chart.push_back({double(x), double(y)});
      f.image.push_back(map_point(kTruth, f.chart.back()));
    }
  // An outlier that is switched off must not disturb the fit.
  f.chart.push_back({3.5, 2.5});
  f.image.push_back({-4000, 9000});
  f.refresh();
  f.usable.back() = false;
  transform_record rec(kTransformHomography, kStart);
  ASSERT_TRUE(fit_image_plane(f.pi, f.pc, f.usable, rec));
  // A homography is defined only up to scale, so the entries are divided by the last one first.
  // The tolerance grows with the entry: about 3e-7 for 300.
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(rec.params[k] / rec.params[8], kTruth[k], 1e-9 * (1 + std::fabs(kTruth[k])));
}

TEST(PlanarFit, FourPointsAreExact) {
  fixture f;
  f.chart = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  f.image = {{10, 20}, {110, 25}, {105, 130}, {5, 120}};
  f.refresh();
  transform_record rec(kTransformHomography, kStart);
  ASSERT_TRUE(fit_image_plane(f.pi, f.pc, f.usable, rec));
  for (std::size_t i = 0; i < 4; ++i) {
    const pt p = map_point(rec.params, f.chart[i]);
    EXPECT_NEAR(p[0], f.image[i][0], 1e-9);
    EXPECT_NEAR(p[1], f.image[i][1], 1e-9);
  }
}

// Each degenerate input fails and leaves the record untouched.
TEST(PlanarFit, DegenerateInputsFail) {
  struct Case {
    const char* name;
    std::vector<pt> chart;
    int kind;
  };
  const Case cases[] = {
      {"three points", {{0, 0}, {1, 0}, {0, 1}}, 7},
      {"collinear chart", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}, 7},
      {"diagonal collinear chart", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 7},
      {"coincident chart", {{2, 2}, {2, 2}, {2, 2}, {2, 2}}, 7},
      {"unsupported kind", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 6},
  };
  for (const Case& c : cases) {
    fixture f;
    f.chart = c.chart;
    for (std::size_t i = 0; i < c.chart.size(); ++i) f.image.push_back({double(i * 13 % 7), double(i * 5 % 3 + i)});
    f.refresh();
    transform_record rec(c.kind, kStart);
    EXPECT_FALSE(fit_image_plane(f.pi, f.pc, f.usable, rec)) << c.name;
    for (int k = 0; k < 9; ++k) EXPECT_EQ(rec.params[k], kStart[k]) << c.name;
  }
  fixture f;
  f.chart = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  f.image = f.chart;
  f.refresh();
  // Three flags now face four pairs.
  f.usable.pop_back();
  transform_record rec(kTransformHomography, kStart);
  EXPECT_FALSE(fit_image_plane(f.pi, f.pc, f.usable, rec)) << "flag list of another length";
}
