// The TIFF and EXIF tags whose form differs from their XMP properties:
// dates with sub-seconds, GPS coordinates and time, versions, flash bits,
// the OECF, spatial-frequency, CFA and device-setting tables, encoded strings
// and the ISO speed list.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPUtils-ArraysSubtrees.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/ReconcileLegacy.h"

namespace {

// Short names for the three directories used here. Date tag 306 lives in the primary one, while
// the sub-second tags and the other dates live in the EXIF one.
constexpr XMP_Uns8 kPrimary = kTIFF_PrimaryIFD, kExif = kTIFF_ExifIFD, kGPS = kTIFF_GPSInfoIFD;

bool HasTag(const TIFF_Manager& tiff, XMP_Uns8 ifd, XMP_Uns16 id) {
  TagInfo info;
  return tiff.GetTag(ifd, id, &info);
}

// Runs one conversion; a value that cannot be converted is simply skipped.
template <class F>
void Guarded(F&& conversion) {
  // Each conversion runs in its own guard, so one bad value does not stop those after it. Whatever
  // the conversion had already set before the throw stays set.
  try {
    conversion();
  } catch (...) {
  }
}

// Tags 306, 36867 and 36868 pair with 37520, 37521 and 37522; any tag other than the first two is
// taken as 36868.
XMP_Uns16 SubSecondTag(XMP_Uns16 dateTag) {
  return dateTag == 306 ? 37520 : dateTag == 36867 ? 37521 : 37522;
}

// Joins a coordinate tag with its hemisphere letter, held in the tag numbered one lower, into XMP
// text such as "40,26,33N" or "40,26.55N". Nothing is set unless both tags have the expected type
// and size.
void ImportGPSCoordinate(const TIFF_Manager& tiff, XMP_Uns16 tag, SXMPMeta* xmp,
                         XMP_StringPtr prop) {
  TagInfo ref, coord;
  // A count of 2 is the letter and its terminating zero.
  if (!tiff.GetTag(kGPS, XMP_Uns16(tag - 1), &ref) || ref.type != kTIFF_ASCIIType || ref.count != 2)
    return;
  // 24 bytes are three rationals, for degrees, minutes and seconds, each a 4-byte numerator and a
  // 4-byte denominator.
  if (!tiff.GetTag(kGPS, tag, &coord) || coord.type != kTIFF_RationalType || coord.dataLen != 24)
    return;
  const char letter = *static_cast<const char*>(ref.dataPtr);
  const auto* p = static_cast<const XMP_Uns8*>(coord.dataPtr);
  XMP_Uns32 num[3], den[3];
  for (int i = 0; i < 3; ++i)
    num[i] = tiff.GetUns32(p + 8 * i), den[i] = tiff.GetUns32(p + 8 * i + 4);
  char buffer[80];
  // Whole numbers throughout keep the form with separate seconds; any other denominator folds the
  // seconds into decimal minutes.
  if (den[0] == 1 && den[1] == 1 && den[2] == 1) {
    std::snprintf(buffer, sizeof buffer, "%lu,%lu,%lu%c", (unsigned long)num[0],
                  (unsigned long)num[1], (unsigned long)num[2], letter);
  } else {
    XMP_Uns32 maxDen = 0;
    for (int i = 0; i < 3; ++i) {
      // A value over zero is undefined and ends the import, whereas 0/0 is read as zero.
      if (den[i] == 0 && num[i] != 0) return;
      if (den[i] > maxDen) maxDen = den[i];
    }
    // The largest denominator sets the number of decimals: 10 gives one, 100 two, 1000 three. So
    // 40/1, 2655/100, 0/1 with the letter N becomes "40,26.55N".
    int digits = 1;
    for (XMP_Uns32 d = maxDen; d > 10; d /= 10) ++digits;
    const double degrees = den[0] == 0 ? 0.0 : double(num[0]) / den[0];
    const double whole = std::trunc(degrees);
    double minutes = 0;
    if (!(num[1] == 0 && den[1] == 0)) {
      minutes = (den[1] == 0 ? 0.0 : double(num[1]) / den[1]) + (degrees - whole) * 60.0;
    }
    if (num[2] != 0 && den[2] != 0) minutes += double(num[2]) / den[2] / 60.0;
    std::snprintf(buffer, sizeof buffer, "%.0f,%.*f%c", whole, digits, minutes, letter);
  }
  xmp->SetProperty(kXMP_NS_EXIF, prop, buffer);
}

// The reverse of ImportGPSCoordinate. A property that is absent removes both tags, while text that
// does not parse leaves them as they are, because nothing is written until the whole text has been
// read.
void ExportGPSCoordinate(const SXMPMeta& xmp, XMP_StringPtr prop, TIFF_Manager* tiff,
                         XMP_Uns16 tag) {
  std::string text;
  XMP_OptionBits options = 0;
  if (!xmp.GetProperty(kXMP_NS_EXIF, prop, &text, &options)) {
    tiff->DeleteTag(kGPS, XMP_Uns16(tag - 1));
    tiff->DeleteTag(kGPS, tag);
    return;
  }
  if ((options & kXMP_PropCompositeMask) != 0) return;
  const char* p = text.c_str();
  auto skipBlanks = [&] {
    while (*p == ' ' || *p == '\t') ++p;
  };
  auto digits = [&](XMP_Uns32* value) {
    skipBlanks();
    if (*p < '0' || *p > '9') return false;
    *value = 0;
    while (*p >= '0' && *p <= '9') *value = *value * 10 + XMP_Uns32(*p++ - '0');
    return true;
  };
  auto separator = [&] {
    skipBlanks();
    if (*p != ',' && *p != ';') return false;
    ++p;
    return true;
  };
  XMP_Uns32 deg, min, minDen = 1, sec = 0;
  if (!digits(&deg) || !separator() || !digits(&min)) return;
  // Decimal minutes become one rational: "26.55" turns into 2655/100 and the seconds into 0/1.
  // Digits after the sixth decimal are read past but dropped, which keeps the denominator at
  // 1000000 or below.
  if (*p == '.') {
    ++p;
    for (int n = 0; *p >= '0' && *p <= '9'; ++p, ++n)
      if (n < 6) min = min * 10 + XMP_Uns32(*p - '0'), minDen *= 10;
  } else if (!separator() || !digits(&sec)) {
    return;
  }
  // The XMP form puts the letter right after the number; a separator
  // before it is accepted too.
  skipBlanks();
  if (*p == ',' || *p == ';') ++p;
  skipBlanks();
  char letter = *p;
  // A lower-case letter is accepted but stored in upper case.
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  if (letter != 'N' && letter != 'S' && letter != 'E' && letter != 'W') return;
  const char ref[2] = {letter, 0};
  tiff->SetTag(kGPS, XMP_Uns16(tag - 1), kTIFF_ASCIIType, 2, ref);
  XMP_Uns8 bytes[24];
  // Numerators and denominators alternate, so "40,26,33N" is stored as 40/1, 26/1, 33/1. PutUns32
  // lays each number down in the stream's byte order.
  const XMP_Uns32 values[6] = {deg, 1, min, minDen, sec, 1};
  for (int i = 0; i < 6; ++i) tiff->PutUns32(values[i], bytes + 4 * i);
  tiff->SetTag(kGPS, tag, kTIFF_RationalType, 3, bytes);
}

// The time tag has no date of its own. The date comes from GPS tag 29 or, when that is absent,
// from the original or the digitized date.
void ImportGPSTimeStamp(const TIFF_Manager& tiff, SXMPMeta* xmp) {
  TagInfo stamp;
  if (!tiff.GetTag(kGPS, 7, &stamp) || stamp.type != kTIFF_RationalType || stamp.count != 3) return;
  TagInfo date;
  if (!tiff.GetTag(kGPS, 29, &date) && !tiff.GetTag(kExif, 36867, &date) &&
      !tiff.GetTag(kExif, 36868, &date))
    return;
  const auto* d = static_cast<const char*>(date.dataPtr);
  // Both "2024:05:01" with its ending zero and a full date followed by a space and a time pass.
  // Eleven bytes are the least that makes d[10] readable.
  if (date.dataLen < 11 || (d[4] != ':' && d[4] != '-') || (d[7] != ':' && d[7] != '-') ||
      (d[10] != 0 && d[10] != ' '))
    return;
  const auto* p = static_cast<const XMP_Uns8*>(stamp.dataPtr);
  double part[3];
  for (int i = 0; i < 3; ++i) {
    const XMP_Uns32 den = tiff.GetUns32(p + 8 * i + 4);
    // A zero denominator gives no defined time: nothing is imported.
    if (den == 0) return;
    part[i] = double(tiff.GetUns32(p + 8 * i)) / den;
  }
  // Parts that cannot be a time of day are not converted either.
  if (part[0] >= 24 || part[1] >= 60 || part[2] >= 61) return;
  XMP_DateTime t;
  t.year = XMP_Int32(ParseDecimalDigits(d, 4));
  t.month = XMP_Int32(ParseDecimalDigits(d + 5, 2));
  t.day = XMP_Int32(ParseDecimalDigits(d + 8, 2));
  t.hour = XMP_Int32(part[0]);
  t.minute = XMP_Int32(part[1]);
  const double seconds = part[2] + (part[1] - t.minute) * 60.0 + (part[0] - t.hour) * 3600.0;
  t.second = XMP_Int32(seconds);
  t.nanosecond = XMP_Int32((seconds - t.second) * 1e9 + 0.5);
  // A zone that is present with sign 0 marks the time as UTC, which is what GPS time tags hold.
  t.hasDate = t.hasTime = t.hasZone = 1;
  t.zoneSign = 0;
  xmp->SetProperty_Date(kXMP_NS_EXIF, "GPSTimeStamp", t);
}

// Writes the time as three rationals and the date as text. Both tags go when the property is
// absent; a property that does not read as a date leaves them alone.
void ExportGPSTimeStamp(const SXMPMeta& xmp, TIFF_Manager* tiff) {
  XMP_DateTime t;
  if (!xmp.DoesPropertyExist(kXMP_NS_EXIF, "GPSTimeStamp")) {
    tiff->DeleteTag(kGPS, 7);
    tiff->DeleteTag(kGPS, 29);
    return;
  }
  if (!xmp.GetProperty_Date(kXMP_NS_EXIF, "GPSTimeStamp", &t)) return;
  // The tags have no room for a zone, so the time must be in UTC before its parts are taken. The
  // conversion can also move the date to a neighbouring day.
  SXMPMeta::ConvertToUTCTime(&t);
  XMP_Uns32 values[6] = {XMP_Uns32(t.hour), 1, XMP_Uns32(t.minute), 1, XMP_Uns32(t.second), 1};
  if (t.nanosecond != 0) {
    // Fractional seconds are stored over a million, unless the existing tag uses another
    // denominator, which is then kept. 12.5 seconds becomes 12500000/1000000.
    double den = 1000000;
    TagInfo old;
    if (tiff->GetTag(kGPS, 7, &old) && old.type == kTIFF_RationalType && old.count == 3) {
      // Byte 20 is the denominator of the third rational: two rationals of 8 bytes, then a 4-byte
      // numerator.
      const XMP_Uns32 oldDen = tiff->GetUns32(static_cast<const XMP_Uns8*>(old.dataPtr) + 20);
      if (oldDen != 1 && oldDen != 0) den = oldDen;
    }
    double secs = t.second + t.nanosecond / 1e9;
    while (secs * den > 3999999999.0) den /= 10;
    values[4] = XMP_Uns32(secs * den);
    values[5] = XMP_Uns32(den);
  }
  XMP_Uns8 bytes[24];
  for (int i = 0; i < 6; ++i) tiff->PutUns32(values[i], bytes + 4 * i);
  tiff->SetTag(kGPS, 7, kTIFF_RationalType, 3, bytes);
  char date[32];
  const int n = std::snprintf(date, sizeof date, "%04d:%02d:%02d", t.year, t.month, t.day);
  // Exactly ten characters means a four-digit year; any other length leaves tag 29 as it is. The
  // count of 11 includes the ending zero.
  if (n == 10) tiff->SetTag(kGPS, 29, kTIFF_ASCIIType, 11, date);
}

// Handles altitudes stored as signed numbers in a tag typed as unsigned. 4294967246/1 reads as -50
// when signed and becomes "50/1" with reference "1", below sea level. Other values return early
// and keep what the standard mapping imported.
void ImportGPSAltitude(const TIFF_Manager& tiff, SXMPMeta* xmp) {
  TagInfo info;
  if (!tiff.GetTag(kGPS, 6, &info) || info.type != kTIFF_RationalType || info.count != 1) return;
  const auto* p = static_cast<const XMP_Uns8*>(info.dataPtr);
  XMP_Int64 num = XMP_Int32(tiff.GetUns32(p)), den = XMP_Int32(tiff.GetUns32(p + 4));
  // Moves the sign to the numerator, so a single test finds a negative value.
  if (den < 0) num = -num, den = -den;
  if (num >= 0) return;
  char text[48];
  std::snprintf(text, sizeof text, "%lu/%lu", (unsigned long)(-num), (unsigned long)den);
  xmp->SetProperty(kXMP_NS_EXIF, "GPSAltitude", text);
  xmp->SetProperty(kXMP_NS_EXIF, "GPSAltitudeRef", "1");
}

void ImportISOSpeed(const TIFF_Manager& tiff, SXMPMeta* xmp) {
  TagInfo info;
  if (!tiff.GetTag(kExif, 34855, &info) || info.type != kTIFF_ShortType || info.count == 0) return;
  const auto* p = static_cast<const XMP_Uns8*>(info.dataPtr);
  bool overflow = false;
  for (XMP_Uns32 i = 0; i < info.count; ++i) overflow |= tiff.GetUns16(p + 2 * i) == 0xFFFF;
  // 65535 means the real speed did not fit: a larger XMP value is kept.
  if (!overflow) xmp->DeleteProperty(kXMP_NS_EXIF, "ISOSpeedRatings");
  // Still present only in the overflow case; appending then would mix the tag's 65535 into the
  // larger XMP values.
  if (xmp->DoesPropertyExist(kXMP_NS_EXIF, "ISOSpeedRatings")) return;
  for (XMP_Uns32 i = 0; i < info.count; ++i) {
    char text[8];
    std::snprintf(text, sizeof text, "%hu", tiff.GetUns16(p + 2 * i));
    xmp->AppendArrayItem(kXMP_NS_EXIF, "ISOSpeedRatings", kXMP_PropArrayIsOrdered, text);
  }
}

// Moves the speed list from the XMP into the tag. If any item is not a number from 0 to 65535, the
// function returns before changing anything and the property stays in the XMP, the case that the
// 65535 rule in ImportISOSpeed provides for.
void ExportISOSpeed(SXMPMeta* xmp, TIFF_Manager* tiff) {
  const XMP_Index n = xmp->CountArrayItems(kXMP_NS_EXIF, "ISOSpeedRatings");
  if (!xmp->DoesPropertyExist(kXMP_NS_EXIF, "ISOSpeedRatings")) return;
  for (XMP_Index i = 1; i <= n; ++i) {
    std::string path;
    SXMPMeta::ComposeArrayItemPath(kXMP_NS_EXIF, "ISOSpeedRatings", i, &path);
    XMP_Int32 v = 0;
    if (!xmp->GetProperty_Int(kXMP_NS_EXIF, path.c_str(), &v) || v < 0 || v > 65535) return;
  }
  // An existing tag is not overwritten.
  if (!HasTag(*tiff, kExif, 34855))
    ExportArrayOfShorts(*xmp, kXMP_NS_EXIF, "ISOSpeedRatings", 34855, tiff, kExif);
  // Removed from the XMP, since the tag now carries the speed and ImportISOSpeed creates the
  // property again from it.
  xmp->DeleteProperty(kXMP_NS_EXIF, "ISOSpeedRatings");
}

void ImportUndefined4(const TIFF_Manager& tiff, XMP_Uns16 tag, SXMPMeta* xmp, XMP_StringPtr prop) {
  TagInfo info;
  if (!tiff.GetTag(kExif, tag, &info) || info.type != kTIFF_UndefinedType || info.count != 4)
    return;
  // The four bytes are characters without a terminating zero, such as 0230, so the length has to
  // be given explicitly.
  xmp->SetProperty(kXMP_NS_EXIF, prop, std::string(static_cast<const char*>(info.dataPtr), 4));
}

void ImportComponents(const TIFF_Manager& tiff, SXMPMeta* xmp) {
  TagInfo info;
  if (!tiff.GetTag(kExif, 37121, &info) || info.type != kTIFF_UndefinedType || info.count != 4)
    return;
  // Items are appended below, so earlier ones have to go first or the list would grow past four.
  xmp->DeleteProperty(kXMP_NS_EXIF, "ComponentsConfiguration");
  const auto* p = static_cast<const XMP_Uns8*>(info.dataPtr);
  for (int i = 0; i < 4; ++i)
    xmp->AppendArrayItem(kXMP_NS_EXIF, "ComponentsConfiguration", kXMP_PropArrayIsOrdered,
                         std::to_string(unsigned(p[i])));
}

// A single byte becomes its decimal text: byte 3 gives "3", not the character with that code.
void ImportUndefined1(const TIFF_Manager& tiff, XMP_Uns16 tag, SXMPMeta* xmp, XMP_StringPtr prop) {
  TagInfo info;
  if (!tiff.GetTag(kExif, tag, &info) || info.type != kTIFF_UndefinedType || info.count != 1)
    return;
  xmp->SetProperty(kXMP_NS_EXIF, prop,
                   std::to_string(unsigned(*static_cast<const XMP_Uns8*>(info.dataPtr))));
}

// Fills in a tag the file lacks; one that exists is kept whatever the XMP says.
void ExportUndefined1(const SXMPMeta& xmp, XMP_StringPtr prop, TIFF_Manager* tiff, XMP_Uns16 tag) {
  XMP_Int32 v;
  if (HasTag(*tiff, kExif, tag) || !xmp.GetProperty_Int(kXMP_NS_EXIF, prop, &v)) return;
  const XMP_Uns8 b = XMP_Uns8(v);
  tiff->SetTag(kExif, tag, kTIFF_UndefinedType, 1, &b);
}

// The tables below start with their column and row counts; false (nothing
// imported) for a value too short to hold them.
bool ImportTableSize(const TIFF_Manager& tiff, const TagInfo& info, SXMPMeta* xmp,
                     XMP_StringPtr prop, XMP_Uns32* columns, XMP_Uns32* rows) {
  if (info.dataLen < 4) return false;
  const auto* p = static_cast<const XMP_Uns8*>(info.dataPtr);
  *columns = tiff.GetUns16(p);
  *rows = tiff.GetUns16(p + 2);
  // Setting the fields already creates the structure in the XMP, so callers that later find the
  // table damaged must delete the property.
  xmp->SetStructField(kXMP_NS_EXIF, prop, kXMP_NS_EXIF, "Columns", std::to_string(*columns));
  xmp->SetStructField(kXMP_NS_EXIF, prop, kXMP_NS_EXIF, "Rows", std::to_string(*rows));
  return true;
}

void AppendField(SXMPMeta* xmp, XMP_StringPtr prop, XMP_StringPtr field, const std::string& value) {
  // Builds a path such as "OECF/exif:Names". Appending creates the ordered array on the first call
  // and extends it afterwards.
  const std::string path = std::string(prop) + "/exif:" + field;
  xmp->AppendArrayItem(kXMP_NS_EXIF, path.c_str(), kXMP_PropArrayIsOrdered, value);
}

// OECF (34856) and SpatialFrequencyResponse (41484): column names, then
// columns x rows rationals.
void ImportOECF(const TIFF_Manager& tiff, XMP_Uns16 tag, SXMPMeta* xmp, XMP_StringPtr prop,
                bool isSigned) {
  TagInfo info;
  if (!tiff.GetTag(kExif, tag, &info) || info.dataLen < 4) return;
  // Deleted first, because the appends below would otherwise add to an older table.
  xmp->DeleteProperty(kXMP_NS_EXIF, prop);
  try {
    XMP_Uns32 columns = 0, rows = 0;
    ImportTableSize(tiff, info, xmp, prop, &columns, &rows);
    const auto* p = static_cast<const XMP_Uns8*>(info.dataPtr) + 4;
    const auto* end = static_cast<const XMP_Uns8*>(info.dataPtr) + info.dataLen;
    for (XMP_Uns32 c = 0; c < columns; ++c) {
      // The search is limited to the remaining bytes, so a name without its ending zero is
      // reported instead of running past the value.
      const auto* nul = static_cast<const XMP_Uns8*>(std::memchr(p, 0, std::size_t(end - p)));
      if (nul == nullptr) XMP_Throw("OECF-SFR name overflow", kXMPErr_BadValue);
      if (!ReconcileUtils_IsUTF8(p, std::size_t(nul - p)))
        XMP_Throw("OECF-SFR name error", kXMPErr_BadValue);
      AppendField(xmp, prop, "Names",
                  std::string(reinterpret_cast<const char*>(p), std::size_t(nul - p)));
      p = nul + 1;
    }
    // The rest must be exactly columns x rows rationals of 8 bytes, which also lets the loop below
    // land on the end. The product is taken in 64 bits: 65535 x 65535 x 8 is 34358689800, too
    // large for 32.
    if (std::uint64_t(end - p) != std::uint64_t(columns) * rows * 8)
      XMP_Throw("OECF-SFR data overflow", kXMPErr_BadValue);
    for (; p < end; p += 8) {
      const XMP_Uns32 num = tiff.GetUns32(p), denom = tiff.GetUns32(p + 4);
      if (denom == 0 && num != 0) XMP_Throw("OECF-SFR data overflow", kXMPErr_BadValue);
      char text[32];
      // OECF holds signed rationals and the frequency response unsigned ones, so the same bits
      // print differently.
      if (isSigned) {
        std::snprintf(text, sizeof text, "%ld/%ld", long(XMP_Int32(num)), long(XMP_Int32(denom)));
      } else {
        std::snprintf(text, sizeof text, "%lu/%lu", static_cast<unsigned long>(num),
                      static_cast<unsigned long>(denom));
      }
      AppendField(xmp, prop, "Values", text);
    }
  } catch (const XMP_Error&) {
    // Size, names and some values may already be set; removing the property avoids leaving half a
    // table.
    xmp->DeleteProperty(kXMP_NS_EXIF, prop);
  }
}

void ImportCFAPattern(const TIFF_Manager& tiff, SXMPMeta* xmp) {
  TagInfo info;
  if (!tiff.GetTag(kExif, 41730, &info) || info.dataLen < 4) return;
  XMP_Uns32 columns = 0, rows = 0;
  ImportTableSize(tiff, info, xmp, "CFAPattern", &columns, &rows);
  // One byte per cell after the 4-byte header: a 2 x 2 pattern must be 8 bytes long. On any other
  // length the size fields set just above are removed again.
  if (std::uint64_t(columns) * rows + 4 != info.dataLen) {
    xmp->DeleteProperty(kXMP_NS_EXIF, "CFAPattern");
    return;
  }
  const auto* p = static_cast<const XMP_Uns8*>(info.dataPtr);
  for (XMP_Uns32 i = 4; i < info.dataLen; ++i)
    AppendField(xmp, "CFAPattern", "Values", std::to_string(unsigned(p[i])));
}

// UTF-16 in the stream's byte order, NUL-terminated; false when it runs
// past the end or is not valid UTF-16.
bool TakeUTF16String(const TIFF_Manager& tiff, const XMP_Uns8** p, const XMP_Uns8* end,
                     std::string* utf8) {
  // On success *p stands just past the terminating zero, ready for the next string. On failure it
  // may have moved, so the caller must give up on the whole value.
  utf8->clear();
  while (true) {
    if (end - *p < 2) return false;
    XMP_Uns32 cp = tiff.GetUns16(*p);
    *p += 2;
    if (cp == 0) return true;
    // A low surrogate is valid only as the second half of a pair.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (end - *p < 2) return false;
      const XMP_Uns32 low = tiff.GetUns16(*p);
      if (low < 0xDC00 || low > 0xDFFF) return false;
      *p += 2;
      // Each half carries ten bits above 0x10000: D83D followed by DE00 gives 0x10000 + 0xF400 +
      // 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    UTF8Unit bytes[4];
    std::size_t written = 0;
    EncodeUTF8(cp, bytes, 4, &written);
    if (written == 0) return false;
    utf8->append(reinterpret_cast<const char*>(bytes), written);
  }
}

void ImportDeviceSettings(const TIFF_Manager& tiff, SXMPMeta* xmp) {
  TagInfo info;
  if (!tiff.GetTag(kExif, 41995, &info) || info.dataLen < 4) return;
  XMP_Uns32 columns = 0, rows = 0;
  ImportTableSize(tiff, info, xmp, "DeviceSettingDescription", &columns, &rows);
  const auto* p = static_cast<const XMP_Uns8*>(info.dataPtr) + 4;
  const auto* end = static_cast<const XMP_Uns8*>(info.dataPtr) + info.dataLen;
  std::string setting;
  // Strings are read until the value ends; the column and row counts do not limit how many. One
  // bad string discards the whole property, including settings already appended.
  while (p < end) {
    if (!TakeUTF16String(tiff, &p, end, &setting)) {
      xmp->DeleteProperty(kXMP_NS_EXIF, "DeviceSettingDescription");
      return;
    }
    AppendField(xmp, "DeviceSettingDescription", "Settings", setting);
  }
}

// The one-bit fields in the order of bits 0, 5 and 6. ExportFlash spells the same names itself, so
// a change has to be made in both places.
constexpr const char* kFlashBits[] = {"Fired", "Function", "RedEyeMode"};

// Splits the 16-bit tag into fields: bit 0 fired, bits 1 and 2 return, bits 3 and 4 mode, bit 5
// function, bit 6 red-eye. The value 25 gives Fired "True", Return "0", Mode "3" and "False" for
// the other two.
void ImportFlash(const TIFF_Manager& tiff, SXMPMeta* xmp) {
  XMP_Uns16 value;
  if (!tiff.GetTagShort(kExif, 37385, &value)) return;
  auto flag = [&](XMP_StringPtr field, int bit) {
    xmp->SetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, field,
                        (value >> bit) & 1 ? "True" : "False");
  };
  flag(kFlashBits[0], 0);
  xmp->SetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Return",
                      std::to_string((value >> 1) & 3));
  xmp->SetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, "Mode",
                      std::to_string((value >> 3) & 3));
  flag(kFlashBits[1], 5);
  flag(kFlashBits[2], 6);
}

