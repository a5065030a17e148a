/*
 * Reads the directories of a TIFF into one map of tag records per IFD, from a memory block or a
 * file stream, and lets callers look up, replace, delete and merge tags. Either parse first clears
 * the old state and takes the byte order from the header, as later numbers are decoded with it. It
 * then follows pointer tags from the primary IFD to Exif and GPS, and from Exif to
 * Interoperability. Values of up to four bytes live inside the record; larger ones are reached
 * through a pointer into the parsed stream or into a buffer the record owns. SetTag and DeleteTag
 * alter only these records and raise the changed flags that IsLegacyChanged examines.
 */
#include "xmp/TIFF_FileWriter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "xmp/TIFF_MemoryReader.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"

namespace {

// Limits only the streams that ParseMemory copies; a block used in place is not measured against
// it.
constexpr XMP_Uns32 kMaxMemoryTIFF = 100 * 1024 * 1024;

// Tags whose large values a file parse loads, per IFD; ranges are inclusive.
struct IdRange {
  XMP_Uns16 first, last;
};
// A large value whose id is not listed keeps a null dataPtr after a file parse, so GetTag still
// reports its type and size but has no bytes to give.
constexpr IdRange kPrimaryLoad[] = {{256, 259},     {262, 262},     {270, 272},     {274, 274},
                                    {277, 277},     {282, 284},     {296, 296},     {301, 301},
                                    {305, 306},     {315, 315},     {318, 319},     {529, 532},
                                    {700, 700},     {33432, 33432}, {33723, 33723}, {34377, 34377},
                                    {34665, 34665}, {34853, 34853}, {50706, 50707}};
constexpr IdRange kTNailLoad[] = {{256, 257}, {259, 259}, {513, 514}};
constexpr IdRange kExifLoad[] = {{33434, 33434}, {33437, 33437}, {34850, 34850}, {34852, 34852},
                                 {34855, 34856}, {36864, 36864}, {36867, 36868}, {37121, 37122},
                                 {37377, 37386}, {37396, 37396}, {37510, 37510}, {37520, 37522},
                                 {40960, 40964}, {41483, 41484}, {41486, 41488}, {41492, 41493},
                                 {41495, 41495}, {41728, 41730}, {41985, 41996}, {42016, 42016}};
constexpr IdRange kGPSLoad[] = {{0, 30}};

// The Interoperability IFD has no case, so its values above four bytes stay unloaded after a file
// parse.
bool IsLoaded(XMP_Uns8 ifd, XMP_Uns16 id) {
  auto in = [id](const auto& ranges) {
    return std::any_of(std::begin(ranges), std::end(ranges),
                       [id](const IdRange& r) { return id >= r.first && id <= r.last; });
  };
  switch (ifd) {
    case kTIFF_PrimaryIFD: return in(kPrimaryLoad);
    case kTIFF_TNailIFD: return in(kTNailLoad);
    case kTIFF_ExifIFD: return in(kExifLoad);
    case kTIFF_GPSInfoIFD: return in(kGPSLoad);
    default: return false;
  }
}

// Reverses whole units only: with length 10 and unit 4, bytes 0-3 and 4-7 are turned round and the
// last two stay as they are.
void ReverseEach(XMP_Uns8* data, std::size_t length, std::size_t unit) {
  for (std::size_t at = 0; at + unit <= length; at += unit)
    std::reverse(data + at, data + at + unit);
}

}  // namespace

void TIFF_FileWriter::Tag::Own(const XMP_Uns8* bytes, XMP_Uns32 length) {
  try {
    owned.assign(bytes, bytes + length);
  } catch (const std::bad_alloc&) {
    XMP_Throw("Out of memory", kXMPErr_NoMemory);
  }
  // Moving a record keeps this pointer good, since a moved vector hands over its heap block. A
  // copied record would still point into the source's buffer, so records that own a value must be
  // moved.
  dataPtr = owned.data();
}

// Passing an empty big-endian header through the normal check gives the object a byte order before
// any parse; its IFD offset of zero means there is no directory.
TIFF_FileWriter::TIFF_FileWriter() {
  static const XMP_Uns8 kDefaultHeader[8] = {'M', 'M', 0, 42, 0, 0, 0, 0};
  CheckTIFFHeader(kDefaultHeader, sizeof kDefaultHeader);
}

