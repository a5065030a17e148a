// Streams written by the codec's encoder, read back by the peer: djpeg must
// decode them without a word on standard error and jpeginfo must pass them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

#include "tests/jpeg/DCTEncodeTestSupport.h"
#include "tests/jpeg/JPEGEncoderTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"

using namespace jpeg_test;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

namespace {

// Encodes generated pictures with both encoders, saves the streams in one temporary directory and
// has command line tools decode or list them, so that a pass means independent programs accept the
// bytes. The fixture owns that directory from the first test to the last, and its helpers do the
// saving, decoding and measuring. Quality is judged as PSNR against the source picture, with
// cjpeg's size and quality curve as the yardstick. Other tests compare marker order, or require
// two decodes to agree exactly or within a small tolerance.
class PeerEncode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id keeps test programs running side by side out of each other's files. Within
    // one process the directory is shared by the whole suite, so a reused file name overwrites the
    // earlier file.
    dir = std::filesystem::temp_directory_path() / ("kestrin_jpeg_enc_peer_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  void SetUp() override { KESTRIN_NEED_PEERS("djpeg", "cjpeg", "jpeginfo"); }

  static std::string Save(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = (dir / (name + ".jpg")).string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }

  // djpeg with empty standard error and jpeginfo -c; returns djpeg's picture.
  // jpeginfo converts every picture to RGB, which its library cannot do from four components.
  static Image PeerDecode(const std::string& name, const std::vector<uint8_t>& bytes, bool grey = false,
                          bool info4 = false) {
    std::string jpg = Save(name, bytes);
    std::string pnm = (dir / (name + ".pnm")).string(), log = (dir / (name + ".log")).string();
    // The picture goes to a file through -outfile, so the log is left for messages and has to stay
    // empty.
    std::vector<std::string> args = {"djpeg"};
    if (grey) args.push_back("-grayscale");
    args.insert(args.end(), {"-pnm", "-outfile", pnm, jpg});
    // Fatal assertions need a void function, so failures here are only recorded and the code still
    // goes on to read the picture.
    EXPECT_EQ(RunProgram(args, log), 0) << name;
    EXPECT_EQ(Slurp(log), "") << name;
    // Four-component streams stop here, with djpeg's verdict alone.
    if (info4) return ReadPNM(pnm);
    std::string info = (dir / (name + ".info")).string();
    EXPECT_EQ(RunProgram({"jpeginfo", "-c", jpg}, info), 0) << name << ": " << Slurp(info);
    EXPECT_NE(Slurp(info).find(" OK"), std::string::npos) << Slurp(info);
    return ReadPNM(pnm);
  }

  // The peer at a range of qualities, in both sampling layouts: file size and PSNR.
  struct PeerPoint {
    // The size is a double so that a difference of two sizes can go below zero before std::abs,
    // which unsigned sizes would wrap.
    double bytes, psnr;
  };
  static std::map<std::string, std::vector<PeerPoint>> PeerCurve(const Image& picture, const std::string& name) {
    std::string ppm = (dir / (name + ".ppm")).string();
    {
      // The inner scope closes the stream, which flushes the file before cjpeg opens it.
      std::ofstream out(ppm, std::ios::binary);
      out << "P6\n" << picture.width << ' ' << picture.height << "\n255\n";
      out.write(reinterpret_cast<const char*>(picture.pixels.data()), std::streamsize(picture.pixels.size()));
    }
    std::map<std::string, std::vector<PeerPoint>> peer;
    // Two layouts at sixteen qualities make 32 encodes for a call. The layout string is both the
    // cjpeg argument and the map key that callers look up.
    for (const char* sample : {"2x2", "1x1"})
      for (int q : {20, 30, 40, 50, 60, 70, 75, 80, 85, 90, 93, 95, 97, 98, 99, 100}) {
        std::string jpg = (dir / ("cjpeg_" + std::string(sample) + std::to_string(q) + ".jpg")).string();
        EXPECT_EQ(RunProgram({"cjpeg", "-quality", std::to_string(q), "-sample", sample, "-outfile", jpg, ppm}), 0);
        std::vector<uint8_t> bytes = ReadFile(jpg);
        // One name serves every round, since the picture is already in memory when the next round
        // overwrites the files.
        Image back = PeerDecode("cjpeg_back", bytes);
        peer[sample].push_back({double(bytes.size()), Compare(back, picture, 3).psnr});
      }
    return peer;
  }
  // The list must not be empty, because the search starts from its front. The comparison is
  // strict, so a tie keeps the earlier point: for 1500 bytes between points of 1000 and 2000, the
  // one listed first wins.
  static PeerPoint Nearest(const std::vector<PeerPoint>& points, size_t bytes) {
    PeerPoint nearest = points.front();
    for (const PeerPoint& p : points)
      if (std::abs(p.bytes - double(bytes)) < std::abs(nearest.bytes - double(bytes))) nearest = p;
    return nearest;
  }

  static inline std::filesystem::path dir;
};

TEST_F(PeerEncode, EveryLevelDecodesInThePeerAndPSNRStandsBesideCjpeg) {
  // Neither side is a multiple of 8 (203 = 25 * 8 + 3, 157 = 19 * 8 + 5), so the right and bottom
  // edges end in partial blocks.
  Image picture = Picture(203, 157, 3);
  auto peer = PeerCurve(picture, "levels");

  std::printf("[ peer ] level  bytes   PSNR   | cjpeg at the nearest size: bytes  PSNR\n");
  // Starting at zero lets the first level pass the comparison with its predecessor.
  double previous = 0;
  for (int level = 0; level <= 12; ++level) {
    SCOPED_TRACE(level);
    EncodeResult r = EncodeImage(picture, Options(level));
    ASSERT_EQ(r.result, 0);
    Image back = PeerDecode("level" + std::to_string(level), r.bytes);
    // Fatal, so that the pixel comparison below only gets pictures of equal size.
    ASSERT_EQ(back.width, picture.width);
    ASSERT_EQ(back.height, picture.height);
    const double psnr = Compare(back, picture, 3).psnr;
    // Levels 0 to 6 are held against cjpeg's 2x2 curve and 7 to 12 against its 1x1 curve. The key
    // must be one that PeerCurve filled, as operator[] would create an empty list for another.
    const PeerPoint nearest = Nearest(peer[level <= 6 ? "2x2" : "1x1"], r.bytes.size());
    std::printf("[ peer ] %5d %6zu %6.2f   | %30.0f %5.2f\n", level, r.bytes.size(), psnr, nearest.bytes, nearest.psnr);
    ::testing::Test::RecordProperty("level" + std::to_string(level) + "_psnr", std::to_string(psnr));
    // Finer levels keep more; at a like size we stay near the peer.
    EXPECT_GE(psnr, previous - 0.5);
    EXPECT_GE(psnr, 30.0);
    // PSNR is only comparable at similar sizes, so the peer's point counts when it lies within 15
    // percent: for a stream of 20000 bytes, less than 3000 away. Otherwise the absolute floor
    // alone decides.
    if (std::abs(nearest.bytes - double(r.bytes.size())) < 0.15 * double(r.bytes.size())) {
      EXPECT_GE(psnr, nearest.psnr - 2.0);
    }
    previous = psnr;
  }
}

TEST_F(PeerEncode, LayoutsModesAndTableStrategiesAllDecode) {
  struct Case {
    std::string name;
    int channels;
    int32_t colorCode;
    NXJPEGEncodeOptions options;
    // In dB; zero means that the picture is decoded and its size checked, but its pixels are not
    // compared.
    double minPsnr;
  };
  NXJPEGEncodeOptions custom = Options(101);
  // Each table grows by one per eight entries and differs from its neighbours: table 0 runs from 2
  // to 9, table 3 from 5 to 12.
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 64; ++k) custom.qualityParams.quantTables[t][k] = uint16_t(2 + t + k / 8);
  // Component 0 has twice the horizontal sampling of the others and the same vertical sampling,
  // which is 4:2:2. Components 1 and 2 share table 1.
  const uint8_t h[4] = {2, 1, 1, 1}, v[4] = {1, 1, 1, 1}, idx[4] = {0, 1, 1, 0};
  for (int i = 0; i < 4; ++i) {
    custom.qualityParams.horizontalSampling[i] = h[i];
    custom.qualityParams.verticalSampling[i] = v[i];
    custom.qualityParams.quantTableIndex[i] = idx[i];
  }
  Case cases[] = {
      {"grey_level8", 1, 2, Options(8), 38},
      {"grey_sof1", 1, 2, Options(8, 2), 38},
      {"rgb_sof1_mode9", 3, 1, Options(8, 9), 35},
      {"rgb_whole_image_tables", 3, 1, Options(5, 0, 2), 30},
      {"rgb_fixed_tables", 3, 1, Options(10, 0, 3), 38},
      {"rgb_fixed_tables_coarse", 3, 1, Options(0, 0, 3), 25},
      {"rgb_custom_422", 3, 1, custom, 33},
      {"native_three", 3, 7, Options(9), 0},
      {"cmyk_level0", 4, 4, Options(0), 28},
      {"cmyk_level12", 4, 4, Options(12, 2), 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image picture = Picture(101, 77, c.channels, 7);
    EncodeResult r = EncodeImage(picture, c.options, c.colorCode);
    ASSERT_EQ(r.result, 0);
    // The last argument skips jpeginfo for the four-channel cases.
    Image back = PeerDecode(c.name, r.bytes, false, c.channels == 4);
    // The size is checked on the peer's picture, before the four-channel branch replaces it with
    // our own decode.
    EXPECT_EQ(back.width, 101);
    EXPECT_EQ(back.height, 77);
    if (c.channels == 4) {
      // The peer reads the frame as plain CMYK; our decoder knows the transform flag.
      DecodeResult ours = Decode(r.bytes, 4);
      ASSERT_EQ(ours.result, 0);
      back = ours.image;
    }
    if (c.minPsnr > 0) {
      const double psnr = Compare(back, picture, c.channels).psnr;
      std::printf("[ peer ] %-26s PSNR %5.2f dB\n", c.name.c_str(), psnr);
      EXPECT_GE(psnr, c.minPsnr);
    }
  }
}

TEST_F(PeerEncode, DCTEncoderStreamsDecodeInThePeerAtEveryQuality) {
  // The arguments match those of the colour cases below, so the curve and the streams describe the
  // same picture.
  std::map<std::string, std::vector<PeerPoint>> peer = PeerCurve(Picture(203, 157, 3, 3), "dct");
  std::printf("[ peer ] DCT encoder               bytes   PSNR  | cjpeg at the nearest size: bytes  PSNR\n");
  struct Case {
    const char* name;
    int channels;
    bool subsample;
    // A larger number is coarser here, unlike cjpeg's scale: the floors for 4:4:4 fall from 44 dB
    // at 0.025 to 33 dB at 1.
    double quality;
    double minPsnr;
  } cases[] = {
      {"rgb_444_q0.025", 3, false, 0.025, 44}, {"rgb_444_q0.1", 3, false, 0.1, 42},
      {"rgb_444_q0.5", 3, false, 0.5, 36},     {"rgb_444_q1", 3, false, 1.0, 33},
      {"rgb_420_q0.025", 3, true, 0.025, 33},  {"rgb_420_q0.3", 3, true, 0.3, 32},
      {"rgb_420_q1", 3, true, 1.0, 31},        {"rgb_420_q2", 3, true, 2.0, 28},
      {"rgb_420_q3", 3, true, 3.0, 26},        {"grey_q0.025", 1, false, 0.025, 44},
      {"grey_q0.5", 1, false, 0.5, 36},        {"grey_q3", 1, false, 3.0, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image picture = Picture(203, 157, c.channels, 3);
    DCTResult r = DCTEncode(picture, DCTParams(picture, c.quality, c.subsample));
    ASSERT_TRUE(r.opened);
    ASSERT_FALSE(r.failed) << r.message;
    Image back = PeerDecode(std::string("dct_") + c.name, r.bytes);
    ASSERT_EQ(back.width, picture.width);
    const double psnr = Compare(back, picture, c.channels).psnr;
    // The curve was measured on a colour picture, so grey cases have only their fixed floor.
    if (c.channels == 3) {
      const PeerPoint nearest = Nearest(peer[c.subsample ? "2x2" : "1x1"], r.bytes.size());
      std::printf("[ peer ] %-24s %6zu %6.2f  | %30.0f %5.2f\n", c.name, r.bytes.size(), psnr, nearest.bytes,
                  nearest.psnr);
      if (std::abs(nearest.bytes - double(r.bytes.size())) < 0.15 * double(r.bytes.size())) {
        EXPECT_GE(psnr, nearest.psnr - 2.0);
      }
    } else {
      std::printf("[ peer ] %-24s %6zu %6.2f\n", c.name, r.bytes.size(), psnr);
    }
    EXPECT_GE(psnr, c.minPsnr);
  }
}

// Segment names in file order as exiftool lists them.
std::vector<std::string> ExifToolSegments(const std::string& jpg, const std::string& log) {
  std::vector<std::string> names;
  // A failed run gives an empty list, which then differs from the expected order. The listing
  // stays in the log file, where a caller can search it for more.
  if (RunProgram({"exiftool", "-v1", jpg}, log) != 0) return names;
  std::istringstream in(Slurp(log));
  std::string line;
  // The name lies between the five characters of "JPEG " and the next space: in "JPEG APP1 (33
  // bytes):" that space is at 9, so four characters are taken. With no further space the count is
  // huge and substr stops at the end of the line.
  while (std::getline(in, line))
    if (line.rfind("JPEG ", 0) == 0) names.push_back(line.substr(5, line.find(' ', 5) - 5));
  return names;
}

TEST_F(PeerEncode, SegmentOrderAsThePeersReadIt) {
  KESTRIN_NEED_PEERS("exiftool", "rdjpgcom");
  Image picture = Picture(64, 48, 3);
  const uint8_t comment[] = {'c', 'h', 'a', 'r', 't', ' ', '1'};
  // Spelled out as bytes so that sizeof counts exactly one zero, the one that ends the XMP
  // identifier; a string literal would add another after the packet.
  const uint8_t xmp[] = {'h', 't', 't', 'p', ':', '/', '/', 'n', 's', '.', 'a', 'd', 'o', 'b', 'e', '.', 'c',
                         'o', 'm', '/', 'x', 'a', 'p', '/', '1', '.', '0', '/', 0,   '<', 'x', '/', '>'};
  // The codec's encoder: metadata before the tables, APP14 before the frame.
  {
    nxjpeg_ensure_lib_init();
    MemoryWriter writer;
    NXJPEGEncoder* e = nullptr;
    ASSERT_EQ(NXJPEGEncoderCreate(writer.Record(), Options(8), &e), 0);
    // The third field selects the segment: 1 comes out as APP1 here and 0x1E as COM below, in the
    // order of the calls.
    ASSERT_EQ(NXJPEGEncoderWriteMetaData(e, {xmp, sizeof(xmp), 1, 0}), 0);
    ASSERT_EQ(NXJPEGEncoderWriteMetaData(e, {comment, sizeof(comment), 0x1E, 0}), 0);
    NXJPEGHeader header = {64, 48, 3, {}, 1};
    ASSERT_EQ(NXJPEGEncoderWriteContent(e, header, Interleaved(picture)), 0);
    NXJPEGEncoderRelease(e);
    const std::string jpg = Save("order_codec", writer.bytes);
    const std::vector<std::string> expected = {"APP1", "COM", "DQT", "DRI", "APP14", "SOF0", "DHT", "SOS"};
    EXPECT_EQ(ExifToolSegments(jpg, (dir / "order_codec.exif").string()), expected);
    const std::string log = (dir / "order_codec.rdjpgcom").string();
    EXPECT_EQ(RunProgram({"rdjpgcom", "-verbose", jpg}, log), 0);
    EXPECT_NE(Slurp(log).find("chart 1"), std::string::npos) << Slurp(log);
    EXPECT_NE(Slurp(log).find("JPEG image is 64w * 48h, 3 color components"), std::string::npos) << Slurp(log);
    PeerDecode("order_codec", writer.bytes);
  }
  // The DCT encoder: JFIF and the caller's segments after SOI, restarts per MCU row.
  {
    // A complete COM segment. Its big-endian length counts its own two bytes but not the marker,
    // so seven characters give 9. The high byte is fixed at zero, which holds for comments of up
    // to 253 bytes.
    std::vector<uint8_t> markers = {0xFF, 0xFE, 0x00, uint8_t(2 + sizeof(comment))};
    markers.insert(markers.end(), comment, comment + sizeof(comment));
    dct_encode_params p = DCTParams(picture, 0.5, true);
    p.x_density = p.y_density = 240;
    p.jfif_units = 1;
    // The parameters hold a bare pointer into the vector, so it must be filled before this and
    // stay unchanged until DCTEncode returns.
    p.marker_data = markers.data();
    p.marker_length = int32_t(markers.size());
    DCTResult r = DCTEncode(picture, p);
    ASSERT_FALSE(r.failed) << r.message;
    const std::string jpg = Save("order_dct", r.bytes);
    // Unlike the other encoder, this one puts APP14 before the tables and DRI after the frame
    // header.
    const std::vector<std::string> expected = {"APP0", "COM", "APP14", "DQT", "SOF0", "DRI", "DHT", "SOS"};
    EXPECT_EQ(ExifToolSegments(jpg, (dir / "order_dct.exif").string()), expected);
    const std::string log = (dir / "order_dct.rdjpgcom").string();
    EXPECT_EQ(RunProgram({"rdjpgcom", "-verbose", jpg}, log), 0);
    EXPECT_NE(Slurp(log).find("chart 1"), std::string::npos) << Slurp(log);
    // Reads the listing that ExifToolSegments left behind, so it has to follow that call.
    const std::string exif = Slurp((dir / "order_dct.exif").string());
    EXPECT_NE(exif.find("JFIFVersion = 1 2"), std::string::npos) << exif;
    EXPECT_NE(exif.find("XResolution = 240"), std::string::npos) << exif;
    PeerDecode("order_dct", r.bytes);
  }
}

TEST_F(PeerEncode, DCTEncoderOptimisedAndProgressiveStreamsDecodeInThePeer) {
  struct Case {
    std::string name;
    Image picture;
    double quality;
    bool subsample;
  } cases[] = {
      {"dct_opt_420", Picture(203, 157, 3), 0.5, true},
      {"dct_opt_444", Picture(99, 61, 3), 0.1, false},
      {"dct_opt_grey", Picture(57, 33, 1), 1.0, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    dct_encode_params p = DCTParams(c.picture, c.quality, c.subsample);
    DCTResult plain = DCTEncode(c.picture, p);
    // The parameters build up: optimise stays set when process is changed for the progressive runs
    // below.
    p.optimise = 1;
    DCTResult optimised = DCTEncode(c.picture, p);
    ASSERT_FALSE(optimised.failed) << optimised.message;
    const bool grey = c.picture.channels == 1;
    // The same blocks: the peer's pictures of both streams are identical,
    // and so are those of the progressive scripts.
    const Image reference = PeerDecode(c.name + "_plain", plain.bytes, grey);
    // Both streams should differ only in their entropy coding, which is lossless, so the pixels
    // must be equal and no tolerance applies.
    EXPECT_EQ(PeerDecode(c.name, optimised.bytes, grey).pixels, reference.pixels);
    p.process = 2;
    for (int script = 1; script <= 4; ++script) {
      p.progressive_script = script;
      DCTResult progressive = DCTEncode(c.picture, p);
      ASSERT_FALSE(progressive.failed) << progressive.message;
      EXPECT_EQ(PeerDecode(c.name + "_script" + std::to_string(script), progressive.bytes, grey).pixels,
                reference.pixels)
          << script;
    }
  }
}

TEST_F(PeerEncode, DCTEncoderDataStudyMatchesThePeersExactDecode) {
  struct Case {
    std::string name;
    Image picture;
    double quality;
    bool subsample;
  } cases[] = {
      {"study_420", Picture(101, 67, 3), 0.5, true},
      {"study_444", Picture(64, 40, 3), 0.2, false},
      {"study_grey", Picture(57, 33, 1), 1.0, false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    dct_encode_params p = DCTParams(c.picture, c.quality, c.subsample);
    DCTResult jpeg = DCTEncode(c.picture, p);
    ASSERT_FALSE(jpeg.failed) << jpeg.message;
    // With this set the result's bytes are raw pixels instead of a JPEG stream, which is why they
    // go straight into an Image below. The JPEG is therefore encoded first, with the same quality
    // and sampling.
    p.data_study = 1;
    DCTResult study = DCTEncode(c.picture, p);
    ASSERT_FALSE(study.failed) << study.message;
    // The peer's exact transform and repeated chroma, as the rebuild does it.
    const std::string jpg = Save(c.name, jpeg.bytes), pnm = (dir / (c.name + ".pnm")).string();
    // PeerDecode is not used, as these options change the decoding: a floating-point inverse
    // transform, and chroma samples repeated instead of interpolated.
    ASSERT_EQ(RunProgram({"djpeg", "-dct", "float", "-nosmooth", "-pnm", "-outfile", pnm, jpg}), 0);
    const Image peer = ReadPNM(pnm);
    const Image rebuilt{c.picture.width, c.picture.height, c.picture.channels, study.bytes};
    ASSERT_EQ(peer.pixels.size(), rebuilt.pixels.size());
    // Leaves room for rounding in two separate implementations: 128 against 130 passes, 128
    // against 131 does not.
    EXPECT_LE(Compare(rebuilt, peer, c.picture.channels).maxAbs, 2);
  }
}

}  // namespace
