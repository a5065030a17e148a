/*
 * Parses ICC profiles held in memory or in files, answers questions about their tags and identity,
 * and builds edited copies. Make searches the context's pool first and calls Parse on a new
 * object, which fills the header and the tag table that the other methods rely on. Access to
 * profile data goes through ReadBytes, LockBytes and UnlockBytes, which the memory and file
 * classes supply in their own way. Types, checksums and digests are computed on first use and
 * kept. RemoveTag and AddTag leave their profile as it is and return a new memory profile.
 */
#include "color/engine/profiles/ZelvProfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvColorMath.h"
#include "color/engine/profiles/ZelvString.h"

using namespace zelv_status;

namespace {
using zelv_source::F;

using zelv_source::BE32;
using zelv_source::BE16;
// Stores the high byte first whatever the host's byte order, as ICC data requires: 0x00000184
// becomes 00 00 01 84.
void PutBE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// HashContent skips tags of these types, so profiles that differ only in descriptions or other
// text count as the same content.
bool IsTextType(uint32_t type) { return type == F("desc") || type == F("mluc") || type == F("text"); }

// A byte block from the context allocator, freed when it goes.
struct Block {
  ZelvGlobals* context;
  uint8_t* p;
  Block(ZelvGlobals* c, uint64_t n) : context(c), p(static_cast<uint8_t*>(c->Allocate(n))) {}
  // Runs on exceptions too, so an edit that throws halfway still returns its output buffer to the
  // allocator it came from.
  ~Block() { context->Free(p); }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
};
}  // namespace

// ---- profile ID ----------------------------------------------------------------

void ZelvComputeProfileID(const uint8_t* bytes, uint32_t size, uint8_t id[16]) {
  // Needs at least 128 bytes, since size - 128 would wrap below that. The fields are cleared in a
  // copy of the header, so the caller's bytes stay unchanged.
  ZelvMD5 md5;
  uint8_t header[128];
  std::memcpy(header, bytes, 128);
  // Flags (44), rendering intent (64) and the ID itself (84) count as zero, as the ICC profile ID
  // demands. Changing any of them therefore leaves the ID the same.
  std::memset(header + 44, 0, 4);
  std::memset(header + 64, 0, 4);
  std::memset(header + 84, 0, 16);
  md5.Update(header, 128);
  md5.Update(bytes + 128, size - 128);
  std::memcpy(id, md5.Final(), 16);
}

// Call this after all other bytes are in place. The ID field is hashed as zeros, so an old ID left
// there does not affect the result.
void ZelvWriteProfileID(uint8_t* bytes, uint32_t size) {
  uint8_t id[16];
  ZelvComputeProfileID(bytes, size, id);
  std::memcpy(bytes + 84, id, 16);
}

// ---- byte access -------------------------------------------------------------------

void ZelvProfile::ReadBytes(uint32_t offset, uint32_t count, void* destination) {
  // This default and the default LockBytes call each other, so a subclass must override at least
  // one of them or the calls never end.
  const uint8_t* p = LockBytes(offset, count);
  std::memcpy(destination, p, count);
  UnlockBytes(offset, count, p);
}

// Returns an allocated copy filled through ReadBytes. Each successful lock needs an UnlockBytes
// with the same offset, count and pointer, or the copy leaks; if the read throws, the block is
// freed here.
const uint8_t* ZelvProfile::LockBytes(uint32_t offset, uint32_t count) {
  auto* p = static_cast<uint8_t*>(context_->Allocate(count));
  try {
    ReadBytes(offset, count, p);
  } catch (...) {
    context_->Free(p);
    throw;
  }
  return p;
}

// Matches the allocating LockBytes only. A subclass whose LockBytes returns its own storage must
// override this as well, as ZelvMemoryProfile does, or that storage would be freed.
void ZelvProfile::UnlockBytes(uint32_t, uint32_t, const uint8_t* pointer) {
  context_->Free(const_cast<uint8_t*>(pointer));
}

// ---- parsing -----------------------------------------------------------------------

