/*
 * Reads a classic TIFF or BigTIFF header, walks its directories and hands each entry to the
 * objects that store image, EXIF and shared values. Parse comes first: it reads the main
 * directory, the chain behind it and the sub-directories, then the EXIF, GPS, maker-note and
 * private blocks whose places those directories gave. PostParse then settles values that depend on
 * several directories and finds the main image and the mask, which IsValidDNG relies on. The
 * stream's position and byte order are shared by all of this, so code seeks before it reads and
 * puts the order back after a block that has its own.
 */
#include "dng/files/dng_info.h"

#include <algorithm>
#include <cstring>

#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_tag_types.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_string.h"

namespace {

// Restores the stream's byte order on every way out.
class RestoreByteOrder {
 public:
  // The order is captured here, so the guard has to be declared before the first change of order
  // in its scope.
  explicit RestoreByteOrder(dng_stream& stream) : fStream(stream), fBigEndian(stream.IsBigEndian()) {}
  ~RestoreByteOrder() { fStream.SetBigEndian(fBigEndian); }
  RestoreByteOrder(const RestoreByteOrder&) = delete;
  RestoreByteOrder& operator=(const RestoreByteOrder&) = delete;

 private:
  dng_stream& fStream;
  bool fBigEndian;
};

// Tags of an image directory that decide what its pixels are: without their
// values the image would decode, but to a different picture. Every other tag
// is optional and may be left out of a damaged file.
bool ShapesImage(uint32 tag) {
  // The answer matters only for a value that lies outside the stream: ParseIFD throws for a listed
  // tag of an image directory and merely sets fValuesLost for another.
  switch (tag) {
    case tcNewSubFileType:
    case tcImageWidth:
    case tcImageLength:
    case tcBitsPerSample:
    case tcCompression:
    case tcPhotometricInterpretation:
    case tcFillOrder:
    case tcOrientation:
    case tcStripOffsets:
    case tcSamplesPerPixel:
    case tcRowsPerStrip:
    case tcStripByteCounts:
    case tcPlanarConfiguration:
    case tcPredictor:
    case tcTileWidth:
    case tcTileLength:
    case tcTileOffsets:
    case tcTileByteCounts:
    case tcSubIFDs:
    case tcExtraSamples:
    case tcSampleFormat:
    case tcJPEGTables:
    case tcYCbCrCoefficients:
    case tcYCbCrSubSampling:
    case tcYCbCrPositioning:
    case tcReferenceBlackWhite:
    case tcCFARepeatPatternDim:
    case tcCFAPattern:
    case tcCFAPlaneColor:
    case tcCFALayout:
    case tcLinearizationTable:
    case tcBlackLevelRepeatDim:
    case tcBlackLevel:
    case tcBlackLevelDeltaH:
    case tcBlackLevelDeltaV:
    case tcWhiteLevel:
    case tcDefaultScale:
    case tcDefaultCropOrigin:
    case tcDefaultCropSize:
    case tcBayerGreenSplit:
    case tcActiveArea:
    case tcMaskedAreas:
    case tcOpcodeList1:
    case tcOpcodeList2:
    case tcOpcodeList3:
    case tcColorMatrix1:
    case tcColorMatrix2:
    case tcCameraCalibration1:
    case tcCameraCalibration2:
    case tcReductionMatrix1:
    case tcReductionMatrix2:
    case tcForwardMatrix1:
    case tcForwardMatrix2:
    case tcAnalogBalance:
    case tcAsShotNeutral:
    case tcBaselineExposure:
    case tcProfileHueSatMapData1:
    case tcProfileHueSatMapData2:
    case tcProfileLookTableData:
    case tcProfileToneCurve: return true;
    default: return false;
  }
}

// offset + delta as a stream position, or all ones when it falls before 0.
uint64 Resolve(int64 delta, uint64 offset) {
  // A negative delta arises when ParseDNGPrivateData copies a maker note into a stream of its own
  // while the note's offsets still count from its old place. With delta -1000, offset 1200 gives
  // 200 and offset 900 gives all ones, which callers test for before they seek.
  if (delta < 0 && offset < uint64(-delta)) return ~uint64(0);
  return delta < 0 ? offset - uint64(-delta) : offset + uint64(delta);
}

// Compares raw bytes, so a signature may contain zeros. n must stay within the 16 bytes that
// ParseMakerNote keeps.
bool Matches(const uint8* bytes, const char* text, uint32 n) { return std::memcmp(bytes, text, n) == 0; }

bool StartsWithNoCase(const dng_utf8_string& s, const char* prefix) { return s.StartsWith(prefix, false); }

void SetOrderFromMark(dng_stream& stream, uint16 mark) {
  // Each mark is two equal bytes, so it reads the same whatever order the stream is in. Any other
  // value leaves the order as it was.
  if (mark == 0x4D4D) {
    stream.SetBigEndian(true);
  } else if (mark == 0x4949) {
    stream.SetLittleEndian(true);
  }
}

}  // namespace

dng_info::~dng_info() {
  for (auto& ifd : fChainedIFD) ifd.reset();
  for (auto& ifd : fIFD) ifd.reset();
  fShared.reset();
  fExif.reset();
}

void dng_info::ValidateMagic() {
  // A format number outside this list ends the parse with a bad-format error before any offset is
  // read.
  switch (fMagic) {
    case magicTIFF:
    case magicBigTIFF:
    case magicExtendedProfile:
    case magicRawCache:
    case magicPanasonic:
    case magicOlympusA:
    case magicOlympusB: return;
    default: dng_throw_bad_format();
  }
}

