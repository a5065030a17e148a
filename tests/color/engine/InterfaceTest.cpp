// The C interface: contexts, options, validation of handles, statuses.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_test;

// Failed calls must overwrite the caller's handle with null, so the handle starts at or still
// holds a stale non-null value before each refused create.
TEST(ZelvInterface, ContextCreationRecords) {
  ZelvGlobals* context = reinterpret_cast<ZelvGlobals*>(0x1);
  ZelvCreateOptions v3{};
  v3.version = 3;
  EXPECT_EQ(ZelvCreate(&v3, &context, false, nullptr), ZelvFourCC("ver "));
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(ZelvCreate(nullptr, nullptr, false, nullptr), ZelvFourCC("parm"));

  ASSERT_EQ(ZelvInitialize(&context, nullptr), 0u);  // malloc and free
  EXPECT_EQ(ZelvTerminate(context), 0u);

  // A version 1 record: the eleventh word is never read.
  AllocationCount count;
  ZelvCreateOptions v1{};
  v1.version = 1;
  v1.allocate = CountingAllocate;
  v1.free = CountingFree;
  v1.ref = &count;
  // The invalid non-null pointer makes a stray read visible: a version 1 record must leave the
  // context's own callback null, and calling this value would crash.
  v1.reserveMemory = reinterpret_cast<ZelvReserveCallback>(0x1);
  ASSERT_EQ(ZelvInitializeWithOptions(&context, &v1, nullptr), 0u);
  EXPECT_EQ(context->Callbacks().reserveMemory, nullptr);
  const auto profile = MatrixRGBProfile("counted");
  ZelvProfile* p = nullptr;
  ASSERT_EQ(ZelvMakeProfileFromMemory(context, &p, profile.data(), uint32_t(profile.size())), 0u);
  // The context itself comes from the client's allocator, so more than one live block shows that
  // the profile's memory does too. The profile is deliberately never released, which leaves the
  // cleanup to the terminate call.
  EXPECT_GT(count.live, 1);
  // Terminating with a live profile frees everything through the client.
  EXPECT_EQ(ZelvTerminate(context), 0u);
  EXPECT_EQ(count.live, 0);

  // A refused allocation of the context itself.
  ZelvCreateOptions refusing{};
  refusing.version = 2;
  refusing.allocate = [](uint32_t, void*) -> void* { return nullptr; };
  refusing.free = [](void*, void*) {};
  EXPECT_EQ(ZelvCreate(&refusing, &context, false, nullptr), ZelvFourCC("memF"));
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(ZelvExceptionSelfTest(), 0u);
}

