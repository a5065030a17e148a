/*
 * Carries develop settings, crop, rating and label between their structs and text properties of an
 * XMP packet. The writers turn stored integers and doubles into decimal text and remove many of
 * the keys whose setting is unset, so that an older value does not linger. The readers parse that
 * text, bring numbers into range and report whether anything usable was found. The local helpers
 * convert numbers, versions and curves, while spots, local corrections and the lens profile go
 * through their own reader and writer objects over the same packet. Spots have two forms, and the
 * structured one must be read after the texts because it overrides them.
 */
#include "raw/input/wz_xmp.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_string_list.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"
#include "raw/local/wz_retouch_area.h"
#include "raw/local/wz_xmp_structured_reader.h"
#include "raw/local/wz_xmp_structured_writer.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

// Namespace of the develop settings, crop and already-applied keys; rating and label use the
// general XMP namespace instead.
const char* const kNS = kXMP_NS_WZS;

// Indexed by a count of decimals, so users clamp that count to 0 to 3 before the lookup.
constexpr double kPowersOfTen[] = {1.0, 10.0, 100.0, 1000.0};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// When the property is missing, text keeps its former content, so a caller that reuses one string
// must test the result before looking at it.
bool ReadText(const dng_xmp& xmp, const char* ns, const char* name, std::string& text) {
  dng_utf8_string s;
  if (!xmp.GetString(ns, name, s)) return false;
  text = s.Get();
  return true;
}

void WriteText(dng_xmp& xmp, const char* ns, const char* name, const std::string& text) {
  xmp.SetString(ns, name, dng_utf8_string(text.c_str()));
}

// False both for a missing property and for text that is not a finite number; value is then
// unchanged, which lets callers keep their own default in it.
bool ReadNumber(const dng_xmp& xmp, const char* name, double& value) {
  std::string text;
  return ReadText(xmp, kNS, name, text) && wz_parse_settings_number(text.c_str(), value);
}

// The number scaled to the stored integer and brought into [lo, hi]; done in
// doubles so that a huge number cannot overflow on its way in.
int32_t ToStored(double x, int32_t decimals, int32_t lo, int32_t hi) {
  // Rounding, not truncation, undoes binary error: 0.29 with two decimals scales to
  // 28.999999999999996 and must be stored as 29. The clamp comes before the cast because
  // converting an out-of-range double to an integer is undefined.
  const double scaled = std::round(x * kPowersOfTen[std::clamp(decimals, 0, 3)]);
  return static_cast<int32_t>(std::clamp(scaled, double(lo), double(hi)));
}

bool ReadBool(const dng_xmp& xmp, const char* name, bool& value) { return xmp.GetBoolean(kNS, name, value); }

// Channel 0 is the master curve and adds no suffix, so base "ToneCurve" gives "ToneCurve" for it
// and "ToneCurveRed" for channel 1. The channel is not checked and must lie below kChannels.
std::string CurveName(const char* base, int32_t channel) {
  static const char* const kSuffix[wz_tone_curve::kChannels] = {"", "Red", "Green", "Blue"};
  return std::string(base) + kSuffix[channel];
}

void WriteChannel(dng_xmp& xmp, const std::string& name, const wz_point_curve& c) {
  dng_string_list list;
  // The count is clamped so that a curve holding an impossible count cannot lead the loop outside
  // the point array.
  for (int32_t i = 0; i < std::clamp(c.fCount, 0, wz_point_curve::kMaxPoints); ++i) {
    const std::string item = std::to_string(c.fPoint[i].x) + ", " + std::to_string(c.fPoint[i].y);
    list.Append(dng_utf8_string(item.c_str()));
  }
  xmp.SetStringList(kNS, name.c_str(), list, false);
}

