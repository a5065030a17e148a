// Transforms through the C interface: no-ops, sharing, the apply paths over
// every buffer form, worker threads, and profile refusals.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "raw/simd/wz_fpu_mode_guard.h"
#include "tests/color/engine/EngineTestSupport.h"

namespace {

using namespace zelv_test;

std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

ZelvProfile* Load(ZelvGlobals* c, const std::vector<uint8_t>& bytes) {
  ZelvProfile* p = nullptr;
  EXPECT_EQ(ZelvMakeProfileFromMemory(c, &p, bytes.data(), uint32_t(bytes.size())), 0u);
  return p;
}

const char* const kSRGB = "/usr/share/color/icc/colord/sRGB.icc";
const char* const kWideRGB = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const char* const kCMYK = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

struct Pair {
  ZelvGlobals* c;
  ZelvProfile* source;
  ZelvProfile* destination;
  ZelvTransform* transform = nullptr;
  Pair(ZelvGlobals* context, const char* s, const char* d, const ZelvOptionList* options = nullptr)
      : c(context), source(Load(context, ReadBytes(s))), destination(Load(context, ReadBytes(d))) {
    EXPECT_EQ(ZelvMakeTransform(c, &transform, source, destination, 0, options), 0u);
  }
  ~Pair() {
    if (transform) ZelvRelease(c, transform);
    ZelvRelease(c, source);
    ZelvRelease(c, destination);
  }
};

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = uint8_t(rng());
  return v;
}

TEST(Transforms, IdenticalProfilesAreANoOpAndEqualRequestsShareOneObject) {
  Context c;
  const auto srgb = ReadBytes(kSRGB);
  ZelvProfile* a = Load(c, srgb);
  // The same content under another description is still the same colour space.
  ZelvProfile* renamed = nullptr;
  {
    ZelvProfile* edited = a->RemoveTag(F("desc"));
    renamed = edited;
  }
  for (ZelvProfile* d : {a, renamed}) {
    ZelvTransform* t = nullptr;
    ASSERT_EQ(ZelvMakeTransform(c, &t, a, d, 0, nullptr), 0u);
    EXPECT_TRUE(t->IsNOP());
    // A no-op still converts between layouts.
    const uint8_t in[4] = {0, 10, 200, 255};
    uint8_t out[3] = {};
    ASSERT_EQ(ZelvApplyTransformRun(c, t, in, out, 1, F("prgb"), F("rgb "), nullptr), 0u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[2], 255);
    ZelvRelease(c, t);
  }
  ZelvProfile* wideRGB = Load(c, ReadBytes(kWideRGB));
  ZelvTransform *t1 = nullptr, *t2 = nullptr;
  ASSERT_EQ(ZelvMakeTransform(c, &t1, a, wideRGB, 1, nullptr), 0u);
  ASSERT_EQ(ZelvMakeTransform(c, &t2, a, wideRGB, 1, nullptr), 0u);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(t1->References(), 2u);
  // Matrix profiles with equal media whites build one transform for every
  // intent; another destination builds another.
  ZelvTransform* absolute = nullptr;
  ASSERT_EQ(ZelvMakeTransform(c, &absolute, a, wideRGB, 3, nullptr), 0u);
  EXPECT_EQ(absolute, t1);
  ZelvProfile* cmyk = Load(c, ReadBytes(kCMYK));
  ZelvTransform* other = nullptr;
  ASSERT_EQ(ZelvMakeTransform(c, &other, a, cmyk, 1, nullptr), 0u);
  EXPECT_NE(other, t1);
  ZelvRelease(c, cmyk);
  ZelvRelease(c, absolute);
  // Shared wrappers: one per profile pair and parameters.
  const uint32_t shared[] = {1, F("SetE"), 1};
  ZelvTransform *w1 = nullptr, *w2 = nullptr;
  ASSERT_EQ(ZelvMakeTransform(c, &w1, a, wideRGB, 1, shared), 0u);
  ASSERT_EQ(ZelvMakeTransform(c, &w2, a, wideRGB, 1, shared), 0u);
  EXPECT_EQ(w1, w2);
  EXPECT_NE(dynamic_cast<ZelvBinaryWrapper*>(w1), nullptr);
  for (ZelvTransform* t : {t1, t2, other, w1, w2}) ZelvRelease(c, t);
  ZelvRelease(c, wideRGB);
  ZelvRelease(c, renamed);
  ZelvRelease(c, a);
}