void ZelvProfile::Parse() {
  // Keeps the raw 128 bytes beside the decoded fields, because ProfileID hashes them and SameAs
  // compares them.
  ReadBytes(0, 128, rawHeader_);
  const uint8_t* h = rawHeader_;
  ZelvProfileHeader& o = header_;
  o.size = BE32(h);
  o.cmmType = BE32(h + 4);
  o.version = BE32(h + 8);
  o.deviceClass = BE32(h + 12);
  o.colorSpace = BE32(h + 16);
  o.pcs = BE32(h + 20);
  for (int i = 0; i < 6; ++i) o.date[i] = BE16(h + 24 + 2 * i);
  o.magic = BE32(h + 36);
  o.platform = BE32(h + 40);
  o.flags = BE32(h + 44);
  o.manufacturer = BE32(h + 48);
  o.model = BE32(h + 52);
  o.attributes[0] = BE32(h + 56);
  o.attributes[1] = BE32(h + 60);
  o.renderingIntent = BE32(h + 64);
  // The illuminant holds signed 15.16 fixed-point numbers, so the cast keeps the sign: 0x00010000
  // is 1.0 and 0xFFFF0000 is -1.0.
  for (int i = 0; i < 3; ++i) o.illuminant[i] = int32_t(BE32(h + 68 + 4 * i));
  o.creator = BE32(h + 80);
  std::memcpy(o.profileID, h + 84, 16);
  std::memcpy(o.reserved, h + 100, 28);
  if (o.magic != F("acsp")) ThrowZelvException(kBadProfile);
  std::memcpy(embeddedID_, h + 84, 16);

  uint8_t word[4];
  ReadBytes(128, 4, word);
  // The count is limited before it sizes anything. At 4096 tags the table ends at 132 + 49152 =
  // 49284, so the 32-bit sums below cannot overflow.
  const uint32_t n = BE32(word);
  // The whole tag table must lie inside the profile as well.
  if (n < 1 || n > 4096 || 132 + 12 * uint64_t(n) > o.size) ThrowZelvException(kBadProfile);
  const uint32_t tableEnd = 132 + 12 * n;
  std::vector<uint8_t> table(12 * size_t(n));
  ReadBytes(132, 12 * n, table.data());
  tags_.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    ZelvTagEntry& e = tags_[i];
    e.signature = BE32(&table[12 * i]);
    e.offset = BE32(&table[12 * i + 4]);
    e.size = BE32(&table[12 * i + 8]);
    // Tag data must start after the table and end within the header's size. The sum is taken in 64
    // bits, since offset plus size could wrap in 32. RemoveTag relies on this when it subtracts
    // the table's end from a tag's start.
    if (e.offset < tableEnd || e.offset > o.size || e.size > o.size || uint64_t(e.offset) + e.size > o.size)
      ThrowZelvException(kBadProfile);
  }
  // Sorting makes the content hashes independent of the table order in the file. The sort is
  // stable, so among equal signatures the first in the file stays first and is the one Find
  // returns.
  std::stable_sort(tags_.begin(), tags_.end(), [](const ZelvTagEntry& a, const ZelvTagEntry& b) {
    return int32_t(a.signature) < int32_t(b.signature);
  });
}

uint32_t ZelvProfile::ChannelCount() {
  // Zero means not yet looked up.
  if (!channels_) channels_ = ZelvColorSpaceChannelCount(header_.colorSpace);
  return channels_;
}

// ---- tags --------------------------------------------------------------------

const ZelvTagEntry* ZelvProfile::Find(uint32_t signature) const {
  // Returns the first match, or null. The pointer refers into tags_ and holds until that vector is
  // resized.
  for (const auto& e : tags_)
    if (e.signature == signature) return &e;
  return nullptr;
}
ZelvTagEntry* ZelvProfile::Find(uint32_t signature) {
  return const_cast<ZelvTagEntry*>(static_cast<const ZelvProfile*>(this)->Find(signature));
}

// Zero stands for a missing tag. It cannot be a real offset, because Parse refuses data that
// starts before the end of the tag table.
uint32_t ZelvProfile::TagOffset(uint32_t signature) const {
  const ZelvTagEntry* e = Find(signature);
  return e ? e->offset : 0;
}

// Zero can mean a missing tag or an empty one; HasTag or TagOffset tells them apart.
uint32_t ZelvProfile::TagSize(uint32_t signature) const {
  const ZelvTagEntry* e = Find(signature);
  return e ? e->size : 0;
}

void ZelvProfile::ReadTypeAndChecksum(ZelvTagEntry& entry) {
  if (entry.typeRead) return;
  // An empty tag keeps type 0 and the checksum of no data. It is never locked, since
  // ZelvMemoryProfile throws for a count of zero.
  uint32_t type = 0, sum = ZelvChecksum::Of(nullptr, 0);
  if (entry.size > 0) {
    const uint8_t* p = LockBytes(entry.offset, entry.size);
    sum = ZelvChecksum::Of(p, entry.size);
    // Fewer than four bytes hold no type signature.
    if (entry.size >= 4) type = BE32(p);
    UnlockBytes(entry.offset, entry.size, p);
  }
  // Entries with the same offset and size name the same bytes, so one read serves them all. If
  // A2B0 and A2B1 both point at offset 400 with size 5000, asking for either fills both.
  for (auto& e : tags_) {
    if (e.offset == entry.offset && e.size == entry.size) {
      e.type = type;
      e.checksum = sum;
      e.typeRead = true;
    }
  }
}

