// Writing a TIFF_FileWriter's changes back: a new memory stream (appended
// to, or rewritten whole when condensed) or the file itself (in place where
// things still fit, appended where they grew).
#include <cstring>
#include <new>

#include "xmp/TIFF_FileWriter.h"
#include "xmp/XMP_Error.h"

namespace {

// Stands in a parent's pointer tag until the sub-IFD's real offset is known. The tag has to exist
// early, because its entry adds 12 bytes to the parent's table and so shifts whatever is laid out
// behind it.
constexpr XMP_Uns32 kPlaceholderOffset = 0xABADABAD;
// Offsets are stored in 32 bits. Sizes are summed in 64 bits and compared with this, so an excess
// shows before the sum is narrowed.
constexpr XMP_Uns64 kMaxTIFFSize = 0xFFFFFFFFull;

// Rounds up to an even number, 5 to 6 while 6 stays 6, so that appended values begin on even
// offsets.
XMP_Uns64 Even(XMP_Uns64 n) { return n + (n & 1); }

// One of these ids in any IFD makes RewriteInMemory throw before it has deleted or laid out
// anything.
bool RefusedByRewrite(XMP_Uns16 id) {
  switch (id) {
    case 273:
    case 279:
    case 288:
    case 289:
    case 324:
    case 325:
    case 330:
    case 519:
    case 520:
    case 521: return true;
    default: return false;
  }
}

// A header in the stream's byte order with no IFD yet.
void EmptyHeader(bool bigEndian, XMP_Uns8 header[8]) {
  // The last four bytes are the offset of the first IFD. They stay zero here and are filled in
  // once the primary table has its place, by AppendInMemory or UpdateFile.
  const XMP_Uns8 big[8] = {'M', 'M', 0, 42, 0, 0, 0, 0}, little[8] = {'I', 'I', 42, 0, 0, 0, 0, 0};
  std::memcpy(header, bigEndian ? big : little, 8);
}

}  // namespace

// Makes the pointer tags agree with the sub-IFDs that hold tags. It must run before sizes are
// summed or offsets planned, since it can add entries to a parent or remove them.
void TIFF_FileWriter::LinkSubIFDs() {
  auto link = [&](XMP_Uns8 sub, XMP_Uns8 parent, XMP_Uns16 pointerTag) {
    if (ifds[sub].tags.empty()) {
      DeleteTag(parent, pointerTag);
    } else if (FindTag(parent, pointerTag) == nullptr) {
      SetTagLong(parent, pointerTag, kPlaceholderOffset);
    }
  };
  // Innermost first: the pointer added here can turn an empty Exif IFD into one with a tag, which
  // the last link call must then see. With a lone Interop tag, Exif gains a pointer, and so the
  // primary IFD gains one too.
  link(kTIFF_InteropIFD, kTIFF_ExifIFD, kTIFF_InteroperabilityIFDPointer);
  link(kTIFF_GPSInfoIFD, kTIFF_PrimaryIFD, kTIFF_GPSInfoIFDPointer);
  link(kTIFF_ExifIFD, kTIFF_PrimaryIFD, kTIFF_ExifIFDPointer);
  // The thumbnail IFD is reached through the next-IFD link at the end of the primary table, and an
  // empty IFD gets no table. One small entry is enough to have that table written.
  if (ifds[kTIFF_PrimaryIFD].tags.empty() && !ifds[kTIFF_TNailIFD].tags.empty()) {
    SetTagShort(kTIFF_PrimaryIFD, 296, 2);
  }
}