TEST(Transforms, PackedPlanarConstantAndMisalignedBuffersAgree) {
  const uint32_t off[] = {1, F("MPS "), 0};
  Context c(off);
  Pair p(c, kSRGB, kCMYK);
  ASSERT_NE(p.transform, nullptr);
  const uint32_t rows = 37, columns = 53, n = rows * columns;
  const auto rgb = RandomBytes(n * 3, 3);
  std::vector<uint8_t> packed(n * 4);
  ASSERT_EQ(ZelvApplyTransformRun(c, p.transform, rgb.data(), packed.data(), n, F("rgb "), F("cmyk"), nullptr), 0u);

  // Planar source and planar destination.
  std::vector<uint8_t> planes[4];
  ZelvBufferDescriptor s{}, d{};
  s.colorSpace = F("RGB ");
  s.channels = 3;
  s.bytesPerSample = 1;
  for (uint32_t k = 0; k < 3; ++k) {
    s.planes[k].base = const_cast<uint8_t*>(rgb.data()) + k;
    s.planes[k].rowStep = columns * 3;
    s.planes[k].columnStep = 3;
  }
  d.colorSpace = F("CMYK");
  d.channels = 4;
  d.bytesPerSample = 1;
  for (uint32_t k = 0; k < 4; ++k) {
    planes[k].assign(n, 0);
    d.planes[k].base = planes[k].data();
    d.planes[k].rowStep = columns;
    d.planes[k].columnStep = 1;
  }
  ASSERT_EQ(ZelvApplyTransform(c, p.transform, &s, &d, rows, columns, nullptr), 0u);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t k = 0; k < 4; ++k) ASSERT_EQ(planes[k][i], packed[4 * i + k]) << i << " " << k;

  // A constant source: zero steps repeat one pixel everywhere.
  ZelvBufferDescriptor constant = s;
  for (uint32_t k = 0; k < 3; ++k) constant.planes[k].rowStep = constant.planes[k].columnStep = 0;
  std::vector<uint8_t> flat(n * 4);
  ZelvBufferDescriptor fd{};
  fd.layout = F("cmyk");
  fd.planes[0].base = flat.data();
  ASSERT_EQ(ZelvApplyTransform(c, p.transform, &constant, &fd, rows, columns, nullptr), 0u);
  for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(std::memcmp(&flat[4 * i], &packed[0], 4), 0) << i;

  // 16-bit source at an address 4 but not 8 aligned, against aligned data.
  std::vector<uint16_t> wide(n * 4 + 4);
  uint16_t* aligned = wide.data() + ((reinterpret_cast<uintptr_t>(wide.data()) & 7) ? 2 : 0);
  for (uint32_t i = 0; i < n; ++i) {
    aligned[4 * i] = 0;
    for (uint32_t k = 0; k < 3; ++k) aligned[4 * i + 1 + k] = uint16_t((rgb[3 * i + k] * 32768 + 127) / 255);
  }
  std::vector<uint8_t> alignedOut(n * 8), misalignedOut(n * 8);
  ASSERT_EQ(ZelvApplyTransformRun(c, p.transform, aligned, alignedOut.data(), n, F("PRGB"), F("CMYK"), nullptr), 0u);
  std::vector<uint8_t> shifted(n * 8 + 8);
  uint8_t* odd = shifted.data() + ((reinterpret_cast<uintptr_t>(shifted.data()) + 4) % 8 == 0 ? 0 : 4);
  if (reinterpret_cast<uintptr_t>(odd) % 8 == 0) odd += 4;
  std::memcpy(odd, aligned, n * 8);
  ASSERT_EQ(reinterpret_cast<uintptr_t>(odd) % 8, 4u);
  ASSERT_EQ(ZelvApplyTransformRun(c, p.transform, odd, misalignedOut.data(), n, F("PRGB"), F("CMYK"), nullptr), 0u);
  EXPECT_EQ(alignedOut, misalignedOut);

  // In place: the same start with pixels that do not grow works; anything
  // that would overwrite unread source pixels is refused untouched.
  std::vector<uint8_t> inPlace(n * 4);
  for (uint32_t i = 0; i < n; ++i) {
    inPlace[4 * i] = 0;
    std::memcpy(&inPlace[4 * i + 1], &rgb[3 * i], 3);
  }
  ASSERT_EQ(ZelvApplyTransformRun(c, p.transform, inPlace.data(), inPlace.data(), n, F("prgb"), F("cmyk"), nullptr),
            0u);
  EXPECT_EQ(inPlace, packed);
  std::vector<uint8_t> grow(rgb.begin(), rgb.end());
  grow.resize(n * 4);
  const auto before = grow;
  EXPECT_EQ(ZelvApplyTransformRun(c, p.transform, grow.data(), grow.data(), n, F("rgb "), F("cmyk"), nullptr),
            F("uPac"));
  EXPECT_EQ(grow, before);

  // Nothing is touched for an empty area; unknown layouts are refused.
  std::vector<uint8_t> untouched(16, 0xAB);
  EXPECT_EQ(ZelvApplyTransform(c, p.transform, &s, &fd, 0, columns, nullptr), 0u);
  EXPECT_EQ(ZelvApplyTransformRun(c, p.transform, rgb.data(), untouched.data(), 0, F("rgb "), F("cmyk"), nullptr), 0u);
  EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xAB));
  EXPECT_EQ(ZelvApplyTransformRun(c, p.transform, rgb.data(), untouched.data(), 1, F("what"), F("cmyk"), nullptr),
            F("uPac"));
  EXPECT_EQ(ZelvApplyTransformRun(c, p.transform, nullptr, untouched.data(), 1, F("rgb "), F("cmyk"), nullptr),
            F("parm"));
}

