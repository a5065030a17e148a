// Optimised transforms: the curve builders, scratch memory, and each
// optimised form against the transform it replaces on dense 8-bit grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/optimized/ZelvCurveBuilders.h"
#include "color/engine/optimized/ZelvOptimizedTransforms.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/engine/optimized/ZelvScratch.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "tests/color/engine/EngineTestSupport.h"

using namespace zelv_test;

TEST(CurveBuilders, IdentityResampleAndLookup) {
  uint16_t identity[256];
  ZelvCurveIdentity256(identity);
  const std::pair<int, uint16_t> entries[] = {{0, 0}, {1, 129}, {127, 16320}, {128, 16448}, {255, 32768}};
  for (const auto& [i, v] : entries) EXPECT_EQ(identity[i], v) << i;
  uint16_t wide[1025];
  ZelvCurveResample1025(identity, wide);
  for (uint32_t j = 0; j <= 1024; ++j) ASSERT_EQ(wide[j], 32 * j) << j;
  // The inverse of the identity is the identity.
  ZelvCurveInvert1025(wide);
  for (uint32_t j = 0; j <= 1024; ++j) ASSERT_EQ(wide[j], 32 * j) << j;
  // Lookups at the ends and between entries.
  uint16_t ramp[1025];
  for (uint32_t j = 0; j <= 1024; ++j) ramp[j] = uint16_t(j * j / 32);
  EXPECT_EQ(ZelvCurveLookup1025(ramp, 32768), ramp[1024]);
  EXPECT_EQ(ZelvCurveLookup1025(ramp, 33), ramp[1] + ((ramp[2] - ramp[1] + 16) >> 5));
  EXPECT_EQ(ZelvCurveLookup256(32768, identity), 32768u);

  EXPECT_TRUE(ZelvCurveIsMonotone256(identity));
  uint16_t flat[256] = {};
  EXPECT_TRUE(ZelvCurveIsMonotone256(flat));
  identity[100] = uint16_t(identity[99] - 1);
  EXPECT_FALSE(ZelvCurveIsMonotone256(identity));
}

TEST(CurveBuilders, SmoothingKeepsStepsWithinLimits) {
  struct Case {
    int n;
    uint16_t second, third;  // entries 1 and 2 of the smoothed zero curve
    int32_t largest;         // the largest step allowed
  } cases[] = {{8, 16, 32, 1032}, {2, 64, 128, 258}};
  for (const Case& c : cases) {
    uint16_t zero[256] = {};
    ZelvCurveSmooth256(zero, c.n);
    EXPECT_EQ(zero[0], 0);
    EXPECT_EQ(zero[1], c.second);
    EXPECT_EQ(zero[2], c.third);
    EXPECT_EQ(zero[255], 32768);
    for (int i = 1; i < 256; ++i) {
      ASSERT_GE(zero[i] - zero[i - 1], 129 / c.n) << i;
      ASSERT_LE(zero[i] - zero[i - 1], c.largest) << i;
    }
    uint16_t identity[256], smoothed[256];
    ZelvCurveIdentity256(identity);
    std::memcpy(smoothed, identity, sizeof identity);
    ZelvCurveSmooth256(smoothed, c.n);
    EXPECT_EQ(std::memcmp(identity, smoothed, sizeof identity), 0) << c.n;
    // Whatever comes in, the ends are 0 and full scale.
    uint16_t wild[256];
    for (int i = 0; i < 256; ++i) wild[i] = uint16_t((i * 7919) % 40000);
    ZelvCurveSmooth256(wild, c.n);
    EXPECT_EQ(wild[0], 0);
    EXPECT_EQ(wild[255], 32768);
  }
}

TEST(CurveBuilders, InverseOfAFlatStartTakesTheEndOfTheFlatRun) {
  uint16_t curve[1025];
  for (uint32_t j = 0; j <= 1024; ++j) curve[j] = uint16_t(j <= 512 ? 0 : (j - 512) * 64);
  ZelvCurveInvert1025(curve);
  EXPECT_EQ(curve[0], 16384);
  EXPECT_EQ(curve[1024], 32768);
  for (uint32_t j = 1; j <= 1024; ++j) ASSERT_GE(curve[j], curve[j - 1]);
}

