// A default develop of a script-made DNG of flat patches beside the same
// file developed by two independent raw developers, each read through the
// profile its TIFF embeds (LittleCMS) into CIE Lab: the mean colour
// difference per patch is reported. Default develops differ in their tone
// and colour choices, so the bound is loose: it catches a render that went
// wrong (swapped channels, a lost white balance, a wrong space), not taste.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_tag_types.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_params.h"
#include "raw/input/wz_read_negative.h"
#include "raw/pipe/wz_color_spaces.h"
#include "raw/pipe/wz_render_image.h"
#include "tests/raw/stages/StagesTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace {

using kestrin_test::RunProgram;

const std::string kPatches = KESTRIN_SOURCE_DIR "/tests/data/raw/render_patches.py";
constexpr int32 kRows = 240, kCols = 360, kPatchRows = 4, kPatchCols = 6;

struct Lab {
  double L, a, b;
};

// Mean RGB of the middle half of each patch, through the profile into Lab.
std::vector<Lab> PatchLab(const std::vector<float>& rgb, int32 rows, int32 cols, cmsHPROFILE profile) {
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t =
      cmsCreateTransform(profile, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
  std::vector<Lab> out;
  const int32 ph = rows / kPatchRows, pw = cols / kPatchCols;
  for (int32 i = 0; i < kPatchRows * kPatchCols; ++i) {
    const int32 r0 = (i / kPatchCols) * ph, c0 = (i % kPatchCols) * pw;
    double sum[3] = {};
    int32 n = 0;
    for (int32 r = r0 + ph / 4; r < r0 + ph * 3 / 4; ++r)
      for (int32 c = c0 + pw / 4; c < c0 + pw * 3 / 4; ++c, ++n)
        for (int32 p = 0; p < 3; ++p) sum[p] += rgb[(size_t(r) * cols + c) * 3 + p];
    const double mean[3] = {sum[0] / n, sum[1] / n, sum[2] / n};
    cmsCIELab v;
    if (t) cmsDoTransform(t, mean, &v, 1);
    out.push_back({v.L, v.a, v.b});
  }
  if (t) cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  return out;
}

double MeanDeltaE(const std::vector<Lab>& x, const std::vector<Lab>& y) {
  double sum = 0;
  for (size_t i = 0; i < x.size(); ++i) sum += std::hypot(x[i].L - y[i].L, x[i].a - y[i].a, x[i].b - y[i].b);
  return sum / double(x.size());
}

// Our develop: default settings into linear ProPhoto at 16 bits.
std::vector<Lab> OurPatches(const std::string& dng) {
  wz_host host;
  dng_file_stream stream(dng.c_str());
  std::unique_ptr<wz_negative> negative = ReadNegative(host, stream);
  wz_params settings;
  settings.fColorSpaceKind = 8;
  settings.fOutput.fBitDepth = 16;
  std::unique_ptr<dng_image> image = wz_render_to_new_image_at_crop_size(host, *negative, settings);
  EXPECT_EQ(image->Bounds(), dng_int_rect(0, 0, kRows, kCols));
  EXPECT_EQ(image->PixelType(), uint32(ttShort));
  const std::vector<uint16> planar = raw_stages_test::ReadImage<uint16>(*image);
  std::vector<float> rgb(planar.size());
  const size_t plane = size_t(kRows) * kCols;
  for (size_t i = 0; i < plane; ++i)
    for (size_t p = 0; p < 3; ++p) rgb[i * 3 + p] = planar[p * plane + i] / 65535.0f;
  uint32 size = 0;
  const uint8* data = nullptr;
  EXPECT_TRUE(dng_space_ProPhoto_Linear::Get().EmbeddedProfileData(size, data));
  cmsHPROFILE profile = cmsOpenProfileFromMem(data, size);
  std::vector<Lab> lab = PatchLab(rgb, kRows, kCols, profile);
  cmsCloseProfile(profile);
  return lab;
}

// A peer's 16-bit TIFF through its embedded profile.
std::vector<Lab> PeerPatches(const kestrin_test::TempFolder& dir, const std::string& tif) {
  const std::string bin = tif + ".bin", icc = tif + ".icc";
  EXPECT_EQ(RunProgram({kestrin_test::kSystemPython, kPatches, "tiff", tif, bin, icc}, dir / "convert.log"), 0);
  int32 rows = 0, cols = 0;
  std::ifstream(bin + ".txt") >> rows >> cols;
  EXPECT_EQ(rows, kRows);
  EXPECT_EQ(cols, kCols);
  if (rows != kRows || cols != kCols) return {};
  std::vector<float> rgb(size_t(rows) * cols * 3);
  std::ifstream(bin, std::ios::binary).read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size() * 4));
  std::stringstream bytes;
  bytes << std::ifstream(icc, std::ios::binary).rdbuf();
  const std::string profileBytes = bytes.str();
  EXPECT_FALSE(profileBytes.empty()) << tif << " embeds no profile";
  cmsHPROFILE profile = cmsOpenProfileFromMem(profileBytes.data(), cmsUInt32Number(profileBytes.size()));
  if (!profile) return {};
  std::vector<Lab> lab = PatchLab(rgb, rows, cols, profile);
  cmsCloseProfile(profile);
  return lab;
}

