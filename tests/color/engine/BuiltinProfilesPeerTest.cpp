// The built-in and made profiles read by independent tools: argyll's
// iccdump checks their structure, and LittleCMS converts with them next to
// the published profiles of the same spaces that Debian ships.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <lcms2_plugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "tests/color/engine/EngineTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"

namespace {

using zelv_test::F;
namespace fs = std::filesystem;

// Asks for the size first and then fills a buffer of exactly that size. The checks are non-fatal
// because a fatal one cannot be used in a function that returns a value, so a failure is reported
// here and the caller still receives a vector.
std::vector<uint8_t> Bytes(ZelvGlobals* context, ZelvProfile* p) {
  uint32_t size = 0;
  EXPECT_EQ(ZelvGetProfileDataSize(context, p, &size), 0u);
  std::vector<uint8_t> b(size);
  EXPECT_EQ(ZelvGetProfileData(context, p, b.data()), 0u);
  return b;
}

// Returns the profile as plain bytes and releases the engine object once they are copied out, so
// callers own nothing that needs releasing. When the engine gives no profile the failure is
// recorded and the vector is empty.
std::vector<uint8_t> Standard(ZelvGlobals* context, uint32_t code) {
  ZelvProfile* p = nullptr;
  EXPECT_EQ(ZelvGetStandardProfile(context, &p, code), 0u);
  if (!p) return {};
  auto b = Bytes(context, p);
  ZelvRelease(context, p);
  return b;
}

// Unpacks the code with the most significant byte first: 0x73524742 becomes "sRGB". ICC tag
// signatures are packed the same way, which is why the tag loop below can print them with this
// too.
std::string CodeName(uint32_t code) { return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)}; }

// A file that cannot be opened gives an empty string rather than an error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lab D50 of device values through a profile, relative colorimetric.
std::vector<cmsCIELab> ToLab(cmsHPROFILE profile, const std::vector<uint16_t>& device, uint32_t channels) {
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Only one-channel and three-channel RGB data are told apart here; profiles of other
  // three-channel spaces go through LabOf further down, whose format names no colour space.
  const cmsUInt32Number format = channels == 1 ? TYPE_GRAY_16 : TYPE_RGB_16;
  // Without these flags LittleCMS may replace the pipeline by a resampled table, and the table's
  // own error would then be counted against the profile under test.
  cmsHTRANSFORM t = cmsCreateTransform(profile, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  // One Lab value per pixel, zeroed at first, so a transform that could not be made leaves zeros
  // behind next to the recorded failure.
  std::vector<cmsCIELab> out(device.size() / channels);
  if (t) cmsDoTransform(t, device.data(), out.data(), cmsUInt32Number(out.size()));
  EXPECT_NE(t, nullptr);
  if (t) cmsDeleteTransform(t);
  cmsCloseProfile(lab);
  return out;
}

// Device values as interleaved 16-bit samples. A gray level v becomes v * 257, which takes 255
// exactly to 65535.
std::vector<uint16_t> Grid(uint32_t channels) {
  std::vector<uint16_t> v;
  if (channels == 1) {
    for (int i = 0; i < 256; ++i) v.push_back(uint16_t(i * 257));
    return v;
  }
  // 17 steps per channel make 4913 colours. The steps are 4096 apart, so the last would be 16 *
  // 4096 = 65536, one more than 16 bits hold; the clamp turns it into full scale instead of
  // letting it wrap to 0.
  for (int r = 0; r < 17; ++r)
    for (int g = 0; g < 17; ++g)
      for (int b = 0; b < 17; ++b)
        for (int c : {r, g, b}) v.push_back(uint16_t(std::min(65535, c * 4096)));
  return v;
}

// Pairs the colours by index, so both lists have to come from the same grid in the same order.
// Entries past the end of the shorter list are not compared.
double MaxDeltaE(const std::vector<cmsCIELab>& a, const std::vector<cmsCIELab>& b) {
  double worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    worst = std::max(worst, cmsCIE2000DeltaE(&a[i], &b[i], 1, 1, 1));
  return worst;
}

// LittleCMS copies the block when it opens a profile for reading, so a temporary vector may be
// passed, as in Open(Standard(...)). The caller closes the returned handle.
cmsHPROFILE Open(const std::vector<uint8_t>& b) { return cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size())); }

}  // namespace

