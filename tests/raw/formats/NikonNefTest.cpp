// The Nikon NEF reader: its per-body tables, its curves, and written files
// of the compressed, plain and two-field forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_stream.h"
#include "raw/formats/wz_nikon_curves.h"
#include "raw/formats/wz_nikon_nef.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_shared.h"
#include "raw/pipe/wz_render_image.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/NefWriter.h"
#include "tests/support/RawReaderRun.h"

namespace nikon_nef_test {

namespace {

using kestrin_test::NefRecipe;

std::vector<uint16> Samples(const dng_image& image) {
  const std::string bytes = dng_test::ImageBytes(image);
  std::vector<uint16> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), bytes.size());
  return samples;
}

TEST(NikonNef, FamilyLinesBySize) {
  struct Case {
    int32 code;
    uint32 width, height;
    bool found;
    uint32 cropH, cropV, originH, originV;
  };
  for (const Case& c : {
           Case{187, 3232, 2152, true, 3216, 2136, 10, 9},   // D2X
           Case{187, 4312, 2868, true, 4288, 2848, 16, 10},  // D2X, the larger size
           Case{194, 3584, 2380, true, 3552, 2368, 15, 6},   // D3S
           Case{193, 3584, 2380, true, 3552, 2832, 15, 6},   // D3 of the same size
           Case{197, 4200, 3000, true, 4096, 2720, 32, 6},   // D4
           Case{197, 3000, 2000, false, 0, 0, 0, 0},         // D4 too narrow for any line
           Case{198, 7424, 4924, true, 7360, 4912, 8, 6},    // D800
           Case{195, 6080, 4044, true, 6048, 4032, 15, 6},   // D3X
       }) {
    wz_nikon_layout l;
    ASSERT_EQ(wz_nikon_layout_for(c.code, c.width, c.height, l), c.found) << c.code << " " << c.width;
    if (!c.found) continue;
    EXPECT_EQ(l.cropH, c.cropH) << c.code;
    EXPECT_EQ(l.cropV, c.cropV) << c.code;
    EXPECT_EQ(l.originH, c.originH) << c.code;
    EXPECT_EQ(l.originV, c.originV) << c.code;
  }
  wz_nikon_layout l;
  EXPECT_FALSE(wz_nikon_layout_for(168, 3000, 2000, l));
  ASSERT_TRUE(wz_nikon_layout_for(171, 2576, 1924, l));  // E5700
  EXPECT_TRUE(l.quad);
  EXPECT_EQ(l.mosaic, 0xB4B4B4B4u);
}

TEST(NikonNef, ExposureWhiteBalanceAndWhiteLevels) {
  EXPECT_NEAR(wz_nikon_exposure_shift(201, 125, 0), -0.67, 1e-12);  // D700
  EXPECT_NEAR(wz_nikon_exposure_shift(195, 200, 5), 0.67, 1e-12);   // D3X, D-Lighting alone
  EXPECT_NEAR(wz_nikon_exposure_shift(195, 50, 7), 0.0, 1e-12);     // D3X, both cancel
  EXPECT_EQ(wz_nikon_exposure_shift(202, 200, 5), 0.0);             // D90 has no D-Lighting term
  EXPECT_NEAR(wz_nikon_exposure_shift(202, 160, 0), -0.13, 1e-12);
  struct Name {
    const char* text;
    int32 kind;
  };
  for (const Name& n :
       {Name{"SUNNY2", 2}, Name{"Sunny", 2}, Name{"CLOUDY", 3}, Name{"shade", 4}, Name{"INCANDESCENT", 5},
        Name{"FLUORESCENT 3", 6}, Name{"FLASH", 7}, Name{"AUTO", 0}, Name{"SUN", 0}, Name{"", 0}}) {
    EXPECT_EQ(wz_nikon_white_balance_kind(n.text), n.kind) << n.text;
  }
  struct White {
    int32 code;
    uint32 bits, iso, white;
  };
  for (const White& w :
       {White{211, 12, 100, 3300}, White{211, 12, 200, 4095}, White{193, 14, 200, 15892}, White{193, 12, 200, 3972},
        White{194, 14, 200, 15520}, White{196, 12, 200, 3808}, White{205, 14, 200, 15236}, White{202, 12, 200, 3767},
        White{177, 12, 200, 3800}, White{189, 12, 200, 3880}, White{181, 12, 200, 4095}}) {
    EXPECT_EQ(wz_nikon_white_level(w.code, w.bits, w.iso), w.white) << w.code;
  }
}

