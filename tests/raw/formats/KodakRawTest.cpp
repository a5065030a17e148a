// The Kodak readers: written DCS Pro, EasyShare and DCS files decode to
// their ground truth and get their crops, white balance, exposure, curves,
// levels and mosaics by model; files of the wrong kind are declined, and
// short delta lists and curves stay within their bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_mosaic_info.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "raw/formats/wz_kodak_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/stages/wz_white_balance.h"
#include "tests/dng/files/LosslessJpegTestEncoder.h"
#include "tests/support/KodakWriter.h"
#include "tests/support/RawReaderRun.h"

namespace kodak_raw_test {

namespace {

using kestrin_test::KodakFileRecipe;
using Read = kestrin_test::RawReaderRun;

// Fills a mosaic with scattered but repeatable samples from 0 to `maximum` inclusive, which must
// fit 16 bits. The value depends on the running index alone: with a maximum of 4095, sample 0 is 0
// and sample 1 is (2654435761 >> 13) % 4096 = 443. Neighbours differ widely, so a shifted or
// swapped sample shows up when a test compares the decoded image with it.
std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 maximum) {
  std::vector<uint16> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i * 2654435761u >> 13) % (maximum + 1));
  return m;
}

// The Bayer phase whose pattern the negative's mosaic has (in its plane
// colours: the DCS720X's are cyan, magenta, yellow), or -1.
int32 PhaseOf(const dng_negative& negative) {
  const dng_mosaic_info* info = negative.GetMosaicInfo();
  // -1 stands both for no pattern at all, as in linear and monochrome images, and, at the end, for
  // a pattern that fits none of the four phases.
  if (!info || !info->HasCFAPattern()) return -1;
  const uint8 a = info->fCFAPlaneColor[0], b = info->fCFAPlaneColor[1], c = info->fCFAPlaneColor[2];
  // Each row lists a 2 x 2 cell as top left, top right, bottom left, bottom right, with b the
  // colour that occurs twice. With red, green and blue as a, b and c, phase 0 is G R over B G,
  // phase 1 R G over G B, phase 2 B G over G R and phase 3 G B over R G.
  const uint8 patterns[4][4] = {{b, a, c, b}, {a, b, b, c}, {c, b, b, a}, {b, c, a, b}};
  for (int32 phase = 0; phase < 4; ++phase) {
    const uint8* p = patterns[phase];
    if (info->fCFAPattern[0][0] == p[0] && info->fCFAPattern[0][1] == p[1] && info->fCFAPattern[1][0] == p[2] &&
        info->fCFAPattern[1][1] == p[3])
      return phase;
  }
  return -1;
}

// A DCS Pro file: compression 65000 CFA data of the mosaic in IFD 1.
KodakFileRecipe Pro(const std::string& model, uint32 width, uint32 height, const std::vector<uint16>& mosaic) {
  KodakFileRecipe r;
  r.model = model;
  // The coded blocks and their table come from one encoder call and must stay together. Tests
  // change byte order, tags or curves on the returned recipe, but another mosaic or size needs a
  // new encoding.
  const kestrin_test::Kodak65000Data coded = kestrin_test::KodakEncode65000(mosaic, width, height);
  KodakFileRecipe::Raw raw;
  raw.width = width, raw.height = height, raw.compression = 65000;
  raw.data = coded.data;
  raw.table = coded.table;
  r.raws.push_back(raw);
  return r;
}

// A file whose raw data is not needed: the directory is all the reader
// looks at.
KodakFileRecipe ProSizeOnly(const std::string& model, uint32 width, uint32 height) {
  KodakFileRecipe r;
  r.model = model;
  KodakFileRecipe::Raw raw;
  raw.width = width, raw.height = height, raw.compression = 65000;
  // Sixteen zero bytes and a one-entry table only fill the places of the data and its table. They
  // do not code width x height samples, so callers pass `image` as false to ReadWith.
  raw.data = std::string(16, '\0');
  raw.table = {0};
  r.raws.push_back(raw);
  return r;
}

