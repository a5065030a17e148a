// The EXIF record's exchange with the XMP, property by property.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dng/files/dng_exif.h"
#include "dng/files/dng_xmp.h"

namespace {

// Marks an unset value in those 32-bit EXIF fields where 0 is a legitimate setting, such as the
// flash state, the exposure program and the altitude reference.
constexpr uint32 kAllOnes = 0xFFFFFFFF;

// The four characters of a packed version or EXIF version code, first on top.
uint32 PackCharacters(const char text[4]) {
  // The cast through uint8 stops a negative char from sign-extending over the higher bytes. "0221"
  // packs to 0x30323231, the character codes rather than the digit values.
  return (uint32(uint8(text[0])) << 24) | (uint32(uint8(text[1])) << 16) | (uint32(uint8(text[2])) << 8) |
         uint32(uint8(text[3]));
}

void TrimZerosAndPoint(std::string& s) {
  // Without a decimal point the zeros are significant: "30" must not shrink to "3". With one,
  // "30.5000" becomes "30.5" and "30.0000" becomes "30".
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

// Declared apart from its definition because the attribute may not follow the declarator of a
// definition. It makes the compiler check the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  // Output beyond 511 characters is cut off, not overrun; the buffer is then copied into the
  // returned string.
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  return buffer;
}

// Items joined with "; "; an item that holds "; " or starts with a double
// quote is quoted, its double quotes doubled.
dng_utf8_string JoinCreators(const dng_string_list& list) {
  std::string out;
  for (uint32 i = 0; i < list.Count(); ++i) {
    const std::string item = list[i].Get();
    if (i) out += "; ";
    // Quotes are added just where splitting would go wrong. The items Red and Blue; Green give:
    // Red; "Blue; Green". A double quote in the middle of an item needs no quoting, because
    // SplitCreators gives it a meaning only at an item's start.
    if (item.find("; ") != std::string::npos || (!item.empty() && item[0] == '"')) {
      out += '"';
      for (char c : item) {
        if (c == '"') out += '"';
        out += c;
      }
      out += '"';
    } else {
      out += item;
    }
  }
  return dng_utf8_string(out.c_str());
}

// The inverse of JoinCreators; a text it cannot split is one item.
dng_string_list SplitCreators(const dng_utf8_string& text) {
  const std::string s = text.Get();
  dng_string_list items;
  std::string current;
  bool atItemStart = true;
  bool broken = false;
  size_t i = 0;
  while (i < s.size() && !broken) {
    // A double quote opens a quoted item only as its first character; elsewhere it falls through
    // to the last branch and is kept as ordinary text.
    if (atItemStart && s[i] == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == '"') {
          // Two double quotes in a row stand for one inside a quoted item, so this test must come
          // before a quote is taken as the closing one.
          if (i + 1 < s.size() && s[i + 1] == '"') {
            current += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        current += s[i++];
      }
      // After a closing quote only the end of the text or a separator is acceptable. An unclosed
      // quote or trailing characters, as in "Red"x, mark the text as not written by JoinCreators,
      // and the items gathered so far are dropped in favour of the whole text.
      if (!closed) {
        broken = true;
      } else if (i == s.size()) {
        atItemStart = false;
      } else if (s.compare(i, 2, "; ") == 0) {
        items.Append(dng_utf8_string(current.c_str()));
        current.clear();
        i += 2;
        atItemStart = true;
      } else {
        broken = true;
      }
    } else if (s.compare(i, 2, "; ") == 0) {
      items.Append(dng_utf8_string(current.c_str()));
      current.clear();
      i += 2;
      atItemStart = true;
    } else {
      current += s[i++];
      atItemStart = false;
    }
  }
  if (broken) {
    dng_string_list whole;
    whole.Append(text);
    return whole;
  }
  // Adds the last item, which has no separator after it. An empty remainder is not added, so "Red;
  // " gives one item and an empty text gives an empty list.
  if (!current.empty()) items.Append(dng_utf8_string(current.c_str()));
  return items;
}

}  // namespace

void dng_xmp::SyncApproximateFocusDistance(dng_exif& exif, uint32 options) {
  Sync_urational(XMP_NS_AUX, "ApproximateFocusDistance", exif.fApproxFocusDistance, options);
}

// Moves the version through XMP as four digits while the EXIF field holds four character codes:
// 0x30323231 becomes "0221" and back. A version with a byte that is not a digit is offered to the
// sync as empty text.
void dng_xmp::SyncExifVersion(dng_exif& exif, uint32 options, bool removeFromXMP) {
  dng_utf8_string text;
  const uint32 v = exif.fExifVersion;
  if (v != 0) {
    const uint32 b[4] = {v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF};
    bool digits = true;
    for (uint32 c : b) digits = digits && c >= '0' && c <= '9';
    if (digits) {
      text.Set(Format("%1u%1u%1u%1u", b[0] - '0', b[1] - '0', b[2] - '0', b[3] - '0').c_str());
    }
  }
  SyncString(XMP_NS_EXIF, "ExifVersion", text, options);
  unsigned d[4];
  // Text that does not give four digits leaves the EXIF field as it was.
  if (std::sscanf(text.Get(), "%1u%1u%1u%1u", &d[0], &d[1], &d[2], &d[3]) == 4) {
    const char chars[4] = {char('0' + d[0]), char('0' + d[1]), char('0' + d[2]), char('0' + d[3])};
    exif.fExifVersion = PackCharacters(chars);
  }
  // With no version from either side, both are given the default, so the EXIF field is nonzero
  // afterwards.
  if (exif.fExifVersion == 0) {
    exif.fExifVersion = PackCharacters("0221");
    fToolkit->Set(XMP_NS_EXIF, "ExifVersion", "0221");
  }
  // Removed here rather than through the removeXMP option, since the default above may have been
  // written after the sync.
  if (removeFromXMP) Remove(XMP_NS_EXIF, "ExifVersion");
}

