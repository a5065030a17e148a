// Progressive frames of the codec's encoder read by the peer: djpeg decodes
// them without a word on standard error, jpeginfo passes them, and their
// pictures equal the peer's decode of the same coefficients in a sequential frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "tests/jpeg/JPEGEncoderTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"

using namespace jpeg_test;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

namespace {

class PeerProgressive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = std::filesystem::temp_directory_path() / ("kestrin_jpeg_prog_peer_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  void SetUp() override { KESTRIN_NEED_PEERS("djpeg", "jpeginfo"); }

  // djpeg's picture with empty standard error; jpeginfo -c unless four components.
  static Image PeerDecode(const std::string& name, const std::vector<uint8_t>& bytes, bool info,
                          std::vector<std::string> options = {}) {
    const std::string jpg = (dir / (name + ".jpg")).string();
    FILE* f = std::fopen(jpg.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const std::string pnm = (dir / (name + ".pnm")).string(), log = (dir / (name + ".log")).string();
    std::vector<std::string> args = {"djpeg"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-pnm", "-outfile", pnm, jpg});
    EXPECT_EQ(RunProgram(args, log), 0) << name;
    EXPECT_EQ(Slurp(log), "") << name;
    if (info) {
      const std::string out = (dir / (name + ".info")).string();
      EXPECT_EQ(RunProgram({"jpeginfo", "-c", jpg}, out), 0) << name << ": " << Slurp(out);
      EXPECT_NE(Slurp(out).find(" OK"), std::string::npos) << Slurp(out);
    }
    return ReadPNM(pnm);
  }

  static inline std::filesystem::path dir;
};

// An 8-pixel periodic texture: every block alike, so the refinement scans'
// end-of-band runs span the whole image with many correction bits each.
Image Texture(int width, int height) {
  Image image{width, height, 3, std::vector<uint8_t>(size_t(width) * height * 3)};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        image.pixels[(size_t(y) * width + x) * 3 + c] = uint8_t(128 + 90 * ((x * (c + 3) + y * 5) % 8 < 4 ? 1 : -1));
  return image;
}

TEST_F(PeerProgressive, EveryScriptDecodesInThePeerLikeTheSequentialFrame) {
  struct Case {
    std::string name;
    Image picture;
    int level;
  } pictures[] = {
      {"rgb420", Picture(203, 157, 3), 4}, {"rgb444", Picture(203, 157, 3), 9}, {"grey", Picture(99, 61, 1), 8},
      {"texture", Texture(512, 256), 12},  {"tiny", Picture(17, 17, 3), 6},
  };
  for (Case& c : pictures) {
    const bool grey = c.picture.channels == 1;
    EncodeResult sequential = EncodeImage(c.picture, Options(c.level, 0, 2));
    ASSERT_EQ(sequential.result, 0);
    const Image reference = PeerDecode(c.name + "_seq", sequential.bytes, true);
    // Our decoder stands as far from the peer's fast transform on the
    // sequential frame (the hard-edged texture overshoots in both).
    const Image fastSequential =
        PeerDecode(c.name + "_seq_fast", sequential.bytes, false, {"-dct", "fast", "-nosmooth"});
    const DecodeResult oursSequential = Decode(sequential.bytes, grey ? 2 : 1, false, false);
    const int allowed = std::max(4, Compare(oursSequential.image, fastSequential, grey ? 1 : 3).maxAbs);
    for (int mode : {3, 5, 6, 7}) {
      SCOPED_TRACE(c.name + " mode " + std::to_string(mode));
      EncodeResult r = EncodeImage(c.picture, Options(c.level, mode));
      ASSERT_EQ(r.result, 0);
      const std::string name = c.name + "_mode" + std::to_string(mode);
      const Image peer = PeerDecode(name, r.bytes, true);
      // The same quantised coefficients, so the peer's pictures are identical.
      EXPECT_EQ(peer.pixels, reference.pixels);
      // Our decoder against the peer's fast transform, as the decoder's own peer test measures it.
      const Image fast = PeerDecode(name + "_fast", r.bytes, false, {"-dct", "fast", "-nosmooth"});
      DecodeResult ours = Decode(r.bytes, grey ? 2 : 1, false, false);
      ASSERT_EQ(ours.result, 0);
      EXPECT_EQ(ours.warnings, 0u);
      EXPECT_LE(Compare(ours.image, fast, grey ? 1 : 3).maxAbs, allowed);
      EXPECT_LE(Compare(ours.image, oursSequential.image, grey ? 1 : 3).maxAbs, 2);
      EXPECT_GE(Compare(ours.image, c.picture, grey ? 1 : 3).psnr, 25.0);
    }
  }
}

TEST_F(PeerProgressive, FourComponentsDecodeInThePeer) {
  Image picture = Picture(45, 33, 4);
  EncodeResult sequential = EncodeImage(picture, Options(5, 0, 2));
  ASSERT_EQ(sequential.result, 0);
  const Image reference = PeerDecode("cmyk_seq", sequential.bytes, false);
  for (int mode : {4, 7}) {
    SCOPED_TRACE(mode);
    EncodeResult r = EncodeImage(picture, Options(5, mode));
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(PeerDecode("cmyk_mode" + std::to_string(mode), r.bytes, false).pixels, reference.pixels);
  }
}

}  // namespace