// Whatever is written in place must not cover what stays where it was:
// damaged files point values into their own tables, tables into each other
// and values into values. What is uncertain to stay (a value or a table
// that may move) counts as staying; covering it only costs a move.
bool TIFF_FileWriter::Covers(XMP_Uns64 start, XMP_Uns64 end, const IFD* ownIFD,
                             const Tag* ownTag) const {
  // Ranges are half open: end is the first byte behind the range.
  if (start < 8) return true;  // the header
  for (const IFD& other : ifds) {
    // A table written in place holds no more entries than it had.
    if (&other != ownIFD && other.origIFDOffset != 0 && other.origCount != 0) {
      // A table takes 2 bytes for the count, 12 for each entry and 4 for the next link. With 3
      // entries at offset 100 it fills 100 to 141, so a value starting at 140 overlaps it and one
      // starting at 142 does not.
      const XMP_Uns64 table = other.origIFDOffset;
      if (table < end && start < table + 12ull * other.origCount + 6) return true;
    }
    // The values of ownIFD are checked as well; ownIFD exempts just its table. Passed over are the
    // tag itself, values of up to 4 bytes, which sit inside their entry, and changed values that
    // outgrew their place, which PlanAppend moves away.
    for (const auto& [id, tag] : other.tags) {
      if (&tag == ownTag || tag.dataLen <= 4 || (tag.changed && tag.dataLen > tag.origDataLen))
        continue;
      if (tag.origDataOffset < end && start < XMP_Uns64(tag.origDataOffset) + tag.dataLen)
        return true;
    }
  }
  return false;
}

// Tests the bytes the value had when last parsed or written, not its present length. With no IFD
// exempted, a value lying inside its own table counts as shared too. A missing tag or an inline
// value gives false.
bool TIFF_FileWriter::IsValueShared(XMP_Uns8 ifd, XMP_Uns16 id) const {
  const Tag* tag = FindTag(ifd, id);
  if (tag == nullptr || tag->origDataLen <= 4) return false;
  return Covers(tag->origDataOffset, XMP_Uns64(tag->origDataOffset) + tag->origDataLen, nullptr,
                tag);
}

// Decides where each changed table and value goes and returns the number of bytes to append from
// appendPos. Table offsets come back in newOffsets, value offsets go into each tag's smallValue;
// nothing is written to a stream yet. The writing loops rely on this layout, so they must visit
// IFDs and tags in the same order and with the same conditions.
XMP_Uns32 TIFF_FileWriter::PlanAppend(XMP_Uns32 appendPos, bool appendAll, XMP_Uns32 newOffsets[5],
                                      bool moves[5]) {
  auto coversValue = [&](XMP_Uns8 i) {
    const XMP_Uns64 start = ifds[i].origIFDOffset, end = start + 12ull * ifds[i].tags.size() + 6;
    return Covers(start, end, &ifds[i], nullptr);
  };
  // A table that had 10 entries and now has 11 no longer fits its place, while 9 still fit. A new
  // IFD has an origCount of 0, so its first tag makes it grow. A changed table of fitting size
  // must also go if writing it back would cover something else.
  auto grows = [&](XMP_Uns8 i) {
    if (appendAll) return !ifds[i].tags.empty();
    return ifds[i].tags.size() > ifds[i].origCount || (ifds[i].changed && coversValue(i));
  };
  for (XMP_Uns8 i = 0; i <= kTIFF_LastRealIFD; ++i) {
    moves[i] = false;
    newOffsets[i] = ifds[i].origIFDOffset;
  }
  // Sub-IFDs first, so that a moving one makes its parent count its pointer.
  if ((moves[kTIFF_InteropIFD] = grows(kTIFF_InteropIFD))) {
    SetTagLong(kTIFF_ExifIFD, kTIFF_InteroperabilityIFDPointer, kPlaceholderOffset);
  }
  if ((moves[kTIFF_GPSInfoIFD] = grows(kTIFF_GPSInfoIFD))) {
    SetTagLong(kTIFF_PrimaryIFD, kTIFF_GPSInfoIFDPointer, kPlaceholderOffset);
  }
  if ((moves[kTIFF_ExifIFD] = grows(kTIFF_ExifIFD))) {
    SetTagLong(kTIFF_PrimaryIFD, kTIFF_ExifIFDPointer, kPlaceholderOffset);
  }
  moves[kTIFF_PrimaryIFD] = grows(kTIFF_PrimaryIFD);
  if (appendAll) moves[kTIFF_TNailIFD] = grows(kTIFF_TNailIFD);

  XMP_Uns64 next = appendPos;
  for (XMP_Uns8 i = 0; i <= kTIFF_LastRealIFD; ++i) {
    IFD& ifd = ifds[i];
    if (!(ifd.changed || appendAll) || ifd.tags.empty()) continue;
    if (moves[i]) {
      // The table comes first, its values follow. With next at 1000 and 3 tags, the table takes 42
      // bytes, a 5-byte value lands at 1042 and the one after it at 1048.
      newOffsets[i] = XMP_Uns32(next);
      next += 12ull * ifd.tags.size() + 6;
    }
    for (auto& [id, tag] : ifd.tags) {
      if (!(tag.changed || appendAll) || tag.dataLen <= 4) continue;
      XMP_Uns64 offset = tag.origDataOffset;
      // The old place is kept when the value still fits and covers nothing else. An old offset at
      // or beyond appendPos is refused as well, because UpdateFile tells appended values from
      // those in place by comparing the offset with appendPos.
      if (appendAll || tag.dataLen > tag.origDataLen ||
          Covers(offset, offset + tag.dataLen, nullptr, &tag) || offset >= appendPos) {
        offset = next;
        next += Even(tag.dataLen);
      }
      if (next > kMaxTIFFSize) XMP_Throw("TIFF files can't exceed 4GB", kXMPErr_BadTIFF);
      // For values over 4 bytes smallValue holds the offset, which IFDBytes copies into the entry.
      // Shorter values keep their data there.
      PutUns32(XMP_Uns32(offset), tag.smallValue);
    }
  }
  if (next > kMaxTIFFSize) XMP_Throw("TIFF files can't exceed 4GB", kXMPErr_BadTIFF);
  // Real offsets replace the placeholders. The entries exist already and a long fits inline, so
  // the layout just planned does not shift.
  if (moves[kTIFF_InteropIFD]) {
    SetTagLong(kTIFF_ExifIFD, kTIFF_InteroperabilityIFDPointer, newOffsets[kTIFF_InteropIFD]);
  }
  if (moves[kTIFF_GPSInfoIFD])
    SetTagLong(kTIFF_PrimaryIFD, kTIFF_GPSInfoIFDPointer, newOffsets[kTIFF_GPSInfoIFD]);
  if (moves[kTIFF_ExifIFD])
    SetTagLong(kTIFF_PrimaryIFD, kTIFF_ExifIFDPointer, newOffsets[kTIFF_ExifIFD]);
  return XMP_Uns32(next - appendPos);
}