namespace {

// A client scratch in plain memory that records every lock.
struct ClientPages {
  static inline std::map<uint32_t, std::vector<uint8_t>> pages;
  static inline std::vector<std::pair<uint32_t, uint32_t>> locks;
  static inline uint32_t grant = 0, nextHandle = 1, released = 0;
  static inline bool decline = false;
  static ZelvStatus Acquire(uint32_t* handle, uint32_t size, uint32_t, uint32_t* block) {
    if (decline) return 0;
    *handle = nextHandle++;
    pages[*handle].assign(size, 0);
    if (grant) *block = grant;
    return 0;
  }
  static void Release(uint32_t handle) {
    pages.erase(handle);
    ++released;
  }
  static ZelvStatus Lock(uint32_t handle, uint32_t offset, uint32_t length, uint8_t, void** pointer) {
    locks.push_back({offset, length});
    *pointer = pages[handle].data() + offset;
    return 0;
  }
};

class ClientContext {
 public:
  ClientContext() {
    ZelvCreateOptions record{};
    record.version = 2;
    record.acquireScratch = ClientPages::Acquire;
    record.releaseScratch = ClientPages::Release;
    record.lockScratch = ClientPages::Lock;
    EXPECT_EQ(ZelvCreate(&record, &context_, true, nullptr), 0u);
  }
  ~ClientContext() { ZelvTerminate(context_); }
  operator ZelvGlobals*() const { return context_; }

 private:
  ZelvGlobals* context_ = nullptr;
};

}  // namespace

TEST(Scratch, CopiesSplitAtTheGrantedBlocks) {
  ClientContext context;
  ClientPages::grant = 100;
  ClientPages::locks.clear();
  ZelvScratch* s = ZelvMakeScratch(context, 1000, 250, false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->BlockSize(), 100u);
  EXPECT_TRUE(s->IsWithinOneBlock(0, 100));
  EXPECT_FALSE(s->IsWithinOneBlock(99, 2));
  std::vector<uint8_t> in(450), out(450);
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 13);
  s->Write(50, 450, in.data());
  s->Read(50, 450, out.data());
  EXPECT_EQ(in, out);
  const std::vector<std::pair<uint32_t, uint32_t>> expected = {{50, 50},   {100, 100}, {200, 100}, {300, 100},
                                                               {400, 100}, {50, 50},   {100, 100}, {200, 100},
                                                               {300, 100}, {400, 100}};
  EXPECT_EQ(ClientPages::locks, expected);
  ClientPages::locks.clear();
  s->Read(10, 0, out.data());
  EXPECT_TRUE(ClientPages::locks.empty());
  EXPECT_EQ(StatusOf([&] { s->Read(0xFFFFFF00u, 0x200, out.data()); }), F("gen "));
  const uint32_t before = ClientPages::released;
  s->Destroy();
  EXPECT_EQ(ClientPages::released, before + 1);
  // A client that declines leaves the table to engine memory.
  ClientPages::decline = true;
  ZelvScratch* memory = ZelvMakeScratch(context, 64, 64, false);
  EXPECT_NE(dynamic_cast<ZelvMemoryScratch*>(memory), nullptr);
  memory->Destroy();
  EXPECT_EQ(ZelvMakeScratch(context, 64, 64, true), nullptr);
  ClientPages::decline = false;
  ClientPages::grant = 0;
}

TEST(Scratch, NumberEncodings) {
  EXPECT_EQ(ZelvLuminance16(32768, 32768, 32768), 32768u);
  EXPECT_EQ(ZelvChromaByte(0x4000), 128);
  EXPECT_EQ(ZelvChromaByte(32767), 255);
  EXPECT_EQ(ZelvChromaByte(0), 0);
  EXPECT_EQ(ZelvValueByte(0x8000), 255);
}

// Both interpolations reproduce a table that is affine in the node indexes.
TEST(OptimizedKernels, InterpolationIsExactOnAffineTables) {
  auto record = std::make_unique<ZelvGridTransformRecord>();
  std::vector<std::vector<uint8_t>> blocks(16, std::vector<uint8_t>(768));
  for (uint32_t i = 0; i < 16; ++i) {
    record->slices[i] = blocks[i].data();
    for (uint32_t j = 0; j < 16; ++j)
      for (uint32_t k = 0; k < 16; ++k) {
        const uint32_t at = 48 * j + 3 * k;
        blocks[i][at] = uint8_t(4 * i + 8 * j + 2 * k);
        blocks[i][at + 1] = uint8_t(15 * i);
        blocks[i][at + 2] = uint8_t(255 - 5 * k - 10 * j);
      }
  }
  for (int c = 0; c < 3; ++c) ZelvCurveIdentity256(record->input[c]);
  std::vector<uint8_t> in;
  for (int r = 0; r < 256; r += 3)
    for (int g = 0; g < 256; g += 7)
      for (int b = 0; b < 256; b += 11) in.insert(in.end(), {0, uint8_t(r), uint8_t(g), uint8_t(b)});
  const uint32_t n = uint32_t(in.size() / 4);
  for (bool tetrahedral : {false, true}) {
    std::vector<uint8_t> out(in.size());
    ZelvSlot<ZelvOptimizedKernel>(tetrahedral ? 159 : 157)(in.data(), out.data(), n, record.get());
    int worst = 0;
    for (uint32_t p = 0; p < n; ++p) {
      double x[3];
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = record->input[c][in[4 * p + 1 + c]];
        x[c] = (tetrahedral ? double((v * 15359u) >> 10) : double(v * 15u)) / 32768.0;
      }
      const double expected[3] = {4 * x[0] + 8 * x[1] + 2 * x[2], 15 * x[0], 255 - 5 * x[2] - 10 * x[1]};
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, int(std::lround(std::fabs(out[4 * p + 1 + c] - expected[c]))));
    }
    EXPECT_LE(worst, 1) << tetrahedral;
  }
}

