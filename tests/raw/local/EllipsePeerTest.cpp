/*
 * Compares wz_ellipse::Transformed with an independent numpy calculation on 400 random cases. The
 * ellipses and maps are written to a temporary file as raw doubles, a Python script transforms
 * them, and its answers are read back and compared in the same order. The random generator has a
 * fixed seed, so repeated runs of one build see the same cases.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_ellipse.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

// Transformed gives numpy's conic transform for random ellipses and random
// affine maps.
TEST(EllipsePeer, TransformedMatchesANumpyConicTransform) {
  constexpr int kCount = 400;
  std::mt19937 random(23140);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> records;
  std::vector<wz_ellipse> ours;
  // Counts accepted cases, not attempts, so skipped maps are replaced by new ones.
  while (ours.size() < kCount) {
    // Centres lie within ±100, radii between 1 and 41, and tilts within ±0.95, so the input shapes
    // are valid.
    const wz_ellipse e(u(random) * 100.0, u(random) * 100.0, 1.0 + 20.0 * (u(random) + 1.0),
                       1.0 + 20.0 * (u(random) + 1.0), 0.95 * u(random));
    const double m[6] = {u(random) * 2.0, u(random) * 2.0, u(random) * 50.0,
                         u(random) * 2.0, u(random) * 2.0, u(random) * 50.0};
    // A determinant near zero squashes the ellipse almost to a line, where rounding would swamp
    // the comparison.
    if (std::fabs(m[0] * m[4] - m[1] * m[3]) < 0.05) continue;
    const dng_matrix_3by3 map(m[0], m[1], m[2], m[3], m[4], m[5], 0, 0, 1);
    wz_ellipse r;
    try {
      r = e.Transformed(map);
    } catch (const dng_exception&) {
      continue;  // an image too thin to keep its tilt below 1
    }
    // The result and its input record are added together, after the transform has succeeded, so
    // index i means the same case in both lists.
    ours.push_back(r);
    // Eleven doubles per case: five for the ellipse, then the top two rows of the map. The script
    // has to read them in this order.
    const double rec[11] = {e.CenterV(), e.CenterH(), e.RadiusV(), e.RadiusH(), e.Tilt(), m[0],
                            m[1],        m[2],        m[3],        m[4],        m[5]};
    records.insert(records.end(), rec, rec + 11);
  }
  kestrin_test::TempFolder folder("conic-peer");
  kestrin_test::WriteFile(folder / "in.f64",
                          std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(double)));
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, KESTRIN_TEST_DATA "/raw/conic_transform_peer.py",
                                      folder / "in.f64", folder / "out.f64"}),
            0);
  std::ifstream file(folder / "out.f64", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Five doubles per case make 400 × 5 × 8 = 16000 bytes. The check must come before the memcpy,
  // which copies as many bytes as were read and would otherwise overrun the vector.
  ASSERT_EQ(bytes.size(), kCount * 5 * sizeof(double));
  std::vector<double> numpy(kCount * 5);
  std::memcpy(numpy.data(), bytes.data(), bytes.size());
  for (int i = 0; i < kCount; ++i) {
    const double* n = &numpy[5 * i];
    const wz_ellipse& r = ours[i];
    // Centres can lie near zero, so their tolerance has an absolute part as well; radii are
    // positive and are compared relatively.
    EXPECT_NEAR(r.CenterV(), n[0], 1e-9 * (1.0 + std::fabs(n[0]))) << i;
    EXPECT_NEAR(r.CenterH(), n[1], 1e-9 * (1.0 + std::fabs(n[1]))) << i;
    EXPECT_NEAR(r.RadiusV(), n[2], 1e-7 * n[2]) << i;
    EXPECT_NEAR(r.RadiusH(), n[3], 1e-7 * n[3]) << i;
    EXPECT_NEAR(r.Tilt(), n[4], 1e-7) << i;
  }
}
