// The engine's file input against independent tools: a script-made Canon
// maker note against exiftool; negatives of TIFF files written by tiffcp
// against their samples (JPEG strips against libjpeg's decode), of JPEG files
// from cjpeg against djpeg, of DNG files against their samples, with
// metadata against exiftool; the 8- to 16-bit conversion against LittleCMS;
// and the engine's JPEG output in djpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dng/files/dng_image_writer.h"
#include "dng/files/dng_jpeg_image.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_simple_image.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_jpeg_glue.h"
#include "raw/input/wz_read_negative.h"
#include "raw/input/wz_shared.h"
#include "tests/dng/files/NegativeTestSupport.h"
#include "tests/dng/files/ReadImageTestSupport.h"
#include "tests/jpeg/JPEGTestSupport.h"
#include "tests/raw/input/JpegTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace raw_input_peer_test {

namespace {

using kestrin_test::RunProgram;

// An absolute path, so the script is found from any working directory.
const std::string kFixtures = KESTRIN_SOURCE_DIR "/tests/data/raw/input/make_fixtures.py";

using kestrin_test::Slurp;

// Runs one command of the fixture script. After the insertion args[2] is that command, which names
// it in a failure. A failed assertion here returns only from this helper, and the calling test
// goes on.
void Fixture(std::vector<std::string> args) {
  args.insert(args.begin(), {kestrin_test::kSystemPython, kFixtures});
  ASSERT_EQ(RunProgram(args), 0) << args[2];
}

// exiftool's numeric value of each tag, "-" where the file has none.
std::map<std::string, std::string> Exiftool(const kestrin_test::TempFolder& dir, const std::string& path,
                                            const std::vector<std::string>& tags) {
  // With -s3 exiftool prints bare values, and -f makes it print a line for a missing tag as well.
  // The lines thus match the tags by position; without -f one missing tag would shift the values
  // after it.
  std::vector<std::string> args{"exiftool", "-n", "-s3", "-f"};
  for (const std::string& tag : tags) args.push_back("-" + tag);
  args.push_back(path);
  EXPECT_EQ(RunProgram(args, dir / "exiftool.txt"), 0);
  std::ifstream in(dir / "exiftool.txt");
  std::map<std::string, std::string> values;
  for (const std::string& tag : tags) std::getline(in, values[tag]);
  return values;
}

// The file stream closes on return, so the negative is used without its source.
std::unique_ptr<wz_negative> Read(dng_host& host, const std::string& path,
                                  wz_jpeg_import jpeg = wz_jpeg_import::kEightBit) {
  dng_file_stream stream(path.c_str());
  return ReadNegative(host, stream, jpeg);
}

// The maker note is read by two routes: through wz_info alone, where its fields can be compared
// one by one, and through a complete negative, which shows that the values arrive there as well.
TEST(RawInputPeer, CanonMakerNoteAsExiftoolReadsIt) {
  kestrin_test::TempFolder dir("kestrin-canon-note");
  const std::string file = dir / "canon.tif";
  Fixture({"canon", file});
  auto peer = Exiftool(
      dir, file,
      {"CanonFirmwareVersion", "OwnerName", "SerialNumber", "CameraISO", "LensType", "LensModel", "MinFocalLength",
       "MaxFocalLength", "MaxAperture", "WhiteBalance", "SensorWidth", "SensorHeight", "SensorLeftBorder",
       "SensorTopBorder", "SensorRightBorder", "SensorBottomBorder", "WB_RGGBLevelsAsShot", "CanonModelID"});

  wz_host host;
  dng_file_stream stream(file.c_str());
  wz_info info;
  // PostParse works on what Parse has collected, so the order is fixed.
  info.Parse(host, stream);
  info.PostParse(host);
  const wz_shared& shared = info.Shared();
  const dng_exif& exif = *info.fExif;
  // The firmware text loses its "Firmware Version" prefix.
  EXPECT_TRUE(peer["CanonFirmwareVersion"].ends_with(" " + std::string(exif.fFirmware.Get()))) << exif.fFirmware.Get();
  EXPECT_EQ(exif.fFirmware.Get(), std::string("1.0.6"));
  EXPECT_EQ(peer["OwnerName"], exif.fOwnerName.Get());
  EXPECT_EQ(peer["SerialNumber"], exif.fCameraSerialNumber.Get());
  EXPECT_EQ(peer["CameraISO"], std::to_string(exif.fISOSpeedRatings[0]));
  EXPECT_EQ(peer["LensType"], exif.fLensID.Get());
  EXPECT_EQ(peer["LensModel"], exif.fLensName.Get());
  EXPECT_EQ(std::stod(peer["MinFocalLength"]), exif.fLensInfo[0].AsReal64());
  EXPECT_EQ(std::stod(peer["MaxFocalLength"]), exif.fLensInfo[1].AsReal64());
  // exiftool gives the f-number; the record keeps its APEX value.
  EXPECT_NEAR(std::stod(peer["MaxAperture"]), std::exp2(exif.fMaxApertureValue.AsReal64() / 2), 1e-6);
  EXPECT_EQ(peer["WhiteBalance"], std::to_string(shared.fCanonWhiteBalance));
  EXPECT_EQ(peer["SensorWidth"], std::to_string(shared.fSensorWidth));
  EXPECT_EQ(peer["SensorHeight"], std::to_string(shared.fSensorHeight));
  EXPECT_EQ(peer["SensorLeftBorder"], std::to_string(shared.fSensorArea.l));
  EXPECT_EQ(peer["SensorTopBorder"], std::to_string(shared.fSensorArea.t));
  EXPECT_EQ(peer["SensorRightBorder"], std::to_string(shared.fSensorArea.r));
  EXPECT_EQ(peer["SensorBottomBorder"], std::to_string(shared.fSensorArea.b));
  EXPECT_EQ(peer["CanonModelID"], std::to_string(shared.fCanonModelID));
  // An internal code with no counterpart in exiftool's output, so it is compared with a fixed
  // number.
  EXPECT_EQ(shared.fModelCode, 12);
  std::istringstream levels(peer["WB_RGGBLevelsAsShot"]);
  double r, g1, g2, b;
  // The levels come in the order red, first green, second green, blue.
  levels >> r >> g1 >> g2 >> b;
  // The three elements are indexed next, so a wrong count has to end the test here.
  ASSERT_EQ(shared.fMakerNeutral.Count(), 3u);
  // The neutral is the reciprocal of the level, with 1024 standing for 1: a red level of 2048
  // gives 0.5. The two greens are averaged, which turns 1024 / ((g1 + g2) / 2) into 2048 / (g1 +
  // g2).
  EXPECT_DOUBLE_EQ(shared.fMakerNeutral[0], 1024 / r);
  EXPECT_DOUBLE_EQ(shared.fMakerNeutral[1], 2048 / (g1 + g2));
  EXPECT_DOUBLE_EQ(shared.fMakerNeutral[2], 1024 / b);

  // The same file as a negative: its pixels and the maker note's EXIF.
  std::unique_ptr<wz_negative> negative = Read(host, file);
  // The Canon maker note does not make the file a raw one: it is still a rendered TIFF.
  EXPECT_EQ(negative->SourceKind(), wz_source_tiff);
  EXPECT_TRUE(negative->IsRendered());
  EXPECT_EQ(negative->ExifISOSpeed(), 400u);
  EXPECT_STREQ(negative->ExifLensName().Get(), "EF24-105mm f/4L IS USM");
  // The rectangle is top, left, bottom, right: 6 rows of 8 columns.
  EXPECT_EQ(negative->Stage3Image()->Bounds(), dng_int_rect(0, 0, 6, 8));
}

// Expected samples, interleaved by pixel. A ttShort sample takes two bytes. Width comes before
// height, the reverse of the order in dng_int_rect.
struct Picture {
  std::string bytes;
  uint32 width, height, planes, pixelType;
};

// Stage 3 against the expected samples: equal, or within a JPEG decoder's
// rounding (tolerance > 0), with the PSNR printed.
void ExpectStage3(const wz_negative& negative, const Picture& expected, int tolerance, const std::string& name) {
  // The shape is settled first, because the byte comparisons below mean nothing for images of
  // different size or type.
  const dng_image* image = negative.Stage3Image();
  ASSERT_NE(image, nullptr) << name;
  ASSERT_EQ(image->Bounds(), dng_int_rect(0, 0, int32(expected.height), int32(expected.width))) << name;
  ASSERT_EQ(image->Planes(), expected.planes) << name;
  ASSERT_EQ(image->PixelType(), expected.pixelType) << name;
  const std::string ours = dng_test::ImageBytes(*image);
  if (tolerance == 0) {
    EXPECT_TRUE(dng_test::SameBytes(ours, expected.bytes)) << name;
    return;
  }
  // This path takes each byte as one sample, so a tolerance above 0 suits ttByte images only.
  jpeg_test::Image a{int(expected.width), int(expected.height), int(expected.planes),
                     std::vector<uint8_t>(ours.begin(), ours.end())};
  jpeg_test::Image b{int(expected.width), int(expected.height), int(expected.planes),
                     std::vector<uint8_t>(expected.bytes.begin(), expected.bytes.end())};
  const jpeg_test::Difference d = jpeg_test::Compare(a, b, int(expected.planes));
  // Printed even on success, so that a slow loss of accuracy can be seen before it crosses the
  // limit.
  std::printf("[ peer ] %-28s max |d| %2d  PSNR %5.1f dB\n", name.c_str(), d.maxAbs, d.psnr);
  EXPECT_LE(d.maxAbs, tolerance) << name;
}

TEST(RawInputPeer, TiffcpFilesGiveTheirSamples) {
  kestrin_test::TempFolder dir("kestrin-tiff-negatives");
  Fixture({"images", dir.Path().string()});
  // One source picture is rewritten by tiffcp in several layouts. An empty option list reads the
  // fixture's own file without a rewrite. Compression, predictor, tiling, plane order and byte
  // order must not change the samples, so the variants of a source share one .bin file.
  const struct {
    const char* name;
    const char* source;
    std::vector<std::string> tiffcp;
    uint32 planes, pixelType;
    int tolerance;  // 0: lossless
  } cases[] = {
      {"rgb8 plain", "rgb8", {}, 3, ttByte, 0},
      {"rgb8 LZW", "rgb8", {"-c", "lzw"}, 3, ttByte, 0},
      {"rgb8 LZW predictor, tiles", "rgb8", {"-c", "lzw:2", "-t", "-w", "16", "-l", "16"}, 3, ttByte, 0},
      {"rgb8 Deflate, planes apart", "rgb8", {"-c", "zip", "-p", "separate"}, 3, ttByte, 0},
      {"rgb16 LZW", "rgb16", {"-c", "lzw"}, 3, ttShort, 0},
      {"rgb16 big-endian", "rgb16", {"-B"}, 3, ttShort, 0},
      {"gray8 PackBits", "gray8", {"-c", "packbits"}, 1, ttByte, 0},
      {"rgb8 JPEG (YCbCr)", "rgb8", {"-c", "jpeg:95"}, 3, ttByte, 3},
  };
  wz_host host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir / (std::string(c.source) + ".tif");
    std::string file = source;
    if (!c.tiffcp.empty()) {
      file = dir / "variant.tif";
      std::vector<std::string> args{"tiffcp"};
      args.insert(args.end(), c.tiffcp.begin(), c.tiffcp.end());
      args.insert(args.end(), {source, file});
      ASSERT_EQ(RunProgram(args), 0);
    }
    // 37 is the width and 29 the height.
    Picture expected{Slurp(dir / (std::string(c.source) + ".bin")), 37, 29, c.planes, c.pixelType};
    // JPEG compression changes the samples, so the original ones are no measure here; the expected
    // bytes are replaced by another decoder's result for the same stream.
    if (c.tolerance) {
      // The strip's JPEG stream decoded by libjpeg, whose chroma is
      // replicated as ours is (libtiff's RGBA reader interpolates it).
      Fixture({"jpegstrip", file, dir / "strip.jpg"});
      ASSERT_EQ(
          RunProgram({"djpeg", "-dct", "int", "-nosmooth", "-pnm", "-outfile", dir / "strip.pnm", dir / "strip.jpg"}),
          0);
      const jpeg_test::Image strip = jpeg_test::ReadPNM(dir / "strip.pnm");
      expected.bytes.assign(strip.pixels.begin(), strip.pixels.end());
    }
    std::unique_ptr<wz_negative> negative = Read(host, file);
    EXPECT_EQ(negative->SourceKind(), wz_source_tiff);
    EXPECT_TRUE(negative->IsRendered());
    // The bit depth is that of the source file, and the sample type chosen for stage 3 follows it.
    EXPECT_EQ(negative->SourceBitsPerSample(), c.pixelType == ttShort ? 16u : 8u);
    ExpectStage3(*negative, expected, c.tolerance, c.name);
    // Read from the file the negative came from, so the tags have to survive the rewrite by tiffcp
    // too.
    auto peer = Exiftool(dir, file, {"Make", "Model"});
    EXPECT_EQ(peer["Make"], negative->ExifMake().Get());
    EXPECT_EQ(peer["Model"], negative->ExifModel().Get());
  }
}

