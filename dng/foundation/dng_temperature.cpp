#include "dng/foundation/dng_temperature.h"

#include <cmath>

#include "dng/foundation/dng_utils.h"

namespace {

// Reciprocal temperature (mireds), the Planckian point in uv and the slope
// of the isotemperature line through it.
struct ruvt {
  real64 r;
  real64 u;
  real64 v;
  real64 t;
};

constexpr ruvt kTempTable[] = {
    {0, 0.18006, 0.26352, -0.24341},   {10, 0.18066, 0.26589, -0.25479},  {20, 0.18133, 0.26846, -0.26876},
    {30, 0.18208, 0.27119, -0.28539},  {40, 0.18293, 0.27407, -0.30470},  {50, 0.18388, 0.27709, -0.32675},
    {60, 0.18494, 0.28021, -0.35156},  {70, 0.18611, 0.28342, -0.37915},  {80, 0.18740, 0.28668, -0.40955},
    {90, 0.18880, 0.28997, -0.44278},  {100, 0.19032, 0.29326, -0.47888}, {125, 0.19462, 0.30141, -0.58204},
    {150, 0.19962, 0.30921, -0.70471}, {175, 0.20525, 0.31647, -0.84901}, {200, 0.21142, 0.32312, -1.0182},
    {225, 0.21807, 0.32909, -1.2168},  {250, 0.22511, 0.33439, -1.4512},  {275, 0.23247, 0.33904, -1.7298},
    {300, 0.24010, 0.34308, -2.0637},  {325, 0.24702, 0.34655, -2.4681},  {350, 0.25591, 0.34951, -2.9641},
    {375, 0.26400, 0.35200, -3.5814},  {400, 0.27218, 0.35407, -4.3633},  {425, 0.28039, 0.35577, -5.3762},
    {450, 0.28863, 0.35714, -6.7262},  {475, 0.29685, 0.35823, -8.5955},  {500, 0.30505, 0.35907, -11.324},
    {525, 0.31320, 0.35968, -15.628},  {550, 0.32129, 0.36011, -23.325},  {575, 0.32931, 0.36038, -40.770},
    {600, 0.33724, 0.36051, -116.45}};

constexpr real64 kTintScale = -3000.0;

}  // namespace

dng_vector_3 dng_xy_to_xyz(const dng_xy_coordinate& xy) {
  real64 x = dng_pin_real64(0.000001, xy.x, 0.999999);
  real64 y = dng_pin_real64(0.000001, xy.y, 0.999999);
  if (x + y > 0.999999) {
    const real64 scale = 0.999999 / (x + y);
    x *= scale;
    y *= scale;
  }
  return dng_vector_3(x / y, 1.0, (1.0 - x - y) / y);
}

dng_xy_coordinate dng_xyz_to_xy(const dng_vector& xyz) {
  const real64 total = xyz[0] + xyz[1] + xyz[2];
  if (total > 0.0) return dng_xy_coordinate(xyz[0] / total, xyz[1] / total);
  return dng_xy_coordinate_D50();
}

dng_vector_3 dng_xyz_D50() { return dng_xy_to_xyz(dng_xy_coordinate_D50()); }

void dng_temperature_tint::SetFromXY(const dng_xy_coordinate& xy) {
  fTemperature = 0.0;
  fTint = 0.0;
  const real64 u = 2.0 * xy.x / (1.5 - xy.x + 6.0 * xy.y);
  const real64 v = 3.0 * xy.y / (1.5 - xy.x + 6.0 * xy.y);
  real64 lastDt = 0.0;
  real64 lastDu = 0.0;
  real64 lastDv = 0.0;
  for (uint32 index = 1; index <= 30; ++index) {
    const ruvt& row = kTempTable[index];
    const ruvt& prev = kTempTable[index - 1];
    real64 du = 1.0;
    real64 dv = row.t;
    const real64 len = std::sqrt(1.0 + dv * dv);
    du /= len;
    dv /= len;
    real64 dt = (v - row.v) * du - (u - row.u) * dv;
    if (dt <= 0.0 || index == 30) {
      if (dt > 0.0) dt = 0.0;
      dt = -dt;
      const real64 f = index == 1 ? 0.0 : dt / (lastDt + dt);
      fTemperature = 1.0e6 / (prev.r * f + row.r * (1.0 - f));
      const real64 uu = u - (prev.u * f + row.u * (1.0 - f));
      const real64 vv = v - (prev.v * f + row.v * (1.0 - f));
      du = du * (1.0 - f) + lastDu * f;
      dv = dv * (1.0 - f) + lastDv * f;
      const real64 dlen = std::sqrt(du * du + dv * dv);
      du /= dlen;
      dv /= dlen;
      fTint = (uu * du + vv * dv) * kTintScale;
      break;
    }
    lastDt = dt;
    lastDu = du;
    lastDv = dv;
  }
}

dng_xy_coordinate dng_temperature_tint::ToXY() const {
  const real64 r = 1.0e6 / fTemperature;
  const real64 offset = fTint * (1.0 / kTintScale);
  uint32 index = 29;
  for (uint32 j = 0; j <= 29; ++j) {
    if (r < kTempTable[j + 1].r) {
      index = j;
      break;
    }
  }
  const ruvt& lo = kTempTable[index];
  const ruvt& hi = kTempTable[index + 1];
  const real64 f = (hi.r - r) / (hi.r - lo.r);
  real64 u = lo.u * f + hi.u * (1.0 - f);
  real64 v = lo.v * f + hi.v * (1.0 - f);
  real64 uu1 = 1.0;
  real64 vv1 = lo.t;
  real64 uu2 = 1.0;
  real64 vv2 = hi.t;
  const real64 len1 = std::sqrt(1.0 + vv1 * vv1);
  const real64 len2 = std::sqrt(1.0 + vv2 * vv2);
  uu1 /= len1;
  vv1 /= len1;
  uu2 /= len2;
  vv2 /= len2;
  real64 uu3 = uu1 * f + uu2 * (1.0 - f);
  real64 vv3 = vv1 * f + vv2 * (1.0 - f);
  const real64 len3 = std::sqrt(uu3 * uu3 + vv3 * vv3);
  uu3 /= len3;
  vv3 /= len3;
  u += uu3 * offset;
  v += vv3 * offset;
  return dng_xy_coordinate(1.5 * u / (u - 4.0 * v + 2.0), v / (u - 4.0 * v + 2.0));
}

dng_matrix_3by3 dng_white_adaptation_matrix(const dng_xy_coordinate& white1, const dng_xy_coordinate& white2) {
  const dng_matrix_3by3 bradford(0.8951, 0.2664, -0.1614, -0.7502, 1.7135, 0.0367, 0.0389, -0.0685, 1.0296);
  dng_vector w1 = dng_matrix_times_vector(bradford, dng_xy_to_xyz(white1));
  dng_vector w2 = dng_matrix_times_vector(bradford, dng_xy_to_xyz(white2));
  dng_matrix_3by3 d;
  for (uint32 k = 0; k < 3; ++k) {
    w1[k] = dng_max_real64(w1[k], 0.0);
    w2[k] = dng_max_real64(w2[k], 0.0);
    d[k][k] = dng_pin_real64(0.1, w1[k] > 0.0 ? w2[k] / w1[k] : 10.0, 10.0);
  }
  return dng_matrix_3by3(dng_matrix_multiply(dng_matrix_multiply(dng_matrix_invert(bradford), d), bradford));
}
