// Transforms between Debian's ICC profiles against LittleCMS: both outputs
// are read back to Lab through the destination profile by LittleCMS, and
// their CIEDE2000 difference is reported per profile pair and intent.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "tests/color/engine/EngineTestSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace transform_peer_test {

namespace {

using zelv_test::F;
namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Space {
  uint32_t channels;
  uint32_t layout16;     // engine 16-bit layout
  cmsUInt32Number lcms;  // LittleCMS 16-bit format
};

Space SpaceOf(uint32_t space) {
  switch (space) {
    case F("RGB "): return {3, F("PRGB"), TYPE_RGB_16};
    case F("CMYK"): return {4, F("CMYK"), TYPE_CMYK_16};
    case F("GRAY"): return {1, F("G15K"), TYPE_GRAY_16};
    default: return {0, 0, 0};
  }
}

// Engine 16-bit words (0x8000 full scale; CMYK stores the complement of the
// ink) from LittleCMS words (65535 full scale; CMYK ink) and back.
uint16_t ToEngine(uint16_t v, bool cmyk) {
  const uint32_t e = (uint32_t(v) * 32768 + 32767) / 65535;
  return uint16_t(cmyk ? 32768 - e : e);
}
uint16_t FromEngine(uint16_t e, bool cmyk) {
  if (cmyk) e = uint16_t(32768 - std::min<uint16_t>(e, 32768));
  return uint16_t((uint32_t(std::min<uint16_t>(e, 32768)) * 65535 + 16384) / 32768);
}

// Source samples: a dense grid plus smooth "photographic" content (soft
// gradients with some noise), as LittleCMS 16-bit words.
std::vector<uint16_t> Samples(uint32_t channels) {
  std::vector<uint16_t> s;
  const int levels = channels == 4 ? 6 : channels == 3 ? 12 : 257;
  std::vector<int> idx(channels, 0);
  for (;;) {
    for (uint32_t c = 0; c < channels; ++c) s.push_back(uint16_t(idx[c] * 65535 / (levels - 1)));
    uint32_t c = 0;
    while (c < channels && ++idx[c] == levels) idx[c++] = 0;
    if (c == channels) break;
  }
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, 0.01);
  for (int i = 0; i < 1500; ++i) {
    const double t = i / 1500.0;
    for (uint32_t c = 0; c < channels; ++c) {
      double v = 0.5 + 0.4 * std::sin(6.0 * t + 1.7 * c) * std::cos(2.3 * t * (c + 1)) + noise(rng);
      s.push_back(uint16_t(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5));
    }
  }
  return s;
}

struct Result {
  double mean = 0, max = 0;
  std::string worst;  // the pixel of the largest difference
};