// Pixels and metadata are checked on one file: cjpeg makes it, exiftool adds the tags, and then
// both djpeg and the engine read that result.
TEST(RawInputPeer, JpegNegativesMatchDjpegAndExiftool) {
  kestrin_test::TempFolder dir("kestrin-jpeg-negatives");
  Fixture({"images", dir.Path().string()});
  const struct {
    const char* name;
    std::vector<std::string> cjpeg;
    bool grey;
  } cases[] = {
      {"420 q90", {"-quality", "90", "-sample", "2x2"}, false},
      {"444 q95 progressive", {"-quality", "95", "-sample", "1x1", "-progressive"}, false},
      {"grey q85", {"-quality", "85", "-grayscale"}, true},
  };
  wz_host host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string jpg = dir / "picture.jpg";
    std::vector<std::string> args{"cjpeg"};
    args.insert(args.end(), c.cjpeg.begin(), c.cjpeg.end());
    args.insert(args.end(), {"-outfile", jpg, dir / (c.grey ? "picture.pgm" : "picture.ppm")});
    ASSERT_EQ(RunProgram(args), 0);
    // The # after Orientation passes the number 6 as it is; without it exiftool expects the
    // descriptive text. The overwrite option keeps it from leaving a backup copy.
    ASSERT_EQ(RunProgram({"exiftool", "-q", "-overwrite_original", "-Make=Kestrin", "-Model=JPEG Camera", "-ISO=640",
                          "-Orientation#=6", "-FocalLength=35", "-LensModel=Test Lens 35mm", jpg}),
              0);
    ASSERT_EQ(RunProgram({"djpeg", "-dct", "int", "-nosmooth", "-pnm", "-outfile", dir / "picture.pnm", jpg}), 0);
    const jpeg_test::Image reference = jpeg_test::ReadPNM(dir / "picture.pnm");
    // The channel count comes from the decoded file, which gives 1 for the grey case and 3 for the
    // others.
    const Picture expected{std::string(reference.pixels.begin(), reference.pixels.end()), 37, 29,
                           uint32(reference.channels), ttByte};

    std::unique_ptr<wz_negative> negative = Read(host, jpg);
    EXPECT_EQ(negative->SourceKind(), wz_source_jpeg);
    EXPECT_TRUE(negative->IsRendered());
    // djpeg does not turn the picture for the orientation tag, so agreement with it in shape and
    // pixels shows that the orientation of 6 is recorded in the negative but not applied to stage
    // 3.
    ExpectStage3(*negative, expected, 3, c.name);
    auto peer = Exiftool(dir, jpg, {"Make", "Model", "ISO", "Orientation", "FocalLength", "LensModel"});
    EXPECT_EQ(peer["Make"], negative->ExifMake().Get());
    EXPECT_EQ(peer["Model"], negative->ExifModel().Get());
    EXPECT_EQ(peer["ISO"], std::to_string(negative->ExifISOSpeed()));
    EXPECT_EQ(peer["Orientation"], std::to_string(negative->RawOrientation()));
    EXPECT_EQ(std::stod(peer["FocalLength"]), negative->ExifFocalLength().AsReal64());
    EXPECT_EQ(peer["LensModel"], negative->ExifLensName().Get());
  }
}

