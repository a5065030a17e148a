// The float operations and grid tables against an independent colour
// engine evaluating the same curves, matrices and grids.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "GuardedBuffer.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"

namespace {

// Runs one operation by itself: the node has no successor, so the kernel applies `code` and stops.
// The pixels are overwritten in place, which is why callers keep or recompute their inputs before
// comparing. The stride counts floats, not bytes, and the node lives on the stack for the length
// of the call.
void Op(uint32_t code, float* px, uint32_t count, uint32_t stride, const void* params) {
  ZelvOpNode node{nullptr, code, params};
  ZelvApplyFloatOp(px, count, stride, &node);
}

void ExpectFloatClose(float ours, float peer, const char* what, float x) {
  EXPECT_NEAR(ours, peer, 2e-6f * std::max(1.0f, std::fabs(peer))) << what << " at " << x;
}

// Owns the tone curve handle and frees it at the end of the scope, also when an ASSERT leaves the
// test early. It must not be copied, since two copies would free the same handle.
struct Curve {
  cmsToneCurve* c;
  explicit Curve(cmsToneCurve* curve) : c(curve) {}
  ~Curve() { cmsFreeToneCurve(c); }
};

// Owns the pipeline. A stage inserted through Add belongs to the pipeline from then on and is
// freed with it, so callers never free stages themselves.
struct Pipe {
  cmsPipeline* p;
  Pipe(unsigned in, unsigned out) : p(cmsPipelineAlloc(nullptr, in, out)) {}
  ~Pipe() { cmsPipelineFree(p); }
  // Stages run in the order they were added. ASSERT_TRUE needs a function returning void, and a
  // failure ends Add only, not the test that called it.
  void Add(cmsStage* s) { ASSERT_TRUE(cmsPipelineInsertStage(p, cmsAT_END, s)); }
  void Eval(const float* in, float* out) const { cmsPipelineEvalFloat(in, out, p); }
};

}  // namespace

