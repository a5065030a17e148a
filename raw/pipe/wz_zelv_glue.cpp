/*
 * Loads colour profiles, builds transforms from pairs of them and runs 16-bit or 32-bit samples
 * through those transforms. Each holder owns one engine reference and gives it back through the
 * shared context, so InitializeZelvEngine has to run first. AppendStage_Zelv shows the main path:
 * two profile holders are filled, a transform is made from them, the profiles are dropped, and the
 * transform moves into a stage that applies it to tiles. The remaining helpers use the same
 * holders to make, describe, compare or apply profiles outside a pipe.
 */
#include "raw/pipe/wz_zelv_glue.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/profiles/ZelvRGBModel.h"
#include "dng/foundation/dng_color_space.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_string.h"
#include "raw/pipe/wz_pipe.h"
#include "raw/pipe/wz_pipe_buffer.h"
#include "raw/pipe/wz_zelv_context.h"

namespace {

constexpr uint32 kFullRange16 = 1;

// Throws a program error when the engine isn't running. The releasing code calls wz_zelv_context
// directly instead, because it runs in destructors and must not throw.
ZelvGlobals* Context() {
  ZelvGlobals* context = wz_zelv_context();
  if (!context) dng_throw_program_error("colour engine not started");
  return context;
}

uint32 KindCode(uint32 kind) {
  switch (kind) {
    case wz_zelv_gray: return ZelvFourCC("GRAY");
    case wz_zelv_rgb: return ZelvFourCC("RGB ");
    case wz_zelv_lab: return ZelvFourCC("Lab ");
    case wz_zelv_cmyk: return ZelvFourCC("CMYK");
    default: dng_throw_program_error("unknown colour kind");
  }
}

bool FloatKind(uint32 kind) { return kind == wz_zelv_gray || kind == wz_zelv_rgb; }

// The descriptor of a buffer's planes from the area's top-left sample.
ZelvBufferDescriptor Describe(const dng_pixel_buffer& buffer, const dng_int_rect& area, uint32 kind, uint8 flag) {
  ZelvBufferDescriptor d{};
  d.colorSpace = KindCode(kind);
  d.channels = wz_zelv_kind_planes(kind);
  d.bytesPerSample = buffer.fPixelSize;
  d.flags = buffer.fPixelSize == 2 ? kFullRange16 : 0;
  // The colour engine's CMYK counts ink the other way round.
  const uint8 invert = kind == wz_zelv_cmyk ? uint8(flag == 0) : flag;
  for (uint32 i = 0; i < d.channels; ++i) {
    d.planes[i].base = buffer.PixelAddress(area.t, area.l, int32(buffer.fPlane + i));
    // Buffer steps count samples and the descriptor takes bytes: 16-bit data with a column step of
    // 3 gives 6. Widening to ptrdiff_t before the product keeps a large row step from overflowing
    // 32 bits.
    d.planes[i].rowStep = ptrdiff_t(buffer.fRowStep) * buffer.fPixelSize;
    d.planes[i].columnStep = ptrdiff_t(buffer.fColStep) * buffer.fPixelSize;
    // For CMYK a flag of 0 gives invert 1 and any other flag gives 0; the other kinds pass the
    // flag through unchanged.
    d.planes[i].invert = invert;
  }
  return d;
}

}  // namespace

uint32 wz_zelv_kind_planes(uint32 kind) {
  switch (kind) {
    case wz_zelv_gray: return 1;
    case wz_zelv_rgb:
    case wz_zelv_lab: return 3;
    case wz_zelv_cmyk: return 4;
    default: return 0;
  }
}

wz_zelv_ref::~wz_zelv_ref() { Replace(nullptr); }

void wz_zelv_ref::Replace(ZelvProfile* profile) {
  if (fProfile) {
    // A release needs the context. A holder that outlives TerminateZelvEngine finds none and just
    // drops its pointer, so holders should be gone before the engine stops.
    if (ZelvGlobals* context = wz_zelv_context()) ZelvRelease(context, fProfile);
  }
  fProfile = profile;
}

void wz_zelv_ref::SetStandardProfile(uint32 code) {
  ZelvProfile* profile = nullptr;
  // The new profile is made before the old one is replaced, so a failure throws with the holder
  // unchanged. SetProfileFromMemory keeps the same order.
  wz_zelv_check(ZelvGetStandardProfile(Context(), &profile, code));
  Replace(profile);
}

void wz_zelv_ref::SetProfileFromMemory(const void* bytes, uint32 count) {
  ZelvProfile* profile = nullptr;
  wz_zelv_check(ZelvMakeProfileFromMemory(Context(), &profile, bytes, count));
  Replace(profile);
}