// Serializes the recipe and runs one reader on it directly, not the whole chain of readers, so a
// null negative means that this very reader declined. `image` false is for recipes without real
// raw data.
Read ReadWith(std::unique_ptr<wz_negative> (*reader)(dng_host&, dng_stream&, wz_info&), const KodakFileRecipe& r,
              bool image = true) {
  return kestrin_test::RunRawReader(reader, kestrin_test::WriteKodakFile(r), image);
}

// Whole-number division drops a fraction, and a zero denominator gives 0 instead of a division by
// zero, so an unset crop fails its comparison rather than stopping the program.
uint32 CropValue(const dng_unsigned_rational& v) { return v.d ? v.n / v.d : 0; }

TEST(KodakRaw, DCSProDecodesItsDataWithLevelsAndMosaic) {
  // The two mosaics lie on either side of 3500: `truth` has samples above it, `dim` stops at 3000.
  // Both outlive the cases, which hold them by reference.
  const std::vector<uint16> truth = Mosaic(300, 24, 4095);
  const std::vector<uint16> dim = Mosaic(300, 24, 3000);
  struct Case {
    const char* model;
    const std::vector<uint16>& mosaic;
    bool bigEndian;
    uint32 white;
  };
  // The largest sample of the bright mosaic, within 3500..4095.
  const uint32 top = *std::max_element(truth.begin(), truth.end());
  // Without a sample above 3500 the first DCS720X case could not tell a white level taken from the
  // data from the fixed lower limit of 3500.
  ASSERT_GT(top, 3500u);
  // The DCS720X's white level is the larger of 3500 and the brightest sample: `top` for the bright
  // mosaic, 3500 for the dim one. The DCS Pro 14n gets 1023 from the same bright data. The dim
  // case also covers big-endian files.
  for (const Case& c : {Case{"DCS720X", truth, false, top}, Case{"DCS720X", dim, true, 3500},
                        Case{"DCS Pro 14n", truth, false, 1023}}) {
    SCOPED_TRACE(c.model);
    KodakFileRecipe r = Pro(c.model, 300, 24, c.mosaic);
    r.bigEndian = c.bigEndian;
    const Read got = ReadWith(ReadKodakDCSProNegative, r);
    ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
    const wz_negative& n = *got.negative;
    EXPECT_EQ(kestrin_test::ImageSamples(*n.Stage1Image()), c.mosaic);
    EXPECT_EQ(n.Metadata().SourceMIME().Get(), std::string("image/x-kodak-raw"));
    EXPECT_EQ(n.WhiteLevel(), c.white);
    EXPECT_EQ(PhaseOf(n), 0);
  }
}

TEST(KodakRaw, DCSProYCbCrIsALinearImage) {
  const uint32 width = 40, height = 20;
  // One Cb and one Cr serve four luma samples: 40 x 20 gives 800 luma values but 200 of each
  // chroma.
  std::vector<int32> y(width * height), cb(width * height / 4, 30), cr(width * height / 4, -20);
  for (size_t i = 0; i < y.size(); ++i) y[i] = int32(500 + i % 1000);
  std::vector<uint16> rgb;
  // The encoder also fills `rgb`, the three-plane result expected from the decoder, so the test
  // needs no colour conversion of its own.
  const kestrin_test::Kodak65000Data coded = kestrin_test::KodakEncodeYcc(y, cb, cr, width, height, rgb);
  KodakFileRecipe r;
  r.model = "DCS760C";
  KodakFileRecipe::Raw raw;
  // Photometric 6 is TIFF's YCbCr. With the same compression 65000 as the mosaic files,
  // photometric and sample count are what this recipe sets differently to describe its data.
  raw.width = width, raw.height = height, raw.compression = 65000, raw.photometric = 6, raw.samples = 3;
  raw.data = coded.data;
  raw.table = coded.table;
  r.raws.push_back(raw);
  const Read got = ReadWith(ReadKodakDCSProNegative, r);
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  EXPECT_EQ(got.negative->Stage1Image()->Planes(), 3u);
  EXPECT_EQ(kestrin_test::ImageSamples(*got.negative->Stage1Image()), rgb);
  EXPECT_EQ(PhaseOf(*got.negative), -1);
}

