// Renders of rendered files (JPEG and TIFF) with an embedded wide-gamut ICC
// profile that LittleCMS made, against LittleCMS converting the same pixels
// from that profile into the engine's sRGB.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_default_manager.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_render.h"
#include "raw/pipe/wz_render_image.h"
#include "raw/pipe/wz_zelv_context.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/ErrorCode.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace rendered_file_peer_test {

namespace {

const std::string kGenerator = KESTRIN_SOURCE_DIR "/tests/data/raw/pipe/make_rendered_files.py";

// A matrix-and-curve RGB profile of wide primaries, a D50 white and gamma
// 2.2, as LittleCMS writes it. Its gamut reaches far beyond sRGB's but
// stays within ProPhoto RGB, the engine's working space, where colours
// beyond it are clipped.
std::vector<uint8> WideGamutProfile() {
  const cmsCIExyY white = {0.3457, 0.3585, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.70, 0.29, 1.0}, {0.17, 0.80, 1.0}, {0.13, 0.04, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  cmsFreeToneCurve(gamma);
  return bytes;
}

class RenderedFile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    InitializeZelvEngine();
    sDir = new kestrin_test::TempFolder("kestrin-rendered-file");
    sProfile = new std::vector<uint8>(WideGamutProfile());
    const std::string icc = *sDir / "wide.icc";
    std::ofstream(icc, std::ios::binary).write(reinterpret_cast<const char*>(sProfile->data()), sProfile->size());
    ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython, kGenerator, sDir->Path().string(), icc}), 0);
  }
  static void TearDownTestSuite() {
    delete sDir;
    delete sProfile;
    sDir = nullptr;
    sProfile = nullptr;
  }
  static std::string Path(const char* name) { return *sDir / name; }

  static kestrin_test::TempFolder* sDir;
  static std::vector<uint8>* sProfile;
};
kestrin_test::TempFolder* RenderedFile::sDir = nullptr;
std::vector<uint8>* RenderedFile::sProfile = nullptr;

struct Peer {
  std::vector<uint8> srgb;   // 8-bit interleaved
  std::vector<bool> inside;  // the exact colour lies within sRGB
};

