// Gamut tables against peers: the Lab table of a CMYK profile marks what
// LittleCMS's gamut check marks (within one table cell), and the gamut
// shader texts compile in glslangValidator.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "color/engine/gamut/ZelvGamutTables.h"
#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "tests/color/engine/EngineTestSupport.h"
#include "tests/support/RunProgram.h"

namespace gamut_peer_test {

using namespace zelv_test;
namespace fs = std::filesystem;

namespace {

const std::string kGhostscript = "/usr/share/color/icc/ghostscript/";

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// LittleCMS's answer for Lab colours: a soft proof through the profile with
// the gamut alarm on, the alarm being a Lab value no proof produces.
class PeerGamut {
 public:
  explicit PeerGamut(const std::vector<uint8_t>& bytes) {
    lab_ = cmsCreateLab4Profile(nullptr);
    proof_ = cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
    cmsUInt16Number alarm[cmsMAXCHANNELS] = {0xFFFF, 0xFFFF, 0xFFFF};
    cmsSetAlarmCodes(alarm);
    t_ = cmsCreateProofingTransform(lab_, TYPE_Lab_DBL, lab_, TYPE_Lab_16, proof_, INTENT_RELATIVE_COLORIMETRIC,
                                    INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK);
    const cmsUInt32Number device = cmsFormatterForColorspaceOfProfile(proof_, 2, FALSE);
    toDevice_ = cmsCreateTransform(lab_, TYPE_Lab_DBL, proof_, device, INTENT_RELATIVE_COLORIMETRIC, 0);
    toLab_ = cmsCreateTransform(proof_, device, lab_, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
  }
  ~PeerGamut() {
    if (t_) cmsDeleteTransform(t_);
    if (toDevice_) cmsDeleteTransform(toDevice_);
    if (toLab_) cmsDeleteTransform(toLab_);
    cmsCloseProfile(proof_);
    cmsCloseProfile(lab_);
  }
  bool Valid() const { return t_ && toDevice_ && toLab_; }
  // One pass through the profile and back.
  cmsCIELab Loop(const cmsCIELab& in) const {
    cmsCIELab back;
    cmsUInt16Number ink[cmsMAXCHANNELS];
    cmsDoTransform(toDevice_, &in, ink, 1);
    cmsDoTransform(toLab_, ink, &back, 1);
    return back;
  }
  double RoundTrip(double l, double a, double b) const {
    const cmsCIELab in{l, a, b};
    const cmsCIELab back = Loop(in);
    return cmsDeltaE(&in, &back);
  }
  // The table's threshold worked out from the peer's own round trips: 2.0
  // beyond the most that colours already passed twice still move, over the
  // table's 33 x 33 x 33 grid.
  double LoopThreshold() const {
    double noise = 0.0;
    for (int l = 0; l <= 32; ++l)
      for (int a = 0; a <= 32; ++a)
        for (int b = 0; b <= 32; ++b) {
          const cmsCIELab q = Loop(Loop({l * 100.0 / 32, a * 8.0 - 128, b * 8.0 - 128}));
          const cmsCIELab r = Loop(q);
          noise = std::max(noise, cmsDeltaE(&q, &r));
        }
    return noise + 2.0;
  }
  bool Inside(double l, double a, double b) const {
    const cmsCIELab in{l, a, b};
    cmsUInt16Number out[3];
    cmsDoTransform(t_, &in, out, 1);
    return !(out[0] == 0xFFFF && out[1] == 0xFFFF && out[2] == 0xFFFF);
  }

 private:
  cmsHPROFILE lab_ = nullptr, proof_ = nullptr;
  cmsHTRANSFORM t_ = nullptr, toDevice_ = nullptr, toLab_ = nullptr;
};

// The profile in the engine; null, with a failure, when it does not load.
ZelvProfile* EngineProfile(ZelvGlobals* context, const std::vector<uint8_t>& bytes) {
  ZelvProfile* profile = nullptr;
  EXPECT_EQ(ZelvMakeProfileFromMemory(context, &profile, bytes.data(), uint32_t(bytes.size())), 0u);
  return profile;
}

// One profile's bytes opened by both sides.
struct BothSides {
  explicit BothSides(const std::vector<uint8_t>& bytes) : peer(bytes), profile(EngineProfile(context, bytes)) {}
  bool Valid() const { return peer.Valid() && profile.Get(); }
  PeerGamut peer;
  Context context;
  ZelvHold<ZelvProfile> profile;
};

}  // namespace

TEST(GamutTablesPeer, LabTableOfCMYKProfilesMarksWhatLittleCMSMarks) {
  // Two answers of the peer for each colour: its gamut check, and the
  // table's own rule applied to the peer's round trips. ps_cmyk.icc moves
  // most of Lab again on every pass (its corner L 0, a b -128 by 17 even on
  // the third), so the table's threshold there is near 19.5; the peer's check
  // instead keeps any colour that two passes move in a similar ratio, and so
  // marks 63 % of this grid inside. Only the rule is compared there.
  const struct {
    const char* file;
    bool gamutCheck;
  } cases[] = {{"default_cmyk.icc", true}, {"ps_cmyk.icc", false}};
  for (const auto& [file, gamutCheck] : cases) {
    SCOPED_TRACE(file);
    const auto bytes = ReadBytes(kGhostscript + file);
    ASSERT_FALSE(bytes.empty()) << "libgs-common's profiles are missing";
    BothSides both(bytes);
    ASSERT_TRUE(both.Valid());
    const PeerGamut& peer = both.peer;
    ZelvHold<ZelvTransform> loop(ZelvMakeGamutLoop(both.profile.Get(), 1));
    ZelvHold<ZelvTransform> table(ZelvMakeLabGamutFromLoop(loop.Get()));

    // Neutrals lie deep inside any press gamut.
    for (const uint8_t l : {51, 128, 204}) {
      const uint8_t grey[4] = {0, l, 128, 128};
      uint8_t mark = 0;
      table->ApplyRun(grey, &mark, 1, F("plab"), F("g8k0"), 0);
      EXPECT_EQ(mark, 255) << "L " << int(l);
    }

    // 8-bit Lab colours on a grid finer than the table's.
    std::vector<uint8_t> in;
    struct Lab {
      double l, a, b;
    };
    std::vector<Lab> labs;
    for (int l = 6; l <= 250; l += 8)
      for (int a = 8; a <= 248; a += 8)
        for (int b = 8; b <= 248; b += 8) {
          in.insert(in.end(), {0, uint8_t(l), uint8_t(a), uint8_t(b)});
          labs.push_back({l * 100.0 / 255.0, a - 128.0, b - 128.0});
        }
    std::vector<uint8_t> ours(labs.size());
    table->ApplyRun(in.data(), ours.data(), uint32_t(labs.size()), F("plab"), F("g8k0"), 0);

    const double threshold = peer.LoopThreshold();
    const std::function<bool(double, double, double)> rule = [&](double l, double a, double b) {
      return peer.RoundTrip(l, a, b) <= threshold;
    };
    const std::function<bool(double, double, double)> check = [&](double l, double a, double b) {
      return peer.Inside(l, a, b);
    };
    const struct {
      const char* name;
      const std::function<bool(double, double, double)>& answer;
      bool asserted;
    } answers[] = {{"table rule", rule, true}, {"gamut check", check, gamutCheck}};
    for (const auto& [name, answer, asserted] : answers) {
      // A disagreement counts only where the peer's own answer changes within
      // one table cell (100/32 in L*, 8 in a* and b*) of the colour.
      size_t inside = 0, differ = 0, unexplained = 0;
      for (size_t i = 0; i < labs.size(); ++i) {
        const Lab& c = labs[i];
        const bool theirs = answer(c.l, c.a, c.b);
        inside += theirs;
        if ((ours[i] == 255) == theirs) continue;
        ++differ;
        bool boundary = false;
        for (int dl = -1; dl <= 1 && !boundary; ++dl)
          for (int da = -1; da <= 1 && !boundary; ++da)
            for (int db = -1; db <= 1 && !boundary; ++db)
              boundary = answer(c.l + dl * 100.0 / 32, c.a + da * 8.0, c.b + db * 8.0) != theirs;
        if (!boundary) {
          ++unexplained;
          if (asserted && unexplained <= 5)
            ADD_FAILURE() << name << ": L " << c.l << " a " << c.a << " b " << c.b << ": ours " << int(ours[i])
                          << ", peer " << theirs;
        }
      }
      std::printf("%s, %s (threshold %.2f): %zu colours, %zu inside for the peer, %zu differ (all at an edge: %s)\n",
                  file, name, threshold, labs.size(), inside, differ, unexplained == 0 ? "yes" : "no");
      if (!asserted) continue;
      EXPECT_GT(inside, labs.size() / 20) << name;
      EXPECT_LT(inside, labs.size()) << name;
      EXPECT_EQ(unexplained, 0u) << name;
      EXPECT_LT(differ, labs.size() / 10) << name;
    }
  }
}

TEST(GamutTablesPeer, GamutTestMarksWhatLittleCMSGamutCheckMarks) {
  // The engine's gamut test from Lab into a destination, against the peer's
  // gamut check through the same profile, both relative colorimetric, on a
  // Lab grid that reaches well outside either gamut. The answers part only
  // next to the gamut's surface, mostly where the peer's interpolated check
  // spreads "outside" onto colours that its own round trip leaves in place.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {{"matrix/TRC RGB", MatrixRGBProfile("Gamma 2.2 RGB")},
               {"default_cmyk.icc", ReadBytes(kGhostscript + "default_cmyk.icc")}};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(bytes.empty()) << "libgs-common's profiles are missing";
    BothSides both(bytes);
    ASSERT_TRUE(both.Valid());
    const PeerGamut& peer = both.peer;
    ZelvHold<ZelvProfile> lab(ZelvLabProfile(both.context));
    ZelvHold<ZelvTransform> test(ZelvMakeProfileTransform(lab.Get(), both.profile.Get(), 1, ZelvTransformOptions{}, 1));
    EXPECT_EQ(test->Kind(), 1u);