uint32_t ZelvProfile::TagType(uint32_t signature) {
  ZelvTagEntry* e = Find(signature);
  if (!e) return 0;
  ReadTypeAndChecksum(*e);
  return e->type;
}

void ZelvProfile::ReadDigest(ZelvTagEntry& entry) {
  if (entry.digestRead) return;
  ZelvMD5 md5;
  // An empty tag gets the MD5 of no data, which differs from the cleared digest TagDigest gives
  // for a missing tag.
  if (entry.size > 0) {
    const uint8_t* p = LockBytes(entry.offset, entry.size);
    md5.Update(p, entry.size);
    UnlockBytes(entry.offset, entry.size, p);
  }
  const uint8_t* digest = md5.Final();
  for (auto& e : tags_) {
    if (e.offset == entry.offset && e.size == entry.size) {
      std::memcpy(e.digest, digest, 16);
      e.digestRead = true;
    }
  }
}

void ZelvProfile::TagDigest(uint32_t signature, uint8_t digest[16]) {
  ZelvTagEntry* e = Find(signature);
  if (!e) {
    ZelvDigestClear(digest);
    return;
  }
  ReadDigest(*e);
  std::memcpy(digest, e->digest, 16);
}

uint32_t ZelvProfile::TagChecksum(uint32_t signature) {
  ZelvTagEntry* e = Find(signature);
  if (!e) return 0;
  ReadTypeAndChecksum(*e);
  return e->checksum;
}

bool ZelvProfile::TagDataShared(uint32_t signature) const {
  const ZelvTagEntry* t = Find(signature);
  if (!t) return false;
  // Sizes are rounded up to a multiple of four, so padding counts as part of a tag. A tag at 200
  // with size 10 reaches 212: another at 208 shares with it, one at 212 does not.
  auto extent = [](const ZelvTagEntry& e) { return uint64_t(e.offset) + ((uint64_t(e.size) + 3) & ~3ull); };
  for (const auto& e : tags_) {
    if (e.signature == t->signature) continue;
    if (e.offset < extent(*t) && t->offset < extent(e)) return true;
  }
  return false;
}

bool ZelvProfile::ReadXYZTag(uint32_t signature, double xyz[3]) {
  const ZelvTagEntry* e = Find(signature);
  if (!e) return false;
  // Eight bytes of type signature and reserved space come before three 4-byte numbers, hence 20. A
  // missing tag returns false and leaves xyz untouched, while a short one throws.
  if (e->size < 20) ThrowZelvException(kBadProfile);
  uint8_t b[12];
  ReadBytes(e->offset + 8, 12, b);
  for (int i = 0; i < 3; ++i) xyz[i] = ZelvFromS15Fixed16(int32_t(BE32(b + 4 * i)));
  return true;
}

void ZelvProfile::MediaWhitePoint(double xyz[3]) {
  // Without a 'wtpt' tag the header's illuminant stands in, so xyz is filled whenever this
  // returns.
  if (ReadXYZTag(F("wtpt"), xyz)) return;
  for (int i = 0; i < 3; ++i) xyz[i] = ZelvFromS15Fixed16(header_.illuminant[i]);
}

uint32_t ZelvProfile::Technology() {
  const ZelvTagEntry* e = Find(F("tech"));
  if (!e) return 0;
  // The signature follows the 8-byte type header, so a present tag needs 12 bytes. A missing tag
  // gives 0 and is not an error.
  if (e->size < 12) ThrowZelvException(kBadProfile);
  uint8_t b[4];
  ReadBytes(e->offset + 8, 4, b);
  return BE32(b);
}

ZelvString* ZelvProfile::Description() {
  const ZelvTagEntry* d = Find(F("desc"));
  const ZelvTagEntry* m = Find(F("dscm"));
  // Either tag is enough; only a profile with neither throws. Callers for whom the description is
  // optional must catch that, as IsSceneReferredRGB does.
  if (!d && !m) ThrowZelvException(kBadProfile);
  std::vector<uint8_t> db, mb;
  if (d) {
    db.resize(d->size);
    if (d->size) ReadBytes(d->offset, d->size, db.data());
  }
  if (m) {
    mb.resize(m->size);
    if (m->size) ReadBytes(m->offset, m->size, mb.data());
  }
  return ZelvReadDescriptionPair(context_, d ? db.data() : nullptr, d ? d->size : 0, m ? mb.data() : nullptr,
                                 m ? m->size : 0, header_.platform);
}

ZelvString* ZelvProfile::RightsNotice() {
  const ZelvTagEntry* e = Find(F("cprt"));
  // Eight bytes or fewer hold only the type header and no text, so such a tag is treated like a
  // missing one.
  if (!e || e->size <= 8) ThrowZelvException(kBadProfile);
  std::vector<uint8_t> b(e->size);
  ReadBytes(e->offset, e->size, b.data());
  return ZelvReadTextTag(context_, b.data(), e->size, header_.platform, F("text"));
}