// Exposure time and f-number are the primary values; shutter speed and aperture values are used to
// derive them when they are absent. The pairs are handled one after the other in the same way.
void dng_xmp::SyncExposure(dng_exif& exif, uint32 options, bool removeFromXMP) {
  // The second round writes what the first derived back to XMP.
  for (int round = 0; round < 2; ++round) {
    dng_unsigned_rational et = exif.fExposureTime;
    Sync_urational(XMP_NS_EXIF, "ExposureTime", et, options);
    // Goes through the setter instead of assigning the field, and works on a local copy so that an
    // unset result does not reach the EXIF record.
    if (et.d != 0) exif.SetExposureTime(et.AsReal64(), false);
    dng_signed_rational ssv = exif.fShutterSpeedValue;
    Sync_srational(XMP_NS_EXIF, "ShutterSpeedValue", ssv, options);
    // The shutter speed value is a base-2 logarithm, so time is 2 to the power of its negative: 7
    // gives 1/128 second. Used just when no exposure time is known, so a recorded time is not
    // replaced by the rounder logarithmic value.
    if (ssv.d != 0 && exif.fExposureTime.d == 0) exif.SetExposureTime(std::pow(2.0, -ssv.AsReal64()), true);
  }
  // Removal waits until both rounds are over; done earlier, the second round could write the
  // properties again.
  if (removeFromXMP) {
    Remove(XMP_NS_EXIF, "ExposureTime");
    Remove(XMP_NS_EXIF, "ShutterSpeedValue");
  }
  for (int round = 0; round < 2; ++round) {
    dng_unsigned_rational fn = exif.fFNumber;
    Sync_urational(XMP_NS_EXIF, "FNumber", fn, options);
    if (fn.d != 0) exif.SetFNumber(fn.AsReal64());
    dng_unsigned_rational av = exif.fApertureValue;
    Sync_urational(XMP_NS_EXIF, "ApertureValue", av, options);
    // The aperture value is twice the base-2 logarithm of the f-number: 4 gives f/4, and 5 gives
    // about f/5.66.
    if (av.d != 0 && exif.fFNumber.d == 0) exif.SetFNumber(std::pow(2.0, av.AsReal64() / 2.0));
  }
  if (removeFromXMP) {
    Remove(XMP_NS_EXIF, "FNumber");
    Remove(XMP_NS_EXIF, "ApertureValue");
  }
}

// The ratings array is read up to its first zero, three entries at most. A copy is kept first,
// because the overflow case asks the sync to fill the array from XMP.
void dng_xmp::SyncISO(dng_exif& exif, uint32 options, bool removeFromXMP) {
  uint32 saved[3];
  std::memcpy(saved, exif.fISOSpeedRatings, sizeof(saved));
  uint32 count = 0;
  bool overflow = false;
  for (uint32 i = 0; i < 3 && exif.fISOSpeedRatings[i] != 0; ++i) {
    if (exif.fISOSpeedRatings[i] == 0xFFFF) overflow = true;
    ++count;
  }
  // 0xFFFF stands for 65535 or more: only XMP can tell the real value.
  if (overflow) count = 0;
  // In the overflow case the count goes in as 0 and preferXMP replaces the caller's options, so
  // that the XMP value is read even where ignoreXMP was asked for. EXIF 65535 with XMP 102400 ends
  // as 102400.
  Sync_uint32_array(XMP_NS_EXIF, "ISOSpeedRatings", exif.fISOSpeedRatings, count, 3, overflow ? preferXMP : options);
  // XMP had nothing better, so the 0xFFFF marker and its neighbours are put back.
  if (overflow && count == 0) std::memcpy(exif.fISOSpeedRatings, saved, sizeof(saved));
  if (removeFromXMP) {
    bool fits = true;
    for (uint32 i = 0; i < 3 && exif.fISOSpeedRatings[i] != 0; ++i) fits = fits && exif.fISOSpeedRatings[i] <= 0xFFFF;
    // A rating above 0xFFFF does not fit the 16-bit EXIF field, so the XMP property stays as the
    // one place that can hold it.
    if (fits) Remove(XMP_NS_EXIF, "ISOSpeedRatings");
  }
}

