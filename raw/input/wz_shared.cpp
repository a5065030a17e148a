#include "raw/input/wz_shared.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_fields.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

// Canon's focus-distance units, in metres.
constexpr real64 kCanonFocusUnit = 0.00983284169124877;

bool IsTransient(int32 code) { return code == dng_error_user_cancel || code == dng_error_memory_full; }

}  // namespace

void wz_exif::SetCanonLensID(dng_exif& exif, uint32 code) {
  if (code < 1 || code > 65534 || exif.fLensID.NotEmpty()) return;
  char text[16];
  std::snprintf(text, sizeof(text), "%u", code);
  exif.fLensID.Set(text);
}

void wz_exif::SetISO(dng_exif& exif, uint32 iso) {
  if (iso < 1 || iso > 65535) return;
  exif.fISOSpeedRatings[0] = iso;
  exif.fISOSpeedRatings[1] = 0;
  exif.fISOSpeedRatings[2] = 0;
}

void wz_exif::SetMaxApertureValue(dng_exif& exif, real64 apex) {
  if (!(apex >= 0.0 && apex <= 99.99)) return;
  dng_unsigned_rational r(static_cast<uint32>(std::lround(apex * 1000000.0)), 1000000);
  for (int i = 0; i < 6; ++i) r.ReduceByFactor(10);
  exif.fMaxApertureValue = r;
}

void wz_shared::SetMakerNeutralFromLevels(const real64 (&rggb)[4]) {
  if (!(rggb[0] > 0 && rggb[1] > 0 && rggb[2] > 0 && rggb[3] > 0)) return;
  const real64 green = (rggb[1] + rggb[2]) / 2;
  fMakerNeutral = dng_vector_3(green / rggb[0], 1.0, green / rggb[3]);
}

void wz_shared::SetCanonFocusDistance(dng_exif& exif, uint32 upper, uint32 lower) {
  if (exif.fApproxFocusDistance.d != 0) return;
  if (upper == 0xFFFF || lower == 0xFFFF) {
    exif.fApproxFocusDistance = dng_unsigned_rational(0xFFFFFFFF, 1);
    return;
  }
  if (upper == 0 || upper < lower) return;
  const real64 units = lower == 0 ? upper : (upper + lower) * 0.5;
  exif.fApproxFocusDistance.SetReal64(units * kCanonFocusUnit, 100);
}

void wz_shared::ParseCanonFocusDistance(dng_stream& stream, dng_exif& exif) {
  const uint32 upper = stream.ReadUInt16();
  const uint32 lower = stream.ReadUInt16();
  SetCanonFocusDistance(exif, upper, lower);
}

bool wz_parse_lens_name_tag(dng_stream& stream, dng_exif& exif, uint32, uint32, uint32 tagType, uint32 tagCount,
                            const char* rejected) {
  if (tagType != ttAscii) return false;
  dng_utf8_string text;
  dng_parse_string_tag(stream, tagCount, text);
  if (text.IsEmpty() || exif.fLensName.NotEmpty()) return false;
  if (rejected && rejected[0] && text.Matches(rejected, true)) return false;
  exif.fLensName = text;
  return true;
}

bool wz_shared::ParseTag(dng_stream& stream, dng_exif& exif, uint32 parentCode, bool isMainIFD, uint32 tagCode,
                         uint32 tagType, uint32 tagCount, uint64 tagOffset, int64 offsetDelta) {
  bool taken = false;
  try {
    if (parentCode == kWZParentCanonMakerNote) {
      taken = ParseCanonMakerNoteTag(stream, exif, tagCode, tagType, tagCount, tagOffset);
    } else if (parentCode == kWZParentNikonMakerNote) {
      taken = ParseNikonMakerNoteTag(stream, exif, tagCode, tagType, tagCount, tagOffset);
    } else if (parentCode == kWZParentEpsonMakerNote) {
      taken = ParseEpsonMakerNoteTag(stream, tagCode, tagType, tagCount, tagOffset);
    } else if (parentCode == kWZParentPanasonicIFD0) {
      taken = ParsePanasonicTag(stream, tagCode, tagType, tagCount, tagOffset);
    } else if (parentCode == kWZParentSamsungMakerNote) {
      taken = ParseSamsungMakerNoteTag(stream, exif, tagCode, tagType, tagCount, tagOffset);
    } else if (parentCode == kWZParentHasselbladMakerNote) {
      taken = ParseHasselbladMakerNoteTag(stream, tagCode, tagType, tagCount, tagOffset);
    } else if (parentCode == kWZParentPentaxMakerNote) {
      taken = ParsePentaxMakerNoteTag(stream, exif, tagCode, tagType, tagCount, tagOffset);
    } else if (parentCode >= kWZParentOlympusMakerNote && parentCode <= kWZParentOlympusSubIFDLast) {
      taken = ParseOlympusMakerNoteTag(stream, exif, parentCode, tagCode, tagType, tagCount, tagOffset, offsetDelta);
    } else if (parentCode == kWZParentMamiyaMakerNote) {
      taken = ParseMamiyaMakerNoteTag(stream, tagCode, tagType, tagCount);
    } else if (parentCode == 0 && tagCode == kWZLeafPrivateTag && tagType == ttUndefined) {
      taken = ParseLeafData(stream, tagCount, tagOffset);
    } else {
      taken = ParseOtherMakerTag(stream, exif, parentCode, tagCode, tagType, tagCount, tagOffset);
    }
  } catch (const dng_exception& e) {
    // A damaged maker note costs its own values only.
    if (IsTransient(e.ErrorCode()) || parentCode < kWZParentCanonMakerNote) throw;
    return true;
  }
  if (taken) return true;
  stream.SetPositionUnchecked(tagOffset);
  if ((parentCode == 0 && tagCode >= 65000 &&
       (fModelCode == 130 || fModelCode == 131 || fModelCode == 133 || fModelCode == 135)) ||
      parentCode == 33424) {
    if (ParseKodakTag(stream, exif, parentCode, tagCode, tagType, tagCount, tagOffset)) return true;
    stream.SetPositionUnchecked(tagOffset);
  }
  if (isMainIFD) {
    if (ParseMainIFDMakerTag(stream, exif, parentCode, tagCode, tagType, tagCount, tagOffset)) return true;
    stream.SetPositionUnchecked(tagOffset);
  }
  return dng_shared::ParseTag(stream, exif, parentCode, isMainIFD, tagCode, tagType, tagCount, tagOffset, offsetDelta);
}

bool wz_shared::ParseOtherMakerTag(dng_stream&, dng_exif&, uint32, uint32, uint32, uint32, uint64) { return false; }

bool wz_shared::ParseMainIFDMakerTag(dng_stream&, dng_exif&, uint32, uint32, uint32, uint32, uint64) { return false; }