// The stream must stand at the start of the TIFF block, which need not be the start of the stream.
// Offsets in the block count from there, so the block's position is added to directory offsets and
// passed on as the delta for value offsets: in a block at 100, a directory at offset 8 is read at
// 108. Damage in the main directory or a sub-directory throws out of this call, while damage in
// the optional blocks further down does not.
void dng_info::Parse(dng_host& host, dng_stream& stream) {
  fTIFFBlockOffset = stream.Position();
  fTIFFBlockOriginalOffset = stream.PositionInOriginalFile();
  const uint16 order = stream.ReadUInt16();
  if (order == 0x4949) {
    fBigEndian = false;
  } else if (order == 0x4D4D) {
    fBigEndian = true;
  } else {
    dng_throw_bad_format();
  }
  stream.SetBigEndian(fBigEndian);
  fMagic = stream.ReadUInt16();
  ValidateMagic();
  uint64 ifd0 = 0;
  if (IsBigTIFF()) {
    // The size of an offset (8), then a reserved zero.
    if (stream.ReadUInt16() != 8 || stream.ReadUInt16() != 0) dng_throw_bad_format();
    ifd0 = stream.ReadUInt64();
  } else {
    ifd0 = stream.ReadUInt32();
  }
  const int64 delta = static_cast<int64>(fTIFFBlockOffset);

  // One EXIF and one shared object gather values from the main directory, the sub-directories and
  // the extra blocks. Chained directories are given neither, so they cannot change them.
  fExif = MakeExif(host);
  fShared = MakeShared(host);
  fIFD[0] = MakeIFD(host);
  ParseIFD(host, stream, fExif.get(), fShared.get(), fIFD[0].get(), fTIFFBlockOffset + ifd0, delta, 0);
  // The counts rise only after ParseIFD returns, so a directory that threw halfway is not counted.
  fIFDCount = 1;

  uint64 next = fIFD[0]->fNextIFD;
  // A chain that loops back on itself ends at the array limit. A next directory that is out of
  // range or fails ValidateIFD ends the chain without an error, whereas sub-directories are parsed
  // without that check.
  while (next != 0 && fChainedIFDCount < kMaxChainedIFDs) {
    if (fTIFFBlockOffset + next >= stream.Length() || !ValidateIFD(stream, fTIFFBlockOffset + next, delta)) break;
    const uint32 k = fChainedIFDCount;
    fChainedIFD[k] = MakeIFD(host);
    ParseIFD(host, stream, nullptr, nullptr, fChainedIFD[k].get(), fTIFFBlockOffset + next, delta,
             tcFirstChainedIFD + k);
    ++fChainedIFDCount;
    next = fChainedIFD[k]->fNextIFD;
  }

  // Breadth first: directories appended here are visited by this loop too.
  for (uint32 i = 0; i < fIFDCount && fIFDCount < kMaxSubIFDs + 1; ++i) {
    const uint32 subIFDs = fIFD[i]->fSubIFDsCount;
    const uint64 pointers = fIFD[i]->fSubIFDsOffset;
    // A BigTIFF's pointers may be eight bytes (LONG8, IFD8) each.
    const uint32 size = fIFD[i]->fSubIFDsType == ttLong8 || fIFD[i]->fSubIFDsType == ttIFD8 ? 8 : 4;
    // The limit is one above kMaxSubIFDs because index 0 holds the main directory. Pointers beyond
    // it are ignored.
    for (uint32 j = 0; j < subIFDs && fIFDCount < kMaxSubIFDs + 1; ++j) {
      const uint64 pointer = pointers + size * uint64(j);
      // The pointer count comes from the file, so each pointer is checked against the stream's end
      // just before it is read.
      if (pointer + size > stream.Length()) dng_throw_end_of_file();
      stream.SetPositionUnchecked(pointer);
      const uint64 offset = size == 8 ? stream.ReadUInt64() : stream.ReadUInt32();
      const uint32 index = fIFDCount;
      fIFD[index] = MakeIFD(host);
      // The first sub-directory has index 1 and so gets parent code 0x10000. IsValidDNG rebuilds
      // the codes by the same formula, and the two must change together.
      ParseIFD(host, stream, fExif.get(), fShared.get(), fIFD[index].get(), fTIFFBlockOffset + offset, delta,
               0xFFFF + index);
      ++fIFDCount;
    }
  }

  // The order of the entries matters: the EXIF directory has to be parsed before the
  // interoperability entry is reached, or that pointer is still zero and its block is skipped.
  const struct {
    uint64 location;
    uint32 code;
    bool validate;
  } extra[] = {
      {fShared->fExifIFD, tcExifIFD, false},
      {fShared->fGPSInfo, tcGPSInfo, false},
      {fShared->fInteroperabilityIFD, tcInteroperabilityIFD, true},
      {fShared->fKodakDCRPrivateIFD, tcKodakPrivateIFD, false},
      {fShared->fKodakKDCPrivateIFD, tcKodakKDCPrivateIFD, false},
  };
  // These blocks are optional: when damaged they are absent, unless the
  // failure is one that ends the whole operation.
  auto optional = [&](auto&& read) {
    // Values stored before a failure stay in fExif and fShared, since nothing here rolls them
    // back.
    try {
      read();
    } catch (const dng_exception& e) {
      if (host.IsTransientError(e.ErrorCode())) throw;
    }
  };
  for (const auto& e : extra) {
    // The interoperability pointer is read from the EXIF IFD, after this list was made.
    const uint64 location = e.code == tcInteroperabilityIFD ? fShared->fInteroperabilityIFD : e.location;
    if (location == 0) continue;
    if (e.validate && !ValidateIFD(stream, fTIFFBlockOffset + location, delta)) continue;
    optional([&] {
      // With no dng_ifd passed, a value outside the stream is only recorded as lost, even for a
      // tag that ShapesImage lists.
      ParseIFD(host, stream, fExif.get(), fShared.get(), nullptr, fTIFFBlockOffset + location, delta, e.code);
    });
  }

  // This has to follow the directories above, because ParseMakerNote may choose a layout by the
  // camera make already stored in fExif.
  if (fShared->fMakerNoteCount) {
    optional([&] {
      ParseMakerNote(host, stream, fShared->fMakerNoteCount, fShared->fMakerNoteOffset, delta, 0, stream.Length());
    });
  }
  if (fShared->fDNGPrivateDataCount && fShared->fDNGVersion) optional([&] { ParseDNGPrivateData(host, stream); });
  // The caller gets the stream back in the file's own byte order, not in the order it had before
  // Parse.
  stream.SetBigEndian(fBigEndian);
}