// 'mThr' among the creation options bounds the pool the context starts: one
// worker at most (none on a machine of one or two processors).
TEST(Transforms, CreationOptionLimitsTheWorkers) {
  const uint32_t one[] = {1, F("mThr"), 1};
  Context c(one);
  Pair p(c, kCMYK, kSRGB);
  ASSERT_TRUE(p.transform);
  const uint32_t rows = 64, columns = 64;
  const auto cmyk = RandomBytes(rows * columns * 4, 5);
  std::vector<uint8_t> rgb(rows * columns * 3);
  ZelvBufferDescriptor s{}, d{};
  s.layout = F("cmyk");
  s.planes[0].base = const_cast<uint8_t*>(cmyk.data());
  d.layout = F("rgb ");
  d.planes[0].base = rgb.data();
  ASSERT_EQ(ZelvApplyTransform(c, p.transform, &s, &d, rows, columns, nullptr), 0u);
  ZelvMPState* mp = c.get()->MPState();
  const uint32_t workers = mp ? mp->Workers() : 0;
  EXPECT_LE(workers, 1u);
  if (std::thread::hardware_concurrency() >= 4) {
    EXPECT_EQ(workers, 1u);
  }
}

TEST(Transforms, OneAndManyWorkersGiveIdenticalOutput) {
  const uint32_t single[] = {1, F("MPS "), 0};
  const uint32_t many[] = {1, F("mThr"), 3};
  Context one(single), several(many);
  Pair a(one, kCMYK, kSRGB), b(several, kCMYK, kSRGB);
  ASSERT_TRUE(a.transform && b.transform);
  const uint32_t rows = 61, columns = 97, n = rows * columns;
  const auto cmyk = RandomBytes(n * 4, 11);
  std::vector<uint8_t> x(n * 3), y(n * 3);
  ZelvBufferDescriptor s{}, d{};
  s.layout = F("cmyk");
  s.planes[0].base = const_cast<uint8_t*>(cmyk.data());
  d.layout = F("rgb ");
  d.planes[0].base = x.data();
  ASSERT_EQ(ZelvApplyTransform(one, a.transform, &s, &d, rows, columns, nullptr), 0u);
  d.planes[0].base = y.data();
  ASSERT_EQ(ZelvApplyTransform(several, b.transform, &s, &d, rows, columns, nullptr), 0u);
  EXPECT_EQ(x, y);
  if (ZelvMPState* mp = several.get()->MPState()) {
    EXPECT_LE(mp->Workers(), 3u);
    EXPECT_EQ(mp->LastPartCount(), mp->Workers() + 1);
  }
  // Stopping joins the workers; starting again makes a new pool.
  const uint32_t stop[] = {1, F("MPS "), 0}, start[] = {1, F("MPS "), 1};
  std::vector<uint8_t> z(n * 3);
  d.planes[0].base = z.data();
  ASSERT_EQ(ZelvApplyTransform(several, b.transform, &s, &d, rows, columns, stop), 0u);
  EXPECT_EQ(several.get()->MPState(), nullptr);
  ASSERT_EQ(ZelvApplyTransform(several, b.transform, &s, &d, rows, columns, start), 0u);
  EXPECT_EQ(x, z);
}