// The four-dimensional interpolations reproduce an affine table.
TEST(OptimizedKernels, CMYKInterpolationIsExactOnAffineTables) {
  std::vector<std::vector<uint8_t>> blocks(9, std::vector<uint8_t>(2916));
  auto record = std::make_unique<ZelvGridTransformRecord>();
  for (uint32_t c = 0; c < 9; ++c) {
    record->slices[c] = blocks[c].data();
    for (uint32_t m = 0; m < 9; ++m)
      for (uint32_t y = 0; y < 9; ++y)
        for (uint32_t k = 0; k < 9; ++k) {
          uint8_t* node = &blocks[c][4 * ((m * 9 + y) * 9 + k)];
          node[0] = uint8_t(10 * c + 5 * m + 8 * k);
          node[1] = uint8_t(250 - 20 * y - 4 * c);
          node[2] = uint8_t(3 * (c + m + y + k));
        }
  }
  std::vector<uint8_t> in;
  for (int c = 0; c < 256; c += 15)
    for (int m = 0; m < 256; m += 17)
      for (int y = 0; y < 256; y += 13)
        for (int k = 0; k < 256; k += 19) in.insert(in.end(), {uint8_t(c), uint8_t(m), uint8_t(y), uint8_t(k)});
  const uint32_t n = uint32_t(in.size() / 4);
  for (bool simplex : {false, true}) {
    std::vector<uint8_t> out(in.size());
    ZelvSlot<ZelvOptimizedKernel>(simplex ? 169 : 168)(in.data(), out.data(), n, record.get());
    int worst = 0;
    for (uint32_t p = 0; p < n; ++p) {
      double x[4];
      for (int i = 0; i < 4; ++i) {
        const uint32_t v = in[4 * p + i];
        x[i] = simplex ? (v >> 5) + (v & 31) * 1028 / 32768.0 : ((v * 257 + 1) >> 1) * 8 / 32768.0;
      }
      const double expected[3] = {10 * x[0] + 5 * x[1] + 8 * x[3], 250 - 20 * x[2] - 4 * x[0],
                                  3 * (x[0] + x[1] + x[2] + x[3])};
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, int(std::lround(std::fabs(out[4 * p + 1 + c] - expected[c]))));
    }
    // Four rounded steps in a row may add up to two codes.
    EXPECT_LE(worst, simplex ? 1 : 2) << simplex;
  }
}

// ---- optimised against unoptimised --------------------------------------------