uint64 dng_info::ReadEntryCount(dng_stream& stream) const {
  return IsBigTIFF() ? stream.ReadUInt64() : stream.ReadUInt16();
}

uint64 dng_info::DirectoryBytes(uint64 entries) const {
  // Adds up the count field, the entries and the link to the next directory. Three entries take 2
  // + 36 + 4 = 42 bytes in a classic file and 8 + 60 + 8 = 76 in a BigTIFF.
  return IsBigTIFF() ? 8 + 20 * entries + 8 : 2 + 12 * entries + 4;
}

namespace {

// One directory entry read at the stream's position in either layout: the
// count widened, the value's place resolved (the entry's own value field
// when the value fits there), ~0 where it cannot be.
struct DirectoryEntry {
  uint32 tag = 0, type = 0;
  uint64 count = 0, bytes = 0, location = 0;
};

// A value's size by its type; the eight-byte integers are a BigTIFF's own,
// of no known size in a classic file.
uint32 EntryTypeSize(uint32 type, bool big) {
  return big && type >= ttLong8 && type <= ttIFD8 ? 8 : tiff_type_size(type);
}

// The stream must stand at entry, in the file's byte order. Once the count is read it stands at
// the value field, at byte 8 of a classic entry or byte 12 of a BigTIFF one. Three 2-byte values
// need 6 bytes, so a classic entry, with room for 4, holds an offset to them, while a BigTIFF
// entry, with room for 8, holds the values themselves.
DirectoryEntry ReadDirectoryEntry(dng_stream& stream, bool big, uint64 entry, int64 offsetDelta) {
  DirectoryEntry e;
  e.tag = stream.ReadUInt16();
  e.type = stream.ReadUInt16();
  e.count = big ? stream.ReadUInt64() : stream.ReadUInt32();
  // A type of unknown size gives 0 here, which makes the byte total meaningless, so callers drop
  // or refuse such an entry before they use its bytes or location.
  const uint32 size = EntryTypeSize(e.type, big);
  // A count past any stream's bytes is taken as lost, not wrapped.
  e.bytes = e.count > (~uint64(0) >> 4) ? ~uint64(0) : e.count * size;
  const uint64 inEntry = big ? 8 : 4;
  e.location = entry + (big ? 12 : 8);
  if (e.bytes > inEntry) e.location = Resolve(offsetDelta, big ? stream.ReadUInt64() : stream.ReadUInt32());
  return e;
}

}  // namespace

// A trial run that stores nothing but does move the stream. It is stricter than ParseIFD: an empty
// directory, a single entry of unknown type or a single value outside the stream is enough to
// refuse the whole directory.
bool dng_info::ValidateIFD(dng_stream& stream, uint64 ifdOffset, int64 offsetDelta) {
  const uint64 length = stream.Length();
  const uint64 countBytes = IsBigTIFF() ? 8 : 2, entryBytes = IsBigTIFF() ? 20 : 12;
  if (ifdOffset > length || ifdOffset + countBytes > length) return false;
  stream.SetPositionUnchecked(ifdOffset);
  const uint64 count = ReadEntryCount(stream);
  // Bounding the count by what the stream could hold keeps the multiplication in DirectoryBytes
  // from wrapping. In a classic stream of 1200 bytes, a count above 100 is refused here.
  if (count == 0 || count > length / entryBytes) return false;
  if (ifdOffset + DirectoryBytes(count) > length) return false;
  for (uint64 i = 0; i < count; ++i) {
    const uint64 entry = ifdOffset + countBytes + entryBytes * i;
    stream.SetPositionUnchecked(entry);
    const DirectoryEntry e = ReadDirectoryEntry(stream, IsBigTIFF(), entry, offsetDelta);
    if (EntryTypeSize(e.type, IsBigTIFF()) == 0) return false;
    if (e.location == ~uint64(0) || e.bytes > length || e.location + e.bytes > length) return false;
  }
  return true;
}