void ZelvProfile::CreationDate(uint16_t date[6]) {
  std::memcpy(date, header_.date, sizeof header_.date);
  const ZelvTagEntry* e = Find(F("calt"));
  // A 'calt' tag of the wrong size or type is ignored and the header's date stands. The size is 8
  // bytes of type header plus six 2-byte numbers.
  if (!e || e->size != 20 || TagType(F("calt")) != F("dtim")) return;
  uint8_t b[12];
  ReadBytes(e->offset + 8, 12, b);
  uint16_t tagDate[6];
  for (int i = 0; i < 6; ++i) tagDate[i] = BE16(b + 2 * i);
  // The later date wins. The fields run from year down to second, so comparing them in order
  // compares the dates: day 9 of month 3 loses to day 1 of month 4, because the month decides
  // first.
  if (std::lexicographical_compare(date, date + 6, tagDate, tagDate + 6)) std::memcpy(date, tagDate, sizeof tagDate);
}

// ---- classification ------------------------------------------------------------

namespace {
bool IsDeviceClass(uint32_t c) { return c == F("mntr") || c == F("prtr") || c == F("scnr") || c == F("spac"); }

bool HasLutTags(const ZelvProfile& p) {
  for (uint32_t s : {F("A2B0"), F("A2B1"), F("A2B2"), F("B2A0"), F("B2A1"), F("B2A2")})
    if (p.HasTag(s)) return true;
  return false;
}
}  // namespace

// Judges by the colour space and the absence of lookup tables alone. It does not establish that
// the colorant and curve tags exist; CanBeSource checks those.
bool ZelvProfile::IsMatrixRGB() const { return header_.colorSpace == F("RGB ") && !HasLutTags(*this); }

bool ZelvProfile::IsTRCGray() const { return header_.colorSpace == F("GRAY") && !HasLutTags(*this); }

bool ZelvProfile::CanBeSource() const {
  const uint32_t c = header_.deviceClass;
  // Abstract and link profiles carry their transform in A2B0, so the other table tags do not count
  // for them.
  if (c == F("abst") || c == F("link")) return HasTag(F("A2B0"));
  if (!IsDeviceClass(c)) return false;
  if (HasTag(F("A2B0")) || HasTag(F("A2B1")) || HasTag(F("A2B2"))) return true;
  // A matrix profile needs all three colorants and all three curves, and XYZ as its connection
  // space. One missing tag rules it out.
  if (header_.colorSpace == F("RGB ") && header_.pcs == F("XYZ ") && HasTag(F("rXYZ")) && HasTag(F("gXYZ")) &&
      HasTag(F("bXYZ")) && HasTag(F("rTRC")) && HasTag(F("gTRC")) && HasTag(F("bTRC")))
    return true;
  return header_.colorSpace == F("GRAY") && HasTag(F("kTRC"));
}

// Asks for the direction from connection space to device. Abstract and link profiles therefore
// never qualify, though CanBeSource may accept them.
bool ZelvProfile::CanBeDestination() {
  const uint32_t c = header_.deviceClass;
  if (!IsDeviceClass(c)) return false;
  if (HasTag(F("B2A0")) || HasTag(F("B2A1")) || HasTag(F("B2A2"))) return true;
  if (header_.colorSpace == F("RGB ") && header_.pcs == F("XYZ ") && HasTag(F("rXYZ")) && HasTag(F("gXYZ")) &&
      HasTag(F("bXYZ")) && HasTag(F("rTRC")) && HasTag(F("gTRC")) && HasTag(F("bTRC"))) {
    try {
      ZelvMatrix34 m;
      ZelvMatrixZero(m);
      const uint32_t cols[3] = {F("rXYZ"), F("gXYZ"), F("bXYZ")};
      for (int col = 0; col < 3; ++col) {
        double xyz[3];
        ReadXYZTag(cols[col], xyz);
        // The colorant values enter at half scale (value / 131070).
        for (int row = 0; row < 3; ++row) m.at(row, col) = xyz[row] * 65536.0 / 131070.0;
      }
      // A matrix profile works as a destination only if its colorant matrix can be inverted.
      // Linearly dependent colorants, such as two equal columns, have no inverse.
      return ZelvMatrixInvert(m);
    } catch (const ZelvException&) {
      return false;
    }
  }
  return header_.colorSpace == F("GRAY") && HasTag(F("kTRC"));
}