TEST(ZelvInterface, OptionListsAndSetters) {
  // An unknown tag between known ones is skipped; a refused value stops the
  // list with the earlier pairs applied.
  const uint32_t list[] = {4, F("kptc"), 7, F("zzzz"), 1, F("LCL "), 1234, F("optL"), 50};
  // The first word counts the pairs of tag and value that follow. The fourth pair fails because
  // optL takes 100 but not 50, and a failing list yields no context at all.
  ZelvGlobals* context = nullptr;
  EXPECT_EQ(ZelvInitializeWithOptions(&context, nullptr, list), ZelvFourCC("parm"));
  EXPECT_EQ(context, nullptr);
  // The same list without its refused pair. kptc is a switch, so 7 reads back as 1, while LCL
  // keeps its number.
  const uint32_t good[] = {3, F("kptc"), 7, F("zzzz"), 1, F("LCL "), 1234};
  Context c(good);
  ZelvOptions& o = c.get()->Defaults();
  EXPECT_EQ(o.Get(F("kptc")), 1u);
  EXPECT_EQ(o.Get(F("LCL ")), 1234u);

  // Language and country are two ASCII letters packed into one word, and their case matters:
  // 0x656E is "en", accepted as a language only, and 0x454E is "EN", accepted as a country only.
  // All rows act on the same options object, so accepted values stay in force for later checks.
  struct Case {
    uint32_t tag, value, status;
  } cases[] = {
      {F("lang"), 0x656E, 0},    {F("lang"), 0x454E, F("parm")},
      {F("ctry"), 0x454E, 0},    {F("ctry"), 0x656E, F("parm")},
      {F("optL"), 100, 0},       {F("optL"), 50, F("parm")},
      {F("minV"), 1, F("parm")}, {F("maxV"), 255, 0},
      {F("lpo "), 100, 0},       {F("lto "), 3, F("parm")},
      {F("CMS "), 0, 0},         {F("CMS "), F("xxxx"), F("uCMS")},
      {F("aLev"), 9, 0},         {F("what"), 1, F("uOpt")},
      {F("MPS "), 1, 0},
  };
  for (const auto& k : cases) {
    // Set reports a refusal by throwing, so a status left at 0 means the value was taken.
    uint32_t status = 0;
    try {
      o.Set(c.get(), k.tag, k.value);
    } catch (const ZelvException& e) {
      status = e.code;
    }
    EXPECT_EQ(status, k.status) << std::hex << k.tag << " " << k.value;
  }
  // The last row of the table, MPS with 1, is what gave the context its threads.
  EXPECT_TRUE(c.get()->HasThreads());
  EXPECT_THROW(o.Get(F("MPS ")), ZelvException);  // acting tags are not fields

  ZelvOptions fresh;
  fresh.Init();
  struct Default {
    uint32_t tag, value;
  } defaults[] = {{F("lang"), 0x656E}, {F("ctry"), 0x5553}, {F("RLE "), 1},  {F("LCL "), 0x80000}, {F("minV"), 2},
                  {F("maxV"), 4},      {F("vMon"), 1},      {F("mThr"), 15}, {F("kptc"), 0},       {F("optL"), 0}};
  for (const auto& d : defaults) EXPECT_EQ(fresh.Get(d.tag), d.value) << std::hex << d.tag;
  // Neither tag needs a context, so null will do here. The 5 is not carried into the flag word as
  // a number; it counts only as being on.
  fresh.Set(nullptr, F("dth8"), 5);
  fresh.Set(nullptr, F("RstD"), 1);
  EXPECT_EQ(fresh.ApplyFlags(), 0x010101u);

  // 'pOpt' reinstalls the kernel table, but not while transforms exist.
  o.Set(c.get(), F("pOpt"), 0);
  for (unsigned slot : {0u, 32u, 104u}) EXPECT_EQ(ZelvKernelEntry(slot), ZelvReferenceKernel(slot));
  // The count is raised by hand to stand for a live transform, and must go back to 0 because no
  // real transform will ever lower it.
  c.get()->TransformCount() = 1;
  EXPECT_THROW(o.Set(c.get(), F("pOpt"), 1), ZelvException);
  c.get()->TransformCount() = 0;
}

// Null arguments answer "parm", while non-null pointers that are not live objects of the given
// context answer "gen ".
TEST(ZelvInterface, HandleValidation) {
  Context a, b;
  const auto bytes = MatrixRGBProfile("handles");
  ZelvProfile* p = nullptr;
  ASSERT_EQ(ZelvMakeProfileFromMemory(a, &p, bytes.data(), uint32_t(bytes.size())), 0u);
  uint32_t size = 0, space = 0;
  EXPECT_EQ(ZelvGetProfileDataSize(a, p, &size), 0u);
  EXPECT_EQ(size, bytes.size());
  EXPECT_EQ(ZelvGetProfileColorSpace(a, p, &space), 0u);
  EXPECT_EQ(space, F("RGB "));
  // The data call takes no capacity, so the buffer must first be sized from the size query.
  std::vector<uint8_t> copy(size);
  EXPECT_EQ(ZelvGetProfileData(a, p, copy.data()), 0u);
  EXPECT_EQ(copy, bytes);
  EXPECT_EQ(ZelvGetProfileData(a, p, nullptr), ZelvFourCC("parm"));

  // The size still holds the profile's length from the query above, so reading 0 shows that a
  // refused call clears its output.
  EXPECT_EQ(ZelvGetProfileDataSize(b, p, &size), ZelvFourCC("gen "));  // another context's object
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(ZelvGetProfileDataSize(a, nullptr, &size), ZelvFourCC("parm"));
  EXPECT_EQ(ZelvGetProfileDataSize(nullptr, p, &size), ZelvFourCC("parm"));
  EXPECT_EQ(ZelvGetProfileDataSize(a, p, nullptr), ZelvFourCC("parm"));
  // A pointer that is no object of the context is refused unread.
  uint64_t junk[64] = {};
  EXPECT_EQ(ZelvRetain(a, junk), ZelvFourCC("gen "));
  EXPECT_EQ(ZelvRetain(reinterpret_cast<ZelvGlobals*>(junk), p), ZelvFourCC("gen "));

  // A new profile holds one reference. Retaining makes two, the first release leaves one and the
  // second ends the object.
  EXPECT_EQ(ZelvRetain(a, p), 0u);
  EXPECT_EQ(ZelvRelease(a, p), 0u);
  EXPECT_EQ(ZelvRelease(a, p), 0u);
  // Released for good: the handle is stale and refused.
  EXPECT_EQ(ZelvRelease(a, p), ZelvFourCC("gen "));
  EXPECT_EQ(ZelvGetProfileDataSize(a, p, &size), ZelvFourCC("gen "));

  ZelvGlobals* gone = nullptr;
  ASSERT_EQ(ZelvInitialize(&gone, nullptr), 0u);
  ASSERT_EQ(ZelvTerminate(gone), 0u);
  EXPECT_EQ(ZelvTerminate(gone), ZelvFourCC("gen "));
}

