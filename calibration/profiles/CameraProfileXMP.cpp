/*
 * Turns XMP metadata into camera profile fields, and checks a profile against the items of an
 * existing lens-profile packet. Number texts pass through one digit scanner, which the rational
 * and unsigned parsers share and which reports failure instead of wrapping on overflow. Filling
 * works in place and keeps what it has read when something throws, while matching answers false on
 * a throw. The sensor size is derived from the image dimensions already in the profile, so those
 * have to be set before filling.
 */
#include "calibration/profiles/CameraProfileXMP.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "calibration/profiles/LensProfileWriter.h"
#include "xmp/XMP.hpp"

namespace CameraProfileXMP {

namespace {

// The sensor size has no public setter: only the image metadata gives it.
struct SensorAccess : TCameraProfile {
  static void SetSensorSize(TCameraProfile& p, float width, float height) {
    // Naming the member through the derived struct is what grants access to it. The resulting
    // pointer belongs to the base type, so it works on a plain TCameraProfile with no cast.
    p.*(&SensorAccess::fSensorWidth) = width;
    p.*(&SensorAccess::fSensorHeight) = height;
  }
};

// Digits from pos, skipping leading blanks; false when there are none or the
// value does not fit.
bool ParseDigits(const std::string& text, size_t& pos, unsigned long& value) {
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos < text.size() && text[pos] == '+') ++pos;
  const size_t start = pos;
  unsigned long v = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    const unsigned digit = unsigned(text[pos] - '0');
    // Tests for overflow before multiplying. With a 32-bit unsigned long, v = 429496729 still
    // accepts the digit 5 (4294967295) but refuses 6. On refusal value is not written, though pos
    // has already moved.
    if (v > (std::numeric_limits<unsigned long>::max() - digit) / 10) return false;
    v = v * 10 + digit;
    ++pos;
  }
  if (pos == start) return false;
  value = v;
  return true;
}

double ParseRational(const std::string& text, bool allowSign) {
  size_t pos = 0;
  while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
  bool negative = false;
  if (allowSign && pos < text.size() && text[pos] == '-') {
    negative = true;
    ++pos;
  }
  unsigned long numerator = 0;
  if (!ParseDigits(text, pos, numerator)) return 0;
  double value = double(numerator);
  if (pos < text.size() && text[pos] == '/') {
    size_t denomPos = pos + 1;
    unsigned long denominator = 0;
    if (allowSign && denomPos < text.size() && text[denomPos] == '-') {
      // Toggles rather than sets the sign, so "-3/-2" gives 1.5 and "3/-2" gives -1.5.
      negative = !negative;
      ++denomPos;
    }
    // A zero, missing or overflowing denominator skips the division and leaves the numerator as
    // the value.
    if (ParseDigits(text, denomPos, denominator) && denominator != 0) value /= double(denominator);
  }
  return negative ? -value : value;
}

}  // namespace

double ParseUnsignedRational(const std::string& text) { return ParseRational(text, false); }
double ParseSignedRational(const std::string& text) { return ParseRational(text, true); }

// A result of 0 can mean either a written zero or no usable number; callers cannot tell them
// apart.
unsigned long ParseUnsigned(const std::string& text) {
  size_t pos = 0;
  unsigned long v = 0;
  return ParseDigits(text, pos, v) ? v : 0;
}

