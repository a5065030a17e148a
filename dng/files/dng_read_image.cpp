/*
 * Decodes the strips or tiles that an IFD describes into a dng_image. Read checks the layout,
 * loads offsets and byte counts, and then either lets dng_read_tiles_task share the tiles among
 * threads or walks them itself; both ways end in ReadTile, which chooses a decoder by compression.
 * The decoders fill a band buffer and Put it, or work straight in the image's memory when
 * DirectTarget finds a match. Scratch blocks travel as holders and are reused from tile to tile,
 * and fJPEGTables is loaded before the first tile is decoded.
 */
#include "dng/files/dng_read_image.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dng/files/dng_decompress.h"
#include "dng/files/dng_ifd.h"
#include "dng/files/dng_jpeg_image.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_float_depth.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_kernel_table.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

// Byte swaps happen only for big-endian files; the bytes of little-endian ones are used as they
// lie, which a big-endian host would misread.
static_assert(std::endian::native == std::endian::little, "samples are decoded for a little-endian host");

namespace {

// Target size of a band for uncompressed and lossless JPEG data. It is no hard limit, since a band
// holds at least one row, or one row of sub-tile blocks: rows of 12000 bytes give 10 to a band, a
// row of 200000 bytes gives 1.
constexpr uint32 kBandBytes = 131072;
// Read uses threads only when the largest stored tile fits in this, as each working thread may
// hold a buffer of that size.
constexpr uint32 kMaxThreadedTileBytes = 1048576;
// The largest compressed band decoded straight into the image: a band
// that stays in the processor's second cache saves its copy into the
// image, while larger ones (a 64-row strip of 24 MP) decoded faster into
// a buffer that is reused, mapped and cached, band after band, than into
// fresh image pages.
constexpr uint64 kMaxDirectBandBytes = 262144;
// How far a tile may reach past the image: enough for the usual fixed tile
// sizes over small images, bounded so a damaged size cannot ask for
// gigabytes per tile.
constexpr uint64 kMaxTileOverhang = 4096;

// Rounds up: 10 by 4 gives 3. A zero divisor gives 0.
uint64 CeilDiv64(uint64 a, uint64 b) { return b ? (a + b - 1) / b : 0; }

// Sizes come from the file, so a product that would wrap counts as bad format instead of turning
// into a small allocation.
uint64 CheckedProduct(uint64 a, uint64 b) {
  if (a && b > ~uint64(0) / a) dng_throw_bad_format();
  return a * b;
}

// Grows a reusable block and never shrinks it, so LogicalSize may exceed what the current tile
// asked for. The old block is released first, which keeps the two from being held at once; its
// contents are lost.
void EnsureBlock(dng_host& host, dng_block_holder& holder, uint64 size) {
  if (!holder || holder->LogicalSize() < size) {
    holder.reset();
    holder = host.Allocate(size);
  }
}

// The default covers 32-bit integers and floats; 16- and 24-bit floats are widened to 4 bytes
// while being read.
uint32 PixelSizeOf(uint32 pixelType) {
  switch (pixelType) {
    case ttByte: return 1;
    case ttShort: return 2;
    default: return 4;
  }
}

bool IsFloatPredictor(uint32 predictor) {
  return predictor == cpFloatingPoint || predictor == cpFloatingPointX2 || predictor == cpFloatingPointX4;
}

// X2 and X4 predictors take differences from the sample two or four pixels back. The decoders
// treat that as factor times as many channels over width / factor columns: 3 planes with X2 become
// 6 channels over half the width.
uint32 PredictorFactor(uint32 predictor) {
  switch (predictor) {
    case cpHorizontalDifferenceX2:
    case cpFloatingPointX2: return 2;
    case cpHorizontalDifferenceX4:
    case cpFloatingPointX4: return 4;
    default: return 1;
  }
}

// The most stored bytes a compressed tile of `decoded` bytes of samples can
// take: PackBits adds a byte in 128, LZW's 12-bit codes half again, Deflate's
// stored blocks 5 bytes in 65535; lossless JPEG codes at most 32 bits a
// sample, twice that where every byte is stuffed. Kinds whose stored size
// no bound holds (baseline JPEG) keep their declared length.
uint64 StoredBytesBound(const dng_ifd& ifd, uint64 decoded) {
  constexpr uint64 kSlack = 65536;
  switch (ifd.fCompression) {
    case ccLZW:
    case ccDeflate:
    case ccOldDeflate:
    case ccPackBits: return 2 * decoded + kSlack;
    case ccJPEG:
      if (!ifd.IsBaselineJPEG()) return 8 * decoded + kSlack;
      [[fallthrough]];
    default: return UINT64_MAX;
  }
}

// Either tilePlanes or planesPerTile is 1. A grid of 4 by 5 tiles with 3 samples has 60 tiles of
// one plane each when planar, and 20 tiles of three planes otherwise. Read numbers the tiles plane
// by plane, then row by row.
struct tile_layout {
  uint64 tilesAcross = 0;
  uint64 tilesDown = 0;
  uint32 tilePlanes = 1;
  uint32 planesPerTile = 1;
  uint64 tileCount = 0;
};

// The layout of the directory's tiles; bad format for sizes that cannot
// describe a readable image.
tile_layout FindLayout(const dng_ifd& ifd) {
  // Rectangles use signed 32-bit coordinates, so larger dimensions are refused; a zero tile width
  // would make Read divide by a zero row size.
  if (ifd.fImageWidth < 1 || ifd.fImageLength < 1 || ifd.fTileWidth < 1 || ifd.fTileLength < 1 ||
      ifd.fSamplesPerPixel < 1 || ifd.fImageWidth > 0x7FFFFFFF || ifd.fImageLength > 0x7FFFFFFF) {
    dng_throw_bad_format();
  }
  if (uint64(ifd.fTileWidth) > ifd.fImageWidth + kMaxTileOverhang) dng_throw_bad_format();
  // Strips are exempt, as TIFF allows a rows-per-strip value far beyond the image height; Read
  // cuts it down to the height of the first tile.
  if (ifd.fUsesTiles && uint64(ifd.fTileLength) > ifd.fImageLength + kMaxTileOverhang) dng_throw_bad_format();
  tile_layout l;
  l.tilesAcross = CeilDiv64(ifd.fImageWidth, ifd.fTileWidth);
  l.tilesDown = CeilDiv64(ifd.fImageLength, ifd.fTileLength);
  if (ifd.fPlanarConfiguration == pcPlanar) {
    l.tilePlanes = ifd.fSamplesPerPixel;
  } else {
    l.planesPerTile = ifd.fSamplesPerPixel;
  }
  l.tileCount = l.tilesAcross * l.tilesDown * l.tilePlanes;
  // Surplus offsets are accepted, missing ones are not. This also limits tileCount by the
  // directory's own count before Read sizes its arrays by it.
  if (ifd.fTileOffsetsCount < 1 || l.tileCount > ifd.fTileOffsetsCount) dng_throw_bad_format();
  return l;
}

// Reads count values of a directory array: from the record when it held
// them, else from the stream.
template <typename T, typename Src>
std::vector<T> LoadArray(dng_stream& stream, uint32 storedCount, uint32 type, uint64 offset, const Src* inRecord,
                         uint64 count) {
  std::vector<T> values(count);
  // The full stored count decides, not the number wanted: the record holds the array only when all
  // of it fits.
  if (storedCount <= kMaxTileInfo) {
    for (uint64 i = 0; i < count; ++i) values[i] = static_cast<T>(inRecord[i]);
  } else {
    stream.SeekForRead(offset);
    // Clamped instead of cut off, because 0x100000010 read as a byte count would otherwise become
    // a plausible 16.
    for (uint64 i = 0; i < count; ++i)
      values[i] = static_cast<T>(std::min<uint64>(stream.ReadTagValueAsUInt64(type), std::numeric_limits<T>::max()));
  }
  return values;
}

// Byte order through the kernel table's whole-block swaps; bytes that do not
// start on a sample boundary are swapped in place one by one.
void SwapBytes16(uint8* p, uint64 count) {
  if (reinterpret_cast<uintptr_t>(p) % 2 != 0) {
    for (uint64 i = 0; i < count; ++i, p += 2) std::swap(p[0], p[1]);
    return;
  }
  for (uint16* q = reinterpret_cast<uint16*>(p); count > 0;) {
    // The kernels are handed a 32-bit count, so long buffers go in pieces: 0x50000000 samples are
    // swapped as 0x40000000 and then 0x10000000.
    const uint32 n = static_cast<uint32>(std::min<uint64>(count, 0x40000000));
    gDNGKernelTable.SwapBytes16(q, n);
    q += n;
    count -= n;
  }
}

void SwapBytes32(uint8* p, uint64 count) {
  if (reinterpret_cast<uintptr_t>(p) % 4 != 0) {
    for (uint64 i = 0; i < count; ++i, p += 4) {
      std::swap(p[0], p[3]);
      std::swap(p[1], p[2]);
    }
    return;
  }
  for (uint32* q = reinterpret_cast<uint32*>(p); count > 0;) {
    const uint32 n = static_cast<uint32>(std::min<uint64>(count, 0x40000000));
    gDNGKernelTable.SwapBytes32(q, n);
    q += n;
    count -= n;
  }
}

// The image memory a band of samples can be read into as it lies in the
// file, or null: a simple image of the band's pixel type that holds the whole
// band with rows, columns and planes stepped as the file steps them.
uint8* DirectTarget(dng_image& image, const dng_pixel_buffer& band) {
  // Other image classes, such as dng_row_interleaved_image below, offer no buffer to decode into
  // and must go through Put.
  auto* simple = dynamic_cast<dng_simple_image*>(&image);
  if (simple == nullptr) return nullptr;
  const dng_pixel_buffer& ib = simple->Buffer();
  const dng_int_rect& a = band.fArea;
  const dng_int_rect& bounds = ib.fArea;
  // A tile that overhangs the image would write past its memory, so the whole band has to lie
  // inside.
  if (a.t < bounds.t || a.l < bounds.l || a.b > bounds.b || a.r > bounds.r || a.IsEmpty()) return nullptr;
  // Equal row steps in effect admit only bands as wide as the image's own rows: a 256-column tile
  // of one plane has a step of 256, which a packed image 4000 columns wide does not share, so it
  // is refused.
  if (ib.fPixelType != band.fPixelType || band.fPlane < ib.fPlane ||
      band.fPlane + band.fPlanes > ib.fPlane + ib.fPlanes || ib.fRowStep != band.fRowStep) {
    return nullptr;
  }
  if (a.Width() > 1 && ib.fColStep != band.fColStep) return nullptr;
  if (band.fPlanes > 1 && ib.fPlaneStep != band.fPlaneStep) return nullptr;
  return static_cast<uint8*>(ib.PixelAddress(a.t, a.l, static_cast<int32>(band.fPlane)));
}

// Describes a tightly packed band; steps count samples, not bytes. For 100 columns and 3 planes
// the row step is 300, with column and plane steps of 3 and 1 when interleaved, or 1 and 100 when
// row-interleaved. data may be null while only the layout is needed for DirectTarget.
dng_pixel_buffer BandBuffer(const dng_ifd& ifd, const dng_int_rect& area, uint32 plane, uint32 planes, uint32 pixelType,
                            void* data) {
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = plane;
  buffer.fPlanes = planes;
  const int64 rowStep = int64(planes) * area.Width();
  if (rowStep > 0x7FFFFFFF) dng_throw_bad_format();
  buffer.fRowStep = static_cast<int32>(rowStep);
  if (ifd.fPlanarConfiguration == pcRowInterleaved) {
    buffer.fColStep = 1;
    buffer.fPlaneStep = static_cast<int32>(area.Width());
  } else {
    buffer.fColStep = static_cast<int32>(planes);
    buffer.fPlaneStep = 1;
  }
  buffer.fPixelType = pixelType;
  buffer.fPixelSize = PixelSizeOf(pixelType);
  buffer.fData = data;
  return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------

bool dng_read_image::CanReadTile(const dng_ifd& ifd) {
  // Looks at the first sample only, as CanRead has already required the others to match it. Format
  // 1 is unsigned integer and 3 is floating point, the TIFF values.
  const uint32 format = ifd.fSampleFormat[0];
  const uint32 bits = ifd.fBitsPerSample[0];
  if (format != 1 && format != 3) return false;
  const bool isFloat = format == 3;
  const uint32 predictor = ifd.fPredictor;
  switch (ifd.fCompression) {
    // Uncompressed integers may have any depth from 8 to 32 bits because ReadUncompressed unpacks
    // the odd ones; LZW, Deflate and PackBits accept just 8, 16 and 32.
    case ccUncompressed: return isFloat ? bits == 16 || bits == 24 || bits == 32 : bits >= 8 && bits <= 32;
    case ccLZW:
    case ccDeflate:
    case ccOldDeflate:
    case ccPackBits:
      if (isFloat) {
        if (ifd.fCompression == ccPackBits) return false;
        return (predictor == cpNullPredictor || IsFloatPredictor(predictor)) &&
               (bits == 16 || bits == 24 || bits == 32);
      }
      return (predictor == cpNullPredictor || predictor == cpHorizontalDifference ||
              predictor == cpHorizontalDifferenceX2 || predictor == cpHorizontalDifferenceX4) &&
             (bits == 8 || bits == 16 || bits == 32);
    case ccJPEG:
      if (isFloat) return false;
      return ifd.IsBaselineJPEG() || (bits >= 8 && bits <= 16);
    case ccLossyJPEG: return ifd.IsBaselineJPEG();
    default: return false;
  }
}

// Answers false for a bad layout instead of throwing: FindLayout's format errors are caught here.
// With several tiles the counts must match exactly, which is stricter than Read.
bool dng_read_image::CanRead(const dng_ifd& ifd) {
  if (ifd.fImageWidth < 1 || ifd.fImageLength < 1 || ifd.fSamplesPerPixel < 1 || ifd.fBitsPerSample[0] < 1) {
    return false;
  }
  for (uint32 s = 1; s < std::min<uint32>(ifd.fSamplesPerPixel, kMaxSamplesPerPixel); ++s) {
    if (ifd.fBitsPerSample[s] != ifd.fBitsPerSample[0] || ifd.fSampleFormat[s] != ifd.fSampleFormat[0]) return false;
  }
  if (ifd.fPlanarConfiguration != pcInterleaved && ifd.fPlanarConfiguration != pcPlanar &&
      ifd.fPlanarConfiguration != pcRowInterleaved) {
    return false;
  }
  if (ifd.fUsesStrips == ifd.fUsesTiles) return false;
  try {
    const tile_layout l = FindLayout(ifd);
    if (l.tileCount < 1) return false;
    const bool compressed = ifd.TileByteCount(ifd.TileArea(0, 0)) == 0;
    if (l.tileCount == 1) {
      if (compressed && (ifd.fTileByteCountsCount < 1 || ifd.fTileByteCount[0] < 1)) return false;
    } else {
      if (ifd.fTileOffsetsCount != l.tileCount) return false;
      if (compressed && ifd.fTileByteCountsCount != l.tileCount) return false;
    }
  } catch (const dng_exception&) {
    return false;
  }
  return CanReadTile(ifd);
}

// True for kinds that are decoded from a copy of the stored tile in memory. Their length must be
// known beforehand, so Read refuses them without byte counts.
bool dng_read_image::NeedsCompressedBuffer(const dng_ifd& ifd) {
  switch (ifd.fCompression) {
    case ccLZW:
    case ccDeflate:
    case ccOldDeflate:
    case ccPackBits: return true;
    case ccJPEG:
      // Lossless tiles are decoded from their own bytes, so that damaged
      // data cannot run into the next tile.
      return !ifd.IsBaselineJPEG();
    default: return false;
  }
}

// Treats the buffer as one tight run of samples, with no gaps between rows. That holds for
// DirectTarget memory as well, since the row steps had to match. Single bytes need no swap.
void dng_read_image::byte_swap_tile_buffer(dng_host&, dng_pixel_buffer& buffer) {
  const uint64 samples = uint64(buffer.fArea.Height()) * buffer.fArea.Width() * buffer.fPlanes;
  if (buffer.fPixelSize == 2) SwapBytes16(static_cast<uint8*>(buffer.fData), samples);
  if (buffer.fPixelSize == 4) SwapBytes32(static_cast<uint8*>(buffer.fData), samples);
}

// Undoes horizontal differencing in place. The samples must already be in host byte order, because
// the sums run over whole sample values.
void dng_read_image::DecodePredictor(dng_host&, const dng_ifd& ifd, dng_pixel_buffer& buffer) {
  uint32 factor;
  switch (ifd.fPredictor) {
    case cpNullPredictor: return;
    case cpHorizontalDifference:
    case cpHorizontalDifferenceX2:
    case cpHorizontalDifferenceX4: factor = PredictorFactor(ifd.fPredictor); break;
    default: dng_throw_bad_format();
  }
  const uint32 rows = buffer.fArea.Height();
  const uint32 channels = buffer.fPlanes * factor;
  const uint32 columns = buffer.fArea.Width() / factor;
  switch (buffer.fPixelType) {
    // The 8-bit routine takes channels before columns, the other two take columns first.
    case ttByte: dng_undo_differencing_8(rows, static_cast<uint8*>(buffer.fData), channels, columns); break;
    case ttShort: dng_undo_differencing_16(rows, static_cast<uint16*>(buffer.fData), columns, channels); break;
    case ttLong: dng_undo_differencing_32(rows, static_cast<uint32*>(buffer.fData), columns, channels); break;
    default: dng_throw_bad_format();
  }
}

// Holds no decoder of its own. ReadBaselineJPEG hands it a complete JPEG stream, with any shared
// tables already in front.
void dng_read_image::DecodeLossyJPEG(dng_host&, dng_image&, const dng_int_rect&, uint32, uint32, uint32, uint32,
                                     const uint8*) {
  dng_throw_program_error("Missing lossy JPEG decoder");
}

// Splices shared tables and tile data into one JPEG stream by dropping the end marker of the
// tables and the start marker of the tile. Tables of 574 bytes and a tile of 10000 give 572 + 9998
// = 10570 bytes.
std::unique_ptr<dng_memory_block> dng_build_jpeg_tile_stream(dng_host& host, const dng_memory_block* tables,
                                                             dng_stream& stream, uint64 offset, uint32 count,
                                                             bool patchFirstByte) {
  if (count <= 2) dng_throw_end_of_file();
  const uint64 tableBytes = tables ? tables->LogicalSize() : 0;
  // Needs room for both markers, so that cutting off the last two bytes still leaves a start
  // marker.
  if (tables && tableBytes < 4) dng_throw_end_of_file();
  const uint64 keptTables = tables ? tableBytes - 2 : 0;
  // Without tables the tile is already a whole stream and keeps its start
  // marker.
  const uint32 skipped = tables ? 2 : 0;
  auto block = host.Allocate(keptTables + count - skipped);
  uint8* out = static_cast<uint8*>(block->Buffer());
  if (tables) std::memcpy(out, tables->Buffer(), keptTables);
  stream.SeekForRead(offset + skipped);
  stream.ReadBytes(out + keptTables, count - skipped);
  if (patchFirstByte) out[0] = 0xFF;
  return block;
}

// Gives the decoder one whole stream in memory. Without bytes in memory it reads the tile from the
// stream's current position, so the caller must have sought there. Failures come out as
// exceptions; the result is always true.
bool dng_read_image::ReadBaselineJPEG(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                                      const dng_int_rect& tileArea, uint32 plane, uint32 planes, uint32 tileByteCount,
                                      const uint8* jpegDataInMemory) {
  if (fJPEGTables || !jpegDataInMemory) {
    std::unique_ptr<dng_memory_block> built;
    if (jpegDataInMemory) {
      dng_stream memory(jpegDataInMemory, tileByteCount);
      built = dng_build_jpeg_tile_stream(host, fJPEGTables.get(), memory, 0, tileByteCount, ifd.fPatchFirstJPEGByte);
    } else {
      built = dng_build_jpeg_tile_stream(host, fJPEGTables.get(), stream, stream.Position(), tileByteCount,
                                         ifd.fPatchFirstJPEGByte);
    }
    DecodeLossyJPEG(host, image, tileArea, plane, planes, ifd.fPhotometricInterpretation,
                    static_cast<uint32>(built->LogicalSize()), static_cast<const uint8*>(built->Buffer()));
    return true;
  }
  if (tileByteCount && ifd.fPatchFirstJPEGByte) {
    // Patches a copy, because the caller's bytes are const and may be the ones kept in the
    // jpegImage.
    std::vector<uint8> copy(jpegDataInMemory, jpegDataInMemory + tileByteCount);
    copy[0] = 0xFF;
    DecodeLossyJPEG(host, image, tileArea, plane, planes, ifd.fPhotometricInterpretation, tileByteCount, copy.data());
    return true;
  }
  DecodeLossyJPEG(host, image, tileArea, plane, planes, ifd.fPhotometricInterpretation, tileByteCount,
                  jpegDataInMemory);
  return true;
}

// ---------------------------------------------------------------------------

dng_image_spooler::dng_image_spooler(const dng_int_rect& tileArea, dng_host& host, const dng_ifd& ifd, dng_image& image,
                                     uint32 plane, uint32 planes, dng_memory_block& block,
                                     dng_block_holder& subTileBlockBuffer)
    : fHost(host),
      fIFD(ifd),
      fImage(image),
      fTileArea(tileArea),
      fPlane(plane),
      fPlanes(planes),
      fBlock(block),
      fSubTileBlockBuffer(subTileBlockBuffer) {
  // rowBytes must not be zero, which ReadLosslessJPEG checks before it builds a spooler. Samples
  // arrive as 16 bits whatever the file's depth.
  const uint64 rowBytes = 2 * uint64(planes) * tileArea.Width();
  const uint32 blockRows = std::max<uint32>(1, ifd.fSubTileBlockRows);
  // Bands are sized by the block actually given. A reused block may be larger than requested,
  // which only makes the bands taller, up to the height of the tile.
  uint64 rows = std::min<uint64>(block.LogicalSize() / rowBytes, tileArea.Height());
  rows = rows / blockRows * blockRows;
  rows = std::max<uint64>(rows, blockRows);
  if (rows * rowBytes > block.LogicalSize()) dng_throw_program_error();
  fArea = tileArea;
  fArea.b = static_cast<int32>(std::min<int64>(int64(tileArea.t) + int64(rows), tileArea.b));
  fBandBytes = uint64(fArea.Height()) * rowBytes;
}

// Takes decoded bytes in pieces of any size, collects them in fBlock and puts a band into the
// image whenever it is full. A piece may finish one band and begin the next. A band that never
// fills is not put.
void dng_image_spooler::Spool(const void* data, uint32 count) {
  const uint8* src = static_cast<const uint8*>(data);
  while (count) {
    // Decoded data beyond the tile would land outside the band.
    if (fArea.IsEmpty()) dng_throw_bad_format();
    const uint64 take = std::min<uint64>(count, fBandBytes - fFilled);
    std::memcpy(static_cast<uint8*>(fBlock.Buffer()) + fFilled, src, take);
    fFilled += take;
    src += take;
    count -= static_cast<uint32>(take);
    if (fFilled == fBandBytes) {
      fHost.SniffForAbort();
      dng_pixel_buffer buffer;
      buffer.fArea = fArea;
      buffer.fPlane = fPlane;
      buffer.fPlanes = fPlanes;
      buffer.fRowStep = static_cast<int32>(fPlanes * fArea.Width());
      buffer.fColStep = static_cast<int32>(fPlanes);
      buffer.fPlaneStep = 1;
      buffer.fPixelType = ttShort;
      buffer.fPixelSize = 2;
      buffer.fData = fBlock.Buffer();
      if (fIFD.fSubTileBlockRows > 1) {
        dng_unshuffle_subtile_blocks(fHost, buffer, fIFD.fSubTileBlockRows, fIFD.fSubTileBlockCols,
                                     fSubTileBlockBuffer);
      }
      fImage.Put(buffer);
      const int32 rows = fArea.Height();
      // The next band starts where this one ended. A tile of 256 rows with bands of 100 goes out
      // as 100, 100 and 56; after that the area is empty and more data is refused at the top of
      // the loop.
      fArea.t = fArea.b;
      fArea.b = static_cast<int32>(std::min<int64>(int64(fArea.t) + rows, fTileArea.b));
      fBandBytes = uint64(fArea.Height()) * 2 * fPlanes * fArea.Width();
      fFilled = 0;
    }
  }
}

bool dng_read_image::ReadLosslessJPEG(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                                      const dng_int_rect& tileArea, uint32 plane, uint32 planes, uint32 tileByteCount,
                                      dng_block_holder& uncompressedBuffer, dng_block_holder& subTileBlockBuffer) {
  const uint64 rowBytes = 2 * uint64(planes) * tileArea.Width();
  const uint64 height = tileArea.Height();
  if (rowBytes == 0 || height == 0) dng_throw_bad_format();
  const uint32 blockRows = std::max<uint32>(1, ifd.fSubTileBlockRows);
  // For 256 columns of 2 planes a row takes 1024 bytes and a band holds 128 rows; with 48-row
  // blocks that becomes 96.
  uint64 rows = std::min<uint64>(kBandBytes / rowBytes, height);
  rows = std::max<uint64>(rows / blockRows * blockRows, blockRows);
  EnsureBlock(host, uncompressedBuffer, CheckedProduct(rows, rowBytes));
  const uint64 start = stream.Position();
  dng_image_spooler spooler(tileArea, host, ifd, image, plane, planes, *uncompressedBuffer, subTileBlockBuffer);
  const uint64 bytes = CheckedProduct(rowBytes, height);
  // A false result is only noted in fTruncated; the tile still counts as read.
  if (!decode_lossless_jpeg(stream, spooler, ifd.fLosslessJPEGBug16, bytes, bytes)) fTruncated = true;
  if (stream.Position() > start + tileByteCount) dng_throw_bad_format();
  return true;
}

// ---------------------------------------------------------------------------

bool dng_read_image::ReadUncompressed(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                                      const dng_int_rect& tileArea, uint32 plane, uint32 planes,
                                      dng_block_holder& uncompressedBuffer, dng_block_holder& subTileBlockBuffer) {
  // Reads one band from the current position and must consume exactly its bytes, since Read seeks
  // only at the start of a tile and then reads band after band.
  const uint64 rows = tileArea.Height();
  const uint64 cols = tileArea.Width();
  const uint64 samples = CheckedProduct(CheckedProduct(rows, cols), planes);
  const uint32 bits = ifd.fBitsPerSample[0];
  const bool isFloat = ifd.fSampleFormat[0] == 3;
  const bool big = stream.IsBigEndian();

  uint32 pixelType;
  if (bits == 8) {
    pixelType = ttByte;
  } else if (bits == 16) {
    pixelType = isFloat ? ttFloat : ttShort;
  } else if (bits == 32) {
    // A float image makes 32-bit samples floats even when the format says integer.
    pixelType = image.PixelType() == ttFloat || isFloat ? ttFloat : ttLong;
  } else if (bits == 24 && isFloat) {
    pixelType = ttFloat;
  } else if (bits >= 9 && bits <= 15) {
    pixelType = ttShort;
  } else if (bits >= 17 && bits <= 31) {
    pixelType = ttLong;
  } else {
    return false;
  }
  // Whole 8-, 16- and 32-bit integer samples that need no reshuffling are
  // read in one block straight into the image.
  if ((bits == 8 || (bits == 16 && !isFloat) || (bits == 32 && pixelType == ttLong)) && ifd.fSubTileBlockRows <= 1) {
    dng_pixel_buffer band = BandBuffer(ifd, tileArea, plane, planes, pixelType, nullptr);
    if (uint8* target = DirectTarget(image, band)) {
      stream.ReadBytes(target, static_cast<uint32>(CheckedProduct(samples, PixelSizeOf(pixelType))));
      if (big && bits == 16) SwapBytes16(target, samples);
      if (big && bits == 32) SwapBytes32(target, samples);
      band.fData = target;
      if (ifd.fSampleBitShift && pixelType == ttShort) band.ShiftRight(ifd.fSampleBitShift);
      return true;
    }
  }

  // Sized for samples in memory, not in the file: half floats take 2 bytes there and 4 here.
  EnsureBlock(host, uncompressedBuffer, CheckedProduct(samples, PixelSizeOf(pixelType)));
  uint8* data = static_cast<uint8*>(uncompressedBuffer->Buffer());

  if (bits == 8) {
    stream.ReadBytes(data, static_cast<uint32>(samples));
  } else if (bits == 16 && !isFloat) {
    stream.ReadBytes(data, static_cast<uint32>(samples * 2));
    if (big) SwapBytes16(data, samples);
  } else if (bits == 16) {
    // The converters return the bits of a 32-bit float, which is why the output is written as
    // uint32.
    uint32* out = reinterpret_cast<uint32*>(data);
    for (uint64 i = 0; i < samples; ++i) out[i] = dng_half_to_float(stream.ReadUInt16());
  } else if (bits == 32) {
    stream.ReadBytes(data, static_cast<uint32>(samples * 4));
    if (big) SwapBytes32(data, samples);
  } else if (bits == 24 && isFloat) {
    uint32* out = reinterpret_cast<uint32*>(data);
    for (uint64 i = 0; i < samples; ++i) {
      uint8 b[3];
      stream.ReadBytes(b, 3);
      // dng_fp24_to_float is given the most significant byte first, so little-endian files have
      // the outer bytes exchanged.
      if (!big) std::swap(b[0], b[2]);
      out[i] = dng_fp24_to_float(b);
    }
  } else {
    // Packed samples: a row of samples starts on a fresh byte.
    const bool rowInterleaved = ifd.fPlanarConfiguration == pcRowInterleaved;
    // Row-interleaved data packs each plane's row separately. At 12 bits, 101 columns of 3 planes
    // take three rows of 152 bytes, against a single row of 455 when interleaved by pixel.
    const uint64 perRow = rowInterleaved ? cols : cols * planes;
    const uint64 packedRows = rowInterleaved ? rows * planes : rows;
    const uint64 rowBytes = CeilDiv64(perRow * bits, 8);
    std::vector<uint8> packed(CheckedProduct(rowBytes, packedRows) + 8);
    stream.ReadBytes(packed.data(), static_cast<uint32>(rowBytes * packedRows));
    if (bits < 16) {
      dng_unpack_bits(packed.data(), packedRows, perRow, bits, rowBytes, reinterpret_cast<uint16*>(data));
    } else {
      dng_unpack_bits(packed.data(), packedRows, perRow, bits, rowBytes, reinterpret_cast<uint32*>(data));
    }
  }

  dng_pixel_buffer buffer = BandBuffer(ifd, tileArea, plane, planes, pixelType, data);
  if (ifd.fSampleBitShift && pixelType == ttShort) buffer.ShiftRight(ifd.fSampleBitShift);
  if (ifd.fSubTileBlockRows > 1) {
    dng_unshuffle_subtile_blocks(host, buffer, ifd.fSubTileBlockRows, ifd.fSubTileBlockCols, subTileBlockBuffer);
  }
  image.Put(buffer);
  return true;
}

bool dng_read_image::DecompressTile(dng_host& host, const dng_ifd& ifd, const dng_memory_block& stored,
                                    uint32 storedCount, bool bigEndian, dng_image& image, const dng_int_rect& tileArea,
                                    uint32 plane, uint32 planes, dng_block_holder& bufferHolder) {
  const uint64 width = tileArea.Width();
  const uint64 rows = tileArea.Height();
  const uint32 bits = ifd.fBitsPerSample[0];
  const bool isFloat = ifd.fSampleFormat[0] == 3;
  const uint32 bytesPerSample = (bits + 7) / 8;
  const uint64 rowSamples = CheckedProduct(width, planes);
  const uint64 samples = CheckedProduct(rowSamples, rows);
  const uint64 decodedBytes = CheckedProduct(samples, bytesPerSample);
  // The decoders are handed 32-bit sizes, so a larger tile is refused before the cast to n.
  if (decodedBytes > 0xFFFFFFFFu) dng_throw_bad_format();

  uint32 pixelType;
  if (isFloat) {
    if (bits != 16 && bits != 24 && bits != 32) dng_throw_bad_format();
    pixelType = ttFloat;
  } else if (bits == 8) {
    pixelType = ttByte;
  } else if (bits == 16) {
    pixelType = ttShort;
  } else if (bits == 32) {
    pixelType = ttLong;
  } else {
    dng_throw_bad_format();
  }
  // 32-bit floats without a predictor stay where they were decoded. All other floats need a second
  // area, since they grow or are put together from rearranged bytes.
  const bool widen = isFloat && (bits != 32 || IsFloatPredictor(ifd.fPredictor));
  // Compressed bands are always interleaved.
  dng_pixel_buffer buffer = BandBuffer(ifd, tileArea, plane, planes, pixelType, nullptr);
  buffer.fColStep = static_cast<int32>(planes);
  buffer.fPlaneStep = 1;
  // Integer samples of a band of a few rows are decoded, swapped and
  // undifferenced where they land when the image's memory holds the band
  // as it is stored: no copy of every band into the image.
  uint8* const target = isFloat || decodedBytes > kMaxDirectBandBytes ? nullptr : DirectTarget(image, buffer);
  // Widened samples follow the decoded bytes, on a 4-byte boundary.
  const uint64 outAt = (decodedBytes + 15) & ~uint64(15);
  // A 5 by 5 tile of 24-bit floats decodes to 75 bytes, so its widened samples start at 80 and
  // take 100 more.
  const uint64 outBytes = widen ? samples * 4 : 0;
  if (!target) EnsureBlock(host, bufferHolder, outAt + outBytes);
  uint8* decoded = target ? target : static_cast<uint8*>(bufferHolder->Buffer());
  const uint8* src = static_cast<const uint8*>(stored.Buffer());
  const uint32 n = static_cast<uint32>(decodedBytes);

  switch (ifd.fCompression) {
    case ccLZW: {
      // Strips that end early leave zeros (the decoder's own), never
      // earlier tiles' bytes.
      dng_lzw_decoder decoder;
      if (!decoder.Decode(src, storedCount, decoded, n)) return false;
      break;
    }
    case ccPackBits: {
      std::memset(decoded, 0, n);
      dng_stream packed(src, storedCount);
      if (!dng_unpack_packbits(n, packed, decoded)) return false;
      break;
    }
    case ccDeflate:
    case ccOldDeflate: {
      // Failure surfaces as bad format either way: here directly, for LZW and PackBits through the
      // false result that ReadTile turns into an exception.
      if (!dng_inflate(src, storedCount, decoded, n)) dng_throw_bad_format();
      break;
    }
    default: dng_throw_bad_format();
  }

  void* pixels = decoded;
  if (IsFloatPredictor(ifd.fPredictor)) {
    if (!isFloat) dng_throw_bad_format();
    const uint32 factor = PredictorFactor(ifd.fPredictor);
    // The factor regroups columns into channels, which works only when it divides the width.
    if (width % factor) dng_throw_bad_format();
    const uint32 channels = planes * factor;
    const uint32 columns = static_cast<uint32>(width / factor);
    const uint64 rowBytes = rowSamples * bytesPerSample;
    std::vector<uint8> row(rowBytes);
    uint32* out = reinterpret_cast<uint32*>(decoded + outAt);
    for (uint64 r = 0; r < rows; ++r) {
      // Restores a row into a separate buffer, as the bytes of each sample lie spread across the
      // encoded row.
      dng_undo_fp_predictor_row(channels, decoded + r * rowBytes, row.data(), columns, bytesPerSample);
      uint32* o = out + r * rowSamples;
      for (uint64 i = 0; i < rowSamples; ++i) {
        const uint8* b = row.data() + i * bytesPerSample;
        // The byte order here is that of the predictor's output, whatever the file's order, so
        // bigEndian plays no part in this branch.
        if (bytesPerSample == 4) {
          o[i] = uint32(b[0]) | uint32(b[1]) << 8 | uint32(b[2]) << 16 | uint32(b[3]) << 24;
        } else if (bytesPerSample == 2) {
          o[i] = dng_half_to_float(static_cast<uint16>(b[0] | b[1] << 8));
        } else {
          o[i] = dng_fp24_to_float(b);
        }
      }
    }
    pixels = out;
  } else {
    if (isFloat) {
      if (bits == 32) {
        if (bigEndian) SwapBytes32(decoded, samples);
      } else {
        uint32* out = reinterpret_cast<uint32*>(decoded + outAt);
        for (uint64 i = 0; i < samples; ++i) {
          const uint8* b = decoded + i * bytesPerSample;
          if (bits == 16) {
            out[i] = dng_half_to_float(static_cast<uint16>(bigEndian ? (b[0] << 8 | b[1]) : (b[1] << 8 | b[0])));
          } else {
            uint8 m[3] = {b[0], b[1], b[2]};
            if (!bigEndian) std::swap(m[0], m[2]);
            out[i] = dng_fp24_to_float(m);
          }
        }
        pixels = out;
      }
      if (ifd.fPredictor != cpNullPredictor) dng_throw_bad_format();
    }
  }
  buffer.fData = pixels;
  if (!isFloat) {
    // The swap comes first: differences can be added up only once they are proper host values.
    if (bigEndian) byte_swap_tile_buffer(host, buffer);
    DecodePredictor(host, ifd, buffer);
  }
  if (!target) image.Put(buffer);
  return true;
}

// Decodes one tile, or one band of an uncompressed tile. stream must stand at its first byte
// unless storedBytes holds the compressed data already. The holders are scratch that is kept for
// the next call, so two threads must not share them.
void dng_read_image::ReadTile(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                              const dng_int_rect& tileArea, uint32 plane, uint32 planes, uint32 tileByteCount,
                              const dng_memory_block* storedBytes, dng_block_holder& uncompressedBuffer,
                              dng_block_holder& subTileBlockBuffer) {
  // Sub-tile blocks that do not divide the tile would leave columns of
  // scratch behind.
  if (ifd.fSubTileBlockRows > 1 && (ifd.fSubTileBlockCols < 1 || tileArea.Height() % ifd.fSubTileBlockRows ||
                                    tileArea.Width() % ifd.fSubTileBlockCols)) {
    dng_throw_bad_format();
  }
  std::unique_ptr<dng_memory_block> local;
  auto stored = [&]() -> const dng_memory_block& {
    if (storedBytes) return *storedBytes;
    local = host.Allocate(tileByteCount);
    stream.ReadBytes(local->Buffer(), tileByteCount);
    return *local;
  };
  bool ok = false;
  switch (ifd.fCompression) {
    case ccUncompressed:
      ok = ReadUncompressed(host, ifd, stream, image, tileArea, plane, planes, uncompressedBuffer, subTileBlockBuffer);
      break;
    case ccLZW:
    case ccDeflate:
    case ccOldDeflate:
    case ccPackBits: {
      const bool big = stream.IsBigEndian();
      ok = DecompressTile(host, ifd, stored(), tileByteCount, big, image, tileArea, plane, planes, uncompressedBuffer);
      break;
    }
    case ccJPEG:
      if (!ifd.IsBaselineJPEG()) {
        if (storedBytes) {
          dng_stream memory(storedBytes->Buffer(), tileByteCount);
          ok = ReadLosslessJPEG(host, ifd, memory, image, tileArea, plane, planes, tileByteCount, uncompressedBuffer,
                                subTileBlockBuffer);
        } else {
          ok = ReadLosslessJPEG(host, ifd, stream, image, tileArea, plane, planes, tileByteCount, uncompressedBuffer,
                                subTileBlockBuffer);
        }
        break;
      }
      [[fallthrough]];
    case ccLossyJPEG:
      ok = ReadBaselineJPEG(host, ifd, stream, image, tileArea, plane, planes, tileByteCount,
                            storedBytes ? static_cast<const uint8*>(storedBytes->Buffer()) : nullptr);
      break;
    default: dng_throw_bad_format();
  }
  if (!ok) dng_throw_bad_format();
}

void dng_read_image::Read(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_image& image,
                          dng_jpeg_image* jpegImage, dng_digest16* jpegDigest) {
  stream.UseFileByteOrder();
  const uint32 interleave = ifd.fRowInterleaveFactor;
  // Handled by decoding into a wrapper that moves rows to their places; the copied record has
  // factor 1, so the recursion stops after one step. A factor at or above the image height would
  // leave each row where it is and needs no wrapper.
  if (interleave > 1 && interleave < ifd.fImageLength) {
    dng_ifd plain(ifd);
    plain.fRowInterleaveFactor = 1;
    dng_row_interleaved_image wrapper(image, interleave);
    Read(host, plain, stream, wrapper, jpegImage, jpegDigest);
    return;
  }

  const tile_layout layout = FindLayout(ifd);
  const uint64 streamLength = stream.Length();
  const uint32 tileCount = static_cast<uint32>(layout.tileCount);

  std::vector<uint64> offsets = LoadArray<uint64>(stream, ifd.fTileOffsetsCount, ifd.fTileOffsetsType,
                                                  ifd.fTileOffsetsOffset, ifd.fTileOffset, tileCount);
  for (uint64 o : offsets) {
    if (o >= streamLength) dng_throw_bad_format();
  }

  const dng_int_rect firstTile = ifd.TileArea(0, 0);
  const bool uncompressed = ifd.TileByteCount(firstTile) != 0;
  const uint32 pixelSize = PixelSizeOf(ifd.PixelType());
  uint64 bandRows = 0;
  uint64 uncompressedSize = 0;
  std::vector<uint32> byteCounts;
  uint32 maxByteCount = 0;
  const uint32 blockRows = std::max<uint32>(1, ifd.fSubTileBlockRows);
  const uint64 tileRows = std::min<uint64>(ifd.fTileLength, uint64(firstTile.Height()));
  if (uncompressed) {
    const uint64 rowBytes = uint64(ifd.fTileWidth) * pixelSize * layout.planesPerTile;
    // Rows of 24000 bytes give 5 to a band. A row longer than kBandBytes gives 0 here, which the
    // next line raises to one block of rows.
    bandRows = std::min<uint64>(kBandBytes / rowBytes, tileRows);
    bandRows = std::max<uint64>(bandRows, blockRows) / blockRows * blockRows;
    uncompressedSize = CheckedProduct(bandRows, rowBytes);
  } else {
    bandRows = tileRows;
    if (ifd.fTileByteCountsCount < tileCount) {
      if (NeedsCompressedBuffer(ifd) || ifd.fTileByteCountsCount < 1) dng_throw_bad_format();
    }
    if (ifd.fTileByteCountsCount >= tileCount) {
      byteCounts = LoadArray<uint32>(stream, ifd.fTileByteCountsCount, ifd.fTileByteCountsType,
                                     ifd.fTileByteCountsOffset, ifd.fTileByteCount, tileCount);
      const uint64 perPlane = layout.tilesAcross * layout.tilesDown;
      for (uint64 index = 0; index < byteCounts.size(); ++index) {
        uint32& c = byteCounts[index];
        if (c < 1 || c > streamLength) dng_throw_bad_format();
        // A declared length buys no memory: a tile is read only as far as
        // its pixels can need.
        const uint64 within = perPlane ? index % perPlane : 0;
        // Planes share one grid, so the row and column come from the index within the plane.
        const dng_int_rect area = ifd.TileArea(uint32(within / std::max<uint64>(layout.tilesAcross, 1)),
                                               uint32(within % std::max<uint64>(layout.tilesAcross, 1)));
        const uint64 decoded = uint64(std::max<int64>(area.Height(), 0)) * uint64(std::max<int64>(area.Width(), 0)) *
                               layout.planesPerTile * pixelSize;
        // For a Deflate tile of 256 by 256 16-bit samples, 131072 bytes decoded, a declared length
        // is cut to at most 327680.
        c = uint32(std::min<uint64>(c, StoredBytesBound(ifd, decoded)));
        maxByteCount = std::max(maxByteCount, c);
      }
    }
  }
  if (NeedsCompressedBuffer(ifd) && byteCounts.empty()) dng_throw_bad_format();

  const bool baseline = ifd.IsBaselineJPEG();
  if (jpegImage && baseline) {
    jpegImage->fImageSize = dng_int_point(int32(ifd.fImageLength), int32(ifd.fImageWidth));
    jpegImage->fTileSize = dng_int_point(int32(std::min<uint64>(ifd.fTileLength, 0x7FFFFFFF)),
                                         int32(std::min<uint64>(ifd.fTileWidth, 0x7FFFFFFF)));
    jpegImage->fUsesStrips = ifd.fUsesStrips;
    auto tiles = std::make_unique<dng_jpeg_image_tile_list>();
    tiles->resize(tileCount);
    jpegImage->SetTiles(std::move(tiles));
  } else {
    jpegImage = nullptr;
  }
  // Tables belong to one Read. They are set before the threads start, which then only read them.
  fJPEGTables.reset();
  if (ifd.fJPEGTablesCount && ifd.fJPEGTablesOffset && baseline) {
    stream.SeekForRead(ifd.fJPEGTablesOffset);
    auto tables = host.Allocate(ifd.fJPEGTablesCount);
    stream.ReadBytes(tables->Buffer(), ifd.fJPEGTablesCount);
    fJPEGTables = std::move(tables);
  }

  std::vector<dng_digest16> digests;
  if (jpegDigest) digests.resize(uint64(tileCount) + (fJPEGTables ? 1 : 0));

  const uint32 tilePlanes = std::min(layout.tilePlanes, image.Planes());
  const uint64 tilesPerPlane = layout.tilesAcross * layout.tilesDown;
  const uint64 tilesToRead = tilesPerPlane * tilePlanes;
  const uint32 threads = host.AreaTaskThreadCount();

  dng_block_holder uncompressedBuffer;
  dng_block_holder subTileBlockBuffer;
  dng_block_holder compressedBuffer;

  // Threads need at least two tiles, byte counts known for all and stored tiles of moderate size.
  // Uncompressed data stays on the serial path, which reads it in bands.
  if (tilesToRead >= 2 && threads > 1 && maxByteCount >= 1 && maxByteCount <= kMaxThreadedTileBytes &&
      bandRows == tileRows && ifd.fCompression != ccUncompressed && !byteCounts.empty()) {
    // The task gets bare pointers into offsets, byteCounts and digests, which outlive it in this
    // function. An uncompressed size of 0 leaves that buffer to be allocated by the first decoder
    // that needs it.
    dng_read_tiles_task task(*this, host, ifd, stream, image, jpegImage, jpegDigest ? digests.data() : nullptr,
                             tilePlanes, layout.planesPerTile, uint32(layout.tilesDown), uint32(layout.tilesAcross),
                             offsets.data(), byteCounts.data(), maxByteCount, 0);
    // Four threads give an area of 64 by 64; the area stands for shares of work, not pixels.
    const uint32 pieces = static_cast<uint32>(std::min<uint64>(std::min<uint32>(threads, kMaxMPThreads), tilesToRead));
    // A square of 16 x 16 pieces, one row and one column of them per thread:
    // the raw engine's runner splits an area into column strips, others into
    // row bands, and either way every thread gets a strip of its own (a
    // single column of pieces left the engine's reads on one thread). A
    // strip's later pieces find the tiles handed out.
    host.PerformAreaTask(task, dng_int_rect(0, 0, int32(16 * pieces), int32(16 * pieces)));
  } else {
    if (NeedsCompressedBuffer(ifd) || (jpegDigest && !uncompressed)) {
      compressedBuffer = host.Allocate(std::max<uint32>(maxByteCount, 1));
    }
    if (uncompressedSize) uncompressedBuffer = host.Allocate(uncompressedSize);
    for (uint32 plane = 0; plane < tilePlanes; ++plane) {
      for (uint64 row = 0; row < layout.tilesDown; ++row) {
        for (uint64 col = 0; col < layout.tilesAcross; ++col) {
          // Same numbering as in the offset array: with 3 tiles across and 2 down, the tile in
          // plane 1, row 1 and column 2 has index 6 + 3 + 2 = 11.
          const uint64 index = plane * tilesPerPlane + row * layout.tilesAcross + col;
          const dng_int_rect tileArea = ifd.TileArea(uint32(row), uint32(col));
          const uint64 offset = offsets[index];
          stream.SeekForRead(offset);
          const uint32 firstPlane = layout.tilePlanes > 1 ? plane : 0;
          if (uncompressed) {
            if (jpegDigest) {
              // The tile's stored bytes, hashed once.
              dng_md5_printer printer;
              uint64 left = ifd.TileByteCount(tileArea);
              std::vector<uint8> chunk(std::min<uint64>(left, 65536));
              while (left) {
                const uint32 take = static_cast<uint32>(std::min<uint64>(left, chunk.size()));
                stream.ReadBytes(chunk.data(), take);
                printer.Process(chunk.data(), take);
                left -= take;
              }
              digests[index] = printer.Result();
              stream.SeekForRead(offset);
            }
            // A 64-bit counter cannot wrap when the last step goes beyond the tile. No seek is
            // made between bands.
            for (int64 top = tileArea.t; top < tileArea.b; top += int64(bandRows)) {
              host.SniffForAbort();
              dng_int_rect band = tileArea;
              band.t = int32(top);
              band.b = int32(std::min<int64>(top + int64(bandRows), tileArea.b));
              ReadTile(host, ifd, stream, image, band, firstPlane, layout.planesPerTile, ifd.TileByteCount(band),
                       nullptr, uncompressedBuffer, subTileBlockBuffer);
            }
            continue;
          }
          host.SniffForAbort();
          const uint32 count = byteCounts.empty() ? ifd.TileByteCount(tileArea) : byteCounts[index];
          const dng_memory_block* stored = nullptr;
          // Each kept tile gets a block of its own. The move below passes on ownership and leaves
          // the memory in place, so stored stays valid.
          if (jpegImage) {
            auto block = host.Allocate(count);
            stream.ReadBytes(block->Buffer(), count);
            stored = block.get();
            (*jpegImage->fJPEGData)[index] = std::move(block);
            stream.SeekForRead(offset);
          } else if (compressedBuffer) {
            stream.ReadBytes(compressedBuffer->Buffer(), count);
            stored = compressedBuffer.get();
          }
          if (jpegDigest && stored) {
            dng_md5_printer printer;
            printer.Process(stored->Buffer(), count);
            digests[index] = printer.Result();
          }
          ReadTile(host, ifd, stream, image, tileArea, firstPlane, layout.planesPerTile, count, stored,
                   uncompressedBuffer, subTileBlockBuffer);
        }
      }
    }
  }

  // The result is a digest of the tile digests in index order with the tables last, so the order
  // in which threads finish has no effect.
  if (jpegDigest) {
    if (fJPEGTables) {
      dng_md5_printer printer;
      printer.Process(fJPEGTables->Buffer(), fJPEGTables->LogicalSize());
      digests.back() = printer.Result();
    }
    dng_md5_printer all;
    for (const dng_digest16& d : digests) all.Process(d.data, 16);
    *jpegDigest = all.Result();
  }
  // Done last, as decoding and the digest both need the tables; the reader gives them up here.
  if (jpegImage) jpegImage->fJPEGTables = std::move(fJPEGTables);
}

// ---------------------------------------------------------------------------

dng_read_tiles_task::dng_read_tiles_task(dng_read_image& reader, dng_host& host, const dng_ifd& ifd, dng_stream& stream,
                                         dng_image& image, dng_jpeg_image* jpegImage, dng_digest16* tileDigests,
                                         uint32 tilePlanes, uint32 planesPerTile, uint32 tilesDown, uint32 tilesAcross,
                                         const uint64* tileOffsets, const uint32* tileByteCounts, uint32 compressedSize,
                                         uint32 uncompressedSize)
    : fReader(reader),
      fHost(host),
      fIFD(ifd),
      fStream(stream),
      fImage(image),
      fJPEGImage(jpegImage),
      fTileDigests(tileDigests),
      fTilePlanes(tilePlanes),
      fPlanesPerTile(planesPerTile),
      fTilesDown(tilesDown),
      fTilesAcross(tilesAcross),
      fTileOffsets(tileOffsets),
      fTileByteCounts(tileByteCounts),
      fCompressedSize(compressedSize),
      fUncompressedSize(uncompressedSize) {
  fMaxThreads = 8;
  fMinTaskArea = 256;
  fUnitCell = dng_int_point(16, 16);
  fMaxTileSize = dng_int_point(16, 16);
}

// Ignores the area it is given and takes tiles from the shared counter until none are left, so a
// slow tile does not keep other threads from the rest.
void dng_read_tiles_task::Process(uint32, const dng_int_rect&, dng_abort_sniffer* sniffer) {
  const uint32 tileCount = fTilePlanes * fTilesDown * fTilesAcross;
  {
    // Calls that come after the last tile is handed out return before allocating any buffer.
    dng_scoped_mutex_lock lock(fMutex);
    if (fNextTile == tileCount) return;
  }
  dng_block_holder compressed;
  dng_block_holder uncompressed;
  dng_block_holder subTileBlocks;
  if (!fJPEGImage) compressed = fHost.Allocate(fCompressedSize);
  if (fUncompressedSize) uncompressed = fHost.Allocate(fUncompressedSize);
  for (;;) {
    uint32 index;
    const dng_memory_block* stored;
    uint32 count;
    {
      // Guards the counter and the stream together, because the seek and the read must not be
      // split by another thread. Decoding happens after the lock is released.
      dng_scoped_mutex_lock lock(fMutex);
      if (fNextTile == tileCount) break;
      index = fNextTile++;
      count = fTileByteCounts[index];
      TempStreamSniffer noSniffer(fStream, nullptr);
      fStream.SeekForRead(fTileOffsets[index]);
      if (fJPEGImage) {
        auto block = fHost.Allocate(count);
        fStream.ReadBytes(block->Buffer(), count);
        stored = block.get();
        (*fJPEGImage->fJPEGData)[index] = std::move(block);
      } else {
        fStream.ReadBytes(compressed->Buffer(), count);
        stored = compressed.get();
      }
    }
    dng_sniff_for_abort(sniffer);
    if (fTileDigests) {
      dng_md5_printer printer;
      printer.Process(stored->Buffer(), count);
      fTileDigests[index] = printer.Result();
    }
    dng_stream memory(stored->Buffer(), count);
    // ReadTile asks its stream for the byte order, so the memory stream has to carry the file's.
    memory.SetBigEndian(fStream.IsBigEndian());
    const uint32 perPlane = fTilesDown * fTilesAcross;
    // Undoes the numbering of Read: index 11 with 6 tiles a plane is plane 1, rest 5, thus row 1
    // and column 2 with 3 across. Files that are not planar have one plane of tiles and get 0.
    const uint32 plane = index / perPlane;
    const uint32 rest = index % perPlane;
    const dng_int_rect tileArea = fIFD.TileArea(rest / fTilesAcross, rest % fTilesAcross);
    // A host of its own lets abort checks inside ReadTile use this thread's sniffer while the
    // allocator is shared.
    dng_host host(&fHost.Allocator(), sniffer);
    fReader.ReadTile(host, fIFD, memory, fImage, tileArea, plane, fPlanesPerTile, count, stored, uncompressed,
                     subTileBlocks);
  }
}

// ---------------------------------------------------------------------------

dng_row_interleaved_image::dng_row_interleaved_image(dng_image& image, uint32 factor)
    : dng_image(image.Bounds(), image.Planes(), image.PixelType()), fImage(image), fFactor(factor) {}

// Turns a stored row into its place in the image. The file holds rows 0, F, 2F and so on, then 1,
// F + 1 and so on. With 10 rows and factor 3 the groups have 4, 3 and 3 rows: stored row 5 passes
// the first group, becomes the second row of phase 1, and lands on row 4.
int32 dng_row_interleaved_image::MapRow(int32 row) const {
  const int64 height = fBounds.Height();
  int64 s = int64(row) - fBounds.t;
  int64 phase = 0;
  while (phase < fFactor) {
    const int64 n = (height - phase + fFactor - 1) / fFactor;
    if (s < n) break;
    s -= n;
    ++phase;
  }
  return static_cast<int32>(fBounds.t + phase + s * fFactor);
}

void dng_row_interleaved_image::DoGet(dng_pixel_buffer& buffer) const {
  for (int32 row = buffer.fArea.t; row < buffer.fArea.b; ++row) {
    // Copies the buffer's description, not its samples, and lets a one-row view claim the mapped
    // row while its data points at the stored one. Each row needs its own call, since neighbours
    // in the buffer lie apart in the image.
    dng_pixel_buffer view(buffer);
    view.fData = buffer.DirtyPixel(row, buffer.fArea.l, buffer.fPlane);
    view.fArea.t = MapRow(row);
    view.fArea.b = view.fArea.t + 1;
    fImage.Get(view);
  }
}

// Mirror of DoGet, and the way rows from Read's decoders reach the wrapped image. The const_cast
// is there because fData is a plain pointer; the samples are only handed on to Put.
void dng_row_interleaved_image::DoPut(const dng_pixel_buffer& buffer) {
  for (int32 row = buffer.fArea.t; row < buffer.fArea.b; ++row) {
    dng_pixel_buffer view(buffer);
    view.fData = const_cast<void*>(buffer.ConstPixel(row, buffer.fArea.l, buffer.fPlane));
    view.fArea.t = MapRow(row);
    view.fArea.b = view.fArea.t + 1;
    fImage.Put(view);
  }
}

// ---------------------------------------------------------------------------

void dng_unshuffle_subtile_blocks(dng_host& host, dng_pixel_buffer& buffer, uint32 blockRows, uint32 blockCols,
                                  dng_block_holder& scratch) {
  // Puts samples stored block by block back into rows. With blocks of 2 by 2 in a band 4 wide, the
  // stored samples 0 to 7 become the rows 0 1 4 5 and 2 3 6 7.
  const uint64 height = buffer.fArea.Height();
  const uint64 width = buffer.fArea.Width();
  // Callers pass bands as well as whole tiles, so the height checked here is that of the band.
  if (blockRows < 1 || blockCols < 1 || height % blockRows || width % blockCols) dng_throw_bad_format();
  const uint64 pixelBytes = uint64(buffer.fPlanes) * buffer.fPixelSize;
  const uint64 bandBytes = height * width * pixelBytes;
  EnsureBlock(host, scratch, bandBytes);
  const uint8* src = static_cast<const uint8*>(buffer.fData);
  uint8* dst = static_cast<uint8*>(scratch->Buffer());
  const uint64 blocksAcross = width / blockCols;
  const uint64 runBytes = blockCols * pixelBytes;
  const uint64 rowBytes = width * pixelBytes;
  for (uint64 band = 0; band < height / blockRows; ++band) {
    for (uint64 b = 0; b < blocksAcross; ++b) {
      for (uint64 r = 0; r < blockRows; ++r) {
        std::memcpy(dst + (band * blockRows + r) * rowBytes + b * runBytes, src, runBytes);
        src += runBytes;
      }
    }
  }
  // Copied back so that the caller's buffer keeps its address; scratch is free for the next band.
  std::memcpy(buffer.fData, dst, bandBytes);
}