bool ZelvProfile::IsSceneReferredRGB() {
  if (header_.colorSpace != F("RGB ")) return false;
  const ZelvTagEntry* e = Find(F("ciis"));
  // A well-formed 'ciis' tag settles the question either way; white point and description are
  // tried only without one.
  if (e && e->size == 12 && TagType(F("ciis")) == F("sig ")) {
    uint8_t b[4];
    ReadBytes(e->offset + 8, 4, b);
    const uint32_t s = BE32(b);
    return s == F("scoe") || s == F("sape") || s == F("fpce");
  }
  double white[3];
  MediaWhitePoint(white);
  // Index 1 is Y. A media white above 1.0 is brighter than the reference white, which is taken as
  // a sign of scene-referred data.
  if (white[1] > 1.0) return true;
  try {
    ZelvHold<ZelvString> d(Description());
    const std::string text = d->Ascii() ? *d->Ascii() : std::string();
    for (const char* prefix : {"HDTV (Rec. 709)", "SDTV NTSC", "SDTV PAL"})
      if (text.rfind(prefix, 0) == 0) return true;
  } catch (const ZelvException& e) {
    // A missing or bad description just means no match. Memory errors go on to the caller, because
    // they say nothing about the profile.
    if (ZelvIsMemoryClass(e.code)) throw;
  }
  return false;
}

// ---- identity ------------------------------------------------------------------

const uint8_t* ZelvProfile::ProfileID() {
  // The embedded ID is used only from major version 3 on and only when it is not all zero.
  // Otherwise the ID is computed once from the data and kept.
  if (header_.MajorVersion() >= 3 && !ZelvDigestIsZero(embeddedID_)) return embeddedID_;
  if (!idComputed_) {
    ZelvMD5 md5;
    uint8_t chunk[8192];
    std::memcpy(chunk, rawHeader_, 128);
    std::memset(chunk + 44, 0, 4);
    std::memset(chunk + 64, 0, 4);
    std::memset(chunk + 84, 0, 16);
    md5.Update(chunk, 128);
    // Hashes in pieces of at most 8192 bytes, so a large profile need not be held whole. With a
    // size of 10000 the reads are 8192 and then 1680 bytes. The result equals that of
    // ZelvComputeProfileID.
    for (uint32_t at = 128; at < header_.size;) {
      const uint32_t n = std::min<uint32_t>(8192, header_.size - at);
      ReadBytes(at, n, chunk);
      md5.Update(chunk, n);
      at += n;
    }
    std::memcpy(computedID_, md5.Final(), 16);
    idComputed_ = true;
  }
  return computedID_;
}

bool ZelvProfile::IdentityDigest(uint8_t digest[16]) {
  const ZelvTagEntry* e = Find(F("KL01"));
  // The 24 bytes are an 8-byte type header and a 16-byte digest. True tells the caller that the
  // digest came from this tag, false that it is the profile ID.
  if (e && e->size == 24 && TagType(F("KL01")) == F("data")) {
    ReadBytes(e->offset + 8, 16, digest);
    return true;
  }
  std::memcpy(digest, ProfileID(), 16);
  return false;
}

template <typename Hash, typename TagPart>
void ZelvProfile::HashContent(Hash& hash, TagPart tagPart) {
  // Only these header fields and the illuminant count, so a different date, creator or rendering
  // intent does not change the content. The words are hashed in host byte order.
  const uint32_t words[4] = {header_.version, header_.deviceClass, header_.colorSpace, header_.pcs};
  hash.Update(words, sizeof words);
  hash.Update(header_.illuminant, sizeof header_.illuminant);
  for (auto& e : tags_) {
    // The type must be read before the text test. This changes entries in place but never resizes
    // tags_, so the loop's reference stays valid.
    ReadTypeAndChecksum(e);
    if (IsTextType(e.type)) continue;
    hash.Update(&e.signature, 4);
    tagPart(hash, e);
  }
}

uint32_t ZelvProfile::ContentChecksum() {
  // Zero means not yet computed, so a checksum that really is zero is just worked out again on
  // each call.
  if (contentChecksum_) return contentChecksum_;
  ZelvChecksum sum;
  HashContent(sum, [](ZelvChecksum& h, ZelvTagEntry& e) { h.Update(&e.checksum, 4); });
  contentChecksum_ = sum.Result();
  return contentChecksum_;
}

const uint8_t* ZelvProfile::ContentDigest() {
  if (contentDigestDone_) return contentDigest_;
  ZelvMD5 md5;
  HashContent(md5, [this](ZelvMD5& h, ZelvTagEntry& e) {
    ReadDigest(e);
    h.Update(e.digest, 16);
  });
  std::memcpy(contentDigest_, md5.Final(), 16);
  contentDigestDone_ = true;
  return contentDigest_;
}

bool ZelvProfile::SameContent(ZelvProfile& other) {
  if (&other == this) return true;
  // The cheap tests come first: the MD5 digests, which read the data of the non-text tags, are
  // needed only when colour space and checksum agree.
  return ColorSpace() == other.ColorSpace() && ContentChecksum() == other.ContentChecksum() &&
         ZelvDigestEqual(ContentDigest(), other.ContentDigest());
}