// Guards each index into ifds. The lookup flag only decides which error kTIFF_KnownIFD raises, as
// that number is also above the last real IFD.
XMP_Uns8 TIFF_FileWriter::CheckIFD(XMP_Uns8 ifd, bool lookup) {
  if (ifd == kTIFF_KnownIFD && lookup)
    XMP_Throw("kTIFF_KnownIFD not yet implemented", kXMPErr_Unimplemented);
  if (ifd > kTIFF_LastRealIFD) XMP_Throw("Invalid IFD number", kXMPErr_BadParam);
  return ifd;
}

// The result points into the map node, so it holds until that tag is deleted or its IFD is reset.
const TIFF_FileWriter::Tag* TIFF_FileWriter::FindTag(XMP_Uns8 ifd, XMP_Uns16 id) const {
  const auto& tags = ifds[CheckIFD(ifd, true)].tags;
  auto found = tags.find(id);
  return found == tags.end() ? nullptr : &found->second;
}

bool TIFF_FileWriter::GetTag(XMP_Uns8 ifd, XMP_Uns16 id, TagInfo* info) const {
  const Tag* tag = FindTag(ifd, id);
  if (tag == nullptr) return false;
  if (info != nullptr) {
    info->id = tag->id;
    info->type = tag->type;
    // The division cannot be by zero: both parsers skip entries whose type has no size, and SetTag
    // rejects such types.
    info->count = tag->dataLen / TIFF_TypeSize(tag->type);
    info->dataLen = tag->dataLen;
    // Points into storage held by the record or the parsed stream, so callers must not keep it
    // past a change to the tag or a new parse.
    info->dataPtr = tag->Data();
  }
  return true;
}

bool TIFF_FileWriter::GetIFD(XMP_Uns8 ifd, TagInfoMap* ifdMap) const {
  CheckIFD(ifd, false);
  // Cleared before the empty test, so a false result never leaves entries from an earlier call in
  // the caller's map.
  if (ifdMap != nullptr) ifdMap->clear();
  if (ifds[ifd].tags.empty()) return false;
  if (ifdMap == nullptr) return true;
  for (const auto& [id, tag] : ifds[ifd].tags) GetTag(ifd, id, &(*ifdMap)[id]);
  return true;
}

// Gives the value's place in the parsed stream. A replaced tag still reports its old place because
// SetTag leaves the orig fields alone; a tag added later gives 0.
XMP_Uns32 TIFF_FileWriter::GetValueOffset(XMP_Uns8 ifd, XMP_Uns16 id) const {
  const Tag* tag = FindTag(ifd, id);
  return (tag == nullptr || tag->origDataLen == 0) ? 0 : tag->origDataOffset;
}

// The bytes must already be in the stream's byte order, as they are stored unchanged.
void TIFF_FileWriter::SetTag(XMP_Uns8 ifd, XMP_Uns16 id, XMP_Uns16 type, XMP_Uns32 count,
                             const void* bytes) {
  if (type < kTIFF_ByteType || type > kTIFF_LastType)
    XMP_Throw("Invalid TIFF tag type", kXMPErr_BadParam);
  CheckIFD(ifd, true);
  // The product needs 64 bits: 0x20000000 doubles make 0x100000000 bytes, which would wrap to 0 in
  // 32 bits.
  const XMP_Uns64 byteSize = XMP_Uns64(TIFF_TypeSize(type)) * count;
  if (byteSize > 0xFFFFFFFFull) XMP_Throw("Out of memory", kXMPErr_NoMemory);
  const auto* data = static_cast<const XMP_Uns8*>(bytes);

  auto [it, inserted] = ifds[ifd].tags.try_emplace(id);
  Tag& tag = it->second;
  if (inserted) {
    tag.id = id;
    tag.fileBased = fileParsed;
  } else {
    const XMP_Uns8* old = tag.Data();
    // Setting an identical value returns before any flag is raised, so it does not mark the stream
    // as changed. A value that was never loaded has no bytes to compare and is always replaced.
    if (tag.type == type && tag.count == count && old != nullptr &&
        (byteSize == 0 || std::memcmp(old, data, std::size_t(byteSize)) == 0)) {
      return;
    }
    tag.owned.clear();
    tag.dataPtr = nullptr;
  }
  tag.type = type;
  tag.count = count;
  tag.dataLen = XMP_Uns32(byteSize);
  tag.changed = true;
  // A value shorter than the slot leaves the rest zero: one short fills the first two bytes, and
  // nothing of an older value remains in the other two.
  std::memset(tag.smallValue, 0, 4);
  if (byteSize > 4) {
    tag.Own(data, tag.dataLen);
  } else if (byteSize != 0) {
    std::memcpy(tag.smallValue, data, std::size_t(byteSize));
  }
  ifds[ifd].changed = true;
  changed = true;
}

