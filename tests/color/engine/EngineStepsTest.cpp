// Engine steps, one-dimensional tables, the PCS joins and the tag readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "color/engine/steps/ZelvEngineSteps.h"
#include "color/engine/steps/ZelvTagSteps.h"
#include "tests/color/engine/EngineTestSupport.h"

namespace {

using namespace zelv_test;

ZelvMatrix34 Rows(std::initializer_list<double> v) {
  ZelvMatrix34 m{};
  int i = 0;
  for (double d : v) m.v[i++] = d;
  return m;
}

// Runs a chain on one pixel of up to 4 channels.
std::vector<float> RunChain(const ZelvStepChain& chain, std::vector<float> px) {
  px.resize(16, 0.0f);
  for (ICCEngineStep* s = chain.Head(); s; s = s->Next()) s->Apply(px.data(), 1, 16);
  return px;
}

TEST(EngineSteps, MatrixFixedPointFormsAndKernelCodes) {
  Context c;
  struct Case {
    ZelvMatrix34 m;
    bool isFloat;
    uint32_t code;
    int shift;
  } cases[] = {
      {Rows({200, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), false, 1, 16},       // large coefficient: shift 16, general code
      {Rows({0.5, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0}), false, 3, 24},       // diagonal
      {Rows({0.5, 0, 0, 0, 0.2, 0, 0, 0, 0.1, 0, 0, 0}), false, 4, 24},   // first column only
      {Rows({0.3, 0.6, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), false, 5, 24},   // first row only
      {Rows({1, 0.1, 0, 0, 0, 1, 0, 0, 0.2, 0, 1, 0}), false, 2, 24},     // general 3x3
      {Rows({1, 0.1, 0, 0, 0, 1, 0, 0, 0.2, 0, 1, 0.25}), false, 1, 24},  // with an offset
      {Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), true, 8, 24},          // float flag
  };
  for (const Case& k : cases) {
    ZelvStepChain chain(ZelvMakeMatrixStep(c, k.m, k.isFloat));
    auto* m = static_cast<ICCStep3by4Matrix*>(chain.Head());
    EXPECT_EQ(m->Code(), k.code);
    EXPECT_EQ(m->Shift(), k.shift);
  }
  // Rounding errors travel along the row: 3 x 0.1 sums to round(0.3 * 2^24).
  ZelvStepChain row(ZelvMakeMatrixStep(c, Rows({0.1, 0.1, 0.1, 0, 0, 1, 0, 0, 0, 0, 1, 0}), false));
  const int32_t* f = static_cast<ICCStep3by4Matrix*>(row.Head())->Fixed();
  EXPECT_EQ(f[0] + f[1] + f[2], int32_t(std::lround(0.3 * 16777216.0)));
  // A coefficient that rounds to 0 alone passes its value to the next one.
  ZelvStepChain tiny(ZelvMakeMatrixStep(c, Rows({1e-8, 0.5, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), false));
  const int32_t* t = static_cast<ICCStep3by4Matrix*>(tiny.Head())->Fixed();
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], int32_t(std::lround(0.5 * 16777216.0 + 1e-8 * 16777216.0)));
  // The two fixed Lab matrices get their own codes.
  ZelvMatrix34 toLab{}, fromLab{};
  ZelvMatrixSetFValuesToLab(toLab);
  ASSERT_TRUE(ZelvMatrixSetLabToFValues(fromLab));
  ZelvStepChain a(ZelvMakeMatrixStep(c, toLab, false)), b(ZelvMakeMatrixStep(c, fromLab, false));
  EXPECT_EQ(a.Head()->Code(), 6u);
  EXPECT_EQ(b.Head()->Code(), 7u);
}

TEST(EngineSteps, SimplificationRemovesIdentitiesAndMergesNeighbours) {
  Context c;
  {
    ZelvStepChain chain;
    chain.Append(ZelvMakeMatrixStep(c, Rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), false));
    chain.Append(ZelvMakeIdentityTable(c, 1));
    chain.Append(ZelvNewStep<ICCStep1toNCopy>(c.get(), 1));
    ZelvSimplifyChain(F("RGB "), F("RGB "), false, false, chain);
    EXPECT_TRUE(chain.Empty());
  }
  {  // different float flags stay apart; equal flags become one product
    ZelvStepChain chain;
    chain.Append(ZelvMakeMatrixStep(c, Rows({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), false));
    chain.Append(ZelvMakeMatrixStep(c, Rows({0.25, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5}), true));
    ZelvSimplifyChain(F("RGB "), F("RGB "), false, false, chain);
    EXPECT_EQ(chain.Length(), 2u);
    ZelvStepChain same;
    same.Append(ZelvMakeMatrixStep(c, Rows({2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), true));
    same.Append(ZelvMakeMatrixStep(c, Rows({0.25, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.5}), true));
    ZelvSimplifyChain(F("RGB "), F("RGB "), false, false, same);
    ASSERT_EQ(same.Length(), 1u);
    EXPECT_NEAR(RunChain(same, {0.4f, 0.3f, 0.2f})[0], 0.2f, 1e-6);
    EXPECT_NEAR(RunChain(same, {0.4f, 0.3f, 0.2f})[2], 0.7f, 1e-6);
  }
  {  // a corner-valued 2x2x2 grid is an identity; the same grid in floats is not
    for (bool isFloat : {false, true}) {
      ZelvStepChain chain;
      auto* g = ZelvNewStep<ICCStepMDTable>(c.get(), isFloat);
      chain.Append(g);
      const uint32_t points[3] = {2, 2, 2};
      g->SetShape(F("RGB "), F("RGB "), 3, 3, points, false);
      g->AllocateData();
      for (int n = 0; n < 8; ++n)
        for (int k = 0; k < 3; ++k) {
          const bool on = (n >> (2 - k)) & 1;
          if (isFloat) {
            g->GridFloat()[3 * n + k] = on ? 1.0f : 0.0f;
          } else {
            g->Grid16()[3 * n + k] = on ? 65535 : 0;
          }
        }
      ZelvSimplifyChain(F("RGB "), F("RGB "), false, false, chain);
      EXPECT_EQ(chain.Empty(), !isFloat);
    }
  }
  {  // a table followed by an integer matrix scaling only its channel absorbs the scale
    ZelvStepChain chain;
    const uint16_t s[3] = {0, 20000, 65535};
    chain.Append(ZelvMakeSampledTable(c, 0, s, 3, false));
    chain.Append(ZelvMakeMatrixStep(c, Rows({0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}), false));
    const float before = RunChain(chain, {0.5f})[0];
    ZelvSimplifyChain(F("RGB "), F("RGB "), false, false, chain);
    ASSERT_EQ(chain.Length(), 1u);
    EXPECT_EQ(chain.Head()->StepKind(), ICCEngineStep::kSmallTable);
    EXPECT_NEAR(RunChain(chain, {0.5f})[0], before, 1e-6);
  }
}

TEST(EngineSteps, GraySourceCollapsesIntoToneCurves) {
  Context c;
  auto grayToRGB = [&](bool neutral) {
    ZelvStepChain chain;
    const uint16_t s[4] = {0, 10000, 40000, 65535};
    chain.Append(ZelvMakeSampledTable(c, 0, s, 4, false));
    chain.Append(ZelvNewStep<ICCStep1toNCopy>(c.get(), 3));
    if (!neutral) chain.Append(ZelvMakeLinearTable(c, 2, 0.5, false));
    return chain;
  };
  ZelvStepChain neutral = grayToRGB(true);
  const float expect = RunChain(neutral, {0.3f})[1];
  ZelvSimplifyChain(F("GRAY"), F("RGB "), false, false, neutral);
  ASSERT_EQ(neutral.Length(), 2u);  // one table, then the copy to three channels
  EXPECT_EQ(neutral.Head()->StepKind(), ICCEngineStep::kSmallTable);
  EXPECT_EQ(neutral.Head()->Next()->StepKind(), ICCEngineStep::kCopy);
  EXPECT_NEAR(RunChain(neutral, {0.3f})[2], expect, 2e-6);
  ZelvStepChain tinted = grayToRGB(false);
  ZelvSimplifyChain(F("GRAY"), F("RGB "), false, false, tinted);
  EXPECT_EQ(tinted.Length(), 4u);  // copy, then three tables
  EXPECT_EQ(tinted.Head()->StepKind(), ICCEngineStep::kCopy);
  ZelvStepChain kept = grayToRGB(true);
  ZelvSimplifyChain(F("GRAY"), F("RGB "), true, false, kept);
  EXPECT_EQ(kept.Length(), 2u);
  EXPECT_EQ(kept.Head()->StepKind(), ICCEngineStep::kSmallTable);
  EXPECT_EQ(kept.Head()->Next()->StepKind(), ICCEngineStep::kCopy);
}

TEST(OneDimensionalTables, EvaluationStorageAndResampling) {
  Context c;
  ZelvStepChain hold(ZelvMakeIdentityTable(c, 0));
  auto* t = static_cast<ICCStep1DTable*>(hold.Head());
  EXPECT_DOUBLE_EQ(t->Evaluate(1.25), 1.25);
  EXPECT_DOUBLE_EQ(t->Evaluate(-0.5), -0.5);
  t->SetValue(5, 3.0);
  EXPECT_EQ(t->GetValue(5), 2.0);
  t->SetFixed(6, 0x200000);
  EXPECT_EQ(t->GetValue(6), 1.015625f);

  std::vector<uint16_t> s(256);
  for (int i = 3; i < 256; ++i) s[i] = uint16_t(std::min(65535, (i - 2) * 1000));
  ZelvStepChain plain(ZelvMakeSampledTable(c, 0, s.data(), 256, false));
  EXPECT_NEAR(static_cast<ICCStep1DTable*>(plain.Head())->GetValue(0), -2000.0 / 65535.0, 1e-7);
  ZelvStepChain extended(ZelvMakeSampledTable(c, 0, s.data(), 256, true));
  EXPECT_EQ(static_cast<ICCStep1DTable*>(extended.Head())->GetValue(0), 0.0f);
  EXPECT_EQ(static_cast<ICCStep1DTable*>(extended.Head())->Type(), ICCStep1DTable::kExtended);
  // More than 2048 samples make a large table of that length.
  std::vector<uint16_t> big(4000);
  for (int i = 0; i < 4000; ++i) big[i] = uint16_t(i * 65535 / 3999);
  ZelvStepChain large(ZelvMakeSampledTable(c, 1, big.data(), 4000, false));
  EXPECT_EQ(large.Head()->StepKind(), ICCEngineStep::kLargeTable);
  EXPECT_NEAR(RunChain(large, {0, 0.37f})[1], 0.37f, 1e-5);
}

TEST(OneDimensionalTables, InversionMonotonyAndParametricForms) {
  Context c;
  ZelvStepChain sq(ZelvMakeGammaTable(c, 0, 0.5, true, false));
  auto* g = static_cast<ICCStep1DTable*>(sq.Head());
  EXPECT_EQ(g->Type(), ICCStep1DTable::kSqrt);
  g->Invert();
  EXPECT_EQ(g->Type(), ICCStep1DTable::kGamma);
  EXPECT_EQ(g->Parameters()[0], 2.0f);
  EXPECT_NEAR(RunChain(sq, {0.5f})[0], 0.25f, 1e-6);

  ZelvStepChain down(ZelvMakeIdentityTable(c, 0));
  auto* d = static_cast<ICCStep1DTable*>(down.Head());
  for (uint32_t k = 0; k <= 2048; ++k) d->SetValue(k, 1.0 - k / 2048.0);
  d->Invert();
  for (uint32_t k = 0; k <= 2048; k += 97) EXPECT_NEAR(d->GetValue(k), 1.0 - k / 2048.0, 1.0 / 1048576.0);

  ZelvStepChain flat(ZelvMakeIdentityTable(c, 0));
  auto* m = static_cast<ICCStep1DTable*>(flat.Head());
  for (uint32_t k = 0; k <= 2048; ++k) m->SetValue(k, 0.5);
  m->MakeMonotone();
  for (uint32_t k = 0; k < 2048; ++k) ASSERT_EQ(m->GetFixed(k + 1) - m->GetFixed(k), 16) << k;
  EXPECT_EQ(m->GetFixed(2048), 0x80000);

  // A parametric curve kept as parameters and its inverse compose to the identity.
  const double p[7] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0};
  ZelvStepChain para(ZelvMakeParametric34(c, 0, p, true, false));
  ZelvStepChain inv(ZelvMakeParametric34(c, 0, p, true, false));
  static_cast<ICCStep1DTable*>(inv.Head())->Invert();
  para.Append(inv.Take());
  for (float x : {0.0f, 0.02f, 0.2f, 0.5f, 0.9f, 1.0f}) EXPECT_NEAR(RunChain(para, {x})[0], x, 2e-6) << x;
  EXPECT_EQ(StatusOf([&] { ZelvStepChain bad(ZelvMakeGammaTable(c, 0, 0, false, false)); }), ZelvFourCC("bPro"));
}

TEST(OneDimensionalTables, PostScriptText) {
  Context c;
  ZelvStepChain hold(ZelvMakeIdentityTable(c, 0));
  std::string text;
  static_cast<ICCStep1DTable*>(hold.Head())->WritePostScript(text);
  EXPECT_EQ(text.rfind("{0 0.00391 0.00781 0.01172 0.01563 0.01953 0.02344 0.02734 0.03125 0.03516\n0.03906 ", 0), 0u);
  EXPECT_NE(text.find(" 0.99609 1}\ndup 3 -1 roll 0 1 3 copy 3 -1 roll exch ge\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 15), "ifelse} ifelse\n");
}

TEST(PCSConversions, WhitesBlackScalingAndRoundTrips) {
  Context c;
  const int32_t d50[3] = {63190, 65536, 54061};
  const double white[3] = {63190 / 131070.0, 65536 / 131070.0, 54061 / 131070.0};
  ZelvStepChain toXYZ = ZelvMakeLabToXYZ(c, d50, false);
  const auto w = RunChain(toXYZ, {1.0f, 0.5f, 0.5f});
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(w[i], white[i], 2e-5);
  const int32_t zeroY[3] = {63190, 0, 54061}, twoY[3] = {63190, 0x20000, 54061};
  EXPECT_EQ(StatusOf([&] { ZelvMakeLabToXYZ(c, zeroY, false); }), ZelvFourCC("bPro"));
  EXPECT_EQ(StatusOf([&] { ZelvMakeXYZToLab(c, twoY, false); }), ZelvFourCC("bPro"));
  // XYZ -> Lab -> XYZ returns the colour.
  ZelvStepChain round = ZelvMakeXYZToLab(c, d50, false);
  round.Append(ZelvMakeLabToXYZ(c, d50, false).Take());
  const auto r = RunChain(round, {0.2f, 0.25f, 0.1f});
  EXPECT_NEAR(r[0], 0.2f, 2e-4);
  EXPECT_NEAR(r[1], 0.25f, 2e-4);
  EXPECT_NEAR(r[2], 0.1f, 2e-4);
  // Equal black levels give an identity that simplification removes.
  ZelvStepChain same = ZelvMakeBlackScale(c, 0x404, 0x404, false);
  ZelvSimplifyChain(F("XYZ "), F("XYZ "), false, false, same);
  EXPECT_TRUE(same.Empty());
  // The source black moves onto the destination black; white stays.
  ZelvStepChain scale = ZelvMakeBlackScale(c, 0, 0x404, true);
  const double ys = ZelvInverseLightness(0x404 * 100.0 / 32768.0);
  const float sb = float(0.25 * ys + 0.125);
  EXPECT_NEAR(RunChain(scale, {sb, sb, sb})[0], 0.125f, 1e-6);
  EXPECT_NEAR(RunChain(scale, {0.375f, 0.375f, 0.375f})[1], 0.375f, 1e-6);
}

// ---- tag readers -------------------------------------------------------------------

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) { PutBE32(b, at, v); }
void PutF(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutBE32(b, at, v);
}

// An 'mpet' with one curve-set element whose one curve has the segments given.
std::vector<uint8_t> CurveMPE(const std::vector<float>& breakpoints, const std::vector<std::vector<uint8_t>>& segs) {
  std::vector<uint8_t> curf(12 + 4 * breakpoints.size());
  Put32(curf, 0, F("curf"));
  PutBE16(curf, 8, uint16_t(segs.size()));
  for (size_t i = 0; i < breakpoints.size(); ++i) PutF(curf, 12 + 4 * i, breakpoints[i]);
  for (const auto& s : segs) curf.insert(curf.end(), s.begin(), s.end());
  std::vector<uint8_t> el(20);
  Put32(el, 0, F("cvst"));
  PutBE16(el, 8, 1);
  PutBE16(el, 10, 1);
  Put32(el, 12, 20);
  Put32(el, 16, uint32_t(curf.size()));
  el.insert(el.end(), curf.begin(), curf.end());
  std::vector<uint8_t> tag(24);
  Put32(tag, 0, F("mpet"));
  PutBE16(tag, 8, 1);
  PutBE16(tag, 10, 1);
  Put32(tag, 12, 1);
  Put32(tag, 16, 24);
  Put32(tag, 20, uint32_t(el.size()));
  tag.insert(tag.end(), el.begin(), el.end());
  return tag;
}

std::vector<uint8_t> Parf(uint16_t type, std::vector<float> p) {
  std::vector<uint8_t> s(12 + 4 * p.size());
  Put32(s, 0, F("parf"));
  PutBE16(s, 8, type);
  for (size_t i = 0; i < p.size(); ++i) PutF(s, 12 + 4 * i, p[i]);
  return s;
}
std::vector<uint8_t> Samf(uint32_t count, std::vector<float> v) {
  std::vector<uint8_t> s(12 + 4 * v.size());
  Put32(s, 0, F("samf"));
  Put32(s, 8, count);
  for (size_t i = 0; i < v.size(); ++i) PutF(s, 12 + 4 * i, v[i]);
  return s;
}

uint32_t ReadMPE(ZelvGlobals* c, const std::vector<uint8_t>& tag, ZelvStepChain* out = nullptr) {
  ZelvTagBuild b;
  b.inputSpace = b.outputSpace = F("GRAY");
  return StatusOf([&] {
    ZelvStepChain chain = ZelvReadMPETag(c, ZelvTagBytes{tag.data(), uint32_t(tag.size())}, b);
    if (out) out->Reset(chain.Take());
  });
}

TEST(TagReaders, MultiProcessElements) {
  Context c;
  const uint32_t bPro = ZelvFourCC("bPro");
  const std::vector<uint8_t> line = Parf(0, {1, 1, 0, 0});
  struct Case {
    const char* what;
    std::vector<uint8_t> tag;
    uint32_t status;
  } cases[] = {
      {"three segments", CurveMPE({0.25f, 0.75f}, {line, Samf(2, {0.6f, 0.8f}), line}), 0},
      {"equal breakpoints", CurveMPE({0.5f, 0.5f}, {line, line, line}), bPro},
      {"sampled first segment", CurveMPE({0.5f}, {Samf(1, {0.5f}), line}), bPro},
      {"negative base towards minus infinity", CurveMPE({0.5f}, {Parf(0, {2.4f, 1, -0.1f, 0}), line}), bPro},
      {"sample count beyond the element", CurveMPE({0.25f, 0.75f}, {line, Samf(0x40000000, {0.5f}), line}), bPro},
      {"unknown function type", CurveMPE({}, {Parf(3, {1, 1, 0, 0, 0})}), bPro},
  };
  for (const Case& k : cases) EXPECT_EQ(ReadMPE(c, k.tag), k.status) << k.what;
  ZelvStepChain chain;
  ASSERT_EQ(ReadMPE(c, cases[0].tag, &chain), 0u);
  // The sampled segment starts at the curve's value on its lower breakpoint.
  EXPECT_NEAR(RunChain(chain, {0.25f})[0], 0.25f, 1e-6);
  EXPECT_NEAR(RunChain(chain, {0.5f})[0], 0.6f, 1e-6);
  EXPECT_NEAR(RunChain(chain, {0.375f})[0], 0.425f, 1e-6);
  EXPECT_NEAR(RunChain(chain, {0.9f})[0], 0.9f, 1e-6);

  // A 'clut' element of five inputs is not supported.
  std::vector<uint8_t> clut(28 + 4 * 32 * 1);
  Put32(clut, 0, F("clut"));
  PutBE16(clut, 8, 5);
  PutBE16(clut, 10, 1);
  for (int i = 0; i < 5; ++i) clut[12 + i] = 2;
  std::vector<uint8_t> tag(24);
  Put32(tag, 0, F("mpet"));
  PutBE16(tag, 8, 5);
  PutBE16(tag, 10, 1);
  Put32(tag, 12, 1);
  Put32(tag, 16, 24);
  Put32(tag, 20, uint32_t(clut.size()));
  tag.insert(tag.end(), clut.begin(), clut.end());
  ZelvTagBuild b;
  b.inputSpace = F("5CLR");
  b.outputSpace = F("GRAY");
  EXPECT_EQ(StatusOf([&] {
              ZelvReadMPETag(c, ZelvTagBytes{tag.data(), uint32_t(tag.size())}, b);
            }),
            ZelvFourCC("uPro"));
}

// An 'mft2' (or 'mft1') with identity tables and a grid from `node`.
std::vector<uint8_t> Lut(bool lut16, uint32_t in, uint32_t out, uint32_t grid, uint32_t entries,
                         const std::function<uint16_t(uint32_t node, uint32_t o)>& node) {
  const uint32_t bytes = lut16 ? 2 : 1;
  // The header at its longer size, cut to 'mft1''s after: gcc 12 at -O3
  // misreads writes into a vector whose size depends on a branch.
  std::vector<uint8_t> t(52, 0);
  Put32(t, 0, lut16 ? F("mft2") : F("mft1"));
  t[8] = uint8_t(in);
  t[9] = uint8_t(out);
  t[10] = uint8_t(grid);
  for (int i = 0; i < 3; ++i) Put32(t, 12 + 16 * i, 0x10000);
  if (lut16) {
    PutBE16(t, 48, uint16_t(entries));
    PutBE16(t, 50, uint16_t(entries));
  } else {
    t.resize(48);
    entries = 256;
  }
  auto table = [&] {
    for (uint32_t k = 0; k < entries; ++k) {
      const uint32_t v = entries == 1 ? 256 : k * (lut16 ? 65535 : 255) / (entries - 1);
      if (lut16) {
        t.push_back(uint8_t(v >> 8));
        t.push_back(uint8_t(v));
      } else {
        t.push_back(uint8_t(v));
      }
    }
  };
  for (uint32_t i = 0; i < in; ++i) table();
  uint32_t nodes = 1;
  for (uint32_t i = 0; i < in; ++i) nodes *= grid;
  for (uint32_t n = 0; n < nodes; ++n)
    for (uint32_t o = 0; o < out; ++o) {
      const uint16_t v = node(n, o);
      if (bytes == 2) t.push_back(uint8_t(v >> 8));
      t.push_back(uint8_t(bytes == 2 ? v : v >> 8));
    }
  for (uint32_t o = 0; o < out; ++o) table();
  return t;
}

TEST(TagReaders, LookupTables) {
  Context c;
  auto read = [&](const std::vector<uint8_t>& tag, uint32_t in, uint32_t out, ZelvStepChain* chain) {
    ZelvTagBuild b;
    b.inputSpace = in;
    b.outputSpace = out;
    return StatusOf([&] {
      ZelvStepChain got = ZelvReadLutTag(c, ZelvTagBytes{tag.data(), uint32_t(tag.size())}, b);
      if (chain) chain->Reset(got.Take());
    });
  };
  auto ramp = [](uint32_t n, uint32_t) { return uint16_t(n * 65535 / 256); };
  EXPECT_EQ(read(Lut(false, 3, 3, 1, 0, ramp), F("RGB "), F("RGB "), nullptr), ZelvFourCC("bPro"));
  EXPECT_EQ(read(Lut(true, 1, 3, 257, 2, ramp), F("GRAY"), F("RGB "), nullptr), ZelvFourCC("bPro"));
  // A gray lut16 is a copy to N channels and N curves, not a grid.
  ZelvStepChain gray;
  ASSERT_EQ(read(Lut(true, 1, 3, 17, 1, [](uint32_t n, uint32_t o) { return uint16_t(n * 4096 / (o + 1)); }), F("GRAY"),
                 F("RGB "), &gray),
            0u);
  bool grid = false, copy = false;
  for (ICCEngineStep* s = gray.Head(); s; s = s->Next()) {
    grid |= s->StepKind() == ICCEngineStep::kGrid;
    copy |= s->StepKind() == ICCEngineStep::kCopy;
  }
  EXPECT_FALSE(grid);
  EXPECT_TRUE(copy);
  // One-entry input tables are gammas (256 = 1.0).
  EXPECT_NEAR(RunChain(gray, {0.5f})[0], 0.5f * 65536.0f / 65535.0f, 1e-3);
  EXPECT_NEAR(RunChain(gray, {0.5f})[1], 0.25f, 1e-3);
  // A Lab-to-device lutBtoA without a grid: 256/255 in front of a and b.
  std::vector<uint8_t> ba(32, 0);
  Put32(ba, 0, F("mBA "));
  ba[8] = 3;
  ba[9] = 3;
  ZelvStepChain labIn;
  ASSERT_EQ(read(ba, F("Lab "), F("RGB "), &labIn), 0u);
  EXPECT_NEAR(RunChain(labIn, {0.5f, 0.25f, 0.5f})[1], 0.25f * 256.0f / 255.0f, 1e-6);
  std::vector<uint8_t> ab = ba;
  Put32(ab, 0, F("mAB "));
  ZelvStepChain labOut;
  ASSERT_EQ(read(ab, F("RGB "), F("Lab "), &labOut), 0u);
  EXPECT_NEAR(RunChain(labOut, {0.5f, 0.25f, 0.5f})[1], 0.25f * 255.0f / 256.0f, 1e-6);
}

TEST(TagReaders, MatrixModelSnapsNearWhiteColorantsOnly) {
  Context c;
  auto columnSum = [&](double factor) {
    const auto bytes = BuildProfile({{F("rXYZ"), XYZTag(0.4361 * factor, 0.2225 * factor, 0.0139 * factor)},
                                     {F("gXYZ"), XYZTag(0.3851 * factor, 0.7169 * factor, 0.0971 * factor)},
                                     {F("bXYZ"), XYZTag(0.1431 * factor, 0.0606 * factor, 0.7141 * factor)},
                                     {F("rTRC"), CurveTag(0x0100)},
                                     {F("gTRC"), CurveTag(0x0100)},
                                     {F("bTRC"), CurveTag(0x0100)}});
    ZelvProfile* p = nullptr;
    EXPECT_EQ(ZelvMakeProfileFromMemory(c, &p, bytes.data(), uint32_t(bytes.size())), 0u);
    const int32_t d50[3] = {63190, 65536, 54061};
    ZelvStepChain chain = ZelvReadTRCModel(c, *p, 0, F("XYZ "), d50, false, false);
    const float y = RunChain(chain, {1.0f, 1.0f, 1.0f})[1];
    ZelvRelease(c, p);
    return y;
  };
  EXPECT_NEAR(columnSum(1.01), 65536 / 131070.0, 1e-6);
  EXPECT_NEAR(columnSum(1.03), 1.03 * 0.9999 * 65536 / 131070.0, 2e-4);
}

}  // namespace
