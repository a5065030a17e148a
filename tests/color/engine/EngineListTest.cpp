// The engine list, engine resolution, the identity Lab check and the
// external transform, which this platform cannot make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "color/engine/external/ZelvEngineList.h"
#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "tests/color/engine/EngineTestSupport.h"

using namespace zelv_test;

namespace {

std::vector<std::string> Names(const ZelvEngineList& list) {
  std::vector<std::string> names;
  for (const ZelvEngineListEntry* e = list.First(); e; e = e->next) names.push_back(*e->name->Ascii());
  return names;
}

// A two-point identity lut8, with one byte changed when `flaw` is set.
std::vector<uint8_t> IdentityLut8(size_t flaw = 0) {
  std::vector<uint8_t> t(48, 0);
  std::memcpy(t.data(), "mft1", 4);
  t[8] = 3, t[9] = 3, t[10] = 2;
  for (int d = 0; d < 3; ++d) PutBE32(t, 12 + 16 * d, 0x10000);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t.push_back(uint8_t(i));
  for (int g = 0; g < 8; ++g)
    for (int c = 0; c < 3; ++c) t.push_back((g >> (2 - c)) & 1 ? 255 : 0);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) t.push_back(uint8_t(i));
  if (flaw) t[flaw] ^= 1;
  return t;
}

}  // namespace

TEST(EngineList, HoldsTheEngineAloneAndResolvesToIt) {
  Context context;
  ZelvEngineList& list = ZelvEngineList::Of(context);
  EXPECT_EQ(&ZelvEngineList::Of(context), &list);
  ASSERT_EQ(list.Count(), 1u);
  EXPECT_EQ(list.First()->engine, 0u);
  EXPECT_EQ(list.First()->option, 0u);
  EXPECT_EQ(Names(list), std::vector<std::string>{"Kelbo (Zelv)"});

  const struct {
    uint32_t engine, option;
    bool found;
    uint32_t engineAfter, optionAfter;
  } cases[] = {{0, 0, true, 0, 0},
               {0, F("abcd"), true, 0, 0},
               {F("icm2"), 0, false, 0, 0},
               {F("icm2"), F("abcd"), false, 0, 0},
               {F("xxxx"), 7, false, 0, 0}};
  for (const auto& c : cases) {
    uint32_t e = c.engine, o = c.option;
    EXPECT_EQ(list.Find(e, o), c.found) << c.engine;
    EXPECT_EQ(e, c.engineAfter);
    EXPECT_EQ(o, c.optionAfter);
    e = c.engine, o = c.option;
    ZelvResolveEngine(context, e, o);
    EXPECT_EQ(e, 0u);
    EXPECT_EQ(o, 0u);
  }

  // Transforms asking for the system module get the engine.
  const auto rgb = MatrixRGBProfile("RGB"), other = MatrixRGBProfile("Other");
  ZelvProfile* p = nullptr;
  ZelvProfile* q = nullptr;
  ASSERT_EQ(ZelvMakeProfileFromMemory(context, &p, rgb.data(), uint32_t(rgb.size())), 0u);
  ASSERT_EQ(ZelvMakeProfileFromMemory(context, &q, other.data(), uint32_t(other.size())), 0u);
  ZelvHold<ZelvProfile> hold(p), holdOther(q);
  const uint32_t options[] = {2, F("CMS "), F("icm2"), F("CMM "), F("abcd")};
  ZelvTransform* t = nullptr;
  EXPECT_EQ(ZelvMakeTransform(context, &t, p, q, 0, options), 0u);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(ZelvRelease(context, t), 0u);
}

TEST(EngineList, InsertSortedKeepsFixedEntries) {
  Context context;
  ZelvEngineList& list = ZelvEngineList::Of(context);
  auto entry = [&](const char* name) {
    return ZelvNew<ZelvEngineListEntry>(context.get()->Allocator(), context.get(), F("icm2"), F("abcd"),
                                        ZelvStringFromText(context, name, nullptr));
  };
  list.InsertSorted(entry("Delta"), 1);  // fixed = count: appended
  list.InsertSorted(entry("Bravo"), 1);
  list.InsertSorted(entry("Charlie"), 1);
  list.InsertSorted(entry("Alpha"), 1);  // after the fixed entry, though it sorts first
  list.InsertSorted(entry("Echo"), 9);   // more fixed than entries: appended
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Kelbo (Zelv)", "Alpha", "Bravo", "Charlie", "Delta", "Echo"}));
  list.InsertSorted(entry("Aardvark"), 0);
  EXPECT_EQ(Names(list).front(), "Aardvark");
  EXPECT_EQ(list.Count(), 7u);
  // A listed engine now keeps a listed option and drops an unlisted one.
  uint32_t e = F("icm2"), o = F("abcd");
  EXPECT_TRUE(list.Find(e, o));
  EXPECT_EQ(o, F("abcd"));
  o = F("zzzz");
  EXPECT_TRUE(list.Find(e, o));
  EXPECT_EQ(e, F("icm2"));
  EXPECT_EQ(o, 0u);
}

TEST(EngineList, IdentityLabProfileAndExternalTransform) {
  Context context;
  const struct {
    size_t flaw;
    uint32_t version, space, option;
    bool forward, identity;
  } cases[] = {{0, 0x02100000, F("Lab "), 0, true, true},
               {0, 0x02100000, F("Lab "), 0, false, false},  // no B2A0
               {0, 0x02100000, F("Lab "), F("KLBO"), true, false},
               {0, 0x04200000, F("Lab "), 0, true, false},
               {0, 0x02100000, F("RGB "), 0, true, false},
               {48 + 100, 0x02100000, F("Lab "), 0, true, false},              // input table
               {48 + 768 + 5, 0x02100000, F("Lab "), 0, true, false},          // grid point
               {48 + 768 + 24 + 700, 0x02100000, F("Lab "), 0, true, false}};  // output table
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flaw);
    const auto bytes =
        BuildProfile({{F("desc"), DescTag("Lab")}, {F("A2B0"), IdentityLut8(c.flaw)}}, c.space, F("spac"), c.version);
    ZelvProfile* p = nullptr;
    ASSERT_EQ(ZelvMakeProfileFromMemory(context, &p, bytes.data(), uint32_t(bytes.size())), 0u);
    ZelvHold<ZelvProfile> hold(p);
    EXPECT_EQ(ZelvIsIdentityLabProfile(*p, F("icm2"), c.option, c.forward), c.identity);
    // No system module: asking for one is refused cleanly.
    EXPECT_EQ(StatusOf([&] { ZelvHold<ZelvTransform> t(ZelvExternalTransform::Make(p, p, 1, F("icm2"), 0, false)); }),
              F("uCMS"));
    EXPECT_EQ(context.get()->ExternalTransforms(), nullptr);
  }
  const std::pair<uint32_t, uint32_t> layouts[] = {
      {F("GRAY"), F("CS01")}, {F("RGB "), F("CS02")}, {F("CMYK"), F("CS03")}, {F("Lab "), F("CS04")},
      {F("XYZ "), F("CS06")}, {F("YCbr"), F("CS07")}, {F("4CLR"), F("CS08")}, {F("5CLR"), F("CS09")},
      {F("9CLR"), F("CS0D")}, {F("ACLR"), F("CS0E")}, {F("FCLR"), F("CS13")}, {F("2CLR"), F("null")},
      {F("HSV "), F("null")}};
  for (const auto& [space, layout] : layouts) EXPECT_EQ(ZelvExternalLayout(space), layout) << space;
}