// "x, y" with both numbers present and not negative.
bool ParsePoint(const char* text, int32_t& x, int32_t& y) {
  const char* p = text;
  const char* end = text + std::strlen(text);
  // Reads one integer and moves p past it. Blanks are skipped by hand because from_chars does not
  // accept leading white space.
  auto number = [&](int32_t& out) {
    while (p < end && IsBlank(*p)) ++p;
    auto [next, ec] = std::from_chars(p, end, out);
    if (ec != std::errc() || out < 0) return false;
    p = next;
    return true;
  };
  if (!number(x)) return false;
  while (p < end && IsBlank(*p)) ++p;
  if (p == end || *p != ',') return false;
  ++p;
  if (!number(y)) return false;
  while (p < end && IsBlank(*p)) ++p;
  // Anything but blanks after the second number fails the item, so "10, 20" passes and "10, 20,
  // 30" does not.
  return p == end;
}

// The channel as the packet holds it: counts every parsed point, keeps at
// most 16, and is taken only when valid.
bool ReadChannel(const dng_xmp& xmp, const std::string& name, wz_point_curve& out) {
  dng_string_list list;
  if (!xmp.GetStringList(kNS, name.c_str(), list)) return false;
  // Built aside and copied to out only after the validity test, so a rejected channel leaves the
  // caller's curve as it was.
  wz_point_curve c;
  c.SetNull();
  c.fCount = 0;
  for (uint32_t i = 0; i < list.Count(); ++i) {
    int32_t x = 0, y = 0;
    // The first malformed item ends the list; the points before it stay and are judged as a curve
    // of their own.
    if (!ParsePoint(list[i].Get(), x, y)) break;
    if (c.fCount < wz_point_curve::kMaxPoints) c.fPoint[c.fCount] = {y, x};
    ++c.fCount;
  }
  if (!c.IsValid()) return false;
  out = c;
  return true;
}

void WriteCurve(dng_xmp& xmp, const char* base, const wz_tone_curve& curve) {
  for (int32_t ch = 0; ch < wz_tone_curve::kChannels; ++ch) WriteChannel(xmp, CurveName(base, ch), curve.fChannel[ch]);
}

// The master channel stands alone, while red, green and blue are judged as a group. With none of
// the three keys present the colour channels keep their values. With at least one present, all
// three must read well: red and green without blue sets all three to the identity, and the result
// is still true because the curve was changed.
bool ReadCurve(const dng_xmp& xmp, const char* base, wz_tone_curve& curve) {
  bool any = ReadChannel(xmp, CurveName(base, 0), curve.fChannel[0]);
  wz_point_curve colour[3];
  bool allColour = true, anyColour = false;
  for (int32_t ch = 1; ch < wz_tone_curve::kChannels; ++ch) {
    // Seeded with the current channel, since ReadChannel leaves its output alone on failure.
    colour[ch - 1] = curve.fChannel[ch];
    // Presence is tested apart from readability so that a damaged colour key still counts as given
    // and triggers the reset below.
    const bool present = xmp.Exists(kNS, CurveName(base, ch).c_str());
    anyColour = anyColour || present;
    if (!ReadChannel(xmp, CurveName(base, ch), colour[ch - 1])) allColour = false;
  }
  if (anyColour) {
    // The colour channels go together: one bad one sets all three to the identity.
    for (int32_t ch = 1; ch < wz_tone_curve::kChannels; ++ch) {
      if (allColour) {
        curve.fChannel[ch] = colour[ch - 1];
      } else {
        curve.fChannel[ch].SetNull();
      }
    }
    any = true;
  }
  return any;
}

std::string VersionText(uint32_t code) {
  // Major and minor always; the lower bytes only as far as they are set.
  const unsigned b[4] = {code >> 24, (code >> 16) & 0xFF, (code >> 8) & 0xFF, code & 0xFF};
  char text[24];
  if (b[3]) {
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  } else if (b[2]) {
    std::snprintf(text, sizeof(text), "%u.%u.%u", b[0], b[1], b[2]);
  } else {
    std::snprintf(text, sizeof(text), "%u.%u", b[0], b[1]);
  }
  return text;
}