TEST(NikonNef, Curves) {
  const std::vector<uint16>& reference = wz_nikon_reference_curve();
  ASSERT_EQ(reference.size(), 257u);
  const std::vector<uint16> head = {0,   16,  32,  48,  64,  80,  96,  112, 128, 144,
                                    160, 176, 192, 208, 224, 241, 263, 287, 312, 397};
  EXPECT_EQ(std::vector<uint16>(reference.begin(), reference.begin() + 20), head);
  EXPECT_EQ(reference.back(), 4095);
  const std::vector<uint16>& t683 = wz_nikon_table683();
  ASSERT_EQ(t683.size(), 683u);
  for (uint32 i = 0; i <= 215; ++i) ASSERT_EQ(t683[i], i);
  for (uint32 i = 216; i < 683; ++i) ASSERT_GT(t683[i] - t683[i - 1], 0) << i;
  EXPECT_GT(t683[400] - t683[399], 1);
  EXPECT_EQ(t683[682], 4095);

  auto read = [](const std::vector<uint16>& values, uint32 count, uint32 kind, uint32 bits) {
    std::string bytes = {char(count >> 8), char(count & 0xFF)};
    for (uint16 v : values) bytes += {char(v >> 8), char(v & 0xFF)};
    dng_stream stream(bytes.data(), uint32(bytes.size()));
    stream.SetBigEndian(true);
    return wz_read_nikon_curve(stream, kind, bits);
  };
  // The reference curve in a 12-bit file is the 683-entry table; in a
  // 14-bit one the 2730-entry table, which ends at T683[682] scaled.
  EXPECT_EQ(read(reference, 257, 1, 12), t683);
  const std::vector<uint16> t2730 = read(reference, 257, 1, 14);
  ASSERT_EQ(t2730.size(), 2730u);
  EXPECT_EQ(t2730.back(), uint16(4095.0 * 16383 / 4095 + 0.5));
  EXPECT_EQ(t2730[0], 0);
  // Kind 2 never takes the built-in table: the generic one, shortened.
  EXPECT_EQ(read(reference, 257, 2, 12).back(), 4095);
  // A curve that saturates at 4095 from point 230 ends in one 4095 entry.
  std::vector<uint16> saturating(257);
  for (uint32 j = 0; j < 257; ++j) saturating[j] = uint16(std::min(4095u, j * 4095 / 230));
  const std::vector<uint16> generic = read(saturating, 257, 1, 12);
  ASSERT_LT(generic.size(), 4096u);
  EXPECT_EQ(generic.back(), 4095);
  EXPECT_NE(generic[generic.size() - 2], 4095);
  EXPECT_EQ(generic.size(), size_t(std::ceil(230.0 * 4095 / 255)) + 1);
  // A flat curve keeps two entries.
  EXPECT_EQ(read(std::vector<uint16>(257, 7), 257, 2, 12), (std::vector<uint16>{7, 7}));
  // Kind 0 is the table itself; counts are checked against the bytes.
  EXPECT_EQ(read({1, 5, 9}, 3, 0, 12), (std::vector<uint16>{1, 5, 9}));
  EXPECT_EQ(DngErrorOf([&] { read({1, 5, 9}, 60000, 0, 12); }), dng_error_end_of_file);
  EXPECT_EQ(DngErrorOf([&] { read(reference, 256, 1, 12); }), dng_error_bad_format);
  EXPECT_EQ(DngErrorOf([&] { read(reference, 258, 2, 12); }), dng_error_bad_format);
}

// A mosaic of a known pattern at the depth.
std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 bits, uint32 seed = 1) {
  std::mt19937 rng(seed);
  std::vector<uint16> m(size_t(width) * height);
  const uint32 top = (1u << bits) - 1;
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint16((i * 7 + rng() % 300) % top);
  return m;
}

