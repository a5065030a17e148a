// The Pentax reader and its Huffman decoder: written files coded with the
// built-in code and with maker-note tables decode to their ground truth;
// unusable tables fall back to the built-in code; the per-model areas,
// white levels and the K-5's pre-balanced data.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dng/files/dng_linearization_info.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/formats/wz_pentax_decoder.h"
#include "raw/formats/wz_pentax_raw.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RawReaderRun.h"
#include "tests/support/PefWriter.h"

namespace pentax_raw_test {

namespace {

using kestrin_test::PefRecipe;

std::vector<uint16> Mosaic(uint32 width, uint32 height, uint32 maximum, uint32 spread = 600) {
  std::vector<uint16> m(size_t(width) * height);
  for (size_t i = 0; i < m.size(); ++i)
    m[i] = uint16(std::min<size_t>((i * 2654435761u >> 16) % spread + i % 1500, maximum));
  return m;
}

struct Decoded {
  int32 error = 0;
  std::vector<uint16> samples;
};

Decoded Decode(const std::string& data, const wz_pentax_huffman_table& table, uint32 width, uint32 height,
               uint32 bits) {
  Decoded out;
  wz_host host;
  std::unique_ptr<dng_image> image = host.MakeImage(dng_int_rect(0, 0, int32(height), int32(width)), 1, ttShort);
  dng_stream stream(data.data(), uint32(data.size()));
  out.error = DngErrorOf([&] { wz_decode_pentax(host, stream, 0, table, *image, bits); });
  out.samples = kestrin_test::ImageSamples(*image);
  return out;
}

// A table record as the maker-note parser fills it.
wz_pentax_huffman_table TableOf(const kestrin_test::PefCode& code, uint32 kind, int16 predictor, uint16 validity) {
  wz_pentax_huffman_table t;
  t.fPresent = true;
  t.fKind = kind;
  t.fInitialPredictor = predictor;
  t.fValidity = validity;
  for (size_t i = 0; i < code.lengths.size() && i < 15; ++i) {
    t.fLengths[i] = uint8(code.lengths[i]);
    t.fCodes[i] = code.lengths[i] && code.lengths[i] <= 12 ? int16(code.codes[i] << (12 - code.lengths[i])) : 0;
  }
  return t;
}

// A file table of 15 codes (Kraft sum below 1: some bit sequences lead
// nowhere).
kestrin_test::PefCode FileCode() { return kestrin_test::PefFileCode(); }

TEST(PentaxDecoder, CodedMosaicsDecodeToTheirGroundTruth) {
  struct Case {
    const char* what;
    uint32 width, height, bits;
    bool fileTable;
    int16 predictor;
  };
  for (const Case& c :
       {Case{"built-in, even width", 64, 37, 12, false, 0}, Case{"built-in, odd width", 63, 5, 12, false, 0},
        Case{"one column", 1, 9, 12, false, 0}, Case{"file table, 14 bits", 40, 19, 14, true, 2048}}) {
    const std::vector<uint16> truth = Mosaic(c.width, c.height, (1u << c.bits) - 1);
    const kestrin_test::PefCode code = c.fileTable ? FileCode() : kestrin_test::PefBuiltIn();
    const wz_pentax_huffman_table table = c.fileTable ? TableOf(code, 3, c.predictor, 1) : wz_pentax_huffman_table();
    const Decoded got =
        Decode(kestrin_test::PefEncode(truth, c.width, c.height, code, c.predictor), table, c.width, c.height, c.bits);
    ASSERT_EQ(got.error, 0) << c.what;
    EXPECT_TRUE(got.samples == truth) << c.what;
  }
}

TEST(PentaxDecoder, TheFilesTableIsUsedOrTheFileRefused) {
  const uint32 width = 32, height = 8;
  const std::vector<uint16> truth = Mosaic(width, height, 4095);
  // A validity word of 0 leaves the file's codes in use.
  const std::string coded = kestrin_test::PefEncode(truth, width, height, FileCode(), 700);
  const Decoded zero = Decode(coded, TableOf(FileCode(), 3, 700, 0), width, height, 12);
  ASSERT_EQ(zero.error, 0);
  EXPECT_TRUE(zero.samples == truth);
  // Without a table the built-in code, predictors from 0.
  const std::string builtIn = kestrin_test::PefEncode(truth, width, height, kestrin_test::PefBuiltIn(), 0);
  const Decoded none = Decode(builtIn, wz_pentax_huffman_table(), width, height, 12);
  ASSERT_EQ(none.error, 0);
  EXPECT_TRUE(none.samples == truth);
  // A table no code can be built from refuses the data it coded.
  struct Case {
    const char* what;
    wz_pentax_huffman_table table;
  };
  wz_pentax_huffman_table tooLong = TableOf(FileCode(), 3, 700, 1);
  tooLong.fLengths[14] = 13;  // a length above the 12 bits a code has
  wz_pentax_huffman_table zeroLength = TableOf(FileCode(), 3, 700, 1);
  zeroLength.fLengths[2] = 0;
  wz_pentax_huffman_table otherKind = TableOf(FileCode(), 2, 700, 1);
  wz_pentax_huffman_table empty;
  empty.fPresent = true;
  empty.fValidity = 1;
  for (const Case& c :
       {Case{"length 13", tooLong}, Case{"length 0", zeroLength}, Case{"kind 2", otherKind}, Case{"all zero", empty}}) {
    EXPECT_FALSE(wz_pentax_table_usable(c.table)) << c.what;
    EXPECT_EQ(Decode(coded, c.table, width, height, 12).error, dng_error_bad_format) << c.what;
  }
}

TEST(PentaxDecoder, HandCodedBitsAndBrokenCodes) {
  // Built-in code: symbol 0 is 11110 and reads no value bits; symbol 3 is
  // 00 with three bits 101 (top bit set: +5); symbol 2 is 100 with 01 (top
  // bit clear: 1 - 4 + 1 = -2).
  kestrin_test::NefBitWriter bits;
  bits.Put(0b11110, 5);  // column 0: 0 + 0
  bits.Put(0b00, 2);     // column 1: 0 + 5
  bits.Put(0b101, 3);
  bits.Put(0b11110, 5);  // column 2: column 0 + 0
  bits.Put(0b100, 3);    // column 3: column 1 - 2
  bits.Put(0b01, 2);
  Decoded got = Decode(bits.Finish(), wz_pentax_huffman_table(), 4, 1, 12);
  ASSERT_EQ(got.error, 0);
  EXPECT_EQ(got.samples, (std::vector<uint16>{0, 5, 0, 3}));
  // Cut inside the last code's value bits: the data's end, though what is
  // left of the row decodes.
  EXPECT_EQ(Decode(bits.Finish().substr(0, 2), wz_pentax_huffman_table(), 4, 1, 12).error, dng_error_end_of_file);

  // A bit sequence no code of the file's table starts with.
  EXPECT_EQ(Decode(std::string(8, '\xFF'), TableOf(FileCode(), 3, 0, 1), 4, 1, 12).error, dng_error_bad_format);
  // A table whose codes need more than 32 tree nodes.
  wz_pentax_huffman_table wide = TableOf(kestrin_test::PefCanonical(std::vector<uint32>(15, 12)), 3, 0, 1);
  for (uint32 i = 0; i < 15; ++i) wide.fCodes[i] = int16(i * 273);
  EXPECT_EQ(Decode(std::string(64, '\0'), wide, 4, 1, 12).error, dng_error_bad_format);
  // Data that runs out, and a depth outside 1..16.
  EXPECT_EQ(Decode(std::string(2, '\0'), wz_pentax_huffman_table(), 64, 4, 12).error, dng_error_end_of_file);
  EXPECT_EQ(Decode(std::string(64, '\0'), wz_pentax_huffman_table(), 4, 1, 17).error, dng_error_bad_format);
}

using Read = kestrin_test::RawReaderRun;

Read ReadFile(const std::string& file, bool image = true) {
  return kestrin_test::RunRawReader(ReadPentaxNegative, file, image);
}

// A K-r file (4309 columns of area) of 24 rows, Huffman coded as the
// cameras code it.
PefRecipe KR(std::vector<uint16>& truth) {
  PefRecipe r;
  truth = Mosaic(r.width, r.height, 4095);
  kestrin_test::PefCamerasData(r, truth);
  return r;
}

TEST(PentaxRaw, TheFilesOwnPatternComesFirst) {
  kestrin_test::ExpectTheFilesOwnPatternFirst(ReadPentaxNegative, [](const std::string& cfa) {
    std::vector<uint16> truth;
    PefRecipe r = KR(truth);
    r.cfa = cfa;
    return kestrin_test::WritePef(r);
  });
}

TEST(PentaxRaw, WrittenFilesDecodeToTheirGroundTruth) {
  std::vector<uint16> truth;
  PefRecipe coded = KR(truth);
  coded.huffmanTable = kestrin_test::PefHuffmanTable(FileCode(), 3, 1000, 1);
  coded.data = kestrin_test::PefEncode(truth, coded.width, coded.height, FileCode(), 1000);
  PefRecipe zeroValidity = coded;  // validity 0: still the table's code
  zeroValidity.huffmanTable = kestrin_test::PefHuffmanTable(FileCode(), 3, 1000, 0);
  PefRecipe noTable = KR(truth);  // the project's own layout: no table, the built-in code
  noTable.huffmanTable.clear();
  noTable.data = kestrin_test::PefEncode(truth, noTable.width, noTable.height, kestrin_test::PefBuiltIn(), 0);
  PefRecipe k5;  // plain 16-bit words marked 32773, 14 bits per sample in IFD 0
  k5.model = "PENTAX K-5";
  k5.width = 4992;
  k5.bits = 14;
  k5.compression = 32773;
  k5.sensorArea[2] = 4950;
  const std::vector<uint16> k5Truth = Mosaic(k5.width, k5.height, 16383, 9000);
  k5.data = kestrin_test::NefPlain16(k5Truth);
  struct Case {
    const char* what;
    PefRecipe recipe;
    const std::vector<uint16>& truth;
    uint32 phase;
  };
  for (const Case& c : {Case{"maker-note table", coded, truth, 2}, Case{"validity 0", zeroValidity, truth, 2},
                        Case{"no table", noTable, truth, 2}, Case{"K-5 32773", k5, k5Truth, 2}}) {
    const Read got = ReadFile(kestrin_test::WritePef(c.recipe));
    ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << c.what << " " << got.error;
    EXPECT_TRUE(kestrin_test::ImageSamples(*got.negative->Stage1Image()) == c.truth) << c.what;
    EXPECT_EQ(got.negative->Metadata().SourceMIME().Get(), std::string("image/x-pentax-raw")) << c.what;
  }
}

TEST(PentaxRaw, WhiteLevelsAndAreasByModel) {
  EXPECT_EQ(wz_pentax_white_level(297, 0), 16383u);  // 645D without a maker-note level
  EXPECT_EQ(wz_pentax_white_level(297, 15000), 15000u);
  EXPECT_EQ(wz_pentax_white_level(294, 16000), 16000u);  // K-5
  EXPECT_EQ(wz_pentax_white_level(294, 16400), 16315u);
  EXPECT_EQ(wz_pentax_white_level(281, 3000), 0u);  // estimated
  wz_pentax_model m;
  ASSERT_TRUE(wz_pentax_model_for(297, 7400, 5600, m));
  EXPECT_EQ(m.area, dng_int_rect(29, 48, 5531, 7376));
  EXPECT_EQ(m.bits, 14u);
  EXPECT_FALSE(wz_pentax_model_for(298, 100, 100, m));

  struct Case {
    const char* what;
    uint32 makerWhite;
    uint32 white;
  };
  std::vector<uint16> truth;
  for (const Case& c : {Case{"K-r 5000", 5000, 4095}, Case{"K-r 3000", 3000, 3000}, Case{"K-r none", 0, 4095}}) {
    PefRecipe r = KR(truth);
    r.whiteLevel = c.makerWhite;
    const Read got = ReadFile(kestrin_test::WritePef(r));
    ASSERT_TRUE(got.negative) << c.what << " " << got.error;
    EXPECT_EQ(got.negative->WhiteLevel(0), c.white) << c.what;
  }

  // The *ist DS: its area two rows shorter than IFD 0, its white estimated.
  PefRecipe ds;
  ds.model = "PENTAX *ist DS";
  ds.width = 64;
  ds.height = 20;
  ds.compression = 1;
  std::vector<uint16> dsTruth = Mosaic(ds.width, ds.height, 3000);
  for (size_t i = 0; i < dsTruth.size(); i += 9) dsTruth[i] = 4000;
  ds.data = kestrin_test::TiffPlain12(dsTruth);
  ds.sensorArea[2] = 64;
  ds.sensorArea[3] = 18;
  const Read got = ReadFile(kestrin_test::WritePef(ds));
  ASSERT_TRUE(got.negative && got.negative->Stage1Image()) << got.error;
  EXPECT_EQ(got.negative->GetLinearizationInfo()->fActiveArea, dng_int_rect(0, 0, 18, 64));
  EXPECT_EQ(got.negative->WhiteLevel(0), 4000u);
  EXPECT_TRUE(kestrin_test::ImageSamples(*got.negative->Stage1Image()) == dsTruth);
  // A sensor area reaching into the two rows is not this reader's.
  ds.sensorArea[3] = 19;
  EXPECT_FALSE(ReadFile(kestrin_test::WritePef(ds)).negative);
}

TEST(PentaxRaw, RecognitionDeclinesWhatIsNotItsOwn) {
  std::vector<uint16> truth;
  struct Case {
    const char* what;
    PefRecipe recipe;
  };
  std::vector<Case> cases;
  auto add = [&](const char* what, auto change) {
    PefRecipe r = KR(truth);
    change(r);
    cases.push_back({what, r});
  };
  add("another maker's model", [](PefRecipe& r) { r.model = "PENTAX K-01"; });
  add("RGB data", [](PefRecipe& r) { r.photometric = 2; });
  add("a sensor area wider than IFD 0", [](PefRecipe& r) { r.sensorArea[2] = 4310; });
  add("a sensor area wider than the model's", [](PefRecipe& r) { r.width = 4400, r.sensorArea[2] = 4320; });
  add("narrower than the model's area", [](PefRecipe& r) { r.width = 4300, r.sensorArea[2] = 4300; });
  for (const Case& c : cases) {
    const Read got = ReadFile(kestrin_test::WritePef(c.recipe), false);
    EXPECT_EQ(got.error, 0) << c.what;
    EXPECT_FALSE(got.negative) << c.what;
  }
  // A note without the picture's area (0x0038, 0x0039) crops to the
  // model's area.
  PefRecipe none = KR(truth);
  none.sensorArea[2] = none.sensorArea[3] = 0;
  const Read whole = ReadFile(kestrin_test::WritePef(none), false);
  ASSERT_TRUE(whole.negative) << whole.error;
  EXPECT_EQ(whole.negative->DefaultCropSizeH(), dng_unsigned_rational(4309, 1));
  EXPECT_EQ(whole.negative->DefaultCropSizeV(), dng_unsigned_rational(24, 1));
  // The crop is the sensor area within the model's area.
  PefRecipe r = KR(truth);
  r.sensorArea[0] = 10, r.sensorArea[1] = 2, r.sensorArea[2] = 4300, r.sensorArea[3] = 14;
  const Read got = ReadFile(kestrin_test::WritePef(r), false);
  ASSERT_TRUE(got.negative);
  EXPECT_EQ(got.negative->DefaultCropOriginH().AsReal64(), 10);
  EXPECT_EQ(got.negative->DefaultCropOriginV().AsReal64(), 2);
  EXPECT_EQ(got.negative->DefaultCropSizeH().AsReal64(), 4290);
  EXPECT_EQ(got.negative->DefaultCropSizeV().AsReal64(), 12);
}

TEST(PentaxRaw, KFiveNearGreyBalanceIsD55AnalogBalance) {
  struct Case {
    uint32 red, blue;
    bool balanced;
  };
  // Neutral (G / R, 1, G / B) with G = 10000: (1.0005, 1, 0.9995) and (1.002, 1, 1).
  for (const Case& c : {Case{9995, 10005, true}, Case{9980, 10000, false}}) {
    PefRecipe r;
    r.model = "PENTAX K-5";
    r.width = 4992;
    r.bits = 14;
    r.compression = 1;
    r.sensorArea[2] = 4950;
    r.data = std::string(size_t(r.width) * r.height * 2, '\0');
    r.wbLevels[0] = c.red, r.wbLevels[1] = r.wbLevels[2] = 10000, r.wbLevels[3] = c.blue;
    r.oneStop = 1;
    const Read got = ReadFile(kestrin_test::WritePef(r), false);
    ASSERT_TRUE(got.negative) << got.error;
    EXPECT_EQ(got.negative->AnalogBalanceVector().Count() == 3, c.balanced) << c.red;
    if (c.balanced) {
      EXPECT_GT(got.negative->AnalogBalanceVector().MaxEntry(), 1.0);
    }
  }
}

TEST(PentaxRaw, TheEngineReadFindsTheReader) {
  std::vector<uint16> truth;
  const std::string file = kestrin_test::WritePef(KR(truth));
  wz_host host;
  dng_stream stream(file.data(), uint32(file.size()));
  const std::unique_ptr<wz_negative> negative = kestrin_test::ReadRawNegative(host, stream);
  ASSERT_TRUE(negative && negative->Stage1Image());
  EXPECT_EQ(negative->Metadata().SourceMIME().Get(), std::string("image/x-pentax-raw"));
  EXPECT_TRUE(kestrin_test::ImageSamples(*negative->Stage1Image()) == truth);
}

}  // namespace

}  // namespace pentax_raw_test
