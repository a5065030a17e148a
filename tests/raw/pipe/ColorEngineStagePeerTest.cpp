// The colour-engine stage against LittleCMS converting the same pixels
// between the same profiles.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/pipe/wz_stage_image.h"
#include "raw/pipe/wz_zelv_context.h"
#include "raw/pipe/wz_zelv_glue.h"
#include "tests/raw/pipe/PipeTestStages.h"

using namespace raw_pipe_test;

namespace {

const dng_int_rect kArea(0, 0, 48, 64);

std::vector<uint8> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8>(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8> SpaceProfile(const dng_color_space& space) {
  uint32 size = 0;
  const uint8* data = nullptr;
  space.EmbeddedProfileData(size, data);
  return std::vector<uint8>(data, data + size);
}

// 16-bit RGB samples over the area, every 8-bit level of each channel met.
std::vector<uint16> Pixels(bool eightBit) {
  std::vector<uint16> pixels;
  for (int32 r = kArea.t; r < kArea.b; ++r)
    for (int32 c = kArea.l; c < kArea.r; ++c)
      for (uint32 p = 0; p < 3; ++p) {
        const uint16 v = SyntheticSample(r, c, p);
        pixels.push_back(eightBit ? uint16((v >> 8) * 257) : v);
      }
  return pixels;
}

// Our stage over the pixels, on tiles of the kind; 16-bit results.
std::vector<uint16_t> Ours(const std::vector<uint8>& source, const dng_color_space& destination,
                           const std::vector<uint16>& pixels, uint32 kind) {
  dng_simple_image image(kArea, 3, ttShort, gDefaultDNGAllocator);
  dng_pixel_buffer b = image.Buffer();
  for (int32 r = kArea.t; r < kArea.b; ++r)
    for (int32 c = kArea.l; c < kArea.r; ++c)
      for (uint32 p = 0; p < 3; ++p) *b.DirtyPixel_T<uint16>(r, c, p) = pixels[(size_t(r) * kArea.Width() + c) * 3 + p];
  wz_host host;
  wz_pipe pipe;
  const uint32 planes = destination.IsMonochrome() ? 1 : 3;
  CaptureStage sink(kArea, planes);
  AppendStage_GetImage(pipe, image);
  AppendStage_Zelv(pipe, wz_zelv_rgb, nullptr, source.data(), uint32(source.size()), destination, 1, true, 0, false);
  pipe.AppendStage(&sink, false);
  pipe.PrepareAndRun(host, kArea, kind);
  EXPECT_EQ(pipe.BufferKind(1), kind);
  return std::move(sink.fPixels);
}

struct Peer {
  cmsHPROFILE source, destination, lab;
  cmsHTRANSFORM toDestination16, toDestination8, toLab;
  bool gray;
  Peer(const std::vector<uint8>& src, const std::vector<uint8>& dst, bool isGray) : gray(isGray) {
    source = cmsOpenProfileFromMem(src.data(), cmsUInt32Number(src.size()));
    destination = cmsOpenProfileFromMem(dst.data(), cmsUInt32Number(dst.size()));
    lab = cmsCreateLab4Profile(nullptr);
    const cmsUInt32Number flags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE;
    toDestination16 = cmsCreateTransform(source, TYPE_RGB_16, destination, gray ? TYPE_GRAY_DBL : TYPE_RGB_DBL,
                                         INTENT_RELATIVE_COLORIMETRIC, flags);
    toDestination8 = cmsCreateTransform(source, TYPE_RGB_8, destination, gray ? TYPE_GRAY_8 : TYPE_RGB_8,
                                        INTENT_RELATIVE_COLORIMETRIC, flags);
    toLab = cmsCreateTransform(destination, gray ? TYPE_GRAY_DBL : TYPE_RGB_DBL, lab, TYPE_Lab_DBL,
                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  }
  ~Peer() {
    for (cmsHTRANSFORM t : {toDestination16, toDestination8, toLab})
      if (t) cmsDeleteTransform(t);
    for (cmsHPROFILE p : {source, destination, lab})
      if (p) cmsCloseProfile(p);
  }
  cmsCIELab Lab(const double* device) const {
    const double in[3] = {device[0], gray ? 0 : device[1], gray ? 0 : device[2]};
    cmsCIELab out;
    cmsDoTransform(toLab, in, &out, 1);
    return out;
  }
};

class ColorEngineStagePeer : public ::testing::Test {
 protected:
  void SetUp() override { InitializeZelvEngine(); }
  void TearDown() override { TerminateZelvEngine(); }
};

TEST_F(ColorEngineStagePeer, MatchesLittleCMS) {
  const struct {
    const char* name;
    std::vector<uint8> source;
    const dng_color_space& destination;
  } cases[] = {
      {"sRGB to grey", SpaceProfile(dng_space_sRGB::Get()), dng_space_GrayGamma22::Get()},
      {"sRGB file to ProPhoto", ReadFile("/usr/share/color/icc/colord/sRGB.icc"), dng_space_ProPhoto::Get()},
      {"ProPhoto to grey", SpaceProfile(dng_space_ProPhoto::Get()), dng_space_GrayGamma22::Get()},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_GT(k.source.size(), 128u);
    const bool gray = k.destination.IsMonochrome();
    const uint32 planes = gray ? 1 : 3;
    const Peer peer(k.source, SpaceProfile(k.destination), gray);
    ASSERT_TRUE(peer.toDestination16 && peer.toDestination8 && peer.toLab);

    // Float tiles: colour differences against the peer's double results.
    const std::vector<uint16> pixels = Pixels(false);
    const std::vector<uint16_t> ours = Ours(k.source, k.destination, pixels, wz_buffer_32);
    double worst = 0.0;
    size_t outside = 0;
    for (size_t i = 0; i < size_t(kArea.Width()) * kArea.Height(); ++i) {
      double theirs[3] = {}, mine[3] = {};
      cmsDoTransform(peer.toDestination16, &pixels[i * 3], theirs, 1);
      // Colours outside the destination's gamut are clipped in each engine's
      // own way; only those inside are compared.
      if (std::any_of(theirs, theirs + planes, [](double v) { return v < 0.0 || v > 1.0; })) {
        ++outside;
        continue;
      }
      for (uint32 p = 0; p < planes; ++p) mine[p] = ours[i * planes + p] / 65535.0;
      cmsCIELab a = peer.Lab(mine), b = peer.Lab(theirs);
      worst = std::max(worst, cmsCIE2000DeltaE(&a, &b, 1, 1, 1));
    }
    EXPECT_LT(worst, 0.1) << k.name;
    EXPECT_LT(outside, pixels.size() / 3 / 2);

    // 16-bit tiles of 8-bit data: within one code of the peer's 8-bit result.
    const std::vector<uint16> bytes = Pixels(true);
    const std::vector<uint16_t> ours16 = Ours(k.source, k.destination, bytes, wz_buffer_16);
    int worstCode = 0;
    for (size_t i = 0; i < size_t(kArea.Width()) * kArea.Height(); ++i) {
      double exact[3] = {};
      cmsDoTransform(peer.toDestination16, &bytes[i * 3], exact, 1);
      if (std::any_of(exact, exact + planes, [](double v) { return v < 0.0 || v > 1.0; })) continue;
      const uint8 in[3] = {uint8(bytes[i * 3] >> 8), uint8(bytes[i * 3 + 1] >> 8), uint8(bytes[i * 3 + 2] >> 8)};
      uint8 theirs[3] = {};
      cmsDoTransform(peer.toDestination8, in, theirs, 1);
      for (uint32 p = 0; p < planes; ++p) {
        const int mine = int(std::lround(ours16[i * planes + p] / 257.0));
        worstCode = std::max(worstCode, std::abs(mine - int(theirs[p])));
      }
    }
    EXPECT_LE(worstCode, 1) << k.name;
  }
}

}  // namespace