using Read = kestrin_test::RawReaderRun;

Read ReadFile(const std::string& file, bool image = true, bool* exifLeft = nullptr) {
  return kestrin_test::RunRawReader(
      [exifLeft](wz_host& host, dng_stream& stream, wz_info& info) {
        std::unique_ptr<wz_negative> negative = ReadNikonNEFNegative(host, stream, info);
        if (exifLeft) *exifLeft = info.fExif != nullptr;
        return negative;
      },
      file, image);
}

// A compressed file of a body: the mosaic coded losslessly (46-byte
// compression data) or with the lossy tables, a curve and a split.
NefRecipe Compressed(const std::string& model, uint32 width, uint32 height, uint32 bits, std::vector<uint16>& truth,
                     bool lossy = false, uint32 split = 0) {
  NefRecipe r;
  r.model = model;
  r.width = width;
  r.height = height;
  r.bits = bits;
  const uint16 vpred[4] = {1000, 1100, 1200, 1300};
  truth = Mosaic(width, height, bits);
  kestrin_test::NefEncoder encoder(lossy ? (bits == 14 ? 3 : 0) : (bits == 14 ? 5 : 2), bits, split, vpred);
  r.data = encoder.Encode(truth, width, height);
  r.compressionData = lossy ? kestrin_test::NefLossyCompressionData(vpred, wz_nikon_reference_curve(), split)
                            : kestrin_test::NefLosslessCompressionData(vpred);
  return r;
}

std::vector<uint16> Crop(const std::vector<uint16>& m, uint32 width, uint32 rows, uint32 first, uint32 end) {
  std::vector<uint16> out;
  for (uint32 r = 0; r < rows; ++r)
    out.insert(out.end(), m.begin() + size_t(r) * width + first, m.begin() + size_t(r) * width + end);
  return out;
}

TEST(NikonNef, CompressedFilesDecodeToTheirTruth) {
  // A D90 (IFD rows x 4310) in the lossy coding it writes, and a D3 at 14
  // bits (IFD rows x 4286 from column 2) in the lossless one: the coded
  // data back exactly, the body's levels and mosaic.
  std::vector<uint16> truth;
  NefRecipe r = Compressed("NIKON D90", 4352, 24, 12, truth, true);
  r.whiteBalance = "SUNNY";
  r.iso = 160;
  Read got = ReadFile(kestrin_test::WriteNef(r));
  ASSERT_EQ(got.error, 0);
  ASSERT_TRUE(got.negative);
  wz_negative& n = *got.negative;
  ASSERT_TRUE(n.Stage1Image());
  EXPECT_EQ(n.Stage1Image()->Bounds(), dng_int_rect(0, 0, 24, 4310));
  EXPECT_TRUE(Samples(*n.Stage1Image()) == Crop(truth, 4352, 24, 0, 4310));
  EXPECT_EQ(n.WhiteLevel(), 3767u);
  EXPECT_EQ(n.DefaultCropSizeH().AsReal64(), 4288.0);
  EXPECT_EQ(n.DefaultCropOriginH().AsReal64(), 11.0);
  EXPECT_STREQ(n.Metadata().SourceMIME().Get(), "image/x-nikon-nef");
  // The D90's curve, of the generic kind, is the linearization table.
  ASSERT_TRUE(n.GetLinearizationInfo());
  const dng_memory_block* table = n.GetLinearizationInfo()->fLinearizationTable.get();
  ASSERT_TRUE(table);
  const std::vector<uint16> generic = wz_nikon_generic_table(wz_nikon_reference_curve().data(), 12);
  ASSERT_EQ(table->LogicalSize(), generic.size() * 2);
  EXPECT_EQ(std::memcmp(table->Buffer(), generic.data(), table->LogicalSize()), 0);
  // The white balance text chose daylight; ISO 160 lowered the exposure.
  EXPECT_TRUE(n.HasCameraWhiteXY());
  EXPECT_FALSE(n.HasCameraNeutral());

  r = Compressed("NIKON D3", 4352, 20, 14, truth);
  r.wbRed = 2.0;
  r.wbBlue = 1.25;
  got = ReadFile(kestrin_test::WriteNef(r));
  ASSERT_TRUE(got.negative);
  ASSERT_TRUE(got.negative->Stage1Image());
  EXPECT_TRUE(Samples(*got.negative->Stage1Image()) == Crop(truth, 4352, 20, 2, 4286));
  EXPECT_EQ(got.negative->WhiteLevel(), 15892u);
  ASSERT_TRUE(got.negative->GetLinearizationInfo());
  EXPECT_FALSE(got.negative->GetLinearizationInfo()->fLinearizationTable);
  ASSERT_TRUE(got.negative->HasCameraNeutral());
  EXPECT_NEAR(got.negative->CameraNeutral()[0], 0.5, 1e-6);
  EXPECT_NEAR(got.negative->CameraNeutral()[2], 0.8, 1e-6);
  EXPECT_EQ(got.negative->AnalogBalanceVector().Count(), 0u);

  // Levels the camera balanced itself (1, 1) on a pre-balanced body: the
  // analog balance undoes the daylight white the camera applied.
  NefRecipe balanced = r;
  balanced.wbRed = balanced.wbBlue = 1.0;
  got = ReadFile(kestrin_test::WriteNef(balanced));
  ASSERT_TRUE(got.negative);
  EXPECT_EQ(got.negative->AnalogBalanceVector().Count(), 3u);

  // Without the image: the negative, no pixels.
  got = ReadFile(kestrin_test::WriteNef(r), false);
  ASSERT_TRUE(got.negative);
  EXPECT_FALSE(got.negative->Stage1Image());
}

