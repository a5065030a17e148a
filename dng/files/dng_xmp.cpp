/*
 * Reads and writes XMP properties as typed values on top of dng_xmp_toolkit, which holds the
 * property tree. Getters fetch the text and parse it, reporting failure by returning false;
 * setters format a value and store it as text. The Sync methods build on these pairs to reconcile
 * a value held by the caller with the one in the XMP, and option flags decide which side wins and
 * whether the property is kept. Image size, sample layout and orientation are handled by small
 * wrappers with fixed namespaces and names.
 */
#include "dng/files/dng_xmp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "dng/files/dng_metadata.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"

namespace {

// Trailing zeros, then a trailing point, go.
void TrimDecimal(char* text) {
  // Without a decimal point the zeros are significant: "100" must stay, while "2.500" becomes
  // "2.5" and "3.000" becomes "3".
  if (!std::strchr(text, '.')) return;
  size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '0') text[--n] = 0;
  if (n > 0 && text[n - 1] == '.') text[--n] = 0;
}

}  // namespace

dng_xmp::dng_xmp(dng_memory_allocator& allocator)
    : fAllocator(allocator), fToolkit(std::make_unique<dng_xmp_toolkit>()) {}

// The toolkit is copied into a new object owned by this one, while the allocator is the same as
// the source's.
dng_xmp::dng_xmp(const dng_xmp& xmp)
    : fAllocator(xmp.fAllocator), fToolkit(std::make_unique<dng_xmp_toolkit>(*xmp.fToolkit)) {}

dng_xmp::~dng_xmp() = default;

// Turns a failed allocation into the library's own memory error, so callers need to handle only
// one kind of exception.
std::unique_ptr<dng_xmp> dng_xmp::Clone() const {
  try {
    return std::make_unique<dng_xmp>(*this);
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  }
}

void dng_xmp::Parse(dng_host& host, const void* buffer, uint32 count) {
  fToolkit->Parse(host, static_cast<const char*>(buffer), count);
}

std::unique_ptr<dng_memory_block> dng_xmp::Serialize(bool asPacket, uint32 targetBytes, uint32 padBytes, bool forJPEG,
                                                     bool compact) const {
  return fToolkit->Serialize(fAllocator, asPacket, targetBytes, padBytes, forJPEG, compact);
}

void dng_xmp::MergeFromJPEG(const dng_xmp& xmp) { fToolkit->MergeFromJPEG(*xmp.fToolkit); }

// A null or empty path is ignored, so the toolkit is asked only about a named property.
void dng_xmp::RemoveEmptyStringOrArray(const char* ns, const char* path) {
  if (path == nullptr || path[0] == 0) return;
  if (fToolkit->IsEmptyString(ns, path) || fToolkit->IsEmptyArray(ns, path)) fToolkit->Remove(ns, path);
}

void dng_xmp::RemoveEmptyStringsAndArrays(const char* ns) { fToolkit->IteratePaths(*this, ns); }

void dng_xmp::SetString(const char* ns, const char* path, const dng_utf8_string& s) {
  fToolkit->Set(ns, path, s.Get());
}

void dng_xmp::SetCleanString(const char* ns, const char* path, const dng_utf8_string& s) {
  fToolkit->SetCleanString(ns, path, s);
}

bool dng_xmp::GetString(const char* ns, const char* path, dng_utf8_string& s) const {
  return fToolkit->GetString(ns, path, s);
}

bool dng_xmp::GetStringList(const char* ns, const char* path, dng_string_list& list) const {
  return fToolkit->GetStringList(ns, path, list);
}

void dng_xmp::SetStringList(const char* ns, const char* path, const dng_string_list& list, bool isBag) {
  fToolkit->SetStringList(ns, path, list, isBag);
}

bool dng_xmp::GetStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName,
                             dng_utf8_string& s) const {
  return fToolkit->GetStructField(ns, path, fieldNS, fieldName, s);
}

void dng_xmp::SetStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName,
                             const char* text) {
  fToolkit->SetStructField(ns, path, fieldNS, fieldName, text);
}

void dng_xmp::SetCleanStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName,
                                  const dng_utf8_string& s) {
  dng_utf8_string clean(s);
  clean.SetLineEndings('\n');
  std::string out;
  for (const char* p = clean.Get(); *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // Drops control characters, tabs included, but keeps line breaks. The byte is compared as
    // unsigned so that the bytes of multi-byte UTF-8 characters, 0x80 and up, count as large
    // values and stay.
    if (c >= 0x20 || c == '\n' || c == '\r') out.push_back(*p);
  }
  fToolkit->SetStructField(ns, path, fieldNS, fieldName, out.c_str());
}

