// ICC profile objects: parsing limits, sharing, tags, identity and editing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "EngineTestSupport.h"
#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"

using namespace zelv_test;

namespace {

ZelvProfile* Make(ZelvGlobals* c, const std::vector<uint8_t>& b) {
  return ZelvMemoryProfile::MakeCopy(c, b.data(), uint32_t(b.size()));
}

std::vector<uint8_t> ManyTags(uint32_t n) {
  std::vector<Tag> tags;
  for (uint32_t i = 0; i < n; ++i) tags.push_back({0x10000000u + i, {}});
  auto b = BuildProfile(tags);
  return b;
}
}  // namespace

TEST(ZelvProfile, StructuralLimits) {
  Context c;
  auto valid = MatrixRGBProfile("limits");
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t status;
  } cases[] = {
      {"valid", [](std::vector<uint8_t>&) {}, 0},
      {"4096 tags", [](std::vector<uint8_t>& b) { b = ManyTags(4096); }, 0},
      {"4097 tags", [](std::vector<uint8_t>& b) { b = ManyTags(4097); }, F("bPro")},
      {"no tags", [](std::vector<uint8_t>& b) { PutBE32(b, 128, 0); }, F("bPro")},
      {"bad magic", [](std::vector<uint8_t>& b) { b[36] = 'b'; }, F("bPro")},
      {"size below header", [](std::vector<uint8_t>& b) { PutBE32(b, 0, 127); }, F("bPro")},
      {"size beyond the bytes", [](std::vector<uint8_t>& b) { PutBE32(b, 0, uint32_t(b.size() + 4)); }, F("bPro")},
      {"tag inside the table", [](std::vector<uint8_t>& b) { PutBE32(b, 136, 132); }, F("bPro")},
      {"tag past the end", [](std::vector<uint8_t>& b) { PutBE32(b, 140, uint32_t(b.size())); }, F("bPro")},
      {"offset+size wraps", [](std::vector<uint8_t>& b) { PutBE32(b, 140, 0xFFFFFFF0u); }, F("bPro")},
      // The tag table itself runs past the declared size.
      {"table past size", [](std::vector<uint8_t>& b) { PutBE32(b, 128, 400); }, F("bPro")},
  };
  for (const auto& k : cases) {
    auto b = valid;
    k.damage(b);
    ZelvProfile* p = nullptr;
    EXPECT_EQ(StatusOf([&] { p = Make(c, b); }), k.status) << k.name;
    if (p) p->Release();
  }
  // A tag of one tag whose data starts right after the table is fine, one
  // at 132 is inside the table.
  auto one = BuildProfile({{F("wtpt"), XYZTag(1, 1, 1)}});
  EXPECT_EQ(BE32(one.data() + 136), 144u);
  PutBE32(one, 136, 132);
  EXPECT_EQ(StatusOf([&] { Make(c, one); }), F("bPro"));
}

TEST(ZelvProfile, SharingNeedsEqualBytes) {
  Context c;
  const auto a = MatrixRGBProfile("shared");
  ZelvProfile* p1 = Make(c, a);
  ZelvProfile* p2 = Make(c, a);
  EXPECT_EQ(p1, p2);
  EXPECT_EQ(p1->References(), 2u);
  // Same checksum, different bytes: change a byte of the copyright text and
  // repair the checksum with four bytes of the padding that follows.
  auto b = a;
  const uint32_t at = BE32(b.data() + 132 + 12 * 1 + 4) + 8;  // 'cprt' text
  b[at + 1] = 'n';
  const uint32_t sum = ZelvChecksum::Of(a.data(), a.size());
  // Put four free bytes into the last tag's padding, then fix them.
  b.insert(b.end(), 4, 0);
  auto a4 = a;
  a4.insert(a4.end(), 4, 0);
  PutBE32(a4, 0, uint32_t(a4.size()));
  PutBE32(b, 0, uint32_t(b.size()));
  std::vector<uint8_t> prefixA(a4.begin(), a4.end() - 4), prefixB(b.begin(), b.end() - 4);
  const auto patchA = ChecksumPatch(prefixA, 0x12345678u);
  const auto patchB = ChecksumPatch(prefixB, 0x12345678u);
  std::copy(patchA.begin(), patchA.end(), a4.end() - 4);
  std::copy(patchB.begin(), patchB.end(), b.end() - 4);
  ASSERT_EQ(ZelvChecksum::Of(a4.data(), a4.size()), ZelvChecksum::Of(b.data(), b.size()));
  ASSERT_NE(a4, b);
  (void)sum;
  ZelvProfile* q1 = Make(c, a4);
  ZelvProfile* q2 = Make(c, b);
  EXPECT_NE(q1, q2);
  ZelvHold<ZelvString> t1(q1->RightsNotice()), t2(q2->RightsNotice());
  EXPECT_EQ(*t1->Ascii(), "No copyright");
  EXPECT_EQ(*t2->Ascii(), "Nn copyright");
  for (auto* p : {p1, p2, q1, q2}) p->Release();
}