// When appending, the thumbnail table keeps its place, so the link that was read stays right. When
// rewriting, it has to name the new place.
XMP_Uns32 TIFF_FileWriter::NextIFDLink(XMP_Uns8 ifd, bool rewriting,
                                       const XMP_Uns32 newOffsets[5]) const {
  if (!rewriting) return ifds[ifd].origNextIFD;
  if (ifd != kTIFF_PrimaryIFD) return 0;  // old links would point into the discarded layout
  return ifds[kTIFF_TNailIFD].tags.empty() ? 0 : newOffsets[kTIFF_TNailIFD];
}

// Must run after PlanAppend, since smallValue is copied as it stands and has to hold the planned
// offset by then.
std::vector<XMP_Uns8> TIFF_FileWriter::IFDBytes(XMP_Uns8 ifdNumber, XMP_Uns32 nextIFD) const {
  const IFD& ifd = ifds[ifdNumber];
  std::vector<XMP_Uns8> bytes(12 * ifd.tags.size() + 6);
  PutUns16(XMP_Uns16(ifd.tags.size()), bytes.data());
  XMP_Uns8* entry = bytes.data() + 2;
  for (const auto& [id, tag] : ifd.tags) {
    PutUns16(tag.id, entry);
    PutUns16(tag.type, entry + 2);
    // The entry counts elements, not bytes: 12 bytes of a 4-byte type give 3.
    PutUns32(tag.dataLen / TIFF_TypeSize(tag.type), entry + 4);
    std::memcpy(entry + 8, tag.smallValue, 4);
    entry += 12;
  }
  // The loop has left entry on the last 4 bytes of the table, the next-IFD link.
  PutUns32(nextIFD, entry);
  return bytes;
}

