/*
 * Converts numbers, colours and 3x4 affine maps, and evaluates a device model from channel values
 * to XYZ. The matrix steps that can fail return false, while malformed curves, models and colour
 * spaces raise an exception. Bradford adaptation is assembled from the apply, multiply and invert
 * steps here. A device model sends its channels through an optional grid, a curve set, a matrix, a
 * second curve set and a second matrix. No function keeps state between calls, and the float
 * matrix class owns one block taken from its context.
 */
#include "color/engine/profiles/ZelvColorMath.h"

#include <cmath>
#include <cstring>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvSourceHelpers.h"

using namespace zelv_status;

namespace {
using zelv_source::F;
// The two constants multiply to 8, the lightness at which both branches meet: 116 · 6/29 - 16 = 8.
// Changing one alone would open a step in the curve.
constexpr double kEpsilon = 0.008856451679035631;
constexpr double kKappa = 903.2962962962963;
}  // namespace

// Mirrors negative values so that -2.5 gives -3; a plain floor(v + 0.5) would give -2.
float ZelvRoundHalfAway(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

// Rounds to the nearest 1/65536 and saturates, so 1.0 gives 65536 and 40000.0 gives INT32_MAX. The
// limits are tested while the value is still a double, because casting one out of range is
// undefined. NaN fails the first test and gives INT32_MIN.
int32_t ZelvToS15Fixed16(double v) {
  const double scaled = std::floor(v * 65536.0 + 0.5);
  if (!(scaled > -2147483649.0)) return INT32_MIN;
  if (!(scaled < 2147483648.0)) return INT32_MAX;
  return int32_t(scaled);
}

double ZelvLightness(double r) {
  if (r < 0) return -ZelvLightness(-r);
  return r >= kEpsilon ? 116.0 * std::cbrt(r) - 16.0 : kKappa * r;
}

// Switches at 8, where ZelvLightness changes branch, so the two stay inverse: 50 gives (66 /
// 116)³, about 0.184.
double ZelvInverseLightness(double l) {
  if (l < 0) return -ZelvInverseLightness(-l);
  if (l > 8.0) {
    const double t = (l + 16.0) / 116.0;
    return t * t * t;
  }
  return l / kKappa;
}

uint32_t ZelvColorSpaceChannels(uint32_t space) {
  switch (space) {
    case F("GRAY"): return 1;
    case F("2CLR"): return 2;
    case F("3CLR"):
    case F("Lab "):
    case F("RGB "):
    case F("XYZ "):
    case F("YCbr"): return 3;
    case F("4CLR"):
    case F("CMYK"): return 4;
    default: break;
  }
  // Compares the low three characters only, which leaves the first as a hexadecimal count: '6CLR'
  // gives 6 and 'BCLR' gives 11. '1CLR' falls through to 0.
  if ((space & 0xFFFFFF) == (F("0CLR") & 0xFFFFFF)) {
    const uint32_t d = space >> 24;
    if (d >= '5' && d <= '9') return d - '0';
    if (d >= 'A' && d <= 'F') return d - 'A' + 10;
  }
  return 0;
}

uint32_t ZelvColorSpaceChannelCount(uint32_t space) {
  const uint32_t n = ZelvColorSpaceChannels(space);
  if (!n) ThrowZelvException(kBadProfile);
  return n;
}

// ---- 3x4 matrices ------------------------------------------------------------

void ZelvMatrixZero(ZelvMatrix34& m) { std::memset(m.v, 0, sizeof m.v); }
void ZelvMatrixCopy(ZelvMatrix34& dst, const ZelvMatrix34& src) { std::memcpy(dst.v, src.v, sizeof dst.v); }

void ZelvMatrixSetBradford(ZelvMatrix34& m) {
  m = ZelvMatrix34{{0.8951, 0.2664, -0.1614, 0, -0.7502, 1.7135, 0.0367, 0, 0.0389, -0.0685, 1.0296, 0}};
}

// The first row reads only the second input. The other two take differences, so equal inputs land
// on the 0.5 offset.
void ZelvMatrixSetFValuesToLab(ZelvMatrix34& m) {
  const double a = 2.6939655172413794, b = 1.0775862068965518;
  m = ZelvMatrix34{{0, 1.6, 0, 0, a, -a, 0, 0.5, 0, b, -b, 0.5}};
}

bool ZelvMatrixSetLabToFValues(ZelvMatrix34& m) {
  ZelvMatrixSetFValuesToLab(m);
  return ZelvMatrixInvert(m);
}

// Divides the adjugate by the determinant, then gets the offset from x = A⁻¹y - A⁻¹t. The negated
// comparison also turns away a NaN determinant.
bool ZelvMatrixInvert(ZelvMatrix34& m) {
  const double a = m.at(0, 0), b = m.at(0, 1), c = m.at(0, 2);
  const double d = m.at(1, 0), e = m.at(1, 1), f = m.at(1, 2);
  const double g = m.at(2, 0), h = m.at(2, 1), i = m.at(2, 2);
  const double adj[9] = {e * i - f * h, c * h - b * i, b * f - c * e, f * g - d * i, a * i - c * g,
                         c * d - a * f, d * h - e * g, b * g - a * h, a * e - b * d};
  const double det = a * adj[0] + b * adj[3] + c * adj[6];
  if (!(std::fabs(det) > 1e-6)) return false;
  const double off[3] = {m.at(0, 3), m.at(1, 3), m.at(2, 3)};
  ZelvMatrix34 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) r.at(row, col) = adj[row * 3 + col] / det;
    r.at(row, 3) = -(r.at(row, 0) * off[0] + r.at(row, 1) * off[1] + r.at(row, 2) * off[2]);
  }
  m = r;
  return true;
}