// Our transform and LittleCMS's over the same pixels.
Result Compare(const std::string& source, const std::string& destination, int intent, bool bpc) {
  const auto sb = ReadBytes(source), db = ReadBytes(destination);
  cmsHPROFILE ls = cmsOpenProfileFromMem(sb.data(), cmsUInt32Number(sb.size()));
  cmsHPROFILE ld = cmsOpenProfileFromMem(db.data(), cmsUInt32Number(db.size()));
  EXPECT_TRUE(ls && ld);
  const Space ss = SpaceOf(cmsGetColorSpace(ls) == cmsSigRgbData    ? F("RGB ")
                           : cmsGetColorSpace(ls) == cmsSigCmykData ? F("CMYK")
                                                                    : F("GRAY"));
  const Space ds = SpaceOf(cmsGetColorSpace(ld) == cmsSigRgbData    ? F("RGB ")
                           : cmsGetColorSpace(ld) == cmsSigCmykData ? F("CMYK")
                                                                    : F("GRAY"));
  const bool sCMYK = ss.channels == 4, dCMYK = ds.channels == 4;
  const std::vector<uint16_t> in = Samples(ss.channels);
  const size_t n = in.size() / ss.channels;

  cmsHTRANSFORM peer = cmsCreateTransform(ls, ss.lcms, ld, ds.lcms, cmsUInt32Number(intent),
                                          cmsFLAGS_NOOPTIMIZE | (bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0));
  std::vector<uint16_t> theirs(n * ds.channels);
  cmsDoTransform(peer, in.data(), theirs.data(), cmsUInt32Number(n));
  cmsDeleteTransform(peer);

  zelv_test::Context context;
  ZelvProfile* zs = nullptr;
  ZelvProfile* zd = nullptr;
  EXPECT_EQ(ZelvMakeProfileFromMemory(context, &zs, sb.data(), uint32_t(sb.size())), 0u);
  EXPECT_EQ(ZelvMakeProfileFromMemory(context, &zd, db.data(), uint32_t(db.size())), 0u);
  ZelvTransform* t = nullptr;
  const uint32_t compensate[] = {1, F("kptc"), bpc ? 1u : 0u};
  EXPECT_EQ(ZelvMakeTransform(context, &t, zs, zd, intent, compensate), 0u);
  Result r;
  if (!t) return r;
  const uint32_t sw = ss.channels == 3 ? 4 : ss.channels, dw = ds.channels == 3 ? 4 : ds.channels;
  std::vector<uint16_t> src(n * sw, 0), dst(n * dw, 0);
  for (size_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < ss.channels; ++c)
      src[i * sw + (sw - ss.channels) + c] = ToEngine(in[i * ss.channels + c], sCMYK);
  EXPECT_EQ(ZelvApplyTransformRun(context, t, src.data(), dst.data(), uint32_t(n), ss.layout16, ds.layout16, nullptr),
            0u);
  std::vector<uint16_t> ours(n * ds.channels);
  for (size_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < ds.channels; ++c)
      ours[i * ds.channels + c] = FromEngine(dst[i * dw + (dw - ds.channels) + c], dCMYK);
  ZelvRelease(context, t);
  ZelvRelease(context, zs);
  ZelvRelease(context, zd);

  // Both outputs to Lab through the destination profile, by LittleCMS.
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  cmsHTRANSFORM toLab = cmsCreateTransform(ld, ds.lcms, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  std::vector<cmsCIELab> a(n), b(n);
  cmsDoTransform(toLab, ours.data(), a.data(), cmsUInt32Number(n));
  cmsDoTransform(toLab, theirs.data(), b.data(), cmsUInt32Number(n));
  cmsDeleteTransform(toLab);
  cmsCloseProfile(lab);
  cmsCloseProfile(ls);
  cmsCloseProfile(ld);
  for (size_t i = 0; i < n; ++i) {
    const double d = cmsCIE2000DeltaE(&a[i], &b[i], 1, 1, 1);
    r.mean += d;
    if (d > r.max) {
      r.max = d;
      char text[160];
      std::snprintf(text, sizeof text, "in %u %u %u %u: Lab %.2f %.2f %.2f vs %.2f %.2f %.2f", in[i * ss.channels],
                    ss.channels > 1 ? in[i * ss.channels + 1] : 0, ss.channels > 2 ? in[i * ss.channels + 2] : 0,
                    ss.channels > 3 ? in[i * ss.channels + 3] : 0, a[i].L, a[i].a, a[i].b, b[i].L, b[i].a, b[i].b);
      r.worst = text;
    }
  }
  r.mean /= double(n);
  return r;
}

struct Pair {
  std::string source;
  std::string destination;
  double bound;  // largest CIEDE2000 allowed
  bool compensationComparable = true;
};

const std::string kIcc = "/usr/share/color/icc/";
const std::string kArgyll = "/usr/share/color/argyll/ref/";

void RunPairs(const std::vector<Pair>& pairs, const char* label) {
  for (const Pair& p : pairs) {
    if (!fs::exists(p.source) || !fs::exists(p.destination)) {
      ADD_FAILURE() << "missing " << p.source << " or " << p.destination;
      continue;
    }
    const bool sameVersion = ReadBytes(p.source)[8] == ReadBytes(p.destination)[8];
    for (int bpc = 0; bpc <= 1; ++bpc)
      for (int intent = 0; intent <= 3; ++intent) {
        // Without compensation, between a version 4 and an older profile the
        // perceptual and saturation intents scale to the version 4
        // reference-medium black, which the peer does only for profiles with
        // their own perceptual tables: compared between like versions only.
        if (!bpc && (intent == 0 || intent == 2) && !sameVersion) continue;
        // With compensation the two engines define the black points of
        // version 4 profiles at the perceptual intents differently (the
        // reference-medium black for every version 4 profile here, only for
        // table profiles in the peer), and the peer takes a version 4 CMYK
        // printer's relative black from its perceptual round trip: compared
        // at the colorimetric intents, for the pairs that allow it.
        if (bpc && (intent == 0 || intent == 2 || !p.compensationComparable)) continue;
        const Result r = Compare(p.source, p.destination, intent, bpc != 0);
        std::printf("[%s%s] %s -> %s intent %d: dE2000 mean %.3f max %.3f (%s)\n", label, bpc ? " bpc" : "",
                    fs::path(p.source).filename().c_str(), fs::path(p.destination).filename().c_str(), intent, r.mean,
                    r.max, r.worst.c_str());
        EXPECT_LE(r.max, p.bound) << p.source << " -> " << p.destination << " intent " << intent << " bpc " << bpc;
      }
  }
}

TEST(TransformPeer, MatrixShaperProfilesAgreeWithLittleCMS) {
  RunPairs({{(kIcc + "colord/sRGB.icc"), (kIcc + "colord/AdobeRGB1998.icc"), 0.5},
            {(kArgyll + "Rec2020.icm"), (kIcc + "colord/sRGB.icc"), 0.5},
            {(kIcc + "colord/ProPhotoRGB.icc"), (kArgyll + "DisplayP3.icm"), 0.5},
            {(kIcc + "colord/WideGamutRGB.icc"), (kIcc + "ghostscript/srgb.icc"), 0.5},
            // A destination TRC that is a bare gamma becomes a sampled table
            // that is inverted: output channels driven into its first
            // 1/2048 (dark saturated colours) are interpolated linearly.
            {(kIcc + "colord/BruceRGB.icc"), (kArgyll + "ClayRGB1998.icm"), 0.75},
            {(kIcc + "ghostscript/sgray.icc"), (kIcc + "colord/sRGB.icc"), 0.5},
            {(kIcc + "colord/sRGB.icc"), (kIcc + "Gray-CIE_L.icc"), 0.5}},
           "matrix");
}

TEST(TransformPeer, TableProfilesAgreeWithLittleCMS) {
  RunPairs({{(kIcc + "colord/sRGB.icc"), (kIcc + "ghostscript/default_cmyk.icc"), 1.5},
            {(kIcc + "ghostscript/default_cmyk.icc"), (kIcc + "colord/sRGB.icc"), 1.5},
            {(kIcc + "ghostscript/default_cmyk.icc"), (kArgyll + "ClayRGB1998.icm"), 1.5},
            {(kArgyll + "Rec709.icm"), (kIcc + "ghostscript/default_cmyk.icc"), 1.5},
            {(kIcc + "ghostscript/default_cmyk.icc"), (kIcc + "ghostscript/ps_cmyk.icc"), 1.5, false},
            {(kIcc + "compatibleWithAdobeRGB1998.icc"), (kIcc + "ghostscript/ps_cmyk.icc"), 1.5, false}},
           "table");
}

// The engine's own profiles, written out and converted by both engines,
// with and without black-point compensation.
TEST(TransformPeer, BuiltinProfilesAgreeWithLittleCMS) {
  const kestrin_test::TempFolder folder("kestrin-builtin-profiles");
  const fs::path dir = folder.Path();
  auto write = [&](uint32_t code) {
    zelv_test::Context context;
    ZelvProfile* p = nullptr;
    EXPECT_EQ(ZelvGetStandardProfile(context, &p, code), 0u);
    uint32_t size = 0;
    EXPECT_EQ(ZelvGetProfileDataSize(context, p, &size), 0u);
    std::vector<uint8_t> b(size);
    EXPECT_EQ(ZelvGetProfileData(context, p, b.data()), 0u);
    ZelvRelease(context, p);
    const std::string name =
        (dir / (std::string{char(code >> 24), char(code >> 16), char(code >> 8), char(code)} + ".icc")).string();
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return name;
  };
  const std::string srgb = write(F("sRGB")), wide = write(F("KL98")), gray = write(F("GG22")), video = write(F("r7hf")),
                    apple = write(F("aRGB")), romm = write(F("rRGB")), esrgb = write(F("esRG")),
                    deutan = write(F("cbde"));
  RunPairs({{srgb, kIcc + "ghostscript/default_cmyk.icc", 1.5},
            {romm, srgb, 0.5},
            {srgb, esrgb, 0.5},
            {deutan, romm, 0.5},
            {kIcc + "ghostscript/default_cmyk.icc", srgb, 1.5},
            {wide, srgb, 0.5},
            {gray, apple, 0.5},
            {video, srgb, 0.5}},
           "builtin");
  fs::remove_all(dir);
}

// Debian's table profiles share one table between their intents, so a
// printer profile is given perceptual tables of its own: copies of its
// colorimetric ones whose grids bend lightness (device to PCS) and black
// ink (PCS to device), ends kept. Both engines at intent 0 must read
// the bent tables and agree, as at the other intents, which still read the
// plain ones.
TEST(TransformPeer, PerceptualTablesAreReadAtThePerceptualIntent) {
  std::vector<uint8_t> b = ReadBytes(kIcc + "ghostscript/default_cmyk.icc");
  ASSERT_GE(b.size(), 132u);
  auto get = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | b[at + i];
    return v;
  };
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, v >>= 8) b[at + i] = uint8_t(v);
  };
  // Appends a copy of the table of tag `from` and points tag `to` at it;
  // returns the copy's offset.
  auto copyTable = [&](uint32_t from, uint32_t to) -> size_t {
    size_t offset = 0, size = 0;
    for (uint32_t i = 0; i < get(128, 4); ++i)
      if (get(132 + 12 * i, 4) == from) offset = get(136 + 12 * i, 4), size = get(140 + 12 * i, 4);
    EXPECT_NE(size, 0u);
    const size_t at = b.size();
    b.insert(b.end(), b.begin() + std::ptrdiff_t(offset), b.begin() + std::ptrdiff_t(offset + size));
    b.resize((b.size() + 3) & ~size_t(3));
    for (uint32_t i = 0; i < get(128, 4); ++i)
      if (get(132 + 12 * i, 4) == to) put(136 + 12 * i, uint32_t(at), 4);
    return at;
  };
  const size_t forward = copyTable(F("A2B1"), F("A2B0"));
  ASSERT_EQ(get(forward, 4), F("mft2"));
  {
    const uint32_t in = b[forward + 8], out = b[forward + 9], grid = b[forward + 10];
    uint32_t cells = 1;
    for (uint32_t i = 0; i < in; ++i) cells *= grid;
    const size_t table = forward + 52 + 2 * size_t(in) * get(forward + 48, 2);
    for (uint32_t c = 0; c < cells; ++c) {  // the grid's L*: darker midtones
      const double v = get(table + 2 * size_t(c) * out, 2) / 65535.0;
      put(table + 2 * size_t(c) * out, uint32_t(std::lround(65535.0 * std::pow(v, 1.6))), 2);
    }
  }
  const size_t reverse = copyTable(F("B2A1"), F("B2A0"));
  ASSERT_EQ(get(reverse, 4), F("mft1"));
  {
    const uint32_t in = b[reverse + 8], out = b[reverse + 9], grid = b[reverse + 10];
    uint32_t cells = 1;
    for (uint32_t i = 0; i < in; ++i) cells *= grid;
    const size_t table = reverse + 48 + 256 * size_t(in);
    for (uint32_t c = 0; c < cells; ++c) {  // the grid's black ink: more of it
      uint8_t& k = b[table + size_t(c) * out + 3];
      k = uint8_t(std::lround(255.0 * std::sqrt(k / 255.0)));
    }
  }
  put(0, uint32_t(b.size()), 4);
  const kestrin_test::TempFolder folder("kestrin-perceptual-tables");
  const std::string printer = folder / "perceptual_cmyk.icc";
  std::ofstream(printer, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  // Against a version 2 monitor profile, so that neither engine scales black
  // at the perceptual intent.
  const std::string monitor = kIcc + "ghostscript/srgb.icc";
  RunPairs({{printer, monitor, 1.5}, {monitor, printer, 1.5}}, "perceptual tables");
}