// Packs the fields back into the bits ImportFlash reads, but only when the file has no flash tag.
// A missing field leaves its bits at zero: Fired "True" with Mode "3" gives 1 + 24 = 25.
void ExportFlash(const SXMPMeta& xmp, TIFF_Manager* tiff) {
  if (!xmp.DoesPropertyExist(kXMP_NS_EXIF, "Flash") || HasTag(*tiff, kExif, 37385)) return;
  XMP_Uns16 value = 0;
  auto field = [&](XMP_StringPtr name, XMP_Int32* out) {
    std::string text;
    if (!xmp.GetStructField(kXMP_NS_EXIF, "Flash", kXMP_NS_EXIF, name, &text)) return false;
    // Flags may be spelled as words in either of two cases; any other text is read as a decimal
    // number, and text that is no number counts as 0.
    if (text == "True" || text == "False" || text == "true" || text == "false")
      *out = SXMPMeta::ConvertToBool(text.c_str()) ? 1 : 0;
    else
      *out = XMP_Int32(std::strtol(text.c_str(), nullptr, 10));
    return true;
  };
  XMP_Int32 v;
  if (field("Fired", &v) && v) value |= 1;
  // Masked to two bits, so that a larger number cannot spill into the neighbouring field.
  if (field("Return", &v)) value |= XMP_Uns16((v & 3) << 1);
  if (field("Mode", &v)) value |= XMP_Uns16((v & 3) << 3);
  if (field("Function", &v) && v) value |= 1 << 5;
  if (field("RedEyeMode", &v) && v) value |= 1 << 6;
  tiff->SetTagShort(kExif, 37385, value);
}