// Passes each entry to ParseTag once its value is known to lie inside the stream. ifd is null for
// directories that describe no image, and exif and shared are null for chained ones. Tags handled
// before a throw remain stored.
void dng_info::ParseIFD(dng_host& host, dng_stream& stream, dng_exif* exif, dng_shared* shared, dng_ifd* ifd,
                        uint64 ifdOffset, int64 offsetDelta, uint32 parentCode) {
  const uint64 length = stream.Length();
  const uint64 countBytes = IsBigTIFF() ? 8 : 2, entryBytes = IsBigTIFF() ? 20 : 12;
  // The offset is compared on its own first, so that a huge one cannot wrap in the sum and pass.
  if (ifdOffset > length || ifdOffset + countBytes > length) dng_throw_end_of_file();
  if (ifd) ifd->fThisIFD = ifdOffset;
  stream.SetPositionUnchecked(ifdOffset);
  // A count past the stream's end (a BigTIFF's may be any of 2^64) ends at
  // the first entry outside it.
  const uint64 count = ReadEntryCount(stream);
  for (uint64 i = 0; i < count; ++i) {
    const uint64 entry = ifdOffset + countBytes + entryBytes * i;
    if (entry + entryBytes > length) dng_throw_end_of_file();
    // ParseTag leaves the stream wherever it read the value, so each entry needs its own seek.
    stream.SetPositionUnchecked(entry);
    const DirectoryEntry e = ReadDirectoryEntry(stream, IsBigTIFF(), entry, offsetDelta);
    // An entry with tag and type both zero ends the directory at once. The link behind the entries
    // is not read then, so fNextIFD keeps the value it had.
    if (e.tag == 0 && e.type == 0) return;
    if (EntryTypeSize(e.type, IsBigTIFF()) == 0) continue;
    // Every value's end is checked against the stream before anything is
    // read or allocated from its count.
    if (e.location == ~uint64(0) || e.location > length || e.bytes > length - e.location) {
      // The test above compares the location before it subtracts, so length - e.location cannot
      // drop below zero and even an all-ones byte total is caught.
      if (ifd && ShapesImage(e.tag)) dng_throw_end_of_file();
      fValuesLost = true;
      continue;
    }
    // A BigTIFF count too large for 32 bits is passed as 0xFFFFFFFF, since a plain cast would turn
    // 2^32 + 1 into 1.
    ParseTag(host, stream, exif, shared, ifd, parentCode, e.tag, e.type,
             static_cast<uint32>(std::min<uint64>(e.count, 0xFFFFFFFFu)), e.location, offsetDelta);
  }
  // The link fills the last 4 or 8 bytes of the directory. A classic directory at 8 with two
  // entries is 30 bytes long, so its link is at 34. Getting here means each entry was found inside
  // the stream, so the count is small enough for this sum.
  const uint64 nextAt = ifdOffset + DirectoryBytes(count) - (IsBigTIFF() ? 8 : 4);
  if (nextAt + (IsBigTIFF() ? 8 : 4) > length) dng_throw_end_of_file();
  stream.SetPositionUnchecked(nextAt);
  const uint64 next = IsBigTIFF() ? stream.ReadUInt64() : stream.ReadUInt32();
  if (ifd) ifd->fNextIFD = next;
}

// Offers the tag to the directory, then to EXIF, then to the shared object, and stops at the first
// that takes it. Each offer begins with a seek, because one that was declined may have moved the
// stream. A tag that all of them decline is checked for a nested maker-note directory and
// otherwise dropped. tagOffset is the resolved position of the value, not the number stored in the
// entry.
void dng_info::ParseTag(dng_host& host, dng_stream& stream, dng_exif* exif, dng_shared* shared, dng_ifd* ifd,
                        uint32 parentCode, uint32 tagCode, uint32 tagType, uint32 tagCount, uint64 tagOffset,
                        int64 offsetDelta) {
  // This depends on what the directory has yielded so far: entries met before its NewSubFileType
  // tag are judged by the values ifd started with.
  const bool isMainIFD = (parentCode == 0 || (parentCode >= tcFirstSubIFD && parentCode < tcFirstChainedIFD)) && ifd &&
                         ifd->fUsesNewSubFileType && ifd->fNewSubFileType == sfMainImage;
  // In the first directory of this format, these tag codes are treated as maker-note tags.
  // Clearing ifd keeps them from being stored as the image tags that share their numbers.
  if (fMagic == magicPanasonic && parentCode == 0 &&
      (tagCode < tcNewSubFileType || (tagCode >= 280 && tagCode <= 283))) {
    parentCode = tcFirstMakerNotePrivate + 9;
    ifd = nullptr;
  }
  if (tagOffset > stream.Length()) dng_throw_end_of_file();
  stream.SetPositionUnchecked(tagOffset);
  if (ifd && ifd->ParseTag(stream, parentCode, tagCode, tagType, tagCount, tagOffset)) return;
  stream.SetPositionUnchecked(tagOffset);
  if (exif && shared && exif->ParseTag(stream, *shared, parentCode, isMainIFD, tagCode, tagType, tagCount, tagOffset)) {
    return;
  }
  stream.SetPositionUnchecked(tagOffset);
  if (exif && shared &&
      shared->ParseTag(stream, *exif, parentCode, isMainIFD, tagCode, tagType, tagCount, tagOffset, offsetDelta)) {
    return;
  }

  // Maker-note directories nested as tags.
  const uint64 length = stream.Length();
  const bool olympusSub = tagCode == 0x2010 || tagCode == 0x2020 || tagCode == 0x2030 || tagCode == 0x2040 ||
                          tagCode == 0x2050 || tagCode == 0x3000;
  // Maps 0x2010 to 0x3000C, 0x2050 to 0x30010 and 0x3000 to 0x30011. It fits only the tags that
  // olympusSub accepts, and ParseMakerNoteIFD repeats the same mapping.
  auto olympusCode = [](uint32 tag) { return tag == 0x3000 ? 0x30011u : 0x3000Cu + (tag - 0x2010) / 0x10; };
  // Fourteen bytes is the least that can hold an entry count and one entry, 2 + 12, and is also
  // the minimum that ParseMakerNoteIFD accepts.
  if (parentCode == 0x30007 && tagType == ttUndefined && tagCount >= 14) {
    ParseNestedMakerNoteIFD(host, stream, tagCount, tagOffset, offsetDelta, tagOffset, length, 0x30007);
  } else if (parentCode == 0x3000B && tagType == ttUndefined && tagCount >= 14 && olympusSub) {
    // The size passed is the rest of the stream rather than tagCount, so this directory may run
    // past the value that contains it.
    ParseNestedMakerNoteIFD(host, stream, length - tagOffset, tagOffset, offsetDelta, tagOffset, length,
                            olympusCode(tagCode));
  } else if (parentCode == 0x30015 && tagCode == 0x2001 && tagType == ttUndefined && tagCount > 22) {
    // The text is 19 characters long, and the twentieth byte stays zero so that strcmp finds an
    // end. The directory starts at byte 20, and its outside values must lie within this tag's own
    // bytes.
    char header[20] = {};
    stream.ReadBytes(header, 19);
    if (std::strcmp(header, "[Ricoh Camera Info]") == 0) {
      ParseNestedMakerNoteIFD(host, stream, tagCount - 20, tagOffset + 20, offsetDelta, tagOffset + 20,
                              tagOffset + tagCount, 0x30016);
    }
  }
}

