/*
 * Provides the byte-order handling and the typed tag access that TIFF tag stores share.
 * CheckTIFFHeader sets the byte order, and the numeric readers and writers then follow it. The
 * typed getters rest on GetTag and the typed setters on SetTag, so a derived class supplies the
 * storage. Numeric getters succeed only for a single value of the right type, and a null output
 * pointer turns a getter into a mere test.
 */
#include "xmp/TIFF_Manager.h"

#include <bit>
#include <cstring>
#include <vector>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMP_Error.h"

namespace {

XMP_Uns16 Swap(XMP_Uns16 v) { return __builtin_bswap16(v); }
XMP_Uns32 Swap(XMP_Uns32 v) { return __builtin_bswap32(v); }
XMP_Uns64 Swap(XMP_Uns64 v) { return __builtin_bswap64(v); }

// Copies the bytes because a value may start at an odd address in the stream. Callers pass
// bigEndian as reverse, which relies on a little-endian host: big-endian bytes 00 2A load as
// 0x2A00 and are swapped to 42.
template <class T>
T Load(const void* p, bool reverse) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return reverse ? Swap(v) : v;
}

template <class T>
void Store(T v, void* p, bool reverse) {
  if (reverse) v = Swap(v);
  std::memcpy(p, &v, sizeof v);
}

}  // namespace

// Zero marks an unknown type, which the parsers use to skip an entry. Type 5, for instance, gives
// 8 bytes per value.
XMP_Uns32 TIFF_TypeSize(XMP_Uns16 type) {
  static const XMP_Uns8 kSizes[kTIFF_LastType + 1] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  return type <= kTIFF_LastType ? kSizes[type] : 0;
}

XMP_Uns16 TIFF_Manager::GetUns16(const void* p) const { return Load<XMP_Uns16>(p, bigEndian); }
XMP_Uns32 TIFF_Manager::GetUns32(const void* p) const { return Load<XMP_Uns32>(p, bigEndian); }
// The bytes are put in order as an integer first, so a reversed bit pattern never exists as a
// float, where it might be altered.
float TIFF_Manager::GetFloat(const void* p) const { return std::bit_cast<float>(GetUns32(p)); }
double TIFF_Manager::GetDouble(const void* p) const {
  return std::bit_cast<double>(Load<XMP_Uns64>(p, bigEndian));
}
void TIFF_Manager::PutUns16(XMP_Uns16 v, void* p) const { Store(v, p, bigEndian); }
void TIFF_Manager::PutUns32(XMP_Uns32 v, void* p) const { Store(v, p, bigEndian); }
void TIFF_Manager::PutFloat(float v, void* p) const { PutUns32(std::bit_cast<XMP_Uns32>(v), p); }
void TIFF_Manager::PutDouble(double v, void* p) const {
  Store(std::bit_cast<XMP_Uns64>(v), p, bigEndian);
}

// Reads only the first 8 bytes, while length is that of the whole stream; the file parser relies
// on this and has just those bytes at hand. Returns the primary IFD offset, or 0 when there is
// none.
XMP_Uns32 TIFF_Manager::CheckTIFFHeader(const XMP_Uns8* tiff, XMP_Uns32 length) {
  if (length < 8) XMP_Throw("The TIFF is too small", kXMPErr_BadTIFF);
  // Always read as big-endian, whatever order was set before, so the constants below show the
  // bytes as they stand in the stream.
  const XMP_Uns32 prefix = Load<XMP_Uns32>(tiff, true);
  if (prefix == 0x4D4D002A) {
    bigEndian = true;
  } else if (prefix == 0x49492A00) {
    bigEndian = false;
  } else {
    XMP_Throw("Unrecognized TIFF prefix", kXMPErr_BadTIFF);
  }
  nativeEndian = !bigEndian;
  // Needs the byte order set just above.
  const XMP_Uns32 ifdOffset = GetUns32(tiff + 4);
  // Behind the 8-byte header, an IFD takes at least 6 bytes. A 14-byte stream therefore allows
  // offset 8 only, and length - 6 cannot wrap because shorter streams have already been refused.
  if (ifdOffset != 0 && (length < 14 || ifdOffset < 8 || ifdOffset > length - 6)) {
    XMP_Throw("Invalid primary IFD offset", kXMPErr_BadTIFF);
  }
  return ifdOffset;
}

