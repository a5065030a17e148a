#include "color/engine/profiles/ZelvRGBModel.h"

#include <algorithm>
#include <cmath>

bool ModelFromChromaticities(const ZelvRGBChromaticities& d, ZelvRGBModel& m) {
  if (!(d.ry > 1e-6) || !(d.gy > 1e-6) || !(d.by > 1e-6)) return false;
  // Columns: XYZ per unit luminance of each primary.
  const double c[3][3] = {{d.rx / d.ry, d.gx / d.gy, d.bx / d.by},
                          {1, 1, 1},
                          {(1 - d.rx) / d.ry - 1, (1 - d.gx) / d.gy - 1, (1 - d.bx) / d.by - 1}};
  const double det = c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                     c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                     c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0]);
  if (!(std::fabs(det) > 1e-6) || !(d.wy > 1e-6)) return false;
  const double w[3] = {d.wx / d.wy, 1.0, (1 - d.wx) / d.wy - 1};
  // Cramer's rule for the three luminances.
  double k[3];
  for (int col = 0; col < 3; ++col) {
    double a[3][3];
    for (int r = 0; r < 3; ++r)
      for (int q = 0; q < 3; ++q) a[r][q] = q == col ? w[r] : c[r][q];
    k[col] = (a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
              a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0])) /
             det;
  }
  double* primaries[3] = {m.red, m.green, m.blue};
  for (int p = 0; p < 3; ++p)
    for (int r = 0; r < 3; ++r) primaries[p][r] = k[p] * c[r][p];
  for (int r = 0; r < 3; ++r) {
    m.white[r] = m.red[r] + m.green[r] + m.blue[r];
    m.black[r] = 0;
    m.gamma[r] = d.gamma;
  }
  return true;
}

bool ModelsMatch(const ZelvRGBModel& a, const ZelvRGBModel& b) {
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(a.gamma[i] - b.gamma[i]) <= 0.005)) return false;
  const double* pa[5] = {a.red, a.green, a.blue, a.white, a.black};
  const double* pb[5] = {b.red, b.green, b.blue, b.white, b.black};
  for (int t = 0; t < 5; ++t)
    for (int i = 0; i < 3; ++i)
      if (!(std::fabs(pa[t][i] - pb[t][i]) <= 0.001)) return false;
  return true;
}

double EstimateGamma(const double v[256], bool& exact) {
  bool srgb = true;
  for (int i = 1; i <= 254 && srgb; ++i) {
    const double x = i / 255.0;
    const double s = x <= 0.03928 ? x * 0.07739938080495357 : std::pow((x + 0.055) * 0.9478672985781991, 2.4);
    if (!(std::fabs(v[i] - s) <= 0.001)) srgb = false;
  }
  if (srgb) {
    exact = false;
    return 2.2;
  }
  double sum = 0;
  int n = 0;
  for (int k = 1; k <= 254; ++k) {
    const double x = k / 255.0;
    if (v[k] > x / 8) {
      sum += std::log(v[k]) / std::log(x);
      ++n;
    }
  }
  const double gamma = n ? sum / n : 1.0;
  for (int l = 1; l <= 254; ++l) {
    const double x = l / 255.0;
    if (std::fabs(std::max(v[l], x / 8) - std::max(std::pow(x, gamma), x / 8)) > 0.001) exact = false;
  }
  return gamma;
}
