// The optimised 8-bit matrix transform (slot 149, reference and SSE2 forms)
// against an independent colour engine's own optimised 8-bit transform
// between the same two matrix/curve RGB spaces.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace {

using M3 = double[3][3];

void Invert(const M3 m, M3 r) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
      r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
    }
}

// Linear RGB to XYZ of a space from its primaries and white (xy).
void RgbToXyz(const double (*xy)[2], const double* white, M3 out) {
  M3 p;
  for (int c = 0; c < 3; ++c) {
    p[0][c] = xy[c][0] / xy[c][1];
    p[1][c] = 1.0;
    p[2][c] = (1.0 - xy[c][0] - xy[c][1]) / xy[c][1];
  }
  M3 inv;
  Invert(p, inv);
  const double W[3] = {white[0] / white[1], 1.0, (1.0 - white[0] - white[1]) / white[1]};
  for (int c = 0; c < 3; ++c) {
    const double s = inv[c][0] * W[0] + inv[c][1] * W[1] + inv[c][2] * W[2];
    for (int r = 0; r < 3; ++r) out[r][c] = p[r][c] * s;
  }
}

}  // namespace

TEST(OptimizedKernelsPeer, MatrixTransformAgreesWithinOneCodeAwayFromBlack) {
  const double white[2] = {0.3127, 0.3290};
  const double srgbXy[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
  const double wideGamutXy[3][2] = {{0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}};
  const double gamma = 2.19921875;

  // The record: sRGB decoding into 15-bit linear values, the 13-bit matrix
  // from sRGB to the wide space, and the wide space's encoding by 12-bit index.
  M3 ms, ma, ima, m;
  RgbToXyz(srgbXy, white, ms);
  RgbToXyz(wideGamutXy, white, ma);
  Invert(ma, ima);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = ima[i][0] * ms[0][j] + ima[i][1] * ms[1][j] + ima[i][2] * ms[2][j];
  auto rec = std::make_unique<ZelvMatrixTransformRecord>();
  for (int i = 0; i < 256; ++i) {
    const double v = i / 255.0;
    const double lin = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    for (int c = 0; c < 3; ++c) rec->input[c][i] = uint16_t(std::lround(lin * 32768.0));
  }
  for (int i = 0; i < 9; ++i) rec->m[i] = int16_t(std::lround(m[i / 3][i % 3] * 8192.0));
  for (int i = 0; i <= 4096; ++i)
    for (int c = 0; c < 3; ++c) rec->output[c][i] = uint8_t(std::lround(255.0 * std::pow(i / 4096.0, 1.0 / gamma)));

  // The peer's optimised 8-bit transform between the same spaces.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  const cmsCIExyY wp{white[0], white[1], 1.0};
  const cmsCIExyYTRIPLE prim{{wideGamutXy[0][0], wideGamutXy[0][1], 1.0},
                             {wideGamutXy[1][0], wideGamutXy[1][1], 1.0},
                             {wideGamutXy[2][0], wideGamutXy[2][1], 1.0}};
  cmsToneCurve* g = cmsBuildGamma(nullptr, gamma);
  cmsToneCurve* curves[3] = {g, g, g};
  cmsHPROFILE wide = cmsCreateRGBProfile(&wp, &prim, curves);
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_ARGB_8, wide, TYPE_ARGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_NE(t, nullptr);

  // A 64-step lattice of the RGB cube plus its corners.
  std::vector<uint32_t> in;
  for (int r = 0; r < 256; r += 4)
    for (int gr = 0; gr < 256; gr += 4)
      for (int b = 0; b < 256; b += 4) in.push_back(uint32_t(r) << 8 | uint32_t(gr) << 16 | uint32_t(b) << 24);
  in.push_back(0xFFFFFF00u);
  const uint32_t n = uint32_t(in.size());
  std::vector<uint32_t> peer(n);
  cmsDoTransform(t, in.data(), peer.data(), n);
  for (bool fast : {false, true}) {
    std::vector<uint32_t> ours(n);
    const auto k = reinterpret_cast<ZelvOptimizedKernel>(fast ? ZelvFastKernel(149) : ZelvReferenceKernel(149));
    k(in.data(), ours.data(), n, rec.get());
    int worst = 0, worstDark = 0;
    for (uint32_t i = 0; i < n; ++i)
      for (int c = 1; c < 4; ++c) {
        const int a = int(ours[i] >> (8 * c) & 255), b = int(peer[i] >> (8 * c) & 255);
        const int d = std::abs(a - b);
        // Below code 32 one 12-bit output index spans more than one code.
        if (b >= 32) {
          worst = std::max(worst, d);
          ASSERT_LE(d, 1) << "pixel " << std::hex << in[i] << " channel " << c << ": " << std::dec << a << " vs " << b;
        } else {
          worstDark = std::max(worstDark, d);
        }
      }
    std::printf("%s: largest difference %d code(s) from code 32 up, %d below\n", fast ? "SSE2" : "reference", worst,
                worstDark);
  }
  cmsDeleteTransform(t);
  cmsCloseProfile(wide);
  cmsCloseProfile(srgb);
  cmsFreeToneCurve(g);
}