void ImportEncoded(const TIFF_Manager& tiff, XMP_Uns8 ifd, XMP_Uns16 tag, SXMPMeta* xmp,
                   XMP_StringPtr prop, bool altText) {
  std::string text;
  if (!tiff.GetTagEncodedString(ifd, tag, &text)) return;
  // The property takes the text as a C string: padding after a NUL would
  // make an empty comment look like text.
  text.resize(std::strlen(text.c_str()));
  // Fixed-size text tags are often filled up with blanks; after trimming, a tag of nothing but
  // blanks sets no property.
  text.resize(TrimTrailingSpaces(text.data(), text.size()));
  if (text.empty()) return;
  if (altText)
    xmp->SetLocalizedText(kXMP_NS_EXIF, prop, "", text);
  else
    xmp->SetProperty(kXMP_NS_EXIF, prop, text);
}

// Plain ASCII text is stored one byte per character, and anything else as Unicode.
void SetEncoded(TIFF_Manager* tiff, XMP_Uns8 ifd, XMP_Uns16 tag, const std::string& text) {
  const XMP_Uns8 encoding =
      ReconcileUtils_IsASCII(text.data(), text.size()) ? kTIFF_EncodeASCII : kTIFF_EncodeUnicode;
  tiff->SetTagEncodedString(ifd, tag, text, encoding);
}