ZelvMatrix34 ZelvMatrixMultiply(const ZelvMatrix34& a, const ZelvMatrix34& b) {
  ZelvMatrix34 r;
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 4; ++col) {
      // The implied fourth row of b is 0 0 0 1, so only the offset column picks up a's own offset.
      double s = col == 3 ? a.at(row, 3) : 0.0;
      for (int k = 0; k < 3; ++k) s += a.at(row, k) * b.at(k, col);
      r.at(row, col) = s;
    }
  }
  return r;
}

void ZelvMatrixApply(const ZelvMatrix34& m, double xyz[3]) {
  double out[3];
  for (int row = 0; row < 3; ++row)
    out[row] = m.at(row, 0) * xyz[0] + m.at(row, 1) * xyz[1] + m.at(row, 2) * xyz[2] + m.at(row, 3);
  std::memcpy(xyz, out, sizeof out);
}

// Scales each row so that the input (1, 1, 1) maps exactly to the given white, offsets included. A
// row summing to 0.96 with no offset and a target of 0.9642 needs a factor of about 1.0044, which
// passes a tolerance of 0.01 but not 0.001.
bool ZelvMatrixFitToWhite(ZelvMatrix34& m, double xw, double yw, double zw, double tolerance) {
  const double white[3] = {xw, yw, zw};
  double s[3];
  for (int row = 0; row < 3; ++row) {
    const double sum = m.at(row, 0) + m.at(row, 1) + m.at(row, 2);
    if (!(sum > 0.1)) return false;
    s[row] = (white[row] - m.at(row, 3)) / sum;
    if (!(s[row] >= 1.0 - tolerance && s[row] <= 1.0 + tolerance)) return false;
  }
  // Applied only after all three rows have passed, so a refusal leaves m as it was.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) m.at(row, col) *= s[row];
  return true;
}

// Rounds to multiples of 1 / steps and hands each rounding error to the next cell, offset first,
// which keeps the row total within half a step. With steps 10, a row of 0.14, 0.14, 0.14 and no
// offset becomes 0.1, 0.2, 0.1; rounding each alone would total 0.3 instead of 0.42.
void ZelvMatrixRoundWithCarry(ZelvMatrix34& m, double steps) {
  auto round = [steps](double v) {
    const double s = v * steps;
    return (s < 0 ? -std::floor(-s + 0.5) : std::floor(s + 0.5)) / steps;
  };
  for (int row = 0; row < 3; ++row) {
    double carry = 0;
    const int order[4] = {3, 0, 1, 2};
    for (int k : order) {
      const double want = m.at(row, k) + carry;
      const double got = round(want);
      carry = want - got;
      m.at(row, k) = got;
    }
  }
}