// The shown route into ParseMakerNoteIFD, for outer and nested directories alike. An entry can
// lead back to a directory that is still open, so the open levels are counted, and at the limit
// the result is false, as for an unreadable directory.
bool dng_info::ParseNestedMakerNoteIFD(dng_host& host, dng_stream& stream, uint64 ifdSize, uint64 ifdOffset,
                                       int64 offsetDelta, uint64 minOffset, uint64 maxOffset, uint32 parentCode) {
  if (fMakerNoteDepth >= kMaxMakerNoteDepth) return false;
  ++fMakerNoteDepth;
  // The destructor also lowers the count on a throw, so a damaged block that Parse skips does not
  // use up levels for the blocks after it.
  struct Leave {
    uint32& depth;
    ~Leave() { --depth; }
  } leave{fMakerNoteDepth};
  return ParseMakerNoteIFD(host, stream, ifdSize, ifdOffset, offsetDelta, minOffset, maxOffset, parentCode);
}

// Reads the classic layout, a 2-byte count and 12-byte entries, whatever the form of the file. The
// first pass checks the type of each entry before the second hands any of them on, so data that is
// not a directory is refused as a whole. False therefore means that no tag was taken from this
// directory.
bool dng_info::ParseMakerNoteIFD(dng_host& host, dng_stream& stream, uint64 ifdSize, uint64 ifdOffset,
                                 int64 offsetDelta, uint64 minOffset, uint64 maxOffset, uint32 parentCode) {
  // Cleared before any return, so a refused directory cannot leave an old link for the Mamiya loop
  // in ParseMakerNote to follow.
  fMakerNoteNextIFD = 0;
  const uint64 length = stream.Length();
  if (ifdSize < 14 || ifdOffset > length || ifdOffset + 2 > length) return false;
  stream.SetPositionUnchecked(ifdOffset);
  const uint32 entries = stream.ReadUInt16();
  if (entries == 0 || ifdSize < 12 * uint64(entries) + 2) return false;
  if (ifdOffset + 2 + 12 * uint64(entries) > length) return false;
  for (uint32 i = 0; i < entries; ++i) {
    stream.SetPositionUnchecked(ifdOffset + 2 + 12 * uint64(i) + 2);
    const uint32 type = stream.ReadUInt16();
    // Parent code 0x30000, used for Canon, may have entries of type 0; the second pass skips them.
    if (tiff_type_size(type) == 0 && !(parentCode == 0x30000 && type == 0)) return false;
  }
  for (uint32 i = 0; i < entries; ++i) {
    const uint64 entry = ifdOffset + 2 + 12 * uint64(i);
    stream.SetPositionUnchecked(entry);
    const uint32 tag = stream.ReadUInt16();
    const uint32 type = stream.ReadUInt16();
    const uint32 count = stream.ReadUInt32();
    if (type == 0) continue;
    const uint64 bytes = uint64(count) * tiff_type_size(type);
    uint64 location = entry + 8;
    // Up to four bytes sit in the entry itself. A larger value must lie wholly between minOffset
    // and maxOffset; one that does not is skipped, and the rest of the directory is still read.
    if (bytes > 4) {
      location = Resolve(offsetDelta, stream.ReadUInt32());
      if (location == ~uint64(0) || location < minOffset || location > maxOffset || bytes > maxOffset - location) {
        continue;
      }
    }
    if (location > length || bytes > length - location) continue;
    // Here the entry holds a pointer to the directory, while ParseTag handles the same tags when
    // the value is the directory itself. If the nested parse is refused, the entry goes on to
    // ParseTag as an ordinary tag.
    if (parentCode == 0x3000B && type == ttIFD && count == 1 &&
        (tag == 0x2010 || tag == 0x2020 || tag == 0x2030 || tag == 0x2040 || tag == 0x2050 || tag == 0x3000)) {
      stream.SetPositionUnchecked(location);
      const uint64 sub = Resolve(offsetDelta, stream.ReadUInt32());
      const uint32 code = tag == 0x3000 ? 0x30011u : 0x3000Cu + (tag - 0x2010) / 0x10;
      if (sub != ~uint64(0) && sub >= minOffset && sub < maxOffset &&
          ParseNestedMakerNoteIFD(host, stream, maxOffset - sub, sub, offsetDelta, minOffset, maxOffset, code)) {
        continue;
      }
    }
    // No dng_ifd is passed, so a maker note's tags cannot end up among the image tags, whatever
    // their numbers.
    ParseTag(host, stream, fExif.get(), fShared.get(), nullptr, parentCode, tag, type, count, location, offsetDelta);
  }
  // The link is optional: with one entry, a directory of 18 bytes has room for it and one of 14
  // does not.
  if (ifdSize >= 12 * uint64(entries) + 6) {
    const uint64 nextAt = ifdOffset + 2 + 12 * uint64(entries);
    if (nextAt + 4 > length) dng_throw_end_of_file();
    stream.SetPositionUnchecked(nextAt);
    fMakerNoteNextIFD = stream.ReadUInt32();
  }
  return true;
}