// Bit 0 is fired, bits 1-2 the return state, bits 3-4 the mode, bit 5 the function and bit 6
// red-eye. A recorded state is written out; otherwise the XMP structure is read, unless ignoreXMP
// is set. State 0x19 gives Fired True, Return 0 and Mode 3 when the mask covers those bits.
void dng_xmp::SyncFlash(uint32& flashState, uint32& flashMask, uint32 options) {
  const bool recorded = flashState != kAllOnes;
  if ((options & ignoreXMP) || recorded) {
    // The old structure goes first, so fields that the mask no longer covers do not survive beside
    // the new ones. With ignoreXMP and nothing recorded, the removal is the whole effect.
    Remove(XMP_NS_EXIF, "Flash");
    if (!recorded) return;
    const auto boolText = [](bool b) { return b ? "True" : "False"; };
    SetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Fired", boolText(flashState & 1));
    // Two-bit fields are written only if the mask has both bits; a half-known value would be
    // misleading.
    if ((flashMask & 0x6) == 0x6) {
      SetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Return", Format("%u", (flashState >> 1) & 3).c_str());
    }
    if ((flashMask & 0x18) == 0x18) {
      SetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Mode", Format("%u", (flashState >> 3) & 3).c_str());
    }
    if (flashMask & 0x20) SetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Function", boolText(flashState & 0x20));
    if (flashMask & 0x40) {
      SetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "RedEyeMode", boolText(flashState & 0x40));
    }
    return;
  }
  dng_utf8_string fired;
  // Fired is the one required field. Without it the state and mask keep their old values, even if
  // other fields are present.
  if (!Exists(XMP_NS_EXIF, "Flash") || !GetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Fired", fired)) return;
  flashState = 0;
  flashMask = 1;
  if (fired.Matches("True")) flashState |= 1;
  dng_utf8_string field;
  unsigned value = 0;
  // A number above 3 would spill into the neighbouring bits, so it is ignored and its mask bits
  // stay clear.
  if (GetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Return", field) &&
      std::sscanf(field.Get(), "%u", &value) == 1 && value <= 3) {
    flashState |= value << 1;
    flashMask |= 0x6;
  }
  if (GetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Mode", field) && std::sscanf(field.Get(), "%u", &value) == 1 &&
      value <= 3) {
    flashState |= value << 3;
    flashMask |= 0x18;
  }
  if (GetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "Function", field)) {
    flashMask |= 0x20;
    if (field.Matches("True")) flashState |= 0x20;
  }
  if (GetStructField(XMP_NS_EXIF, "Flash", XMP_NS_EXIF, "RedEyeMode", field)) {
    flashMask |= 0x40;
    if (field.Matches("True")) flashState |= 0x40;
  }
}

// An XMP value wins outright. When it is missing, the direction decides: updating from XMP treats
// the absence as a deletion and clears the field, while otherwise the EXIF text is copied into the
// XMP.
void dng_xmp::SyncTextXMPFirst(const char* ns, const char* path, bool altLang, dng_utf8_string& field,
                               const dng_utf8_string* originalField, bool doingUpdateFromXMP) {
  const bool read = altLang ? fToolkit->GetAltLangDefault(ns, path, field) : GetString(ns, path, field);
  if (read) return;
  if (doingUpdateFromXMP) {
    field.Clear();
    // Recorded as empty: the user deleted a value the file had.
    if (originalField && originalField->NotEmpty()) {
      if (altLang) {
        fToolkit->SetAltLangDefault(ns, path, dng_utf8_string());
      } else {
        fToolkit->Set(ns, path, "");
      }
    }
  } else if (field.NotEmpty()) {
    if (altLang) {
      fToolkit->SetAltLangDefault(ns, path, field);
    } else {
      SetCleanString(ns, path, field);
    }
  }
}

// Follows the same rule as SyncTextXMPFirst, but dc:creator is a list and the EXIF artist a single
// text, so the value passes through JoinCreators or SplitCreators.
void dng_xmp::SyncArtist(dng_exif& exif, const dng_exif* originalExif, bool doingUpdateFromXMP) {
  dng_string_list creators;
  if (GetStringList(XMP_NS_DC, "creator", creators)) {
    exif.fArtist = JoinCreators(creators);
    return;
  }
  if (doingUpdateFromXMP) {
    exif.fArtist.Clear();
    if (originalExif && originalExif->fArtist.NotEmpty()) {
      dng_string_list deleted;
      // The deletion is recorded as a list with one empty item, the list counterpart of the empty
      // string used for plain text.
      deleted.Append(dng_utf8_string());
      SetStringList(XMP_NS_DC, "creator", deleted, false);
    }
  } else if (exif.fArtist.NotEmpty()) {
    SetStringList(XMP_NS_DC, "creator", SplitCreators(exif.fArtist), false);
  }
}