// ---- Typed values ----

namespace {

// The property's text, when present and not empty.
bool ReadPropertyText(const dng_xmp& xmp, const char* ns, const char* path, dng_utf8_string& s) {
  return xmp.GetString(ns, path, s) && s.NotEmpty();
}

}  // namespace

// Text that matches neither word counts as no value, and x keeps what it held.
bool dng_xmp::GetBoolean(const char* ns, const char* path, bool& x) const {
  dng_utf8_string s;
  if (!ReadPropertyText(*this, ns, path, s)) return false;
  if (s.Matches("True")) {
    x = true;
    return true;
  }
  if (s.Matches("False")) {
    x = false;
    return true;
  }
  return false;
}

void dng_xmp::SetBoolean(const char* ns, const char* path, bool x) { fToolkit->Set(ns, path, x ? "True" : "False"); }

// Parsing stops at the first character that doesn't fit, so "12 mm" reads as 12. On failure x is
// left alone, and SyncValue depends on that in the numeric getters it is given.
bool dng_xmp::GetInt32(const char* ns, const char* path, int32& x) const {
  dng_utf8_string s;
  int value = 0;
  if (!ReadPropertyText(*this, ns, path, s) || std::sscanf(s.Get(), "%d", &value) != 1) return false;
  x = value;
  return true;
}

void dng_xmp::SetInt32(const char* ns, const char* path, int32 x, bool usePlus) {
  char text[32];
  // The plus sign is for values above zero only: 5 gives "+5", while 0 and -5 are written as "0"
  // and "-5".
  std::snprintf(text, sizeof(text), (usePlus && x > 0) ? "+%d" : "%d", static_cast<int>(x));
  fToolkit->Set(ns, path, text);
}

bool dng_xmp::Get_uint32(const char* ns, const char* path, uint32& x) const {
  dng_utf8_string s;
  unsigned value = 0;
  if (!ReadPropertyText(*this, ns, path, s) || std::sscanf(s.Get(), "%u", &value) != 1) return false;
  x = value;
  return true;
}

void dng_xmp::Set_uint32(const char* ns, const char* path, uint32 x) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(x));
  fToolkit->Set(ns, path, text);
}

bool dng_xmp::GetReal64(const char* ns, const char* path, real64& x) const {
  dng_utf8_string s;
  double value = 0;
  if (!ReadPropertyText(*this, ns, path, s) || std::sscanf(s.Get(), "%lf", &value) != 1) return false;
  x = value;
  return true;
}

void dng_xmp::SetReal64(const char* ns, const char* path, real64 x, uint32 places, bool trim, bool usePlus) {
  // The largest double has 309 digits before the point, so 400 characters hold any finite value
  // with a moderate number of places.
  char text[400];
  std::snprintf(text, sizeof(text), (usePlus && x > 0.0) ? "+%0.*f" : "%0.*f", static_cast<int>(places), x);
  // With 3 places, 2.5 is first formatted as "2.500" and then stored as "2.5".
  if (trim) TrimDecimal(text);
  fToolkit->Set(ns, path, text);
}

bool dng_xmp::Get_urational(const char* ns, const char* path, dng_unsigned_rational& r) const {
  dng_utf8_string s;
  unsigned n = 0, d = 0;
  // Both numbers and the slash are required, so a plain "5" fails. A zero denominator is refused
  // too, since Sync_urational takes it to mean that no value is recorded.
  if (!ReadPropertyText(*this, ns, path, s) || std::sscanf(s.Get(), "%u/%u", &n, &d) != 2 || d == 0) return false;
  r = dng_unsigned_rational(n, d);
  return true;
}

void dng_xmp::Set_urational(const char* ns, const char* path, const dng_unsigned_rational& r) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u/%u", static_cast<unsigned>(r.n), static_cast<unsigned>(r.d));
  fToolkit->Set(ns, path, text);
}

bool dng_xmp::Get_srational(const char* ns, const char* path, dng_signed_rational& r) const {
  dng_utf8_string s;
  int n = 0, d = 0;
  // Same rules as the unsigned form, with a sign allowed on either number.
  if (!ReadPropertyText(*this, ns, path, s) || std::sscanf(s.Get(), "%d/%d", &n, &d) != 2 || d == 0) return false;
  r = dng_signed_rational(n, d);
  return true;
}

