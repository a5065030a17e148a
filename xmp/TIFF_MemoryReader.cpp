/*
 * Reads a TIFF stream held in memory and answers tag queries from it. ParseMemory checks the
 * header, then walks the primary directory, the thumbnail directory chained after it and the
 * sub-directories that pointer tags lead to. ProcessOneIFD leaves a sorted, host-order copy of
 * each directory in which the count field holds the data length in bytes instead. FindTagInIFD and
 * InfoOf depend on that layout, so a lookup makes sense only after parsing. Values themselves stay
 * in stream byte order.
 */
#include "xmp/TIFF_MemoryReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "xmp/XMP_Error.h"

namespace {

// Applies only when the stream is copied; a borrowed buffer may be longer.
constexpr XMP_Uns32 kMaxMemoryTIFF = 100 * 1024 * 1024;
using Entry = std::array<XMP_Uns8, 12>;

// memcpy reads the field from raw bytes without alignment or aliasing assumptions.
XMP_Uns16 HostUns16(const XMP_Uns8* p) {
  XMP_Uns16 v;
  std::memcpy(&v, p, 2);
  return v;
}
XMP_Uns32 HostUns32(const XMP_Uns8* p) {
  XMP_Uns32 v;
  std::memcpy(&v, p, 4);
  return v;
}
void PutHost32(XMP_Uns32 v, XMP_Uns8* p) { std::memcpy(p, &v, 4); }

}  // namespace

void TIFF_MemoryReader::Refuse() {
  XMP_Throw("Not appropriate for TIFF_Reader", kXMPErr_InternalFailure);
}

void TIFF_MemoryReader::ParseMemory(const void* data, XMP_Uns32 length, bool copyData) {
  // Old state goes first, so an empty stream or a refused length leaves a reader with no tags and
  // a stream length of 0.
  ownedStream.reset();
  tiffStream = nullptr;
  tiffLength = 0;
  for (XMP_Uns8 i = 0; i <= kTIFF_LastRealIFD; ++i) {
    ifds[i] = IFDInfo{};
    tables[i].clear();
  }
  if (length == 0) return;
  if (copyData) {
    if (length > kMaxMemoryTIFF)
      XMP_Throw("Outrageous length for memory-based TIFF", kXMPErr_BadTIFF);
    ownedStream.reset(new (std::nothrow) XMP_Uns8[length]);
    if (!ownedStream) XMP_Throw("Out of memory", kXMPErr_NoMemory);
    std::memcpy(ownedStream.get(), data, length);
    tiffStream = ownedStream.get();
  } else {
    // The cast only fits the member's type: entries are rewritten in the copies in `tables`, not
    // through this pointer.
    tiffStream = static_cast<XMP_Uns8*>(const_cast<void*>(data));
  }
  tiffLength = length;

  // Must come before any directory is read, since it sets the byte order that GetUns16 and
  // GetUns32 use.
  const XMP_Uns32 primary = CheckTIFFHeader(tiffStream, length);
  if (primary != 0) {
    const XMP_Uns32 next = ProcessOneIFD(primary, kTIFF_PrimaryIFD);
    // A thumbnail's directory that cannot be read costs the thumbnail
    // alone, as the writer, which never reads it, takes the stream.
    if (next != 0) {
      try {
        ProcessOneIFD(next, kTIFF_TNailIFD);
      } catch (const XMP_Error&) {
        ifds[kTIFF_TNailIFD] = IFDInfo{};
        tables[kTIFF_TNailIFD].clear();
      }
    }
  }
  // Exif has to be parsed before Interop, whose pointer tag is looked up in the Exif table. Unlike
  // the thumbnail, a bad directory here fails the whole parse.
  ParseSubIFD(kTIFF_PrimaryIFD, kTIFF_ExifIFDPointer, kTIFF_ExifIFD);
  ParseSubIFD(kTIFF_PrimaryIFD, kTIFF_GPSInfoIFDPointer, kTIFF_GPSInfoIFD);
  ParseSubIFD(kTIFF_ExifIFD, kTIFF_InteroperabilityIFDPointer, kTIFF_InteropIFD);
}