TEST(NikonNef, LossyDataCurveAndSplit) {
  // A D300S: the lossy tables switched at row 12, the reference curve
  // becomes the 683-entry table; ISO 100 and D-Lighting 3 add -0.67.
  std::vector<uint16> truth;
  NefRecipe r = Compressed("NIKON D300S", 4352, 24, 12, truth, true, 12);
  r.iso = 100;
  r.activeDLighting = 3;
  Read got = ReadFile(kestrin_test::WriteNef(r));
  ASSERT_EQ(got.error, 0);
  ASSERT_TRUE(got.negative);
  EXPECT_TRUE(Samples(*got.negative->Stage1Image()) == Crop(truth, 4352, 24, 0, 4320));
  ASSERT_TRUE(got.negative->GetLinearizationInfo());
  const dng_memory_block* table = got.negative->GetLinearizationInfo()->fLinearizationTable.get();
  ASSERT_TRUE(table);
  ASSERT_EQ(table->LogicalSize(), 683u * 2);
  EXPECT_EQ(std::memcmp(table->Buffer(), wz_nikon_table683().data(), 683 * 2), 0);
  EXPECT_EQ(got.negative->WhiteLevel(), 3808u);

  // A curve of 256 points is bad format; compression data of another
  // length too short for the kind its first byte names, or naming none, is
  // refused (the next reader would open the thumbnail); without it the file
  // is declined.
  std::vector<uint16> shorter(wz_nikon_reference_curve().begin(), wz_nikon_reference_curve().end() - 1);
  const uint16 vpred[4] = {1000, 1100, 1200, 1300};
  NefRecipe bad = r;
  bad.compressionData = kestrin_test::NefLossyCompressionData(vpred, shorter, 12);
  EXPECT_EQ(ReadFile(kestrin_test::WriteNef(bad)).error, dng_error_bad_format);
  bad.compressionData.resize(100);
  EXPECT_EQ(ReadFile(kestrin_test::WriteNef(bad)).error, dng_error_bad_format);
  bad.compressionData[0] = 0x10;
  EXPECT_EQ(ReadFile(kestrin_test::WriteNef(bad)).error, dng_error_bad_format);
  bad.compressionData.clear();
  got = ReadFile(kestrin_test::WriteNef(bad));
  EXPECT_EQ(got.error, 0);
  EXPECT_FALSE(got.negative);
}

