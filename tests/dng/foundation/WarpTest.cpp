/*
 * Checks the lens warp from its polynomial models up to the opcodes that run it. Model tests
 * compare with hand-derived values, filter tests check where destination pixels land in the
 * source, and opcode tests parse big-endian records and write them back. The last test straightens
 * a chart bent by a separate camera model and measures its corners with OpenCV. Small helpers
 * build the parameters, images and record bytes, and failures are compared as error codes, with 0
 * for no error.
 */
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "DngTestSupport.h"
#include "calibration/models/models/TCameraModel.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_warp.h"

namespace warp_test {

namespace {

class ChannelHost : public dng_host {
 public:
  explicit ChannelHost(uint32 channels) : fChannels(channels) {}
  uint32 NegativeColorChannels(const dng_negative&) const override { return fChannels; }
  uint32 fChannels;
};

dng_vector Vec(std::initializer_list<real64> values) {
  dng_vector v(static_cast<uint32>(values.size()));
  uint32 i = 0;
  for (real64 x : values) v[i++] = x;
  return v;
}

// The same coefficients fill all four plane slots, so a test can vary the plane count alone, even
// to 0 or 5, which IsValid must refuse. The centre is a fraction of the image size, vertical
// first.
dng_warp_params_rectilinear Rectilinear(std::initializer_list<real64> k, std::initializer_list<real64> t,
                                        uint32 planes = 1, dng_point_real64 center = {0.5, 0.5}) {
  dng_vector rad[4] = {Vec(k), Vec(k), Vec(k), Vec(k)};
  dng_vector tan[4] = {Vec(t), Vec(t), Vec(t), Vec(t)};
  return dng_warp_params_rectilinear(planes, rad, tan, center);
}

std::unique_ptr<dng_image> FloatImage(uint32 rows, uint32 cols, uint32 planes) {
  return std::make_unique<dng_simple_image>(dng_int_rect(0, 0, int32(rows), int32(cols)), planes, ttFloat,
                                            gDefaultDNGAllocator);
}

// Parameter bytes of an opcode, big-endian, after the common header.
std::vector<uint8> Spool(const dng_opcode& opcode) {
  dng_memory_stream s(gDefaultDNGAllocator);
  s.SetBigEndian();
  opcode.PutData(s);
  s.Flush();
  std::vector<uint8> bytes(s.Length());
  s.SeekForRead(0);
  s.ReadBytes(bytes.data(), uint32(bytes.size()));
  return bytes;
}

// A record stream (version, flags, parameters) for a stream constructor.
struct RecordStream {
  // Declared before stream, so it is destroyed after it and the stream does not outlive the buffer
  // it was given.
  std::vector<uint8> bytes;
  std::unique_ptr<dng_stream> stream;
  explicit RecordStream(const std::vector<uint8>& params) {
    static const uint8 header[8] = {0x01, 0x03, 0, 0, 0, 0, 0, 1};
    bytes.resize(8 + params.size());
    std::copy(header, header + 8, bytes.begin());
    std::copy(params.begin(), params.end(), bytes.begin() + 8);
    stream = std::make_unique<dng_stream>(bytes.data(), uint32(bytes.size()));
    stream->SetBigEndian();
  }
};

void PutU32(std::vector<uint8>& out, uint32 v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(uint8(v >> s));
}
void PutF64(std::vector<uint8>& out, real64 x) {
  uint64 bits;
  // Copying the bit pattern keeps the sign of -0.0, which the byte-for-byte round trip checks.
  std::memcpy(&bits, &x, 8);
  for (int s = 56; s >= 0; s -= 8) out.push_back(uint8(bits >> s));
}

}  // namespace

TEST(WarpModelTest, RectilinearAndFisheyeRules) {
  const auto identity = Rectilinear({1, 0, 0, 0}, {0, 0});
  EXPECT_TRUE(identity.IsNOP());
  EXPECT_TRUE(identity.IsValid());
  for (real64 a : {0.01, 0.05, 0.3}) EXPECT_NEAR(identity.MaxSrcRadiusGap(a), a, 1e-15);

  // k1 = 0.1, k2 = -0.2, gap 0.05: critical points near -0.4115 and 0.3615;
  // the second lies inside (0, 0.95) and sets the gap.
  const auto bulge = Rectilinear({1, 0.1, -0.2, 0}, {0, 0});
  const auto f = [&](real64 r) { return bulge.Evaluate(0, r); };
  // For f(r) = r + k1 r^3 + k2 r^5 and m = r + gap / 2, the slope of f(r + gap) - f(r) is zero,
  // apart from m = 0, where m^2 = -(6 k1 + 5 k2 gap^2) / (20 k2). Here T = 0.5975 / 4 = 0.149375,
  // whose root is about 0.3865; subtracting gap / 2 = 0.025 gives 0.3615.
  const real64 T = -(6 * 0.1 + 5 * -0.2 * 0.0025) / (20 * -0.2);
  EXPECT_NEAR(-0.025 + std::sqrt(T), 0.3615, 1e-4);
  EXPECT_NEAR(-0.025 - std::sqrt(T), -0.4115, 1e-4);
  const real64 u = -0.025 + std::sqrt(T);
  EXPECT_DOUBLE_EQ(bulge.MaxSrcRadiusGap(0.05), std::max({f(0.05), f(1) - f(0.95), f(u + 0.05) - f(u)}));
  // The interior gap, about 0.0511, beats 0.0500 at the centre and 0.0190 at the edge, so looking
  // at the end points alone would give too small a bound.
  EXPECT_GT(f(u + 0.05) - f(u), f(1) - f(0.95));
  // The gap bounds the sampled gaps.
  for (real64 x = 0; x <= 0.95; x += 0.001) EXPECT_LE(f(x + 0.05) - f(x), bulge.MaxSrcRadiusGap(0.05) + 1e-12);

  EXPECT_NEAR(bulge.EvaluateInverse(0, bulge.Evaluate(0, 0.7)), 0.7, 1e-9);
  // The second argument is the squared radius: 0.25 means r = 0.5, hence r^4 = 0.0625.
  EXPECT_DOUBLE_EQ(bulge.EvaluateRatio(0, 0.25), 1 + 0.1 * 0.25 - 0.2 * 0.0625);
  const auto tangential = Rectilinear({1, 0, 0, 0}, {0.01, -0.02});
  // The arguments after the plane are r^2, the offset (v, h) and its squares, so 0.13 must equal
  // 0.04 + 0.09. The result is v = 0.0021 - 0.0024 = -0.0003 and h = -0.0062 + 0.0012 = -0.005.
  const dng_point_real64 t = tangential.EvaluateTangential(0, 0.13, {0.2, 0.3}, {0.04, 0.09});
  EXPECT_DOUBLE_EQ(t.v, 0.01 * (0.13 + 0.08) + 2 * -0.02 * 0.06);
  EXPECT_DOUBLE_EQ(t.h, -0.02 * (0.13 + 0.18) + 2 * 0.01 * 0.06);
  EXPECT_FALSE(tangential.IsNOP());
  EXPECT_TRUE(tangential.IsRadNOP());

  // Zero coefficients send every radius to 0, so the model is valid but is not a no-op.
  dng_vector zero[4] = {Vec({0, 0, 0, 0}), Vec({0, 0, 0, 0}), Vec({0, 0, 0, 0}), Vec({0, 0, 0, 0})};
  const dng_warp_params_fisheye fisheye(1, zero, {0.5, 0.5});
  EXPECT_FALSE(fisheye.IsNOP());
  EXPECT_TRUE(fisheye.IsValid());
  EXPECT_EQ(DngErrorOf([&] { fisheye.EvaluateTangential(0, 0, {}, {}); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { fisheye.MaxSrcRadiusGap(0.0); }), dng_error_program);
  dng_vector ks[4] = {Vec({1, -0.1, 0, 0}), {}, {}, {}};
  const dng_warp_params_fisheye fish(1, ks, {0.5, 0.5});
  EXPECT_DOUBLE_EQ(fish.Evaluate(0, 1.0), std::atan(1.0) * (1 - 0.1 * std::atan(1.0) * std::atan(1.0)));
  // The second argument is r^2 again. At the centre f(r) / r would be 0 / 0, so close to it
  // exactly 1, the limit for a first coefficient of 1, is expected.
  EXPECT_EQ(fish.EvaluateRatio(0, 1e-13), 1.0);

  // Validity: plane counts, centres, coefficient counts, non-finite values.
  struct Case {
    // The plane count must be 1 to 4 and the centre must lie in [0, 1] with both ends included.
    // Three radial coefficients or one tangential coefficient are too few.
    dng_warp_params_rectilinear p;
    bool valid;
  } cases[] = {{Rectilinear({1, 0, 0, 0}, {0, 0}, 4), true},
               {Rectilinear({1, 0, 0, 0}, {0, 0}, 0), false},
               {Rectilinear({1, 0, 0, 0}, {0, 0}, 5), false},
               {Rectilinear({1, 0, 0, 0}, {0, 0}, 1, {1.0, 0.0}), true},
               {Rectilinear({1, 0, 0, 0}, {0, 0}, 1, {1.01, 0.5}), false},
               {Rectilinear({1, 0, 0, 0}, {0, 0}, 1, {0.5, NAN}), false},
               {Rectilinear({1, 0, 0}, {0, 0}), false},
               {Rectilinear({1, 0, 0, 0}, {0}), false},
               {Rectilinear({1, NAN, 0, 0}, {0, 0}), false},
               {Rectilinear({1, 0, 0, 0}, {INFINITY, 0}), false}};
  for (const Case& c : cases) EXPECT_EQ(c.p.IsValid(), c.valid);
}

TEST(WarpFilterTest, CentreRadiusPlanesAndRefusals) {
  auto image = FloatImage(100, 60, 3);
  auto dst = FloatImage(100, 60, 3);
  const auto barrel = Rectilinear({1, -0.05, 0, 0}, {0, 0});
  dng_filter_warp warp(*image, *dst, 1.0, 3, barrel.Clone());
  EXPECT_EQ(warp.Center().v, 50.0);  // pixel indices, not 49.5
  EXPECT_EQ(warp.Center().h, 30.0);
  EXPECT_DOUBLE_EQ(warp.NormRadius(), std::hypot(50.0, 30.0));
  // One plane's coefficients serve all three planes.
  for (uint32 p = 0; p < 3; ++p) {
    // The radius reaches the farthest corner, so pixel (0, 0) has normalised radius 1 and ratio 1
    // - 0.05 = 0.95. Its source is 50 - 47.5 = 2.5 down and 30 - 28.5 = 1.5 across.
    const dng_point_real64 q = warp.GetSrcPixelPosition({0.0, 0.0}, p);
    EXPECT_NEAR(q.v, 50 - 50 * 0.95, 1e-12);
    EXPECT_NEAR(q.h, 30 - 30 * 0.95, 1e-12);
  }
  // Pixel aspect 2: the squashed height is 200 for the radius.
  dng_filter_warp tall(*image, *dst, 0.5, 3, barrel.Clone());
  EXPECT_DOUBLE_EQ(tall.NormRadius(), std::hypot(100.0, 30.0));

  // The filter refuses a no-op model, so callers must weed it out first; the opcode does that in
  // AboutToApply.
  EXPECT_EQ(DngErrorOf([&] {
              dng_filter_warp(*image, *dst, 1.0, 3, Rectilinear({1, 0, 0, 0}, {0, 0}).Clone());
            }),
            dng_error_program);
  EXPECT_EQ(DngErrorOf([&] {
              dng_filter_warp(*image, *dst, 1.0, 3, Rectilinear({1, 0.1, 0, 0}, {0, 0}, 2).Clone());
            }),
            dng_error_bad_format);
  EXPECT_EQ(DngErrorOf([&] { warp.SrcTileSize({0, 5}); }), dng_error_program);
  EXPECT_EQ(DngErrorOf([&] { warp.SrcTileSize({5, 0}); }), dng_error_program);

  // Through the opcode: a two-plane model on a three-channel negative is
  // refused, a one-plane model runs, a no-op does not run.
  ChannelHost host(3);
  std::unique_ptr<dng_image> img = FloatImage(40, 40, 3);
  dng_opcode_WarpRectilinear two(Rectilinear({1, 0.1, 0, 0}, {0, 0}, 2), 0);
  EXPECT_EQ(DngErrorOf([&] { two.Apply(host, FakeNegative(), img); }), dng_error_bad_format);
  dng_opcode_WarpRectilinear nop(Rectilinear({1, 0, 0, 0}, {0, 0}), 0);
  EXPECT_FALSE(nop.AboutToApply(host, FakeNegative()));
  EXPECT_EQ(DngErrorOf([] {
              dng_opcode_WarpRectilinear(Rectilinear({1, 0, 0, 0}, {0, 0}, 0), 0);
            }),
            dng_error_bad_format);
}

// Coefficients that send every position far outside the image (or to
// infinity and NaN) still give a clean image, in bounded time and memory.
TEST(WarpFilterTest, ExtremeCoefficientsStayInsideTheSource) {
  for (real64 k : {1e300, -1e300, 1e6, 1e-300}) {
    std::unique_ptr<dng_image> img = FloatImage(300, 400, 1);
    dng_host host;
    dng_opcode_WarpRectilinear op(Rectilinear({k, k, k, k}, {k, k}), 0);
    op.Apply(host, FakeNegative(), img);
    // Apply takes the pointer by reference and may put a new image behind it, so the buffer is
    // fetched afterwards.
    dng_pixel_buffer b = static_cast<dng_simple_image&>(*img).Buffer();
    for (int32 r = 0; r < 300; r += 37)
      for (int32 c = 0; c < 400; c += 41) {
        // Both comparisons are false for NaN, so this also catches a NaN sample.
        const real32 x = *b.ConstPixel_T<real32>(r, c);
        EXPECT_TRUE(x >= 0.0f && x <= 1.0f);
      }
  }
}

TEST(WarpOpcodeTest, StreamsRoundTripAndRefuseBadParameters) {
  for (uint32 planes = 1; planes <= 4; ++planes) {
    std::vector<uint8> params;
    // The size covers the plane count (4 bytes), six doubles a plane (48) and the centre (16): 68
    // for one plane, 212 for four. It does not count itself.
    PutU32(params, 20 + 48 * planes);
    PutU32(params, planes);
    for (uint32 p = 0; p < planes; ++p)
      for (real64 x : {1.0 + p, -0.25, 0.125, -0.0, 1e-3, -2e-3}) PutF64(params, x);
    // The record stores the centre horizontal first, the reverse of dng_point_real64; the unequal
    // values would expose a swap.
    PutF64(params, 0.25);  // h
    PutF64(params, 0.75);  // v
    RecordStream rs(params);
    dng_opcode_WarpRectilinear op(*rs.stream);
    EXPECT_EQ(op.Params().fPlanes, planes);
    EXPECT_EQ(op.Params().fCenter.v, 0.75);
    EXPECT_EQ(op.Params().fCenter.h, 0.25);
    EXPECT_EQ(op.Params().fRadParams[planes - 1][0], real64(planes));
    EXPECT_EQ(op.Params().fTanParams[0][1], -2e-3);
    EXPECT_TRUE(op.Optional());
    EXPECT_EQ(Spool(op), params);
  }
  for (uint32 planes = 1; planes <= 4; ++planes) {
    std::vector<uint8> params;
    PutU32(params, 20 + 32 * planes);
    PutU32(params, planes);
    for (uint32 p = 0; p < planes; ++p)
      for (real64 x : {1.0, -0.05, 0.01, 0.0}) PutF64(params, x);
    PutF64(params, 0.5);
    PutF64(params, 0.4);
    RecordStream rs(params);
    dng_opcode_WarpFisheye op(*rs.stream);
    EXPECT_EQ(op.Params().fCenter.v, 0.4);
    EXPECT_EQ(Spool(op), params);
  }
  const auto rectilinear = [](uint32 bytes, uint32 planes, real64 k0, real64 cv) {
    std::vector<uint8> params;
    PutU32(params, bytes);
    PutU32(params, planes);
    // At most four planes are written, so a claimed count of 0x10000001 does not produce gigabytes
    // of data.
    for (uint32 p = 0; p < std::min(planes, 4u); ++p)
      for (real64 x : {k0, 0.0, 0.0, 0.0, 0.0, 0.0}) PutF64(params, x);
    PutF64(params, 0.5);
    PutF64(params, cv);
    return params;
  };
  struct Case {
    std::vector<uint8> params;
    // 20 and 260 are the right sizes for 0 and 5 planes, so those rows must fail on the plane
    // count. For 0x10000001, 48 * 2^28 is 3 * 2^32, which vanishes in 32 bits; a check of the size
    // alone would let it through.
    int32 code;
  } cases[] = {{rectilinear(68, 1, 1.0, 0.5), 0},
               {rectilinear(20, 0, 1.0, 0.5), dng_error_bad_format},
               {rectilinear(260, 5, 1.0, 0.5), dng_error_bad_format},
               {rectilinear(69, 1, 1.0, 0.5), dng_error_bad_format},
               {rectilinear(68, 1, NAN, 0.5), dng_error_bad_format},
               {rectilinear(68, 1, INFINITY, 0.5), dng_error_bad_format},
               {rectilinear(68, 1, 1.0, 1.5), dng_error_bad_format},
               {rectilinear(68, 0x10000001, 1.0, 0.5), dng_error_bad_format}};  // 20 + 48 N wraps to 68
  for (const Case& c : cases) {
    RecordStream rs(c.params);
    EXPECT_EQ(DngErrorOf([&] { dng_opcode_WarpRectilinear op(*rs.stream); }), c.code);
  }
}

// A chart rendered through a rectilinear camera model of the calibration
// code and undistorted by the warp opcode built from the same model: the
// corners found by OpenCV lie on a straight grid.
TEST(WarpOpcodeTest, UndistortsARenderedChart) {
  const int W = 480, H = 360, square = 30;
  TRadialDistortCameraModel model;
  model.fCenterX = 0.52f;
  model.fCenterY = 0.47f;
  model.fFocalX = model.fFocalY = 0.9f;
  model.fRadial1 = -0.12f;
  model.fRadial2 = 0.03f;
  model.fRadial3 = -0.004f;
  // Rescale turns the centre and focal length into pixel units, so it has to run before Map is
  // used and before the warp coefficients are derived.
  model.Rescale(float(W), float(H), 0.0f, true);

  // The distorted image: each sample shows the chart at the undistorted
  // point the model sends there (found by fixed-point iteration).
  const auto undistort = [&](double x, double y, double& ux, double& uy) {
    ux = x;
    uy = y;
    // Each pass adds the remaining error x - Map(u) to the guess, so a point that stops moving is
    // the one the model maps to x. The pass count is fixed with no convergence check, which relies
    // on the distortion being mild.
    for (int i = 0; i < 40; ++i) {
      float mx, my;
      model.Map(&mx, &my, float(ux), float(uy));
      ux += x - mx;
      uy += y - my;
    }
  };
  // 12 x 8 squares with a light margin, as OpenCV's detector wants, and
  // edges softened over about 3 px as a lens leaves them: pixel-sharp edges
  // would measure the interpolating kernel's ringing, not the geometry.
  const auto chart = [&](double x, double y) {
    if (x < 60 || x >= 60 + 12 * square || y < 60 || y >= 60 + 8 * square) return 0.85;
    // The sine changes sign every 30 px, so the product sx * sy alternates like a chessboard, with
    // levels near 0.15 and 0.85.
    const double sx = std::tanh(6.0 * std::sin(M_PI * (x - 60) / square));
    const double sy = std::tanh(6.0 * std::sin(M_PI * (y - 60) / square));
    return 0.5 + 0.35 * sx * sy;
  };
  std::unique_ptr<dng_image> img = FloatImage(H, W, 1);
  {
    dng_pixel_buffer b = static_cast<dng_simple_image&>(*img).Buffer();
    const int n = 4;
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) {
        double sum = 0;
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) {
            double ux, uy;
            // The samples sit at offsets -0.375, -0.125, 0.125 and 0.375 around the pixel index on
            // each axis, so integer coordinates are pixel centres, as in the warp.
            undistort(c + (j + 0.5) / n - 0.5, r + (i + 0.5) / n - 0.5, ux, uy);
            sum += chart(ux, uy);
          }
        *b.DirtyPixel_T<real32>(r, c) = real32(sum / (n * n));
      }
  }