namespace {

struct Made {
  ZelvGlobals* context;
  ZelvTransform* plain = nullptr;
  ZelvTransform* fast = nullptr;
  // A profile by standard code, or 0 and 1 for two press profiles Debian
  // ships.
  static ZelvProfile* Open(ZelvGlobals* c, uint32_t code) {
    ZelvProfile* p = nullptr;
    if (code > 1) {
      EXPECT_EQ(ZelvGetStandardProfile(c, &p, code), 0u);
      return p;
    }
    std::ifstream in(
        code ? "/usr/share/color/icc/ghostscript/ps_cmyk.icc" : "/usr/share/color/icc/ghostscript/default_cmyk.icc",
        std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ZelvMakeProfileFromMemory(c, &p, b.data(), uint32_t(b.size())), 0u);
    return p;
  }
  Made(ZelvGlobals* c, uint32_t source, uint32_t destination, bool quality = false) : context(c) {
    ZelvProfile* s = Open(c, source);
    ZelvProfile* d = Open(c, destination);
    EXPECT_EQ(ZelvMakeTransform(c, &plain, s, d, 1, nullptr), 0u);
    const uint32_t level[] = {1, F("optL"), quality ? 100u : 0u};
    if (plain) {
      EXPECT_EQ(ZelvOptimizeTransform(c, &fast, plain, level), 0u);
    }
    ZelvRelease(c, s);
    ZelvRelease(c, d);
  }
  ~Made() {
    if (fast) ZelvRelease(context, fast);
    if (plain) ZelvRelease(context, plain);
  }
};

uint32_t LayoutOf(uint32_t space) {
  switch (space) {
    case F("RGB "): return F("prgb");
    case F("Lab "): return F("plab");
    case F("GRAY"): return F("g8k0");
    case F("CMYK"): return F("cmyk");
    default: return F("PXYZ");
  }
}

// The largest difference of any output channel between the two transforms
// over every 8-bit input whose channels step by `step`.
int WorstDifference(const Made& m, uint32_t sourceSpace, uint32_t destinationSpace, int step) {
  const uint32_t sl = LayoutOf(sourceSpace), dl = LayoutOf(destinationSpace);
  std::vector<uint8_t> in;
  if (sl == F("g8k0")) {
    for (int v = 0; v < 256; ++v) in.push_back(uint8_t(v));
  } else if (sl == F("cmyk")) {
    for (int a = 0; a < 256; a += step)
      for (int b = 0; b < 256; b += step)
        for (int c = 0; c < 256; c += step)
          for (int k = 0; k < 256; k += step) in.insert(in.end(), {uint8_t(a), uint8_t(b), uint8_t(c), uint8_t(k)});
  } else {
    for (int a = 0; a < 256; a += step)
      for (int b = 0; b < 256; b += step)
        for (int c = 0; c < 256; c += step) in.insert(in.end(), {0, uint8_t(a), uint8_t(b), uint8_t(c)});
  }
  uint32_t n = uint32_t(sl == F("g8k0") ? in.size() : in.size() / 4);
  if (sl == F("PXYZ")) {
    // XYZ inputs are the colours of the sRGB grid away from its edge,
    // relative to the white.
    for (size_t i = 0; i < in.size(); ++i)
      if (i % 4) in[i] = uint8_t(48 + in[i] * 160 / 255);
    Made toXYZ(m.context, F("sRGB"), F("fXYZ"));
    std::vector<uint8_t> xyz(size_t(n) * 8);
    EXPECT_EQ(ZelvApplyTransformRun(m.context, toXYZ.plain, in.data(), xyz.data(), n, F("prgb"), F("PXYZ"), nullptr),
              0u);
    in = xyz;
  }
  if (sl == F("plab")) {
    // Lab inputs are sRGB colours away from its gamut's edge: the Lab grid's
    // cells around an edge colour reach far outside any RGB gamut, whose
    // clipping a table cannot follow.
    for (size_t i = 0; i < in.size(); ++i)
      if (i % 4) in[i] = uint8_t(48 + in[i] * 160 / 255);
    Made toLab(m.context, F("sRGB"), F("LD50"));
    EXPECT_EQ(ZelvApplyTransformRun(m.context, toLab.plain, in.data(), in.data(), n, F("prgb"), F("plab"), nullptr),
              0u);
  }
  const size_t outSize = dl == F("g8k0") ? 1 : dl == F("PXYZ") ? 8 : 4;
  std::vector<uint8_t> plain(n * outSize), fast(n * outSize);
  (void)n;
  EXPECT_EQ(ZelvApplyTransformRun(m.context, m.plain, in.data(), plain.data(), n, sl, dl, nullptr), 0u);
  EXPECT_EQ(ZelvApplyTransformRun(m.context, m.fast, in.data(), fast.data(), n, sl, dl, nullptr), 0u);
  int worst = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (dl == F("PXYZ")) {
      uint16_t a[4], b[4];
      std::memcpy(a, &plain[8 * i], 8);
      std::memcpy(b, &fast[8 * i], 8);
      for (int c = 1; c < 4; ++c) worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
    } else {
      // Tables cannot follow the clipping of an output channel inside a
      // cell: colours with a channel at or near either end are left out.
      bool clipped = false;
      const size_t first = outSize == 1 || dl == F("cmyk") ? 0 : 1;
      for (size_t c = first; c < outSize; ++c)
        clipped = clipped || (outSize == 4 && (plain[outSize * i + c] <= 8 || plain[outSize * i + c] >= 247));
      if (clipped) continue;
      for (size_t c = first; c < outSize; ++c) {
        const int d = std::abs(int(plain[outSize * i + c]) - int(fast[outSize * i + c]));
        worst = std::max(worst, d);
      }
    }
  }
  return worst;
}

}  // namespace