// Written only when the tag is absent and the property is simple, non-empty text.
void ExportGPSText(const SXMPMeta& xmp, XMP_StringPtr prop, TIFF_Manager* tiff, XMP_Uns16 tag) {
  std::string text;
  XMP_OptionBits options = 0;
  if (HasTag(*tiff, kGPS, tag) || !xmp.GetProperty(kXMP_NS_EXIF, prop, &text, &options)) return;
  if (text.empty() || (options & kXMP_PropCompositeMask) != 0) return;
  SetEncoded(tiff, kGPS, tag, text);
}

// A text tag whose bytes already read as this text (a Latin-1 tag, say)
// keeps its bytes.
void SetTextTag(TIFF_Manager* tiff, XMP_Uns16 tag, const std::string& text) {
  TagInfo old;
  std::string current;
  if (tiff->GetTag(kPrimary, tag, &old) && old.type == kTIFF_ASCIIType &&
      !TagTextDiffers(old, text, &current))
    return;
  // The count includes the terminating zero that c_str() supplies.
  tiff->SetTag(kPrimary, tag, kTIFF_ASCIIType, XMP_Uns32(text.size() + 1), text.c_str());
}

// Tags 270 and 33432 from a language alternative of dc.
void ExportDCText(const SXMPMeta& xmp, XMP_StringPtr prop, TIFF_Manager* tiff, XMP_Uns16 tag) {
  std::string text;
  if (xmp.GetLocalizedText(kXMP_NS_DC, prop, "", &text))
    SetTextTag(tiff, tag, text);
  else
    tiff->DeleteTag(kPrimary, tag);
}

}  // namespace