TEST(KodakRaw, DCSProCropsBySize) {
  struct Case {
    const char* model;
    uint32 width, height, left, top, cropWidth, cropHeight;
  };
  // Three sizes lose 16 columns and 12 rows from an origin of 8, 6, as 4516 x 3012 becomes 4500 x
  // 3000. At 4520 columns only 8 are taken from each dimension, giving 4512 x 3004 from the same
  // origin, and 8 + 4512 ends exactly at the raw width. The DCS760C takes 4 from each side.
  for (const Case& c :
       {Case{"DCS Pro 14n", 4516, 3012, 8, 6, 4500, 3000}, Case{"DCS Pro 14n", 4520, 3012, 8, 6, 4512, 3004},
        Case{"DCS Pro SLR/n", 3016, 2012, 8, 6, 3000, 2000}, Case{"DCS Pro 14nx", 2266, 1512, 8, 6, 2250, 1500},
        Case{"DCS760C", 3048, 2008, 4, 4, 3040, 2000}}) {
    SCOPED_TRACE(c.width);
    const Read got = ReadWith(ReadKodakDCSProNegative, ProSizeOnly(c.model, c.width, c.height), false);
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_EQ(CropValue(got.negative->DefaultCropOriginH()), c.left);
    EXPECT_EQ(CropValue(got.negative->DefaultCropOriginV()), c.top);
    EXPECT_EQ(CropValue(got.negative->DefaultCropSizeH()), c.cropWidth);
    EXPECT_EQ(CropValue(got.negative->DefaultCropSizeV()), c.cropHeight);
  }
}

TEST(KodakRaw, DCSProWhiteBalanceByPresetAndTemperature) {
  const std::vector<uint16> mosaic = Mosaic(32, 16, 4095);
  // A default coordinate has x = 0, which the checks below read as no white point expected.
  const dng_xy_coordinate none;
  struct Case {
    const char* model;
    uint32 preset;
    int32 temperature;  // -1: no tag
    dng_xy_coordinate xy;
    bool neutral4;
  };
  // Each case expects a white point, a neutral or neither, but not both. The same 4000 K gets a
  // tint of 35 under preset 2 and 0 under preset 1 on the DCS Pro 14n. On the DCS760C a
  // temperature of 1 selects an illuminant instead of being taken as kelvins. The DCS760M, being
  // monochrome, ignores the neutral that the DCS760C takes with the same tags.
  const Case cases[] = {
      {"DCS Pro 14n", 2, 4000, wz_temperature_tint_to_xy(4000, 35), false},
      {"DCS Pro 14n", 1, 4000, wz_temperature_tint_to_xy(4000, 0), false},
      {"DCS760C", 2, 1, wz_illuminant_white_xy(6), false},
      {"DCS760C", 3, 6500, wz_temperature_tint_to_xy(6500, 0), false},
      {"DCS760C", 4, 6500, none, true},
      {"DCS760C", 1, -1, none, false},  // neutral 1 is not given
      {"DCS760M", 4, 6500, none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.preset));
    KodakFileRecipe r = Pro(c.model, 32, 16, mosaic);
    r.kodakShorts.push_back({0x03FC, {c.preset}});
    if (c.temperature >= 0) r.kodakShorts.push_back({0x0846, {uint32(c.temperature)}});
    // This neutral is in every file, yet only preset 4 on the DCS760C uses it. The other cases
    // show that its mere presence does not displace a white point or create a neutral.
    r.kodakRationals.push_back({0x084C, {0.5, 1.0, 0.75}});
    const Read got = ReadWith(ReadKodakDCSProNegative, r);
    ASSERT_TRUE(got.negative) << got.error;
    const wz_negative& n = *got.negative;
    EXPECT_EQ(n.HasCameraWhiteXY(), c.xy.x > 0);
    if (c.xy.x > 0) {
      EXPECT_NEAR(n.CameraWhiteXY().x, c.xy.x, 1e-6);
      EXPECT_NEAR(n.CameraWhiteXY().y, c.xy.y, 1e-6);
    }
    EXPECT_EQ(n.HasCameraNeutral(), c.neutral4);
    if (c.neutral4) {
      EXPECT_NEAR(n.CameraNeutral()[2], 0.75, 1e-9);
    }
  }
}