// Inverse of VersionText: takes two to four parts and leaves the absent ones zero, so "5.7" and
// "5.7.0" both give 0x05070000. A single number such as "5" is refused, and code changes only on
// success.
bool ParseVersion(const std::string& text, uint32_t& code) {
  const char* p = text.data();
  const char* end = p + text.size();
  uint32_t result = 0;
  int parts = 0;
  while (parts < 4) {
    unsigned part = 0;
    auto [next, ec] = std::from_chars(p, end, part);
    // A part above 255 would spill into the bits of its neighbour, so it fails the whole text.
    if (ec != std::errc() || part > 255) return false;
    result |= part << (24 - 8 * parts);
    ++parts;
    p = next;
    if (p == end) break;
    if (*p != '.') return false;
    ++p;
  }
  // All bits set is the unset version, which no file names.
  if (p != end || parts < 2 || result == wz_process_version::kUnset) return false;
  code = result;
  return true;
}

// The order top, left, bottom, right is shared with the edge arrays in WriteCrop and ReadCrop;
// changing it here alone would swap edges.
const char* const kCropKeys[] = {"CropTop", "CropLeft", "CropBottom", "CropRight"};

const char* const kRetouchAreasKey = "RetouchAreas";

// By list kind: painted, gradient.
const char* const kCorrectionKeys[2] = {"PaintBasedCorrections", "GradientBasedCorrections"};

// Each list replaces whatever the packet held under its key, so neither a
// shorter list nor a cleared one leaves stale items; an empty list is no key.
void WriteCorrectionLists(dng_xmp& xmp, const wz_local_correction_lists& lists) {
  for (int32_t kind = 0; kind < 2; ++kind) {
    const wz_local_correction_list& list = lists.ListByKind(kind);
    xmp.Remove(kNS, kCorrectionKeys[kind]);
    if (list.empty()) continue;
    wz_xmp_structured_writer writer(xmp, kNS, kCorrectionKeys[kind]);
    WriteCorrections(list, writer);
  }
}

// A list whose key is present replaces the settings' list. One that does
// not read as corrections empties it and does not count as read; any other
// failure (a cancel, memory) reaches the caller.
bool ReadCorrectionLists(const dng_xmp& xmp, wz_adjust_params& params) {
  bool any = false, changed = false;
  // Works on a copy that is handed back only at the end, so an exception that passes through
  // leaves the settings' lists as they were.
  wz_local_correction_lists lists = params.LocalCorrectionLists();
  for (int32_t kind = 0; kind < 2; ++kind) {
    if (!xmp.Exists(kNS, kCorrectionKeys[kind])) continue;
    // Kept apart from any: an unreadable list must still be stored as empty, yet does not count as
    // read. If the painted list is damaged and the gradient one is absent, the lists are updated
    // and the result is false.
    changed = true;
    wz_local_correction_list list;
    try {
      wz_xmp_structured_reader reader(xmp, kNS, kCorrectionKeys[kind]);
      ReadCorrections(list, reader);
    } catch (const dng_exception& e) {
      if (e.ErrorCode() != dng_error_bad_format) throw;
      lists.ClearKind(kind);
      continue;
    }
    lists.ListByKind(kind) = std::move(list);
    any = true;
  }
  if (changed) params.SetLocalCorrectionLists(std::move(lists));
  return any;
}

// The structured spot list, when the packet holds one, is the settings'
// list. One that does not read empties it and does not count as read; an
// unknown word keeps the spots read before it.
bool ReadRetouchAreas(const dng_xmp& xmp, wz_retouch_params& retouch) {
  if (!xmp.Exists(kNS, kRetouchAreasKey)) return false;
  // Filled aside, so a failure that is rethrown leaves the caller's spots and areas as they were.
  auto list = std::make_shared<wz_retouch_list>();
  try {
    wz_xmp_structured_reader reader(xmp, kNS, kRetouchAreasKey);
    list->ReadAreas(reader);
  } catch (const dng_exception& e) {
    if (e.ErrorCode() != dng_error_bad_format) throw;
    // Both forms go, including the texts that ReadAdjustParams has just taken from "RetouchInfo";
    // otherwise the settings would show a spot list that the structured form was meant to replace.
    retouch.fSpots.clear();
    retouch.fAreas.reset();
    return false;
  }
  // The texts are derived from the structured list so that both forms describe the same spots.
  // This must come before the move below, which empties the pointer.
  retouch.fSpots = list->Texts();
  retouch.fAreas = std::move(list);
  return true;
}

}  // namespace