// The four rationals are the shortest and longest focal length, then the widest aperture at each.
// They are exchanged first, since the lens name may have to be built from them.
void dng_xmp::SyncLens(dng_exif& exif, uint32 options) {
  // A pointer into the EXIF record, not a copy: the tests and the name further down see the values
  // that the parse below may have stored.
  const dng_unsigned_rational* info = exif.fLensInfo;
  dng_utf8_string text;
  if (info[0].d != 0) {
    text.Set(Format("%u/%u %u/%u %u/%u %u/%u", info[0].n, info[0].d, info[1].n, info[1].d, info[2].n, info[2].d,
                    info[3].n, info[3].d)
                 .c_str());
  }
  SyncString(XMP_NS_AUX, "LensInfo", text, options);
  unsigned v[8];
  // All eight numbers must be present before anything is stored, so a partial text does not leave
  // a mixture of old and new values.
  if (std::sscanf(text.Get(), "%u/%u %u/%u %u/%u %u/%u", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
    for (int i = 0; i < 4; ++i) exif.fLensInfo[i] = dng_unsigned_rational(v[2 * i], v[2 * i + 1]);
  }

  dng_utf8_string lens;
  if (GetString(XMP_NS_AUX, "Lens", lens)) {
    exif.fLensName = lens;
  } else if (exif.fLensName.NotEmpty()) {
    SetCleanString(XMP_NS_AUX, "Lens", exif.fLensName);
  }
  // A name ending in f/0.0 has no usable aperture, so it is rebuilt like a missing one, provided
  // the focal length is known.
  if ((exif.fLensName.IsEmpty() || exif.fLensName.EndsWith("f/0.0", false)) && info[0].d != 0) {
    const real64 f1 = info[0].AsReal64(), f2 = info[1].AsReal64();
    const real64 a1 = info[2].AsReal64();
    // A missing widest-at-long-end aperture counts as the same aperture.
    const real64 a2 = info[3].d != 0 ? info[3].AsReal64() : a1;
    std::string name;
    if (info[2].d != 0) {
      // An 18-55 mm lens at 3.5 and 5.6 gives "18.0-55.0 mm f/3.5-5.6"; a 24-70 mm lens with just
      // the first aperture, 2.8, gives "24.0-70.0 mm f/2.8". A single focal length uses the first
      // aperture alone.
      if (f1 != f2 && a1 != a2) {
        name = Format("%.1f-%.1f mm f/%.1f-%.1f", f1, f2, a1, a2);
      } else if (f1 != f2) {
        name = Format("%.1f-%.1f mm f/%.1f", f1, f2, a1);
      } else {
        name = Format("%.1f mm f/%.1f", f1, a1);
      }
    } else {
      name = f1 != f2 ? Format("%.1f-%.1f mm", f1, f2) : Format("%.1f mm", f1);
    }
    exif.fLensName.Set(name.c_str());
    SetCleanString(XMP_NS_AUX, "Lens", exif.fLensName);
  }
}

void dng_xmp::SyncExif(dng_exif& exif, const dng_exif* originalExif, bool doingUpdateFromXMP, bool removeFromXMP) {
  // Fields synced with this option are the camera's own record. In an update from XMP they ignore
  // the XMP; otherwise the XMP serves to fill those the EXIF lacks.
  const uint32 R = doingUpdateFromXMP ? ignoreXMP : preferNonXMP;
  // Kept apart from the precedence so that a call can leave it out: properties synced with R alone
  // stay in the XMP unless they are removed explicitly.
  const uint32 X = removeFromXMP ? removeXMP : 0;

  SyncString(XMP_NS_TIFF, "Make", exif.fMake, R + X);
  SyncString(XMP_NS_TIFF, "Model", exif.fModel, R + X);
  SyncExifVersion(exif, R, removeFromXMP);
  SyncExposure(exif, R, removeFromXMP);
  Sync_uint32(XMP_NS_EXIF, "ExposureProgram", exif.fExposureProgram, exif.fExposureProgram == kAllOnes, R + X);
  SyncISO(exif, R, removeFromXMP);

  const struct {
    const char* name;
    uint32* value;
  } sensitivities[] = {{"SensitivityType", &exif.fSensitivityType},
                       {"StandardOutputSensitivity", &exif.fStandardOutputSensitivity},
                       {"RecommendedExposureIndex", &exif.fRecommendedExposureIndex},
                       {"ISOSpeed", &exif.fISOSpeed},
                       {"ISOSpeedLatitudeyyy", &exif.fISOSpeedLatitudeyyy},
                       {"ISOSpeedLatitudezzz", &exif.fISOSpeedLatitudezzz}};
  // Zero means unset for these six, unlike the fields below, whose valid values include 0.
  for (const auto& s : sensitivities) Sync_uint32(XMP_NS_EXIF, s.name, *s.value, *s.value == 0, R + X);

  Sync_urational(XMP_NS_EXIF, "ExposureIndex", exif.fExposureIndex, R + X);
  Sync_urational(XMP_NS_EXIF, "MaxApertureValue", exif.fMaxApertureValue, R + X);
  Sync_urational(XMP_NS_EXIF, "SubjectDistance", exif.fSubjectDistance, R + X);
  Sync_srational(XMP_NS_EXIF, "BrightnessValue", exif.fBrightnessValue, R + X);
  Sync_srational(XMP_NS_EXIF, "ExposureBiasValue", exif.fExposureBiasValue, R + X);
  Sync_uint32(XMP_NS_EXIF, "MeteringMode", exif.fMeteringMode, exif.fMeteringMode == kAllOnes, R + X);
  Sync_uint32(XMP_NS_EXIF, "LightSource", exif.fLightSource, exif.fLightSource > 0xFFFF, R + X);
  SyncFlash(exif.fFlash, exif.fFlashMask, R);
  // SyncFlash has no removal of its own, and its writing branch has just put the structure back,
  // so this has to follow it.
  if (removeFromXMP) Remove(XMP_NS_EXIF, "Flash");
  Sync_urational(XMP_NS_EXIF, "FocalLength", exif.fFocalLength, R + X);
  Sync_uint32(XMP_NS_EXIF, "SensingMethod", exif.fSensingMethod, exif.fSensingMethod > 0xFFFF, R + X);
  Sync_uint32(XMP_NS_EXIF, "FileSource", exif.fFileSource, exif.fFileSource > 0xFF, R + X);
  Sync_uint32(XMP_NS_EXIF, "SceneType", exif.fSceneType, exif.fSceneType > 0xFF, R + X);
  Sync_uint32(XMP_NS_EXIF, "FocalLengthIn35mmFilm", exif.fFocalLengthIn35mmFilm, exif.fFocalLengthIn35mmFilm == 0,
              R + X);

  const struct {
    const char* name;
    uint32* value;
  } shorts[] = {{"CustomRendered", &exif.fCustomRendered},
                {"ExposureMode", &exif.fExposureMode},
                {"WhiteBalance", &exif.fWhiteBalance},
                {"SceneCaptureType", &exif.fSceneCaptureType},
                {"GainControl", &exif.fGainControl},
                {"Contrast", &exif.fContrast},
                {"Saturation", &exif.fSaturation},
                {"Sharpness", &exif.fSharpness},
                {"SubjectDistanceRange", &exif.fSubjectDistanceRange}};
  // These hold 16-bit EXIF values in 32-bit fields, so anything larger, such as 0xFFFFFFFF, means
  // unset.
  for (const auto& s : shorts) Sync_uint32(XMP_NS_EXIF, s.name, *s.value, *s.value > 0xFFFF, R + X);

  Sync_uint32_array(XMP_NS_EXIF, "SubjectArea", exif.fSubjectArea, exif.fSubjectAreaCount, 4, R);
  if (removeFromXMP) Remove(XMP_NS_EXIF, "SubjectArea");

  Sync_urational(XMP_NS_EXIF, "DigitalZoomRatio", exif.fDigitalZoomRatio, R + X);
  Sync_urational(XMP_NS_EXIF, "FocalPlaneXResolution", exif.fFocalPlaneXResolution, R + X);
  Sync_urational(XMP_NS_EXIF, "FocalPlaneYResolution", exif.fFocalPlaneYResolution, R + X);
  Sync_uint32(XMP_NS_EXIF, "FocalPlaneResolutionUnit", exif.fFocalPlaneResolutionUnit,
              exif.fFocalPlaneResolutionUnit > 0xFFFF, R + X);

  SyncTextXMPFirst(XMP_NS_DC, "description", true, exif.fImageDescription,
                   originalExif ? &originalExif->fImageDescription : nullptr, doingUpdateFromXMP);
  SyncArtist(exif, originalExif, doingUpdateFromXMP);
  SyncTextXMPFirst(XMP_NS_XAP, "CreatorTool", false, exif.fSoftware, originalExif ? &originalExif->fSoftware : nullptr,
                   doingUpdateFromXMP);
  SyncTextXMPFirst(XMP_NS_DC, "rights", true, exif.fCopyright, originalExif ? &originalExif->fCopyright : nullptr,
                   doingUpdateFromXMP);

  // The auxiliary properties from here on are synced without the removal option, so they remain in
  // the XMP even when removeFromXMP is set; LensMake, in the EXIF namespace, is the exception in
  // this group.
  SyncString(XMP_NS_AUX, "SerialNumber", exif.fCameraSerialNumber, R);
  SyncLens(exif, R);
  SyncString(XMP_NS_AUX, "LensID", exif.fLensID, R);
  SyncString(XMP_NS_EXIF, "LensMake", exif.fLensMake, R + X);
  SyncString(XMP_NS_AUX, "LensSerialNumber", exif.fLensSerialNumber, R);
  Sync_uint32(XMP_NS_AUX, "ImageNumber", exif.fImageNumber, exif.fImageNumber == kAllOnes, R);

  // An EXIF comment wins in both directions, including an update from XMP; the XMP text is read
  // just when the EXIF has none.
  if (exif.fUserComment.NotEmpty()) {
    fToolkit->SetAltLangDefault(XMP_NS_EXIF, "UserComment", exif.fUserComment);
  } else {
    fToolkit->GetAltLangDefault(XMP_NS_EXIF, "UserComment", exif.fUserComment);
  }
  if (removeFromXMP) Remove(XMP_NS_EXIF, "UserComment");

  SyncApproximateFocusDistance(exif, R);
  Sync_srational(XMP_NS_AUX, "FlashCompensation", exif.fFlashCompensation, R);

  dng_utf8_string owner;
  if (GetString(XMP_NS_AUX, "OwnerName", owner)) {
    exif.fOwnerName = owner;
  } else if (exif.fOwnerName.NotEmpty()) {
    SetCleanString(XMP_NS_AUX, "OwnerName", exif.fOwnerName);
  }
  SyncString(XMP_NS_AUX, "Firmware", exif.fFirmware, R);

  dng_utf8_string uniqueID = EncodeFingerprint(exif.fImageUniqueID);
  SyncString(XMP_NS_EXIF, "ImageUniqueID", uniqueID, R + X);
  exif.fImageUniqueID = DecodeFingerprint(uniqueID);

  SyncGPS(exif, doingUpdateFromXMP, X);
  SyncExifDates(exif, removeFromXMP);

  Remove(XMP_NS_EXIF, "NativeDigest");
  Remove(XMP_NS_TIFF, "NativeDigest");
}

// ---- GPS ----

dng_utf8_string dng_xmp::EncodeGPSVersion(uint32 version) {
  dng_utf8_string s;
  const uint32 b[4] = {version >> 24, (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF};
  if (version != 0 && b[0] <= 9 && b[1] <= 9 && b[2] <= 9 && b[3] <= 9) {
    s.Set(Format("%u.%u.%u.%u", b[0], b[1], b[2], b[3]).c_str());
  }
  return s;
}

uint32 dng_xmp::DecodeGPSVersion(const dng_utf8_string& s) {
  unsigned b[4];
  // Four numbers and three points in seven characters leave one digit for each number, matching
  // what EncodeGPSVersion writes. Other text gives 0, the unset version.
  if (s.Length() != 7 || std::sscanf(s.Get(), "%u.%u.%u.%u", &b[0], &b[1], &b[2], &b[3]) != 4) return 0;
  for (unsigned x : b) {
    if (x > 255) return 0;
  }
  return (b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

dng_utf8_string dng_xmp::EncodeGPSCoordinate(const dng_utf8_string& ref, const dng_unsigned_rational* coord) {
  dng_utf8_string s;
  if (ref.Length() != 1) return s;
  const char letter = dng_ascii_upper(ref.Get()[0]);
  if (letter != 'E' && letter != 'N' && letter != 'S' && letter != 'W') return s;
  if (coord[0].d == 0 || coord[1].d == 0) return s;
  // Whole degrees, minutes and seconds are kept exactly, as in "47,30,30N". Anything else is
  // folded into decimal minutes below.
  if (coord[0].d == 1 && coord[1].d == 1 && coord[2].d == 1) {
    s.Set(Format("%u,%u,%u%c", coord[0].n, coord[1].n, coord[2].n, letter).c_str());
    return s;
  }
  const real64 minutes = 60.0 * coord[0].AsReal64() + coord[1].AsReal64() + coord[2].AsReal64() / 60.0;
  // Rounded in 64 bits: absurd inputs saturate instead of wrapping.
  const real64 scaled = std::min(std::floor(minutes * 10000.0 + 0.5), 1e18);
  // Counts ten-thousandths of a minute, of which a degree has 600000. 47 degrees and 30.5 minutes
  // make 28505000: the quotient is 47, the remainder 305000, and the text "47,30.5N". Rounding
  // before the split keeps the minutes below 60.
  const uint64 c = static_cast<uint64>(scaled);
  std::string minuteText = Format("%.4f", static_cast<real64>(c % 600000) * 0.0001);
  TrimZerosAndPoint(minuteText);
  s.Set(Format("%llu,%s%c", static_cast<unsigned long long>(c / 600000), minuteText.c_str(), letter).c_str());
  return s;
}

void dng_xmp::DecodeGPSCoordinate(const dng_utf8_string& s, dng_utf8_string& ref, dng_unsigned_rational* coord) {
  ref.Clear();
  for (int i = 0; i < 3; ++i) coord[i] = dng_unsigned_rational();
  const uint32 length = s.Length();
  if (length <= 1) return;
  const char letter = dng_ascii_upper(s.Get()[length - 1]);
  if (letter != 'E' && letter != 'N' && letter != 'S' && letter != 'W') return;
  dng_utf8_string numbers;
  numbers.Set(std::string(s.Get(), length - 1).c_str());
  numbers.NormalizeNumberList();
  int degrees = 0;
  double minutes = 0.0, seconds = 0.0;
  const int fields = std::sscanf(numbers.Get(), "%d,%lf,%lf", &degrees, &minutes, &seconds);
  // One field is enough; missing minutes or seconds stay 0. Negative numbers are refused because
  // the direction is carried by the letter.
  if (fields < 1 || degrees < 0 || minutes < 0.0 || seconds < 0.0) return;
  // Values that cannot be held as rationals are refused like negative ones.
  if (!(minutes <= 4.0e5) || !(seconds <= 4.0e7)) return;
  coord[0] = dng_unsigned_rational(static_cast<uint32>(degrees), 1);
  // Three fields are stored as degrees, minutes and hundredths of a second. With fewer, the
  // minutes carry the fraction: "47,30.5N" gives 305000/10000 and seconds 0/1. The limits above
  // keep both scaled values at or below 4000000000, inside 32 bits.
  if (fields == 3) {
    coord[1] = dng_unsigned_rational(static_cast<uint32>(minutes), 1);
    coord[2] = dng_unsigned_rational(static_cast<uint32>(std::floor(seconds * 100.0 + 0.5)), 100);
  } else {
    coord[1] = dng_unsigned_rational(static_cast<uint32>(std::floor(minutes * 10000.0 + 0.5)), 10000);
    coord[2] = dng_unsigned_rational(0, 1);
  }
  // The reference is set last, so it is empty whenever the coordinate was refused.
  const char refText[2] = {letter, 0};
  ref.Set(refText);
}

dng_utf8_string dng_xmp::EncodeGPSDateTime(const dng_utf8_string& dateStamp, const dng_unsigned_rational* ts) {
  dng_utf8_string s;
  if (ts[0].d == 0 || ts[1].d == 0 || ts[2].d == 0) return s;
  // Nine characters with six decimals force two digits before the point: 5.5 becomes "05.500000"
  // and is then trimmed to "05.5".
  std::string seconds = Format("%09.6f", ts[2].AsReal64());
  TrimZerosAndPoint(seconds);
  const unsigned hours = static_cast<unsigned>(std::floor(ts[0].AsReal64() + 0.5));
  const unsigned minutes = static_cast<unsigned>(std::floor(ts[1].AsReal64() + 0.5));
  int year = 0, month = 0, day = 0;
  // An unusable date does not lose the time: the result is then the time alone, such as
  // "12:30:05.5Z".
  if (std::sscanf(dateStamp.Get(), "%d:%d:%d", &year, &month, &day) == 3 && year >= 1 && year <= 9999 && month >= 1 &&
      month <= 12 && day >= 1 && day <= 31) {
    s.Set(Format("%04d-%02d-%02dT%02u:%02u:%sZ", year, month, day, hours, minutes, seconds.c_str()).c_str());
  } else {
    s.Set(Format("%02u:%02u:%sZ", hours, minutes, seconds.c_str()).c_str());
  }
  return s;
}

void dng_xmp::DecodeGPSDateTime(const dng_utf8_string& s, dng_utf8_string& dateStamp, dng_unsigned_rational* ts) {
  dateStamp.Clear();
  for (int i = 0; i < 3; ++i) ts[i] = dng_unsigned_rational();
  if (s.IsEmpty()) return;
  unsigned year = 0, month = 0, day = 0, hours = 0, minutes = 0;
  double seconds = 0.0;
  // The full form is tried first. If it does not match, the time-only form must supply three
  // values, which overwrite anything the first attempt stored. A full form with a date out of
  // range still yields its time.
  if (std::sscanf(s.Get(), "%u-%u-%uT%u:%u:%lf", &year, &month, &day, &hours, &minutes, &seconds) == 6) {
    if (year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31) {
      dateStamp.Set(Format("%04u:%02u:%02u", year, month, day).c_str());
    }
  } else if (std::sscanf(s.Get(), "%u:%u:%lf", &hours, &minutes, &seconds) != 3) {
    return;
  }
  // Bounds the seconds so that thousandths fit 32 bits, 4000000 giving 4000000000; written this
  // way round it also refuses a NaN. 5.5 seconds become 5500/1000.
  if (!(seconds >= 0.0 && seconds <= 4.0e6)) return;
  ts[0] = dng_unsigned_rational(hours, 1);
  ts[1] = dng_unsigned_rational(minutes, 1);
  ts[2] = dng_unsigned_rational(static_cast<uint32>(std::floor(seconds * 1000.0 + 0.5)), 1000);
}

void dng_xmp::SyncGPS(dng_exif& exif, bool doingUpdateFromXMP, uint32 removeOption) {
  // preferNonXMP serves both directions: in an update from XMP the EXIF values are cleared first
  // if XMP has GPS data, which leaves the XMP ones to be taken.
  const uint32 options = removeOption + preferNonXMP;
  if (doingUpdateFromXMP) {
    static const char* const kMarkers[] = {"GPSVersionID", "GPSLatitude",  "GPSLongitude",
                                           "GPSAltitude",  "GPSTimeStamp", "GPSProcessingMethod"};
    // One marker present is enough. Without any, the EXIF position is kept and offered to the XMP.
    for (const char* name : kMarkers) {
      if (Exists(XMP_NS_EXIF, name)) {
        // The XMP's GPS data replace the EXIF's as a whole.
        exif.CopyGPSFrom(dng_exif());
        break;
      }
    }
  }

  dng_utf8_string version = EncodeGPSVersion(exif.fGPSVersionID);
  // Decoded back only if the text came from XMP; otherwise the EXIF value stays as recorded and
  // does not go through the text form.
  if (SyncString(XMP_NS_EXIF, "GPSVersionID", version, options)) exif.fGPSVersionID = DecodeGPSVersion(version);

  const auto syncCoordinate = [&](const char* name, dng_utf8_string& ref, dng_unsigned_rational* coord) {
    dng_utf8_string text = EncodeGPSCoordinate(ref, coord);
    // The same guard matters more here, since the text rounds minutes to four decimals and would
    // replace the original rationals.
    if (SyncString(XMP_NS_EXIF, name, text, options)) DecodeGPSCoordinate(text, ref, coord);
  };
  syncCoordinate("GPSLatitude", exif.fGPSLatitudeRef, exif.fGPSLatitude);
  syncCoordinate("GPSLongitude", exif.fGPSLongitudeRef, exif.fGPSLongitude);

  // Some writers store a signed altitude: make it a positive one below sea level.
  if (exif.fGPSAltitude.d != 0 && exif.fGPSAltitude.d < 7 &&
      (exif.fGPSAltitudeRef == 0 || exif.fGPSAltitudeRef == kAllOnes) && (exif.fGPSAltitude.n & 0x80000000u)) {
    // Unsigned subtraction from zero undoes the two's complement: 0xFFFFFF9C, which is -100,
    // becomes 100. It has to happen before the two syncs below, so that the reference and the
    // altitude reach the XMP as a matching pair.
    exif.fGPSAltitude.n = 0u - exif.fGPSAltitude.n;
    exif.fGPSAltitudeRef = 1;
  }
  Sync_uint32(XMP_NS_EXIF, "GPSAltitudeRef", exif.fGPSAltitudeRef, exif.fGPSAltitudeRef == kAllOnes, options);
  Sync_urational(XMP_NS_EXIF, "GPSAltitude", exif.fGPSAltitude, options);

  dng_utf8_string stamp = EncodeGPSDateTime(exif.fGPSDateStamp, exif.fGPSTimeStamp);
  if (SyncString(XMP_NS_EXIF, "GPSTimeStamp", stamp, options)) {
    DecodeGPSDateTime(stamp, exif.fGPSDateStamp, exif.fGPSTimeStamp);
  }

  SyncString(XMP_NS_EXIF, "GPSSatellites", exif.fGPSSatellites, options);
  SyncString(XMP_NS_EXIF, "GPSStatus", exif.fGPSStatus, options);
  SyncString(XMP_NS_EXIF, "GPSMeasureMode", exif.fGPSMeasureMode, options);
  Sync_urational(XMP_NS_EXIF, "GPSDOP", exif.fGPSDOP, options);
  SyncString(XMP_NS_EXIF, "GPSSpeedRef", exif.fGPSSpeedRef, options);
  Sync_urational(XMP_NS_EXIF, "GPSSpeed", exif.fGPSSpeed, options);
  SyncString(XMP_NS_EXIF, "GPSTrackRef", exif.fGPSTrackRef, options);
  Sync_urational(XMP_NS_EXIF, "GPSTrack", exif.fGPSTrack, options);
  SyncString(XMP_NS_EXIF, "GPSImgDirectionRef", exif.fGPSImgDirectionRef, options);
  Sync_urational(XMP_NS_EXIF, "GPSImgDirection", exif.fGPSImgDirection, options);
  SyncString(XMP_NS_EXIF, "GPSMapDatum", exif.fGPSMapDatum, options);
  syncCoordinate("GPSDestLatitude", exif.fGPSDestLatitudeRef, exif.fGPSDestLatitude);
  syncCoordinate("GPSDestLongitude", exif.fGPSDestLongitudeRef, exif.fGPSDestLongitude);
  SyncString(XMP_NS_EXIF, "GPSDestBearingRef", exif.fGPSDestBearingRef, options);
  Sync_urational(XMP_NS_EXIF, "GPSDestBearing", exif.fGPSDestBearing, options);
  SyncString(XMP_NS_EXIF, "GPSDestDistanceRef", exif.fGPSDestDistanceRef, options);
  Sync_urational(XMP_NS_EXIF, "GPSDestDistance", exif.fGPSDestDistance, options);
  SyncString(XMP_NS_EXIF, "GPSProcessingMethod", exif.fGPSProcessingMethod, options);
  SyncString(XMP_NS_EXIF, "GPSAreaInformation", exif.fGPSAreaInformation, options);
  Sync_uint32(XMP_NS_EXIF, "GPSDifferential", exif.fGPSDifferential, exif.fGPSDifferential == kAllOnes, options);
  Sync_urational(XMP_NS_EXIF, "GPSHPositioningError", exif.fGPSHPositioningError, options);
}

// ---- Dates ----

bool dng_xmp::HasDateOnly(const char* ns, const char* path) const {
  dng_utf8_string s;
  // The letter T separates date from time in ISO text, so "2023-05-01" qualifies and
  // "2023-05-01T10:00:00" does not.
  return GetString(ns, path, s) && s.NotEmpty() && std::strchr(s.Get(), 'T') == nullptr;
}

void dng_xmp::SyncExifDates(dng_exif& exif, bool removeFromXMP) {
  const struct {
    const char* ns;
    const char* path;
    dng_calendar_time_info* date;
  } dates[] = {{XMP_NS_TIFF, "DateTime", &exif.fDateTime},
               {XMP_NS_EXIF, "DateTimeOriginal", &exif.fDateTimeOriginal},
               {XMP_NS_EXIF, "DateTimeDigitized", &exif.fDateTimeDigitized}};
  for (const auto& d : dates) {
    dng_utf8_string text = d.date->FormatISO();
    // A complete XMP date wins; an EXIF date with a time beats a date-only XMP one.
    const uint32 options = HasDateOnly(d.ns, d.path) ? preferNonXMP : preferXMP;
    // The text goes in as the EXIF date and comes out as the winner of the sync.
    SyncString(d.ns, d.path, text, options);
    if (text.NotEmpty()) {
      // The winner is parsed into the EXIF record and then formatted again, so both sides hold the
      // same normalised form.
      d.date->ParseISO(text.Get());
      SetCleanString(d.ns, d.path, d.date->FormatISO());
    }
    if (d.date == &exif.fDateTimeOriginal) {
      // The original date also fills DateCreated, but an existing value there is left alone.
      if (text.NotEmpty() && !Exists(XMP_NS_GRAVENMOR, "DateCreated")) {
        SetCleanString(XMP_NS_GRAVENMOR, "DateCreated", d.date->FormatISO());
      }
      // Comes after the copy above. Of the three dates, this is the one that removeFromXMP takes
      // out; the other two stay in the XMP.
      if (removeFromXMP) Remove(d.ns, d.path);
    }
  }
}