void Report(const char* peer, const std::vector<Lab>& ours, const std::vector<Lab>& theirs) {
  ASSERT_EQ(theirs.size(), ours.size());
  const double all = MeanDeltaE(ours, theirs);
  const std::vector<Lab> oursGrey(ours.begin(), ours.begin() + 6), theirsGrey(theirs.begin(), theirs.begin() + 6);
  const double grey = MeanDeltaE(oursGrey, theirsGrey);
  std::printf("mean dE76 against %s: %.2f over 24 patches, %.2f over the 6 greys\n", peer, all, grey);
  double hue = 0;
  for (size_t i = 6; i < ours.size(); ++i)
    hue = std::max(hue, std::fabs(std::remainder(
                            std::atan2(ours[i].b, ours[i].a) - std::atan2(theirs[i].b, theirs[i].a), 2 * M_PI)));
  std::printf("largest hue angle difference of a coloured patch: %.2f degrees\n", hue * 180 / M_PI);
  ::testing::Test::RecordProperty(std::string(peer) + "_mean_dE", std::to_string(all));
  for (size_t i = 0; i < ours.size(); ++i)
    std::printf("  patch %2zu  ours L %5.1f a %6.1f b %6.1f   %s L %5.1f a %6.1f b %6.1f\n", i, ours[i].L, ours[i].a,
                ours[i].b, peer, theirs[i].L, theirs[i].a, theirs[i].b);
  EXPECT_LT(all, 30.0) << peer;
  // Tone curves differ, hues should not: greys stay grey, and every coloured
  // patch keeps its hue angle within a few degrees.
  for (size_t i = 0; i < ours.size(); ++i) {
    const double chroma = std::hypot(ours[i].a, ours[i].b);
    if (i < 6) {
      EXPECT_LT(chroma, 2.0) << i;
      continue;
    }
    const double d = std::remainder(std::atan2(ours[i].b, ours[i].a) - std::atan2(theirs[i].b, theirs[i].a), 2 * M_PI);
    EXPECT_LT(std::fabs(d) * 180 / M_PI, 6.0) << peer << " patch " << i;
  }
}

}  // namespace

TEST(RenderPeer, DefaultDevelopBesidePeerDevelopers) {
  kestrin_test::TempFolder dir("kestrin-render-peer");
  const std::string dng = dir / "patches.dng";
  ASSERT_EQ(RunProgram({kestrin_test::kSystemPython, kPatches, "dng", dng}, dir / "make.log"), 0);
  const std::vector<Lab> ours = OurPatches(dng);

  // Linear Rec. 2020 at 16 bits, settings of a fresh configuration.
  const std::string dt = dir / "dt.tif";
  ASSERT_EQ(RunProgram({"darktable-cli", dng, dt, "--icc-type", "LIN_REC2020", "--apply-custom-presets", "false",
                        "--core", "--configdir", dir / "dtconfig", "--cachedir", dir / "dtcache", "--library",
                        ":memory:", "--conf", "plugins/imageio/format/tiff/bpp=16"},
                       dir / "dt.log"),
            0);
  Report("darktable-cli", ours, PeerPatches(dir, dt));

  // ProPhoto primaries at 16 bits over the default raw profile.
  const std::string pp3 = dir / "wide.pp3";
  std::ofstream(pp3) << "[Version]\nAppVersion=5.9\nVersion=349\n\n[Color Management]\nOutputProfile=RTv4_Large\n";
  const std::string rt = dir / "rt.tif";
  ASSERT_EQ(RunProgram({"rawtherapee-cli", "-o", rt, "-b16", "-t", "-Y", "-d", "-p", pp3, "-c", dng}, dir / "rt.log"),
            0);
  Report("rawtherapee-cli", ours, PeerPatches(dir, rt));
}