// Turns a date tag and its sub-second partner into one XMP date. A tag of another type, length or
// punctuation is ignored and leaves the property as it was.
void ImportTIFFDate(const TIFF_Manager& tiff, const TagInfo& dateInfo, SXMPMeta* xmp,
                    XMP_StringPtr ns, XMP_StringPtr prop) {
  Guarded([&] {
    const auto* d = static_cast<const char*>(dateInfo.dataPtr);
    // "YYYY:MM:DD HH:MM:SS" is 19 characters plus the ending zero. The exact length makes the
    // fixed positions read below valid.
    if (dateInfo.type != kTIFF_ASCIIType || dateInfo.dataLen != 20) return;
    if (d[4] != ':' || d[7] != ':' || d[10] != ' ' || d[13] != ':' || d[16] != ':') return;
    XMP_DateTime t;
    t.year = XMP_Int32(ParseDecimalDigits(d, 4));
    t.month = XMP_Int32(ParseDecimalDigits(d + 5, 2));
    t.day = XMP_Int32(ParseDecimalDigits(d + 8, 2));
    t.hour = XMP_Int32(ParseDecimalDigits(d + 11, 2));
    t.minute = XMP_Int32(ParseDecimalDigits(d + 14, 2));
    t.second = XMP_Int32(ParseDecimalDigits(d + 17, 2));
    t.hasDate = t.year != 0 || t.month != 0 || t.day != 0;
    // A time of all zeros counts as no time, so midnight becomes a date alone; a non-zero
    // sub-second value turns the time back on.
    t.hasTime = t.hour != 0 || t.minute != 0 || t.second != 0;
    TagInfo sub;
    if (tiff.GetTag(kExif, SubSecondTag(dateInfo.id), &sub) && sub.type == kTIFF_ASCIIType) {
      const auto* s = static_cast<const char*>(sub.dataPtr);
      std::size_t digits = 0;
      while (digits < sub.dataLen && digits < 9 && s[digits] >= '0' && s[digits] <= '9') ++digits;
      XMP_Int32 ns9 = XMP_Int32(ParseDecimalDigits(s, digits));
      // The digits are a decimal fraction, scaled to nanoseconds: "25" becomes 250000000. Nine
      // digits at most are read, which keeps the number within 32 bits.
      for (std::size_t k = digits; k < 9; ++k) ns9 *= 10;
      t.nanosecond = ns9;
      if (ns9 != 0) t.hasTime = 1;
    }
    xmp->SetProperty_Date(ns, prop, t);
  });
}