// Parses a whole text as one finite number, allowing blanks around it and a leading plus. Null,
// empty or partly numeric text such as "12px" gives false and leaves value unchanged.
bool wz_parse_settings_number(const char* text, double& value) {
  if (!text) return false;
  const char* p = text;
  const char* end = text + std::strlen(text);
  while (p < end && IsBlank(*p)) ++p;
  while (end > p && IsBlank(end[-1])) --end;
  // from_chars takes a minus but no plus.
  if (p < end && *p == '+') {
    ++p;
    // With the plus skipped, from_chars would accept the rest of "+-5" as -5, so a second sign is
    // refused here.
    if (p < end && (*p == '-' || *p == '+')) return false;
  }
  double x = 0.0;
  auto [next, ec] = std::from_chars(p, end, x, std::chars_format::general);
  // from_chars also understands "inf" and "nan"; the finite test keeps them out of the clamps and
  // casts that callers apply next.
  if (ec != std::errc() || next != end || !std::isfinite(x)) return false;
  value = x;
  return true;
}

// Formats a stored integer as a decimal without floating point: 35 with two decimals and plusSign
// gives "+0.35". Zero never gets a sign.
std::string wz_format_settings_value(int32_t value, int32_t decimals, bool plusSign) {
  decimals = std::clamp(decimals, 0, 3);
  // Widened to 64 bits because the lowest 32-bit value has no positive counterpart in 32 bits.
  const int64_t v = value;
  const int64_t scale = static_cast<int64_t>(kPowersOfTen[decimals]);
  const uint64_t magnitude = static_cast<uint64_t>(v < 0 ? -v : v);
  // The sign is written on its own because the whole part can be zero: -5 with two decimals would
  // otherwise lose its minus.
  std::string s = v < 0 ? "-" : (plusSign && v > 0 ? "+" : "");
  s += std::to_string(magnitude / scale);
  if (decimals > 0) {
    const std::string fraction = std::to_string(magnitude % scale);
    s.push_back('.');
    // Restores the leading zeros the remainder lost: for 105 with two decimals the fraction is
    // "5", so one zero is added and the text is "1.05".
    s.append(static_cast<size_t>(decimals) - fraction.size(), '0');
    s.append(fraction);
  }
  return s;
}

// Fixed notation with at most six decimals, so finer detail is rounded off: 0.25 gives "0.25" and
// 1 gives "1.0". A value too long for the buffer gives "0".
std::string wz_format_settings_real(double value) {
  char text[64];
  auto [end, ec] = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, 6);
  if (ec != std::errc()) return "0";
  std::string s(text, end);
  // Trailing zeros carry nothing; one digit stays after the point.
  while (s.size() > 2 && s.back() == '0' && s[s.size() - 2] != '.') s.pop_back();
  return s;
}

