#include "jpeg/encoder/JPEGColorConverter.h"

#include <cmath>

namespace NXJPEG::Impl {

namespace {

// Products of the JFIF equations at 16 fraction bits; the 0.5 terms of the
// chrominance outputs are exact and left out.
struct EncoderYCCTables {
  int32_t yr[256], yg[256], yb[256], cbr[256], cbg[256], crg[256], crb[256];
  EncoderYCCTables() {
    for (int v = 0; v < 256; ++v) {
      yr[v] = int32_t(std::lround(0.299 * 65536 * v));
      yg[v] = int32_t(std::lround(0.587 * 65536 * v));
      yb[v] = int32_t(std::lround(0.114 * 65536 * v));
      cbr[v] = -int32_t(std::lround(0.168736 * 65536 * v));
      cbg[v] = -int32_t(std::lround(0.331264 * 65536 * v));
      crg[v] = -int32_t(std::lround(0.418688 * 65536 * v));
      crb[v] = -int32_t(std::lround(0.081312 * 65536 * v));
    }
  }
};

const EncoderYCCTables& YCC() {
  static const EncoderYCCTables tables;
  return tables;
}

// Y, Cb, Cr in the output format (value x 256, Y level-shifted).
inline void TableYCC(const EncoderYCCTables& t, int r, int g, int b, int16_t& y, int16_t& cb, int16_t& cr) {
  y = int16_t(((t.yr[r] + t.yg[g] + t.yb[b] + 128) >> 8) - 32768);
  cb = int16_t(((t.cbr[r] + t.cbg[g] + 128) >> 8) + 128 * b);
  cr = int16_t(128 * r + ((t.crg[g] + t.crb[b] + 128) >> 8));
}

inline int16_t RoundHalfAway256(float value) { return int16_t(std::lround(double(value)) * 256); }

// The floating-point conversion of averaged R, G, B.
inline void GeneralYCC(int r, int g, int b, bool roundLuma, int16_t& y, int16_t& cb, int16_t& cr) {
  float luma = 0.299f * float(r) + 0.587f * float(g) + 0.114f * float(b) + 0.5f;
  float scaled = luma * 256.0f - 32768.0f;
  y = roundLuma ? int16_t(std::lround(double(scaled))) : int16_t(scaled);
  float plain = luma - 0.5f;
  cb = RoundHalfAway256((float(b) - plain) / 1.772f);
  cr = RoundHalfAway256((float(r) - plain) / 1.402f);
}

}  // namespace

void ColorConverter::SetLayout(int components, const uint8_t h[4], const uint8_t v[4], int hmax, int vmax) {
  fComponents = components;
  fHMax = hmax;
  fVMax = vmax;
  for (int i = 0; i < 4; ++i) {
    fH[i] = i < components ? h[i] : 1;
    fV[i] = i < components ? v[i] : 1;
    fDownH[i] = uint8_t(hmax / fH[i]);
    fDownV[i] = uint8_t(vmax / fV[i]);
  }
}

bool ColorConverter::AllFull() const {
  for (int i = 0; i < fComponents; ++i)
    if (fDownH[i] != 1 || fDownV[i] != 1) return false;
  return true;
}

bool ColorConverter::FirstFullOthersHalf(bool fourthFull) const {
  if (fDownH[0] != 1 || fDownV[0] != 1) return false;
  for (int i = 1; i < 3; ++i)
    if (fDownH[i] != 2 || fDownV[i] != 2) return false;
  if (fourthFull && (fDownH[3] != 1 || fDownV[3] != 1)) return false;
  return true;
}

int ColorConverter::BoxSum(const Source& s, int k, int comp, int r, int c) const {
  int sum = 0;
  const int fh = fDownH[comp], fv = fDownV[comp];
  for (int dy = 0; dy < fv; ++dy)
    for (int dx = 0; dx < fh; ++dx) sum += *s.At(k, r * fv + dy, c * fh + dx);
  return sum;
}

void ColorConverterGrey::Convert(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                                 const ConverterTarget& t) const {
  Source s{&content, rows, fWidth};
  const int bw = 8 * fH[0], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
  const int area = fDownH[0] * fDownV[0];
  for (int r = 0; r < 8 * fV[0]; ++r)
    for (int c = c0; c < c1; ++c) {
      int value = area == 1 ? *s.At(0, r, c) : BoxSum(s, 0, 0, r, c) / area;
      *Sample(t, 0, r, c + shift) = int16_t(value * 256 - 32768);
    }
}

void ColorConverterRGB::Convert(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                                const ConverterTarget& t) const {
  Source s{&content, rows, fWidth};
  const EncoderYCCTables& tab = YCC();
  if (AllFull()) {
    const int bw = 8 * fH[0], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    for (int r = 0; r < 8 * fV[0]; ++r)
      for (int c = c0; c < c1; ++c) {
        int16_t y, cb, cr;
        TableYCC(tab, *s.At(0, r, c), *s.At(1, r, c), *s.At(2, r, c), y, cb, cr);
        *Sample(t, 0, r, c + shift) = y;
        *Sample(t, 1, r, c + shift) = cb;
        *Sample(t, 2, r, c + shift) = cr;
      }
    return;
  }
  if (FirstFullOthersHalf(false)) {
    // 4:2:0: luminance per pixel, chrominance from the 2 x 2 average.
    const int cw = 8 * fH[1], c0 = firstMcu * cw, c1 = c0 + mcuCount * cw, shift = (t.firstMcuOut - firstMcu) * cw;
    for (int r = 0; r < 8 * fV[1]; ++r)
      for (int c = c0; c < c1; ++c) {
        int sum[3] = {0, 0, 0};
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            int y2 = 2 * r + dy, x2 = 2 * c + dx;
            int rgb[3] = {*s.At(0, y2, x2), *s.At(1, y2, x2), *s.At(2, y2, x2)};
            int16_t y, cb, cr;
            TableYCC(tab, rgb[0], rgb[1], rgb[2], y, cb, cr);
            *Sample(t, 0, y2, x2 + 2 * shift) = y;
            for (int k = 0; k < 3; ++k) sum[k] += rgb[k];
          }
        int16_t y, cb, cr;
        TableYCC(tab, sum[0] >> 2, sum[1] >> 2, sum[2] >> 2, y, cb, cr);
        *Sample(t, 1, r, c + shift) = cb;
        *Sample(t, 2, r, c + shift) = cr;
      }
    return;
  }
  for (int k = 0; k < 3; ++k) {
    const int bw = 8 * fH[k], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    const int area = fDownH[k] * fDownV[k];
    for (int r = 0; r < 8 * fV[k]; ++r)
      for (int c = c0; c < c1; ++c) {
        int16_t ycc[3];
        GeneralYCC(BoxSum(s, 0, k, r, c) / area, BoxSum(s, 1, k, r, c) / area, BoxSum(s, 2, k, r, c) / area, false,
                   ycc[0], ycc[1], ycc[2]);
        *Sample(t, k, r, c + shift) = ycc[k];
      }
  }
}