void TIFF_FileWriter::DeleteTag(XMP_Uns8 ifd, XMP_Uns16 id) {
  auto& tags = ifds[CheckIFD(ifd, true)].tags;
  if (tags.erase(id) == 0) return;
  ifds[ifd].changed = true;
  changed = true;
  // The erased record can no longer be found by IsLegacyChanged, so the deletion is remembered
  // here. Removing the XMP tag of the primary IFD is the one exception.
  if (!(ifd == kTIFF_PrimaryIFD && id == kTIFF_XMP)) legacyDeleted = true;
}

// Tells changes to other tags from changes to XMP alone: after only the XMP tag is set, IsChanged
// is true and this is false.
bool TIFF_FileWriter::IsLegacyChanged() const {
  if (!changed) return false;
  if (legacyDeleted) return true;
  for (const IFD& ifd : ifds) {
    if (!ifd.changed) continue;
    for (const auto& [id, tag] : ifd.tags) {
      if (tag.changed && id != kTIFF_XMP) return true;
    }
  }
  return false;
}

// The records must go together with the stream, as their dataPtr may point into it. The byte order
// is not reset and stays as the last header check left it.
void TIFF_FileWriter::ClearAll() {
  ownedStream.clear();
  ownedStream.shrink_to_fit();
  memStream = nullptr;
  tiffLength = 0;
  for (IFD& ifd : ifds) ifd = IFD{};
  changed = legacyDeleted = memParsed = fileParsed = false;
}

// Accepts a single long only, whose four bytes sit in smallValue. Anything else yields 0, which
// the parsers take as "no such IFD" and not as an error.
XMP_Uns32 TIFF_FileWriter::SubIFDOffset(XMP_Uns8 ifd, XMP_Uns16 pointerTag) const {
  const Tag* tag = FindTag(ifd, pointerTag);
  if (tag == nullptr || tag->type != kTIFF_LongType || tag->dataLen != 4) return 0;
  return GetUns32(tag->smallValue);
}

// A tag record from a 12-byte entry in stream order at entryPos; the value
// location is checked against the stream in 64 bits.
TIFF_FileWriter::Tag TIFF_FileWriter::MakeTag(const XMP_Uns8* entry, XMP_Uns32 entryPos,
                                              XMP_Uns64 streamLength) const {
  Tag tag;
  tag.id = GetUns16(entry);
  tag.type = GetUns16(entry + 2);
  tag.count = GetUns32(entry + 4);
  const XMP_Uns64 dataLength = XMP_Uns64(TIFF_TypeSize(tag.type)) * tag.count;
  // The stream length comes from a 32-bit field, so a length that passes here also survives the
  // narrowing cast below.
  if (dataLength > streamLength) XMP_Throw("Bad TIFF data length", kXMPErr_BadTIFF);
  tag.dataLen = tag.origDataLen = XMP_Uns32(dataLength);
  std::memcpy(tag.smallValue, entry + 8, 4);
  if (dataLength > 4) {
    const XMP_Uns32 offset = GetUns32(entry + 8);
    if (offset < 8 || offset >= streamLength) XMP_Throw("Bad TIFF data offset", kXMPErr_BadTIFF);
    // Subtracting is sound because the offset is already known to be below the stream length. With
    // 100 bytes, offset 90 and 12 bytes of data, only 10 remain and the entry is rejected.
    if (streamLength - offset < dataLength) XMP_Throw("Bad TIFF data length", kXMPErr_BadTIFF);
    tag.origDataOffset = offset;
  } else {
    // A small value sits in the last four bytes of its own entry: for an entry at 10, the value is
    // at 18.
    tag.origDataOffset = entryPos + 8;
  }
  return tag;
}

