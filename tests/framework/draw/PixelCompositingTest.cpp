// Table mapping, arithmetic, HSV, random fills, noise, dissolves and mask
// compositing on 8-bit planes, against hand-worked values and the formulas
// the operations promise.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numeric>

#include "framework/draw/CPixmapWalker.h"
#include "framework/draw/PixelCompositing.h"
#include "tests/framework/draw/PixelTestSupport.h"

namespace Tarvo {
namespace {

using test::Planes;
using Bytes = std::vector<std::uint8_t>;

const CBlendTable& Table() { return *GetBlendTableService().Get(true); }

TEST(PixelCompositingTest, TableMapping) {
  Planes<> image(3, 2, 2), out(3, 2, 2);
  image.Fill({0, 1, 2, 100, 254, 255}, 0);
  image.Fill({5, 6, 7, 8, 9, 10}, 1);
  // The table is its own inverse, so mapping the inverted copy in place a second time has to give
  // the original samples back.
  std::array<std::uint8_t, 256> invert;
  for (int v = 0; v < 256; ++v) invert[std::size_t(v)] = static_cast<std::uint8_t>(255 - v);
  PixMapCopy8(out.Buffer(), image.Buffer(), invert.data());
  EXPECT_EQ(out.Values(0), (Bytes{255, 254, 253, 155, 1, 0}));
  EXPECT_EQ(out.Values(1), (Bytes{250, 249, 248, 247, 246, 245}));
  PixMap8(out.Buffer(), invert.data());
  EXPECT_EQ(out.Values(0), image.Values(0));

  // Row 2 of a three-row table adds 3.
  std::vector<std::uint8_t> rows(3 * 256);
  // Row r starts at r x 256 and adds r + 1, wrapping at 256: in the row with index 2, 254 becomes
  // 257 - 256 = 1.
  for (int r = 0; r < 3; ++r)
    for (int v = 0; v < 256; ++v) rows[std::size_t(r * 256 + v)] = static_cast<std::uint8_t>(v + r + 1);
  PixMapRows8(image.Buffer(), rows.data(), 2);
  EXPECT_EQ(image.Values(0), (Bytes{3, 4, 5, 103, 1, 2}));
  EXPECT_EQ(image.Values(1), (Bytes{8, 9, 10, 11, 12, 13}));
}

TEST(PixelCompositingTest, Arithmetic) {
  // The pairs reach both ends of the range: 200 + 100 = 300 wraps to 44 or is held at 255, and 1 -
  // 2 wraps to 255 or is held at 0.
  const Bytes a{200, 1, 0, 255, 100}, b{100, 2, 255, 255, 27};
  struct Case {
    const char* what;
    void (*inPlace)(const CPixelBuffer&, const CPixelBuffer&);
    // Null where the operation has no copying form to test.
    void (*copy)(const CPixelBuffer&, const CPixelBuffer&, const CPixelBuffer&);
    Bytes expected;
  };
  // The average rounds down: 1 and 2 give 1, and 0 and 255 give 127.
  const Case cases[] = {
      {"add", PixAdd8, PixAddCopy8, {44, 3, 255, 254, 127}},
      {"add saturate", PixAddSaturate8, PixAddSaturateCopy8, {255, 3, 255, 255, 127}},
      {"subtract", PixSubtract8, PixSubtractCopy8, {100, 255, 1, 0, 73}},
      {"subtract saturate", PixSubtractSaturate8, PixSubtractSaturateCopy8, {100, 0, 0, 0, 73}},
      {"average", PixAverage8, nullptr, {150, 1, 127, 255, 63}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Planes<> d(5, 1), s(5, 1), out(5, 1);
    d.Fill(a);
    s.Fill(b);
    // The copying form goes first, because the in-place form overwrites d, its first operand.
    if (c.copy) {
      c.copy(out.Buffer(), d.Buffer(), s.Buffer());
      EXPECT_EQ(out.Values(), c.expected);
    }
    c.inPlace(d.Buffer(), s.Buffer());
    EXPECT_EQ(d.Values(), c.expected);
  }

  // Offsets: -300 for even samples, +300 for odd, then clamped.
  std::array<std::int32_t, 256> offsets;
  // The offset is looked up by the sample of s and added to the sample of d. For the first pair s
  // = 100 is even, so 200 - 300 is held at 0; for the third s = 255 is odd, so 0 + 300 is held at
  // 255.
  for (int v = 0; v < 256; ++v) offsets[std::size_t(v)] = v % 2 ? 300 : -300;
  Planes<> d(5, 1), s(5, 1), out(5, 1);
  d.Fill(a);
  s.Fill(b);
  // Again the copy comes first, while d still holds its original samples.
  PixAddOffsetCopy8(out.Buffer(), d.Buffer(), s.Buffer(), offsets.data());
  PixAddOffset8(d.Buffer(), s.Buffer(), offsets.data());
  EXPECT_EQ(d.Values(), (Bytes{0, 0, 255, 255, 255}));
  EXPECT_EQ(out.Values(), d.Values());
}

TEST(PixelCompositingTest, MeansAndMaximumAcrossPlanes) {
  Planes<> src(4, 1, 4), dst(4, 1, 2);
  src.Fill({1, 0, 255, 10}, 0);
  src.Fill({2, 0, 255, 20}, 1);
  src.Fill({2, 1, 254, 30}, 2);
  src.Fill({0, 1, 255, 41}, 3);
  dst.Fill({9, 9, 9, 9}, 1);
  PixMeanOf2Planes8(dst.Buffer(), src.Buffer());
  EXPECT_EQ(dst.Values(0), (Bytes{2, 0, 255, 15}));  // 1 and 2 give 2: halves go up
  EXPECT_EQ(dst.Values(1), (Bytes{9, 9, 9, 9}));     // only the first plane is written
  PixMeanOf3Planes8(dst.Buffer(), src.Buffer());
  // The mean of three rounds any fraction up: 0, 0 and 1 sum to 1 and give 1, not 0, and 1, 2 and
  // 2 sum to 5 and give 2.
  EXPECT_EQ(dst.Values(0), (Bytes{2, 1, 255, 20}));
  PixMeanOf4Planes8(dst.Buffer(), src.Buffer());
  // The mean of four goes to nearest with halves up: a sum of 5 gives 1.25 and so 1, a sum of 2
  // gives 0.5 and so 1.
  EXPECT_EQ(dst.Values(0), (Bytes{1, 1, 255, 25}));
  PixMaxOf3Planes8(dst.Buffer(), src.Buffer());
  // The fourth plane takes no part, so the last pixel gives 30 and not 41.
  EXPECT_EQ(dst.Values(0), (Bytes{2, 1, 255, 30}));
}

// The conversion replaces three bytes in place. The results are returned as int so that a failure
// prints numbers instead of characters.
std::array<int, 3> ToHSV(int r, int g, int b) {
  std::uint8_t c[3] = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
  PixRGBToHSV(&c[0], &c[1], &c[2]);
  return {c[0], c[1], c[2]};
}
std::array<int, 3> ToRGB(int h, int s, int v) {
  std::uint8_t c[3] = {std::uint8_t(h), std::uint8_t(s), std::uint8_t(v)};
  PixHSVToRGB(&c[0], &c[1], &c[2]);
  return {c[0], c[1], c[2]};
}

TEST(PixelCompositingTest, HueSaturationValue) {
  struct Case {
    std::array<int, 3> rgb, hsv;
  };
  // Hue puts red at 0, green at 85 and blue at 170, with up to 43 steps to either side. For (255,
  // 0, 128) the step is -128 x 43 / 255 = -21, which wraps to 235. Yellow, where red and green
  // tie, is measured from red: 0 + 43. Greys have hue and saturation 0.
  const Case toHSV[] = {
      {{255, 0, 0}, {0, 255, 255}},     {{0, 255, 0}, {85, 255, 255}}, {{0, 0, 255}, {170, 255, 255}},
      {{255, 0, 128}, {235, 255, 255}},  // -21 wraps
      {{77, 77, 77}, {0, 0, 77}},       {{0, 0, 0}, {0, 0, 0}},        {{255, 255, 0}, {43, 255, 255}},
      {{100, 50, 25}, {14, 191, 100}},  // (50 - 25) x 43 / 75 = 14; (75 x 255 + 50) / 100 = 191
  };
  for (const Case& c : toHSV) EXPECT_EQ(ToHSV(c.rgb[0], c.rgb[1], c.rgb[2]), c.hsv) << c.rgb[0] << c.rgb[1];

  // The way back is not an exact inverse: pure red has hue 0 but returns as (255, 1, 0), and pure
  // green as (4, 255, 0). With saturation 0 the hue is ignored.
  const Case toRGB[] = {
      {{255, 1, 0}, {0, 255, 255}}, {{4, 255, 0}, {85, 255, 255}},    {{90, 90, 90}, {200, 0, 90}},
      {{90, 90, 90}, {17, 0, 90}},  {{255, 0, 135}, {235, 255, 255}},  // sector 5: (V, p, q), f = 120
  };
  for (const Case& c : toRGB) EXPECT_EQ(ToRGB(c.hsv[0], c.hsv[1], c.hsv[2]), c.rgb) << c.hsv[0];

  // The plane forms agree with the pixel forms.
  Planes<> rgb(16, 16, 3), hsv(16, 16, 3), back(16, 16, 3);
  rgb.Random(7);
  PixPlanesRGBToHSVCopy(hsv.Buffer(), rgb.Buffer());
  PixPlanesHSVToRGBCopy(back.Buffer(), hsv.Buffer());
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // The expected values start from rgb, so the in-place conversion below has to wait until
      // this loop is done.
      const auto h = ToHSV(rgb.At(x, y, 0), rgb.At(x, y, 1), rgb.At(x, y, 2));
      ASSERT_EQ(h, (std::array<int, 3>{hsv.At(x, y, 0), hsv.At(x, y, 1), hsv.At(x, y, 2)}));
      // The return trip is compared with the pixel form applied to h, not with the original
      // colour, because the round trip loses a little.
      ASSERT_EQ(ToRGB(h[0], h[1], h[2]), (std::array<int, 3>{back.At(x, y, 0), back.At(x, y, 1), back.At(x, y, 2)}));
    }
  PixPlanesRGBToHSV(rgb.Buffer());
  EXPECT_EQ(rgb.Values(2), hsv.Values(2));
  // rgb holds HSV samples at this point, so this call has to come after the one above it.
  PixPlanesHSVToRGB(rgb.Buffer());
  EXPECT_EQ(rgb.Values(0), back.Values(0));
}

TEST(PixelCompositingTest, RandomFillsAndTheirOrder) {
  // The last pixel of the last plane takes the first draw: 16838 / 128.
  Planes<> image(3, 2, 2);
  std::uint32_t seed = 1;
  // The call returns the advanced seed and stores it as well.
  EXPECT_EQ(PixRandomFillSeeded8(image.Buffer(), &seed), seed);
  EXPECT_EQ(image.At(2, 1, 1), 131);
  std::uint32_t replay = 1;
  // The replay walks planes, rows and columns backwards, as the fill does. Any other order would
  // pair the draws with the wrong samples.
  for (int p = 1; p >= 0; --p)
    for (int y = 1; y >= 0; --y)
      for (int x = 2; x >= 0; --x) EXPECT_EQ(image.At(x, y, p), noise_random(replay) / 128);
  // Equal seeds show that the fill made exactly one draw per sample, 3 x 2 x 2 = 12.
  EXPECT_EQ(replay, seed);

  // The unseeded form continues the process-wide sequence.
  const std::uint32_t shared = noise_random_seed();
  // The replay runs on a copy, so it does not advance the shared sequence it is checking.
  std::uint32_t expected = shared;
  PixRandomFill8(image.Buffer());
  EXPECT_EQ(image.At(2, 1, 1), noise_random(expected) / 128);
  // One draw was replayed for the last sample; these 11 make up the 12 samples of the image.
  for (int i = 0; i < 11; ++i) noise_random(expected);
  EXPECT_EQ(noise_random_seed(), expected);
}

TEST(PixelCompositingTest, Noise) {
  Planes<> image(8, 8, 2), out(8, 8, 2);
  image.Random(3);
  const Bytes before = image.Values(0);
  std::uint32_t seed = 99, replay = 99;
  PixAddNoiseSeeded8(image.Buffer(), 0, &seed);
  EXPECT_EQ(image.Values(0), before);
  // An amount of 0 changes no sample but still uses twelve draws for each, 8 x 8 x 2 x 12 = 1536,
  // so the sequence continues the same way whatever the amount.
  for (int i = 0; i < 8 * 8 * 2 * 12; ++i) noise_random(replay);
  EXPECT_EQ(seed, replay);

  // Amount 20 against the formula, in the promised order, with clamping.
  image.Fill(Bytes(64, 250), 1);
  seed = replay = 5;
  PixAddNoiseSeededCopy8(out.Buffer(), image.Buffer(), 20, &seed);
  for (int p = 1; p >= 0; --p)
    for (int y = 7; y >= 0; --y)
      for (int x = 7; x >= 0; --x) {
        std::int64_t sum = 0;
        for (int i = 0; i < 12; ++i) sum += noise_random(replay);
        // Twelve draws of 0 to 32767 average 12 x 32767 / 2 = 196602, so subtracting that centres
        // the noise on 0. At amount 20 it reaches at most 20 x 6 = 120 either way, and the samples
        // of 250 in plane 1 can run into the clamp.
        const int v = std::clamp(int(image.At(x, y, p) + 20 * (sum - 196602) / 32767), 0, 255);
        ASSERT_EQ(out.At(x, y, p), v) << x << "," << y << "," << p;
      }
  EXPECT_EQ(seed, replay);

  // The noise is near normal with a deviation near the amount.
  Planes<> grey(64, 64), noisy(64, 64);
  // From 128 the noise at amount 10 stays within 68 to 188, so no clamping distorts the
  // statistics.
  grey.Fill(Bytes(64 * 64, 128));
  seed = 1234;
  PixAddNoiseSeededCopy8(noisy.Buffer(), grey.Buffer(), 10, &seed);
  double sum = 0, squares = 0;
  for (std::uint8_t v : noisy.Values()) {
    sum += v - 128;
    squares += (v - 128.0) * (v - 128.0);
  }
  // The variance is the mean square less the square of the mean, over 64 x 64 = 4096 samples. A
  // uniform draw over a unit range has variance 1/12, so twelve of them add up to 1 and the
  // deviation comes out near the amount.
  const double mean = sum / 4096, deviation = std::sqrt(squares / 4096 - mean * mean);
  EXPECT_NEAR(mean, 0, 0.6);
  EXPECT_NEAR(deviation, 10, 1);
}

TEST(PixelCompositingTest, DissolvesAndDithers) {
  const std::uint8_t red[3] = {255, 0, 0}, black[1] = {0}, white[1] = {255};
  Planes<> image(10, 10, 3), copy(10, 10, 3);
  image.Random(11);
  const Bytes before = image.Values(0);
  std::uint32_t seed = 8, replay = 8;
  // A pixel is taken when its draw is below the threshold. No draw is below 0, so nothing changes,
  // yet the draws are still made.
  PixDissolveSeeded8(image.Buffer(), red, 0, &seed);
  EXPECT_EQ(image.Values(0), before);
  for (int i = 0; i < 100; ++i) noise_random(replay);  // one draw a pixel
  EXPECT_EQ(seed, replay);
  // The largest draw is 32767, so a threshold of 32768 takes every pixel.
  PixDissolveSeeded8(image.Buffer(), white, 32768, &seed);
  EXPECT_EQ(image.Values(0), Bytes(100, 255));

  // The RGB forms take all three samples of a chosen pixel, from one draw.
  image.Random(12);
  seed = replay = 77;
  PixDissolveRGBSeededCopy(copy.Buffer(), image.Buffer(), red, 16384, &seed);
  int taken = 0;
  for (int y = 9; y >= 0; --y)
    for (int x = 9; x >= 0; --x) {
      // The draw has to stay outside the plane loop: one decision covers the three samples.
      const bool take = noise_random(replay) < 16384;
      taken += take;
      for (int p = 0; p < 3; ++p) ASSERT_EQ(copy.At(x, y, p), take ? red[p] : image.At(x, y, p));
    }
  // 16384 of 32768 is one half, so about 50 of the 100 pixels are expected, and the limits leave
  // 20 on either side.
  EXPECT_GT(taken, 30);
  EXPECT_LT(taken, 70);

  seed = replay = 3;
  // Draws below the threshold give the second colour, white, and the others the first.
  PixDither2Seeded8(copy.Buffer(), black, white, 8000, &seed);
  for (int y = 9; y >= 0; --y)
    for (int x = 9; x >= 0; --x) ASSERT_EQ(copy.At(x, y), noise_random(replay) < 8000 ? 255 : 0);

  // The unseeded forms draw from the shared generator.
  std::uint32_t shared = noise_random_seed();
  PixDissolve8(image.Buffer(), red, 100);
  PixDissolveRGB(image.Buffer(), red, 100);
  PixDissolveCopy8(copy.Buffer(), image.Buffer(), red, 100);
  PixDissolveRGBCopy(copy.Buffer(), image.Buffer(), red, 100);
  // Four calls on 100 pixels make 400 draws, as both the RGB and the single-plane forms use one
  // per pixel.
  for (int i = 0; i < 400; ++i) noise_random(shared);
  EXPECT_EQ(noise_random_seed(), shared);
}

TEST(PixelCompositingTest, BlendTableIsTheRoundedProduct) {
  const CBlendTable& t = Table();
  for (int m = 0; m < 256; ++m)
    for (int x = 0; x < 256; ++x) {
      ASSERT_EQ(t.Scale(std::uint8_t(m), std::uint8_t(x)), (m * x + 127) / 255) << m << " " << x;
      // The shares of m and 255 - m add up to x exactly. With m = 128 and x = 5 they are 767 / 255
      // = 3 and 762 / 255 = 2. No product lies halfway between two multiples of 255, which is odd,
      // so the two roundings cancel.
      ASSERT_EQ(t.Scale(std::uint8_t(m), std::uint8_t(x)) + t.Scale(std::uint8_t(255 - m), std::uint8_t(x)), x);
    }
}

TEST(PixelCompositingTest, MaskFamilies) {
  const CBlendTable& t = Table();
  // Each share is rounded separately, as in the table, and then added. For m = 77 over 200 and
  // under 100 this gives 60 + 70 = 130.
  auto mix = [](int m, int over, int under) { return (m * over + 127) / 255 + ((255 - m) * under + 127) / 255; };
  // The masks include both ends, 0 and 255, and the values next to them, where a test for fully on
  // or off could be one out.
  const Bytes masks{0, 255, 128, 1, 254, 77};
  for (int planes = 1; planes <= 4; ++planes) {
    SCOPED_TRACE(planes);
    // The colour buffers have four planes whatever the function handles, so writes to a plane
    // beyond its count can be seen.
    Planes<> dst(6, 1, 4), src(6, 1, 4), other(6, 1, 4), mask(6, 1);
    src.Random(20);
    other.Random(21);
    mask.Fill(masks);
    const std::uint8_t colourA[4] = {10, 20, 30, 40}, colourB[4] = {250, 240, 230, 220};
    using Blend = void (*)(const CPixelBuffer&, const CPixelBuffer&, const CPixelBuffer&, const CBlendTable&);
    using Mix = void (*)(const CPixelBuffer&, const CPixelBuffer&, const CPixelBuffer&, const CPixelBuffer&,
                         const CBlendTable&);
    using Over = void (*)(const CPixelBuffer&, const CPixelBuffer&, const CPixelBuffer&, const std::uint8_t*,
                          const CBlendTable&, std::int32_t);
    using Colors = void (*)(const CPixelBuffer&, const CPixelBuffer&, const std::uint8_t*, const std::uint8_t*,
                            const CBlendTable&);
    // Each array is indexed by planes - 1.
    const Blend blend[] = {PixMaskBlend1, PixMaskBlend2, PixMaskBlend3, PixMaskBlend4};
    const Mix mixes[] = {PixMaskMix1, PixMaskMix2, PixMaskMix3, PixMaskMix4};
    const Over over[] = {PixMaskOverColor1, PixMaskOverColor2, PixMaskOverColor3, PixMaskOverColor4};
    const Colors colours[] = {PixMaskColors1, PixMaskColors2, PixMaskColors3, PixMaskColors4};

    dst.Fill(other.Values(0), 0);
    // The blend reads its destination as the lower picture, so dst is loaded with other first and
    // other keeps the original for the comparison.
    for (int p = 0; p < 4; ++p) dst.Fill(other.Values(p), p);
    blend[planes - 1](dst.Buffer(), src.Buffer(), mask.Buffer(), t);
    for (int p = 0; p < 4; ++p)
      for (int x = 0; x < 6; ++x) {
        const int m = masks[std::size_t(x)], s = src.At(x, 0, p), d = other.At(x, 0, p);
        // Planes from index planes on must keep their old samples. At 255 and 0 the plain copy
        // equals what mix would give, since (255 x s + 127) / 255 = s and 127 / 255 = 0.
        const int want = p >= planes ? d : m == 255 ? s : m == 0 ? d : mix(m, s, d);
        ASSERT_EQ(dst.At(x, 0, p), want) << "blend " << p << " " << x;
      }

    // Here dst is output only: other shows where the mask is 0 and src where it is 255.
    mixes[planes - 1](dst.Buffer(), other.Buffer(), src.Buffer(), mask.Buffer(), t);
    for (int p = 0; p < planes; ++p)
      for (int x = 0; x < 6; ++x) {
        const int m = masks[std::size_t(x)], a = other.At(x, 0, p), b = src.At(x, 0, p);
        ASSERT_EQ(dst.At(x, 0, p), m == 255 ? b : m == 0 ? a : mix(m, b, a)) << "mix " << p << " " << x;
      }

    for (int invert = 0; invert < 2; ++invert) {
      // The source shows where the mask is 255 and the colour where it is 0. Inverting uses 255 -
      // m, so a mask of 77 acts as 178.
      over[planes - 1](dst.Buffer(), src.Buffer(), mask.Buffer(), colourA, t, invert);
      for (int p = 0; p < planes; ++p)
        for (int x = 0; x < 6; ++x) {
          const int m = invert ? 255 - masks[std::size_t(x)] : masks[std::size_t(x)], s = src.At(x, 0, p),
                    c = colourA[p];
          ASSERT_EQ(dst.At(x, 0, p), m == 255 ? s : m == 0 ? c : mix(m, s, c)) << "over " << invert << p << x;
        }
    }

    // colourA belongs to mask 255 and colourB to mask 0.
    colours[planes - 1](dst.Buffer(), mask.Buffer(), colourA, colourB, t);
    for (int p = 0; p < planes; ++p)
      for (int x = 0; x < 6; ++x) {
        const int m = masks[std::size_t(x)];
        ASSERT_EQ(dst.At(x, 0, p), m == 255 ? colourA[p] : m == 0 ? colourB[p] : mix(m, colourA[p], colourB[p]));
      }
  }

  // Equal source and destination stay put at m = 128.
  Planes<> d(256, 1), s(256, 1), m(256, 1);
  Bytes ramp(256);
  // The ramp puts each of the 256 sample values through the blend once.
  std::iota(ramp.begin(), ramp.end(), 0);
  d.Fill(ramp);
  s.Fill(ramp);
  // The weights are 128 and 127. If each product were cut off instead of rounded, the two shares
  // of a value could add up to one less than the value.
  m.Fill(Bytes(256, 128));
  PixMaskBlend1(d.Buffer(), s.Buffer(), m.Buffer(), t);
  EXPECT_EQ(d.Values(), ramp);
}

}  // namespace
}  // namespace Tarvo