// Chooses a layout by the note's signature, or by the camera make when no signature matches. A
// branch settles three things: where the directory starts, what its value offsets count from, and
// the byte order. Passing delta means offsets count from the base the caller gave, and passing
// atStart means they count from the note's first byte.
void dng_info::ParseMakerNote(dng_host& host, dng_stream& stream, uint32 count, uint64 start, int64 delta,
                              uint64 minOffset, uint64 maxOffset) {
  if (start > stream.Length()) dng_throw_end_of_file();
  RestoreByteOrder restore(stream);
  // Zero-filled, so a note shorter than 16 bytes can be compared without reading beyond it.
  uint8 b[16] = {};
  const uint32 n = static_cast<uint32>(std::min<uint64>({count, 16, stream.Length() - start}));
  stream.SetPositionUnchecked(start);
  stream.ReadBytes(b, n);
  const int64 atStart = static_cast<int64>(start);
  // Parses the directory behind a header of k bytes, with d as the base of its offsets, and does
  // nothing when the note ends within that header.
  auto at = [&](uint32 k, int64 d, uint32 code) {
    if (count <= k) return;
    ParseNestedMakerNoteIFD(host, stream, count - k, start + k, d, minOffset, maxOffset, code);
  };
  auto mark = [&](uint64 where) {
    stream.SetPositionUnchecked(where);
    return stream.ReadUInt16();
  };
  const dng_utf8_string make = fExif ? fExif->fMake : dng_utf8_string();

  if (Matches(b, "EPSON\0\x01\0", 8)) {
    if (count > 8) at(8, delta, 0x30002);
  } else if (Matches(b, "FUJIFILM", 8)) {
    // This layout is read as little-endian whatever the file's order. The directory's place is
    // itself stored at byte 8, counted from the note's start, and a value below 12 would point
    // back into this header.
    stream.SetLittleEndian(true);
    if (start + 12 > stream.Length()) return;
    stream.SetPositionUnchecked(start + 8);
    const uint32 f = stream.ReadUInt32();
    if (f >= 12 && f < count) at(f, atStart, 0x30003);
  } else if (Matches(b, "LEICA\0\0\0", 8) || Matches(b, "LEICA0\x03\0", 8) || Matches(b, "LEICA\0\x01\0", 8) ||
             Matches(b, "LEICA\0\x05\0", 8)) {
    if (count > 8) at(8, atStart, 0x30007);
  } else if (Matches(b, "LEICA\0\x02\xFF", 8)) {
    if (count > 8) at(8, delta, 0x30007);
  } else if (Matches(b, "Nikon\0\x02", 7)) {
    // Byte 10 begins a small TIFF header of its own: order mark, 42, then the directory's offset.
    // Offsets count from that header, so an offset of 8 puts the directory at byte 18 of the note
    // and leaves count - 18 bytes for it.
    if (count < 18 || start + 18 > stream.Length()) return;
    const uint16 m = mark(start + 10);
    if (m != 0x4D4D && m != 0x4949) return;
    SetOrderFromMark(stream, m);
    if (stream.ReadUInt16() != 42) return;
    const uint32 f = stream.ReadUInt32();
    if (f >= 8 && uint64(f) + 10 < count) {
      ParseNestedMakerNoteIFD(host, stream, count - f - 10, start + 10 + f, atStart + 10, minOffset, maxOffset,
                              0x3000A);
    }
  } else if (Matches(b, "OLYMPUS\0", 8)) {
    if (count <= 12 || start + 12 > stream.Length()) return;
    const uint16 m = mark(start + 8);
    if (m != 0x4D4D && m != 0x4949) return;
    SetOrderFromMark(stream, m);
    if (stream.ReadUInt16() != 3) return;
    at(12, atStart, 0x3000B);
  } else if (Matches(b, "OLYMP", 5)) {
    if (count > 8) at(8, delta, 0x3000B);
  } else if (Matches(b, "Panasonic\0\0\0", 12)) {
    if (count > 12) at(12, delta, 0x30012);
  } else if (Matches(b, "AOC\0", 4)) {
    if (count <= 6 || start + 6 > stream.Length()) return;
    SetOrderFromMark(stream, mark(start + 4));
    at(6, delta, 0x30013);
  } else if (Matches(b, "RICOH", 5) || Matches(b, "Ricoh", 5)) {
    if (count <= 8) return;
    stream.SetBigEndian(true);
    at(8, delta, 0x30015);
  } else if (StartsWithNoCase(make, "NIKON")) {
    // From here on the make decides, because no signature matched, and the directory starts at the
    // note's first byte. Casio is the exception, needing both the make and a 6-byte signature.
    at(0, delta, 0x3000A);
  } else if (StartsWithNoCase(make, "CANON")) {
    at(0, delta, 0x30000);
  } else if (StartsWithNoCase(make, "MINOLTA") || StartsWithNoCase(make, "KONICA MINOLTA")) {
    at(0, delta, 0x30009);
  } else if (StartsWithNoCase(make, "SONY")) {
    at(0, delta, 0x30018);
  } else if (StartsWithNoCase(make, "EASTMAN KODAK")) {
    at(0, delta, 0x30005);
  } else if (StartsWithNoCase(make, "Mamiya")) {
    at(0, delta, 0x30008);
    // A chain that repeats itself ends at the depth limit.
    for (uint32 steps = 0; fMakerNoteNextIFD != 0 && steps < kMaxMakerNoteDepth; ++steps) {
      // Each parse leaves the next link in fMakerNoteNextIFD, so the loop reads it afresh. Links
      // are resolved with the same delta as value offsets.
      const uint64 next = Resolve(delta, fMakerNoteNextIFD);
      if (next == ~uint64(0) || next >= stream.Length()) break;
      if (!ParseNestedMakerNoteIFD(host, stream, count, next, delta, minOffset, maxOffset, 0x30008)) break;
    }
  } else if (StartsWithNoCase(make, "Hasselblad")) {
    at(0, delta, 0x30004);
  } else if (StartsWithNoCase(make, "Samsung")) {
    at(0, atStart, 0x30017);
  } else if (StartsWithNoCase(make, "CASIO COMPUTER") && Matches(b, "QVC\0\0\0", 6)) {
    at(6, atStart, 0x30001);
  }
}