TEST(OptimizedTransforms, AgreeWithTheTransformsTheyReplace) {
  Context context;
  struct Case {
    uint32_t source, destination;
    bool quality;
    const char* form;  // the class the chooser is expected to take
    int bound;         // largest output difference allowed (8-bit codes, or 16-bit XYZ units)
  } cases[] = {
      {F("sRGB"), F("aRGB"), false, "ZelvOptimizedMatrixRGBtoRGB", 1},
      {F("KL98"), F("cmat"), false, "ZelvOptimizedMatrixRGBtoRGB", 1},
      {F("r7hf"), F("sRGB"), false, "ZelvOptimizedMatrixRGBtoRGB", 1},
      {F("sRGB"), F("LD50"), false, "ZelvOptimizedRGBtoLab", 2},
      // Lab inputs are sRGB colours, which the wide-gamut space holds.
      {F("LD50"), F("KL98"), false, "ZelvOptimizedLabToRGB", 4},
      {F("LD50"), F("KL98"), true, "ZelvOptimizedLabToRGB", 8},
      {F("sRGB"), F("GG22"), false, "ZelvOptimizedRGBtoGray", 2},
      {F("sRGB"), F("pXYZ"), false, "ZelvOptimizedMatrixRGBtoXYZ", 4},
      // The nine-node CMYK grid is coarse where an RGB channel nears zero
      // (the cyans) and the 25-node RGB grid where black generation starts.
      {0, F("sRGB"), false, "ZelvOptimizedCMYKtoRGB", 24},
      {0, F("sRGB"), true, "ZelvOptimizedCMYKtoRGB", 24},
      {0, F("LD50"), false, "ZelvOptimizedCMYKtoLab", 2},
      {0, 1, false, "ZelvOptimizedCMYKtoCMYK", 4},
      {F("sRGB"), 0, false, "ZelvOptimizedRGBtoCMYK", 14},
      {F("GG22"), F("GG18"), false, "ZelvOptimizedGrayToGray", 0},
      {F("GG22"), F("sRGB"), false, "ZelvOptimizedGrayTo32", 0},
      {F("sGra"), F("pXYZ"), false, "ZelvOptimizedGrayToXYZ", 0},
      // The flat XYZ space, through Lab tables (16-bit XYZ units; 0x8000 is
      // the white).
      // (sRGB to flat XYZ is a matrix-shaper chain.)
      {F("sRGB"), F("fXYZ"), false, "ZelvOptimizedMatrixRGBtoXYZ", 4},
      {F("fXYZ"), F("KL98"), false, "ZelvOptimizedXYZtoRGB", 8},
      {F("fXYZ"), F("KL98"), true, "ZelvOptimizedXYZtoRGB", 8},
      // The 8-bit Lab inside these tables limits them to about 1 % of XYZ,
      // 2.5 % for saturated inks.
      {F("LD50"), F("fXYZ"), false, "ZelvOptimizedLabToXYZ", 300},
      {0, F("fXYZ"), false, "ZelvOptimizedCMYKtoXYZ", 800},
      {0, F("fXYZ"), true, "ZelvOptimizedCMYKtoXYZ", 800},
      {F("fXYZ"), 0, false, "ZelvOptimizedXYZtoCMYK", 20},
  };
  for (const Case& c : cases) {
    Made m(context, c.source, c.destination, c.quality);
    ASSERT_NE(m.fast, nullptr);
    const std::string name = std::string(typeid(*m.fast).name());
    EXPECT_NE(name.find(c.form), std::string::npos) << name << " for " << c.form;
    const bool cmyk = m.plain->SourceSpace() == F("CMYK");
    const int worst = WorstDifference(m, m.plain->SourceSpace(), m.plain->DestinationSpace(), cmyk ? 17 : 5);
    ASSERT_NE(m.plain, nullptr);
    std::printf("%s%s: largest difference %d\n", c.form, c.quality ? " (quality)" : "", worst);
    EXPECT_LE(worst, c.bound) << c.form;
  }
}

// The RGB table form, built directly: the chooser takes the matrix form
// wherever a transform has one.
TEST(OptimizedTransforms, RGBTablesAgreeWithTheirTransform) {
  Context context;
  for (bool quality : {false, true}) {
    // sRGB colours lie inside the wide-gamut space: nothing clips.
    Made m(context, F("sRGB"), F("KL98"));
    ASSERT_NE(m.plain, nullptr);
    m.fast->Release();
    auto* table = ZelvNew<ZelvOptimizedRGBtoRGB>(context.get()->Allocator(), context.get(), quality);
    table->Build(*m.plain);
    m.fast = table;
    const int worst = WorstDifference(m, F("RGB "), F("RGB "), 5);
    std::printf("ZelvOptimizedRGBtoRGB%s: largest difference %d\n", quality ? " (quality)" : "", worst);
    EXPECT_LE(worst, 3);
  }
  // For the identity the input curves are the identity and the nodes fall
  // on N16(k).
  Made same(context, F("sRGB"), F("sRGB"));
  auto* identity = ZelvNew<ZelvOptimizedRGBtoRGB>(context.get()->Allocator(), context.get(), false);
  identity->Build(*same.plain);
  uint16_t curve[256];
  ZelvCurveIdentity256(curve);
  EXPECT_EQ(std::memcmp(identity->InputCurve(0), curve, sizeof curve), 0);
  std::vector<uint8_t> last(768);
  identity->Table(0)->Read(15 * 768, 768, last.data());
  for (uint32_t g = 0; g < 16; ++g) {
    const uint32_t node = (32768 * g + 7) / 15;
    EXPECT_EQ(last[3 * (16 * g + 15)], 255);
    EXPECT_EQ(last[3 * (16 * g + 15) + 1], ZelvValueByte(node)) << g;
  }
  identity->Release();
}