// LittleCMS's relative colorimetric conversion of the negative's own pixels
// from the profile into the engine's sRGB: 8-bit, and in double precision
// to tell the colours sRGB holds.
Peer PeerSRGB(const wz_negative& negative, const std::vector<uint8>& profile) {
  const dng_image& image = *negative.Stage3Image();
  uint32 size = 0;
  const uint8* srgb = nullptr;
  dng_space_sRGB::Get().EmbeddedProfileData(size, srgb);
  cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  cmsHPROFILE to = cmsOpenProfileFromMem(srgb, size);
  const bool wide = image.PixelType() == ttShort;
  const cmsUInt32Number in = wide ? TYPE_RGB_16_PLANAR : TYPE_RGB_8_PLANAR;
  cmsHTRANSFORM t = cmsCreateTransform(from, in, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  // The source in XYZ (D50), and through the inverse of sRGB's colorant
  // matrix into linear sRGB, unclipped.
  cmsHPROFILE xyz = cmsCreateXYZProfile();
  cmsHTRANSFORM exact =
      cmsCreateTransform(from, in, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  cmsMAT3 colorants, inverse;
  const cmsTagSignature tags[3] = {cmsSigRedColorantTag, cmsSigGreenColorantTag, cmsSigBlueColorantTag};
  for (int j = 0; j < 3; ++j) {
    const auto* c = static_cast<const cmsCIEXYZ*>(cmsReadTag(to, tags[j]));
    colorants.v[0].n[j] = c->X;
    colorants.v[1].n[j] = c->Y;
    colorants.v[2].n[j] = c->Z;
  }
  _cmsMAT3inverse(&colorants, &inverse);
  const uint32 pixels = image.Width() * image.Height();
  Peer peer{std::vector<uint8>(size_t(pixels) * 3), std::vector<bool>(pixels)};
  std::vector<cmsCIEXYZ> unclipped(pixels);
  const uint32 sample = wide ? 2 : 1;
  const std::vector<uint16> in16 = wide ? raw_stages_test::ReadImage<uint16>(image) : std::vector<uint16>();
  const std::vector<uint8> in8 = wide ? std::vector<uint8>() : raw_stages_test::ReadImage<uint8>(image);
  const void* source = wide ? static_cast<const void*>(in16.data()) : in8.data();
  cmsDoTransformLineStride(t, source, peer.srgb.data(), pixels, 1, pixels * sample, pixels * 3, pixels * sample, 0);
  cmsDoTransformLineStride(exact, source, unclipped.data(), pixels, 1, pixels * sample, pixels * 24, pixels * sample,
                           0);
  for (uint32 i = 0; i < pixels; ++i) {
    const cmsVEC3 x = {{unclipped[i].X, unclipped[i].Y, unclipped[i].Z}};
    cmsVEC3 rgb;
    _cmsMAT3eval(&rgb, &inverse, &x);
    peer.inside[i] = std::all_of(rgb.n, rgb.n + 3, [](double v) { return v >= 0.0 && v <= 1.0; });
  }
  cmsCloseProfile(xyz);
  cmsDeleteTransform(exact);
  cmsDeleteTransform(t);
  cmsCloseProfile(from);
  cmsCloseProfile(to);
  return peer;
}

// A JPEG and a 16-bit TIFF keep the profile they embed, render through the
// engine with a rendered image's default settings into 8-bit sRGB, and give
// LittleCMS's conversion of the same pixels within one code, saturated
// wide-gamut patches included.
TEST_F(RenderedFile, EmbeddedProfileRendersAsLittleCMSConverts) {
  for (const char* name : {"wide.jpg", "wide16.tif"}) {
    SCOPED_TRACE(name);
    wz_host host;
    dng_file_stream stream(Path(name).c_str());
    std::unique_ptr<wz_negative> negative;
    ASSERT_EQ(DngErrorOf([&] { negative = ReadNegative(host, stream); }), 0);
    ASSERT_NE(negative, nullptr);
    EXPECT_TRUE(negative->IsRendered());
    EXPECT_EQ(negative->SourceICCProfile(), *sProfile);
    wz_params settings = wz_default_manager::SettingsFor(*negative);
    settings.fColorSpaceKind = 5;
    std::unique_ptr<dng_image> image;
    ASSERT_EQ(DngErrorOf([&] { image = wz_render_to_new_image_at_crop_size(host, *negative, settings); }), 0);
    ASSERT_EQ(image->Bounds(), dng_int_rect(0, 0, 48, 64));
    const std::vector<uint8> ours = raw_stages_test::ReadImage<uint8>(*image);
    const Peer peer = PeerSRGB(*negative, *sProfile);
    const uint32 pixels = 48 * 64;
    int32 worstInside = 0, worstOutside = 0;
    uint32 outside = 0;
    for (uint32 i = 0; i < pixels; ++i) {
      outside += !peer.inside[i];
      for (uint32 p = 0; p < 3; ++p) {
        const int32 d = std::abs(int32(ours[size_t(p) * pixels + i]) - int32(peer.srgb[size_t(i) * 3 + p]));
        (peer.inside[i] ? worstInside : worstOutside) = std::max(peer.inside[i] ? worstInside : worstOutside, d);
      }
    }
    EXPECT_LE(worstInside, 1);
    // Beyond sRGB each engine clips in its own way (this one in its working
    // space first), which moves the darkest such colours by a few codes.
    EXPECT_LE(worstOutside, 4);
    // The chart reaches well beyond sRGB, and mostly stays within it.
    EXPECT_GT(outside, pixels / 20);
    EXPECT_LT(outside, pixels / 2);
  }
}

// A rendered image whose embedded profile does not fit its pixels (a grey
// profile for RGB) or does not parse renders as one that embeds none (sRGB
// for RGB, grey gamma 2.2 for grey), and a grey one renders grey: the
// colours a plain sRGB file holds come back within a code.
TEST_F(RenderedFile, UnfitProfilesCountAsNone) {
  uint32 size = 0;
  const uint8* bytes = nullptr;
  dng_space_GrayGamma22::Get().EmbeddedProfileData(size, bytes);
  const std::vector<uint8> gray(bytes, bytes + size);
  std::vector<uint8> mangled = *sProfile;
  std::fill(mangled.begin() + 128, mangled.end(), uint8(0xA5));
  const std::vector<uint8>& garbage = mangled;
  for (uint32 planes : {3u, 1u}) {
    std::vector<uint8> first;
    for (const std::vector<uint8>* icc : {static_cast<const std::vector<uint8>*>(nullptr), &gray, &garbage}) {
      SCOPED_TRACE(testing::Message() << planes << " planes, profile " << (icc ? icc->size() : 0));
      wz_host host;
      auto negative = wz_negative::Make(host);
      std::vector<uint8> samples(size_t(planes) * 16 * 24);
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = uint8(20 + (i * 37) % 200);
      negative->SetStage3Image(raw_stages_test::MakeImage<uint8>(dng_int_rect(0, 0, 16, 24), planes, ttByte, samples));
      negative->SetRendered(true);
      negative->SetSourceKind(wz_source_tiff);
      negative->SetColorChannels(planes);
      negative->SetDefaultCropSize(dng_unsigned_rational(24, 1), dng_unsigned_rational(16, 1));
      if (icc) negative->SetSourceICCProfile(*icc);
      wz_params settings = wz_default_manager::SettingsFor(*negative);
      settings.fColorSpaceKind = planes == 1 ? 11 : 5;
      std::unique_ptr<dng_image> image;
      ASSERT_EQ(DngErrorOf([&] { image = wz_render_to_new_image_at_crop_size(host, *negative, settings); }), 0);
      const std::vector<uint8> out = raw_stages_test::ReadImage<uint8>(*image);
      ASSERT_EQ(out.size(), samples.size());
      for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], samples[i], 1) << i;
      if (first.empty())
        first = out;
      else
        EXPECT_EQ(out, first);
    }
  }
}

}  // namespace

}  // namespace rendered_file_peer_test
