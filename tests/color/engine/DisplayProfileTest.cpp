// The display's profile: the usability test, and the X server's root-window
// property (under a virtual X server; see this folder's CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/transforms/ZelvDisplayProfile.h"
#include "tests/color/engine/EngineTestSupport.h"
#include "tests/color/engine/X11RootProperty.h"

using namespace zelv_test;

namespace {

std::vector<uint8_t> Bytes(ZelvGlobals* context, ZelvProfile* p) {
  uint32_t size = 0;
  EXPECT_EQ(ZelvGetProfileDataSize(context, p, &size), 0u);
  std::vector<uint8_t> b(size);
  EXPECT_EQ(ZelvGetProfileData(context, p, b.data()), 0u);
  return b;
}

// A display whose colorants add up to 1.1 times its white: the Lab white
// comes out near 0.957 of full scale, below the usable 0x7C7C.
std::vector<uint8_t> DimDisplay() {
  return BuildProfile({{F("desc"), DescTag("Dim display")},
                       {F("cprt"), TextTag("No copyright")},
                       {F("wtpt"), XYZTag(0.9642, 1.0, 0.8249)},
                       {F("rXYZ"), XYZTag(0.4361 * 1.1, 0.2225 * 1.1, 0.0139 * 1.1)},
                       {F("gXYZ"), XYZTag(0.3851 * 1.1, 0.7169 * 1.1, 0.0971 * 1.1)},
                       {F("bXYZ"), XYZTag(0.1431 * 1.1, 0.0606 * 1.1, 0.7141 * 1.1)},
                       {F("rTRC"), CurveTag(0x0233)},
                       {F("gTRC"), CurveTag(0x0233)},
                       {F("bTRC"), CurveTag(0x0233)}});
}

}  // namespace

TEST(DisplayProfile, UsabilityTest) {
  Context context;
  struct Case {
    uint32_t code;
    bool usable;
  } cases[] = {{F("sRGB"), true}, {F("GG22"), true}, {F("LD50"), false}, {F("r7hf"), true}, {F("pXYZ"), false}};
  for (const auto& c : cases) {
    ZelvHold<ZelvProfile> p(ZelvStandardProfile(context, c.code));
    EXPECT_EQ(ZelvIsDisplayUsable(*p.Get()), c.usable) << std::hex << c.code;
    // The cached form keeps the answer in the profile.
    EXPECT_EQ(ZelvIsDisplayUsableCached(*p.Get()), c.usable);
    EXPECT_EQ(p->Analysis().displayUsable, c.usable ? 1 : 0);
  }
  const auto dim = DimDisplay();
  ZelvProfile* p = nullptr;
  ASSERT_EQ(ZelvMakeProfileFromMemory(context, &p, dim.data(), uint32_t(dim.size())), 0u);
  EXPECT_FALSE(ZelvIsDisplayUsable(*p));
  // Remembered: the same profile is refused again without a test.
  EXPECT_EQ(context.get()->UnusableDisplayChecksum(), p->ContentChecksum());
  EXPECT_FALSE(ZelvIsDisplayUsable(*p));
  ZelvRelease(context, p);
}

TEST(DisplayProfile, HeadlessGivesTheBuiltInSRGB) {
  const char* old = std::getenv("KESTRIN_HEADLESS");
  const std::string saved = old ? old : "";
  setenv("KESTRIN_HEADLESS", "1", 1);
  Context context;
  ZelvProfile* monitor = nullptr;
  ZelvProfile* srgb = nullptr;
  EXPECT_EQ(ZelvGetStandardProfile(context, &monitor, F("mRGB")), 0u);
  EXPECT_EQ(ZelvGetStandardProfile(context, &srgb, F("sRGB")), 0u);
  EXPECT_EQ(monitor, srgb);
  ZelvRelease(context, monitor);
  ZelvRelease(context, srgb);
  EXPECT_EQ(ZelvGetMonitorProfile(context, nullptr), F("parm"));
  if (old)
    setenv("KESTRIN_HEADLESS", saved.c_str(), 1);
  else
    unsetenv("KESTRIN_HEADLESS");
}

// Run by the x11-labelled test under a virtual X server only.
TEST(DisplayProfileOnX11, RootWindowProperty) {
  if (!std::getenv("KESTRIN_X11_ICC_TEST")) GTEST_SKIP() << "needs the virtual X server of the x11 test";
  Context context;
  // The property holds a display profile the engine made itself.
  const ZelvRGBChromaticities wide{2.2, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.329};
  ZelvProfile* made = nullptr;
  ASSERT_EQ(ZelvMakeRGBProfile(context, &made, &wide, 0, nullptr), 0u);
  const auto bytes = Bytes(context, made);
  ZelvRelease(context, made);
  ASSERT_TRUE(SetRootICCProfile(bytes));

  for (bool verify : {false, true}) {
    context.get()->Defaults().verifyMonitor = verify;
    ZelvProfile* monitor = nullptr;
    ASSERT_EQ(ZelvGetStandardProfile(context, &monitor, F("mRGB")), 0u);
    EXPECT_EQ(Bytes(context, monitor), bytes) << verify;
    ZelvRelease(context, monitor);
  }

  // A profile that is not RGB, or no property at all, gives the built-in sRGB.
  ZelvHold<ZelvProfile> gray(ZelvStandardProfile(context, F("GG22")));
  const auto grayBytes = Bytes(context, gray.Get());
  ASSERT_TRUE(SetRootICCProfile(grayBytes));
  ZelvProfile* srgb = nullptr;
  ASSERT_EQ(ZelvGetStandardProfile(context, &srgb, F("sRGB")), 0u);
  ZelvProfile* monitor = nullptr;
  ASSERT_EQ(ZelvGetMonitorProfile(context, &monitor), 0u);
  EXPECT_EQ(monitor, srgb);
  ZelvRelease(context, monitor);
  ASSERT_TRUE(DeleteRootICCProfile());
  EXPECT_TRUE(ZelvReadDisplayProfileBytes(nullptr).empty());
  ASSERT_EQ(ZelvGetMonitorProfile(context, &monitor), 0u);
  EXPECT_EQ(monitor, srgb);
  ZelvRelease(context, monitor);
  ZelvRelease(context, srgb);
}