void TIFF_MemoryReader::ParseSubIFD(XMP_Uns8 from, XMP_Uns16 pointerTag, XMP_Uns8 ifd) {
  TagInfo info;
  // Only a single LONG counts as a pointer. Its four bytes sit inside the entry, still in stream
  // order, hence GetUns32 below.
  if (GetTag(from, pointerTag, &info) && info.type == kTIFF_LongType && info.dataLen == 4) {
    ProcessOneIFD(GetUns32(info.dataPtr), ifd);
  }
}

XMP_Uns32 TIFF_MemoryReader::ProcessOneIFD(XMP_Uns32 offset, XMP_Uns8 ifd) {
  const XMP_Uns64 length = tiffLength;
  // The 6 bytes are the smallest directory: a 2-byte count and a 4-byte next offset. The sum is
  // 64-bit because an offset near 2^32 would wrap.
  if (offset < 8 || XMP_Uns64(offset) + 6 > length) XMP_Throw("Bad IFD offset", kXMPErr_BadTIFF);
  XMP_Uns8* base = tiffStream + offset;
  const XMP_Uns16 count = GetUns16(base);
  if (count >= 0x8000) XMP_Throw("Outrageous IFD count", kXMPErr_BadTIFF);
  // Three entries, for example, need 2 + 36 + 4 = 42 bytes.
  const XMP_Uns64 tableLength = 12ull * count + 6;
  if (length - offset < tableLength) XMP_Throw("Out of bounds IFD", kXMPErr_BadTIFF);
  // The entries are put in host order and sorted in a copy: values and
  // tables that damaged files point into a table read its bytes as they
  // are, as the writer reads them.
  tables[ifd].assign(base + 2, base + 2 + 12 * count);
  XMP_Uns8* const entries = tables[ifd].data();
  ifds[ifd] = IFDInfo{count, entries};

  bool needsSorting = false;
  // Starts below every possible id, so a first tag with id 0 does not look out of order.
  XMP_Int32 previousId = -1;
  for (XMP_Uns16 i = 0; i < count; ++i) {
    XMP_Uns8* entry = entries + 12 * i;
    if (!nativeEndian) {
      const XMP_Uns16 id = GetUns16(entry), type = GetUns16(entry + 2);
      const XMP_Uns32 n = GetUns32(entry + 4);
      std::memcpy(entry, &id, 2);
      std::memcpy(entry + 2, &type, 2);
      std::memcpy(entry + 4, &n, 4);
    }
    const XMP_Uns16 id = HostUns16(entry);
    // Equal ids count as unsorted too, which sends duplicates through the merge below.
    if (XMP_Int32(id) <= previousId) needsSorting = true;
    previousId = id;
    const XMP_Uns32 typeSize = TIFF_TypeSize(HostUns16(entry + 2));
    // An entry of unknown type stays in the table with its raw count and unchecked data; lookups
    // must test the type before using it.
    if (typeSize == 0) continue;
    // In 64 bits: a count near 2^32 times a type size must not wrap.
    const XMP_Uns64 dataLength = XMP_Uns64(HostUns32(entry + 4)) * typeSize;
    if (dataLength > length) XMP_Throw("Bad TIFF data size", kXMPErr_BadTIFF);
    // From here on the field is a byte length: three RATIONALs are stored as 24, and InfoOf gets
    // 24 / 8 = 3 back.
    PutHost32(XMP_Uns32(dataLength), entry + 4);
    // Values of up to 4 bytes lie in the entry itself and keep stream order; only a real offset is
    // swapped.
    if (dataLength <= 4) continue;
    const XMP_Uns32 dataOffset = GetUns32(entry + 8);
    PutHost32(dataOffset, entry + 8);
    if (dataOffset < 8 || dataOffset >= length) XMP_Throw("Bad TIFF data offset", kXMPErr_BadTIFF);
    if (length - dataOffset < dataLength) XMP_Throw("Bad TIFF data size", kXMPErr_BadTIFF);
  }
  const XMP_Uns32 next = GetUns32(base + 2 + 12 * count);

  if (needsSorting) {
    // Ascending by id; of two entries with one id the later one stays.
    std::vector<Entry> table(count);
    for (XMP_Uns16 i = 0; i < count; ++i) std::memcpy(table[i].data(), entries + 12 * i, 12);
    // Stability keeps equal ids in file order, which is what lets the later entry win below.
    std::stable_sort(table.begin(), table.end(), [](const Entry& a, const Entry& b) {
      return HostUns16(a.data()) < HostUns16(b.data());
    });
    std::vector<Entry> unique;
    for (const Entry& e : table) {
      if (!unique.empty() && HostUns16(unique.back().data()) == HostUns16(e.data())) {
        unique.back() = e;
      } else {
        unique.push_back(e);
      }
    }
    for (std::size_t i = 0; i < unique.size(); ++i)
      std::memcpy(entries + 12 * i, unique[i].data(), 12);
    // Entries past the reduced count are leftovers that lookups must not reach.
    ifds[ifd].count = XMP_Uns16(unique.size());
  }
  return next;
}