void FillFromImageXmp(TCameraProfile& profile, const char* buffer, size_t length) {
  try {
    // Returns with the profile unchanged, and checks the length before it is narrowed to
    // XMP_StringLen.
    if (buffer == nullptr || length == 0 || length > LensProfileWriter::kMaxProfileFileSize) return;
    SXMPMeta meta(buffer, static_cast<XMP_StringLen>(length));
    std::string text;
    // All lookups share one text buffer, so a value must be consumed before the next get
    // overwrites it. An absent property returns false and its setter is not called.
    auto get = [&](const char* ns, const char* name) { return meta.GetProperty(ns, name, &text); };
    if (get(kXMP_NS_TIFF, "Make")) profile.SetMake(text);
    if (get(kXMP_NS_TIFF, "Model")) profile.SetModel(text);
    if (get(kXMP_NS_EXIF_Aux, "SerialNumber")) profile.SetSerialNumber(text);
    if (get(kXMP_NS_EXIF_Aux, "Lens")) profile.SetLens(text);
    if (get(kXMP_NS_EXIF_Aux, "LensID")) profile.SetLensID(text);
    if (get(kXMP_NS_EXIF_Aux, "LensInfo")) profile.SetLensInfo(text);
    if (get(kXMP_NS_EXIF, "MaxApertureValue")) profile.SetMaxApertureValue(float(ParseUnsignedRational(text)));
    XMP_Int32 program = 0;
    if (meta.GetProperty_Int(kXMP_NS_EXIF, "ExposureProgram", &program)) {
      profile.SetExposureProgram(uint32_t(program));
    }
    if (get(kXMP_NS_EXIF, "ExposureTime")) profile.SetExposureTime(float(ParseUnsignedRational(text)));
    // This exposure value is logarithmic and goes negative for times longer than one second (-1
    // stands for 2 s), hence the signed parser.
    if (get(kXMP_NS_EXIF, "ShutterSpeedValue")) profile.SetShutterSpeedValue(float(ParseSignedRational(text)));
    if (get(kXMP_NS_EXIF, "FNumber")) profile.SetFNumber(float(ParseUnsignedRational(text)));
    if (get(kXMP_NS_EXIF, "ApertureValue")) profile.SetApertureValue(float(ParseUnsignedRational(text)));
    // ISO is stored as an array, and XMP arrays count from 1, so this takes the first entry.
    if (meta.DoesPropertyExist(kXMP_NS_EXIF, "ISOSpeedRatings") &&
        meta.CountArrayItems(kXMP_NS_EXIF, "ISOSpeedRatings") >= 1 &&
        meta.GetArrayItem(kXMP_NS_EXIF, "ISOSpeedRatings", 1, &text)) {
      profile.SetISO(uint32_t(ParseUnsigned(text)));
    }
    if (get(kXMP_NS_EXIF, "FocalLength")) profile.SetFocalLength(float(ParseUnsignedRational(text)));
    if (get(kXMP_NS_EXIF, "FocalLengthIn35mmFilm")) {
      profile.SetFocalLengthIn35mmFilm(float(ParseUnsignedRational(text)));
    }

    // Millimetres per resolution unit: EXIF code 3 is the centimetre, and anything else, including
    // a missing unit, counts as inches. For example, 6000 pixels at 2500 per centimetre give 10 *
    // 6000 / 2500 = 24 mm.
    const double unit = get(kXMP_NS_EXIF, "FocalPlaneResolutionUnit") && ParseUnsigned(text) == 3 ? 10.0 : 25.4;
    const double xRes = get(kXMP_NS_EXIF, "FocalPlaneXResolution") ? ParseUnsignedRational(text) : 0.0;
    const double yRes = get(kXMP_NS_EXIF, "FocalPlaneYResolution") ? ParseUnsignedRational(text) : 0.0;
    // A missing or unreadable resolution arrives here as 0, so this also prevents a division by
    // zero. Width and height are set together or not at all.
    if (xRes > 0 && yRes > 0 && profile.ImageWidth() != 0 && profile.ImageLength() != 0) {
      SensorAccess::SetSensorSize(profile, float(unit * profile.ImageWidth() / xRes),
                                  float(unit * profile.ImageLength() / yRes));
    }

    // Brings the resolution to pixels per centimetre: 300 per inch becomes about 118.1, while a
    // value already per centimetre is divided by 1.
    const double divisor = get(kXMP_NS_TIFF, "ResolutionUnit") && ParseUnsigned(text) == 3 ? 1.0 : 2.54;
    if (get(kXMP_NS_TIFF, "XResolution")) profile.SetXResolution(float(float(ParseUnsignedRational(text)) / divisor));
    if (get(kXMP_NS_TIFF, "YResolution")) profile.SetYResolution(float(float(ParseUnsignedRational(text)) / divisor));
  } catch (...) {
    // Whatever was read stays; the rest of the record is untouched.
  }
}

// Compares the profile with each item in turn and refuses at the first difference, so a single odd
// item is enough to block appending.
bool MatchesPacketProfiles(const TCameraProfile& profile, const std::string& packet, bool raw, bool fisheye) {
  try {
    if (packet.empty()) return true;
    // Comes before the queries because the toolkit resolves properties only through registered
    // namespaces.
    LensProfileWriter::RegisterNamespaces();
    SXMPMeta meta(packet.data(), static_cast<XMP_StringLen>(packet.size()));
    const XMP_Index count = meta.CountArrayItems(kXMP_NS_Gravenmor, "CameraProfiles");
    // Unlike an empty packet, one with content but no profile items is refused.
    if (count <= 0) return false;
    const float derived = profile.SensorFormatFactor();
    for (XMP_Index i = 1; i <= count; ++i) {
      const std::string item = LensProfileWriter::ItemPath(i);
      auto field = [&](const char* name) { return LensProfileWriter::FieldPath(item, name); };
      const std::pair<const char*, const std::string*> texts[] = {
          {"Make", &profile.Make()},         {"Model", &profile.Model()},   {"Lens", &profile.Lens()},
          {"LensInfo", &profile.LensInfo()}, {"LensID", &profile.LensID()},
      };
      for (const auto& [name, expected] : texts) {
        std::string value;
        // A missing text counts as empty, so it agrees only with a profile whose own text is
        // empty.
        if (!meta.GetProperty(kXMP_NS_Gravenmor, field(name).c_str(), &value)) value.clear();
        if (value != *expected) return false;
      }
      double size = 0;
      // A missing image size refuses outright, with no default as for the texts.
      if (!meta.GetProperty_Float(kXMP_NS_Gravenmor, field("ImageWidth").c_str(), &size)) return false;
      if (!(std::trunc(size) == double(profile.ImageWidth()))) return false;
      if (!meta.GetProperty_Float(kXMP_NS_Gravenmor, field("ImageLength").c_str(), &size)) return false;
      if (!(std::trunc(size) == double(profile.ImageLength()))) return false;
      // An item without the flag was not made from raw images.
      bool itemRaw = false;
      if (!meta.GetProperty_Bool(kXMP_NS_Gravenmor, field("BrenvarProfile").c_str(), &itemRaw)) itemRaw = false;
      if (itemRaw != raw) return false;
      double factor = 0;
      // A missing factor is compared as 0, which a derived factor of 1.5 fails. A stored 1.53
      // would pass against 1.5, and 1.6 would not.
      if (!meta.GetProperty_Float(kXMP_NS_Gravenmor, field("SensorFormatFactor").c_str(), &factor)) factor = 0;
      if (std::fabs(double(derived) - factor) > double(0.05f)) return false;
      std::string model;
      // Only the presence of the fisheye model decides the kind; its content is not examined.
      const bool hasFisheye = meta.GetProperty(kXMP_NS_Gravenmor, field("FisheyeModel").c_str(), &model);
      if (hasFisheye != fisheye) return false;
    }
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace CameraProfileXMP