bool ZelvBradfordAdaptation(const double source[3], const double destination[3], ZelvMatrix34& out) {
  ZelvMatrix34 b;
  ZelvMatrixSetBradford(b);
  double cs[3] = {source[0], source[1], source[2]};
  double cd[3] = {destination[0], destination[1], destination[2]};
  ZelvMatrixApply(b, cs);
  ZelvMatrixApply(b, cd);
  for (int i = 0; i < 3; ++i)
    if (!(cs[i] > 0) || !(cd[i] > 0)) return false;
  ZelvMatrix34 d;
  ZelvMatrixZero(d);
  for (int i = 0; i < 3; ++i) d.at(i, i) = cd[i] / cs[i];
  ZelvMatrix34 inv = b;
  if (!ZelvMatrixInvert(inv)) return false;
  // Applied right to left: into cone responses, scale each by destination over source, then back
  // to XYZ.
  out = ZelvMatrixMultiply(inv, ZelvMatrixMultiply(d, b));
  return true;
}

// ---- float matrix ------------------------------------------------------------

ZelvFloatMatrix::ZelvFloatMatrix(ZelvGlobals* context, uint32_t outputs, uint32_t inputs, const float* values)
    : context_(context), outputs_(outputs), inputs_(inputs), values_(nullptr) {
  if (outputs > 4 || inputs > 4) ThrowZelvException(kUnsupportedProfile);
  // Each output has one value more than there are inputs, so 3 by 3 reads 12 floats from `values`.
  const size_t n = size_t(outputs) * (inputs + 1);
  values_ = static_cast<float*>(context->Allocate(n * sizeof(float)));
  if (n) std::memcpy(values_, values, n * sizeof(float));
}

ZelvFloatMatrix::~ZelvFloatMatrix() { context_->Free(values_); }

// ---- curves and device models ----------------------------------------------------

double ZelvEvaluateCurve(double low, double high, double x, const ZelvCurveRecord& curve) {
  // The clamp comes before the kind is looked at, so an identity curve still limits its input. NaN
  // becomes `low`.
  const double v = ZelvClamp(low, x, high);
  if (curve.kind == 0) return v;
  if (curve.kind != 5) ThrowZelvException(kParm);
  if (!(low < high)) return curve.table[0];
  const double t = (v - low) / (high - low) * 255.0;
  int i = int(std::floor(t));
  // Keeps i + 1 inside the table: x = high gives t = 255, read as entry 254 with fraction 1.
  if (i > 254) i = 254;
  if (i < 0) i = 0;
  const double f = t - i;
  return curve.table[i] + f * (curve.table[i + 1] - curve.table[i]);
}

namespace {
double MapTo(const double range[2], double unit) { return range[0] + unit * (range[1] - range[0]); }

struct Axis {
  uint32_t index;
  double fraction;
};

// Finds the grid cell and the position within it. With size 5, a value 0.3 of the way along gives
// s = 1.2, so index 1 and fraction 0.2. The size must be at least 2, and the top of the range uses
// the last cell with fraction 1.
Axis Locate(double v, const double range[2], uint32_t size) {
  double u = (v - range[0]) / (range[1] - range[0]);
  if (!(u >= 0)) u = 0;  // NaN reads as 0
  if (u > 1) u = 1;
  const double s = u * (size - 1);
  uint32_t i = uint32_t(s);
  if (i > size - 2) i = size - 2;
  return {i, s - i};
}

void Trilinear(const uint8_t* grid, const uint32_t size[3], const Axis ax[3], double out[3]) {
  for (int o = 0; o < 3; ++o) {
    double acc = 0;
    for (int corner = 0; corner < 8; ++corner) {
      double w = 1;
      uint32_t idx[3];
      for (int k = 0; k < 3; ++k) {
        // Bit 2 of `corner` belongs to the first axis and bit 0 to the third.
        const bool hi = (corner >> (2 - k)) & 1;
        idx[k] = ax[k].index + hi;
        w *= hi ? ax[k].fraction : 1 - ax[k].fraction;
      }
      if (w == 0) continue;
      const size_t node = (size_t(idx[0]) * size[1] + idx[1]) * size[2] + idx[2];
      acc += w * grid[node * 3 + o] / 255.0;
    }
    out[o] = acc;
  }
}
}  // namespace