bool ZelvProfile::SameAs(ZelvProfile& other) {
  if (&other == this) return true;
  // Stricter than SameContent: the whole header and the text tags must match too. Offsets and
  // table order are not compared, so the same tags laid out differently still count as the same.
  if (std::memcmp(rawHeader_, other.rawHeader_, 128) != 0 || tags_.size() != other.tags_.size()) return false;
  for (const auto& e : tags_) {
    if (!other.HasTag(e.signature)) return false;
    if (TagChecksum(e.signature) != other.TagChecksum(e.signature)) return false;
    uint8_t mine[16], theirs[16];
    TagDigest(e.signature, mine);
    other.TagDigest(e.signature, theirs);
    if (!ZelvDigestEqual(mine, theirs)) return false;
  }
  return true;
}

bool ZelvProfile::EquivalenceCacheFind(ZelvProfile& other, bool& answer) {
  // Keyed by the other profile's content digest and not its address, so an answer also serves
  // another object with the same content.
  const uint8_t* digest = other.ContentDigest();
  for (int i = 0; i < 3; ++i) {
    if (equivalence_[i].used && ZelvDigestEqual(equivalence_[i].digest, digest)) {
      const Equivalence hit = equivalence_[i];
      // Moves the hit to the front and shifts the newer ones back, so the slots run from most to
      // least recently used. A hit in slot 2 moves slot 1 to 2 and slot 0 to 1.
      for (int k = i; k > 0; --k) equivalence_[k] = equivalence_[k - 1];
      equivalence_[0] = hit;
      answer = hit.equivalent != 0;
      return true;
    }
  }
  return false;
}

void ZelvProfile::EquivalenceCacheAdd(ZelvProfile& other, bool answer) {
  // Drops the least recently used answer from slot 2. Existing digests are not looked for, so call
  // EquivalenceCacheFind first to avoid storing one twice.
  equivalence_[2] = equivalence_[1];
  equivalence_[1] = equivalence_[0];
  std::memcpy(equivalence_[0].digest, other.ContentDigest(), 16);
  equivalence_[0].used = true;
  equivalence_[0].equivalent = uint8_t(answer);
}

// ---- editing -------------------------------------------------------------------

namespace {
bool KeepsID(const ZelvProfileHeader& h, const uint8_t embedded[16]) {
  // An edit makes the copied ID stale, so it is computed anew. Version 2 profiles and older with
  // an all-zero ID keep it zero.
  return h.MajorVersion() > 2 || !ZelvDigestIsZero(embedded);
}
}  // namespace

ZelvProfile* ZelvProfile::RemoveTag(uint32_t signature) {
  const ZelvTagEntry* t = Find(signature);
  if (!t) ThrowZelvException(kParm);
  const uint32_t S = header_.size, n = TagCount();
  // An empty range at the end means that only the table entry goes. This is the case when another
  // tag uses the same bytes, which must then stay.
  uint32_t start = S, end = S;
  if (!TagDataShared(signature)) {
    start = t->offset;
    end = uint32_t(std::min<uint64_t>(S, uint64_t(start) + ((uint64_t(t->size) + 3) & ~3ull)));
  }
  if (S < 12 || end - start > S - 12) ThrowZelvException(kBadProfile);
  // One 12-byte table entry goes along with the data. With size 1000 and a tag at 400 of size 10,
  // the range is 400 to 412 and the new size is 1000 - 12 - 12 = 976.
  const uint32_t N = S - (end - start) - 12;
  const uint8_t* old = LockBytes(0, S);
  struct Unlock {
    ZelvProfile* p;
    uint32_t s;
    const uint8_t* b;
    ~Unlock() { p->UnlockBytes(0, s, b); }
  } unlock{this, S, old};
  Block out(context_, N);
  uint8_t* o = out.p;
  PutBE32(o, N);
  std::memcpy(o + 4, old + 4, 124);
  PutBE32(o + 128, n - 1);
  uint32_t at = 132;
  for (const ZelvTagEntry& e : tags_) {
    if (&e == t) continue;
    // Everything moves down by the lost table entry, and data behind the gap by the gap as well.
    // In the example above, a tag at 300 moves to 288 and one at 412 to 388.
    uint32_t off = e.offset - 12;
    if (e.offset >= start) off -= end - start;
    PutBE32(o + at, e.signature);
    PutBE32(o + at + 4, off);
    PutBE32(o + at + 8, e.size);
    at += 12;
  }
  const uint32_t tableEnd = 132 + 12 * n;
  std::memcpy(o + at, old + tableEnd, start - tableEnd);
  at += start - tableEnd;
  std::memcpy(o + at, old + end, S - end);
  // Must come last, since the ID covers the size, the table and the data just written.
  if (KeepsID(header_, embeddedID_)) ZelvWriteProfileID(o, N);
  return ZelvMemoryProfile::MakeCopy(context_, o, N);
}