// Reads linear 16-bit data first as the fixture stores it, then after a rewrite by the engine's
// own writer. The second half therefore tests the lossless encoder and decoder together, against
// samples that neither of them made.
TEST(RawInputPeer, DngNegativesMatchTheirSamples) {
  kestrin_test::TempFolder dir("kestrin-dng-negatives");
  Fixture({"images", dir.Path().string()});
  const std::string plain = dir / "linear.dng";
  const Picture expected{Slurp(dir / "linear.bin"), 37, 29, 3, ttShort};
  wz_host host;
  std::unique_ptr<wz_negative> negative = Read(host, plain);
  EXPECT_EQ(negative->SourceKind(), wz_source_dng);
  EXPECT_FALSE(negative->IsRendered());
  ExpectStage3(*negative, expected, 0, "uncompressed");
  EXPECT_STREQ(negative->ExifModel().Get(), "Test Camera");

  // The same raw data written again with lossless JPEG tiles.
  dng_test::OpenedDng source = dng_test::OpenToStage1(Slurp(plain), host);
  const std::string lossless = dir / "lossless.dng";
  dng_write_file_atomically(lossless.c_str(), [&](dng_stream& stream) {
    dng_image_writer writer;
    writer.WriteDNG(host, stream, *source.negative, source.negative->Metadata(), nullptr, 0x01040000, false);
  });
  // Shows through another reader that the tiles really are JPEG. An uncompressed copy would pass
  // the comparison below just as well and prove nothing about the codec.
  ASSERT_EQ(RunProgram({"tiffinfo", lossless}, dir / "info.txt"), 0);
  EXPECT_NE(Slurp(dir / "info.txt").find("Compression Scheme: JPEG"), std::string::npos);
  // The temporary negative lives until the end of this statement, long enough for the comparison.
  ExpectStage3(*Read(host, lossless), expected, 0, "lossless JPEG");
}

