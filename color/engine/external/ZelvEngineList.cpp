/*
 * Manages the colour engines a context offers and the transforms meant for an external colour
 * module. A request's engine and option pair is corrected against a linked list that is built on
 * first need and kept in the context. External transforms are shared through a pool in the
 * context: a request equal in all its fields gets the pooled object with one more reference, and
 * any other request ends in kUnknownCMS. The remaining helpers choose the pixel record for a
 * colour space and detect Lab tables that change nothing.
 */
#include "color/engine/external/ZelvEngineList.h"

#include <cstring>

#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/optimized/ZelvOptimizedTransforms.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

}  // namespace

// Each entry owns the next one, so destroying the first entry takes down the whole chain, one
// nested call per entry.
ZelvEngineListEntry::~ZelvEngineListEntry() {
  if (next) next->Destroy();
  if (name) name->Release();
}

ZelvEngineList::~ZelvEngineList() {
  if (first_) first_->Destroy();
}

ZelvEngineList* ZelvEngineList::Make(ZelvGlobals* context) {
  ZelvEngineList* list = ZelvNew<ZelvEngineList>(context->Allocator(), context);
  try {
    ZelvString* name = ZelvEngineText(context, "$$$/Zelv/KelboZelv=Kelbo (Zelv)");
    // The entry takes over the reference to the name. Engine 0 with option 0 is also the pair that
    // Find falls back to.
    list->Append(ZelvNew<ZelvEngineListEntry>(context->Allocator(), context, 0u, 0u, name));
  } catch (...) {
    list->Destroy();
    throw;
  }
  // The system's colour-matching modules would follow; this platform has none.
  return list;
}

ZelvEngineList& ZelvEngineList::Of(ZelvGlobals* context) {
  ZelvRoot*& slot = context->EngineListSlot();
  // If Make throws, the slot stays null and the next call tries again.
  if (!slot) slot = Make(context);
  return *static_cast<ZelvEngineList*>(slot);
}

// Walks the links rather than the entries, so an empty list needs no special case. The entry's own
// next must be null, because the count grows by one only.
void ZelvEngineList::Append(ZelvEngineListEntry* entry) {
  ZelvEngineListEntry** at = &first_;
  while (*at) at = &(*at)->next;
  *at = entry;
  ++count_;
}

// Entries after the first `fixed` must already be in name order. A name equal to an existing one
// goes in front of it, since the walk stops at the first entry that does not sort lower.
void ZelvEngineList::InsertSorted(ZelvEngineListEntry* entry, uint32_t fixed) {
  // Also guarantees that the loop below, which steps over `fixed` entries, never follows a null
  // link.
  if (fixed >= count_) {
    Append(entry);
    return;
  }
  ZelvEngineListEntry** at = &first_;
  for (uint32_t i = 0; i < fixed; ++i) at = &(*at)->next;
  while (*at && (*at)->name->SortCompare(*entry->name) < 0) at = &(*at)->next;
  entry->next = *at;
  *at = entry;
  ++count_;
}

// Both arguments are corrected in place. With only (0, 0) listed, a request for (0, 5) becomes (0,
// 0) and returns true, while an unlisted engine also becomes (0, 0) but returns false.
bool ZelvEngineList::Find(uint32_t& engine, uint32_t& option) const {
  bool engineListed = false;
  for (const ZelvEngineListEntry* e = first_; e; e = e->next) {
    if (e->engine != engine) continue;
    if (e->option == option) return true;
    engineListed = true;
  }
  option = 0;
  if (engineListed) return true;
  engine = 0;
  return false;
}

void ZelvResolveEngine(ZelvGlobals* context, uint32_t& engine, uint32_t& option) {
  // Engine 0 needs no lookup, so the list is not created just for this. Otherwise Find's result
  // can be ignored, because the corrected pair comes back through the references.
  if (engine == 0) {
    option = 0;
    return;
  }
  ZelvEngineList::Of(context).Find(engine, option);
}

bool ZelvIsIdentityLabProfile(ZelvProfile& profile, uint32_t engine, uint32_t option, bool forward) {
  if (engine == F("csyn") && option == F("ACMS")) return false;
  if (option == F("KLBO")) return false;
  if (profile.Header().MajorVersion() != 2 || profile.ColorSpace() != F("Lab ")) return false;
  const uint32_t tag = forward ? F("A2B0") : F("B2A0");
  if (!profile.HasTag(tag)) return false;
  // The lut8 head, three 256-entry input tables, eight grid points of three
  // bytes and three output tables.
  constexpr uint32_t kSize = 48 + 3 * 256 + 8 * 3 + 3 * 256;
  // The size is 1608 bytes; a shorter tag cannot hold the whole table and is refused before the
  // fixed-size read.
  if (profile.TagSize(tag) < kSize) return false;
  uint8_t b[kSize];
  profile.ReadBytes(profile.TagOffset(tag), kSize, b);
  // Bytes 8, 9 and 10 of a lut8 are the input channels, output channels and grid points per
  // channel.
  if (std::memcmp(b, "mft1", 4) != 0 || b[8] != 3 || b[9] != 3 || b[10] != 2) return false;
  const uint8_t* p = b + 48;
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 256; ++i)
      if (*p++ != i) return false;
  // The first channel varies slowest, so it is bit 2 of the node number: node 5 (binary 101) must
  // hold 255, 0, 255.
  for (int g = 0; g < 8; ++g)
    for (int c = 0; c < 3; ++c)
      if (*p++ != ((g >> (2 - c)) & 1 ? 255 : 0)) return false;
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < 256; ++i)
      if (*p++ != i) return false;
  return true;
}

