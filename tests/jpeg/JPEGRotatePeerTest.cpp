// Lossless rotation beside the peer: for cjpeg sources of several layouts,
// our output decoded by djpeg equals jpegtran's perfect transform decoded by
// djpeg, byte for byte, and where jpegtran's perfect mode refuses we answer -101.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/jpeg/JPEGEncoderTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"

using namespace jpeg_test;
using kestrin_test::RunProgram;
using kestrin_test::Slurp;

namespace {

class PeerRotate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = std::filesystem::temp_directory_path() / ("kestrin_jpeg_rotate_peer_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }
  void SetUp() override { KESTRIN_NEED_PEERS("cjpeg", "djpeg", "jpegtran", "jpeginfo"); }

  static std::string Path(const std::string& name) { return (dir / name).string(); }

  static void Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  static std::string CjpegSource(const std::string& name, const Image& picture, std::vector<std::string> options) {
    const std::string pnm = Path(name + (picture.channels == 1 ? ".pgm" : ".ppm"));
    {
      std::ofstream out(pnm, std::ios::binary);
      out << (picture.channels == 1 ? "P5\n" : "P6\n") << picture.width << ' ' << picture.height << "\n255\n";
      out.write(reinterpret_cast<const char*>(picture.pixels.data()), std::streamsize(picture.pixels.size()));
    }
    const std::string jpg = Path(name + ".jpg");
    std::vector<std::string> args = {"cjpeg"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"-outfile", jpg, pnm});
    EXPECT_EQ(RunProgram(args), 0) << name;
    return jpg;
  }

  // djpeg's picture; its standard error must stay empty.
  static Image PeerDecode(const std::string& jpg) {
    const std::string pnm = jpg + ".pnm", log = jpg + ".log";
    EXPECT_EQ(RunProgram({"djpeg", "-pnm", "-outfile", pnm, jpg}, log), 0) << jpg;
    EXPECT_EQ(Slurp(log), "") << jpg;
    return ReadPNM(pnm);
  }

  static inline std::filesystem::path dir;
};

struct VectorReader {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
  static uint8_t Skip(void* c, uint32_t n) {
    auto* r = static_cast<VectorReader*>(c);
    if (r->position + n > r->bytes->size()) return 0;
    r->position += n;
    return 1;
  }
  static uint8_t Read(void* c, void* buffer, uint32_t n, uint32_t* got) {
    auto* r = static_cast<VectorReader*>(c);
    const size_t k = std::min<size_t>(n, r->bytes->size() - r->position);
    if (k) std::memcpy(buffer, r->bytes->data() + r->position, k);
    r->position += k;
    if (got) *got = uint32_t(k);
    return k > 0;
  }
};

TEST_F(PeerRotate, EveryKindEqualsThePeersPerfectTransform) {
  struct Source {
    std::string name;
    int width, height, channels;
    std::vector<std::string> options;
  } sources[] = {
      {"s420", 64, 48, 3, {"-quality", "85", "-sample", "2x2"}},
      {"s420_short", 64, 40, 3, {"-quality", "85", "-sample", "2x2"}},
      {"s420_narrow", 70, 48, 3, {"-quality", "85", "-sample", "2x2"}},
      {"s422", 48, 32, 3, {"-quality", "90", "-sample", "2x1"}},
      {"s411", 64, 24, 3, {"-quality", "90", "-sample", "4x1"}},
      {"s444", 41, 24, 3, {"-quality", "95", "-sample", "1x1"}},
      {"grey", 40, 27, 1, {"-quality", "80", "-grayscale"}},
      // RGB components: the source's APP14 says they are not transformed.
      {"rgb", 48, 32, 3, {"-quality", "90", "-rgb"}},
      {"progressive", 64, 48, 3, {"-quality", "85", "-sample", "2x2", "-progressive"}},
      {"restarts", 64, 48, 3, {"-quality", "85", "-sample", "2x2", "-restart", "1B", "-optimize"}},
  };
  const std::vector<std::string> peerKinds[4] = {{}, {"-rotate", "90"}, {"-rotate", "180"}, {"-rotate", "270"}};
  for (const Source& s : sources) {
    Image picture = Picture(s.width, s.height, s.channels);
    const std::string jpg = CjpegSource(s.name, picture, s.options);
    const std::vector<uint8_t> bytes = ReadFile(jpg);
    for (int kind = 0; kind < 4; ++kind) {
      SCOPED_TRACE(s.name + " kind " + std::to_string(kind));
      const std::string theirs = Path(s.name + "_peer" + std::to_string(kind) + ".jpg");
      std::vector<std::string> args = {"jpegtran", "-perfect", "-copy", "none"};
      args.insert(args.end(), peerKinds[kind].begin(), peerKinds[kind].end());
      args.insert(args.end(), {"-outfile", theirs, jpg});
      const bool peerDone = RunProgram(args) == 0;

      nxjpeg_ensure_lib_init();
      NXJPEGRotateOptions options;
      NXJPEGRotateOptionsInitDefault(&options);
      options.rotation = kind;
      VectorReader reader{&bytes};
      MemoryWriter writer;
      const int32_t result =
          NXJPEGRotateImage({&reader, VectorReader::Skip, VectorReader::Read, nullptr}, writer.Record(), options);
      if (!peerDone) {
        EXPECT_EQ(result, kNXJPEG_RotateNotWholeMCU);
        EXPECT_TRUE(writer.bytes.empty());
        continue;
      }
      ASSERT_EQ(result, 0);
      const std::string ours = Path(s.name + "_ours" + std::to_string(kind) + ".jpg");
      Save(ours, writer.bytes);
      const std::string info = ours + ".info";
      EXPECT_EQ(RunProgram({"jpeginfo", "-c", ours}, info), 0) << Slurp(info);
      const Image a = PeerDecode(ours), b = PeerDecode(theirs);
      ASSERT_GT(a.width, 0);
      EXPECT_EQ(a.width, b.width);
      EXPECT_EQ(a.height, b.height);
      EXPECT_EQ(a.pixels, b.pixels);
    }
  }
}

}  // namespace