    // L* 0..100 by 5, a* and b* -128..120 by 8, as 8-bit Lab.
    std::vector<uint8_t> in;
    std::vector<cmsCIELab> labs;
    for (int l = 0; l <= 100; l += 5)
      for (int a = -128; a < 128; a += 8)
        for (int b = -128; b < 128; b += 8) {
          const uint8_t l8 = uint8_t(std::lround(l * 2.55));
          in.insert(in.end(), {0, l8, uint8_t(a + 128), uint8_t(b + 128)});
          labs.push_back({l8 * 100.0 / 255.0, double(a), double(b)});
        }
    std::vector<uint8_t> ours(labs.size());
    test->ApplyRun(in.data(), ours.data(), uint32_t(labs.size()), F("plab"), F("g8k0"), 0);
    size_t agree = 0, inside = 0;
    for (size_t i = 0; i < labs.size(); ++i) {
      ASSERT_TRUE(ours[i] == 0 || ours[i] == 255) << i;
      const bool theirs = peer.Inside(labs[i].L, labs[i].a, labs[i].b);
      inside += theirs;
      agree += (ours[i] == 255) == theirs;
    }
    const double share = double(agree) / double(labs.size());
    std::printf("%s: %zu colours, %zu inside for the peer, agreement %.2f %%\n", name, labs.size(), inside,
                100.0 * share);
    // Both answers must have something to disagree about.
    EXPECT_GT(inside, labs.size() / 50);
    EXPECT_LT(inside, labs.size() / 2);
    EXPECT_GE(share, 0.98);
  }
}