TEST(OptimizedTransforms, OptimisedFormsAreFinal) {
  Context context;
  Made m(context, F("sRGB"), F("aRGB"));
  ASSERT_NE(m.fast, nullptr);
  ASSERT_NE(m.fast, m.plain);
  ZelvTransform* again = nullptr;
  ASSERT_EQ(ZelvOptimizeTransform(context, &again, m.fast, nullptr), 0u);
  EXPECT_EQ(again, m.fast);
  ZelvRelease(context, again);
  // Pairs without an optimised form come back as themselves.
  for (auto [source, destination] : {std::pair{F("sYC8"), F("pXYZ")}, std::pair{F("LD50"), F("DG20")}}) {
    Made none(context, source, destination);
    ASSERT_NE(none.plain, nullptr);
    EXPECT_EQ(none.fast, none.plain);
  }
}

// The standard Lab-to-XYZ conversion: white, black and a mid gray, and the
// test that recognises it.
TEST(OptimizedKernels, StandardLabToXYZ) {
  const uint8_t lab[12] = {0, 255, 128, 128, 0, 0, 128, 128, 0, 128, 128, 128};
  uint16_t xyz[12];
  ZelvSlot<ZelvOptimizedKernel>(164)(lab, xyz, 3, nullptr);
  for (int c = 1; c < 4; ++c) {
    EXPECT_NEAR(xyz[c], 0x8000, 8) << c;
    EXPECT_EQ(xyz[4 + c], 0) << c;
  }
  const double t = std::pow((128 / 255.0 * 100 + 16) / 116, 3);  // L* 50.2
  EXPECT_NEAR(xyz[9], t * 32768, 40);
  Context context;
  ZelvOptimizedStandardLabToXYZ standard(context);
  EXPECT_TRUE(ZelvIsStandardLabToXYZ(standard));
}

// A chain of two matrix-shaper transforms through XYZ becomes one matrix
// form; its parts' own forms are used when the whole has none.
TEST(OptimizedTransforms, ConcatenationsComposeTheirMatrices) {
  Context context;
  Made toXYZ(context, F("sRGB"), F("pXYZ")), fromXYZ(context, F("pXYZ"), F("aRGB")),
      direct(context, F("sRGB"), F("aRGB"));
  ASSERT_TRUE(toXYZ.plain && fromXYZ.plain && direct.plain);
  ZelvTransform* chain = ZelvConcatenate(toXYZ.plain, fromXYZ.plain);
  ZelvTransform* fast = nullptr;
  ASSERT_EQ(ZelvOptimizeTransform(context, &fast, chain, nullptr), 0u);
  EXPECT_NE(dynamic_cast<ZelvOptimizedMatrixRGBtoRGB*>(fast), nullptr);
  // Against the direct transform between the two spaces.
  direct.fast->Release();
  direct.fast = fast;
  EXPECT_LE(WorstDifference(direct, F("RGB "), F("RGB "), 5), 2);
  chain->Release();
}

// With shared results on, requests for the same transform and quality get
// one wrapper around one optimised form; without, each gets its own.
TEST(OptimizedTransforms, SharedOptimisedFormsPerTransformAndQuality) {
  Context context;
  Made m(context, F("sRGB"), F("aRGB"));
  ASSERT_NE(m.plain, nullptr);
  const uint32_t shared[] = {1, F("SetE"), 1}, sharedQuality[] = {2, F("SetE"), 1, F("optL"), 100};
  ZelvTransform *a = nullptr, *b = nullptr, *q = nullptr;
  ASSERT_EQ(ZelvOptimizeTransform(context, &a, m.plain, shared), 0u);
  ASSERT_EQ(ZelvOptimizeTransform(context, &b, m.plain, shared), 0u);
  ASSERT_EQ(ZelvOptimizeTransform(context, &q, m.plain, sharedQuality), 0u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, q);
  auto* wrapper = dynamic_cast<ZelvOptimizedWrapper*>(a);
  ASSERT_NE(wrapper, nullptr);
  EXPECT_EQ(wrapper->From(), m.plain);
  EXPECT_NE(dynamic_cast<ZelvOptimizedMatrixRGBtoRGB*>(wrapper->Inner()), nullptr);
  // The wrapper converts as the unshared optimised form does.
  std::vector<uint8_t> in;
  for (int i = 0; i < 4096; ++i) in.insert(in.end(), {0, uint8_t(i * 7), uint8_t(i * 13 + 5), uint8_t(i / 16)});
  std::vector<uint8_t> viaWrapper(in.size()), direct(in.size());
  ASSERT_EQ(ZelvApplyTransformRun(context, a, in.data(), viaWrapper.data(), 4096, F("prgb"), F("prgb"), nullptr), 0u);
  ASSERT_EQ(ZelvApplyTransformRun(context, m.fast, in.data(), direct.data(), 4096, F("prgb"), F("prgb"), nullptr), 0u);
  EXPECT_EQ(viaWrapper, direct);
  // Without the option every request builds its own form.
  ZelvTransform* own = nullptr;
  ASSERT_EQ(ZelvOptimizeTransform(context, &own, m.plain, nullptr), 0u);
  EXPECT_NE(own, m.fast);
  for (ZelvTransform* t : {a, b, q, own}) ZelvRelease(context, t);
}

