#pragma once
// Synthetic chart groups with known truth for the calibration run tests and
// the group-fit benchmark: a flat grid of corners in chart points, seen from
// several poses through a known camera, with optional Gaussian noise and
// per-channel scale and distortion against green.

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "calibration/models/models/rotations.h"
#include "calibration/profiles/CalibrationData.h"
#include "calibration/profiles/PatternCalibration.h"

namespace scene {

struct Options {
  int cornerColumns = 11;
  int cornerRows = 8;
  double square = 24;  // chart points
  int width = 1600;
  int length = 1200;
  int views = 6;
  double noise = 0;  // pixels, per coordinate
  unsigned seed = 7;
  // Distance of the chart, as a multiple of the focal length in chart
  // units that makes it fill the frame's width.
  double distance = 1.0;
  double tilt = 0.45;
  // Part of the frame that field comparisons cover (pixels); all of it
  // unless narrowed.
  double seenLeft = 1e300, seenRight = -1e300, seenTop = 1e300, seenBottom = -1e300;
};

// Pixel position of a camera-space point; false when it has none.
using Projection = std::function<bool(double x, double y, double z, double& u, double& v)>;

inline bool PinholeDistorted(const LensModelRecord& r, double X, double Y, double Z, double& u, double& v) {
  if (Z <= 0) return false;
  const double x = X / Z, y = Y / Z, r2 = x * x + y * y;
  const double radial = 1 + r2 * (r.radial1 + r2 * (r.radial2 + r2 * r.radial3));
  const double xd = x * radial + 2 * r.tangential1 * x * y + r.tangential2 * (r2 + 2 * x * x);
  const double yd = y * radial + r.tangential1 * (r2 + 2 * y * y) + 2 * r.tangential2 * x * y;
  u = r.centerX + r.focalX * xd;
  v = r.centerY + r.focalY * yd;
  return true;
}

inline bool Fisheye(const FisheyeModelRecord& r, double X, double Y, double Z, double& u, double& v) {
  if (Z <= 0) return false;
  double x = X / Z, y = Y / Z;
  if (std::fabs(x) >= 0.001 || std::fabs(y) >= 0.001) {
    const double rr = std::sqrt(x * x + y * y), t = std::atan(rr);
    const double s = t * (1 + r.radial1 * t * t + r.radial2 * t * t * t * t) / rr;
    x *= s;
    y *= s;
  }
  u = r.centerX + r.focalX * x;
  v = r.centerY + r.focalY * y;
  return true;
}

inline Projection Through(const LensModelRecord& r) {
  return [r](double x, double y, double z, double& u, double& v) { return PinholeDistorted(r, x, y, z, u, v); };
}

inline Projection Through(const FisheyeModelRecord& r) {
  return [r](double x, double y, double z, double& u, double& v) { return Fisheye(r, x, y, z, u, v); };
}

// The rectilinear lens the run tests and the benchmark fit: one to three
// radial terms (model 0..2), and tangential terms as well for model 3.
inline LensModelRecord RectiTruth(int model) {
  LensModelRecord r;
  r.centerX = 812;
  r.centerY = 590;
  r.focalX = r.focalY = 1400;
  r.radial1 = -0.18;
  if (model >= 1) r.radial2 = 0.09;
  if (model >= 2) r.radial3 = -0.03;
  if (model == 3) {
    r.tangential1 = 0.002;
    r.tangential2 = -0.0015;
  }
  return r;
}

// Green (u, v) -> channel position through a channel record (pixels).
inline HomogeneousPoint ChannelShift(const LensModelRecord& r, const HomogeneousPoint& p) {
  const double x = (p.x - r.centerX) / r.focalX, y = (p.y - r.centerY) / r.focalY;
  const double r2 = x * x + y * y;
  const double radial = 1 + r2 * (r.radial1 + r2 * (r.radial2 + r2 * r.radial3));
  const double xd = x * radial + 2 * r.tangential1 * x * y + r.tangential2 * (r2 + 2 * x * x);
  const double yd = y * radial + r.tangential1 * (r2 + 2 * y * y) + 2 * r.tangential2 * x * y;
  return {r.centerX + r.focalX * r.scaleFactor * xd, r.centerY + r.focalY * r.scaleFactor * yd, 1};
}

// Fills the run's chart and one corner set per view. `focal` is the focal
// length in pixels used to place the chart; red and blue, when given, map
// green positions into those channels.
inline void Fill(PatternCalibration& run, const Options& o, double focal, const Projection& project,
                 const LensModelRecord* red = nullptr, const LensModelRecord* blue = nullptr) {
  run.profile.SetImageSize(static_cast<uint32_t>(o.width), static_cast<uint32_t>(o.length));
  run.chart.Clear();
  for (int r = 0; r < o.cornerRows; ++r)
    for (int c = 0; c < o.cornerColumns; ++c) run.chart.corners.push_back({c * o.square, r * o.square, 1});
  const int last = o.cornerColumns * o.cornerRows - 1;
  const int cols = o.cornerColumns;
  auto outline = [&](const PointList& list) {
    return PointList{list[0], list[static_cast<size_t>(cols - 1)], list[static_cast<size_t>(last - cols + 1)],
                     list[static_cast<size_t>(last)]};
  };
  run.chart.outline = outline(run.chart.corners);

  const double chartWidth = (o.cornerColumns - 1) * o.square, chartHeight = (o.cornerRows - 1) * o.square;
  const double depth = focal * chartWidth / o.width * o.distance * 1.6;
  std::mt19937 rng(o.seed);
  std::uniform_real_distribution<double> angle(-o.tilt, o.tilt), unit(-1, 1);
  std::normal_distribution<double> gauss(0, 1);
  run.images.clear();
  int attempts = 0;
  while (static_cast<int>(run.images.size()) < o.views && attempts++ < 1000) {
    const kelbo_pmt::mat3 R = kelbo_pmt::euler_to_rotation({angle(rng) * 0.5, angle(rng), angle(rng)});
    // Chart centre anywhere in the middle of the frame, so that the
    // views together cover the corners of the image.
    const double Z = depth * (0.9 + 0.3 * (unit(rng) + 1) / 2);
    const double cx = unit(rng) * 0.3 * o.width * Z / focal, cy = unit(rng) * 0.3 * o.length * Z / focal;
    double t[3] = {cx, cy, Z};
    for (int k = 0; k < 3; ++k) t[k] -= R[3 * k] * chartWidth / 2 + R[3 * k + 1] * chartHeight / 2;
    CornerSet set;
    bool inside = true;
    for (const HomogeneousPoint& X : run.chart.corners) {
      double C[3];
      for (int k = 0; k < 3; ++k) C[k] = R[3 * k] * X.x + R[3 * k + 1] * X.y + t[k];
      double u = 0, v = 0;
      if (!project(C[0], C[1], C[2], u, v) || u < 2 || v < 2 || u > o.width - 3 || v > o.length - 3) {
        inside = false;
        break;
      }
      set.corners.push_back({u, v, 1});
    }
    if (!inside) continue;
    for (HomogeneousPoint& p : set.corners) {
      HomogeneousPoint g = p;
      HomogeneousPoint rp = red ? ChannelShift(*red, g) : g;
      HomogeneousPoint bp = blue ? ChannelShift(*blue, g) : g;
      if (o.noise > 0) {
        for (HomogeneousPoint* q : {&g, &rp, &bp}) {
          q->x += gauss(rng) * o.noise;
          q->y += gauss(rng) * o.noise;
        }
      }
      set.channelCorners[0].push_back(g);
      set.channelCorners[1].push_back(rp);
      set.channelCorners[2].push_back(bp);
      p = g;
    }
    set.outline = outline(set.corners);
    set.identifier = static_cast<int32_t>(run.images.size());
    run.images.push_back(std::move(set));
  }
}

// Largest distance over a grid of rays covering the frame between two
// projections of the same ray.
inline double MaxFieldDifference(const Options& o, double focal, const Projection& a, const Projection& b) {
  double worst = 0;
  for (int i = 0; i <= 20; ++i)
    for (int j = 0; j <= 15; ++j) {
      const double x = (i / 20.0 - 0.5) * o.width / focal, y = (j / 15.0 - 0.5) * o.length / focal;
      double ua, va, ub, vb;
      if (!a(x, y, 1, ua, va) || !b(x, y, 1, ub, vb)) continue;
      if (ua < 0 || va < 0 || ua > o.width || va > o.length) continue;
      if (o.seenLeft <= o.seenRight && (ua < o.seenLeft || ua > o.seenRight || va < o.seenTop || va > o.seenBottom))
        continue;
      worst = std::max(worst, std::hypot(ua - ub, va - vb));
    }
  return worst;
}

}  // namespace scene