  // Warp coefficients: the model's polynomial in (d / focal)^2 becomes one
  // in (d / R)^2, R the warp's normalising radius.
  const double cv = model.fCenterY / H, ch = model.fCenterX / W;
  // The centre is off the middle, so the farthest corner is found by trying all four; R has to
  // match the radius the filter normalises by.
  const double R = std::max({std::hypot(cv * H, ch * W), std::hypot(cv * H, (1 - ch) * W),
                             std::hypot((1 - cv) * H, ch * W), std::hypot((1 - cv) * H, (1 - ch) * W)});
  // k1 (d / f)^2 equals k1 (R / f)^2 (d / R)^2, so the three terms are scaled by q, q^2 and q^3.
  // Using fFocalX alone assumes equal focal lengths on both axes.
  const double q = (R / model.fFocalX) * (R / model.fFocalX);
  const auto params =
      Rectilinear({1.0, model.fRadial1 * q, model.fRadial2 * q * q, model.fRadial3 * q * q * q}, {0, 0}, 1, {cv, ch});
  // No inversion is needed: like the model's Map, the warp takes an undistorted destination point
  // and gives the distorted source point.
  dng_opcode_WarpRectilinear op(params, 0);
  // Returns false, leaving both residuals untouched, when OpenCV does not find the chart; callers
  // therefore assert on the result before using the numbers.
  const auto gridResidual = [&](const dng_image& image, double& maxResidual, double& rmsResidual) {
    cv::Mat m(H, W, CV_8U);
    dng_pixel_buffer b = static_cast<const dng_simple_image&>(image).Buffer();
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) m.at<uint8>(r, c) = uint8(std::lround(*b.ConstPixel_T<real32>(r, c) * 255.0));
    std::vector<cv::Point2f> corners;
    const cv::Size pattern(11, 7);
    if (!cv::findChessboardCorners(m, pattern, corners, cv::CALIB_CB_ADAPTIVE_THRESH)) return false;
    // Refined on the unquantised samples.
    cv::Mat precise(H, W, CV_32F);
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) precise.at<float>(r, c) = *b.ConstPixel_T<real32>(r, c);
    cv::cornerSubPix(precise, corners, cv::Size(9, 9), cv::Size(-1, -1),
                     cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 100, 1e-4));
    // Least-squares grid origin + i a + j b through all corners.
    cv::Mat A(int(corners.size()), 3, CV_64F), X(int(corners.size()), 1, CV_64F), Y(int(corners.size()), 1, CV_64F);
    for (int k = 0; k < int(corners.size()); ++k) {
      A.at<double>(k, 0) = 1;
      A.at<double>(k, 1) = k % pattern.width;
      A.at<double>(k, 2) = k / pattern.width;
      X.at<double>(k) = corners[k].x;
      Y.at<double>(k) = corners[k].y;
    }
    cv::Mat sx, sy;
    // x and y are fitted apart on the same A. An affine grid absorbs shift, rotation, scale and
    // shear, so what remains is bending and corner noise.
    cv::solve(A, X, sx, cv::DECOMP_SVD);
    cv::solve(A, Y, sy, cv::DECOMP_SVD);
    const cv::Mat rx = A * sx - X, ry = A * sy - Y;
    maxResidual = 0;
    double sum2 = 0;
    for (int k = 0; k < rx.rows; ++k) {
      const double e = std::hypot(rx.at<double>(k), ry.at<double>(k));
      maxResidual = std::max(maxResidual, e);
      sum2 += e * e;
    }
    rmsResidual = std::sqrt(sum2 / rx.rows);
    return true;
  };
  double floor = 0, floorRms = 0;
  {
    std::unique_ptr<dng_image> flat = FloatImage(H, W, 1);
    dng_pixel_buffer b = static_cast<dng_simple_image&>(*flat).Buffer();
    for (int r = 0; r < H; ++r)
      for (int c = 0; c < W; ++c) {
        double sum = 0;
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) sum += chart(c + (j + 0.5) / 4 - 0.5, r + (i + 0.5) / 4 - 0.5);
        *b.DirtyPixel_T<real32>(r, c) = real32(sum / 16);
      }
    ASSERT_TRUE(gridResidual(*flat, floor, floorRms));
  }
  double before = 0, after = 0, beforeRms = 0, afterRms = 0;
  ASSERT_TRUE(gridResidual(*img, before, beforeRms));
  dng_host host;
  op.Apply(host, FakeNegative(), img);
  ASSERT_TRUE(gridResidual(*img, after, afterRms));
  std::printf(
      "chart corners off a straight grid (max / rms): undistorted render %.4f / %.4f px, distorted %.4f / "
      "%.4f px, after the warp %.4f / %.4f px\n",
      floor, floorRms, before, beforeRms, after, afterRms);
  EXPECT_LT(floor, 0.01);  // the measurement itself
  // The distorted chart must be clearly bent, or a warp that did nothing could pass the limits
  // below.
  EXPECT_GT(before, 1.0);
  // The bicubic kernel (a = -0.75) sampled at 1/32-pixel phases moves
  // interpolated edges by up to about 0.08 px with the phase; over the
  // grid the corners stay within 0.05 px rms and 0.1 px at worst.
  EXPECT_LT(afterRms, 0.05);
  EXPECT_LT(after, 0.1);
}

}  // namespace warp_test