// Writes an XMP date into its tag and sub-second partner, or deletes both when the property is
// absent. If the text does not convert and throws, the guard leaves both tags untouched.
void ExportTIFFDate(XMP_StringPtr ns, const SXMPMeta& xmp, XMP_StringPtr prop, TIFF_Manager* tiff,
                    XMP_Uns16 tag) {
  Guarded([&] {
    const XMP_Uns8 ifd = tag == 306 ? kPrimary : kExif;
    const XMP_Uns16 subTag = SubSecondTag(tag);
    std::string text;
    if (!xmp.GetProperty(ns, prop, &text)) {
      tiff->DeleteTag(ifd, tag);
      tiff->DeleteTag(kExif, subTag);
      return;
    }
    XMP_DateTime t;
    SXMPMeta::ConvertToDate(text.c_str(), &t);
    // A tag that already holds this date stays as it is: the XMP text drops
    // zero seconds, and blanking them would change an untouched value.
    TagInfo old;
    if (tiff->GetTag(ifd, tag, &old)) {
      // The old tag goes through the importer into a scratch object, so both sides are compared
      // under the same reading rules, sub-seconds included.
      SXMPMeta current;
      ImportTIFFDate(*tiff, old, &current, ns, prop);
      XMP_DateTime was;
      if (current.GetProperty_Date(ns, prop, &was) && was.year == t.year && was.month == t.month &&
          was.day == t.day && was.hour == t.hour && was.minute == t.minute &&
          was.second == t.second && was.nanosecond == t.nanosecond)
        return;
    }
    char out[32];
    std::snprintf(out, sizeof out, "%04d:%02d:%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    // The text's length shows how precise the date is; parts it does not give are blanked, not
    // written as zeros. "2024-05" has 7 characters, so day, hour, minute and second become blanks
    // while the separators stay.
    const std::size_t len = text.size();
    auto blank = [&](int from, int to) {
      for (int i = from; i <= to; ++i) out[i] = ' ';
    };
    if (len < 18) blank(17, 18);
    if (len < 15) blank(14, 15);
    if (len < 12) blank(11, 12);
    if (len < 9) blank(8, 9);
    if (len < 6) blank(5, 6);
    if (len < 1) blank(0, 3);
    // Fixes the text at 19 characters, matching the count of 20 that ImportTIFFDate requires.
    out[19] = 0;
    tiff->SetTag(ifd, tag, kTIFF_ASCIIType, 20, out);
    if (t.nanosecond != 0) {
      char frac[16];
      // Nine digits keep the leading zeros: 5000000 nanoseconds prints as "005000000" and is
      // stored as "005". Without them it would read back as half a second.
      std::snprintf(frac, sizeof frac, "%09d", t.nanosecond);
      std::size_t n = std::strlen(frac);
      while (n > 1 && frac[n - 1] == '0') --n;
      frac[n] = 0;
      tiff->SetTag(kExif, subTag, kTIFF_ASCIIType, XMP_Uns32(n + 1), frac);
    } else {
      // An old fraction would otherwise be combined with the new date on the next import.
      tiff->DeleteTag(kExif, subTag);
    }
  });
}

// Imports the tags that map directly first, then those that need a conversion of their own. The
// altitude step depends on this order, as it overwrites the standard result for negative values.
void ImportTIFFAndEXIF(SXMPMeta* xmp, const TIFF_Manager& tiff) {
  ImportStandardMappings(kPrimary, tiff, xmp);
  ImportStandardMappings(kExif, tiff, xmp);
  ImportStandardMappings(kGPS, tiff, xmp);
  Guarded([&] { ImportGPSAltitude(tiff, xmp); });

  TagInfo info;
  // These two dates are taken from the tags only when the XMP has none, so an existing XMP date is
  // not replaced here.
  if (!xmp->DoesPropertyExist(kXMP_NS_EXIF, "DateTimeOriginal") &&
      tiff.GetTag(kExif, 36867, &info) && info.type == kTIFF_ASCIIType)
    ImportTIFFDate(tiff, info, xmp, kXMP_NS_EXIF, "DateTimeOriginal");
  if (!xmp->DoesPropertyExist(kXMP_NS_XMP, "ModifyDate") && tiff.GetTag(kPrimary, 306, &info) &&
      info.type == kTIFF_ASCIIType)
    ImportTIFFDate(tiff, info, xmp, kXMP_NS_XMP, "ModifyDate");

  Guarded([&] { ImportISOSpeed(tiff, xmp); });
  Guarded([&] { ImportUndefined4(tiff, 36864, xmp, "ExifVersion"); });
  Guarded([&] { ImportUndefined4(tiff, 40960, xmp, "FlashpixVersion"); });
  Guarded([&] { ImportComponents(tiff, xmp); });
  Guarded([&] { ImportEncoded(tiff, kExif, 37510, xmp, "UserComment", true); });
  Guarded([&] { ImportOECF(tiff, 34856, xmp, "OECF", true); });
  Guarded([&] { ImportFlash(tiff, xmp); });
  Guarded([&] { ImportOECF(tiff, 41484, xmp, "SpatialFrequencyResponse", false); });
  Guarded([&] { ImportUndefined1(tiff, 41728, xmp, "FileSource"); });
  Guarded([&] { ImportUndefined1(tiff, 41729, xmp, "SceneType"); });
  Guarded([&] { ImportCFAPattern(tiff, xmp); });
  Guarded([&] { ImportDeviceSettings(tiff, xmp); });

  Guarded([&] {
    TagInfo v;
    if (!tiff.GetTag(kGPS, 0, &v) || v.type != kTIFF_ByteType || v.count != 4) return;
    const auto* p = static_cast<const XMP_Uns8*>(v.dataPtr);
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
    xmp->SetProperty(kXMP_NS_EXIF, "GPSVersionID", text);
  });
  Guarded([&] { ImportGPSCoordinate(tiff, 2, xmp, "GPSLatitude"); });
  Guarded([&] { ImportGPSCoordinate(tiff, 4, xmp, "GPSLongitude"); });
  Guarded([&] { ImportGPSTimeStamp(tiff, xmp); });
  Guarded([&] { ImportGPSCoordinate(tiff, 20, xmp, "GPSDestLatitude"); });
  Guarded([&] { ImportGPSCoordinate(tiff, 22, xmp, "GPSDestLongitude"); });
  Guarded([&] { ImportEncoded(tiff, kGPS, 27, xmp, "GPSProcessingMethod", false); });
  Guarded([&] { ImportEncoded(tiff, kGPS, 28, xmp, "GPSAreaInformation", false); });
}

// The counterpart of ImportTIFFAndEXIF. Some tags follow the XMP, and are deleted when their
// property is gone; others, such as versions, flash and GPS text, are filled in only when the file
// lacks them. The XMP is not constant here because ExportISOSpeed removes its property.
void ExportTIFFAndEXIF(SXMPMeta* xmp, TIFF_Manager* tiff) {
  ExportStandardMappings(tiff, kPrimary, *xmp);
  ExportStandardMappings(tiff, kExif, *xmp);
  ExportStandardMappings(tiff, kGPS, *xmp);

  Guarded([&] { ExportDCText(*xmp, "description", tiff, 270); });
  Guarded([&] {
    std::string text;
    if (!xmp->GetLocalizedText(kXMP_NS_EXIF, "UserComment", "", &text))
      tiff->DeleteTag(kExif, 37510);
    else
      SetEncoded(tiff, kExif, 37510, text);
  });
  // The digitized date is refreshed only where the file already has it; a creation date in the XMP
  // does not add the tag.
  if (HasTag(*tiff, kExif, 36868)) ExportTIFFDate(kXMP_NS_XMP, *xmp, "CreateDate", tiff, 36868);
  ExportTIFFDate(kXMP_NS_EXIF, *xmp, "DateTimeOriginal", tiff, 36867);
  ExportTIFFDate(kXMP_NS_XMP, *xmp, "ModifyDate", tiff, 306);

  Guarded([&] { ExportISOSpeed(xmp, tiff); });
  Guarded([&] {
    // Tag 315 follows the list of creators: no property deletes the tag, a property that is not an
    // array leaves it alone, and an array is joined into one string.
    if (!xmp->DoesPropertyExist(kXMP_NS_DC, "creator")) {
      tiff->DeleteTag(kPrimary, 315);
      return;
    }
    XMP_OptionBits options = 0;
    std::string unused;
    xmp->GetProperty(kXMP_NS_DC, "creator", &unused, &options);
    if ((options & kXMP_PropValueIsArray) == 0) return;
    std::string joined;
    XMPTreeUtils::CatenateArrayItems(*xmp, &joined);
    SetTextTag(tiff, 315, joined);
  });
  Guarded([&] { ExportDCText(*xmp, "rights", tiff, 33432); });
  Guarded([&] {
    std::string text;
    // The tag holds exactly four characters, so a version text of any other length is not written.
    if (HasTag(*tiff, kExif, 36864) || !xmp->GetProperty(kXMP_NS_EXIF, "ExifVersion", &text) ||
        text.size() != 4)
      return;
    tiff->SetTag(kExif, 36864, kTIFF_UndefinedType, 4, text.data());
  });
  Guarded([&] {
    // The tag has four one-byte components, so a list with more or fewer items is not exported. An
    // item that is not a number is stored as 0.
    if (HasTag(*tiff, kExif, 37121) ||
        xmp->CountArrayItems(kXMP_NS_EXIF, "ComponentsConfiguration") != 4)
      return;
    XMP_Uns8 bytes[4];
    for (XMP_Index i = 1; i <= 4; ++i) {
      std::string path;
      SXMPMeta::ComposeArrayItemPath(kXMP_NS_EXIF, "ComponentsConfiguration", i, &path);
      XMP_Int32 v = 0;
      xmp->GetProperty_Int(kXMP_NS_EXIF, path.c_str(), &v);
      bytes[i - 1] = XMP_Uns8(v);
    }
    tiff->SetTag(kExif, 37121, kTIFF_UndefinedType, 4, bytes);
  });
  Guarded([&] { ExportFlash(*xmp, tiff); });
  Guarded([&] { ExportUndefined1(*xmp, "FileSource", tiff, 41728); });
  Guarded([&] { ExportUndefined1(*xmp, "SceneType", tiff, 41729); });
  Guarded([&] {
    std::string text;
    if (HasTag(*tiff, kGPS, 0) || !xmp->GetProperty(kXMP_NS_EXIF, "GPSVersionID", &text)) return;
    unsigned v[4];
    // All four numbers must be there and each must fit in a byte; otherwise the tag is not
    // written.
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]) != 4) return;
    XMP_Uns8 bytes[4];
    for (int i = 0; i < 4; ++i) {
      if (v[i] > 255) return;
      bytes[i] = XMP_Uns8(v[i]);
    }
    tiff->SetTag(kGPS, 0, kTIFF_ByteType, 4, bytes);
  });

  Guarded([&] { ExportGPSCoordinate(*xmp, "GPSLatitude", tiff, 2); });
  Guarded([&] { ExportGPSCoordinate(*xmp, "GPSLongitude", tiff, 4); });
  Guarded([&] { ExportGPSTimeStamp(*xmp, tiff); });
  // The destination coordinates, tags 20 and 22, are written only when the property exists and the
  // tag does not. The test comes first because ExportGPSCoordinate would delete the tags for a
  // missing property.
  for (const auto& dest :
       {std::pair<XMP_StringPtr, XMP_Uns16>{"GPSDestLatitude", 22 - 2}, {"GPSDestLongitude", 22}}) {
    Guarded([&] {
      if (xmp->DoesPropertyExist(kXMP_NS_EXIF, dest.first) && !HasTag(*tiff, kGPS, dest.second))
        ExportGPSCoordinate(*xmp, dest.first, tiff, dest.second);
    });
  }
  Guarded([&] { ExportGPSText(*xmp, "GPSProcessingMethod", tiff, 27); });
  Guarded([&] { ExportGPSText(*xmp, "GPSAreaInformation", tiff, 28); });
}