// Copies the current stream to the front of a new buffer and puts the planned tables and values
// over or behind it. The old stream is not written to, so tags may still point into it while their
// data is copied. extraSpace adds zeroed bytes at the very end for the caller to fill.
std::vector<XMP_Uns8> TIFF_FileWriter::AppendInMemory(bool appendAll, XMP_Uns32 extraSpace,
                                                      bool rewriting) {
  const XMP_Uns32 appendPos = XMP_Uns32(Even(tiffLength));
  XMP_Uns32 newOffsets[5];
  bool moves[5];
  const XMP_Uns64 newLength =
      XMP_Uns64(appendPos) + PlanAppend(appendPos, appendAll, newOffsets, moves);
  if (newLength + extraSpace > kMaxTIFFSize)
    XMP_Throw("TIFF files can't exceed 4GB", kXMPErr_BadTIFF);
  std::vector<XMP_Uns8> out;
  try {
    out.assign(std::size_t(newLength + extraSpace), 0);
  } catch (const std::bad_alloc&) {
    XMP_Throw("Out of memory", kXMPErr_NoMemory);
  }
  if (tiffLength != 0) std::memcpy(out.data(), memStream, tiffLength);

  auto place = [&](XMP_Uns64 offset, const XMP_Uns8* bytes, std::size_t length) {
    // Checked against newLength, not the buffer's size, so that no table or value strays into the
    // extra space.
    if (offset + length > newLength) XMP_Throw("Buffer overrun", kXMPErr_InternalFailure);
    std::memcpy(out.data() + offset, bytes, length);
  };
  for (XMP_Uns8 i = 0; i <= kTIFF_LastRealIFD; ++i) {
    const IFD& ifd = ifds[i];
    if (!(ifd.changed || appendAll) || ifd.tags.empty()) continue;
    const std::vector<XMP_Uns8> table = IFDBytes(i, NextIFDLink(i, rewriting, newOffsets));
    place(newOffsets[i], table.data(), table.size());
    for (const auto& [id, tag] : ifd.tags) {
      if (!(tag.changed || appendAll) || tag.dataLen <= 4 || tag.dataPtr == nullptr) continue;
      const XMP_Uns32 offset = GetUns32(tag.smallValue);
      place(offset, tag.dataPtr, tag.dataLen);
      if ((tag.dataLen & 1) && XMP_Uns64(offset) + tag.dataLen < newLength)
        out[offset + tag.dataLen] = 0;
    }
  }
  // If the primary table stayed where it was, the offset copied with the old header still holds.
  if (moves[kTIFF_PrimaryIFD]) PutUns32(newOffsets[kTIFF_PrimaryIFD], out.data() + 4);
  return out;
}

