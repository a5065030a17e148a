/*
 * Lays out a TIFF directory: an entry count, 12-byte entries sorted by code, the next-directory
 * offset, then the values too large to fit inside an entry. AddTag keeps the order, Size predicts
 * the total and Put writes it, with Size and Put applying the same rounding so that the offsets
 * agree with the bytes. The basic tag set owns the tags describing an image's layout and registers
 * them with a directory. The directory stores plain pointers, so tags must outlive it and keep
 * their size while it is being put.
 */
#include "dng/files/dng_tiff_directory.h"

#include <new>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

void dng_tiff_directory::AddTag(const tiff_tag* tag) {
  if (tag == nullptr) dng_throw_program_error("null tag");
  if (fEntries >= kMaxEntries) dng_throw_program_error("too many tags in one directory");
  // Finds the slot after the last code not greater than the new one. Adding 256 to 254, 257 puts
  // it in the middle, and equal codes keep the order in which they were added. TIFF wants entries
  // in ascending order, so callers may add tags in any order.
  uint32 index = 0;
  while (index < fEntries && fTag[index]->Code() <= tag->Code()) ++index;
  for (uint32 j = fEntries; j > index; --j) fTag[j] = fTag[j - 1];
  fTag[index] = tag;
  ++fEntries;
}

// Example: two entries with values of 4 and 5 bytes take 2 + 24 + 4 for the table and 6 for the
// larger value, 36 in all. An empty directory takes no space, and Put writes nothing for it.
uint32 dng_tiff_directory::Size() const {
  if (fEntries == 0) return 0;
  uint64 size = 2 + 12 * uint64(fEntries) + 4;
  for (uint32 i = 0; i < fEntries; ++i) {
    const uint64 bytes = fTag[i]->Size();
    // Values up to 4 bytes live inside the entry. Larger ones are rounded up to an even size,
    // because TIFF values start on word boundaries.
    if (bytes > 4) size += (bytes + 1) & ~uint64(1);
  }
  // Offsets inside the directory are 32-bit.
  if (size > 0xFFFFFFFFu) dng_throw_exception(dng_error_too_big_for_tiff);
  return static_cast<uint32>(size);
}

void dng_tiff_directory::Put(dng_stream& stream, dng_tag_offset_mode mode, uint64 base) const {
  if (fEntries == 0) return;
  // The mode decides what value offsets are counted from: the stream's position, a base given by
  // the caller, or zero. The directory's bytes go to the current position in all cases.
  const uint64 start = mode == dng_tag_offset_absolute        ? stream.Position()
                       : mode == dng_tag_offset_explicit_base ? base
                                                              : 0;
  // The first large value follows directly after the table and the next-directory field.
  uint64 offset = start + 2 + 12 * uint64(fEntries) + 4;
  // Checked before the first write, so a directory too large for 32-bit offsets leaves the stream
  // untouched.
  if (start + Size() > 0xFFFFFFFFu) dng_throw_exception(dng_error_too_big_for_tiff);

  stream.WriteUInt16(static_cast<uint16>(fEntries));
  for (uint32 i = 0; i < fEntries; ++i) {
    const tiff_tag& tag = *fTag[i];
    stream.WriteUInt16(tag.Code());
    stream.WriteUInt16(tag.Type());
    stream.WriteUInt32(tag.Count());
    const uint64 bytes = tag.Size();
    if (bytes > 4) {
      // Reserves the value's place by advancing the offset; the bytes themselves are written by
      // the second loop.
      stream.WriteUInt32(static_cast<uint32>(offset));
      offset += (bytes + 1) & ~uint64(1);
    } else {
      tag.Put(stream);
      // A short value sits at the start of the 4-byte field, with zeros after it.
      stream.WriteZeros(4 - bytes);
    }
  }
  stream.WriteUInt32(fNextIFD);

  // Must visit the tags in the same order and with the same size rule as the loop above, or the
  // offsets already written would point to the wrong values.
  for (uint32 i = 0; i < fEntries; ++i) {
    const tiff_tag& tag = *fTag[i];
    const uint64 bytes = tag.Size();
    if (bytes > 4) {
      tag.Put(stream);
      if (bytes & 1) stream.WriteUInt8(0);
    }
  }
}

namespace {

// Saturates instead of wrapping, so 70000 becomes 65535 rather than 4464.
uint16 Short(uint32 v) { return static_cast<uint16>(v > 0xFFFF ? 0xFFFF : v); }

uint32 BasicTileCount(const dng_ifd& info) {
  // Rounds up so that a partial tile at the edge counts: width 1000 with 256-wide tiles gives 4.
  // The sum is 64-bit so it cannot wrap, and a zero tile size yields no tiles instead of a
  // division by zero.
  const uint64 across = info.fTileWidth ? (uint64(info.fImageWidth) + info.fTileWidth - 1) / info.fTileWidth : 0;
  const uint64 down = info.fTileLength ? (uint64(info.fImageLength) + info.fTileLength - 1) / info.fTileLength : 0;
  uint64 n = across * down;
  if (info.fPlanarConfiguration == pcPlanar) n *= info.fSamplesPerPixel;
  // Each tile takes a LONG offset and a LONG count in one directory.
  if (n > 0x0FFFFFFFu) dng_throw_exception(dng_error_too_big_for_tiff);
  return static_cast<uint32>(n);
}

}  // namespace