TEST(ZelvProfile, TagsAndClassification) {
  Context c;
  ZelvHold<ZelvProfile> p(Make(c, MatrixRGBProfile("classes")));
  EXPECT_EQ(p->TagType(F("rTRC")), F("curv"));
  EXPECT_EQ(p->TagType(F("none")), 0u);
  EXPECT_EQ(p->TagSize(F("none")), 0u);
  EXPECT_EQ(p->ChannelCount(), 3u);
  double white[3];
  p->MediaWhitePoint(white);
  EXPECT_NEAR(white[2], 0.8249, 1e-4);
  EXPECT_TRUE(p->CanBeSource());
  EXPECT_TRUE(p->CanBeDestination());
  EXPECT_TRUE(p->IsMatrixRGB());
  EXPECT_FALSE(p->IsTRCGray());
  EXPECT_FALSE(p->IsSceneReferredRGB());
  EXPECT_EQ(p->Technology(), 0u);
  uint16_t date[6];
  p->CreationDate(date);
  EXPECT_EQ(date[0], 0);

  // Colorant columns that are linearly dependent: a source, not a destination.
  auto flat = MatrixRGBProfile("flat");
  ZelvHold<ZelvProfile> f(Make(c, flat));
  const auto dependent =
      BuildProfile({{F("desc"), DescTag("dep")},
                    {F("rXYZ"), XYZTag(0.4, 0.2, 0.1)},
                    {F("gXYZ"), XYZTag(0.4, 0.2, 0.1)},
                    {F("bXYZ"), XYZTag(0.1, 0.1, 0.7)},
                    {F("rTRC"), CurveTag(0x100)},
                    {F("gTRC"), CurveTag(0x100)},
                    {F("bTRC"), CurveTag(0x100)},
                    {F("ciis"), {'s', 'i', 'g', ' ', 0, 0, 0, 0, 's', 'c', 'o', 'e'}},
                    {F("calt"), {'d', 't', 'i', 'm', 0, 0, 0, 0, 0x07, 0xE9, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}},
                    {F("tiny"), {1, 2}}});
  ZelvHold<ZelvProfile> d(Make(c, dependent));
  EXPECT_TRUE(d->CanBeSource());
  EXPECT_FALSE(d->CanBeDestination());
  EXPECT_TRUE(d->IsSceneReferredRGB());
  d->CreationDate(date);
  EXPECT_EQ(date[0], 2025);
  EXPECT_EQ(date[5], 6);
  // Fewer than four bytes: no type, but a checksum.
  EXPECT_EQ(d->TagType(F("tiny")), 0u);
  EXPECT_NE(d->TagChecksum(F("tiny")), 0u);
  EXPECT_EQ(StatusOf([&] { d->RightsNotice(); }), F("bPro"));

  // A short XYZ tag is a fault of the profile, and no destination.
  auto shortXYZ = MatrixRGBProfile("short");
  PutBE32(shortXYZ, 132 + 12 * 3 + 8, 16);  // rXYZ size
  ZelvHold<ZelvProfile> s(Make(c, shortXYZ));
  double xyz[3];
  EXPECT_EQ(StatusOf([&] { s->ReadXYZTag(F("rXYZ"), xyz); }), F("bPro"));
  EXPECT_FALSE(s->CanBeDestination());

  auto gray = BuildProfile({{F("desc"), DescTag("g")}, {F("kTRC"), CurveTag(0x100)}}, F("GRAY"));
  ZelvHold<ZelvProfile> g(Make(c, gray));
  EXPECT_TRUE(g->IsTRCGray());
  EXPECT_TRUE(g->CanBeSource());
  EXPECT_TRUE(g->CanBeDestination());
  auto hsv = BuildProfile({{F("desc"), DescTag("h")}}, F("HSV "));
  ZelvHold<ZelvProfile> h(Make(c, hsv));
  EXPECT_EQ(StatusOf([&] { h->ChannelCount(); }), F("bPro"));
}