TEST(LittleCMSPeer, ParametricCurvesOfTypes1To5) {
  // Held in float, as the kernel takes them, and widened for the peer: the
  // peer must compare with the very break point the kernel does (x = d takes
  // the power branch). Narrowed from double at run time instead, gcc 12 at
  // -O3 kept some of them double, and the peer's break point moved.
  struct Case {
    int type;
    float params[7];
  } cases[] = {{1, {2.2f}},
               {2, {2.4f, 1.2f, -0.1f}},
               {3, {1.8f, 0.9f, 0.05f, 0.1f}},
               {4, {2.4f, float(1 / 1.055), float(0.055 / 1.055), float(1 / 12.92), 0.04045f}},
               {5, {2.2f, 0.95f, 0.05f, 0.5f, 0.08f, 0.02f, 0.01f}}};
  for (const Case& k : cases) {
    // Widening a float to double is exact, so narrowing q back for the kernel below returns the
    // same values. Parameters a type does not list are zero from the aggregate initialisation.
    double q[7];
    for (int i = 0; i < 7; ++i) q[i] = k.params[i];
    Curve peer(cmsBuildParametricToneCurve(nullptr, k.type, q));
    ASSERT_NE(peer.c, nullptr);
    // With a = 1 and the other terms 0, type 1 is just the plain power x^g. Higher types overwrite
    // only the fields they use; c is an added offset in type 3 but the slope of the linear part in
    // types 4 and 5. The type 2 case has a base 1.2x - 0.1 that is negative below x = 1/12, where
    // the peer returns 0 and the kernel has to agree.
    ZelvParametricCurve P{float(q[0]), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (k.type >= 2) P.a = float(q[1]), P.b = float(q[2]);
    if (k.type == 3) P.c = float(q[3]);
    if (k.type >= 4) P.c = float(q[3]), P.d = float(q[4]);
    if (k.type == 5) P.e = float(q[5]), P.f = float(q[6]);
    ZelvCurveParams c;
    c.curve = &P;
    // Types 4 and 5 switch to a linear part below d and go through code 13; the others go through
    // code 12.
    const uint32_t code = k.type >= 4 ? 13 : 12;
    const uint32_t n = 2001;
    GuardedBuffer buf(n * 16);
    float* px = buf.as<float>();
    for (uint32_t i = 0; i < n; ++i) px[4 * i] = float(i) / float(n - 1);
    Op(code, px, n, 4, &c);
    for (uint32_t i = 0; i < n; ++i) {
      // The input is computed again because Op has replaced it with the result. The same
      // expression gives the same float, and the last sample is exactly 1.
      const float x = float(i) / float(n - 1);
      ExpectFloatClose(px[4 * i], cmsEvalToneCurveFloat(peer.c, x), "parametric", x);
    }
  }
}

TEST(LittleCMSPeer, SegmentedCurve) {
  const float samples[11] = {0.05f, 0.08f, 0.12f, 0.17f, 0.2f, 0.26f, 0.31f, 0.33f, 0.4f, 0.45f, 0.5f};
  // Zeroed first, so that the fields a segment's type does not use hold 0.
  cmsCurveSegment seg[4] = {};
  seg[0].x0 = -1e22f, seg[0].x1 = 0.1f, seg[0].Type = 6;
  const double p0[4] = {1.0, 0.5, 0.0, 0.0};
  std::copy(p0, p0 + 4, seg[0].Params);
  // The eleven samples include both ends of the segment and so lie 0.05 apart: x = 0.35 falls on
  // samples[5], which is 0.26.
  seg[1].x0 = 0.1f, seg[1].x1 = 0.6f, seg[1].Type = 0, seg[1].nGridPoints = 11;
  seg[1].SampledPoints = const_cast<float*>(samples);
  seg[2].x0 = 0.6f, seg[2].x1 = 0.8f, seg[2].Type = 7;
  const double p2[5] = {1.5, 0.3, 2.0, 1.0, 0.2};
  std::copy(p2, p2 + 5, seg[2].Params);
  seg[3].x0 = 0.8f, seg[3].x1 = 1e22f, seg[3].Type = 8;
  const double p3[5] = {0.4, 2.0, 0.5, 0.1, 0.05};
  std::copy(p3, p3 + 5, seg[3].Params);
  Curve peer(cmsBuildSegmentedToneCurve(nullptr, 4, seg));
  ASSERT_NE(peer.c, nullptr);

  // These are the same float values as the peer's segment limits, so both sides cut at identical
  // points. At 0.6 this matters: the samples end at 0.5, while the next formula starts at 0.3 *
  // log10(2 * 0.6^1.5 + 1) + 0.2, about 0.286, so picking the other segment there would fail by
  // far.
  const float breaks[3] = {0.1f, 0.6f, 0.8f};
  const float q0[4] = {1.0f, 0.5f, 0.0f, 0.0f}, q2[5] = {1.5f, 0.3f, 2.0f, 1.0f, 0.2f},
              q3[5] = {0.4f, 2.0f, 0.5f, 0.1f, 0.05f};
  ZelvCurveSegment s[4];
  // The formula numbers 0, 1 and 2 here correspond to the peer's types 6, 7 and 8, with parameters
  // in the same order.
  s[0] = {ZelvFourCC("parf"), 0, q0, 0, nullptr};
  s[1] = {ZelvFourCC("samp"), 0, nullptr, 11, samples};
  s[2] = {ZelvFourCC("parf"), 1, q2, 0, nullptr};
  s[3] = {ZelvFourCC("parf"), 2, q3, 0, nullptr};
  // Four segments need three breaks. The curve is applied to channel 1, hence the offset of 1
  // wherever the pixels are filled and read.
  ZelvSegmentedCurveParams p{1, 4, breaks, s};
  const uint32_t n = 1201;
  GuardedBuffer buf(n * 16);
  float* px = buf.as<float>();
  // From 0 on: below it the first formula's base turns negative, where the
  // peer substitutes c while the kernel evaluates the power as it stands.
  for (uint32_t i = 0; i < n; ++i) px[4 * i + 1] = 1.2f * float(i) / float(n - 1);
  Op(20, px, n, 4, &p);
  for (uint32_t i = 0; i < n; ++i) {
    const float x = 1.2f * float(i) / float(n - 1);
    EXPECT_NEAR(px[4 * i + 1], cmsEvalToneCurveFloat(peer.c, x), 4e-6f) << x;
  }
}

TEST(LittleCMSPeer, MatricesWithOffsets) {
  // The 3 x 3 matrix takes the first nine values only, row by row; the last three are not used.
  const double m[12] = {0.4124, 0.3576, 0.1805, 0.2126, 0.7152, 0.0722, 0.0193, 0.1192, 0.9505, 0.3, -0.2, 0.1};
  const double off[3] = {0.01, -0.02, 0.03};
  Pipe peer3(3, 3);
  peer3.Add(cmsStageAllocMatrix(nullptr, 3, 3, m, off));
  ZelvMatrixParams mp;
  for (int i = 0; i < 9; ++i) mp.m[i] = float(m[i]);
  for (int i = 0; i < 3; ++i) mp.offset[i] = float(off[i]);
  // Three outputs from four inputs through the Q x P form.
  Pipe peer34(4, 3);
  const double m34[12] = {0.1, 0.2, 0.3, 0.4, -0.5, 0.6, 0.7, 0.8, 0.9, -1.0, 1.1, 1.2};
  peer34.Add(cmsStageAllocMatrix(nullptr, 3, 4, m34, off));
  // The twelve matrix values come first, row by row, and the three offsets follow them in the same
  // array.
  float coeff[15];
  for (int i = 0; i < 12; ++i) coeff[i] = float(m34[i]);
  for (int i = 0; i < 3; ++i) coeff[12 + i] = float(off[i]);
  ZelvQxPParams qp{3, 4, coeff};

  std::mt19937 rng(7);
  // The range goes past 0 and 1 on both sides, so a kernel that clamped its inputs or results
  // would differ from the peer.
  std::uniform_real_distribution<float> u(-0.2f, 1.2f);
  const uint32_t n = 500;
  GuardedBuffer a(n * 16), b(n * 16);
  float* pa = a.as<float>();
  float* pb = b.as<float>();
  for (uint32_t i = 0; i < n * 4; ++i) pa[i] = pb[i] = u(rng);
  std::vector<float> in(pa, pa + n * 4);
  Op(8, pa, n, 4, &mp);
  Op(19, pb, n, 4, &qp);
  for (uint32_t i = 0; i < n; ++i) {
    float o3[3], o34[3];
    peer3.Eval(&in[4 * i], o3);
    peer34.Eval(&in[4 * i], o34);
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(pa[4 * i + c], o3[c], 1e-6f);
      EXPECT_NEAR(pb[4 * i + c], o34[c], 2e-6f);
    }
    // The 3 x 3 form must leave the fourth float exactly as it was, so this is a test for equality
    // and not for closeness.
    EXPECT_EQ(pa[4 * i + 3], in[4 * i + 3]);
  }
}