void TIFF_FileWriter::ParseMemory(const void* data, XMP_Uns32 length, bool copyData) {
  // If a later step throws, the IFDs parsed up to then stay in the object.
  ClearAll();
  memParsed = true;
  if (length == 0) return;
  if (copyData) {
    if (length > kMaxMemoryTIFF)
      XMP_Throw("Outrageous length for memory-based TIFF", kXMPErr_BadTIFF);
    try {
      ownedStream.assign(static_cast<const XMP_Uns8*>(data),
                         static_cast<const XMP_Uns8*>(data) + length);
    } catch (const std::bad_alloc&) {
      XMP_Throw("Out of memory", kXMPErr_NoMemory);
    }
    memStream = ownedStream.data();
  } else {
    // The block is borrowed and large values point straight into it, so the caller must keep it
    // alive for as long as this object uses it.
    memStream = static_cast<const XMP_Uns8*>(data);
  }
  tiffLength = length;

  const XMP_Uns32 primary = CheckTIFFHeader(memStream, length);
  if (primary != 0) ProcessMemoryIFD(primary, kTIFF_PrimaryIFD);
  if (XMP_Uns32 o = SubIFDOffset(kTIFF_PrimaryIFD, kTIFF_ExifIFDPointer))
    ProcessMemoryIFD(o, kTIFF_ExifIFD);
  if (XMP_Uns32 o = SubIFDOffset(kTIFF_PrimaryIFD, kTIFF_GPSInfoIFDPointer))
    ProcessMemoryIFD(o, kTIFF_GPSInfoIFD);
  // Looked up in the Exif IFD, so it has to follow the Exif parse; without an Exif IFD the lookup
  // gives 0.
  if (XMP_Uns32 o = SubIFDOffset(kTIFF_ExifIFD, kTIFF_InteroperabilityIFDPointer)) {
    ProcessMemoryIFD(o, kTIFF_InteropIFD);
  }
}

void TIFF_FileWriter::ProcessMemoryIFD(XMP_Uns32 offset, XMP_Uns8 ifdNumber) {
  const XMP_Uns64 length = tiffLength;
  // Six bytes are the smallest table: a two-byte count and a four-byte link to the next IFD.
  if (offset < 8 || XMP_Uns64(offset) + 6 > length) XMP_Throw("Bad IFD offset", kXMPErr_BadTIFF);
  const XMP_Uns16 count = GetUns16(memStream + offset);
  if (count >= 0x8000) XMP_Throw("Outrageous IFD count", kXMPErr_BadTIFF);
  // Checks the whole table once, so the loop can read entries unchecked. Three entries need 2 + 36
  // + 4 = 42 bytes.
  if (length - offset < 12ull * count + 6) XMP_Throw("Out of bounds IFD", kXMPErr_BadTIFF);
  IFD& ifd = ifds[ifdNumber];
  ifd.origIFDOffset = offset;
  ifd.origCount = count;
  for (XMP_Uns16 i = 0; i < count; ++i) {
    const XMP_Uns32 entryPos = offset + 2 + 12 * i;
    const XMP_Uns8* entry = memStream + entryPos;
    // Entries of unknown type are dropped, so origCount may be larger than the number of tags in
    // the map.
    if (TIFF_TypeSize(GetUns16(entry + 2)) == 0) continue;
    Tag tag = MakeTag(entry, entryPos, length);
    if (tag.dataLen > 4) tag.dataPtr = memStream + tag.origDataOffset;
    // Of two entries with one id the later one counts, whole: its type,
    // count and value belong together.
    ifd.tags[tag.id] = std::move(tag);
  }
  // The link is recorded, not followed.
  ifd.origNextIFD = GetUns32(memStream + offset + 2 + 12 * count);
}

void TIFF_FileWriter::ParseFile(XMPStream* stream) {
  ClearAll();
  fileParsed = true;
  const XMP_Int64 fileLength = stream->Length();
  if (fileLength == 0) return;
  // Offsets are 32 bits; anything past 4 GiB cannot be addressed.
  tiffLength = XMP_Uns32(std::min<XMP_Int64>(fileLength, 0xFFFFFFFFll));
  ReadBuffer buffer;
  buffer.FillAt(stream, 0);
  if (!buffer.Ensure(stream, 8)) XMP_Throw("TIFF too small", kXMPErr_BadTIFF);
  const XMP_Uns32 primary = CheckTIFFHeader(buffer.current, tiffLength);
  if (primary != 0) ProcessFileIFD(primary, kTIFF_PrimaryIFD, stream, buffer);
  if (XMP_Uns32 o = SubIFDOffset(kTIFF_PrimaryIFD, kTIFF_ExifIFDPointer)) {
    ProcessFileIFD(o, kTIFF_ExifIFD, stream, buffer);
  }
  if (XMP_Uns32 o = SubIFDOffset(kTIFF_PrimaryIFD, kTIFF_GPSInfoIFDPointer)) {
    ProcessFileIFD(o, kTIFF_GPSInfoIFD, stream, buffer);
  }
  if (XMP_Uns32 o = SubIFDOffset(kTIFF_ExifIFD, kTIFF_InteroperabilityIFDPointer)) {
    ProcessFileIFD(o, kTIFF_InteropIFD, stream, buffer);
  }
}