// Writes the profiles to disk one by one, has iccdump parse those of version 2, reads their tags
// with LittleCMS and, for version 4, recomputes the profile ID with md5sum.
TEST(BuiltinProfilesPeer, EveryProfileReadsInPeers) {
  KESTRIN_NEED_PEERS("iccdump");
  zelv_test::Context context;
  // The process ID in the name keeps test runs that happen at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("kestrin_builtin_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const uint32_t codes[] = {F("sRGB"), F("aRGB"), F("KL98"), F("cmat"), F("lrRG"), F("GG18"), F("GG22"), F("sGra"),
                            F("DG10"), F("DG15"), F("DG20"), F("DG25"), F("DG30"), F("LD50"), F("pXYZ"), F("scF4"),
                            F("r6nf"), F("r6ns"), F("r6nS"), F("r6pf"), F("r6ps"), F("r6pS"), F("r7hf"), F("r7hs"),
                            F("r7hS"), F("rRGB"), F("esRG"), F("sYC8"), F("esY8"), F("cbde"), F("cbpr"), F("fXYZ")};
  // A profile made from chromaticities is put through the same checks as the built-in ones; its
  // bytes go first in the list below.
  const ZelvRGBChromaticities widePrimaries{2.2, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.329};
  ZelvProfile* display = nullptr;
  ASSERT_EQ(ZelvMakeRGBProfile(context, &display, &widePrimaries, 0, nullptr), 0u);
  std::vector<std::pair<std::string, std::vector<uint8_t>>> profiles = {{"display", Bytes(context, display)}};
  ZelvRelease(context, display);
  for (uint32_t code : codes) profiles.push_back({CodeName(code), Standard(context, code)});
  for (const auto& [name, bytes] : profiles) {
    // 128 bytes is the length of the ICC header. The fixed offsets read below, up to byte 99,
    // depend on this check, so it has to be fatal.
    ASSERT_GE(bytes.size(), 128u) << name;
    const fs::path file = dir / (name + ".icc");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // iccdump opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // iccdump reads version 2 only; LittleCMS reads every tag of both.
    if (bytes[8] == 2) {
      const fs::path log = dir / (name + ".txt");
      const int rc = kestrin_test::RunProgram({"iccdump", "-v", "3", file.string()}, log.string());
      const std::string text = Slurp(log.string());
      EXPECT_EQ(rc, 0) << name << "\n" << text;
      // Leaving out the first letter lets one search match both "Error" and "error"; the next line
      // does the same for "Warning". They catch complaints that iccdump prints while still exiting
      // with 0.
      EXPECT_EQ(text.find("rror"), std::string::npos) << name << "\n" << text;
      EXPECT_EQ(text.find("arning"), std::string::npos) << name << "\n" << text;
    }
    cmsHPROFILE p = Open(bytes);
    ASSERT_NE(p, nullptr) << name;
    const cmsInt32Number tags = cmsGetTagCount(p);
    EXPECT_GT(tags, 3) << name;
    // cmsReadTag parses the tag's contents, so a damaged tag shows up here even though the
    // directory that lists it is readable. The returned pointer belongs to the profile and must
    // not be freed.
    for (cmsInt32Number i = 0; i < tags; ++i) {
      const cmsTagSignature sig = cmsGetTagSignature(p, cmsUInt32Number(i));
      EXPECT_NE(cmsReadTag(p, sig), nullptr) << name << " tag " << CodeName(sig);
    }
    // Byte 8 of the header is the major version. The ID is compared for version 4 profiles only.
    if (bytes[8] == 4) {
      // The profile ID: MD5 of the bytes with flags, intent and ID zeroed.
      std::vector<uint8_t> zeroed = bytes;
      // These are the three header fields the ID leaves out: flags at 44 to 47, rendering intent
      // at 64 to 67 and the ID itself at 84 to 99. The ID could not be part of its own digest.
      std::fill(zeroed.begin() + 44, zeroed.begin() + 48, 0);
      std::fill(zeroed.begin() + 64, zeroed.begin() + 68, 0);
      std::fill(zeroed.begin() + 84, zeroed.begin() + 100, 0);
      const fs::path z = dir / (name + ".zeroed");
      std::ofstream(z, std::ios::binary)
          .write(reinterpret_cast<const char*>(zeroed.data()), std::streamsize(zeroed.size()));
      const fs::path sum = dir / (name + ".md5");
      ASSERT_EQ(kestrin_test::RunProgram({"md5sum", z.string()}, sum.string()), 0);
      char hex[33] = {};
      // Each call writes two digits and a terminator, and the next pair overwrites that
      // terminator. The last pair starts at index 30 and ends the string at index 32, which is why
      // the array has 33 characters.
      for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[84 + i]);
      // md5sum prints the 32 digits first and the file name after them, so only the start of its
      // output is compared.
      EXPECT_EQ(Slurp(sum.string()).substr(0, 32), std::string(hex)) << name;
    }
    cmsCloseProfile(p);
  }
  fs::remove_all(dir);
}