// ---- argyll's xicclu -----------------------------------------------------------

// Lab of device values (0..1 per channel) through one profile, by xicclu.
std::vector<cmsCIELab> XiccluLab(const std::string& profile, const std::vector<double>& device, uint32_t channels,
                                 int intent) {
  static const char kIntent[4] = {'p', 'r', 's', 'a'};
  const kestrin_test::TempFolder dir("kestrin-xicclu");
  const std::string in = dir / "xicclu.in", out = dir / "xicclu.out";
  {
    std::ofstream f(in);
    for (size_t i = 0; i < device.size(); i += channels) {
      for (uint32_t c = 0; c < channels; ++c) f << device[i + c] << ' ';
      f << '\n';
    }
  }
  std::vector<cmsCIELab> lab;
  const std::string flags = std::string("-i") + kIntent[intent];
  if (kestrin_test::RunProgram({"xicclu", "-ff", flags, "-pl", profile}, out, in) != 0) return lab;
  std::ifstream f(out);
  std::string line;
  while (std::getline(f, line)) {
    const size_t arrow = line.rfind("-> ");
    if (arrow == std::string::npos || line.find("[Lab]") == std::string::npos) continue;
    std::istringstream values(line.substr(arrow + 3));
    cmsCIELab v;
    values >> v.L >> v.a >> v.b;
    lab.push_back(v);
  }
  return lab;
}