void ColorConverterCMYK::Convert(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                                 const ConverterTarget& t) const {
  Source s{&content, rows, fWidth};
  const EncoderYCCTables& tab = YCC();
  const bool full = AllFull();
  if (full || FirstFullOthersHalf(true)) {
    // Components 0 and 3 per pixel; 1 and 2 per pixel or from the 2 x 2 average.
    const int bw = 8 * fH[0], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    for (int r = 0; r < 8 * fV[0]; ++r)
      for (int c = c0; c < c1; ++c) {
        int16_t y, cb, cr;
        TableYCC(tab, 255 - *s.At(0, r, c), 255 - *s.At(1, r, c), 255 - *s.At(2, r, c), y, cb, cr);
        *Sample(t, 0, r, c + shift) = y;
        *Sample(t, 3, r, c + shift) = int16_t(*s.At(3, r, c) * 256 - 32768);
        if (full) {
          *Sample(t, 1, r, c + shift) = cb;
          *Sample(t, 2, r, c + shift) = cr;
        }
      }
    if (full) return;
    const int cw = 8 * fH[1], d0 = firstMcu * cw, d1 = d0 + mcuCount * cw, dshift = (t.firstMcuOut - firstMcu) * cw;
    for (int r = 0; r < 8 * fV[1]; ++r)
      for (int c = d0; c < d1; ++c) {
        int inv[3];
        for (int k = 0; k < 3; ++k) inv[k] = 255 - (BoxSum(s, k, 1, r, c) >> 2);
        int16_t y, cb, cr;
        TableYCC(tab, inv[0], inv[1], inv[2], y, cb, cr);
        *Sample(t, 1, r, c + dshift) = cb;
        *Sample(t, 2, r, c + dshift) = cr;
      }
    return;
  }
  for (int k = 0; k < 4; ++k) {
    const int bw = 8 * fH[k], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    const int area = fDownH[k] * fDownV[k];
    for (int r = 0; r < 8 * fV[k]; ++r)
      for (int c = c0; c < c1; ++c) {
        if (k == 3) {
          *Sample(t, 3, r, c + shift) = int16_t(BoxSum(s, 3, 3, r, c) / area * 256 - 32768);
          continue;
        }
        int16_t ycc[3];
        GeneralYCC(255 - BoxSum(s, 0, k, r, c) / area, 255 - BoxSum(s, 1, k, r, c) / area,
                   255 - BoxSum(s, 2, k, r, c) / area, true, ycc[0], ycc[1], ycc[2]);
        *Sample(t, k, r, c + shift) = ycc[k];
      }
  }
}

bool ColorConverterNative::Supported() const {
  if (fComponents == 1) return true;
  if (fComponents == 3) return AllFull() || FirstFullOthersHalf(false);
  if (fComponents == 4) return AllFull() || FirstFullOthersHalf(true);
  return false;
}

void ColorConverterNative::Convert(const NXJPEGImageContent& content, int rows, int firstMcu, int mcuCount,
                                   const ConverterTarget& t) const {
  Source s{&content, rows, fWidth};
  for (int k = 0; k < fComponents; ++k) {
    const int bw = 8 * fH[k], c0 = firstMcu * bw, c1 = c0 + mcuCount * bw, shift = (t.firstMcuOut - firstMcu) * bw;
    const bool half = fDownH[k] == 2;
    for (int r = 0; r < 8 * fV[k]; ++r)
      for (int c = c0; c < c1; ++c) {
        int value = half ? (BoxSum(s, k, k, r, c) + 2) >> 2 : *s.At(k, r, c);
        *Sample(t, k, r, c + shift) = int16_t(value * 256 - 32768);
      }
  }
}

}  // namespace NXJPEG::Impl