// A smooth picture whose phase differs by channel. Samples stay between 28 and 228, so coding
// errors are not hidden by clipping at 0 or 255, and the slow waves let the PSNR limits be high.
jpeg_test::Image TestPicture(int width, int height, int channels) {
  jpeg_test::Image image{width, height, channels, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c)
        image.pixels.push_back(uint8_t(128 + 100 * std::sin(x * 0.07 + c) * std::cos(y * 0.05 - c)));
  return image;
}

// A view and not a copy: the image has to outlive the buffer, and its pixel vector must not be
// resized while the buffer is in use. The steps describe interleaved samples, so one pixel is as
// many bytes as there are channels.
dng_pixel_buffer BufferOf(jpeg_test::Image& image) {
  dng_pixel_buffer b;
  b.fArea = dng_int_rect(0, 0, image.height, image.width);
  b.fPlanes = uint32(image.channels);
  b.fColStep = image.channels;
  b.fRowStep = image.width * image.channels;
  b.fPixelType = ttByte;
  b.fPixelSize = 1;
  b.fData = image.pixels.data();
  return b;
}

// Overwrites out.pnm on each call and hands the picture back in memory. Chroma is smoothed as
// djpeg does by default, which is enough for comparisons by PSNR.
jpeg_test::Image Djpeg(const kestrin_test::TempFolder& dir, const std::string& jpg) {
  EXPECT_EQ(RunProgram({"djpeg", "-pnm", "-outfile", dir / "out.pnm", jpg}), 0);
  return jpeg_test::ReadPNM(dir / "out.pnm");
}