namespace {

// 16-bit grid of `points` per input. `separable` sums one curve per input,
// which every interpolation scheme reproduces alike; otherwise the sum gets
// random bumps, kept moderate because the peer resolves a cell's fraction to
// 1/65536 only, which a steep random grid turns into extra codes.
std::vector<uint16_t> MakeGrid(unsigned nin, unsigned nout, unsigned points, bool separable, unsigned seed) {
  size_t total = nout;
  for (unsigned k = 0; k < nin; ++k) total *= points;
  std::vector<uint16_t> g(total);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> u(0, 65535);
  for (size_t e = 0; e < total; ++e) {
    // Outputs vary fastest, then the last input, and the first input slowest. With 3 inputs, 3
    // outputs and 9 points, entry 100 is output 1 of node 33, which unpacks to coordinates (0, 3,
    // 6).
    const unsigned o = unsigned(e % nout);
    size_t rest = e / nout;
    double v = 0;
    for (int k = int(nin) - 1; k >= 0; --k) {
      const double x = double(rest % points) / (points - 1);
      rest /= points;
      // The exponent is 1.0, 1.3 or 1.6 depending on input and output, so swapped channels show
      // up. Dividing by nin keeps the sum within 0 to 1 and the code within 16 bits.
      v += std::pow(x, 1.0 + 0.3 * ((k + o) % 3)) / nin;
    }
    long w = std::lround(v * 65535);
    // The bumps range from -2048 to 2047 codes, and the clamp keeps nodes near the ends from
    // wrapping around in the cast to 16 bits.
    if (!separable) w = std::clamp(w + (u(rng) - 32768) / 16, 0L, 65535L);
    g[e] = uint16_t(w);
  }
  return g;
}

void CompareGrid(unsigned nin, unsigned nout, unsigned points, uint32_t space, bool separable, uint32_t code) {
  std::vector<uint16_t> grid = MakeGrid(nin, nout, points, separable, nin * 100 + nout);
  cmsUInt32Number pts[15];
  ZelvGridParams gp;
  gp.inputSpace = space;
  gp.inputs = nin;
  gp.outputs = nout;
  for (unsigned k = 0; k < nin; ++k) pts[k] = gp.points[k] = points;
  gp.grid16 = grid.data();
  Pipe peer(nin, nout);
  peer.Add(cmsStageAllocCLut16bitGranular(nullptr, pts, nin, nout, grid.data()));
  // The stride must hold the larger of the two channel counts, since the operation works in place,
  // and is rounded up to a multiple of 4: 3 inputs and 5 outputs give 8.
  const uint32_t n = 3000, stride = (std::max(nin, nout) + 3) & ~3u;
  GuardedBuffer buf(n * stride * 4);
  float* px = buf.as<float>();
  std::mt19937 rng(nin + nout);
  std::uniform_int_distribution<int> u(0, 65535);
  std::vector<float> in(n * stride);
  // The inputs are whole 16-bit codes divided by 65535, so the peer loses nothing when it rounds
  // grid inputs to 16 bits. Lanes beyond the inputs start at 0.
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < stride; ++c) in[i * stride + c] = c < nin ? float(u(rng)) / 65535.0f : 0.0f;
  std::copy(in.begin(), in.end(), px);
  Op(code, px, n, stride, &gp);
  int worst = 0;
  for (uint32_t i = 0; i < n; ++i) {
    float out[128];
    peer.Eval(&in[i * stride], out);
    for (unsigned c = 0; c < nout; ++c) {
      // The peer's grid yields 16-bit codes: compare codes.
      const long ours = std::lround(double(px[i * stride + c]) * 65535.0);
      const long theirs = std::lround(double(out[c]) * 65535.0);
      worst = std::max(worst, int(std::labs(ours - theirs)));
    }
  }
  EXPECT_LE(worst, 1) << nin << " inputs, " << nout << " outputs, " << points << " points";
}

}  // namespace