bool wz_zelv_ref::SetProfileFromFile(const char* path) {
  if (!path) return false;
  // Any length: the whole path goes to the colour engine.
  const std::string name(path);
  // Five is the length of the suffix, so substr below stays in range. The cast to unsigned char is
  // needed because tolower is undefined for the negative values a signed char gives for non-ASCII
  // bytes.
  if (name.size() < 5) return false;
  const std::string tail = name.substr(name.size() - 5);
  if (tail[0] != '.') return false;
  for (size_t i = 1; i < 5; ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != ".cdmp"[i]) return false;
  }
  ZelvProfile* profile = nullptr;
  // Any failure status counts as not loaded, memory shortage included, so SetProfile can go on to
  // the bytes. The profile held before stays in place.
  if (ZelvMakeProfileFromFile(Context(), &profile, name.c_str()) != 0 || !profile) return false;
  Replace(profile);
  return true;
}

void wz_zelv_ref::SetProfileForSpace(uint32 kind) {
  uint32 size = 0;
  const uint8* data = nullptr;
  switch (kind) {
    case wz_zelv_gray: dng_space_GrayGamma22::Get().EmbeddedProfileData(size, data); break;
    case wz_zelv_rgb: dng_space_sRGB::Get().EmbeddedProfileData(size, data); break;
    case wz_zelv_lab: SetStandardProfile(ZelvFourCC("LD50")); return;
    case wz_zelv_cmyk: SetProfileFromMemory(ZelvDefaultCMYKProfileData(), ZelvDefaultCMYKProfileSize()); return;
    default: dng_throw_program_error("unknown colour kind");
  }
  if (!data || size == 0) dng_throw_program_error("space without a profile");
  SetProfileFromMemory(data, size);
}

void wz_zelv_ref::SetProfile(uint32 kind, const char* path, const void* bytes, uint32 count) {
  if (SetProfileFromFile(path)) return;
  if (count == 0 || !bytes) {
    SetProfileForSpace(kind);
    return;
  }
  // Looked up before loading, so an unknown kind throws with the old profile still held. A
  // mismatch found below throws after the replacement, and the holder then keeps the mismatched
  // profile.
  const uint32 expected = KindCode(kind);
  SetProfileFromMemory(bytes, count);
  uint32 space = 0;
  wz_zelv_check(ZelvGetProfileColorSpace(Context(), fProfile, &space));
  if (space != expected) dng_throw_bad_format("profile of another colour kind");
}

std::unique_ptr<dng_memory_block> wz_zelv_ref::CopyProfileData(dng_memory_allocator& allocator) const {
  if (!fProfile) dng_throw_program_error("no profile");
  uint32 size = 0;
  wz_zelv_check(ZelvGetProfileDataSize(Context(), fProfile, &size));
  std::unique_ptr<dng_memory_block> block = allocator.Allocate(size);
  wz_zelv_check(ZelvGetProfileData(Context(), fProfile, block->Buffer()));
  return block;
}

wz_zelv_transform_ref::~wz_zelv_transform_ref() {
  if (fTransform) {
    if (ZelvGlobals* context = wz_zelv_context()) ZelvRelease(context, fTransform);
  }
}

void wz_zelv_transform_ref::Take(wz_zelv_transform_ref& other) {
  // Refusing a filled holder keeps its transform from being overwritten without a release.
  // Clearing the other side leaves one owner, so the transform is released once.
  if (fTransform) dng_throw_program_error("transform holder in use");
  fTransform = other.fTransform;
  other.fTransform = nullptr;
}

void wz_zelv_transform_ref::Make(const wz_zelv_ref& source, const wz_zelv_ref& destination, int32 intent,
                                 bool blackPointCompensation, bool overRange, bool optimize) {
  if (fTransform) dng_throw_program_error("transform holder in use");
  ZelvGlobals* context = Context();
  // The first entry is the number of key and value pairs that follow. With overRange false it is
  // 1, so the 'ovrn' pair sits in the array but isn't counted.
  const uint32 options[] = {overRange ? 2u : 1u, ZelvFourCC("kptc"), blackPointCompensation ? 1u : 0u,
                            ZelvFourCC("ovrn"), 1u};
  ZelvTransform* made = nullptr;
  wz_zelv_check(ZelvMakeTransform(context, &made, source.Get(), destination.Get(), intent, options));
  if (optimize) {
    ZelvTransform* optimized = nullptr;
    const ZelvStatus status = ZelvOptimizeTransform(context, &optimized, made, nullptr);
    // Released before the status is checked, since a throw from wz_zelv_check would otherwise leak
    // the first transform.
    ZelvRelease(context, made);
    wz_zelv_check(status);
    made = optimized;
  }
  fTransform = made;
}