// Reads the complete table before any large value, because fetching values moves the window away
// from the entries.
void TIFF_FileWriter::ProcessFileIFD(XMP_Uns32 offset, XMP_Uns8 ifdNumber, XMPStream* stream,
                                     ReadBuffer& buffer) {
  const XMP_Uns64 length = tiffLength;
  if (offset < 8 || XMP_Uns64(offset) + 6 > length) XMP_Throw("Bad IFD offset", kXMPErr_BadTIFF);
  buffer.MoveTo(stream, offset);
  if (!buffer.Ensure(stream, 2)) XMP_Throw("IFD count missing", kXMPErr_BadTIFF);
  const XMP_Uns16 count = GetUns16(buffer.current);
  if (count >= 0x8000) XMP_Throw("Outrageous IFD count", kXMPErr_BadTIFF);
  if (length - offset < 12ull * count + 6) XMP_Throw("Out of bounds IFD", kXMPErr_BadTIFF);
  buffer.current += 2;

  IFD& ifd = ifds[ifdNumber];
  ifd.origIFDOffset = offset;
  ifd.origCount = count;
  for (XMP_Uns16 i = 0; i < count; ++i) {
    if (!buffer.Ensure(stream, 12)) XMP_Throw("EOF within IFD", kXMPErr_BadTIFF);
    // Noted before current steps past the entry, since MakeTag derives the offset of an inline
    // value from it.
    const XMP_Uns32 entryPos = XMP_Uns32(buffer.Position());
    const XMP_Uns8* entry = buffer.current;
    buffer.current += 12;
    if (TIFF_TypeSize(GetUns16(entry + 2)) == 0) continue;
    Tag tag = MakeTag(entry, entryPos, length);
    tag.fileBased = true;
    // As in the memory parse, a later entry with the same id replaces the earlier one whole.
    ifd.tags[tag.id] = std::move(tag);
  }
  if (!buffer.Ensure(stream, 4)) XMP_Throw("EOF at next IFD offset", kXMPErr_BadTIFF);
  ifd.origNextIFD = GetUns32(buffer.current);
  buffer.current += 4;
  if (buffer.Available() < 32768) buffer.Fill(stream);

  // Values already in the window are taken from it; the rest are read.
  for (auto& [id, tag] : ifd.tags) {
    if (tag.dataLen <= 4 || !IsLoaded(ifdNumber, id)) continue;
    const XMP_Int64 start = tag.origDataOffset;
    // The value must lie wholly inside the valid bytes. With a window at 1000 holding 500 bytes,
    // 100 bytes at 1400 end at 1500 and fit; 101 would not.
    if (start >= buffer.windowPosition &&
        start + tag.dataLen <= buffer.windowPosition + buffer.validLength) {
      tag.Own(buffer.storage.get() + (start - buffer.windowPosition), tag.dataLen);
    }
  }
  // Runs as a second pass because MoveTo may shift the window, and with it values the first pass
  // could still take. A null dataPtr marks what is left to read.
  for (auto& [id, tag] : ifd.tags) {
    if (tag.dataLen <= 4 || tag.dataPtr != nullptr || !IsLoaded(ifdNumber, id)) continue;
    try {
      tag.owned.resize(tag.dataLen);
    } catch (const std::bad_alloc&) {
      XMP_Throw("No data block", kXMPErr_NoMemory);
    }
    tag.dataPtr = tag.owned.data();
    // A value larger than the buffer can never lie in the window as a whole, so it is read
    // directly into its own storage.
    if (tag.dataLen <= ReadBuffer::kBufferSize) {
      buffer.MoveTo(stream, tag.origDataOffset);
      if (!buffer.Ensure(stream, tag.dataLen)) XMP_Throw("EOF in data block", kXMPErr_BadTIFF);
      std::memcpy(tag.owned.data(), buffer.current, tag.dataLen);
    } else {
      stream->Seek(tag.origDataOffset, XMPStream::kSeekFromStart);
      if (stream->Read(tag.owned.data(), tag.dataLen, false) != tag.dataLen) {
        XMP_Throw("EOF in data block", kXMPErr_BadTIFF);
      }
      // The direct read moved the stream; this puts it back just behind the window, where the
      // buffer's next read has to carry on.
      stream->Seek(buffer.windowPosition + buffer.validLength, XMPStream::kSeekFromStart);
    }
  }
}