TEST(ZelvProfile, IdentityAndContentChecksum) {
  Context c;
  auto v4 = MatrixRGBProfile("identity");
  PutBE32(v4, 8, 0x04200000);
  // Flags, intent and the ID itself are left out of the digest.
  uint8_t expected[16];
  ZelvComputeProfileID(v4.data(), uint32_t(v4.size()), expected);
  auto flagged = v4;
  flagged[47] = 1;
  flagged[67] = 2;
  ZelvHold<ZelvProfile> zero(Make(c, flagged));
  EXPECT_TRUE(ZelvDigestEqual(zero->ProfileID(), expected));
  uint8_t digest[16];
  EXPECT_FALSE(zero->IdentityDigest(digest));
  EXPECT_TRUE(ZelvDigestEqual(digest, expected));

  auto withID = v4;
  for (int i = 0; i < 16; ++i) withID[84 + i] = uint8_t(0xA0 + i);
  ZelvHold<ZelvProfile> embedded(Make(c, withID));
  EXPECT_EQ(embedded->ProfileID()[0], 0xA0);
  // A version 2 profile's stored ID is not trusted.
  auto v2 = withID;
  PutBE32(v2, 8, 0x02100000);
  ZelvHold<ZelvProfile> two(Make(c, v2));
  EXPECT_NE(two->ProfileID()[0], 0xA0);

  // The engine's own identity tag wins when present.
  std::vector<uint8_t> data(24, 0);
  PutBE32(data, 0, F("data"));
  data[8] = 0x5A;
  ZelvHold<ZelvProfile> tagged(embedded->AddTag(F("KL01"), 24, data.data()));
  EXPECT_TRUE(tagged->IdentityDigest(digest));
  EXPECT_EQ(digest[0], 0x5A);

  // Text tags do not count toward the content checksum; other tags do.
  ZelvHold<ZelvProfile> a(Make(c, MatrixRGBProfile("one text")));
  ZelvHold<ZelvProfile> b(Make(c, MatrixRGBProfile("other, longer text")));
  EXPECT_EQ(a->ContentChecksum(), b->ContentChecksum());
  EXPECT_FALSE(a->SameAs(*b.Get()));
  ZelvHold<ZelvProfile> more(a->AddTag(F("tech"), 12, "sig \0\0\0\0fscn"));
  EXPECT_NE(more->ContentChecksum(), a->ContentChecksum());
  EXPECT_EQ(more->Technology(), F("fscn"));

  // The equivalence answers are kept for the other profile's content.
  ZelvHold<ZelvProfile> others[5];
  const char* const kinds[5] = {"sig \0\0\0\0ABCD", "sig \0\0\0\0EFGH", "sig \0\0\0\0IJKL", "sig \0\0\0\0MNOP",
                                "sig \0\0\0\0QRST"};
  for (int k = 0; k < 5; ++k) others[k].Reset(a->AddTag(F("tech"), 12, kinds[k]));
  bool answer = false;
  EXPECT_FALSE(a->EquivalenceCacheFind(*others[0].Get(), answer));
  for (int k = 0; k < 4; ++k) a->EquivalenceCacheAdd(*others[k].Get(), k == 1);
  EXPECT_FALSE(a->EquivalenceCacheFind(*others[0].Get(), answer));  // the oldest fell out
  EXPECT_TRUE(a->EquivalenceCacheFind(*others[1].Get(), answer));
  EXPECT_TRUE(answer);
  a->EquivalenceCacheAdd(*others[4].Get(), false);  // 1 moved to the front, so 2 goes
  EXPECT_TRUE(a->EquivalenceCacheFind(*others[1].Get(), answer));
  EXPECT_FALSE(a->EquivalenceCacheFind(*others[2].Get(), answer));
}