// Builds a condensed stream by pretending that the old one is a bare header and appending
// everything to it. Bytes that no tag refers to are left behind; the thumbnail, which its tags
// refer to by offset, is carried over separately.
std::vector<XMP_Uns8> TIFF_FileWriter::RewriteInMemory() {
  for (IFD& ifd : ifds) {
    for (const auto& [id, tag] : ifd.tags) {
      if (RefusedByRewrite(id))
        XMP_Throw("Tag not tolerated for TIFF rewrite", kXMPErr_Unimplemented);
    }
  }
  // Comes before the sizes are summed, so that dropped notes take no room in the total.
  for (XMP_Uns8 i = 0; i <= kTIFF_LastRealIFD; ++i) DeleteTag(i, kTIFF_MakerNote);

  // Has to equal the length AppendInMemory arrives at, because the thumbnail goes right behind it.
  // Two tags, one of them with a 5-byte value, give 8 + 30 + 6 = 44. LinkSubIFDs has run by now,
  // so the pointer entries are included.
  XMP_Uns64 size = 8;
  for (const IFD& ifd : ifds) {
    if (ifd.tags.empty()) continue;
    size += 12ull * ifd.tags.size() + 6;
    for (const auto& [id, tag] : ifd.tags) {
      if (tag.dataLen > 4) size += Even(tag.dataLen);
    }
  }

  XMP_Uns32 thumbOffset = 0, thumbLength = 0, extra = 0;
  const bool haveOffset = GetTagInteger(kTIFF_TNailIFD, kTIFF_JPEGInterchangeFormat, &thumbOffset);
  const bool haveLength =
      GetTagInteger(kTIFF_TNailIFD, kTIFF_JPEGInterchangeFormatLength, &thumbLength);
  if (haveOffset != haveLength) XMP_Throw("Unpaired simple hidden content tag", kXMPErr_BadTIFF);
  // thumbOffset is about to take the new position, while the copy at the end still needs the old
  // one.
  const XMP_Uns32 oldThumbOffset = thumbOffset;
  if (haveOffset && thumbLength != 0) {
    // The thumbnail bytes come from the old stream; a pair that points
    // outside it cannot be carried over.
    if (XMP_Uns64(oldThumbOffset) + thumbLength > tiffLength) {
      XMP_Throw("Thumbnail outside the TIFF stream", kXMPErr_BadTIFF);
    }
    if (size > kMaxTIFFSize) XMP_Throw("TIFF files can't exceed 4GB", kXMPErr_BadTIFF);
    thumbOffset = XMP_Uns32(size);
    SetTagLong(kTIFF_TNailIFD, kTIFF_JPEGInterchangeFormat, thumbOffset);
    extra = XMP_Uns32(Even(thumbLength));
  }

  // The old stream stays alive while the tags' data is copied from it.
  std::vector<XMP_Uns8> oldOwned = std::move(ownedStream);
  // Moving the vector hands over its buffer without relocating it, so this pointer stays good even
  // if the stream was the writer's own.
  const XMP_Uns8* oldStream = memStream;
  XMP_Uns8 header[8];
  EmptyHeader(bigEndian, header);
  memStream = header;
  tiffLength = 8;
  std::vector<XMP_Uns8> out = AppendInMemory(true, extra, true);
  // thumbOffset is the end of the planned layout, so the bytes land in the extra space.
  if (extra != 0) std::memcpy(out.data() + thumbOffset, oldStream + oldThumbOffset, thumbLength);
  // memStream pointed at the local header, which ends with this call. UpdateMemory parses the
  // result next and sets the stream anew.
  memStream = nullptr;
  tiffLength = 0;
  return out;
}

// Returns the stream's length and, on request, a pointer to the bytes the writer itself works on,
// not to a copy. With nothing changed, the present stream is handed out as it is.
XMP_Uns32 TIFF_FileWriter::UpdateMemory(const void** dataPtr, bool condenseStream) {
  if (fileParsed) XMP_Throw("Not memory based", kXMPErr_EnforceFailure);
  if (changed) {
    LinkSubIFDs();
    bool allEmpty = true;
    for (const IFD& ifd : ifds) allEmpty = allEmpty && ifd.tags.empty();
    if (allEmpty) {
      ClearAll();
      // Keeps the writer memory based after the clearing, so that UpdateFile still refuses it.
      memParsed = true;
    } else {
      // Without an old stream there is no header to append behind, so a first write takes the
      // rewriting path too.
      std::vector<XMP_Uns8> out =
          (tiffLength == 0 || condenseStream) ? RewriteInMemory() : AppendInMemory(false, 0, false);
      // Parsing the result gives the tags their new offsets and lengths; UpdateFile, by contrast,
      // updates them one by one.
      ParseMemory(out.data(), XMP_Uns32(out.size()), false);
      ownedStream = std::move(out);  // the buffer, and memStream into it, stay
    }
  }
  if (dataPtr != nullptr) *dataPtr = memStream;
  return tiffLength;
}