// The source pixels' Lab through the source profile against our output's Lab
// through the destination profile, both by xicclu, for outputs inside the
// destination gamut (no channel at either end).
Result CompareWithXicclu(const std::string& source, const std::string& destination, int intent) {
  Result r;
  const auto sb = ReadBytes(source), db = ReadBytes(destination);
  zelv_test::Context context;
  ZelvProfile *zs = nullptr, *zd = nullptr;
  EXPECT_EQ(ZelvMakeProfileFromMemory(context, &zs, sb.data(), uint32_t(sb.size())), 0u);
  EXPECT_EQ(ZelvMakeProfileFromMemory(context, &zd, db.data(), uint32_t(db.size())), 0u);
  const Space ss = SpaceOf(zs->ColorSpace()), ds = SpaceOf(zd->ColorSpace());
  ZelvTransform* t = nullptr;
  EXPECT_EQ(ZelvMakeTransform(context, &t, zs, zd, intent, nullptr), 0u);
  if (!t) return r;
  const std::vector<uint16_t> in = Samples(ss.channels);
  const size_t n = in.size() / ss.channels;
  const uint32_t sw = ss.channels == 3 ? 4 : ss.channels, dw = ds.channels == 3 ? 4 : ds.channels;
  std::vector<uint16_t> src(n * sw, 0), dst(n * dw, 0);
  for (size_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < ss.channels; ++c)
      src[i * sw + (sw - ss.channels) + c] = ToEngine(in[i * ss.channels + c], ss.channels == 4);
  EXPECT_EQ(ZelvApplyTransformRun(context, t, src.data(), dst.data(), uint32_t(n), ss.layout16, ds.layout16, nullptr),
            0u);
  ZelvRelease(context, t);
  ZelvRelease(context, zs);
  ZelvRelease(context, zd);
  std::vector<double> a, b;
  std::vector<size_t> kept;
  for (size_t i = 0; i < n; ++i) {
    bool inside = true;
    for (uint32_t c = 0; c < ds.channels; ++c) {
      const uint16_t v = dst[i * dw + (dw - ds.channels) + c];
      inside = inside && v > 0 && v < 32768;
    }
    if (!inside) continue;
    kept.push_back(i);
    for (uint32_t c = 0; c < ss.channels; ++c) a.push_back(in[i * ss.channels + c] / 65535.0);
    for (uint32_t c = 0; c < ds.channels; ++c) {
      const uint16_t v = FromEngine(dst[i * dw + (dw - ds.channels) + c], ds.channels == 4);
      b.push_back(v / 65535.0);
    }
  }
  const auto la = XiccluLab(source, a, ss.channels, intent), lb = XiccluLab(destination, b, ds.channels, intent);
  EXPECT_EQ(la.size(), kept.size());
  EXPECT_EQ(lb.size(), kept.size());
  if (la.size() != kept.size() || lb.size() != kept.size() || kept.empty()) return r;
  for (size_t i = 0; i < kept.size(); ++i) {
    const double d = cmsCIE2000DeltaE(&la[i], &lb[i], 1, 1, 1);
    r.mean += d;
    if (d > r.max) {
      r.max = d;
      char text[120];
      std::snprintf(text, sizeof text, "Lab %.2f %.2f %.2f vs %.2f %.2f %.2f", la[i].L, la[i].a, la[i].b, lb[i].L,
                    lb[i].a, lb[i].b);
      r.worst = text;
    }
  }
  r.mean /= double(kept.size());
  return r;
}