void dng_xmp::Set_srational(const char* ns, const char* path, const dng_signed_rational& r) {
  char text[32];
  std::snprintf(text, sizeof(text), "%d/%d", static_cast<int>(r.n), static_cast<int>(r.d));
  fToolkit->Set(ns, path, text);
}

// An invalid digest gives an empty string unless allowInvalid is set, and SetFingerprint takes the
// empty string as a request to remove the property. The buffer holds 32 hex digits and the
// terminator.
dng_utf8_string dng_xmp::EncodeFingerprint(const dng_digest16& print, bool allowInvalid) {
  dng_utf8_string s;
  if (print.IsValid() || allowInvalid) {
    char text[33];
    print.ToHexText(text);
    s.Set(text);
  }
  return s;
}

// The text must be exactly 32 characters and parse as hex. On failure a fresh digest is returned,
// so nothing half-parsed gets out.
dng_digest16 dng_xmp::DecodeFingerprint(const dng_utf8_string& s) {
  dng_digest16 print;
  if (s.Length() == 32 && print.FromHexText(s.Get())) return print;
  return dng_digest16();
}

bool dng_xmp::GetFingerprint(const char* ns, const char* path, dng_digest16& print) const {
  dng_utf8_string s;
  if (!ReadPropertyText(*this, ns, path, s)) return false;
  const dng_digest16 temp = DecodeFingerprint(s);
  // DecodeFingerprint has no separate error result, so a null digest is treated as a missing value
  // and print is left unchanged.
  if (temp.IsNull()) return false;
  print = temp;
  return true;
}

void dng_xmp::SetFingerprint(const char* ns, const char* path, const dng_digest16& print, bool allowInvalid) {
  const dng_utf8_string s = EncodeFingerprint(print, allowInvalid);
  if (s.IsEmpty()) {
    // Removing the property keeps an earlier fingerprint from staying behind when there is no
    // longer one to store.
    fToolkit->Remove(ns, path);
  } else {
    fToolkit->Set(ns, path, s.Get());
  }
}

void dng_xmp::SetVersion(const char* ns, const char* path, uint32 version) {
  const unsigned b0 = (version >> 24) & 0xFF, b1 = (version >> 16) & 0xFF, b2 = (version >> 8) & 0xFF,
                 b3 = version & 0xFF;
  char text[32];
  if (b3 != 0) {
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b0, b1, b2, b3);
  } else if (b2 != 0) {
    std::snprintf(text, sizeof(text), "%u.%u.%u", b0, b1, b2);
  } else {
    std::snprintf(text, sizeof(text), "%u.%u", b0, b1);
  }
  fToolkit->Set(ns, path, text);
}

// ---- Image structure and orientation ----

void dng_xmp::ClearImageInfo() {
  // These describe the layout of one particular image and go stale when the metadata is used with
  // another. Orientation isn't in the list and is cleared separately by ClearOrientation.
  static const char* const kTIFF[] = {
      "ImageWidth",      "ImageLength",         "BitsPerSample", "Compression", "PhotometricInterpretation",
      "SamplesPerPixel", "PlanarConfiguration", "XResolution",   "YResolution", "ResolutionUnit"};
  for (const char* name : kTIFF) Remove(XMP_NS_TIFF, name);
  Remove(XMP_NS_EXIF, "PixelXDimension");
  Remove(XMP_NS_EXIF, "PixelYDimension");
  Remove(XMP_NS_GRAVENMOR, "ColorMode");
  Remove(XMP_NS_GRAVENMOR, "ICCProfile");
}

// The size is stored under both the TIFF and the EXIF names, so the two must be updated together
// to agree.
void dng_xmp::SetImageSize(const dng_int_point& size) {
  Set_uint32(XMP_NS_TIFF, "ImageWidth", static_cast<uint32>(size.h));
  Set_uint32(XMP_NS_TIFF, "ImageLength", static_cast<uint32>(size.v));
  Set_uint32(XMP_NS_EXIF, "PixelXDimension", static_cast<uint32>(size.h));
  Set_uint32(XMP_NS_EXIF, "PixelYDimension", static_cast<uint32>(size.v));
}

void dng_xmp::SetSampleInfo(uint32 samplesPerPixel, uint32 bitsPerSample) {
  Set_uint32(XMP_NS_TIFF, "SamplesPerPixel", samplesPerPixel);
  char text[16];
  std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(bitsPerSample));
  dng_string_list list;
  // One entry for each sample: 3 samples of 16 bits give a list of three "16" texts.
  for (uint32 i = 0; i < samplesPerPixel; ++i) list.Append(dng_utf8_string(text));
  SetStringList(XMP_NS_TIFF, "BitsPerSample", list, false);
}