TEST(GamutTablesPeer, ShaderTextsCompileInGlslangValidator) {
  const fs::path dir = fs::temp_directory_path() / ("kestrin_gamut_glsl_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Context context;
  ZelvHold<ZelvTransform> identity(ZelvNOPTransform::Make(context, 0, F("Lab "), false));
  ZelvHold<ZelvTransform> lab(ZelvMakeLabGamutFromLoop(identity.Get()));
  // The RGB and CMYK texts do not depend on the contents: tables built from
  // a gamut test that always answers "inside".
  ZelvHold<ZelvTransform> rgbTest(ZelvNOPTransform::Make(context, 1, F("RGB "), false));
  ZelvHold<ZelvTransform> cmykTest(ZelvNOPTransform::Make(context, 1, F("CMYK"), false));
  ZelvHold<ZelvTransform> rgb(ZelvMakeGamutTable(rgbTest.Get()));
  ZelvHold<ZelvTransform> cmyk(ZelvMakeGamutTable(cmykTest.Get()));
  int n = 0;
  for (ZelvTransform* t : {lab.Get(), rgb.Get(), cmyk.Get()}) {
    char name[64];
    t->ShaderName(F("safs"), 7, name, sizeof name, 0, 0);
    ZelvString* text = t->ShaderText(F("safs"), name, nullptr, nullptr);
    const fs::path file = dir / ("gamut" + std::to_string(n++) + ".frag");
    {
      std::ofstream out(file);
      out << "#version 120\n"
          << *text->Ascii() << "void main ()\n{\n\tvec4 color = gl_Color;\n\t" << name
          << " (color);\n\tgl_FragColor = color;\n}\n";
    }
    text->Release();
    const fs::path log = dir / "log.txt";
    const int rc = kestrin_test::RunProgram({"glslangValidator", file.string()}, log.string());
    ASSERT_NE(rc, -1) << "glslangValidator (Debian glslang-tools) is not installed";
    EXPECT_EQ(rc, 0) << name << "\n" << kestrin_test::Slurp(log.string());
  }
  fs::remove_all(dir);
}

}  // namespace gamut_peer_test