TEST(TransformPeer, VersionTwoProfilesAgreeWithXicclu) {
  const Pair pairs[] = {{(kArgyll + "sRGB.icm"), (kArgyll + "ClayRGB1998.icm"), 0.5},
                        {(kArgyll + "Rec709.icm"), (kArgyll + "ProPhoto.icm"), 0.5},
                        {(kIcc + "ghostscript/default_cmyk.icc"), (kArgyll + "ClayRGB1998.icm"), 1.5}};
  // Absolute colorimetric is left out: a display profile whose media white
  // has Y of 1 or less is read at its illuminant here, not at its white.
  for (const Pair& p : pairs)
    for (int intent = 0; intent <= 2; ++intent) {
      const Result r = CompareWithXicclu(p.source, p.destination, intent);
      std::printf("[xicclu] %s -> %s intent %d: dE2000 mean %.3f max %.3f (%s)\n",
                  fs::path(p.source).filename().c_str(), fs::path(p.destination).filename().c_str(), intent, r.mean,
                  r.max, r.worst.c_str());
      EXPECT_LE(r.max, p.bound) << p.source << " -> " << p.destination << " intent " << intent;
    }
}

TEST(TransformPeer, RelativeBlackPointsAgreeWithLittleCMS) {
  // Lightness of the black points of printer profiles at relative
  // colorimetric, within 0.5 L*.
  for (const std::string& path : {kIcc + "ghostscript/default_cmyk.icc", kIcc + "colord/sRGB.icc"}) {
    const auto bytes = ReadBytes(path);
    cmsHPROFILE peer = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsCIEXYZ xyz;
    cmsCIELab lab;
    cmsDetectBlackPoint(&xyz, peer, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsXYZ2Lab(nullptr, &lab, &xyz);
    const double source = lab.L;
    cmsDetectDestinationBlackPoint(&xyz, peer, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsXYZ2Lab(nullptr, &lab, &xyz);
    const double destination = lab.L;
    cmsCloseProfile(peer);
    zelv_test::Context context;
    ZelvProfile* p = nullptr;
    ASSERT_EQ(ZelvMakeProfileFromMemory(context, &p, bytes.data(), uint32_t(bytes.size())), 0u);
    EXPECT_NEAR(ZelvComputeSourceBlackPoint(*p, 1) * 100.0 / 32768.0, source, 0.5) << path;
    EXPECT_NEAR(ZelvComputeDestinationBlackPoint(*p, 1) * 100.0 / 32768.0, destination, 0.5) << path;
    EXPECT_EQ(ZelvComputeSourceBlackPoint(*p, 3), 0);
    ZelvRelease(context, p);
  }
}

}  // namespace

}  // namespace transform_peer_test