TEST(NikonNef, NikonCaptureRotationTurnsTheRawOrientation) {
  // The rotation entry of the 0x0E01 record, behind another entry; a
  // rotation that is not a quarter turn, or none, leaves it.
  std::vector<uint16> truth;
  for (const auto& [degrees, code] : {std::pair{90, 1u}, std::pair{180, 2u}, std::pair{270, 3u}, std::pair{45, 0u},
                                      std::pair{0, 0u}, std::pair{-1, 0u}}) {
    SCOPED_TRACE(degrees);
    NefRecipe r = Compressed("NIKON D90", 4352, 16, 12, truth, true);
    r.captureRotation = degrees;
    const Read got = ReadFile(kestrin_test::WriteNef(r), false);
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_EQ(got.negative->RawOrientation(), code);
  }
}

TEST(NikonNef, RawDirectoryChoice) {
  // RGB data is not raw; of two new-subfile-0 directories the later one
  // (here the SubIFD) is read; a D4 too narrow for its lines is declined.
  std::vector<uint16> truth;
  NefRecipe r = Compressed("NIKON D90", 4352, 16, 12, truth, true);
  r.photometric = 2;
  Read got = ReadFile(kestrin_test::WriteNef(r));
  EXPECT_EQ(got.error, 0);
  EXPECT_FALSE(got.negative);
  r.photometric = 32803;
  r.decoyWidth = 5000;
  got = ReadFile(kestrin_test::WriteNef(r));
  ASSERT_TRUE(got.negative);
  EXPECT_EQ(got.negative->Stage1Image()->Width(), 4310u);
  // Declined, it leaves the EXIF record to the readers after it.
  NefRecipe d4 = Compressed("NIKON D4", 3000, 16, 14, truth);
  bool exifLeft = false;
  got = ReadFile(kestrin_test::WriteNef(d4), true, &exifLeft);
  EXPECT_EQ(got.error, 0);
  EXPECT_FALSE(got.negative);
  EXPECT_TRUE(exifLeft);
  // Data that ends early is end of file, not a crash.
  r.decoyWidth = 0;
  r.data.resize(r.data.size() / 2);
  EXPECT_EQ(ReadFile(kestrin_test::WriteNef(r)).error, dng_error_end_of_file);
}

TEST(NikonNef, PlainAndFieldForms) {
  // An E5700: plain 12-bit strips of the even rows, then the odd ones,
  // land in their rows; the quad mosaic.
  const uint32 width = 2576, height = 1924;
  const std::vector<uint16> truth = Mosaic(width, height, 12);
  std::vector<uint16> fields;
  for (uint32 parity : {0u, 1u})
    for (uint32 row = parity; row < height; row += 2)
      fields.insert(fields.end(), truth.begin() + size_t(row) * width, truth.begin() + size_t(row + 1) * width);
  NefRecipe r;
  r.make = "NIKON";
  r.model = "E5700";
  r.width = width;
  r.height = height;
  r.compression = 1;
  r.data = kestrin_test::TiffPlain12(fields);
  Read got = ReadFile(kestrin_test::WriteNef(r));
  ASSERT_EQ(got.error, 0);
  ASSERT_TRUE(got.negative);
  EXPECT_TRUE(Samples(*got.negative->Stage1Image()) == truth);
  EXPECT_EQ(got.negative->ColorChannels(), 4u);
  EXPECT_EQ(got.negative->WhiteLevel(), 4095u);

  // A D7000 at 14 bits, uncompressed: 16-bit words.
  const std::vector<uint16> words = Mosaic(4992, 8, 14);
  NefRecipe d7000;
  d7000.model = "NIKON D7000";
  d7000.width = 4992;
  d7000.height = 8;
  d7000.bits = 14;
  d7000.compression = 1;
  d7000.data = kestrin_test::NefPlain16(words);
  got = ReadFile(kestrin_test::WriteNef(d7000));
  ASSERT_EQ(got.error, 0);
  ASSERT_TRUE(got.negative);
  EXPECT_TRUE(Samples(*got.negative->Stage1Image()) == Crop(words, 4992, 8, 0, 4948));
  EXPECT_EQ(got.negative->NoiseProfileAdjust().fMode, 1u);
}