ZelvProfile* ZelvProfile::AddTag(uint32_t signature, uint32_t size, const void* bytes) {
  const uint32_t S = header_.size, n = TagCount();
  // The new data starts at the next multiple of four after the old bytes and the extra table
  // entry. With size 1001 it starts at 1016, and 10 bytes of data make the total 1028.
  const uint64_t D = (uint64_t(S) + 12 + 3) & ~3ull;
  const uint64_t N = D + ((uint64_t(size) + 3) & ~3ull);
  if (N > 0xFFFFFFFFu || n >= 0xFFFFFFFFu || (size && !bytes)) ThrowZelvException(kBadProfile);
  const uint8_t* old = LockBytes(0, S);
  struct Unlock {
    ZelvProfile* p;
    uint32_t s;
    const uint8_t* b;
    ~Unlock() { p->UnlockBytes(0, s, b); }
  } unlock{this, S, old};
  Block out(context_, N);
  uint8_t* o = out.p;
  // Clearing the block makes the padding before and after the new data zero, so the same edit
  // gives the same bytes and ID.
  std::memset(o, 0, N);
  PutBE32(o, uint32_t(N));
  std::memcpy(o + 4, old + 4, 124);
  PutBE32(o + 128, n + 1);
  for (uint32_t i = 0; i < n; ++i) {
    // Reads the table from the raw bytes and not from tags_, so the entries keep their order in
    // the file. Only the offsets change, by the 12 bytes of the new entry.
    const uint8_t* e = old + 132 + 12 * i;
    PutBE32(o + 132 + 12 * i, BE32(e));
    PutBE32(o + 136 + 12 * i, BE32(e + 4) + 12);
    PutBE32(o + 140 + 12 * i, BE32(e + 8));
  }
  PutBE32(o + 132 + 12 * n, signature);
  PutBE32(o + 136 + 12 * n, uint32_t(D));
  PutBE32(o + 140 + 12 * n, size);
  const uint32_t tableEnd = 132 + 12 * n;
  std::memcpy(o + tableEnd + 12, old + tableEnd, S - tableEnd);
  if (size) std::memcpy(o + D, bytes, size);
  if (KeepsID(header_, embeddedID_)) ZelvWriteProfileID(o, uint32_t(N));
  return ZelvMemoryProfile::MakeCopy(context_, o, uint32_t(N));
}

// ---- memory profiles ---------------------------------------------------------------

ZelvProfile* ZelvMemoryProfile::Make(ZelvGlobals* context, const void* bytes, uint32_t length, bool copy) {
  if (!bytes || length < 128) ThrowZelvException(kBadProfile);
  const auto* b = static_cast<const uint8_t*>(bytes);
  const uint32_t S = BE32(b);
  // The header's size governs, not the length passed in. With 600 bytes given and a header size of
  // 512, the last 88 are ignored.
  if (S < 128 || S > length || BE32(b + 36) != F("acsp")) ThrowZelvException(kBadProfile);
  const uint32_t sum = ZelvChecksum::Of(b, S);
  for (ZelvPooled* p = context->MemoryProfiles(); p; p = p->NextInPool()) {
    auto* m = static_cast<ZelvMemoryProfile*>(p);
    // The checksum only finds candidates; the bytes decide.
    if (m->bytesChecksum_ == sum && m->size_ == S && std::memcmp(m->data_, b, S) == 0) {
      m->Retain();
      return m;
    }
  }
  ZelvHold<ZelvMemoryProfile> profile(ZelvNew<ZelvMemoryProfile>(context->Allocator(), context, b, S, copy));
  profile->bytesChecksum_ = sum;
  // Parse reads through virtual functions, so it must run after construction; in the base
  // constructor the calls would not reach this class.
  profile->Parse();
  return profile.Take();
}

ZelvMemoryProfile::ZelvMemoryProfile(ZelvGlobals* context, const void* bytes, uint32_t size, bool copy)
    : ZelvProfile(context, &context->MemoryProfiles()), size_(size), owned_(copy), bytesChecksum_(0) {
  if (copy) {
    data_ = static_cast<uint8_t*>(context->Allocate(size));
    std::memcpy(data_, bytes, size);
  } else {
    // Without a copy the profile points straight at the caller's bytes, which must then stay valid
    // and unchanged as long as it lives.
    data_ = static_cast<uint8_t*>(const_cast<void*>(bytes));
  }
}

ZelvMemoryProfile::~ZelvMemoryProfile() {
  if (owned_) context_->Free(data_);
}