TEST(KodakRaw, DCSProExposureFromTheBaseISO) {
  const std::vector<uint16> mosaic = Mosaic(32, 16, 4095);
  KodakFileRecipe plain = Pro("DCS Pro 14n", 32, 16, mosaic);
  // The read without a base ISO tag supplies the model's own baseline exposure. Comparing
  // differences keeps the test valid if that offset changes.
  const Read base = ReadWith(ReadKodakDCSProNegative, plain);
  ASSERT_TRUE(base.negative);
  struct Case {
    uint32 iso;
    real64 added;
  };
  // The expected gain is log2(ISO / 100), held within 0 and 4 stops: 1600 gives 4 and 400 gives 2,
  // while 50 would give -1 and is raised to 0, and 6400 would give 6 and is cut to 4.
  for (const Case& c : {Case{1600, 4.0}, Case{400, 2.0}, Case{50, 0.0}, Case{6400, 4.0}}) {
    KodakFileRecipe r = plain;
    r.iso = c.iso;
    r.kodakRationals.push_back({0x0903, {100.0}});
    const Read got = ReadWith(ReadKodakDCSProNegative, r);
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_NEAR(got.negative->BaselineExposure() - base.negative->BaselineExposure(), c.added, 1e-9) << c.iso;
  }
}

TEST(KodakRaw, DCSProCurves) {
  const std::vector<uint16> mosaic = Mosaic(32, 16, 4095);
  // `gamma` ends at sqrt(1023 / 1023) * 4000 = 4000, so a white level taken from its last entry
  // differs from the default 1023. The identity curve ends at 1023 and changes nothing.
  std::vector<uint16> identity(1024), gamma(1024), shortCurve(100);
  for (uint32 i = 0; i < 1024; ++i)
    identity[i] = uint16(i), gamma[i] = uint16(std::lround(std::sqrt(i / 1023.0) * 4000));
  for (uint32 i = 0; i < 100; ++i) shortCurve[i] = uint16(i * 30);
  struct Case {
    const char* what;
    const std::vector<uint16>& curve;
    uint32 white, tableCount;
  };
  // A kept curve sets the white level to its last entry, whatever its length: the 100-entry curve
  // gives 99 * 30 = 2970. The identity curve leaves no table behind.
  for (const Case& c : {Case{"identity dropped", identity, 1023, 0}, Case{"kept", gamma, 4000, 1024},
                        Case{"short curve's last entry", shortCurve, 99 * 30, 100}}) {
    SCOPED_TRACE(c.what);
    KodakFileRecipe r = Pro("DCS Pro 14n", 32, 16, mosaic);
    r.linearization = c.curve;
    const Read got = ReadWith(ReadKodakDCSProNegative, r);
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_EQ(got.negative->WhiteLevel(), c.white);
    const dng_linearization_info* info = got.negative->GetLinearizationInfo();
    EXPECT_EQ(info ? info->TableEntries() : 0u, c.tableCount);
  }
}

TEST(KodakRaw, DCSProCurveLongerThanTheFileIsNotRead) {
  KodakFileRecipe r = Pro("DCS Pro 14n", 32, 16, Mosaic(32, 16, 4095));
  // Every entry is 700, so a curve that was read after all would show as a white level of 700
  // instead of 1023.
  r.linearization = std::vector<uint16>(1024, 700);
  std::string file = kestrin_test::WriteKodakFile(r);
  // The curve's entry (little-endian tag 0x090D, SHORT, 1024) claims a
  // million values.
  const std::string entry("\x0D\x09\x03\x00\x00\x04\x00\x00", 8);
  const size_t at = file.find(entry);
  ASSERT_NE(at, std::string::npos);
  // Offset 4 skips the two-byte tag and the two-byte type and overwrites the count alone. The new
  // bytes are 0x00100000, or 1048576 values, which at two bytes each is far beyond the end of this
  // small file.
  file.replace(at + 4, 4, std::string("\x00\x00\x10\x00", 4));
  const Read got = kestrin_test::RunRawReader(ReadKodakDCSProNegative, file);
  ASSERT_TRUE(got.negative) << got.error;
  EXPECT_EQ(got.negative->WhiteLevel(), 1023u);
  EXPECT_EQ(got.negative->GetLinearizationInfo()->TableEntries(), 0u);
}