const XMP_Uns8* TIFF_MemoryReader::FindTagInIFD(XMP_Uns8 ifd, XMP_Uns16 id) const {
  if (ifd > kTIFF_LastRealIFD) XMP_Throw("Invalid IFD requested", kXMPErr_InternalFailure);
  const IFDInfo& info = ifds[ifd];
  XMP_Uns32 first = 0, span = info.count;
  // Keeps the last entry whose id is not above the target within the span. With ids 10, 20, 30,
  // 40, 50 and target 30, first moves to 2, then the span shrinks 3, 2, 1 and entry 2 matches.
  while (span > 1) {
    const XMP_Uns32 half = span / 2;
    if (id >= HostUns16(info.entries + 12 * (first + half))) first += half;
    span -= half;
  }
  if (span == 0) return nullptr;
  const XMP_Uns8* entry = info.entries + 12 * first;
  return HostUns16(entry) == id ? entry : nullptr;
}

// The entry's type must be a known one, or the division below is by zero.
TagInfo TIFF_MemoryReader::InfoOf(const XMP_Uns8* entry) const {
  TagInfo info;
  info.id = HostUns16(entry);
  info.type = HostUns16(entry + 2);
  info.dataLen = HostUns32(entry + 4);
  info.count = info.dataLen / TIFF_TypeSize(info.type);
  // Short values point into the table copy, longer ones into the stream, so the pointer lasts only
  // until the next parse, or as long as a borrowed buffer lives.
  info.dataPtr = info.dataLen > 4 ? tiffStream + HostUns32(entry + 8) : entry + 8;
  return info;
}

bool TIFF_MemoryReader::GetTag(XMP_Uns8 ifd, XMP_Uns16 id, TagInfo* info) const {
  const XMP_Uns8* entry = FindTagInIFD(ifd, id);
  if (entry == nullptr || TIFF_TypeSize(HostUns16(entry + 2)) == 0) return false;
  // A null info turns the call into a plain existence test.
  if (info != nullptr) *info = InfoOf(entry);
  return true;
}

bool TIFF_MemoryReader::GetIFD(XMP_Uns8 ifd, TagInfoMap* ifdMap) const {
  if (ifd > kTIFF_LastRealIFD) XMP_Throw("Invalid IFD requested", kXMPErr_InternalFailure);
  if (ifdMap != nullptr) ifdMap->clear();
  const IFDInfo& info = ifds[ifd];
  // The map has already been cleared, so a false result never leaves old tags in it. A directory
  // holding only unknown types gives true with an empty map.
  if (info.count == 0) return false;
  if (ifdMap == nullptr) return true;
  for (XMP_Uns16 i = 0; i < info.count; ++i) {
    const XMP_Uns8* entry = info.entries + 12 * i;
    if (TIFF_TypeSize(HostUns16(entry + 2)) == 0) continue;
    const TagInfo tag = InfoOf(entry);
    (*ifdMap)[tag.id] = tag;
  }
  return true;
}

XMP_Uns32 TIFF_MemoryReader::GetValueOffset(XMP_Uns8 ifd, XMP_Uns16 id) const {
  TagInfo info;
  if (!GetTag(ifd, id, &info)) return 0;
  return XMP_Uns32(static_cast<const XMP_Uns8*>(info.dataPtr) - tiffStream);
}

// Hands out the parsed stream itself, not a copy; the caller must not free it. The condense flag
// has no effect.
XMP_Uns32 TIFF_MemoryReader::UpdateMemory(const void** dataPtr, bool) {
  if (dataPtr != nullptr) *dataPtr = tiffStream;
  return tiffLength;
}