const uint8_t* ZelvMemoryProfile::Checked(uint32_t offset, uint32_t count) const {
  // A count of zero throws, so callers test for empty tags first. The 64-bit sum keeps a large
  // offset from wrapping past the check.
  if (count == 0 || uint64_t(offset) + count > size_) ThrowZelvException(kBadProfile);
  return data_ + offset;
}

void ZelvMemoryProfile::ReadBytes(uint32_t offset, uint32_t count, void* destination) {
  std::memcpy(destination, Checked(offset, count), count);
}

// Hands out a pointer into the profile's own data without copying. It is valid only while the
// profile lives, and UnlockBytes has nothing to free.
const uint8_t* ZelvMemoryProfile::LockBytes(uint32_t offset, uint32_t count) { return Checked(offset, count); }

void ZelvMemoryProfile::UnlockBytes(uint32_t, uint32_t, const uint8_t*) {}

// ---- file profiles -------------------------------------------------------------

ZelvFileProfile::ZelvFileProfile(ZelvGlobals* context, const std::u16string& path)
    : ZelvProfile(context, &context->FileProfiles()), path_(path) {}

ZelvProfile* ZelvFileProfile::Make(ZelvGlobals* context, const std::u16string& path) {
  for (ZelvPooled* p = context->FileProfiles(); p; p = p->NextInPool()) {
    auto* f = static_cast<ZelvFileProfile*>(p);
    // Paths are compared exactly, so two spellings of the same file give two profiles. A match
    // returns the open profile with one more reference and does not look at the file again.
    if (f->path_ == path) {
      f->Retain();
      return f;
    }
  }
  ZelvHold<ZelvFileProfile> profile(ZelvNew<ZelvFileProfile>(context->Allocator(), context, path));
  try {
    profile->file_.OpenRead(path);
  } catch (const ZelvException& e) {
    if (e.code == kFileNotFound) ThrowZelvException(kMissingProfile);
    throw;
  }
  profile->fileSize_ = profile->file_.Size();
  if (profile->fileSize_ < 128) ThrowZelvException(kBadProfile);
  profile->Parse();
  // The header may not claim more bytes than the file holds.
  if (profile->header_.size > uint64_t(profile->fileSize_)) ThrowZelvException(kBadProfile);
  return profile.Take();
}

void ZelvFileProfile::ReadBytes(uint32_t offset, uint32_t count, void* destination) {
  if (count == 0) return;
  if (uint64_t(offset) + count > 0xFFFFFFFFull) ThrowZelvException(kBadProfile);
  // Bytes past the end of the file read as zeros, never as stale memory.
  std::memset(destination, 0, count);
  // With a file of 1000 bytes, reading 20 at offset 990 gives 10 bytes and 10 zeros. Make
  // therefore compares the header's size with the file's after Parse, or a truncated profile could
  // pass.
  if (offset >= fileSize_) return;
  const uint32_t available = uint32_t(std::min<int64_t>(count, fileSize_ - offset));
  file_.Seek(offset);
  try {
    file_.Read(destination, available);
  } catch (const ZelvException& e) {
    // The file may have become shorter since it was opened. The bytes that could not be read count
    // as missing, and other errors still reach the caller.
    if (e.code != kEndOfFile) throw;
  }
}

ZelvProfile* ZelvFileProfile::LoadIntoMemory(ZelvGlobals* context, const std::u16string& path) {
  ZelvHold<ZelvProfile> file(Make(context, path));
  const uint32_t S = file->Size();
  // The locked bytes are released on both paths below, and before the file profile they belong to
  // is let go.
  const uint8_t* p = file->LockBytes(0, S);
  ZelvProfile* result = nullptr;
  try {
    result = ZelvMemoryProfile::MakeCopy(context, p, S);
  } catch (...) {
    file->UnlockBytes(0, S, p);
    throw;
  }
  file->UnlockBytes(0, S, p);
  return result;
}

// ---- tag data and streams ------------------------------------------------------------

ZelvTagData::ZelvTagData(ZelvProfile& profile, uint32_t signature)
    : profile_(profile), offset_(profile.TagOffset(signature)), size_(profile.TagSize(signature)) {
  // A missing or empty tag takes no lock, so the destructor has nothing to release for it.
  if (size_) data_ = profile.LockBytes(offset_, size_);
}

ZelvTagData::~ZelvTagData() {
  if (data_) profile_.UnlockBytes(offset_, size_, data_);
}

void ZelvProfileTagStream::Read(uint32_t count, void* destination) {
  uint32_t end = 0;
  // The new position is checked for overflow and against the tag's size before any read. In a
  // 20-byte tag at position 8, 12 bytes may be read but 13 throw.
  if (!ZelvCheckedAdd(position, count, end) || end > size_) ThrowZelvException(kBadProfile);
  if (count) profile_.ReadBytes(offset_ + position, count, destination);
  // Moves only after a successful read, so a failed one leaves the stream where it was.
  position = end;
}