// With allValues, unset numbers are written as the defaults of defaultsKind; without it their keys
// are removed, so a later read does not mistake them for choices.
void wz_xmp::WriteAdjustParams(const wz_adjust_params& params, bool allValues, int32_t defaultsKind) {
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    const wz_adjust_param_info& info = wz_adjust_param(i);
    int32_t v = params.fValue[i];
    if (v == kWZUnsetValue) {
      if (!allValues) {
        Remove(kNS, info.name);
        continue;
      }
      v = wz_adjust_param_default(i, defaultsKind);
    }
    // A plus sign is asked for only where the parameter's range reaches below zero, which marks
    // values that are offsets in either direction.
    WriteText(*this, kNS, info.name, wz_format_settings_value(v, info.decimals, info.minimum < 0));
  }
  for (int32_t i = 0; i < kWZAutoFlagCount; ++i) SetBoolean(kNS, wz_auto_flag_name(i), params.fAuto[i] != 0);
  for (int32_t i = 0; i < kWZModeFlagCount; ++i) {
    // Three states share a yes/no property: 1 is written as true, 2 as false, and anything else
    // has no key. ReadAdjustParams maps them back the same way.
    if (params.fMode[i] == 1 || params.fMode[i] == 2) {
      SetBoolean(kNS, wz_mode_flag_name(i), params.fMode[i] == 1);
    } else {
      Remove(kNS, wz_mode_flag_name(i));
    }
  }
  const wz_white_balance& wb = params.fWhiteBalance;
  if (const char* name = wz_white_balance_name(wb.fMode)) WriteText(*this, kNS, "WhiteBalance", name);
  // For a named white balance the mode alone is enough, so the numbers are added only for a custom
  // one or when all values are wanted.
  if (wb.fMode == wz_wb_custom || allValues) {
    WriteText(*this, kNS, "Temperature", std::to_string(wb.fTemperature));
    WriteText(*this, kNS, "Tint", wz_format_settings_value(wb.fTint, 0, true));
  }
  if (params.fProcessVersion.IsUnset()) {
    Remove(kNS, "ProcessVersion");
  } else {
    WriteText(*this, kNS, "ProcessVersion", VersionText(params.fProcessVersion.Code()));
  }
  WriteCurve(*this, "ToneCurve", params.fToneCurve);
  WriteCurve(*this, "ToneCurvePV2012", params.fToneCurve2012);
  if (!params.fCameraProfile.fName.empty()) {
    WriteText(*this, kNS, "CameraProfile", params.fCameraProfile.fName);
  }
  if (params.fCameraProfile.fFingerprint.IsValid()) {
    SetFingerprint(kNS, "CameraProfileDigest", params.fCameraProfile.fFingerprint);
  }
  // Areas and spots the settings no longer hold must not come back from
  // the packet: an empty list is written as one only when all values are.
  if (allValues || !params.fRedEye.fAreas.empty()) {
    dng_string_list list;
    for (const std::string& s : params.fRedEye.fAreas) list.Append(dng_utf8_string(s.c_str()));
    SetStringList(kNS, "RedEyeInfo", list, false);
  } else {
    Remove(kNS, "RedEyeInfo");
  }
  if (allValues || !params.fRetouch.fSpots.empty()) {
    dng_string_list list;
    for (const std::string& s : params.fRetouch.fSpots) list.Append(dng_utf8_string(s.c_str()));
    SetStringList(kNS, "RetouchInfo", list, false);
  } else {
    Remove(kNS, "RetouchInfo");
  }
  // Brush-stroke spots have no text form: the whole list goes in the
  // structured form beside the circles' texts.
  Remove(kNS, kRetouchAreasKey);
  if (params.fRetouch.fAreas && !params.fRetouch.fAreas->IsEmpty()) {
    wz_xmp_structured_writer writer(*this, kNS, kRetouchAreasKey);
    params.fRetouch.fAreas->WriteAreas(writer);
  }
  WriteCorrectionLists(*this, params.LocalCorrectionLists());
  wzs::wz_params_writer lens(*this);
  params.fLensProfile.Write(lens);
}