uint32_t ZelvExternalLayout(uint32_t space) {
  switch (space) {
    case F("GRAY"): return F("CS01");
    case F("RGB "): return F("CS02");
    case F("CMYK"): return F("CS03");
    case F("Lab "): return F("CS04");
    case F("XYZ "): return F("CS06");
    case F("3CLR"):
    case F("YCbr"): return F("CS07");
    case F("4CLR"): return F("CS08");
    default: break;
  }
  // '5CLR' to 'FCLR': 'CS09' to 'CS13'.
  const char c = char(space >> 24);
  // Reads the first character as a hexadecimal digit from 5 to F. Anything else gives 0, so '2CLR'
  // ends as 'null'.
  const uint32_t n = c >= '5' && c <= '9' ? uint32_t(c - '0') : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10) : 0;
  if (n && (space & 0x00FFFFFFu) == (F("0CLR") & 0x00FFFFFFu)) {
    const uint32_t k = n + 4;  // 9 .. 19
    const auto hex = [](uint32_t d) { return uint32_t(d < 10 ? '0' + d : 'A' + d - 10); };
    // Keeps 'CS' and writes k as two hexadecimal digits: 'ACLR' has n = 10 and k = 14, giving
    // 'CS0E', and 'FCLR' has k = 19, giving 'CS13'.
    return (F("CS00") & 0xFFFF0000u) | (hex(k >> 4) << 8) | hex(k & 15);
  }
  return F("null");
}

ZelvExternalTransform::ZelvExternalTransform(ZelvGlobals* context, uint32_t sourceSpace, uint32_t destinationSpace,
                                             bool sourceFlat, bool destinationFlat)
    : ZelvTransform(context, &context->ExternalTransforms(), 0, sourceSpace, destinationSpace, sourceFlat,
                    destinationFlat, false) {
  nativeSource_[0] = ZelvExternalLayout(sourceSpace);
  nativeSource_[1] = nativeSource_[2] = 0xFFFFFFFFu;
  nativeDestination_[0] = ZelvExternalLayout(destinationSpace);
  nativeDestination_[1] = 0xFFFFFFFFu;
}

ZelvTransform* ZelvExternalTransform::Make(ZelvProfile* source, ZelvProfile* destination, int32_t intent,
                                           uint32_t engine, uint32_t option, bool blackPoint) {
  if (!source) ThrowZelvException(kParm);
  ZelvGlobals* context = source->Context();
  const uint32_t ss = source->ColorSpace();
  // Without a destination the transform ends in the source profile's connection space, and the
  // destination checksum is 0.
  const uint32_t ds = destination ? destination->ColorSpace() : source->Header().pcs;
  const bool sf = ZelvIsReferenceXYZ(*source), df = destination && ZelvIsReferenceXYZ(*destination);
  const uint32_t sc = source->ContentChecksum(), dc = destination ? destination->ContentChecksum() : 0;
  for (ZelvPooled* p = context->ExternalTransforms(); p; p = p->NextInPool()) {
    auto* t = static_cast<ZelvExternalTransform*>(p);
    // Profiles are compared by content checksum, not by pointer, so two loaded copies of one
    // profile can share a transform.
    if (t->SourceSpace() == ss && t->DestinationSpace() == ds && t->SourceFlat() == sf && t->DestinationFlat() == df &&
        t->engine == engine && t->option == option && t->intent == uint32_t(intent) &&
        t->blackPoint == uint8_t(blackPoint) && t->sourceChecksum == sc && t->destinationChecksum == dc) {
      t->Retain();
      return t;
    }
  }
  ZelvHold<ZelvExternalTransform> t(ZelvNew<ZelvExternalTransform>(context->Allocator(), context, ss, ds, sf, df));
  t->engine = engine;
  t->option = option;
  t->intent = uint32_t(intent);
  t->blackPoint = blackPoint;
  t->sourceChecksum = sc;
  t->destinationChecksum = dc;
  ZelvCheckStack(&context->RunState(), 0x8000);
  if (destination) {
    if (ZelvIsIdentityLabProfile(*source, engine, option, true)) t->nativeSource_[0] = F("CS05");
    if (ZelvIsIdentityLabProfile(*destination, engine, option, false)) t->nativeDestination_[0] = F("CS05");
  }
  // Only the system module makes external transforms, and this platform has
  // none.
  ThrowZelvException(kUnknownCMS);
}

void ZelvExternalTransform::ApplyNative(const void* source, void* destination, uint32_t count, uint32_t, uint32_t,
                                        ZelvRunState& state) {
  ZelvCheckStack(&state, 0x8000);
  // Records are 8 bytes each, so 100 pixels move 800 bytes. memmove allows the two buffers to
  // overlap.
  if (source != destination) std::memmove(destination, source, size_t(count) * 8);
  // The system module would convert the records in place.
  ThrowZelvException(kUnknownCMS);
}

bool ZelvExternalTransform::CanOptimize() const {
  return ZelvHasOptimizedForm(const_cast<ZelvExternalTransform*>(this));
}