// Writes in place first, then appends, then points the header at a moved primary table. At the end
// the tags' records are brought in line with the file, so that a further update can start from
// them.
void TIFF_FileWriter::UpdateFile(XMPStream* stream) {
  if (memParsed) XMP_Throw("Not file based", kXMPErr_EnforceFailure);
  if (!changed) return;
  const XMP_Int64 fileLength = stream->Length();
  // A negative length turns into a huge unsigned number and is refused here as well.
  if (XMP_Uns64(fileLength) > kMaxTIFFSize)
    XMP_Throw("TIFF files can't exceed 4GB", kXMPErr_BadTIFF);
  XMP_Uns32 appendPos = XMP_Uns32(fileLength);
  if (appendPos == 0) {
    // An empty file gets its header first; tables at offset 0 would be
    // unreadable.
    XMP_Uns8 header[8];
    EmptyHeader(bigEndian, header);
    stream->Seek(0, XMPStream::kSeekFromStart);
    stream->Write(header, 8);
    appendPos = 8;
  }
  if (appendPos & 1) {
    stream->Seek(0, XMPStream::kSeekFromEnd);
    const XMP_Uns8 zero = 0;
    stream->Write(&zero, 1);
    ++appendPos;
  }

  // Must precede the plan, which counts the entries in each table.
  LinkSubIFDs();
  XMP_Uns32 newOffsets[5];
  bool moves[5];
  const XMP_Uns64 appended = PlanAppend(appendPos, false, newOffsets, moves);
  if (appendPos + appended > kMaxTIFFSize)
    XMP_Throw("TIFF files can't exceed 4GB", kXMPErr_BadTIFF);

  auto write = [&](const XMP_Uns8* bytes, std::size_t length) {
    stream->Write(bytes, XMP_Uns32(length));
  };
  // In place: tables that did not move, values that did not grow.
  for (XMP_Uns8 i = 0; i <= kTIFF_LastRealIFD; ++i) {
    const IFD& ifd = ifds[i];
    if (!ifd.changed || ifd.tags.empty()) continue;
    if (!moves[i]) {
      const std::vector<XMP_Uns8> table = IFDBytes(i, ifd.origNextIFD);
      stream->Seek(newOffsets[i], XMPStream::kSeekFromStart);
      write(table.data(), table.size());
    }
    for (const auto& [id, tag] : ifd.tags) {
      if (!tag.changed || tag.dataLen <= 4 || GetUns32(tag.smallValue) >= appendPos ||
          tag.dataPtr == nullptr)
        continue;
      stream->Seek(tag.origDataOffset, XMPStream::kSeekFromStart);
      write(tag.dataPtr, tag.dataLen);
    }
  }
  // Appended, in the order the plan laid out.
  stream->Seek(appendPos, XMPStream::kSeekFromStart);
  // There is no seek in this loop: each write must end where the plan begins the next item. From
  // 200, a moved table with 2 tags reaches 230, a 5-byte value and its zero byte reach 236, and
  // the next item starts there.
  for (XMP_Uns8 i = 0; i <= kTIFF_LastRealIFD; ++i) {
    const IFD& ifd = ifds[i];
    if (!ifd.changed || ifd.tags.empty()) continue;
    if (moves[i]) {
      const std::vector<XMP_Uns8> table = IFDBytes(i, ifd.origNextIFD);
      write(table.data(), table.size());
    }
    for (const auto& [id, tag] : ifd.tags) {
      if (!tag.changed || tag.dataLen <= 4 || GetUns32(tag.smallValue) < appendPos) continue;
      write(tag.dataPtr, tag.dataLen);
      if (tag.dataLen & 1) {
        const XMP_Uns8 zero = 0;
        write(&zero, 1);
      }
    }
  }
  // Done after the appending, so the header takes up the new offset once the table it names has
  // been written.
  if (moves[kTIFF_PrimaryIFD]) {
    XMP_Uns8 offset[4];
    PutUns32(newOffsets[kTIFF_PrimaryIFD], offset);
    stream->Seek(4, XMPStream::kSeekFromStart);
    write(offset, 4);
  }

  for (XMP_Uns8 i = 0; i <= kTIFF_LastRealIFD; ++i) {
    IFD& ifd = ifds[i];
    if (!ifd.changed) continue;
    ifd.changed = false;
    ifd.origCount = XMP_Uns16(ifd.tags.size());
    ifd.origIFDOffset = newOffsets[i];
    // Offset of the first entry's value field: 2 bytes of count, then 8 bytes of id, type and
    // element count. For a table at 100 this is 110, then 122 for the next entry.
    XMP_Uns32 entryValue = newOffsets[i] + 2 + 8;
    for (auto& [id, tag] : ifd.tags) {
      if (tag.changed) {
        tag.changed = false;
        tag.origDataLen = tag.dataLen;
        // A value of up to 4 bytes lives in its entry, so its place in the file is that field.
        tag.origDataOffset = tag.dataLen > 4 ? GetUns32(tag.smallValue) : entryValue;
      }
      entryValue += 12;
    }
  }
  changed = false;
  legacyDeleted = false;
  tiffLength = XMP_Uns32(stream->Seek(0, XMPStream::kSeekFromEnd));
}