TEST(KodakRaw, DCSProPreviewReadTakesThePreviewDirectory) {
  const std::vector<uint16> mosaic = Mosaic(64, 32, 4095);
  for (const char* model : {"DCS760C", "DCS760M"}) {
    SCOPED_TRACE(model);
    KodakFileRecipe r = Pro(model, 64, 32, mosaic);
    r.ifd0Bits = 16;  // IFD 0: a 16 x 16 RGB picture marked as a preview
    const std::string file = kestrin_test::WriteKodakFile(r);
    // The host settings are made in the callback because the reader has to see them when it
    // chooses a directory. A preferred size of 16 matches the picture in IFD 0.
    const Read got = kestrin_test::RunRawReaderFor(ReadKodakDCSProNegative, file, [](wz_host& host) {
      host.SetForPreview(true);
      host.SetPreferredSize(16);
    });
    ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
    const dng_image& image = *got.negative->Stage1Image();
    // The monochrome DCS760M has no colour preview to read.
    const bool monochrome = model[6] == 'M';
    EXPECT_EQ(image.Planes(), monochrome ? 1u : 3u);
    EXPECT_EQ(image.Bounds().Width(), monochrome ? 64u : 16u);
    EXPECT_EQ(got.negative->IsPreview(), !monochrome);
  }
}

TEST(KodakRaw, DCSProDeclinesOtherFiles) {
  // Each recipe breaks one condition of a DCS Pro file: the raw directory's subfile type, IFD 0's
  // subfile type, the compression or the model name. The DCS720X is otherwise accepted, as the
  // decoding test shows.
  KodakFileRecipe noRawMark = ProSizeOnly("DCS720X", 64, 64);
  noRawMark.raws[0].newSubFile = 1;
  KodakFileRecipe rawInIfd0 = ProSizeOnly("DCS720X", 64, 64);
  rawInIfd0.ifd0NewSubFile = 0;
  KodakFileRecipe plain = ProSizeOnly("DCS720X", 64, 64);
  plain.raws[0].compression = 1;
  plain.raws[0].bits = 16;
  KodakFileRecipe other = ProSizeOnly("DCS520C", 64, 64);
  for (const KodakFileRecipe& r : {noRawMark, rawInIfd0, plain, other}) {
    const Read got = ReadWith(ReadKodakDCSProNegative, r, false);
    EXPECT_FALSE(got.negative);
    // Declining means a null negative without an error, so that another reader can still try the
    // file.
    EXPECT_EQ(got.error, 0);
  }
}

// An EasyShare file: 12-bit packed CFA data at the offset IFD 1's tag
// 64772 gives, sizes in the private directory.
KodakFileRecipe EasyShare(const std::string& model, uint32 rw, uint32 rh, uint32 w, uint32 h,
                          const std::vector<uint16>& mosaic) {
  KodakFileRecipe r;
  r.make = "EASTMAN KODAK COMPANY";
  r.model = model;
  r.ifd0NewSubFile = -1;
  KodakFileRecipe::Raw raw;
  raw.newSubFile = -1;
  // IFD 1 describes a 160 x 120 RGB picture, not the mosaic. A reader that took its size from here
  // would fail, since the raw size is in the private directory.
  raw.width = 160, raw.height = 120, raw.bits = 8, raw.samples = 3, raw.photometric = 2;
  raw.data = kestrin_test::KodakPack12(mosaic);
  raw.easyShare = true;
  r.raws.push_back(raw);
  // `rw` and `rh` are the size of the stored mosaic and must match its sample count; `w` and `h`
  // are the visible image within it.
  r.kodakLongs = {{0xFA13, {rw}}, {0xFA14, {rh}}, {0xFA31, {w}}, {0xFA32, {h}}};
  return r;
}