// Only the first two grids carry random bumps, because there the result depends on the
// interpolation scheme and both sides have to use the same one. On the separable grids each scheme
// reduces to the same sum of one-dimensional interpolations, so they can be compared even where
// the schemes differ.
TEST(LittleCMSPeer, GridTablesAgreeWithinOneCode) {
  const uint32_t rgb = ZelvFourCC("RGB "), lab = ZelvFourCC("Lab "), cmyk = ZelvFourCC("CMYK");
  CompareGrid(3, 3, 9, rgb, false, 17);   // tetrahedral, three outputs
  CompareGrid(3, 5, 17, rgb, false, 18);  // tetrahedral, any outputs
  CompareGrid(3, 3, 9, lab, true, 17);    // trilinear
  CompareGrid(3, 4, 5, lab, true, 17);    // trilinear, four outputs
  CompareGrid(3, 2, 2, rgb, true, 17);    // two points: trilinear
  CompareGrid(4, 3, 7, cmyk, true, 17);   // quadrilinear
  CompareGrid(4, 4, 5, cmyk, true, 18);
  CompareGrid(1, 3, 33, lab, true, 17);  // simplex
  CompareGrid(2, 3, 9, lab, true, 17);
  CompareGrid(5, 3, 5, lab, true, 17);  // simplex, more inputs
}