// Encodes colour and grey pictures at all 13 quality indices and lets djpeg decode them, so a
// stream only the engine could read would fail. The PSNR has a fixed floor and has to keep up with
// the index before.
TEST(RawInputPeer, EveryQualityIndexDecodesInDjpeg) {
  kestrin_test::TempFolder dir("kestrin-jpeg-output");
  dng_host host;
  for (int channels : {3, 1}) {
    jpeg_test::Image picture = TestPicture(203, 97, channels);
    const dng_pixel_buffer buffer = BufferOf(picture);
    // Starts at 0 so that index 0 has only the fixed floor to meet.
    double previous = 0;
    for (uint32 quality = 0; quality <= 12; ++quality) {
      // A new stream and encoder for each index, so the length printed below is that of one file.
      dng_memory_stream stream(host.Allocator());
      wz_RawJPEGEncoder encoder(stream, buffer);
      encoder.Encode(quality);
      const std::string jpg = dir / "q.jpg";
      kestrin_test::WriteFile(jpg, raw_input_test::StreamBytes(stream));
      const jpeg_test::Image decoded = Djpeg(dir, jpg);
      ASSERT_EQ(decoded.width, picture.width) << quality;
      ASSERT_EQ(decoded.channels, channels);
      const jpeg_test::Difference d = jpeg_test::Compare(decoded, picture, channels);
      std::printf("[ peer ] %d channel(s), quality index %2u: %6llu bytes, PSNR %5.1f dB\n", channels, quality,
                  static_cast<unsigned long long>(stream.Length()), d.psnr);
      EXPECT_GE(d.psnr, 28.0) << quality;
      // Finer from one index to the next, but for 7, whose scale is coarser than 6's.
      if (quality != 7) {
        // Half a decibel of slack allows for small reversals between neighbouring indices.
        EXPECT_GE(d.psnr, previous - 0.5) << quality;
      }
      // Index 7 is stored as well, so index 8 is measured against 7 and not against 6.
      previous = d.psnr;
    }
    // After the loop this is the PSNR of index 12, the finest.
    EXPECT_GE(previous, 45.0);

    // The one-call writer.
    dng_memory_stream stream(host.Allocator());
    // The function takes the same stream and buffer without a separate encoder object, and its
    // output is held to a lower limit than index 12.
    wz_write_jpeg(stream, buffer, 10);
    kestrin_test::WriteFile(dir / "w.jpg", raw_input_test::StreamBytes(stream));
    EXPECT_GE(jpeg_test::Compare(Djpeg(dir, dir / "w.jpg"), picture, channels).psnr, 35.0);
  }
}