wz_stage_ace::wz_stage_ace(uint32 srcKind, uint32 dstKind, uint8 srcFlag, uint8 dstFlag,
                           wz_zelv_transform_ref& transform)
    : fSrcKind(srcKind),
      fDstKind(dstKind),
      fSrcFlag(srcFlag),
      fDstFlag(dstFlag),
      fTransform(std::make_unique<wz_zelv_transform_ref>()) {
  // Both checks come before Take, so a rejected stage leaves the transform with the caller's
  // holder.
  if (!wz_zelv_kind_planes(srcKind) || !wz_zelv_kind_planes(dstKind)) dng_throw_program_error("unknown colour kind");
  if (!transform.Get()) dng_throw_program_error("stage without a transform");
  fTransform->Take(transform);
  fSupports16 = true;
  // 32-bit tiles need gray or RGB on both sides; RGB to Lab, for example, is offered in 16 bits
  // only.
  fSupports32 = FloatKind(srcKind) && FloatKind(dstKind);
  fRangeMode = wz_range_any_in_unbounded_out;
  // In place works only when the result needs no more planes than the source has: CMYK to RGB (4
  // to 3) qualifies, RGB to CMYK (3 to 4) doesn't.
  fInPlace = wz_zelv_kind_planes(srcKind) >= wz_zelv_kind_planes(dstKind);
  fDstPlanes = wz_zelv_kind_planes(dstKind);
}

wz_stage_ace::~wz_stage_ace() = default;

void wz_stage_ace::Apply(const dng_pixel_buffer& src, const dng_pixel_buffer& dst, const dng_int_rect& area) {
  // The same area addresses both buffers. For the in-place calls both descriptors point at the
  // same samples and differ only in what kind and flag set.
  const ZelvBufferDescriptor s = Describe(src, area, fSrcKind, fSrcFlag);
  const ZelvBufferDescriptor d = Describe(dst, area, fDstKind, fDstFlag);
  const uint32 options[] = {1, ZelvFourCC("dth8"), 1};
  wz_zelv_check(ZelvApplyTransform(Context(), fTransform->Get(), &s, &d, area.Height(), area.Width(), options));
}

void wz_stage_ace::Process_16(wz_pipe&, uint32, wz_pipe_buffer_16& buffer, const dng_int_rect& dstArea) {
  Apply(buffer.fBuffer, buffer.fBuffer, dstArea);
}

void wz_stage_ace::Process_16_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_16& src, wz_pipe_buffer_16& dst) {
  Apply(src.fBuffer, dst.fBuffer, dst.Area());
}

void wz_stage_ace::Process_32(wz_pipe&, uint32, wz_pipe_buffer_32& buffer, const dng_int_rect& dstArea) {
  Apply(buffer.fBuffer, buffer.fBuffer, dstArea);
}

void wz_stage_ace::Process_32_SrcDst(wz_pipe&, uint32, wz_pipe_buffer_32& src, wz_pipe_buffer_32& dst) {
  Apply(src.fBuffer, dst.fBuffer, dst.Area());
}

void AppendStage_Zelv(wz_pipe& pipe, uint32 srcKind, const char* srcPath, const void* srcBytes, uint32 srcCount,
                      const dng_color_space& dstSpace, int32 intent, bool blackPointCompensation, uint8 srcFlag,
                      bool overRange) {
  uint32 size = 0;
  const uint8* data = nullptr;
  if (!dstSpace.EmbeddedProfileData(size, data) || !data || size == 0) {
    dng_throw_program_error("destination space without a profile");
  }
  const uint32 dstKind = dstSpace.IsMonochrome() ? wz_zelv_gray : wz_zelv_rgb;
  wz_zelv_transform_ref transform;
  {
    // The inner block releases both profiles once the transform exists; only the transform goes on
    // into the stage.
    wz_zelv_ref source, destination;
    source.SetProfile(srcKind, srcPath, srcBytes, srcCount);
    destination.SetProfile(dstKind, nullptr, data, size);
    transform.Make(source, destination, intent, blackPointCompensation, overRange, false);
  }
  pipe.AppendStage(new wz_stage_ace(srcKind, dstKind, srcFlag, 0, transform), true);
}