// Adds tags from a second TIFF stream to this one, converting their byte order where the two
// differ. Tags already present here win, and only the primary, Exif and GPS IFDs are merged.
void TIFF_FileWriter::MergeEmbeddedStream(const void* data, XMP_Uns32 length) {
  TIFF_MemoryReader embedded;
  embedded.ParseMemory(data, length, true);
  const bool flip = embedded.bigEndian != bigEndian;
  for (XMP_Uns8 ifd : {kTIFF_PrimaryIFD, kTIFF_ExifIFD, kTIFF_GPSInfoIFD}) {
    TagInfoMap tags;
    if (!embedded.GetIFD(ifd, &tags)) continue;
    for (const auto& [id, info] : tags) {
      if (ifds[ifd].tags.count(id) != 0) continue;
      // Offsets into the embedded stream would point to the wrong place in this one. A maker note
      // is copied only between equal byte orders, as nothing here can reorder its contents.
      if (id == kTIFF_ExifIFDPointer || id == kTIFF_GPSInfoIFDPointer ||
          id == kTIFF_InteroperabilityIFDPointer || id == kTIFF_JPEGInterchangeFormat ||
          (id == kTIFF_MakerNote && flip)) {
        continue;
      }
      Tag tag;
      tag.id = id;
      tag.type = info.type;
      tag.count = info.count;
      tag.dataLen = info.dataLen;
      tag.fileBased = fileParsed;
      tag.changed = true;
      std::vector<XMP_Uns8> bytes(static_cast<const XMP_Uns8*>(info.dataPtr),
                                  static_cast<const XMP_Uns8*>(info.dataPtr) + info.dataLen);
      bool keep = true;
      if (flip) {
        // Reads in the embedded stream's order, so it must be called before the leading bytes are
        // reversed.
        auto dims = [&](std::size_t at) { return XMP_Uns32(embedded.GetUns16(bytes.data() + at)); };
        switch (info.type) {
          case kTIFF_ShortType:
          case kTIFF_SShortType: ReverseEach(bytes.data(), bytes.size(), 2); break;
          case kTIFF_LongType:
          case kTIFF_SLongType:
          case kTIFF_FloatType:
          case kTIFF_RationalType:
          // A rational is two 32-bit numbers; reversing all eight bytes at once would also swap
          // numerator and denominator.
          case kTIFF_SRationalType: ReverseEach(bytes.data(), bytes.size(), 4); break;
          case kTIFF_DoubleType: ReverseEach(bytes.data(), bytes.size(), 8); break;
          case kTIFF_UndefinedType:
            if (id == 34856 || id == 41484) {
              keep = bytes.size() >= 4;
              if (keep) {
                const XMP_Uns64 columns = dims(0), rows = dims(2);
                // Expects two 16-bit counts, at least one byte per column, then an 8-byte rational
                // per cell. Two columns and three rows need at least 4 + 2 * 25 = 54 bytes.
                keep = bytes.size() >= 4 + columns * (rows * 8 + 1);
                if (keep) {
                  ReverseEach(bytes.data(), 4, 2);
                  // The part between the counts and the rationals varies in length and is not
                  // swapped, so the rationals are located from the end.
                  const std::size_t tail = std::size_t(columns * rows * 8);
                  ReverseEach(bytes.data() + bytes.size() - tail, tail, 4);
                }
              }
            } else if (id == 41730 && bytes.size() > 3) {
              const XMP_Uns64 columns = dims(0), rows = dims(2);
              // Each cell is one byte, so only the two counts need swapping; a 2 by 2 table must
              // be exactly 8 bytes.
              keep = bytes.size() == columns * rows + 4;
              if (keep) ReverseEach(bytes.data(), 4, 2);
            } else if (id == 41995) {
              keep = bytes.size() >= 4;
              if (keep) ReverseEach(bytes.data(), bytes.size(), 2);
            }
            break;
          default: break;
        }
      }
      // A value whose size contradicts its own counts is left out, as it could not be converted
      // correctly.
      if (!keep) continue;
      if (tag.dataLen > 4) {
        tag.Own(bytes.data(), tag.dataLen);
      } else {
        std::memcpy(tag.smallValue, bytes.data(), bytes.size());
      }
      ifds[ifd].tags[id] = std::move(tag);
      ifds[ifd].changed = true;
    }
  }
}
