/*
 * Turns an image into the tiles or strips of a written file and records in the tag set where each
 * one landed. WriteImage works out chunk and buffer sizes, then loops over the tiles itself or
 * hands them to dng_write_tiles_task. Both routes go through WriteData, which fetches pixels,
 * reorders sub-tile blocks, narrows floats, applies the predictor and passes the result to
 * WriteTile for compression and output. These steps change one buffer in place, so their order
 * matters. Worker threads compress into private memory streams and copy them to the file strictly
 * in index order.
 */
#include "dng/files/dng_write_tiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_lossless_jpeg_encode.h"
#include "dng/files/dng_read_image.h"
#include "dng/files/dng_tiff_directory.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_float_depth.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_image.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

namespace {

bool IsFloatingPointPredictor(uint32 predictor) {
  return predictor == cpFloatingPoint || predictor == cpFloatingPointX2 || predictor == cpFloatingPointX4;
}

// The distance is in pixels; EncodePredictor multiplies it by the plane count to get samples.
uint32 PredictorDistance(uint32 predictor) {
  switch (predictor) {
    case cpHorizontalDifferenceX2:
    case cpFloatingPointX2: return 2;
    case cpHorizontalDifferenceX4:
    case cpFloatingPointX4: return 4;
    default: return 1;
  }
}

// Offsets and byte counts are 32-bit in the container.
uint32 FileOffset(uint64 position) {
  // Byte counts pass through here as well as offsets, so a tile longer than 32 bits fails in the
  // same way as one that starts too far into the file.
  if (position > 0xFFFFFFFFu) dng_throw_exception(dng_error_too_big_for_tiff);
  return static_cast<uint32>(position);
}

// The tile's area as the IFD lays it out; strips end at the image.
dng_int_rect TileRect(const dng_ifd& ifd, uint32 row, uint32 col) {
  dng_int_rect area;
  area.t = static_cast<int32>(row * ifd.fTileLength);
  area.b = static_cast<int32>(uint64(area.t) + ifd.fTileLength);
  // With a length of 64 and an image of 100 rows, the second strip covers rows 64 to 100, while a
  // tile would keep its full height and cover 64 to 128.
  if (ifd.fUsesStrips) area.b = std::min(area.b, static_cast<int32>(ifd.fImageLength));
  area.l = static_cast<int32>(col * ifd.fTileWidth);
  area.r = static_cast<int32>(uint64(area.l) + ifd.fTileWidth);
  return area;
}

// Rounds up, so 100 rows in tiles of 64 give 2. The sum is taken in 64 bits so that it can't wrap,
// and a zero divisor gives 0.
uint32 CeilDiv(uint32 a, uint32 b) { return b == 0 ? 0 : static_cast<uint32>((uint64(a) + b - 1) / b); }

// A zero size is how CompressedBufferSize says that no buffer is needed. WriteTile checks for null
// in the branches that do need one.
std::unique_ptr<dng_memory_block> AllocateOrNone(dng_host& host, uint64 size) {
  if (size == 0) return nullptr;
  return host.Allocate(size);
}

void WriteTileBytes(dng_stream& stream, const void* data, uint64 count) {
  const uint8* p = static_cast<const uint8*>(data);
  while (count) {
    // The count is 64-bit but each write takes a 32-bit length, so large tiles go out in pieces of
    // at most 1 GiB.
    const uint32 piece = static_cast<uint32>(std::min<uint64>(count, 0x40000000u));
    stream.WriteBytes(p, piece);
    p += piece;
    count -= piece;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// LZW

dng_lzw_encoder::dng_lzw_encoder() : fTable(new entry[kTableSize]) {}

// Codes 0 to 255 are the single bytes, and 256 and 257 are the clear and end codes, so the first
// string gets 258. A link of -1 ends a child list. Code width starts again at 9 bits.
void dng_lzw_encoder::Reset() {
  for (int32 i = 0; i < kTableSize; ++i) {
    fTable[i].finalByte = static_cast<int16>(i < 256 ? i : 0);
    fTable[i].evenChild = -1;
    fTable[i].oddChild = -1;
    fTable[i].sibling = -1;
  }
  fNextCode = 258;
  fCodeSize = 9;
}

// Records string w followed by byte k under the next free code. The children of w are kept in two
// linked lists, split by the low bit of k to shorten searches, and the new entry goes to the head
// of its list.
void dng_lzw_encoder::AddEntry(int32 w, int32 k) {
  entry& e = fTable[fNextCode];
  e.finalByte = static_cast<int16>(k);
  e.evenChild = -1;
  e.oddChild = -1;
  int16& head = (k & 1) ? fTable[w].oddChild : fTable[w].evenChild;
  e.sibling = head;
  head = static_cast<int16>(fNextCode);
  // The width grows as soon as the last code of the present width is handed out: adding entry 511
  // makes the next code 10 bits wide. It stops at 12 bits.
  if (fNextCode == (1 << fCodeSize) - 1 && fCodeSize != 12) ++fCodeSize;
  ++fNextCode;
}

void dng_lzw_encoder::PutCode(int32 code) {
  // Most significant bit first; whole bytes leave the accumulator as they
  // fill, so the output never depends on what the buffer held before.
  fBits = (fBits << fCodeSize) | static_cast<uint32>(code);
  // At most 7 bits are left over from the previous call, so with a 12-bit code no more than 19 are
  // pending and the 32-bit accumulator can't lose any. Bits already written simply shift out at
  // the top.
  fBitCount += static_cast<uint32>(fCodeSize);
  while (fBitCount >= 8) {
    fBitCount -= 8;
    fOutput[fBytes++] = static_cast<uint8>(fBits >> fBitCount);
  }
}

uint32 dng_lzw_encoder::Finish() {
  // The last partial byte is padded with zero bits on the right: 3 pending bits are shifted left
  // by 5.
  if (fBitCount) fOutput[fBytes++] = static_cast<uint8>(fBits << (8 - fBitCount));
  fBitCount = 0;
  return fBytes;
}

// Greedy matching: w is the code of the longest string matched so far and grows while the table
// holds w plus the next byte. On a miss, w is written, the longer string is added and matching
// restarts from that byte. Output isn't bounds-checked here. A code covers at least one input byte
// and takes at most 12 bits, so 2 x count + 1024 leaves room for the clear codes too.
uint32 dng_lzw_encoder::Encode(const uint8* input, uint32 count, uint8* output) {
  fOutput = output;
  fBytes = 0;
  fBits = 0;
  fBitCount = 0;
  Reset();
  PutCode(kClearCode);
  if (count == 0) {
    PutCode(kEndCode);
    return Finish();
  }
  int32 w = input[0];
  for (uint32 i = 1; i < count; ++i) {
    const int32 k = input[i];
    int32 child = (k & 1) ? fTable[w].oddChild : fTable[w].evenChild;
    while (child >= 0 && fTable[child].finalByte != k) child = fTable[child].sibling;
    if (child >= 0) {
      w = child;
      continue;
    }
    PutCode(w);
    // The table is cleared before it fills. The clear code goes out at the old width, so it must
    // be written before Reset brings the width back to 9 bits. The string just missed isn't added.
    if (fNextCode >= 4093) {
      PutCode(kClearCode);
      Reset();
    } else {
      AddEntry(w, k);
    }
    w = k;
  }
  PutCode(w);
  // A decoder adds an entry after the last string as well, and that may widen its codes. This
  // dummy entry keeps the width in step: if the next code was 511, the end code is written in 10
  // bits.
  if (fNextCode < kTableSize) AddEntry(w, 0);
  PutCode(kEndCode);
  return Finish();
}

// ---------------------------------------------------------------------------
// Predictors

void encode_horizontal_delta_8(uint8* data, uint32 rows, uint32 samplesPerRow, uint32 distance, int32 rowStep) {
  for (uint32 r = 0; r < rows; ++r) {
    uint8* p = data + int64(r) * rowStep;
    for (uint32 i = samplesPerRow; i-- > distance;) p[i] = static_cast<uint8>(p[i] - p[i - distance]);
  }
}

// Same scheme on 16-bit samples. rowStep counts samples, not bytes, because it is added to a typed
// pointer.
void encode_horizontal_delta_16(uint16* data, uint32 rows, uint32 samplesPerRow, uint32 distance, int32 rowStep) {
  for (uint32 r = 0; r < rows; ++r) {
    uint16* p = data + int64(r) * rowStep;
    for (uint32 i = samplesPerRow; i-- > distance;) p[i] = static_cast<uint16>(p[i] - p[i - distance]);
  }
}

void encode_horizontal_delta_32(uint32* data, uint32 rows, uint32 samplesPerRow, uint32 distance, int32 rowStep) {
  for (uint32 r = 0; r < rows; ++r) {
    uint32* p = data + int64(r) * rowStep;
    for (uint32 i = samplesPerRow; i-- > distance;) p[i] = p[i] - p[i - distance];
  }
}

void encode_floating_point_row(uint8* row, uint32 n, uint32 bytesPerSample, uint32 stride, uint8* temp) {
  // Two- and four-byte samples are held least significant byte first;
  // three-byte ones most significant first.
  for (uint32 plane = 0; plane < bytesPerSample; ++plane) {
    // Plane 0 takes the most significant byte of each sample: byte 3 of a four-byte sample, but
    // byte 0 of a three-byte one.
    const uint32 byte = bytesPerSample == 3 ? plane : bytesPerSample - 1 - plane;
    uint8* out = temp + uint64(plane) * n;
    for (uint32 i = 0; i < n; ++i) out[i] = row[uint64(i) * bytesPerSample + byte];
  }
  const uint64 total = uint64(n) * bytesPerSample;
  // Differences run over the whole row of planes, across plane borders, and backwards so that the
  // earlier byte is still unchanged. The 16-bit samples 3C00 and 3C01 are gathered as 3C 3C 00 01
  // and, with stride 1, become 3C 00 C4 01.
  for (uint64 i = total; i-- > stride;) temp[i] = static_cast<uint8>(temp[i] - temp[i - stride]);
  std::memcpy(row, temp, total);
}

// With 2 x 2 blocks, a 4 x 4 tile numbered row by row comes out as 0 1 4 5, 2 3 6 7 and so on.
// Rows must be packed without gaps, because scratch is filled tightly and then copied back by
// whole row steps. A tile that doesn't divide evenly into blocks throws.
void reorder_sub_tile_blocks(dng_pixel_buffer& buffer, uint32 blockRows, uint32 blockCols, uint8* scratch) {
  const uint32 rows = buffer.fArea.Height();
  const uint32 cols = buffer.fArea.Width();
  if (blockRows == 0 || blockCols == 0 || rows % blockRows || cols % blockCols) dng_throw_program_error();
  const uint64 pixelBytes = uint64(buffer.fPixelSize) * buffer.fPlanes;
  const uint64 rowBytes = uint64(buffer.fRowStep) * buffer.fPixelSize;
  const uint64 blockRowBytes = blockCols * pixelBytes;
  const uint8* src = static_cast<const uint8*>(buffer.fData);
  uint8* d = scratch;
  for (uint32 br = 0; br < rows; br += blockRows) {
    for (uint32 bc = 0; bc < cols; bc += blockCols) {
      for (uint32 r = 0; r < blockRows; ++r) {
        std::memcpy(d, src + (br + r) * rowBytes + bc * pixelBytes, blockRowBytes);
        d += blockRowBytes;
      }
    }
  }
  std::memcpy(buffer.fData, scratch, uint64(rows) * rowBytes);
}

// ---------------------------------------------------------------------------
// The writer's tile operations

dng_image_writer::~dng_image_writer() = default;

// WriteTile calls this for ccLossyJPEG. This implementation has no encoder, so it throws.
void dng_image_writer::EncodeJPEGTile(dng_host&, dng_stream&, const dng_pixel_buffer&, int32) {
  dng_throw_program_error("No JPEG encoder");
}

// Sizes the second buffer that WriteTile needs. For LZW and Deflate it is the worst-case output.
// For ccJPEG it holds 8-bit samples widened to 16 bits, and deeper samples need none. The
// remaining compressions get 0, which AllocateOrNone turns into null.
uint32 dng_image_writer::CompressedBufferSize(const dng_ifd& ifd, uint32 uncompressedSize) {
  const uint64 n = uncompressedSize;
  uint64 size = 0;
  switch (ifd.fCompression) {
    case ccLZW: size = 2 * n + 1024; break;
    case ccJPEG: size = ifd.fBitsPerSample[0] <= 8 ? 2 * n : 0; break;
    case ccDeflate: size = n + n / 256 + 64; break;
    default: break;
  }
  if (size > 0xFFFFFFFFu) dng_throw_memory_full();
  return static_cast<uint32>(size);
}

// Swaps in place, assuming samples packed without gaps. One-byte and three-byte samples pass
// through unchanged; WriteData has already put 24-bit floats in their final order.
void dng_image_writer::byte_swap_tile_buffer(dng_host&, dng_pixel_buffer& buffer) {
  const uint64 samples = uint64(buffer.fArea.Height()) * buffer.fArea.Width() * buffer.fPlanes;
  uint8* p = static_cast<uint8*>(buffer.fData);
  if (buffer.fPixelSize == 2) {
    for (uint64 i = 0; i < samples; ++i, p += 2) std::swap(p[0], p[1]);
  } else if (buffer.fPixelSize == 4) {
    for (uint64 i = 0; i < samples; ++i, p += 4) {
      std::swap(p[0], p[3]);
      std::swap(p[1], p[2]);
    }
  }
}

void dng_image_writer::EncodePredictor(dng_host& host, const dng_ifd& ifd, dng_pixel_buffer& buffer,
                                       std::unique_ptr<dng_memory_block>& tempBuffer) {
  const uint32 predictor = ifd.fPredictor;
  if (predictor == cpNullPredictor) return;
  const uint32 d = PredictorDistance(predictor);
  const uint32 rows = buffer.fArea.Height();
  // Whole groups of d pixels.
  const uint32 samples = buffer.fArea.Width() / d * d * buffer.fPlanes;
  // The neighbour compared is the same plane d pixels to the left: three planes with an X2
  // predictor give a distance of 6 samples.
  const uint32 distance = d * buffer.fPlanes;
  switch (predictor) {
    case cpHorizontalDifference:
    case cpHorizontalDifferenceX2:
    case cpHorizontalDifferenceX4:
      // Half and 24-bit floats keep ttFloat as their type even after WriteData shrinks them, so
      // float data throws here and needs a floating-point predictor.
      switch (buffer.fPixelType) {
        case ttByte:
          encode_horizontal_delta_8(static_cast<uint8*>(buffer.fData), rows, samples, distance, buffer.fRowStep);
          return;
        case ttShort:
          encode_horizontal_delta_16(static_cast<uint16*>(buffer.fData), rows, samples, distance, buffer.fRowStep);
          return;
        case ttLong:
          encode_horizontal_delta_32(static_cast<uint32*>(buffer.fData), rows, samples, distance, buffer.fRowStep);
          return;
        default: dng_throw_program_error();
      }
    case cpFloatingPoint:
    case cpFloatingPointX2:
    case cpFloatingPointX4: {
      const uint32 p = buffer.fPixelSize;
      if (p < 2 || p > 4) dng_throw_program_error();
      const uint64 need = uint64(buffer.fRowStep) * p;
      // The caller keeps this buffer between tiles, so it is allocated on first need and replaced
      // only when a row no longer fits.
      if (!tempBuffer || tempBuffer->LogicalSize() < need) tempBuffer = host.Allocate(need);
      uint8* data = static_cast<uint8*>(buffer.fData);
      for (uint32 r = 0; r < rows; ++r) {
        encode_floating_point_row(data + uint64(r) * buffer.fRowStep * p, samples, p, distance,
                                  tempBuffer->Buffer_T<uint8>());
      }
      return;
    }
    default: dng_throw_program_error();
  }
}

// Writes one prepared tile or chunk at the stream's current position. The buffer may be swapped or
// narrowed in place, so its pixels can't be relied on afterwards.
void dng_image_writer::WriteTile(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_pixel_buffer& buffer,
                                 dng_memory_block* compressedBuffer) {
  const uint64 samples = uint64(buffer.fArea.Height()) * uint64(buffer.fRowStep);
  switch (ifd.fCompression) {
    case ccUncompressed: {
      if (ifd.fBitsPerSample[0] == 8 && buffer.fPixelSize == 2) {
        // Eight bits stored from 16-bit samples: saturate rather than keep
        // a low byte that would stand for another value.
        const uint16* in = static_cast<const uint16*>(buffer.fData);
        uint8* out = static_cast<uint8*>(buffer.fData);
        // Narrowing in place works because output byte i lies at or before the input sample at
        // byte 2i, so no unread sample is overwritten. A value of 300 is stored as 255.
        for (uint64 i = 0; i < samples; ++i) out[i] = static_cast<uint8>(std::min<uint16>(in[i], 255));
        WriteTileBytes(stream, out, samples);
        return;
      }
      if (stream.IsBigEndian()) byte_swap_tile_buffer(host, buffer);
      WriteTileBytes(stream, buffer.fData, samples * buffer.fPixelSize);
      return;
    }
    case ccLZW:
    case ccDeflate: {
      // The floating-point predictor has already laid the bytes out most significant first,
      // whatever the stream's order, and a swap would scramble its planes.
      if (stream.IsBigEndian() && !IsFloatingPointPredictor(ifd.fPredictor)) byte_swap_tile_buffer(host, buffer);
      const uint64 bytes = samples * buffer.fPixelSize;
      if (!compressedBuffer || bytes > 0xFFFFFFFFu) dng_throw_program_error();
      uint8* out = compressedBuffer->Buffer_T<uint8>();
      uint64 size;
      if (ifd.fCompression == ccLZW) {
        // The LZW encoder can't tell how large its output buffer is, so the capacity has to be
        // checked before it runs.
        if (compressedBuffer->LogicalSize() < 2 * bytes + 1024) dng_throw_program_error();
        dng_lzw_encoder lzw;
        size = lzw.Encode(static_cast<const uint8*>(buffer.fData), static_cast<uint32>(bytes), out);
      } else {
        // A quality outside 1 to 9, zero included, selects zlib's default level.
        const int level = ifd.fCompressionQuality >= 1 && ifd.fCompressionQuality <= 9 ? ifd.fCompressionQuality
                                                                                       : Z_DEFAULT_COMPRESSION;
        // Holds the buffer's capacity going in and the compressed length coming out.
        uLongf length = static_cast<uLongf>(compressedBuffer->LogicalSize());
        const int rc =
            compress2(out, &length, static_cast<const Bytef*>(buffer.fData), static_cast<uLong>(bytes), level);
        if (rc == Z_BUF_ERROR) dng_throw_program_error();
        if (rc != Z_OK) dng_throw_memory_full();
        size = length;
      }
      if (size > compressedBuffer->LogicalSize()) dng_throw_program_error();
      WriteTileBytes(stream, out, size);
      return;
    }
    case ccJPEG: {
      // Copies only the description of the buffer. Two-byte samples are encoded from where they
      // are; one-byte samples are first widened into compressedBuffer, which is free because the
      // encoder writes straight to the stream.
      dng_pixel_buffer wide(buffer);
      if (buffer.fPixelSize == 1) {
        if (!compressedBuffer || compressedBuffer->LogicalSize() < samples * 2) dng_throw_program_error();
        wide.fPixelType = ttShort;
        wide.fPixelSize = 2;
        wide.fData = compressedBuffer->Buffer();
        wide.CopyArea(buffer, buffer.fArea, 0, buffer.fPlanes);
      } else if (buffer.fPixelSize != 2) {
        dng_throw_program_error();
      }
      encode_lossless_jpeg(static_cast<const uint16*>(wide.fData), wide.fArea.Height(), wide.fArea.Width(),
                           wide.fPlanes, ifd.fBitsPerSample[0], wide.fRowStep, wide.fColStep, stream);
      return;
    }
    case ccLossyJPEG: EncodeJPEGTile(host, stream, buffer, ifd.fCompressionQuality); return;
    default: dng_throw_program_error();
  }
}

// Takes one tile or chunk from image pixels to written bytes. The working buffers belong to the
// caller and are reused, so two threads must not share a set.
void dng_image_writer::WriteData(dng_host& host, const dng_ifd& ifd, dng_stream& stream, const dng_image& image,
                                 const dng_int_rect& area, uint32 fakeChannels, dng_memory_block* compressedBuffer,
                                 dng_memory_block& uncompressedBuffer, dng_memory_block* subTileBuffer,
                                 std::unique_ptr<dng_memory_block>& tempBuffer) {
  const uint32 planes = ifd.fSamplesPerPixel;
  if (planes == 0 || planes > image.Planes()) dng_throw_program_error();
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = planes;
  buffer.fColStep = static_cast<int32>(planes);
  // Samples are interleaved with no gap between rows. The block reordering, the byte swap and the
  // sizes computed in WriteTile depend on this.
  buffer.fRowStep = static_cast<int32>(planes * area.Width());
  buffer.fPlaneStep = 1;
  buffer.fPixelType = image.PixelType();
  buffer.fPixelSize = image.PixelSize();
  buffer.fData = uncompressedBuffer.Buffer();
  if (uint64(area.Height()) * uint64(buffer.fRowStep) * buffer.fPixelSize > uncompressedBuffer.LogicalSize()) {
    dng_throw_program_error();
  }
  image.Get(buffer, dng_edge_zero, 1, 1);

  if (ifd.fSubTileBlockRows > 1) {
    if (!subTileBuffer) dng_throw_program_error();
    // Must come before the predictor, so that differences are taken between samples that are
    // neighbours in the stored order.
    reorder_sub_tile_blocks(buffer, ifd.fSubTileBlockRows, ifd.fSubTileBlockCols, subTileBuffer->Buffer_T<uint8>());
  }

  if (ifd.fSampleFormat[0] == 3 && buffer.fPixelType == ttFloat) {
    const uint64 samples = uint64(area.Height()) * uint64(buffer.fRowStep);
    const uint32* in = static_cast<const uint32*>(buffer.fData);
    if (ifd.fBitsPerSample[0] == 16) {
      uint16* out = static_cast<uint16*>(buffer.fData);
      // The output is no wider than the input, so converting from front to back in place never
      // overwrites a float that is still to be read.
      for (uint64 i = 0; i < samples; ++i) out[i] = dng_float_to_half(in[i]);
      buffer.fPixelSize = 2;
    } else if (ifd.fBitsPerSample[0] == 24) {
      // encode_floating_point_row expects three-byte samples most significant byte first even for
      // a little-endian stream, so only the other little-endian case reverses them.
      const bool mostFirst = stream.IsBigEndian() || IsFloatingPointPredictor(ifd.fPredictor);
      uint8* out = static_cast<uint8*>(buffer.fData);
      for (uint64 i = 0; i < samples; ++i) {
        uint8 b[3];
        dng_float_to_fp24(in[i], b);
        if (!mostFirst) std::swap(b[0], b[2]);
        std::memcpy(out + 3 * i, b, 3);
      }
      buffer.fPixelSize = 3;
    }
  }

  // Runs on the real plane count. Applying the fake channels first would change the distance
  // between the samples it compares.
  EncodePredictor(host, ifd, buffer, tempBuffer);

  // Describes the same samples as fewer, wider pixels; nothing moves and the row step stays. A
  // 256-pixel row of one plane with 2 fake channels becomes 128 pixels of two planes.
  if (fakeChannels > 1) {
    buffer.fPlanes *= fakeChannels;
    buffer.fColStep *= static_cast<int32>(fakeChannels);
    buffer.fArea.r = buffer.fArea.l + static_cast<int32>(area.Width() / fakeChannels);
  }

  WriteTile(host, ifd, stream, buffer, compressedBuffer);
}

void dng_image_writer::WriteImage(dng_host& host, const dng_ifd& ifd, dng_basic_tag_set& basic, dng_stream& stream,
                                  const dng_image& image, uint32 fakeChannels) {
  // The image is wrapped in a view that supplies the interleaved rows, and the call repeats with a
  // factor of 1, which ends the recursion.
  if (ifd.fRowInterleaveFactor > 1 && ifd.fRowInterleaveFactor < ifd.fImageLength) {
    dng_ifd plain(ifd);
    plain.fRowInterleaveFactor = 1;
    // Only read through the view.
    dng_row_interleaved_image interleaved(const_cast<dng_image&>(image), ifd.fRowInterleaveFactor);
    WriteImage(host, plain, basic, stream, interleaved, fakeChannels);
    return;
  }
  if (ifd.fTileWidth == 0 || ifd.fTileLength == 0 || ifd.fSamplesPerPixel == 0) dng_throw_program_error();
  if (fakeChannels == 0 || ifd.fTileWidth % fakeChannels) dng_throw_program_error();

  const uint64 rowBytes = uint64(image.PixelSize()) * ifd.fSamplesPerPixel * ifd.fTileWidth;
  uint32 rowsPerChunk = ifd.fTileLength;
  // Uncompressed rows can be written piece by piece with the same result, so a tile is cut into
  // chunks of about 128 KiB. Rows of 6000 bytes give 21 per chunk, or 20 when blocks are 2 rows
  // high; a chunk is never less than one block. Compressed tiles stay whole, because each is a
  // single compressed stream.
  if (ifd.fCompression == ccUncompressed) {
    const uint32 b = std::max<uint32>(1, ifd.fSubTileBlockRows);
    const uint64 limit = std::min<uint64>(131072 / rowBytes, ifd.fTileLength);
    rowsPerChunk = std::max<uint32>(b, static_cast<uint32>(limit / b * b));
  }
  const uint64 uncompressedSize = rowBytes * rowsPerChunk;
  if (uncompressedSize > 0xFFFFFFFFu) dng_throw_memory_full();
  const uint32 compressedSize = CompressedBufferSize(ifd, static_cast<uint32>(uncompressedSize));

  const uint32 tilesAcross = CeilDiv(ifd.fImageWidth, ifd.fTileWidth);
  const uint32 tilesDown = CeilDiv(ifd.fImageLength, ifd.fTileLength);
  const uint64 tiles = uint64(tilesAcross) * tilesDown;
  // Tile indexes go unchecked into the tag set's offset and byte-count arrays, so the two tile
  // counts must agree.
  if (tiles != basic.TileCount()) dng_throw_program_error();

  const uint32 threads = host.AreaTaskThreadCount();
  if (tiles >= 2 && threads > 1 && rowsPerChunk == ifd.fTileLength && ifd.fCompression != ccUncompressed) {
    dng_write_tiles_task task(*this, host, ifd, basic, stream, image, fakeChannels, tilesDown, tilesAcross,
                              compressedSize, static_cast<uint32>(uncompressedSize));
    // One 16 x 16 unit per thread, stacked: the area runner hands out bands
    // of unit rows.
    const uint32 units = static_cast<uint32>(std::min<uint64>(threads, tiles));
    host.PerformAreaTask(task, dng_int_rect(0, 0, static_cast<int32>(16 * units), 16));
    return;
  }

  std::unique_ptr<dng_memory_block> compressed = AllocateOrNone(host, compressedSize);
  std::unique_ptr<dng_memory_block> uncompressed = host.Allocate(uncompressedSize);
  std::unique_ptr<dng_memory_block> subTile =
      ifd.fSubTileBlockRows > 1 ? host.Allocate(uncompressedSize) : std::unique_ptr<dng_memory_block>();
  std::unique_ptr<dng_memory_block> temp;
  for (uint32 row = 0; row < tilesDown; ++row) {
    for (uint32 col = 0; col < tilesAcross; ++col) {
      const uint32 index = row * tilesAcross + col;
      const uint64 start = stream.Position();
      basic.SetTileOffset(index, FileOffset(start));
      const dng_int_rect tile = TileRect(ifd, row, col);
      // An uncompressed tile may take several chunks, written back to back so that they form one
      // tile with one offset and one byte count.
      for (int32 top = tile.t; top < tile.b; top += static_cast<int32>(rowsPerChunk)) {
        host.SniffForAbort();
        dng_int_rect chunk = tile;
        chunk.t = top;
        chunk.b = std::min<int32>(tile.b, top + static_cast<int32>(rowsPerChunk));
        WriteData(host, ifd, stream, image, chunk, fakeChannels, compressed.get(), *uncompressed, subTile.get(), temp);
      }
      const uint64 count = stream.Position() - start;
      basic.SetTileByteCount(index, FileOffset(count));
      // Keeps tiles that start on an even offset followed by another even one. The padding isn't
      // part of the recorded count: 101 bytes are recorded as 101, and the next tile starts 102
      // bytes on.
      if (count & 1) stream.WriteUInt8(0);
    }
  }
}

// ---------------------------------------------------------------------------
// Tiles on several threads

dng_write_tiles_task::dng_write_tiles_task(dng_image_writer& writer, dng_host& host, const dng_ifd& ifd,
                                           dng_basic_tag_set& basic, dng_stream& stream, const dng_image& image,
                                           uint32 fakeChannels, uint32 tilesDown, uint32 tilesAcross,
                                           uint32 compressedSize, uint32 uncompressedSize)
    : fWriter(writer),
      fHost(host),
      fIFD(ifd),
      fBasic(basic),
      fStream(stream),
      fImage(image),
      fFakeChannels(fakeChannels),
      fTilesDown(tilesDown),
      fTilesAcross(tilesAcross),
      fCompressedSize(compressedSize),
      fUncompressedSize(uncompressedSize) {
  fMaxThreads = 8;
  // One 16 x 16 unit, so even a single unit meets the minimum area.
  fMinTaskArea = 256;
  fUnitCell = dng_int_point(16, 16);
  fMaxTileSize = dng_int_point(16, 16);
}

// Ignores the area it is given. A failure has to be announced before it is rethrown, since other
// threads may be waiting for a tile that will now never be written. The flag is set under fMutex2,
// the lock the waiters test it under.
void dng_write_tiles_task::Process(uint32, const dng_int_rect&, dng_abort_sniffer* sniffer) {
  try {
    ProcessTiles(sniffer);
  } catch (...) {
    bool wasSet;
    {
      dng_scoped_mutex_lock lock(fMutex2);
      wasSet = fAbort;
      fAbort = true;
    }
    if (!wasSet) fCondition.Broadcast();
    throw;
  }
}

void dng_write_tiles_task::ProcessTiles(dng_abort_sniffer* sniffer) {
  // Each call owns its buffers and reuses them for every tile it claims, so compression needs no
  // lock.
  std::unique_ptr<dng_memory_block> compressed = AllocateOrNone(fHost, fCompressedSize);
  std::unique_ptr<dng_memory_block> uncompressed = fHost.Allocate(fUncompressedSize);
  std::unique_ptr<dng_memory_block> subTile =
      fIFD.fSubTileBlockRows > 1 ? fHost.Allocate(fUncompressedSize) : std::unique_ptr<dng_memory_block>();
  std::unique_ptr<dng_memory_block> temp;
  const uint32 tileCount = fTilesDown * fTilesAcross;
  for (;;) {
    uint32 index;
    {
      // Tiles are claimed in rising order, so the lowest unwritten tile is either already claimed
      // by a worker or next to be claimed, and the wait for the turn to write can end.
      dng_scoped_mutex_lock lock(fMutex1);
      if (fNextTileToClaim == tileCount) return;
      index = fNextTileToClaim++;
    }
    dng_sniff_for_abort(sniffer);
    const dng_int_rect area = TileRect(fIFD, index / fTilesAcross, index % fTilesAcross);

    dng_memory_stream tileStream(fHost.Allocator(), sniffer, 65536);
    // WriteTile and WriteData choose the byte order from the stream they are given, so the private
    // stream must match the file.
    tileStream.SetBigEndian(fStream.IsBigEndian());
    {
      dng_host tileHost(&fHost.Allocator(), sniffer);
      fWriter.WriteData(tileHost, fIFD, tileStream, fImage, area, fFakeChannels, compressed.get(), *uncompressed,
                        subTile.get(), temp);
    }
    tileStream.Flush();

    {
      // Waits for this tile's turn. After that the lock can be released: until fNextTileToWrite
      // moves on, no other thread passes this point, so fStream and fBasic belong to this one.
      dng_scoped_mutex_lock lock(fMutex2);
      while (fNextTileToWrite != index && !fAbort) fCondition.Wait(fMutex2);
      if (fAbort) return;
    }
    dng_sniff_for_abort(sniffer);
    const uint64 start = fStream.Position();
    fBasic.SetTileOffset(index, FileOffset(start));
    const uint64 count = tileStream.Length();
    tileStream.SetPositionUnchecked(0);
    tileStream.CopyToStream(fStream, count);
    fBasic.SetTileByteCount(index, FileOffset(count));
    if (count & 1) fStream.WriteUInt8(0);
    {
      dng_scoped_mutex_lock lock(fMutex2);
      if (fAbort) return;
      // Advanced only after the tile, its tag values and its padding byte are done, because this
      // hands the stream to the next writer.
      ++fNextTileToWrite;
    }
    // Waiting threads each need a different index, so all are woken and the one whose turn has
    // come goes on.
    fCondition.Broadcast();
  }
}