// Each built-in space against Debian's published profile of that space.
TEST(BuiltinProfilesPeer, ConvertLikeThePublishedProfiles) {
  zelv_test::Context context;
  // The codes do not always resemble the names of their spaces: 'aRGB' is paired with AppleRGB,
  // while AdobeRGB1998 belongs to 'KL98'.
  struct Case {
    uint32_t code;
    const char* published;
    uint32_t channels;
    double bound;
  } cases[] = {
      {F("sRGB"), "/usr/share/color/icc/colord/sRGB.icc", 3, 0.1},
      {F("aRGB"), "/usr/share/color/icc/colord/AppleRGB.icc", 3, 0.1},
      {F("KL98"), "/usr/share/color/icc/colord/AdobeRGB1998.icc", 3, 0.1},
      {F("cmat"), "/usr/share/color/icc/colord/ColorMatchRGB.icc", 3, 0.1},
      {F("lrRG"), "/usr/share/color/argyll/ref/ProPhotoLin.icm", 3, 0.1},
      {F("r7hf"), "/usr/share/color/argyll/ref/Rec709.icm", 3, 0.1},
      {F("r6pf"), "/usr/share/color/argyll/ref/EBU3213_PAL.icm", 3, 0.1},
      {F("r6nf"), "/usr/share/color/argyll/ref/SMPTE_RP145_NTSC.icm", 3, 0.1},
  };
  for (const auto& c : cases) {
    // A machine without the published profile skips that case with a message instead of failing.
    if (!fs::exists(c.published)) {
      std::printf("%s: %s missing, skipped\n", CodeName(c.code).c_str(), c.published);
      continue;
    }
    std::ifstream in(c.published, std::ios::binary);
    const std::vector<uint8_t> reference((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    cmsHPROFILE ours = Open(Standard(context, c.code));
    cmsHPROFILE theirs = Open(reference);
    ASSERT_NE(ours, nullptr);
    ASSERT_NE(theirs, nullptr);
    const auto grid = Grid(c.channels);
    // The same device numbers are read through both profiles, so the difference covers primaries,
    // white and tone curve together.
    const double worst = MaxDeltaE(ToLab(ours, grid, c.channels), ToLab(theirs, grid, c.channels));
    std::printf("%s vs %s: max dE2000 %.4f\n", CodeName(c.code).c_str(), c.published, worst);
    EXPECT_LE(worst, c.bound) << CodeName(c.code);
    cmsCloseProfile(ours);
    cmsCloseProfile(theirs);
  }
}

TEST(BuiltinProfilesPeer, StudioRangesAndGrayCurves) {
  zelv_test::Context context;
  // Studio codes reach black and white at their range ends.
  for (uint32_t code : {F("r7hs"), F("r6pS")}) {
    cmsHPROFILE p = Open(Standard(context, code));
    ASSERT_NE(p, nullptr);
    // The two codes scale their ranges differently. 'r7hs' has 8-bit codes stretched to 16 bits,
    // so 16 / 255 lands on 4112 and 235 / 255 on 60395; 'r6pS' has 8-bit codes times 256, so the
    // same ends are 4096 and 60160. Mixing them up would shift black and white by a visible step
    // in 16-bit codes.
    const double low = code == F("r7hs") ? 16 / 255.0 : 4096 / 65535.0;
    const double high = code == F("r7hs") ? 235 / 255.0 : 60160 / 65535.0;
    // Two neutral pixels, three samples at the low end followed by three at the high end; lab[0]
    // and lab[1] below follow that order.
    const std::vector<uint16_t> ends = {uint16_t(low * 65535 + 0.5),  uint16_t(low * 65535 + 0.5),
                                        uint16_t(low * 65535 + 0.5),  uint16_t(high * 65535 + 0.5),
                                        uint16_t(high * 65535 + 0.5), uint16_t(high * 65535 + 0.5)};
    const auto lab = ToLab(p, ends, 3);
    EXPECT_NEAR(lab[0].L, 0, 0.5) << CodeName(code);
    EXPECT_NEAR(lab[1].L, 100, 0.5) << CodeName(code);
    cmsCloseProfile(p);
  }
  // scRGB: 0.5 is black and 0.625 white (linear 0 and 1).
  {
    cmsHPROFILE p = Open(Standard(context, F("scF4")));
    ASSERT_NE(p, nullptr);
    // The code is 0.5 + linear / 8, so linear 1 sits at 0.625 and 18 % gray at 0.5 + 0.0225 =
    // 0.5225. For Y = 0.18 the lightness is 116 * 0.18^(1/3) - 16, about 49.5, which is the value
    // expected below.
    const uint16_t k = 32768, w = uint16_t(0.625 * 65535 + 0.5), g = uint16_t((0.5 + 0.18 / 8) * 65535 + 0.5);
    const auto lab = ToLab(p, {k, k, k, w, w, w, g, g, g}, 3);
    EXPECT_NEAR(lab[0].L, 0, 0.5);
    EXPECT_NEAR(lab[1].L, 100, 0.5);
    EXPECT_NEAR(lab[2].L, 49.5, 0.5);  // 18 % gray
    EXPECT_NEAR(lab[1].a, 0, 0.5);
    cmsCloseProfile(p);
  }
  // Gray gammas against LittleCMS's own gray profiles of the same curves.
  struct Gray {
    // The gammas are the multiples of 1/256 nearest to 1.8 and 2.2: 461 / 256 is about 1.8008 and
    // 563 / 256 about 2.1992. A reference with exactly 1.8 or 2.2 would be a slightly different
    // curve.
    uint32_t code;
    double gamma;
  } grays[] = {{F("GG18"), 461 / 256.0}, {F("GG22"), 563 / 256.0}};
  for (const auto& g : grays) {
    // The gray profile keeps its own copy of the curve, so the curve is freed separately at the
    // end of the loop.
    cmsToneCurve* curve = cmsBuildGamma(nullptr, g.gamma);
    cmsHPROFILE reference = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsHPROFILE ours = Open(Standard(context, g.code));
    ASSERT_NE(ours, nullptr);
    const auto grid = Grid(1);
    const double worst = MaxDeltaE(ToLab(ours, grid, 1), ToLab(reference, grid, 1));
    std::printf("%s vs gamma %.5f: max dE2000 %.4f\n", CodeName(g.code).c_str(), g.gamma, worst);
    EXPECT_LE(worst, 0.1);
    cmsCloseProfile(ours);
    cmsCloseProfile(reference);
    cmsFreeToneCurve(curve);
  }
  // Dot gain: the 50 % tone prints the gain darker.
  for (int gain : {10, 20, 30}) {
    // gain / 10 - 1 picks the entry: 10 gives 0, 20 gives 1 and 30 gives 2. Another gain in the
    // loop needs a matching entry here.
    const uint32_t codes[3] = {F("DG10"), F("DG20"), F("DG30")};
    cmsHPROFILE p = Open(Standard(context, codes[gain / 10 - 1]));
    ASSERT_NE(p, nullptr);
    const std::vector<uint16_t> mid = {uint16_t(128 * 257)};
    const auto lab = ToLab(p, mid, 1);
    // The tone a gains 4 * gain * a * (1 - a), a parabola that is zero at paper and solid ink and
    // reaches the full gain at a = 0.5. Code 128 is a tone of about 0.498; with a gain of 20 it
    // prints as 0.698, leaving y = 0.302, a lightness of about 61.8.
    const double a = 1 - 128 / 255.0, y = 1 - (a + 4 * gain / 100.0 * a * (1 - a));
    // Scaling the D50 white by y keeps the expected colour neutral, so only its lightness matters.
    cmsCIEXYZ xyz{y * 0.9642, y, y * 0.8249};
    cmsCIELab expected;
    cmsXYZ2Lab(cmsD50_XYZ(), &expected, &xyz);
    EXPECT_NEAR(lab[0].L, expected.L, 0.2) << gain;
    cmsCloseProfile(p);
  }
  // The Lab and XYZ profiles pass values through.
  cmsHPROFILE lab = Open(Standard(context, F("LD50")));
  cmsHPROFILE lab4 = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM t =
      cmsCreateTransform(lab, TYPE_Lab_DBL, lab4, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
  ASSERT_NE(t, nullptr);
  // The inputs serve as the expected outputs too. The middle one has a positive a and a negative
  // b, so a swapped or sign-flipped axis would show.
  const cmsCIELab in[3] = {{0, 0, 0}, {50, 20, -30}, {100, 0, 0}};
  cmsCIELab out[3];
  cmsDoTransform(t, in, out, 3);
  for (int i = 0; i < 3; ++i) EXPECT_LE(cmsCIE2000DeltaE(&in[i], &out[i], 1, 1, 1), 0.05) << i;
  cmsDeleteTransform(t);
  cmsCloseProfile(lab4);
  cmsCloseProfile(lab);
}

namespace {

// The curve is mirrored through zero for negative values and simply continues above 1, so colours
// outside the sRGB gamut keep their values instead of being clipped: 1.1 becomes about 1.243.
double SRGBToLinear(double x) {
  const double a = std::fabs(x), l = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
  return x < 0 ? -l : l;
}
// Inverse of the function above, mirrored for negative values in the same way.
double LinearToSRGB(double x) {
  const double a = std::fabs(x), v = a <= 0.0031308 ? 12.92 * a : 1.055 * std::pow(a, 1 / 2.4) - 0.055;
  return x < 0 ? -v : v;
}
// Clamps before scaling, since converting an out-of-range double to uint16_t is undefined; adding
// 0.5 rounds to nearest, so 0.5 becomes 32768.
uint16_t Code(double v) { return uint16_t(std::clamp(v, 0.0, 1.0) * 65535 + 0.5); }
// The nearest 8-bit code of a value, as a value.
double Byte(double v) { return std::clamp(std::round(v * 255), 0.0, 255.0) / 255; }

// Lab of 16-bit device values through a profile given by its bytes.
std::vector<cmsCIELab> LabOf(const std::vector<uint8_t>& profile, const std::vector<uint16_t>& device) {
  // Opens and closes the profile itself, unlike ToLab, which works on a handle that the caller
  // keeps.
  cmsHPROFILE p = Open(profile);
  EXPECT_NE(p, nullptr);
  if (!p) return {};
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Three 16-bit channels of whatever space the profile has.
  cmsHTRANSFORM t = cmsCreateTransform(p, CHANNELS_SH(3) | BYTES_SH(2), lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                       cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
  std::vector<cmsCIELab> out(device.size() / 3);
  EXPECT_NE(t, nullptr);
  if (t) {
    cmsDoTransform(t, device.data(), out.data(), cmsUInt32Number(out.size()));
    cmsDeleteTransform(t);
  }
  cmsCloseProfile(lab);
  cmsCloseProfile(p);
  return out;
}

// R'G'B' (sRGB-encoded) to the 8-bit YCC code range, chroma centred on 128.
void ToYCC(const double rgb[3], double ycc[3]) {
  // The luma weights add up to 1 and the weights of each chroma row to 0, so a neutral colour has
  // both chromas at 128 / 255. The results are not rounded or clamped here: pure blue gives a
  // second component of about 1.002, which Byte later holds at 255.
  ycc[0] = 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2];
  ycc[1] = -0.168736 * rgb[0] - 0.331264 * rgb[1] + 0.5 * rgb[2] + 128 / 255.0;
  ycc[2] = 0.5 * rgb[0] - 0.418688 * rgb[1] - 0.081312 * rgb[2] + 128 / 255.0;
}

}  // namespace

// The table profiles against their spaces' definitions: each encodes a
// grid of sRGB or ROMM colours its own way and must show the colours the
// matrix profile of the same primaries shows.
TEST(BuiltinProfilesPeer, TableProfilesFollowTheirDefinitions) {
  zelv_test::Context context;
  // 'rRGB' is judged against the linear profile of the same primaries, so its tone law is worked
  // out in this test rather than taken from another profile.
  const auto srgb = Standard(context, F("sRGB")), linearRomm = Standard(context, F("lrRG"));
  struct Case {
    uint32_t code;
    const std::vector<uint8_t>* reference;
    double bound;
  } cases[] = {
      {F("rRGB"), &linearRomm, 0.1}, {F("esRG"), &srgb, 0.1}, {F("sYC8"), &srgb, 0.1}, {F("esY8"), &srgb, 0.1}};
  for (const Case& c : cases) {
    std::vector<uint16_t> ours, theirs;
    for (int r = 0; r <= 8; ++r)
      for (int g = 0; g <= 8; ++g)
        for (int b = 0; b <= 8; ++b) {
          // Nine steps per channel, 729 colours, as encoded values from 0 to 1.
          const double v[3] = {r / 8.0, g / 8.0, b / 8.0};
          double ycc[3];
          ToYCC(v, ycc);
          for (int i = 0; i < 3; ++i) {
            switch (c.code) {
              case F("rRGB"):
                // The reference is linear: ROMM's 1.8 law with its toe.
                ours.push_back(Code(v[i]));
                // The straight toe meets the power law at 1 / 32: both (1 / 32) / 16 and (1 /
                // 32)^1.8 equal 1 / 512.
                theirs.push_back(Code(v[i] < 1 / 32.0 ? v[i] / 16 : std::pow(v[i], 1.8)));
                break;
              case F("esRG"):
                // Black is code 24576 and white 24576 + 32640 = 57216. The room on both sides
                // holds values from about -0.75 to 1.25, so colours outside sRGB can be stored.
                ours.push_back(uint16_t(32640 * v[i] + 24576 + 0.5));
                theirs.push_back(Code(v[i]));
                break;
              // Both YCC codes come here. Their reference entry cannot be pushed per component,
              // because it needs all three rounded codes; the block after the loop adds it.
              default: ours.push_back(Code(Byte(ycc[i])));
            }
          }
          if (c.code == F("sYC8") || c.code == F("esY8")) {
            // The reference shows the R'G'B' the 8-bit codes stand for;
            // colours they put outside sRGB are left to the test below.
            const double y = Byte(ycc[0]), cb = Byte(ycc[1]) - 128 / 255.0, cr = Byte(ycc[2]) - 128 / 255.0;
            // The reference is decoded from the rounded codes, not from v, because rounding to 8
            // bits already moves the colour and that shift would otherwise be blamed on the
            // profile.
            const double e[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
            if (*std::min_element(e, e + 3) < 0 || *std::max_element(e, e + 3) > 1) {
              // The three samples just added are taken back when the colour is dropped. Otherwise
              // the two lists would go out of step and later colours would be compared with the
              // wrong partners.
              ours.resize(ours.size() - 3);
              continue;
            }
            for (double v : e) theirs.push_back(Code(v));
          }
        }
    const auto a = LabOf(Standard(context, c.code), ours), b = LabOf(*c.reference, theirs);
    const double worst = MaxDeltaE(a, b);
    std::printf("%s: max dE2000 %.4f\n", CodeName(c.code).c_str(), worst);
    EXPECT_LE(worst, c.bound) << CodeName(c.code);
  }

  // Beyond the sRGB gamut: e-sYCC and e-sRGB keep a colour that sYCC clips.
  const double wide[3] = {1.1, 0.5, 0.3};
  double ycc[3];
  ToYCC(wide, ycc);
  // The codes themselves lose only their rounding: the components are about 0.657, 0.301 and
  // 0.818, well inside the range. The clipping expected of 'sYC8' therefore has to happen in the
  // profile.
  const std::vector<uint16_t> yccCodes = {Code(Byte(ycc[0])), Code(Byte(ycc[1])), Code(Byte(ycc[2]))};
  // Red becomes 32640 * 1.1 + 24576 = 60480, above the code for white and still below 65535.
  const std::vector<uint16_t> esrgbCodes = {uint16_t(32640 * wide[0] + 24576.5), uint16_t(32640 * wide[1] + 24576.5),
                                            uint16_t(32640 * wide[2] + 24576.5)};
  const cmsCIELab extendedY = LabOf(Standard(context, F("esY8")), yccCodes)[0];
  const cmsCIELab extendedR = LabOf(Standard(context, F("esRG")), esrgbCodes)[0];
  const cmsCIELab clipped = LabOf(Standard(context, F("sYC8")), yccCodes)[0];
  // The expected colour straight from the colorants.
  const double linear[3] = {SRGBToLinear(wide[0]), SRGBToLinear(wide[1]), SRGBToLinear(wide[2])};
  // The rows are the D50-adapted sRGB colorants and add up to the D50 white. The linear red of
  // about 1.243 goes in unclamped.
  cmsCIEXYZ xyz{0.4361 * linear[0] + 0.3851 * linear[1] + 0.1431 * linear[2],
                0.2225 * linear[0] + 0.7169 * linear[1] + 0.0606 * linear[2],
                0.0139 * linear[0] + 0.0971 * linear[1] + 0.7141 * linear[2]};
  cmsCIELab expected;
  cmsXYZ2Lab(cmsD50_XYZ(), &expected, &xyz);
  // The YCC bound is wider because its input was rounded to 8-bit codes, while the e-sRGB input
  // has 16 bits. The third check is a lower bound: it fails if 'sYC8' stops clipping.
  EXPECT_LE(cmsCIE2000DeltaE(&expected, &extendedY, 1, 1, 1), 0.5);
  EXPECT_LE(cmsCIE2000DeltaE(&expected, &extendedR, 1, 1, 1), 0.2);
  EXPECT_GE(cmsCIE2000DeltaE(&expected, &clipped, 1, 1, 1), 2.0);

  // e-sRGB written back from the connection space gives its own codes.
  {
    cmsHPROFILE p = Open(Standard(context, F("esRG")));
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM t = cmsCreateTransform(lab, TYPE_Lab_DBL, p, TYPE_RGB_16, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(t, nullptr);
    uint16_t back[3];
    // The input is the Lab value this same profile produced from esrgbCodes, so this tests that
    // its two directions undo each other. A tolerance of 40 codes is about 0.0012 of the distance
    // from black to white.
    cmsDoTransform(t, &extendedR, back, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], esrgbCodes[size_t(i)], 40) << i;
    cmsDeleteTransform(t);
    cmsCloseProfile(lab);
    cmsCloseProfile(p);
  }

  // Dichromat views: white stays white, and two colours that differ only in
  // the missing cone's response look alike.
  const double lms[3][3] = {{17.8824, 43.5161, 4.11935}, {3.45565, 27.1554, 3.86714}, {0.0299566, 0.184309, 1.46709}};
  for (uint32_t code : {F("cbpr"), F("cbde")}) {
    // The row of lms whose response is missing: the first for 'cbpr', the second for 'cbde'.
    const int cone = code == F("cbpr") ? 0 : 1;
    // A linear RGB step that moves only that cone: a column of the inverse.
    cmsMAT3 m, inverse;
    for (int r = 0; r < 3; ++r)
      for (int j = 0; j < 3; ++j) m.v[r].n[j] = lms[r][j];
    // Multiplying lms by column `cone` of its inverse gives 1 in that row and 0 in the other two,
    // so a step along the column leaves the two remaining cones unchanged.
    ASSERT_TRUE(_cmsMAT3inverse(&m, &inverse));
    double step[3], scale = 0;
    // The assignment inside the call fills step while the loop finds its largest component.
    // Dividing by that makes the largest change 0.15 in linear light.
    for (int i = 0; i < 3; ++i) scale = std::max(scale, std::fabs(step[i] = inverse.v[i].n[cone]));
    // White goes first, so index 0 is the white check and indexes 1 and 2 are the pair of colours.
    std::vector<uint16_t> codes = {65535, 65535, 65535};
    // Starting from a linear gray of 0.4, the components stay between 0.25 and 0.55. Nothing is
    // clamped, which matters because a clamped component would disturb the other cones too. The
    // cone step is linear, so the values are encoded afterwards.
    for (double t : {-0.15, 0.15})
      for (int i = 0; i < 3; ++i) codes.push_back(Code(LinearToSRGB(0.4 + t * step[i] / scale)));
    const auto seen = LabOf(Standard(context, code), codes);
    const auto normal = LabOf(srgb, codes);
    EXPECT_NEAR(seen[0].L, 100, 0.2) << CodeName(code);
    EXPECT_NEAR(seen[0].a, 0, 0.2) << CodeName(code);
    EXPECT_NEAR(seen[0].b, 0, 0.2) << CodeName(code);
    // Shows that the pair really differs in normal vision; without it the next check could pass
    // with two colours that were nearly equal to begin with.
    EXPECT_GE(cmsCIE2000DeltaE(&normal[1], &normal[2], 1, 1, 1), 5.0) << CodeName(code);
    EXPECT_LE(cmsCIE2000DeltaE(&seen[1], &seen[2], 1, 1, 1), 0.5) << CodeName(code);
  }

  // Flat XYZ: device values are XYZ relative to the D50 white, both ways.
  {
    cmsHPROFILE p = Open(Standard(context, F("fXYZ")));
    cmsHPROFILE xyzProfile = cmsCreateXYZProfile();
    const cmsUInt32Number device16 = CHANNELS_SH(3) | BYTES_SH(2);
    cmsHTRANSFORM in = cmsCreateTransform(p, device16, xyzProfile, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                          cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    cmsHTRANSFORM out = cmsCreateTransform(xyzProfile, TYPE_XYZ_DBL, p, device16, INTENT_RELATIVE_COLORIMETRIC,
                                           cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // 0x8000 is 1.0, as in the connection space's encoding.
    const uint16_t device[3] = {0x4000, 0x8000, 0x6000};
    cmsCIEXYZ v;
    cmsDoTransform(in, device, &v, 1);
    EXPECT_NEAR(v.X, 0.5 * 0.9642, 0.002);
    EXPECT_NEAR(v.Y, 1.0, 0.002);
    EXPECT_NEAR(v.Z, 0.75 * 0.8249, 0.002);
    uint16_t back[3];
    const cmsCIEXYZ white{0.9642, 1.0, 0.8249};
    cmsDoTransform(out, &white, back, 1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back[c], 0x8000, 2) << c;
    // Relative to the white, X is 1.99 / 0.9642, about 2.06, while the largest code stands for
    // just under 2. It has to stop at 65535 instead of wrapping round; Y at half the white gives
    // 0x4000.
    const cmsCIEXYZ bright{1.99, 0.5, 0.0};
    cmsDoTransform(out, &bright, back, 1);
    EXPECT_EQ(back[0], 65535);
    EXPECT_NEAR(back[1], 0x4000, 2);
    EXPECT_EQ(back[2], 0);
    cmsDeleteTransform(in);
    cmsDeleteTransform(out);
    cmsCloseProfile(xyzProfile);
    cmsCloseProfile(p);
  }
}

// Debian's published profiles are equivalent to the built-in profiles of
// the same spaces, and only to those.
TEST(BuiltinProfilesPeer, PublishedProfilesAreEquivalent) {
  zelv_test::Context context;
  struct Case {
    const char* published;
    uint32_t code;
    uint32_t equivalent;
  } cases[] = {
      {"/usr/share/color/icc/colord/sRGB.icc", F("sRGB"), 1},
      {"/usr/share/color/icc/colord/AdobeRGB1998.icc", F("KL98"), 1},
      {"/usr/share/color/icc/colord/ColorMatchRGB.icc", F("cmat"), 1},
      {"/usr/share/color/icc/colord/AppleRGB.icc", F("aRGB"), 1},
      {"/usr/share/color/icc/colord/AppleRGB.icc", F("sRGB"), 0},
      {"/usr/share/color/icc/colord/AdobeRGB1998.icc", F("sRGB"), 0},
  };
  for (const auto& c : cases) {
    if (!fs::exists(c.published)) continue;
    std::ifstream in(c.published, std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ZelvProfile* theirs = nullptr;
    ZelvProfile* ours = nullptr;
    ASSERT_EQ(ZelvMakeProfileFromMemory(context, &theirs, b.data(), uint32_t(b.size())), 0u);
    ASSERT_EQ(ZelvGetStandardProfile(context, &ours, c.code), 0u);
    // Starts at a value that is neither 0 nor 1, so a call that leaves the result unwritten fails
    // in both kinds of case.
    uint32_t e = 9;
    EXPECT_EQ(ZelvProfilesEquivalent(context, theirs, ours, &e), 0u);
    EXPECT_EQ(e, c.equivalent) << c.published << " " << CodeName(c.code);
    ZelvRelease(context, theirs);
    ZelvRelease(context, ours);
  }
}