// ---- over-range RGB -------------------------------------------------------------

namespace {

struct OverRange {
  ZelvGlobals* context;
  ZelvTransform* plain = nullptr;
  ZelvTransform* fast = nullptr;
  OverRange(ZelvGlobals* c, uint32_t source, uint32_t destination) : context(c) {
    ZelvProfile* s = Made::Open(c, source);
    ZelvProfile* d = Made::Open(c, destination);
    const uint32_t over[] = {1, F("ovrn"), 1};
    EXPECT_EQ(ZelvMakeTransform(c, &plain, s, d, 1, over), 0u);
    if (plain) {
      EXPECT_EQ(ZelvOptimizeTransform(c, &fast, plain, nullptr), 0u);
    }
    ZelvRelease(c, s);
    ZelvRelease(c, d);
  }
  ~OverRange() {
    if (fast) ZelvRelease(context, fast);
    if (plain) ZelvRelease(context, plain);
  }
  std::vector<float> Run(ZelvTransform* t, const std::vector<float>& in) const {
    std::vector<float> out(in.size(), 0.0f);
    EXPECT_EQ(ZelvApplyTransformRun(context, t, in.data(), out.data(), uint32_t(in.size() / 4), F("fRGB"), F("fRGB"),
                                    nullptr),
              0u);
    return out;
  }
};

}  // namespace

TEST(OverRangeTransforms, MatrixFormKeepsOutOfRangeValues) {
  Context context;
  OverRange m(context, F("sRGB"), F("KL98"));
  ASSERT_NE(m.fast, nullptr);
  EXPECT_NE(dynamic_cast<ZelvOptimizedMatrixRGBtoRGBOverRange*>(m.fast), nullptr);
  // Out of range, in range (ends included), alternating, and NaN (taken as
  // out of range: the exact transform decides what it gives).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> in = {0, -0.25f,  0.5f, 1.5f, 0, 0, 0.5f, 1, 0, -0.0001f, 0.2f, 0.3f, 0, 0.2f, 0.4f, 0.6f,
                                 0, 1.0001f, 0.5f, 0.5f, 0, 2, 3,    4, 0, nan,      0.5f, 0.5f, 0, 1,    1,    1};
  const std::vector<float> exact = m.Run(m.plain, in), fast = m.Run(m.fast, in);
  for (size_t p = 0; p < in.size() / 4; ++p) {
    bool inRange = true;
    for (int c = 1; c < 4; ++c) inRange = inRange && in[4 * p + c] >= 0 && in[4 * p + c] <= 1;
    for (int c = 1; c < 4; ++c) {
      const float a = exact[4 * p + c], b = fast[4 * p + c];
      if (!inRange) {
        // The exact transform: the same values, over-range ones kept.
        if (std::isnan(a))
          EXPECT_TRUE(std::isnan(b)) << p;
        else
          EXPECT_EQ(a, b) << p << " " << c;
      } else {
        // The 8-bit path: a multiple of 1/255 within a code of the exact value.
        EXPECT_NEAR(b * 255.0f, std::round(b * 255.0f), 1e-3) << p;
        EXPECT_NEAR(a, b, 1.5f / 255.0f) << p << " " << c;
      }
    }
  }
  EXPECT_GT(exact[4 * 5 + 1], 1.0f);  // (2, 3, 4) stays far above white
}

TEST(OverRangeTransforms, TableFollowsTheTransformOverItsWholeRange) {
  EXPECT_EQ(ZelvOptimizedRGBtoRGBOverRange::NodeInput(0), -1.0f);
  int unitNodes = 0;
  for (uint32_t i = 0; i < 32; ++i) {
    const float x = ZelvOptimizedRGBtoRGBOverRange::NodeInput(i);
    unitNodes += x >= 0 && x < 1;
  }
  EXPECT_EQ(unitNodes, 16);
  EXPECT_NEAR(ZelvOptimizedRGBtoRGBOverRange::NodeInput(31), 6.0f, 1e-5);

  Context context;
  OverRange m(context, F("sRGB"), F("KL98"));
  ASSERT_NE(m.plain, nullptr);
  for (bool quality : {false, true}) {
    auto* table = ZelvNew<ZelvOptimizedRGBtoRGBOverRange>(context.get()->Allocator(), context.get(), quality);
    table->Build(*m.plain);
    // Inputs from 0 up: below 0 the grid has three cells only, which the
    // steep extension there outruns.
    std::vector<float> in;
    for (float r = 0.02f; r < 5.5f; r += 0.37f)
      for (float g = 0.01f; g < 3.0f; g += 0.29f)
        for (float b = 0.05f; b < 1.0f; b += 0.11f) in.insert(in.end(), {0, r, g, b});
    const std::vector<float> exact = m.Run(m.plain, in), fast = m.Run(table, in);
    double worst = 0;
    for (size_t i = 0; i < in.size(); ++i)
      if (i % 4) {
        const double d = std::fabs(double(exact[i]) - fast[i]) / std::max(1.0, std::fabs(double(exact[i])));
        worst = std::max(worst, d);
      }
    std::printf("over-range table%s: largest relative difference %.4f\n", quality ? " (quality)" : "", worst);
    EXPECT_LE(worst, 0.03);
    // Values past the ends are held: 7 reads as 6 and -3 as -1.
    const std::vector<float> ends = {0, 7, 0.5f, 0.5f, 0, 6, 0.5f, 0.5f, 0, -3, 0.5f, 0.5f, 0, -1, 0.5f, 0.5f};
    const std::vector<float> held = m.Run(table, ends);
    for (int c = 1; c < 4; ++c) {
      EXPECT_EQ(held[c], held[4 + c]);
      EXPECT_EQ(held[8 + c], held[12 + c]);
    }
    table->Release();
  }
}