TEST(NikonNef, EngineReadCarriesThePixelPitch) {
  // A D4 through the engine's read: the sixteenth reader takes it, and the
  // body's pitch (1125/154 micrometres) gives the focal-plane resolution.
  std::vector<uint16> truth;
  const std::string file = kestrin_test::WriteNef(Compressed("NIKON D4", 3264, 8, 14, truth));
  wz_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  const std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative->DefaultCropSizeH().AsReal64(), 3200.0);
  const dng_exif* exif = negative->Metadata().GetExif();
  ASSERT_TRUE(exif);
  EXPECT_NEAR(exif->fFocalPlaneXResolution.AsReal64(), 154000.0 / 1125.0, 1e-4);
  EXPECT_EQ(exif->fFocalPlaneResolutionUnit, 4u);
}

TEST(NikonNef, AShortFrameIsCroppedToWhatItHolds) {
  // A D300S frame of fewer rows than the body's 2868, through the engine's
  // read at full size and for a preview: the crop keeps the rows the file
  // holds past the body's origin (all of them when they end before it), and
  // the picture renders at that crop's size.
  struct Case {
    uint32 rows, cropRows, originRows;
  };
  for (const Case& c : {Case{128, 118, 10}, Case{6, 6, 0}}) {
    for (const uint32 preferred : {0u, 256u}) {
      SCOPED_TRACE(testing::Message() << c.rows << " rows, preferred size " << preferred);
      std::vector<uint16> truth;
      const std::string file = kestrin_test::WriteNef(Compressed("NIKON D300S", 4352, c.rows, 12, truth));
      wz_host host;
      if (preferred) host.SetPreferredSize(preferred);
      dng_stream stream(file.data(), uint32(file.size()));
      std::unique_ptr<wz_negative> negative;
      ASSERT_EQ(DngErrorOf([&] { negative = ReadNegative(host, stream); }), 0);
      ASSERT_TRUE(negative);
      EXPECT_EQ(negative->DefaultCropSizeH().AsReal64(), 4288.0);
      EXPECT_EQ(negative->DefaultCropOriginH().AsReal64(), 15.0);
      EXPECT_EQ(negative->DefaultCropSizeV().AsReal64(), c.cropRows);
      EXPECT_EQ(negative->DefaultCropOriginV().AsReal64(), c.originRows);
      std::unique_ptr<dng_image> image;
      ASSERT_EQ(DngErrorOf([&] { image = wz_render_to_new_image_at_crop_size(host, *negative, wz_params()); }), 0);
      ASSERT_TRUE(image);
      EXPECT_EQ(image->Bounds(), dng_int_rect(0, 0, int32(c.cropRows), 4288));
    }
  }
  // A short frame cut inside its strip is still end of file.
  std::vector<uint16> truth;
  std::string cut = kestrin_test::WriteNef(Compressed("NIKON D300S", 4352, 128, 12, truth));
  cut.resize(cut.size() / 2);
  wz_host host;
  dng_stream stream(cut.data(), uint32(cut.size()));
  EXPECT_EQ(DngErrorOf([&] { ReadNegative(host, stream); }), dng_error_end_of_file);
}