// Kind 1 uses one channel, kind 2 three, and kinds 3 and 4 look up a grid with three or four.
// `normalised` means the inputs run from 0 to 1 and are first mapped to the model's ranges.
void ZelvEvaluateDeviceModel(const ZelvDeviceModel& model, double a, double b, double c, double d, bool normalised,
                             double xyz[3]) {
  double ch[3] = {0, 0, 0};
  switch (model.kind) {
    case 1: ch[0] = normalised ? MapTo(model.outputRange[0], a) : a; break;
    case 2: {
      const double in[3] = {a, b, c};
      for (int i = 0; i < 3; ++i) ch[i] = normalised ? MapTo(model.outputRange[i], in[i]) : in[i];
      break;
    }
    case 3:
    case 4: {
      const uint32_t n = model.kind == 3 ? 3 : 4;
      double in[4] = {a, b, c, d};
      size_t nodes = 1;
      for (uint32_t i = 0; i < n; ++i) {
        // Locate divides by the range and subtracts 2 from the size, so both are checked before it
        // runs.
        if (model.gridSize[i] < 2 || !(model.gridRange[i][0] < model.gridRange[i][1])) ThrowZelvException(kParm);
        nodes *= model.gridSize[i];
      }
      if (model.grid.size() < nodes * 3) ThrowZelvException(kParm);
      Axis ax[4];
      for (uint32_t i = 0; i < n; ++i) {
        if (normalised) in[i] = MapTo(model.inputRange[i], in[i]);
        in[i] = ZelvEvaluateCurve(model.inputRange[i][0], model.inputRange[i][1], in[i], model.inputCurves[i]);
        ax[i] = Locate(in[i], model.gridRange[i], model.gridSize[i]);
      }
      double unit[3];
      if (n == 3) {
        Trilinear(model.grid.data(), model.gridSize, ax, unit);
      } else {
        // Four axes are done as two trilinear lookups in neighbouring slices of the first axis,
        // blended by its fraction. `slice` is the byte length of one such step.
        const size_t slice = size_t(model.gridSize[1]) * model.gridSize[2] * model.gridSize[3] * 3;
        double lo[3], hi[3];
        Trilinear(model.grid.data() + ax[0].index * slice, model.gridSize + 1, ax + 1, lo);
        Trilinear(model.grid.data() + (ax[0].index + 1) * slice, model.gridSize + 1, ax + 1, hi);
        for (int o = 0; o < 3; ++o) unit[o] = lo[o] + ax[0].fraction * (hi[o] - lo[o]);
      }
      for (int o = 0; o < 3; ++o) ch[o] = MapTo(model.outputRange[o], unit[o]);
      break;
    }
    default: ThrowZelvException(kParm);
  }
  // With one channel the other two stay 0, so only the first column of matrix1 counts.
  const int curves = model.kind == 1 ? 1 : 3;
  for (int i = 0; i < curves; ++i)
    ch[i] = ZelvEvaluateCurve(model.outputRange[i][0], model.outputRange[i][1], ch[i], model.firstCurves[i]);
  double mid[3];
  for (int r = 0; r < 3; ++r) {
    mid[r] = model.matrix1[r] * ch[0] + model.matrix1[3 + r] * ch[1] + model.matrix1[6 + r] * ch[2];
    mid[r] = ZelvEvaluateCurve(model.middleRange[r][0], model.middleRange[r][1], mid[r], model.secondCurves[r]);
  }
  for (int r = 0; r < 3; ++r) {
    const double v = model.matrix2[r] * mid[0] + model.matrix2[3 + r] * mid[1] + model.matrix2[6 + r] * mid[2];
    // Negative results and NaN both become 0.
    xyz[r] = v > 0 ? v : 0;
  }
}