TEST(ZelvInterface, ProfilesFromMemoryAndStandardCodes) {
  Context c;
  ZelvProfile* p = reinterpret_cast<ZelvProfile*>(0x1);
  const auto bytes = MatrixRGBProfile("x");
  // 127 bytes is one short of an ICC header. The answer is "bPro" although the context is null
  // too, so the length is checked before the context.
  EXPECT_EQ(ZelvMakeProfileFromMemory(nullptr, &p, bytes.data(), 127), ZelvFourCC("bPro"));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ZelvMakeProfileFromMemory(c, &p, nullptr, 200), ZelvFourCC("parm"));
  // Shorter than its header says.
  EXPECT_EQ(ZelvMakeProfileFromMemory(c, &p, bytes.data(), uint32_t(bytes.size() - 1)), ZelvFourCC("bPro"));

  struct Case {
    uint32_t code, status;
  } cases[] = {{F("sysR"), F("uPrC")},
               {F("sysC"), F("uPrC")},
               {F("wRGB"), F("parm")},
               {F("wGry"), F("parm")},
               {F("none"), F("uPrC")}};
  for (const auto& k : cases) {
    // Reset for each code, so that the null below comes from this call and not from the one
    // before.
    p = reinterpret_cast<ZelvProfile*>(0x1);
    EXPECT_EQ(ZelvGetStandardProfile(c, &p, k.code), k.status);
    EXPECT_EQ(p, nullptr);
  }
  // The path is 5 + 600 + 5 = 610 characters long; it must end in an ordinary "uPro" status.
  std::string longPath = "/tmp/" + std::string(600, 'p') + ".cdmp";
  EXPECT_EQ(ZelvMakeProfileFromFile(c, &p, longPath.c_str()), ZelvFourCC("uPro"));
  EXPECT_EQ(ZelvMakeProfileFromFile(c, &p, ""), ZelvFourCC("parm"));
}

TEST(ZelvInterface, DescriptionsAsUnicode) {
  Context c;
  // On success the length includes the terminator: "abc" gives 4. When room runs out it is
  // capacity + 1, not the size needed: "abcde" with capacity 4 gives 5 although 6 are required, so
  // a caller may have to grow the buffer more than once. The truncated text is still terminated,
  // here after three characters.
  struct Case {
    std::string name;
    uint32_t capacity;
    bool withBuffer;
    uint32_t status, length;
    std::u16string text;
  } cases[] = {
      {"abc", 10, true, 0, 4, u"abc"},     {"abcde", 4, true, F("strO"), 5, u"abc"},
      {"abcde", 6, true, 0, 6, u"abcde"},  {"abc", 0, false, F("strO"), 1, u""},  // length only: asks for more room
      {"abc", 0, true, F("parm"), 0, u""},                                        // no room for the terminator
  };
  for (const auto& k : cases) {
    const auto bytes = MatrixRGBProfile(k.name);
    ZelvProfile* p = nullptr;
    ASSERT_EQ(ZelvMakeProfileFromMemory(c, &p, bytes.data(), uint32_t(bytes.size())), 0u);
    ZelvString* s = nullptr;
    ASSERT_EQ(ZelvGetProfileDescription(c, p, &s), 0u);
    char16_t buf[16];
    // With no zeros beforehand, a terminator found later must have been written by the call.
    std::fill(std::begin(buf), std::end(buf), u'#');
    uint32_t length = 99;
    EXPECT_EQ(ZelvGetStringUnicode(c, s, k.withBuffer ? buf : nullptr, &length, k.capacity), k.status) << k.name;
    EXPECT_EQ(length, k.length) << k.name << " " << k.capacity;
    // Without a buffer or capacity nothing terminates the fill, and building a string from it
    // would read past the array.
    if (k.withBuffer && k.capacity) {
      EXPECT_EQ(std::u16string(buf), k.text);
    }
    EXPECT_EQ(ZelvGetStringUnicode(c, s, nullptr, nullptr, 4), ZelvFourCC("parm"));
    EXPECT_EQ(ZelvRelease(c, s), 0u);
    EXPECT_EQ(ZelvRelease(c, p), 0u);
  }
  // A string without a UTF-16 form.
  ZelvString* ascii = ZelvStringFromText(c, "plain", nullptr);
  // The text starts non-empty to show that the refusal also empties the caller's buffer.
  char16_t buf[4] = {u'x', u'x', 0, 0};
  uint32_t length = 7;
  EXPECT_EQ(ZelvGetStringUnicode(c, ascii, buf, &length, 4), ZelvFourCC("noU "));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(buf[0], 0);
  ZelvRelease(c, ascii);
}