TEST(NikonNef, CoolpixLevelRecordGivesCalibrationAndBlacks) {
  // A P7100 at ISO 400 whose NRW record holds black 200 and the levels
  // 1700 / 1000 and 2160 / 1000 (red and blue stored halved).
  NefRecipe r;
  r.make = "NIKON";
  r.model = "COOLPIX P7100";
  r.width = 3648, r.height = 2736;
  r.compression = 1;
  r.iso = 400;
  r.data = std::string(size_t(r.width) * r.height * 3 / 2, '\0');
  r.nrwBlack = 200;
  const uint32 levels[4] = {850, 1000, 1000, 1080};
  std::copy_n(levels, 4, r.nrwLevels);
  const Read got = ReadFile(kestrin_test::WriteNef(r));
  ASSERT_EQ(got.error, 0);
  ASSERT_TRUE(got.negative);
  const dng_matrix& cal = got.negative->CameraCalibration1();
  ASSERT_TRUE(cal.NotEmpty());
  // Kept in 1/10000.
  EXPECT_NEAR(cal[0][0], 1.6986301369863013 / 1.7, 1e-4);
  EXPECT_NEAR(cal[1][1], 1.0, 1e-12);
  EXPECT_NEAR(cal[2][2], 2.156555772994129 / 2.16, 1e-4);
  const dng_linearization_info& levelled = *got.negative->GetLinearizationInfo();
  for (uint32 k = 0; k < 4; ++k) EXPECT_EQ(levelled.fBlackLevel[k / 2][k % 2][0], 200.0) << k;

  // Below ISO 400 the blacks stay 0. The first NRW version keeps its levels
  // elsewhere, so its record is not read: no calibration, no blacks.
  r.iso = 200;
  const Read low = ReadFile(kestrin_test::WriteNef(r));
  ASSERT_TRUE(low.negative);
  EXPECT_EQ(low.negative->GetLinearizationInfo()->fBlackLevel[0][0][0], 0.0);
  NefRecipe first = r;
  first.iso = 400;
  // Version 0100: the writer's record with its version changed.
  std::string file = kestrin_test::WriteNef(first);
  file.replace(file.find("NRW 0102"), 8, "NRW 0100");
  const Read older = ReadFile(file);
  ASSERT_TRUE(older.negative);
  EXPECT_TRUE(older.negative->CameraCalibration1().IsEmpty());
  EXPECT_EQ(older.negative->GetLinearizationInfo()->fBlackLevel[0][0][0], 0.0);
}

TEST(NikonNef, DecipheredColourBalanceMarksPreBalancedData) {
  // A D7000 whose enciphered colour balance (G, R, B, G under the serial
  // and shutter count) is grey: its data are pre-balanced, so the levels as
  // shot become the analog balance and the neutral grey.
  const std::vector<uint16> words = Mosaic(4992, 8, 14);
  NefRecipe r;
  r.model = "NIKON D7000";
  r.width = 4992, r.height = 8, r.bits = 14;
  r.compression = 1;
  r.data = kestrin_test::NefPlain16(words);
  r.wbRed = 2.0, r.wbBlue = 1.5;
  r.serial = "3012345", r.serialKey = 3012345;
  r.shutterCount = 0x01020384;
  const uint16 grey[4] = {512, 512, 512, 512};
  std::copy_n(grey, 4, r.balance);
  Read got = ReadFile(kestrin_test::WriteNef(r));
  ASSERT_EQ(got.error, 0);
  ASSERT_TRUE(got.negative);
  const dng_vector& analog = got.negative->AnalogBalanceVector();
  ASSERT_EQ(analog.Count(), 3u);
  EXPECT_NEAR(analog[0], 2.0, 1e-6);
  EXPECT_NEAR(analog[2], 1.5, 1e-6);

  // A balance that is not grey (G 512, R 1024, B 768) leaves the data as
  // the levels say; the parse gives green over red and over blue.
  const uint16 tinted[4] = {512, 1024, 768, 512};
  std::copy_n(tinted, 4, r.balance);
  wz_host host;
  const std::unique_ptr<wz_info> info = kestrin_test::ParseFile(host, kestrin_test::WriteNef(r));
  const dng_vector& balance = info->Shared().fNikonColorBalance;
  ASSERT_EQ(balance.Count(), 3u);
  EXPECT_DOUBLE_EQ(balance[0], 0.5);
  EXPECT_DOUBLE_EQ(balance[1], 1.0);
  EXPECT_NEAR(balance[2], 512.0 / 768, 1e-12);
  got = ReadFile(kestrin_test::WriteNef(r));
  ASSERT_TRUE(got.negative);
  EXPECT_TRUE(got.negative->AnalogBalanceVector().IsEmpty() || got.negative->AnalogBalance(0) == 1.0);

  // Without the shutter count the block stays enciphered: no balance.
  r.shutterCount = -1;
  EXPECT_EQ(kestrin_test::ParseFile(host, kestrin_test::WriteNef(r))->Shared().fNikonColorBalance.Count(), 0u);
}

}  // namespace

}  // namespace nikon_nef_test