TEST(KodakRaw, EasyShareByModel) {
  const std::vector<uint16> truth = Mosaic(48, 20, 4095);
  struct Case {
    const char* model;
    uint32 phase, white;
  };
  for (const Case& c :
       {Case{"KODAK EasyShare Z980 Digital Camera", 1, 4095}, Case{"KODAK EasyShare Z981 Digital Camera", 0, 4095},
        Case{"KODAK P712 ZOOM DIGITAL CAMERA", 2, 4030}, Case{"KODAK EasyShare Z990 Digital Camera", 2, 4000},
        Case{"KODAK P850 ZOOM DIGITAL CAMERA", 2, 4095}}) {
    SCOPED_TRACE(c.model);
    const Read got = ReadWith(ReadKodakEasyShareNegative, EasyShare(c.model, 48, 20, 40, 16, truth));
    ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
    const wz_negative& n = *got.negative;
    EXPECT_EQ(kestrin_test::ImageSamples(*n.Stage1Image()), truth);
    EXPECT_EQ(PhaseOf(n), int32(c.phase));
    EXPECT_EQ(n.WhiteLevel(), c.white);
    // The visible image is centred in the raw data: (48 - 40) / 2 = 4 columns and (20 - 16) / 2 =
    // 2 rows.
    EXPECT_EQ(CropValue(n.DefaultCropOriginH()), 4u);
    EXPECT_EQ(CropValue(n.DefaultCropOriginV()), 2u);
    EXPECT_EQ(CropValue(n.DefaultCropSizeH()), 40u);
  }
  // An image size larger than the raw data's, and no private sizes.
  EXPECT_FALSE(ReadWith(ReadKodakEasyShareNegative, EasyShare("KODAK P712 ZOOM DIGITAL CAMERA", 48, 20, 50, 16, truth))
                   .negative);
  KodakFileRecipe bare = EasyShare("KODAK P712 ZOOM DIGITAL CAMERA", 48, 20, 40, 16, truth);
  // The packed data and IFD 1 are unchanged, so the missing private sizes alone make the reader
  // decline.
  bare.kodakLongs.clear();
  EXPECT_FALSE(ReadWith(ReadKodakEasyShareNegative, bare).negative);
}

// An older DCS file: IFD 0 a picture of `ifd0Samples` samples, IFD 1 the
// raw data.
KodakFileRecipe Dcs(const std::string& model, uint32 ifd0Samples, KodakFileRecipe::Raw raw) {
  KodakFileRecipe r;
  r.model = model;
  // The sample count of IFD 0 matters although its picture is not the raw data: with one sample
  // the reader treats a model as monochrome or declines it, with three it sets a mosaic.
  r.ifd0Samples = ifd0Samples;
  r.raws.push_back(std::move(raw));
  return r;
}

std::vector<uint16> ToneCurve() {
  std::vector<uint16> c(256);
  // The curve rises from 5 at index 0 to 65025 / 16 + 5 = 4069 at index 255. Its start and end
  // differ from 0 and 255, so levels taken before and after the curve cannot be confused.
  for (uint32 i = 0; i < 256; ++i) c[i] = uint16(i * i / 16 + 5);
  return c;
}

