// The RAF reader on written files: layouts, refusals, crops by mode,
// exposure rules, white balance and lens opcodes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_fuji_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RafWriter.h"

namespace fuji_reader_test {

namespace {

using kestrin_test::RafPacking;
using kestrin_test::RafRecipe;
using kestrin_test::RafTestFrame;

// Three outcomes: a negative; no negative with error 0, when the reader leaves the file to others;
// or a dng error code, when it took the file and failed.
struct Read {
  std::unique_ptr<wz_negative> negative;
  int32 error = 0;
};

Read ReadBytes(const std::string& bytes, bool image = true) {
  Read out;
  // The host and the stream end with the lambda, while the negative moves out to the result. If
  // the read throws, the assignment does not happen and the negative stays null.
  out.error = DngErrorOf([&] {
    wz_host host;
    host.SetNeedsImage(image);
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    wz_info info;
    out.negative = ReadFujifilmNegative(host, stream, info);
  });
  return out;
}

Read ReadRaf(const RafRecipe& r, bool image = true) { return ReadBytes(kestrin_test::WriteRaf(r), image); }

// A recipe whose frames are declared, not written: for reads without pixels.
RafRecipe Declared(const char* model, uint32 w, uint32 h) {
  RafRecipe r;
  r.model = model;
  r.width = w;
  r.height = h;
  r.omitData = true;
  // Two bytes a sample, the length of one plain 16-bit frame. Tests of other lengths overwrite it
  // afterwards.
  r.dataLength = int64(2) * w * h;
  return r;
}

std::vector<uint16> Samples(const dng_image& image) { return dng_test::ImageSamples16(image); }

// The samples of `frame` (width w) over the rectangle, row by row; transposed
// when asked.
std::vector<uint16> Cut(const std::vector<uint16>& frame, uint32 w, const dng_int_rect& r, bool transpose) {
  // Sized for the rectangle at once; turning swaps the sides but not the count, so both branches
  // fill it exactly.
  std::vector<uint16> out(size_t(r.Width()) * r.Height());
  uint16* o = out.data();
  if (!transpose) {
    for (int32 y = r.t; y < r.b; ++y, o += r.Width()) std::copy_n(&frame[size_t(y) * w + size_t(r.l)], r.Width(), o);
  } else {
    // Sample (y, x) goes to row x - r.l and column y - r.t, a transposition without mirroring.
    for (int32 x = r.l; x < r.r; ++x)
      for (int32 y = r.t; y < r.b; ++y) *o++ = frame[size_t(y) * w + size_t(x)];
  }
  return out;
}

real64 Black(const wz_negative& n, uint32 row, uint32 col, uint32 plane = 0) {
  return n.GetLinearizationInfo()->fBlackLevel[row][col][plane];
}

}  // namespace

TEST(FujiReader, DoubleWidthFramesAreUnfoldedAndTwoFrameOnesRefused) {
  // The S5000 frame 1472 x 2160 stored as 2944 x 1080.
  RafRecipe r;
  r.model = "FinePix S5000";
  // The same sample count as 1472 x 2160, with each stored row holding two rows of the frame.
  r.width = 2944;
  r.height = 1080;
  r.frame1 = RafTestFrame(r.width, r.height, 1, 14);
  Read read = ReadRaf(r);
  ASSERT_EQ(read.error, 0);
  ASSERT_TRUE(read.negative && read.negative->Stage1Image());
  std::vector<uint16> unfolded(size_t(1472) * 2160);
  // Even columns go to row 2y and odd ones to row 2y + 1, both at column x / 2. Stored row 3,
  // column 5 lands in row 7, column 2.
  for (uint32 y = 0; y < 1080; ++y)
    for (uint32 x = 0; x < 2944; ++x) unfolded[size_t(2 * y + x % 2) * 1472 + x / 2] = r.frame1[size_t(y) * 2944 + x];
  const dng_image& image = *read.negative->Stage1Image();
  EXPECT_EQ(image.Bounds(), dng_int_rect(0, 0, 1424, 2152));  // the trim 4, 24, 2156, 1448 turned
  EXPECT_TRUE(Samples(image) == Cut(unfolded, 1472, dng_int_rect(4, 24, 2156, 1448), true));
  const wz_negative& n = *read.negative;
  EXPECT_EQ(n.RawOrientation(), 7u);
  EXPECT_EQ(n.GetMosaicInfo()->fCFAPatternSize, dng_int_point(2, 4));
  EXPECT_EQ(n.DefaultCropSizeH(), dng_unsigned_rational(2120, 1));
  EXPECT_EQ(n.DefaultCropOriginH(), dng_unsigned_rational(16, 1));  // (2152 - 2120) / 2
  EXPECT_EQ(n.DefaultCropOriginV(), dng_unsigned_rational(8, 1));   // (1424 - 1408) / 2
  EXPECT_EQ(n.DefaultScaleH(), dng_unsigned_rational(2048, 2816));
  EXPECT_EQ(n.BestQualityScale(), dng_unsigned_rational(2816, 2048));
  // The white level is the frame's largest sample within 95 % .. 100 % of 16383.
  const std::vector<uint16> kept = Cut(unfolded, 1472, dng_int_rect(4, 24, 2156, 1448), false);
  // 95 % of 16383 is 15563.85, rounded to 15564. A dark frame therefore still gets 15564, not its
  // own maximum.
  EXPECT_EQ(n.WhiteLevel(), std::clamp<uint32>(*std::max_element(kept.begin(), kept.end()), 15564, 16383));

  // The F700 (two frames) in the same layout is not read.
  RafRecipe f700 = Declared("FinePix F700", 2944, 1084);
  // One frame's bytes; 1472 x 2168 holds as many samples as 2944 x 1084.
  f700.dataLength = int64(2) * 1472 * 2168;
  Read refused = ReadRaf(f700, false);
  // Refused means no negative and no error, so the file is passed over rather than reported as
  // broken.
  EXPECT_EQ(refused.error, 0);
  EXPECT_FALSE(refused.negative);
}

TEST(FujiReader, DataLengthsDecideBetweenPlainAndCompressedFrames) {
  const uint32 w = 2512, h = 3688;  // the S9500's frame
  // The plain length is 2 * 2512 * 3688 = 18528512 bytes. An exact match is read as plain even
  // with the flag set; any case here that misses it is declined without an error.
  const struct {
    const char* name;
    uint32 flag;
    int64 length;
    bool read;
    int32 error;
  } cases[] = {
      {"two bytes long, flag 0", 0, int64(2) * w * h + 2, false, 0},
      {"exact, flag 1", 1, int64(2) * w * h, true, 0},
      {"compressed claim below 16 bytes", 1, 15, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RafRecipe r = Declared("FinePix S9500", w, h);
    r.flag = c.flag;
    r.dataLength = c.length;
    const Read read = ReadRaf(r, false);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(bool(read.negative), c.read);
  }
  // With flag 1 the long frame is compressed: bytes that are no bzip2
  // stream are bad format.
  RafRecipe junk;
  junk.model = "FinePix S9500";
  junk.width = w;
  junk.height = h;
  // One sample too many makes the data two bytes longer than a plain frame, the excess of the
  // first case above. Here the flag is 1, so the bytes go to the decompressor instead of being
  // declined.
  junk.frame1.assign(size_t(w) * h + 1, 1000);
  junk.flag = 1;
  EXPECT_EQ(ReadRaf(junk).error, 100006);

  // An EXR file that announces a second frame but gives no offset for it.
  RafRecipe exr = Declared("FinePix F550EXR", 3328, 2464);
  exr.rawBlock = true;
  exr.meta2Length = 1;
  exr.outputWidth = 3264, exr.outputHeight = 2448;
  // Pixels are asked for though none are written: the error has to be bad format for the missing
  // offset, not end of file (100011).
  EXPECT_EQ(ReadRaf(exr).error, 100006);
}

TEST(FujiReader, CompressedFramesInflateToTheirFrame) {
  // A compressed S5100 frame reads back; a length past the file's end is
  // end of file before anything is inflated.
  RafRecipe s;
  s.model = "FinePix S5100";
  s.width = 2304;
  s.height = 1740;
  s.frame1 = RafTestFrame(s.width, s.height, 3, 14);
  s.compressed = true;
  s.flag = 1;
  std::string bytes = kestrin_test::WriteRaf(s);
  Read read = ReadBytes(bytes);
  ASSERT_EQ(read.error, 0);
  ASSERT_TRUE(read.negative);
  EXPECT_TRUE(Samples(*read.negative->Stage1Image()) == Cut(s.frame1, 2304, dng_int_rect(6, 0, 1740, 2304), false));
  EXPECT_EQ(read.negative->DefaultCropOriginH(), dng_unsigned_rational(16, 1));
  EXPECT_EQ(read.negative->DefaultCropOriginV(), dng_unsigned_rational(12, 1));
  // The header's data length (bytes 104..107) past the file's end.
  const uint32 past = uint32(bytes.size());
  // The length is big-endian: i = 0 writes the top byte with a shift of 24, i = 3 the lowest with
  // 0. The whole file's size is already too long, because the data begins behind the header.
  for (int i = 0; i < 4; ++i) bytes[104 + i] = char(past >> (24 - 8 * i));
  EXPECT_EQ(ReadBytes(bytes).error, 100011);
}

TEST(FujiReader, BayerFramesOfEachPackingDecodeWithTheirLevels) {
  // HS10: 12-bit groups in little-endian words, quad blacks.
  RafRecipe hs10;
  hs10.model = "FinePix HS10 HS11";
  hs10.width = 3664;
  hs10.height = 2742;
  hs10.frame1 = RafTestFrame(hs10.width, hs10.height, 5);
  hs10.packing = RafPacking::kDwords12;
  hs10.rawBlock = true;
  hs10.blackLevels = {256, 257, 258, 259};
  Read read = ReadRaf(hs10);
  ASSERT_EQ(read.error, 0);
  ASSERT_TRUE(read.negative);
  // The whole frame is kept, with no trim cut away.
  EXPECT_TRUE(Samples(*read.negative->Stage1Image()) == hs10.frame1);
  // The four blacks fill the 2 x 2 pattern row by row, so (0, 1) holds the second and (1, 1) the
  // fourth.
  EXPECT_EQ(Black(*read.negative, 0, 1), 257);
  EXPECT_EQ(Black(*read.negative, 1, 1), 259);
  EXPECT_EQ(read.negative->WhiteLevel(), 3900u);
  EXPECT_EQ(read.negative->GetMosaicInfo()->fCFAPatternSize, dng_int_point(2, 2));

  // X100: pairs in three bytes, active area, ISO 3200 adds a stop.
  RafRecipe x100;
  x100.model = "FinePix X100";
  x100.width = 4448;
  x100.height = 2870;
  x100.frame1 = RafTestFrame(x100.width, x100.height, 6);
  x100.packing = RafPacking::kPairs12;
  x100.rawBlock = true;
  x100.blackLevels = {1024, 1024, 1024, 1024};
  x100.iso = 3200;
  x100.asShot[0] = 302, x100.asShot[1] = 604, x100.asShot[2] = 302, x100.asShot[3] = 453;
  read = ReadRaf(x100);
  ASSERT_EQ(read.error, 0);
  ASSERT_TRUE(read.negative);
  EXPECT_TRUE(Samples(*read.negative->Stage1Image()) == x100.frame1);
  // The borders are marked by the active area and not cut off, which is why the samples above
  // equal the full written frame.
  EXPECT_EQ(read.negative->GetLinearizationInfo()->fActiveArea, dng_int_rect(0, 68, 2870, 4378));
  // One stop more exposure halves the shadow scale: 2^-1 = 0.5.
  EXPECT_EQ(read.negative->ShadowScaleR().AsReal64(), 0.5);
  const dng_vector& neutral = read.negative->CameraNeutral();
  ASSERT_EQ(neutral.Count(), 3u);
  // Neutral is green over the channel's level: 302 / 604 = 0.5 for red and 302 / 453, about 0.667,
  // for blue.
  EXPECT_NEAR(neutral[0], 0.5, 1e-6);
  EXPECT_NEAR(neutral[2], 302.0 / 453, 1e-6);
}

// Both planes of a two-frame read against the frames written, cut to the
// trim and turned where the row is stored on its side.
void ExpectPlanes(const RafRecipe& r, const dng_int_rect& trim, bool turned, const std::vector<uint16>& plane0,
                  const std::vector<uint16>& plane1, uint32 white) {
  const Read read = ReadRaf(r);
  // These ASSERTs leave the helper only. They stand before the accesses that would fail on a null
  // negative or a short sample list.
  ASSERT_EQ(read.error, 0);
  ASSERT_TRUE(read.negative);
  const dng_image& image = *read.negative->Stage1Image();
  ASSERT_EQ(image.Planes(), 2u);
  const std::vector<uint16> all = Samples(image);
  const std::vector<uint16> p0 = Cut(plane0, r.width, trim, turned), p1 = Cut(plane1, r.width, trim, turned);
  ASSERT_EQ(all.size(), 2 * p0.size());
  bool same = true;
  // The planes alternate sample by sample, so plane 0 is at 2i and plane 1 at 2i + 1. The loop
  // ends at the first difference, giving one failure instead of one for each sample.
  for (size_t i = 0; i < p0.size() && same; ++i) same = all[2 * i] == p0[i] && all[2 * i + 1] == p1[i];
  EXPECT_TRUE(same);
  EXPECT_EQ(read.negative->WhiteLevel(1), white);
}

TEST(FujiReader, InterleavedRowsOfTwoFramesGiveTwoTurnedPlanes) {
  RafRecipe f7;
  f7.model = "FinePix F700";
  f7.width = 1472;
  f7.height = 2168;
  f7.frame1 = RafTestFrame(f7.width, f7.height, 7, 14);
  f7.frame2 = RafTestFrame(f7.width, f7.height, 8, 14);
  f7.packing = RafPacking::kRowsInterleaved16;
  // The length counts one frame, 2 * 1472 * 2168 bytes, although the interleaved rows carry both.
  f7.dataLength = int64(2) * f7.width * f7.height;
  // Frame 1 is plane 0 here, the opposite of the EXR order in the next test.
  ExpectPlanes(f7, dng_int_rect(0, 16, 2168, 1456), true, f7.frame1, f7.frame2, 16383);
}

TEST(FujiReader, PackedExrFramesGiveTwoPlanesAndTheirHeadroom) {
  // EXR dynamic range: frame 1 is plane 1, frame 2 plane 0.
  RafRecipe exr;
  exr.model = "FinePix F550EXR";
  exr.width = 3328;
  exr.height = 2464;
  exr.frame1 = RafTestFrame(exr.width, exr.height, 9);
  exr.frame2 = RafTestFrame(exr.width, exr.height, 10);
  exr.packing = RafPacking::kPairs12;
  exr.rawBlock = true;
  exr.blackLevels = {64, 64, 64, 64};
  exr.outputWidth = 3264, exr.outputHeight = 2448;
  // The frames are passed in swapped order, frame2 as plane 0. With the two seeds different, a
  // reader that mixed up the planes would fail.
  ExpectPlanes(exr, dng_int_rect(0, 34, 2464, 3296), false, exr.frame2, exr.frame1, 3900);
  // The normal mode with two frames: three stops of headroom.
  exr.omitData = true;
  const Read read = ReadRaf(exr, false);
  ASSERT_TRUE(read.negative);
  EXPECT_EQ(read.negative->BaselineExposure(), 3.0);
  // Three stops of headroom: 2^-3 = 0.125.
  EXPECT_EQ(read.negative->ShadowScaleR().AsReal64(), 0.125);
  EXPECT_EQ(read.negative->DefaultScaleH(), dng_unsigned_rational(3264, 3248));
}

// A one-block image lent in tiles of the given size (none: one tile), so that
// rows are unpacked in pieces from any column on.
class TiledImage : public dng_simple_image {
 public:
  TiledImage(const dng_int_rect& bounds, uint32 planes, const dng_int_point& tile)
      : dng_simple_image(bounds, planes, ttShort, gDefaultDNGAllocator), fTile(tile) {}
  // A tile height of 0 stands for no tiling and gives the full bounds. Otherwise the tile starts
  // at the origin, so tiles at the right and bottom edges may be cut short.
  dng_int_rect RepeatingTile() const override { return fTile.v == 0 ? Bounds() : dng_int_rect(0, 0, fTile.v, fTile.h); }

 private:
  dng_int_point fTile;
};

TEST(FujiReader, PackedPairsUnpackAlikeAtEveryTileEdgeAndStep) {
  const struct {
    const char* name;
    uint32 width, height, planes, plane;
    dng_int_point tile;
  } cases[] = {
      {"one tile: runs of eight, a four and a last sample of an odd width", 45, 5, 1, 0, {}},
      {"pieces of five from odd columns, planes side by side, two bands", 37, 20, 2, 1, {3, 5}},
      {"pieces of eleven, rows crossing tiles within a band", 64, 18, 2, 0, {7, 11}},
      {"one sample a row", 1, 3, 1, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two 12-bit samples take three bytes, and an odd width still takes a full group for its last
    // one: width 45 gives 23 * 3 = 69 bytes, width 1 gives 3.
    const uint32 rowBytes = (c.width + 1) / 2 * 3;
    std::vector<uint8> bytes(size_t(rowBytes) * c.height);
    uint32 seed = c.width;
    // A fixed pseudo-random sequence seeded by the width, so a failing case repeats exactly. The
    // unsigned arithmetic wraps by definition, and the top byte is used because the low bits of
    // such a generator vary least.
    for (uint8& b : bytes) b = uint8((seed = seed * 1664525u + 1013904223u) >> 24);
    TiledImage image(dng_int_rect(0, 0, int32(c.height), int32(c.width)), c.planes, c.tile);
    // Cleared first, since the check below also wants zeros in the plane that is not read.
    image.SetZero(image.Bounds());
    wz_host host;
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    wz_read_fuji_packed12(image, host, stream, c.plane);
    uint32 wrong = 0;
    for (uint32 y = 0; y < c.height; ++y)
      for (uint32 x = 0; x < c.width; ++x) {
        const uint8* b = &bytes[size_t(y) * rowBytes + 3 * (x / 2)];
        // The even sample has its low eight bits in b[0] and its high four in the low half of
        // b[1]. The odd one has its low four in the high half of b[1] and its high eight in b[2].
        // Bytes 0x12 0x34 0x56 give 0x412 and 0x563.
        const uint16 want = uint16(x % 2 == 0 ? b[0] | (b[1] & 15) << 8 : b[1] >> 4 | b[2] << 4);
        for (uint32 p = 0; p < c.planes; ++p)
          wrong += *image.Buffer().ConstPixel_T<uint16>(int32(y), int32(x), p) != (p == c.plane ? want : 0);
      }
    // One check on the count of wrong samples, not one for each sample.
    EXPECT_EQ(wrong, 0u);
  }
  // A frame one byte short is refused before a sample is written.
  const std::vector<uint8> shortFrame(3 * 4 * 2 - 1, 0xFF);
  // Eight samples in each of two rows need 2 * 12 = 24 bytes, and the stream holds 23.
  TiledImage image(dng_int_rect(0, 0, 2, 8), 1, dng_int_point());
  image.SetZero(image.Bounds());
  wz_host host;
  dng_stream stream(shortFrame.data(), uint32(shortFrame.size()));
  EXPECT_EQ(DngErrorOf([&] { wz_read_fuji_packed12(image, host, stream, 0); }), 100011);
  // The bytes are all 0xFF, so a sample written before the length check would read 4095 here.
  EXPECT_EQ(*image.Buffer().ConstPixel_T<uint16>(0, 0, 0), 0);
}

TEST(FujiReader, ModesCropsAndExposureRules) {
  // X-Pro1 crop modes.
  for (const auto& [mode, h, v, oh, ov] :
       {std::tuple{5u, 3264u, 3264u, 844u, 12u}, std::tuple{3u, 4896u, 2760u, 28u, 264u},
        std::tuple{0u, 4896u, 3264u, 28u, 12u}}) {
    SCOPED_TRACE(mode);
    RafRecipe r = Declared("X-Pro1", 5120, 3288);
    r.rawBlock = true;
    // The smaller crops are centred in the full 4896 x 3264 one at (28, 12). Mode 5 starts at 28 +
    // (4896 - 3264) / 2 = 844 across, and mode 3 at 12 + (3264 - 2760) / 2 = 264 down.
    r.cropMode = mode;
    const Read read = ReadRaf(r, false);
    ASSERT_TRUE(read.negative);
    EXPECT_EQ(read.negative->DefaultCropSizeH(), dng_unsigned_rational(h, 1));
    EXPECT_EQ(read.negative->DefaultCropSizeV(), dng_unsigned_rational(v, 1));
    EXPECT_EQ(read.negative->DefaultCropOriginH(), dng_unsigned_rational(oh, 1));
    EXPECT_EQ(read.negative->DefaultCropOriginV(), dng_unsigned_rational(ov, 1));
  }

  // HS20EXR modes by output size.
  const auto hs20 = [](uint32 w, uint32 h) {
    RafRecipe r = Declared("FinePix HS20EXR", 3328, 2464);
    r.rawBlock = true;
    // The output size is all that differs between these reads, so the mode must be found from it.
    r.outputWidth = w;
    r.outputHeight = h;
    return ReadRaf(r, false);
  };
  const Read normal = hs20(3264, 2448), high = hs20(4608, 3456), other = hs20(4000, 3000);
  ASSERT_TRUE(normal.negative && high.negative);
  // An output size that fits neither mode is declined without an error, not read as the normal
  // mode.
  EXPECT_FALSE(other.negative);
  EXPECT_EQ(other.error, 0);
  EXPECT_EQ(high.negative->DefaultScaleH(), dng_unsigned_rational(4608, 3248));
  EXPECT_EQ(high.negative->DefaultScaleV(), dng_unsigned_rational(3456, 2436));
  // Compared with the normal mode's value, so the check holds whatever sharpness the model starts
  // from.
  EXPECT_NEAR(high.negative->BaselineSharpnessR().AsReal64(), normal.negative->BaselineSharpnessR().AsReal64() * 3.5,
              1e-6);
  EXPECT_EQ(high.negative->NoiseProfileAdjust().fNoiseScale, 2.0);
  EXPECT_EQ(normal.negative->NoiseProfileAdjust().fNoiseScale, 1.0);

  // Dynamic range and ISO rules add stops and lower the shadow scale.
  const struct {
    const char* model;
    uint32 w, h, iso, range;
    // Total stops for the ISO and the dynamic range together, and the shadow scale 2^-stops that
    // goes with them: 2 gives 0.25 and 3 gives 0.125.
    real64 stops, shadow;
  } rules[] = {
      {"FinePix S100FS", 5600, 2060, 200, 400, 2, 0.25},
      {"X-Pro1", 5120, 3288, 5000, 200, 2, 0.25},
      {"FinePix X100", 4448, 2870, 6400, 200, 3, 0.125},
  };
  for (const auto& k : rules) {
    SCOPED_TRACE(k.model);
    RafRecipe base = Declared(k.model, k.w, k.h);
    base.rawBlock = std::string(k.model) != "FinePix S100FS";
    // Read before the ISO and range are set. Subtracting this exposure removes the model's own
    // baseline and leaves just the stops the rules add.
    const Read plain = ReadRaf(base, false);
    base.iso = uint16(k.iso);
    base.dynamicRange = uint16(k.range);
    const Read raised = ReadRaf(base, false);
    ASSERT_TRUE(plain.negative && raised.negative);
    EXPECT_NEAR(raised.negative->BaselineExposure() - plain.negative->BaselineExposure(), k.stops, 1e-9);
    EXPECT_NEAR(raised.negative->ShadowScaleR().AsReal64(), k.shadow, 1e-5);
  }
}

TEST(FujiReader, DaylightRatiosSetTheCalibrationWithinTheirWindow) {
  // Daylight ratios 1.3 times the model's: outside [0.8, 1.25] for the
  // S5000, inside the S20Pro's wider window.
  const struct {
    const char* model;
    uint32 w, h;
    // The model's own daylight ratios of red and blue to green.
    real64 dr, db;
    bool calibrated;
  } cases[] = {
      {"FinePix S5000", 1472, 2160, 2.05, 1.65, false},
      {"FinePix S20Pro", 1472, 2168, 1.7875, 1.5, true},
      {"FinePix S5000", 1472, 2160, 2.05, 1.65, true},
  };
  for (size_t i = 0; i < 3; ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(i);
    RafRecipe r;
    r.model = c.model;
    r.width = c.w;
    r.height = c.h;
    // The calibration is checked on a read with pixels, so a flat frame is written and not merely
    // declared.
    r.frame1.assign(size_t(c.w) * c.h, 800);
    if (std::string(c.model) == "FinePix S20Pro") {
      r.frame2 = r.frame1;
      r.packing = RafPacking::kRowsInterleaved16;
      r.dataLength = int64(2) * c.w * c.h;
    }
    // The last case repeats the S5000 with 1.1, inside its window, so the first case fails to
    // calibrate because of the ratio and not the model.
    const real64 k = i == 2 ? 1.1 : 1.3;
    r.daylight[0] = 1000, r.daylight[2] = 1000;
    // Only red is moved off the model's ratio. For the S5000, 2.05 * 1.3 * 1000 = 2665 against
    // greens of 1000; blue below keeps its ratio.
    r.daylight[1] = uint16(std::lround(c.dr * k * 1000));
    r.daylight[3] = uint16(std::lround(c.db * 1000));
    const Read read = ReadRaf(r);
    ASSERT_TRUE(read.negative);
    const dng_matrix& m = read.negative->CameraCalibration1();
    // A calibration matrix of three rows is present only when the ratios were accepted.
    EXPECT_EQ(m.Rows() == 3, c.calibrated);
    if (c.calibrated) {
      // Red is scaled back by the factor it was off: 1 / 1.1 is about 0.909 and 1 / 1.3 about
      // 0.769. The tolerance takes up the rounding to whole levels.
      EXPECT_NEAR(m[0][0], 1 / k, 1e-3);
    }
  }
}

TEST(FujiReader, LensOpcodesFollowTheModelAndFocalLength) {
  const struct {
    const char* model;
    uint32 w, h;
    real64 focal;
    bool opcodes;
    uint32 gap = 0;  // raw tags this far into the raw block, past the part read first
  } cases[] = {
      {"FinePix X100", 4448, 2870, 23.0, false},   {"FinePix X100", 4448, 2870, 19.0, true},
      {"FinePix X100", 4448, 2870, 0, false},      {"X10", 2944, 2144, 7.1, true},
      {"FinePix HS20EXR", 3328, 2464, 4.2, false}, {"X10", 2944, 2144, 7.1, true, 70000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.focal) + " " + std::to_string(c.gap));
    RafRecipe r = Declared(c.model, c.w, c.h);
    r.rawBlock = true;
    // The last case moves the tags 70000 bytes on and still expects the opcodes, so the reader has
    // to fetch them from there.
    r.rawTagsGap = c.gap;
    r.focalLength = c.focal;
    // Width 2944 is the X10's alone among these cases. It gets its own output size and the others
    // get 3264 x 2448.
    r.outputWidth = c.w == 2944 ? 2816 : 3264;
    r.outputHeight = c.w == 2944 ? 2112 : 2448;
    r.aberration.reference = 2000;
    r.vignetting.reference = 2000;
    // Eight radii from 250 to 2000, the last one equal to the reference. Illumination falls from
    // 98 to 84 percent.
    for (int i = 1; i <= 8; ++i) {
      r.aberration.radii.push_back(i * 250.0);
      r.aberration.values.push_back(0.0005 * i);
      r.aberration.values2.push_back(-0.0004 * i);
      r.vignetting.radii.push_back(i * 250.0);
      r.vignetting.values.push_back(100.0 - 2.0 * i);
    }
    const Read read = ReadRaf(r, false);
    ASSERT_TRUE(read.negative);
    // Every file carries both tables, so the model and the focal length alone decide. The X100
    // gets opcodes at 19 mm but not at 23 mm or with focal length 0, and the two lists are filled
    // or left empty together.
    EXPECT_EQ(read.negative->OpcodeList2().Count(), c.opcodes ? 1u : 0u);
    EXPECT_EQ(read.negative->OpcodeList3().Count(), c.opcodes ? 1u : 0u);
  }
}

TEST(FujiReader, OtherFilesAreNotTaken) {
  RafRecipe good = Declared("FinePix S5000", 1472, 2160);
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not a RAF file", std::string(4096, 'x')},
      {"a header alone", kestrin_test::WriteRaf(good).substr(0, 160)},
      {"another maker's model",
       [] {
         RafRecipe r = Declared("FinePix S9999", 1472, 2160);
         return kestrin_test::WriteRaf(r);
       }()},
      {"a size the row does not list",
       [] {
         // A known model with a height of 2000 instead of 2160: the name alone is not enough to
         // take a file.
         RafRecipe r = Declared("FinePix S5000", 1472, 2000);
         return kestrin_test::WriteRaf(r);
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    wz_host host;
    dng_stream stream(c.bytes.data(), uint32(c.bytes.size()));
    wz_info info;
    // Two checks in one: the inner one wants no negative, the outer one that declining did not
    // throw. An exception here would keep other readers from being asked.
    EXPECT_EQ(DngErrorOf([&] { EXPECT_FALSE(ReadFujifilmNegative(host, stream, info)); }), 0);
  }
  // The engine's read asks this reader: a RAF file opens through it.
  const std::string bytes = kestrin_test::WriteRaf(good);
  wz_host host;
  host.SetNeedsImage(false);
  dng_stream stream(bytes.data(), uint32(bytes.size()));
  // Goes through the general entry point and not ReadFujifilmNegative, so it also shows that this
  // reader is among those asked.
  std::unique_ptr<wz_negative> n = ReadNegative(host, stream);
  ASSERT_TRUE(n);
  EXPECT_TRUE(n->Metadata().SourceMIME().Matches("image/x-fuji-raw"));
  EXPECT_TRUE(n->ExifModel().Matches("FinePix S5000"));
}

}  // namespace fuji_reader_test