// Takes an image apart into lossy JPEG tiles, decodes each with djpeg and compares it with the
// part of the picture it should cover, so a tile in the wrong place fails as surely as a badly
// coded one.
TEST(RawInputPeer, LossyDngTilesDecodeInDjpeg) {
  kestrin_test::TempFolder dir("kestrin-lossy-tiles");
  dng_host host;
  jpeg_test::Image picture = TestPicture(600, 300, 3);
  // The rectangle takes rows first: 300 rows of 600 columns.
  dng_simple_image image(dng_int_rect(0, 0, 300, 600), 3, ttByte, host.Allocator());
  image.Put(BufferOf(picture));
  dng_test::DngRecipe recipe;
  // The DNG built here only supplies the negative that Encode asks for. Its zero samples are not
  // compared with anything.
  recipe.samples.assign(recipe.width * recipe.height, 0);
  dng_test::OpenedDng opened = dng_test::OpenToStage1(dng_test::BuildDng(recipe), host);
  dng_jpeg_image tiles;
  wz_image_writer writer;
  // DngErrorOf turns a thrown error into its code, and 0 means that nothing was thrown.
  ASSERT_EQ(DngErrorOf([&] { tiles.Encode(host, *opened.negative, writer, image); }), 0);
  // With a single tile the placement arithmetic below would go untested.
  ASSERT_GT(tiles.TileCount(), 1u);
  // Starts above any PSNR expected here, so the first tile replaces it.
  double worst = 99;
  for (uint32 i = 0; i < tiles.TileCount(); ++i) {
    const dng_memory_block& block = *(*tiles.fJPEGData)[i];
    const std::string jpg = dir / "tile.jpg";
    std::ofstream(jpg, std::ios::binary)
        .write(static_cast<const char*>(block.Buffer()), std::streamsize(block.LogicalSize()));
    const jpeg_test::Image decoded = Djpeg(dir, jpg);
    // Tiles are numbered row by row. With 3 tiles across, tile 4 would start one tile height down
    // and one tile width in.
    const int top = int(i / tiles.TilesAcross()) * tiles.fTileSize.v,
              left = int(i % tiles.TilesAcross()) * tiles.fTileSize.h;
    // Only the part inside the image: the tile's rest is padding.
    jpeg_test::Image expected{std::min(decoded.width, 600 - left), std::min(decoded.height, 300 - top), 3, {}};
    for (int y = 0; y < expected.height; ++y)
      for (int x = 0; x < expected.width; ++x)
        for (int c = 0; c < 3; ++c) expected.pixels.push_back(picture.at(left + x, top + y, c));
    // Only the worst tile is kept, so a single bad tile cannot be averaged away by good ones.
    worst = std::min(worst, jpeg_test::Compare(decoded, expected, 3).psnr);
  }
  std::printf("[ peer ] lossy DNG tiles: %u, worst PSNR %5.1f dB\n", tiles.TileCount(), worst);
  EXPECT_GE(worst, 35.0);
}

