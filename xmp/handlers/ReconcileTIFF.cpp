/*
 * Converts between TIFF/EXIF tags and XMP properties by means of tables, and holds the text
 * helpers that the conversions share. Both table passes pick a table and namespace by IFD and walk
 * its rows up to the end mark, skipping rows without a name. The import checks a tag's type and
 * count and turns its values into property text; the export parses that text back into the tag's
 * type, with the row's mode deciding whether an existing tag is replaced, kept or deleted. Each
 * row has its own exception guard, so one bad value does not stop the others.
 */
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/WinNls.h"
#include "xmp/XMPUtils-ArraysSubtrees.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/handlers/ReconcileLegacy.h"

namespace {

struct Mapping {
  XMP_Uns16 tag;
  XMP_Uns16 type;    // 0: SHORT or LONG
  // Only a count of 1 is enforced on import. Any other number just makes a non-ASCII row an array:
  // BitsPerSample is listed with 3, yet a tag with a single value is accepted and gives an array
  // of one item.
  XMP_Uns32 count;   // 0: any
  XMP_Uns32 mode;    // 0 never, 1 export/delete, 2 export/keep, 3 only when the file lacks it
  const char* name;  // empty: a special conversion handles the tag
};

constexpr XMP_Uns16 S = kTIFF_ShortType, R = kTIFF_RationalType, A = kTIFF_ASCIIType,
                    U = kTIFF_UndefinedType, SR = kTIFF_SRationalType, B = kTIFF_ByteType;
// Every table must end with a row of this tag, because the passes have no other bound. Zero would
// not do as the mark, since the GPS table has a real tag 0.
constexpr XMP_Uns16 kEnd = 0xFFFF;

// Tags that describe how the pixels are stored have mode 0: they are shown in the XMP, but an edit
// there must not change how the image is decoded. Orientation and resolution have mode 2, so they
// can be updated, but a missing property does not delete them.
const Mapping kPrimaryMappings[] = {{256, 0, 1, 0, "ImageWidth"},
                                    {257, 0, 1, 0, "ImageLength"},
                                    {258, S, 3, 0, "BitsPerSample"},
                                    {259, S, 1, 0, "Compression"},
                                    {262, S, 1, 0, "PhotometricInterpretation"},
                                    {274, S, 1, 2, "Orientation"},
                                    {277, S, 1, 0, "SamplesPerPixel"},
                                    {284, S, 1, 0, "PlanarConfiguration"},
                                    {530, S, 2, 0, "YCbCrSubSampling"},
                                    {531, S, 1, 0, "YCbCrPositioning"},
                                    {282, R, 1, 2, "XResolution"},
                                    {283, R, 1, 2, "YResolution"},
                                    {296, S, 1, 2, "ResolutionUnit"},
                                    {301, S, 768, 0, "TransferFunction"},
                                    {318, R, 2, 0, "WhitePoint"},
                                    {319, R, 6, 0, "PrimaryChromaticities"},
                                    {529, R, 3, 0, "YCbCrCoefficients"},
                                    {532, R, 6, 0, "ReferenceBlackWhite"},
                                    {306, A, 20, 1, ""},
                                    {270, A, 0, 1, ""},
                                    {271, A, 0, 3, "Make"},
                                    {272, A, 0, 3, "Model"},
                                    {305, A, 0, 1, "Software"},
                                    {315, A, 0, 1, ""},
                                    {33432, A, 0, 1, ""},
                                    {kEnd, 0, 0, 0, ""}};

// Most rows describe the exposure and have mode 3, so a value already in the file wins over the
// XMP. The rows of UNDEFINED type have no name, in line with the table passes, which do not
// convert such data.
const Mapping kExifMappings[] = {{36864, U, 4, 3, ""},
                                 {40960, U, 4, 0, ""},
                                 {40961, S, 1, 3, "ColorSpace"},
                                 {37121, U, 4, 3, ""},
                                 {37122, R, 1, 3, "CompressedBitsPerPixel"},
                                 {40962, 0, 1, 3, "PixelXDimension"},
                                 {40963, 0, 1, 3, "PixelYDimension"},
                                 {37510, U, 0, 1, ""},
                                 {40964, A, 0, 1, "RelatedSoundFile"},
                                 {36867, A, 20, 1, ""},
                                 {36868, A, 20, 1, ""},
                                 {33434, R, 1, 3, "ExposureTime"},
                                 {33437, R, 1, 3, "FNumber"},
                                 {34850, S, 1, 3, "ExposureProgram"},
                                 {34852, A, 0, 3, "SpectralSensitivity"},
                                 {34855, S, 0, 3, ""},
                                 {34856, U, 0, 0, ""},
                                 {37377, SR, 1, 3, "ShutterSpeedValue"},
                                 {37378, R, 1, 3, "ApertureValue"},
                                 {37379, SR, 1, 3, "BrightnessValue"},
                                 {37380, SR, 1, 3, "ExposureBiasValue"},
                                 {37381, R, 1, 3, "MaxApertureValue"},
                                 {37382, R, 1, 3, "SubjectDistance"},
                                 {37383, S, 1, 3, "MeteringMode"},
                                 {37384, S, 1, 3, "LightSource"},
                                 {37385, S, 1, 3, ""},
                                 {37386, R, 1, 3, "FocalLength"},
                                 {37396, S, 0, 0, "SubjectArea"},
                                 {41483, R, 1, 3, "FlashEnergy"},
                                 {41484, U, 0, 3, ""},
                                 {41486, R, 1, 3, "FocalPlaneXResolution"},
                                 {41487, R, 1, 3, "FocalPlaneYResolution"},
                                 {41488, S, 1, 3, "FocalPlaneResolutionUnit"},
                                 {41492, S, 2, 0, "SubjectLocation"},
                                 {41493, R, 1, 3, "ExposureIndex"},
                                 {41495, S, 1, 3, "SensingMethod"},
                                 {41728, U, 1, 3, ""},
                                 {41729, U, 1, 3, ""},
                                 {41730, U, 0, 3, ""},
                                 {41985, S, 1, 0, "CustomRendered"},
                                 {41986, S, 1, 3, "ExposureMode"},
                                 {41987, S, 1, 3, "WhiteBalance"},
                                 {41988, R, 1, 3, "DigitalZoomRatio"},
                                 {41989, S, 1, 3, "FocalLengthIn35mmFilm"},
                                 {41990, S, 1, 3, "SceneCaptureType"},
                                 {41991, S, 1, 3, "GainControl"},
                                 {41992, S, 1, 3, "Contrast"},
                                 {41993, S, 1, 3, "Saturation"},
                                 {41994, S, 1, 3, "Sharpness"},
                                 {41995, U, 0, 3, ""},
                                 {41996, S, 1, 3, "SubjectDistanceRange"},
                                 {42016, A, 33, 3, "ImageUniqueID"},
                                 {kEnd, 0, 0, 0, ""}};

// These rows share the exif namespace with the table above. Coordinates and time stamps have no
// name, because their three rationals belong together as one value and the plain array import
// would split them.
const Mapping kGPSMappings[] = {{0, B, 4, 3, ""},
                                {2, R, 3, 1, ""},
                                {4, R, 3, 1, ""},
                                {5, B, 1, 1, "GPSAltitudeRef"},
                                {6, R, 1, 1, "GPSAltitude"},
                                {7, R, 3, 1, ""},
                                {8, A, 0, 3, "GPSSatellites"},
                                {9, A, 2, 3, "GPSStatus"},
                                {10, A, 2, 3, "GPSMeasureMode"},
                                {11, R, 1, 3, "GPSDOP"},
                                {12, A, 2, 3, "GPSSpeedRef"},
                                {13, R, 1, 3, "GPSSpeed"},
                                {14, A, 2, 3, "GPSTrackRef"},
                                {15, R, 1, 3, "GPSTrack"},
                                {16, A, 2, 3, "GPSImgDirectionRef"},
                                {17, R, 1, 3, "GPSImgDirection"},
                                {18, A, 0, 3, "GPSMapDatum"},
                                {20, R, 3, 3, ""},
                                {22, R, 3, 3, ""},
                                {23, A, 2, 3, "GPSDestBearingRef"},
                                {24, R, 1, 3, "GPSDestBearing"},
                                {25, A, 2, 3, "GPSDestDistanceRef"},
                                {26, R, 1, 3, "GPSDestDistance"},
                                {27, U, 0, 3, ""},
                                {28, U, 0, 3, ""},
                                {30, S, 1, 3, "GPSDifferential"},
                                {kEnd, 0, 0, 0, ""}};

const Mapping kISOSpeedMapping = {34855, S, 0, 3, "ISOSpeedRatings"};

// An ASCII row is one text whatever its count says, because that count is in bytes: a date with
// count 20 is a single value.
bool IsSingleValued(const Mapping& m) { return m.count == 1 || m.type == A; }

// Sets the namespace together with the table, so the two cannot get out of step. An unknown IFD
// throws, and since both passes call this outside their per-row guard, the exception reaches their
// caller.
const Mapping* TableFor(XMP_Uns8 ifd, XMP_StringPtr* ns) {
  switch (ifd) {
    case kTIFF_PrimaryIFD: *ns = kXMP_NS_TIFF; return kPrimaryMappings;
    case kTIFF_ExifIFD: *ns = kXMP_NS_EXIF; return kExifMappings;
    case kTIFF_GPSInfoIFD: *ns = kXMP_NS_EXIF; return kGPSMappings;
    default: XMP_Throw("Invalid IFD for standard mappings", kXMPErr_InternalFailure);
  }
}

// The attribute lets the compiler check the arguments against the format string, which plain
// varargs would not.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // The longest text made here is a signed rational such as "-2147483648/-2147483648" with 23
  // characters, so 64 bytes leave ample room.
  char buffer[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// The text of value i of a tag, by its actual type.
std::string ValueText(const TIFF_Manager& tiff, const TagInfo& info, XMP_Uns32 i) {
  // Values lie back to back, so the offset is i times the size of the actual type: item 1 of a
  // rational tag starts 8 bytes in. The caller must keep i below info.count, as nothing is checked
  // here.
  const auto* p =
      static_cast<const XMP_Uns8*>(info.dataPtr) + std::size_t(i) * TIFF_TypeSize(info.type);
  switch (info.type) {
    case kTIFF_ByteType: return Format("%hu", XMP_Uns16(p[0]));
    case kTIFF_ShortType: return Format("%hu", tiff.GetUns16(p));
    case kTIFF_LongType: return Format("%lu", (unsigned long)tiff.GetUns32(p));
    // The fraction is not reduced, so 720/10 stays "720/10" and an export gives back the same pair
    // of numbers.
    case kTIFF_RationalType:
      return Format("%lu/%lu", (unsigned long)tiff.GetUns32(p),
                    (unsigned long)tiff.GetUns32(p + 4));
    // The cast to a signed byte comes first so that the sign survives widening: 0xFF gives "-1",
    // not "255".
    case kTIFF_SByteType: return Format("%hd", XMP_Int16(XMP_Int8(p[0])));
    case kTIFF_SShortType: return Format("%hd", XMP_Int16(tiff.GetUns16(p)));
    case kTIFF_SLongType: return Format("%ld", long(XMP_Int32(tiff.GetUns32(p))));
    case kTIFF_SRationalType:
      return Format("%ld/%ld", long(XMP_Int32(tiff.GetUns32(p))),
                    long(XMP_Int32(tiff.GetUns32(p + 4))));
    case kTIFF_FloatType: {
      std::string text;
      SXMPMeta::ConvertFromFloat(tiff.GetFloat(p), &text);
      return text;
    }
    case kTIFF_DoubleType: {
      std::string text;
      SXMPMeta::ConvertFromFloat(tiff.GetDouble(p), &text);
      return text;
    }
    // ASCII and UNDEFINED data have no numeric form and give an empty text.
    default: return {};
  }
}

// The tag's text as UTF-8, trimmed; empty when nothing remains.
std::string TagText(const TagInfo& info) {
  // Trimming writes a NUL into its buffer, so it is done on a copy and not on the manager's data.
  std::string bytes(static_cast<const char*>(info.dataPtr), info.dataLen);
  bytes.resize(TrimTrailingSpaces(bytes.data(), bytes.size()));
  // UTF-8 is tried first, and only bytes that are not valid UTF-8 are taken for text in the local
  // code page. The other order would garble tags already written as UTF-8.
  if (bytes.empty() || ReconcileUtils_IsUTF8(bytes.data(), bytes.size())) return bytes;
  return LocalTextToUTF8(bytes.data(), bytes.size());
}

void ImportSingle(const TIFF_Manager& tiff, const TagInfo& info, SXMPMeta* xmp, XMP_StringPtr ns,
                  XMP_StringPtr name) {
  if (info.type == kTIFF_ASCIIType) {
    const std::string text = TagText(info);
    // A blank tag sets nothing, so a property already in the XMP keeps its value.
    if (!text.empty()) xmp->SetProperty(ns, name, text);
  } else if (info.type == kTIFF_FloatType || info.type == kTIFF_DoubleType) {
    const auto* p = info.dataPtr;
    xmp->SetProperty_Float(ns, name,
                           info.type == kTIFF_FloatType ? tiff.GetFloat(p) : tiff.GetDouble(p));
  } else if (info.count >= 1) {
    xmp->SetProperty(ns, name, ValueText(tiff, info, 0));
  }
}

void ImportArray(const TIFF_Manager& tiff, const TagInfo& info, SXMPMeta* xmp, XMP_StringPtr ns,
                 XMP_StringPtr name) {
  // Items are appended, so the old array has to go first; otherwise importing three values a
  // second time would leave six items. A tag with a count of 0 leaves the property deleted.
  xmp->DeleteProperty(ns, name);
  for (XMP_Uns32 i = 0; i < info.count; ++i)
    xmp->AppendArrayItem(ns, name, kXMP_PropArrayIsOrdered, ValueText(tiff, info, i));
}

// One unsigned number with nothing after it.
bool ReadUnsigned(const std::string& text, unsigned long* value) {
  char extra;
  // The %c catches anything after the number: "300" converts one field and passes, "300dpi"
  // converts two and fails, and an empty text converts none.
  return std::sscanf(text.c_str(), "%lu%c", value, &extra) == 1;
}

// Writes one text value in the type that the row asks for, not the type the file had. A numeric
// text that does not parse returns early and leaves an existing tag unchanged.
void ExportSingle(const Mapping& m, const std::string& text, TIFF_Manager* tiff, XMP_Uns8 ifd) {
  char extra;
  switch (m.type) {
    case 0: {
      unsigned long v;
      if (!ReadUnsigned(text, &v)) return;
      // Rows of type 0 take the smaller type that fits: 4000 is written as a SHORT, 70000 as a
      // LONG.
      if (v <= 0xFFFF)
        tiff->SetTagShort(ifd, m.tag, XMP_Uns16(v));
      else
        tiff->SetTagLong(ifd, m.tag, XMP_Uns32(v));
      return;
    }
    case kTIFF_ByteType: {
      unsigned short v;
      if (std::sscanf(text.c_str(), "%hu%c", &v, &extra) != 1) return;
      const XMP_Uns8 b = XMP_Uns8(v);
      tiff->SetTag(ifd, m.tag, kTIFF_ByteType, 1, &b);
      return;
    }
    case kTIFF_ASCIIType:
      // The count of an ASCII tag includes the closing NUL, so "Auto" is written with count 5. The
      // text goes out as the UTF-8 it is, without conversion to the local code page.
      tiff->SetTag(ifd, m.tag, kTIFF_ASCIIType, XMP_Uns32(text.size() + 1), text.c_str());
      return;
    case kTIFF_ShortType: {
      unsigned long v;
      if (!ReadUnsigned(text, &v)) return;
      tiff->SetTagShort(ifd, m.tag, XMP_Uns16(v));
      return;
    }
    case kTIFF_RationalType:
    case kTIFF_SRationalType: {
      XMP_Uns32 num = 0, den = 1;
      int fields;
      if (m.type == kTIFF_RationalType) {
        unsigned long n = 0, d = 1;
        fields = std::sscanf(text.c_str(), "%lu/%lu%c", &n, &d, &extra);
        num = XMP_Uns32(n), den = XMP_Uns32(d);
      } else {
        long n = 0, d = 1;
        fields = std::sscanf(text.c_str(), "%ld/%ld%c", &n, &d, &extra);
        // A negative number is stored as its 32-bit two's complement, so -1 becomes 0xFFFFFFFF and
        // ValueText reads it back as -1.
        num = XMP_Uns32(XMP_Int32(n)), den = XMP_Uns32(XMP_Int32(d));
      }
      // A plain "72" fills one field and is written as 72/1, and "1/200" fills two. Text after the
      // fraction, as in "1/200s", makes three fields and is refused, as is a text with no number.
      if (fields == 1)
        den = 1;
      else if (fields != 2)
        return;
      // The numerator comes first, then the denominator. Both are put in place through the
      // manager, the counterpart of the GetUns32 calls in ValueText.
      XMP_Uns8 bytes[8];
      tiff->PutUns32(num, bytes);
      tiff->PutUns32(den, bytes + 4);
      tiff->SetTag(ifd, m.tag, m.type, 1, bytes);
      return;
    }
    default: return;
  }
}

}  // namespace

// ---------------------------------------------------------------- text utilities

XMP_Uns32 ParseDecimalDigits(const char* text, std::size_t maxDigits) {
  // Stops at the first character that is no digit or after maxDigits, so "2024:05" with 4 gives
  // 2024. A text that starts with something else gives 0, which the caller cannot tell from a real
  // zero.
  XMP_Uns32 value = 0;
  for (std::size_t i = 0; i < maxDigits && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10 + XMP_Uns32(text[i] - '0');
  return value;
}

std::size_t TrimTrailingSpaces(char* text, std::size_t length) {
  std::size_t kept = length;
  while (kept > 0 && (text[kept - 1] == ' ' || text[kept - 1] == 0)) --kept;
  // The NUL is written only when something was cut, so it falls inside the given length: "Hi  "
  // with length 4 returns 2 and sets text[2]. An untrimmed text is not touched, as text[length]
  // may lie outside the buffer.
  if (kept < length) text[kept] = 0;
  return kept;
}

// An empty text counts as ASCII, so the two converters below return it without a system call.
bool ReconcileUtils_IsASCII(const void* bytes, std::size_t length) {
  const auto* p = static_cast<const XMP_Uns8*>(bytes);
  for (std::size_t i = 0; i < length; ++i)
    if (p[i] >= 0x80) return false;
  return true;
}

bool ReconcileUtils_IsUTF8(const void* bytes, std::size_t length) {
  const auto* p = static_cast<const XMP_Uns8*>(bytes);
  for (std::size_t i = 0; i < length;) {
    const XMP_Uns8 b = p[i];
    // The number of continuation bytes follows from the leading bits of the first byte. A
    // continuation byte in first place, 0x80 to 0xBF, matches no case and fails the text.
    std::size_t follow;
    if (b < 0x80)
      follow = 0;
    else if ((b & 0xE0) == 0xC0)
      follow = 1;
    else if ((b & 0xF0) == 0xE0)
      follow = 2;
    else if ((b & 0xF8) == 0xF0)
      follow = 3;
    else
      return false;
    // A sequence cut off by the end of the text is refused before its bytes are read. The
    // subtraction cannot wrap, because i is below length here.
    if (follow > length - i - 1) return false;
    // The mask clears the length marker of the first byte. For 0xC3 0xA9 follow is 1 and 0xC3 &
    // 0x3F leaves 3; the second byte adds 0x29, so cp is 3 * 64 + 41 = 233, or U+00E9.
    XMP_Uns32 cp = b & (0x7Fu >> follow);
    for (std::size_t k = 1; k <= follow; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8: an
    // XMP parser refuses the packet that carries them.
    static constexpr XMP_Uns32 kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // kSmallest is indexed by the number of continuation bytes. The pair 0xC0 0x80 decodes to 0,
    // which is below the 0x80 that two bytes must reach, so it is refused as overlong.
    if (cp < kSmallest[follow] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += follow + 1;
  }
  return true;
}

namespace {
// Windows converts between code pages only by way of UTF-16, so there are two conversions, each
// called once for the size and once for the data. A failed size call gives an empty string.
std::string ConvertCodePages(UINT from, UINT to, const void* bytes, std::size_t length) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty input is answered here.
  if (length == 0) return {};
  const auto* src = static_cast<LPCSTR>(bytes);
  // The explicit length keeps the closing NUL out of the count, so the result has exactly the
  // converted characters and no terminator to strip.
  const int units = MultiByteToWideChar(from, 0, src, int(length), nullptr, 0);
  if (units <= 0) return {};
  std::vector<WCHAR> wide(static_cast<std::size_t>(units));
  MultiByteToWideChar(from, 0, src, int(length), wide.data(), units);
  // The last two arguments must be null when the target is CP_UTF8, or the call fails.
  const int outBytes = WideCharToMultiByte(to, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (outBytes <= 0) return {};
  std::string out(std::size_t(outBytes), '\0');
  WideCharToMultiByte(to, 0, wide.data(), units, out.data(), outBytes, nullptr, nullptr);
  return out;
}
}  // namespace

std::string LocalTextToUTF8(const void* bytes, std::size_t length) {
  // ASCII reads the same in UTF-8, so the bytes can be copied and both system calls saved.
  if (ReconcileUtils_IsASCII(bytes, length))
    return std::string(static_cast<const char*>(bytes), length);
  return ConvertCodePages(CP_ACP, CP_UTF8, bytes, length);
}

// The input must already be UTF-8. Characters that the local code page lacks are replaced during
// the conversion, so a text does not always survive the way there and back.
std::string UTF8ToLocalText(const void* bytes, std::size_t length) {
  if (ReconcileUtils_IsASCII(bytes, length))
    return std::string(static_cast<const char*>(bytes), length);
  return ConvertCodePages(CP_UTF8, CP_ACP, bytes, length);
}

// ---------------------------------------------------------------- table passes

void ImportStandardMappings(XMP_Uns8 ifd, const TIFF_Manager& tiff, SXMPMeta* xmp) {
  XMP_StringPtr ns;
  const Mapping* table = TableFor(ifd, &ns);
  for (const Mapping* m = table; m->tag != kEnd; ++m) {
    // Rows without a name have no single property to fill, so this pass leaves them alone.
    if (*m->name == 0) continue;
    try {
      TagInfo info;
      if (!tiff.GetTag(ifd, m->tag, &info) || info.type == kTIFF_UndefinedType) continue;
      // The file's type must be the row's type, except that type 0 takes SHORT or LONG, as both
      // are usual for image sizes. A mismatch skips the tag and leaves the property as it was.
      const bool typeOK =
          info.type == m->type ||
          (m->type == 0 && (info.type == kTIFF_ShortType || info.type == kTIFF_LongType));
      // ImageWidth with two values is refused, since nothing says which one would be meant.
      if (!typeOK || (m->count == 1 && info.count != 1)) continue;
      if (IsSingleValued(*m))
        ImportSingle(tiff, info, xmp, ns, m->name);
      else
        ImportArray(tiff, info, xmp, ns, m->name);
    } catch (...) {
      // A tag that cannot be read or set is left out.
    }
  }
}

void ExportStandardMappings(TIFF_Manager* tiff, XMP_Uns8 ifd, const SXMPMeta& xmp) {
  XMP_StringPtr ns;
  const Mapping* table = TableFor(ifd, &ns);
  for (const Mapping* m = table; m->tag != kEnd; ++m) {
    if (m->mode == 0 || *m->name == 0) continue;
    try {
      TagInfo info;
      // The lookup comes before the property is read, because every mode depends on whether the
      // file already has the tag.
      const bool found = tiff->GetTag(ifd, m->tag, &info);
      // Under mode 3 the value in the file stands, whatever the XMP says: an edited Make in the
      // XMP does not replace the tag.
      if (found && m->mode == 3) continue;
      std::string value;
      XMP_OptionBits options = 0;
      if (xmp.GetProperty(ns, m->name, &value, &options)) {
        if (found && info.type == kTIFF_UndefinedType) continue;
        if (IsSingleValued(*m)) {
          // An array or structure has no single text to write, so the tag keeps its present value.
          if ((options & kXMP_PropCompositeMask) == 0) ExportSingle(*m, value, tiff, ifd);
        } else if ((options & kXMP_PropValueIsArray) != 0 && m->type == kTIFF_ShortType) {
          ExportArrayOfShorts(xmp, ns, m->name, m->tag, tiff, ifd);
        }
      } else if (found && m->mode == 1) {
        // A property missing from the XMP counts as deleted by the user only under mode 1:
        // removing Software drops the tag, while a missing Orientation, mode 2, leaves it in
        // place.
        tiff->DeleteTag(ifd, m->tag);
      }
    } catch (...) {
      // A property that does not convert is not exported.
    }
  }
}

void ExportArrayOfShorts(const SXMPMeta& xmp, XMP_StringPtr ns, XMP_StringPtr propName,
                         XMP_Uns16 tag, TIFF_Manager* tiff, XMP_Uns8 ifd) {
  const XMP_Index n = xmp.CountArrayItems(ns, propName);
  // An empty or missing array removes the tag, so that no tag with a count of 0 is written.
  if (n <= 0) {
    tiff->DeleteTag(ifd, tag);
    return;
  }
  std::vector<XMP_Uns8> bytes(std::size_t(n) * 2);
  // XMP array items are numbered from 1 but the bytes from 0, hence the i - 1: item 3 goes to
  // bytes 4 and 5.
  for (XMP_Index i = 1; i <= n; ++i) {
    std::string path;
    SXMPMeta::ComposeArrayItemPath(ns, propName, i, &path);
    XMP_Int32 v = 0;
    xmp.GetProperty_Int(ns, path.c_str(), &v);
    tiff->PutUns16(XMP_Uns16(v), &bytes[std::size_t(i - 1) * 2]);
  }
  // The count is in values, not bytes: three items take 6 bytes and are written with count 3.
  tiff->SetTag(ifd, tag, kTIFF_ShortType, XMP_Uns32(n), bytes.data());
}