// An over-range transform followed by an in-range one into 8-bit RGB:
// in-range pixels go through the 8-bit table in passes of 256, the others
// through the chain of the parts' optimised forms.
TEST(OverRangeTransforms, ChainIntoEightBitsSplitsByRange) {
  Context context;
  OverRange first(context, F("sRGB"), F("KL98"));
  Made second(context, F("KL98"), F("sRGB"));
  ASSERT_TRUE(first.plain && second.plain);
  ZelvHold<ZelvTransform> chain(ZelvConcatenate(first.plain, second.plain));
  ZelvTransform* fast = nullptr;
  ASSERT_EQ(ZelvOptimizeTransform(context, &fast, chain.Get(), nullptr), 0u);
  ZelvHold<ZelvTransform> held(fast);
  auto* split = dynamic_cast<ZelvOptimizedRGBtoRGBOverRangeConcat*>(fast);
  ASSERT_NE(split, nullptr);
  EXPECT_NE(dynamic_cast<ZelvOptimizedRGBtoRGB*>(split->Form()), nullptr);
  EXPECT_EQ(split->NativeSource(0), F("fRGB"));
  EXPECT_EQ(split->NativeDestination(0), F("prgb"));

  // A long in-range run (more than one pass), then alternating pixels, the
  // ends of the range, NaN and values far out.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> in;
  for (int i = 0; i < 600; ++i) in.insert(in.end(), {0, (i % 97) / 96.0f, (i % 13) / 12.0f, (i % 31) / 30.0f});
  const float tail[][3] = {{-0.25f, 0.5f, 1.5f},   {0.2f, 0.4f, 0.6f}, {1.0001f, 0.5f, 0.5f}, {0, 1, 0},
                           {-0.0001f, 0.2f, 0.3f}, {1, 1, 1},          {nan, 0.5f, 0.5f},     {2, 3, 4}};
  for (const auto& p : tail) in.insert(in.end(), {0, p[0], p[1], p[2]});
  const uint32_t n = uint32_t(in.size() / 4);
  auto run = [&](ZelvTransform* t) {
    std::vector<uint8_t> out(4 * n);
    EXPECT_EQ(ZelvApplyTransformRun(context, t, in.data(), out.data(), n, F("fRGB"), F("prgb"), nullptr), 0u);
    return out;
  };
  const std::vector<uint8_t> exact = run(chain.Get()), parts = run(split->Concatenation()), got = run(fast);
  int worst = 0, worstParts = 0;
  for (uint32_t p = 0; p < n; ++p) {
    bool inRange = true;
    for (int c = 1; c < 4; ++c) inRange = inRange && in[4 * p + c] >= 0 && in[4 * p + c] <= 1;
    for (int c = 1; c < 4; ++c) {
      // Out of range: the chain of the parts' optimised forms itself.
      if (!inRange) {
        EXPECT_EQ(got[4 * p + c], parts[4 * p + c]) << p;
      }
      worstParts = std::max(worstParts, std::abs(int(parts[4 * p + c]) - int(got[4 * p + c])));
      worst = std::max(worst, std::abs(int(exact[4 * p + c]) - int(got[4 * p + c])));
    }
  }
  std::printf("over-range chain into 8 bits: largest difference %d from the parts' chain, %d from the exact chain\n",
              worstParts, worst);
  // The middle of the chain is 8-bit (the first part's in-range path), so
  // dark saturated colours step there, which a 16-node table smooths over.
  EXPECT_LE(worstParts, 8);
  EXPECT_LE(worst, 8);
  // Far above white stays white.
  for (int c = 1; c < 4; ++c) EXPECT_EQ(got[4 * (n - 1) + c], 255);
}