TEST(Threads, SplittingAndWorkerCounts) {
  ZelvBufferDescriptor s{}, d{};
  s.layout = d.layout = F("prgb");
  ZelvApplyPart parts[16];
  struct Case {
    uint32_t rows, columns, k, parts;
    std::vector<uint32_t> shares;
  } cases[] = {
      {1, 100000, 4, 4, {25000, 25000, 25000, 25000}},
      {2, 100000, 4, 2, {1, 1}},
      {10, 7, 4, 4, {2, 2, 3, 3}},
      {2, 1000, 4, 2, {1, 1}},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(ZelvSplitArea(s, d, k.rows, k.columns, k.k, parts), k.parts);
    for (uint32_t i = 0; i < k.parts; ++i) EXPECT_EQ(k.rows < 2 ? parts[i].columns : parts[i].rows, k.shares[i]);
  }
  struct Count {
    uint32_t processors;
    bool hyperThreading;
    uint32_t limit, workers, storedLimit;
  } counts[] = {{1, false, 15, 0, 0},    {2, false, 15, 1, 1}, {4, false, 15, 3, 3}, {8, true, 15, 6, 6},
                {32, false, 15, 15, 15}, {8, false, 2, 2, 2},  {8, false, 40, 7, 7}};
  for (const Count& k : counts) {
    uint32_t limit = k.limit;
    EXPECT_EQ(ZelvWorkerCount(k.processors, k.hyperThreading, limit), k.workers) << k.processors;
    EXPECT_EQ(limit, k.storedLimit);
  }
}

// Fails the parts that start below row 0 and counts the parts that ran.
class FailingTransform : public ZelvTransform {
 public:
  explicit FailingTransform(ZelvGlobals* c) : ZelvTransform(c, nullptr, 0, F("RGB "), F("RGB "), false, false, false) {}
  void ApplyBuffers(const ZelvBufferDescriptor&, const ZelvBufferDescriptor& d, uint32_t, uint32_t, uint32_t,
                    ZelvRunState&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(d.position[0] == 0 ? 0 : 20));
    ++ran;
    if (d.position[0] != 0) ThrowZelvException(F("uPac"));
  }
  std::atomic<int> ran{0};
};

TEST(Threads, AWorkerErrorIsRaisedAfterEveryPartFinished) {
  const uint32_t three[] = {1, F("mThr"), 3};
  Context c(three);
  ZelvMPState* mp = c.get()->MPState();
  if (!mp) GTEST_SKIP() << "one processor: no workers";
  auto* t = ZelvNew<FailingTransform>(c.get()->Allocator(), c.get());
  ZelvBufferDescriptor s{}, d{};
  s.layout = d.layout = F("PRGB");
  EXPECT_EQ(StatusOf([&] { t->Apply(s, d, 64, 64, 0); }), F("uPac"));
  EXPECT_EQ(t->ran.load(), int(mp->Workers() + 1));
  t->Release();
}

TEST(Transforms, ProfilesThatCannotBeUsed) {
  Context c;
  auto v5 = MatrixRGBProfile("five");
  PutBE32(v5, 8, 0x05000000);
  ZelvProfile* five = Load(c, v5);
  ZelvProfile* srgb = Load(c, ReadBytes(kSRGB));
  ZelvTransform* t = nullptr;
  EXPECT_EQ(ZelvMakeTransform(c, &t, five, srgb, 0, nullptr), F("uPro"));
  // A device-class profile without a destination, and an abstract one with one.
  EXPECT_EQ(ZelvMakeTransform(c, &t, srgb, nullptr, 0, nullptr), F("bPro"));
  auto abst = ReadBytes("/usr/share/color/argyll/ref/lab2lab.icm");
  PutBE32(abst, 12, F("abst"));
  ZelvProfile* lab = Load(c, abst);
  EXPECT_EQ(ZelvMakeTransform(c, &t, lab, srgb, 0, nullptr), F("bPro"));
  ASSERT_EQ(ZelvMakeTransform(c, &t, lab, nullptr, 1, nullptr), 0u);
  EXPECT_EQ(t->SourceSpace(), F("Lab "));
  EXPECT_EQ(t->DestinationSpace(), F("Lab "));
  const uint16_t grey[4] = {0, 0x4000, 0x4000, 0x4000};
  uint16_t out[4] = {};
  ASSERT_EQ(ZelvApplyTransformRun(c, t, grey, out, 1, F("PLAB"), F("PLAB"), nullptr), 0u);
  EXPECT_NEAR(out[1], 0x4000, 0x200);
  ZelvRelease(c, t);
  for (ZelvProfile* p : {five, srgb, lab}) ZelvRelease(c, p);
}