namespace {

// The tag's value bytes when it has this type and size.
const XMP_Uns8* Exact(const TIFF_Manager& m, XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns16 type,
                      XMP_Uns32 size) {
  TagInfo info;
  if (!m.GetTag(ifd, id, &info) || info.type != type || info.dataLen != size) return nullptr;
  return static_cast<const XMP_Uns8*>(info.dataPtr);
}

// Runs read on the exact tag's bytes unless only a test was asked for.
template <class Read>
bool Typed(const TIFF_Manager& m, XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns16 type, XMP_Uns32 size,
           bool wanted, Read&& read) {
  TagInfo info;
  if (!m.GetTag(ifd, id, &info) || info.type != type || info.dataLen != size) return false;
  if (info.dataPtr == nullptr) return false;  // a file value that was not loaded
  // The reader runs only when wanted, so the getters' lambdas can write through their output
  // pointers without testing them.
  if (wanted) read(static_cast<const XMP_Uns8*>(info.dataPtr));
  return true;
}

}  // namespace

// Takes one short or one long. Two shorts also fill four bytes but fail both tests, because type
// and size must match together.
bool TIFF_Manager::GetTagInteger(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns32* value) const {
  if (const XMP_Uns8* p = Exact(*this, ifd, id, kTIFF_ShortType, 2)) {
    if (value != nullptr) *value = GetUns16(p);
    return true;
  }
  if (const XMP_Uns8* p = Exact(*this, ifd, id, kTIFF_LongType, 4)) {
    if (value != nullptr) *value = GetUns32(p);
    return true;
  }
  return false;
}

bool TIFF_Manager::GetTagByte(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns8* v) const {
  return Typed(*this, ifd, id, kTIFF_ByteType, 1, v != nullptr,
               [&](const XMP_Uns8* p) { *v = *p; });
}
bool TIFF_Manager::GetTagSByte(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Int8* v) const {
  return Typed(*this, ifd, id, kTIFF_SByteType, 1, v != nullptr,
               [&](const XMP_Uns8* p) { *v = XMP_Int8(*p); });
}
bool TIFF_Manager::GetTagShort(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns16* v) const {
  return Typed(*this, ifd, id, kTIFF_ShortType, 2, v != nullptr,
               [&](const XMP_Uns8* p) { *v = GetUns16(p); });
}
bool TIFF_Manager::GetTagSShort(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Int16* v) const {
  // The bytes are ordered as unsigned and then reinterpreted, so 0xFFFF becomes -1.
  return Typed(*this, ifd, id, kTIFF_SShortType, 2, v != nullptr,
               [&](const XMP_Uns8* p) { *v = XMP_Int16(GetUns16(p)); });
}
bool TIFF_Manager::GetTagLong(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns32* v) const {
  return Typed(*this, ifd, id, kTIFF_LongType, 4, v != nullptr,
               [&](const XMP_Uns8* p) { *v = GetUns32(p); });
}
bool TIFF_Manager::GetTagSLong(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Int32* v) const {
  return Typed(*this, ifd, id, kTIFF_SLongType, 4, v != nullptr,
               [&](const XMP_Uns8* p) { *v = XMP_Int32(GetUns32(p)); });
}
bool TIFF_Manager::GetTagRational(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns32* num,
                                  XMP_Uns32* denom) const {
  // With either pointer null, neither number is written, yet a matching tag still gives true.
  return Typed(*this, ifd, id, kTIFF_RationalType, 8, num != nullptr && denom != nullptr,
               [&](const XMP_Uns8* p) {
                 *num = GetUns32(p);
                 *denom = GetUns32(p + 4);
               });
}
bool TIFF_Manager::GetTagSRational(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Int32* num,
                                   XMP_Int32* denom) const {
  return Typed(*this, ifd, id, kTIFF_SRationalType, 8, num != nullptr && denom != nullptr,
               [&](const XMP_Uns8* p) {
                 *num = XMP_Int32(GetUns32(p));
                 *denom = XMP_Int32(GetUns32(p + 4));
               });
}
bool TIFF_Manager::GetTagFloat(XMP_Uns8 ifd, XMP_Uns16 id, float* v) const {
  return Typed(*this, ifd, id, kTIFF_FloatType, 4, v != nullptr,
               [&](const XMP_Uns8* p) { *v = GetFloat(p); });
}
bool TIFF_Manager::GetTagDouble(XMP_Uns8 ifd, XMP_Uns16 id, double* v) const {
  return Typed(*this, ifd, id, kTIFF_DoubleType, 8, v != nullptr,
               [&](const XMP_Uns8* p) { *v = GetDouble(p); });
}

// Hands out the stored bytes without copying them. The stream need not end the text with a zero,
// so callers must go by the length, which counts a final zero if there is one.
bool TIFF_Manager::GetTagASCII(XMP_Uns8 ifd, XMP_Uns16 id, XMP_StringPtr* data,
                               XMP_Uns32* length) const {
  TagInfo info;
  if (!GetTag(ifd, id, &info) || info.type != kTIFF_ASCIIType || info.dataPtr == nullptr)
    return false;
  if (data != nullptr) *data = static_cast<XMP_StringPtr>(info.dataPtr);
  if (length != nullptr) *length = info.dataLen;
  return true;
}