std::unique_ptr<dng_memory_block> MakeRGBProfileData(const wz_chromaticity& white, const wz_chromaticity& red,
                                                     const wz_chromaticity& green, const wz_chromaticity& blue,
                                                     real64 gamma, dng_memory_allocator& allocator) {
  const ZelvRGBChromaticities record{gamma, red.x, red.y, green.x, green.y, blue.x, blue.y, white.x, white.y};
  ZelvProfile* made = nullptr;
  const ZelvStatus status = ZelvMakeRGBProfile(Context(), &made, &record, -1, nullptr);
  if (status == zelv_status::kMemory) dng_throw_memory_full();
  // Failures other than memory shortage give null here, but CopyProfileData below can still throw.
  if (status != zelv_status::kOK || !made) return nullptr;
  wz_zelv_ref profile;
  profile.Adopt(made);
  return profile.CopyProfileData(allocator);
}

std::string wz_profile_description(const void* bytes, uint32 count) {
  try {
    ZelvGlobals* context = Context();
    wz_zelv_ref profile;
    profile.SetProfileFromMemory(bytes, count);
    ZelvString* description = nullptr;
    wz_zelv_check(ZelvGetProfileDescription(context, profile.Get(), &description));
    // One unit more than the 256 asked for leaves room for the terminator: a reported length of
    // 300 is cut to 256, the last index.
    char16_t text[257] = {};
    uint32 length = 0;
    const ZelvStatus status = ZelvGetStringUnicode(context, description, text, &length, 256);
    ZelvRelease(context, description);
    wz_zelv_check(status);
    text[std::min<uint32>(length, 256)] = 0;
    dng_utf8_string result;
    result.SetUTF16(text);
    return result.Get();
  } catch (...) {
    return std::string();
  }
}

int32 wz_find_matching_profile(const void* bytes, uint32 count, uint32 candidateCount,
                               const dng_color_space* const* candidates) {
  if (count > 10240 || !bytes || count == 0) return -1;
  // Bytes are compared over all candidates first: this needs no colour engine, and an exact copy
  // late in the list wins over an earlier profile that is merely equivalent.
  for (uint32 i = 0; i < candidateCount; ++i) {
    uint32 size = 0;
    const uint8* data = nullptr;
    if (candidates[i] && candidates[i]->EmbeddedProfileData(size, data) && size == count &&
        std::memcmp(data, bytes, count) == 0) {
      return int32(i);
    }
  }
  wz_zelv_ref given;
  // From here on failures throw and don't give -1: given bytes or a candidate's profile that the
  // engine rejects end the search.
  given.SetProfileFromMemory(bytes, count);
  for (uint32 i = 0; i < candidateCount; ++i) {
    uint32 size = 0;
    const uint8* data = nullptr;
    if (!candidates[i] || !candidates[i]->EmbeddedProfileData(size, data) || !data) continue;
    wz_zelv_ref candidate;
    candidate.SetProfileFromMemory(data, size);
    uint32 equivalent = 0;
    wz_zelv_check(ZelvProfilesEquivalent(Context(), given.Get(), candidate.Get(), &equivalent));
    if (equivalent) return int32(i);
  }
  return -1;
}

void wz_convert_through_profile_to_gray(const void* bytes, uint32 count, const dng_color_space& dstSpace,
                                        uint16* samples, uint32 sampleCount) {
  uint32 size = 0;
  const uint8* data = nullptr;
  if (!dstSpace.EmbeddedProfileData(size, data) || !data) dng_throw_program_error("space without a profile");
  wz_zelv_transform_ref transform;
  {
    wz_zelv_ref source, destination;
    source.SetProfile(wz_zelv_gray, nullptr, bytes, count);
    destination.SetProfile(wz_zelv_gray, nullptr, data, size);
    transform.Make(source, destination, 1, true, false, false);
  }
  // Tested after the transform is made, so an unusable profile raises its error even when there
  // are no samples.
  if (sampleCount == 0) return;
  dng_pixel_buffer buffer;
  buffer.fArea = dng_int_rect(0, 0, 1, int32(sampleCount));
  buffer.fPixelType = ttShort;
  buffer.fPixelSize = 2;
  buffer.fRowStep = int32(sampleCount);
  buffer.fData = samples;
  // One descriptor serves as source and destination, so the results overwrite the samples, laid
  // out as a single row.
  const ZelvBufferDescriptor d = Describe(buffer, buffer.fArea, wz_zelv_gray, 0);
  const uint32 options[] = {1, ZelvFourCC("dth8"), 1};
  wz_zelv_check(ZelvApplyTransform(Context(), transform.Get(), &d, &d, 1, sampleCount, options));
}