TEST(KodakRaw, DCSGreyDataThroughItsCurve) {
  const uint32 width = 40, height = 20;
  std::vector<uint8> bytes(width * height);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8(i % 7 == 0 ? 3 : (i * 37) & 0xFF);
  KodakFileRecipe::Raw raw;
  raw.width = width, raw.height = height, raw.bits = 8, raw.photometric = 1;
  raw.data.assign(bytes.begin(), bytes.end());
  const std::vector<uint16> curve = ToneCurve();
  // The black: the curve's mean over columns 0, 1, W - 2 and W - 1.
  real64 sum = 0;
  for (uint32 r = 0; r < height; ++r)
    for (uint32 c : {0u, 1u, width - 2, width - 1}) sum += curve[bytes[r * width + c]];
  struct Case {
    const char* model;
    uint32 ifd0Samples;
    bool read, mosaic;
    const char* modelName;
  };
  // With a one-sample IFD 0 the DCS460 and EOSDCS1 become monochrome and get an M after their
  // names, while the DCS420 is declined. With three samples the DCS460 and DCS420 have a mosaic
  // and keep their plain names.
  for (const Case& c : {Case{"DCS460", 1, true, false, "Kodak DCS460M"}, Case{"DCS460", 3, true, true, "Kodak DCS460"},
                        Case{"DCS420", 1, false, false, ""}, Case{"DCS420", 3, true, true, "Kodak DCS420"},
                        Case{"EOSDCS1", 1, true, false, "Kodak EOSDCS1M"}}) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.ifd0Samples));
    KodakFileRecipe r = Dcs(c.model, c.ifd0Samples, raw);
    r.ifd0Bits = 8;
    r.ifd0Curve = curve;
    const Read got = ReadWith(ReadKodakDCSNegative, r);
    EXPECT_EQ(got.error, 0);
    ASSERT_EQ(bool(got.negative), c.read);
    if (!c.read) continue;
    const wz_negative& n = *got.negative;
    // The image keeps the stored bytes. The curve is only attached as the linearization table,
    // which is why white and black below are in the curve's output units.
    EXPECT_EQ(kestrin_test::ImageSamples(*n.Stage1Image()), std::vector<uint16>(bytes.begin(), bytes.end()));
    EXPECT_EQ(PhaseOf(n), c.mosaic ? 0 : -1);
    EXPECT_EQ(n.ColorChannels(), c.mosaic ? 3u : 1u);
    EXPECT_STREQ(n.ModelName().Get(), c.modelName);
    EXPECT_EQ(n.WhiteLevel(), curve[255]);
    const dng_linearization_info& info = *n.GetLinearizationInfo();
    // Kept in 1/256 units.
    EXPECT_NEAR(info.fBlackLevel[0][0][0], sum / (4.0 * height), 1.0 / 256);
    // Two columns on each side are masked, the same four that the black level averages. The crop
    // then takes 4 more from each side of the active area: 40 - 4 - 8 = 28 columns.
    EXPECT_EQ(info.fActiveArea, dng_int_rect(0, 2, height, width - 2));
    EXPECT_EQ(info.fMaskedAreaCount, 2u);
    EXPECT_EQ(info.TableEntries(), 256u);
    EXPECT_EQ(CropValue(n.DefaultCropSizeH()), width - 4 - 8);
  }
}

TEST(KodakRaw, DCS262DataAndLevels) {
  const uint32 width = 36, height = 40;
  std::vector<uint8> bytes(width * height);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8((i * 2654435761u) >> 24);
  KodakFileRecipe::Raw raw;
  raw.width = width, raw.height = height, raw.bits = 8, raw.compression = 262;
  raw.curve = ToneCurve();
  // The strip offsets are absolute: the data goes right after the header.
  KodakFileRecipe r = Dcs("DCS315C", 3, raw);
  // The last argument is the file position at which the encoder assumes its data will start. A
  // TIFF header has 8 bytes; if the writer put this data elsewhere, the offsets inside it would
  // point to the wrong place.
  r.raws[0].data = kestrin_test::KodakEncode262(bytes, width, height, 8);
  const Read got = ReadWith(ReadKodakDCSNegative, r);
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  const wz_negative& n = *got.negative;
  EXPECT_EQ(kestrin_test::ImageSamples(*n.Stage1Image()), std::vector<uint16>(bytes.begin(), bytes.end()));
  // Both levels are fixed for this kind of data. The curve would give a white level of 4069, yet
  // it is still kept as a table of 256 entries.
  EXPECT_EQ(n.WhiteLevel(), 1023u);
  EXPECT_EQ(n.GetLinearizationInfo()->fBlackLevel[0][0][0], 32.0);
  EXPECT_EQ(n.GetLinearizationInfo()->TableEntries(), 256u);
  EXPECT_TRUE(n.Metadata().SourceMIME().IsEmpty());
}