// Both sides start from the same 64 by 64 colours. LittleCMS converts them through a profile from
// the fixture script; the engine converts them inside the tile writer that takes decoded JPEG
// content.
TEST(RawInputPeer, ConversionToLinearROMMAgreesWithLittleCMS) {
  kestrin_test::TempFolder dir("kestrin-linear-romm");
  Fixture({"cube", dir / "cube.tif", dir / "cube.bin"});
  Fixture({"romm", dir / "romm.icc"});
  // Relative colorimetric, no precalculated transform: LittleCMS's exact path.
  ASSERT_EQ(RunProgram({"tificc", "-t1", "-c0", "-w16", "-i*sRGB", "-o" + (dir / "romm.icc"), dir / "cube.tif",
                        dir / "cube16.tif"}),
            0);
  // Reduces the TIFF to bare samples, so that no TIFF reader of the engine takes part in the
  // comparison.
  Fixture({"tobin", dir / "cube16.tif", dir / "cube16.bin"});
  const std::string cube = Slurp(dir / "cube.bin"), peer = Slurp(dir / "cube16.bin");
  // Both sizes are asserted because the loops below index the two strings without further checks:
  // 12288 bytes in, 24576 bytes out.
  ASSERT_EQ(cube.size(), 64u * 64 * 3);
  ASSERT_EQ(peer.size(), 2 * cube.size());

  dng_host host;
  dng_simple_image image(dng_int_rect(0, 0, 64, 64), 3, ttShort, host.Allocator());
  // The writer reports errors through this variable, which must still be 0 after the tile is
  // stored.
  int32 cell = 0;
  wz_TiledContentWriter writer(image, image.Bounds(), 0, 3, cell);
  // The conversion is set before the tiles are prepared. The 8-bit input is sRGB, and the 16-bit
  // output is linear with ProPhoto primaries.
  writer.SetConversion(dng_space_sRGB::Get(), dng_space_ProPhoto::Get());
  ASSERT_TRUE(writer.PrepareTiles(64, 64));
  NXJPEGImageContent content;
  const NXJPEGRect all{0, 0, 64, 64};
  // Fills content with plane pointers and a row step owned by the writer. The samples go there
  // before PutTile is called with the same rectangle.
  ASSERT_TRUE(writer.GetTileBuffer(all, &content));
  // Spreads interleaved samples over separate planes, and rows are rowStep apart, which need not
  // be 64. Pixel 130 is row 2, column 2 and comes from bytes 390 to 392 of the cube.
  for (uint32 p = 0; p < 3; ++p)
    for (uint32 i = 0; i < 64 * 64; ++i)
      content.planes[p][(i / 64) * content.rowStep + i % 64] = uint8(cube[3 * i + p]);
  // Takes the 8-bit planes through the conversion and stores the 16-bit result in the image.
  ASSERT_TRUE(writer.PutTile(all, content));
  ASSERT_EQ(cell, 0);

  const std::string ours = dng_test::ImageBytes(image);
  int worst = 0;
  for (size_t i = 0; i < peer.size(); i += 2) {
    // Samples are stored low byte first: 0x34, 0x12 is 0x1234. The casts to uint8 keep a byte
    // above 127 from becoming negative where char is signed.
    const int a = uint8(ours[i]) | uint8(ours[i + 1]) << 8, b = uint8(peer[i]) | uint8(peer[i + 1]) << 8;
    worst = std::max(worst, std::abs(a - b));
  }
  std::printf("[ peer ] sRGB to linear ROMM: worst difference %d of 65535\n", worst);
  // Far inside one 8-bit step; at 16 bits the 14-bit fixed-point matrix
  // alone rounds by a few steps.
  EXPECT_LE(worst, 6);
}

}  // namespace

}  // namespace raw_input_peer_test
