// Numbers and colour math shared by the profile readers and makers: ICC
// fixed point, the lightness functions, 3x4 affine matrices, a small float
// matrix, and the curve records and device models the tag writers sample.
#pragma once

#include <cstdint>
#include <vector>

#include "color/engine/interface/ZelvStatus.h"

class ZelvGlobals;

template <typename T>
inline T ZelvClamp(T low, T value, T high) {
  const T v = value > low ? value : low;
  return v < high ? v : high;
}
float ZelvRoundHalfAway(float v);
int32_t ZelvToS15Fixed16(double v);
inline double ZelvFromS15Fixed16(int32_t v) { return double(v) / 65536.0; }

// L' from a relative value and back, odd for negative arguments.
double ZelvLightness(double r);
double ZelvInverseLightness(double l);

// Channels of an ICC colour space; 'bPro' for any other signature.
uint32_t ZelvColorSpaceChannelCount(uint32_t space);
// The same mapping, 0 for any other signature.
uint32_t ZelvColorSpaceChannels(uint32_t space);

// 3x4 affine matrix, row by row: three coefficients and an offset per row.
struct ZelvMatrix34 {
  double v[12];
  double& at(int r, int c) { return v[r * 4 + c]; }
  double at(int r, int c) const { return v[r * 4 + c]; }
};

void ZelvMatrixZero(ZelvMatrix34& m);
void ZelvMatrixCopy(ZelvMatrix34& dst, const ZelvMatrix34& src);
void ZelvMatrixSetBradford(ZelvMatrix34& m);
void ZelvMatrixSetFValuesToLab(ZelvMatrix34& m);
bool ZelvMatrixSetLabToFValues(ZelvMatrix34& m);
// False when |determinant| <= 1e-6 (m unchanged).
bool ZelvMatrixInvert(ZelvMatrix34& m);
// a · b as 4x4 affine maps (b applied first).
ZelvMatrix34 ZelvMatrixMultiply(const ZelvMatrix34& a, const ZelvMatrix34& b);
void ZelvMatrixApply(const ZelvMatrix34& m, double xyz[3]);
bool ZelvMatrixFitToWhite(ZelvMatrix34& m, double xw, double yw, double zw, double tolerance);
void ZelvMatrixRoundWithCarry(ZelvMatrix34& m, double steps);
// Chromatic adaptation from one white to another; false when a cone
// response of either white is not positive.
bool ZelvBradfordAdaptation(const double source[3], const double destination[3], ZelvMatrix34& out);

class ZelvFloatMatrix {
 public:
  // 'uPro' for more than 4 outputs or inputs.
  ZelvFloatMatrix(ZelvGlobals* context, uint32_t outputs, uint32_t inputs, const float* values);
  ~ZelvFloatMatrix();
  ZelvFloatMatrix(const ZelvFloatMatrix&) = delete;
  ZelvFloatMatrix& operator=(const ZelvFloatMatrix&) = delete;
  uint32_t Outputs() const { return outputs_; }
  uint32_t Inputs() const { return inputs_; }
  const float* Values() const { return values_; }

 private:
  ZelvGlobals* context_;
  uint32_t outputs_, inputs_;
  float* values_;
};

struct ZelvCurveRecord {
  uint32_t kind = 0;  // 0 identity, 5 table
  double table[256] = {};
};

// 'parm' for any kind but 0 and 5.
double ZelvEvaluateCurve(double low, double high, double x, const ZelvCurveRecord& curve);

struct ZelvDeviceModel {
  uint32_t kind = 1;
  double outputRange[3][2] = {{0, 1}, {0, 1}, {0, 1}};
  double inputRange[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
  double gridRange[4][2] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
  double middleRange[3][2] = {{0, 1}, {0, 1}, {0, 1}};
  ZelvCurveRecord firstCurves[3];
  ZelvCurveRecord inputCurves[4];
  ZelvCurveRecord secondCurves[3];
  double matrix1[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // column by column
  double matrix2[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // Three 8-bit outputs per node, the first axis varying slowest.
  std::vector<uint8_t> grid;
  uint32_t gridSize[4] = {};
  double whiteY = 1.0;
};

void ZelvEvaluateDeviceModel(const ZelvDeviceModel& model, double a, double b, double c, double d, bool normalised,
                             double xyz[3]);