TEST(KodakRaw, DCSLosslessDataNeedsItsBlackDeltas) {
  const uint32 width = 48, height = 40;
  const std::vector<uint16> truth = Mosaic(width, height, 4095);
  lj_test::Options options;
  options.precision = 12;
  KodakFileRecipe::Raw raw;
  raw.width = width, raw.height = height, raw.bits = 12, raw.compression = 7;
  raw.data = lj_test::Encode(truth, width, height, 1, options);
  KodakFileRecipe r = Dcs("DCS520C", 3, raw);
  std::vector<int16> columns(width, 0), rows(height, 0);
  // The column deltas run from -20 to 27, a sloped line that would reveal a wrong sign, a reversed
  // order or a shift by one; the row deltas are a constant 7.
  for (uint32 i = 0; i < width; ++i) columns[i] = int16(int32(i) - 20);
  for (uint32 i = 0; i < height; ++i) rows[i] = 7;
  r.blackDeltaH = columns;
  r.blackDeltaV = rows;
  const Read got = ReadWith(ReadKodakDCSNegative, r);
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  const wz_negative& n = *got.negative;
  EXPECT_EQ(kestrin_test::ImageSamples(*n.Stage1Image()), truth);
  EXPECT_EQ(n.WhiteLevel(), 4095u);
  const dng_linearization_info& info = *n.GetLinearizationInfo();
  // The counts must be right before the loops below index the delta buffers.
  ASSERT_EQ(info.DeltaHCount(), width);
  ASSERT_EQ(info.DeltaVCount(), height);
  // Negated and smoothed: a line stays a line, a constant a constant.
  const real64* h = info.fBlackDeltaH->Buffer_T<real64>();
  const real64* v = info.fBlackDeltaV->Buffer_T<real64>();
  for (uint32 i = 0; i < width; ++i) EXPECT_NEAR(h[i], 20.0 - i, 1e-9) << i;
  for (uint32 i = 0; i < height; ++i) EXPECT_NEAR(v[i], -7.0, 1e-9) << i;
  EXPECT_EQ(PhaseOf(n), 0);
  // Without the row deltas the file is left to the later readers.
  r.blackDeltaV.clear();
  const Read without = ReadWith(ReadKodakDCSNegative, r);
  EXPECT_FALSE(without.negative);
  EXPECT_EQ(without.error, 0);
}

TEST(KodakRaw, SmoothingStaysWithinShortLists) {
  wz_host host;
  // The lengths lie on both sides of 34, where the window first fits within the list, and go down
  // to a single entry.
  for (uint32 n : {1u, 2u, 5u, 33u, 34u, 100u}) {
    SCOPED_TRACE(n);
    std::vector<real64> constant(n, 3.5), line(n);
    for (uint32 i = 0; i < n; ++i) line[i] = 2.0 * i - 7;
    wz_smooth_black_deltas(host, constant.data(), n);
    // An average of equal values is that value at any length. An entry from outside the list, or
    // weights that do not add up to one, would normally move the result away from 3.5.
    for (real64 x : constant) EXPECT_NEAR(x, 3.5, 1e-9);
    wz_smooth_black_deltas(host, line.data(), n);
    // From 34 entries on the reflections reach no further than the list,
    // and a line is its own moving average.
    for (uint32 i = 0; i < n; ++i) {
      EXPECT_TRUE(std::isfinite(line[i]));
      // Shorter lists cannot be held to the line, so they need only stay finite.
      if (n >= 34) {
        EXPECT_NEAR(line[i], 2.0 * i - 7, 1e-9);
      }
    }
  }
}

TEST(KodakRaw, ReadNegativeTriesTheKodakReaders) {
  const std::vector<uint16> mosaic = Mosaic(32, 16, 4095);
  const std::string file = kestrin_test::WriteKodakFile(Pro("DCS720X", 32, 16, mosaic));
  wz_host host;
  // The stream reads from the string's memory, so `file` has to live as long as the stream does.
  dng_stream stream(file.data(), uint32(file.size()));
  // Unlike the tests above, this goes through the general entry point, which has to find the Kodak
  // reader by itself.
  std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(negative && negative->Stage1Image());
  EXPECT_EQ(kestrin_test::ImageSamples(*negative->Stage1Image()), mosaic);
}

}  // namespace

}  // namespace kodak_raw_test