// Several tags point into arrays that are members of this object, so it must not move or be
// destroyed while the directory uses it. The arrays and real counts are filled in the body.
dng_basic_tag_set::dng_basic_tag_set(dng_tiff_directory& directory, const dng_ifd& info)
    : fTileCount(BasicTileCount(info)),
      fUsesStrips(info.fUsesStrips),
      fNewSubFileType(tcNewSubFileType, info.fNewSubFileType),
      fImageWidth(tcImageWidth, info.fImageWidth),
      fImageLength(tcImageLength, info.fImageLength),
      fPhotometricInterpretation(tcPhotometricInterpretation, Short(info.fPhotometricInterpretation)),
      fSamplesPerPixel(tcSamplesPerPixel, Short(info.fSamplesPerPixel)),
      fBitsPerSampleTag(tcBitsPerSample, fBitsPerSample, 0),
      fFillOrder(tcFillOrder, 1),
      fTileWidth(tcTileWidth, info.fTileWidth),
      fTileLength(info.fUsesStrips ? tcRowsPerStrip : tcTileLength, info.fTileLength),
      fTileOffsets(info.fUsesStrips ? tcStripOffsets : tcTileOffsets, nullptr, 0),
      fTileByteCounts(info.fUsesStrips ? tcStripByteCounts : tcTileByteCounts, nullptr, 0),
      fPlanarConfiguration(tcPlanarConfiguration, 1),
      fCompression(tcCompression, Short(info.fCompression)),
      fPredictor(tcPredictor, Short(info.fPredictor)),
      fExtraSamplesTag(tcExtraSamples, fExtraSamples, 0),
      fSampleFormatTag(tcSampleFormat, fSampleFormat, 0),
      fRowInterleaveFactor(tcRowInterleaveFactor, Short(info.fRowInterleaveFactor)),
      fSubTileBlockSizeTag(tcSubTileBlockSize, fSubTileBlockSize, 2) {
  const uint32 samples = info.fSamplesPerPixel;
  if (samples < 1 || samples > 4) dng_throw_program_error("samples per pixel out of range");
  // Samples share one depth, taken from the first.
  for (uint32 i = 0; i < samples; ++i) fBitsPerSample[i] = Short(info.fBitsPerSample[0]);
  fBitsPerSampleTag.SetCount(samples);

  // One zeroed block serves both tables: with 3 tiles, elements 0 to 2 are offsets and 3 to 5 are
  // byte counts. The extra element keeps the array from having zero length when there are no
  // tiles. Until real values are stored, a directory that is put carries zeros here.
  fOffsetData.reset(new (std::nothrow) uint32[size_t(fTileCount) * 2 + 1]());
  if (!fOffsetData) dng_throw_memory_full();
  fTileOffsets.SetPtr(fOffsetData.get());
  fTileOffsets.SetCount(fTileCount);
  fTileByteCounts.SetPtr(fOffsetData.get() + fTileCount);
  fTileByteCounts.SetCount(fTileCount);

  // Capped at the 4 entries copied to the tag's array; further extra samples are not written.
  const uint32 extra = info.fExtraSamplesCount > 4 ? 4 : info.fExtraSamplesCount;
  for (uint32 i = 0; i < extra; ++i) fExtraSamples[i] = Short(info.fExtraSamples[i]);
  fExtraSamplesTag.SetCount(extra);
  for (uint32 i = 0; i < samples; ++i) fSampleFormat[i] = Short(info.fSampleFormat[i]);
  fSampleFormatTag.SetCount(samples);
  fSubTileBlockSize[0] = Short(info.fSubTileBlockRows);
  fSubTileBlockSize[1] = Short(info.fSubTileBlockCols);

  const uint32 bits = info.fBitsPerSample[0];
  directory.AddTag(&fNewSubFileType);
  directory.AddTag(&fImageWidth);
  directory.AddTag(&fImageLength);
  directory.AddTag(&fPhotometricInterpretation);
  directory.AddTag(&fSamplesPerPixel);
  directory.AddTag(&fBitsPerSampleTag);
  // Bit order within a byte matters only when samples do not fill whole 8, 16 or 32-bit units.
  if (bits != 8 && bits != 16 && bits != 32) directory.AddTag(&fFillOrder);
  // Strips span the full image width, so they have no width tag; fTileLength already carries the
  // rows-per-strip code for them.
  if (!info.fUsesStrips) directory.AddTag(&fTileWidth);
  directory.AddTag(&fTileLength);
  directory.AddTag(&fTileOffsets);
  directory.AddTag(&fTileByteCounts);
  directory.AddTag(&fPlanarConfiguration);
  directory.AddTag(&fCompression);
  // Left out when the value is 1, which TIFF readers assume for a missing predictor. The sample
  // format below follows the same rule.
  if (info.fPredictor != 1) directory.AddTag(&fPredictor);
  if (extra != 0) directory.AddTag(&fExtraSamplesTag);
  if (info.fSampleFormat[0] != 1) directory.AddTag(&fSampleFormatTag);
  if (info.fRowInterleaveFactor != 1) directory.AddTag(&fRowInterleaveFactor);
  if (info.fSubTileBlockRows != 1 || info.fSubTileBlockCols != 1) directory.AddTag(&fSubTileBlockSizeTag);
}