TEST(ZelvProfile, EditingTags) {
  Context c;
  // Odd size: the new data goes to the first multiple of 4 at or after size + 12.
  auto odd = MatrixRGBProfile("edit");
  odd.push_back(0);
  PutBE32(odd, 0, uint32_t(odd.size()));
  ZelvHold<ZelvProfile> p(Make(c, odd));
  const uint32_t S = uint32_t(odd.size());
  ZelvHold<ZelvProfile> added(p->AddTag(F("zzzz"), 5, "hello"));
  EXPECT_EQ(added->TagOffset(F("zzzz")), (S + 12 + 3) & ~3u);
  EXPECT_EQ(added->Size(), ((S + 12 + 3) & ~3u) + 8);
  EXPECT_EQ(added->TagOffset(F("desc")), p->TagOffset(F("desc")) + 12);
  EXPECT_TRUE(added->SameAs(*added.Get()));
  EXPECT_EQ(p->TagCount() + 1, added->TagCount());
  for (const auto& e : p->Tags()) EXPECT_EQ(added->TagChecksum(e.signature), p->TagChecksum(e.signature));

  ZelvHold<ZelvProfile> removed(added->RemoveTag(F("rXYZ")));
  EXPECT_EQ(removed->Size(), added->Size() - 12 - 20);
  EXPECT_FALSE(removed->HasTag(F("rXYZ")));
  for (const auto& e : removed->Tags()) EXPECT_EQ(removed->TagChecksum(e.signature), added->TagChecksum(e.signature));

  // Shared data: only the entry goes, 12 bytes.
  auto sharedBytes = MatrixRGBProfile("shared curves");
  PutBE32(sharedBytes, 132 + 12 * 7 + 4, BE32(sharedBytes.data() + 132 + 12 * 6 + 4));  // gTRC -> rTRC's data
  ZelvHold<ZelvProfile> shared(Make(c, sharedBytes));
  EXPECT_TRUE(shared->TagDataShared(F("gTRC")));
  EXPECT_FALSE(shared->TagDataShared(F("bTRC")));
  ZelvHold<ZelvProfile> less(shared->RemoveTag(F("gTRC")));
  EXPECT_EQ(less->Size(), shared->Size() - 12);
  EXPECT_EQ(less->TagChecksum(F("rTRC")), shared->TagChecksum(F("rTRC")));

  // Version 4 edits carry a fresh profile ID.
  auto v4 = MatrixRGBProfile("v4");
  PutBE32(v4, 8, 0x04200000);
  ZelvHold<ZelvProfile> four(Make(c, v4));
  ZelvHold<ZelvProfile> fourEdited(four->RemoveTag(F("cprt")));
  std::vector<uint8_t> bytes(fourEdited->Size());
  fourEdited->ReadBytes(0, fourEdited->Size(), bytes.data());
  uint8_t id[16];
  ZelvComputeProfileID(bytes.data(), uint32_t(bytes.size()), id);
  EXPECT_TRUE(ZelvDigestEqual(bytes.data() + 84, id));
}

TEST(ZelvProfile, FileProfiles) {
  Context c;
  const auto bytes = MatrixRGBProfile("on disk");
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zelv-" + std::to_string(getpid()) + ".icc")).string();
  std::u16string wide(path.begin(), path.end());
  {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  ZelvHold<ZelvProfile> f(ZelvFileProfile::Make(c, wide));
  ZelvHold<ZelvProfile> again(ZelvFileProfile::Make(c, wide));
  EXPECT_EQ(f.Get(), again.Get());
  std::u16string back;
  EXPECT_TRUE(f->GetFilePath(back));
  EXPECT_EQ(back, wide);
  ZelvHold<ZelvString> d(f->Description());
  EXPECT_EQ(*d->Ascii(), "on disk");
  ZelvHold<ZelvProfile> m(ZelvFileProfile::LoadIntoMemory(c, wide));
  EXPECT_FALSE(m->GetFilePath(back));
  EXPECT_EQ(m->ContentChecksum(), f->ContentChecksum());

  // A file shorter than its header says is refused, not padded with
  // whatever memory held.
  {
    std::ofstream(path + ".cut", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size() - 8));
  }
  std::u16string cut(path.begin(), path.end());
  cut += u".cut";
  EXPECT_EQ(StatusOf([&] { ZelvFileProfile::Make(c, cut); }), F("bPro"));
  EXPECT_EQ(StatusOf([&] { ZelvFileProfile::Make(c, u"/no/such/profile.icc"); }), F("misP"));
  std::filesystem::remove(path);
  std::filesystem::remove(path + ".cut");
}

TEST(ZelvProfile, TagStreams) {
  Context c;
  ZelvHold<ZelvProfile> p(Make(c, MatrixRGBProfile("streams")));
  ZelvProfileTagStream s(*p.Get(), F("wtpt"));
  EXPECT_EQ(s.Read32(), F("XYZ "));
  s.position = 8;
  EXPECT_EQ(int32_t(s.Read32()), int32_t(0.9642 * 65536 + 0.5));
  s.position = 16;
  EXPECT_EQ(StatusOf([&] {
              s.Read32();
              s.Read32();
            }),
            F("bPro"));
  ZelvTagData data(*p.Get(), F("rTRC"));
  EXPECT_EQ(data.Size(), 14u);
  EXPECT_EQ(BE32(data.Data()), F("curv"));
}