void dng_xmp::SetPhotometricInterpretation(uint32 pi) { Set_uint32(XMP_NS_TIFF, "PhotometricInterpretation", pi); }

void dng_xmp::SetResolution(const dng_unsigned_rational& xResolution, const dng_unsigned_rational& yResolution,
                            uint32 unit) {
  Set_urational(XMP_NS_TIFF, "XResolution", xResolution);
  Set_urational(XMP_NS_TIFF, "YResolution", yResolution);
  Set_uint32(XMP_NS_TIFF, "ResolutionUnit", unit);
}

dng_orientation dng_xmp::GetOrientation() const {
  uint32 x = 0;
  // Values outside 1 to 8 are treated like a missing property and give the default orientation.
  if (Get_uint32(XMP_NS_TIFF, "Orientation", x) && x >= 1 && x <= 8) return dng_orientation(x);
  return dng_orientation();
}

void dng_xmp::ClearOrientation() { Remove(XMP_NS_TIFF, "Orientation"); }

void dng_xmp::SetOrientation(const dng_orientation& orientation) {
  Set_uint32(XMP_NS_TIFF, "Orientation", orientation.TIFFValue());
}

void dng_xmp::SyncOrientation(dng_metadata& metadata, bool xmpIsMaster) {
  dng_xmp_sync_orientation(xmpIsMaster, metadata, *this);
}

// The XMP value is used when it is valid and either the XMP is master or the metadata has no base
// orientation. Otherwise the metadata's orientation is written over it. If the XMP says 6 and the
// metadata already has a value, 6 wins only with xmpIsMaster set.
void dng_xmp_sync_orientation(bool xmpIsMaster, dng_metadata& metadata, dng_xmp& xmp) {
  uint32 x = 0;
  if (xmp.Get_uint32(XMP_NS_TIFF, "Orientation", x) && x >= 1 && x <= 8 &&
      (xmpIsMaster || !metadata.HasBaseOrientation())) {
    metadata.SetBaseOrientation(dng_orientation(x));
  } else {
    xmp.SetOrientation(metadata.BaseOrientation());
  }
}

// ---- Sync primitives ----

namespace {

// Shared rules for the number types; recorded says whether the caller already holds a value.
// Suppose value is a recorded 5 and the XMP says 7. With preferXMP, value becomes 7. With
// preferNonXMP or no preference, the XMP is rewritten to 5. If nothing was recorded, 7 is read
// unless ignoreXMP is set. With removeXMP, the property is gone afterwards whichever side won.
template <class T, class Read, class Write>
void SyncValue(dng_xmp& xmp, const char* ns, const char* path, T& value, bool recorded, uint32 options, Read read,
               Write write) {
  const bool remove = (options & dng_xmp::removeXMP) != 0;
  // Tested first, so it overrides both preferences. The property is replaced or removed without
  // being read.
  if (options & dng_xmp::ignoreXMP) {
    if (recorded && !remove) {
      write(value);
    } else {
      xmp.Remove(ns, path);
    }
    return;
  }
  // Comes before the preferXMP test, so a recorded value wins if both preferences are set.
  if ((options & dng_xmp::preferNonXMP) && recorded) {
    if (remove) {
      xmp.Remove(ns, path);
    } else {
      write(value);
    }
    return;
  }
  if ((options & dng_xmp::preferXMP) || !recorded) {
    // After a failed read the code goes on to the write below, so read must leave value untouched
    // when it returns false.
    if (read(value)) {
      if (remove) xmp.Remove(ns, path);
      return;
    }
  }
  if (remove) {
    xmp.Remove(ns, path);
  } else if (recorded) {
    write(value);
  }
}

}  // namespace

// A default value counts as not recorded, so it gives way to the XMP and is never written to it.
void dng_xmp::Sync_uint32(const char* ns, const char* path, uint32& x, bool isDefault, uint32 options) {
  SyncValue(
      *this, ns, path, x, !isDefault, options, [&](uint32& v) { return Get_uint32(ns, path, v); },
      [&](uint32& v) { Set_uint32(ns, path, v); });
}