// Merges the packet into params: a number, flag, white balance, version or profile field whose key
// is missing or unreadable keeps its value. The result is true once anything has been taken.
bool wz_xmp::ReadAdjustParams(wz_adjust_params& params) const {
  bool any = false;
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    const wz_adjust_param_info& info = wz_adjust_param(i);
    double x = 0.0;
    if (!ReadNumber(*this, info.name, x)) continue;
    params.fValue[i] = ToStored(x, info.decimals, info.minimum, info.maximum);
    any = true;
  }
  for (int32_t i = 0; i < kWZAutoFlagCount; ++i) {
    bool b = false;
    if (ReadBool(*this, wz_auto_flag_name(i), b)) {
      params.fAuto[i] = b ? 1 : 0;
      any = true;
    }
  }
  for (int32_t i = 0; i < kWZModeFlagCount; ++i) {
    bool b = false;
    if (ReadBool(*this, wz_mode_flag_name(i), b)) {
      params.fMode[i] = b ? 1 : 2;
      any = true;
    }
  }
  std::string text;
  if (ReadText(*this, kNS, "WhiteBalance", text)) {
    const int32_t mode = wz_white_balance_mode_of(text.c_str());
    // An unknown name gives a negative mode and is ignored; the temperature and tint below are
    // still read on their own.
    if (mode >= 0) {
      params.fWhiteBalance.fMode = mode;
      any = true;
    }
  }
  double x = 0.0;
  if (ReadNumber(*this, "Temperature", x)) {
    params.fWhiteBalance.fTemperature =
        ToStored(x, 0, wz_white_balance::kMinTemperature, wz_white_balance::kMaxTemperature);
    any = true;
  }
  if (ReadNumber(*this, "Tint", x)) {
    params.fWhiteBalance.fTint = ToStored(x, 0, wz_white_balance::kMinTint, wz_white_balance::kMaxTint);
    any = true;
  }
  uint32_t code = 0;
  if (ReadText(*this, kNS, "ProcessVersion", text) && ParseVersion(text, code)) {
    params.fProcessVersion = wz_process_version(code);
    any = true;
  }
  // The call stands before "|| any" on purpose: the other way round, short-circuiting would skip
  // the read once any is true. The same holds for the similar lines below.
  any = ReadCurve(*this, "ToneCurve", params.fToneCurve) || any;
  any = ReadCurve(*this, "ToneCurvePV2012", params.fToneCurve2012) || any;
  if (ReadText(*this, kNS, "CameraProfile", text)) {
    params.fCameraProfile.fName = text;
    any = true;
  }
  dng_digest16 print;
  if (GetFingerprint(kNS, "CameraProfileDigest", print)) {
    params.fCameraProfile.fFingerprint = print;
    any = true;
  }
  dng_string_list list;
  if (GetStringList(kNS, "RedEyeInfo", list)) {
    params.fRedEye.fAreas.clear();
    for (uint32_t i = 0; i < list.Count(); ++i) params.fRedEye.fAreas.emplace_back(list[i].Get());
    any = true;
  }
  // The list object is reused, so the red-eye items are dropped before the spots are read.
  list.Clear();
  if (GetStringList(kNS, "RetouchInfo", list)) {
    params.fRetouch.fSpots.clear();
    // The text list replaces the earlier spots, so a structured list left from before would no
    // longer match it. ReadRetouchAreas sets a new one if the packet has it.
    params.fRetouch.fAreas.reset();
    for (uint32_t i = 0; i < list.Count(); ++i) params.fRetouch.fSpots.emplace_back(list[i].Get());
    any = true;
  }
  any = ReadRetouchAreas(*this, params.fRetouch) || any;
  any = ReadCorrectionLists(*this, params) || any;
  // Without a setup the lens-profile choice stays as it was.
  any = params.fLensProfile.Read(wzs::wz_params_reader(*this)) || any;
  return any;
}

void wz_xmp::WriteCrop(const wz_crop_params& crop) {
  const double edges[] = {crop.fTop, crop.fLeft, crop.fBottom, crop.fRight};
  for (int i = 0; i < 4; ++i) WriteText(*this, kNS, kCropKeys[i], wz_format_settings_real(edges[i]));
  WriteText(*this, kNS, "CropAngle", wz_format_settings_real(crop.fAngle));
  SetBoolean(kNS, "HasCrop", crop.fHasCrop);
  WriteText(*this, kNS, "CropConstrainToWarp", std::to_string(crop.fConstrainToWarp));
  // The output size counts only as a whole: unless both sides are positive, all three keys are
  // removed and ReadCrop keeps its defaults for them.
  if (crop.fWidth > 0.0 && crop.fHeight > 0.0) {
    WriteText(*this, kNS, "CropWidth", wz_format_settings_real(crop.fWidth));
    WriteText(*this, kNS, "CropHeight", wz_format_settings_real(crop.fHeight));
    WriteText(*this, kNS, "CropUnit", std::to_string(crop.fUnit));
  } else {
    for (const char* key : {"CropWidth", "CropHeight", "CropUnit"}) Remove(kNS, key);
  }
}