bool TIFF_Manager::GetTagEncodedString(XMP_Uns8 ifd, XMP_Uns16 id, std::string* utf8) const {
  TagInfo info;
  if (!GetTag(ifd, id, &info) || info.type != kTIFF_UndefinedType || info.dataPtr == nullptr)
    return false;
  // Confirms only that the tag is there with the right type and has bytes, not that its text can
  // be decoded.
  if (utf8 == nullptr) return true;
  return DecodeString(info.dataPtr, info.dataLen, utf8);
}

void TIFF_Manager::SetTagEncodedString(XMP_Uns8 ifd, XMP_Uns16 id, const std::string& utf8,
                                       XMP_Uns8 encoding) {
  std::string encoded;
  EncodeString(utf8, encoding, &encoded);
  // The buffer dies when this method returns, so SetTag has to copy the bytes. The undefined type
  // has one byte per value, hence the size serves as the count.
  SetTag(ifd, id, kTIFF_UndefinedType, XMP_Uns32(encoded.size()), encoded.data());
}

void TIFF_Manager::SetTagShort(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns16 value) {
  XMP_Uns8 bytes[2];
  // SetTag takes bytes in stream order, so the number is converted before it is handed over.
  PutUns16(value, bytes);
  SetTag(ifd, id, kTIFF_ShortType, 1, bytes);
}

void TIFF_Manager::SetTagLong(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns32 value) {
  XMP_Uns8 bytes[4];
  PutUns32(value, bytes);
  SetTag(ifd, id, kTIFF_LongType, 1, bytes);
}

void TIFF_Manager::SetTagASCII(XMP_Uns8 ifd, XMP_Uns16 id, XMP_StringPtr text) {
  // The closing zero is part of the value: "abc" is stored with a count of 4.
  SetTag(ifd, id, kTIFF_ASCIIType, XMP_Uns32(std::strlen(text) + 1), text);
}

// The first 8 bytes name the encoding, and only the first of them is examined. The output is
// cleared at the start, so a failed call leaves an empty string.
bool TIFF_Manager::DecodeString(const void* encoded, XMP_Uns32 length, std::string* utf8) const {
  utf8->clear();
  if (length < 8) return false;
  const auto* bytes = static_cast<const XMP_Uns8*>(encoded);
  if (bytes[0] == 'A') {
    utf8->assign(reinterpret_cast<const char*>(bytes + 8), length - 8);
    return true;
  }
  if (bytes[0] != 'U') return false;
  const XMP_Uns8* units = bytes + 8;
  // An odd last byte is ignored: a length of 13 leaves 5 bytes, which make 2 units. An ASCII value
  // with no text succeeds, but a Unicode one without units fails.
  std::size_t count = (length - 8) / 2;
  if (count == 0) return false;
  bool big = bigEndian;
  // A byte order mark overrides the stream's own order and is not passed on as text. The count
  // test above ensures that both bytes exist.
  if ((units[0] == 0xFE && units[1] == 0xFF) || (units[0] == 0xFF && units[1] == 0xFE)) {
    big = units[0] == 0xFE;
    units += 2;
    --count;
    if (count == 0) return false;
  }
  // Copied into a vector because the units may be misaligned for 16-bit access where they stand.
  std::vector<UTF16Unit> text(count);
  std::memcpy(text.data(), units, 2 * count);
  try {
    ConvertFromUTF16(text.data(), count, utf8, big);
  } catch (const XMP_Error&) {
    // The conversion may have written part of the text before it failed.
    utf8->clear();
    return false;
  }
  return true;
}

void TIFF_Manager::EncodeString(const std::string& utf8, XMP_Uns8 encoding,
                                std::string* encoded) const {
  // The prefix is built with an explicit length of 8, since a plain C string would stop at its
  // first zero. The text itself is not checked for non-ASCII bytes.
  if (encoding == kTIFF_EncodeASCII) {
    *encoded = std::string("ASCII\0\0\0", 8) + utf8;
    return;
  }
  if (encoding == kTIFF_EncodeJIS)
    XMP_Throw("Encoding to JIS is not implemented", kXMPErr_Unimplemented);
  if (encoding != kTIFF_EncodeUnicode) XMP_Throw("Invalid TIFF string encoding", kXMPErr_BadParam);
  std::string units;
  // Written in the stream's byte order with no mark added here; DecodeString falls back to that
  // same order when it finds none.
  ConvertToUTF16(reinterpret_cast<const UTF8Unit*>(utf8.data()), utf8.size(), &units, bigEndian);
  *encoded = std::string("UNICODE\0", 8) + units;
}