void dng_info::ParseSR2PrivateData(dng_host&, dng_stream&, uint64, uint64, uint64) {}

// The block is recognised by the name at its start. PENTAX and SAMSUNG blocks hold a single
// maker-note directory, a Kelbo block holds a run of typed sections, and anything else is ignored.
void dng_info::ParseDNGPrivateData(dng_host& host, dng_stream& stream) {
  const uint64 p = fShared->fDNGPrivateDataOffset;
  const uint64 length = stream.Length();
  // Only the bytes the file holds: the stored count is not trusted.
  const uint64 n = std::min<uint64>(fShared->fDNGPrivateDataCount, p < length ? length - p : 0);
  if (n < 2) return;
  RestoreByteOrder restore(stream);
  // At most 63 bytes are read into the zero-filled array, so the text has an end even when the
  // block has no zero byte.
  char text[64] = {};
  stream.SetPositionUnchecked(p);
  stream.ReadBytes(text, static_cast<uint32>(std::min<uint64>(n, 63)));
  dng_utf8_string kind;
  kind.Set(text);

  if (kind.StartsWith("PENTAX", false) || kind.StartsWith("SAMSUNG", false)) {
    if (n < 10) return;
    // The order mark is at byte 8 and the directory at byte 10. Value offsets count from the start
    // of the block and must stay inside it.
    stream.SetPositionUnchecked(p + 8);
    SetOrderFromMark(stream, stream.ReadUInt16());
    ParseNestedMakerNoteIFD(host, stream, n - 10, p + 10, static_cast<int64>(p), p, p + n, 0x30013);
    return;
  }
  if (!kind.Matches("Kelbo", false)) return;
  if (n <= 14) return;

  // The sections begin after six bytes of name. Each has a 4-byte type, a big-endian length and a
  // body, and the order is set again for every header because a body may be in another one.
  uint64 section = 6;
  while (section + 8 < n) {
    stream.SetBigEndian(true);
    stream.SetPositionUnchecked(p + section);
    char type[5] = {};
    stream.ReadBytes(type, 4);
    const uint32 sectionLength = stream.ReadUInt32();
    const uint64 body = p + section + 8;
    // A section is read only as far as the block reaches.
    const uint64 present = std::min<uint64>(sectionLength, p + n > body ? p + n - body : 0);
    // Reads the body's two-byte order mark and passes it on. Counts and headers inside a body are
    // big-endian; the mark applies to the values. The guard restores the order when the section
    // ends, even by a throw.
    auto withMark = [&](auto&& read) {
      RestoreByteOrder inner(stream);
      stream.SetBigEndian(true);
      stream.SetPositionUnchecked(body);
      const uint16 m = stream.ReadUInt16();
      read(m);
    };
    const std::string t(type, 4);
    if (t == "MakN" && sectionLength > 6 && present > 6) {
      withMark([&](uint16 m) {
        const uint32 original = stream.ReadUInt32();
        const uint64 bytes = present - 6;
        const uint64 origin = stream.PositionInOriginalFile();
        // The note's offsets still count from its place in the file it came from. With an original
        // position of 5000, a stored offset of 5100 resolves to byte 100 of the copy, and the
        // bounds 0 and bytes keep outside values within it. The block is declared before the
        // stream that reads it, so it outlives that stream.
        auto block = host.Allocate(bytes);
        stream.ReadBytes(block->Buffer(), static_cast<uint32>(bytes));
        dng_stream copy(block->Buffer(), static_cast<uint32>(bytes), origin);
        copy.SetBigEndian(m == 0x4D4D);
        ParseMakerNote(host, copy, static_cast<uint32>(bytes), 0, -static_cast<int64>(original), 0, bytes);
      });
    } else if (t == "SR2 " && sectionLength > 6 && present > 6) {
      withMark([&](uint16 m) {
        const uint32 original = stream.ReadUInt32();
        stream.SetBigEndian(m == 0x4D4D);
        ParseSR2PrivateData(host, stream, present - 6, original, body + 6);
      });
    } else if (t == "RAF " && sectionLength > 4 && present > 4) {
      withMark([&](uint16 m) {
        uint64 at = body + 2;
        // Three blocks follow in fixed order, each behind a 4-byte count. An empty one is not
        // parsed but still takes up its count.
        for (uint32 tag : {0x40004u, 0x40005u, 0x40006u}) {
          stream.SetBigEndian(true);
          if (at + 4 > length) dng_throw_end_of_file();
          stream.SetPositionUnchecked(at);
          const uint32 c = stream.ReadUInt32();
          at += 4;
          if (c != 0) {
            if (at + c > length) dng_throw_end_of_file();
            stream.SetBigEndian(m == 0x4D4D);
            ParseTag(host, stream, fExif.get(), fShared.get(), nullptr, 0x40003, tag, ttUndefined, c, at, 0);
          }
          at += c;
        }
      });
    } else if (t == "Cntx" && sectionLength > 4 && present > 4) {
      withMark([&](uint16 m) {
        const uint32 c = stream.ReadUInt32();
        const uint64 at = stream.Position();
        if (c != 0) {
          if (at + c > length) dng_throw_end_of_file();
          stream.SetBigEndian(m == 0x4D4D);
          ParseTag(host, stream, fExif.get(), fShared.get(), nullptr, 0x40001, 0x40002, ttUndefined, c, at, 0);
        }
      });
    } else if (t == "CRW " && sectionLength > 4 && present > 4) {
      withMark([&](uint16 m) {
        const uint32 entries = stream.ReadUInt16();
        const uint64 first = stream.Position();
        // The first pass handles only tag 0x5834 and the second handles all the others, so that
        // tag is parsed ahead of the rest wherever it stands. Both passes walk the whole list from
        // its first entry.
        for (int pass = 0; pass < 2; ++pass) {
          uint64 at = first;
          for (uint32 i = 0; i < entries; ++i) {
            stream.SetBigEndian(true);
            if (at + 6 > length) dng_throw_end_of_file();
            stream.SetPositionUnchecked(at);
            const uint32 tag = stream.ReadUInt16();
            const uint32 c = stream.ReadUInt32();
            at += 6;
            if (at + c > length) dng_throw_end_of_file();
            if ((pass == 0) == (tag == 0x5834)) {
              stream.SetBigEndian(m == 0x4D4D);
              ParseTag(host, stream, fExif.get(), fShared.get(), nullptr, 0x40000, tag, ttUndefined, c, at, 0);
            }
            at += c;
          }
        }
      });
    } else if ((t == "Koda" || t == "KDC " || t == "Leaf" || t == "MRW " || t == "Pano") && sectionLength > 4 &&
               present > 4) {
      const uint32 parent = t == "Koda"   ? uint32(tcKodakPrivateIFD)
                            : t == "KDC " ? uint32(tcKodakKDCPrivateIFD)
                            : t == "Leaf" ? 0x40007u
                            : t == "MRW " ? 0x40008u
                                          : 0x40009u;
      const bool mrw = t == "MRW ";
      withMark([&](uint16 m) {
        const uint32 entries = stream.ReadUInt16();
        uint64 at = stream.Position();
        for (uint32 i = 0; i < entries; ++i) {
          stream.SetBigEndian(true);
          if (at + 8 > length) dng_throw_end_of_file();
          stream.SetPositionUnchecked(at);
          // An MRW entry has a 4-byte tag and no type, the others a 2-byte tag and a 2-byte type.
          // With the 4-byte count, both headers come to the 8 bytes checked above.
          const uint32 tag = mrw ? stream.ReadUInt32() : stream.ReadUInt16();
          const uint32 type = mrw ? uint32(ttUndefined) : stream.ReadUInt16();
          const uint32 c = stream.ReadUInt32();
          at = stream.Position();
          const uint64 bytes = uint64(c) * tiff_type_size(type);
          if (at + bytes > length) dng_throw_end_of_file();
          stream.SetBigEndian(m == 0x4D4D);
          ParseTag(host, stream, fExif.get(), fShared.get(), nullptr, parent, tag, type, c, at, 0);
          at += bytes;
        }
      });
    }
    section += 8 + uint64(sectionLength);
    // Sections start at even offsets: one at 6 with a length of 5 ends at 19, and the next starts
    // at 20.
    if (section & 1) ++section;
  }
}