TEST(ZelvInterface, SameContent) {
  Context c;
  const auto a = MatrixRGBProfile("first name");
  const auto b = MatrixRGBProfile("another name");
  // Bytes 16 to 19 are the header's colour space. The name matches the first profile's, so this
  // field alone must make the contents differ.
  auto g = MatrixRGBProfile("first name");
  g[16] = 'G';  // 'GRAY'
  g[17] = 'R';
  g[18] = 'A';
  g[19] = 'Y';
  ZelvProfile *pa = nullptr, *pb = nullptr, *pg = nullptr;
  ASSERT_EQ(ZelvMakeProfileFromMemory(c, &pa, a.data(), uint32_t(a.size())), 0u);
  ASSERT_EQ(ZelvMakeProfileFromMemory(c, &pb, b.data(), uint32_t(b.size())), 0u);
  ASSERT_EQ(ZelvMakeProfileFromMemory(c, &pg, g.data(), uint32_t(g.size())), 0u);
  // Neither possible answer, so the first call must write it. The verdict comes back here; the
  // returned status is 0 even when the contents differ.
  uint32_t same = 9;
  EXPECT_EQ(ZelvProfilesSameContent(c, pa, pa, &same), 0u);
  EXPECT_EQ(same, 1u);
  EXPECT_EQ(ZelvProfilesSameContent(c, pa, pb, &same), 0u);
  EXPECT_EQ(same, 1u);  // only the description differs
  EXPECT_EQ(ZelvProfilesSameContent(c, pa, pg, &same), 0u);
  EXPECT_EQ(same, 0u);
}

TEST(ZelvInterface, BuiltInCMYKProfile) {
  Context c;
  const auto* bytes = static_cast<const uint8_t*>(ZelvDefaultCMYKProfileData());
  const uint32_t size = ZelvDefaultCMYKProfileSize();
  // An ICC profile opens with its own length, big-endian, which must match the size reported
  // beside the data.
  EXPECT_EQ(BE32(bytes), size);
  ZelvProfile* p = nullptr;
  ASSERT_EQ(ZelvMakeProfileFromMemory(c, &p, bytes, size), 0u);
  ZelvHold<ZelvProfile> held(p);
  EXPECT_EQ(p->Header().version, 0x02100000u);
  EXPECT_EQ(p->DeviceClass(), F("prtr"));
  EXPECT_EQ(p->ColorSpace(), F("CMYK"));
  EXPECT_EQ(p->Header().pcs, F("Lab "));
  EXPECT_EQ(p->Header().cmmType, F("KLBO"));
  EXPECT_EQ(p->Header().creator, F("KLBO"));
  // Both directions are needed: A2B0 leads from ink to Lab for a source, and B2A0 from Lab to ink
  // for a destination.
  EXPECT_TRUE(p->CanBeSource());
  EXPECT_TRUE(p->CanBeDestination());
  for (uint32_t tag : {F("desc"), F("cprt"), F("wtpt"), F("A2B0"), F("B2A0"), F("gamt")}) EXPECT_TRUE(p->HasTag(tag));
  EXPECT_EQ(p->TagType(F("A2B0")), F("mft2"));
  ZelvHold<ZelvString> d(p->Description());
  EXPECT_EQ(*d->Ascii(), "Kestrin Press CMYK");
}