TEST(LittleCMSPeer, FloatGridAgreesWithinRounding) {
  const unsigned points = 6;
  std::vector<float> grid(points * points * points * 3);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(0.0f, 1.0f);
  // The nodes are fully random, with no smoothing as for the 16-bit grids, because here neither
  // the nodes nor the fractions are held to 16 bits.
  for (float& v : grid) v = u(rng);
  cmsUInt32Number pts[3] = {points, points, points};
  Pipe peer(3, 3);
  peer.Add(cmsStageAllocCLutFloatGranular(nullptr, pts, 3, 3, grid.data()));
  ZelvGridParams gp;
  gp.inputs = 3;
  gp.outputs = 3;
  gp.points[0] = gp.points[1] = gp.points[2] = points;
  gp.gridFloat = grid.data();
  const uint32_t n = 2000;
  GuardedBuffer buf(n * 16);
  float* px = buf.as<float>();
  // Some inputs lie outside 0 to 1, so the kernel must also treat those as the peer does.
  std::uniform_real_distribution<float> x(-0.1f, 1.1f);
  for (uint32_t i = 0; i < n * 4; ++i) px[i] = x(rng);
  std::vector<float> in(px, px + n * 4);
  Op(17, px, n, 4, &gp);
  for (uint32_t i = 0; i < n; ++i) {
    float out[3];
    peer.Eval(&in[4 * i], out);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(px[4 * i + c], out[c], 2e-6f);
  }
}