// Call this after Parse. The EXIF and shared objects are completed before the directories, and the
// main and mask indices are set only for a file with a DNG version; otherwise they stay as they
// were.
void dng_info::PostParse(dng_host& host) {
  if (!fExif || !fShared || fIFDCount == 0) return;
  fExif->PostParse(host, *fShared);
  fShared->PostParse(host, *fExif);
  for (uint32 i = 0; i < fIFDCount; ++i) fIFD[i]->PostParse();
  for (uint32 i = 0; i < fChainedIFDCount; ++i) fChainedIFD[i]->PostParse();
  if (fShared->fDNGVersion == 0) return;
  fMainIndex = -1;
  for (uint32 i = 0; i < fIFDCount; ++i) {
    // The first directory marked as the main image wins, and the index stays -1 when there is
    // none.
    if (fIFD[i]->fUsesNewSubFileType && fIFD[i]->fNewSubFileType == sfMainImage) {
      fMainIndex = static_cast<int32>(i);
      break;
    }
  }
  for (uint32 i = 0; i < fIFDCount; ++i) {
    dng_ifd& ifd = *fIFD[i];
    if (int32(i) == fMainIndex) continue;
    if ((ifd.fNewSubFileType == sfPreviewImage || ifd.fNewSubFileType == sfAltPreviewImage) &&
        ifd.fPreviewInfo.fColorSpace == -1) {
      // A preview whose colour space is still -1 gets 1 when it has one sample per pixel and 2
      // otherwise.
      ifd.fPreviewInfo.fColorSpace = ifd.fSamplesPerPixel == 1 ? 1 : 2;
    }
  }
  // Only the main image of a file with a DNG version below 1.1 gets this flag.
  if (fShared->fDNGVersion < dngVersion_1_1_0_0 && fMainIndex >= 0) fIFD[fMainIndex]->fLosslessJPEGBug16 = true;
  fMaskIndex = -1;
  for (uint32 i = 0; i < fIFDCount; ++i) {
    if (fIFD[i]->fUsesNewSubFileType && fIFD[i]->fNewSubFileType == sfTransparencyMask) {
      fMaskIndex = static_cast<int32>(i);
      break;
    }
  }
}

// Needs PostParse to have set the indices. Only the classic TIFF magic is accepted, so a BigTIFF
// is refused here even though Parse reads it.
bool dng_info::IsValidDNG() {
  if (!fShared || !fShared->IsValidDNG()) return false;
  if (fMagic != magicTIFF || fMainIndex < 0) return false;
  for (uint32 i = 0; i < fIFDCount; ++i) {
    const uint32 parent = i == 0 ? 0 : 0xFFFF + i;
    // A directory that fails its check makes the file invalid only if it is the main image or the
    // mask; a bad preview, for example, is tolerated.
    if (!fIFD[i]->IsValidDNG(*fShared, parent) && (int32(i) == fMainIndex || int32(i) == fMaskIndex)) return false;
  }
  return true;
}