void dng_xmp::Sync_urational(const char* ns, const char* path, dng_unsigned_rational& r, uint32 options) {
  // A zero denominator marks a rational that has no value yet.
  SyncValue(
      *this, ns, path, r, r.d != 0, options, [&](dng_unsigned_rational& v) { return Get_urational(ns, path, v); },
      [&](dng_unsigned_rational& v) { Set_urational(ns, path, v); });
}

void dng_xmp::Sync_srational(const char* ns, const char* path, dng_signed_rational& r, uint32 options) {
  SyncValue(
      *this, ns, path, r, r.d != 0, options, [&](dng_signed_rational& v) { return Get_srational(ns, path, v); },
      [&](dng_signed_rational& v) { Set_srational(ns, path, v); });
}

// Follows the same order of rules as SyncValue, with an empty string standing for no recorded
// value. Returns true only when s was taken from the XMP, so the caller can tell which side
// supplied it.
bool dng_xmp::SyncString(const char* ns, const char* path, dng_utf8_string& s, uint32 options) {
  const bool remove = (options & removeXMP) != 0;
  if (options & ignoreXMP) {
    if (s.IsEmpty() || remove) {
      Remove(ns, path);
    } else {
      SetCleanString(ns, path, s);
    }
    return false;
  }
  if ((options & preferNonXMP) && s.NotEmpty()) {
    if (remove) {
      Remove(ns, path);
    } else {
      SetCleanString(ns, path, s);
    }
    return false;
  }
  if ((options & preferXMP) || s.IsEmpty()) {
    if (GetString(ns, path, s)) {
      if (remove) Remove(ns, path);
      return true;
    }
  }
  if (remove) {
    Remove(ns, path);
  } else if (s.NotEmpty()) {
    SetCleanString(ns, path, s);
  }
  return false;
}

void dng_xmp::SyncStringList(const char* ns, const char* path, dng_string_list& list, bool isBag, uint32 options) {
  // Done before any option is looked at, so it applies even when the XMP list is about to be
  // replaced.
  fToolkit->ValidateStringList(ns, path);
  if (options & ignoreXMP) {
    if (list.Count() == 0) {
      Remove(ns, path);
    } else {
      SetStringList(ns, path, list, isBag);
    }
    return;
  }
  const bool empty = list.Count() == 0;
  // Comes down to this: read the XMP if the list is empty, or if preferXMP is set without
  // preferNonXMP.
  if ((!(options & preferNonXMP) || empty) && ((options & preferXMP) || empty)) {
    if (GetStringList(ns, path, list)) return;
    // With nothing in the XMP and nothing in the list there is nothing to write, and an empty list
    // isn't stored.
    if (empty) return;
  }
  SetStringList(ns, path, list, isBag);
}

bool dng_xmp::SyncAltLangDefault(const char* ns, const char* path, dng_utf8_string& s, uint32 options) {
  if (options & ignoreXMP) {
    if (s.IsEmpty()) {
      Remove(ns, path);
    } else {
      fToolkit->SetAltLangDefault(ns, path, s);
    }
    return false;
  }
  // Same choice as in SyncStringList: the XMP is read when s is empty or when preferXMP stands
  // alone. In the remaining cases s is written over the default-language text.
  if ((!(options & preferNonXMP) || s.IsEmpty()) && ((options & preferXMP) || s.IsEmpty())) {
    if (fToolkit->GetAltLangDefault(ns, path, s)) return true;
    if (s.IsEmpty()) return false;
  }
  fToolkit->SetAltLangDefault(ns, path, s);
  return false;
}

// Converts the array to texts, lets SyncStringList choose the side, then parses the outcome back,
// so data and count end up matching whichever list won. data must have room for maxCount values,
// since the unused tail is cleared.
void dng_xmp::Sync_uint32_array(const char* ns, const char* path, uint32* data, uint32& count, uint32 maxCount,
                                uint32 options) {
  dng_string_list list;
  for (uint32 i = 0; i < count && i < maxCount; ++i) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(data[i]));
    list.Append(dng_utf8_string(text));
  }
  SyncStringList(ns, path, list, false, options);
  count = 0;
  for (uint32 i = 0; i < list.Count() && i < maxCount; ++i) {
    unsigned value = 0;
    // An entry that isn't a number is skipped and later ones move down. With maxCount 4, the texts
    // "1", "x" and "3" give 1 3 0 0 and a count of 2.
    if (std::sscanf(list[i].Get(), "%u", &value) == 1) data[count++] = value;
  }
  for (uint32 i = count; i < maxCount; ++i) data[i] = 0;
}