TEST(LittleCMSPeer, ChainRunsInEveryLayoutClass) {
  // Matrix, per-channel curve and grid, as one chain through the runner.
  const double m[9] = {0.5, 0.3, 0.1, 0.2, 0.6, 0.1, 0.1, 0.2, 0.6};
  const double gamma[1] = {2.2};
  // A smooth grid: the peer rounds the grid's inputs to 16 bits, which a
  // steep grid would magnify.
  std::vector<uint16_t> grid = MakeGrid(3, 3, 9, true, 11);
  cmsUInt32Number pts[3] = {9, 9, 9};
  Curve c0(cmsBuildParametricToneCurve(nullptr, 1, gamma));
  cmsToneCurve* curves[3] = {c0.c, c0.c, c0.c};
  Pipe peer(3, 3);
  // Each row sums to 0.9, so inputs up to 1 stay within 0 to 1 after the matrix and reach the
  // curves and the grid without any clipping.
  peer.Add(cmsStageAllocMatrix(nullptr, 3, 3, m, nullptr));
  peer.Add(cmsStageAllocToneCurves(nullptr, 3, curves));
  peer.Add(cmsStageAllocCLut16bitGranular(nullptr, pts, 3, 3, grid.data()));

  ZelvMatrixParams mp;
  for (int i = 0; i < 9; ++i) mp.m[i] = float(m[i]);
  ZelvParametricCurve P{2.2f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  ZelvCurveParams cp[3];
  ZelvGridParams gp;
  gp.inputSpace = ZelvFourCC("RGB ");
  gp.inputs = gp.outputs = 3;
  gp.points[0] = gp.points[1] = gp.points[2] = 9;
  gp.grid16 = grid.data();
  ZelvOpNode gridNode{nullptr, 18, &gp};
  ZelvOpNode nodes[3];
  const ZelvOpNode* next = &gridNode;
  // Built from the end because each node points to its successor. The finished chain is the
  // matrix, the curves for channels 0, 1 and 2, then the grid.
  for (int c = 2; c >= 0; --c) {
    cp[c].channel = uint32_t(c);
    cp[c].curve = &P;
    nodes[c] = {next, 12, &cp[c]};
    next = &nodes[c];
  }
  ZelvOpNode first{next, 8, &mp};

  struct Layout {
    uint32_t unpack, pack, bytes;
    bool isFloat;
    double scale;  // code of 1.0
  } layouts[] = {{40, 67, 8, false, 32768},
                 {54, 81, 8, false, 65535},
                 {59, 83, 16, true, 1},
                 {62, 86, 8, false, 65535},
                 {25, 67, 4, false, 255}};
  // 8-bit sources unpack through one table per channel.
  float ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = float(i) / 255.0f;
  const uint32_t n = 777;
  std::mt19937 rng(5);
  for (const Layout& L : layouts) {
    // Pack code 67 writes four 16-bit words with 1.0 at 32768 whatever the source was, so the
    // destination's size and scale are kept apart from the source's. They differ in the last
    // layout, which reads 4-byte pixels and writes 8-byte ones.
    const uint32_t dstBytes = L.pack == 67 ? 8 : L.bytes;
    const double dstScale = L.pack == 67 ? 32768 : L.scale;
    GuardedBuffer src(n * L.bytes), dst(n * dstBytes);
    std::vector<float> value(n * 3);
    // The three colours start at element 0 for unpack code 62 and at element 1 for the others.
    const unsigned first3 = (L.unpack == 62) ? 0 : 1;
    for (uint32_t i = 0; i < n; ++i)
      for (unsigned c = 0; c < 3; ++c) {
        if (L.isFloat) {
          const float v = float(rng() % 1001) / 1000.0f;
          src.as<float>()[4 * i + first3 + c] = v;
          value[3 * i + c] = v;
        } else {
          // The modulus is scale + 1, so the code that stands for 1.0 can be drawn too.
          const uint32_t w = uint32_t(rng() % uint32_t(L.scale + 1));
          if (L.bytes == 4) {
            src.data()[4 * i + first3 + c] = uint8_t(w);
          } else {
            src.as<uint16_t>()[4 * i + first3 + c] = uint16_t(w);
          }
          value[3 * i + c] = float(w / L.scale);
        }
      }
    ZelvUnpackRecord un;
    un.code = L.unpack;
    // The loop variable is a reference to the pointer, so this sets the record's own entries. One
    // ramp can serve every channel, as it maps code i to i / 255, the value recorded for the peer.
    for (const float*& t : un.tables) t = ramp;
    ZelvPackRecord pk;
    pk.code = L.pack;
    // Pixel sizes are passed in bits here, hence the factor of 8.
    ZelvRunEngineSteps(src.data(), dst.data(), n, 3, L.bytes * 8, dstBytes * 8, &un, &first, &pk, 1);
    double worst = 0;
    for (uint32_t i = 0; i < n; ++i) {
      float out[3];
      peer.Eval(&value[3 * i], out);
      for (unsigned c = 0; c < 3; ++c) {
        const double ours = L.isFloat ? dst.as<float>()[4 * i + first3 + c]
                                      : dst.as<uint16_t>()[4 * i + (L.pack == 86 ? 0 : 1) + c] / dstScale;
        // The difference is measured in 16-bit codes whatever the destination's own scale, so one
        // grid code counts as 1.
        worst = std::max(worst, std::fabs(ours - out[c]) * 65535.0);
      }
    }
    // One grid code, the peer's input rounding, and the destination's own rounding.
    EXPECT_LE(worst, 2.0 + 65535.0 / (2 * dstScale) + 0.01) << "unpack code " << L.unpack;
  }
}