// All four edges are required, while the other keys fall back to the defaults of a fresh
// wz_crop_params. Returns false, with crop unchanged, when an edge is missing or the result is not
// valid.
bool wz_xmp::ReadCrop(wz_crop_params& crop) const {
  wz_crop_params c;
  double edges[4];
  for (int i = 0; i < 4; ++i) {
    if (!ReadNumber(*this, kCropKeys[i], edges[i])) return false;
    // Edges are fractions of the image, so 1.2 becomes 1.0; whether they make a usable rectangle
    // is left to IsValid at the end.
    edges[i] = std::clamp(edges[i], 0.0, 1.0);
  }
  c.fTop = edges[0];
  c.fLeft = edges[1];
  c.fBottom = edges[2];
  c.fRight = edges[3];
  double x = 0.0;
  if (ReadNumber(*this, "CropAngle", x))
    c.fAngle = std::clamp(x, -wz_crop_params::kMaxAngle, wz_crop_params::kMaxAngle);
  bool has = false;
  if (ReadBool(*this, "HasCrop", has)) c.fHasCrop = has;
  if (ReadNumber(*this, "CropConstrainToWarp", x)) c.fConstrainToWarp = x != 0.0 ? 1 : 0;
  double w = 0.0, h = 0.0, unit = 0.0;
  if (ReadNumber(*this, "CropWidth", w) && ReadNumber(*this, "CropHeight", h) && w > 0.0 && h > 0.0) {
    constexpr double kMaxSide = 65000.0;
    c.fWidth = std::min(w, kMaxSide);
    c.fHeight = std::min(h, kMaxSide);
    // Rounded and held to 0 to 2 before the cast, so 1.6 reads as 2 and 7 also as 2. The unit is
    // read only along with a usable size.
    if (ReadNumber(*this, "CropUnit", unit)) c.fUnit = static_cast<int32_t>(std::clamp(std::round(unit), 0.0, 2.0));
  }
  if (!c.IsValid()) return false;
  crop = c;
  return true;
}

void wz_xmp::SetAlreadyApplied(bool applied) { SetBoolean(kNS, "AlreadyApplied", applied); }

bool wz_xmp::AlreadyApplied(bool defaultValue) const {
  bool b = defaultValue;
  // The default is returned explicitly on failure, so the result does not depend on what a failed
  // read does to b.
  return GetBoolean(kNS, "AlreadyApplied", b) ? b : defaultValue;
}

// Presence is enough: the values are not parsed, so a packet can count as having settings even
// when ReadAdjustParams finds nothing usable in it.
bool wz_xmp::HasSettings() const {
  for (const char* key : {"ProcessVersion", "WhiteBalance", "HasCrop", "CropTop", "ToneCurve", "ToneCurvePV2012",
                          kCorrectionKeys[0], kCorrectionKeys[1]}) {
    if (Exists(kNS, key)) return true;
  }
  for (int32_t i = 0; i < kWZAdjustParamCount; ++i) {
    if (Exists(kNS, wz_adjust_param(i).name)) return true;
  }
  return false;
}

int32_t wz_xmp::Rating() const {
  std::string text;
  double x = 0.0;
  // A missing rating and one that is not a number both give kNoRating, apart from a rating of 0
  // that was really written as such.
  if (!ReadText(*this, kXMP_NS_XMP, "Rating", text) || !wz_parse_settings_number(text.c_str(), x)) return kNoRating;
  // Fractions round to the nearest step and the ends are held, so "3.6" gives 4 and "9" gives 5.
  // SetRating keeps the same range of -1 to 5.
  return static_cast<int32_t>(std::clamp(std::round(x), -1.0, 5.0));
}

void wz_xmp::SetRating(int32_t rating) {
  WriteText(*this, kXMP_NS_XMP, "Rating", std::to_string(std::clamp(rating, -1, 5)));
}

std::string wz_xmp::Label() const {
  std::string text;
  return ReadText(*this, kXMP_NS_XMP, "Label", text) ? text : std::string();
}

std::string wz_sidecar_name(const std::string& imagePath) {
  const size_t slash = imagePath.find_last_of('/');
  const size_t dot = imagePath.find_last_of('.');
  // A dot counts only within the last path component: "/a.b/c" becomes "/a.b/c.xmp". One directly
  // after the slash begins the name and is no extension, so "/a/.raw" becomes "/a/.raw.xmp", while
  // "/a/b.raw" becomes "/a/b.xmp".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? imagePath.substr(0, dot) : imagePath) + ".xmp";
}