TEST(Transforms, InvertedGrayPrintersAndReferenceBlacks) {
  Context c;
  // A version 2 gray printer whose curve falls: full gray is darker than 0.
  std::vector<uint8_t> falling(16, 0);
  PutBE32(falling, 0, F("curv"));
  PutBE32(falling, 8, 2);
  PutBE16(falling, 12, 65535);
  const auto bytes =
      BuildProfile({{F("wtpt"), XYZTag(0.9642, 1.0, 0.8249)}, {F("kTRC"), falling}}, F("GRAY"), F("prtr"), 0x02100000);
  ZelvProfile* printer = Load(c, bytes);
  EXPECT_TRUE(ZelvDetectGrayInversion(*printer));
  ZelvProfile* srgb = Load(c, ReadBytes(kSRGB));
  ZelvTransform* t = nullptr;
  ASSERT_EQ(ZelvMakeTransform(c, &t, printer, srgb, 1, nullptr), 0u);
  auto* chain = dynamic_cast<ZelvConcatTransform*>(t);
  ASSERT_NE(chain, nullptr);
  EXPECT_NE(dynamic_cast<ZelvInvertGrayTransform*>(chain->First()), nullptr);
  ZelvRelease(c, t);
  // The inverted gray of 0 is 0x8000 and of 0x8000 is 0.
  ZelvTransform* invert = ZelvInvertGrayTransform::Make(c);
  const uint16_t in[3] = {0, 0x8000, 0x2000};
  uint16_t out[3] = {};
  invert->ApplyRun(in, out, 3, F("G15K"), F("G15K"), 0);
  EXPECT_EQ(out[0], 0x8000);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0x6000);
  // A no-op of kind 0 in front of a transform gives that transform.
  ZelvTransform* nop = ZelvNOPTransform::Make(c, 0, F("GRAY"), false);
  ZelvTransform* joined = ZelvConcatenate(nop, invert);
  EXPECT_EQ(joined, invert);
  for (ZelvTransform* x : {joined, nop, invert}) x->Release();
  // Version 4 profiles at the perceptual intents meet at the reference black.
  EXPECT_EQ(ZelvReferenceMediumBlack(*srgb, 0), 0x404);
  EXPECT_EQ(ZelvReferenceMediumBlack(*srgb, 1), 0);
  EXPECT_EQ(ZelvReferenceMediumBlack(*printer, 0), 0);
  ZelvRelease(c, srgb);
  ZelvRelease(c, printer);
}

TEST(FloatingPointModeGuard, SetsAndRestoresTheModes) {
  const uint16_t before = wz_fpu_detail::ReadControlWord();
  const uint32_t mxcsr = wz_fpu_detail::ReadMXCSR();
  {
    // Already at 53-bit precision and round to nearest? Then nothing is written.
    wz_fpu_mode_guard outer(8, false, false);
    const uint16_t set = wz_fpu_detail::ReadControlWord();
    EXPECT_EQ(set & 0x0F00, 0x0200);
    wz_fpu_mode_guard same(8, false, false);
    EXPECT_FALSE(same.ControlWordChanged());
    {
      wz_fpu_mode_guard single(4, false, false);
      EXPECT_EQ(wz_fpu_detail::ReadControlWord() & 0x0F00, 0x0000);
    }
    EXPECT_EQ(wz_fpu_detail::ReadControlWord(), set);
    try {
      wz_fpu_mode_guard down(2, true, true);
      EXPECT_EQ(wz_fpu_detail::ReadControlWord() & 0x0F00, 0x0600);
      EXPECT_EQ(wz_fpu_detail::ReadMXCSR() & 0xE000u, 0xA000u);
      throw 1;
    } catch (int) {
    }
    EXPECT_EQ(wz_fpu_detail::ReadControlWord(), set);
    EXPECT_EQ(wz_fpu_detail::ReadMXCSR(), mxcsr);
  }
  EXPECT_EQ(wz_fpu_detail::ReadControlWord(), before);
}

}  // namespace
