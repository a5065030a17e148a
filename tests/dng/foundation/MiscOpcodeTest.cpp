/*
 * Tests the correction opcodes that change image pixels: radial vignette, gain map, trim, table
 * and polynomial mapping, row and column delta and scale, and bad pixel repair. Most cases write a
 * big-endian parameter record with Bytes, have the host's factory parse it in Make, run the opcode
 * on a small synthetic image and compare pixels with a formula or a value worked out by hand.
 * Spool writes an opcode back so that its bytes can be compared with the record it came from.
 * Malformed records differ from valid ones in a count, a range or missing data, and are expected
 * to fail while the opcode is being built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "DngTestSupport.h"
#include "dng/foundation/dng_bad_pixels.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

namespace misc_opcode_test {

namespace {

// Returns a fixed pixel aspect whatever negative is passed, which lets a test choose the aspect
// without setting up a negative.
class AspectHost : public dng_host {
 public:
  explicit AspectHost(real64 aspect = 1.0) : fAspect(aspect) {}
  real64 NegativePixelAspect(const dng_negative&) const override { return fAspect; }
  real64 fAspect;
};

// Big-endian record writer. Each call appends and returns the same object, so a whole record can
// be written as one chained expression. It computes no byte counts: callers pass them, which is
// how the wrong ones below are made.
struct Bytes {
  std::vector<uint8> v;
  Bytes& U32(uint32 x) {
    for (int s = 24; s >= 0; s -= 8) v.push_back(uint8(x >> s));
    return *this;
  }
  Bytes& U16(uint16 x) {
    v.push_back(uint8(x >> 8));
    v.push_back(uint8(x));
    return *this;
  }
  Bytes& F64(real64 x) {
    uint64 b;
    // Copies the bit pattern; a cast would convert the number instead. The high word then goes out
    // first.
    std::memcpy(&b, &x, 8);
    return U32(uint32(b >> 32)).U32(uint32(b));
  }
  Bytes& F32(real32 x) {
    uint32 b;
    std::memcpy(&b, &x, 4);
    return U32(b);
  }
  // Writes an area in 32 bytes: top, left, bottom, right, first plane, plane count, row pitch,
  // column pitch. With the 4-byte count that follows it in most records, this makes the 36 found
  // in the byte counts below.
  Bytes& Spec(const dng_int_rect& a, uint32 plane = 0, uint32 planes = 1, uint32 rowPitch = 1, uint32 colPitch = 1) {
    return U32(uint32(a.t))
        .U32(uint32(a.l))
        .U32(uint32(a.b))
        .U32(uint32(a.r))
        .U32(plane)
        .U32(planes)
        .U32(rowPitch)
        .U32(colPitch);
  }
};

// Builds the opcode from parameter bytes through the host's factory, as an
// opcode list does.
std::unique_ptr<dng_opcode> Make(dng_host& host, uint32 id, const std::vector<uint8>& params) {
  // These eight bytes come ahead of the parameters, and the byte count that opens params does not
  // include them.
  static const uint8 header[8] = {0x01, 0x03, 0, 0, 0, 0, 0, 0};
  std::vector<uint8> record(8 + params.size());
  std::copy(header, header + 8, record.begin());
  std::copy(params.begin(), params.end(), record.begin() + 8);
  // The stream reads from the local record, so an opcode has to copy whatever it keeps before Make
  // returns.
  dng_stream stream(record.data(), uint32(record.size()));
  stream.SetBigEndian();
  return host.MakeOpcode(id, stream);
}

// Gives only what PutData writes, that is the byte count and the parameters without the eight
// header bytes, so the result compares directly with the params given to Make.
std::vector<uint8> Spool(const dng_opcode& opcode) {
  dng_memory_stream s(gDefaultDNGAllocator);
  s.SetBigEndian();
  opcode.PutData(s);
  // Flushed before the length is taken, so that bytes still buffered in the stream are counted and
  // can be read back.
  s.Flush();
  std::vector<uint8> bytes(s.Length());
  s.SeekForRead(0);
  s.ReadBytes(bytes.data(), uint32(bytes.size()));
  return bytes;
}

// Fills a new image with f(row, column, plane). Only ttFloat and ttShort are written; for ttShort
// the value is truncated, not rounded.
std::unique_ptr<dng_image> Image(uint32 rows, uint32 cols, uint32 planes, uint32 type,
                                 const std::function<real64(int32, int32, uint32)>& f) {
  auto image = std::make_unique<dng_simple_image>(dng_int_rect(0, 0, int32(rows), int32(cols)), planes, type,
                                                  gDefaultDNGAllocator);
  dng_pixel_buffer b = image->Buffer();
  for (int32 r = 0; r < int32(rows); ++r)
    for (int32 c = 0; c < int32(cols); ++c)
      for (uint32 p = 0; p < planes; ++p) {
        if (type == ttFloat) *b.DirtyPixel_T<real32>(r, c, p) = real32(f(r, c, p));
        if (type == ttShort) *b.DirtyPixel_T<uint16>(r, c, p) = uint16(f(r, c, p));
      }
  return image;
}

real64 At(const dng_image& image, int32 r, int32 c, uint32 p = 0) {
  // The cast is unchecked, so the image must be a dng_simple_image, as those made by Image are.
  // Pixels of a type other than ttFloat are read as 16-bit.
  dng_pixel_buffer b = static_cast<const dng_simple_image&>(image).Buffer();
  if (image.PixelType() == ttFloat) return *b.ConstPixel_T<real32>(r, c, p);
  return *b.ConstPixel_T<uint16>(r, c, p);
}

void RunOpcode(dng_host& host, dng_opcode& op, std::unique_ptr<dng_image>& image) {
  // AboutToApply can decline, as it does for an all-zero vignette, and the image then stays as it
  // is. The image is passed as a reference to its owning pointer because Apply may replace it.
  if (op.AboutToApply(host, FakeNegative())) op.Apply(host, FakeNegative(), image);
}

}  // namespace

TEST(VignetteOpcodeTest, GainTableAndApplication) {
  AspectHost host;
  // All zero: a no-op that does not run.
  dng_opcode_FixVignetteRadial zero(dng_vignette_radial_params(), 0);
  EXPECT_FALSE(zero.AboutToApply(host, FakeNegative()));

  // k0 = 1: gain 1 + r^2, largest 2, so 14 fraction bits; 0.4 at the
  // farthest corner approaches 0.8 and 0.7 clips to 1.
  dng_opcode_FixVignetteRadial op(dng_vignette_radial_params({1, 0, 0, 0, 0}, {0.5, 0.5}), 0);
  // Gain at a pixel centre of a 100 x 100 image with vertical scale s.
  const auto gain = [](int32 r, int32 c, real64 s) {
    // Squared distance from the centre over that of the farthest corner. At (0, 0) with s = 1 this
    // is 2 * 49.5^2 / 5000 = 0.9801, a gain of 1.9801.
    const real64 dv = (r + 0.5 - 50) * s, dh = c + 0.5 - 50;
    return 1 + (dv * dv + dh * dh) / (50 * 50 * s * s + 50 * 50);
  };
  for (real64 level : {0.4, 0.7}) {
    auto image = Image(100, 100, 3, ttFloat, [&](int32, int32, uint32) { return level; });
    RunOpcode(host, op, image);
    // With 14 fraction bits, gain 1 is stored as 16384 and gain 2 as 32768. One more bit would
    // need 65536 for gain 2, which does not fit 16 bits. The table includes its end point, index
    // 65536.
    EXPECT_EQ(op.TableOutputBits(), 14u);
    EXPECT_EQ(op.GainTable()[0], 16384);
    EXPECT_EQ(op.GainTable()[65536], 32768);
    for (auto [r, c] : {std::pair{50, 50}, {0, 0}, {50, 0}, {99, 30}, {10, 77}})
      for (uint32 p = 0; p < 3; ++p) EXPECT_NEAR(At(*image, r, c, p), std::min(level * gain(r, c, 1), 1.0), 1e-3);
  }
  // Guards the test itself: the corner case must really come close to the largest gain of 2.
  EXPECT_GT(gain(0, 0, 1) * 0.4, 0.79);

  // Pixel aspect 0.5 stretches vertical distances by 2 before the radius.
  AspectHost tall(0.5);
  auto image = Image(100, 100, 1, ttFloat, [](int32, int32, uint32) { return 0.25; });
  RunOpcode(tall, op, image);
  // With s = 2, pixel (0, 50) has dv = -99 and a gain near 1.78, while (50, 0) only reaches about
  // 1.20. The next check relies on that order.
  for (auto [r, c] : {std::pair{0, 50}, {50, 0}, {20, 20}}) EXPECT_NEAR(At(*image, r, c), 0.25 * gain(r, c, 2), 1e-3);
  EXPECT_GT(At(*image, 0, 50), At(*image, 50, 0));

  // Gains too large for 16 bits: no fraction bits and saturated entries,
  // where the bit search used to run below zero.
  dng_opcode_FixVignetteRadial huge(dng_vignette_radial_params({1e300, 1e300, 0, 0, 0}, {0.5, 0.5}), 0);
  auto bright = Image(40, 40, 1, ttFloat, [](int32, int32, uint32) { return 0.5; });
  RunOpcode(host, huge, bright);
  EXPECT_EQ(huge.TableOutputBits(), 0u);
  EXPECT_EQ(huge.GainTable()[65536], 65535);
  // 0.5 times a gain of 65535 is clipped to 1.
  EXPECT_EQ(At(*bright, 0, 0), 1.0);

  // Refusals.
  EXPECT_EQ(DngErrorOf([] {
              // Four coefficients are refused; the opcode needs five.
              dng_opcode_FixVignetteRadial(dng_vignette_radial_params({1, 0, 0, 0}, {0.5, 0.5}), 0);
            }),
            dng_error_bad_format);
  EXPECT_EQ(DngErrorOf([] {
              dng_opcode_FixVignetteRadial(dng_vignette_radial_params({1, 0, NAN, 0, 0}, {0.5, 0.5}), 0);
            }),
            dng_error_bad_format);
  const auto stream = [](uint32 count, real64 k0, real64 cv) {
    // Seven doubles, hence the count of 56: five coefficients, then the centre with its horizontal
    // part before its vertical one.
    return Bytes().U32(count).F64(k0).F64(0.1).F64(0).F64(0).F64(-0.5).F64(0.25).F64(cv).v;
  };
  auto ok = Make(host, 3, stream(56, 0.5, 0.75));
  EXPECT_EQ(Spool(*ok), stream(56, 0.5, 0.75));
  EXPECT_EQ(static_cast<dng_opcode_FixVignetteRadial&>(*ok).Params().fCenter.v, 0.75);
  // In turn: a byte count off by one, an infinite coefficient, and a centre beyond 1.
  for (const auto& bad : {stream(57, 0.5, 0.75), stream(56, INFINITY, 0.75), stream(56, 0.5, 1.25)})
    EXPECT_EQ(DngErrorOf([&] { Make(host, 3, bad); }), dng_error_bad_format);
}

TEST(GainMapOpcodeTest, GridInterpolationAndRecords) {
  dng_host host;
  const dng_int_rect all(0, 0, 20, 30);
  const auto record = [](const dng_int_rect& area, uint32 planesCovered, int32 pv, int32 ph, real64 sv, real64 sh,
                         real64 ov, real64 oh, uint32 planes, const std::vector<real32>& gains, int32 extra = 0) {
    Bytes b;
    // The fixed part is 76 bytes: 32 for the area, 8 for the two point counts, 32 for spacing and
    // origin, 4 for the plane count. A nonzero extra makes the stated size disagree with the gains
    // that follow.
    b.U32(uint32(76 + 4 * gains.size() + extra)).Spec(area, 0, planesCovered);
    b.U32(uint32(pv)).U32(uint32(ph)).F64(sv).F64(sh).F64(ov).F64(oh).U32(planes);
    for (real32 g : gains) b.F32(g);
    return b.v;
  };

  // 1 x 1: the single gain everywhere, whatever spacing and origin say.
  {
    // Spacings of -5 and 0 are accepted here because a single point needs none; the same 0 is
    // refused below for a 2 x 2 grid.
    auto op = Make(host, 9, record(all, 1, 1, 1, -5, 0, 7, 9, 1, {1.5f}));
    auto image = Image(20, 30, 1, ttFloat, [](int32 r, int32, uint32) { return r < 10 ? 0.2 : 0.9; });
    RunOpcode(host, *op, image);
    EXPECT_NEAR(At(*image, 3, 4), 0.3, 1e-6);
    EXPECT_EQ(At(*image, 15, 29), 1.0);  // clipped
  }
  // 2 x 2 grid from (0.25, 0.25) spaced 0.5: before the origin the first
  // row/column, past the end the last, bilinear inside.
  {
    const std::vector<real32> g = {1.0f, 2.0f, 3.0f, 4.0f};
    auto op = Make(host, 9, record(all, 1, 2, 2, 0.5, 0.5, 0.25, 0.25, 1, g));
    const auto& grid = static_cast<dng_opcode_GainMap&>(*op).Grid();
    const auto expect = [&](int32 r, int32 c) {
      // Pixel centres are scaled to 0..1 of the image before the grid is applied. Row 9 gives (9.5
      // / 20 - 0.25) / 0.5 = 0.45 and column 15 gives about 0.533, so the gain at (9, 15) is 0.55
      // * 1.533 + 0.45 * 3.533 = 2.433.
      const real64 y = std::clamp(((r + 0.5) / 20 - 0.25) / 0.5, 0.0, 1.0);
      const real64 x = std::clamp(((c + 0.5) / 30 - 0.25) / 0.5, 0.0, 1.0);
      return (1 - y) * ((1 - x) * 1 + x * 2) + y * ((1 - x) * 3 + x * 4);
    };
    // Rows 4 and 5, 14 and 15, and columns 7 and 8, 22 and 23 sit next to the grid lines, where
    // clamping gives way to interpolation.
    for (int32 r : {0, 4, 5, 9, 10, 14, 15, 19})
      for (int32 c : {0, 7, 8, 15, 22, 23, 29}) EXPECT_NEAR(grid.Interpolate(r, c, 0, all), expect(r, c), 1e-5);
    // The largest gain, 4, takes 0.2 to 0.8, so no pixel is clipped and the interpolation is
    // visible everywhere.
    auto image = Image(20, 30, 1, ttFloat, [](int32, int32, uint32) { return 0.2; });
    RunOpcode(host, *op, image);
    for (int32 r = 0; r < 20; ++r)
      for (int32 c = 0; c < 30; ++c) ASSERT_NEAR(At(*image, r, c), std::min(0.2 * expect(r, c), 1.0), 1e-5);
  }
  // Three grid planes over a four-plane area: plane 3 uses grid plane 2.
  {
    auto op = Make(host, 9, record(all, 4, 1, 1, 1, 1, 0, 0, 3, {0.5f, 0.25f, 2.0f}));
    auto image = Image(20, 30, 4, ttFloat, [](int32, int32, uint32) { return 0.4; });
    RunOpcode(host, *op, image);
    EXPECT_NEAR(At(*image, 1, 1, 0), 0.2, 1e-6);
    EXPECT_NEAR(At(*image, 1, 1, 1), 0.1, 1e-6);
    EXPECT_NEAR(At(*image, 1, 1, 2), 0.8, 1e-6);
    EXPECT_NEAR(At(*image, 1, 1, 3), 0.8, 1e-6);
  }
  // Pitched areas: each sampled pixel gets the grid's value at its own
  // column, however far the pitch steps (a pitch of 436,207,617 once made
  // the walk step column by column past the area's edge); pitches wider
  // than the area are refused.
  {
    const std::vector<real32> g = {1.0f, 2.0f, 3.0f, 4.0f};
    const auto pitched = [&](const dng_int_rect& area, uint32 rowPitch, uint32 colPitch) {
      Bytes b;
      b.U32(76 + 16).Spec(area, 0, 1, rowPitch, colPitch);
      b.U32(2).U32(2).F64(0.5).F64(0.5).F64(0.25).F64(0.25).U32(1);
      for (real32 x : g) b.F32(x);
      return b.v;
    };
    const dng_int_rect huge(0, 0, 0x7FFFFFFF, 0x7FFFFFFF);
    // The second area is far larger than the image, which makes its huge column pitch valid;
    // within the 30 columns only column 0 is sampled.
    for (const auto& [area, rowPitch, colPitch] : {std::tuple(all, 3u, 7u), std::tuple(huge, 2u, 436207617u)}) {
      auto op = Make(host, 9, pitched(area, rowPitch, colPitch));
      const auto& grid = static_cast<dng_opcode_GainMap&>(*op).Grid();
      auto image = Image(20, 30, 1, ttFloat, [](int32, int32, uint32) { return 0.2; });
      RunOpcode(host, *op, image);
      for (int32 r = 0; r < 20; ++r)
        for (int32 c = 0; c < 30; ++c) {
          const bool sampled = r % int32(rowPitch) == 0 && c % int32(colPitch) == 0;
          // The expected gain is taken relative to the image bounds, not the opcode's area, so
          // both areas must give the same gain at the same pixel.
          ASSERT_NEAR(At(*image, r, c), sampled ? 0.2 * grid.Interpolate(r, c, 0, all) : 0.2, 1e-5) << r << " " << c;
        }
    }
    // The area has 20 rows and 30 columns, so 21 and 31 are the first pitches too wide.
    EXPECT_EQ(DngErrorOf([&] { Make(host, 9, pitched(all, 21, 1)); }), dng_error_bad_format);
    EXPECT_EQ(DngErrorOf([&] { Make(host, 9, pitched(all, 1, 31)); }), dng_error_bad_format);
  }
  // Round trip, and refusals, including counts whose product would wrap
  // and byte counts that do not match the grid.
  const auto good = record(all, 1, 2, 2, 0.5, 0.5, 0.25, 0.25, 1, {1, 2, 3, 4});
  EXPECT_EQ(Spool(*Make(host, 9, good)), good);
  // In the last record 0x7FFFFFFF * 0x7FFFFFFF * 4 wraps to 4 in 32 bits, just the number of gains
  // supplied, so only a wider product can tell it from a valid grid. The one before it, 2^48,
  // wraps to 0.
  const std::vector<std::vector<uint8>> bad = {
      record(all, 1, 2, 2, 0.5, 0.5, 0.25, 0.25, 1, {1, 2, 3, 4}, 4),   // byte count larger than the contents
      record(all, 1, 2, 2, 0.5, 0.5, 0.25, 0.25, 1, {1, 2, 3, 4}, -4),  // smaller
      record(all, 1, 0, 2, 0.5, 0.5, 0.25, 0.25, 1, {}),
      record(all, 1, 2, -2, 0.5, 0.5, 0.25, 0.25, 1, {1, 2, 3, 4}),
      record(all, 1, 2, 2, 0.0, 0.5, 0.25, 0.25, 1, {1, 2, 3, 4}),
      record(all, 1, 2, 2, 0.5, NAN, 0.25, 0.25, 1, {1, 2, 3, 4}),
      record(all, 1, 2, 2, 0.5, 0.5, 0.25, 0.25, 0, {}),
      record(all, 1, 0x10000, 0x10000, 0.5, 0.5, 0.25, 0.25, 0x10000, {1, 2, 3, 4}),
      record(all, 1, 0x7FFFFFFF, 0x7FFFFFFF, 0.5, 0.5, 0.25, 0.25, 4, {1, 2, 3, 4})};
  for (const auto& b : bad) EXPECT_EQ(DngErrorOf([&] { Make(host, 9, b); }), dng_error_bad_format);
}

TEST(AreaOpcodeTest, TrimMapPolynomialDeltaScale) {
  dng_host host;
  // Trim.
  {
    auto op = Make(host, 6, Bytes().U32(16).U32(2).U32(3).U32(10).U32(12).v);
    EXPECT_EQ(Spool(*op), Bytes().U32(16).U32(2).U32(3).U32(10).U32(12).v);
    auto image = Image(10, 12, 1, ttShort, [](int32 r, int32 c, uint32) { return r * 100 + c; });
    RunOpcode(host, *op, image);
    // Trimming moves the origin back to (0, 0): rows 2 to 9 and columns 3 to 11 become 8 x 9. New
    // (0, 0) is old (2, 3), value 203, and new (7, 8) is old (9, 11), value 911.
    EXPECT_EQ(image->Bounds(), dng_int_rect(0, 0, 8, 9));
    EXPECT_EQ(At(*image, 0, 0), 203);
    EXPECT_EQ(At(*image, 7, 8), 911);
    // Building this succeeds, as the image size is not known yet; its 11 rows are only refused
    // when applied to an image with 10.
    dng_opcode_TrimBounds beyond(dng_int_rect(0, 0, 11, 12));
    auto other = Image(10, 12, 1, ttShort, [](int32, int32, uint32) { return 0; });
    EXPECT_EQ(DngErrorOf([&] { beyond.Apply(host, FakeNegative(), other); }), dng_error_bad_format);
    // Top and bottom are both 5, so no rows would be left.
    EXPECT_EQ(DngErrorOf([&] { Make(host, 6, Bytes().U32(16).U32(5).U32(0).U32(5).U32(9).v); }), dng_error_bad_format);
    EXPECT_EQ(DngErrorOf([&] { Make(host, 6, Bytes().U32(15).U32(0).U32(0).U32(5).U32(9).v); }), dng_error_bad_format);
  }
  // MapTable: N = 2 maps 0 to 100 and everything else to 200; with row
  // pitch 2 from row 1 only odd rows change, across tiles whose first row
  // is even.
  {
    const dng_int_rect area(1, 0, 600, 3);
    // 40 bytes: 36 plus two 16-bit entries.
    const auto params = Bytes().U32(40).Spec(area, 0, 1, 2, 1).U32(2).U16(100).U16(200).v;
    auto op = Make(host, 7, params);
    EXPECT_EQ(Spool(*op), params);
    // The short table is extended to all 65536 inputs by repeating its last entry.
    EXPECT_EQ(static_cast<dng_opcode_MapTable&>(*op).Table()[65535], 200);
    auto image = Image(600, 3, 1, ttShort, [](int32 r, int32, uint32) { return r % 3 == 0 ? 0 : 5000; });
    RunOpcode(host, *op, image);
    for (int32 r = 0; r < 600; ++r) {
      const real64 before = r % 3 == 0 ? 0 : 5000;
      // Row 3 is odd and holds 0, so it becomes 100; row 1 holds 5000 and becomes 200; row 2 is
      // off the pitch and keeps 5000.
      ASSERT_EQ(At(*image, r, 1), r % 2 == 1 ? (before == 0 ? 100 : 200) : before) << r;
    }
    for (const auto& bad : {Bytes().U32(42).Spec(area).U32(2).U16(1).U16(2).v,  // byte count
                            Bytes().U32(36).Spec(area).U32(0).v,                // N = 0
                            Bytes().U32(36 + 2 * 65537).Spec(area).U32(65537).v})
      EXPECT_EQ(DngErrorOf([&] { Make(host, 7, bad); }), dng_error_bad_format);
    const uint16 one = 1;
    // An empty table passed by calling code is a program error, whereas the same N = 0 read from a
    // record is a bad format.
    EXPECT_EQ(DngErrorOf([&] { dng_opcode_MapTable(host, dng_area_spec(area), &one, 0); }), dng_error_program);
  }
  // MapPolynomial.
  {
    const dng_area_spec region(dng_int_rect(0, 0, 4, 4));
    const real64 c[4] = {0.1, 2.0, 0.0, 0.0};
    dng_opcode_MapPolynomial trimmed(region, 3, c);
    // The constructor drops trailing zero coefficients, so degree 3 becomes 1. An opcode read from
    // a record keeps the stated degree, as otherwise it could not be written back byte for byte.
    EXPECT_EQ(trimmed.Degree(), 1u);
    const auto params = Bytes().U32(68).Spec(dng_int_rect(0, 0, 4, 4)).U32(3).F64(0.1).F64(2.0).F64(0).F64(0).v;
    auto kept = Make(host, 8, params);
    EXPECT_EQ(static_cast<dng_opcode_MapPolynomial&>(*kept).Degree(), 3u);
    EXPECT_EQ(Spool(*kept), params);
    // Coefficients run from the constant term up, and there must be degree + 1 of them, since the
    // loop takes the byte count from degree but writes the whole vector.
    struct Case {
      uint32 degree;
      std::vector<real64> c;
      uint32 type;
      uint32 stage;
      real64 in, out;
    } cases[] = {{0, {0.5}, ttFloat, 1, 0.2, 0.5},
                 {0, {1.5}, ttFloat, 1, 0.2, 1.0},
                 {1, {0.0, 2.0}, ttShort, 1, 1000, 2000},            // c1 on raw values keeps its meaning
                 {1, {655.35, 1.0}, ttShort, 1, 1000, 1655},         // c0 in raw units
                 {1, {0.01, 1.0}, ttShort, 2, 1000, 1000 + 655.35},  // later stages work on 0..1
                 {2, {0.0, 0.0, 1.0 / 65535}, ttShort, 1, 1000, 1000.0 * 1000 / 65535},
                 {6, {0, 1, 0, 0, 0, 0, 1}, ttFloat, 2, 0.5, 0.5 + 1.0 / 64},
                 {1, {0.0, -1.0}, ttFloat, 3, 0.5, 0.0}};
    for (const Case& k : cases) {
      Bytes b;
      b.U32(44 + 8 * k.degree).Spec(dng_int_rect(0, 0, 4, 4)).U32(k.degree);
      for (real64 x : k.c) b.F64(x);
      auto op = Make(host, 8, b.v);
      // Must come before the opcode runs, because the stage decides the units of 16-bit input: c0
      // = 655.35 at stage 1 and c0 = 0.01 at stage 2 add the same amount, as 0.01 * 65535 =
      // 655.35.
      op->SetStage(k.stage);
      auto image = Image(4, 4, 1, k.type, [&](int32, int32, uint32) { return k.in; });
      RunOpcode(host, *op, image);
      // 16-bit results are rounded to whole numbers, so they may lie half a unit from the exact
      // value.
      EXPECT_NEAR(At(*image, 2, 2), k.out, k.type == ttShort ? 0.51 : 1e-6) << k.degree << " " << k.in;
    }
    // The byte count does agree with degree 9, so a mismatch between the two is not what gets this
    // refused.
    EXPECT_EQ(DngErrorOf([&] { Make(host, 8, Bytes().U32(44 + 72).Spec(dng_int_rect(0, 0, 4, 4)).U32(9).v); }),
              dng_error_bad_format);
    // Degree 1 needs 44 + 8 = 52 bytes; 60 would be right for degree 2.
    EXPECT_EQ(DngErrorOf([&] { Make(host, 8, Bytes().U32(60).Spec(dng_int_rect(0, 0, 4, 4)).U32(1).F64(0).F64(1).v); }),
              dng_error_bad_format);
  }
  // Delta and scale per row and column.
  {
    const dng_int_rect area(0, 0, 4, 6);
    // One delta per row, in raw units at stage 1: 1000 - 655.35 rounds to 345, and the huge last
    // delta saturates at 65535.
    auto delta = Make(host, 10, Bytes().U32(52).Spec(area).U32(4).F32(655.35f).F32(0).F32(-655.35f).F32(1e9f).v);
    delta->SetStage(1);
    auto image = Image(4, 6, 1, ttShort, [](int32, int32, uint32) { return 1000; });
    RunOpcode(host, *delta, image);
    EXPECT_NEAR(At(*image, 0, 3), 1655, 0.51);  // 0.01 of the range
    EXPECT_EQ(At(*image, 1, 3), 1000);
    EXPECT_NEAR(At(*image, 2, 3), 345, 0.51);
    EXPECT_EQ(At(*image, 3, 3), 65535);

    // A column pitch of 2 over six columns needs only three factors, for columns 0, 2 and 4.
    const auto columnParams = Bytes().U32(36 + 12).Spec(area, 0, 1, 1, 2).U32(3).F32(-1.0f).F32(0.5f).F32(3.0f).v;
    auto scale = Make(host, 13, columnParams);
    EXPECT_EQ(Spool(*scale), columnParams);
    auto f = Image(4, 6, 1, ttFloat, [](int32, int32, uint32) { return 0.4; });
    RunOpcode(host, *scale, f);
    EXPECT_NEAR(At(*f, 1, 0), -0.4, 1e-6);  // no lower clip
    EXPECT_NEAR(At(*f, 1, 1), 0.4, 1e-6);   // off the column grid
    EXPECT_NEAR(At(*f, 1, 2), 0.2, 1e-6);
    EXPECT_EQ(At(*f, 1, 4), 1.0);
    auto s16 = Image(4, 6, 1, ttShort, [](int32, int32, uint32) { return 1000; });
    RunOpcode(host, *scale, s16);
    EXPECT_EQ(At(*s16, 1, 0), 0);  // negative becomes 0 in 16 bits

    auto rowScale = Make(host, 12, Bytes().U32(52).Spec(area).U32(4).F32(2).F32(2).F32(2).F32(0.5f).v);
    auto g = Image(4, 6, 1, ttFloat, [](int32, int32, uint32) { return 0.3; });
    RunOpcode(host, *rowScale, g);
    EXPECT_NEAR(At(*g, 0, 5), 0.6, 1e-6);
    EXPECT_NEAR(At(*g, 3, 5), 0.15, 1e-6);

    // Counts: not the grid's, a byte count that only matches after 32-bit
    // wrapping, and a table missing from the record.
    for (uint32 id : {10u, 11u, 12u, 13u}) {
      // Opcodes 10 and 12 take one entry per row, 11 and 13 one per column, so the count has to be
      // 4 or 6. The five entries tried next fit neither.
      const uint32 n = (id == 10 || id == 12) ? 4 : 6;
      EXPECT_EQ(DngErrorOf([&] {
                  Make(host, id, Bytes().U32(36 + 4 * 5).Spec(area).U32(5).F32(0).F32(0).F32(0).F32(0).F32(0).v);
                }),
                dng_error_bad_format);
      EXPECT_EQ(DngErrorOf([&] {
                  // 4 * 0x40000000 is 2^32, so in 32 bits the table would seem to need no bytes
                  // and the count of 36 would look right.
                  Make(host, id, Bytes().U32(36).Spec(dng_int_rect(0, 0, 0x40000000, 0x40000000)).U32(0x40000000).v);
                }),
                dng_error_bad_format);
      // Both counts are right here, but the record ends before the table.
      EXPECT_EQ(DngErrorOf([&] { Make(host, id, Bytes().U32(36 + 4 * n).Spec(area).U32(n).v); }), dng_error_bad_format);
    }
    // An empty area covers the whole image but has no table: nothing changes.
    auto empty = Make(host, 10, Bytes().U32(36).Spec(dng_int_rect()).U32(0).v);
    auto h = Image(4, 6, 1, ttFloat, [](int32, int32, uint32) { return 0.3; });
    RunOpcode(host, *empty, h);
    EXPECT_NEAR(At(*h, 2, 2), 0.3, 1e-7);
  }
}

TEST(BadPixelOpcodeTest, ConstantMarkerRepairs) {
  dng_host host;
  // Phase 0: (0, 0) is green, (0, 1) red or blue.
  EXPECT_TRUE(dng_bad_pixel_is_green(0, 0, 0));
  EXPECT_FALSE(dng_bad_pixel_is_green(0, 1, 0));
  EXPECT_FALSE(dng_bad_pixel_is_green(0, 0, 1));
  EXPECT_FALSE(dng_bad_pixel_is_green(0, 0, 2));
  // For this pixel phase 3 agrees with phase 0, while phases 1 and 2 swap green with red or blue.
  EXPECT_TRUE(dng_bad_pixel_is_green(0, 0, 3));
  auto op = Make(host, 4, Bytes().U32(8).U32(0).U32(0).v);
  EXPECT_EQ(Spool(*op), Bytes().U32(8).U32(0).U32(0).v);
  auto image = Image(12, 12, 1, ttShort, [](int32, int32, uint32) { return 500; });
  {
    dng_pixel_buffer b = static_cast<dng_simple_image&>(*image).Buffer();
    // Writes straight into the image's own pixels, before the opcode runs.
    const auto set = [&](int32 r, int32 c, uint16 v) { *b.DirtyPixel_T<uint16>(r, c) = v; };
    // Red pixel (5, 6): neighbours at distance 2 are 100, 0, 200, 300.
    set(5, 6, 0);
    set(3, 6, 100);
    set(7, 6, 0);
    set(5, 4, 200);
    set(5, 8, 300);
    // Green pixel (2, 2): diagonal neighbours 10, 20, 30, 41.
    set(2, 2, 0);
    set(1, 1, 10);
    set(1, 3, 20);
    set(3, 1, 30);
    set(3, 3, 41);
    // Red pixel (9, 10) whose neighbours all hold the marker.
    set(9, 10, 0);
    set(7, 10, 0);
    set(11, 10, 0);
    set(9, 8, 0);
    // (9, 12) lies outside: the edge repeats with period 2, giving (9, 10).
  }
  RunOpcode(host, *op, image);
  // Only the three neighbours that do not hold the marker count: 100 + 200 + 300 = 600. Half the
  // divisor is added so that the integer division rounds to nearest.
  EXPECT_EQ(At(*image, 5, 6), 200);  // (600 + 1) / 3
  EXPECT_EQ(At(*image, 2, 2), 25);   // (101 + 2) / 4
  // With no usable neighbour the marker stays. It also shows that repairs read the unrepaired
  // image: (7, 10) has neighbours of 500, and its repaired value would otherwise feed into this
  // pixel.
  EXPECT_EQ(At(*image, 9, 10), 0);
  EXPECT_EQ(At(*image, 4, 4), 500);
  // A valid record has exactly 8 bytes of parameters; a third word is refused.
  EXPECT_EQ(DngErrorOf([&] { Make(host, 4, Bytes().U32(12).U32(0).U32(0).U32(0).v); }), dng_error_bad_format);
  // The pattern repair works on one plane, so a three-plane image is refused.
  auto rgb = Image(8, 8, 3, ttShort, [](int32, int32, uint32) { return 0; });
  EXPECT_EQ(DngErrorOf([&] { RunOpcode(host, *op, rgb); }), dng_error_bad_format);
}

TEST(BadPixelOpcodeTest, ListRepairsByMethod) {
  dng_host host;
  // Builds a list opcode directly, with phase 0. The opcode takes ownership of the set of bad
  // points and rectangles.
  const auto listOp = [&](const std::vector<dng_int_point>& points, const std::vector<dng_int_rect>& rects) {
    auto set = std::make_unique<dng_bad_pixel_set>();
    for (const auto& p : points) set->AddPoint(p);
    for (const auto& r : rects) set->AddRect(r);
    return std::make_unique<dng_opcode_FixBadPixelsList>(std::move(set), 0);
  };
  // Curved across columns but constant down each one, so the expected value reveals which
  // neighbours were used.
  const auto quadratic = [](int32, int32 c, uint32) { return 10.0 * c * c; };
  const auto mark = [](dng_image& image, int32 r, int32 c) {
    // The marked value is far above the true ones, so a repair that left it or averaged it in
    // would miss the expected result.
    dng_pixel_buffer b = static_cast<dng_simple_image&>(image).Buffer();
    *b.DirtyPixel_T<uint16>(r, c) = 60000;
  };
  // All points are damaged, but only probe is checked, against the value the chosen method should
  // give.
  struct Case {
    const char* what;
    std::vector<dng_int_point> points;
    dng_int_point probe;
    uint16 expected;
  } cases[] = {// Isolated and inside: the vertical direction has no gradient, so the
               // column's own samples give the exact value.
               {"isolated", {{6, 7}}, {6, 7}, 490},
               {"isolated green", {{6, 6}}, {6, 6}, 360},
               // One pixel from the top edge: ring 1 without the row above.
               {"edge", {{1, 6}}, {1, 6}, 387},
               // A second bad point two columns away: ring 1 without it.
               {"clustered", {{6, 9}, {6, 7}}, {6, 7}, 410}};
  // The edge case averages (3, 6), (1, 4) and (1, 8): (360 + 160 + 640 + 1) / 3 = 387. The
  // clustered case leaves out (6, 9) and averages 490, 490 and 250: (1230 + 1) / 3 = 410.
  for (const Case& k : cases) {
    auto op = listOp(k.points, {});
    auto image = Image(14, 14, 1, ttShort, quadratic);
    for (const auto& p : k.points) mark(*image, p.v, p.h);
    RunOpcode(host, *op, image);
    EXPECT_EQ(At(*image, k.probe.v, k.probe.h), k.expected) << k.what;
  }

  // Rectangles on an image linear along one axis: single columns and rows
  // use the directional scheme, wider or edge rectangles the ring averages;
  // each restores the line. A column spanning several tiles is repaired in
  // every one; a rectangle outside the image changes nothing.
  struct RectCase {
    const char* what;
    dng_int_rect rect;
    bool alongRows;  // image varies along rows (constant within a row)
  } rects[] = {{"column", {0, 10, 600, 11}, true},
               {"two columns", {0, 10, 600, 12}, true},
               {"left edge column", {0, 1, 600, 2}, true},
               {"row", {300, 4, 301, 16}, false},
               {"outside", {700, 0, 800, 20}, true}};
  for (const RectCase& k : rects) {
    const auto f = [&](int32 r, int32 c, uint32) { return 1000.0 + 10.0 * (k.alongRows ? r : c); };
    auto op = listOp({}, {k.rect});
    auto image = Image(600, 20, 1, ttShort, f);
    // Clipped to the image's rows, so the rectangle starting at row 700 marks nothing and writes
    // no pixel outside the buffer.
    for (int32 r = std::max(k.rect.t, 0); r < std::min(k.rect.b, 600); ++r)
      for (int32 c = k.rect.l; c < k.rect.r; ++c) mark(*image, r, c);
    RunOpcode(host, *op, image);
    // The outermost rows are skipped: repairs there lack neighbours on one side, and a one-sided
    // average may miss the line.
    for (int32 r = 4; r < 596; ++r)
      for (int32 c = 0; c < 20; ++c) ASSERT_EQ(At(*image, r, c), f(r, c, 0)) << k.what << " " << r << "," << c;
  }

  // Sorted on construction; margins by content; byte counts in 64 bits.
  auto unordered = listOp({{9, 2}, {3, 5}, {3, 1}}, {{5, 5, 6, 9}, {1, 1, 2, 2}});
  // The 12 bytes hold the phase and the two counts; three points of 8 bytes and two rectangles of
  // 16 add 56 = 8 * 7. Points are ordered by row and then column, so (3, 1) precedes (3, 5) and
  // (9, 2).
  const auto sorted = Bytes()
                          .U32(12 + 8 * 7)
                          .U32(0)
                          .U32(3)
                          .U32(2)
                          .U32(3)
                          .U32(1)
                          .U32(3)
                          .U32(5)
                          .U32(9)
                          .U32(2)
                          .U32(1)
                          .U32(1)
                          .U32(2)
                          .U32(2)
                          .U32(5)
                          .U32(5)
                          .U32(6)
                          .U32(9)
                          .v;
  EXPECT_EQ(Spool(*unordered), sorted);
  EXPECT_EQ(Spool(*Make(host, 5, sorted)), sorted);
  const dng_int_rect a(10, 10, 20, 20);
  // Points need 2 pixels around the destination and rectangles 4. With both present the margins
  // add up to 6, so 10..20 grows to 4..26.
  EXPECT_EQ(listOp({{1, 1}}, {})->SrcArea(a, a), dng_int_rect(8, 8, 22, 22));
  EXPECT_EQ(listOp({}, {{1, 1, 2, 2}})->SrcArea(a, a), dng_int_rect(6, 6, 24, 24));
  EXPECT_EQ(listOp({{1, 1}}, {{1, 1, 2, 2}})->SrcArea(a, a), dng_int_rect(4, 4, 26, 26));
  // One point and no rectangles take 12 + 8 = 20 bytes, so the 28 in the second record does not
  // match its counts.
  for (const auto& bad : {Bytes().U32(12).U32(0).U32(0x20000000).U32(0).v,  // 12 + 8 P wraps to 12
                          Bytes().U32(28).U32(0).U32(1).U32(1).U32(0).U32(0).v,
                          Bytes().U32(20).U32(0).U32(1).U32(0).v})  // the point is missing
    EXPECT_EQ(DngErrorOf([&] { Make(host, 5, bad); }), dng_error_bad_format);
}

}  // namespace misc_opcode_test
